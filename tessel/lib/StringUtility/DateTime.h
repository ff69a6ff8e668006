#pragma once
// Calendar dates and clock times as plain values: the current local time,
// Windows file times, validation and formatting by a pattern of letters.
#include <cstdint>
#include <string>

#include <windows.h>

#include "Error/Exception.h"

namespace StringUtility {

class CDate {
public:
    CDate(std::int32_t day, std::int32_t month, std::int32_t year);
    static bool isValid(std::int32_t day, std::int32_t month, std::int32_t year);

    std::int32_t day() const { return day_; }
    std::int32_t month() const { return month_; }
    std::int32_t year() const { return year_; }

private:
    std::int32_t day_;
    std::int32_t month_;
    std::int32_t year_;
};

class CTime {
public:
    CTime(std::int32_t hour, std::int32_t minute, std::int32_t second)
        : millisecond_(0), second_(second), minute_(minute), hour_(hour) {}

    std::int32_t millisecond() const { return millisecond_; }
    std::int32_t second() const { return second_; }
    std::int32_t minute() const { return minute_; }
    std::int32_t hour() const { return hour_; }

private:
    std::int32_t millisecond_;
    std::int32_t second_;
    std::int32_t minute_;
    std::int32_t hour_;
};

class CDateTime {
public:
    struct FormatError;

    CDateTime(const CDate& date, const CTime& clock) : date_(date), time_(clock) {}
    // A Windows file time, taken as the file system gives it (no zone shift).
    explicit CDateTime(const FILETIME* fileTime);

    static CDateTime now();

    const CDate& getDate() const { return date_; }
    const CTime& getTime() const { return time_; }

    // Letters "tcsmhDMY" in runs (DD, MM, YY, YYYY, hh, mm, ss, tt, cc or
    // single), separators ".,:;-_#+*%&/()= " copied; "DD.MM.YY  hh:mm:ss".
    std::string format(const std::string& pattern) const;

private:
    void putFormat(const std::string& pattern, std::size_t& pos, std::string& out) const;

    CDate date_;
    CTime time_;
};

using TDateError = Error::TExcName<CDate, Error::CException>;
using TTimeError = Error::TExcName<CTime, Error::CException>;
using TDateTimeError = Error::TTwoExcName<CDateTime, TDateError, TTimeError>;
using TFormatError = Error::TExcName<CDateTime::FormatError, TDateTimeError>;
using XDateTimeError = Error::XExcImpl<TDateTimeError>;
using XFormatError = Error::XExcImpl<TFormatError>;

} // namespace StringUtility
