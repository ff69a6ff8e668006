/*
 * Turns dates and times from digit texts of fixed layout into the form set by the user's regional
 * settings, and typed dates back into digits. The settings are read from Windows on each call and
 * assembled into a picture such as dd.MM.yyyy, which the formatting helpers hand to the system.
 * Parsing uses the same settings to decide which group of digits is the day, month or year. In
 * both directions the digits are checked here, while the system formatter decides whether the date
 * exists.
 */
#include "ZNTDateTime.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "ZNTErrors.h"
#include "ZNTString.h"

namespace {

// The size includes the terminating NUL. A setting that cannot be read, or does not fit, comes
// back as an empty text.
std::string localeText(LCTYPE type, int size = 256) {
    std::string buffer(size_t(size), '\0');
    int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer.data(), size);
    if (n <= 0)
        return {};
    // The buffer is padded with zeros up to its full size. Without this cut they would end up
    // inside the pictures joined from these texts.
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

int localeNumber(LCTYPE type) { return ZNTString::ToLong(localeText(type)); }

// Checks the half-open range from..to without looking at the text's length, so callers must test
// the size first.
bool allDigits(const std::string& text, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// hhmmss, or the same with three digits, "'", two digits and "'".
bool isTimeWithSuffix(const std::string& t, size_t at) {
    // Thirteen characters from the start position: six digits, three digits, a quote at 9, two
    // digits and a quote at 12, as in 143005123'45'.
    return t.size() == at + 13 && allDigits(t, at, at + 9) && t[at + 9] == '\'' && allDigits(t, at + 10, at + 12) &&
           t[at + 12] == '\'';
}

// Only the shape is tested, so 20230230 passes here and is refused later by the system formatter.
// An empty text counts as a valid storage form.
bool isDateStorage(const std::string& t) { return t.empty() || (t.size() == 8 && allDigits(t, 0, 8)); }
bool isTimeStorage(const std::string& t) {
    return t.empty() || (t.size() == 6 && allDigits(t, 0, 6)) || isTimeWithSuffix(t, 0);
}
bool isDateTimeStorage(const std::string& t) {
    // Unlike the two tests above, an empty text is refused. The longer form is 8 date digits plus
    // the 13 characters of the suffixed time, 21 in all.
    return (t.size() == 14 && allDigits(t, 0, 14)) || (t.size() == 21 && allDigits(t, 0, 8) && isTimeWithSuffix(t, 8));
}

int number(const std::string& t, size_t at, size_t count) { return ZNTString::ToLong(t.substr(at, count)); }

// Also serves as the calendar check: the system refuses a date that does not exist, and ok then
// becomes false.
std::string formatDate(const SYSTEMTIME& st, const std::string& format, int size, bool* ok = nullptr) {
    std::string buffer(size_t(size), '\0');
    int n = GetDateFormatA(0, 0, &st, format.c_str(), buffer.data(), size);
    if (ok)
        *ok = n > 0;
    if (n <= 0)
        return {};
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

std::string formatTime(const SYSTEMTIME& st, const std::string& format, int size, bool* ok = nullptr) {
    std::string buffer(size_t(size), '\0');
    int n = GetTimeFormatA(0, 0, &st, format.c_str(), buffer.data(), size);
    if (ok)
        *ok = n > 0;
    if (n <= 0)
        return {};
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

} // namespace

// With day first, leading zeros, four-digit years and "." as separator the picture is dd.MM.yyyy.
// An order that is neither day first nor year first gets the month-first picture.
bool ZNTDateTime::GetDateFormatText(std::string& format, int* order) {
    bool century = localeNumber(LOCALE_ICENTURY) == 1;
    int dateOrder = localeNumber(LOCALE_IDATE);
    bool dayZero = localeNumber(LOCALE_IDAYLZERO) == 1;
    bool monthZero = localeNumber(LOCALE_IMONLZERO) == 1;
    std::string sep = localeText(LOCALE_SDATE);
    std::string day = dayZero ? "dd" : "d", month = monthZero ? "MM" : "M", year = century ? "yyyy" : "yy";
    if (dateOrder == DayMonthYear)
        format = day + sep + month + sep + year;
    else if (dateOrder == YearMonthDay)
        format = year + sep + month + sep + day;
    else
        format = month + sep + day + sep + year;
    if (order)
        *order = dateOrder;
    return true;
}

bool ZNTDateTime::GetTimeFormatText(std::string& format, std::string& separator, bool& twelveHour, std::string& am,
                                    std::string& pm) {
    twelveHour = localeNumber(LOCALE_ITIME) == 0;
    am = localeText(LOCALE_S1159);
    pm = localeText(LOCALE_S2359);
    separator = localeText(LOCALE_STIME);
    // Leading zeros and the marker's position do not change the picture.
    if (twelveHour)
        format = "hh" + separator + "mm" + separator + "ss" + " tt";
    else
        format = "HH" + separator + "mm" + separator + "ss";
    return true;
}

std::string ZNTDateTime::GetCurrentDateText() {
    std::string format;
    GetDateFormatText(format);
    SYSTEMTIME now;
    GetLocalTime(&now);
    return formatDate(now, format, 30);
}

std::string ZNTDateTime::GetCurrentTimeText() {
    std::string format, sep, am, pm;
    bool twelve = false;
    GetTimeFormatText(format, sep, twelve, am, pm);
    SYSTEMTIME now;
    GetLocalTime(&now);
    return formatTime(now, format, 30);
}

// Runs the whole of Parse and drops the result, so the two cannot disagree.
bool ZNTDate::IsValid(const std::string& text) const {
    std::string storage;
    return Parse(text, storage);
}

bool ZNTDate::IsValidStorage(const std::string& text) const { return isDateStorage(text); }

// The storage argument is written only on success; after false it still holds what the caller had
// in it.
bool ZNTDate::Parse(const std::string& text, std::string& storage) const {
    if (text.empty())
        return false;
    // One character out of this text separates two groups.
    std::string separators = localeText(LOCALE_SDATE, 30);
    auto isSeparator = [&](size_t at) {
        return at < text.size() && !separators.empty() && separators.find(text[at]) != std::string::npos;
    };
    // Moves the position past the digits it takes, and returns an empty text when there are none.
    auto digits = [&](size_t& at) {
        size_t from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return text.substr(from, at - from);
    };
    size_t at = 0;
    std::string group[3];
    // With "." as separator, 24.12.2023 gives 24, 12 and 2023. Where a separator is missing, the
    // remaining groups stay empty.
    group[0] = digits(at);
    if (isSeparator(at)) {
        ++at;
        group[1] = digits(at);
        if (isSeparator(at)) {
            ++at;
            group[2] = digits(at);
        }
    }
    std::string format;
    int order = 0;
    ZNTDateTime::GetDateFormatText(format, &order);
    std::string day, month, year;
    // An order outside these three leaves the year empty, which the length test below refuses.
    if (order == ZNTDateTime::MonthDayYear) {
        month = group[0], day = group[1], year = group[2];
    } else if (order == ZNTDateTime::DayMonthYear) {
        day = group[0], month = group[1], year = group[2];
    } else if (order == ZNTDateTime::YearMonthDay) {
        year = group[0], month = group[1], day = group[2];
    }
    std::string message; // what a caller could show; callers phrase their own
    // The length limits also keep the numbers small enough for the WORD fields filled below.
    bool wellFormed = (year.size() == 2 || year.size() == 4) && day.size() <= 2 && month.size() <= 2;
    if (!wellFormed) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        bool ok = false;
        std::string today = formatDate(now, format, 30, &ok);
        if (!ok)
            ZNTAlertOSError(GetLastError());
        message = "Please enter date in format '" + format + "', e.g. for today " + today;
        return false;
    }
    // Two-digit years cover 1960 to 2059: 59 becomes 2059 and 60 becomes 1960.
    if (year.size() == 2)
        year = (ZNTString::ToLong(year) < 60 ? "20" : "19") + year;
    SYSTEMTIME st{};
    st.wYear = WORD(ZNTString::ToLong(year));
    st.wMonth = WORD(ZNTString::ToLong(month));
    st.wDay = WORD(ZNTString::ToLong(day));
    bool ok = false;
    // The text is thrown away; only the system's verdict counts, which refuses 31 April, for
    // example.
    formatDate(st, format, 30, &ok);
    if (!ok) {
        message = "Date is not valid. Please enter again or leave with Escape.";
        return false;
    }
    if (format.find("MMM") != std::string::npos) {
        ZNTReportInternalError("0", 0, "Month alpha format not supported.", __FILE__, __LINE__);
        return false;
    }
    char buffer[32];
    // The precision forces leading zeros, so 5 April 2023 becomes 20230405. Format cuts at fixed
    // offsets and depends on this width.
    std::snprintf(buffer, sizeof buffer, "%4.4u%2.2u%2.2u", unsigned(st.wYear), unsigned(st.wMonth), unsigned(st.wDay));
    storage = buffer;
    return true;
}

// Takes date, time and combined storage texts alike. An empty text succeeds with an empty display.
bool ZNTDate::Format(const std::string& storage, std::string& display) const {
    display.clear();
    if (!isDateStorage(storage) && !isTimeStorage(storage) && !isDateTimeStorage(storage))
        return false;
    size_t n = storage.size();
    SYSTEMTIME st{};
    // A time without a date still gets a real calendar day in the structure; it is not displayed.
    st.wYear = 1980;
    st.wMonth = 1;
    st.wDay = 1;
    // After the shape tests the length alone tells the kind: 8 is a date, 6 or 13 a time, 14 or 21
    // both.
    bool hasDate = n == 8 || n == 14 || n == 21;
    if (hasDate) {
        st.wYear = WORD(number(storage, 0, 4));
        st.wMonth = WORD(number(storage, 4, 2));
        st.wDay = WORD(number(storage, 6, 2));
    }
    bool hasTime = n == 6 || n == 13 || n == 14 || n == 21;
    if (hasTime) {
        // In a combined text the time follows the eight date digits: 20230405143005 yields 14, 30
        // and 05 from offsets 8, 10 and 12. The suffix of the longer forms is not displayed.
        size_t t = (n == 6 || n == 13) ? 0 : 8;
        st.wHour = WORD(number(storage, t, 2));
        st.wMinute = WORD(number(storage, t + 2, 2));
        st.wSecond = WORD(number(storage, t + 4, 2));
    }
    if (hasDate) {
        std::string format;
        ZNTDateTime::GetDateFormatText(format);
        bool ok = false;
        display = formatDate(st, format, 255, &ok);
        if (!ok) {
            display.clear();
            return false;
        }
    }
    if (hasTime) {
        std::string format, sep, am, pm;
        bool twelve = false;
        ZNTDateTime::GetTimeFormatText(format, sep, twelve, am, pm);
        bool ok = false;
        std::string time = formatTime(st, format, 255, &ok);
        if (!ok)
            return false;
        display += (display.empty() ? "" : " ") + time;
    }
    return true;
}
