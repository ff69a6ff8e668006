/*
 * Builds small modal dialogs out of dictionary texts and turns the button that ends them into a
 * result code or an entered text. The constructors only look up title and message; ShowModal then
 * creates the controls, calling virtual hooks for the icon, the extra controls and the last step
 * before showing, in a fixed order. A click passes through onButton to one of four virtual
 * handlers, which end the modal loop with a wxWidgets id. The two free functions at the end show a
 * dialog held on the stack and translate that id for the caller.
 */
#include "PIHeaders.h"
#include "TslWinUndef.h"

#include "wxGUI.h"

#include "TslImages.h"
#include "TslText.h"

#include "Dict/EntryMap.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace wxGUI {

using Tessel::fromWx;
using Tessel::toWx;

// With limit 5, "aaa bbb" runs over at index 5. The search back finds the blank at 3, a carriage
// return and line feed go in at 4, and firstBreak becomes 5. Line feeds already in the text start
// a new run as well.
std::string wrapText(const std::string& text, size_t limit, size_t& firstBreak) {
    std::string s = text;
    firstBreak = 0;
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n') {
            run = 0;
            if (firstBreak == 0)
                firstBreak = i;
            continue;
        }
        if (++run <= limit)
            continue;
        const size_t runStart = i + 1 - run;
        size_t breakAt = i;
        // Testing j before the decrement keeps the unsigned index from wrapping when runStart is
        // 0. The search starts at i itself, so a line can hold limit + 1 characters.
        for (size_t j = i + 1; j-- > runStart;) {
            if (s[j] == ' ' || s[j] == ':' || s[j] == '\\') {
                breakAt = j;
                break;
            }
        }
        run = 0;
        // Nothing is inserted at the end of the text or where a line feed already follows; it
        // would show as an empty line.
        if (breakAt + 1 < s.size() && s[breakAt + 1] != '\n') {
            s.insert(breakAt + 1, "\r\n");
            i = breakAt + 1; // the next visit is the inserted line feed
        } else {
            i = breakAt;
        }
    }
    return s;
}

wxBEGIN_EVENT_TABLE(BaseDialog, wxDialog)
    EVT_BUTTON(idCancelButton, BaseDialog::onButton)
    EVT_BUTTON(idOkButton, BaseDialog::onButton)
    EVT_BUTTON(idNoButton, BaseDialog::onButton)
    EVT_BUTTON(idYesButton, BaseDialog::onButton)
    EVT_CHAR_HOOK(BaseDialog::onCharHook)
wxEND_EVENT_TABLE()

namespace {
std::string titleOf(const std::string& caption) { return Dict::getOldText(caption.empty() ? "MODULE_NAME" : caption); }

wxButton* addButton(wxWindow* parent, wxBoxSizer* row, int id, const std::string& label) {
    auto* b = new wxButton(parent, id, toWx(label), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
    row->Add(b, 0, wxALL, 5);
    return b;
}
} // namespace

// No control is made here: during construction a virtual call does not reach the overrides of
// derived classes, so that work waits for ShowModal.
BaseDialog::BaseDialog(wxWindow* parent, const std::string& message, const std::string& caption, long style)
    : wxDialog(parent, wxID_ANY, toWx(titleOf(caption)), wxDefaultPosition, wxDefaultSize, wxCAPTION | wxRAISED_BORDER,
               "dialog"),
      message_(Dict::getOldText(message)), style_(style) {}

BaseDialog::BaseDialog(wxWindow* parent, const std::string& messageGroup, const std::string& messageKey,
                       const std::string& messageVariant, const std::string& captionGroup, const std::string& captionKey,
                       const std::string& captionVariant, long style)
    : wxDialog(parent, wxID_ANY,
               toWx(captionKey.empty() ? Dict::getOldText("MODULE_NAME")
                                       : Dict::getText(captionGroup, captionKey, captionVariant)),
               wxDefaultPosition, wxDefaultSize, wxCAPTION | wxRAISED_BORDER, "dialog"),
      message_(Dict::getText(messageGroup, messageKey, messageVariant)), style_(style) {}

BaseDialog::~BaseDialog() = default;

// Each call creates its controls anew, so a second call on the same object would add a second set.
// addControls gets the same column after addText, which puts extra controls below the message.
int BaseDialog::ShowModal() {
    auto* content = new wxBoxSizer(wxHORIZONTAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* text = new wxBoxSizer(wxVERTICAL);
    auto* top = new wxBoxSizer(wxVERTICAL);
    const bool icon = addIcon(content);
    addButtons(buttons);
    addText(text);
    addControls(text);
    if (icon)
        content->Add(text, 0, wxLEFT, 15);
    else
        content->Add(text, 0);
    top->Add(content, 0, wxALL, 10);
    top->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_CENTER_HORIZONTAL, 10);
    SetAutoLayout(true);
    // The dialog takes ownership of top, and top owns the sizers nested in it, so none is deleted
    // here.
    SetSizer(top);
    top->SetSizeHints(this);
    top->Fit(this);
    Centre(wxBOTH);
    beforeShow();
    return wxDialog::ShowModal();
}

// The No bit decides first, so a style asking for both Yes/No and OK shows Yes and No. With
// neither bit the row stays empty, even with styleCancel.
void BaseDialog::addButtons(wxBoxSizer* row) {
    if (style_ & styleNo) {
        wxButton* yes = addButton(this, row, idYesButton, Dict::getOldText("CMD_YES"));
        wxButton* no = addButton(this, row, idNoButton, Dict::getOldText("CMD_NO"));
        (style_ & styleNoDefault ? no : yes)->SetDefault();
        if (style_ & styleCancel)
            addButton(this, row, idCancelButton, Dict::getOldText("CMD_CANCEL"));
    } else if (style_ & styleOk) {
        std::string label = Dict::getOldText("CMD_OK");
        // A lookup that hands the key back is taken as having no entry.
        if (label == "CMD_OK")
            label = "OK";
        // A lone OK ends the dialog as Cancel does.
        wxButton* ok = addButton(this, row, (style_ & styleCancel) ? idOkButton : idCancelButton, label);
        ok->SetDefault();
        if (style_ & styleCancel)
            addButton(this, row, idCancelButton, Dict::getOldText("CMD_CANCEL"));
    }
}

void BaseDialog::addText(wxBoxSizer* column) {
    size_t firstBreak = 0;
    const std::string wrapped = wrapText(message_, 50, firstBreak);
    // The cut before a line feed leaves the carriage return that wrapText put there at the end of
    // the piece; it is dropped so that it does not reach the label.
    auto label = [&](const std::string& t) {
        std::string shown = t;
        while (!shown.empty() && shown.back() == '\r')
            shown.pop_back();
        auto* s = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "message");
        s->SetLabel(toWx(shown));
        return s;
    };
    if (firstBreak == 0) {
        column->Add(label(wrapped), 0, wxALL, 5);
        return;
    }
    // The line feed at firstBreak goes into neither label, since the second piece starts one past
    // it.
    column->Add(label(wrapped.substr(0, firstBreak)), 0, wxALL, 5);
    column->Add(label(wrapped.substr(firstBreak + 1)), 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
}

// The answer tells ShowModal whether to indent the text by 15 pixels from an icon.
bool BaseDialog::addIcon(wxBoxSizer*) { return false; }
void BaseDialog::addControls(wxBoxSizer*) {}
void BaseDialog::beforeShow() {}
// These four are virtual so that a derived dialog can collect its input before the modal loop
// ends, as TextEntryDialog does on OK.
void BaseDialog::OnCancel() { EndModal(wxID_CANCEL); }
void BaseDialog::OnOK() { EndModal(wxID_OK); }
void BaseDialog::OnNo() { EndModal(wxID_NO); }
void BaseDialog::OnYes() { EndModal(wxID_YES); }

void BaseDialog::onButton(wxCommandEvent& event) {
    switch (event.GetId()) {
    case idCancelButton: OnCancel(); break;
    case idOkButton: OnOK(); break;
    case idNoButton: OnNo(); break;
    case idYesButton: OnYes(); break;
    default: event.Skip(); break;
    }
}

// The buttons carry ids of their own, none of them wxID_CANCEL, so the
// toolkit would not close on Escape: Escape ends the dialog as Cancel.
void BaseDialog::onCharHook(wxKeyEvent& event) {
    // This ends the dialog directly, so an override of OnCancel runs for the Cancel button but not
    // for Escape.
    if (event.GetKeyCode() == WXK_ESCAPE) {
        EndModal(wxID_CANCEL);
        return;
    }
    event.Skip();
}

MessageDialog::MessageDialog(wxWindow* parent, const std::string& message, const std::string& caption, long style)
    : BaseDialog(parent, message, caption, style) {}

bool MessageDialog::addIcon(wxBoxSizer* row) {
    // Stands when none of the three bits below is set, as with styleIconQuestion alone. With
    // several set, exclamation wins over hand, and hand over information.
    const char* const* image = Tessel::Images::c_WarningImage;
    if (style() & styleIconExclamation)
        image = Tessel::Images::c_WarningImage;
    else if (style() & styleIconHand)
        image = Tessel::Images::c_ErrorImage;
    else if (style() & styleIconInformation)
        image = Tessel::Images::c_InformationImage;
    auto* bitmap = new wxStaticBitmap(this, wxID_ANY, wxBitmap(image), wxDefaultPosition, wxSize(32, 32), 0,
                                      "message");
    row->Add(bitmap, 0, wxALL, 5);
    return true;
}

void MessageDialog::beforeShow() {}

TextEntryDialog::TextEntryDialog(wxWindow* parent, const std::string& message, const std::string& caption,
                                 const std::string& value, long style)
    : BaseDialog(parent, message, caption, style), value_(value) {}

void TextEntryDialog::addControls(wxBoxSizer* column) {
    // Bit 0x0800 masks the entry here, while MessageDialog reads the same bit as
    // styleIconInformation. This class adds no icon, so the two uses do not meet.
    field_ = new wxTextCtrl(this, 3000, toWx(value_), wxDefaultPosition, wxSize(200, -1),
                            (style() & 0x0800) ? wxTE_PASSWORD : 0, wxDefaultValidator, "text");
    column->Add(field_, 1, wxEXPAND | wxBOTTOM, 5);
}

void TextEntryDialog::beforeShow() {
    if (field_)
        field_->SetFocus();
}

// The field is read only here, before EndModal, so after Cancel or Escape GetValue still gives the
// starting value.
void TextEntryDialog::OnOK() {
    if (field_)
        value_ = fromWx(field_->GetValue());
    EndModal(wxID_OK);
}

int messageBox(const std::string& message, const std::string& caption, long style, wxWindow* parent) {
    MessageDialog d(parent, message, caption, style);
    // A lone styleOk gives 16, not 4: its button carries idCancelButton, so the dialog ends with
    // wxID_CANCEL. To get 4 the style needs styleCancel as well.
    switch (d.ShowModal()) {
    case wxID_OK: return 4;
    case wxID_YES: return 32;
    case wxID_NO: return 64;
    default: return 16;
    }
}

std::string getTextFromUser(const std::string& message, const std::string& caption, const std::string& value,
                            wxWindow* parent) {
    // styleCancel has to go with styleOk here: it gives the OK button idOkButton, and only that id
    // leads to OnOK, which reads the field.
    TextEntryDialog d(parent, message, caption, value, styleOk | styleCancel | styleCentre);
    return d.ShowModal() == wxID_OK ? d.GetValue() : std::string();
}

} // namespace wxGUI
