// The scheduler's rules on the virtual clock: interval, daily times,
// conditions, the trigger latch and run requests, and the shared idle handler.
#include <gmock/gmock.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "ZNTApplication.h"
#include "ZNTLogFile.h"
#include "ZNTScheduler.h"
#include "ZntFixture.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

// Local time is UTC here; day 0 is Monday 4 May 2026. The clock only moves
// forward, through advance(), so the tick count moves with it.
class ZntSchedulerRules : public zt::Test {
protected:
    // Rows of the table tests call this again to start over, so it must put back everything a row
    // moves: the zone rule, the clock and at_. If at_ kept its old value while the clock went back
    // to midnight, clockTo() would measure its step from the wrong point.
    void SetUp() override {
        zt::Test::SetUp();
        winsi::setZoneRule(winsi::ZoneRule{});
        winsi::setNow(2026, 5, 4, 0, 0, 0);
        at_ = 0;
        zt::useAppLog(0, ZNTLogFile::Debug);
    }
    void TearDown() override {
        winsi::clearZoneRule();
        zt::Test::TearDown();
    }
    // Takes a wall time counted from day 0 and turns it into seconds since that midnight:
    // clockTo(1, 8, 0) gives ((24 + 8) * 60) * 60 = 115200. Only the difference from at_ is
    // advanced, in milliseconds. The day is widened first, so the sum is done in 64 bits.
    void clockTo(int day, int hour, int minute, int second = 0) {
        uint64_t target = ((uint64_t(day) * 24 + hour) * 60 + minute) * 60 + second;
        // The subtraction below is unsigned, so an earlier target would become a huge step. The
        // failed assertion leaves clockTo() before that happens, but the calling test goes on.
        ASSERT_GE(target, at_) << "the test clock only moves forward";
        winsi::advance((target - at_) * 1000);
        at_ = target;
    }
    // Polls in the current minute and then once a minute for `minutes`
    // minutes, except where `skipped` says the host was busy; answers the
    // local month, day and minute of every firing.
    std::vector<std::string> pollEveryMinute(ZNTScheduler& s, int minutes,
                                             const std::function<bool(int)>& skipped = nullptr) {
        std::vector<std::string> fired;
        // Both ends are included: 60 minutes means up to 61 polls, the first without moving the
        // clock. Expectations that fall on the last minute rely on this.
        for (int m = 0; m <= minutes; ++m) {
            if (m > 0) {
                // The clock moves before the busy check, so a skipped minute still passes for the
                // scheduler. at_ moves along so that clockTo() can be used after this helper.
                winsi::advance(60 * 1000);
                at_ += 60;
            }
            if (skipped && skipped(m))
                continue;
            s.Poll();
            // With duration 0 reading the latch also clears it, so one firing gives one label.
            // With a longer duration the same firing would be listed again at each poll while the
            // latch is up.
            if (s.HasTriggered()) {
                char label[32];
                // The label is built from the scheduler's own time fields as its poll left them,
                // not from at_. That makes it local time, which the daylight saving rows depend
                // on.
                std::snprintf(label, sizeof label, "%02d-%02d %02d:%02d", int(s.mMonth), int(s.mDay), int(s.mHour),
                              int(s.mMinute));
                fired.push_back(label);
            }
        }
        return fired;
    }
    uint64_t at_ = 0;
};

// One poll at a time counted from day 0, and whether the latch must be up after it. Ticks of a row
// must be in rising order because clockTo() refuses to go back.
struct Tick {
    int day, hour, minute;
    bool fires;
};

// Set-ups of a scheduler for the tables below.
std::function<void(ZNTScheduler&)> interval(int minutes) {
    // The minutes are captured by value since the closure is stored in a table row and runs later,
    // on a scheduler made for that row.
    return [minutes](ZNTScheduler& s) {
        s.mIntervalOn = true;
        s.SetInterval(minutes);
    };
}
std::function<void(ZNTScheduler&)> daily(std::vector<int32_t> times) {
    // Times are minutes since local midnight, so 10 * 60 + 30 is 10:30. The list is copied into
    // the closure, as the caller's temporary is gone by the time it runs.
    return [times](ZNTScheduler& s) {
        s.mEveryDay = true;
        s.mDailyTimes = times;
    };
}

// Each firing becomes the new base. From 10:00 with 30 minutes, 10:30 fires and 11:00 is next; if
// 10:30 is seen only at 10:31, then 11:00 is a minute short and 11:01 fires.
TEST_F(ZntSchedulerRules, IntervalFiresWhenItsMinutesHaveElapsed) {
    struct Row {
        const char* name;
        int interval;
        int baseHour, baseMinute;
        std::vector<Tick> ticks;
    } rows[] = {
        {"30 from 10:00", 30, 10, 0, {{0, 10, 29, false}, {0, 10, 30, true}, {0, 10, 31, false}, {0, 11, 0, true}}},
        {"a missed 10:30 fires at the next poll and counts from there",
         30,
         10,
         0,
         {{0, 10, 29, false}, {0, 10, 31, true}, {0, 11, 0, false}, {0, 11, 1, true}, {0, 11, 30, false}}},
        {"20 from 23:50 across midnight", 20, 23, 50, {{0, 23, 59, false}, {1, 0, 9, false}, {1, 0, 10, true}}},
        {"1440 fires after 10:02 was seen",
         1440,
         10,
         0,
         {{0, 10, 0, false}, {0, 10, 1, false}, {0, 10, 2, false}, {1, 10, 0, true}, {1, 10, 1, false}}},
        {"1440 with no poll between the base minutes and the next day",
         1440,
         10,
         0,
         {{0, 10, 0, false}, {0, 10, 1, false}, {1, 9, 59, false}, {1, 10, 0, true}}},
        {"clamped to 2", 0, 9, 0, {{0, 9, 1, false}, {0, 9, 2, true}, {0, 9, 4, true}}},
        {"clamped to 1440", 5000, 9, 0, {{0, 9, 5, false}, {1, 9, 0, true}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Rows start at different hours, some earlier than where the previous row ended, so the
        // fixture is set up anew for each one. The TearDown() at the end of the row keeps the
        // pairs balanced with the calls made by the framework.
        SetUp();
        // The clock has to stand at the base time before Start(), because the elapsed minutes are
        // counted from there. Starting at midnight and moving afterwards would shift each expected
        // firing.
        clockTo(0, r.baseHour, r.baseMinute);
        ZNTScheduler s;
        s.mIntervalOn = true;
        s.Enable(true);
        s.SetInterval(r.interval);
        s.Start();
        for (const Tick& t : r.ticks) {
            clockTo(t.day, t.hour, t.minute);
            s.Poll();
            EXPECT_EQ(s.HasTriggered(), t.fires) << "day " << t.day << " " << t.hour << ":" << t.minute;
        }
        // These bounds matter for the two clamping rows: 0 becomes 2 and fires at 9:02 and 9:04,
        // while 5000 becomes 1440 and fires a day later at 9:00.
        EXPECT_GE(s.mInterval, 2);
        EXPECT_LE(s.mInterval, 1440);
        TearDown();
    }
}

// Weekdays count from Sunday as 1, so {2} means Monday, and months count from 1. Weekday and month
// must both match: day 7 is a Monday in May and fires, day 28 is a Monday in June and does not. A
// listed date fires without either match, and everyDay overrides both lists.
TEST_F(ZntSchedulerRules, DailyTimesOnChosenDays) {
    // Day 0 Monday 4 May, 1 Tuesday 5 May, 28 Monday 1 June, 34 Sunday 7 June.
    struct Row {
        const char* name;
        bool everyDay;
        std::vector<int32_t> weekDays, months;
        std::vector<std::string> dates;
        std::vector<Tick> ticks;
    } rows[] = {
        {"Mondays in May", false, {2}, {5}, {}, {{0, 8, 0, true}, {1, 8, 0, false}, {7, 8, 0, true}, {28, 8, 0, false}}},
        {"every day whatever the lists", true, {3}, {1}, {}, {{0, 8, 0, true}, {1, 8, 0, true}, {34, 8, 0, true}}},
        {"a listed date outside the days", false, {2}, {5}, {"20260607"}, {{34, 7, 59, false}, {34, 8, 0, true}}},
        {"no weekdays and no date", false, {}, {5}, {"20260608"}, {{0, 8, 0, false}, {1, 8, 0, false}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        ZNTScheduler s;
        // The single time is 480, which is 08:00. It stays the same in all rows so that the day
        // rules alone decide the result.
        s.mDailyTimes = {8 * 60};
        s.mEveryDay = r.everyDay;
        s.mWeekDays = r.weekDays;
        s.mMonths = r.months;
        s.mDates = r.dates;
        s.Enable(true);
        s.Start();
        for (const Tick& t : r.ticks) {
            clockTo(t.day, t.hour, t.minute);
            s.Poll();
            EXPECT_EQ(s.HasTriggered(), t.fires) << "day " << t.day << " " << t.hour << ":" << t.minute;
            if (t.fires) { // a poll in a minute without a listed time lets the next day fire
                clockTo(t.day, t.hour, t.minute + 1);
                s.Poll();
                EXPECT_FALSE(s.HasTriggered());
            }
        }
        TearDown();
    }
}

// The two pairs of neighbouring minutes check that a firing is remembered by its minute and does
// not block the next one. The repeated 9:00 checks that the list may hold duplicates without a
// second firing.
TEST_F(ZntSchedulerRules, DailyFiresOnceForEveryListedMinuteAlsoInConsecutiveMinutes) {
    ZNTScheduler s;
    s.mEveryDay = true;
    s.mDailyTimes = {8 * 60, 8 * 60 + 1, 9 * 60, 9 * 60, 9 * 60 + 1};
    s.Enable(true);
    s.Start();
    // The poll comes one second into the minute, so the match cannot depend on second 0.
    clockTo(0, 8, 0, 1);
    s.Poll();
    EXPECT_TRUE(s.HasTriggered());
    clockTo(0, 8, 0, 30);
    s.Poll();
    EXPECT_FALSE(s.HasTriggered()) << "once in its minute";
    clockTo(0, 8, 1, 0);
    s.Poll();
    EXPECT_TRUE(s.HasTriggered()) << "the next listed minute fires on its own";
    clockTo(0, 9, 0, 0);
    s.Poll();
    EXPECT_TRUE(s.HasTriggered());
    clockTo(0, 9, 0, 59);
    s.Poll();
    EXPECT_FALSE(s.HasTriggered()) << "a time listed twice fires once";
    clockTo(0, 9, 1, 0);
    s.Poll();
    EXPECT_TRUE(s.HasTriggered());
    EXPECT_THAT(zt::appLogEntries(), Contains("ZNTScheduler: Daily has triggered"));
}

// A poll that comes late (the host busy with a long command, the machine
// asleep) fires once for what it missed; the interval counts from that poll,
// a daily time is caught up on its own day only, and nothing is due that
// fell before the scheduler's start.
TEST_F(ZntSchedulerRules, AMissedDueTimeFiresOnceAtTheNextPoll) {
    // Gives the busy minutes with both ends included, counted from the start of the row.
    // between(20, 23) from 08:00 drops the polls at 08:20 to 08:23, so the 08:20 firing comes at
    // 08:24 and the following ones at 08:34, 08:44 and 08:54.
    auto between = [](int from, int to) { return [from, to](int m) { return m >= from && m <= to; }; };
    struct Row {
        const char* name;
        int startHour, startMinute; // day 0, Monday 4 May
        std::function<void(ZNTScheduler&)> set;
        int minutes;
        std::function<bool(int)> skipped;
        std::vector<std::string> fired;
    } rows[] = {
        {"interval 10 polled every minute", 8, 0, interval(10), 60, nullptr,
         {"05-04 08:10", "05-04 08:20", "05-04 08:30", "05-04 08:40", "05-04 08:50", "05-04 09:00"}},
        {"interval 10 with four minutes without a poll", 8, 0, interval(10), 60, between(20, 23),
         {"05-04 08:10", "05-04 08:24", "05-04 08:34", "05-04 08:44", "05-04 08:54"}},
        {"interval 10 with three due times missed fires once", 8, 0, interval(10), 60, between(5, 39),
         {"05-04 08:40", "05-04 08:50", "05-04 09:00"}},
        {"interval 1440 with the host busy at the due minute", 10, 0, interval(1440), 1500, between(1435, 1445),
         {"05-05 10:06"}},
        {"two missed daily times fire once", 10, 0, daily({10 * 60 + 30, 10 * 60 + 40}), 60, between(29, 49),
         {"05-04 10:50"}},
        {"a daily time missed is caught up on its own day only", 23, 0, daily({23 * 60 + 50}), 25 * 60,
         between(45, 70), {"05-05 23:50"}},
        {"a daily time before the start is not due", 10, 35, daily({10 * 60 + 30}), 24 * 60, nullptr,
         {"05-05 10:30"}},
        {"the minute of the start is due", 10, 30, daily({10 * 60 + 30}), 2, nullptr, {"05-04 10:30"}},
    };
    // In the row that starts at 23:00, the polls from 23:45 to 00:10 are dropped. The next poll is
    // at 00:11 on 5 May, when the 23:50 of 4 May is no longer caught up, so the one firing is that
    // of the following evening, at minute 1490 of 1500.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        clockTo(0, r.startHour, r.startMinute);
        ZNTScheduler s;
        r.set(s);
        s.Enable(true);
        s.Start();
        EXPECT_EQ(pollEveryMinute(s, r.minutes, r.skipped), r.fired);
        TearDown();
    }
}

// The minute of a start is normally due, so a fresh scheduler started at 03:00:40 would fire. The
// block is saved after the firing and has to carry enough for the restored scheduler to know that
// 03:00 is done.
TEST_F(ZntSchedulerRules, AHostRestartedInTheMinuteOfItsRestartDoesNotFireAgain) {
    clockTo(0, 3, 0, 0);
    ZNTScheduler before;
    before.mEveryDay = true;
    before.mDailyTimes = {3 * 60};
    before.Enable(true);
    before.Start();
    before.Poll();
    ASSERT_TRUE(before.HasTriggered());
    std::string block;
    before.Serialize(block);

    clockTo(0, 3, 0, 40); // the restarted host, still at 03:00
    ZNTScheduler after;
    // Enable() is not called on the restored scheduler, so the firing of the next day also needs
    // the loaded state to leave it enabled. The 1440 minutes end exactly in the 03:00 minute of 5
    // May.
    ASSERT_TRUE(after.DeSerialize(block));
    after.Start();
    EXPECT_THAT(pollEveryMinute(after, 24 * 60), ElementsAre("05-05 03:00"));
}

// The interval from 07:45 would be due at 08:15, but the first run stops at 08:05, so just the
// daily time has fired. After the set-back the polls run from 07:40 to 08:11 and pass 08:00 a
// second time; 07:40 + 30 gives the 08:10.
TEST_F(ZntSchedulerRules, AClockSetBackFiresNothingTwice) {
    ZNTScheduler s;
    s.mEveryDay = true;
    s.mDailyTimes = {8 * 60};
    s.mIntervalOn = true;
    s.SetInterval(30);
    s.Enable(true);
    clockTo(0, 7, 45);
    s.Start();
    EXPECT_THAT(pollEveryMinute(s, 20), ElementsAre("05-04 08:00"));
    // Set directly, since clockTo() cannot go back. at_ no longer matches the clock from here on,
    // so clockTo() must not be used in the rest of this test.
    winsi::setNow(2026, 5, 4, 7, 40); // corrected by 25 minutes, to before the interval's base
    EXPECT_THAT(pollEveryMinute(s, 31), ElementsAre("05-04 08:10"))
        << "08:00 does not fire again; the interval counts from the set-back";
}

// Central European rule: 02:00 became 03:00 on 29 March 2026, 03:00 became
// 02:00 again on 25 October. Every row starts at the given UTC time.
TEST_F(ZntSchedulerRules, DaylightSavingChangesSkipAndRepeatNothing) {
    struct Row {
        const char* name;
        int month, day, hour; // UTC
        std::function<void(ZNTScheduler&)> set;
        int minutes;
        std::vector<std::string> fired;
    } rows[] = {
        {"interval 60 from midnight through the skipped hour", 3, 28, 23, interval(60), 7 * 60,
         {"03-29 01:00", "03-29 03:00", "03-29 04:00", "03-29 05:00", "03-29 06:00", "03-29 07:00", "03-29 08:00"}},
        {"daily 02:30 falls in the skipped hour", 3, 28, 23, daily({2 * 60 + 30}), 27 * 60,
         {"03-29 03:00", "03-30 02:30"}},
        {"daily 02:00 and 03:00 meet after the gap", 3, 28, 23, daily({2 * 60, 3 * 60}), 4 * 60, {"03-29 03:00"}},
        {"interval 1440 across the spring change", 3, 28, 11, interval(1440), 25 * 60, {"03-29 13:00"}},
        {"interval 60 from midnight through the repeated hour", 10, 24, 22, interval(60), 6 * 60,
         {"10-25 01:00", "10-25 02:00", "10-25 02:00", "10-25 03:00", "10-25 04:00", "10-25 05:00"}},
        {"daily 02:30 falls in the repeated hour", 10, 24, 22, daily({2 * 60 + 30}), 6 * 60, {"10-25 02:30"}},
        {"interval 1440 across the autumn change", 10, 24, 10, interval(1440), 25 * 60, {"10-25 11:00"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        // Must follow SetUp(), which installs the plain zone rule. 23:00 UTC on 28 March is then
        // local midnight of 29 March, and 22:00 UTC on 24 October is local midnight of 25 October.
        winsi::setZoneRule(winsi::centralEuropeanRule());
        winsi::setNow(2026, r.month, r.day, r.hour, 0, 0);
        ZNTScheduler s;
        r.set(s);
        s.Enable(true);
        s.Start();
        EXPECT_EQ(pollEveryMinute(s, r.minutes), r.fired);
        TearDown();
    }
}

TEST_F(ZntSchedulerRules, LatchHoldsForItsDurationAndSurvivesTheTickWrap) {
    struct Row {
        const char* name;
        // The second row starts 5000 ms below the largest 32-bit value. The count passes that
        // limit about five seconds after the trigger, well inside the 60 seconds for which the
        // latch must hold.
        uint64_t tickStart; // ms
        int32_t duration;
    } rows[] = {
        {"duration 60", 1000000, 60},
        {"just below the 32-bit tick wrap", 0xFFFFFFFFull - 5000, 60},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        ZNTScheduler s;
        s.mEveryDay = true;
        s.mDailyTimes = {8 * 60};
        s.mDuration = r.duration;
        s.Enable(true);
        s.Start();
        clockTo(0, 8, 0, 0);
        // Placed after clockTo(), as advancing the clock moves the tick count too. In this order
        // the trigger happens exactly at the row's tick value.
        winsi::setTickCount(r.tickStart);
        s.Poll();
        // With a duration set, reading does not clear the latch, so several readers in one round
        // all see it.
        for (int read = 0; read < 3; ++read)
            EXPECT_TRUE(s.HasTriggered());
        clockTo(0, 8, 1, 0); // trigger + 60: still up
        s.Poll();
        EXPECT_TRUE(s.HasTriggered());
        clockTo(0, 8, 1, 1);
        s.Poll();
        EXPECT_FALSE(s.HasTriggered());
        clockTo(0, 8, 5, 0);
        s.Poll();
        EXPECT_FALSE(s.HasTriggered());
        // Unlike the latch, this flag stays set after the duration has run out.
        EXPECT_TRUE(s.mTriggeredOnce);
        TearDown();
    }
    // With duration 0 the latch is read once.
    SetUp();
    ZNTScheduler s;
    s.mEveryDay = true;
    s.mDailyTimes = {8 * 60};
    s.Enable(true);
    s.Start();
    clockTo(0, 8, 0);
    s.Poll();
    EXPECT_TRUE(s.HasTriggered());
    EXPECT_FALSE(s.HasTriggered());
}

// A run request works on a scheduler that was neither enabled nor started, and it is used up by
// one poll. It leaves no trace in the latch or in mTriggeredOnce, so a run by hand cannot be taken
// for a trigger.
TEST_F(ZntSchedulerRules, RunRequestCallsTheCurrentEntryOnlyAndSetsNoLatch) {
    int calls = 0;
    ZNTScheduler s; // disabled and paused
    s.AddEntry("Restart", [&] { ++calls; });
    s.mCurrentEntry = "Restart";
    s.mRunNow = true;
    s.Poll();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(s.mRunNow);
    EXPECT_FALSE(s.HasTriggered());
    EXPECT_FALSE(s.mTriggeredOnce);
    s.Poll();
    EXPECT_EQ(calls, 1);
    // A current entry that does not exist calls nothing and is not added.
    s.mCurrentEntry = "Nothing";
    s.mRunNow = true;
    s.Poll();
    EXPECT_EQ(calls, 1);
    EXPECT_THAT(s.GetEntryNames(), ElementsAre("Restart"));
    // A trigger calls the entry too.
    s.mCurrentEntry = "Restart";
    s.mEveryDay = true;
    // The clock still stands at 00:00, so minute 0 is due in the very minute of Start(). mRunNow
    // is already cleared, which makes the second call the work of the trigger.
    s.mDailyTimes = {0};
    s.Enable(true);
    s.Start();
    s.Poll();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(s.HasTriggered());
}

// Condition 1 holds while the available page file is strictly below a fifth of the total. With 10
// GiB the limit is 2 GiB: one byte less fires, exactly 2 GiB does not. A total of 0 gives a limit
// of 0, which nothing is below.
TEST_F(ZntSchedulerRules, PageFileConditionInSixtyFourBits) {
    struct Row {
        uint64_t total, avail;
        bool fires;
    } rows[] = {
        {0xFFFFFFFFull, 858993458, true},  // limit floor(2 * (2^32 - 1) / 10) = 858993459
        {0xFFFFFFFFull, 858993459, false},
        {10ull << 30, (2ull << 30) - 1, true},
        {10ull << 30, 2ull << 30, false},
        {UINT64_MAX, 3689348814741910322ull, true}, // 2 x total would overflow
        {UINT64_MAX, 3689348814741910323ull, false},
        {0, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.total);
        SetUp();
        winsi::MemoryStatus m;
        m.totalPageFile = r.total;
        m.availPageFile = r.avail;
        winsi::setMemoryStatus(m);
        ZNTScheduler s;
        // No interval and no daily time is set, so the condition alone has to raise the latch.
        s.mConditions = {1};
        s.Enable(true);
        s.Start();
        s.Poll();
        EXPECT_EQ(s.HasTriggered(), r.fires);
        // The memory figures are set by this test and not by the fixture, so they are cleared here
        // before the next row or test.
        winsi::clearMemoryStatus();
        TearDown();
    }
}

TEST_F(ZntSchedulerRules, UnknownConditionIsReportedAtEveryPollAndNeverFires) {
    ZNTScheduler s;
    s.mConditions = {7};
    s.Enable(true);
    s.Start();
    for (int i = 0; i < 3; ++i) {
        // The answer must be queued before the poll that shows the box. One is queued per round,
        // and the count of three below shows that the error is not reported just once.
        winsi::ui::expectMessageBox(IDOK);
        clockTo(0, 0, i + 1);
        s.Poll();
        EXPECT_FALSE(s.HasTriggered());
    }
    auto boxes = zt::messageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_THAT(boxes[0].text, ::testing::HasSubstr("Unknown scheduler condition"));
    EXPECT_THAT(boxes[0].text, ::testing::HasSubstr("ZNTScheduler.cpp"));
}

TEST_F(ZntSchedulerRules, EntriesAndTheirDialogs) {
    ZNTScheduler s;
    int shown = 0;
    s.AddEntry("Restart computer", nullptr);
    s.AddEntry("Restart Acrobat", nullptr);
    s.SetEntryDialog("Restart computer", [&] { ++shown; });
    // The names come back sorted, not in the order of adding.
    EXPECT_THAT(s.GetEntryNames(), ElementsAre("Restart Acrobat", "Restart computer"));
    ASSERT_TRUE(s.GetEntryDialog("Restart computer"));
    s.GetEntryDialog("Restart computer")();
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(s.GetEntryDialog("Restart Acrobat"));
    // Setting a dialog for an unknown name shows an alert and adds no entry, which is why the size
    // is still 2 afterwards.
    winsi::ui::expectMessageBox(IDOK);
    s.SetEntryDialog("Missing", [] {});
    ASSERT_EQ(zt::messageBoxes().size(), 1u);
    EXPECT_THAT(zt::messageBoxes()[0].text, ::testing::HasSubstr("There is no such entry"));
    EXPECT_EQ(s.GetEntryNames().size(), 2u);
    // Replacing an entry drops its dialog.
    s.AddEntry("Restart computer", nullptr);
    EXPECT_FALSE(s.GetEntryDialog("Restart computer"));
}

// Both ways of copying take over settings and entries but not the running state. The constructor
// leaves the trigger time at 0, while assignment keeps what the target had, here 7. Copies count
// as live schedulers, hence the three at the end.
TEST_F(ZntSchedulerRules, CopiesLeaveTriggerTimeAndBaseFlagAlone) {
    ZNTScheduler a;
    a.mInterval = 45;
    a.mDailyTimes = {1, 2};
    a.mTriggerTime = 99;
    a.mLeftBaseMinute = true;
    a.mPaused = false;
    a.AddEntry("Start Job", nullptr);
    ZNTScheduler b(a);
    EXPECT_EQ(b.mInterval, 45);
    EXPECT_EQ(b.mDailyTimes, a.mDailyTimes);
    EXPECT_FALSE(b.mPaused);
    EXPECT_EQ(b.mTriggerTime, 0u);
    EXPECT_FALSE(b.mLeftBaseMinute);
    ZNTScheduler c;
    c.mTriggerTime = 7;
    c = a;
    EXPECT_EQ(c.mTriggerTime, 7u);
    EXPECT_FALSE(c.mLeftBaseMinute);
    EXPECT_THAT(c.GetEntryNames(), ElementsAre("Start Job"));
    EXPECT_EQ(ZNTScheduler::LiveCount(), 3);
}

TEST_F(ZntSchedulerRules, OneIdleHandlerPollsEverySchedulerAndSkipsOnesDestroyedInTheRound) {
    ZNTApplication app;
    // The application must be in place before the schedulers are built, because they register
    // their shared idle handler with it. The inner block destroys them before the pointer is
    // cleared and the application goes away.
    gZNTApplication = &app;
    {
        auto first = std::make_unique<ZNTScheduler>();
        auto second = std::make_unique<ZNTScheduler>();
        auto third = std::make_unique<ZNTScheduler>();
        EXPECT_EQ(app.HandlerCount(ZNTEvIdle), 1u);
        std::vector<int> polled;
        first->AddEntry("e", [&] {
            polled.push_back(1);
            // Destroys a scheduler that the current round has not reached yet. The round must
            // notice that it is gone and still go on to the third, which gives 1, 3 and leaves two
            // alive.
            second.reset(); // a later scheduler leaves during the round
        });
        second->AddEntry("e", [&] { polled.push_back(2); });
        third->AddEntry("e", [&] { polled.push_back(3); });
        for (ZNTScheduler* s : {first.get(), second.get(), third.get()}) {
            s->mCurrentEntry = "e";
            s->mRunNow = true;
        }
        // Handlers registered after the schedulers' are never reached.
        app.RegisterEventHandler(ZNTEvIdle, [](int32_t, void*, void*) {
            ADD_FAILURE() << "a later idle handler was called";
            return true;
        }, nullptr);
        EXPECT_TRUE(ZNTApplication::DispatchEvent(&app, ZNTEvIdle, nullptr));
        EXPECT_THAT(polled, ElementsAre(1, 3));
        EXPECT_EQ(ZNTScheduler::LiveCount(), 2);
    }
    EXPECT_EQ(ZNTScheduler::LiveCount(), 0);
    gZNTApplication = nullptr;
}

// The log is compared as a whole, so the second Enable(true) must add nothing: a line is written
// when the state changes, not per call.
TEST_F(ZntSchedulerRules, EnableAndIntervalChangesAreLogged) {
    ZNTScheduler s;
    s.Enable(true);
    s.Enable(true);
    s.Start();
    s.SetInterval(15);
    s.Enable(false);
    EXPECT_THAT(zt::appLogEntries(), ElementsAre("ZNTScheduler: Enabled", "ZNTScheduler: Started",
                                                 "ZNTScheduler: Interval set to 15 minutes", "ZNTScheduler: Disabled"));
}

} // namespace
