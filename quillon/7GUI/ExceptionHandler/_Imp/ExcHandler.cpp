/*
 * Turns a caught exception into two log entries and, if wanted, a message box, and lets nothing
 * escape. handleException rethrows the pointer, has it converted to the library's exception type
 * and passes it to report; a type that stays foreign is replaced by an XExcUnknownException first.
 */
#include "ExceptionHandler/ExcHandler.h"

#include "Dialog/DialogMessage.h"

#include "Dict/DictEntryMap.h"
#include "Error/ErrorExc.h"
#include "Log/Log.h"

#include <string>

namespace ExcHandler {
namespace {

QLN_EXC_TAG(UnknownException, ::Error::CException)

QLN_LOG_FUNCTION(logLog, "ExcHandler", SevLog)

const wchar_t* const c_FallbackCaption = L"MODULE_NAME_long";
const wchar_t* const c_FallbackText = L"An error occurred that could not be described.";

std::wstring caption() {
    try {
        return Dict::getText(Dict::CEntryKey("MODULE", "NAME", "long"));
    } catch (...) {
        return c_FallbackCaption;
    }
}

void report(const Error::CException& x, const char* file, int line, const char* handler, const char* date,
            const char* time, bool show) noexcept {
    // Logging the catch, logging the message and showing it each have their own try block, so one
    // failure does not stop the next step. The fallback text remains if the message cannot be
    // built.
    std::wstring text = c_FallbackText;
    try {
        logLog(file, line, handler, date, time, L"Exception caught: @(x)", Strings::chain("x", x));
    } catch (...) {
    }
    try {
        const Error::CExcData& data = x.getData();
        // Set before the second log call, so the box has the real message even if logging fails.
        text = data.message.getText(true);
        const Log::CTargetList& targets = Log::targetsSevError();
        Log::Detail::log(targets, "ExcHandler", "SevError", data.location.file, data.location.line,
                         data.location.function, data.location.date, data.location.time, text.c_str(),
                         Strings::CParameterList<>());
    } catch (...) {
    }
    if (!show)
        return;
    try {
        Dialog::showMessage(text, caption(), 517, nullptr);
    } catch (...) {
    }
}

} // namespace

void handleException(const char* file, int line, const char* handler, const char* date, const char* time,
                     bool show, std::exception_ptr exception) noexcept {
    // Null means no exception was being handled; rethrow_exception requires a non-null pointer.
    if (!exception)
        return;
    try {
        try {
            // The inner block makes the exception current for conversion, the middle one sorts the
            // result, and the outer one swallows a failure while the replacement is built.
            try {
                std::rethrow_exception(exception);
            } catch (...) {
                Error::Detail::convertCurrentException(__FILE__, __LINE__, __LINE__, "ExcHandler::handleException",
                                                       __DATE__, __TIME__);
            }
        } catch (const Error::CException& x) {
            report(x, file, line, handler, date, time, show);
        } catch (...) {
            // Neither library knows the type: it is reported as an unknown exception.
            const XExcUnknownException unknown(QLN_HERE("ExcHandler::handleException"), Error::msgInternalError,
                                               Strings::chain("error", "unknown exception"));
            report(unknown, file, line, handler, date, time, show);
        }
    } catch (...) {
    }
}

} // namespace ExcHandler
