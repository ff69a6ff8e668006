#pragma once
// The modal dialog that edits one scheduler in place (template 30250): the
// interval, daily times, days, dates, the page-file condition, the duration,
// the enabled switch and the entry run on a trigger. Only an accepted OK
// writes to the scheduler; the entry button runs that entry's own dialog.
#include <cstdint>
#include <string>
#include <vector>

#include "ZNTDialog.h"
#include "ZNTScheduler.h"

// The leading decimal integer of a text (leading blanks, one sign, digits up
// to the first other character; 0 without digits), read in 64 bits. A value
// beyond them sets *overflow and answers the saturated value.
int64_t ZNTLeadingInteger(const std::string& text, bool* overflow = nullptr);

class ZNTScheduleDialog : public ZNTDialog {
public:
    static constexpr int32_t kTemplateID = 30250;
    enum : int32_t {
        kHours = 3, kMinutes = 4, kAddTime = 5, kTimes = 6, kEveryDay = 7, kInterval = 8, kPageFile = 9,
        kMonday = 10, kSunday = 16, kJanuary = 17, kDecember = 28, kDate = 29, kAddDate = 30, kDates = 31,
        kEntries = 32, kAllMonths = 33, kUseDates = 34, kIntervalOn = 35, kRemoveTime = 36, kRemoveDate = 37,
        kEntryDialog = 38, kEnabled = 39, kDurationHours = 40, kDurationMinutes = 41, kDurationSeconds = 42
    };

    explicit ZNTScheduleDialog(ZNTScheduler* scheduler);
    ~ZNTScheduleDialog() override;

    bool OnInit() override;
    bool CanOK() override;
    void OnItemHit(const ZNTEvent& event) override;
    void UpdateEnabling() override;

    // " 9 :  5" for 9:05.
    static std::string FormatTime(int32_t minutes);

    ZNTScheduler* mScheduler;
    std::vector<int32_t> mTimes;

private:
    bool IsChecked(int32_t item);
    void SetChecked(int32_t item, bool on);
    std::string Text(int32_t item);
    void Enable(int32_t item, bool on);
    void ShowTimes();
};
