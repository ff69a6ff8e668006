// The host's main window under the presenter: its menu bar is the host's
// menus with the items plug-ins add, their enabled and marked state follows
// the items' procedures, and a person's choice runs the item as hoststand's
// --menu does. Without a display the cases skip.
// The toolkit's headers come before the Windows ones (their A/W macros).
#include <wx/frame.h>
#include <wx/menu.h>

#include "GuiToolkit.h"

#undef _T // the Windows headers define their own
#include "Presenter.h"

#include "fixture.h"

#include <cstdlib>
#include <string>

namespace {

struct ItemState {
    int runs = 0;
    bool enabled = true;
    bool marked = false;
    host::Host* h = nullptr;
    bool addedItem = false;
};
void execProc(void* data) {
    auto* s = static_cast<ItemState*>(data);
    ++s->runs;
    s->marked = !s->marked;
}
ASBool enabledProc(void* data) { return static_cast<ItemState*>(data)->enabled; }
ASBool markedProc(void* data) { return static_cast<ItemState*>(data)->marked; }
// An item that adds another item to its menu when it runs.
void addingProc(void* data) {
    auto* s = static_cast<ItemState*>(data);
    AVMenu ext = AVMenubarAcquireMenuByName(AVAppGetMenubar(), "Extensions");
    AVMenuAddMenuItem(ext, AVMenuItemNew("Added later", "T:Added", 0, false, 0, 0, nullptr, 0), 9999);
    AVMenuRelease(ext);
    s->addedItem = true;
}

class HostFrame : public hosttest::HostTest {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        start();
        AVMenubar bar = AVAppGetMenubar();
        AVMenu ext = AVMenubarAcquireMenuByName(bar, "Extensions");
        AVMenu mine = AVMenuNew("Mine", "T:Menu", this->ext);
        AVMenuItem item = AVMenuItemNew("&Job list...", "T:Jobs", 0, false, 0, 0, nullptr, this->ext);
        AVMenuItemSetExecuteProc(item, ASCallbackCreateProto(&execProc), &state);
        AVMenuItemSetComputeEnabledProc(item, ASCallbackCreateProto(&enabledProc), &state);
        AVMenuItemSetComputeMarkedProc(item, ASCallbackCreateProto(&markedProc), &state);
        AVMenuAddMenuItem(ext, item, 9999);
        AVMenuItem adding = AVMenuItemNew("Add one", "T:Adding", 0, false, 0, 0, nullptr, this->ext);
        AVMenuItemSetExecuteProc(adding, ASCallbackCreateProto(&addingProc), &state);
        AVMenuAddMenuItem(mine, adding, 9999);
        AVMenubarAddMenu(bar, mine, 9999);
        AVMenuItemRelease(item);
        AVMenuItemRelease(adding);
        AVMenuRelease(ext);
        std::string error;
        presenter = HostPresenter::Presenter::start(&error);
        ASSERT_TRUE(presenter) << error;
        guitest::failOnToolkitAssertions();
        presenter->showHostFrame(*h);
        presenter->pump();
        frame = dynamic_cast<wxFrame*>(presenter->nativeOf(h->mainWindow()));
        ASSERT_TRUE(frame);
        ASSERT_TRUE(frame->GetMenuBar());
    }
    void TearDown() override {
        presenter.reset();
        HostTest::TearDown();
    }
    wxMenuItem* item(const char* menu, const char* title) {
        wxMenuBar* bar = frame->GetMenuBar();
        const int m = bar->FindMenu(menu);
        if (m == wxNOT_FOUND)
            return nullptr;
        const int id = bar->FindMenuItem(menu, title);
        return id == wxNOT_FOUND ? nullptr : bar->FindItem(id);
    }
    void choose(wxMenuItem* i) {
        wxCommandEvent e(wxEVT_MENU, i->GetId());
        e.SetEventObject(frame);
        frame->ProcessWindowEvent(e);
        presenter->pump();
    }
    void open(const char* menu) {
        wxMenuBar* bar = frame->GetMenuBar();
        wxMenuEvent e(wxEVT_MENU_OPEN, 0, bar->GetMenu(bar->FindMenu(menu)));
        e.SetEventObject(frame);
        frame->ProcessWindowEvent(e);
    }

    ItemState state;
    std::unique_ptr<HostPresenter::Presenter> presenter;
    wxFrame* frame = nullptr;
};

} // namespace

TEST_F(HostFrame, TheMenuBarIsTheHostsMenusWithThePlugInsItems) {
    EXPECT_TRUE(IsWindowVisible(h->mainWindow()));
    EXPECT_TRUE(frame->IsShown());
    wxMenuBar* bar = frame->GetMenuBar();
    const auto menus = h->menuBar();
    ASSERT_EQ(bar->GetMenuCount(), menus.size());
    for (size_t i = 0; i < menus.size(); ++i) {
        EXPECT_EQ(bar->GetMenuLabel(i), wxString::FromUTF8(menus[i].title));
        EXPECT_EQ(bar->GetMenu(i)->GetMenuItemCount(), menus[i].items.size()) << menus[i].title;
    }
    EXPECT_EQ(bar->GetMenuLabel(bar->GetMenuCount() - 1), "Mine") << "a plug-in's own menu";
    wxMenuItem* jobs = item("Plug-ins", "Job list...");
    ASSERT_TRUE(jobs);
    EXPECT_EQ(jobs->GetItemLabel(), "&Job list...") << "the mnemonic as the host's title marks it";
    EXPECT_TRUE(jobs->IsCheckable()) << "an item with a marked procedure";
    ASSERT_TRUE(item("Help", "About plug-ins"));
    EXPECT_TRUE(item("Help", "About plug-ins")->IsSubMenu());
    ASSERT_TRUE(item("File", "Exit"));
    EXPECT_FALSE(item("File", "Exit")->IsCheckable());
}

TEST_F(HostFrame, EnabledAndMarkedFollowTheProceduresAsAMenuOpens) {
    wxMenuItem* jobs = item("Plug-ins", "Job list...");
    ASSERT_TRUE(jobs);
    EXPECT_TRUE(jobs->IsEnabled());
    EXPECT_FALSE(jobs->IsChecked());
    state.enabled = false;
    state.marked = true;
    open("Plug-ins");
    EXPECT_FALSE(jobs->IsEnabled());
    EXPECT_TRUE(jobs->IsChecked());
    // A refused plug-in's items show disabled, as the host runs none of them.
    state.enabled = true;
    h->refuse(ext, "for the test");
    open("Plug-ins");
    EXPECT_FALSE(jobs->IsEnabled());
}

TEST_F(HostFrame, AChoiceRunsTheItemAsTheMenuOptionDoes) {
    wxMenuItem* jobs = item("Plug-ins", "Job list...");
    ASSERT_TRUE(jobs);
    choose(jobs);
    EXPECT_EQ(state.runs, 1);
    EXPECT_TRUE(jobs->IsChecked()) << "the state is asked again after a choice";
    // A disabled item is not run, whatever the toolkit lets through.
    state.enabled = false;
    choose(jobs);
    EXPECT_EQ(state.runs, 1);
    // While a modal dialog disables the main window nothing on it is chosen.
    state.enabled = true;
    EnableWindow(h->mainWindow(), FALSE);
    choose(jobs);
    EXPECT_EQ(state.runs, 1);
    EnableWindow(h->mainWindow(), TRUE);
    // The host's own action of an item without a procedure: Exit asks for a quit.
    choose(item("File", "Exit"));
    EXPECT_TRUE(h->quitRequested());
}

TEST_F(HostFrame, TheBarIsBuiltAgainWhenTheMenusChange) {
    wxMenuItem* adding = item("Mine", "Add one");
    ASSERT_TRUE(adding);
    EXPECT_FALSE(item("Plug-ins", "Added later"));
    choose(adding);
    ASSERT_TRUE(state.addedItem);
    ASSERT_TRUE(item("Plug-ins", "Added later"));
    // The new bar's ids run the new items.
    choose(item("Plug-ins", "Job list..."));
    EXPECT_EQ(state.runs, 1);
}

TEST_F(HostFrame, TheBarIsInertOnceTheHostIsGone) {
    const HWND main = h->mainWindow();
    h.reset(); // the main window goes, and the native one with its bar
    presenter->pump();
    EXPECT_FALSE(presenter->nativeOf(main));
}
