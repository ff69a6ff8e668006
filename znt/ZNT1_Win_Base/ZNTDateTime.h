#pragma once
// Dates and times in their storage forms (digit texts such as YYYYMMDD) and
// in the forms the user sees, which follow the user's regional settings.
#include <string>

class ZNTBasicDateTime {
public:
    virtual ~ZNTBasicDateTime() = default;
    // Whether Parse accepts the text.
    virtual bool IsValid(const std::string& text) const = 0;
    // Whether the text is a storage form of this kind.
    virtual bool IsValidStorage(const std::string& text) const = 0;
    // User input to the storage form.
    virtual bool Parse(const std::string& text, std::string& storage) const = 0;
    // A storage form to the user's display form.
    virtual bool Format(const std::string& storage, std::string& display) const = 0;

    std::string mValue;
    bool mFlag = false;
};

class ZNTDate : public ZNTBasicDateTime {
public:
    ZNTDate() { mValue = "00000000"; }
    bool IsValid(const std::string& text) const override;
    bool IsValidStorage(const std::string& text) const override;
    bool Parse(const std::string& text, std::string& storage) const override;
    bool Format(const std::string& storage, std::string& display) const override;
};

class ZNTDateTime {
public:
    // Date orders of the regional settings.
    enum { MonthDayYear = 0, DayMonthYear = 1, YearMonthDay = 2 };

    static std::string GetCurrentDateText();
    static std::string GetCurrentTimeText();
    static bool GetDateFormatText(std::string& format, int* order = nullptr);
    static bool GetTimeFormatText(std::string& format, std::string& separator, bool& twelveHour, std::string& am,
                                  std::string& pm);
};
