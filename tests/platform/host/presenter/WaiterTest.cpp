// The person at the screen: message boxes as the toolkit's message dialog
// with the stand-in's buttons and results, the choosers and questions as
// the toolkit's dialogs, a command's dialog as a form of its parameters,
// and a modal dialog that waits for the person while the host's rounds and
// the toolkit's events go on. Without a display only the box table runs.
// The toolkit's headers come before the Windows ones (their A/W macros).
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "GuiToolkit.h"

#undef _T // the Windows headers define their own
#include "Presenter.h"
#include "PresenterFixture.h"
#include "Waiter.h"
#include "dialog_procs.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winsi/presenter.h>
#include <winsi/standin.h>

#undef GetClassInfo
#undef GetMessage

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using HostPresenter::boxAnswer;
using HostPresenter::boxLayout;

TEST(ScreenBoxes, EachStandInBoxIsTheToolkitsMessageDialogWithItsButtonsAndResults) {
    struct Row {
        unsigned type;
        long buttons;                       // the toolkit's button flags
        long defaultFlag;                   // which of them is the default
        int onYes, onNo, onCancel;          // results of wxID_OK/YES, wxID_NO, wxID_CANCEL
        const char *yes, *no, *cancel;      // labels in place of the toolkit's
        int onClose;                        // a close of the box (wxID_CANCEL or the window's close)
    };
    const Row rows[] = {
        {MB_OK, wxOK, 0, IDOK, 0, 0, "", "", "", IDOK},
        {MB_OKCANCEL, wxOK | wxCANCEL, wxOK_DEFAULT, IDOK, 0, IDCANCEL, "", "", "", IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON2, wxOK | wxCANCEL, wxCANCEL_DEFAULT, IDOK, 0, IDCANCEL, "", "", "", IDCANCEL},
        {MB_YESNO, wxYES_NO, wxYES_DEFAULT, IDYES, IDNO, 0, "", "", "", IDNO},
        {MB_YESNO | MB_DEFBUTTON2, wxYES_NO, wxNO_DEFAULT, IDYES, IDNO, 0, "", "", "", IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, wxYES_NO | wxCANCEL, wxCANCEL_DEFAULT, IDYES, IDNO, IDCANCEL, "", "", "",
         IDCANCEL},
        {MB_RETRYCANCEL, wxOK | wxCANCEL, wxOK_DEFAULT, IDRETRY, 0, IDCANCEL, "&Retry", "", "", IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, wxYES_NO | wxCANCEL, wxNO_DEFAULT, IDABORT, IDRETRY, IDIGNORE, "&Abort",
         "&Retry", "&Ignore", IDIGNORE},
        {0x7, wxOK, 0, IDOK, 0, 0, "", "", "", IDOK}, // a type the box does not know: an OK box, as the stand-in asks it
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("type " + std::to_string(row.type));
        const auto l = boxLayout(row.type);
        EXPECT_EQ(l.style & (wxOK | wxYES_NO | wxCANCEL), row.buttons);
        if (row.defaultFlag) {
            EXPECT_TRUE(l.style & row.defaultFlag);
        }
        EXPECT_EQ(l.onYes, row.onYes);
        EXPECT_EQ(l.onNo, row.onNo);
        EXPECT_EQ(l.onCancel, row.onCancel);
        EXPECT_EQ(l.yesLabel, row.yes);
        EXPECT_EQ(l.noLabel, row.no);
        EXPECT_EQ(l.cancelLabel, row.cancel);
        EXPECT_EQ(boxAnswer(l, (row.buttons & wxYES_NO) ? wxID_YES : wxID_OK), row.onYes);
        EXPECT_EQ(boxAnswer(l, wxID_CANCEL), row.onClose);
        // Every answer is one of the box's own buttons, so the stand-in takes it.
        const auto own = winsi::ui::boxButtons(row.type).empty() ? winsi::ui::boxButtons(MB_OK)
                                                                 : winsi::ui::boxButtons(row.type);
        for (int id : {wxID_OK, wxID_YES, wxID_NO, wxID_CANCEL, wxID_NONE})
            EXPECT_NE(std::find(own.begin(), own.end(), boxAnswer(l, id)), own.end()) << id;
    }
    EXPECT_EQ(boxLayout(MB_ICONQUESTION).style & wxICON_MASK, wxICON_QUESTION);
    EXPECT_EQ(boxLayout(MB_ICONERROR).style & wxICON_MASK, wxICON_ERROR);
    EXPECT_EQ(boxLayout(MB_ICONWARNING).style & wxICON_MASK, wxICON_WARNING);
    EXPECT_EQ(boxLayout(MB_OK).style & wxICON_MASK, wxICON_NONE);
}

class ScreenWaiterTest : public presentertest::PresenterFixture {
protected:
    void SetUp() override {
        PresenterFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        winsi::ui::clear();
    }
    void TearDown() override {
        waiter_.reset();
        PresenterFixture::TearDown();
    }
    void startWaiter(std::function<void()> round = {}) {
        waiter_ = std::make_unique<HostPresenter::ScreenWaiter>(*presenter_, std::move(round));
    }
    std::unique_ptr<HostPresenter::ScreenWaiter> waiter_;
};

template <class W>
W* child(wxWindow& parent, const char* name) {
    return dynamic_cast<W*>(parent.FindWindow(name));
}

} // namespace

TEST_F(ScreenWaiterTest, AMessageBoxNoStepAnswersIsTheToolkitsAndItsButtonIsTheAnswer) {
    startWaiter();
    wxString shownText;
    long shownStyle = 0;
    guitest::ModalAnswers answers([&](wxDialog& d) {
        auto* box = dynamic_cast<wxMessageDialog*>(&d);
        if (!box)
            return int(wxID_CANCEL);
        shownText = box->GetMessage();
        shownStyle = box->GetMessageDialogStyle();
        return int(wxID_NO);
    });
    // The script's step first, then the person.
    winsi::ui::expectMessageBox(IDYES, "first");
    EXPECT_EQ(MessageBoxA(nullptr, "first", "Q", MB_YESNO), IDYES);
    EXPECT_EQ(answers.shown, 0);
    EXPECT_EQ(MessageBoxA(nullptr, "Delete the job?", "Jobs", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(answers.shown, 1);
    EXPECT_EQ(shownText, "Delete the job?");
    EXPECT_TRUE(shownStyle & wxYES_NO);
    EXPECT_TRUE(shownStyle & wxICON_QUESTION);
    // A host alert likewise.
    EXPECT_EQ(winsi::ui::ask("host.alert", nullptr, L"Host", L"Printed.", MB_OK), IDOK);
    const auto recs = winsi::ui::records();
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].how, "script");
    EXPECT_EQ(recs[1].how, "person");
    EXPECT_EQ(recs[1].answer, IDNO);
    EXPECT_EQ(recs[2].how, "person");
}

TEST_F(ScreenWaiterTest, ChoosersAndTheHostsQuestionsAreTheToolkitsDialogsOfTheirKind) {
    startWaiter();
    std::string shown;
    guitest::ModalAnswers answers([&](wxDialog& d) {
        shown = dynamic_cast<wxPasswordEntryDialog*>(&d) ? "password"
                : dynamic_cast<wxTextEntryDialog*>(&d)   ? "text"
                                                         : "other";
        if (auto* text = dynamic_cast<wxTextEntryDialog*>(&d)) {
            text->SetValue("typed");
            return int(wxID_OK);
        }
        return int(wxID_CANCEL);
    });
    EXPECT_EQ(winsi::ui::askText("host.password", nullptr, L"Password", true), std::optional<std::string>("typed"));
    EXPECT_EQ(shown, "password");
    // The file and folder dialogs are the platform's own (no wxDialog for the
    // hook to see through); cancelled by the hook, each is a cancel.
    struct ChooserRow {
        const char* kind;
    };
    for (const ChooserRow row : {ChooserRow{"folder"}, ChooserRow{"openfile"}, ChooserRow{"host.file-open"},
                                 ChooserRow{"host.file-save"}}) {
        SCOPED_TRACE(row.kind);
        const int before = answers.shown;
        EXPECT_EQ(winsi::ui::askText(row.kind, nullptr, L"Choose"), std::nullopt);
        EXPECT_EQ(answers.shown, before + 1) << "shown as a modal dialog of the toolkit";
    }
    for (auto& r : winsi::ui::records())
        EXPECT_EQ(r.how, "person");
    for (auto& j : winsi::journal("ui"))
        EXPECT_EQ(j.text.find("typed"), std::string::npos) << "a password is never written: " << j.text;
}

TEST_F(ScreenWaiterTest, ACommandsDialogIsAFormOfItsParametersWhoseValuesGoBackAsAScriptsWould) {
    startWaiter();
    const std::vector<winsi::ui::CommandParameter> form = {
        {"Angle", "int", "90"}, {"Pages", "string", "all"}, {"KeepEmpty", "bool", "false"}, {"Title", "text", ""}};
    std::vector<std::string> seen;
    guitest::ModalAnswers answers([&](wxDialog& d) {
        auto* angle = child<wxSpinCtrl>(d, "Angle");
        auto* pages = child<wxTextCtrl>(d, "Pages");
        auto* keep = child<wxCheckBox>(d, "KeepEmpty");
        auto* title = child<wxTextCtrl>(d, "Title");
        if (!angle || !pages || !keep || !title)
            return int(wxID_CANCEL);
        seen = {std::to_string(angle->GetValue()), std::string(pages->GetValue().utf8_str()),
                keep->GetValue() ? "true" : "false"};
        angle->SetValue(180);
        pages->SetValue("1-2");
        keep->SetValue(true);
        title->SetValue("Q3 report");
        return int(wxID_OK);
    });
    auto a = winsi::ui::askCommandDialog("RotatePages", nullptr, L"Rotate Pages", L"RotatePages Angle=90", form);
    EXPECT_EQ(answers.shown, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"90", "all", "false"})) << "each field shows the value it has";
    EXPECT_EQ(a.answer, IDOK);
    EXPECT_EQ(a.assignments, (winsi::ui::CommandAssignments{
                                 {"Angle", "180"}, {"Pages", "1-2"}, {"KeepEmpty", "true"}, {"Title", "Q3 report"}}));
    guitest::ModalAnswers cancel([](wxDialog&) { return int(wxID_CANCEL); });
    a = winsi::ui::askCommandDialog("RotatePages", nullptr, L"Rotate Pages", L"RotatePages", form);
    EXPECT_EQ(a.answer, IDCANCEL);
    EXPECT_TRUE(a.assignments.empty());
}

TEST_F(ScreenWaiterTest, AModalDialogWaitsForThePersonWhileTheHostsRoundsAndTheToolkitGoOn) {
    // Each host round waits a tick through the toolkit; on the third, the
    // person's click on the native OK button arrives as a toolkit event.
    int rounds = 0;
    HWND dialog = nullptr;
    startWaiter([&] {
        ++rounds;
        if (rounds == 3 && dialog) {
            auto* ok = dynamic_cast<wxButton*>(presenter_->nativeOf(GetDlgItem(dialog, IDOK)));
            ASSERT_TRUE(ok);
            wxCommandEvent click(wxEVT_BUTTON, ok->GetId());
            click.SetEventObject(ok);
            ok->GetEventHandler()->AddPendingEvent(click); // served by the toolkit's loop, not here
        }
        HostPresenter::serveFor(*presenter_, 16);
    });
    // The dialog's handle, once it exists, for the person's round above.
    struct Catch : winsi::presenter::Observer {
        HWND* into;
        void changed(winsi::presenter::Change what, HWND w) override {
            if (what == winsi::presenter::Change::Created && !*into)
                if (auto v = winsi::presenter::view(w); v && v->kind == "dialog")
                    *into = w;
        }
    } catching;
    catching.into = &dialog;
    winsi::presenter::attach(&catching);
    presentertest::DialogTemplates templates;
    ASSERT_NO_FATAL_FAILURE(templates.open(DIALOG_MODULE, DefWindowProcA));
    LPCDLGTEMPLATEA t = templates.get(100);
    ASSERT_TRUE(t);
    const INT_PTR r =
        DialogBoxIndirectParamA(GetModuleHandleA(nullptr), t, nullptr, testsupport::endOnOkOrCancel, 0);
    winsi::presenter::detach(&catching);
    templates.close();
    EXPECT_EQ(r, IDOK);
    EXPECT_GE(rounds, 3) << "the dialog waited for the person, round after round";
    const auto recs = winsi::ui::records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].how, "person");
    EXPECT_EQ(recs[0].actions, (std::vector<std::string>{"click 1 (person)"}));
}
