#pragma once
// Assertions: a false condition becomes a library exception (tag
// Error::CAssertionFailed), nothing is logged and nothing breaks.
#include "Error/Exception.h"

#define ERROR_ASSERT(cond, func)                                                                             \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            ::Error::assertionFailed(__FILE__, __LINE__, func, __DATE__, __TIME__, #cond);                   \
    } while (0)

namespace Error {

// Message 101 with expr, file, func, line, date and time.
class CAssertionMsg : public CMessage {
public:
    CAssertionMsg(const char* file, int line, const char* func, const char* date, const char* time,
                  const char* expr);
    CParameter* clone() const override { return new CAssertionMsg(*this); }
};

[[noreturn]] void assertionFailed(const char* file, int line, const char* func, const char* date,
                                  const char* time, const char* expr);
[[noreturn]] void assertionFailed(const char* file, int line, const char* func, const char* date,
                                  const char* time, const char* expr, const CParameterList& extra);

} // namespace Error
