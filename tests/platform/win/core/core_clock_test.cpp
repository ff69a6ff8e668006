#include <gtest/gtest.h>

#include <windows.h>
#include <winsi/standin.h>

#include <time.h>

namespace {

FILETIME fileTime(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
    // The third SYSTEMTIME member is the day of the week, which the conversion to FILETIME
    // ignores, so 0 serves for every date.
    SYSTEMTIME st{y, mo, 0, d, h, mi, s, ms};
    FILETIME ft{};
    EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
    return ft;
}

// Takes the full year but a zero-based month, as struct tm does: fields(2021, 6, 1, ...) is 1 July
// 2021. Minutes stay 0.
struct tm fields(int year, int mon, int mday, int hour, int isdst, int sec = 0) {
    struct tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = mon;
    t.tm_mday = mday;
    t.tm_hour = hour;
    t.tm_sec = sec;
    t.tm_isdst = isdst;
    return t;
}

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
ULONGLONG ticks(const FILETIME& ft) { return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

} // namespace

TEST(CoreClock, FileTimeAndSystemTimeSplitAndJoin) {
    FILETIME epoch = fileTime(1970, 1, 1);
    // 1601 to 1970 is 11644473600 seconds, and a FILETIME counts 10000000 ticks of 100 ns in each.
    EXPECT_EQ(ticks(epoch), 116444736000000000ULL);
    SYSTEMTIME st{};
    ASSERT_TRUE(FileTimeToSystemTime(&epoch, &st));
    EXPECT_EQ(st.wDayOfWeek, 4) << "1970-01-01 was a Thursday";

    FILETIME leap = fileTime(2024, 2, 29, 23, 59, 58, 999);
    ASSERT_TRUE(FileTimeToSystemTime(&leap, &st));
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 2);
    EXPECT_EQ(st.wDay, 29);
    EXPECT_EQ(st.wDayOfWeek, 4);
    EXPECT_EQ(st.wHour, 23);
    EXPECT_EQ(st.wSecond, 58);
    EXPECT_EQ(st.wMilliseconds, 999);

    FILETIME first{0, 0};
    ASSERT_TRUE(FileTimeToSystemTime(&first, &st));
    EXPECT_EQ(st.wYear, 1601);
    EXPECT_EQ(st.wDayOfWeek, 1) << "1601-01-01 was a Monday";
}

TEST(CoreClock, InvalidTimesFailWithInvalidParameter) {
    // The high half sets bit 63, so this is the first value beyond the positive signed 64-bit
    // range.
    FILETIME huge{0, 0x80000000u};
    SYSTEMTIME st{};
    SetLastError(0);
    EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // Each row breaks one rule: 29 February in a common year, month 13, 31 April, a year before
    // 1601, day 0, hour 24, minute 60, second 60, and 1000 milliseconds.
    SYSTEMTIME bad[] = {
        {2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0}, {2024, 4, 0, 31, 0, 0, 0, 0},
        {1600, 12, 0, 31, 0, 0, 0, 0}, {2024, 1, 0, 0, 0, 0, 0, 0},  {2024, 1, 0, 1, 24, 0, 0, 0},
        {2024, 1, 0, 1, 0, 60, 0, 0},  {2024, 1, 0, 1, 0, 0, 60, 0}, {2024, 1, 0, 1, 0, 0, 0, 1000},
    };
    for (const auto& b : bad) {
        FILETIME ft{1, 1};
        // With the error cleared on every pass, the code read below cannot be left over from the
        // row before.
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&b, &ft)) << b.wYear << "-" << b.wMonth << "-" << b.wDay;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
}

TEST(CoreClock, VirtualClockMovesOnlyThroughSleepAndTheTestInterface) {
    // On a real clock two reads may differ and Sleep would really wait, so the test stops here
    // unless the clock is virtual.
    ASSERT_TRUE(winsi::clockIsVirtual());
    winsi::setNow(fileTime(2020, 5, 17, 10, 0, 0));
    winsi::setTickCount(5000);
    FILETIME a{}, b{};
    GetSystemTimeAsFileTime(&a);
    GetSystemTimeAsFileTime(&b);
    EXPECT_EQ(ticks(a), ticks(b));
    Sleep(2000); // returns at once, the clock moves
    GetSystemTimeAsFileTime(&b);
    // One millisecond is 10000 ticks.
    EXPECT_EQ(ticks(b) - ticks(a), 2000ULL * 10000);
    EXPECT_EQ(GetTickCount(), 7000u);
    winsi::advance(500);
    // 5000 at the start, 2000 from Sleep and 500 from advance: both tick counts and the system
    // time share the same movement.
    EXPECT_EQ(GetTickCount64(), 7500u);
    // The 32-bit count wraps; the 64-bit one does not.
    winsi::setTickCount(0xFFFFF000ULL);
    // 0xFFFFF000 + 0x2000 is 0x100001000, whose low 32 bits are 0x1000.
    Sleep(0x2000);
    EXPECT_EQ(GetTickCount(), 0x1000u);
    EXPECT_EQ(GetTickCount64(), 0x100001000ULL);
}

TEST(CoreClock, CrtTimeAndBreakdownsFollowTheClockAndTheZoneRule) {
    winsi::setZoneRule(winsi::centralEuropeanRule());
    winsi::setNow(2021, 7, 1, 12, 30, 15); // UTC, summer
    __time64_t now = _time64(nullptr);
    EXPECT_EQ(now, 1625142615);
    __time64_t stored = 0;
    EXPECT_EQ(_time64(&stored), now);
    EXPECT_EQ(stored, now);
    struct tm utc{}, local{};
    ASSERT_EQ(_gmtime64_s(&utc, &now), 0);
    EXPECT_EQ(utc.tm_hour, 12);
    EXPECT_EQ(utc.tm_isdst, 0);
    ASSERT_EQ(_localtime64_s(&local, &now), 0);
    // Summer time is UTC+2 under this rule, so 12:30 UTC reads as 14:30; in the winter half below
    // it is UTC+1, giving 13.
    EXPECT_EQ(local.tm_hour, 14);
    EXPECT_EQ(local.tm_isdst, 1);
    EXPECT_EQ(local.tm_year, 121);
    EXPECT_EQ(local.tm_mon, 6);
    EXPECT_EQ(local.tm_wday, 4);
    // tm_yday counts from 0. The months January to June of 2021 have 181 days, so 1 July has index
    // 181.
    EXPECT_EQ(local.tm_yday, 181);
    SYSTEMTIME st{};
    GetLocalTime(&st);
    EXPECT_EQ(st.wHour, 14);
    winsi::setNow(2021, 1, 15, 12, 0, 0); // winter
    now = _time64(nullptr);
    ASSERT_EQ(_localtime64_s(&local, &now), 0);
    EXPECT_EQ(local.tm_hour, 13);
    EXPECT_EQ(local.tm_isdst, 0);
}

TEST(CoreClock, CrtBreakdownRejectsWhatMsvcRejects) {
    struct tm out{};
    // The second value is midnight UTC on 1 January 3001, the first second after the last year the
    // CRT accepts.
    __time64_t negative = -1, beyond = 32535216000LL;
    EXPECT_EQ(_gmtime64_s(&out, &negative), EINVAL);
    // A refused conversion also overwrites the output with -1, so a caller that ignores the error
    // does not read a stale date as the result.
    EXPECT_EQ(out.tm_year, -1);
    EXPECT_EQ(_localtime64_s(&out, &beyond), EINVAL);
    EXPECT_EQ(_localtime64_s(&out, nullptr), EINVAL);
    EXPECT_EQ(_gmtime64_s(nullptr, &negative), EINVAL);
    EXPECT_EQ(_mktime64(nullptr), -1);
}

TEST(CoreClock, MktimeNormalisesAndResolvesDaylightSaving) {
    winsi::setZoneRule(winsi::centralEuropeanRule());
    struct tm t{};
    t.tm_year = 121;
    t.tm_mon = 0;
    t.tm_mday = 32; // 1 February
    t.tm_hour = 25;
    t.tm_isdst = -1;
    // Two overflows carry on from each other: day 32 of January is 1 February, and hour 25 moves
    // that on to 2 February, 01:00. tm_wday is never read as input; it is filled in, here with 2
    // for Tuesday.
    __time64_t v = _mktime64(&t);
    EXPECT_EQ(t.tm_mon, 1);
    EXPECT_EQ(t.tm_mday, 2);
    EXPECT_EQ(t.tm_hour, 1);
    EXPECT_EQ(t.tm_wday, 2);
    struct tm back{};
    ASSERT_EQ(_gmtime64_s(&back, &v), 0);
    EXPECT_EQ(back.tm_hour, 0) << "01:00 CET is 00:00 UTC";

    // A valid date keeps its fields (the validity test of a date).
    struct tm date{};
    date.tm_year = 124;
    date.tm_mon = 1;
    date.tm_mday = 29;
    date.tm_isdst = -1;
    ASSERT_NE(_mktime64(&date), -1);
    EXPECT_EQ(date.tm_mday, 29);
    // This call succeeds as well, so a caller testing a date has to compare the fields afterwards;
    // the return value does not tell the two cases apart.
    struct tm notADate{};
    notADate.tm_year = 123;
    notADate.tm_mon = 1;
    notADate.tm_mday = 29;
    notADate.tm_isdst = -1;
    ASSERT_NE(_mktime64(&notADate), -1);
    EXPECT_EQ(notADate.tm_mon, 2) << "29 February 2023 is 1 March";

    // The doubled hour at the end of summer time: standard time unless asked.
    struct tm doubled{};
    doubled.tm_year = 121;
    doubled.tm_mon = 9;
    doubled.tm_mday = 31;
    doubled.tm_hour = 2;
    doubled.tm_min = 30;
    doubled.tm_isdst = -1;
    // On 31 October 2021 the local time 02:30 occurs twice, first at 00:30 UTC in summer time and
    // again at 01:30 UTC in standard time. With -1 the later one is chosen.
    __time64_t standard = _mktime64(&doubled);
    EXPECT_EQ(doubled.tm_isdst, 0);
    // The first call wrote its normalised result into the struct, including tm_isdst, so all
    // fields are set afresh before asking for the other reading.
    doubled = {};
    doubled.tm_year = 121;
    doubled.tm_mon = 9;
    doubled.tm_mday = 31;
    doubled.tm_hour = 2;
    doubled.tm_min = 30;
    doubled.tm_isdst = 1;
    __time64_t summer = _mktime64(&doubled);
    EXPECT_EQ(standard - summer, 3600);
    EXPECT_EQ(doubled.tm_isdst, 1);

    // tm_year 60 is 1960, whose time value would be negative; that cannot be told from the error
    // value -1.
    struct tm early{};
    early.tm_year = 60;
    early.tm_mday = 1;
    EXPECT_EQ(_mktime64(&early), -1) << "before 1970";
}

TEST(CoreClock, LocalFileTimeUsesTheBiasInForceNow) {
    winsi::setZoneRule(winsi::centralEuropeanRule());
    // The date converted is in January throughout; only the current time changes between the two
    // halves of the test. The bias is therefore two hours in July and one in December for the same
    // input.
    FILETIME winter = fileTime(2021, 1, 10, 12, 0, 0);
    FILETIME local{}, back{};
    winsi::setNow(2021, 7, 1); // summer now: bias -120 minutes for every date
    ASSERT_TRUE(FileTimeToLocalFileTime(&winter, &local));
    EXPECT_EQ(ticks(local) - ticks(winter), 2ULL * 3600 * 10000000);
    // The way back uses the same current bias, so the round trip is exact as long as the clock has
    // not crossed a changeover in between.
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(ticks(back), ticks(winter));
    winsi::setNow(2021, 12, 1);
    ASSERT_TRUE(FileTimeToLocalFileTime(&winter, &local));
    EXPECT_EQ(ticks(local) - ticks(winter), 1ULL * 3600 * 10000000);
}

TEST(CoreClock, SouthernHemisphereRuleWrapsTheYear) {
    winsi::ZoneRule sydney;
    // A bias is the number of minutes added to local time to reach UTC, so UTC+10 is -600. The
    // daylight bias is added to it, giving -660, or UTC+11, in summer.
    sydney.bias = -600;
    sydney.daylightBias = -60;
    // Daylight time starts in a later month than it ends, so the period runs across New Year. A
    // plain test for lying between start and end would get January wrong.
    sydney.daylightDate = {10, 1, 0, 2, 0}; // first Sunday of October
    sydney.standardDate = {4, 1, 0, 3, 0};  // first Sunday of April
    winsi::setZoneRule(sydney);
    struct tm t{};
    __time64_t jan = 1610712000; // 2021-01-15 12:00 UTC
    ASSERT_EQ(_localtime64_s(&t, &jan), 0);
    EXPECT_EQ(t.tm_isdst, 1);
    // 12:00 UTC plus eleven hours; the July case below adds only ten and gives 22.
    EXPECT_EQ(t.tm_hour, 23);
    __time64_t jul = 1626350400; // 2021-07-15 12:00 UTC
    ASSERT_EQ(_localtime64_s(&t, &jul), 0);
    EXPECT_EQ(t.tm_isdst, 0);
    EXPECT_EQ(t.tm_hour, 22);
}

// A tm_isdst of 0 or 1 says how the fields are to be read, also at a date
// where the other time applies; the fields then come back normalised.
TEST(CoreClock, MktimeReadsTheFieldsAsTheGivenTimeOfYear) {
    winsi::setZoneRule(winsi::centralEuropeanRule());
    // The value utc is the expected return, while hourAfter and isdstAfter are what the struct
    // must hold after the call.
    struct Case {
        const char* name;
        int mon, mday, hour, isdst;
        __time64_t utc;
        int hourAfter, isdstAfter;
    } cases[] = {
        {"summer, decided", 6, 1, 0, -1, 1625090400, 0, 1},       // 2021-06-30 22:00 UTC
        {"summer, read as standard", 6, 1, 0, 0, 1625094000, 1, 1}, // 23:00 UTC = 01:00 CEST
        {"summer, read as daylight", 6, 1, 0, 1, 1625090400, 0, 1},
        {"winter, decided", 0, 15, 12, -1, 1610708400, 12, 0},     // 11:00 UTC
        {"winter, read as daylight", 0, 15, 12, 1, 1610704800, 11, 0}, // 10:00 UTC = 11:00 CET
        {"winter, read as standard", 0, 15, 12, 0, 1610708400, 12, 0},
    };
    for (const auto& c : cases) {
        struct tm t = fields(2021, c.mon, c.mday, c.hour, c.isdst);
        // The given flag fixes the instant, and the fields are then rebuilt from that instant by
        // the zone rule. Reading noon on 15 January as daylight time subtracts two hours instead
        // of one, so the result is 3600 lower and the hour comes back as 11.
        EXPECT_EQ(_mktime64(&t), c.utc) << c.name;
        EXPECT_EQ(t.tm_hour, c.hourAfter) << c.name;
        EXPECT_EQ(t.tm_isdst, c.isdstAfter) << c.name;
    }
}

TEST(CoreClock, MktimeRefusesFieldsFarOutsideTheRange) {
    // These are the limits of int. Scaled to seconds in 32 bits they would overflow, and even the
    // hours alone reach about 245000 years, far beyond the accepted range.
    struct Case {
        const char* name;
        int mday, hour, sec;
    } cases[] = {
        {"largest day", 2147483647, 0, 0},
        {"smallest day", -2147483647 - 1, 0, 0},
        {"largest hour", 1, 2147483647, 0},
        {"smallest hour", 1, -2147483647 - 1, 0},
    };
    for (const auto& c : cases) {
        struct tm t = fields(2021, 0, c.mday, c.hour, -1, c.sec);
        EXPECT_EQ(_mktime64(&t), -1) << c.name;
    }
    // Large but in range: normalised like any other overflow.
    struct tm t = fields(1970, 0, 1, 0, 0, 2147483647);
    // The expected value equals tm_sec only when local time is UTC, so the default rule, without a
    // bias, is set before the call.
    winsi::setZoneRule(winsi::ZoneRule{});
    EXPECT_EQ(_mktime64(&t), 2147483647);
}

// Near either end of the file-time range the bias would carry the value out:
// refused with 87 rather than wrapped.
TEST(CoreClock, LocalFileTimesAtTheEndsOfTheRangeAreRefused) {
    winsi::ZoneRule west; // UTC-5 all year
    west.bias = 300;
    winsi::ZoneRule east; // UTC+1 all year
    east.bias = -60;
    // As 64-bit counts these are 2^63 - 1, the largest accepted value, then 2^63, then all bits
    // set, and zero.
    const FILETIME last{0xFFFFFFFFu, 0x7FFFFFFFu}, beyond{0, 0x80000000u}, top{0xFFFFFFFFu, 0xFFFFFFFFu},
        first{0, 0};
    // The rows cover both directions in which a bias can leave the range: east to local and west
    // to UTC add time at the top, west to local and east to UTC subtract it at zero. The zone is
    // held by reference, so the rules must outlive the array.
    struct Case {
        const char* name;
        const winsi::ZoneRule& zone;
        bool toLocal;
        FILETIME in;
    } cases[] = {
        {"east, last to local", east, true, last},
        {"west, last to UTC", west, false, last},
        {"east, beyond to local", east, true, beyond},
        {"east, top to UTC", east, false, top},
        {"west, first to local", west, true, first},
        {"east, first to UTC", east, false, first},
    };
    for (const auto& c : cases) {
        winsi::setZoneRule(c.zone);
        FILETIME out{1, 1};
        SetLastError(0);
        BOOL ok = c.toLocal ? FileTimeToLocalFileTime(&c.in, &out) : LocalFileTimeToFileTime(&c.in, &out);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << c.name;
    }
    winsi::setZoneRule(east);
    FILETIME out{};
    // An hour is 36000000000 ticks. Starting exactly one hour below the limit, UTC+1 lands on the
    // last value itself, which shows that the limit is inclusive.
    ULONGLONG hourBefore = ticks(last) - 36000000000ULL;
    FILETIME hourBeforeLast{DWORD(hourBefore), DWORD(hourBefore >> 32)};
    ASSERT_TRUE(FileTimeToLocalFileTime(&hourBeforeLast, &out));
    EXPECT_EQ(ticks(out), ticks(last));
}

namespace {

// The machine's own wall clock, as FILETIME ticks.
ULONGLONG machineTicks() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (ULONGLONG(ts.tv_sec) + 11644473600ULL) * 10000000ULL + ULONGLONG(ts.tv_nsec) / 100;
}

// How far `t` lies from the machine's clock now, in whole minutes (rounded).
long long minutesFromMachine(ULONGLONG t) {
    // Subtracting as signed numbers keeps a clock that runs behind negative; unsigned values would
    // wrap.
    const long long d = (long long)t - (long long)machineTicks();
    const long long minute = 600000000LL;
    // Integer division cuts towards zero, so half a minute is added away from zero first. A
    // difference of -6 minutes 59.9 seconds then gives -7 and not -6, and the short time between
    // two clock reads does not disturb the result.
    return (d >= 0 ? d + minute / 2 : d - minute / 2) / minute;
}

} // namespace

// A host whose machine's clock runs some minutes apart: the Windows clock of
// the process moves by the offset, what the file system writes does not.
TEST(CoreClock, AnOffsetMovesTheRealClockOfThisProcessButNoFileTime) {
    struct Case {
        const char* offset;
        long long minutes;
    } cases[] = {{"-7", -7}, {"5", 5}, {"0", 0}, {"600000", 0} /* more than a year: a mistyped key */, {"soon", 0}};
    for (const Case& c : cases) {
        // Each pass configures the real clock again with its own offset. The too large and the
        // unreadable value are expected to count as no offset at all.
        winsi::configure(winsi::Config().set("clock", "real").set("clock.offset", c.offset));
        ASSERT_FALSE(winsi::clockIsVirtual());
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        EXPECT_EQ(minutesFromMachine(ticks(now)), c.minutes) << c.offset;
        // _time64 drops the fraction of a second, which the rounding to whole minutes absorbs.
        EXPECT_EQ(minutesFromMachine((ULONGLONG(_time64(nullptr)) + 11644473600ULL) * 10000000ULL), c.minutes)
            << c.offset;
        SYSTEMTIME st{};
        GetSystemTime(&st);
        FILETIME joined{};
        ASSERT_TRUE(SystemTimeToFileTime(&st, &joined));
        EXPECT_EQ(minutesFromMachine(ticks(joined)), c.minutes) << c.offset;

        // A file written now carries the file system's time.
        HANDLE h = CreateFileA("C:\\skewed.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(h, "x", 1, &written, nullptr));
        FILETIME created{}, accessed{}, modified{};
        ASSERT_TRUE(GetFileTime(h, &created, &accessed, &modified));
        CloseHandle(h);
        // The file keeps the machine's time: with an offset of -7 a file just written looks seven
        // minutes ahead of this process's clock.
        EXPECT_EQ(minutesFromMachine(ticks(modified)), 0) << c.offset;
        WIN32_FIND_DATAA found{};
        HANDLE find = FindFirstFileA("C:\\skewed.txt", &found);
        ASSERT_NE(find, INVALID_HANDLE_VALUE);
        FindClose(find);
        // The directory search has to report the same unshifted time as the open handle.
        EXPECT_EQ(minutesFromMachine(ticks(found.ftLastWriteTime)), 0) << c.offset;
        ASSERT_TRUE(DeleteFileA("C:\\skewed.txt"));
    }
    // The virtual clock of a test is its own, offset or not.
    winsi::configure(winsi::Config().set("clock", "virtual").set("clock.offset", "-7"));
    winsi::setNow(2021, 7, 1, 12, 30, 15);
    // If the offset were applied here, the value would be 420 seconds lower.
    EXPECT_EQ(_time64(nullptr), 1625142615);
}
