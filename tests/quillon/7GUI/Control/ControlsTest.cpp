// The controls on the real toolkit: the radio-group operations, the
// disabled style bit, the click gate, typed fields undoing invalid input,
// labels fitting their width and the pressed bitmap button.
#include "Control/ControlButton.h"
#include "Control/ControlEditText.h"
#include "Control/ControlOther.h"
#include "Control/ControlStaticText.h"
#include "Window/WindowBase.h"

#include "Error/ErrorExc.h"

#include "GuiDictionary.h"
#include "GuiToolkit.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/panel.h>
#include <wx/tooltip.h>

namespace {

// Gives each test its own parent dialog. The controls are created with new and mostly not deleted,
// because a wx parent window destroys its children.
class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp leaves out the test body but still runs TearDown, which therefore has to
        // cope with a null dialog.
        if (!guitest::startToolkit())
            GTEST_SKIP() << "no display";
        guitest::startDictionary();
        dialog = new Window::Base(nullptr, L"Controls", 0, -1, -1, 400, 300, true);
    }
    void TearDown() override {
        if (dialog)
            dialog->Destroy();
        // Destroy only marks a wx top-level window for later deletion, so pending work is done
        // before the next test starts.
        guitest::processPending();
    }
    // Hands the command straight to the window's handler, without a real mouse. The id is separate
    // from the source, so a command passing by from another control can be imitated.
    static void click(wxWindow& source, int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(&source);
        source.GetEventHandler()->ProcessEvent(event);
    }
    static void keyUp(wxWindow& w, int key) {
        wxKeyEvent up(wxEVT_KEY_UP);
        up.m_keyCode = key;
        up.SetEventObject(&w);
        w.GetEventHandler()->ProcessEvent(up);
    }
    // Types one character the way the toolkit would, then releases the key.
    static void type(Control::EditTextCommon& field, wchar_t c) {
        // Replaces the selection, as typing does, and puts the caret behind the new character. The
        // field checks its text when the key is released, so the order matters: text first, then
        // key-up.
        long from = 0, to = 0;
        field.GetSelection(&from, &to);
        field.Replace(from, to, wxString(1, c));
        field.SetInsertionPoint(from + 1);
        keyUp(field, c);
    }
    // The context is the address of an int counter in the test, which has to live as long as
    // callbacks can run.
    static int countCalls(uintptr_t context) { return ++*reinterpret_cast<int*>(context); }

    Window::Base* dialog = nullptr;
};

// Counts the writes as well, so a test can tell that nothing was written even where the value
// would look the same.
struct Binding : Control::TextBinding {
    void setValue(const std::wstring& v) override {
        value = v;
        ++sets;
    }
    std::wstring getValue() override { return value; }
    std::wstring value;
    int sets = 0;
};

TEST_F(Controls, RadioGroupOperationsFailOnOtherControls) {
    Control::Button* button = new Control::Button(dialog, 10, L"B", 0);
    auto* label = new Control::StaticText(dialog, wxID_ANY, L"L", 0, 0);
    // Both controls are called through their common base, where the radio-group operations are
    // available to every control but have to assert for these types.
    for (Control::Base* control : {static_cast<Control::Base*>(button), static_cast<Control::Base*>(label)}) {
        try {
            control->getGroupID();
            FAIL() << "no assertion";
        } catch (const Error::TExcErrorAssert& x) {
            EXPECT_NE(x.getData().message.getText(true).find(L"This function must not be used for this control type"),
                      std::wstring::npos);
        }
        EXPECT_THROW(control->setRadioGroupGroupValue(1), Error::TExcErrorAssert);
        EXPECT_THROW(control->setRadioGroupGroupBoolValue(true), Error::TExcErrorAssert);
        EXPECT_THROW(control->runRadioGroupGroupBoolChangeCallback(), Error::TExcErrorAssert);
    }
    EXPECT_THROW(button->addChangeCallback(nullptr, 0), Error::TExcErrorAssert);
}

TEST_F(Controls, StyleBitOneDisablesButtonsAndLabelsAndMakesFieldsReadOnly) {
    // The same bit has two effects: buttons and labels are disabled, while a text field stays
    // enabled and only refuses editing. The plain button shows that the state comes from the bit.
    auto* button = new Control::Button(dialog, 10, L"B", 0x0001);
    auto* label = new Control::StaticText(dialog, wxID_ANY, L"L", 0x0001, 0);
    auto* field = new Control::EditTextTemplate<std::wstring>(dialog, wxID_ANY, 0x0001, nullptr, L"", 80, -1);
    auto* plain = new Control::Button(dialog, 11, L"P", 0);
    EXPECT_FALSE(button->IsEnabled());
    EXPECT_FALSE(label->IsEnabled());
    EXPECT_TRUE(field->IsEnabled());
    EXPECT_FALSE(field->IsEditable());
    EXPECT_TRUE(plain->IsEnabled());
    EXPECT_EQ(label->getControlType(), 9);
    EXPECT_EQ(field->getControlType(), 4);
    EXPECT_EQ(button->getControlType(), 0);
}

TEST_F(Controls, ClicksRunTheCallbackOnlyThroughTheGateAndForTheButtonsOwnId) {
    int calls = 0;
    auto* button = new Control::Button(dialog, 10, L"B", 0);
    // Both buttons share one counter, so each check below covers all clicks so far.
    button->addChangeCallback(&countCalls, reinterpret_cast<uintptr_t>(&calls));
    wxPanel* panel = new wxPanel(dialog);
    auto* inPanel = new Control::Button(panel, 11, L"In panel", 0);
    inPanel->addChangeCallback(&countCalls, reinterpret_cast<uintptr_t>(&calls));
    dialog->Show();

    click(*button, 10);
    EXPECT_EQ(calls, 1);
    click(*button, 99); // a command from a child, passing by
    EXPECT_EQ(calls, 1);
    // Only the parent is disabled, not the button. The event goes directly to the handler, so it
    // is the control that has to notice the state and hold back its callback.
    panel->Disable();
    click(*inPanel, 11);
    EXPECT_EQ(calls, 1);
    panel->Enable();
    click(*inPanel, 11);
    EXPECT_EQ(calls, 2);
    button->Hide();
    click(*button, 10);
    EXPECT_EQ(calls, 2);
}

TEST_F(Controls, AnIntFieldUndoesAnInvalidKeyAndRestoresTheCaret) {
    Binding bound;
    auto* field = new Control::EditTextTemplate<int>(dialog, wxID_ANY, 0, &bound, L"", 80, -1);
    dialog->Show();
    // The "a" would make "12a", which is no int, so the field returns to "12" with the caret at 2.
    // The later "3" proves the caret as well: from position 0 it would give "312" instead of
    // "123".
    for (wchar_t c : {L'1', L'2', L'a'})
        type(*field, c);
    EXPECT_EQ(field->getValue(), L"12");
    EXPECT_EQ(field->GetInsertionPoint(), 2);
    EXPECT_EQ(bound.value, L"12");
    type(*field, L'3');
    EXPECT_EQ(field->getValue(), L"123");
}

TEST_F(Controls, TextThatCameWithoutAKeyIsCheckedWhenTheFocusLeaves) {
    Binding bound;
    auto* field = new Control::EditTextTemplate<unsigned>(dialog, wxID_ANY, 0, &bound, L"", 80, -1);
    dialog->Show();
    type(*field, L'7');
    ASSERT_EQ(bound.value, L"7");
    // ChangeValue sends no text event and no key is released, so the field does not notice the
    // text until it loses the focus. "-5" is not unsigned and gives way to the last valid "7".
    // "+42" is valid and reaches the binding as written, with its sign.
    field->ChangeValue(L"-5"); // pasted with the mouse
    wxFocusEvent leave(wxEVT_KILL_FOCUS, field->GetId());
    leave.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(leave);
    EXPECT_EQ(field->getValue(), L"7");
    EXPECT_EQ(bound.value, L"7");
    field->ChangeValue(L"+42");
    field->GetEventHandler()->ProcessEvent(leave);
    EXPECT_EQ(field->getValue(), L"+42");
    EXPECT_EQ(bound.value, L"+42");
}

TEST_F(Controls, OKChecksAndTransfersAPastedText) {
    Binding bound;
    auto* field = new Control::EditTextTemplate<int>(dialog, wxID_ANY, 0, &bound, L"", 80, -1);
    dialog->Show();
    field->ChangeValue(L"x1");
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(dialog);
    // The field gets neither a key nor a focus event, so the check has to come from the dialog's
    // OK. The last valid text is the empty one from the start, and the invalid "x1" never reaches
    // the binding.
    dialog->GetEventHandler()->ProcessEvent(ok);
    EXPECT_EQ(field->getValue(), L"");
    EXPECT_EQ(bound.sets, 0);
}

TEST_F(Controls, FocusSelectsAllAndAReadOnlyFieldIsNeverChecked) {
    Binding bound;
    // Set before the fields are created, because they load their text from the binding at
    // construction.
    bound.value = L"abc";
    auto* single = new Control::EditTextTemplate<std::wstring>(dialog, wxID_ANY, 0, &bound, L"", 80, -1);
    auto* multi = new Control::EditTextTemplate<std::wstring>(dialog, wxID_ANY, 0x0008, &bound, L"", 80, 60);
    auto* readOnly = new Control::EditTextTemplate<int>(dialog, wxID_ANY, 0x0001, &bound, L"", 80, -1);
    dialog->Show();
    for (auto* f : {single, multi}) {
        wxFocusEvent enter(wxEVT_SET_FOCUS, f->GetId());
        enter.SetEventObject(f);
        f->GetEventHandler()->ProcessEvent(enter);
    }
    EXPECT_EQ(single->getSelEnd(), 3);
    // The field remembers one more than the three characters when it is multi-line, though the
    // toolkit cuts the selection to the text.
    EXPECT_EQ(multi->getSelEnd(), 4);
    long from = 0, to = 0;
    multi->GetSelection(&from, &to);
    EXPECT_EQ(to, 3); // the toolkit gets what it can hold
    // "abc" in an int field: loaded, never checked while read-only.
    const int setsBefore = bound.sets;
    keyUp(*readOnly, 'x');
    EXPECT_EQ(readOnly->getValue(), L"abc");
    EXPECT_EQ(bound.sets, setsBefore);
}

TEST_F(Controls, ReturnRunsTheEnterCallbackEvenWithoutAChange) {
    int calls = 0;
    auto* field = new Control::EditTextTemplate<std::wstring>(dialog, wxID_ANY, 0, nullptr, L"", 80, -1);
    field->setEnterCallback(&countCalls, reinterpret_cast<uintptr_t>(&calls));
    dialog->Show();
    // The text never changes between the two keys, so a callback tied to changes would not run at
    // all.
    keyUp(*field, WXK_RETURN);
    keyUp(*field, WXK_RETURN);
    EXPECT_EQ(calls, 2);
}

TEST_F(Controls, ALabelWithALineLimitFitsItsWidth) {
    auto* label = new Control::StaticText(dialog, wxID_ANY, L"", 0, 2);
    // The size comes before the text, since the fit needs the width. At 60 pixels the sentence
    // cannot fit into two lines.
    label->SetSize(wxSize(60, 40));
    label->setText(L"one two\tthree four five six seven eight nine ten");
    // getText gives the whole text with the tab turned into a blank, not the cut one on display. A
    // single line feed in the label means two lines, the limit.
    EXPECT_EQ(label->getText(), L"one two three four five six seven eight nine ten");
    const std::wstring shown = label->GetLabel().ToStdWstring();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), L'\n'), 1);
    EXPECT_EQ(shown.substr(shown.size() - 3), L"...");
    ASSERT_NE(label->GetToolTip(), nullptr);
    EXPECT_NE(label->GetToolTip()->GetTip().ToStdWstring().find(L"ten"), std::wstring::npos);

    // With limit 0 the text is left alone, including its tab and double blank.
    auto* plain = new Control::StaticText(dialog, wxID_ANY, L"a\tb  c", 0, 0);
    EXPECT_EQ(plain->getText(), L"a\tb  c");
}

TEST_F(Controls, ClickingABitmapInAMultiStateControlFocusesItAndRunsTheCallbackOnce) {
    int calls = 0;
    auto* owner = new Control::MultiStateTemplate<int>(dialog, wxID_ANY, 1);
    auto* bitmap = new Control::Bitmap(owner, 77, wxBitmap(16, 16));
    bitmap->addChangeCallback(&countCalls, reinterpret_cast<uintptr_t>(&calls));
    int buttonEvents = 0;
    // The owner sees the button event of its child because command events travel up to the parent.
    // Counting both ways shows that one press gives one callback and one event.
    owner->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
        if (e.GetId() == 77)
            ++buttonEvents;
    });
    dialog->Show();
    guitest::processPending();
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetEventObject(bitmap);
    bitmap->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(buttonEvents, 1);
}

// Replaces the two readings of the real mouse by fields, so a test can move the pointer and hold
// the button without any input device. Clicks are counted instead of carried out.
class FakeBitmapButton : public Control::OwnWxBitmapButton {
public:
    explicit FakeBitmapButton(wxWindow* parent) { Create(parent, wxID_ANY, wxBitmap(20, 20)); }
    bool leftDown = false;
    wxPoint at{5, 5};
    int clicks = 0;
    void OnClick(wxMouseEvent&) override { ++clicks; }

protected:
    bool leftButtonDown() const override { return leftDown; }
    wxPoint mousePosition() const override { return at; }
};

TEST_F(Controls, ABitmapButtonLooksPressedOnlyWhileTheMouseIsInside) {
    auto* button = new FakeBitmapButton(dialog);
    // At 40 by 30, the point (5, 5) lies inside and (500, 500) outside.
    button->SetSize(40, 30);
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.m_x = 5;
    button->leftDown = true;
    button->OnMouseDown(down);
    EXPECT_EQ(Control::OwnWxBitmapButton::pressedButton(), button);
    wxIdleEvent idle;
    button->at = wxPoint(500, 500);
    // The look follows the pointer during idle time: it is given up outside and comes back inside
    // while the mouse button is held, with no new press.
    button->OnIdle(idle);
    EXPECT_FALSE(button->pressedLook);
    button->at = wxPoint(5, 5);
    button->OnIdle(idle);
    EXPECT_TRUE(button->pressedLook);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.m_x = 5;
    button->OnMouseUp(up);
    EXPECT_EQ(button->clicks, 1);

    // A press on the drop-down part runs its callback at once; the release runs no click.
    int drops = 0;
    // Mode 2 makes the whole button the drop-down part, so the same press at x = 5 now lands in
    // it.
    button->zone = Control::CDropDownZone{2, 0, 0, 0};
    button->dropDownCallback = &countCalls;
    button->dropDownContext = reinterpret_cast<uintptr_t>(&drops);
    button->OnMouseDown(down);
    button->OnMouseUp(up);
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(button->clicks, 1);

    // A destroyed button is no longer the pressed one.
    button->zone = Control::CDropDownZone{};
    button->OnMouseDown(down);
    ASSERT_EQ(Control::OwnWxBitmapButton::pressedButton(), button);
    // Deleted directly, not through Destroy, so the destructor runs at once. It has to clear the
    // shared pointer, which would otherwise refer to freed memory.
    delete button;
    EXPECT_EQ(Control::OwnWxBitmapButton::pressedButton(), nullptr);
}

} // namespace
