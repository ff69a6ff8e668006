#pragma once
// A scheduler decides from the local wall clock, chosen days and a memory
// condition when something is due: it raises a latch its owner polls and
// calls the callback of its current entry. Every scheduler of the process is
// polled from one shared handler of the application's idle event, so the
// resolution is one minute and a rule is only seen while the host is idle.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Whole seconds since system start, from the 64-bit tick count (no wrap).
uint64_t ZNTGetSecondsSinceStart();

class ZNTScheduler {
public:
    typedef std::function<void()> Callback;
    typedef std::function<void()> DialogProc;

    struct Entry {
        Callback mCallback;
        DialogProc mDialogProc;
    };

    ZNTScheduler();
    // Copies everything but the trigger time and the left-base flag.
    ZNTScheduler(const ZNTScheduler& other);
    ZNTScheduler& operator=(const ZNTScheduler& other);
    ~ZNTScheduler();

    // One idle step of this scheduler.
    void Poll();
    // The idle handler shared by all schedulers; always answers true.
    static bool PollAll(int32_t event, void* data, void* parameter);
    bool HasTriggered();

    void Start();
    void Enable(bool on);
    void SetInterval(int32_t minutes);
    void ResetTimes();
    void ReadLocalTime();

    void AddEntry(const std::string& name, Callback callback);
    void SetEntryDialog(const std::string& name, DialogProc dialog);
    DialogProc GetEntryDialog(const std::string& name) const;
    std::vector<std::string> GetEntryNames() const;
    void AddDate(const std::string& date) { mDates.push_back(date); }
    std::string GetDate(int32_t index) const;
    std::string GetCurrentEntry() const { return mCurrentEntry; }

    bool CheckInterval();
    bool CheckDaily();
    bool CheckCondition();

    // The scheduler block.
    bool Serialize(std::string& out) const;
    bool DeSerialize(std::string& text);

    // Live schedulers (for tests and the restart service).
    static int32_t LiveCount();

    int32_t mInterval = 2;
    std::vector<int32_t> mDailyTimes;
    std::vector<int32_t> mWeekDays;
    std::vector<int32_t> mMonths;
    std::vector<std::string> mDates;
    std::vector<int32_t> mConditions;
    bool mEveryDay = false;
    bool mAllMonths = false;
    bool mEnabled = false;
    bool mUseDates = false;
    bool mIntervalOn = false;
    bool mPaused = true;
    bool mRunNow = false;
    bool mTriggered = false;
    int32_t mIntervalBase = 0;
    bool mDailyFired = false;
    bool mTriggeredOnce = false;
    bool mLeftBaseMinute = false;
    int32_t mDuration = 0;
    bool mReserved = true;
    int32_t mYear = 0;
    int32_t mMonth = 0;
    int32_t mWeekDay = 0;
    int32_t mDay = 0;
    int32_t mHour = 0;
    int32_t mMinute = 0;
    // Seconds since start of the last trigger; 64-bit so the latch survives
    // the 32-bit tick wrap.
    uint64_t mTriggerTime = 0;
    std::map<std::string, Entry> mEntries;
    std::string mCurrentEntry;

private:
    void Join();
    void CallCurrentEntry();
    int32_t CurrentMinute() const { return mHour * 60 + mMinute; }
    int32_t CurrentDate() const { return mYear * 10000 + mMonth * 100 + mDay; }
    // The interval counts from the current minute again.
    void RebaseInterval();
    // Daily times from the current minute on are due; with mDailyFired (the
    // rule fired in its last minute, also as read from a stored block) the
    // current minute counts as seen, so a host restarted within the minute
    // of its restart does not restart again.
    void RebaseDaily();

    // In memory only, the stored block stays as it is. The interval counts
    // elapsed minutes of the system clock, so a daylight-saving change moves
    // its firings by the clock; daily times are clock times of the local
    // day, seen up to the last minute a poll has looked at, so a time in the
    // skipped hour fires once after the gap and one in the repeated hour once.
    int64_t mNowUtcMinute = 0;       // minutes since 1601 of the last clock reading
    int64_t mIntervalBaseUtc = 0;    // the same for mIntervalBase
    int32_t mDailySeenDate = 0;      // local date (YYYYMMDD) and minute of the day up to which
    int32_t mDailySeenMinute = -1;   // the daily times have been looked at
    int64_t mDailySeenUtc = 0;       // the clock then, to tell a clock set back from a repeated hour

    uint64_t mSerial = 0; // tells a scheduler apart from a later one at the same address
};
