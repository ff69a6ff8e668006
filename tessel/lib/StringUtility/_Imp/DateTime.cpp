/*
 * Builds checked calendar dates, fills them from the local clock or a Windows file time, and
 * prints them by a letter pattern. Both sources go through the CDate constructor, which throws
 * when isValid rejects the day. For printing, format walks the pattern and hands each run of
 * letters to putFormat; the two share one position, which putFormat moves along. Date, conversion
 * and pattern errors leave as exceptions, while a month outside 1 to 12 is reported through
 * assertionFailed.
 */
#include "StringUtility/DateTime.h"

#include <windows.h>

#include <ctime>
#include <iomanip>
#include <sstream>

#include "Error/Assertion.h"
#include "Error/Logging.h"

namespace StringUtility {

namespace {

// Century years count only when divisible by 400: 2000 is a leap year, 1900 is not. Years before
// 1582 are never leap years here, so 1500 has a 28-day February.
bool isLeapYear(std::int32_t year) {
    return year % 4 == 0 && year >= 1582 && (year % 100 != 0 || year % 400 == 0);
}

bool checkMonth(std::int32_t month) {
    return month >= 1 && month <= 12;
}

std::int32_t maxDaysInMonth(std::int32_t month, std::int32_t year) {
    switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        return 31;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        return isLeapYear(year) ? 29 : 28;
    default:
        Error::assertionFailed(ERROR_LOCATION("StringUtility::maxDaysInMonth"), "!\"Invalid month!\"",
                               Error::CParameterList("month", month));
    }
}

// The clock's error value is replaced by a fixed instant, so "now" always
// gives a date.
const __time64_t fallbackClock = 2082820778;

// The runtime function takes the output first and returns 0 for success, so this wrapper turns
// both round to fit the pointer that getTime expects.
bool toLocal(const __time64_t* clock, struct tm* out) {
    return _localtime64_s(out, clock) == 0;
}

CDateTime getTime(bool (*func)(const __time64_t*, struct tm*)) {
    __time64_t clock = _time64(nullptr);
    if (clock == -1)
        clock = fallbackClock;
    struct tm currTime {};
    if (!func(&clock, &currTime))
        Error::assertionFailed(ERROR_LOCATION("StringUtility::CDateTime::now"), "func(&currTime)");
    // struct tm counts months from 0 and years from 1900, so tm_mon 2 with tm_year 124 becomes
    // March 2024.
    return CDateTime(CDate(currTime.tm_mday, currTime.tm_mon + 1, currTime.tm_year + 1900),
                     CTime(currTime.tm_hour, currTime.tm_min, currTime.tm_sec));
}

XFormatError formatError(const std::string& pattern, const char* reason) {
    return XFormatError(ERROR_LOCATION("StringUtility::CDateTime::format"),
                        Error::catalogueMessage(
                            1003, Error::CParameterList("type", "string")("key", pattern)("reason", reason)));
}

} // namespace

CDate::CDate(std::int32_t day, std::int32_t month, std::int32_t year)
    : day_(day), month_(month), year_(year) {
    if (isValid(day, month, year))
        return;
    Error::CLogging::log(ERROR_LOCATION("StringUtility::CDate::CDate"),
                         "'StringUtility::CDate::CDate()': Invalid date \"@(year)/@(month)/@(day)\"!",
                         Error::CParameterList("year", year)("month", month)("day", day), Error::SevLogging);
    throw XDateTimeError(
        ERROR_LOCATION("StringUtility::CDate::CDate"),
        Error::catalogueMessage(1003, Error::CParameterList("type", "Date")(
                                          "key", std::to_string(year) + "/" + std::to_string(month) + "/" +
                                                     std::to_string(day))("reason", "Invalid date")));
}

// The table of month lengths decides first; the C runtime then gets a say for dates it can
// represent.
bool CDate::isValid(std::int32_t day, std::int32_t month, std::int32_t year) {
    if (!checkMonth(month))
        Error::assertionFailed(ERROR_LOCATION("StringUtility::CDate::isValid"), "checkMonth(month)");
    if (day < 1 || day > maxDaysInMonth(month, year))
        return false;
    struct tm probe {};
    probe.tm_mday = day;
    probe.tm_mon = month - 1;
    probe.tm_year = year - 1900;
    probe.tm_isdst = -1;
    // The runtime gives -1 for dates it cannot represent, such as one in 1950. The day has already
    // passed the month-length check, so that result stands.
    if (_mktime64(&probe) == -1)
        return true;
    // _mktime64 normalises its argument, turning 31 April into 1 May, for example. Unchanged
    // fields therefore mean that the date exists.
    return probe.tm_mday == day && probe.tm_mon == month - 1 && probe.tm_year == year - 1900;
}

CDateTime CDateTime::now() {
    return StringUtility::getTime(toLocal);
}

namespace {
CDateTime fromFileTime(const FILETIME* fileTime) {
    SYSTEMTIME st{};
    if (!FileTimeToSystemTime(fileTime, &st))
        throw XDateTimeError(
            ERROR_LOCATION("StringUtility::convertToSystemTime"),
            Error::catalogueMessage(1034, Error::CParameterList("function", "FileTimeToSystemTime")(
                                              "error", Error::COSErrMessage())));
    return CDateTime(CDate(st.wDay, st.wMonth, st.wYear), CTime(st.wHour, st.wMinute, st.wSecond));
}
} // namespace

// Delegation lets one conversion supply both members; CDate and CTime have no default constructor
// and could not be filled in afterwards.
CDateTime::CDateTime(const FILETIME* fileTime) : CDateTime(fromFileTime(fileTime)) {}

std::string CDateTime::format(const std::string& pattern) const {
    static const std::string letters = "tcsmhDMY";
    static const std::string separators = ".,:;-_#+*%&/()= ";
    std::string out;
    // putFormat leaves pos on the last letter it used, and the loop's increment then steps past
    // it. For 5 March 2024, "DD.MM" prints "05" with pos at 1, copies the dot at 2 and prints "03"
    // from 3. An empty pattern gives an empty text.
    for (std::size_t pos = 0; pos < pattern.size(); ++pos) {
        char c = pattern[pos];
        if (separators.find(c) != std::string::npos)
            out += c;
        else if (letters.find(c) != std::string::npos)
            putFormat(pattern, pos, out);
        else
            throw formatError(pattern, "Invalid format string");
    }
    return out;
}

void CDateTime::putFormat(const std::string& pattern, std::size_t& pos, std::string& out) const {
    const char letter = pattern[pos];
    // Looking past the end gives a NUL, which equals none of the format letters, so the lookahead
    // needs no bounds checks of its own.
    auto at = [&](std::size_t i) { return i < pattern.size() ? pattern[i] : '\0'; };
    // The width is a minimum: 5 prints as "05" with width 2 and as "5" with width 0, while 123
    // keeps its three digits in either case.
    auto number = [&](std::int32_t value, int width) {
        std::ostringstream os;
        os << std::setfill('0');
        if (width > 0)
            os << std::setw(width);
        os << value;
        out += os.str();
    };
    // The year has just two forms, YY and YYYY; one or three letters throw. After the first
    // increment pos is on the second Y, and the four-letter form moves it on to the fourth.
    if (letter == 'Y') {
        if (at(pos + 1) != 'Y')
            throw formatError(pattern, "Invalid format");
        ++pos;
        if (at(pos + 1) == 'Y') {
            if (at(pos + 2) != 'Y')
                throw formatError(pattern, "Invalid format string");
            pos += 2;
            number(date_.year(), 4);
        } else {
            // The remainder is padded as well, so 2005 gives 5 and prints as "05".
            number(date_.year() % 100, 2);
        }
    } else {
        std::int32_t value = 0;
        switch (letter) {
        case 'D':
            value = date_.day();
            break;
        case 'M':
            value = date_.month();
            break;
        case 'h':
            value = time_.hour();
            break;
        case 'm':
            value = time_.minute();
            break;
        case 's':
            value = time_.second();
            break;
        case 't':
            value = time_.millisecond();
            break;
        case 'c':
            // Dropping the last digit of the milliseconds leaves hundredths: 987 becomes 98.
            value = time_.millisecond() / 10;
            break;
        }
        int width = 0;
        if (at(pos + 1) == letter) {
            ++pos;
            width = 2;
        }
        number(value, width);
    }
    // A run longer than its form allows, such as "DDD" or "YYYYY", is rejected here instead of
    // starting a second field.
    if (at(pos + 1) == letter)
        throw formatError(pattern, "Invalid format string");
}

} // namespace StringUtility
