// The message box on the real toolkit: buttons, ids, default, icon and
// labels by style, the keys that close it, and the guard's use of it.
#include "Dialog/DialogMessage.h"
#include "ExceptionHandler/ExcHandler.h"

#include "GuiDictionary.h"
#include "GuiToolkit.h"
#include "LogCapture.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// SetUp leaves the dictionary alone, so each test that needs real texts starts it itself, and one
// test can look at the labels without it.
class MessageDialog : public ::testing::Test {
protected:
    void SetUp() override {
        if (!guitest::startToolkit())
            GTEST_SKIP() << "no display";
    }
};

// Holds copies of what a box showed, as the box is gone by the time showMessage returns and the
// checks run.
struct Seen {
    std::vector<int> ids;
    std::vector<std::wstring> labels;
    int defaultId = 0;
    std::wstring icon;
    std::wstring caption;
    std::wstring text;
};

// Reads the box from its child windows. Buttons keep their child order; with several bitmaps or
// static texts the last one would win.
Seen look(wxDialog& dialog) {
    Seen seen;
    for (wxButton* b : guitest::childrenOf<wxButton>(dialog)) {
        seen.ids.push_back(b->GetId());
        seen.labels.push_back(b->GetLabel().ToStdWstring());
    }
    // Without a default button, defaultId keeps its 0, which is what the case with no buttons
    // expects.
    if (wxWindow* d = dialog.GetDefaultItem())
        seen.defaultId = d->GetId();
    for (wxStaticBitmap* b : guitest::childrenOf<wxStaticBitmap>(dialog))
        seen.icon = b->GetName().ToStdWstring();
    for (wxStaticText* t : guitest::childrenOf<wxStaticText>(dialog))
        seen.text = t->GetLabel().ToStdWstring();
    seen.caption = dialog.GetTitle().ToStdWstring();
    return seen;
}

// closeWith is the code the dialog ends with, and result is the style bit showMessage must make of
// it.
struct StyleCase {
    int32_t style;
    std::vector<int> ids;
    std::vector<std::wstring> labels;
    int defaultId;
    std::wstring icon;
    int closeWith;
    int result;
};

TEST_F(MessageDialog, TheStyleWordChoosesButtonsDefaultAndIcon) {
    guitest::startDictionary();
    using namespace Dialog;
    // 0x4 asks for OK, 0x8 for Yes and No together, 0x20 and 0x40 for Yes and No singly, and 0x10
    // adds Cancel. 0x80 makes No the default. The answer comes back in the same bits: 4, 32, 64 or
    // 16.
    const StyleCase cases[] = {
        {0x4 | 0x10, {idOK, idCancel}, {L"OK", L"Cancel"}, idOK, L"warning", resultOK, 4},
        {0x8 | 0x80 | 0x200, {idYes, idNo}, {L"Yes", L"No"}, idNo, L"error", resultNo, 64},
        {0x20 | 0x40 | 0x10 | 0x800, {idYes, idNo, idCancel}, {L"Yes", L"No", L"Cancel"}, idYes, L"information",
         resultYes, 32},
        {0x400, {}, {}, 0, L"warning", resultCancel, 16},
    };
    for (const StyleCase& c : cases) {
        Seen seen;
        // The hook looks at the box and answers in its place, so no modal loop runs. It is made
        // anew for each case, so its count starts again at zero.
        guitest::ModalAnswers answers([&](wxDialog& d) {
            seen = look(d);
            return c.closeWith;
        });
        EXPECT_EQ(showMessage(L"Something happened.", L"Caption", c.style, nullptr), c.result);
        EXPECT_EQ(answers.shown, 1);
        EXPECT_EQ(seen.ids, c.ids) << std::hex << c.style;
        EXPECT_EQ(seen.labels, c.labels) << std::hex << c.style;
        EXPECT_EQ(seen.defaultId, c.defaultId) << std::hex << c.style;
        EXPECT_EQ(seen.icon, c.icon) << std::hex << c.style;
        EXPECT_EQ(seen.caption, L"Caption");
        EXPECT_EQ(seen.text, L"Something happened.");
    }
}

// Runs the box for real and presses a key once it is up.
int pressKey(int32_t style, int key) {
    // Returning wxID_NONE makes the box run its real loop, and CallAfter holds the key back until
    // that loop handles events. Sent at once, the key would try to end a dialog that is not yet
    // modal.
    guitest::ModalAnswers answers([key](wxDialog& d) {
        d.CallAfter([&d, key] {
            // The key goes to the dialog as a char hook event, the form in which a window sees
            // keys before its focused child does.
            wxKeyEvent press(wxEVT_CHAR_HOOK);
            press.m_keyCode = key;
            press.SetEventObject(&d);
            d.GetEventHandler()->ProcessEvent(press);
        });
        return wxID_NONE;
    });
    return Dialog::showMessage(L"Press a key.", L"Keys", style, nullptr);
}

TEST_F(MessageDialog, EscapeClosesEveryStyleWithCancelAndReturnTakesTheDefault) {
    guitest::startDictionary();
    // Escape gives 16 even with no buttons at all, and in the next line with OK as the only
    // button.
    EXPECT_EQ(pressKey(0, WXK_ESCAPE), 16);
    EXPECT_EQ(pressKey(0x4, WXK_ESCAPE), 16);
    // Return follows the default: 0x80 moves it to No, so the answer is 64, while plain 0x8 leaves
    // it on Yes and gives 32.
    EXPECT_EQ(pressKey(0x8 | 0x80, WXK_RETURN), 64);
    EXPECT_EQ(pressKey(0x8, WXK_RETURN), 32);
    EXPECT_EQ(pressKey(0x4 | 0x10, WXK_RETURN), 4);
}

TEST_F(MessageDialog, TheCloseBoxAnswersCancel) {
    guitest::ModalAnswers answers([](wxDialog& d) {
        // The close box is there although style 0x4 has no Cancel button; closing still answers
        // 16.
        EXPECT_TRUE(d.HasFlag(wxCLOSE_BOX));
        d.CallAfter([&d] { d.Close(); });
        return wxID_NONE;
    });
    EXPECT_EQ(Dialog::showMessage(L"Close me.", L"Close", 0x4, nullptr), 16);
}

// A label whose entry is missing shows the entry's name. OK is the exception and reads the same
// with or without a dictionary.
TEST_F(MessageDialog, WithoutDictionaryTextsTheLabelsAreTheEntryNamesButOKStaysOK) {
    Seen seen;
    guitest::ModalAnswers answers([&](wxDialog& d) {
        seen = look(d);
        return int(Dialog::resultCancel);
    });
    Dialog::showMessage(L"No dictionary.", L"Caption", 0x4 | 0x10, nullptr);
    EXPECT_EQ(seen.labels, (std::vector<std::wstring>{L"OK", L"CMD_CANCEL_short"}));
    Dialog::showMessage(L"No dictionary.", L"Caption", 0x8, nullptr);
    EXPECT_EQ(seen.labels, (std::vector<std::wstring>{L"CMD_YES_short", L"CMD_NO_short"}));
}

TEST_F(MessageDialog, TheKeyFormLooksTextAndCaptionUp) {
    guitest::startDictionary();
    // The text has to be in the dictionary before the call, which looks up both keys.
    guitest::addText("TEST", "TEXT", "", L"From the dictionary.");
    Seen seen;
    guitest::ModalAnswers answers([&](wxDialog& d) {
        seen = look(d);
        return int(Dialog::resultOK);
    });
    EXPECT_EQ(Dialog::showMessageByKey(Dict::CEntryKey("TEST", "TEXT", ""), Dict::CEntryKey("MODULE", "", ""), 0x4,
                                       nullptr),
              4);
    EXPECT_EQ(seen.text, L"From the dictionary.");
    EXPECT_EQ(seen.caption, L"Quillon");
}

// Throws from a button handler inside the guard, twice, to show that the first failure leaves the
// window able to take the next click.
TEST_F(MessageDialog, TheGuardShowsTheFailureAndTheWindowKeepsWorking) {
    guitest::startDictionary();
    test::LogCapture logged(Log::targetsSevLog());
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, L"Guarded");
    wxButton* button = new wxButton(frame, 42, L"Throw");
    int clicks = 0;
    // The handler counts before it throws, so clicks proves that it was entered each time.
    button->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        QLN_GUI_GUARD("Test::OwnWxButton::eventClickFn", {
            ++clicks;
            throw 42;
        });
    });
    Seen seen;
    guitest::ModalAnswers answers([&](wxDialog& d) {
        seen = look(d);
        return int(Dialog::resultOK);
    });
    for (int i = 0; i < 2; ++i) {
        wxCommandEvent click(wxEVT_BUTTON, 42);
        click.SetEventObject(button);
        // The guard has to stop the exception inside the handler; none may travel on through the
        // toolkit's event code.
        EXPECT_NO_THROW(button->GetEventHandler()->ProcessEvent(click));
    }
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(answers.shown, 2);
    // One log entry per click: the second failure is reported just like the first.
    EXPECT_EQ(logged.count("ExcHandler", L"Exception caught: "), 2);
    EXPECT_EQ(seen.caption, L"Quillon PDF Optimizer");
    EXPECT_EQ(seen.text, L"Internal error: unknown exception");
    EXPECT_EQ(seen.ids, (std::vector<int>{Dialog::idOK}));
    EXPECT_EQ(seen.icon, L"error");
    // The button is a child of the frame and goes with it.
    frame->Destroy();
    guitest::processPending();
}

TEST_F(MessageDialog, AMessageBoxAsAPersonSeesIt) {
    guitest::startDictionary();
    guitest::ModalAnswers answers([](wxDialog& d) {
        // The picture has to be taken while the box is on the screen, so it comes before EndModal.
        d.CallAfter([&d] {
            if (const char* shot = std::getenv("QLN_GUI_SCREENSHOT"))
                guitest::saveScreenshot(d, shot);
            d.EndModal(Dialog::resultOK);
        });
        return wxID_NONE;
    });
    const std::wstring text = L"Could not open file C:\\Documents\\report.pdf: the file is locked by another "
                              L"program. Close the other program and try again.";
    // 517 is 0x200 + 0x4 + 0x1: the error icon and an OK button, whose answer is 4.
    EXPECT_EQ(Dialog::showMessage(text, L"Quillon PDF Optimizer", 517, nullptr), 4);
}

} // namespace
