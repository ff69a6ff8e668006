#pragma once
// Calendar dates, times of day and their combination: the clock in UTC or
// local time, file times, validation with the 1582 leap-year rule,
// formatting with the letters "tcsmhDMY", differences in seconds.
#include "Error/ErrorExc.h"

#include <windows.h>

#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <string>

namespace Time {

// Only "TimeDateTime" and "TimeFormatError" are thrown; a handler for
// "TimeDate" or "TimeTime" catches both.
QLN_EXC_TAG(TimeDate, ::Error::CException)
QLN_EXC_TAG(TimeTime, ::Error::CException)
QLN_EXC_TAG(TimeDateTime, TExcTimeDate, TExcTimeTime)
QLN_EXC_TAG(TimeFormatError, TExcTimeDateTime)

// Divisible by 4, not before 1582, and not a century unless divisible by 400.
bool isLeapYear(int32_t year);

class CDate {
public:
    enum EMonth : int32_t {
        January = 1, February, March, April, May, June,
        July, August, September, October, November, December
    };

    // 1 January 1970.
    CDate();
    // Validating: an invalid date is logged and thrown ("TimeDateTime").
    CDate(int32_t day, EMonth month, int32_t year);
    CDate(int32_t day, int32_t month, int32_t year) : CDate(day, EMonth(month), year) {}

    // A month outside 1 to 12 is an assertion failure, not a false result.
    static bool isValid(int32_t day, EMonth month, int32_t year);
    static bool isValid(int32_t day, int32_t month, int32_t year) { return isValid(day, EMonth(month), year); }

    int32_t getDay() const { return m_Day; }
    EMonth getMonth() const { return m_Month; }
    int32_t getYear() const { return m_Year; }

private:
    friend class CDateTime;
    struct Unchecked {};
    CDate(Unchecked, int32_t day, int32_t month, int32_t year) : m_Day(day), m_Month(EMonth(month)), m_Year(year) {}

    int32_t m_Day;
    EMonth m_Month;
    int32_t m_Year;
};

class CTime {
public:
    CTime() : m_Milliseconds(0), m_Seconds(0), m_Minutes(0), m_Hours(0) {}
    CTime(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds = 0)
        : m_Milliseconds(milliseconds), m_Seconds(seconds), m_Minutes(minutes), m_Hours(hours) {}

    int32_t getMilliseconds() const { return m_Milliseconds; }
    int32_t getSeconds() const { return m_Seconds; }
    int32_t getMinutes() const { return m_Minutes; }
    int32_t getHours() const { return m_Hours; }

private:
    int32_t m_Milliseconds;
    int32_t m_Seconds;
    int32_t m_Minutes;
    int32_t m_Hours;
};

class CDateTime {
public:
    CDateTime() = default;
    CDateTime(const CDate& date, const CTime& time) : m_Date(date), m_Time(time) {}
    // From the platform's broken-down time; not validated.
    explicit CDateTime(const std::tm& tm);
    // From a Windows file time, without any time-zone conversion.
    explicit CDateTime(const FILETIME& fileTime);

    static CDateTime nowUTC();
    static CDateTime nowLocal();

    const CDate& getDate() const { return m_Date; }
    const CTime& getTime() const { return m_Time; }

    // Letters "tcsmhDMY" (single, doubled, YY or YYYY) and the separators
    // ".,:;-_#+*%&/()= "; anything else throws "TimeFormatError".
    std::wstring format(const std::wstring& pattern) const;
    // One letter group of format(): writes it and leaves index on its last character.
    void putFormat(const std::wstring& pattern, size_t& index, std::wostream& os) const;

    // This minus other, in seconds; a span beyond 32 bits throws "TimeDateTime".
    int32_t operator-(const CDateTime& other) const;

private:
    CDate m_Date;
    CTime m_Time;
};

// The validated date of a file time.
CDate getFileDate(const FILETIME& fileTime);

// 05.03.2008, 07:04:09 and 05.03.2008 07:04:09; the stream's fill is kept.
std::wostream& operator<<(std::wostream& os, const CDate& date);
std::wostream& operator<<(std::wostream& os, const CTime& time);
std::wostream& operator<<(std::wostream& os, const CDateTime& dateTime);

} // namespace Time
