// The message box without a toolkit: the host's own, through Windows.
#include "Dialog/DialogMessageStyle.h"

#include <windows.h>

namespace Dialog {
namespace Detail {

// Turns the planned buttons into the nearest set Windows offers. Yes or No alone still brings up
// both, and Cancel alone becomes a plain OK box.
int showHostMessageBox(const std::wstring& text, const std::wstring& caption, int32_t style, uint32_t owner) {
    const CButtonPlan plan = planButtons(style);
    bool ok = false, cancel = false, yes = false, no = false;
    for (int id : plan.ids) {
        ok = ok || id == idOK;
        cancel = cancel || id == idCancel;
        yes = yes || id == idYes;
        no = no || id == idNo;
    }
    UINT type = MB_OK;
    if (yes || no)
        type = cancel ? MB_YESNOCANCEL : MB_YESNO;
    else if (ok && cancel)
        type = MB_OKCANCEL;
    // No is the second button in both Yes/No sets; without this flag the first button is the
    // default.
    if (plan.defaultId == idNo && yes)
        type |= MB_DEFBUTTON2;
    switch (iconOf(style)) {
    case EIcon::error: type |= MB_ICONERROR; break;
    case EIcon::information: type |= MB_ICONINFORMATION; break;
    default: type |= MB_ICONWARNING; break;
    }
    const int answer = MessageBoxW(HWND(owner), text.c_str(), caption.c_str(), type);
    switch (answer) {
    case IDOK: return mapResult(resultOK);
    case IDYES: return mapResult(resultYes);
    case IDNO: return mapResult(resultNo);
    // Takes in Cancel and also 0, which MessageBoxW returns on failure, so a box that couldn't be
    // shown counts as cancelled.
    default: return mapResult(resultCancel);
    }
}

} // namespace Detail
} // namespace Dialog
