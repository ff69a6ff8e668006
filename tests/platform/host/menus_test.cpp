// The menubar and menu items, and the deferred "Quit".
#include "fixture.h"

#include <vector>

using hosttest::HostTest;

namespace {

// Finds menus and items by name, runs them and checks what decides whether their procedures are
// called. Clicks and QuitTrace are passed as callback data and keep the results. Acquired menus
// and items are released by the tests, and new items belong to the test extension. Running "Quit"
// merely requests the end; the host is torn down later by shutdown().
struct Clicks {
    int runs = 0;
    bool enabled = true;
};
void execProc(void* data) { ++static_cast<Clicks*>(data)->runs; }
ASBool enabledProc(void* data) { return static_cast<Clicks*>(data)->enabled; }

class Menus : public HostTest {
protected:
    std::string title(AVMenuItem i) {
        char buf[64];
        AVMenuItemGetTitle(i, buf, sizeof buf);
        return buf;
    }
};

TEST_F(Menus, DefaultMenubarIsFoundByNameAlsoInSubMenus) {
    start();
    AVMenubar bar = AVAppGetMenubar();
    EXPECT_EQ(AVMenubarGetNumMenus(bar), 8);
    AVMenu about = AVMenubarAcquireMenuByName(bar, "AboutExtensions");
    ASSERT_NE(about, 0u);
    EXPECT_STREQ(ASAtomGetString(AVMenuGetName(about)), "AboutExtensions");
    AVMenuRelease(about);
    AVMenuItem quit = AVMenubarAcquireMenuItemByName(bar, "Quit");
    ASSERT_NE(quit, 0u);
    EXPECT_EQ(title(quit), "Exit");
    char small[3];
    // Three bytes hold two characters and the terminator, and the return value counts the
    // characters copied. With a null buffer the full length, 4 for "Exit", is returned.
    EXPECT_EQ(AVMenuItemGetTitle(quit, small, sizeof small), 2);
    EXPECT_STREQ(small, "Ex");
    EXPECT_EQ(AVMenuItemGetTitle(quit, nullptr, 0), 4);
    AVMenuItemRelease(quit);
    EXPECT_EQ(AVMenubarAcquireMenuItemByName(bar, "NoSuchItem"), 0u);
    AVMenuItemRelease(0);
    AVMenuRelease(0);
}

TEST_F(Menus, ItemsRunTheirProcedureUnlessDisabled) {
    start();
    AVMenubar bar = AVAppGetMenubar();
    // This local name hides the fixture's extension ID, hence this->ext below.
    AVMenu ext = AVMenubarAcquireMenuByName(bar, "Extensions");
    Clicks c;
    AVMenuItem first = AVMenuItemNew("Second", "T:Second", 0, false, 0, 0, nullptr, this->ext);
    AVMenuItem item = AVMenuItemNew("Mine...", "T:Mine", 0, false, 0, 0, nullptr, this->ext);
    // An index past the end appends. Inserting the other item at 0 then moves this one to index 1.
    AVMenuAddMenuItem(ext, first, 9999);
    AVMenuAddMenuItem(ext, item, 0);
    EXPECT_EQ(AVMenuGetMenuItemIndex(ext, item), 0);
    EXPECT_EQ(AVMenuGetMenuItemIndex(ext, first), 1);
    EXPECT_EQ(AVMenuGetMenuItemIndex(ext, 0), -1);
    AVMenuItemSetExecuteProc(item, ASCallbackCreateProto(&execProc), &c);
    AVMenuItemSetComputeEnabledProc(item, ASCallbackCreateProto(&enabledProc), &c);
    EXPECT_TRUE(h->executeMenuItem("T:Mine"));
    c.enabled = false;
    AVMenuItemExecute(item);
    EXPECT_EQ(c.runs, 1) << "a disabled item is not run";
    // Enabled again, so that the refusal alone can keep the item from running.
    c.enabled = true;
    h->refuse(this->ext, "for the test");
    AVMenuItemExecute(item);
    EXPECT_EQ(c.runs, 1) << "a refused plug-in's items show disabled";
    EXPECT_FALSE(h->executeMenuItem("T:NoSuch"));
    AVMenuItemRelease(item);
    AVMenuItemRelease(first);
    AVMenuRelease(ext);
}

struct QuitTrace {
    host::Host* h;
    std::vector<bool> quitSeenInside;
    int after = 0;
};
// Runs "Quit" from inside an idle procedure and notes at once whether the host has already shut
// down.
void quitThroughMenu(void* data) {
    auto* t = static_cast<QuitTrace*>(data);
    AVMenuItem quit = AVMenubarAcquireMenuItemByName(AVAppGetMenubar(), "Quit");
    AVMenuItemExecute(quit);
    AVMenuItemRelease(quit);
    t->quitSeenInside.push_back(t->h->shutDown());
}
void laterIdle(void* data) { ++static_cast<QuitTrace*>(data)->after; }

int replacedExecutes = 0;
ASCallback executeReplacer = 0;
// Counts the call and passes it on through its own callback; without that step the item would not
// run and no quit would be requested.
void countingExecute(AVMenuItem item) {
    ++replacedExecutes;
    CALL_REPLACED_PROC(gAcroViewHFT, AVMenuItemExecute, executeReplacer)(item);
}

TEST_F(Menus, TheHostsOwnExecuteGoesThroughAReplacedEntry) {
    start();
    replacedExecutes = 0;
    executeReplacer = ASCallbackCreateProto(&countingExecute);
    // The entry is replaced before executeMenuItem, which must go through the table and not
    // straight to the host's function.
    HFTReplaceEntry(gAcroViewHFT, AVMenuItemExecuteSEL, executeReplacer, 0);
    EXPECT_TRUE(h->executeMenuItem("Quit"));
    EXPECT_EQ(replacedExecutes, 1);
    EXPECT_TRUE(h->quitRequested()) << "the replaced entry ran the item";
}

TEST_F(Menus, QuitFromInsideACallbackIsDeferred) {
    start();
    QuitTrace t{h.get(), {}, 0};
    AVAppRegisterIdleProc(ASCallbackCreateProto(&quitThroughMenu), &t, 1);
    // Due at the same tick but registered second, so a count of 0 shows that the quit also ended
    // the round.
    AVAppRegisterIdleProc(ASCallbackCreateProto(&laterIdle), &t, 1);
    h->runPhases();
    h->advanceTicks(10);
    EXPECT_EQ(t.quitSeenInside, std::vector<bool>{false}) << "nothing is torn down under the running procedure";
    EXPECT_EQ(t.after, 0);
    EXPECT_TRUE(h->quitRequested());
    // shutdown() performs the teardown, here outside any callback, and shutDown() reports that it
    // has happened.
    h->shutdown();
    EXPECT_TRUE(h->shutDown());
}

TEST_F(Menus, SettingsLeaveMenusAndItemsOut) {
    host::Settings s;
    s.set("host.no-item", "Print");
    s.set("host.no-menu", "Extensions");
    // The settings are read at start, so they have to be filled in before it.
    start(s);
    EXPECT_EQ(AVMenubarAcquireMenuItemByName(AVAppGetMenubar(), "Print"), 0u);
    EXPECT_EQ(AVMenubarAcquireMenuByName(AVAppGetMenubar(), "Extensions"), 0u);
    // One of the 8 default menus is left out; dropping the "Print" item does not change the count.
    EXPECT_EQ(AVMenubarGetNumMenus(AVAppGetMenubar()), 7);
}

} // namespace
