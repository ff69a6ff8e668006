// The clock: real (POSIX clocks) or virtual (moves only through Sleep and the
// test interface), the time-zone rule (process TZ or an injected fixed rule),
// the Windows time functions and the C runtime's 64-bit clock functions.
#include "winsi_internal.h"

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <sched.h>
#include <time.h>

namespace winsi::detail {

namespace {

constexpr uint64_t kTicksPerMs = 10000;
constexpr uint64_t kTicksPerSecond = 10000000;
constexpr uint64_t kTicksPerDay = kTicksPerSecond * 86400;
constexpr int64_t kDays1601To1970 = 134774;
constexpr int64_t kMaxCrtTime = 32535215999; // 3000-12-31 23:59:59

struct ClockState {
    bool virtualInitialised = false;
    uint64_t now = 0;        // virtual wall clock, FILETIME ticks
    uint64_t tick = 1000000; // virtual monotonic milliseconds
    bool hasRule = false;
    ZoneRule rule;
};
ClockState& clockState() {
    static auto* s = new ClockState;
    return *s;
}

// Minutes that this process's real wall clock runs ahead of the machine's
// (behind when negative): the `clock.offset` key, so that hosts of one test
// farm keep clocks that differ as those of separate machines do. Only the
// Windows clock moves; file times stay what the file system writes, and the
// tick count stays the machine's.
int64_t clockOffsetMinutes() {
    // Read again only when the configuration has changed.
    static uint64_t known = 0;
    static int64_t minutes = 0;
    const uint64_t generation = configGeneration();
    if (known != generation) {
        // More than a year either way is no machine's clock that runs wrong
        // but a mistyped key: taken as none.
        const long v = configInt("clock.offset", 0);
        minutes = v >= -525600 && v <= 525600 ? v : 0;
        known = generation;
    }
    return minutes;
}

uint64_t machineNow() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return unixToTicks(ts.tv_sec, ts.tv_nsec);
}

uint64_t realNow() {
    const int64_t shifted = int64_t(machineNow()) + clockOffsetMinutes() * 60 * int64_t(kTicksPerSecond);
    return shifted < 0 ? 0 : uint64_t(shifted);
}

bool isVirtual() {
    // Asked at every reading of the clock: the setting is read again only
    // when the configuration has changed (generation and answer in one word).
    static std::atomic<uint64_t> known{0};
    const uint64_t generation = configGeneration();
    const uint64_t k = known.load(std::memory_order_acquire);
    if (k != 0 && (k >> 1) == generation)
        return k & 1u;
    const bool v = configString("clock", "real") == "virtual";
    known.store((generation << 1) | (v ? 1u : 0u), std::memory_order_release);
    return v;
}

// The virtual clock starts at the machine's time of its first use (whole
// seconds), so file times written by the test and "now" stay close together.
ClockState& virtualClock() {
    auto& s = clockState();
    if (!s.virtualInitialised) {
        s.now = machineNow() / kTicksPerSecond * kTicksPerSecond;
        s.virtualInitialised = true;
    }
    return s;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(int64_t y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Weekday of days since 1970 (0 = Sunday; 1970-01-01 was a Thursday).
unsigned weekday(int64_t days) { return static_cast<unsigned>(((days % 7) + 7 + 4) % 7); }

// Local time of a rule's change in `year`, as FILETIME ticks of local time.
uint64_t changeInstant(const ZoneDate& d, int64_t year) {
    int64_t first = daysFromCivil(year, unsigned(d.month), 1);
    int offset = (d.dayOfWeek - int(weekday(first)) + 7) % 7;
    int64_t day = first + offset + int64_t(std::max(d.week, 1) - 1) * 7;
    int64_t last = first + daysInMonth(year, unsigned(d.month)) - 1;
    while (day > last)
        day -= 7;
    return uint64_t((day + kDays1601To1970) * int64_t(kTicksPerDay) +
                    (int64_t(d.hour) * 3600 + int64_t(d.minute) * 60) * int64_t(kTicksPerSecond));
}

int32_t ruleBias(const ZoneRule& r, uint64_t utc, bool* daylight) {
    bool dst = false;
    if (r.daylightDate.month != 0 && r.standardDate.month != 0) {
        int64_t localStd = int64_t(utc) - int64_t(r.bias + r.standardBias) * 60 * int64_t(kTicksPerSecond);
        int64_t y;
        unsigned m, d;
        civilFromDays(localStd / int64_t(kTicksPerDay) - kDays1601To1970, &y, &m, &d);
        // The start is given in standard local time, the end in daylight local time.
        int64_t start = int64_t(changeInstant(r.daylightDate, y)) +
                        int64_t(r.bias + r.standardBias) * 60 * int64_t(kTicksPerSecond);
        int64_t end = int64_t(changeInstant(r.standardDate, y)) +
                      int64_t(r.bias + r.daylightBias) * 60 * int64_t(kTicksPerSecond);
        int64_t t = int64_t(utc);
        dst = start < end ? (t >= start && t < end) : (t >= start || t < end);
    }
    if (daylight)
        *daylight = dst;
    return r.bias + (dst ? r.daylightBias : r.standardBias);
}

int32_t tzBias(uint64_t utc, bool* daylight) {
    int64_t sec, ns;
    ticksToUnix(utc, &sec, &ns);
    time_t t = static_cast<time_t>(sec);
    struct tm tmv;
    if (!localtime_r(&t, &tmv)) {
        if (daylight)
            *daylight = false;
        return 0;
    }
    if (daylight)
        *daylight = tmv.tm_isdst > 0;
    return static_cast<int32_t>(-tmv.tm_gmtoff / 60);
}

// Calendar fields of FILETIME ticks.
void splitTicks(uint64_t ticks, SYSTEMTIME* st) {
    int64_t days = int64_t(ticks / kTicksPerDay) - kDays1601To1970;
    uint64_t rest = ticks % kTicksPerDay;
    int64_t y;
    unsigned m, d;
    civilFromDays(days, &y, &m, &d);
    st->wYear = WORD(y);
    st->wMonth = WORD(m);
    st->wDay = WORD(d);
    st->wDayOfWeek = WORD(weekday(days));
    st->wHour = WORD(rest / (3600 * kTicksPerSecond));
    st->wMinute = WORD(rest / (60 * kTicksPerSecond) % 60);
    st->wSecond = WORD(rest / kTicksPerSecond % 60);
    st->wMilliseconds = WORD(rest / kTicksPerMs % 1000);
}

bool validSystemTime(const SYSTEMTIME& st) {
    return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= daysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
           st.wMilliseconds < 1000;
}

uint64_t joinSystemTime(const SYSTEMTIME& st) {
    int64_t days = daysFromCivil(st.wYear, st.wMonth, st.wDay) + kDays1601To1970;
    return uint64_t(days) * kTicksPerDay +
           (uint64_t(st.wHour) * 3600 + uint64_t(st.wMinute) * 60 + st.wSecond) * kTicksPerSecond +
           uint64_t(st.wMilliseconds) * kTicksPerMs;
}

// struct tm of seconds since 1970 taken as-is (no zone change).
void splitSeconds(int64_t secs, struct tm* out, int isdst) {
    int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    int64_t rest = secs - days * 86400;
    int64_t y;
    unsigned m, d;
    civilFromDays(days, &y, &m, &d);
    out->tm_year = int(y - 1900);
    out->tm_mon = int(m) - 1;
    out->tm_mday = int(d);
    out->tm_hour = int(rest / 3600);
    out->tm_min = int(rest / 60 % 60);
    out->tm_sec = int(rest % 60);
    out->tm_wday = int(weekday(days));
    out->tm_yday = int(days - daysFromCivil(y, 1, 1));
    out->tm_isdst = isdst;
}

void invalidateTm(struct tm* out) {
    out->tm_sec = out->tm_min = out->tm_hour = out->tm_mday = out->tm_mon = out->tm_year = -1;
    out->tm_wday = out->tm_yday = out->tm_isdst = -1;
}

// Seconds since 1970 of the fields of `t` taken as-is, normalising every
// field's overflow into the next (as mktime does).
bool joinTm(const struct tm* t, int64_t* secs) {
    int64_t year = int64_t(t->tm_year) + 1900 + t->tm_mon / 12;
    int64_t mon = t->tm_mon % 12;
    if (mon < 0) {
        mon += 12;
        --year;
    }
    if (year < 1 || year > 30000)
        return false;
    int64_t days = daysFromCivil(year, unsigned(mon + 1), 1) + int64_t(t->tm_mday) - 1;
    *secs = days * 86400 + int64_t(t->tm_hour) * 3600 + int64_t(t->tm_min) * 60 + t->tm_sec;
    return true;
}

// `ticks` moved by `minutes`; false when the result leaves 0 .. 2^63 - 1,
// the range of file times (no signed overflow near either end).
bool shiftByMinutes(uint64_t ticks, int64_t minutes, uint64_t* out) {
    __int128 t = __int128(ticks) + __int128(minutes) * 60 * int64_t(kTicksPerSecond);
    if (t < 0 || t > __int128(INT64_MAX))
        return false;
    *out = uint64_t(t);
    return true;
}

// Minutes that daylight saving adds to the bias (negative where clocks go
// forward), for the zone in force around `utc`; 0 for a zone without it.
int32_t daylightDelta(uint64_t utc) {
    std::lock_guard lock(tableMutex());
    auto& s = clockState();
    if (s.hasRule)
        return s.rule.daylightDate.month != 0 && s.rule.standardDate.month != 0
                   ? s.rule.daylightBias - s.rule.standardBias
                   : 0;
    bool dst = false;
    int32_t here = tzBias(utc, &dst);
    for (int64_t month = 1; month <= 12; ++month)
        for (int64_t sign : {1, -1}) {
            int64_t probe = int64_t(utc) + sign * month * 30 * int64_t(kTicksPerDay);
            bool other = false;
            int32_t there = tzBias(uint64_t(std::max<int64_t>(probe, 0)), &other);
            if (other != dst)
                return dst ? here - there : there - here;
        }
    return 0;
}

} // namespace

uint64_t unixToTicks(int64_t seconds, int64_t nanoseconds) {
    int64_t t = (seconds + kDays1601To1970 * 86400) * int64_t(kTicksPerSecond) + nanoseconds / 100;
    return t < 0 ? 0 : uint64_t(t);
}

void ticksToUnix(uint64_t ticks, int64_t* seconds, int64_t* nanoseconds) {
    int64_t t = int64_t(ticks) - int64_t(kUnixEpochAsFileTime);
    int64_t s = t >= 0 ? t / int64_t(kTicksPerSecond) : -((-t + int64_t(kTicksPerSecond) - 1) / int64_t(kTicksPerSecond));
    *seconds = s;
    *nanoseconds = (t - s * int64_t(kTicksPerSecond)) * 100;
}

uint64_t nowFileTime() {
    std::lock_guard lock(tableMutex());
    if (isVirtual())
        return virtualClock().now;
    return realNow();
}

uint64_t monotonicMs() {
    std::lock_guard lock(tableMutex());
    if (isVirtual())
        return virtualClock().tick;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

void sleepMs(uint64_t ms) {
    {
        std::lock_guard lock(tableMutex());
        if (isVirtual()) {
            auto& s = virtualClock();
            s.now += ms * kTicksPerMs;
            s.tick += ms;
            return;
        }
    }
    if (ms == 0) {
        sched_yield();
        return;
    }
    struct timespec req{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

int32_t biasAt(uint64_t utcTicks, bool* daylight) {
    std::lock_guard lock(tableMutex());
    auto& s = clockState();
    if (s.hasRule)
        return ruleBias(s.rule, utcTicks, daylight);
    return tzBias(utcTicks, daylight);
}

int32_t biasForLocal(uint64_t localTicks, int isDstHint, bool* daylight) {
    constexpr int64_t minute = 60 * int64_t(kTicksPerSecond);
    // Candidate biases: those in force a day before and a day after.
    int32_t candidates[2] = {biasAt(uint64_t(std::max<int64_t>(0, int64_t(localTicks) - int64_t(kTicksPerDay)))),
                             biasAt(localTicks + kTicksPerDay)};
    struct Fit {
        int32_t bias;
        bool dst;
    } fits[2];
    int nfits = 0;
    for (int32_t b : candidates) {
        bool dst = false;
        uint64_t utc = uint64_t(int64_t(localTicks) + b * minute);
        if (biasAt(utc, &dst) == b && (nfits == 0 || fits[0].bias != b))
            fits[nfits++] = {b, dst};
    }
    Fit pick;
    if (nfits == 0) {
        // The skipped hour: read with the bias in force before the change.
        pick.bias = candidates[0];
        pick.dst = false;
    } else if (nfits == 1) {
        pick = fits[0];
    } else {
        // The doubled hour: as asked, else standard time (the later instant).
        const Fit& a = fits[0].dst ? fits[0] : fits[1];
        const Fit& b = fits[0].dst ? fits[1] : fits[0];
        pick = isDstHint > 0 ? a : b;
    }
    if (daylight)
        *daylight = pick.dst;
    return pick.bias;
}

void resetClock() {
    std::lock_guard lock(tableMutex());
    clockState() = ClockState{};
}

} // namespace winsi::detail

using namespace winsi::detail;

namespace winsi {

bool clockIsVirtual() { return isVirtual(); }

void setNow(FILETIME utc) {
    std::lock_guard lock(tableMutex());
    virtualClock().now = toTicks(utc);
}

void setNow(int year, int month, int day, int hour, int minute, int second, int ms) {
    SYSTEMTIME st{WORD(year), WORD(month), 0, WORD(day), WORD(hour), WORD(minute), WORD(second), WORD(ms)};
    if (validSystemTime(st))
        setNow(toFileTime(joinSystemTime(st)));
}

void advance(uint64_t milliseconds) {
    std::lock_guard lock(tableMutex());
    auto& s = virtualClock();
    s.now += milliseconds * 10000;
    s.tick += milliseconds;
}

void setTickCount(uint64_t milliseconds) {
    std::lock_guard lock(tableMutex());
    virtualClock().tick = milliseconds;
}

void setZoneRule(const ZoneRule& rule) {
    std::lock_guard lock(tableMutex());
    clockState().hasRule = true;
    clockState().rule = rule;
}

void clearZoneRule() {
    std::lock_guard lock(tableMutex());
    clockState().hasRule = false;
}

ZoneRule centralEuropeanRule() {
    ZoneRule r;
    r.bias = -60;
    r.standardBias = 0;
    r.daylightBias = -60;
    r.daylightDate = {3, 5, 0, 2, 0};
    r.standardDate = {10, 5, 0, 3, 0};
    return r;
}

} // namespace winsi

extern "C" {

void GetSystemTimeAsFileTime(LPFILETIME now) {
    if (now)
        *now = toFileTime(nowFileTime());
}

void GetSystemTime(LPSYSTEMTIME now) {
    if (now)
        splitTicks(nowFileTime(), now);
}

void GetLocalTime(LPSYSTEMTIME now) {
    if (!now)
        return;
    uint64_t utc = nowFileTime();
    uint64_t local = 0;
    if (!shiftByMinutes(utc, -int64_t(biasAt(utc)), &local))
        local = int64_t(biasAt(utc)) > 0 ? 0 : uint64_t(INT64_MAX);
    splitTicks(local, now);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
    if (injectedFault("FileTimeToSystemTime"))
        return FALSE;
    if (!fileTime || !systemTime || (fileTime->dwHighDateTime & 0x80000000u)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    splitTicks(toTicks(*fileTime), systemTime);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime) {
    if (injectedFault("SystemTimeToFileTime"))
        return FALSE;
    if (!systemTime || !fileTime || !validSystemTime(*systemTime)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *fileTime = toFileTime(joinSystemTime(*systemTime));
    return TRUE;
}

// Windows converts with the bias in force now, not the one at the file's date.
BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local) {
    if (!utc || !local) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint64_t shifted = 0;
    if (!shiftByMinutes(toTicks(*utc), -int64_t(biasAt(nowFileTime())), &shifted)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *local = toFileTime(shifted);
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc) {
    if (!local || !utc) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint64_t shifted = 0;
    if (!shiftByMinutes(toTicks(*local), int64_t(biasAt(nowFileTime())), &shifted)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *utc = toFileTime(shifted);
    return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
    uint64_t x = toTicks(*a), y = toTicks(*b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

DWORD GetTickCount(void) { return static_cast<DWORD>(monotonicMs() & 0xFFFFFFFFu); }

ULONGLONG GetTickCount64(void) { return monotonicMs(); }

void Sleep(DWORD milliseconds) { sleepMs(milliseconds); }

__time64_t _time64(__time64_t* out) {
    if (takeFault("_time64")) {
        if (out)
            *out = -1;
        return -1;
    }
    int64_t secs, ns;
    ticksToUnix(nowFileTime(), &secs, &ns);
    if (out)
        *out = secs;
    return secs;
}

errno_t _gmtime64_s(struct tm* out, const __time64_t* t) {
    if (!out)
        return EINVAL;
    if (!t || *t < 0 || *t > kMaxCrtTime || takeFault("_gmtime64_s")) {
        invalidateTm(out);
        return EINVAL;
    }
    splitSeconds(*t, out, 0);
    return 0;
}

errno_t _localtime64_s(struct tm* out, const __time64_t* t) {
    if (!out)
        return EINVAL;
    if (!t || *t < 0 || *t > kMaxCrtTime || takeFault("_localtime64_s")) {
        invalidateTm(out);
        return EINVAL;
    }
    bool dst = false;
    int32_t bias = biasAt(unixToTicks(*t, 0), &dst);
    splitSeconds(*t - int64_t(bias) * 60, out, dst ? 1 : 0);
    return 0;
}

__time64_t _mktime64(struct tm* t) {
    if (!t || takeFault("_mktime64"))
        return -1;
    int64_t local;
    if (!joinTm(t, &local))
        return -1;
    // Far outside the CRT's range (a day count of INT_MAX): refused before
    // the tick arithmetic below could overflow.
    if (local < -2 * 86400 || local > kMaxCrtTime + 2 * 86400)
        return -1;
    bool dst = false;
    int32_t bias = biasForLocal(unixToTicks(local, 0), t->tm_isdst, &dst);
    // A given tm_isdst says how to read the fields, even at a date where the
    // other time applies (MSVC and C alike); the result is normalised below.
    if (t->tm_isdst >= 0 && (t->tm_isdst > 0) != dst) {
        int32_t delta = daylightDelta(unixToTicks(local + int64_t(bias) * 60, 0));
        bias = dst ? bias - delta : bias + delta;
    }
    __time64_t utc = local + int64_t(bias) * 60;
    if (utc < 0 || utc > kMaxCrtTime)
        return -1;
    _localtime64_s(t, &utc);
    return utc;
}

__time64_t _mkgmtime64(struct tm* t) {
    if (!t)
        return -1;
    int64_t secs;
    if (!joinTm(t, &secs) || secs < 0 || secs > kMaxCrtTime)
        return -1;
    splitSeconds(secs, t, 0);
    return secs;
}

} // extern "C"
