// The toolkit's headers come before the Windows ones, whose A/W macros
// would rename the toolkit's members.
#include <wx/msgdlg.h>

#undef _T // the Windows headers define their own
#include "Presenter.h"
#include "Waiter.h"

#include <winsi/presenter.h>
#include <winsi/standin.h>

#include <algorithm>

namespace pr = winsi::presenter;

namespace HostPresenter {

// Pumps before testing the time left, so ms = 0 still serves the events once, and the last sleep
// is followed by a final pump. For ms = 10 it sleeps 4, 4 and 2 and pumps four times. Only the
// sleeps are counted, so slow event handlers make the call last longer than ms.
void serveFor(Presenter& presenter, unsigned ms) {
    // In short steps, so a person's input is served within a few milliseconds.
    for (unsigned left = ms;;) {
        presenter.pump();
        if (left == 0)
            return;
        const unsigned step = std::min(left, 4u);
        Sleep(step);
        left -= step;
    }
}

wxWindow* screenOwner(const Presenter& presenter, HWND owner) {
    // Climbs the parent links until a view has no parent; a window without a view ends the climb
    // with null.
    for (auto v = pr::view(owner); v; v = pr::view(v->parent))
        if (!v->parent)
            return presenter.nativeOf(v->window);
    return nullptr;
}

namespace {

std::string buttonLabel(int result) {
    switch (result) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
    default: return {};
    }
}

long iconOf(unsigned type) {
    // The masked bits are one value, not separate flags, so they are compared whole; MB_ICONERROR
    // and MB_ICONSTOP equal MB_ICONHAND and need no case of their own.
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return wxICON_ERROR;
    case MB_ICONQUESTION: return wxICON_QUESTION;
    case MB_ICONEXCLAMATION: return wxICON_WARNING;
    case MB_ICONASTERISK: return wxICON_INFORMATION;
    default: return wxICON_NONE;
    }
}

} // namespace

BoxLayout boxLayout(unsigned type) {
    std::vector<int> buttons = winsi::ui::boxButtons(type);
    if (buttons.empty()) // asked as a plain OK box
        buttons = winsi::ui::boxButtons(MB_OK);
    // Zero-based index of the default button: MB_DEFBUTTON2 is 0x100 and gives 1. An index the box
    // has no button for falls back to the first button below.
    const unsigned defIndex = (type & MB_DEFMASK) >> 8;
    BoxLayout l;
    l.style = iconOf(type);
    // The toolkit has OK, Yes, No and Cancel buttons; the stand-in's others
    // take their places with their own labels.
    if (buttons.size() == 1) {
        l.style |= wxOK;
        l.onYes = buttons[0];
    } else if (buttons.size() == 2 && buttons[1] == IDCANCEL) {
        l.style |= wxOK | wxCANCEL | (defIndex == 1 ? wxCANCEL_DEFAULT : wxOK_DEFAULT);
        l.onYes = buttons[0];
        l.onCancel = IDCANCEL;
    } else if (buttons.size() == 2) {
        l.style |= wxYES_NO | (defIndex == 1 ? wxNO_DEFAULT : wxYES_DEFAULT);
        l.onYes = buttons[0];
        l.onNo = buttons[1];
    } else {
        // Buttons are matched by position, not meaning: with Abort, Retry and Ignore in that
        // order, Ignore takes the Cancel place, and MB_DEFBUTTON3 (index 2) makes it the default.
        l.style |= wxYES_NO | wxCANCEL |
                   (defIndex == 1 ? wxNO_DEFAULT : defIndex == 2 ? wxCANCEL_DEFAULT : wxYES_DEFAULT);
        l.onYes = buttons[0];
        l.onNo = buttons[1];
        l.onCancel = buttons[2];
    }
    // A label is set only where the result differs from the toolkit button's own meaning, so
    // Retry/Cancel gets "&Retry" on the OK button and keeps the stock Cancel.
    if (l.onYes != IDOK && l.onYes != IDYES)
        l.yesLabel = buttonLabel(l.onYes);
    if (l.onNo && l.onNo != IDNO)
        l.noLabel = buttonLabel(l.onNo);
    if (l.onCancel && l.onCancel != IDCANCEL)
        l.cancelLabel = buttonLabel(l.onCancel);
    return l;
}

int boxAnswer(const BoxLayout& l, int toolkitResult) {
    switch (toolkitResult) {
    case wxID_OK:
    case wxID_YES: return l.onYes;
    case wxID_NO:
        if (l.onNo)
            return l.onNo;
        break;
    case wxID_CANCEL:
        if (l.onCancel)
            return l.onCancel;
        break;
    default: break;
    }
    // Closing a Yes/No box can report wxID_CANCEL while onCancel is 0; this then gives IDNO, and a
    // plain OK box gives IDOK.
    return l.onCancel ? l.onCancel : l.onNo ? l.onNo : l.onYes;
}

ScreenWaiter::ScreenWaiter(Presenter& presenter, std::function<void()> round)
    : presenter_(presenter), round_(std::move(round)) {
    pr::setWaiter(this);
}

// Clears the registration so that no pointer to a destroyed waiter stays behind.
ScreenWaiter::~ScreenWaiter() { pr::setWaiter(nullptr); }

void ScreenWaiter::wait(HWND) {
    if (round_)
        round_();
    else
        serveFor(presenter_, 16);
}

int ScreenWaiter::answer(const std::string&, HWND owner, const std::wstring& caption, const std::wstring& text,
                         unsigned type) {
    const BoxLayout l = boxLayout(type);
    wxMessageDialog box(screenOwner(presenter_, owner), wxString(text), wxString(caption), l.style);
    const wxString yes = wxString::FromUTF8(l.yesLabel), no = wxString::FromUTF8(l.noLabel),
                   cancel = wxString::FromUTF8(l.cancelLabel);
    // The label setters replace a whole group at once, so a button without its own label is passed
    // the translated stock text.
    if (l.style & wxCANCEL) {
        if (l.style & wxYES_NO)
            box.SetYesNoCancelLabels(yes.empty() ? wxString(_("&Yes")) : yes, no.empty() ? wxString(_("&No")) : no,
                                     cancel.empty() ? wxString(_("Cancel")) : cancel);
        else if (!yes.empty())
            box.SetOKCancelLabels(yes, _("Cancel"));
    } else if ((l.style & wxYES_NO) && (!yes.empty() || !no.empty())) {
        box.SetYesNoLabels(yes.empty() ? wxString(_("&Yes")) : yes, no.empty() ? wxString(_("&No")) : no);
    }
    // Blocks in the toolkit's modal loop until the person answers.
    return boxAnswer(l, box.ShowModal());
}

} // namespace HostPresenter
