// The schedule dialog: values shown from the scheduler and stored by OK,
// the refusals of its time, interval and duration fields, dates in the
// user's short date format, and Cancel leaving the scheduler untouched.
#include <gmock/gmock.h>

#include "SettingsDialogFixture.h"
#include "ZNTLogFile.h"
#include "ZNTScheduleDialog.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using winsi::ui::DialogScript;
using D = ZNTScheduleDialog;

// The same id is used to script the dialog beforehand and to look up its recorded states
// afterwards.
constexpr char kSchedule[] = "30250";

class ZntScheduleDialog : public sd::Test {
protected:
    // The debug level is needed by the test that looks for the scheduler's enable message in the
    // log.
    void SetUp() override {
        sd::Test::SetUp();
        winsi::setNow(2026, 5, 4, 10, 0, 0);
        zt::useAppLog(0, ZNTLogFile::Debug);
    }
    // Runs the dialog on `s` with the script, answering the alerts it is
    // expected to show in that order; the ending item.
    int32_t run(ZNTScheduler& s, const DialogScript& script, const std::vector<std::string>& alerts = {}) {
        // Script and alert answers are queued first, since DoModal() returns only after the dialog
        // has ended. The result is 1 for OK and 2 for Cancel.
        winsi::ui::expectDialog(kSchedule, script);
        for (const std::string& alert : alerts)
            winsi::ui::expectMessageBox(IDOK, alert);
        ZNTScheduleDialog dialog(&s);
        return dialog.DoModal().GetID();
    }
    // Valid duration fields (the interval shows a valid 2), so that OK passes.
    static DialogScript valid() { return DialogScript().set(40, "0").set(41, "0").set(42, "0"); }
    // Serialize() is called on a copy because the scheduler is const here. A copy does not take
    // over the trigger time or the base flag, so those two play no part in the comparison.
    // mEnabled is appended so that a change of it shows in any case.
    static std::string state(const ZNTScheduler& s) {
        ZNTScheduler copy(s);
        std::string block;
        copy.Serialize(block);
        return block + "|" + std::to_string(s.mEnabled);
    }
};

// Hours and minutes are read as leading integers, so an empty field counts as 0 and " 23 h" as 23.
// The stored value is hours * 60 + minutes: 9 and 05 give 545. 4294967304 is 2^32 + 8 and would
// pass as 8 if it were cut to 32 bits.
TEST_F(ZntScheduleDialog, AddedTimesAreCheckedAndStoredInOrder) {
    struct Row {
        const char* hours;
        const char* minutes;
        bool refused;
        int32_t minute;
        const char* line;
    } rows[] = {
        {"24", "0", true, 0, nullptr},      {"0", "60", true, 0, nullptr},
        {"-1", "0", true, 0, nullptr},      {"4294967304", "0", true, 0, nullptr}, // not wrapped to 8
        {"", "5", false, 5, " 0 :  5"},     {"9", "05", false, 545, " 9 :  5"},
        {" 23 h", "59", false, 1439, "23 : 59"}, {"8", "0", false, 480, " 8 :  0"},
        {"8", "0", false, 480, " 8 :  0"}, // twice is allowed
    };
    DialogScript script = valid();
    std::vector<int32_t> expected;
    std::vector<std::string> lines, alerts;
    for (const Row& row : rows) {
        // All rows go into one script and one dialog run, so a refused time must leave the dialog
        // open and the list as it was for the rows that follow.
        script.set(D::kHours, row.hours).set(D::kMinutes, row.minutes).click(D::kAddTime);
        if (row.refused) {
            alerts.push_back("Wrong time format");
        } else {
            expected.push_back(row.minute);
            lines.push_back(row.line);
        }
    }
    ZNTScheduler s;
    EXPECT_EQ(run(s, script.click(1), alerts), 1);
    for (auto& t : sd::messageTexts())
        EXPECT_EQ(t, "Wrong time format");
    EXPECT_EQ(sd::messageTexts().size(), 4u);
    EXPECT_EQ(sd::item(sd::dialogRecord(kSchedule).closed, D::kTimes).lines, lines);
    // Times keep the order in which they were added and are not sorted: 480 comes after 1439, and
    // twice.
    EXPECT_EQ(s.mDailyTimes, expected);
}

// The total must fit a signed 32-bit number of seconds: 596523 h 14 min 7 s is 2147482800 + 840 +
// 7 = 2147483647 and passes. A negative part is accepted, so -1 hour is stored as -3600. A field
// must hold a plain number: empty, "00" and "x" are refused, while "0" is fine.
TEST_F(ZntScheduleDialog, OKRefusesABadIntervalOrDurationAndWritesNothing) {
    struct Row {
        const char* interval;
        const char* h;
        const char* m;
        const char* sec;
        const char* alert; // nullptr: accepted
        int32_t duration;
    } rows[] = {
        {"1", "0", "0", "0", "Interval must be between 2 and 1440 minutes", 0},
        {"1441", "0", "0", "0", "Interval must be between 2 and 1440 minutes", 0},
        {"abc", "0", "0", "0", "Interval must be between 2 and 1440 minutes", 0},
        {"2", "0", "0", "30", nullptr, 30},
        {"1440", "0", "90", "0", nullptr, 5400},
        {"5", "-1", "0", "0", nullptr, -3600},
        {"5", "", "0", "0", "The duration is not valid", 0},
        {"5", "00", "0", "0", "The duration is not valid", 0},
        {"5", "0", "0", "x", "The duration is not valid", 0},
        {"5", "596524", "0", "0", "The duration is not valid", 0}, // 2147486400 s
        {"5", "596523", "14", "7", nullptr, 2147483647},
        {"5", "99999999999999999999", "0", "0", "The duration is not valid", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.interval << " " << row.h << ":" << row.m << ":" << row.sec);
        // Drops the messages and dialog records of the previous row; otherwise messageTexts()
        // would still list its alert.
        winsi::ui::clear();
        ZNTScheduler s;
        // Values that differ from the typed ones are put in first, so that a partial write by a
        // refused OK shows up in the state comparison.
        s.mDailyTimes = {60};
        s.mDuration = 7;
        const std::string before = state(s);
        // The interval box is checked first because the interval field is disabled while the
        // interval is off.
        DialogScript script = DialogScript()
                                  .check(D::kIntervalOn)
                                  .set(D::kInterval, row.interval)
                                  .set(D::kDurationHours, row.h)
                                  .set(D::kDurationMinutes, row.m)
                                  .set(D::kDurationSeconds, row.sec)
                                  .click(1);
        if (row.alert) {
            // A refused OK does not end the dialog, so the script needs Cancel to get out, and the
            // run then answers 2 instead of 1.
            script.click(2); // the dialog stayed open
            EXPECT_EQ(run(s, script, {row.alert}), 2);
            EXPECT_THAT(sd::messageTexts(), ElementsAre(row.alert));
            EXPECT_EQ(state(s), before);
        } else {
            EXPECT_EQ(run(s, script), 1);
            EXPECT_TRUE(sd::messageTexts().empty());
            EXPECT_EQ(s.mDuration, row.duration);
            EXPECT_EQ(s.mInterval, std::atoi(row.interval));
        }
    }
}

TEST_F(ZntScheduleDialog, OKStoresEveryBoxAndReopeningShowsIt) {
    ZNTScheduler s;
    s.mEnabled = true; // cleared by the reset, so enabling logs
    int entryRuns = 0;
    s.AddEntry("Restart host", nullptr);
    s.AddEntry("Run job", nullptr);
    s.SetEntryDialog("Run job", [&] { ++entryRuns; });
    zt::clearAppLog();
    // The order of the steps counts. Dates are switched on before one is typed, the entry is
    // chosen before its dialog button is clicked, and "every day" comes late because it disables
    // the day, month and date controls used before it. Item 1 of the entry list is "Run job".
    EXPECT_EQ(run(s, valid()
                         .check(D::kIntervalOn)
                         .set(D::kInterval, "45")
                         .check(D::kSunday)
                         .check(D::kMonday + 2) // Wednesday
                         .check(D::kJanuary + 11)
                         .check(D::kJanuary + 2)
                         .check(D::kPageFile)
                         .check(D::kUseDates)
                         .set(D::kDate, "12/24/2026")
                         .click(D::kAddDate)
                         .set(D::kHours, "7")
                         .set(D::kMinutes, "30")
                         .click(D::kAddTime)
                         .check(D::kEnabled)
                         .dropdown(D::kEntries, 1)
                         .click(D::kEntryDialog)
                         .check(D::kEveryDay) // disables the day boxes; they still count
                         .set(D::kDurationMinutes, "2")
                         .click(1)),
              1);
    EXPECT_EQ(entryRuns, 1) << "the entry's own dialog runs at once";
    EXPECT_EQ(s.mInterval, 45);
    EXPECT_TRUE(s.mIntervalOn);
    EXPECT_TRUE(s.mEveryDay);
    EXPECT_TRUE(s.mUseDates);
    EXPECT_FALSE(s.mAllMonths);
    EXPECT_TRUE(s.mEnabled);
    // The order is that of the boxes from Monday to Sunday, not of the clicks: Wednesday is 4, and
    // Sunday, numbered 1, comes last. The months below likewise come out as 3, 12 although
    // December was checked first.
    EXPECT_THAT(s.mWeekDays, ElementsAre(4, 1));
    EXPECT_THAT(s.mMonths, ElementsAre(3, 12));
    EXPECT_THAT(s.mConditions, ElementsAre(1));
    // Stored as year, month and day without separators, independent of the format in which the
    // date was typed.
    EXPECT_THAT(s.mDates, ElementsAre("20261224"));
    // 7 * 60 + 30 = 450 minutes since midnight; the duration of 2 minutes is stored below as 120
    // seconds.
    EXPECT_THAT(s.mDailyTimes, ElementsAre(450));
    EXPECT_EQ(s.mDuration, 120);
    EXPECT_EQ(s.mCurrentEntry, "Run job");
    EXPECT_THAT(zt::appLogEntries(), Contains(HasSubstr("ZNTScheduler: Enabled")));
    auto closed = sd::dialogRecord(kSchedule).closed;
    for (int id : {D::kMonday, D::kSunday, D::kAllMonths, D::kJanuary, D::kDate, D::kDates})
        EXPECT_FALSE(sd::item(closed, id).enabled) << id;

    // Reopened: the stored values are shown.
    EXPECT_EQ(run(s, DialogScript().click(2)), 2);
    // Records of one dialog are numbered from 0 in the order of the runs, so 1 is the reopened
    // one. Its opened state is read before any script step could have changed it.
    auto opened = sd::dialogRecord(kSchedule, 1).opened;
    EXPECT_EQ(sd::item(opened, D::kInterval).text, "45");
    // The stored 120 seconds are split again into 0 hours, 2 minutes and 0 seconds.
    EXPECT_EQ(sd::item(opened, D::kDurationHours).text, "0");
    EXPECT_EQ(sd::item(opened, D::kDurationMinutes).text, "2");
    EXPECT_EQ(sd::item(opened, D::kDurationSeconds).text, "0");
    for (int id : std::initializer_list<int>{D::kSunday, D::kMonday + 2, D::kJanuary + 2, D::kJanuary + 11, D::kPageFile, D::kEnabled,
                   D::kEveryDay, D::kUseDates, D::kIntervalOn})
        EXPECT_EQ(sd::item(opened, id).check, BST_CHECKED) << id;
    for (int id : std::initializer_list<int>{D::kMonday, D::kMonday + 5, D::kAllMonths, D::kJanuary})
        EXPECT_EQ(sd::item(opened, id).check, BST_UNCHECKED) << id;
    EXPECT_THAT(sd::item(opened, D::kDates).lines, ElementsAre("12/24/2026"));
    EXPECT_THAT(sd::item(opened, D::kTimes).lines, ElementsAre(" 7 : 30"));
    EXPECT_THAT(sd::item(opened, D::kEntries).lines, ElementsAre("Restart host", "Run job"));
    // The selection is found again from the stored entry name, and the dialog button is enabled
    // because that entry has a dialog.
    EXPECT_THAT(sd::item(opened, D::kEntries).selection, ElementsAre(1));
    EXPECT_TRUE(sd::item(opened, D::kEntryDialog).enabled);
}

// The lists shown in the dialog do change: 5:00 is added to 1:00 and 2:00, then the first line is
// removed, which leaves 2:00 and 5:00. They are working copies, so the scheduler must be the same
// as before once Cancel ends the dialog.
TEST_F(ZntScheduleDialog, CancelAfterAddingAndRemovingChangesNothing) {
    ZNTScheduler s;
    s.mDailyTimes = {60, 120};
    s.AddDate("20260101");
    s.mWeekDays = {2};
    const std::string before = state(s);
    EXPECT_EQ(run(s, valid()
                         .set(D::kHours, "5")
                         .set(D::kMinutes, "0")
                         .click(D::kAddTime)
                         .select(D::kTimes, 0)
                         .click(D::kRemoveTime)
                         .check(D::kUseDates)
                         .set(D::kDate, "2/3/2026")
                         .click(D::kAddDate)
                         .select(D::kDates, 0)
                         .click(D::kRemoveDate)
                         .uncheck(D::kMonday)
                         .click(2)),
              2);
    auto closed = sd::dialogRecord(kSchedule).closed;
    EXPECT_THAT(sd::item(closed, D::kTimes).lines, ElementsAre(" 2 :  0", " 5 :  0"));
    EXPECT_THAT(sd::item(closed, D::kDates).lines, ElementsAre("2/3/2026"));
    EXPECT_EQ(state(s), before);
}

// Each row first tries an empty date, which is refused with an alert and adds no line. "3/4/2026"
// shows that the order of the parts follows the locale: in en-US it is 4 March, stored as 20260304
// and shown again without leading zeros.
TEST_F(ZntScheduleDialog, DatesFollowTheUsersShortDateFormat) {
    struct Row {
        const char* locale;
        const char* typed;
        const char* stored;
        const char* shown; // when reopened
    } rows[] = {
        {"de-DE", "24.12.2026", "20261224", "24.12.2026"},
        {"en-US", "12/24/2026", "20261224", "12/24/2026"},
        {"en-US", "3/4/2026", "20260304", "3/4/2026"},
    };
    // Counts dialog runs over all rows, since the records are not cleared between them. Each row
    // uses two: the closed state of the first run and the opened state of the second, so the first
    // row reads 0 and 1, the next 2 and 3.
    size_t runs = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.locale);
        // The locale is set before the dialog runs, as both reading the typed date and showing the
        // stored one depend on it.
        winsi::configure(winsi::Config().set("locale", row.locale));
        ZNTScheduler s;
        EXPECT_EQ(run(s, valid()
                             .check(D::kUseDates)
                             .set(D::kDate, "")
                             .click(D::kAddDate)
                             .set(D::kDate, row.typed)
                             .click(D::kAddDate)
                             .click(1),
                      {"Wrong date format"}),
                  1);
        EXPECT_THAT(sd::item(sd::dialogRecord(kSchedule, runs++).closed, D::kDates).lines, ElementsAre(row.typed))
            << "added as typed";
        EXPECT_THAT(s.mDates, ElementsAre(row.stored));
        EXPECT_EQ(run(s, DialogScript().click(2)), 2);
        EXPECT_THAT(sd::item(sd::dialogRecord(kSchedule, runs++).opened, D::kDates).lines, ElementsAre(row.shown));
    }
}

// No current entry is set, yet the first one is shown as selected. Its missing dialog disables the
// button, while the entry list itself stays usable.
TEST_F(ZntScheduleDialog, AnEntryWithoutDialogLeavesTheButtonDisabled) {
    ZNTScheduler s;
    s.AddEntry("Plain", nullptr);
    s.mEnabled = true;
    EXPECT_EQ(run(s, DialogScript().click(2)), 2);
    auto opened = sd::dialogRecord(kSchedule).opened;
    EXPECT_FALSE(sd::item(opened, D::kEntryDialog).enabled);
    EXPECT_THAT(sd::item(opened, D::kEntries).selection, ElementsAre(0));
    EXPECT_TRUE(sd::item(opened, D::kEntries).enabled);
    EXPECT_FALSE(sd::item(opened, D::kInterval).enabled) << "interval off";
}

// Reading stops at the first character that does not fit, and without any digit the value is 0: in
// "- 3" the blank after the sign already ends it. A number out of range is held at the nearest
// 64-bit limit and sets the flag; INT64_MAX itself does not.
TEST(ZntLeadingInteger, ReadsBlanksASignAndDigitsInSixtyFourBits) {
    struct Row {
        const char* text;
        int64_t value;
        bool overflow;
    } rows[] = {
        {"12", 12, false},        {"12 apples", 12, false}, {"", 0, false},     {"  -7x", -7, false},
        {"+3", 3, false},         {"- 3", 0, false},        {"abc", 0, false},  {"4294967296", 4294967296LL, false},
        {"9223372036854775807", INT64_MAX, false},          {"9223372036854775808", INT64_MAX, true},
        {"-99999999999999999999", INT64_MIN, true},
    };
    for (const Row& row : rows) {
        // Reset for each row, so a flag raised by an earlier text cannot carry over into this one.
        bool overflow = false;
        EXPECT_EQ(ZNTLeadingInteger(row.text, &overflow), row.value) << row.text;
        EXPECT_EQ(overflow, row.overflow) << row.text;
    }
}

} // namespace
