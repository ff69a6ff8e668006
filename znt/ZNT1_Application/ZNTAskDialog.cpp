/*
 * Runs two small modal dialogs: a question whose answer is the item number of the pressed button,
 * and a one-line text editor. The static methods build the dialog on the stack, run it and return
 * its result. The constructors register the controls; OnInit fills in texts once the window
 * exists.
 */
#include "ZNTAskDialog.h"

#include "ZNTLogFile.h"
#include "ZNTPrefs.h"
#include "ZNTString.h"

namespace {
void setItemText(HWND dialog, int item, const std::string& text) {
    if (!text.empty()) // an empty caption keeps the template's
        SetDlgItemTextA(dialog, item, text.c_str());
}

void showItem(HWND dialog, int item, bool show) {
    if (HWND h = GetDlgItem(dialog, item))
        ShowWindow(h, show ? SW_SHOW : SW_HIDE);
}
} // namespace

// The null third caption makes OnInit hide button 3.
LONG ZNTAskDialog::Ask(const std::string& message, const std::string& first, const std::string& second) {
    ZNTAskDialog dialog(ZNTPrefs::GetQuestionDialogID(), message, first, second, nullptr);
    return dialog.DoModal().GetID();
}

LONG ZNTAskDialog::AskThreeButtons(const std::string& message, const std::string& first, const std::string& second,
                                   const std::string& third) {
    ZNTAskDialog dialog(ZNTPrefs::GetQuestionDefaultDialogID(), message, first, second, &third);
    return dialog.DoModal().GetID();
}

// Message, first caption and third caption are kept as references or a pointer, so the caller's
// strings must outlive the dialog. The static methods meet this because DoModal ends before they
// return.
ZNTAskDialog::ZNTAskDialog(int32_t templateID, const std::string& message, const std::string& first,
                           const std::string& second, const std::string* third)
    : ZNTDialog(templateID, 5), mMessage(message), mFirst(first), mSecond(second), mThird(third) {
    mShowStamp = false;
    AddStaticText(5);
}

ZNTAskDialog::~ZNTAskDialog() = default;

bool ZNTAskDialog::OnInit() {
    if (ZNTCoreControl* text = FindControl(5))
        text->SetText(mMessage);
    SetTitle(ZNTPrefs::GetAppName());
    HWND window = GetWindow();
    setItemText(window, 1, mFirst);
    setItemText(window, 2, mSecond);
    if (mThird)
        setItemText(window, 3, *mThird);
    else
        showItem(window, 3, false);
    // Item 4 is hidden for two and three buttons alike.
    showItem(window, 4, false);
    return true;
}

void ZNTAskDialog::OnItemHit(const ZNTEvent& event) {
    ZNTLogFile* log = ZNTLogFile::GetLogFileSafe();
    if (log && log->IsActive() && log->IsReady())
        log->Write(ZNTLogFile::Debug, "### AskDialog \"" + mMessage + "\" closed by pressing Button #" +
                                          ZNTString::FromLong(event.Item.GetID()));
    // Items 3 and 4 need ending here; the answers 1 and 2 don't come from this handler.
    if (event.Item == 3 || event.Item == 4)
        EndDialog(event.Item);
}

bool ZNTTextEditDialogClass::Edit(const std::string& prompt, std::string& value) {
    ZNTTextEditDialogClass dialog(prompt, value);
    // A result other than 1 counts as not confirmed.
    return dialog.DoModal() == 1;
}

ZNTTextEditDialogClass::ZNTTextEditDialogClass(const std::string& prompt, std::string& value)
    : ZNTDialog(ZNTPrefs::GetTextEditDialogID(), 5), mPrompt(prompt) {
    mShowStamp = false;
    AddStaticText(3);
    // Ties edit item 4 to the caller's string, which must therefore stay alive while the dialog
    // runs.
    ZNTStringBind binder(&value);
    AddEditText(4, nullptr, &binder);
}

bool ZNTTextEditDialogClass::OnInit() {
    if (ZNTCoreControl* prompt = FindControl(3))
        prompt->SetText(mPrompt);
    return true;
}
