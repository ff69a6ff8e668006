/*
 * Loads a scheduler's settings into the dialog's controls and writes them back when OK is
 * accepted. Daily times are edited in the working copy mTimes, while dates live only as text in
 * their list box until OK parses them. CanOK makes its checks before it touches the scheduler,
 * then resets it and fills it again from the controls. UpdateEnabling greys out what the current
 * check marks make irrelevant, without changing those marks.
 */
#include "ZNTScheduleDialog.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "ZNTAlert.h"
#include "ZNTDateTime.h"
#include "ZNTString.h"

int64_t ZNTLeadingInteger(const std::string& text, bool* overflow) {
    if (overflow)
        *overflow = false;
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int digit = text[at] - '0';
        // Tested before the multiplication, so value * 10 + digit cannot overflow. After
        // 922337203685477580 a further 7 still fits, as it gives exactly INT64_MAX, but an 8
        // lowers the limit to 922337203685477579 and is reported as overflow.
        if (value > (INT64_MAX - digit) / 10) {
            if (overflow)
                *overflow = true;
            return negative ? INT64_MIN : INT64_MAX;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

namespace {

bool fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Weekday value of the boxes 10 (Monday) to 16 (Sunday).
int32_t weekDayOfBox(int32_t box) { return box == ZNTScheduleDialog::kSunday ? 1 : box - ZNTScheduleDialog::kMonday + 2; }

} // namespace

ZNTScheduleDialog::ZNTScheduleDialog(ZNTScheduler* scheduler) : ZNTDialog(kTemplateID, 5), mScheduler(scheduler) {
    for (int32_t button : {kAddTime, kAddDate, kRemoveTime, kRemoveDate, kEntryDialog})
        AddButton(button);
    for (int32_t edit : {kHours, kMinutes, kInterval, kDate, kDurationHours, kDurationMinutes, kDurationSeconds})
        AddEditText(edit);
    AddListBox(kTimes, nullptr, 0);
    AddListBox(kDates, nullptr, 0);
    AddPopUpList(kEntries, nullptr, 0);
    AddCheckBox(kEveryDay);
    // Relies on the item numbers 9 to 28 being contiguous: the page-file box, the seven weekdays,
    // then the twelve months. A control of another kind numbered in between would be added as a
    // check box.
    for (int32_t box = kPageFile; box <= kDecember; ++box)
        AddCheckBox(box);
    for (int32_t box : {kAllMonths, kUseDates, kIntervalOn, kEnabled})
        AddCheckBox(box);
}

ZNTScheduleDialog::~ZNTScheduleDialog() = default;

// Takes minutes after midnight: 545 gives 9 and 5, padded with blanks to two places and not with
// zeros.
std::string ZNTScheduleDialog::FormatTime(int32_t minutes) {
    char text[32];
    std::snprintf(text, sizeof text, "%2d : %2d", int(minutes / 60), int(minutes % 60));
    return text;
}

// A missing box reads as not checked.
bool ZNTScheduleDialog::IsChecked(int32_t item) {
    ZNTCheckBox* box = GetCheckBox(item);
    return box && box->IsChecked();
}

void ZNTScheduleDialog::SetChecked(int32_t item, bool on) {
    if (ZNTCheckBox* box = GetCheckBox(item))
        box->SetChecked(on);
}

// A missing field reads as empty text, which CanOK refuses for the interval and for each part of
// the duration.
std::string ZNTScheduleDialog::Text(int32_t item) {
    ZNTEditText* edit = GetEditText(item);
    return edit ? edit->GetText() : std::string();
}

void ZNTScheduleDialog::Enable(int32_t item, bool on) {
    if (ZNTCoreControl* c = FindControl(item))
        c->Enable(on);
}

// Keeps the lines in the order of mTimes, because the remove button uses the selected line number
// as an index into mTimes.
void ZNTScheduleDialog::ShowTimes() {
    std::vector<std::string> lines;
    for (int32_t t : mTimes)
        lines.push_back(FormatTime(t));
    if (ZNTListBox* list = GetListBox(kTimes))
        list->SetLines(lines);
}

bool ZNTScheduleDialog::OnInit() {
    if (!mScheduler)
        return true;
    const ZNTScheduler& s = *mScheduler;
    if (ZNTEditText* e = GetEditText(kInterval))
        e->SetText(ZNTString::FromLong(s.mInterval));
    // Splits the seconds into the three fields that CanOK joins again: 3725 shows as 1, 2 and 5.
    const int32_t d = s.mDuration;
    if (ZNTEditText* e = GetEditText(kDurationHours))
        e->SetText(ZNTString::FromLong(d / 3600));
    if (ZNTEditText* e = GetEditText(kDurationMinutes))
        e->SetText(ZNTString::FromLong((d % 3600) / 60));
    if (ZNTEditText* e = GetEditText(kDurationSeconds))
        e->SetText(ZNTString::FromLong(d % 60));
    // Adding and removing times changes this copy; the scheduler's own list is replaced only in
    // CanOK.
    mTimes = s.mDailyTimes;
    ShowTimes();
    std::vector<std::string> dates;
    const ZNTDate date;
    // The list shows the formatted form of each date, so CanOK has to parse the lines back into
    // stored values.
    for (const std::string& value : s.mDates) {
        std::string shown;
        date.Format(value, shown);
        dates.push_back(shown);
    }
    if (ZNTListBox* list = GetListBox(kDates))
        list->SetLines(dates);
    // Code 1 is the page-file condition, the one code that the scheduler's CheckCondition knows.
    SetChecked(kPageFile, std::find(s.mConditions.begin(), s.mConditions.end(), 1) != s.mConditions.end());
    for (int32_t box = kMonday; box <= kSunday; ++box)
        if (std::find(s.mWeekDays.begin(), s.mWeekDays.end(), weekDayOfBox(box)) != s.mWeekDays.end())
            SetChecked(box, true);
    // A month outside 1 to 12 would address a control that is not a month box: 13 would give item
    // 29, the date field.
    for (int32_t month : s.mMonths)
        if (month >= 1 && month <= 12)
            SetChecked(kJanuary + month - 1, true);
    SetChecked(kAllMonths, s.mAllMonths);
    SetChecked(kEveryDay, s.mEveryDay);
    SetChecked(kUseDates, s.mUseDates);
    SetChecked(kIntervalOn, s.mIntervalOn);
    SetChecked(kEnabled, s.mEnabled);
    if (ZNTPopUpList* entries = GetPopUpList(kEntries)) {
        const std::vector<std::string> names = s.GetEntryNames();
        entries->SetLines(names);
        if (!s.mCurrentEntry.empty())
            entries->SelectLine(s.mCurrentEntry);
        else if (!names.empty() && !names.front().empty())
            entries->Select(0, true, true);
    }
    return true;
}

// Every day overrides weekdays, months and dates, and all months overrides the single month boxes.
// Only the enabling changes here: CanOK still stores the marks of greyed boxes, so they are back
// when the dialog is next opened.
void ZNTScheduleDialog::UpdateEnabling() {
    ZNTDialog::UpdateEnabling();
    const bool everyDay = IsChecked(kEveryDay);
    for (int32_t box = kMonday; box <= kSunday; ++box)
        Enable(box, !everyDay);
    Enable(kAllMonths, !everyDay);
    const bool months = !everyDay && !IsChecked(kAllMonths);
    for (int32_t box = kJanuary; box <= kDecember; ++box)
        Enable(box, months);
    const bool dates = !everyDay && IsChecked(kUseDates);
    for (int32_t item : {kDate, kDates, kAddDate, kRemoveDate})
        Enable(item, dates);
    Enable(kInterval, IsChecked(kIntervalOn));
    Enable(kEntries, IsChecked(kEnabled));
    // The button needs a selected entry for which a dialog was set; GetEntryDialog answers an
    // empty function otherwise.
    bool entryDialog = false;
    if (ZNTPopUpList* entries = GetPopUpList(kEntries); entries && mScheduler && entries->GetFirstSelected() >= 0)
        entryDialog = static_cast<bool>(mScheduler->GetEntryDialog(entries->GetSelectedLine()));
    Enable(kEntryDialog, entryDialog);
}

void ZNTScheduleDialog::OnItemHit(const ZNTEvent& event) {
    switch (event.Item.GetID()) {
    case kAddTime: {
        // Text without leading digits reads as 0, so empty hours with 30 minutes add the time
        // 0:30.
        const int64_t hours = ZNTLeadingInteger(Text(kHours));
        const int64_t minutes = ZNTLeadingInteger(Text(kMinutes));
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) {
            ZNTAlert(std::string("Wrong time format"), ZNTAlertPlain);
            return;
        }
        // Stored as minutes after midnight, from 0 to 1439 for 23:59. The time goes to the end,
        // unsorted, and a duplicate is kept.
        mTimes.push_back(int32_t(hours * 60 + minutes));
        ShowTimes();
        return;
    }
    case kAddDate: {
        const std::string typed = Text(kDate);
        std::string value;
        // The parsed value serves only as a check. The list keeps the text as typed, and CanOK
        // parses it again.
        if (!ZNTDate().Parse(typed, value)) {
            ZNTAlert(std::string("Wrong date format"), ZNTAlertPlain);
            return;
        }
        if (ZNTListBox* list = GetListBox(kDates))
            list->InsertLine(typed, -1);
        return;
    }
    case kRemoveTime: {
        ZNTListBox* list = GetListBox(kTimes);
        const int32_t line = list ? list->GetFirstSelected() : -1;
        if (line >= 0 && size_t(line) < mTimes.size()) {
            mTimes.erase(mTimes.begin() + line);
            ShowTimes();
        }
        return;
    }
    case kRemoveDate: {
        ZNTListBox* list = GetListBox(kDates);
        const int32_t line = list ? list->GetFirstSelected() : -1;
        if (line >= 0)
            list->DeleteLine(line);
        return;
    }
    case kEntryDialog: {
        ZNTPopUpList* entries = GetPopUpList(kEntries);
        if (!entries || !mScheduler || entries->GetFirstSelected() < 0)
            return;
        if (ZNTScheduler::DialogProc dialog = mScheduler->GetEntryDialog(entries->GetSelectedLine()))
            dialog();
        return;
    }
    default: return;
    }
}

// Returning false refuses the OK. Both checks with their alerts come before ResetTimes, so a
// refused input leaves the scheduler as it was.
bool ZNTScheduleDialog::CanOK() {
    if (!mScheduler)
        return true;
    // An empty field reads as 0 and fails the lower bound. The scheduler clamps to the same range,
    // 2 to 1440, when it checks the interval.
    const int64_t interval = ZNTLeadingInteger(Text(kInterval));
    if (interval < 2 || interval > 1440) {
        ZNTAlert(std::string("Interval must be between 2 and 1440 minutes"), ZNTAlertPlain);
        return false;
    }
    // "0" or a number other than 0: "00" and an empty text are refused. The
    // sum is formed in 64 bits and must fit the 32-bit duration.
    int64_t part[3] = {};
    bool valid = true;
    const int32_t fields[3] = {kDurationHours, kDurationMinutes, kDurationSeconds};
    for (int i = 0; i < 3; ++i) {
        const std::string t = Text(fields[i]);
        bool overflow = false;
        part[i] = ZNTLeadingInteger(t, &overflow);
        if (overflow || !fits32(part[i]) || (t != "0" && part[i] == 0))
            valid = false;
    }
    int64_t duration = 0;
    if (valid) {
        // Each part fits 32 bits by now, so the sum cannot overflow 64. 1 hour, 2 minutes and 5
        // seconds give (60 + 2) * 60 + 5 = 3725.
        duration = (part[0] * 60 + part[1]) * 60 + part[2];
        valid = fits32(duration);
    }
    if (!valid) {
        ZNTAlert(std::string("The duration is not valid"), ZNTAlertPlain);
        return false;
    }

    ZNTScheduler& s = *mScheduler;
    // Must come before the writes below: it empties the lists and clears the switches, which is
    // why only checked boxes need handling from here on. The duration and the current entry are
    // not reset by it and are set explicitly.
    s.ResetTimes();
    s.mDuration = int32_t(duration);
    s.SetInterval(int32_t(interval));
    s.mDailyTimes = mTimes;
    if (ZNTListBox* list = GetListBox(kDates)) {
        const ZNTDate date;
        for (const std::string& line : list->GetLines()) {
            std::string value;
            if (date.Parse(line, value))
                s.AddDate(value);
        }
    }
    for (int32_t box = kMonday; box <= kSunday; ++box)
        if (IsChecked(box))
            s.mWeekDays.push_back(weekDayOfBox(box));
    for (int32_t box = kJanuary; box <= kDecember; ++box)
        if (IsChecked(box))
            s.mMonths.push_back(box - kJanuary + 1);
    if (IsChecked(kPageFile))
        s.mConditions.push_back(1);
    // ResetTimes has just switched the scheduler off, so Enable sees a change and logs it at each
    // accepted OK with this box checked.
    if (IsChecked(kEnabled))
        s.Enable(true);
    if (IsChecked(kAllMonths))
        s.mAllMonths = true;
    if (IsChecked(kUseDates))
        s.mUseDates = true;
    if (IsChecked(kIntervalOn))
        s.mIntervalOn = true;
    if (IsChecked(kEveryDay))
        s.mEveryDay = true;
    // Without a selection the name becomes empty.
    if (ZNTPopUpList* entries = GetPopUpList(kEntries))
        s.mCurrentEntry = entries->GetFirstSelected() >= 0 ? entries->GetSelectedLine() : std::string();
    return true;
}
