// The native layer: where templates come from, how messages become events,
// the native controls' edges, the picture control and the product stamp.
#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "ZNTDialog.h"
#include "ZNT_Native_Control.h"
#include "ZNT_Native_Dialog.h"

namespace {

using winsi::ui::DialogScript;
using zd::DialogTest;

// Notes the item and detail of each hit in the order they arrive, for tests to compare. It does
// not close its own window, so a test that opens it modeless calls EndDialog itself.
class Recorder : public ZNTDialog {
public:
    explicit Recorder(int32_t templateID = DLG_ALL_KINDS) : ZNTDialog(templateID, 5) {}
    void OnItemHit(const ZNTEvent& e) override {
        events.push_back({e.Item.GetID(), e.Detail});
        // The event is the way back to the sender: this number becomes the result of the
        // SendMessage call that raised it.
        if (e.Detail == ZNTEvent::Private1)
            e.Result = 1234;
    }
    std::vector<std::pair<int, int>> events;
    // Picks out the hits of one item in their order, so that hits of other items do not disturb a
    // comparison.
    std::vector<std::pair<int, int>> of(int item) const {
        std::vector<std::pair<int, int>> out;
        for (auto& e : events)
            if (e.first == item)
                out.push_back(e);
        return out;
    }
};

TEST_F(DialogTest, TemplateComesFromTheLanguageLibraryFirst) {
    Recorder d(DLG_BOTH_PLACES);
    winsi::ui::expectDialog("\"From the module\"", DialogScript().click(1));
    EXPECT_EQ(d.DoModal(), 1);
    // The same template id exists in both places. Once the library is in use its copy wins,
    // although the module's copy served the run before.
    zd::useTestLibrary();
    winsi::ui::expectDialog("\"From the library\"", DialogScript().click(2));
    EXPECT_EQ(d.DoModal(), 2) << "the same dialog runs again";
    auto records = zd::dialogRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].owner, records[0].owner);
}

TEST_F(DialogTest, TemplateFoundNowhereIsReportedOnceAndGivesItemZero) {
    Recorder d(DLG_NOWHERE);
    zd::expectReport("hrsrc");
    // Item 0 tells the caller that no dialog ran; the buttons pressed in these tests answer 1 or
    // 2.
    EXPECT_EQ(d.DoModal(), 0);
    EXPECT_EQ(d.GetWindow(), HWND(nullptr));
    EXPECT_TRUE(zd::dialogRecords().empty());
    // The failed modal run does not silence the next attempt: each call makes its own report.
    zd::expectReport("hrsrc");
    EXPECT_FALSE(d.DoModeless());
    EXPECT_EQ(zd::reportCount(), 2u);
}

TEST_F(DialogTest, WithoutALanguageLibraryTheModuleServesTemplates) {
    ZNTPrefs p;
    // Without a library the search must go on to the module instead of giving up. The settings
    // have to be current before DoModal looks for the template.
    p.mLanguageHandle = nullptr;
    p.SetCurrent();
    Recorder d(DLG_BOTH_PLACES);
    winsi::ui::expectDialog("\"From the module\"", DialogScript().click(1));
    EXPECT_EQ(d.DoModal(), 1);
}

TEST_F(DialogTest, TypingGivesNoItemHitsUntilTheFieldLosesTheFocus) {
    Recorder d;
    d.AddEditText(IT_NAME);
    // Setting the text brings the focus to the field, and the click on another item takes it away,
    // which raises the second hit.
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS),
                            DialogScript().set(IT_NAME, "typed text").click(IT_ACTION).click(2));
    EXPECT_EQ(d.DoModal(), 2);
    // Gaining the focus is a plain hit; the ten characters give none; leaving gives 22.
    EXPECT_EQ(d.of(IT_NAME), (std::vector<std::pair<int, int>>{{IT_NAME, 0}, {IT_NAME, 22}}));
    // No control is registered for this item, yet its click is heard: hits come from the window's
    // items, not from the list of controls.
    EXPECT_EQ(d.of(IT_ACTION), (std::vector<std::pair<int, int>>{{IT_ACTION, 0}}));
}

TEST_F(DialogTest, ItemIdsAboveSixteenBitsSignedStayPositive) {
    Recorder d;
    // WM_COMMAND carries the id in 16 bits. Read as a signed number, an id such as 40000 would
    // turn into -25536 and match no control.
    d.AddButton(IT_HIGH);
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS), DialogScript().click(IT_HIGH).click(2));
    EXPECT_EQ(d.DoModal(), 2);
    EXPECT_EQ(d.of(IT_HIGH), (std::vector<std::pair<int, int>>{{IT_HIGH, 0}}));
}

TEST_F(DialogTest, ListSelectionAndDoubleClickHaveTheirDetails) {
    Recorder d;
    std::vector<std::string> lines{"alpha", "beta", "gamma"};
    d.AddListBox(IT_LIST, &lines, 0);
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS),
                            DialogScript().select(IT_LIST, 1).dblclick(IT_LIST, 2).click(2));
    EXPECT_EQ(d.DoModal(), 2);
    auto hits = d.of(IT_LIST);
    ASSERT_FALSE(hits.empty());
    // The list may also send hits for the focus, so each detail is looked for among them instead
    // of comparing the whole sequence.
    EXPECT_NE(std::find(hits.begin(), hits.end(), std::make_pair(int(IT_LIST), 24)), hits.end());
    EXPECT_NE(std::find(hits.begin(), hits.end(), std::make_pair(int(IT_LIST), 21)), hits.end());
}

// Leaving by Enter, Escape or the close box while the list holds the focus:
// the list tells of the focus it loses only when the window goes, as the
// owner is activated again. The dialog must not hear it then: a handler that
// sets a check box would find no window to speak to.
TEST_F(DialogTest, NoNotificationReachesADialogAfterItsWindowIsGone) {
    class Watcher : public Recorder {
    public:
        void OnItemHit(const ZNTEvent& e) override {
            Recorder::OnItemHit(e);
            // GetWindow gives null once the window has gone, which marks the hit as one that came
            // too late.
            if (!GetWindow())
                late.push_back(e.Item.GetID());
            // Works on another control at each hit, as a real handler might. The report count
            // checked after the run must stay at zero in spite of it.
            if (ZNTCheckBox* box = GetCheckBox(IT_TWENTY))
                box->SetChecked(e.Item == IT_LIST);
        }
        std::vector<int> late;
    };
    // Enter has to answer with the default button, 1; Escape and the close box both answer 2. In
    // all three rows the list holds the focus at that moment.
    struct Row {
        const char* how;
        DialogScript script;
        int item;
    } rows[] = {
        {"Enter", DialogScript().select(IT_LIST, 1).key("enter"), 1},
        {"Escape", DialogScript().select(IT_LIST, 1).key("escape"), 2},
        {"close box", DialogScript().select(IT_LIST, 1).closeBox(), 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        winsi::ui::clear();
        Watcher d;
        std::vector<std::string> lines{"alpha", "beta"};
        d.AddListBox(IT_LIST, &lines, 0);
        d.AddCheckBox(IT_TWENTY);
        winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS), row.script);
        EXPECT_EQ(d.DoModal(), row.item);
        EXPECT_TRUE(d.late.empty()) << "items heard after the window went: "
                                    << ::testing::PrintToString(d.late);
        EXPECT_EQ(zd::reportCount(), 0u) << ::testing::PrintToString(zd::reportTexts());
        // Guards against passing for the wrong reason: a dialog that heard nothing at all would
        // have no late hits either.
        EXPECT_FALSE(d.of(IT_LIST).empty()) << "the list's selection was heard while the window was open";
    }
}

TEST_F(DialogTest, ListLinesOfMaximumLengthAreReadLongerOnesReported) {
    class Long : public Recorder {
    public:
        // The items exist by the time OnInit runs, so lines can be inserted and read back here,
        // before the script clicks.
        bool OnInit() override {
            ZNTListBox* list = GetListBox(IT_LIST);
            list->InsertLine(std::string(4011, 'a'), -1);
            // One character over the longest readable line: 4011 comes back whole, while 4012
            // fails the check l < MAXLEN and reads as empty.
            list->InsertLine(std::string(4012, 'b'), -1);
            first = list->GetLine(0);
            second = list->GetLine(1);
            return true;
        }
        // The starting text shows that the empty result below came from GetLine and not from a
        // read that never took place.
        std::string first, second = "unread";
    } d;
    d.AddListBox(IT_LIST, nullptr, 0);
    zd::expectReport("l < MAXLEN"); // at init
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS), DialogScript().click(2));
    EXPECT_EQ(d.DoModal(), 2);
    EXPECT_EQ(d.first, std::string(4011, 'a'));
    EXPECT_EQ(d.second, "");
}

TEST_F(DialogTest, AutomaticBoxWithAnotherStyleBitTogglesOncePerClick) {
    Recorder d;
    LONG left = 0, manual = 0;
    ZNTIntBind<LONG> leftBinder(&left), manualBinder(&manual);
    d.AddCheckBox(IT_LEFTTEXT, nullptr, &leftBinder);
    d.AddCheckBox(IT_MANUAL, nullptr, &manualBinder);
    // A single click leaves the first box checked; a second toggle by the control would put it
    // back to 0. The manual box goes 1, 0, 1 over three clicks, whereas two toggles per click
    // would end at 0.
    winsi::ui::expectDialog(std::to_string(DLG_ALL_KINDS),
                            DialogScript().click(IT_LEFTTEXT).click(IT_MANUAL).click(IT_MANUAL).click(IT_MANUAL).click(1));
    EXPECT_EQ(d.DoModal(), 1);
    EXPECT_EQ(left, 1) << "toggled by the window, not back again by the control";
    EXPECT_EQ(manual, 1) << "a manual box toggles through the control, once per click";
    auto r = zd::dialogRecords().at(0);
    EXPECT_EQ(zd::item(r.closed, IT_LEFTTEXT).check, BST_CHECKED);
}

TEST_F(DialogTest, PrivateMessageOneAnswersThroughTheMessageResult) {
    Recorder d;
    ASSERT_TRUE(d.DoModeless());
    HWND window = d.GetWindow();
    // A dialog procedure's answer for it is the message result.
    EXPECT_EQ(SendMessageA(window, WM_USER + 1, 9, 0), 1234);
    EXPECT_EQ(GetWindowLongPtrA(window, DWLP_MSGRESULT), 1234);
    // Another private message arrives with its own detail, 28 where the first had 25, and the hits
    // keep the order of sending.
    SendMessageA(window, WM_USER + 3, 8, 77);
    EXPECT_EQ(d.events, (std::vector<std::pair<int, int>>{{9, 25}, {8, 28}}));
    d.EndDialog(true);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(DialogTest, MissingItemsAreReportedByTheNativeLayer) {
    Recorder d;
    d.AddEditText(IT_MISSING);
    // An item missing from the template does not stop the dialog from opening; the gap shows when
    // the control is first used.
    ASSERT_TRUE(d.DoModeless());
    zd::expectReport("hwnd");
    d.FindControl(IT_MISSING)->SetText("nowhere");
    // Recognisable values, to show that a failed GetRect leaves the caller's rectangle as it was.
    RECT r{1, 2, 3, 4};
    // GetRect makes two reports where SetText makes one, so both are announced before the call.
    zd::expectReport("hwnd");
    zd::expectReport("mHwnd");
    d.FindControl(IT_MISSING)->GetRect(r);
    EXPECT_EQ(r.left, 1);
    EXPECT_NE(zd::reportTexts().at(0).find("(77"), std::string::npos) << zd::reportTexts().at(0);
    EXPECT_NE(zd::reportTexts().at(0).find("Control does not Exist"), std::string::npos)
        << zd::reportTexts().at(0);
    d.EndDialog(true);
    // Without a window a text waits in the stored text.
    d.FindControl(IT_MISSING)->SetText("later");
    EXPECT_EQ(d.FindControl(IT_MISSING)->GetStoredText(), "later");
}

TEST_F(DialogTest, ClientRectRoundTripsAndCentringIsReported) {
    Recorder d;
    ASSERT_TRUE(d.DoModeless());
    HWND window = d.GetWindow();
    RECT client{};
    d.GetNativeDialog()->GetClientRect(client);
    RECT before{};
    GetWindowRect(window, &before);
    // Setting the rectangle just read must not move the window. The frame has to be added on the
    // way in exactly as it was taken off on the way out, or the dialog would creep with each round
    // trip.
    d.GetNativeDialog()->SetClientRect(client, false);
    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_TRUE(EqualRect(&before, &after));
    RECT moved = client;
    OffsetRect(&moved, 10, 5);
    moved.right += 20;
    winsi::ui::expectMessageBox(IDOK, "'centerOnMainScreen' noch nicht implementiert!!!");
    d.GetNativeDialog()->SetClientRect(moved, true);
    RECT now{};
    d.GetNativeDialog()->GetClientRect(now);
    EXPECT_TRUE(EqualRect(&now, &moved));
    d.EndDialog(true);
    RECT unchanged{5, 6, 7, 8};
    // Once the window is closed the call is reported and the rectangle passed in stays untouched.
    zd::expectReport("mDlgHwnd");
    d.GetNativeDialog()->GetClientRect(unchanged);
    EXPECT_EQ(unchanged.left, 5);
}

// The picture items are 96 x 52 pixels; the 24-bit bitmap is 10 x 4.
TEST_F(DialogTest, PicturesDrawTheirBitmapsByTheirOptions) {
    Recorder d(DLG_PICTURES);
    ASSERT_TRUE(d.DoModeless());
    HWND window = d.GetWindow();
    // Forces a fresh paint of one picture and returns its blits and palette selections in drawing
    // order, leaving out other operations such as the background.
    auto blits = [&](int id) {
        HWND pic = GetDlgItem(window, id);
        InvalidateRect(pic, nullptr, TRUE);
        UpdateWindow(pic);
        std::vector<winsi::ui::DrawRecord> out;
        for (auto& r : winsi::ui::displayList(pic))
            if (r.op == "StretchBlt" || r.op == "SelectPalette")
                out.push_back(r);
        return out;
    };
    auto centred = blits(PIC_CENTRED);
    // A single record means that the 24-bit bitmap is drawn without selecting a palette.
    ASSERT_EQ(centred.size(), 1u);
    // Half of what is left over on each axis: (96 - 10) / 2 = 43 and (52 - 4) / 2 = 24. The bitmap
    // keeps its size, so the far edges are 53 and 28.
    EXPECT_EQ(centred[0].rect.left, 43);
    EXPECT_EQ(centred[0].rect.top, 24);
    EXPECT_EQ(centred[0].rect.right, 53);
    EXPECT_EQ(centred[0].rect.bottom, 28);
    auto stretched = blits(PIC_STRETCHED);
    ASSERT_EQ(stretched.size(), 1u);
    // Stretching fills the item and ignores the proportions of the bitmap.
    EXPECT_EQ(stretched[0].rect.right, 96);
    EXPECT_EQ(stretched[0].rect.bottom, 52);
    // "/c2": a palette of two entries from a 16-colour table and from a
    // two-colour one, whose pixels follow the shorter table.
    for (int id : {PIC_SIXTEEN, PIC_TWO}) {
        auto drawn = blits(id);
        ASSERT_EQ(drawn.size(), 2u) << id;
        // The palette has to be selected before the blit, or the pixels would be drawn with the
        // colours of the one before.
        EXPECT_EQ(drawn[0].op, "SelectPalette");
        EXPECT_EQ(drawn[1].op, "StretchBlt");
        EXPECT_EQ(drawn[1].values.at(2), 8) << "the bitmap's own width";
        EXPECT_EQ(drawn[1].values.at(3), 6);
    }
    d.EndDialog(true);
}

TEST_F(DialogTest, StampShowsProductAndVersionAtTheBottomLeft) {
    ZNTPrefs p;
    p.mProductName = "Ferrow";
    // Name and version are joined by a single space in the stamp. Both have to be current before
    // the dialog draws.
    p.mVersionText = "3.1";
    p.SetCurrent();
    Recorder d(DLG_BOTH_PLACES);
    ASSERT_TRUE(d.DoModeless());
    HWND window = d.GetWindow();
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    // Painting erases; the stamp is drawn again whenever an item asks the
    // dialog for its colours.
    SendMessageA(window, WM_CTLCOLORSTATIC, 0, 0);
    RECT client{};
    GetClientRect(window, &client);
    std::vector<winsi::ui::DrawRecord> stamps;
    for (auto& r : winsi::ui::displayList(window))
        if (r.op == "TextOut")
            stamps.push_back(r);
    // The stamp may have been drawn more than once by now, so the checks below look at the latest.
    ASSERT_FALSE(stamps.empty());
    EXPECT_EQ(stamps.back().text, "Ferrow 3.1");
    EXPECT_EQ(stamps.back().rect.left, 2);
    EXPECT_EQ(stamps.back().rect.bottom, client.bottom - 2);
    EXPECT_EQ(stamps.back().values.at(1), -1) << "the text colour as given";
    // The area is larger than the text: it reaches down to the client's lower edge, 2 pixels below
    // the text, and its right edge is the text's width plus the left margin of 2.
    RECT area = ZNT_Native_Dialog::StampRect();
    EXPECT_EQ(area.left, 2);
    EXPECT_EQ(area.bottom, client.bottom);
    EXPECT_EQ(area.right, stamps.back().rect.right - stamps.back().rect.left + 2);
    d.EndDialog(true);

    // A dialog that switches the stamp off paints none.
    Recorder quiet(DLG_BOTH_PLACES);
    // Set before the window opens, so that no first paint can slip a stamp in.
    quiet.mShowStamp = false;
    ASSERT_TRUE(quiet.DoModeless());
    InvalidateRect(quiet.GetWindow(), nullptr, TRUE);
    UpdateWindow(quiet.GetWindow());
    // The same paint and colour request that brought the stamp above, so its absence here is due
    // to the switch alone.
    SendMessageA(quiet.GetWindow(), WM_CTLCOLORSTATIC, 0, 0);
    for (auto& r : winsi::ui::displayList(quiet.GetWindow()))
        EXPECT_NE(r.op, "TextOut") << r.text;
    quiet.EndDialog(true);
}

} // namespace
