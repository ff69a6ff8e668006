/*
 * Runs a scheduler's current entry when its interval, one of its daily times or its condition
 * comes due. The application's idle event calls PollAll, which polls each live scheduler; Poll
 * reads the clock, tries the three rules in turn and calls the entry's callback for the first one
 * due. The rules work on the clock fields that ReadLocalTime fills, so it has to run before a rule
 * is checked or rebased. Serialize and DeSerialize carry the settings as text in one fixed field
 * order.
 */
#include "ZNTScheduler.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "ZNTApplication.h"
#include "ZNTErrors.h"
#include "ZNTHex.h"
#include "ZNTLogFile.h"
#include "ZNTString.h"

namespace {

// The live schedulers in order of construction, each with its serial.
struct Live {
    ZNTScheduler* scheduler;
    // Tells a scheduler from a later one constructed at the same address after the first was
    // destroyed.
    uint64_t serial;
};

// A function-local static is built on first use, so a scheduler that is itself a global object can
// join before main runs.
std::vector<Live>& liveList() {
    static std::vector<Live> list;
    return list;
}

uint64_t& lastSerial() {
    static uint64_t serial = 0;
    return serial;
}

void logLine(int32_t level, const std::string& text) {
    ZNTLogFile* log = ZNTLogFile::GetLogFileSafe();
    if (log && log->IsActive() && log->IsReady())
        log->Write(level, "ZNTScheduler: " + text);
}

bool contains(const std::vector<int32_t>& list, int32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

constexpr char kHead[] = "scheduler_V1.0.002_";
constexpr char kEnd[] = "_scheduler_end";

// A count of numbers that the remaining text cannot hold fails at once
// instead of growing the list element by element.
bool consumeNumbers(std::string& text, std::vector<int32_t>& list) {
    int32_t count = 0;
    if (!ZNTConsumeHexInt(text, count))
        return false;
    // A count of zero or less is an empty list, not an error.
    if (count <= 0)
        return true;
    // Each number takes eight characters, so a count of 3 needs at least 24.
    if (text.size() / 8 < static_cast<size_t>(count))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t value = 0;
        if (!ZNTConsumeHexInt(text, value))
            return false;
        list.push_back(value);
    }
    return true;
}

} // namespace

// Counts from the start of Windows, so setting the clock does not stretch or shorten the time a
// trigger is held.
uint64_t ZNTGetSecondsSinceStart() { return GetTickCount64() / 1000; }

void ZNTScheduler::Join() {
    mSerial = ++lastSerial();
    liveList().push_back({this, mSerial});
}

ZNTScheduler::ZNTScheduler() {
    Join();
    // The application refuses a second registration of the same handler, so
    // only the first scheduler's registration counts; it is never removed.
    if (liveList().size() == 1 && gZNTApplication)
        gZNTApplication->RegisterEventHandler(ZNTEvIdle, &ZNTScheduler::PollAll, nullptr);
}

// The copy takes over settings and rule marks but joins the live list under a serial of its own. A
// copied mTriggered is measured from trigger time 0, so Poll drops it once Windows has been up
// longer than mDuration.
ZNTScheduler::ZNTScheduler(const ZNTScheduler& other) {
    *this = other;
    mTriggerTime = 0;
    mLeftBaseMinute = false;
    Join();
}

ZNTScheduler& ZNTScheduler::operator=(const ZNTScheduler& other) {
    if (this == &other)
        return *this;
    // These three belong to the target and survive the assignment; the serial has to go on
    // matching the target's record in the live list. A member added to the class must be added to
    // the list below by hand, or copies will miss it.
    uint64_t triggerTime = mTriggerTime;
    bool leftBase = mLeftBaseMinute;
    uint64_t serial = mSerial;
    mInterval = other.mInterval;
    mDailyTimes = other.mDailyTimes;
    mWeekDays = other.mWeekDays;
    mMonths = other.mMonths;
    mDates = other.mDates;
    mConditions = other.mConditions;
    mEveryDay = other.mEveryDay;
    mAllMonths = other.mAllMonths;
    mEnabled = other.mEnabled;
    mUseDates = other.mUseDates;
    mIntervalOn = other.mIntervalOn;
    mPaused = other.mPaused;
    mRunNow = other.mRunNow;
    mTriggered = other.mTriggered;
    mIntervalBase = other.mIntervalBase;
    mIntervalBaseUtc = other.mIntervalBaseUtc;
    mDailySeenDate = other.mDailySeenDate;
    mDailySeenMinute = other.mDailySeenMinute;
    mDailySeenUtc = other.mDailySeenUtc;
    mNowUtcMinute = other.mNowUtcMinute;
    mDailyFired = other.mDailyFired;
    mTriggeredOnce = other.mTriggeredOnce;
    mDuration = other.mDuration;
    mReserved = other.mReserved;
    mYear = other.mYear;
    mMonth = other.mMonth;
    mWeekDay = other.mWeekDay;
    mDay = other.mDay;
    mHour = other.mHour;
    mMinute = other.mMinute;
    mEntries = other.mEntries;
    mCurrentEntry = other.mCurrentEntry;
    mTriggerTime = triggerTime;
    mLeftBaseMinute = leftBase;
    mSerial = serial;
    return *this;
}

ZNTScheduler::~ZNTScheduler() {
    auto& list = liveList();
    // Leaving the list is what makes a PollAll round already under way skip this scheduler.
    list.erase(std::remove_if(list.begin(), list.end(), [this](const Live& l) { return l.scheduler == this; }),
               list.end());
}

int32_t ZNTScheduler::LiveCount() { return static_cast<int32_t>(liveList().size()); }

void ZNTScheduler::CallCurrentEntry() {
    // A name without an entry, such as one loaded from text but not added yet, does nothing.
    auto it = mEntries.find(mCurrentEntry);
    if (it == mEntries.end() || !it->second.mCallback)
        return;
    // A copy: the callback may replace its own entry.
    Callback callback = it->second.mCallback;
    callback();
}

void ZNTScheduler::Poll() {
    // A requested run goes ahead even when the scheduler is disabled or paused, and does not count
    // as a trigger. The flag is cleared before the call so that a poll made during the callback
    // does not run the entry again.
    if (mRunNow) {
        mRunNow = false;
        CallCurrentEntry();
        return;
    }
    uint64_t now = ZNTGetSecondsSinceStart();
    // Stands before the enabled test, so the flag also expires while the scheduler is off or
    // paused. Triggered at second 100 with a duration of 60, it holds through 160 and falls at
    // 161.
    if (mTriggered && static_cast<int64_t>(mTriggerTime) + mDuration < static_cast<int64_t>(now))
        mTriggered = false;
    if (!mEnabled || mPaused)
        return;
    ReadLocalTime();
    // The first due rule ends the search. If the interval and a daily time fall in the same
    // minute, the interval fires now; CheckDaily was not asked, its mark has not moved, and the
    // daily time fires at the next poll.
    bool due = CheckInterval();
    if (!due)
        due = CheckDaily();
    if (!due)
        due = CheckCondition();
    if (!due)
        return;
    // Set before the call, so the callback already finds HasTriggered true.
    mTriggeredOnce = true;
    mTriggered = true;
    mTriggerTime = now;
    // Has to stay last: the callback may destroy this scheduler, and no member may be used after
    // that.
    CallCurrentEntry();
}

bool ZNTScheduler::PollAll(int32_t, void*, void*) {
    // A callback may create or destroy schedulers: walk a snapshot and skip
    // any that left the list meanwhile.
    std::vector<Live> round = liveList();
    for (const Live& l : round) {
        // Looked up afresh for each scheduler, as the callback run just before may have changed
        // the list. Schedulers created during the round wait for the next one.
        const auto& live = liveList();
        bool present = std::any_of(live.begin(), live.end(), [&](const Live& x) {
            return x.scheduler == l.scheduler && x.serial == l.serial;
        });
        if (present)
            l.scheduler->Poll();
    }
    return true;
}

// With a duration of 0 the trigger is answered once and cleared by the reading. Otherwise the
// answer stays true until Poll sees that the duration has passed.
bool ZNTScheduler::HasTriggered() {
    if (!mTriggered)
        return false;
    if (mDuration == 0)
        mTriggered = false;
    return true;
}

void ZNTScheduler::Start() {
    if (mEnabled)
        logLine(ZNTLogFile::Debug, "Started");
    // The rebasing uses the fields read here. It drops interval minutes and daily times that
    // passed before the start; mEnabled stays as it is.
    ReadLocalTime();
    RebaseInterval();
    RebaseDaily();
    mPaused = false;
}

void ZNTScheduler::Enable(bool on) {
    if (on != mEnabled)
        logLine(ZNTLogFile::Always, on ? "Enabled" : "Disabled");
    // Times that passed while the scheduler was off are not due.
    if (on) {
        // Done even if the scheduler was already on, so enabling it again restarts the interval
        // count.
        ReadLocalTime();
        RebaseInterval();
        RebaseDaily();
    }
    mEnabled = on;
}

void ZNTScheduler::SetInterval(int32_t minutes) {
    logLine(ZNTLogFile::Debug, "Interval set to " + ZNTString::FromLong(minutes) + " minutes");
    // Stored as given; CheckInterval brings it into range. The count starts again from the present
    // minute.
    mInterval = minutes;
    ReadLocalTime();
    RebaseInterval();
}

void ZNTScheduler::RebaseInterval() {
    mIntervalBase = CurrentMinute();
    mIntervalBaseUtc = mNowUtcMinute;
}

void ZNTScheduler::RebaseDaily() {
    mDailySeenDate = CurrentDate();
    // Until the daily rule has fired, the mark is set one minute back so that the current minute
    // can still be due: at 9:05, minute 545, it becomes 544 and a listed 545 fires. After a firing
    // it is the current minute, which then cannot fire twice.
    mDailySeenMinute = CurrentMinute() - (mDailyFired ? 0 : 1);
    mDailySeenUtc = mNowUtcMinute;
}

// Resets the rules but keeps the duration, the entries, the current entry and the mDailyFired
// latch.
void ZNTScheduler::ResetTimes() {
    ReadLocalTime();
    RebaseInterval();
    RebaseDaily();
    mInterval = 2;
    mEveryDay = false;
    mAllMonths = false;
    mEnabled = false;
    mUseDates = false;
    mIntervalOn = false;
    mDailyTimes.clear();
    mWeekDays.clear();
    mMonths.clear();
    mDates.clear();
    mConditions.clear();
}

void ZNTScheduler::ReadLocalTime() {
    // One reading of the clock gives both the elapsed-time count and the
    // local labels, so they always agree.
    FILETIME utc = {}, local = {};
    SYSTEMTIME t = {};
    GetSystemTimeAsFileTime(&utc);
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t))
        GetLocalTime(&t);
    uint64_t ticks = (static_cast<uint64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
    // A FILETIME counts units of 100 nanoseconds, 600,000,000 to the minute.
    mNowUtcMinute = static_cast<int64_t>(ticks / 600000000ull);
    mYear = t.wYear;
    mMonth = t.wMonth;
    // SYSTEMTIME numbers Sunday as 0. The stored weekdays run from 1 for Sunday to 7 for Saturday,
    // as the dialog writes them.
    mWeekDay = t.wDayOfWeek + 1;
    mDay = t.wDay;
    mHour = t.wHour;
    mMinute = t.wMinute;
}

void ZNTScheduler::AddEntry(const std::string& name, Callback callback) {
    // Replaces an entry of the same name whole, with its dialog, so SetEntryDialog has to be
    // called after this.
    mEntries[name] = Entry{std::move(callback), nullptr};
}

void ZNTScheduler::SetEntryDialog(const std::string& name, DialogProc dialog) {
    auto it = mEntries.find(name);
    if (it == mEntries.end()) {
        ZNTReportInternalError(nullptr, "There is no such entry", __FILE__, __LINE__);
        return;
    }
    it->second.mDialogProc = std::move(dialog);
}

ZNTScheduler::DialogProc ZNTScheduler::GetEntryDialog(const std::string& name) const {
    auto it = mEntries.find(name);
    return it == mEntries.end() ? DialogProc() : it->second.mDialogProc;
}

std::vector<std::string> ZNTScheduler::GetEntryNames() const {
    std::vector<std::string> names;
    for (const auto& e : mEntries)
        names.push_back(e.first);
    return names;
}

std::string ZNTScheduler::GetDate(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= mDates.size())
        return std::string();
    return mDates[static_cast<size_t>(index)];
}

bool ZNTScheduler::CheckInterval() {
    if (!mIntervalOn)
        return false;
    // Corrects the member itself, since DeSerialize accepts any number: a loaded 0 becomes 2.
    mInterval = std::clamp(mInterval, 2, 1440);
    // Elapsed minutes, not clock labels: an hour skipped or repeated by a
    // daylight-saving change is neither lost nor counted twice.
    int64_t d = mNowUtcMinute - mIntervalBaseUtc;
    if (d < 0) { // the clock was set back: count from here
        RebaseInterval();
        return false;
    }
    if (d >= 2)
        mLeftBaseMinute = true;
    // A due minute that no poll saw (the host busy, the machine asleep) fires
    // at the next poll, once however many were missed, and the interval
    // counts from there.
    if (d < mInterval)
        return false;
    mLeftBaseMinute = false;
    // With an interval of 30 and base minute 1000, a poll at 1095 fires once and moves the base to
    // 1095; the next firing is due at 1125.
    RebaseInterval();
    logLine(ZNTLogFile::Always, "Interval has triggered");
    return true;
}

bool ZNTScheduler::CheckDaily() {
    const int32_t today = CurrentDate();
    const int32_t minute = CurrentMinute();
    // Listed times after `after` and up to now are due, today's only: a time
    // missed while no poll came is caught up on its own day.
    int32_t after = -1;
    bool rearm = false;
    // On a later date than the mark, after stays -1 and the whole day so far is open: a first poll
    // at 8:00 catches up a listed 7:00, but not one missed at 23:50 the day before.
    if (mDailySeenDate == today) {
        after = mDailySeenMinute; // also through a repeated hour: nothing fires twice
    } else if (mDailySeenDate > today) {
        // The UTC count tells the two cases apart: it goes on growing when daylight saving repeats
        // an hour, but falls when the clock is set back.
        if (mNowUtcMinute >= mDailySeenUtc) {
            after = INT32_MAX; // an hour repeated across midnight: wait until the labels pass the mark
        } else {
            after = minute; // the clock was set back to an earlier day: due from the next minute on
            rearm = true;
        }
    }
    mDailySeenUtc = mNowUtcMinute;
    const bool newMinute = minute > after;
    // While an hour repeats across midnight neither holds, so the mark keeps the later date until
    // the local date reaches it again.
    if (newMinute || rearm) {
        mDailySeenDate = today;
        mDailySeenMinute = minute;
    }
    bool pass = newMinute && !mDailyTimes.empty();
    if (pass) {
        char date[16];
        std::snprintf(date, sizeof date, "%04d%02d%02d", static_cast<int>(mYear), static_cast<int>(mMonth),
                      static_cast<int>(mDay));
        bool day = mEveryDay || (contains(mMonths, mMonth) && contains(mWeekDays, mWeekDay)) ||
                   std::find(mDates.begin(), mDates.end(), std::string(date)) != mDates.end();
        // With the mark at 540 and the time at 545, the listed times 541 to 545 are due, and
        // several of them make one firing.
        pass = day && std::any_of(mDailyTimes.begin(), mDailyTimes.end(),
                                  [&](int32_t t) { return t > after && t <= minute; });
    }
    if (!pass) {
        // The latch covers the minute in which the rule fired.
        if (newMinute)
            mDailyFired = false;
        return false;
    }
    // RebaseDaily reads this latch, so enabling the scheduler again within the same minute does
    // not repeat the firing.
    mDailyFired = true;
    logLine(ZNTLogFile::Always, "Daily has triggered");
    return true;
}

bool ZNTScheduler::CheckCondition() {
    bool result = false;
    for (int32_t code : mConditions) {
        if (code == 1) {
            MEMORYSTATUSEX status = {};
            // The call fails unless the structure's size is set first.
            status.dwLength = sizeof status;
            if (GlobalMemoryStatusEx(&status)) {
                // floor(2 x total / 10) without overflowing 64 bits.
                uint64_t total = status.ullTotalPageFile;
                // Due when less than a fifth of the commit limit is available. For a total of 1009
                // this gives 100 * 2 + 18 / 10 = 201, the floor of 201.8.
                uint64_t limit = total / 10 * 2 + total % 10 * 2 / 10;
                result = status.ullAvailPageFile < limit;
            }
        } else {
            ZNTReportInternalError(nullptr, "Unknown scheduler condition", __FILE__, __LINE__);
        }
    }
    if (result)
        logLine(ZNTLogFile::Always, "Condition has triggered");
    return result;
}

// The field order is the format: DeSerialize reads the same sequence, so a change here needs its
// counterpart there. Pause, trigger state and rule marks are not written, and of the entries only
// the current name is; the callbacks have to be added by code.
bool ZNTScheduler::Serialize(std::string& out) const {
    out += kHead;
    ZNTSerializeHexInt(mInterval, out);
    ZNTSerializeHexFlag(mEveryDay, out);
    ZNTSerializeHexFlag(mDailyFired, out);
    ZNTSerializeHexFlag(mEnabled, out);
    ZNTSerializeHexFlag(mUseDates, out);
    ZNTSerializeHexFlag(mIntervalOn, out);
    ZNTSerializeHexFlag(mAllMonths, out);
    for (const std::vector<int32_t>* list : {&mDailyTimes, &mWeekDays, &mMonths}) {
        ZNTSerializeHexInt(static_cast<int32_t>(list->size()), out);
        for (int32_t v : *list)
            ZNTSerializeHexInt(v, out);
    }
    ZNTSerializeHexInt(static_cast<int32_t>(mDates.size()), out);
    // Dates carry no length of their own. Each must be exactly eight characters, or the reader
    // takes all later fields from the wrong place.
    for (const std::string& d : mDates)
        out += d;
    ZNTSerializeHexInt(static_cast<int32_t>(mConditions.size()), out);
    for (int32_t v : mConditions)
        ZNTSerializeHexInt(v, out);
    ZNTSerializeCountedText(mCurrentEntry, out);
    ZNTSerializeHexFlag(mReserved, out);
    ZNTSerializeHexInt(mDuration, out);
    out += kEnd;
    return true;
}

bool ZNTScheduler::DeSerialize(std::string& text) {
    // Clears the lists first, as the reading below appends to them. On a false answer the fields
    // read so far stay set and their characters are gone from the text, so neither is usable as a
    // whole.
    ResetTimes();
    if (!ZNTString::ConsumePrefix(text, kHead))
        return false;
    if (!ZNTConsumeHexInt(text, mInterval) || !ZNTConsumeHexFlag(text, mEveryDay) ||
        !ZNTConsumeHexFlag(text, mDailyFired) || !ZNTConsumeHexFlag(text, mEnabled) ||
        !ZNTConsumeHexFlag(text, mUseDates) || !ZNTConsumeHexFlag(text, mIntervalOn) ||
        !ZNTConsumeHexFlag(text, mAllMonths))
        return false;
    if (!consumeNumbers(text, mDailyTimes) || !consumeNumbers(text, mWeekDays) || !consumeNumbers(text, mMonths))
        return false;
    int32_t count = 0;
    if (!ZNTConsumeHexInt(text, count))
        return false;
    if (count > 0) {
        // Every date needs its eight characters.
        if (text.size() / 8 < static_cast<size_t>(count))
            return false;
        for (int32_t i = 0; i < count; ++i) {
            mDates.push_back(text.substr(0, 8));
            text.erase(0, 8);
        }
    }
    if (!consumeNumbers(text, mConditions))
        return false;
    if (!ZNTConsumeCountedText(text, mCurrentEntry))
        return false;
    if (!ZNTConsumeHexFlag(text, mReserved) || !ZNTConsumeHexInt(text, mDuration))
        return false;
    // Finding the end mark here shows that the counts and lengths led to the right place. Text
    // after it is left for the caller.
    return ZNTString::ConsumePrefix(text, kEnd);
}
