/*
 * Reads the system clock and Windows file times into calendar values, then prints and subtracts
 * them. Clock readings become dates through CDate::Unchecked, while file times pass the validating
 * CDate constructor. Subtraction rebuilds both dates through that constructor before it numbers
 * the days, so an unchecked date is tested there at the latest. Validation and day numbers share
 * maxDaysInMonth and isLeapYear, which keeps them in agreement on the length of each month.
 */
#include "Time/TimeDateTime.h"
#include "Error/ErrorAssert.h"
#include "Log/Log.h"

#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>

namespace Time {
namespace {

// Each letter listed here needs a case in the switch of putFormat, as a letter without one would
// be accepted and print nothing.
const wchar_t letters[] = L"tcsmhDMY";
const wchar_t separators[] = L".,:;-_#+*%&/()= ";

// Fallback when the clock cannot be read: a time on 2036-01-01.
const __time64_t fallbackTime = 2082820778;

QLN_LOG_FUNCTION(logError, "TimeDateTime", SevError)

[[noreturn]] void throwFormatError(const std::wstring& pattern, const wchar_t* reason) {
    throw XExcTimeFormatError(QLN_HERE("Time::CDateTime::format"), Error::msgArgumentWrong,
                              Strings::chain("type", L"string")("key", pattern)("reason", reason));
}

bool isOneOf(wchar_t c, const wchar_t* set) {
    // The search stops at the terminator, so a null character inside a pattern matches neither set
    // and format() throws.
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}

int32_t maxDaysInMonth(int32_t month, int32_t year) {
    switch (month) {
    case 2:
        return isLeapYear(year) ? 29 : 28;
    case 4: case 6: case 9: case 11:
        return 30;
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return 31;
    default:
        Error::assertionFailed(QLN_HERE("Time::maxDaysInMonth"), true, "false", Strings::chain("month", month));
        // If the assertion call returns, a length of 0 makes isValid reject every day of such a
        // month.
        return 0;
    }
}

bool checkMonth(int32_t month) { return month >= 1 && month <= 12; }

// Leap years in [1582, year): the rule counts none before 1582.
int64_t leapYearsBefore(int64_t year) {
    if (year <= 1582)
        return 0;
    auto upTo = [](int64_t n) { return n / 4 - n / 100 + n / 400; };
    // For 2001, upTo(2000) is 500 - 20 + 5 = 485 and upTo(1581) is 395 - 15 + 3 = 383, which
    // leaves 102 leap years.
    return upTo(year - 1) - upTo(1581);
}

// Consecutive calendar days get consecutive numbers; only differences count.
int64_t dayNumber(const CDate& d) {
    // 29 February 2008 gives 732920 + 103 + 31 + 29 = 733083 and 1 March 2008 gives 733084. The
    // product is taken in 64 bits, so a large year cannot overflow it.
    int64_t days = 365 * int64_t(d.getYear()) + leapYearsBefore(d.getYear());
    for (int32_t m = 1; m < d.getMonth(); ++m)
        days += maxDaysInMonth(m, d.getYear());
    return days + d.getDay();
}

template <class BreakDown>
CDateTime getTime(BreakDown func) {
    // The clock counts whole seconds, so the result carries no milliseconds; -1 is how _time64
    // reports failure.
    __time64_t now = _time64(nullptr);
    if (now == -1)
        now = fallbackTime;
    std::tm currTime{};
    if (func(&currTime, &now) != 0)
        Error::assertionFailed(QLN_HERE("Time::getTime"), true, "func(&currTime)");
    return CDateTime(currTime);
}

void putNumber(std::wostream& os, int64_t value, int width) {
    // The width pads but does not cut: 123 milliseconds printed with "tt" stay 123, and a width of
    // 0 adds no padding.
    os << std::setw(width) << value;
}

} // namespace

bool isLeapYear(int32_t year) {
    return year % 4 == 0 && year >= 1582 && (year % 100 != 0 || year % 400 == 0);
}

CDate::CDate() : m_Day(1), m_Month(January), m_Year(1970) {}

CDate::CDate(int32_t day, EMonth month, int32_t year) : m_Day(day), m_Month(month), m_Year(year) {
    // The throw leaves the constructor, so no caller ever holds the invalid date already stored in
    // the members.
    if (!isValid(day, month, year)) {
        const int32_t m = month;
        logError(QLN_HERE("Time::CDate::CDate"), L"'Time::CDate::CDate()': Invalid date \"@(year)/@(month)/@(day)\"!",
                 Strings::chain("year", year)("month", m)("day", day));
        std::wostringstream key;
        key << year << L'/' << m << L'/' << day;
        throw XExcTimeDateTime(QLN_HERE("Time::CDate::CDate"), Error::msgArgumentWrong,
                               Strings::chain("type", L"Date")("key", key.str())("reason", L"Invalid date"));
    }
}

bool CDate::isValid(int32_t day, EMonth month, int32_t year) {
    if (!checkMonth(month))
        Error::assertionFailed(QLN_HERE("Time::CDate::isValid"), true, "checkMonth(month)");
    return day >= 1 && day <= maxDaysInMonth(month, year);
}

// std::tm counts months from 0 and years from 1900, so tm_mon 2 with tm_year 108 becomes March
// 2008.
CDateTime::CDateTime(const std::tm& tm)
    : m_Date(CDate::Unchecked(), tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900),
      m_Time(tm.tm_hour, tm.tm_min, tm.tm_sec, 0) {}

CDateTime::CDateTime(const FILETIME& fileTime) {
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(&fileTime, &st))
        throw XExcTimeDateTime(QLN_HERE("Time::CDateTime::CDateTime"), Error::msgOSCall,
                               Strings::chain("function", L"FileTimeToSystemTime")("error", Error::COSErrMessage()));
    // The validating constructor is used here, and the milliseconds of the file time are dropped.
    m_Date = CDate(st.wDay, st.wMonth, st.wYear);
    m_Time = CTime(st.wHour, st.wMinute, st.wSecond, 0);
}

CDate getFileDate(const FILETIME& fileTime) { return CDateTime(fileTime).getDate(); }

// The Time:: prefix is needed, since a plain getTime would find the member function that returns
// m_Time.
CDateTime CDateTime::nowUTC() { return Time::getTime(_gmtime64_s); }

CDateTime CDateTime::nowLocal() { return Time::getTime(_localtime64_s); }

std::wstring CDateTime::format(const std::wstring& pattern) const {
    std::wostringstream os;
    os.fill(L'0');
    // putFormat moves i to the last character of its group, and the loop's own increment then
    // steps past it.
    for (size_t i = 0; i < pattern.size(); ++i) {
        wchar_t c = pattern[i];
        if (isOneOf(c, separators))
            os << c;
        else if (isOneOf(c, letters))
            putFormat(pattern, i, os);
        else
            throwFormatError(pattern, L"Invalid format string");
    }
    return os.str();
}

void CDateTime::putFormat(const std::wstring& pattern, size_t& index, std::wostream& os) const {
    // Past the end reads as the terminating character, never a letter.
    auto at = [&pattern](size_t k) { return k < pattern.size() ? pattern[k] : L'\0'; };
    const wchar_t c = pattern[index];
    size_t n = at(index + 1) == c ? 2 : 1;
    if (c == L'Y') {
        if (n == 1)
            throwFormatError(pattern, L"Invalid format");
        if (at(index + 2) == c && at(index + 3) == c)
            n = 4;
    }
    // A letter still repeating after its group is an error: "DDD" fails after two, "YYY" after two
    // and "YYYYY" after four.
    if (at(index + n) == c)
        throwFormatError(pattern, L"Invalid format string");

    const int width = n == 1 ? 0 : int(n);
    const wchar_t oldFill = os.fill(L'0');
    switch (c) {
    case L'D': putNumber(os, m_Date.getDay(), width); break;
    case L'M': putNumber(os, m_Date.getMonth(), width); break;
    // "YY" keeps the last two digits, so 2008 becomes 8 and is padded to 08.
    case L'Y': putNumber(os, n == 2 ? m_Date.getYear() % 100 : m_Date.getYear(), width); break;
    case L'h': putNumber(os, m_Time.getHours(), width); break;
    case L'm': putNumber(os, m_Time.getMinutes(), width); break;
    case L's': putNumber(os, m_Time.getSeconds(), width); break;
    case L't': putNumber(os, m_Time.getMilliseconds(), width); break;
    case L'c': putNumber(os, m_Time.getMilliseconds() / 10, width); break;
    }
    os.fill(oldFill);
    index += n - 1;
}

int32_t CDateTime::operator-(const CDateTime& other) const {
    // Dates taken from std::tm were not checked, and the day numbers below need a month from 1 to
    // 12, so both are validated first.
    const CDate thisDate(m_Date.getDay(), m_Date.getMonth(), m_Date.getYear());
    const CDate otherDate(other.m_Date.getDay(), other.m_Date.getMonth(), other.m_Date.getYear());
    const int64_t days = dayNumber(thisDate) - dayNumber(otherDate);
    // From 23:59:30 to midnight is ((24 + 0 - 23) * 60 + 0 - 59) * 60 + 0 - 30 = 30 seconds;
    // milliseconds do not count.
    const int64_t seconds =
        ((days * 24 + m_Time.getHours() - other.m_Time.getHours()) * 60 + m_Time.getMinutes() -
         other.m_Time.getMinutes()) * 60 + m_Time.getSeconds() - other.m_Time.getSeconds();
    if (seconds > std::numeric_limits<int32_t>::max() || seconds < std::numeric_limits<int32_t>::min())
        throw XExcTimeDateTime(
            QLN_HERE("Time::CDateTime::operator-"), seconds > 0 ? Error::msgTooLarge : Error::msgTooSmall,
            Strings::chain("value", std::to_wstring(seconds))("type", L"span in seconds")(
                "max", std::to_wstring(seconds > 0 ? std::numeric_limits<int32_t>::max()
                                                   : std::numeric_limits<int32_t>::min())));
    return int32_t(seconds);
}

std::wostream& operator<<(std::wostream& os, const CDate& date) {
    const wchar_t oldFill = os.fill(L'0');
    // A stream width holds for one insertion only, so it is set again for each number; the year is
    // printed unpadded.
    os << std::setw(2) << date.getDay() << L'.' << std::setw(2) << int32_t(date.getMonth()) << L'.'
       << date.getYear();
    os.fill(oldFill);
    return os;
}

std::wostream& operator<<(std::wostream& os, const CTime& time) {
    const wchar_t oldFill = os.fill(L'0');
    os << std::setw(2) << time.getHours() << L':' << std::setw(2) << time.getMinutes() << L':' << std::setw(2)
       << time.getSeconds();
    os.fill(oldFill);
    return os;
}

std::wostream& operator<<(std::wostream& os, const CDateTime& dateTime) {
    return os << dateTime.getDate() << L' ' << dateTime.getTime();
}

} // namespace Time
