// The watch-folder dialog and its further options: values in and out of the
// watch folder (and nothing beside them), enabling, the folder choosers and
// the standard set-up, and Cancel leaving the folder as it was.
#include <gmock/gmock.h>

#include "SettingsDialogFixture.h"
#include "ZNTWatchFolderDialogs.h"

namespace {

using winsi::ui::DialogScript;
using W = ZNTWatchFolderDialog;
using A = WFAuxiliaryDialog;

// Template names: a script is queued under one of these, and the record of the run is looked up
// under the same one.
constexpr char kMain[] = "30300";
constexpr char kAux[] = "30400";
constexpr char kThreeButtons[] = "30500";

// A watch folder laid out between canaries, so that a binder writing more
// than its 32-bit field would show.
struct Guarded {
    // Members are laid out in declaration order, so the folder has to stay between the two
    // patterns. The first test compares both with the same literals after the dialog has written
    // its values back.
    uint64_t before = 0xA5A5A5A5A5A5A5A5ull;
    ZNTWatchFolder folder{ZNTFileTypeList()};
    uint64_t after = 0x5A5A5A5A5A5A5A5Aull;
};

// Gives each test four existing folders and cleared globals. A test queues scripts for the dialogs
// it expects, calls Run, then compares the folder's fields with the recorded state of the dialog's
// items.
class ZntWatchFolderDialog : public sd::Test {
protected:
    void SetUp() override {
        sd::Test::SetUp();
        // Both globals outlive a dialog run. A sort text left by an earlier test would change the
        // line on which the options list opens for a key that has no line of its own.
        gLastChosenFolder = ZNTFileSpec();
        gSortKeyText.clear();
        zt::makeFolder("C:\\Hot\\A");
        zt::makeFolder("C:\\Hot\\B");
        zt::makeFolder("C:\\Hot\\C");
        zt::makeFolder("C:\\Hot\\D");
    }
    // Four different paths, so that two rows bound to each other's field would show. With a folder
    // set, Browse also goes straight to the chooser instead of asking first.
    static void setFolders(ZNTWatchFolder& w) {
        w.mInFolder = ZNTFileSpec("C:\\Hot\\A");
        w.mResultFolder = ZNTFileSpec("C:\\Hot\\B");
        w.mErrorFolder = ZNTFileSpec("C:\\Hot\\C");
        w.mProcessedFolder = ZNTFileSpec("C:\\Hot\\D");
    }
    // The settings the dialogs may touch, in one comparable text.
    static std::string settings(const ZNTWatchFolder& w) {
        // Used only to compare two states as text. A setting that is missing here, such as
        // mDialogOption, can change without these comparisons noticing.
        return w.mInFolder.GetPath() + "|" + w.mResultFolder.GetPath() + "|" + w.mErrorFolder.GetPath() + "|" +
               w.mProcessedFolder.GetPath() + "|" + std::to_string(w.mFlags) + "|" +
               std::to_string(w.mProcessingMode) + "|" + std::to_string(w.mOriginalBehaviour) + "|" +
               std::to_string(w.mSortKey) + "|" + std::to_string(w.mSortOrder);
    }
};

TEST_F(ZntWatchFolderDialog, BoundValuesGoInAndOnlyTheirOwnFieldsComeBack) {
    Guarded g;
    ZNTWatchFolder& w = g.folder;
    setFolders(w);
    // Param is clear in this value while other bits are set, so a binder that stored the whole
    // word instead of its own bit would lose them.
    w.mFlags = 0x4484;
    w.mProcessingMode = ZNTWatchFolder::JobBag;
    w.mOriginalBehaviour = ZNTWatchFolder::Keep;
    w.mSortKey = ZNTWatchFolder::Size;
    w.mSortOrder = ZNTWatchFolder::descent;
    // Scripts are queued before Run, which plays them. A final click on 1 is OK and makes Run
    // return true; 2 is Cancel and makes it return false.
    winsi::ui::expectDialog(kMain, DialogScript().check(W::kParam).click(W::kModeFile).click(W::kDel).click(1));
    EXPECT_TRUE(W::Run(w, "Job A"));

    auto r = sd::dialogRecord(kMain);
    EXPECT_EQ(r.caption, "Job A");
    EXPECT_EQ(sd::item(r.opened, W::kInText).text, "C:\\Hot\\A");
    EXPECT_EQ(sd::item(r.opened, W::kProcessedText).text, "C:\\Hot\\D");
    // The opened snapshot shows what was loaded from the folder before the script clicked
    // anything; the closed one shows the state the script left.
    EXPECT_EQ(sd::item(r.opened, W::kModeJobBag).check, BST_CHECKED);
    EXPECT_EQ(sd::item(r.opened, W::kKeep).check, BST_CHECKED);
    EXPECT_EQ(sd::item(r.opened, W::kParam).check, BST_UNCHECKED);
    EXPECT_FALSE(sd::item(r.opened, W::kModeHie).visible);
    EXPECT_TRUE(sd::item(r.opened, W::kModeJobBag).visible);
    // The same three items are checked twice: Keep was loaded, so they open enabled, and the
    // script's click on Del has to disable them while the dialog is still up.
    for (int id : {W::kProcessedRow, W::kProcessedText, W::kProcessedBrowse}) {
        EXPECT_TRUE(sd::item(r.opened, id).enabled) << id;
        EXPECT_FALSE(sd::item(r.closed, id).enabled) << id << " after Del was chosen";
    }
    // The old bits plus the one that was ticked.
    EXPECT_EQ(w.mFlags, 0x4484u | ZNTWatchFolder::Param);
    EXPECT_EQ(w.mProcessingMode, ZNTWatchFolder::File);
    EXPECT_EQ(w.mOriginalBehaviour, ZNTWatchFolder::Del);
    // The sort fields belong to the options dialog, which was not opened here, so the main dialog
    // must hand them back untouched.
    EXPECT_EQ(w.mSortKey, ZNTWatchFolder::Size);
    EXPECT_EQ(w.mSortOrder, ZNTWatchFolder::descent);
    EXPECT_EQ(w.mInFolder.GetPath(), "C:\\Hot\\A") << "an unchanged static text writes nothing back";
    EXPECT_EQ(g.before, 0xA5A5A5A5A5A5A5A5ull);
    EXPECT_EQ(g.after, 0x5A5A5A5A5A5A5A5Aull);

    // Clearing the bit clears only that bit.
    winsi::ui::expectDialog(kMain, DialogScript().uncheck(W::kParam).click(1));
    // Runs on the same folder, whose flags now hold Param from the first run; unticking has to
    // bring back exactly 0x4484.
    EXPECT_TRUE(W::Run(w, ""));
    EXPECT_EQ(w.mFlags, 0x4484u);
}

TEST_F(ZntWatchFolderDialog, ProcessedRowFollowsTheOriginalsAndAStoredModeTwoStays) {
    // Raw numbers are used so that the stored value 2 is covered as well. Only behaviour 0 leaves
    // the processed row usable.
    struct Row {
        int32_t behaviour;
        bool rowEnabled;
    } rows[] = {{0, true}, {1, false}, {2, false}};
    size_t run = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.behaviour);
        ZNTWatchFolder w{ZNTFileTypeList()};
        setFolders(w);
        w.mOriginalBehaviour = row.behaviour;
        w.mProcessingMode = ZNTWatchFolder::Hie;
        winsi::ui::expectDialog(kMain, DialogScript().click(1));
        EXPECT_TRUE(W::Run(w, ""));
        // Records pile up over the loop, and dialogRecord wants exactly index + 1 of them: the
        // third pass asks for index 2 when three runs exist.
        auto r = sd::dialogRecord(kMain, run++);
        for (int id : {W::kProcessedRow, W::kProcessedText, W::kProcessedBrowse})
            EXPECT_EQ(sd::item(r.opened, id).enabled, row.rowEnabled) << id;
        EXPECT_EQ(sd::item(r.opened, W::kModeHie).check, BST_CHECKED) << "hidden but holding the value";
        // Confirming reads the mode back from the buttons. If the hidden button did not hold the
        // check, a plain OK would replace the stored mode.
        EXPECT_EQ(w.mProcessingMode, ZNTWatchFolder::Hie);
        EXPECT_EQ(w.mOriginalBehaviour, row.behaviour);
    }
}

TEST_F(ZntWatchFolderDialog, BrowseWithAllFoldersEmptyAsksFirst) {
    // Answer 1 does nothing, 2 makes the standard set-up, 3 goes on to the chooser.
    {
        ZNTWatchFolder w{ZNTFileTypeList()};
        // The click on Browse brings up the three-button question while the main dialog is still
        // open; the last click closes the main dialog after the question has been answered.
        winsi::ui::expectDialog(kMain, DialogScript().click(W::kResultBrowse).click(1));
        winsi::ui::expectDialog(kThreeButtons, DialogScript().click(1));
        EXPECT_TRUE(W::Run(w, ""));
        // Compared with a newly constructed folder: after answer 1 no chooser is scripted and no
        // setting may differ.
        EXPECT_EQ(settings(w), settings(ZNTWatchFolder{ZNTFileTypeList()}));
    }
    {
        ZNTWatchFolder w{ZNTFileTypeList()};
        winsi::ui::expectDialog(kMain, DialogScript().click(W::kResultBrowse).click(1));
        winsi::ui::expectDialog(kThreeButtons, DialogScript().click(3));
        // The path the folder chooser will return. Only answers 2 and 3 reach the chooser, so only
        // those blocks queue one.
        winsi::ui::expectFolder("C:\\Hot\\B");
        EXPECT_TRUE(W::Run(w, ""));
        EXPECT_EQ(w.mResultFolder.GetPath(), "C:\\Hot\\B");
        // Answer 3 fills just the row whose Browse was clicked.
        EXPECT_FALSE(w.mInFolder.IsValid());
        EXPECT_EQ(gLastChosenFolder.GetPath(), "C:\\Hot\\B");
    }
    {
        ZNTWatchFolder w{ZNTFileTypeList()};
        zt::makeFolder("C:\\Base\\Result"); // an existing sub-folder is taken as it is
        winsi::ui::expectDialog(kMain, DialogScript().click(W::kInBrowse).click(1));
        winsi::ui::expectDialog(kThreeButtons, DialogScript().click(2));
        // For the standard set-up the chosen folder is the base, and the four rows get sub-folders
        // of it, whichever Browse was clicked.
        winsi::ui::expectFolder("C:\\Base");
        EXPECT_TRUE(W::Run(w, ""));
        EXPECT_EQ(w.mInFolder.GetPath(), "C:\\Base\\In");
        EXPECT_EQ(w.mResultFolder.GetPath(), "C:\\Base\\Result");
        EXPECT_EQ(w.mErrorFolder.GetPath(), "C:\\Base\\Error");
        EXPECT_EQ(w.mProcessedFolder.GetPath(), "C:\\Base\\Processed");
        for (const char* sub : {"In", "Result", "Error", "Processed"})
            EXPECT_TRUE(zt::exists(std::string("C:\\Base\\") + sub)) << sub;
        // This is the third run in this test, so dialogRecord with its default index would fail;
        // the last record is taken instead.
        auto r = sd::dialogRecords(kMain).back();
        EXPECT_EQ(sd::item(r.closed, W::kErrorText).text, "C:\\Base\\Error");
    }
    {
        // A sub-folder that cannot be made leaves its row as it was.
        ZNTWatchFolder w{ZNTFileTypeList()};
        zt::makeFolder("C:\\Blocked");
        // A file with the sub-folder's name makes creating that folder fail, while the other names
        // stay free.
        zt::writeFile("C:\\Blocked\\Error", "a file where the folder would go");
        winsi::ui::expectDialog(kMain, DialogScript().click(W::kInBrowse).click(1));
        winsi::ui::expectDialog(kThreeButtons, DialogScript().click(2));
        winsi::ui::expectFolder("C:\\Blocked");
        EXPECT_TRUE(W::Run(w, ""));
        EXPECT_EQ(w.mInFolder.GetPath(), "C:\\Blocked\\In");
        EXPECT_FALSE(w.mErrorFolder.IsValid());
        // Processed is still set after Error failed, so one failure does not stop the remaining
        // rows.
        EXPECT_EQ(w.mProcessedFolder.GetPath(), "C:\\Blocked\\Processed");
        EXPECT_EQ(zt::readFile("C:\\Blocked\\Error"), "a file where the folder would go");
    }
    auto asked = sd::dialogRecords(kThreeButtons);
    // Four blocks, one question each. It has to be an ASSERT because the next line indexes the
    // vector.
    ASSERT_EQ(asked.size(), 4u);
    // A find result of 0 means that the text starts with these words.
    EXPECT_EQ(sd::item(asked[0].opened, 5).text.find("No folder is chosen yet"), 0u);
}

TEST_F(ZntWatchFolderDialog, BrowseOnceAFolderIsSetOpensTheChooserAndCancelKeepsTheRow) {
    ZNTWatchFolder w{ZNTFileTypeList()};
    // One folder that is set is enough to skip the question, even though the rows browsed below
    // are empty.
    w.mInFolder = ZNTFileSpec("C:\\Hot\\A");
    // A cancelled chooser leaves the empty row empty; a choice fills it.
    winsi::ui::expectDialog(kMain, DialogScript().click(W::kErrorBrowse).click(W::kResultBrowse).click(1));
    // Chooser answers are used in the order queued: the Error row gets the cancel, the Result row
    // gets the path.
    winsi::ui::expectFolder("cancel");
    winsi::ui::expectFolder("C:\\Hot\\B");
    EXPECT_TRUE(W::Run(w, ""));
    EXPECT_FALSE(w.mErrorFolder.IsValid());
    EXPECT_EQ(w.mResultFolder.GetPath(), "C:\\Hot\\B");
    auto r = sd::dialogRecord(kMain);
    EXPECT_EQ(sd::item(r.closed, W::kResultText).text, "C:\\Hot\\B");
    EXPECT_TRUE(sd::dialogRecords(kThreeButtons).empty());
}

TEST_F(ZntWatchFolderDialog, CancelAfterBrowsingAndConfirmedOptionsLeavesTheFolderAsItWas) {
    ZNTWatchFolder w{ZNTFileTypeList()};
    setFolders(w);
    // Taken as text before the run, since the dialog works on this same object.
    const std::string before = settings(w);
    // The options dialog is confirmed with OK but the main dialog is cancelled, so the inner OK
    // must not reach the folder by itself.
    winsi::ui::expectDialog(kMain, DialogScript()
                                       .click(W::kInBrowse)
                                       .click(W::kMoreOptions)
                                       .click(W::kDel)
                                       .click(2));
    winsi::ui::expectFolder("C:\\Hot\\D");
    winsi::ui::expectDialog(kAux, DialogScript().check(A::kNonPDFFiles).click(A::kDescending).click(1));
    EXPECT_FALSE(W::Run(w, ""));
    EXPECT_EQ(settings(w), before);
    // The remembered folder is not one of the settings: it moves on with a choice even when the
    // dialog is cancelled.
    EXPECT_EQ(gLastChosenFolder.GetPath(), "C:\\Hot\\D") << "kept for the plug-in's lifetime";

    // The same with OK keeps both dialogs' changes.
    winsi::ui::expectDialog(kMain, DialogScript().click(W::kInBrowse).click(W::kMoreOptions).click(1));
    winsi::ui::expectFolder("C:\\Hot\\D");
    winsi::ui::expectDialog(kAux, DialogScript().check(A::kNonPDFFiles).click(A::kDescending).click(1));
    EXPECT_TRUE(W::Run(w, ""));
    EXPECT_EQ(w.mInFolder.GetPath(), "C:\\Hot\\D");
    EXPECT_EQ(w.mFlags & ZNTWatchFolder::NonPDFFiles, uint32_t(ZNTWatchFolder::NonPDFFiles));
    EXPECT_EQ(w.mSortOrder, ZNTWatchFolder::descent);
}

TEST_F(ZntWatchFolderDialog, OptionsEnableByJobBagModeAndItemNine) {
    // Job bag mode and the Non flag are varied separately, to show which items follow which of the
    // two.
    struct Row {
        bool jobBag;
        bool non;
    } rows[] = {{false, true}, {true, true}, {false, false}};
    size_t run = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "job bag " << row.jobBag << " Non " << row.non);
        ZNTWatchFolder w{ZNTFileTypeList()};
        setFolders(w);
        w.mProcessingMode = row.jobBag ? ZNTWatchFolder::JobBag : ZNTWatchFolder::File;
        w.mFlags = row.non ? (0x4484u | ZNTWatchFolder::Non) : 0x4484u;
        // Both dialogs are cancelled, as only the state on opening matters here.
        winsi::ui::expectDialog(kMain, DialogScript().click(W::kMoreOptions).click(2));
        winsi::ui::expectDialog(kAux, DialogScript().click(2));
        EXPECT_FALSE(W::Run(w, ""));
        auto r = sd::dialogRecord(kAux, run++);
        for (int id : {A::kJAndF, A::kProcessAllFiles})
            EXPECT_EQ(sd::item(r.opened, id).enabled, row.jobBag) << id;
        for (int id : {A::kNon, A::kJobBagNote})
            EXPECT_EQ(sd::item(r.opened, id).enabled, !row.jobBag) << id;
        EXPECT_EQ(sd::item(r.opened, A::kNon).check, row.non ? BST_CHECKED : BST_UNCHECKED);
        // These follow the check of kNon, not whether it is enabled. In the second row job bag
        // mode greys kNon out, yet it is still checked, so its three dependants stay enabled.
        for (int id : {A::kNonNow, A::kNPFilesToError, A::kNPFilesToResult})
            EXPECT_EQ(sd::item(r.opened, id).enabled, row.non) << id << " follows item 9 in either mode";
        // mDialogOption is left as constructed here; the next test sets it and finds the item
        // visible.
        EXPECT_FALSE(sd::item(r.opened, A::kDocChange).visible);
    }
}

TEST_F(ZntWatchFolderDialog, OptionsStoreTheirBitsTheNonProcessableTargetAndTheSortKey) {
    ZNTWatchFolder w{ZNTFileTypeList()};
    setFolders(w);
    w.mDialogOption = true;
    // Starts with the target on Result and Cach set, so the script has one bit to clear through a
    // radio button and one through a check box.
    w.mFlags = ZNTWatchFolder::Non | ZNTWatchFolder::NPFilesToResult | ZNTWatchFolder::Cach;
    w.mSortKey = ZNTWatchFolder::FNames;
    winsi::ui::expectDialog(kMain, DialogScript().click(W::kMoreOptions).click(1));
    // Choosing the error target only clears NPFilesToResult; it has no bit of its own in the
    // expected flags. Cach goes as well, and the three ticked boxes add AuxDialogFlag, DocChange
    // and CTr to the Non that stays.
    winsi::ui::expectDialog(kAux, DialogScript()
                                      .click(A::kNPFilesToError)
                                      .uncheck(A::kCach)
                                      .check(A::kAuxFlag)
                                      .check(A::kDocChange)
                                      .check(A::kCTr)
                                      .dropdown(A::kSortKey, 2)
                                      .click(1));
    EXPECT_TRUE(W::Run(w, ""));
    auto r = sd::dialogRecord(kAux);
    EXPECT_TRUE(sd::item(r.opened, A::kDocChange).visible);
    EXPECT_EQ(sd::item(r.opened, A::kNPFilesToResult).check, BST_CHECKED);
    // The order of the lines matters because the selection is a zero-based index: FNames opens on
    // 0, and the script's index 2 is the modification time.
    EXPECT_EQ(sd::item(r.opened, A::kSortKey).lines,
              (std::vector<std::string>{"File name", "Creation time", "Modification time", "Size", "Alias",
                                        "Mac priority"}));
    EXPECT_EQ(sd::item(r.opened, A::kSortKey).selection, std::vector<int>{0});
    EXPECT_EQ(w.mFlags, uint32_t(ZNTWatchFolder::Non | ZNTWatchFolder::AuxDialogFlag | ZNTWatchFolder::DocChange |
                                 ZNTWatchFolder::CTr));
    EXPECT_EQ(w.mSortKey, ZNTWatchFolder::ModTime);
    // The text of the chosen line is remembered, not its key. The next test relies on it.
    EXPECT_EQ(gSortKeyText, "Modification time");

    // The option 0x100 is lost when the settings are stored.
    ZNTWatchFolder read{ZNTFileTypeList()};
    // An ASSERT, since the flags of a folder that failed to load would tell nothing about what was
    // stored.
    ASSERT_TRUE(read.DeSerialize(w.Serialize()));
    EXPECT_EQ(read.mFlags & ZNTWatchFolder::AuxDialogFlag, 0u);
    EXPECT_EQ(read.mFlags & ZNTWatchFolder::DocChange, uint32_t(ZNTWatchFolder::DocChange));
}

TEST_F(ZntWatchFolderDialog, AStoredKeySevenOpensOnTheRememberedLine) {
    ZNTWatchFolder sized{ZNTFileTypeList()};
    sized.mSortKey = ZNTWatchFolder::Size;
    setFolders(sized);
    // Opening the options on Size leaves its text in gSortKeyText even though both dialogs are
    // cancelled. This prepares the next run.
    winsi::ui::expectDialog(kMain, DialogScript().click(W::kMoreOptions).click(2));
    winsi::ui::expectDialog(kAux, DialogScript().click(2));
    EXPECT_FALSE(W::Run(sized, ""));
    EXPECT_EQ(gSortKeyText, "Size");

    ZNTWatchFolder received{ZNTFileTypeList()};
    // RecTime has no line among the six of the list, so the dialog cannot select it by key and
    // falls back on the remembered text.
    received.mSortKey = ZNTWatchFolder::RecTime;
    setFolders(received);
    winsi::ui::expectDialog(kMain, DialogScript().click(W::kMoreOptions).click(1));
    winsi::ui::expectDialog(kAux, DialogScript().click(1));
    EXPECT_TRUE(W::Run(received, ""));
    auto r = sd::dialogRecord(kAux, 1);
    // Size is the fourth line, which is index 3.
    EXPECT_EQ(sd::item(r.opened, A::kSortKey).selection, std::vector<int>{3});
    EXPECT_EQ(received.mSortKey, ZNTWatchFolder::Size) << "confirming takes the key of the line shown";

    // With nothing remembered the list opens on its first line.
    gSortKeyText.clear();
    ZNTWatchFolder fresh{ZNTFileTypeList()};
    fresh.mSortKey = ZNTWatchFolder::RecTime;
    setFolders(fresh);
    winsi::ui::expectDialog(kMain, DialogScript().click(W::kMoreOptions).click(2));
    winsi::ui::expectDialog(kAux, DialogScript().click(2));
    EXPECT_FALSE(W::Run(fresh, ""));
    EXPECT_EQ(sd::item(sd::dialogRecord(kAux, 2).opened, A::kSortKey).selection, std::vector<int>{0});
    // Cancelling keeps the unlisted key; only confirming replaces it, as the run before showed.
    EXPECT_EQ(fresh.mSortKey, ZNTWatchFolder::RecTime);
}

TEST_F(ZntWatchFolderDialog, TheTextsComeFromTheLanguageLibrary) {
    // Replaces the English library that SetUp installed. It has to come before Run, which takes
    // its texts from the current library.
    useLanguage("de");
    ZNTWatchFolder w{ZNTFileTypeList()};
    winsi::ui::expectDialog(kMain, DialogScript().click(W::kInBrowse).click(1));
    winsi::ui::expectDialog(kThreeButtons, DialogScript().click(2));
    winsi::ui::expectFolder("C:\\Basis");
    zt::makeFolder("C:\\Basis");
    EXPECT_TRUE(W::Run(w, ""));
    // The sub-folder names on disk are language texts too, so the same set-up gives other paths
    // than under English.
    EXPECT_EQ(w.mInFolder.GetPath(), "C:\\Basis\\Eingang");
    EXPECT_EQ(w.mProcessedFolder.GetPath(), "C:\\Basis\\Verarbeitet");
    auto r = sd::dialogRecord(kThreeButtons);
    // Item 2 is the button the script clicked for the standard set-up.
    EXPECT_EQ(sd::item(r.opened, 2).text, "Standardordner");
}

} // namespace
