// Stored geometry through a real "window.xml" in the sandbox: save, drop
// the store and restore; one setting per dialog; failures logged, the old
// file kept; an off-desktop dialog keeps its stored placement.
#include "StoredGeometryFiles.h"

#include "Window/WindowBase.h"
#include "Window/WindowPrefs.h"

#include "GuiDictionary.h"
#include "GuiToolkit.h"
#include "LogCapture.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/panel.h>
#include <wx/splitter.h>

namespace {

const wchar_t* const c_Folder = L"C:\\Prefs";
const wchar_t* const c_File = L"C:\\Prefs\\window.xml";

// A dialog with all that is stored per window: placement, user data and one splitter. Every
// instance returns the same preference name, so a later one finds what an earlier one saved.
class Named : public Window::Base {
public:
    explicit Named(bool resizable = true, std::vector<unsigned char> blob = {1, 2, 3})
        : Window::Base(nullptr, L"Named", 0, -1, -1, 300, 200, resizable), blob_(std::move(blob)) {
        split = new wxSplitterWindow(this, wxID_ANY, wxPoint(0, 0), wxSize(280, 150));
        split->SplitVertically(new wxPanel(split), new wxPanel(split), 100);
        addSplitter(L"main", split);
    }
    std::wstring GetWindowPrefsName() override { return L"Named"; }
    std::vector<unsigned char> GetUserData() override { return blob_; }
    // Records the data before answering, so a test can see what was offered even when the dialog
    // refuses it.
    bool SetUserData(std::vector<unsigned char> data) override {
        restored = data;
        return acceptStored;
    }
    void OnNoStoredPlacement() override { ++noPlacement; }

    wxSplitterWindow* split;
    std::vector<unsigned char> restored;
    bool acceptStored = true;
    int noPlacement = 0;

private:
    std::vector<unsigned char> blob_;
};

class StoredGeometry : public ::testing::Test {
protected:
    void SetUp() override {
        if (!guitest::startToolkit())
            GTEST_SKIP() << "no display";
        guitest::startDictionary();
        // A fixed desktop of 1280 x 1024 makes the expected positions independent of the real
        // display.
        Window::setMonitorSource([] { return std::vector<Window::CRect>{{0, 0, 1280, 1024}}; });
        Window::setPreferenceFolder(c_Folder);
    }
    static Named* open(bool resizable = true) {
        Named* d = new Named(resizable);
        d->Show();
        guitest::processPending();
        return d;
    }
    // Close alone does not delete the dialog. Destroy and the pass over pending events do, and
    // only then is the store dropped.
    static void close(Named* d) {
        d->Close();
        d->Destroy();
        guitest::processPending();
    }
    static Named* savedAt(int x, int y, int w, int h, int sash) {
        Named* d = open();
        d->SetSize(x, y, w, h);
        d->split->SetSashPosition(sash);
        // Lets the size and sash changes take effect before the caller closes the dialog and so
        // saves them.
        guitest::processPending();
        return d;
    }
};

TEST_F(StoredGeometry, APlacementSurvivesTheStoreAndIsRestored) {
    Named* first = savedAt(100, 120, 420, 330, 77);
    // No file exists yet, so the first dialog is told that it has no stored placement.
    EXPECT_EQ(first->noPlacement, 1);
    close(first); // saved at close and again when destroyed
    // The store went with the last dialog. The entry found further down must therefore come from
    // the file and not from memory.
    EXPECT_FALSE(Window::hasWindowPrefs());
    const std::string text = geometrytest::readFile(c_File);
    EXPECT_NE(text.find("WindowPrefs"), std::string::npos);
    EXPECT_NE(text.find("Window_Feat_Splitter"), std::string::npos);
    EXPECT_EQ(Window::getWindowPrefs().count(L"Named"), 1);

    Named* again = open();
    EXPECT_EQ(again->noPlacement, 0);
    EXPECT_EQ(again->GetPosition(), wxPoint(100, 120));
    EXPECT_EQ(again->GetSize(), wxSize(420, 330));
    EXPECT_EQ(again->restored, (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_EQ(again->split->GetSashPosition(), 77);
    // Each splitter is written as its name, a blank, its position and a blank.
    EXPECT_EQ(again->getSplitterString(), L"main 77 ");
    close(again);
}

TEST_F(StoredGeometry, ANonResizableDialogKeepsItsSizeAndARefusedBlobKeepsThePlacement) {
    close(savedAt(150, 160, 500, 400, 90));
    Named* fixed = new Named(false);
    // Taken before Show, because the stored placement is applied at opening. The position then
    // changes to 150,160, but the stored 500 x 400 must not be used.
    const wxSize own = fixed->GetSize();
    fixed->Show();
    guitest::processPending();
    EXPECT_EQ(fixed->GetPosition(), wxPoint(150, 160));
    EXPECT_EQ(fixed->GetSize(), own);
    fixed->Destroy();
    guitest::processPending();

    Named* refusing = new Named;
    refusing->acceptStored = false;
    // At x = -300 and 300 wide the dialog ends exactly at the left edge, with no pixel visible.
    // Since the blob is refused, the stored 150,160 is not used either; the dialog's own placement
    // stays and is only moved to 0,30.
    refusing->SetSize(-300, 30, 300, 200);
    refusing->Show();
    guitest::processPending();
    EXPECT_EQ(refusing->restored, (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_EQ(refusing->GetPosition(), wxPoint(0, 30)); // still pulled onto the desktop
    refusing->Destroy();
    guitest::processPending();
}

TEST_F(StoredGeometry, AnOffDesktopDialogDoesNotOverwriteItsPlacement) {
    close(savedAt(100, 120, 420, 330, 77));
    Named* d = open();
    // Position 5000,5000 lies outside the 1280 x 1024 desktop. Saving it would make the next
    // dialog open there, so the close must leave the stored 100,120 alone.
    d->SetSize(5000, 5000, 420, 330);
    guitest::processPending();
    close(d);
    Named* again = open();
    EXPECT_EQ(again->GetPosition(), wxPoint(100, 120));
    close(again);
}

TEST_F(StoredGeometry, AFileThatCannotBeReplacedIsLoggedAndTheOldOneStays) {
    close(savedAt(100, 120, 420, 330, 77));
    const std::string before = geometrytest::readFile(c_File);
    test::LogCapture errors(Log::targetsSevError());
    // The dialog is saved at close and again when destroyed, so a single failure would let the
    // second save through. Four failures leave room for both, and for the same reason the message
    // is only required at least once.
    geometrytest::failReplacements(4);
    close(savedAt(10, 20, 420, 330, 50));
    EXPECT_GE(errors.count("Window", L"Preferences NOT written. (Cannot open \"C:\\Prefs\\window.xml\")"), 1);
    EXPECT_EQ(geometrytest::readFile(c_File), before);
}

TEST_F(StoredGeometry, MissingAndDamagedFilesAreLoggedAndNothingElseHappens) {
    test::LogCapture errors(Log::targetsSevError());
    Named* d = open();
    // The count is exactly one: the file is tried once for this dialog, however often the store is
    // asked.
    EXPECT_EQ(errors.count("Window", L"Preferences NOT read. (Cannot open \"C:\\Prefs\\window.xml\")"), 1);
    EXPECT_EQ(d->noPlacement, 1);
    d->Destroy();
    guitest::processPending();

    geometrytest::writeFile(c_File, "<?xml version=\"1.0\"?><veltra><prefs format=\"WindowPrefs\"");
    // The previous dialog took the store with it, so this one reads the file anew and meets the
    // broken text.
    Named* damaged = open();
    EXPECT_EQ(errors.count("Window", L"Preferences not read successfully from \"C:\\Prefs\\window.xml\""), 1);
    EXPECT_EQ(damaged->noPlacement, 1);
    close(damaged);
    // The next save writes a sound file again.
    Named* fresh = open();
    // Zero shows that closing the dialog before wrote a readable file holding its placement.
    EXPECT_EQ(fresh->noPlacement, 0);
    close(fresh);
}

TEST_F(StoredGeometry, WithoutAPreferenceFolderNothingIsReadOrWritten) {
    // Overrides the folder that SetUp has set. The next test gets it back from its own SetUp.
    Window::setPreferenceFolder(L"");
    test::LogCapture errors(Log::targetsSevError());
    Named* d = savedAt(100, 120, 420, 330, 77);
    EXPECT_EQ(d->noPlacement, 1);
    d->Destroy();
    guitest::processPending();
    EXPECT_FALSE(geometrytest::exists(c_File));
}

} // namespace
