/*
 * Checks dates, times, their formatting, their difference in seconds and their conversion from
 * system types. Most cases build a value with at() or from a tm or FILETIME and compare the
 * formatted text, so a broken format() would show up in many of them. Dates are validated on
 * construction from day, month and year, but one taken from a tm is not checked until it is used
 * in a subtraction. The clock cases set the winsi clock first, and the zone rule where local time
 * matters.
 */
#include "Time/TimeDateTime.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>
#include "../ErrorLogCapture.h"

#include <algorithm>
#include <vector>

#include <iomanip>
#include <sstream>

namespace {

using Time::CDate;
using Time::CDateTime;
using Time::CTime;

// The order is day, month, year, as in CDate; the time defaults to midnight.
CDateTime at(int d, int m, int y, int hh = 0, int mm = 0, int ss = 0) { return CDateTime(CDate(d, m, y), CTime(hh, mm, ss)); }

std::wstring messageOf(const Error::CException& e) {
    return e.getData().message.getText(true);
}

TEST(TimeLeapYear, RuleStartsIn1582) {
    // Before 1582 no year is a leap year, so 1580 is not, though 4 divides it, and 1584 is the
    // first. After that, centuries need a multiple of 400: 1700, 1900 and 2100 fail, while 1600,
    // 2000 and 2400 pass.
    const struct {
        int year;
        bool leap;
    } rows[] = {{1500, false}, {1580, false}, {1581, false}, {1582, false}, {1584, true}, {1600, true}, {1700, false},
                {1900, false}, {2000, true},  {2004, true},  {2008, true},  {2100, false}, {2400, true}, {-4, false},
                {0, false},    {4, false}};
    for (const auto& r : rows)
        EXPECT_EQ(Time::isLeapYear(r.year), r.leap) << r.year;
}

TEST(TimeDate, DayLimitsPerMonth) {
    // February 29 follows the same leap rule, so it is valid in 1584 but not in 1580. Year 0 and
    // negative years are accepted for ordinary days.
    const struct {
        int day, month, year;
        bool valid;
    } rows[] = {
        {29, 2, 1600, true},  {29, 2, 2000, true},  {29, 2, 1900, false}, {29, 2, 1500, false}, {29, 2, 1584, true},
        {29, 2, 1580, false}, {28, 2, 1900, true},  {30, 4, 2008, true},  {31, 4, 2008, false}, {31, 6, 2008, false},
        {31, 9, 2008, false}, {31, 11, 2008, false}, {31, 12, 2008, true}, {31, 1, 2008, true},  {0, 1, 2008, false},
        {-1, 1, 2008, false}, {32, 1, 2008, false}, {31, 7, -44, true},   {1, 1, 0, true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CDate::isValid(r.day, r.month, r.year), r.valid) << r.year << "/" << r.month << "/" << r.day;
}

TEST(TimeDate, MonthOutOfRangeIsAnAssertionNotFalse) {
    // A month from 1 to 12 is a precondition: outside it the function throws, whereas a bad day
    // merely gives false.
    EXPECT_THROW(CDate::isValid(1, 13, 2008), Error::TExcErrorAssert);
    EXPECT_THROW(CDate::isValid(1, 0, 2008), Error::TExcErrorAssert);
    try {
        CDate::isValid(1, 13, 2008);
    } catch (const Error::TExcErrorAssert& e) {
        // The assertion text quotes the condition that failed.
        EXPECT_NE(messageOf(e).find(L"checkMonth(month)"), std::wstring::npos) << messageOf(e);
    }
}

TEST(TimeDate, InvalidDateThrowsTimeDateTimeWithMessage15) {
    try {
        CDate d(31, 4, 2008);
        FAIL() << "no exception";
    } catch (const Time::TExcTimeDateTime& e) {
        // The message gives year, month and day in that order and without padding.
        EXPECT_EQ(messageOf(e), L"Argument Date 2008/4/31 is wrong: Invalid date");
        EXPECT_STREQ(e.getTypeName(), "TimeDateTime");
        EXPECT_EQ(e.getData().severity, 5);
    }
    // Handlers for either parent catch it.
    EXPECT_THROW(CDate(30, 2, 2008), Time::TExcTimeDate);
    // The exception belongs to both the date and the time family, so a handler for either one
    // catches it.
    EXPECT_THROW(CDate(30, 2, 2008), Time::TExcTimeTime);
}


TEST(TimeDate, InvalidDateIsLoggedBeforeItIsThrown) {
    // The capture has to exist before the constructor runs, since the entry is written before the
    // exception leaves it.
    systest::CErrorLogCapture target;
    EXPECT_THROW(CDate(31, 4, 2008), Time::TExcTimeDateTime);
    // Exactly one entry is required here. entries and texts are read at the same index.
    ASSERT_EQ(target.entries.size(), 1u);
    EXPECT_EQ(target.entries[0], "TimeDateTime|TgtLogger|SevError");
    EXPECT_EQ(target.texts[0], L"'Time::CDate::CDate()': Invalid date \"2008/4/31\"!");
}

TEST(TimeFormat, LettersAndSeparators) {
    // Single-digit values make the padding visible in the results below.
    const CDateTime t = at(5, 3, 2008, 7, 4, 9);
    // A doubled letter pads to two digits and a single one does not: DD gives 05, D gives 5. Case
    // matters, as MM is the month and mm the minute. Letters need no separator between them, so
    // hhmm gives 0704. The fractions print as zeros because at() sets no milliseconds.
    const struct {
        const wchar_t* pattern;
        const wchar_t* result;
    } rows[] = {
        {L"YYYY-MM-DD hh:mm:ss", L"2008-03-05 07:04:09"},
        {L"DD.MM.YYYY", L"05.03.2008"},
        {L"D.M.YY", L"5.3.08"},
        {L"D/M/YY", L"5/3/08"},
        {L"hh:mm:ss.cc", L"07:04:09.00"},
        {L"h:m:s t c", L"7:4:9 0 0"},
        {L"tt", L"00"},
        {L"", L""},
        {L".,:;-_#+*%&/()= ", L".,:;-_#+*%&/()= "},
        {L"(DD)", L"(05)"},
        {L"hhmm", L"0704"},
        {L"DDMMYYYY", L"05032008"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(t.format(r.pattern), r.result) << r.pattern;
}

TEST(TimeFormat, YearWidths) {
    const CDateTime t = at(1, 1, 5);
    // Four letters pad the year to at least four digits but never cut it, as 12345 shows; two
    // letters keep its last two digits.
    EXPECT_EQ(t.format(L"YYYY"), L"0005");
    EXPECT_EQ(t.format(L"YY"), L"05");
    EXPECT_EQ(at(1, 1, 12345).format(L"YYYY"), L"12345");
}

TEST(TimeFormat, BadPatternsThrowTimeFormatError) {
    const CDateTime t = at(5, 3, 2008, 7, 4, 9);
    // Two reasons are told apart: a single Y gives the shorter one, even after a valid part as in
    // D.Y. Unknown characters and runs that are too long give the other.
    const struct {
        const wchar_t* pattern;
        const wchar_t* reason;
    } rows[] = {
        {L"hhxmm", L"Invalid format string"}, {L"Y", L"Invalid format"},       {L"D.Y", L"Invalid format"},
        {L"YYY", L"Invalid format string"},   {L"DDD", L"Invalid format string"}, {L"hhh", L"Invalid format string"},
        {L"YYYYY", L"Invalid format string"}, {L"a", L"Invalid format string"},  {L"\t", L"Invalid format string"},
    };
    for (const auto& r : rows) {
        try {
            t.format(r.pattern);
            ADD_FAILURE() << "no exception for " << r.pattern;
        } catch (const Time::TExcTimeFormatError& e) {
            EXPECT_EQ(messageOf(e), std::wstring(L"Argument string ") + r.pattern + L" is wrong: " + r.reason);
        }
    }
    // The format error can also be caught through each of these wider types.
    EXPECT_THROW(t.format(L"Y"), Time::TExcTimeDateTime);
    EXPECT_THROW(t.format(L"Y"), Time::TExcTimeDate);
    EXPECT_THROW(t.format(L"Y"), Time::TExcTimeTime);
}

TEST(TimeDifference, SecondsBetweenDateTimes) {
    EXPECT_EQ(at(1, 1, 2008) - at(31, 12, 2007, 23, 59, 59), 1);
    // February 2008 has a 29th, so noon to noon is two days. The same dates in 2007 and 1900 are
    // one day apart.
    EXPECT_EQ(at(1, 3, 2008, 12) - at(28, 2, 2008, 12), 2 * 86400);
    EXPECT_EQ(at(1, 3, 2007, 12) - at(28, 2, 2007, 12), 86400);
    EXPECT_EQ(at(1, 3, 1900) - at(28, 2, 1900), 86400);
    EXPECT_EQ(at(5, 3, 2008, 7, 4, 9) - at(5, 3, 2008, 7, 4, 9), 0);
    EXPECT_EQ(at(31, 12, 2007, 23, 59, 59) - at(1, 1, 2008), -1);
    EXPECT_EQ(at(1, 1, 2009) - at(1, 1, 2008), 366 * 86400);
    // The leap rule applies here too: 1584 lasts 366 days, but 1580 only 365.
    EXPECT_EQ(at(1, 1, 1585) - at(1, 1, 1584), 366 * 86400);
    EXPECT_EQ(at(1, 1, 1581) - at(1, 1, 1580), 365 * 86400);
    // Sixty-eight years fit in 32 bits of seconds.
    EXPECT_EQ(at(1, 1, 2038) - at(1, 1, 1970), 2145916800);
}

TEST(TimeDifference, SpanBeyond32BitsThrows) {
    // 130 years are 4102444800 seconds, more than the 2147483647 a signed 32-bit number can hold.
    // The reversed order checks the negative side.
    EXPECT_THROW(at(1, 1, 2100) - at(1, 1, 1970), Time::TExcTimeDateTime);
    EXPECT_THROW(at(1, 1, 1970) - at(1, 1, 2100), Time::TExcTimeDateTime);
    // The years are four billion apart, so this must be noticed and not wrap round to a number
    // that looks plausible.
    EXPECT_THROW(at(1, 1, 2000000000) - at(1, 1, -2000000000), Time::TExcTimeDateTime);
}

TEST(TimeDifference, InvalidOperandThrows) {
    // In a tm, months count from 0 and years from 1900, so these fields mean April 31, 2008.
    std::tm tm{};
    tm.tm_mday = 31;
    tm.tm_mon = 3; // April
    tm.tm_year = 108;
    const CDateTime bad(tm); // not validated here
    EXPECT_EQ(bad.getDate().getDay(), 31);
    // The bad date was built without complaint; the subtraction is what rejects it.
    EXPECT_THROW(bad - at(1, 1, 2008), Time::TExcTimeDateTime);
}

TEST(TimeStream, InsertersPadAndKeepTheFill) {
    std::wostringstream os;
    // The caller's fill is a star, yet the date must be padded with zeros and the star must be
    // back afterwards. The number 7 in a field of four then prints as three stars and a 7.
    os.fill(L'*');
    os << at(1, 1, 2009, 0, 0, 5);
    EXPECT_EQ(os.str(), L"01.01.2009 00:00:05");
    EXPECT_EQ(os.fill(), L'*');
    os << std::setw(4) << 7;
    EXPECT_EQ(os.str(), L"01.01.2009 00:00:05***7");

    std::wostringstream d, t;
    d << CDate(5, 3, 2008);
    t << CTime(7, 4, 9);
    EXPECT_EQ(d.str(), L"05.03.2008");
    EXPECT_EQ(t.str(), L"07:04:09");
}

TEST(TimeConversion, FromBrokenDownTime) {
    std::tm tm{};
    tm.tm_sec = 9;
    tm.tm_min = 4;
    tm.tm_hour = 7;
    tm.tm_mday = 5;
    // Month 2 is March and year 108 is 2008. A tm has no fractions, so tt prints 00.
    tm.tm_mon = 2;
    tm.tm_year = 108;
    const CDateTime t(tm);
    EXPECT_EQ(t.format(L"YYYY-MM-DD hh:mm:ss.tt"), L"2008-03-05 07:04:09.00");
}

TEST(TimeConversion, FromFileTimeWithoutZoneChange) {
    // 2008-03-05 07:04:09.5 UTC in 100-ns ticks since 1601.
    const uint64_t ticks = (uint64_t(1204700649) + 11644473600ull) * 10000000ull + 5000000ull;
    FILETIME ft;
    // The cast keeps the lower 32 bits and the shift supplies the upper 32.
    ft.dwLowDateTime = DWORD(ticks);
    ft.dwHighDateTime = DWORD(ticks >> 32);
    const CDateTime t(ft);
    EXPECT_EQ(t.format(L"YYYY-MM-DD hh:mm:ss"), L"2008-03-05 07:04:09");
    // The half second in the ticks is dropped, not rounded up.
    EXPECT_EQ(t.getTime().getMilliseconds(), 0);
    const CDate d = Time::getFileDate(ft);
    EXPECT_EQ(d.getDay(), 5);
    EXPECT_EQ(d.getMonth(), CDate::March);
    EXPECT_EQ(d.getYear(), 2008);
}

TEST(TimeConversion, FileTimeThePlatformCannotSplitThrows) {
    FILETIME ft;
    // With all bits set the value lies beyond what FileTimeToSystemTime accepts, so the failed
    // call is reported by name.
    ft.dwLowDateTime = 0xFFFFFFFF;
    ft.dwHighDateTime = 0xFFFFFFFF;
    try {
        CDateTime t(ft);
        FAIL() << "no exception";
    } catch (const Time::TExcTimeDateTime& e) {
        EXPECT_EQ(messageOf(e).rfind(L"Error in OS call FileTimeToSystemTime: ", 0), 0u) << messageOf(e);
    }
}

TEST(TimeClock, NowInUtcAndLocalTime) {
    winsi::setNow(2008, 3, 5, 7, 4, 9);
    // Under this rule March 5 is winter time, one hour ahead of UTC, so 07:04:09 becomes 08:04:09
    // locally.
    winsi::setZoneRule(winsi::centralEuropeanRule());
    EXPECT_EQ(CDateTime::nowUTC().format(L"YYYY-MM-DD hh:mm:ss"), L"2008-03-05 07:04:09");
    EXPECT_EQ(CDateTime::nowLocal().format(L"YYYY-MM-DD hh:mm:ss"), L"2008-03-05 08:04:09");
    winsi::setNow(2008, 7, 1, 23, 30, 0); // daylight saving time: UTC+2
    // Two hours ahead of 23:30 falls on the next day, so the date has to change along with the
    // hour.
    EXPECT_EQ(CDateTime::nowLocal().format(L"YYYY-MM-DD hh:mm:ss"), L"2008-07-02 01:30:00");
    EXPECT_EQ(CDateTime::nowLocal() - CDateTime::nowUTC(), 7200);
    // The rule is set for the process, so it is taken back before other tests run.
    winsi::clearZoneRule();
}

TEST(TimeClock, UnreadableClockTakesTheFallbackTime) {
    // One second before 1970 is -1 as a time value, which time() also returns on failure. It is
    // therefore treated as an unreadable clock, and a fixed moment in 2036 takes its place.
    winsi::setNow(1969, 12, 31, 23, 59, 59); // the clock answers -1
    EXPECT_EQ(CDateTime::nowUTC().format(L"YYYY-MM-DD hh:mm:ss"), L"2036-01-01 17:19:38");
}

TEST(TimeClock, ClockThatCannotBeBrokenDownIsAnAssertion) {
    // A time in 1960 is far below -1, so the fallback does not apply. The value reaches the
    // breakdown into date and time, which fails.
    winsi::setNow(1960, 1, 1);
    try {
        CDateTime::nowUTC();
        FAIL() << "no exception";
    } catch (const Error::TExcErrorAssert& e) {
        // The assertion text quotes the call that gave no result.
        EXPECT_NE(messageOf(e).find(L"\"func(&currTime)\""), std::wstring::npos);
    }
}

} // namespace
