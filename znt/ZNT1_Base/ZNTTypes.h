#pragma once
// Basic types of the ZNT class library. Every code, id, base and kind is the
// platform's 32-bit long.
#include <windows.h>

#include <cstdint>

// Error code of every file operation: a Windows error code, 0 for success.
typedef LONG ZNTErr;
constexpr ZNTErr ZNTNoErr = 0;

// printf-style checking of the library's format forms: a ready text passed as
// the format does not compile with -Werror=format-security.
#define ZNT_PRINTF_FORMAT(fmt, first) __attribute__((format(printf, fmt, first)))
