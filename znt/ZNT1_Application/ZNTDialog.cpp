/*
 * Runs a dialog over its registered controls. Registration stores copies of a control, its value
 * binder and its enabling condition under the item id. Events enter through HandleEvent: Init
 * fills the controls from their bound values, ItemHit goes to the controls and then to OnItemHit,
 * and CloseRequest validates the controls and stores their values. Conditions are evaluated again
 * after Init and after item hits. Opening and ending are passed to the native dialog, which this
 * object creates and deletes.
 */
#include "ZNTDialog.h"

#include "ZNTErrors.h"
#include "ZNTPrefs.h"
#include "ZNT_Native_Dialog.h"

std::string ZNTGetLibraryVersionText() { return "ZNT 1.0.b11"; }

ZNTDialog::ZNTDialog(int32_t templateID, int32_t parentKind)
    : mTemplateID(templateID), mNative(new ZNT_Native_Dialog(this, parentKind)) {}

ZNTDialog::~ZNTDialog() {
    if (mNative->IsOpen()) {
        // A subclass is already gone: end as Cancel, storing nothing into
        // members that no longer exist, and say so once.
        mNative->End(2);
        ZNT_REPORT("Dialog not closed", 0, nullptr);
    }
    // Cleared by hand so that the controls go while the native dialog still exists; left to the
    // member's own destructor, they would be destroyed only after the delete below.
    mControls.clear();
    delete mNative;
}

HWND ZNTDialog::GetWindow() const { return mNative->GetWindow(); }
ZNT_Native_Dialog* ZNTDialog::GetNativeDialog() const { return mNative; }

ZNTControlID ZNTDialog::DoModal() { return mNative->RunModal(); }
bool ZNTDialog::DoModeless() { return mNative->RunModeless(); }
void ZNTDialog::EndDialog(ZNTControlID item) { mNative->End(item); }
// Items 2 and 1 are the same ids that HandleEvent checks with CanCancel and CanOK.
void ZNTDialog::EndDialog(bool cancelled) { mNative->End(cancelled ? 2 : 1); }

bool ZNTDialog::ControlsToValues() {
    // A full pass of validation comes before the first store, so one invalid control leaves all
    // bound variables as they were. The loop stops at the first failure, and later controls are
    // not asked.
    for (auto& [id, r] : mControls)
        if (r.binder && r.control && !r.control->Validate(*r.binder))
            return false;
    StoreValues();
    return true;
}

bool ZNTDialog::OnInit() { return true; }
bool ZNTDialog::CanOK() { return true; }
bool ZNTDialog::CanCancel() { return true; }
void ZNTDialog::OnItemHit(const ZNTEvent&) {}
void ZNTDialog::OnPaint() {}

void ZNTDialog::UpdateEnabling() {
    // Controls without a condition are left alone, so their enabled state stays under the caller's
    // control.
    for (auto& [id, r] : mControls)
        if (r.control && r.condition)
            r.control->Enable(r.condition->Evaluate(*this));
}

bool ZNTDialog::HandleEvent(const ZNTEvent& event) {
    if (event.Code == ZNTEvent::Init) {
        if (!mTitle.empty())
            mNative->SetTitle(mTitle);
        if (mTemplateID == 0)
            LayoutControls();
        for (auto& [id, r] : mControls)
            if (r.control)
                r.control->HandleEvent(event);
        // The order matters: controls handle Init before they receive values, OnInit can then
        // override those values, and the conditions are evaluated last because they read the
        // resulting control states.
        ValuesToControls();
        OnInit();
        UpdateEnabling();
    } else if (event.Code == ZNTEvent::ItemHit) {
        // A refused OK or Cancel ends here, before any control, callback or OnItemHit sees the
        // hit.
        if (event.Item == 1 && !CanOK())
            return true;
        if (event.Item == 2 && !CanCancel())
            return true;
        // A handler may register controls; walk a snapshot of the ids.
        std::vector<ZNTControlID> ids;
        for (auto& [id, r] : mControls)
            ids.push_back(id);
        // Each id is looked up again because the map may have changed since the snapshot;
        // FindControl skips a missing one without a report. Controls registered during this walk
        // do not get the current event.
        for (const ZNTControlID& id : ids)
            if (ZNTCoreControl* c = FindControl(id))
                c->HandleEvent(event);
        if (event.Item != 0)
            OnItemHit(event);
        // A handler may have ended the dialog, and then there is nothing left to enable.
        if (mNative->IsOpen())
            UpdateEnabling();
    }
    if (event.Code == ZNTEvent::Paint)
        OnPaint();
    // True is returned only when validation passed and the values were stored; a failed validation
    // falls through to false.
    if (event.Code == ZNTEvent::CloseRequest && ControlsToValues())
        return true;
    return false;
}

void ZNTDialog::PaintStamp() {
    if (mShowStamp)
        mNative->PaintStamp();
}

void ZNTDialog::ValuesToControls() {
    for (auto& [id, r] : mControls)
        if (r.binder && r.control)
            r.control->ValueToControl(*r.binder);
}

void ZNTDialog::StoreValues() {
    // Static texts can be bound to show a value, but they are output only and are never read back.
    for (auto& [id, r] : mControls)
        if (r.binder && r.control && GetControlKind(id) != kZNTStaticText)
            r.control->ControlToValue(*r.binder);
}

// Dialogs without a template: the controls in one column at their preferred
// sizes, 4 pixels apart; no dialog of this system is built that way.
void ZNTDialog::LayoutControls() {
    // The first control starts at 4. If it is 20 high it ends at 24, and the next one starts at
    // 28.
    LONG y = 4;
    for (auto& [id, r] : mControls) {
        if (!r.control)
            continue;
        RECT size = r.control->CalcSize(0, 0);
        RECT place{4, y, 4 + (size.right - size.left), y + (size.bottom - size.top)};
        r.control->Create(place, &r.control->mID);
        y = place.bottom + 4;
    }
}

RECT ZNTDialog::CalcLayoutSize() {
    // Mirrors LayoutControls: 4 on the left and right, and 4 above, between and below the
    // controls. Sizes of 80 by 20 and 120 by 24 give a width of 128 and a height of 4 + 24 + 28 =
    // 56.
    RECT out{0, 0, 0, 4};
    for (auto& [id, r] : mControls)
        if (r.control) {
            RECT size = r.control->CalcSize(0, 0);
            out.right = std::max<LONG>(out.right, size.right - size.left + 8);
            out.bottom += size.bottom - size.top + 4;
        }
    return out;
}

void ZNTDialog::PlaceButtons() {}

void ZNTDialog::SetTitle(const std::string& title) {
    // An empty title is ignored, so a title once set can be replaced but not removed. One set
    // before opening is kept and applied at Init.
    if (title.empty())
        return;
    mTitle = title;
    if (mNative->IsOpen())
        mNative->SetTitle(mTitle);
}

// ---- registration ------------------------------------------------------------------

void ZNTDialog::RegisterControl(const ZNTCoreControl& control, const ZNTVarBinder* binder,
                                const ZNTControlID* condition) {
    auto found = mControls.find(control.mID);
    if (found != mControls.end()) {
        Registration& r = found->second;
        // The first registration of an id wins and later ones are dropped, so calling an Add
        // method twice is harmless. Only a group registered over a group takes effect, replacing
        // the condition and binder that are given; a null argument keeps the old one.
        if (control.GetKind() == kZNTRadioGroup && r.kind == kZNTRadioGroup) {
            if (condition)
                r.condition.reset(condition->Clone());
            if (binder)
                r.binder.reset(binder->Clone());
        }
        return;
    }
    Registration r;
    // Everything is cloned, so the dialog owns its copies and the Add methods below can pass a
    // control that lives on their stack.
    r.control.reset(control.Clone());
    if (condition)
        r.condition.reset(condition->Clone());
    if (binder)
        r.binder.reset(binder->Clone());
    r.kind = control.GetKind();
    mControls.emplace(control.mID, std::move(r));
}

void ZNTDialog::AddControl(ZNTControlID id, const ZNTControlID* condition, ZNTVarBinder* binder) {
    ZNTControl c(this, id);
    RegisterControl(c, binder, condition);
}

void ZNTDialog::AddButton(ZNTControlID id, ZNTButtonCallback callback, const ZNTControlID* condition) {
    ZNTButton c(this, id, callback);
    RegisterControl(c, nullptr, condition);
}

void ZNTDialog::AddCheckBox(ZNTControlID id, const ZNTControlID* condition, ZNTVarBinder* binder) {
    ZNTCheckBox c(this, id);
    RegisterControl(c, binder, condition);
}

void ZNTDialog::AddRadioButtonGroup(ZNTControlID id, int32_t count, int32_t option, const ZNTControlID* condition,
                                    ZNTVarBinder* binder) {
    // The whole run is registered under the id of its first button; the other buttons get no entry
    // of their own.
    ZNTRadioButtonGroup c(this, id, count, option);
    RegisterControl(c, binder, condition);
}

void ZNTDialog::AddStaticText(ZNTControlID id, const ZNTControlID* condition, ZNTVarBinder* binder) {
    ZNTStaticText c(this, id);
    RegisterControl(c, binder, condition);
}

void ZNTDialog::AddEditText(ZNTControlID id, const ZNTControlID* condition, ZNTVarBinder* binder) {
    ZNTEditText c(this, id);
    RegisterControl(c, binder, condition);
}

void ZNTDialog::AddListBox(ZNTControlID id, const std::vector<std::string>* lines, int32_t option,
                           const ZNTControlID* condition, ZNTVarBinder* binder) {
    ZNTListBox c(this, id, lines, option);
    RegisterControl(c, binder, condition);
}

void ZNTDialog::AddPopUpList(ZNTControlID id, const std::vector<std::string>* lines, int32_t option,
                             const ZNTControlID* condition, ZNTVarBinder* binder) {
    ZNTPopUpList c(this, id, lines, option);
    RegisterControl(c, binder, condition);
}

// ---- access ------------------------------------------------------------------------

ZNTCoreControl* ZNTDialog::FindControl(ZNTControlID id) {
    auto found = mControls.find(id);
    return found == mControls.end() ? nullptr : found->second.control.get();
}

ZNTCoreControl* ZNTDialog::GetControl(ZNTControlID id) {
    if (ZNTCoreControl* c = FindControl(id))
        return c;
    // Unlike FindControl, this reports an unknown id and falls back to the first entry in the map,
    // so callers get null only from a dialog without controls. Use FindControl to test whether an
    // id is registered.
    ZNT_REPORT("Control not in List", id.GetID(), nullptr);
    return mControls.empty() ? nullptr : mControls.begin()->second.control.get();
}

int32_t ZNTDialog::GetControlKind(ZNTControlID id) {
    auto found = mControls.find(id);
    return found == mControls.end() ? 0 : found->second.kind;
}

namespace {
template <class T> T* typed(ZNTDialog& dialog, ZNTControlID id, const char* expression) {
    // The cast accepts derived kinds: a radio group passes as a ZNTRadioButton and a static text
    // as a ZNTEditText, while a check box asked for as a ZNTButton gives null and a report.
    // Callers must be ready for null.
    T* answer = dynamic_cast<T*>(dialog.GetControl(id));
    if (!answer)
        ZNTReportInternalError(expression, id.GetID(), nullptr, "ZNTDialog", __LINE__);
    return answer;
}
} // namespace

ZNTButton* ZNTDialog::GetButton(ZNTControlID id) { return typed<ZNTButton>(*this, id, "Control is not a Button"); }
ZNTCheckBox* ZNTDialog::GetCheckBox(ZNTControlID id) {
    return typed<ZNTCheckBox>(*this, id, "Control is not a CheckBox");
}
ZNTRadioButton* ZNTDialog::GetRadioButton(ZNTControlID id) {
    return typed<ZNTRadioButton>(*this, id, "Control is not a RadioButton");
}
ZNTEditText* ZNTDialog::GetEditText(ZNTControlID id) {
    return typed<ZNTEditText>(*this, id, "Control is not a EditText");
}
ZNTStaticText* ZNTDialog::GetStaticText(ZNTControlID id) {
    return typed<ZNTStaticText>(*this, id, "Control is not a StaticText");
}
ZNTListBox* ZNTDialog::GetListBox(ZNTControlID id) { return typed<ZNTListBox>(*this, id, "Control is not a ListBox"); }
ZNTPopUpList* ZNTDialog::GetPopUpList(ZNTControlID id) {
    return typed<ZNTPopUpList>(*this, id, "Control is not a PopUpList");
}

ZNTPopUpMenu* ZNTDialog::GetPopUpMenu(ZNTControlID id) {
    // Called only for its report on an unknown id; the result is not needed, because no registered
    // control can be a pop-up menu.
    GetControl(id);
    ZNTReportInternalError("Control is not a PopUpMenu", id.GetID(), nullptr, "ZNTDialog", __LINE__);
    return nullptr;
}
