// The choosers and the host's own questions as the toolkit's dialogs: the
// folder browser, open and save file dialogs, the password and text
// questions, and a batch command's dialog as a form of its parameters.
// The toolkit's headers come before the Windows ones (their A/W macros).
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#undef _T // the Windows headers define their own
#include "Presenter.h"
#include "Waiter.h"

#include <winsi/files.h>
#include <winsi/presenter.h>
#include <winsi/standin.h>

#include <climits>
#include <sys/stat.h>

namespace HostPresenter {

namespace {

wxString fromUtf8(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

// Choosers open on the system drive, where the stand-in's paths live.
wxString startFolder() {
    auto folder = winsi::toLinuxPath(L"C:\\");
    struct stat st {};
    return folder && ::stat(folder->c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? fromUtf8(*folder) : wxString();
}

// Shows the dialog, then reads what it holds.
template <class D, class Read>
std::optional<std::string> chosen(D& dialog, Read read) {
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return std::string(read(dialog).utf8_str());
}

} // namespace

std::optional<std::string> ScreenWaiter::answerText(const std::string& kind, HWND owner, const std::wstring& title,
                                                    bool password) {
    wxWindow* parent = screenOwner(presenter_, owner);
    const wxString caption(title);
    if (kind == "folder") {
        wxDirDialog d(parent, caption, startFolder(), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
        return chosen(d, [](auto& x) { return x.GetPath(); });
    }
    if (kind == "openfile" || kind == "host.file-open" || kind == "host.file-save") {
        const bool save = kind == "host.file-save";
        // The host opens and saves documents; the stand-in's open-file chooser is any file's.
        const wxString filter = kind == "openfile" ? wxString(_("All files (*)|*"))
                                                   : wxString(_("PDF files (*.pdf)|*.pdf;*.PDF|All files (*)|*"));
        wxFileDialog d(parent, caption, startFolder(), wxEmptyString, filter,
                       save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        return chosen(d, [](auto& x) { return x.GetPath(); });
    }
    if (password || kind == "host.password") {
        wxPasswordEntryDialog d(parent, caption, caption);
        return chosen(d, [](auto& x) { return x.GetValue(); });
    }
    wxTextEntryDialog d(parent, caption, caption);
    return chosen(d, [](auto& x) { return x.GetValue(); });
}

winsi::ui::CommandDialogAnswer ScreenWaiter::answerCommand(const std::string& handler, HWND owner,
                                                           const std::wstring& title,
                                                           const std::vector<winsi::ui::CommandParameter>& parameters) {
    wxDialog d(screenOwner(presenter_, owner), wxID_ANY, wxString(title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE);
    d.SetName(fromUtf8(handler));
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->AddGrowableCol(1);
    // One field per parameter, of its kind, each read back as a script's value.
    std::vector<std::function<std::string()>> values;
    for (const auto& p : parameters) {
        wxWindow* field = nullptr;
        if (p.kind == "bool") {
            auto* c = new wxCheckBox(&d, wxID_ANY, wxEmptyString);
            c->SetValue(p.value == "true" || p.value == "1");
            values.push_back([c] { return std::string(c->GetValue() ? "true" : "false"); });
            field = c;
        } else if (p.kind == "int") {
            auto* c = new wxSpinCtrl(&d, wxID_ANY, fromUtf8(p.value), wxDefaultPosition, wxDefaultSize,
                                     wxSP_ARROW_KEYS, INT_MIN, INT_MAX, std::atoi(p.value.c_str()));
            values.push_back([c] { return std::to_string(c->GetValue()); });
            field = c;
        } else {
            auto* c = new wxTextCtrl(&d, wxID_ANY, fromUtf8(p.value));
            values.push_back([c] { return std::string(c->GetValue().utf8_str()); });
            field = c;
        }
        field->SetName(fromUtf8(p.name));
        grid->Add(new wxStaticText(&d, wxID_ANY, fromUtf8(p.name)), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(field, 1, wxEXPAND);
    }
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(grid, 1, wxEXPAND | wxALL, 10);
    column->Add(d.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    d.SetSizerAndFit(column);
    winsi::ui::CommandDialogAnswer out;
    out.answer = d.ShowModal() == wxID_OK ? IDOK : IDCANCEL;
    if (out.answer == IDOK)
        for (size_t i = 0; i < parameters.size(); ++i)
            out.assignments.emplace_back(parameters[i].name, values[i]());
    return out;
}

} // namespace HostPresenter
