/*
 * Exercises calendar validation, pattern formatting, and reading the time from the system clock
 * and from a FILETIME. Clock and time zone are set through winsi, so the expected texts are fixed;
 * tests that install a zone rule clear it at their end to keep it out of later ones. Failures are
 * checked by exception type and message text, so rewording a library message breaks these tests.
 */
#include <gtest/gtest.h>

#include <winsi/standin.h>

#include "Error/Assertion.h"
#include "LogCapture.h"
#include "StringUtility/DateTime.h"

using namespace StringUtility;

namespace {

struct DateCase {
    int day, month, year;
    bool valid;
};

class DateValidity : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateValidity, AcrossMonthEndsAndLeapYears) {
    const DateCase& c = GetParam();
    EXPECT_EQ(CDate::isValid(c.day, c.month, c.year), c.valid) << c.year << "/" << c.month << "/" << c.day;
}

// The Gregorian rule holds for all years, even those before that calendar began: 1600 and 2000
// divide by 400 and have a 29 February, while 1500, 1900 and 2100 divide only by 100 and have
// none.
INSTANTIATE_TEST_SUITE_P(
    Table, DateValidity,
    ::testing::Values(DateCase{29, 2, 2000, true}, DateCase{29, 2, 2008, true}, DateCase{29, 2, 1900, false},
                      DateCase{29, 2, 2007, false}, DateCase{29, 2, 1500, false}, DateCase{28, 2, 1500, true},
                      DateCase{29, 2, 1600, true}, DateCase{29, 2, 2100, false}, DateCase{31, 1, 2008, true},
                      DateCase{32, 1, 2008, false}, DateCase{0, 1, 2008, false}, DateCase{30, 4, 2008, true},
                      DateCase{31, 4, 2008, false}, DateCase{31, 12, 2999, true},
                      DateCase{31, 11, 2008, false}, DateCase{1, 1, 1970, true}, DateCase{1, 1, 1601, true}));

// A bad day gives false, but a bad month throws, so a caller with unchecked input must test the
// month first.
TEST(Date, MonthOutsideTheYearIsAnAssertionNotAFalseAnswer) {
    EXPECT_THROW(CDate::isValid(1, 13, 2008), Error::TAssertionFailed);
    EXPECT_THROW(CDate::isValid(1, 0, 2008), Error::TAssertionFailed);
}

TEST(Date, InvalidDateIsLoggedAndThrown) {
    tsltest::LogCapture log;
    try {
        CDate(30, 2, 2008);
        FAIL();
    } catch (TDateError& e) {
        EXPECT_EQ(e.getData().message().getText(true), "Argument Date \"2008/2/30\" is wrong: Invalid date");
    }
    // Exactly one entry: the constructor logs the failure, and throwing the exception adds no
    // second one.
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].brief, "'StringUtility::CDate::CDate()': Invalid date \"2008/2/30\"!");
    EXPECT_EQ(log.entries()[0].severity, Error::SevLogging);
}

// Day, month, hour, minute and second all have one digit, so padding shows: D gives 5, DD gives
// 05.
CDateTime sample() {
    return CDateTime(CDate(5, 3, 2008), CTime(9, 7, 3));
}

TEST(Format, Patterns) {
    EXPECT_EQ(sample().format("DD.MM.YY  hh:mm:ss"), "05.03.08  09:07:03");
    EXPECT_EQ(sample().format("DD.MM.YYYY hh:mm:ss"), "05.03.2008 09:07:03");
    EXPECT_EQ(sample().format("D.M.YY"), "5.3.08");
    EXPECT_EQ(sample().format(""), "");
    EXPECT_EQ(sample().format("tt cc t c"), "00 00 0 0");
    EXPECT_EQ(sample().format("(h-m/s)"), "(9-7/3)");
    EXPECT_EQ(CDateTime(CDate(1, 1, 5), CTime(0, 0, 0)).format("YYYY"), "0005");
}

TEST(Format, BadPatterns) {
    for (const char* p : {"DDD", "YYY", "YYYYY", "DD.MM.YY x", "hhh", "DD|MM"}) {
        try {
            sample().format(p);
            FAIL() << p;
        } catch (TFormatError& e) {
            EXPECT_EQ(e.getData().message().getText(true),
                      std::string("Argument string \"") + p + "\" is wrong: Invalid format string");
        }
    }
    try {
        // A single Y is refused with a different message from the patterns above.
        sample().format("D.Y");
        FAIL();
    } catch (TDateTimeError& e) {
        EXPECT_EQ(e.getData().message().getText(true), "Argument string \"D.Y\" is wrong: Invalid format");
    }
}

TEST(Now, IsTheLocalTimeOfTheClock) {
    winsi::setZoneRule(winsi::centralEuropeanRule());
    // The clock is set in UTC; winter time adds one hour, so 08:07:03 reads 09:07:03.
    winsi::setNow(2008, 3, 5, 8, 7, 3);
    CDateTime now = CDateTime::now();
    EXPECT_EQ(now.format("DD.MM.YYYY hh:mm:ss"), "05.03.2008 09:07:03");
    EXPECT_EQ(now.getTime().millisecond(), 0);
    // Summer time: UTC+2.
    winsi::setNow(2008, 7, 31, 22, 30, 0);
    // Two hours on from 22:30 on 31 July passes midnight, so day and month must both roll over.
    EXPECT_EQ(CDateTime::now().format("DD.MM.YYYY hh:mm"), "01.08.2008 00:30");
    winsi::clearZoneRule();
}

TEST(FileTime, IsTakenWithoutZoneShift) {
    // With a zone rule in force, an unwanted conversion to local time would move 12:34 to 13:34.
    winsi::setZoneRule(winsi::centralEuropeanRule());
    SYSTEMTIME st{};
    st.wYear = 2009;
    st.wMonth = 12;
    st.wDay = 31;
    st.wHour = 12;
    st.wMinute = 34;
    st.wSecond = 56;
    st.wMilliseconds = 789;
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    CDateTime t(&ft);
    EXPECT_EQ(t.format("YYYY-MM-DD hh:mm:ss tt"), "2009-12-31 12:34:56 00");
    winsi::clearZoneRule();
}

TEST(FileTime, AFailedConversionIsTheDateTimeException) {
    // All bits set lies beyond the range FileTimeToSystemTime accepts.
    FILETIME bad{};
    bad.dwLowDateTime = 0xFFFFFFFFu;
    bad.dwHighDateTime = 0xFFFFFFFFu;
    try {
        CDateTime t(&bad);
        FAIL();
    } catch (TTimeError& e) {
        std::string text = e.getData().message().getText(true);
        // Finding the text at position 0 is a prefix test, which leaves the error number open.
        EXPECT_EQ(text.rfind("Error in OS call 'FileTimeToSystemTime()': Windows error #", 0), 0u) << text;
    }
}

} // namespace
