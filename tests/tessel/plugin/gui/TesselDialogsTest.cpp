// Tessel's dialogs under a display: the message and text-entry dialogs, the
// command list dialog and the option-set edit dialog over the host's batch
// commands. Modal dialogs are driven from inside their loops.
#include "../TesselHost.h"

#include "AcroTView.h"
#include "TslGui.h"
#include "TslText.h"
#include "wxGUI.h"

#include "Boot/Configuration.h"
#include "Dict/EntryMap.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <deque>
#include <functional>

namespace fs = std::filesystem;

namespace {

using Tessel::CommandStore;
using Tessel::fromWx;

// Reports toolkit assertions through gtest. The toolkit's own assertion dialog could otherwise
// open in the middle of a driven modal loop and block it.
void failAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                   const wxString& message) {
    ADD_FAILURE() << "toolkit assertion \"" << condition.ToStdString() << "\" in " << function.ToStdString() << " ("
                  << file.ToStdString() << ":" << line << "): " << message.ToStdString();
}

// Runs one step inside each modal dialog, in the order they open.
class Driver : public wxModalDialogHook {
public:
    using Step = std::function<void(wxDialog&)>;
    // Registering makes the toolkit call Enter for each modal dialog opened while this object
    // lives, so a Driver must exist before the call that opens the dialog.
    Driver() { Register(); }
    // Steps left over mean that fewer dialogs opened than the test described, and this fails the
    // test. A Driver in an inner block therefore checks its own dialogs when the block ends.
    ~Driver() override {
        Unregister();
        EXPECT_TRUE(steps.empty()) << steps.size() << " dialogs did not open";
    }
    // Steps are used first in, first out, so the order of the chained calls must be the order in
    // which the dialogs open, nested ones included.
    Driver& then(Step s) {
        steps.push_back(std::move(s));
        return *this;
    }
    std::vector<std::string> titles;

protected:
    int Enter(wxDialog* d) override {
        titles.push_back(fromWx(d->GetTitle()));
        // An unplanned dialog is recorded as a failure and cancelled, so the test goes on instead
        // of hanging in its loop.
        if (steps.empty()) {
            ADD_FAILURE() << "a dialog opened that the test did not expect: " << titles.back();
            d->CallAfter([d] { d->EndModal(wxID_CANCEL); });
            return wxID_NONE;
        }
        // The step is copied and removed before it runs. It may itself open a nested dialog, whose
        // Enter must then find the following step at the front of the queue.
        Step s = steps.front();
        steps.pop_front();
        // The step waits until the modal loop runs, since ending a dialog from Enter would come
        // too early. It is captured by value because the local copy is gone by then.
        d->CallAfter([d, s] { s(*d); });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::deque<Step> steps;
};

// Sends the button event straight to the handler and returns when it is handled. If the handler
// opens a modal dialog, that dialog and its step finish first. No mouse input is involved, so a
// test that cares about the enabled state has to ask IsEnabled itself.
void click(wxWindow* button) {
    ASSERT_NE(button, nullptr);
    wxCommandEvent ev(wxEVT_BUTTON, button->GetId());
    ev.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(ev);
}
void clickId(wxDialog& d, int id) { click(d.FindWindow(id)); }
// A dialog gets Escape as a character hook event, so sending one takes the same path as the key
// without needing keyboard focus.
void pressEscape(wxDialog& d) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(&d);
    d.GetEventHandler()->ProcessEvent(key);
}
// SetStringSelection changes the selection without raising an event. The event is built by hand,
// with the index in its integer, so that the dialog reacts as it does to a user's click or double
// click.
void select(wxListBox* list, const std::string& item, bool doubleClick = false) {
    ASSERT_TRUE(list->SetStringSelection(Tessel::toWx(item)));
    wxCommandEvent ev(doubleClick ? wxEVT_LISTBOX_DCLICK : wxEVT_LISTBOX, list->GetId());
    ev.SetEventObject(list);
    ev.SetInt(list->GetSelection());
    list->GetEventHandler()->ProcessEvent(ev);
}
std::vector<std::string> items(wxListBox* list) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < list->GetCount(); ++i)
        out.push_back(fromWx(list->GetString(i)));
    return out;
}
// The name prompt: types the text and confirms, or cancels.
Driver::Step answerName(const std::string& text, bool ok = true) {
    // Text and answer are captured by value because the step runs long after answerName has
    // returned.
    return [text, ok](wxDialog& d) {
        auto* field = dynamic_cast<wxTextCtrl*>(d.FindWindow(3000));
        ASSERT_NE(field, nullptr);
        // The text is typed even when Cancel follows, so a cancelled prompt also shows that typed
        // text is dropped.
        field->SetValue(Tessel::toWx(text));
        clickId(d, ok ? wxGUI::idOkButton : wxGUI::idCancelButton);
    };
}
// A message box with one OK button, whose text is checked.
Driver::Step acknowledge(std::string* caption = nullptr) {
    return [caption](wxDialog& d) {
        if (caption)
            *caption = fromWx(d.GetTitle());
        // The only button of an OK box carries the cancel id, as the first row of the message box
        // test also shows.
        clickId(d, wxGUI::idCancelButton);
    };
}

class Dialogs : public tesseltest::TesselHost {
protected:
    void SetUp() override {
        // Skipping here leaves manager null, and TearDown uses that as its sign that nothing was
        // set up.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display";
        TesselHost::SetUp();
        fs::create_directories(drive + "/Plugins");
        // The dictionary must be in place before the subsystem manager is created. The folder
        // matches the module path in argv, C:\Plugins, on the emulated drive.
        fs::copy_file(TESSEL_DICTIONARY, drive + "/Plugins/Tessel.xml", fs::copy_options::overwrite_existing);
        Boot::Configuration::setIniFileRequired(false);
        for (auto [id, f] : {std::pair{"CONF", &Boot::Configuration::factory},
                             std::pair{"DICT", &Dict::EntryMap::factory}}) {
            // SetUp can run many times in one process while registerFactory is static. A factory
            // that is already registered raises Exception<1022>, which is let pass; other
            // exceptions still fail the test.
            try {
                Boot::SubSystemManager::registerFactory(id, f);
            } catch (Boot::Exception<1022>&) {
            }
        }
        // Built only after both factories are registered and the dictionary is copied, and before
        // the toolkit starts.
        manager = std::make_unique<Boot::SubSystemManager>(1, argv);
        ASSERT_TRUE(Tessel::startToolkit(HMODULE{}));
        ASSERT_TRUE(Tessel::ownsToolkit());
        wxSetAssertHandler(&failAssertion);
        CommandStore::instance().loadHostCommands();
    }
    void TearDown() override {
        // After a skip the base class was never set up, so its TearDown must not run either.
        if (!manager)
            return;
        // The base fixture is torn down while the subsystems still exist; the manager goes last.
        TesselHost::TearDown();
        manager.reset();
    }
    // The options file as the store holds it now.
    std::string optionsBytes() {
        ASCab cab = CommandStore::instance().getOptionsCab();
        // Without a cabinet the result is an empty string, so two calls can be compared whether or
        // not options are loaded.
        return cab ? host::batch::serialize(host::batch::cabData(cab)) : std::string();
    }
    bool optionsFileExists() { return fs::exists(drive + "/Data/BatchSequences.cfg"); }
    // Stores sets of the rotate command (and a mark) in the options file.
    void storeSets(const std::vector<std::string>& names, bool canShowDialog = true) {
        CommandStore& store = CommandStore::instance();
        // Loads the options first, so the cabinet fetched next is the store's current one.
        store.DeSerialize();
        ASCab options = store.getOptionsCab();
        // An empty cabinet goes in under the command's key and is then fetched again to be filled.
        // With no names and canShowDialog true it stays empty.
        ASCabPutCab(options, "RotatePages", ASCabNew());
        ASCab command = ASCabGetCab(options, "RotatePages");
        // Each name is copied because encodeKey rewrites it in place. A space becomes X20, so
        // "Upside down" is stored as "UpsideX20down".
        for (std::string n : names) {
            CommandStore::encodeKey(n, 0);
            ASCab set = ASCabNew();
            ASCabPutInt(set, "Angle", 180);
            ASCabPutCab(command, n.c_str(), set);
        }
        // Only the negative mark is written. A command without the entry counts as one that may
        // show its dialog.
        if (!canShowDialog)
            ASCabPutBool(command, "VeltraCanShowDialog", false);
        // Writes the options out, so a later DeSerialize or a dialog that loads them finds the
        // sets.
        store.Serialize();
    }
    // The cast to a reference throws if another dialog is open, so callers need no null check.
    static AcroTView::CommandEditDialog& editDialog(wxDialog& d) { return dynamic_cast<AcroTView::CommandEditDialog&>(d); }
    static AcroTView::BatchListDialog& listDialog(wxDialog& d) { return dynamic_cast<AcroTView::BatchListDialog&>(d); }

    const char* argv[1] = {"C:\\Plugins\\Tessel.api"};
    std::unique_ptr<Boot::SubSystemManager> manager;
};

// Each row gives a style, the button to press, the expected answer and the expected default
// button. For example, Yes and No with styleNoDefault must have No as default, and answer 32 for
// Yes and 64 for No.
TEST_F(Dialogs, MessageBoxAnswersByTheButtonsOfItsStyle) {
    struct Row {
        long style;
        int click;
        int answer;
        int defaultId;
    };
    const Row rows[] = {
        {wxGUI::styleOk, wxGUI::idCancelButton, 16, wxGUI::idCancelButton},
        {wxGUI::styleOk | wxGUI::styleCancel, wxGUI::idOkButton, 4, wxGUI::idOkButton},
        {wxGUI::styleOk | wxGUI::styleCancel, wxGUI::idCancelButton, 16, wxGUI::idOkButton},
        {wxGUI::styleYesNo | wxGUI::styleNoDefault, wxGUI::idYesButton, 32, wxGUI::idNoButton},
        {wxGUI::styleYesNo | wxGUI::styleNoDefault, wxGUI::idNoButton, 64, wxGUI::idNoButton},
        {wxGUI::styleYesNo, wxGUI::idYesButton, 32, wxGUI::idYesButton},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.style);
        // A new Driver for each row is destroyed at the end of the row, so a box that fails to
        // open is reported under the right style.
        Driver driver;
        int defaultId = 0;
        std::string title, okLabel;
        driver.then([&](wxDialog& d) {
            title = fromWx(d.GetTitle());
            // The default item and label are read inside the step because the dialog no longer
            // exists once messageBox returns.
            if (auto* b = dynamic_cast<wxButton*>(d.GetDefaultItem()))
                defaultId = b->GetId();
            // The OK button has the id idOkButton only beside a Cancel button; alone it uses
            // idCancelButton. The label is looked up the same way.
            if (wxWindow* ok = d.FindWindow(r.style & wxGUI::styleCancel ? wxGUI::idOkButton : wxGUI::idCancelButton))
                okLabel = fromWx(ok->GetLabel());
            clickId(d, r.click);
        });
        EXPECT_EQ(wxGUI::messageBox("A message", "", r.style, nullptr), r.answer);
        EXPECT_EQ(defaultId, r.defaultId);
        // The caption passed in is empty, and the box then shows "Tessel".
        EXPECT_EQ(title, "Tessel");
        // Rows with the No bit have no OK button, so their label is not checked.
        if (!(r.style & wxGUI::styleNo)) {
            EXPECT_EQ(okLabel, "OK");
        }
    }
}

// Cancel and Escape must both give an empty string, not the start text "start" and not what was
// typed. Only the third block, which presses OK, gets the typed value back.
TEST_F(Dialogs, TheTextEntryAnswersItsValueOnlyOnOK) {
    {
        Driver driver;
        driver.then(answerName("typed", false));
        EXPECT_EQ(wxGUI::getTextFromUser("Name:", "Caption", "start", nullptr), "");
    }
    {
        Driver driver;
        driver.then([](wxDialog& d) {
            dynamic_cast<wxTextCtrl*>(d.FindWindow(3000))->SetValue("typed");
            pressEscape(d);
        });
        EXPECT_EQ(wxGUI::getTextFromUser("Name:", "Caption", "start", nullptr), "");
    }
    {
        Driver driver;
        std::string shown;
        driver.then([&](wxDialog& d) {
            shown = fromWx(dynamic_cast<wxTextCtrl*>(d.FindWindow(3000))->GetValue());
            // The prompt is already open, so the step made by answerName is called directly;
            // queueing it would make it wait for a second dialog. The byte FC checks that a
            // character outside ASCII survives the way into the toolkit and back.
            answerName("M\xFCller's set")(d);
        });
        EXPECT_EQ(wxGUI::getTextFromUser("Name:", "Caption", "start", nullptr), "M\xFCller's set");
        EXPECT_EQ(shown, "start");
    }
}

TEST_F(Dialogs, TheListShowsTheTitlesSortedAndOnlyOKWritesTheFile) {
    // Way 0 presses Cancel, way 1 Escape, and way 2 closes the window. None of them may leave an
    // options file behind.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        Driver driver;
        driver.then([way](wxDialog& d) {
            if (way == 0)
                clickId(d, wxID_CANCEL);
            else if (way == 1)
                pressEscape(d);
            else
                d.Close();
        });
        Tessel::runCommandListDialog();
        EXPECT_FALSE(optionsFileExists());
    }
    Driver driver;
    std::vector<std::string> shown;
    std::vector<wxSize> sizes;
    driver.then([&](wxDialog& d) {
        AcroTView::BatchListDialog& list = listDialog(d);
        shown = items(list.list());
        for (wxButton* b : {list.editButton(), list.okButton(), list.cancelButton()})
            sizes.push_back(b->GetSize());
        // OK is pressed without any change having been made, and the file must be written all the
        // same.
        click(list.okButton());
    });
    Tessel::runCommandListDialog();
    EXPECT_TRUE(optionsFileExists());
    std::vector<std::string> sorted = CommandStore::instance().getHostCommandNames();
    EXPECT_EQ(shown, sorted);
    // Checked first, because the next lines index the three sizes.
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes[0], sizes[1]);
    EXPECT_EQ(sizes[1], sizes[2]);
}

TEST_F(Dialogs, ACommandMarkedWithoutDialogCannotBeEdited) {
    // Stores the command with the mark but no sets, so the mark alone has to disable editing.
    storeSets({}, false);
    Driver driver;
    bool editEnabled = true;
    driver.then([&](wxDialog& d) {
        AcroTView::BatchListDialog& list = listDialog(d);
        select(list.list(), "Rotate Pages");
        // The button state follows the selection event, so it is read right after the select and
        // before another command is chosen.
        editEnabled = list.editButton()->IsEnabled();
        // Were a dialog to open here, the Driver would have no step left for it and would fail the
        // test.
        select(list.list(), "Rotate Pages", true); // opens nothing
        select(list.list(), "Delete Pages");
        EXPECT_TRUE(list.editButton()->IsEnabled()) << "a command without stored sets is allowed";
        click(list.cancelButton());
    });
    Tessel::runCommandListDialog();
    EXPECT_FALSE(editEnabled);
}

TEST_F(Dialogs, NewAsksANameRunsTheCommandsDialogAndStoresTheSet) {
    // The answer of the command's own dialog is set up in advance, because it is asked for while
    // the "new" button's handler runs.
    winsi::ui::expectCommandDialog("SetDocumentInfo", {{"Title", "Invoice"}});
    Driver driver;
    std::vector<std::string> listed;
    // The three steps run nested. The click on Edit in the first returns only when the option-set
    // dialog of the second has closed, and the click on "new" there returns only when the name
    // prompt of the third is answered. The click on OK in the list therefore comes last and writes
    // the file.
    driver
        .then([&](wxDialog& d) {
            AcroTView::BatchListDialog& list = listDialog(d);
            select(list.list(), "Set Document Information");
            click(list.editButton());
            click(list.okButton());
        })
        .then([&](wxDialog& d) {
            AcroTView::CommandEditDialog& edit = editDialog(d);
            // Nothing is listed yet, so there is no set to edit.
            EXPECT_FALSE(edit.button("edit")->IsEnabled());
            click(edit.button("new"));
            listed = items(edit.list());
            EXPECT_TRUE(edit.button("rename")->IsEnabled());
            click(edit.button("ok"));
        })
        .then(answerName("Invoice set"));
    Tessel::runCommandListDialog();
    // Titles are in opening order: 0 is the command list, 1 the option-set dialog and 2 the name
    // prompt.
    EXPECT_EQ(driver.titles[1], "Option sets of Set Document Information");
    EXPECT_EQ(listed, std::vector<std::string>{"Invoice set"});
    CommandStore& store = CommandStore::instance();
    // Loads the options again, so the checks below look at what was saved and not at what the
    // dialogs left in memory.
    store.DeSerialize();
    // The store puts "default" before the stored names, although the dialog's list showed only
    // "Invoice set".
    EXPECT_EQ(store.getOptionSetNames("SetDocumentInfo"), (std::vector<std::string>{"default", "Invoice set"}));
    ASCab set = ASCabGetCab(ASCabGetCab(store.getOptionsCab(), "SetDocumentInfo"), "InvoiceX20set");
    ASSERT_NE(set, 0u);
    EXPECT_STREQ(ASTextGetEncoded(ASCabGetText(set, "Title"), 0), "Invoice");
    // The batch command used to show the dialog must have been released again.
    EXPECT_EQ(host::batch::liveCommands(), 0u);
}

TEST_F(Dialogs, ATakenNameOrDefaultIsRefusedAndAskedAgain) {
    storeSets({"Upside down"});
    CommandStore::instance().DeSerialize();
    ASCab options = CommandStore::instance().getOptionsCab();
    AcroTView::CommandEditDialog* dialog = nullptr;
    std::string caption1, caption2, renameCaption;
    Driver driver;
    // The queue holds the dialog itself and then the prompts its clicks open. "new" meets
    // "default" and "Upside down", each refused with a box, and then an empty cancelled prompt.
    // The first "rename" gets the set's own name and ends quietly; the second gets "default", one
    // refusal box and a cancelled prompt.
    driver
        .then([&](wxDialog& d) {
            dialog = &editDialog(d);
            // This one click uses up five steps, because after each refusal the prompt comes back
            // until it is cancelled.
            click(dialog->button("new"));
            // Rename to the same name does nothing; to a taken one is refused.
            select(dialog->list(), "Upside down");
            click(dialog->button("rename"));
            click(dialog->button("rename"));
            EXPECT_EQ(items(dialog->list()), std::vector<std::string>{"Upside down"});
            click(dialog->button("cancel"));
        })
        .then(answerName("default"))
        .then(acknowledge(&caption1))
        .then(answerName("Upside down"))
        .then(acknowledge(&caption2))
        .then(answerName("", false))
        .then(answerName("Upside down"))
        .then(answerName("default"))
        .then(acknowledge(&renameCaption))
        .then(answerName("", false));
    AcroTView::CommandEditDialog edit(nullptr, "RotatePages", "Rotate Pages", &CommandStore::instance());
    // Taken after the dialog is constructed and before it is shown, so the comparison covers only
    // what happens while it is open.
    const std::string before = optionsBytes();
    edit.ShowModal();
    EXPECT_EQ(caption1, "Tessel");
    EXPECT_EQ(caption2, "Tessel");
    EXPECT_EQ(renameCaption, "Rotate Pages");
    // Index 0 is the option-set dialog, 1 the first name prompt and 2 the first refusal box.
    EXPECT_EQ(driver.titles[2], "Tessel");
    EXPECT_EQ(optionsBytes(), before) << "Cancel keeps the store as it was";
    // Cancel must also leave the store with the same cabinet handle, not just with equal contents.
    EXPECT_EQ(CommandStore::instance().getOptionsCab(), options);
}

TEST_F(Dialogs, ACommandWithoutParametersIsMarkedAndTheMarkSurvivesCancel) {
    // The command's dialog is answered with OK but supplies no parameters, which is the case that
    // leads to the mark.
    winsi::ui::expect("host.command-dialog", IDOK);
    CommandStore::instance().DeSerialize();
    Driver driver;
    // Starts with an entry so that an empty list afterwards proves the step ran and replaced it.
    std::vector<std::string> listed{"unchanged"};
    driver
        .then([&](wxDialog& d) {
            AcroTView::CommandEditDialog& edit = editDialog(d);
            click(edit.button("new"));
            // The flag is raised as soon as the mark is set, and it is why the Cancel below does
            // not take the mark back.
            EXPECT_TRUE(AcroTView::CommandEditDialog::keepOnCancel());
            listed = items(edit.list());
            click(edit.button("cancel"));
        })
        .then(answerName("Tidy"));
    AcroTView::CommandEditDialog edit(nullptr, "CleanUpDocument", "Clean Up Document", &CommandStore::instance());
    edit.ShowModal();
    EXPECT_TRUE(listed.empty());
    ASCab command = ASCabGetCab(CommandStore::instance().getOptionsCab(), "CleanUpDocument");
    ASSERT_NE(command, 0u);
    EXPECT_FALSE(ASCabGetBool(command, "VeltraCanShowDialog", true));
    // The one entry is the mark itself, so no set named "Tidy" was stored.
    EXPECT_EQ(ASCabNumEntries(command), 1);
}

TEST_F(Dialogs, DeletingTheLastSetEmptiesTheListAndDisablesItsButtons) {
    storeSets({"Only"});
    CommandStore::instance().DeSerialize();
    Driver driver;
    // With the only set gone there is no selection left, so the three buttons that act on a
    // selected set must be disabled.
    driver.then([&](wxDialog& d) {
        AcroTView::CommandEditDialog& edit = editDialog(d);
        EXPECT_EQ(items(edit.list()), std::vector<std::string>{"Only"});
        click(edit.button("delete"));
        EXPECT_TRUE(items(edit.list()).empty());
        for (const char* b : {"edit", "rename", "delete"})
            EXPECT_FALSE(edit.button(b)->IsEnabled()) << b;
        click(edit.button("ok"));
    });
    AcroTView::CommandEditDialog edit(nullptr, "RotatePages", "Rotate Pages", &CommandStore::instance());
    edit.ShowModal();
    // "default" is answered even though no set is stored any more.
    EXPECT_EQ(CommandStore::instance().getOptionSetNames("RotatePages"), std::vector<std::string>{"default"});
}

} // namespace
