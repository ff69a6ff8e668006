/*
 * Turns a failed check into an exception: a true condition returns at once, otherwise the packed
 * code is split into severity, system and error for the message, and the exception carries both
 * that message and the whole code.
 */
#include "PDFEngine/PDFEngineError.h"

#include "Error/ErrorAssert.h"

#include <string>

void PDFEngineCheck(const char* file, int line, const char* function, const char* date, const char* time,
                    bool condition, uint32_t errorCode) {
    if (condition)
        return;
    try {
        Error::Detail::breakIntoDebugger();
    } catch (...) {
        // A debugger break must never hide the failure it reports.
    }
    // The top four bits, bits 16 to 23 and the low 16 bits: 0x40030005 gives severity 4, system 3,
    // error 5. Bits 24 to 27 do not appear in the text.
    const unsigned long severity = errorCode >> 28;
    const unsigned long system = (errorCode >> 16) & 0xff;
    const unsigned long error = errorCode & 0xffff;
    const std::string text = "PDFEngine error: severity: " + std::to_string(severity) +
                             ", system: " + std::to_string(system) + ", error: " + std::to_string(error);
    Strings::CParameterList<> parameters;
    parameters.add("__msg__", text);
    parameters.add("system", system);
    parameters.add("error", error);
    throw PDFAPI_EXCEPTION(Error::CSourceLocation{file, line, function, date, time},
                           Error::CMessage(Error::msgQuoted, parameters), errorCode);
}
