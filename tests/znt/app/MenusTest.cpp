// The plug-in's menu items and menus: names and numbers, where items go,
// plug-in menus, title updates and placeholder commands.
#include "ZntAppFixture.h"

#include <algorithm>

namespace zntapp {
namespace {

std::vector<int32_t> gExecuted;
void executed(int32_t value) { gExecuted.push_back(value); }

class Menus : public AppTest {
protected:
    void SetUp() override { gExecuted.clear(); }

    // A found item comes back acquired and is released at once, so that asking does not leave an
    // acquisition open for the tests that look for them in the log.
    bool itemExists(const std::string& name) const {
        AVMenuItem i = AVMenubarAcquireMenuItemByName(AVAppGetMenubar(), name.c_str());
        if (i)
            AVMenuItemRelease(i);
        return i != 0;
    }
    // A missing menu gives an empty list, because the loop tests m before it asks for the count.
    // Each item and the menu are released again.
    std::vector<std::string> titlesOf(const char* menuName) const {
        std::vector<std::string> titles;
        AVMenu m = AVMenubarAcquireMenuByName(AVAppGetMenubar(), menuName);
        for (ASInt32 i = 0; m && i < AVMenuGetNumMenuItems(m); ++i) {
            AVMenuItem item = AVMenuAcquireMenuItemByIndex(m, i);
            char title[256] = {};
            AVMenuItemGetTitle(item, title, 255);
            titles.push_back(title);
            AVMenuItemRelease(item);
        }
        if (m)
            AVMenuRelease(m);
        return titles;
    }
    // Collects the internal names in menubar order, not the titles on show, so a test can check
    // which menu stands beside which.
    std::vector<std::string> menubarNames() const {
        std::vector<std::string> names;
        AVMenubar bar = AVAppGetMenubar();
        for (ASInt32 i = 0; i < AVMenubarGetNumMenus(bar); ++i) {
            AVMenu m = AVMenubarAcquireMenuByIndex(bar, i);
            names.push_back(ASAtomGetString(AVMenuGetName(m)));
            AVMenuRelease(m);
        }
        return names;
    }
};

// The number in a name counts the records, not the items installed. With Alpha at position 12 no
// item is made for it, yet Beta is still "VELT:Beta2" and the About item still ends in 3.
TEST_F(Menus, ItemsAreNamedByTitleAndNumberAndASkippedRecordUsesItsNumber) {
    struct Row {
        const char* name;
        int32_t firstPosition;
        bool firstInstalled;
    };
    const Row rows[] = {{"both installed", 7, true}, {"first skipped", 12, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        gExecuted.clear();
        // Static so that the lambda can read it without a capture. It is assigned on a line of its
        // own because a static initialiser would run for the first row only.
        static int32_t firstPosition;
        firstPosition = r.firstPosition;
        gSetup = [](const ZntTestApi* a) {
            a->addCommand(firstPosition, "Alpha", &executed, 0);
            a->addCommand(9, "Beta", &executed, 0x00030042);
            return true;
        };
        // Only the row whose first record is skipped raises the alert, so only that row announces
        // one.
        if (!r.firstInstalled)
            winsi::ui::expectMessageBox(IDOK, "no current menu entry");
        start();
        ASSERT_EQ(state(), host::PluginState::Initialised);
        EXPECT_EQ(itemExists("VELT:Alpha1"), r.firstInstalled);
        EXPECT_TRUE(itemExists("VELT:Beta2"));
        EXPECT_TRUE(itemExists("VELT:ZntApp...3")) << "the About item comes last";
        ASSERT_TRUE(h->executeMenuItem("VELT:Beta2"));
        EXPECT_EQ(gExecuted, (std::vector<int32_t>{0x00030042})) << "the item passes the record's key";
        TearDown();
    }
}

// With Print in the File menu the new item stands between "Print..." and "Exit". Once the host
// leaves Print out, it goes behind "Exit", the last item.
TEST_F(Menus, AnItemForPosition20GoesRightBelowPrintOrAtTheEndWithoutIt) {
    struct Row {
        const char* noItem;
        std::vector<std::string> titles;
    };
    const Row rows[] = {{"", {"Open...", "Save", "Close", "Print...", "After", "Exit"}},
                        {"Print", {"Open...", "Save", "Close", "Exit", "After"}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.noItem);
        gSetup = [](const ZntTestApi* a) { return a->addCommand(20, "After", &executed, 0); };
        host::Settings s;
        if (*r.noItem)
            s.values["host.no-item"] = r.noItem;
        start(s);
        EXPECT_EQ(fileMenuTitles(), r.titles);
        // The log is read between shutdown() and TearDown(): items still held at the end count as
        // unreleased, and TearDown() destroys the host that keeps the log.
        h->shutdown();
        EXPECT_FALSE(logged("unreleased acquisitions"));
        TearDown();
    }
}

// The answers are 34, 34, 35, 36, 37: the calls for positions 5 and 20 do not move the count on,
// while Mine, Other and Tools each take the next id. The two alerts announced below belong to such
// calls without a menu entry.
TEST_F(Menus, NewMenuPlacesPlugInMenusAndCountsTheirIds) {
    // Static for the lambda's sake, and cleared because it would keep its values if the test ran
    // again in the same process.
    static std::vector<int32_t> answers;
    answers.clear();
    gSetup = [](const ZntTestApi* a) {
        answers.push_back(a->newMenu(5, "Five"));
        answers.push_back(a->newMenu(20, "Twenty"));
        answers.push_back(a->newMenu(0, "Mine"));
        answers.push_back(a->newMenu(0, "Other"));
        answers.push_back(a->newMenu(7, "Tools"));
        // 35 is the id newMenu answered for "Mine", so the item must land in that menu. This ties
        // the command's position to the ids counted above.
        return a->addCommand(35, "InMine", &executed, 0);
    };
    winsi::ui::expectMessageBox(IDOK, "no current menu entry");
    winsi::ui::expectMessageBox(IDOK, "no current menu entry");
    start();
    EXPECT_EQ(answers, (std::vector<int32_t>{34, 34, 35, 36, 37}));
    const auto names = menubarNames();
    auto tools = std::find(names.begin(), names.end(), "VELT:Tools");
    ASSERT_NE(tools, names.end());
    // Tools must not be the last menu, or the next line would read past the end of the list.
    ASSERT_NE(tools + 1, names.end());
    EXPECT_EQ(*(tools + 1), "Extensions");
    EXPECT_EQ(names.back(), "VELT:Other");
    EXPECT_EQ(std::count(names.begin(), names.end(), "VELT:Five"), 0);
    EXPECT_EQ(titlesOf("VELT:Mine"), (std::vector<std::string>{"InMine"}));
    h->shutdown();
    EXPECT_FALSE(logged("unreleased acquisitions"));
}

// Titles are matched by text, so two items with the same title cannot be told apart. The journal
// count shows how many titles were really set: none at first, one after the rename, and still one
// after a further update.
TEST_F(Menus, UpdateMenuTitlesRenamesTheFirstItemOfAnOldTitleOnly) {
    gSetup = [](const ZntTestApi* a) {
        a->addCommand(7, "Same", &executed, 0);
        a->addCommand(7, "Same", &executed, 0);
        return true;
    };
    start();
    ASSERT_EQ(titlesOf("Extensions"), (std::vector<std::string>{"Same", "Same"}));
    EXPECT_TRUE(api().updateMenuTitles());
    // The blank after 94 belongs to the search text: the journal is matched by its beginning, and
    // without the blank a number such as 940 would count too.
    EXPECT_EQ(journalCount("AcroView 94 "), 0u) << "nothing changed, nothing set";
    ASSERT_TRUE(api().renameCommand(2, "Two"));
    EXPECT_TRUE(api().updateMenuTitles());
    // The record of item 2 looks for its old title and meets item 1 first.
    EXPECT_EQ(titlesOf("Extensions"), (std::vector<std::string>{"Two", "Same"}));
    EXPECT_EQ(journalCount("AcroView 94 "), 1u);
    EXPECT_TRUE(api().updateMenuTitles());
    EXPECT_EQ(journalCount("AcroView 94 "), 1u);
}

TEST_F(Menus, AnUnimplementedCommandShowsDisabledAfterOneAlert) {
    gSetup = [](const ZntTestApi* a) { return a->addUnimplemented(7); };
    winsi::ui::expectMessageBox(IDOK, "Menu command not implemented!");
    start();
    EXPECT_EQ(winsi::ui::records().size(), 1u);
    EXPECT_EQ(titlesOf("Extensions"), (std::vector<std::string>{"<not implemented>"}));
    // The call succeeds because the item exists; the host only logs that it is disabled. The count
    // of boxes stays at 1, so choosing the item brings no second alert.
    ASSERT_TRUE(h->executeMenuItem("VELT:<not implemented>1"));
    EXPECT_TRUE(logged("is disabled; not run"));
    EXPECT_EQ(winsi::ui::records().size(), 1u);
}

} // namespace
} // namespace zntapp
