/*
 * Turns a failed condition into a thrown XAssertionFailed that carries message 101; both overloads
 * throw and never return.
 */
#include "Error/Assertion.h"

namespace Error {

CAssertionMsg::CAssertionMsg(const char* file, int line, const char* func, const char* date, const char* time,
                             const char* expr)
    : CMessage(
          101,
          CParameterList("expr", expr)("file", file)("func", func)("line", line)("date", date)("time", time),
          getDefaultLoader()) {}

void assertionFailed(const char* file, int line, const char* func, const char* date, const char* time,
                     const char* expr) {
    throw XAssertionFailed(file, line, func, date, time, CAssertionMsg(file, line, func, date, time, expr));
}

void assertionFailed(const char* file, int line, const char* func, const char* date, const char* time,
                     const char* expr, const CParameterList& extra) {
    CAssertionMsg message(file, line, func, date, time, expr);
    // Names already in the message win: an extra parameter called "line" is dropped and the
    // asserted line stays.
    message.addParameters(extra);
    // The exception's record clones the message, so the local object may die during unwinding.
    throw XAssertionFailed(file, line, func, date, time, message);
}

} // namespace Error
