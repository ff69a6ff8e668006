// Lists, radio groups and the framework's question and text dialogs.
#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "ZNTAskDialog.h"
#include "ZNTDialog.h"
#include "ZNTLogFile.h"
#include "ZNT_Native_Dialog.h"

namespace {

using winsi::ui::DialogScript;
using zd::DialogTest;

using Lines = std::vector<std::string>;

// An every-kind dialog running modeless, so a test calls its controls directly.
class Open : public ZNTDialog {
public:
    Open() : ZNTDialog(DLG_ALL_KINDS, 1) {}
    // The tests using this class return with the dialog open, so its window is closed here, while
    // the controls still exist.
    ~Open() override {
        if (GetNativeDialog()->IsOpen())
            EndDialog(true);
    }
};

TEST_F(DialogTest, ListLinesAreInsertedDeletedAndCheckedByIndex) {
    Open d;
    d.AddListBox(IT_LIST, nullptr, 0);
    ASSERT_TRUE(d.DoModeless());
    ZNTListBox* list = d.GetListBox(IT_LIST);
    // An index of -1 appends the lines in the order given.
    list->InsertLines({"l0", "l1", "l2", "l3", "l4"}, -1);
    // The indices mean the lines as they stood before the call, in whatever order they are listed.
    // Deleting 3, 1 and 2 one after another without allowing for the shift would leave l0 and l2
    // instead of l0 and l4.
    list->DeleteLines({3, 1, 2});
    EXPECT_EQ(list->GetLines(), (Lines{"l0", "l4"}));

    // An index equal to Count() does not append: with 2 lines, inserting at 2 is reported and the
    // list stays as it was.
    zd::expectReport("Line >= -1 && Line < Count()");
    list->InsertLines({"late"}, list->Count());
    EXPECT_EQ(list->Count(), 2);

    // A read outside the list is reported and gives an empty text, so a caller cannot tell it from
    // an empty line by the result alone.
    zd::expectReport("Line >= 0 && Line < Count()");
    EXPECT_EQ(list->GetLine(-1), "");
    zd::expectReport("SelCount() > 0");
    EXPECT_EQ(list->GetSelectedLine(), "");
    // A text that matches no line is an ordinary outcome: the answer is false and no report is
    // made, as the count of four at the end confirms.
    EXPECT_FALSE(list->SelectLine("missing"));
    EXPECT_EQ(list->GetFirstSelected(), -1);

    // Deletion stops at the first index out of range; those before stay deleted.
    list->InsertLines({"a", "b"}, -1);
    zd::expectReport("*p >= 0 && *p < Count()");
    list->DeleteLines({1, 9});
    // All four lines are still there although index 1 is valid and listed first. Index 9 was met
    // before it, which fits deletion from the highest index down.
    EXPECT_EQ(list->GetLines(), (Lines{"l0", "l4", "a", "b"}));

    list->SetLine(1, "four");
    EXPECT_EQ(list->GetLine(1), "four");
    EXPECT_EQ(zd::reportCount(), 4u);
}

TEST_F(DialogTest, SetLinesSelectsTheLastEqualLineAndSortedListsRebuild) {
    Open d;
    d.AddListBox(IT_LIST, nullptr, 0);
    d.AddPopUpList(IT_POPUP, nullptr, ZNTListSorted);
    ASSERT_TRUE(d.DoModeless());
    ZNTListBox* list = d.GetListBox(IT_LIST);
    std::string pick = "TWO";
    list->SetLines({"one", "two", "Two", "three"}, &pick);
    EXPECT_EQ(list->GetSelection(), (std::vector<int32_t>{2}));
    EXPECT_EQ(list->GetSelectedLine(), "Two");
    std::string none = "zero";
    list->SetLines({"one", "two"}, &none);
    // With no equal line the new list starts without a selection; the index 2 from before is not
    // carried over.
    EXPECT_EQ(list->SelCount(), 0);
    EXPECT_TRUE(list->SelectLine("TWO"));
    EXPECT_EQ(list->GetFirstSelected(), 1);

    ZNTPopUpList* popup = d.GetPopUpList(IT_POPUP);
    popup->SetLines({"b", "a", "B"});
    // Sorting goes by byte value, 'B' being 0x42 and 'a' 0x61, while the search for a line above
    // ignores case.
    EXPECT_EQ(popup->GetLines(), (Lines{"B", "a", "b"})) << "bytes: upper case first";
    popup->InsertLine("A", 0);
    EXPECT_EQ(popup->GetLines(), (Lines{"A", "B", "a", "b"}));
    popup->Select(2, true, true);
    // Clearing takes the selection along with the lines, so no index is left pointing into an
    // empty list.
    popup->Clear();
    EXPECT_EQ(popup->Count(), 0);
    EXPECT_EQ(popup->SelCount(), 0);
}

TEST_F(DialogTest, ListsTakeTheirLinesAtInitAndBindByTextOrIndex) {
    class Lists : public ZNTDialog {
    public:
        Lists() : ZNTDialog(DLG_ALL_KINDS, 1) {}
    } d;
    Lines lines{"red", "green", "blue"};
    std::string colour = "GREEN";
    ZNTStringBind byText(&colour);
    d.AddListBox(IT_LIST, &lines, 0, nullptr, &byText);
    d.AddPopUpList(IT_POPUP, &lines, 0); // no binder: line 0 shows
    // The script has to be set up before DoModal, which returns only when the dialog has closed.
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS), DialogScript().select(IT_LIST, 2).click(1));
    EXPECT_EQ(d.DoModal(), 1);
    auto r = zd::dialogRecords().at(0);
    EXPECT_EQ(zd::item(r.opened, IT_LIST).lines, lines);
    EXPECT_EQ(zd::item(r.opened, IT_LIST).selection, (std::vector<int>{1}));
    EXPECT_EQ(zd::item(r.opened, IT_POPUP).selection, (std::vector<int>{0}));
    EXPECT_EQ(colour, "blue");

    // A value not among the lines: nothing selected, and OK stores the empty
    // text and marks the binder empty.
    colour = "purple";
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS), DialogScript().click(1));
    EXPECT_EQ(d.DoModal(), 1);
    // Each run adds a record, so the second run of the same dialog object is at index 1.
    EXPECT_TRUE(zd::item(zd::dialogRecords().at(1).opened, IT_LIST).selection.empty());
    EXPECT_EQ(colour, "");
    EXPECT_TRUE(d.Registrations().at(IT_LIST).binder->IsEmpty());

    // By index.
    class Indexed : public ZNTDialog {
    public:
        Indexed() : ZNTDialog(DLG_ALL_KINDS, 1) {}
    } e;
    LONG index = 2;
    ZNTIntBind<LONG> byIndex(&index);
    // With ZNTListByIndex the binder holds a line number instead of the text: 2 selects "blue" at
    // init, and choosing the first line makes OK store 0.
    e.AddListBox(IT_LIST, &lines, ZNTListByIndex, nullptr, &byIndex);
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS), DialogScript().select(IT_LIST, 0).click(1));
    EXPECT_EQ(e.DoModal(), 1);
    EXPECT_EQ(zd::item(zd::dialogRecords().at(2).opened, IT_LIST).selection, (std::vector<int>{2}));
    EXPECT_EQ(index, 0);
}

TEST_F(DialogTest, RadioGroupShowsAndStoresTheIndexOfItsButtons) {
    // The bound value is the zero-based place of a button in the group: 2 checks the third. With
    // three buttons 5 is out of range, so none is checked at init and OK stores 0, not the 5 it
    // started with.
    struct Case {
        LONG bound;
        std::vector<int> checked; // buttons checked at init
        LONG stored;              // after OK without a click
    } cases[] = {{2, {IT_RADIO3}, 2}, {5, {}, 0}, {0, {IT_RADIO1}, 0}};
    // Records pile up over the loop, so this counter picks the one belonging to the current pass.
    size_t run = 0;
    for (const Case& c : cases) {
        class Group : public ZNTDialog {
        public:
            Group() : ZNTDialog(DLG_ALL_KINDS, 1) {}
        } d;
        LONG value = c.bound;
        ZNTIntBind<LONG> binder(&value);
        // The group is named by the id of its first button and a count; one binder serves all
        // three buttons.
        d.AddRadioButtonGroup(IT_RADIO1, 3, 0, nullptr, &binder);
        winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS), DialogScript().click(1));
        EXPECT_EQ(d.DoModal(), 1);
        auto r = zd::dialogRecords().at(run++);
        std::vector<int> checked;
        for (int id : {IT_RADIO1, IT_RADIO2, IT_RADIO3})
            if (zd::item(r.opened, id).check == BST_CHECKED)
                checked.push_back(id);
        EXPECT_EQ(checked, c.checked) << c.bound;
        EXPECT_EQ(value, c.stored) << c.bound;
    }
}

TEST_F(DialogTest, ClickOnAManualRadioButtonMovesTheCheck) {
    class Group : public ZNTDialog {
    public:
        Group() : ZNTDialog(DLG_ALL_KINDS, 1) {}
    } d;
    LONG value = 0;
    ZNTIntBind<LONG> binder(&value);
    ZNTControlID first(IT_RADIO1);
    d.AddCheckBox(IT_TWENTY);
    d.AddRadioButtonGroup(IT_RADIO1, 3, 0, nullptr, &binder);
    d.AddEditText(IT_DEPENDENT, &first); // enabled while the group's first button is checked
    // Value 0 checks the first button, so the dependent field opens enabled. The click on the
    // second button must clear the first, check the second and disable the field at once, and OK
    // then stores index 1.
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS), DialogScript().click(IT_RADIO2).click(1));
    EXPECT_EQ(d.DoModal(), 1);
    auto r = zd::dialogRecords().at(0);
    EXPECT_EQ(zd::item(r.opened, IT_DEPENDENT).enabled, true);
    EXPECT_EQ(zd::item(r.closed, IT_RADIO1).check, BST_UNCHECKED);
    EXPECT_EQ(zd::item(r.closed, IT_RADIO2).check, BST_CHECKED);
    EXPECT_EQ(zd::item(r.closed, IT_DEPENDENT).enabled, false);
    EXPECT_EQ(value, 1);
}

TEST_F(DialogTest, DisablingAGroupDisablesEveryButton) {
    Open d;
    d.AddRadioButtonGroup(IT_RADIO1, 3, 0);
    ASSERT_TRUE(d.DoModeless());
    // The id of the first button finds the whole group, so one call has to reach all three
    // windows.
    d.FindControl(IT_RADIO1)->Enable(false);
    for (int id : {IT_RADIO1, IT_RADIO2, IT_RADIO3})
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d.GetWindow(), id))) << id;
    // FindControl returns the general control type; the cast reaches the calls that only a group
    // has, and gives null if another kind is registered under this id.
    auto* group = dynamic_cast<ZNTRadioButtonGroup*>(d.FindControl(IT_RADIO1));
    ASSERT_TRUE(group);
    // Selecting from code works while the group is disabled. The index counts from 0, so 2 is the
    // third button.
    group->SelectIndex(2);
    EXPECT_EQ(group->GetCheckedId(), IT_RADIO3);
    // GetState stays false although a button is checked; GetCheckedId is the call that tells the
    // choice.
    EXPECT_FALSE(group->GetState());
    EXPECT_TRUE(group->Contains(IT_RADIO3));
    EXPECT_FALSE(group->Contains(IT_TWENTY));
}

TEST_F(DialogTest, EditSelectionsReplaceAndReadText) {
    Open d;
    d.AddEditText(IT_NAME);
    ASSERT_TRUE(d.DoModeless());
    ZNTEditText* edit = d.GetEditText(IT_NAME);
    edit->SetText("hello world");
    edit->SetSelection(5, 5);
    EXPECT_FALSE(edit->HasSelection());
    // With an empty selection the whole text is returned, so HasSelection must be asked to tell
    // this from a selection covering everything.
    EXPECT_EQ(edit->GetSelectedText(), "hello world");
    // Replacing an empty selection inserts at the caret: the comma goes in at position 5, after
    // "hello".
    edit->ReplaceSelection(",");
    EXPECT_EQ(edit->GetText(), "hello, world");
    int32_t start = 0, end = 0;
    edit->GetSelection(start, end);
    // The inserted text is selected afterwards, here the single character from 5 to 6.
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 6);
    // The end is exclusive: 7 to 12 covers the five letters of "world", the last of the 12
    // characters being at 11.
    edit->SetSelection(7, 12);
    EXPECT_EQ(edit->GetSelectedText(), "world");
    edit->ReplaceSelection("there");
    EXPECT_EQ(edit->GetText(), "hello, there");
    EXPECT_FALSE(edit->GetState());
    EXPECT_EQ(edit->GetKind(), kZNTEditText);
}

// ---- the framework's dialogs -------------------------------------------------------

TEST_F(DialogTest, AskWithThreeButtonsAnswersTheThirdAndLogsOnlyAtDebug) {
    zd::useFerrowLibrary("en");
    zt::useAppLog(0, ZNTLogFile::Debug);
    winsi::ui::expectDialog("30500", DialogScript().expectText(5, "Replace the file?").click(3));
    // The answer is the number of the button pressed, and the captions go to items 1, 2 and 3 in
    // the order of the arguments.
    EXPECT_EQ(ZNTAskDialog::AskThreeButtons("Replace the file?", "Replace", "Keep", "Both"), 3);
    auto r = zd::dialogRecords().at(0);
    EXPECT_EQ(r.caption, "ZNT");
    EXPECT_EQ(zd::item(r.opened, 1).text, "Replace");
    EXPECT_EQ(zd::item(r.opened, 2).text, "Keep");
    EXPECT_EQ(zd::item(r.opened, 3).text, "Both");
    EXPECT_TRUE(zd::item(r.opened, 3).visible);
    EXPECT_FALSE(zd::item(r.opened, 4).visible);
    auto entries = zt::appLogEntries();
    ASSERT_FALSE(entries.empty());
    // The entry is written as the dialog closes, so it is the last one; others may stand before
    // it.
    EXPECT_EQ(entries.back(), "### AskDialog \"Replace the file?\" closed by pressing Button #3");

    // Without this the entry of the first question would still be there and fail the search below.
    zt::clearAppLog();
    ZNTLogFile::GetLogFile().SetLevel(ZNTLogFile::Extended);
    winsi::ui::expectDialog("30500", DialogScript().click(1));
    EXPECT_EQ(ZNTAskDialog::AskThreeButtons("Again?", "Yes", "No", "Later"), 1);
    for (auto& e : zt::appLogEntries())
        EXPECT_EQ(e.find("AskDialog"), std::string::npos) << e;
}

TEST_F(DialogTest, AskHidesItemsThreeAndFourAndKeepsEmptyCaptions) {
    zd::useFerrowLibrary("de");
    winsi::ui::expectDialog("30000", DialogScript().click(1));
    // An empty caption means that the template's own stays, so item 2 keeps "Nein" while item 1 is
    // renamed.
    EXPECT_EQ(ZNTAskDialog::Ask("Weiter?", "Gewiss", ""), 1);
    auto r = zd::dialogRecords().at(0);
    EXPECT_EQ(zd::item(r.opened, 5).text, "Weiter?");
    EXPECT_EQ(zd::item(r.opened, 1).text, "Gewiss");
    EXPECT_EQ(zd::item(r.opened, 2).text, "Nein") << "the template's caption";
    EXPECT_FALSE(zd::item(r.opened, 3).visible);
    EXPECT_FALSE(zd::item(r.opened, 4).visible);
    // Escape answers like the second button, so a caller has to treat 2 as the refusal.
    winsi::ui::expectDialog("30000", DialogScript().escape());
    EXPECT_EQ(ZNTAskDialog::Ask("Weiter?", "Ja", "Nein"), 2);
}

TEST_F(DialogTest, EditWritesTheTextOnlyOnOK) {
    zd::useFerrowLibrary("fr");
    std::string value = "original";
    // The field is changed before Cancel, so an unchanged value shows that the text is copied back
    // only when OK is pressed.
    winsi::ui::expectDialog("30100", DialogScript().expectText(3, "Name:").set(4, "changed").click(2));
    EXPECT_FALSE(ZNTTextEditDialogClass::Edit("Name:", value));
    EXPECT_EQ(value, "original");
    // The field opens with the caller's text, still "original" after the cancelled run.
    winsi::ui::expectDialog("30100", DialogScript().expectText(4, "original").set(4, "changed").click(1));
    EXPECT_TRUE(ZNTTextEditDialogClass::Edit("Name:", value));
    EXPECT_EQ(value, "changed");
}

} // namespace
