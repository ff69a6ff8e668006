#pragma once
// The C library's <time.h> plus the Microsoft C runtime's 64-bit clock
// functions, which the stand-in serves from its injectable clock and zone
// rule. System code calls these, never time()/localtime()/gmtime()/mktime().
#include_next <time.h>

#ifndef RC_INVOKED

#ifdef __cplusplus
extern "C" {
#endif

#ifndef _TIME64_T_DEFINED
#define _TIME64_T_DEFINED
typedef long long __time64_t;
#endif

#ifndef _ERRNO_T_DEFINED
#define _ERRNO_T_DEFINED
typedef int errno_t;
#endif

// Seconds since 1970-01-01 UTC; also stored through `out` when it is not NULL.
__time64_t _time64(__time64_t* out);
// Breakdowns in UTC and in local time: 0, or EINVAL for a NULL argument or a
// time before 1970 or after 3000-12-31 (then *out is set to all -1).
errno_t _gmtime64_s(struct tm* out, const __time64_t* t);
errno_t _localtime64_s(struct tm* out, const __time64_t* t);
// Local time to seconds; normalises the fields; -1 when out of range.
__time64_t _mktime64(struct tm* t);
// UTC breakdown to seconds (fields normalised); -1 when out of range.
__time64_t _mkgmtime64(struct tm* t);

#ifdef __cplusplus
}
#endif

#endif // RC_INVOKED
