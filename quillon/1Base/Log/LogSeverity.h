#pragma once
// The severity scale of log entries and exceptions.
#include <cstdint>

namespace Log {

enum ESeverity : int32_t {
    SevDebug = 1,
    SevLog = 2,
    SevInfo = 3,
    SevWarn = 4,
    SevError = 5,
    SevFatal = 6,
};

// "SevDebug" ... "SevFatal"; the empty text for any other value.
const char* getSeverityName(ESeverity severity);

} // namespace Log
