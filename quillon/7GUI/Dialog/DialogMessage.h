/*
 * Declares a dialog whose icon, content and button answers are virtual methods, so that a derived
 * class can replace one and inherit the rest. Message does this for the icon alone and takes over
 * both constructors. The private event methods are separate from the virtual handlers, so
 * overriding a handler leaves the event table as it is.
 */
#pragma once
// The GUI layer's message box: an icon, a wrapped text and the buttons a
// style word asks for, labelled from the dictionary.
#include "Dialog/DialogMessageStyle.h"
#include "Dict/DictEntryMap.h"

#include <wx/dialog.h>

#include <cstdint>
#include <string>
#include <vector>

class wxSizer;
class wxButton;

namespace Dialog {

class MessageBase : public wxDialog {
public:
    MessageBase(wxWindow* parent, const std::wstring& text, const std::wstring& caption, int32_t style);
    MessageBase(wxWindow* parent, const Dict::CEntryKey& textKey, const Dict::CEntryKey& captionKey, int32_t style);

    virtual bool AddIcon(wxSizer* iconRow);
    virtual void AddContent(wxSizer* textColumn);
    virtual void BeforeShow();
    virtual void OnCancel(wxCommandEvent& event);
    virtual void OnOK(wxCommandEvent& event);
    virtual void OnNo(wxCommandEvent& event);
    virtual void OnYes(wxCommandEvent& event);

    int ShowModal() override;

    void AddButtons(wxSizer* buttonRow);
    void AddText(wxSizer* textColumn, const std::wstring& text);

    int32_t getStyle() const { return style; }

protected:
    int32_t style;
    std::wstring text;
    std::wstring yesLabel;
    std::wstring noLabel;

private:
    void init();
    void end(int code);
    void eventCancel(wxCommandEvent& event);
    void eventOK(wxCommandEvent& event);
    void eventNo(wxCommandEvent& event);
    void eventYes(wxCommandEvent& event);
    void eventCharHook(wxKeyEvent& event);
    void eventClose(wxCloseEvent& event);

    wxDECLARE_EVENT_TABLE();
};

class Message : public MessageBase {
public:
    using MessageBase::MessageBase;
    // While the MessageBase constructor runs, a virtual call still reaches the base version, so
    // this override takes effect only in calls made after construction.
    bool AddIcon(wxSizer* iconRow) override;
};

} // namespace Dialog
