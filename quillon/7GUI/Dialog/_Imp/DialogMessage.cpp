/*
 * Turns a text, a caption and a style word into a modal message box and returns the answer as a
 * code. showMessage and showMessageByKey use a host message box when no toolkit runs; otherwise
 * they put a Message on the stack, and its ShowModal builds icon, buttons, text and extra content
 * just before the modal loop starts. Button clicks, keys and the close box pass guarded thunks and
 * end in end(), whose code mapResult translates for the caller.
 */
#include "Dialog/DialogMessage.h"

#include "Control/ControlClipLines.h"
#include "ExceptionHandler/ExcHandler.h"
#include "Window/WindowHost.h"

#include "Error/ErrorAssert.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace Dialog {

// The Yes/No group wins over styleOK when both are set, and styleCancel counts only beside one of
// them; with neither, the plan has no buttons. For example, styleYesNo with styleCancel and
// styleDefaultNo gives Yes, No, Cancel in that order with No as default.
CButtonPlan planButtons(int32_t style) {
    CButtonPlan plan;
    if (style & (styleYes | styleNo | styleYesNo)) {
        const bool yes = style & (styleYes | styleYesNo);
        const bool no = style & (styleNo | styleYesNo);
        if (yes)
            plan.ids.push_back(idYes);
        if (no)
            plan.ids.push_back(idNo);
        // A default of No presupposes a No button, which the assertion checks. Without this bit
        // Yes is the default, and a plan with No alone keeps the initial defaultId.
        if (style & styleDefaultNo) {
            const bool buNo = no;
            QLN_ASSERT(buNo, "Dialog::MessageBase::AddButtons");
            plan.defaultId = idNo;
        } else if (yes) {
            plan.defaultId = idYes;
        }
        if (style & styleCancel)
            plan.ids.push_back(idCancel);
    } else if (style & styleOK) {
        plan.ids.push_back(idOK);
        plan.defaultId = idOK;
        if (style & styleCancel)
            plan.ids.push_back(idCancel);
    }
    return plan;
}

EIcon iconOf(int32_t style) {
    // The masked field is compared as a whole value, so the button bits cannot influence the
    // choice; a value that is neither error nor information gives the warning icon.
    switch (style & styleIconMask) {
    case styleIconError: return EIcon::error;
    case styleIconInformation: return EIcon::information;
    default: return EIcon::warning;
    }
}

// Callers receive these numbers, not the dialog's own close codes: a click on Yes ends the loop
// with resultYes and comes back as 32. Escape, the close box and an unknown code all come back as
// 16.
int mapResult(int closeCode) {
    switch (closeCode) {
    case resultOK: return 4;
    case resultYes: return 32;
    case resultNo: return 64;
    default: return 16;
    }
}

// The limit is inclusive: 1000 characters still wrap at 50, 1001 wrap at 100, which keeps a long
// text from growing only in height.
int wrapWidthFor(size_t textLength) { return textLength <= 1000 ? 50 : 100; }

std::wstring wrapMessageText(const std::wstring& text) {
    Strings::CharacterCountWidth measure;
    const std::vector<std::wstring> lines = Control::wrapText(text, wrapWidthFor(text.size()), measure);
    std::wstring joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        joined += lines[i];
        // A wrapped line may still contain its own newline; a second one would show as an empty
        // line. The pieces "a\n", "b", "c" therefore join to "a\nb\nc", with nothing added after
        // the last.
        if (i + 1 < lines.size() && lines[i].find(L'\n') == std::wstring::npos)
            joined += L'\n';
    }
    return joined;
}

namespace Detail {

// A failed lookup yields the entry's name instead of an exception, so a dialog can still open with
// a recognisable text. The name is widened character by character, without a character set
// conversion.
std::wstring dictText(const std::string& group, const std::string& key, const std::string& variant) {
    try {
        return Dict::getText(Dict::CEntryKey(group, key, variant));
    } catch (...) {
        const std::string name = Dict::CEntryKey(group, key, variant).getKey();
        return std::wstring(name.begin(), name.end());
    }
}

} // namespace Detail

std::wstring buttonLabel(int id) {
    switch (id) {
    case idCancel: return Detail::dictText("CMD", "CANCEL", "short");
    case idNo: return Detail::dictText("CMD", "NO", "short");
    case idYes: return Detail::dictText("CMD", "YES", "short");
    default: break;
    }
    // The dictionary's answer for a missing entry is its entry name.
    const std::wstring label = Detail::dictText("CMD", "OK", "short");
    // Without this test a missing entry would put its raw name on the button; each of the three
    // spellings is replaced by the plain word.
    return label == L"CMD_OK_short" || label == L"CMD_OK" || label == L"CMD_OK_" ? std::wstring(L"OK") : label;
}

// The char hook sees a key before the focused control does, so Escape and Enter work the same
// wherever the focus is.
wxBEGIN_EVENT_TABLE(MessageBase, wxDialog)
    EVT_BUTTON(idCancel, MessageBase::eventCancel)
    EVT_BUTTON(idOK, MessageBase::eventOK)
    EVT_BUTTON(idNo, MessageBase::eventNo)
    EVT_BUTTON(idYes, MessageBase::eventYes)
    EVT_CHAR_HOOK(MessageBase::eventCharHook)
    EVT_CLOSE(MessageBase::eventClose)
wxEND_EVENT_TABLE()

namespace {
// Caption, raised border and, so that every style can be closed, the close box.
const long c_MessageStyle = wxCAPTION | wxRAISED_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX;

// Only the key part decides: a group or variant given without it is ignored and the module's name
// becomes the caption.
std::wstring captionOf(const Dict::CEntryKey& key) {
    if (!key.key.empty())
        return Detail::dictText(key.group, key.key, key.variant);
    return Detail::dictText("MODULE", "NAME", "");
}
} // namespace

// No controls are created here: during base construction a call to AddIcon could not reach
// Message's version, so that work waits for ShowModal.
MessageBase::MessageBase(wxWindow* parent, const std::wstring& text_, const std::wstring& caption, int32_t style_)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, c_MessageStyle, wxDialogNameStr),
      style(style_), text(text_) {
    init();
}

MessageBase::MessageBase(wxWindow* parent, const Dict::CEntryKey& textKey, const Dict::CEntryKey& captionKey,
                         int32_t style_)
    : wxDialog(parent, wxID_ANY, captionOf(captionKey), wxDefaultPosition, wxDefaultSize, c_MessageStyle,
               wxDialogNameStr),
      style(style_), text(Detail::dictText(textKey.group, textKey.key, textKey.variant)) {
    init();
}

// The Yes and No labels are held in members that AddButtons reads later, while OK and Cancel are
// looked up only when the row is built.
void MessageBase::init() {
    yesLabel = buttonLabel(idYes);
    noLabel = buttonLabel(idNo);
    // Escape and the close box are ours: the buttons do not carry the
    // toolkit's standard ids.
    SetEscapeId(wxID_NONE);
}

bool MessageBase::AddIcon(wxSizer*) { return false; }
void MessageBase::AddContent(wxSizer*) {}
void MessageBase::BeforeShow() {}

// EndModal is valid only while a modal loop runs. A modeless dialog is merely hidden, and its code
// is dropped.
void MessageBase::end(int code) {
    if (IsModal())
        EndModal(code);
    else
        Hide();
}

void MessageBase::OnCancel(wxCommandEvent&) { end(resultCancel); }
void MessageBase::OnOK(wxCommandEvent&) { end(resultOK); }
void MessageBase::OnNo(wxCommandEvent&) { end(resultNo); }
void MessageBase::OnYes(wxCommandEvent&) { end(resultYes); }

// The guards keep an exception from unwinding into the toolkit's event loop; it is reported
// instead.
void MessageBase::eventCancel(wxCommandEvent& event) { QLN_GUI_GUARD("Dialog::MessageBase::OnCancel", OnCancel(event)); }
void MessageBase::eventOK(wxCommandEvent& event) { QLN_GUI_GUARD("Dialog::MessageBase::OnOK", OnOK(event)); }
void MessageBase::eventNo(wxCommandEvent& event) { QLN_GUI_GUARD("Dialog::MessageBase::OnNo", OnNo(event)); }
void MessageBase::eventYes(wxCommandEvent& event) { QLN_GUI_GUARD("Dialog::MessageBase::OnYes", OnYes(event)); }

void MessageBase::eventCharHook(wxKeyEvent& event) {
    QLN_GUI_GUARD("Dialog::MessageBase::eventCharHook", {
        const int key = event.GetKeyCode();
        if (key == WXK_ESCAPE) {
            // Escape answers with cancel even when the plan has no Cancel button, so the caller
            // sees 16.
            end(resultCancel);
            return;
        }
        if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
            // Enter is turned into a click on the default item, so it runs through the same event
            // table entry and guard as the mouse. Without a default item the key is skipped and
            // travels on.
            if (wxWindow* button = GetDefaultItem()) {
                wxCommandEvent click(wxEVT_BUTTON, button->GetId());
                click.SetEventObject(button);
                button->GetEventHandler()->ProcessEvent(click);
                return;
            }
        }
        event.Skip();
    });
}

// The event is not skipped, so the toolkit's own close handling stays out and the dialog object
// remains with its owner, here often the stack.
void MessageBase::eventClose(wxCloseEvent&) { QLN_GUI_GUARD("Dialog::MessageBase::eventClose", end(resultCancel)); }

void MessageBase::AddButtons(wxSizer* buttonRow) {
    const CButtonPlan plan = planButtons(style);
    for (int id : plan.ids) {
        const std::wstring label = id == idYes ? yesLabel : id == idNo ? noLabel : buttonLabel(id);
        wxButton* button = new wxButton(this, id, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                        wxButtonNameStr);
        // The default button also takes the focus, so the space bar and Enter agree on it at
        // opening.
        if (id == plan.defaultId) {
            button->SetDefault();
            button->SetFocus();
        }
        buttonRow->Add(button, 0, wxALL, 5);
    }
}

void MessageBase::AddText(wxSizer* textColumn, const std::wstring& text_) {
    wxStaticText* label = new wxStaticText(this, wxID_ANY, L"X", wxDefaultPosition, wxDefaultSize, 0, L"message");
    label->SetFont(label->GetFont());
    // SetLabelText escapes ampersands; with SetLabel the "&" in "Save & exit" would be taken as a
    // mnemonic mark and vanish.
    label->SetLabelText(wrapMessageText(text_));
    textColumn->Add(label, 0, wxALL, 5);
}

// Each call adds a full set of controls, so one object serves one showing.
int MessageBase::ShowModal() {
    wxBoxSizer* iconRow = new wxBoxSizer(wxHORIZONTAL);
    wxBoxSizer* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    wxBoxSizer* textColumn = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    // The icon has to enter the row before the text column to stand at its left; the result also
    // decides whether the column needs the gap of 15 pixels.
    const bool hasIcon = AddIcon(iconRow);
    AddButtons(buttonRow);
    AddText(textColumn, text);
    AddContent(textColumn);
    if (hasIcon)
        iconRow->Add(textColumn, 0, wxLEFT, 15);
    else
        iconRow->Add(textColumn, 0, 0, 0);
    top->Add(iconRow, 0, wxALL, 10);
    top->Add(buttonRow, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetAutoLayout(true);
    // The dialog now owns the top sizer and, through it, the nested ones. Fitting comes before
    // centring because the centre depends on the final size.
    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    Centre(wxBOTH);
    BeforeShow();
    return wxDialog::ShowModal();
}

namespace {

// The pictures are drawn in code on a 32 by 32 white square. The circles, with centre 16 and
// radius 14, reach from 2 to 30 and so stay inside it.
wxBitmap drawIcon(EIcon icon) {
    wxBitmap bitmap(32, 32, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    switch (icon) {
    case EIcon::warning: {
        const wxPoint triangle[] = {{16, 2}, {30, 29}, {2, 29}};
        dc.SetPen(wxPen(wxColour(0, 0, 0)));
        dc.SetBrush(wxBrush(wxColour(255, 210, 0)));
        dc.DrawPolygon(3, triangle);
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawRectangle(15, 11, 3, 10);
        dc.DrawRectangle(15, 23, 3, 3);
        break;
    }
    case EIcon::error:
        dc.SetPen(wxPen(wxColour(128, 0, 0)));
        dc.SetBrush(wxBrush(wxColour(220, 0, 0)));
        dc.DrawCircle(16, 16, 14);
        dc.SetPen(wxPen(*wxWHITE, 4));
        dc.DrawLine(10, 10, 22, 22);
        dc.DrawLine(22, 10, 10, 22);
        break;
    case EIcon::information:
        dc.SetPen(wxPen(wxColour(0, 0, 160)));
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawCircle(16, 16, 14);
        // Without an outline the rectangles keep their exact size: both are 5 pixels wide from x
        // 14 to 18, centred on 16.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(0, 0, 200)));
        dc.DrawRectangle(14, 13, 5, 12);
        dc.DrawRectangle(14, 7, 5, 4);
        break;
    }
    // The bitmap must be released from the device context before it is handed on, since a selected
    // bitmap may not be used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

} // namespace

bool Message::AddIcon(wxSizer* iconRow) {
    wxStaticBitmap* bitmap = new wxStaticBitmap(this, wxID_ANY, drawIcon(iconOf(style)), wxPoint(0, 0), wxSize(32, 32));
    bitmap->SetName(iconOf(style) == EIcon::error ? L"error" : iconOf(style) == EIcon::information ? L"information" : L"warning");
    iconRow->Add(bitmap, 0, wxALL, 5);
    return true;
}

// The host box's result is returned unchanged; only the toolkit dialog's close code goes through
// mapResult. A null parent is replaced by the default one.
int showMessage(const std::wstring& text, const std::wstring& caption, int32_t style, wxWindow* parent) {
    if (!Window::isToolkitRunning())
        return Detail::showHostMessageBox(text, caption, style, Window::getHostWindow());
    Message dialog(parent ? parent : Window::getDefaultParent(), text, caption, style);
    return mapResult(dialog.ShowModal());
}

// The host path resolves both keys here, the toolkit path in the Message constructor; both use the
// same lookups and fallbacks.
int showMessageByKey(const Dict::CEntryKey& textKey, const Dict::CEntryKey& captionKey, int32_t style,
                     wxWindow* parent) {
    if (!Window::isToolkitRunning())
        return Detail::showHostMessageBox(Detail::dictText(textKey.group, textKey.key, textKey.variant),
                                          captionOf(captionKey), style, Window::getHostWindow());
    Message dialog(parent ? parent : Window::getDefaultParent(), textKey, captionKey, style);
    return mapResult(dialog.ShowModal());
}

} // namespace Dialog
