/*
 * Turns a failed check into a log entry and, if asked, an exception. Both public overloads forward
 * to the Detail function, which builds message 1, sends it to the SevFatal log targets and only
 * then breaks into the debugger and throws, so the failure is logged even when a handler later
 * swallows the exception.
 */
#include "Error/ErrorAssert.h"

#include "Log/Log.h"

#include <windows.h>

#include <string>

namespace Error {
namespace {

// Message 1 with the six values of the failed check.
class CAssertionMsg : public CMessage {
public:
    CAssertionMsg(const char* file, int line, const char* function, const char* date, const char* time,
                  const char* expression)
        : CMessage(msgAssertionFailed, Strings::chain("expr", expression)("file", file)("func", function)(
                                           "line", std::to_string(line))("date", date)("time", time)) {}
};

} // namespace

void assertionFailed(const char* file, int line, const char* function, const char* date, const char* time,
                     bool throwFlag, const char* expression) {
    Detail::assertionFailed(file, line, function, date, time, throwFlag, expression, Strings::CParameterList<>());
}

void assertionFailed(const char* file, int line, const char* function, const char* date, const char* time,
                     bool throwFlag, const char* expression, const Strings::CParameterList<>& extra) {
    Detail::assertionFailed(file, line, function, date, time, throwFlag, expression, extra);
}

namespace Detail {

void assertionFailed(const char* file, int line, const char* function, const char* date, const char* time,
                     bool throwFlag, const char* expression, const Strings::CParameterList<>& extra) {
    const CAssertionMsg message(file, line, function, date, time, expression);
    message.resolve(false);

    const Log::CTargetList& targets = Log::targetsSevFatal();
    // The text is only built when some target will receive it.
    if (!targets.empty()) {
        const std::wstring text = message.getText(false);
        Log::dispatch(targets.begin(), targets.end(), file, line, function, date, time, "ErrorAssert",
                      Log::targetName, "SevFatal", text.c_str(), extra);
    }
    // Without the throw flag, as in QLN_VERIFY, the caller simply carries on after the failed
    // check.
    if (!throwFlag)
        return;
    breakIntoDebugger();
    throw XExcErrorAssert(file, line, function, date, time, message, extra);
}

void breakIntoDebugger() {
    // DebugBreak raises a breakpoint exception, which would normally end a process that has no
    // debugger attached.
    if (IsDebuggerPresent())
        DebugBreak();
}

} // namespace Detail
} // namespace Error
