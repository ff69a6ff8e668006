/*
 * Runs two modal dialogs over the command store: one lists the host commands, and the other edits
 * the named option sets of the chosen command. The edit dialog copies the store's options cabinet
 * into a working cabinet, and New, Edit, Rename and Delete change that copy. Its OK writes the
 * copy back into the store's cabinet in memory, and the list dialog's OK then has the store
 * serialize. List rows show decoded names while cabinets use encoded keys, so a row text passes
 * through encodeKey before it serves as a key. Buttons are told apart by the object that sent the
 * event, not by id.
 */
#include "AcroTView.h"

#include "CommandStore.h"
#include "TslImages.h"
#include "TslLog.h"
#include "TslText.h"
#include "wxGUI.h"

#include "Dict/EntryMap.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/control.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include <algorithm>

namespace AcroTView {

using Tessel::CommandStore;
using Tessel::fromWx;
using Tessel::toWx;

namespace {

// The red filler between the banner's two images.
class BackgroundControlRed : public wxControl {
public:
    BackgroundControlRed(wxWindow* parent, int width, int height)
        : wxControl(parent, wxID_ANY, wxDefaultPosition, wxSize(width, height), wxNO_BORDER, wxDefaultValidator,
                    "control") {
        SetBackgroundColour(wxColour(179, 44, 56));
    }
};

std::string dictText(const char* group, const char* key) { return Dict::getText(group, key, ""); }

// The label arrives as narrow text and is widened here. With wxID_ANY the toolkit picks the id, so
// handlers have to compare the button pointer.
wxButton* makeButton(wxWindow* parent, int id, const std::string& label) {
    return new wxButton(parent, id, toWx(label), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
}

// The process-wide flag: a command whose dialog yields no parameters keeps
// the working copy also on Cancel.
bool& keepOnCancelFlag() {
    // One flag for the whole process: the edit dialog's constructor clears it, OnEdit sets it and
    // OnCancel reads it. After the dialog closes it keeps its last value until the next edit
    // dialog is constructed.
    static bool flag = false;
    return flag;
}

// A caught failure of a button: log entry and note alert; the dialog stays.
void reportButtonFailure() { Tessel::reportException("CommandEditDialog::OnButton"); }

} // namespace

// The table is empty, so selections and double clicks travel up to the dialog that owns the list,
// whose own table handles them.
wxBEGIN_EVENT_TABLE(CListBox, wxListBox)
wxEND_EVENT_TABLE()

CListBox::CListBox(wxWindow* parent, const wxSize& size, int count, const wxString* items)
    : wxListBox(parent, wxID_ANY, wxDefaultPosition, size, count, items, wxLB_SINGLE | wxLB_SORT | wxLB_ALWAYS_SB,
                wxDefaultValidator, "listBox") {}

// Takes the maximum of width and height separately, so the result may match no single button:
// 80x26 and 110x24 both become 110x26. The pointers must not be null; an empty vector does
// nothing.
void equalizeButtonSizes(const std::vector<wxButton*>& buttons) {
    int width = 0, height = 0;
    for (wxButton* b : buttons) {
        const wxSize s = b->GetSize();
        width = std::max(width, s.x);
        height = std::max(height, s.y);
    }
    for (wxButton* b : buttons) {
        b->SetSize(wxSize(width, height));
        // Sizers lay out by the minimum size. Without this line the layout could shrink the
        // buttons back to their own best sizes.
        b->SetMinSize(wxSize(width, height));
    }
}

// ---- the command list dialog

wxBEGIN_EVENT_TABLE(BatchListDialog, wxDialog)
    EVT_BUTTON(wxID_ANY, BatchListDialog::OnButton)
    EVT_LISTBOX(wxID_ANY, BatchListDialog::OnSelect)
    EVT_LISTBOX_DCLICK(wxID_ANY, BatchListDialog::OnDoubleClick)
wxEND_EVENT_TABLE()

BatchListDialog::BatchListDialog(CommandStore* store)
    : wxDialog(nullptr, wxID_ANY, toWx(dictText("DIALOGS", "CMD_LIST_DLG")), wxPoint(200, 200), wxDefaultSize,
               wxCAPTION | wxRAISED_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX, "dialog"),
      store_(store) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* banner = new wxBoxSizer(wxHORIZONTAL);
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    auto* listColumn = new wxBoxSizer(wxVERTICAL);
    auto* buttonColumn = new wxBoxSizer(wxVERTICAL);
    auto* upper = new wxBoxSizer(wxVERTICAL);
    auto* lower = new wxBoxSizer(wxVERTICAL);
    const wxBitmap left(Tessel::Images::c_BannerLeft);
    const wxBitmap right(Tessel::Images::c_BannerRight);
    banner->Add(new wxStaticBitmap(this, wxID_ANY, left, wxDefaultPosition, wxDefaultSize, 0));
    // Proportion 1 gives the filler the width the two images leave over, and wxEXPAND gives it the
    // banner's height.
    banner->Add(new BackgroundControlRed(this, -1, -1), 1, wxEXPAND);
    banner->Add(new wxStaticBitmap(this, wxID_ANY, right, wxDefaultPosition, wxDefaultSize, 0));
    std::vector<wxString> titles;
    for (const std::string& t : store_->getHostCommandNames())
        titles.push_back(toWx(t));
    // The list box sorts its rows, so a row index says nothing about the order of titles. The
    // handlers therefore look commands up by the row's text.
    list_ = new CListBox(this, wxSize(300, 250), int(titles.size()), titles.data());
    edit_ = makeButton(this, wxID_ANY, dictText("CMD", "EDIT"));
    cancel_ = makeButton(this, wxID_CANCEL, dictText("CMD", "CANCEL"));
    ok_ = makeButton(this, wxID_ANY, "OK");
    equalizeButtonSizes({cancel_, ok_, edit_});

    top->Add(banner, 0, wxEXPAND, 0);
    top->Add(body, 1, wxEXPAND | wxALL, 12);
    body->Add(listColumn, 0, wxLEFT | wxTOP | wxBOTTOM, 12);
    body->Add(buttonColumn, 1, wxEXPAND | wxALL, 12);
    listColumn->Add(list_, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 0);
    buttonColumn->Add(upper, 1, wxEXPAND, 0);
    buttonColumn->Add(lower, 0, 0, 0);
    upper->Add(edit_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
    lower->Add(cancel_, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 6);
    lower->Add(ok_, 0, wxLEFT | wxRIGHT | wxTOP | wxALIGN_CENTER_HORIZONTAL, 6);

    SetAutoLayout(true);
    SetSizer(top);
    top->SetSizeHints(this);
    top->Fit(this);
    list_->SetFocus();
    ok_->SetDefault();
    // Runs before the caller can show the dialog, and so before a selection makes a handler ask
    // the store for its options cabinet.
    store_->DeSerialize();
}

BatchListDialog::~BatchListDialog() = default;

// Cancel falls to the last branch, where Skip lets wxDialog's own handling close the dialog. The
// catch keeps an exception from passing into the toolkit's event loop.
void BatchListDialog::OnButton(wxCommandEvent& event) {
    try {
        if (event.GetEventObject() == edit_)
            OnEdit();
        else if (event.GetEventObject() == ok_)
            OnOK();
        else
            event.Skip();
    } catch (...) {
        reportButtonFailure();
    }
}

// If Serialize throws, EndModal is not reached; OnButton reports the failure and the dialog stays
// open.
void BatchListDialog::OnOK() {
    store_->Serialize();
    EndModal(wxID_OK);
}

void BatchListDialog::OnEdit() {
    const wxString selected = list_->GetStringSelection();
    if (selected.empty())
        return;
    auto it = store_->findHostCommand(fromWx(selected));
    if (it == store_->endOfHostCommands())
        return;
    // The store key names the command's cabinet within the options, while the command's name
    // serves as title and as the key for a second lookup there. The result of ShowModal is not
    // needed, because the edit dialog writes its changes back itself.
    CommandEditDialog dialog(this, it->second.storeKey, it->first, store_);
    dialog.ShowModal();
}

// Two answers come back: commandExists tells whether the host could create the command, the return
// value whether editing is allowed. An empty selection or an unknown command gives false for both.
bool BatchListDialog::selectionAllowsEdit(bool& commandExists) {
    commandExists = false;
    const wxString selected = list_->GetStringSelection();
    if (selected.empty())
        return false;
    auto it = store_->findHostCommand(fromWx(selected));
    if (it == store_->endOfHostCommands())
        return false;
    Tessel::CCommand cmd;
    cmd.cmd = AVCommandNew(ASAtomFromString(it->second.handlerName.c_str()));
    if (!cmd.cmd)
        return false;
    commandExists = true;
    ASCab options = store_->getOptionsCab();
    ASCab command = options ? ASCabGetCab(options, it->second.storeKey.c_str()) : 0;
    // Editing is allowed unless the flag is stored as false, so a command with no cabinet yet can
    // be edited. CommandEditDialog::OnEdit stores false when a command's dialog yields no
    // parameters.
    return !command || ASCabGetBool(command, "VeltraCanShowDialog", true);
}

void BatchListDialog::OnSelect(wxCommandEvent&) {
    bool exists = false;
    edit_->Enable(selectionAllowsEdit(exists));
}

// For a command that exists but may not be edited, a double click just brings the Edit button up
// to date. For one the host can't create, nothing happens.
void BatchListDialog::OnDoubleClick(wxCommandEvent& event) {
    bool exists = false;
    if (selectionAllowsEdit(exists))
        OnEdit();
    else if (exists)
        OnSelect(event);
}

// ---- the option-set edit dialog

wxBEGIN_EVENT_TABLE(CommandEditDialog, wxDialog)
    EVT_BUTTON(wxID_CANCEL, CommandEditDialog::OnCancel)
    EVT_BUTTON(wxID_ANY, CommandEditDialog::OnButton)
    EVT_LISTBOX(wxID_ANY, CommandEditDialog::OnSelect)
    EVT_LISTBOX_DCLICK(wxID_ANY, CommandEditDialog::OnDoubleClick)
wxEND_EVENT_TABLE()

CommandEditDialog::CommandEditDialog(wxWindow* parent, const std::string& cabinetKey, const std::string& title,
                                     CommandStore* store)
    : wxDialog(parent, wxID_ANY, toWx(dictText("DIALOGS", "EDIT_DLG_TITLE") + title), wxPoint(230, 230),
               wxDefaultSize, wxCAPTION | wxRAISED_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX, "dialog"),
      cabinetKey_(cabinetKey), title_(title), options_(store->getOptionsCab()), store_(store) {
    list_ = new CListBox(this, wxSize(300, 250), 0, nullptr);
    new_ = makeButton(this, wxID_ANY, dictText("CMD", "NEW"));
    edit_ = makeButton(this, wxID_ANY, dictText("CMD", "EDIT"));
    rename_ = makeButton(this, wxID_ANY, dictText("CMD", "RENAME"));
    delete_ = makeButton(this, wxID_ANY, dictText("CMD", "DELETE"));
    cancel_ = makeButton(this, wxID_CANCEL, dictText("CMD", "CANCEL"));
    ok_ = makeButton(this, wxID_ANY, "OK");
    equalizeButtonSizes({new_, edit_, rename_, delete_, cancel_, ok_});

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* listColumn = new wxBoxSizer(wxVERTICAL);
    auto* buttonColumn = new wxBoxSizer(wxVERTICAL);
    auto* upper = new wxBoxSizer(wxVERTICAL);
    auto* lower = new wxBoxSizer(wxVERTICAL);
    top->Add(listColumn, 0, wxLEFT | wxTOP | wxBOTTOM, 12);
    top->Add(buttonColumn, 1, wxEXPAND | wxALL, 12);
    listColumn->Add(list_, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 0);
    buttonColumn->Add(upper, 1, wxEXPAND, 0);
    buttonColumn->Add(lower, 0, 0, 0);
    upper->Add(new_, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_CENTER_HORIZONTAL, 6);
    for (wxButton* b : {edit_, rename_, delete_})
        upper->Add(b, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 6);
    lower->Add(cancel_, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 6);
    lower->Add(ok_, 0, wxLEFT | wxRIGHT | wxTOP | wxALIGN_CENTER_HORIZONTAL, 6);
    SetAutoLayout(true);
    SetSizer(top);
    top->SetSizeHints(this);
    top->Fit(this);

    list_->SetFocus();
    ok_->SetDefault();
    // These start disabled because fillList returns without touching them when the command has no
    // cabinet yet.
    edit_->Enable(false);
    delete_->Enable(false);
    rename_->Enable(false);
    // Must be filled before fillList, which reads its names from the working copy. Without an
    // options cabinet the copy starts empty.
    working_ = ASCabNew();
    if (options_)
        ASCabCopy(options_, working_);
    fillList();
    keepOnCancelFlag() = false;
}

// The working copy is still held here unless putWorkingCopyBack has taken it and set the member to
// 0. An exception leaving a destructor would end the process, hence the catch.
CommandEditDialog::~CommandEditDialog() {
    try {
        if (working_)
            ASCabDestroy(working_);
    } catch (...) {
    }
}

bool CommandEditDialog::keepOnCancel() { return keepOnCancelFlag(); }

wxButton* CommandEditDialog::button(const char* which) const {
    const std::string w = which;
    if (w == "new") return new_;
    if (w == "edit") return edit_;
    if (w == "rename") return rename_;
    if (w == "delete") return delete_;
    if (w == "cancel") return cancel_;
    if (w == "ok") return ok_;
    return nullptr;
}

// Delete and Rename refill the list here, while onNew does so itself. Edit keeps the set's key, so
// the rows stay as they are. A refill moves the selection to the first row.
void CommandEditDialog::OnButton(wxCommandEvent& event) {
    try {
        wxObject* from = event.GetEventObject();
        if (from == delete_) {
            OnDelete();
            fillList();
        } else if (from == new_) {
            onNew();
        } else if (from == rename_) {
            OnRename();
            fillList();
        } else if (from == edit_) {
            onEditSelected();
        } else if (from == ok_) {
            OnOK();
        } else {
            event.Skip();
        }
    } catch (...) {
        reportButtonFailure();
    }
}

void CommandEditDialog::onNew() {
    for (;;) {
        std::string name = wxGUI::getTextFromUser(dictText("DIALOGS", "NEW_DLG_TEXT"), dictText("DIALOGS", "NEW_DLG_TITLE"),
                                                  dictText("DIALOGS", "NEW"), this);
        if (name.empty())
            return;
        ASCab command = working_ ? ASCabGetCab(working_, cabinetKey_.c_str()) : 0;
        // encodeKey turns the name into its key form in place and checks it against the command's
        // cabinet; true means the name is refused and the user is asked again. From here on name
        // holds the key, which OnEdit expects in currentName_.
        if (CommandStore::encodeKey(name, command)) {
            wxGUI::messageBox(dictText("DIALOGS", "NAME_EXISTS"), "", wxGUI::styleOk | wxGUI::styleIconHand, this);
            continue;
        }
        currentName_ = name;
        OnEdit();
        fillList();
        return;
    }
}

void CommandEditDialog::onEditSelected() {
    std::string name = fromWx(list_->GetStringSelection());
    if (name.empty())
        return;
    // The row shows the decoded name, so it is encoded again. Passing 0 leaves out the cabinet, in
    // which this name is already present.
    if (CommandStore::encodeKey(name, 0))
        return;
    currentName_ = name;
    OnEdit();
}

// The command comes from title_ and the option set from currentName_, so a caller must put the
// encoded key there first.
void CommandEditDialog::OnEdit() {
    auto it = store_->findHostCommand(title_);
    Tessel::CCommand cmd;
    if (it != store_->endOfHostCommands())
        cmd.cmd = AVCommandNew(ASAtomFromString(it->second.handlerName.c_str()));
    if (!cmd.cmd) {
        const std::string text = "OnEdit: Command '" + title_ + "' not found";
        Tessel::writeLogEntry(text, "");
        wxGUI::messageBox(text, "Error", wxGUI::styleOk | wxGUI::styleIconHand, this);
        return;
    }
    // Host errors raised in this block jump to HANDLER. Do not return from inside it: that would
    // leave the host's handler stack pointing at a dead frame.
    DURING
        ASCab command = ASCabGetCab(working_, cabinetKey_.c_str());
        if (!command) {
            ASCabPutCab(working_, cabinetKey_.c_str(), ASCabNew());
            command = ASCabGetCab(working_, cabinetKey_.c_str());
        }
        ASCab set = ASCabGetCab(command, currentName_.c_str());
        // A new set has nothing to load, so the dialog opens at once. A stored set is loaded
        // first, and the dialog opens only if that call returns 0.
        if (!set || AVCommandSetParams(cmd.cmd, set) == 0) {
            if (AVCommandShowDialog(cmd.cmd) == 0) {
                ASCab params = ASCabNew();
                AVCommandGetParams(cmd.cmd, params);
                if (ASCabNumEntries(params) > 0) {
                    // The command's cabinet takes ownership of params, so it is destroyed only in
                    // the other branch, where it was not stored.
                    ASCabPutCab(command, currentName_.c_str(), params);
                } else {
                    ASCabDestroy(params);
                    ASCabPutBool(command, "VeltraCanShowDialog", false);
                    // Makes Cancel write back too, so the stored false survives. That write-back
                    // takes the whole working copy, including other changes made in this dialog.
                    keepOnCancelFlag() = true;
                }
            }
        }
    HANDLER
        Tessel::reportHostError(ERRORCODE, false);
    END_HANDLER
}

void CommandEditDialog::OnRename() {
    const std::string old = fromWx(list_->GetStringSelection());
    if (old.empty())
        return;
    std::string name;
    for (;;) {
        name = wxGUI::getTextFromUser(dictText("DIALOGS", "RENAME_DLG_TEXT"), dictText("DIALOGS", "RENAME_DLG_TITLE"),
                                      fromWx(list_->GetStringSelection()), this);
        // Compared before encoding, since the unchanged name would otherwise clash with its own
        // entry.
        if (name == old)
            return;
        ASCab command = ASCabGetCab(working_, cabinetKey_.c_str());
        if (CommandStore::encodeKey(name, command)) {
            wxGUI::messageBox(dictText("DIALOGS", "NAME_EXISTS"), title_, wxGUI::styleOk | wxGUI::styleIconHand, this);
            continue;
        }
        break;
    }
    if (name.empty())
        return;
    currentName_ = name;
    ASCab command = ASCabGetCab(working_, cabinetKey_.c_str());
    if (!command)
        return;
    std::string oldKey = old;
    CommandStore::encodeKey(oldKey, 0);
    // Detaching hands the set over without destroying it, so putting it under the new key moves it
    // with its contents.
    ASCab set = ASCabDetachCab(command, oldKey.c_str());
    if (set)
        ASCabPutCab(command, currentName_.c_str(), set);
}

void CommandEditDialog::OnDelete() {
    std::string name = fromWx(list_->GetStringSelection());
    if (name.empty())
        return;
    currentName_ = name;
    ASCab command = ASCabGetCab(working_, cabinetKey_.c_str());
    if (!command)
        return;
    CommandStore::encodeKey(currentName_, 0);
    if (ASCabGetCab(command, currentName_.c_str()))
        ASCabRemove(command, currentName_.c_str());
}

void CommandEditDialog::fillList() {
    std::vector<std::string> keys;
    // Carries the result past END_HANDLER, so that the early return happens outside the DURING
    // block. An existing but empty cabinet still counts as found, and after the last set is
    // deleted the list is cleared and the buttons are disabled.
    bool found = false;
    DURING
        ASCab command = ASCabGetCab(working_, cabinetKey_.c_str());
        if (command) {
            found = true;
            keys = CommandStore::cabinetKeys(command);
        }
    HANDLER
        Tessel::reportHostError(ERRORCODE, false);
    END_HANDLER
    if (!found)
        return;
    wxArrayString names;
    for (const std::string& k : keys)
        names.Add(toWx(CommandStore::decodeKey(k)));
    list_->Set(names);
    const bool any = !names.empty();
    if (any)
        list_->SetSelection(0);
    // SetSelection sends no selection event, so OnSelect does not run and the buttons are set
    // here.
    edit_->Enable(any);
    delete_->Enable(any);
    rename_->Enable(any);
}

void CommandEditDialog::OnSelect(wxCommandEvent&) {
    const bool selected = !list_->GetStringSelection().empty();
    edit_->Enable(selected);
    delete_->Enable(selected);
    rename_->Enable(selected);
}

// Takes the same route as the Edit button but does not pass through OnButton, so it needs its own
// catch.
void CommandEditDialog::OnDoubleClick(wxCommandEvent&) {
    try {
        onEditSelected();
    } catch (...) {
        reportButtonFailure();
    }
}

void CommandEditDialog::putWorkingCopyBack() {
    DURING
        ASCab working = working_;
        // Cleared first so that the destructor does not destroy the cabinet a second time. The
        // dialog has no working copy after this and must close.
        working_ = 0;
        if (options_) {
            // Emptied before copying so that deleted sets disappear: with A and B stored and B
            // deleted in the copy, copying alone would leave B behind. The handle stays the same
            // one the store gave out.
            ASCabMakeEmpty(options_);
            ASCabCopy(working, options_);
        }
        ASCabDestroy(working);
    HANDLER
        Tessel::reportHostError(ERRORCODE, false);
    END_HANDLER
}

void CommandEditDialog::OnOK() {
    putWorkingCopyBack();
    EndModal(wxID_OK);
}

// The event table lists wxID_CANCEL ahead of wxID_ANY, so Cancel arrives here and not in OnButton.
// Normally the working copy is left for the destructor to discard.
void CommandEditDialog::OnCancel(wxCommandEvent&) {
    if (keepOnCancelFlag())
        putWorkingCopyBack();
    EndModal(wxID_CANCEL);
}

} // namespace AcroTView
