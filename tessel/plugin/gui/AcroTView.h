#pragma once
// Tessel's command list dialog and option-set edit dialog, with the list box,
// the banner filler and the rule that gives a dialog's buttons one size.
#include "PIHeaders.h"
#include "TslWinUndef.h"

#include <wx/dialog.h>
#include <wx/listbox.h>

#include <string>
#include <vector>

class wxButton;

namespace Tessel {
class CommandStore;
}

namespace AcroTView {

class CListBox : public wxListBox {
public:
    CListBox(wxWindow* parent, const wxSize& size, int count, const wxString* items);

private:
    wxDECLARE_EVENT_TABLE();
};

// Every button gets the largest width and the largest height among them.
void equalizeButtonSizes(const std::vector<wxButton*>& buttons);

class BatchListDialog : public wxDialog {
public:
    explicit BatchListDialog(Tessel::CommandStore* store);
    ~BatchListDialog() override;

    void OnButton(wxCommandEvent& event);
    void OnSelect(wxCommandEvent& event);
    void OnDoubleClick(wxCommandEvent& event);
    void OnEdit();
    void OnOK();

    // For tests: the controls.
    wxButton* editButton() const { return edit_; }
    wxButton* okButton() const { return ok_; }
    wxButton* cancelButton() const { return cancel_; }
    CListBox* list() const { return list_; }

private:
    // Whether the selected command may open the edit dialog.
    bool selectionAllowsEdit(bool& commandExists);

    wxButton* cancel_ = nullptr;
    wxButton* ok_ = nullptr;
    wxButton* edit_ = nullptr;
    CListBox* list_ = nullptr;
    Tessel::CommandStore* store_ = nullptr;
    wxDECLARE_EVENT_TABLE();
};

class CommandEditDialog : public wxDialog {
public:
    CommandEditDialog(wxWindow* parent, const std::string& cabinetKey, const std::string& title,
                      Tessel::CommandStore* store);
    ~CommandEditDialog() override;

    void OnButton(wxCommandEvent& event);
    void OnEdit();
    void OnRename();
    void OnDelete();
    void OnOK();
    void OnCancel(wxCommandEvent& event);
    void OnSelect(wxCommandEvent& event);
    void OnDoubleClick(wxCommandEvent& event);
    void fillList();

    // For tests.
    wxButton* button(const char* which) const;
    CListBox* list() const { return list_; }
    ASCab workingCopy() const { return working_; }
    static bool keepOnCancel();

private:
    void onNew();
    void onEditSelected();
    void putWorkingCopyBack();

    wxButton* delete_ = nullptr;
    wxButton* cancel_ = nullptr;
    wxButton* ok_ = nullptr;
    wxButton* edit_ = nullptr;
    wxButton* new_ = nullptr;
    wxButton* rename_ = nullptr;
    CListBox* list_ = nullptr;
    std::string cabinetKey_;
    std::string currentName_;
    std::string title_;
    ASCab options_ = 0;
    ASCab working_ = 0;
    Tessel::CommandStore* store_ = nullptr;
    wxDECLARE_EVENT_TABLE();
};

} // namespace AcroTView
