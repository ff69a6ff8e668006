#pragma once
// Tessel's small layer of standard dialogs: a base dialog with an optional
// icon, a wrapped message, extra controls and a row of standard buttons whose
// labels come from the dictionary; a message dialog; a text-entry dialog.
#include <wx/dialog.h>

#include <string>

class wxBoxSizer;
class wxTextCtrl;
class wxWindow;

namespace wxGUI {

// Style bits as wxWidgets numbers them.
enum : long {
    styleCentre = 0x0001,
    styleOk = 0x0004,
    styleYesNo = 0x0008 | 0x0002,
    styleNo = 0x0008,
    styleCancel = 0x0010,
    styleNoDefault = 0x0080,
    styleIconExclamation = 0x0100,
    styleIconHand = 0x0200,
    styleIconQuestion = 0x0400,
    styleIconInformation = 0x0800,
};

// Button ids of the base dialog.
enum : int { idCancelButton = 1000, idOkButton = 1001, idNoButton = 1002, idYesButton = 1003 };

// Breaks the text after a blank, colon or backslash once a run exceeds limit
// characters (or at the character itself when the run has none); answers the
// wrapped text and, in firstBreak, the index of its first line feed (0: none).
std::string wrapText(const std::string& text, size_t limit, size_t& firstBreak);

class BaseDialog : public wxDialog {
public:
    // The message and the caption are old-style dictionary names or plain texts.
    BaseDialog(wxWindow* parent, const std::string& message, const std::string& caption, long style);
    // The message and the caption as dictionary keys.
    BaseDialog(wxWindow* parent, const std::string& messageGroup, const std::string& messageKey,
               const std::string& messageVariant, const std::string& captionGroup, const std::string& captionKey,
               const std::string& captionVariant, long style);
    ~BaseDialog() override;

    int ShowModal() override;

protected:
    virtual bool addIcon(wxBoxSizer* row);
    virtual void addControls(wxBoxSizer* column);
    virtual void beforeShow();
    virtual void OnCancel();
    virtual void OnOK();
    virtual void OnNo();
    virtual void OnYes();

    long style() const { return style_; }

private:
    void addButtons(wxBoxSizer* row);
    void addText(wxBoxSizer* column);
    void onButton(wxCommandEvent& event);
    void onCharHook(wxKeyEvent& event);

    std::string message_;
    long style_;
    wxDECLARE_EVENT_TABLE();
};

class MessageDialog : public BaseDialog {
public:
    MessageDialog(wxWindow* parent, const std::string& message, const std::string& caption, long style);

protected:
    bool addIcon(wxBoxSizer* row) override;
    void beforeShow() override;
};

class TextEntryDialog : public BaseDialog {
public:
    TextEntryDialog(wxWindow* parent, const std::string& message, const std::string& caption,
                    const std::string& value, long style);
    const std::string& GetValue() const { return value_; }

protected:
    void addControls(wxBoxSizer* column) override;
    void beforeShow() override;
    void OnOK() override;

private:
    wxTextCtrl* field_ = nullptr;
    std::string value_;
};

// 4 OK, 32 Yes, 64 No, 16 Cancel or anything else.
int messageBox(const std::string& message, const std::string& caption, long style, wxWindow* parent);
// The value on OK, else an empty text.
std::string getTextFromUser(const std::string& message, const std::string& caption, const std::string& value,
                            wxWindow* parent);

} // namespace wxGUI
