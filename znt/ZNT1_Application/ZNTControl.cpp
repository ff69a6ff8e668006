/*
 * Implements the dialog controls as portable objects, each paired with a native peer that does the
 * window work. The base class reaches the peer through the virtual GetNativeControl, so shared
 * operations are written once. Values travel through a ZNTVarBinder: ValueToControl shows the
 * bound value and ControlToValue stores the user's input back. Events go to HandleEvent, which
 * answers true when the control has dealt with them. Radio groups find their buttons through the
 * dialog, and lists build on a few native line operations.
 */
#include "ZNTControl.h"

#include <algorithm>

#include "ZNTDialog.h"
#include "ZNTErrors.h"
#include "ZNTString.h"
#include "ZNTVarBinder.h"
#include "ZNT_Native_Control.h"
#include "ZNT_Native_Dialog.h"

// ---- ZNTCoreControl ----------------------------------------------------------------

ZNTCoreControl::ZNTCoreControl(ZNTCtlParent* parent, ZNTControlID id) : mID(id.GetID()), mParent(parent) {}

// Copies id, parent and user data. The peer is not shared: each derived copy constructor makes a
// new one bound to the copy, because every control deletes its own peer.
ZNTCoreControl::ZNTCoreControl(const ZNTCoreControl& other)
    : ZNTAutoBase(), mID(other.mID.GetID()), mParent(other.mParent), mUserData(other.mUserData) {}

ZNTDialog* ZNTCoreControl::GetDialog() const { return mParent ? mParent->GetDialog() : nullptr; }

std::string ZNTCoreControl::GetText() { return GetNativeControl()->GetText(); }
void ZNTCoreControl::GetRect(RECT& rect) { GetNativeControl()->GetRect(rect); }

// Asking a control without a state is reported as an error; classes that have one override this.
bool ZNTCoreControl::GetState() {
    ZNT_REPORT("Control has no State", mID.GetID(), nullptr);
    return false;
}

void ZNTCoreControl::Create(const RECT& rect, const ZNTControlID* id) { GetNativeControl()->Create(rect, id); }
RECT ZNTCoreControl::CalcSize(int32_t, int32_t) { return GetNativeControl()->GetPreferredRect(); }
bool ZNTCoreControl::HasWindow() { return GetNativeControl()->HasWindow(); }
void ZNTCoreControl::Enable(bool enable) { GetNativeControl()->Enable(enable); }
void ZNTCoreControl::Show(bool show) { GetNativeControl()->Show(show); }

// The native text can be set only while the dialog is open. Before that, or without a parent, the
// text is kept in mStoredText.
void ZNTCoreControl::SetText(const std::string& text) {
    ZNT_Native_Dialog* native = mParent ? mParent->GetNativeDialog() : nullptr;
    if (native && native->IsOpen())
        GetNativeControl()->SetText(text);
    else
        mStoredText = text;
}

void ZNTCoreControl::SetFocus() { GetNativeControl()->SetFocus(); }
void ZNTCoreControl::SetRect(const RECT& rect) { GetNativeControl()->SetRect(rect); }

// An empty binder clears the text, whatever value it may still hold.
void ZNTCoreControl::ValueToControl(ZNTVarBinder& binder) { SetText(binder.IsEmpty() ? std::string() : binder.GetText()); }
bool ZNTCoreControl::Validate(ZNTVarBinder&) { return true; }

// The empty flag follows the text, so a cleared field makes the binder empty rather than leaving
// its old value in force.
void ZNTCoreControl::ControlToValue(ZNTVarBinder& binder) {
    std::string text = GetText();
    binder.SetText(text);
    binder.SetEmpty(text.empty());
}

bool ZNTCoreControl::HandleEvent(const ZNTEvent&) { return false; }

// ---- ZNTControl, ZNTButton, ZNTCheckBox ------------------------------------------------

ZNTControl::ZNTControl(ZNTCtlParent* parent, ZNTControlID id)
    : ZNTCoreControl(parent, id), mNative(new ZNT_Native_Control(this)) {}
ZNTControl::ZNTControl(const ZNTControl& other) : ZNTCoreControl(other), mNative(new ZNT_Native_Control(this)) {}
ZNTControl::~ZNTControl() { delete mNative; }
ZNT_Native_Control* ZNTControl::GetNativeControl() { return mNative; }

ZNTButton::ZNTButton(ZNTCtlParent* parent, ZNTControlID id, ZNTButtonCallback callback)
    : ZNTCoreControl(parent, id), mNative(new ZNT_Native_Button(this)), mCallback(callback) {}
ZNTButton::ZNTButton(const ZNTButton& other)
    : ZNTCoreControl(other), mNative(new ZNT_Native_Button(this)), mCallback(other.mCallback) {}
ZNTButton::~ZNTButton() { delete mNative; }
ZNT_Native_Control* ZNTButton::GetNativeControl() { return mNative; }

// Without a callback the hit is left unhandled, so others can still act on it.
bool ZNTButton::HandleEvent(const ZNTEvent& event) {
    if (mCallback && event.Code == ZNTEvent::ItemHit && event.Item == mID) {
        mCallback(GetDialog(), event);
        return true;
    }
    return false;
}

ZNTCheckBox::ZNTCheckBox(ZNTCtlParent* parent, ZNTControlID id)
    : ZNTCoreControl(parent, id), mNative(new ZNT_Native_CheckBox(this)) {}
ZNTCheckBox::ZNTCheckBox(const ZNTCheckBox& other) : ZNTCoreControl(other), mNative(new ZNT_Native_CheckBox(this)) {}
ZNTCheckBox::~ZNTCheckBox() { delete mNative; }
ZNT_Native_Control* ZNTCheckBox::GetNativeControl() { return mNative; }
bool ZNTCheckBox::IsChecked() { return mNative->IsChecked(); }
void ZNTCheckBox::SetChecked(bool checked) { mNative->SetChecked(checked); }

// An empty binder unchecks the box; any value other than 0 checks it.
void ZNTCheckBox::ValueToControl(ZNTVarBinder& binder) { SetChecked(!binder.IsEmpty() && binder.GetLong() != 0); }

void ZNTCheckBox::ControlToValue(ZNTVarBinder& binder) {
    binder.SetLong(IsChecked() ? 1 : 0);
    // Unchecked is a real value, 0, so the binder is never left empty here.
    binder.SetEmpty(false);
}

// An auto check box is toggled by Windows itself. Toggling it here too would undo the user's
// click, so only the other styles are handled.
bool ZNTCheckBox::HandleEvent(const ZNTEvent& event) {
    if (event.Code == ZNTEvent::ItemHit && event.Item == mID && !mNative->IsAutoCheck()) {
        SetChecked(!IsChecked());
        return true;
    }
    return false;
}

// ---- radio buttons ------------------------------------------------------------------

ZNTRadioButton::ZNTRadioButton(ZNTCtlParent* parent, ZNTControlID id)
    : ZNTCoreControl(parent, id), mNative(new ZNT_Native_RadioButton(this)) {}
ZNTRadioButton::ZNTRadioButton(const ZNTRadioButton& other)
    : ZNTCoreControl(other), mNative(new ZNT_Native_RadioButton(this)) {}
ZNTRadioButton::~ZNTRadioButton() { delete mNative; }
ZNT_Native_Control* ZNTRadioButton::GetNativeControl() { return mNative; }
void ZNTRadioButton::SetChecked(bool checked) { mNative->SetChecked(checked); }
bool ZNTRadioButton::IsChecked() { return mNative->IsChecked(); }

// The group is itself the first button of the row. With first 10 and count 3 it registers itself
// as 10, then plain buttons 11 and 12. Without a dialog nothing is registered.
ZNTRadioButtonGroup::ZNTRadioButtonGroup(ZNTCtlParent* parent, ZNTControlID first, int32_t count, int32_t option)
    : ZNTRadioButton(parent, first), mFirst(first.GetID()), mCount(count), mOption(option) {
    ZNTDialog* dialog = GetDialog();
    if (!dialog)
        return;
    dialog->RegisterControl(*this, nullptr, nullptr);
    // Ids the dialog already has are kept, so buttons added beforehand are not registered twice.
    for (int32_t id = mFirst + 1; id < mFirst + mCount; ++id)
        if (!dialog->FindControl(id)) {
            ZNTRadioButton button(parent, id);
            dialog->RegisterControl(button, nullptr, nullptr);
        }
}

// Both ends belong to the group: first 10 and count 3 cover 10 to 12.
bool ZNTRadioButtonGroup::Contains(ZNTControlID id) const {
    return id.GetID() >= mFirst && id.GetID() <= mFirst + mCount - 1;
}

// Sets each button to checked or unchecked in one pass, which keeps the choice exclusive. An id
// outside the group unchecks them all. The group must belong to a dialog, as the pointer is used
// without a test.
void ZNTRadioButtonGroup::SelectButton(ZNTControlID id) {
    ZNTDialog* dialog = GetDialog();
    for (int32_t i = mFirst; i < mFirst + mCount; ++i)
        if (ZNTRadioButton* button = dialog->GetRadioButton(i))
            button->SetChecked(i == id.GetID());
}

void ZNTRadioButtonGroup::SelectIndex(int32_t index) { SelectButton(mFirst + index); }

// The lowest checked id wins; 0 means that no button is checked.
ZNTControlID ZNTRadioButtonGroup::GetCheckedId() {
    ZNTDialog* dialog = GetDialog();
    for (int32_t i = mFirst; i < mFirst + mCount; ++i)
        if (ZNTRadioButton* button = dialog->GetRadioButton(i); button && button->IsChecked())
            return i;
    return 0;
}

// No checked button reads as index 0, the same as the first button. With first 10, a checked 12
// gives 2.
int32_t ZNTRadioButtonGroup::GetCheckedIndex() {
    ZNTControlID id = GetCheckedId();
    return id.GetID() == 0 ? 0 : id.GetID() - mFirst;
}

// The group counts as on when its first button is the checked one.
bool ZNTRadioButtonGroup::GetState() { return GetCheckedId() == mFirst; }

void ZNTRadioButtonGroup::Enable(bool enable) {
    ZNTDialog* dialog = GetDialog();
    for (int32_t i = mFirst; i < mFirst + mCount; ++i)
        if (ZNTRadioButton* button = dialog->GetRadioButton(i))
            button->ZNTCoreControl::Enable(enable);
}

// An empty binder selects the first button.
void ZNTRadioButtonGroup::ValueToControl(ZNTVarBinder& binder) { SelectIndex(binder.IsEmpty() ? 0 : binder.GetLong()); }

// Stores an index from 0, not a control id, and marks the binder as filled even when no button is
// checked.
void ZNTRadioButtonGroup::ControlToValue(ZNTVarBinder& binder) {
    binder.SetLong(GetCheckedIndex());
    binder.SetEmpty(false);
}

bool ZNTRadioButtonGroup::HandleEvent(const ZNTEvent& event) {
    // The window's style is read only for a hit on the group: between runs
    // there is no window to ask.
    if (mOption == 0 && event.Code == ZNTEvent::ItemHit && Contains(event.Item) && !GetNativeRadio()->IsAutoCheck()) {
        SelectButton(event.Item);
        return true;
    }
    // Every group starts with its first button selected, whatever mOption holds.
    if (event.Code == ZNTEvent::Init) {
        SelectIndex(0);
        return true;
    }
    return false;
}

// ---- text controls ----------------------------------------------------------------------

ZNTEditText::ZNTEditText(ZNTCtlParent* parent, ZNTControlID id, uint32_t options)
    : ZNTCoreControl(parent, id), mOptions(options), mNative(new ZNT_Native_EditText(this)) {}
ZNTEditText::ZNTEditText(const ZNTEditText& other)
    : ZNTCoreControl(other), mOptions(other.mOptions), mNative(new ZNT_Native_EditText(this)) {}
ZNTEditText::~ZNTEditText() { delete mNative; }
ZNT_Native_Control* ZNTEditText::GetNativeControl() { return mNative; }
bool ZNTEditText::GetState() { return mNative->GetState(); }

void ZNTEditText::Create(const RECT& rect, const ZNTControlID* id) {
    // The id (and with it the numbers-only style) only with option 8.
    mNative->Create(rect, (mOptions & 8) ? (id ? id : &mID) : nullptr);
}

void ZNTEditText::SetSelection(int32_t start, int32_t end) { mNative->SetSelection(start, end); }
bool ZNTEditText::GetSelection(int32_t& start, int32_t& end) { return mNative->GetSelection(start, end); }
void ZNTEditText::ReplaceSelection(const std::string& text) { mNative->ReplaceSelection(text); }
std::string ZNTEditText::GetSelectedText() { return mNative->GetSelectedText(); }

// A bare caret has equal start and end and is not a selection.
bool ZNTEditText::HasSelection() {
    int32_t start = 0, end = 0;
    GetSelection(start, end);
    return end > start;
}

// ---- lists ----------------------------------------------------------------------------

#define ZNT_LIST_CHECK(condition, expression) \
    ((condition) ? true : (ZNTReportInternalError((expression), 0, nullptr, "ZNTVisibleList", __LINE__), false))

// The lines are copied, so the caller's list may go away. They enter the native list only at the
// Init event, when there is a window to hold them.
ZNTVisibleList::ZNTVisibleList(ZNTCtlParent* parent, ZNTControlID id, const Lines* initial, int32_t options)
    : ZNTCoreControl(parent, id), mInitialLines(initial ? *initial : Lines()), mOptions(options) {}

// Replaces the whole content and drops the old selection. Sorting works on a copy, so the caller's
// order stays. The match for select ignores case; if several lines match, the last one stays
// selected.
void ZNTVisibleList::SetLines(const Lines& lines, const std::string* select) {
    Clear();
    Lines copy = lines;
    if (mOptions & ZNTListSorted)
        Sort(copy);
    int32_t index = 0;
    for (const std::string& line : copy) {
        // Position -1 appends, which is what keeps index in step with the line just added.
        GetNativeList()->InsertLine(-1, line);
        if (select && ZNTString::IsEqualNoCase(line, *select))
            Select(index, true, true);
        ++index;
    }
}

void ZNTVisibleList::InsertLines(const Lines& lines, int32_t position) {
    if (!ZNT_LIST_CHECK(position >= -1 && position < Count(), "Line >= -1 && Line < Count()"))
        return;
    // Sorted lists are rebuilt from old and new lines together, so position has no effect and the
    // selection is lost.
    if (mOptions & ZNTListSorted) {
        Lines all = GetLines();
        all.insert(all.end(), lines.begin(), lines.end());
        SetLines(all);
        return;
    }
    for (const std::string& line : lines)
        GetNativeList()->InsertLine(-1, line);
}

// In a sorted list the position is ignored and the line goes where its text belongs. Otherwise it
// is passed on without a range check.
void ZNTVisibleList::InsertLine(const std::string& line, int32_t position) {
    if (mOptions & ZNTListSorted) {
        Lines all = GetLines();
        all.push_back(line);
        SetLines(all);
        return;
    }
    GetNativeList()->InsertLine(position, line);
}

std::string ZNTVisibleList::GetLine(int32_t index) {
    if (!ZNT_LIST_CHECK(index >= 0 && index < Count(), "Line >= 0 && Line < Count()"))
        return {};
    return GetNativeList()->GetLine(index);
}

void ZNTVisibleList::DeleteLines(const std::vector<int32_t>& indexes) {
    std::vector<int32_t> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    for (auto p = sorted.rbegin(); p != sorted.rend(); ++p) {
        if (!ZNT_LIST_CHECK(*p >= 0 && *p < Count(), "*p >= 0 && *p < Count()"))
            return;
        GetNativeList()->DeleteLine(*p);
    }
}

void ZNTVisibleList::DeleteLine(int32_t index) {
    if (!ZNT_LIST_CHECK(index >= 0 && index < Count(), "Line >= 0 && Line < Count()"))
        return;
    GetNativeList()->DeleteLine(index);
}

void ZNTVisibleList::Clear() { GetNativeList()->Clear(); }

void ZNTVisibleList::SetLine(int32_t index, const std::string& text) {
    if (!ZNT_LIST_CHECK(index >= 0 && index < Count(), "Line >= 0 && Line < Count()"))
        return;
    GetNativeList()->SetLine(index, text);
    // The new text may belong elsewhere in the order. After this rebuild the line can have another
    // index, and the selection is gone.
    if (mOptions & ZNTListSorted)
        SetLines(GetLines());
}

void ZNTVisibleList::Select(int32_t index, bool select, bool exclusive) {
    if (!ZNT_LIST_CHECK(index >= 0 && index < Count(), "Line >= 0 && Line < Count()"))
        return;
    // GetSelection returns a separate list of indexes, so changing the selection inside the loop
    // doesn't disturb it.
    if (exclusive)
        for (int32_t i : GetSelection())
            GetNativeList()->Select(i, false);
    GetNativeList()->Select(index, select);
}

// Selects the first line that matches without regard to case and drops other selections. When
// nothing matches, the selection stays as it was and the answer is false.
bool ZNTVisibleList::SelectLine(const std::string& text) {
    int32_t n = Count();
    for (int32_t i = 0; i < n; ++i)
        if (ZNTString::IsEqualNoCase(GetNativeList()->GetLine(i), text)) {
            Select(i, true, true);
            return true;
        }
    return false;
}

int32_t ZNTVisibleList::Count() { return GetNativeList()->Count(); }

ZNTVisibleList::Lines ZNTVisibleList::GetLines() {
    Lines out;
    int32_t n = Count();
    for (int32_t i = 0; i < n; ++i)
        out.push_back(GetNativeList()->GetLine(i));
    return out;
}

bool ZNTVisibleList::IsSelected(int32_t index) {
    if (!ZNT_LIST_CHECK(index >= 0 && index < Count(), "Line >= 0 && Line < Count()"))
        return false;
    return GetNativeList()->IsSelected(index);
}

// Returns -1 when nothing is selected, so callers must test before using it as an index.
int32_t ZNTVisibleList::GetFirstSelected() {
    int32_t n = Count();
    for (int32_t i = 0; i < n; ++i)
        if (GetNativeList()->IsSelected(i))
            return i;
    return -1;
}

// Needs a selection: without one an internal error is reported and the text is empty. In a
// multiple selection the topmost line counts.
std::string ZNTVisibleList::GetSelectedLine() {
    if (!ZNT_LIST_CHECK(SelCount() > 0, "SelCount() > 0"))
        return {};
    return GetLine(GetFirstSelected());
}

int32_t ZNTVisibleList::SelCount() { return static_cast<int32_t>(GetSelection().size()); }

// The indexes come in ascending order, and the list is empty when nothing is selected.
std::vector<int32_t> ZNTVisibleList::GetSelection() {
    std::vector<int32_t> out;
    int32_t n = Count();
    for (int32_t i = 0; i < n; ++i)
        if (GetNativeList()->IsSelected(i))
            out.push_back(i);
    return out;
}

ZNTVisibleList::Lines ZNTVisibleList::GetSelectedLines() {
    if (!ZNT_LIST_CHECK(SelCount() > 0, "SelCount() > 0"))
        return {};
    Lines out;
    for (int32_t i : GetSelection())
        out.push_back(GetNativeList()->GetLine(i));
    return out;
}

// Sorts in place. The order depends on case, so "B" comes before "a", although the text searches
// in this class ignore case.
ZNTVisibleList::Lines& ZNTVisibleList::Sort(Lines& lines) {
    std::sort(lines.begin(), lines.end()); // std::string orders by unsigned bytes
    return lines;
}

// Unlike SelectLine this goes on after a match, so the last one stays selected. For "RED" in a
// list of "Red" and "red", SelectLine takes index 0 and this ends on index 1.
void ZNTVisibleList::SelectByText(const std::string& text) {
    int32_t n = Count();
    for (int32_t i = 0; i < n; ++i)
        if (ZNTString::IsEqualNoCase(GetNativeList()->GetLine(i), text))
            Select(i, true, true);
}

void ZNTVisibleList::ValueToControl(ZNTVarBinder& binder) {
    if (mOptions & ZNTListByIndex) {
        int32_t index = binder.IsEmpty() ? 0 : binder.GetLong();
        // A stored index can lie outside the present list. It is skipped here, because Select
        // would report it as an internal error.
        if (index >= 0 && index < Count())
            Select(index, true, true);
        return;
    }
    SelectByText(binder.IsEmpty() ? std::string() : binder.GetText());
}

void ZNTVisibleList::ControlToValue(ZNTVarBinder& binder) {
    if (mOptions & ZNTListByIndex) {
        int32_t first = GetFirstSelected();
        // With no selection the binder keeps its former index.
        if (first >= 0) {
            binder.SetLong(first);
            binder.SetEmpty(false);
        }
        return;
    }
    // The test comes first because GetSelectedLine reports an error without a selection. In text
    // mode no selection makes the binder empty, unlike the index mode above.
    std::string text = GetFirstSelected() >= 0 ? GetSelectedLine() : std::string();
    binder.SetText(text);
    binder.SetEmpty(text.empty());
}

// Fills in the constructor's lines when the dialog starts; InsertLines also sorts them if the
// option is set. Init counts as handled even when there were no lines.
bool ZNTVisibleList::HandleEvent(const ZNTEvent& event) {
    if (event.Code != ZNTEvent::Init)
        return false;
    if (!mInitialLines.empty())
        InsertLines(mInitialLines, -1);
    return true;
}

ZNTListBox::ZNTListBox(ZNTCtlParent* parent, ZNTControlID id, const Lines* initial, int32_t options)
    : ZNTVisibleList(parent, id, initial, options), mNative(new ZNT_Native_ListBox(this)) {}
ZNTListBox::ZNTListBox(const ZNTListBox& other) : ZNTVisibleList(other), mNative(new ZNT_Native_ListBox(this)) {}
ZNTListBox::~ZNTListBox() { delete mNative; }
ZNT_Native_Control* ZNTListBox::GetNativeControl() { return mNative; }
ZNT_Native_VisibleList* ZNTListBox::GetNativeList() { return mNative; }

// Derives the size from the width and height of "0", with 0 standing for the defaults of 16
// characters and 6 lines. If "0" measures 8 by 16, the default is (16 + 4) * 8 = 160 wide and 7 *
// 16 + 8 = 120 high.
RECT ZNTListBox::CalcSize(int32_t characters, int32_t lines) {
    LONG w = 0, h = 0;
    mNative->GetTextExtent("0", &w, &h);
    if (characters == 0)
        characters = 16;
    if (lines == 0)
        lines = 6;
    return RECT{0, 0, (characters + 4) * w, (lines + 1) * h + h / 2};
}

ZNTPopUpList::ZNTPopUpList(ZNTCtlParent* parent, ZNTControlID id, const Lines* initial, int32_t options)
    : ZNTVisibleList(parent, id, initial, options), mNative(new ZNT_Native_PopUpList(this)) {}
ZNTPopUpList::ZNTPopUpList(const ZNTPopUpList& other)
    : ZNTVisibleList(other), mNative(new ZNT_Native_PopUpList(this)) {}
ZNTPopUpList::~ZNTPopUpList() { delete mNative; }
ZNT_Native_Control* ZNTPopUpList::GetNativeControl() { return mNative; }
ZNT_Native_VisibleList* ZNTPopUpList::GetNativeList() { return mNative; }

void ZNTPopUpList::ValueToControl(ZNTVarBinder& binder) {
    SelectByText(binder.IsEmpty() ? std::string() : binder.GetText());
}

bool ZNTPopUpList::HandleEvent(const ZNTEvent& event) {
    bool handled = ZNTVisibleList::HandleEvent(event);
    // The first line becomes the default unless the option forbids it, a line is already selected
    // or the list is empty.
    if (event.Code == ZNTEvent::Init && !(mOptions & ZNTListNoDefaultSelection) && SelCount() == 0 && Count() > 0)
        Select(0, true, true);
    return handled;
}
