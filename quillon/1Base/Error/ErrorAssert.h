#pragma once
// The reporter behind every precondition check: logs the failed assertion
// at "SevFatal" for the module "ErrorAssert", breaks into an attached
// debugger and throws the "ErrorAssert" exception.
#include "Error/ErrorExc.h"

namespace Error {

void assertionFailed(const char* file, int line, const char* function, const char* date, const char* time,
                     bool throwFlag, const char* expression);
void assertionFailed(const char* file, int line, const char* function, const char* date, const char* time,
                     bool throwFlag, const char* expression, const Strings::CParameterList<>& extra);

namespace Detail {
void assertionFailed(const char* file, int line, const char* function, const char* date, const char* time,
                     bool throwFlag, const char* expression, const Strings::CParameterList<>& extra);
// Breaks into the debugger when one is attached; otherwise does nothing.
void breakIntoDebugger();
} // namespace Detail

} // namespace Error

// Precondition checks; the site names its qualified function.
#define QLN_ASSERT(condition, function)                                                                            \
    do {                                                                                                           \
        if (!(condition))                                                                                          \
            ::Error::assertionFailed(QLN_HERE(function), true, #condition);                                       \
    } while (0)
#define QLN_ASSERT_P(condition, function, parameters)                                                              \
    do {                                                                                                           \
        if (!(condition))                                                                                          \
            ::Error::assertionFailed(QLN_HERE(function), true, #condition,                                        \
                                     ::Strings::CParameterList<>(parameters));                                     \
    } while (0)
// Logs only.
#define QLN_VERIFY(condition, function)                                                                            \
    do {                                                                                                           \
        if (!(condition))                                                                                          \
            ::Error::assertionFailed(QLN_HERE(function), false, #condition);                                      \
    } while (0)
