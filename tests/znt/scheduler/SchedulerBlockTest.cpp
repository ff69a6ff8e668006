// The scheduler block: its exact form, round trips, and texts that must fail.
#include <gmock/gmock.h>

#include "ZNTScheduler.h"
#include "ZntFixture.h"

namespace {

using ::testing::ElementsAre;

// Works out the digits without ZNTHex, so a mistake there can't cancel itself out in the expected
// texts. The cast to unsigned keeps the shift well defined for negative values: -1 gives FFFFFFFF
// and 1440 gives A0050000.
std::string hexInt(int32_t v) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 4; ++i) {
        unsigned b = (uint32_t(v) >> (8 * i)) & 0xFF;
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

// A block built field by field, so a test can spoil one field.
struct Block {
    // The defaults equal a fresh scheduler whose entry is "Start Job"; the exact-form test depends
    // on that.
    std::string head = "scheduler_V1.0.002_";
    std::string interval = hexInt(2);
    // Two digits for each flag. The first is every day, the third enabled and the sixth all
    // months.
    std::string flags = "000000000000";
    std::string lists = hexInt(0) + hexInt(0) + hexInt(0); // times, weekdays, months
    std::string dates = hexInt(0);
    std::string conditions = hexInt(0);
    // The count has to match the name, here 9 characters, or every later field shifts.
    std::string entry = hexInt(9) + "Start Job";
    std::string reserved = "01";
    std::string duration = hexInt(0);
    std::string end = "_scheduler_end";
    std::string text() const {
        // Nothing separates the fields. A reader finds each one only by having consumed those
        // before it, so this order is the format itself.
        return head + interval + flags + lists + dates + conditions + entry + reserved + duration + end;
    }
};

class ZntSchedulerBlock : public zt::Test {};

TEST_F(ZntSchedulerBlock, FreshSchedulerWithStartJobIsWrittenExactly) {
    ZNTScheduler s;
    s.mCurrentEntry = "Start Job";
    std::string out = "prefix|";
    ASSERT_TRUE(s.Serialize(out));
    EXPECT_EQ(out, "prefix|" + Block().text());
    EXPECT_EQ(out, "prefix|scheduler_V1.0.002_"
                   "02000000"                                  // interval
                   "000000000000"                              // six flags
                   "0000000000000000000000000000000000000000" // five empty lists
                   "09000000Start Job"
                   "01"       // reserved
                   "00000000" // duration
                   "_scheduler_end");
}

TEST_F(ZntSchedulerBlock, RoundTripKeepsSettingsAndLeavesWhatFollows) {
    ZNTScheduler a;
    a.mInterval = 1440;
    a.mEveryDay = true;
    a.mEnabled = true;
    a.mIntervalOn = true;
    a.mAllMonths = true;
    // The repeated 480 must come back twice, as the list is neither sorted out nor merged. 1439 is
    // 23:59, the last minute of a day.
    a.mDailyTimes = {480, 480, 1439};
    a.mWeekDays = {2, 7};
    a.mMonths = {5};
    a.mDates = {"20260504", "20261231"};
    a.mConditions = {1, 7};
    a.mCurrentEntry = "x_scheduler_end"; // counted, so the end marker inside does not end the block
    a.mReserved = false;
    a.mDuration = 60;
    std::string text;
    a.Serialize(text);
    // Reading must stop right behind the end marker, so that a following block can be read from
    // the same string.
    text += "watchfolder_rest";
    ZNTScheduler b;
    b.mPaused = false;
    ASSERT_TRUE(b.DeSerialize(text));
    EXPECT_EQ(text, "watchfolder_rest");
    EXPECT_EQ(b.mInterval, 1440);
    EXPECT_TRUE(b.mEveryDay && b.mEnabled && b.mIntervalOn && b.mAllMonths);
    // The dates travel even with this switch off, because list and switch are separate fields.
    EXPECT_FALSE(b.mUseDates);
    EXPECT_EQ(b.mDailyTimes, a.mDailyTimes);
    EXPECT_EQ(b.mWeekDays, a.mWeekDays);
    EXPECT_EQ(b.mMonths, a.mMonths);
    EXPECT_EQ(b.mDates, a.mDates);
    EXPECT_EQ(b.mConditions, a.mConditions);
    EXPECT_EQ(b.mCurrentEntry, "x_scheduler_end");
    EXPECT_FALSE(b.mReserved);
    EXPECT_EQ(b.mDuration, 60);
    EXPECT_FALSE(b.mPaused); // not part of the block
}

TEST_F(ZntSchedulerBlock, UnreadableTextsFailAtTheirField) {
    struct Row {
        const char* name;
        std::string text;
        std::string rest; // what the text still holds afterwards ("*": not checked)
    };
    Block lower;
    lower.interval = "0a000000";
    Block noEnd;
    noEnd.end = "";
    Block badFlag;
    badFlag.flags = "0000000000G0";
    Block hugeDates;
    // No text could hold 2147483647 dates, so the read has to fail on what is there and not trust
    // the count.
    hugeDates.dates = hexInt(0x7FFFFFFF) + "2026050";
    Block shortDates;
    // Two dates are announced and one is given. Where the second should be stand the eight zeros
    // of the condition count, so the fields no longer line up.
    shortDates.dates = hexInt(2) + "20260504";
    Block hugeTimes;
    hugeTimes.lists = hexInt(0x7FFFFFFF) + hexInt(0) + hexInt(0);
    Block negativeName;
    negativeName.entry = hexInt(-1) + "Start Job";
    Block lowerHead;
    // Only the case of the first letter differs. A head that doesn't match consumes nothing, hence
    // the full text as the expected rest.
    lowerHead.head = "Scheduler_V1.0.002_";
    Row rows[] = {
        {"lower-case hex in the interval", lower.text(), "*"},
        {"no end marker", noEnd.text(), "*"},
        {"a bad flag digit", badFlag.text(), "*"},
        {"a date count beyond the text", hugeDates.text(), "*"},
        {"a date count the dates do not fill", shortDates.text(), "*"},
        {"a time count beyond the text", hugeTimes.text(), "*"},
        {"a negative name length", negativeName.text(), "*"},
        {"a different head marker", lowerHead.text(), lowerHead.text()},
        {"an empty text", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ZNTScheduler s;
        // Values unlike the defaults, so that the checks after the failed read can tell a reset
        // from a field left untouched.
        s.mInterval = 99;
        s.mEnabled = true;
        s.mMonths = {3};
        std::string text = r.text;
        EXPECT_FALSE(s.DeSerialize(text));
        if (r.rest != "*") {
            EXPECT_EQ(text, r.rest);
        }
        EXPECT_FALSE(s.mEnabled);
        EXPECT_TRUE(s.mMonths.empty()); // reset before reading
        // Two is the count shortDates announces; the huge count must not fill the list beyond
        // that.
        EXPECT_LE(s.mDates.size(), 2u);
    }
}

TEST_F(ZntSchedulerBlock, AFailureKeepsTheFieldsReadBeforeIt) {
    Block b;
    b.interval = hexInt(30);
    b.flags = "010001000001"; // every day, enabled, all months
    // Stands where the condition count begins, so interval, flags, lists and dates have been read
    // by then.
    b.conditions = "zz";
    std::string text = b.text();
    ZNTScheduler s;
    EXPECT_FALSE(s.DeSerialize(text));
    EXPECT_EQ(s.mInterval, 30);
    EXPECT_TRUE(s.mEveryDay && s.mEnabled && s.mAllMonths);
    // True only if the text begins with "zz", so it was consumed up to the bad field and no
    // further.
    EXPECT_EQ(text.rfind("zz", 0), 0u); // the part read is gone
}

TEST_F(ZntSchedulerBlock, NegativeCountsReadNoElements) {
    Block b;
    // Times have count -5, weekdays one element of value 2, months count 0. The weekday comes out
    // right only if the negative count consumed its own eight digits and nothing more.
    b.lists = hexInt(-5) + hexInt(1) + hexInt(2) + hexInt(0);
    b.dates = hexInt(-1);
    b.conditions = hexInt(INT32_MIN);
    std::string text = b.text();
    ZNTScheduler s;
    ASSERT_TRUE(s.DeSerialize(text));
    EXPECT_TRUE(s.mDailyTimes.empty());
    EXPECT_THAT(s.mWeekDays, ElementsAre(2));
    EXPECT_TRUE(s.mMonths.empty());
    EXPECT_TRUE(s.mDates.empty());
    EXPECT_TRUE(s.mConditions.empty());
    // The name still reads correctly, so no negative count shifted the fields after it.
    EXPECT_EQ(s.mCurrentEntry, "Start Job");
}

TEST_F(ZntSchedulerBlock, ANameLongerThanTheTextTakesTheRestAndFails) {
    Block b;
    b.entry = hexInt(1000) + "Start Job";
    std::string text = b.text();
    ZNTScheduler s;
    EXPECT_FALSE(s.DeSerialize(text));
    // The name swallows the reserved flag, the duration and the end marker too. Nothing is left
    // for the fields after it, and that is what makes the read fail.
    EXPECT_EQ(s.mCurrentEntry, "Start Job0100000000_scheduler_end");
    EXPECT_EQ(text, "");
}

} // namespace
