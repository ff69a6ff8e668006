// The dialog base on the real toolkit: caption, host styling, tab order,
// focus when a control goes, repaints after a resize, the guard of its
// handlers, and a clean close.
#include "Window/WindowBase.h"
#include "Window/WindowEvents.h"
#include "Window/WindowHost.h"

#include "Control/ControlButton.h"
#include "Control/ControlEditText.h"

#include "GuiDictionary.h"
#include "GuiToolkit.h"
#include "LogCapture.h"

#include "Error/ErrorExc.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <new>
#include <stdexcept>

namespace {

QLN_EXC_TAG(DialogTest, ::Error::CException)

class TestDialog : public Window::Base {
public:
    explicit TestDialog(const std::wstring& title = L"Test", bool resizable = true)
        : Window::Base(nullptr, title, 0, -1, -1, -1, -1, resizable) {}
    // Counts the keys that get past the tab handling. A Tab that moves the focus must not arrive
    // here, which the tests check by chars staying 0.
    void OnChar(wxKeyEvent& event) override {
        ++chars;
        event.Skip();
    }
    // The event's id selects what is thrown: 1 the program's own exception, 2 std::bad_alloc, 3 a
    // plain int without any text, and any other id, such as 4711, a std::runtime_error. The count
    // goes up before the throw, so menus proves that the handler was entered even though it never
    // returns normally.
    void OnMenu(wxCommandEvent& event) override {
        ++menus;
        switch (event.GetId()) {
        case 1: throw XExcDialogTest(QLN_HERE("TestDialog::OnMenu"), Error::msgNotReady, Strings::chain("reason", "no paper"));
        case 2: throw std::bad_alloc();
        case 3: throw 42;
        default: throw std::runtime_error("menu failed");
        }
    }
    void OnInitDialog(wxInitDialogEvent& event) override {
        ++inits;
        Window::Base::OnInitDialog(event);
    }
    void OnSize(wxSizeEvent& event) override {
        ++sizes;
        Window::Base::OnSize(event);
    }
    // Counts only the events that end a move or resize. The base must still get each event.
    void OnMouse(wxMouseEvent& event) override {
        if (event.GetEventType() == Window::EVT_END_MOVE_SIZE)
            ++ends;
        Window::Base::OnMouse(event);
    }
    int chars = 0;
    int menus = 0;
    int inits = 0;
    int sizes = 0;
    int ends = 0;
};

class DialogBase : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so without a display no
    // dialog is built. The dictionary has to be started before the first dialog because the
    // caption is expected to hold the module's long name.
    void SetUp() override {
        if (!guitest::startToolkit())
            GTEST_SKIP() << "no display";
        guitest::startDictionary();
    }
    // Hands the key straight to the window's event handler, so the result does not depend on which
    // window has the real keyboard focus.
    static void pressKey(wxWindow& w, int key, bool shift = false) {
        wxKeyEvent press(wxEVT_CHAR_HOOK);
        press.m_keyCode = key;
        press.SetShiftDown(shift);
        press.SetEventObject(&w);
        w.GetEventHandler()->ProcessEvent(press);
    }
    // Takes the mark from the tab manager's entries and not from the toolkit, whose real focus
    // depends on the window system. Null means that no entry is marked.
    static wxWindow* focused(Window::Base& d) {
        for (const Window::Entry& e : d.getTabManager().entries())
            if (e.focused)
                return e.windowPtr;
        return nullptr;
    }
    // Lets timers and pending events run for a while.
    static void runFor(int milliseconds) {
        // Only the sleeps are counted, so 400 means 20 rounds of 20 ms and lasts at least that
        // long. The handling of events comes on top.
        for (int waited = 0; waited < milliseconds; waited += 20) {
            guitest::processPending();
            wxMilliSleep(20);
        }
        // Handles what became due during the last sleep.
        guitest::processPending();
    }
};

TEST_F(DialogBase, TheCaptionBeginsWithTheModulesLongName) {
    TestDialog untitled(L"");
    TestDialog titled(L"Options");
    EXPECT_EQ(untitled.GetTitle().ToStdWstring(), L"Quillon PDF Optimizer");
    EXPECT_EQ(titled.GetTitle().ToStdWstring(), L"Quillon PDF Optimizer: Options");
}

// The styling is settled when a dialog is constructed: the one built before the call stays
// unstyled even though it is still open when the host window becomes known.
TEST_F(DialogBase, OnlyDialogsMadeAfterTheHostWindowIsKnownAreHostStyled) {
    TestDialog before;
    Window::setHostWindow(0x1234);
    TestDialog after;
    EXPECT_FALSE(before.isHostStyled());
    EXPECT_TRUE(after.isHostStyled());
    EXPECT_TRUE(after.HasFlag(wxCAPTION) && after.HasFlag(wxSYSTEM_MENU));
}

// Of the six controls only the first and the last can take the focus, so Tab jumps from one over
// four entries to the other, and the next Tab wraps back. With Shift the same two are reached in
// the opposite direction.
TEST_F(DialogBase, TabWrapsAroundAndSkipsControlsThatCannotTakeTheFocus) {
    TestDialog d;
    auto* first = new Control::EditTextTemplate<std::wstring>(&d, wxID_ANY, 0, nullptr, L"", 80, -1);
    auto* disabled = new Control::Button(&d, wxID_ANY, L"Disabled", 0x0001);
    auto* readOnly = new Control::EditTextTemplate<std::wstring>(&d, wxID_ANY, 0x0001 | 0x0008, nullptr, L"", 80, -1);
    wxPanel* hiddenPanel = new wxPanel(&d);
    auto* inHiddenPanel = new Control::Button(hiddenPanel, wxID_ANY, L"Hidden panel", 0);
    auto* hidden = new Control::Button(&d, wxID_ANY, L"Hidden", 0);
    auto* last = new Control::Button(&d, wxID_ANY, L"Last", 0);
    hiddenPanel->Hide();
    hidden->Hide();
    d.Show();
    // All six are registered, also the disabled, read-only and hidden ones and the button whose
    // parent is the panel. Skipping is therefore a matter of moving the focus, not of registering.
    ASSERT_EQ(d.getTabManager().entries().size(), 6u);
    (void)disabled;
    (void)readOnly;
    (void)inHiddenPanel;

    // Sets the starting mark by hand; the Tabs that follow are counted from it.
    d.controlGotFocus(first);
    pressKey(d, WXK_TAB);
    EXPECT_EQ(focused(d), last);
    pressKey(d, WXK_TAB);
    EXPECT_EQ(focused(d), first);
    pressKey(d, WXK_TAB, true);
    EXPECT_EQ(focused(d), last);
    pressKey(d, WXK_TAB, true);
    EXPECT_EQ(focused(d), first);
    // The four Tabs were consumed by the tab handling; only the 'x' below reaches OnChar.
    EXPECT_EQ(d.chars, 0);
    pressKey(d, 'x');
    EXPECT_EQ(d.chars, 1);
}

TEST_F(DialogBase, TheToolkitsNavigationEventGoesThroughTheTabManager) {
    TestDialog d;
    auto* a = new Control::Button(&d, wxID_ANY, L"A", 0);
    auto* b = new Control::Button(&d, wxID_ANY, L"B", 0);
    d.Show();
    d.controlGotFocus(a);
    wxNavigationKeyEvent forward;
    forward.SetDirection(true);
    forward.SetEventObject(&d);
    d.GetEventHandler()->ProcessEvent(forward);
    EXPECT_EQ(focused(d), b);
}

// The first button is disabled only after it has the mark, so Tab starts from an entry that can no
// longer keep it and finds no other to take it. The mark must then be cleared, and the focus kind
// reads -1.
TEST_F(DialogBase, WhenEveryControlIsDisabledTabLeavesNoMark) {
    TestDialog d;
    auto* a = new Control::Button(&d, wxID_ANY, L"A", 0);
    new Control::Button(&d, wxID_ANY, L"B", 0x0001);
    d.Show();
    d.controlGotFocus(a);
    a->Disable();
    pressKey(d, WXK_TAB);
    EXPECT_EQ(focused(d), nullptr);
    EXPECT_EQ(d.getTabManager().getFocusKind(), -1);
}

TEST_F(DialogBase, DestroyingTheFocusedControlMovesTheFocusToTheNext) {
    TestDialog d;
    auto* a = new Control::Button(&d, wxID_ANY, L"A", 0);
    auto* b = new Control::EditTextTemplate<std::wstring>(&d, wxID_ANY, 0, nullptr, L"", 80, -1);
    auto* c = new Control::Button(&d, wxID_ANY, L"C", 0);
    d.Show();
    d.controlGotFocus(b);
    // The entries are a, b, c at positions 0, 1, 2. When b goes, the mark passes to c and c closes
    // the gap, moving from 2 to 1; deleting a afterwards moves it to 0.
    delete b;
    EXPECT_EQ(focused(d), c);
    ASSERT_EQ(d.getTabManager().entries().size(), 2u);
    EXPECT_EQ(d.getTabManager().entries().back().position, 1);
    // An unfocused one goes without moving the mark.
    delete a;
    EXPECT_EQ(focused(d), c);
    EXPECT_EQ(d.getTabManager().entries().front().position, 0);
}

TEST_F(DialogBase, AResizeGivesExactlyOneRepaintAndAMoveNone) {
    TestDialog* d = new TestDialog;
    d->SetSize(100, 100, 300, 200);
    d->Show();
    runFor(400);
    EXPECT_EQ(d->inits, 1);
    EXPECT_EQ(d->getRepaintCount(), 1); // the first full repaint at opening
    // The size really changes here, from 300 x 200 to 320 x 240. The wait gives a delayed repaint
    // time to arrive and would also let a surplus one show up in the count.
    d->SetSize(320, 240);
    runFor(400);
    EXPECT_EQ(d->getRepaintCount(), 2) << d->sizes << " sizes " << d->ends << " ends " << d->IsShown();
    d->Move(150, 150);
    runFor(400);
    EXPECT_EQ(d->getRepaintCount(), 2);
    d->Destroy();
    guitest::processPending();
}

TEST_F(DialogBase, AThrowingHandlerIsShownAndTheDialogKeepsWorking) {
    test::LogCapture logged(Log::targetsSevLog());
    TestDialog d;
    int boxes = 0;
    // Answers the message box in place of a user, so that ProcessEvent can return.
    guitest::ModalAnswers answers([&](wxDialog&) {
        ++boxes;
        return 5100;
    });
    // The second round proves that the guard is still in place after it has caught an exception
    // once. The id 4711 matches no numbered case of OnMenu, so both rounds throw the
    // std::runtime_error.
    for (int i = 0; i < 2; ++i) {
        wxCommandEvent menu(wxEVT_MENU, 4711);
        menu.SetEventObject(&d);
        EXPECT_NO_THROW(d.GetEventHandler()->ProcessEvent(menu));
    }
    EXPECT_EQ(d.menus, 2);
    EXPECT_EQ(boxes, 2);
    EXPECT_EQ(logged.count("ExcHandler", L"Exception caught: "), 2);
}

// The two log entries are the "Exception caught: " line at the log level and the message itself at
// the error level. The box must show that same message.
TEST_F(DialogBase, EveryKindOfExceptionIsLoggedTwiceAndShownOnce) {
    TestDialog d;
    // For id 1 the text joins the message with the reason given at the throw, "no paper". An int
    // carries no text, so id 3 gets a fixed one.
    const struct {
        int id;
        std::wstring text;
    } cases[] = {
        {1, L"The system is not ready: no paper."},
        {2, L"bad_alloc"},
        {3, L"Internal error: unknown exception"},
    };
    for (const auto& c : cases) {
        // Both captures are made anew for each case, so every count starts at zero. The dialog is
        // shared, which is why menus reaches 3 at the end.
        test::LogCapture logged(Log::targetsSevLog());
        test::LogCapture errors(Log::targetsSevError());
        std::wstring shown;
        guitest::ModalAnswers answers([&](wxDialog& box) {
            // Keeps the label of the last static text in the box. The check below only searches
            // for the message in it, so the label may hold more than that.
            for (wxStaticText* t : guitest::childrenOf<wxStaticText>(box))
                shown = t->GetLabel().ToStdWstring();
            EXPECT_EQ(box.GetTitle(), L"Quillon PDF Optimizer");
            return 5100;
        });
        wxCommandEvent menu(wxEVT_MENU, c.id);
        menu.SetEventObject(&d);
        d.GetEventHandler()->ProcessEvent(menu);
        EXPECT_EQ(answers.shown, 1) << c.id;
        EXPECT_EQ(logged.count("ExcHandler", L"Exception caught: "), 1) << c.id;
        EXPECT_EQ(errors.count("ExcHandler", c.text), 1) << c.id;
        EXPECT_NE(shown.find(c.text), std::wstring::npos) << c.id;
    }
    EXPECT_EQ(d.menus, 3);
}

TEST_F(DialogBase, ClosingWithAFocusedFieldIsClean) {
    TestDialog* d = new TestDialog;
    auto* field = new Control::EditTextTemplate<int>(d, wxID_ANY, 0, nullptr, L"", 80, -1);
    new Control::Button(d, wxID_ANY, L"OK", 0);
    d->Show();
    field->SetFocus();
    d->controlGotFocus(field);
    guitest::processPending();
    d->Close();
    d->Destroy();
    // A top-level window is deleted later, when pending events are handled, so the count is taken
    // only after this pass. Zero also requires that no dialog of an earlier test is left.
    guitest::processPending();
    EXPECT_EQ(Window::Base::getLiveDialogs(), 0);
}

} // namespace
