// Dates: the user's formats, parsing input into storage and showing storage.
#include <gmock/gmock.h>

#include "ZNTDateTime.h"
#include "ZntFixture.h"

namespace {

class ZntDate : public zt::Test {
protected:
    // The regional settings are set for the whole process, so each row chooses its locale before
    // it asks for a format.
    void locale(const char* name) { winsi::configure(winsi::Config().set("locale", name)); }
};

TEST_F(ZntDate, FormatsFromTheRegionalSettings) {
    struct Row {
        const char* locale;
        const char* date;
        int order;
        const char* time;
    } rows[] = {
        {"de-DE", "dd.MM.yyyy", 1, "HH:mm:ss"},
        {"en-US", "M/d/yyyy", 0, "hh:mm:ss tt"},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.locale);
        locale(r.locale);
        std::string format, sep, am, pm;
        // Starts at a value no row expects, so a call that leaves the order unset is noticed.
        int order = -1;
        bool twelve = false;
        EXPECT_TRUE(ZNTDateTime::GetDateFormatText(format, &order));
        EXPECT_EQ(format, r.date);
        EXPECT_EQ(order, r.order);
        EXPECT_TRUE(ZNTDateTime::GetTimeFormatText(format, sep, twelve, am, pm));
        EXPECT_EQ(format, r.time);
    }
}

// A two-digit year up to 59 falls in the 2000s and from 60 in the 1900s: "15.03.59" is stored as
// 20590315, "15.03.60" as 19600315. Text after a complete date is ignored. A wrong separator, a
// missing part, a three-digit year or a day the month does not have is refused, and so is empty
// input.
TEST_F(ZntDate, ParseUserInput) {
    struct Row {
        const char* locale;
        const char* input;
        bool ok;
        const char* storage;
    } rows[] = {
        {"de-DE", "15.3.2024", true, "20240315"},
        {"de-DE", "15.03.24", true, "20240315"},
        {"de-DE", "15.03.60", true, "19600315"},
        {"de-DE", "15.03.59", true, "20590315"},
        {"de-DE", "15.3.2024 xyz", true, "20240315"},
        {"de-DE", "31.02.2024", false, ""},
        {"de-DE", "15-3-2024", false, ""},
        {"de-DE", "15.3.", false, ""},
        {"de-DE", "15", false, ""},
        {"de-DE", "15.3.202", false, ""},
        {"de-DE", "", false, ""},
        {"de-DE", "0.3.2024", false, ""},
        {"de-DE", "1.13.2024", false, ""},
        {"en-US", "3/15/2024", true, "20240315"},
        {"en-US", "15.3.2024", false, ""},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(std::string(r.locale) + " " + r.input);
        locale(r.locale);
        ZNTDate d;
        // New for each row, so a refused input cannot pass or fail because of the row before.
        std::string storage;
        EXPECT_EQ(d.Parse(r.input, storage), r.ok);
        EXPECT_EQ(storage, r.storage);
        EXPECT_EQ(d.IsValid(r.input), r.ok);
    }
    // Refused input is reported by the return value alone; no row brings up a message box.
    EXPECT_TRUE(zt::messageBoxes().empty());
}

// The count of leading digits decides the form: 8 are a date, 14 a date with time, 6 a time alone.
// What follows the time, as in 143000123'45', is dropped. Empty storage is accepted here and shows
// as empty text, although Parse refuses empty input.
TEST_F(ZntDate, FormatStorage) {
    struct Row {
        const char* locale;
        const char* storage;
        bool ok;
        const char* display;
    } rows[] = {
        {"de-DE", "20240315", true, "15.03.2024"},
        {"de-DE", "20240315143000", true, "15.03.2024 14:30:00"},
        {"de-DE", "143000", true, "14:30:00"},
        {"de-DE", "143000123'45'", true, "14:30:00"},
        {"de-DE", "20240315143000123'45'", true, "15.03.2024 14:30:00"},
        {"de-DE", "", true, ""},
        {"de-DE", "2024031", false, ""},
        {"de-DE", "2024-03-15", false, ""},
        {"de-DE", "20241315", false, ""},
        {"en-US", "20240315143000", true, "3/15/2024 02:30:00 PM"},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(std::string(r.locale) + " " + r.storage);
        locale(r.locale);
        // Filled beforehand to show that the old text does not survive: a refused value and empty
        // storage both leave it empty.
        std::string display = "old";
        EXPECT_EQ(ZNTDate().Format(r.storage, display), r.ok);
        EXPECT_EQ(display, r.display);
    }
}

// A new date holds eight zeros. They count as valid storage although they name no day, and so does
// the empty string.
TEST_F(ZntDate, StorageForms) {
    ZNTDate d;
    EXPECT_EQ(d.mValue, "00000000");
    EXPECT_TRUE(d.IsValidStorage(d.mValue));
    EXPECT_TRUE(d.IsValidStorage(""));
    EXPECT_FALSE(d.IsValidStorage("2024-03-15"));
    EXPECT_FALSE(d.IsValidStorage("2024031x"));
}

TEST_F(ZntDate, CurrentDateAndTime) {
    locale("de-DE");
    winsi::setZoneRule(winsi::centralEuropeanRule());
    // The clock is set in UTC. In July the zone rule adds two hours, so 21:05:09 becomes 23:05:09,
    // still on 1 July, and the date and the time expected below belong to the same day.
    winsi::setNow(2024, 7, 1, 21, 5, 9); // 23:05:09 summer time
    EXPECT_EQ(ZNTDateTime::GetCurrentDateText(), "01.07.2024");
    EXPECT_EQ(ZNTDateTime::GetCurrentTimeText(), "23:05:09");
}

} // namespace
