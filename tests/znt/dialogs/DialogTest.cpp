// Dialogs from templates run under the UI driver's scripts: the closing
// rules, values through binders, enabling conditions, registration and
// typed access.
#include <gtest/gtest.h>

#include <memory>

#include "DialogFixture.h"
#include "ZNTDialog.h"
#include "ZNT_Native_Dialog.h"

namespace {

using winsi::ui::DialogScript;
using zd::DialogTest;

// A dialog over the every-kind template whose hooks record what they saw.
class Probe : public ZNTDialog {
public:
    explicit Probe(int32_t templateID = DLG_ALL_KINDS) : ZNTDialog(templateID, 1) {}

    // Notes the bound variable at the moment OK is asked, then refuses the first refuseOKTimes
    // calls: with 1, the first call gives false and the second true.
    bool CanOK() override {
        ++okAsked;
        okSaw.push_back(*number);
        return okAsked > refuseOKTimes;
    }
    // Counts in the same way as CanOK: refuseCancelTimes of 0 accepts the first request.
    bool CanCancel() override {
        ++cancelAsked;
        return cancelAsked > refuseCancelTimes;
    }
    bool OnInit() override {
        // Goes up once per run, so a dialog that is run twice ends with 2.
        ++inits;
        return true;
    }
    void OnItemHit(const ZNTEvent& event) override {
        // Edits notify focus changes too; the tests follow the other items.
        if (event.Item != IT_NUMBER && event.Item != IT_NAME && event.Item != IT_DEPENDENT)
            hits.push_back(event.Item.GetID());
        // Ends the dialog with this item, which DoModal then returns in place of 1 or 2.
        if (event.Item == IT_END5)
            EndDialog(ZNTControlID(IT_END5));
    }

    // Points at dummy until bindAll sets it, so CanOK can read through it in tests that bind no
    // number.
    LONG* number = &dummy;
    LONG dummy = 0;
    int refuseOKTimes = 0, refuseCancelTimes = 0;
    int okAsked = 0, cancelAsked = 0, inits = 0;
    std::vector<LONG> okSaw;
    std::vector<int> hits;
};

// The caller's variables every test binds.
struct Values {
    // Lies within the bounds 2 to 1440 that bindAll sets.
    LONG number = 7;
    std::string name = "before";
    std::string label = "shown";
    DWORD flags = 0;
    // Counts from the first button of the group as 0, so 1 selects IT_RADIO2.
    LONG choice = 1;
};

// The binders are locals that end with this function, so the dialog has to keep copies of them.
// The copies still write into v, which therefore has to exist for as long as the dialog runs.
void bindAll(Probe& d, Values& v) {
    d.number = &v.number;
    ZNTIntBind<LONG> number(&v.number);
    number.SetMin("2");
    number.SetMax("1440");
    d.AddEditText(IT_NUMBER, nullptr, &number);
    ZNTStringBind name(&v.name);
    d.AddEditText(IT_NAME, nullptr, &name);
    ZNTStringBind label(&v.label);
    d.AddStaticText(IT_LABEL, nullptr, &label);
    // Bit 3 has the value 8, which the flags show once the box is checked and stored.
    ZNTBitBind<DWORD> manual(&v.flags, 3);
    d.AddCheckBox(IT_MANUAL, nullptr, &manual);
    ZNTIntBind<LONG> choice(&v.choice);
    // One binder serves the three buttons from IT_RADIO1 on; it holds the position of the chosen
    // one.
    d.AddRadioButtonGroup(IT_RADIO1, 3, 0, nullptr, &choice);
    d.AddButton(1);
    d.AddButton(2);
    d.AddButton(IT_END5);
}

TEST_F(DialogTest, RefusedOKStoresNothingAndTheNextOKStoresEveryValue) {
    Probe d;
    Values v;
    bindAll(d, v);
    d.refuseOKTimes = 1;
    // The script has to be queued before DoModal, which does not return until the dialog ends. The
    // first click on 1 is refused, so the steps after it run in the same window.
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS),
                            DialogScript().set(IT_NUMBER, "30").set(IT_NAME, "after").click(IT_MANUAL).click(1).click(
                                IT_RADIO3).click(1));
    EXPECT_EQ(d.DoModal(), 1);
    EXPECT_EQ(d.okAsked, 2);
    EXPECT_EQ(d.okSaw, (std::vector<LONG>{7, 7})) << "the refused OK stored nothing";
    // OnItemHit saw the manual box, the radio button and the accepted OK only.
    EXPECT_EQ(d.hits, (std::vector<int>{IT_MANUAL, IT_RADIO3, 1}));
    EXPECT_EQ(v.number, 30);
    EXPECT_EQ(v.name, "after");
    EXPECT_EQ(v.flags, 8u);
    // IT_RADIO3 is the third button, counted from 0.
    EXPECT_EQ(v.choice, 2);
    EXPECT_EQ(v.label, "shown");
    // The native dialog object is still there after the run, but it has no open window.
    EXPECT_FALSE(d.GetNativeDialog()->IsOpen());
}

TEST_F(DialogTest, CancelAfterEditingEveryFieldChangesNoVariable) {
    Probe d;
    Values v;
    bindAll(d, v);
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS), DialogScript()
                                                               .set(IT_NUMBER, "99")
                                                               .set(IT_NAME, "edited")
                                                               .click(IT_MANUAL)
                                                               .click(IT_RADIO3)
                                                               .click(2));
    // Cancel ends the run with 2 and skips the storing step, so the binders leave the variables as
    // they were.
    EXPECT_EQ(d.DoModal(), 2);
    EXPECT_EQ(v.number, 7);
    EXPECT_EQ(v.name, "before");
    EXPECT_EQ(v.flags, 0u);
    EXPECT_EQ(v.choice, 1);
    EXPECT_EQ(d.cancelAsked, 1);
    // The values were shown at init.
    auto r = zd::dialogRecords().at(0);
    // opened holds the items as they stood at init, before the script's first step changed them.
    EXPECT_EQ(zd::item(r.opened, IT_NUMBER).text, "7");
    EXPECT_EQ(zd::item(r.opened, IT_NAME).text, "before");
    EXPECT_EQ(zd::item(r.opened, IT_LABEL).text, "shown");
    EXPECT_EQ(zd::item(r.opened, IT_RADIO2).check, BST_CHECKED);
}

TEST_F(DialogTest, EndingWithAnotherItemStoresAndReturnsIt) {
    Probe d;
    Values v;
    bindAll(d, v);
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS),
                            DialogScript().set(IT_NUMBER, "1440").set(IT_NAME, "five").click(IT_END5));
    // Ending with an item other than Cancel stores the values just as OK does, but CanOK is not
    // asked, as okAsked shows below.
    EXPECT_EQ(d.DoModal(), IT_END5);
    EXPECT_EQ(v.number, 1440);
    EXPECT_EQ(v.name, "five");
    EXPECT_EQ(d.okAsked, 0);
}

TEST_F(DialogTest, CloseBoxRefusedKeepsTheDialogOpen) {
    Probe d;
    Values v;
    bindAll(d, v);
    d.refuseCancelTimes = 1;
    // The close box asks CanCancel. After the refusal the window and the typed 40 remain, and the
    // script goes on to OK.
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS),
                            DialogScript().set(IT_NUMBER, "40").closeBox().set(IT_NAME, "still open").click(1));
    EXPECT_EQ(d.DoModal(), 1);
    // Stays at 1 because the dialog finally ends through OK, which does not ask CanCancel.
    EXPECT_EQ(d.cancelAsked, 1);
    EXPECT_EQ(v.name, "still open");
    EXPECT_EQ(v.number, 40);
}

TEST_F(DialogTest, CloseMessageEndsAsCancelWithoutStoring) {
    Probe d;
    Values v;
    bindAll(d, v);
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS), DialogScript().set(IT_NUMBER, "30").wmClose());
    EXPECT_EQ(d.DoModal(), 2);
    EXPECT_EQ(v.number, 7);
    EXPECT_EQ(d.cancelAsked, 1);
    // The close message arrives as a hit on item 2, so it takes the same path as the Cancel
    // button.
    EXPECT_EQ(d.hits, (std::vector<int>{2}));
}

TEST_F(DialogTest, CloseMessageRefusedByCanCancelKeepsTheDialogOpen) {
    Probe d;
    Values v;
    bindAll(d, v);
    d.refuseCancelTimes = 1;
    // The refused close message leaves the dialog usable: the 31 typed after it is stored by OK.
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS), DialogScript().wmClose().set(IT_NUMBER, "31").click(1));
    EXPECT_EQ(d.DoModal(), 1);
    EXPECT_EQ(v.number, 31);
}

TEST_F(DialogTest, InvalidNumbersAreNotStoredAndEmptyFieldsMarkTheBinderEmpty) {
    Probe d;
    Values v;
    bindAll(d, v);
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS),
                            DialogScript().set(IT_NUMBER, "99999999999").set(IT_NAME, "").click(1));
    // A number the binder refuses does not hold the dialog open. OK still ends it with 1, and the
    // variable keeps its old value 7.
    EXPECT_EQ(d.DoModal(), 1);
    EXPECT_EQ(v.number, 7);
    EXPECT_EQ(v.name, "") << "an unbounded string binder takes the empty text, which is no value";
    // Reads the dialog's own copy of the binder, since the one in bindAll is gone. The copy
    // carries the empty mark into the next run.
    auto& reg = d.Registrations().at(IT_NAME);
    EXPECT_TRUE(reg.binder->IsEmpty());

    // The second run shows the empty binder as an empty field.
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS), DialogScript().click(2));
    // The same object can run again; its registrations and binders are kept, and OnInit is called
    // a second time.
    EXPECT_EQ(d.DoModal(), 2);
    auto second = zd::dialogRecords().at(1);
    EXPECT_EQ(zd::item(second.opened, IT_NAME).text, "");
    EXPECT_EQ(d.inits, 2);
}

// A record as the engine's dialogs bind it: 32-bit fields between guards.
struct Guarded {
    // The guards catch a write that is too wide: 64 bits written to minutes would run into guard2,
    // and 64 bits written to flags into guard3.
    uint32_t guard1 = 0xA5A5A5A5;
    int32_t minutes = 5;
    uint32_t guard2 = 0x5A5A5A5A;
    uint32_t flags = 0;
    uint32_t guard3 = 0xC3C3C3C3;
};

TEST_F(DialogTest, BindersWriteExactlyTheir32BitFields) {
    Guarded g;
    Probe d;
    ZNTIntBind<LONG> minutes(&g.minutes);
    d.AddEditText(IT_NUMBER, nullptr, &minutes);
    ZNTBitBind<DWORD> top(&g.flags, 31);
    d.AddCheckBox(IT_MANUAL, nullptr, &top);
    ZNTBitBind<DWORD> bit5(&g.flags, 5);
    d.AddCheckBox(IT_TWENTY, nullptr, &bit5);
    // No bounds are set on this binder, so the smallest 32-bit number is accepted.
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS),
                            DialogScript().set(IT_NUMBER, "-2147483648").click(IT_MANUAL).click(IT_TWENTY).click(1));
    EXPECT_EQ(d.DoModal(), 1);
    EXPECT_EQ(g.minutes, INT32_MIN);
    // Bit 31 gives 0x80000000 and bit 5 gives 0x20.
    EXPECT_EQ(g.flags, 0x80000020u);
    EXPECT_EQ(g.guard1, 0xA5A5A5A5u);
    EXPECT_EQ(g.guard2, 0x5A5A5A5Au);
    EXPECT_EQ(g.guard3, 0xC3C3C3C3u);
}

TEST_F(DialogTest, DestroyedWhileOpenReportsOnceAndStoresNothing) {
    Values v;
    auto d = std::make_unique<Probe>();
    bindAll(*d, v);
    ASSERT_TRUE(d->DoModeless());
    // Kept in a local because the dialog object is gone when the window is checked.
    HWND window = d->GetWindow();
    ASSERT_TRUE(window);
    std::string error;
    // A modeless dialog has no waiting script; act carries out the steps on the open window at
    // once and fills error if one fails.
    ASSERT_TRUE(winsi::ui::act(window, DialogScript().set(IT_NUMBER, "33").set(IT_NAME, "typed"), &error)) << error;
    // Has to be scripted before reset, because the destructor shows the report.
    zd::expectReport("Dialog not closed");
    d.reset();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(zd::reportCount(), 1u);
    EXPECT_EQ(v.number, 7);
    EXPECT_EQ(v.name, "before");
}

TEST_F(DialogTest, ModelessRunReturnsAtOnceAndEndDestroysTheWindow) {
    class Watch : public Probe {
    public:
        // Counts the event and passes it on, so the dialog's own handling still takes place.
        bool HandleEvent(const ZNTEvent& e) override {
            if (e.Code == ZNTEvent::Destroyed)
                ++destroyed;
            return Probe::HandleEvent(e);
        }
        int destroyed = 0;
    } d;
    Values v;
    bindAll(d, v);
    ASSERT_TRUE(d.DoModeless());
    HWND window = d.GetWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(d.inits, 1);
    zd::expectReport("mDlgHwnd == NULL");
    // A second start while the window is open is refused with a report and leaves the first window
    // as it is.
    EXPECT_FALSE(d.DoModeless()) << "one window at a time";
    std::string error;
    ASSERT_TRUE(winsi::ui::act(window, DialogScript().set(IT_NUMBER, "12"), &error)) << error;
    // Passing false does not discard the input: the 12 typed above is stored before the window
    // goes.
    d.EndDialog(false);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(d.destroyed, 1);
    EXPECT_EQ(v.number, 12);
    // The handle is cleared at the end, so it does not name a destroyed window.
    EXPECT_EQ(d.GetWindow(), HWND(nullptr));
}

TEST_F(DialogTest, TitleIsAppliedAtInitAndAnEmptyTitleKeepsIt) {
    Probe d;
    d.AddButton(1);
    d.SetTitle("First");
    // An empty title is ignored and does not replace "First".
    d.SetTitle("");
    // The script finds the dialog by its quoted title, so the run also shows that the title was
    // set by the time the driver took over.
    winsi::ui::expectDialog("\"First\"", DialogScript().click(1));
    EXPECT_EQ(d.DoModal(), 1);
    EXPECT_EQ(d.GetTitle(), "First");
}

// ---- enabling ------------------------------------------------------------------------

class EnablingProbe : public Probe {
public:
    // The dependent item's state as UpdateEnabling left it after each hit.
    void UpdateEnabling() override {
        // The base version runs first, so the state noted below is the one it has just set.
        Probe::UpdateEnabling();
        // UpdateEnabling can also be called without a window, when there is no item to ask.
        if (GetNativeDialog()->IsOpen())
            states.push_back(IsWindowEnabled(GetDlgItem(GetWindow(), IT_DEPENDENT)) != FALSE);
    }
    std::vector<bool> states;
};

TEST_F(DialogTest, NotTwentyOneAndTwentyHoldsInExactlyOneCombination) {
    EnablingProbe d;
    d.AddCheckBox(IT_TWENTY);
    d.AddCheckBox(IT_TWENTYONE);
    {
        // True when IT_TWENTY is checked and IT_TWENTYONE is not. The operators build new lists
        // from temporaries.
        ZNTControlIDList condition = !ZNTControlIDList(IT_TWENTYONE) && ZNTControlIDList(IT_TWENTY);
        d.AddEditText(IT_DEPENDENT, &condition);
    } // the dialog works on its own deep copy
    // (off, off) at init; (on, off); (on, on); (off, on); (off, off); Cancel.
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS), DialogScript()
                                                               .click(IT_TWENTY)
                                                               .click(IT_TWENTYONE)
                                                               .click(IT_TWENTY)
                                                               .click(IT_TWENTYONE)
                                                               .click(2));
    EXPECT_EQ(d.DoModal(), 2);
    // One entry comes from init and one from each of the five clicks. The second is the state (on,
    // off); the last repeats (off, off), since Cancel changes no box.
    EXPECT_EQ(d.states, (std::vector<bool>{false, true, false, false, false, false}));
}

TEST_F(DialogTest, EmptyListIsFalseAndItsNegationTrue) {
    Probe d;
    ZNTControlIDList empty;
    // With nothing to test the list counts as false, not as fulfilled.
    EXPECT_FALSE(empty.Evaluate(d));
    EXPECT_TRUE((!empty).Evaluate(d));
    std::unique_ptr<ZNTControlID> copy(empty.Clone());
    EXPECT_FALSE(copy->Evaluate(d));
    // A list with no registration at all: GetControl answers none, reported.
    zd::expectReport("Control not in List");
    EXPECT_FALSE(ZNTControlIDList(IT_TWENTY).Evaluate(d));
    zd::expectReport("Control not in List");
    EXPECT_EQ(d.GetControl(IT_TWENTY), nullptr);
}

TEST_F(DialogTest, ConditionOnAPlainControlReportsAndCountsAsFalse) {
    EnablingProbe d;
    d.AddControl(IT_PLAIN);
    ZNTControlID plain(IT_PLAIN);
    // A plain control has no checked state to read, so the condition counts as false and the
    // dependent field stays disabled.
    d.AddEditText(IT_DEPENDENT, &plain);
    zd::expectReport("Control has no State"); // at init, before the driver takes the dialog
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS), DialogScript().click(2));
    zd::expectReport("Control has no State"); // after the Cancel hit
    EXPECT_EQ(d.DoModal(), 2);
    EXPECT_EQ(d.states, (std::vector<bool>{false, false}));
    EXPECT_EQ(zd::reportCount(), 2u);
}

TEST_F(DialogTest, DeepCopiedConditionEvaluatesAfterItsSourceIsGone) {
    Probe d;
    d.AddCheckBox(IT_TWENTY);
    d.AddCheckBox(IT_TWENTYONE);
    std::unique_ptr<ZNTControlID> copy;
    {
        // The operands are temporaries that end with this statement, and source ends with the
        // block. The clone therefore has to own copies of all its parts.
        auto source = std::make_unique<ZNTControlIDList>(ZNTControlIDList(IT_TWENTY) && !ZNTControlIDList(IT_TWENTYONE));
        copy.reset(source->Clone());
    }
    class Check : public Probe {
    public:
        void OnItemHit(const ZNTEvent& e) override {
            Probe::OnItemHit(e);
            // The condition is evaluated against c although it was built without any dialog: it
            // holds ids, which are looked up in the dialog passed in.
            results.push_back(condition->Evaluate(*this));
        }
        ZNTControlID* condition = nullptr;
        std::vector<bool> results;
    } c;
    c.AddCheckBox(IT_TWENTY);
    c.AddCheckBox(IT_TWENTYONE);
    // The dialog borrows the pointer; copy keeps ownership and has to outlast the run.
    c.condition = copy.get();
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS),
                            DialogScript().click(IT_TWENTY).click(IT_TWENTYONE).click(IT_TWENTYONE).click(2));
    EXPECT_EQ(c.DoModal(), 2);
    // The boxes go (on, off), (on, on), (on, off), which gives true, false, true. Cancel changes
    // neither box, so the last entry is true again.
    EXPECT_EQ(c.results, (std::vector<bool>{true, false, true, true}));
    // Ids compare by value whatever their origin.
    ZNTEvent e;
    e.Item = IT_TWENTY;
    ZNTCheckBox box(&d, IT_TWENTY);
    EXPECT_EQ(ZNTControlID(e), ZNTControlID(IT_TWENTY));
    EXPECT_EQ(ZNTControlID(box), ZNTControlID(e));
    EXPECT_TRUE(ZNTControlID(3) < ZNTControlID(IT_TWENTY));
}

// ---- registration and typed access ---------------------------------------------------

TEST_F(DialogTest, FirstRegistrationOfAnIdWins) {
    Probe d;
    std::string first = "one", second = "two";
    ZNTStringBind b1(&first), b2(&second);
    d.AddEditText(IT_NAME, nullptr, &b1);
    // The id is already registered, so this call changes nothing and b2 is not used. The typed
    // text goes to first alone.
    d.AddEditText(IT_NAME, nullptr, &b2);
    d.AddCheckBox(IT_NAME); // a different kind changes nothing either
    EXPECT_EQ(d.GetControlKind(IT_NAME), kZNTEditText);
    d.AddButton(1);
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS), DialogScript().set(IT_NAME, "typed").click(1));
    EXPECT_EQ(d.DoModal(), 1);
    EXPECT_EQ(first, "typed");
    EXPECT_EQ(second, "two");
}

TEST_F(DialogTest, RadioGroupRegistersOneGroupAndPlainButtons) {
    Probe d;
    LONG choice = 0;
    ZNTIntBind<LONG> binder(&choice);
    ZNTControlID condition(IT_TWENTY);
    // The binder and the condition go to the first button, which stands for the group. The others
    // are registered without either, so the value is not stored three times.
    d.AddRadioButtonGroup(IT_RADIO1, 3, 0, &condition, &binder);
    auto& regs = d.Registrations();
    ASSERT_EQ(regs.size(), 3u);
    EXPECT_EQ(regs.at(IT_RADIO1).kind, kZNTRadioGroup);
    EXPECT_TRUE(regs.at(IT_RADIO1).binder);
    EXPECT_TRUE(regs.at(IT_RADIO1).condition);
    for (int id : {IT_RADIO2, IT_RADIO3}) {
        EXPECT_EQ(regs.at(id).kind, kZNTRadioButton);
        EXPECT_FALSE(regs.at(id).binder);
        EXPECT_FALSE(regs.at(id).condition);
    }
    // An id without a registration has kind 0, and asking for it expects no report.
    EXPECT_EQ(d.GetControlKind(IT_MISSING), 0);
}

TEST_F(DialogTest, TypedAccessChecksTheClass) {
    Probe d;
    d.AddButton(1);
    d.AddStaticText(IT_LABEL);
    d.AddEditText(IT_NAME);
    // The check works in one direction: a static text passes as an edit text, but the edit text
    // below is refused as a static text.
    EXPECT_EQ(d.GetEditText(IT_LABEL), d.FindControl(IT_LABEL)) << "a static text is an edit text";
    zd::expectReport("Control is not a StaticText");
    EXPECT_EQ(d.GetStaticText(IT_NAME), nullptr);
    // An unregistered id: one report and the lowest-id control, a button.
    zd::expectReport("Control not in List");
    EXPECT_EQ(d.GetButton(IT_MISSING), d.FindControl(1));
    EXPECT_EQ(zd::reportCount(), 2u);
    // The unknown id falls back to control 1, a button, which then fails the class check. That
    // makes two reports, in this order, and a null result.
    zd::expectReport("Control not in List");
    zd::expectReport("Control is not a PopUpMenu");
    EXPECT_EQ(d.GetPopUpMenu(IT_MISSING), nullptr);
}

TEST_F(DialogTest, TypedAccessWithoutAnyRegistrationAnswersNone) {
    Probe d;
    // With no registration there is no control to fall back on, so both checks report and the
    // answer is null.
    zd::expectReport("Control not in List");
    zd::expectReport("Control is not a CheckBox");
    EXPECT_EQ(d.GetCheckBox(IT_MANUAL), nullptr);
    d.UpdateEnabling(); // nothing registered, no window: nothing to do
    // FindControl answers null without a report, unlike GetControl, so it suits a test for
    // presence.
    EXPECT_EQ(d.FindControl(IT_MANUAL), nullptr);
}

TEST_F(DialogTest, ButtonCallbackRunsBeforeOnItemHitAndFindsItsUserData) {
    // Static because a local class and a lambda without captures cannot use the test's automatic
    // variables. It is set anew below, since log is a new object in each run.
    static std::vector<std::string>* trace;
    std::vector<std::string> log;
    trace = &log;
    class Traced : public Probe {
    public:
        void OnItemHit(const ZNTEvent& e) override {
            trace->push_back("hit " + std::to_string(e.Item.GetID()));
            Probe::OnItemHit(e);
        }
    } d;
    // The callback gets the dialog and the event, and finds its control through the event's item.
    // It runs before OnItemHit sees the same click.
    d.AddButton(IT_ACTION, [](ZNTDialog* dialog, const ZNTEvent& e) {
        auto* self = dialog->FindControl(e.Item);
        trace->push_back("callback " + std::to_string(self->mUserData));
    });
    // AddButton has to come first, because it creates the control that carries the user data.
    d.FindControl(IT_ACTION)->mUserData = 42;
    d.AddButton(IT_END5); // no callback: only OnItemHit
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS), DialogScript().click(IT_ACTION).click(IT_END5));
    EXPECT_EQ(d.DoModal(), IT_END5);
    EXPECT_EQ(log, (std::vector<std::string>{"callback 42", "hit 19", "hit 5"}));
}

TEST_F(DialogTest, StaticTextShowsItsBinderButNeverWritesBack) {
    Probe d;
    std::string label = "from the variable";
    ZNTStringBind binder(&label);
    d.AddStaticText(IT_LABEL, nullptr, &binder);
    d.AddControl(IT_PLAIN);
    // Button 1 is not registered in this test, yet a click on it still ends the dialog as OK.
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS), DialogScript().click(1));
    // Text set before the run goes to the stored text only.
    d.FindControl(IT_PLAIN)->SetText("stored");
    EXPECT_EQ(d.FindControl(IT_PLAIN)->GetStoredText(), "stored");
    EXPECT_EQ(d.DoModal(), 1);
    auto r = zd::dialogRecords().at(0);
    EXPECT_EQ(zd::item(r.opened, IT_LABEL).text, "from the variable");
    EXPECT_EQ(zd::item(r.opened, IT_PLAIN).text, "Plain") << "the template's text stays";
    // OK has run its storing step by now; a static text takes no part in it, so the variable keeps
    // its text.
    EXPECT_EQ(label, "from the variable");
}

} // namespace
