// Scanning, readiness and picking: the road of one file, the sort keys, the
// entries never listed, job bags, links, the settle gate and its bound.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "WatchFixture.h"
#include "ZNTPrefs.h"
#include "ZNTConstants.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using wt::Row;

class Picking : public wt::HotFolder {};

// Accepts PDFs only, by extension.
struct PdfOnly : ZNTWatchFolder {
    PdfOnly() : ZNTWatchFolder(ZNTFileTypeList(ZNTFileTypeAll)) {}
    bool AcceptFile(const ZNTFileSpec& f) override {
        std::string n = f.GetFileName();
        return n.size() > 4 && n.substr(n.size() - 4) == ".pdf";
    }
};

// A killed run leaves its working folders; the next process sweeps them
// at its first copy, and leaves what is not one of them or is still held.
TEST_F(Picking, WorkingFoldersOfAKilledRunAreSweptAtTheFirstCopy) {
    ZNTPrefs p;
    p.mModuleFile = ZNTFileSpec("C:\\Sweep\\Ferrow.api");
    p.SetCurrent();
    for (const char* f : {"C:\\Sweep\\WatchFolder temp\\ZNT1.TMP", "C:\\Sweep\\WatchFolder temp\\ZNT2.TMP\\Sub",
                          "C:\\Sweep\\WatchFolder temp\\ZNT3.TMP"})
        wt::makeFolder(f);
    wt::writeFile("C:\\Sweep\\Ferrow.api", "module");
    wt::writeFile("C:\\Sweep\\WatchFolder temp\\ZNT1.TMP\\a.pdf", "left by a killed run");
    wt::writeFile("C:\\Sweep\\WatchFolder temp\\ZNT2.TMP\\Sub\\b.pdf", "so was this");
    wt::writeFile("C:\\Sweep\\WatchFolder temp\\ZNT3.TMP\\c.pdf", "still open elsewhere");
    wt::writeFile("C:\\Sweep\\WatchFolder temp\\notes.txt", "not a working folder");
    wt::Helper holder({"C:\\Sweep\\WatchFolder temp\\ZNT3.TMP\\c.pdf"});
    w.mFlags = ZNTWatchFolder::CTr;
    wt::writeFile("C:\\Hot\\In\\x.pdf", "%PDF-1.4 x");
    std::string handed = nextWithin(4);
    ASSERT_THAT(handed, StartsWith("C:\\Sweep\\WatchFolder temp\\ZNT"));
    EXPECT_THAT(wt::listing("C:\\Sweep\\WatchFolder temp"), ElementsAre("ZNT1.TMP", "ZNT3.TMP", "notes.txt"))
        << "the new working folder takes the first free name";
    EXPECT_EQ(wt::readFile("C:\\Sweep\\WatchFolder temp\\ZNT3.TMP\\c.pdf"), "still open elsewhere");
    EXPECT_EQ(wt::readFile(handed), "%PDF-1.4 x");
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
    holder.release();
}

TEST_F(Picking, TheRoadOfOneFile) {
    w.mFlags = ZNTWatchFolder::CTr;
    w.mProcessingMode = ZNTWatchFolder::Hie;
    wt::makeFolder("C:\\Hot\\In\\Sub");
    wt::writeFile("C:\\Hot\\In\\Sub\\a.pdf", "%PDF-1.4 body");
    // Held by its writer: never ready.
    HANDLE writer = CreateFileA("C:\\Hot\\In\\Sub\\a.pdf", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(next(), "");
    CloseHandle(writer);
    // The first check after the writer is gone only measures; the second, a
    // period later, finds the same values.
    EXPECT_EQ(next(15), "");
    EXPECT_EQ(next(14), "") << "inside the period";
    EXPECT_EQ(next(1), "") << "ready now, but it was measured a moment ago: the gate";
    EXPECT_EQ(next(14), "");
    std::string handed = next(1);
    // A new folder from the system's temporary names ("ZNT" of the prefix "ZNTTemp").
    ASSERT_THAT(handed, StartsWith("C:\\Plugins\\WatchFolder temp\\ZNT"));
    EXPECT_THAT(handed, ::testing::EndsWith("\\Sub\\a.pdf"));
    EXPECT_EQ(wt::readFile(handed), "%PDF-1.4 body");
    EXPECT_EQ(w.mFileInProgress.GetPath(), "C:\\Hot\\In\\Sub\\a.pdf");
    EXPECT_EQ(wt::readFile("C:\\Hot\\In\\Sub\\a.pdf.!_$"), std::string(ZNTSemaphoreMarker));
    EXPECT_TRUE(GetFileAttributesA("C:\\Hot\\In\\Sub\\a.pdf.!_$") & FILE_ATTRIBUTE_HIDDEN);
    std::string sub = w.mWorkingSubFolder.GetPath();
    EXPECT_THAT(rec.rows, ElementsAre(Row{ZNTWatchFolder::OpCopiedToFolder, ZNTWatchFolder::StatusDone,
                                          {"C:\\Hot\\In\\Sub\\a.pdf", sub}}));

    // Finished with Keep: the original in Processed, nothing else left.
    rec.rows.clear();
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
    EXPECT_THAT(tree("C:\\Hot\\In"), ElementsAre("Sub/"));
    EXPECT_THAT(tree("C:\\Hot\\Processed"), ElementsAre("a.pdf"));
    EXPECT_THAT(tree("C:\\Plugins\\WatchFolder temp"), IsEmpty());
    EXPECT_THAT(rec.rows, ElementsAre(Row{ZNTWatchFolder::OpMoved, ZNTWatchFolder::StatusDone,
                                          {"C:\\Hot\\In\\Sub\\a.pdf", "C:\\Hot\\Processed\\a.pdf"}},
                                      Row{ZNTWatchFolder::OpRemoved, ZNTWatchFolder::StatusDone,
                                          {w.mWorkingFolder.GetPath(), ""}}));
}

TEST_F(Picking, AReadOnlyFileLosesTheAttributeWhileItsWriterHoldsIt) {
    wt::writeFile("C:\\Hot\\In\\a.pdf", "x");
    {
        wt::Helper writer({"C:\\Hot\\In\\a.pdf"});
        ASSERT_TRUE(SetFileAttributesA("C:\\Hot\\In\\a.pdf", FILE_ATTRIBUTE_READONLY));
        EXPECT_EQ(next(), "");
        EXPECT_FALSE(GetFileAttributesA("C:\\Hot\\In\\a.pdf") & FILE_ATTRIBUTE_READONLY);
        EXPECT_EQ(nextWithin(4), "") << "held by another process: never ready";
    }
    EXPECT_EQ(nextWithin(4), "C:\\Hot\\In\\a.pdf");
}

TEST_F(Picking, SortKeysOrderTheList) {
    wt::writeFile("C:\\Hot\\In\\a.pdf", "12345");
    wt::writeFile("C:\\Hot\\In\\B.pdf", "12345");
    wt::writeFile("C:\\Hot\\In\\c.pdf", "1");
    wt::writeFile("C:\\Hot\\In\\D.pdf", "1234567");
    struct Case {
        int32_t key, order;
        std::vector<std::string> names;
    } cases[] = {
        {ZNTWatchFolder::FNames, ZNTWatchFolder::acent, {"B.pdf", "D.pdf", "a.pdf", "c.pdf"}},
        {ZNTWatchFolder::FNames, ZNTWatchFolder::descent, {"c.pdf", "a.pdf", "D.pdf", "B.pdf"}},
        {ZNTWatchFolder::Size, ZNTWatchFolder::acent, {"c.pdf", "B.pdf", "a.pdf", "D.pdf"}},
        {ZNTWatchFolder::Size, ZNTWatchFolder::descent, {"D.pdf", "B.pdf", "a.pdf", "c.pdf"}},
        {ZNTWatchFolder::MacPrio, ZNTWatchFolder::descent, {"B.pdf", "D.pdf", "a.pdf", "c.pdf"}},
    };
    for (const Case& c : cases) {
        w.mFileList.Clear();
        w.mSortKey = c.key;
        w.mSortOrder = c.order;
        w.mFileList.GetFileList();
        std::vector<std::string> got;
        for (const auto& item : w.mFileList.mItems)
            got.push_back(item->mListedSpec.GetFileName());
        EXPECT_EQ(got, c.names) << "key " << c.key << " order " << c.order;
    }
}

TEST_F(Picking, ARescanListsOnlyWhatIsNotListedYet) {
    w.mProcessingMode = ZNTWatchFolder::Hie;
    wt::makeFolder("C:\\Hot\\In\\One");
    wt::makeFolder("C:\\Hot\\In\\Two");
    for (const char* f : {"C:\\Hot\\In\\a.pdf", "C:\\Hot\\In\\One\\same.pdf", "C:\\Hot\\In\\Two\\same.pdf"})
        wt::writeFile(f, "x");
    ZNTFileSpec in("C:\\Hot\\In");
    auto paths = [&] {
        std::vector<std::string> got;
        for (const auto& item : w.mFileList.mItems)
            got.push_back(item->mListedSpec.GetPath());
        std::sort(got.begin(), got.end());
        return got;
    };
    w.mFileList.ScanFolder(in, "In", in);
    ASSERT_THAT(paths(), ElementsAre("C:\\Hot\\In\\One\\same.pdf", "C:\\Hot\\In\\Two\\same.pdf",
                                     "C:\\Hot\\In\\a.pdf"))
        << "one name in two folders is two entries";
    ZNTWatchFileSpec* first = w.mFileList[0];
    first->mReady = true;

    // A listed entry keeps its item (and its state), also when the list
    // holds its path in another case; only the new file is added.
    for (const auto& item : w.mFileList.mItems)
        if (item->mListedSpec.GetFileName() == "a.pdf") {
            item->mListedSpec.SetPath("C:\\HOT\\IN\\A.PDF");
            item->mTargetSpec.SetPath("c:\\hot\\in\\a.pdf");
        }
    wt::writeFile("C:\\Hot\\In\\Two\\new.pdf", "x");
    w.mFileList.ScanFolder(in, "In", in);
    EXPECT_THAT(paths(), ElementsAre("C:\\HOT\\IN\\A.PDF", "C:\\Hot\\In\\One\\same.pdf",
                                     "C:\\Hot\\In\\Two\\new.pdf", "C:\\Hot\\In\\Two\\same.pdf"));
    EXPECT_EQ(w.mFileList[0], first);
    EXPECT_TRUE(first->mReady);
    w.mFileList.ScanFolder(in, "In", in);
    EXPECT_EQ(w.mFileList.size(), 4u) << "nothing new, nothing added";
}

TEST_F(Picking, WhatTheScanNeverLists) {
    for (const char* f : {"a.pdf", ".DS_Store", "x.pdf.!_$", "Y.!_$"})
        wt::writeFile(std::string("C:\\Hot\\In\\") + f, "x");
    wt::makeFolder("C:\\Hot\\In\\$WatchFolderData$");
    wt::makeFolder("C:\\Hot\\In\\Folder.d");
    std::string in = wt::linuxPath("C:\\Hot\\In");
    std::ofstream(in + "/back\\slash.pdf") << "x";
    w.mFileList.GetFileList();
    w.mFileList.RemoveVanishedItems();
    std::vector<std::string> got;
    for (const auto& item : w.mFileList.mItems)
        got.push_back(item->mListedSpec.GetFileName());
    EXPECT_THAT(got, ElementsAre("a.pdf"));
    EXPECT_TRUE(w.mFileList.mUnusableNames) << "a backslash name is never listed, only named";
    ASSERT_EQ(w.mRefusedEntries.size(), 1u);
    EXPECT_EQ(w.mRefusedEntries[0].mName, "C:\\Hot\\In\\back\\x5Cslash.pdf");

    // A name the code page cannot hold is flagged and never handed out; a
    // name pattern does not report unusable names falsely.
    std::ofstream(in + "/\xE6\x97\xA5\xE6\x9C\xAC.pdf") << "x";
    w.mFileList.Clear();
    w.mFileList.GetFileList();
    EXPECT_TRUE(w.mFileList.mUnusableNames);
    EXPECT_EQ(nextWithin(4), "C:\\Hot\\In\\a.pdf");
    EXPECT_TRUE(w.mUnusableNamesFound);
}

TEST_F(Picking, ParamScansSubFoldersOnlyAndGivesTheirNames) {
    w.mFlags = ZNTWatchFolder::Param;
    wt::writeFile("C:\\Hot\\In\\top.pdf", "x");
    EXPECT_EQ(nextWithin(4), "") << "no sub-folders: nothing";
    wt::makeFolder("C:\\Hot\\In\\Letters");
    wt::writeFile("C:\\Hot\\In\\Letters\\l.pdf", "x");
    EXPECT_EQ(nextWithin(4), "C:\\Hot\\In\\Letters\\l.pdf");
    EXPECT_EQ(w.GetCurrentParameter(), "Letters");
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
    EXPECT_TRUE(wt::exists("C:\\Hot\\Processed\\Letters\\l.pdf"));
}

TEST_F(Picking, JobBagsWithAndWithoutSingleFiles) {
    w.mProcessingMode = ZNTWatchFolder::JobBag;
    wt::makeFolder("C:\\Hot\\In\\Bag\\deep");
    wt::writeFile("C:\\Hot\\In\\Bag\\1.pdf", "1");
    wt::writeFile("C:\\Hot\\In\\Bag\\deep\\2.pdf", "2");
    wt::writeFile("C:\\Hot\\In\\loose.pdf", "x");
    std::vector<std::string> handed;
    for (int i = 0; i < 12 && handed.size() < 2; ++i) {
        std::string f = next();
        if (!f.empty()) {
            handed.push_back(f);
            EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
            if (handed.size() == 1) {
                // A bag with more files is left untouched and keeps its lock.
                EXPECT_THAT(tree("C:\\Hot\\Processed"), IsEmpty());
                EXPECT_TRUE(wt::exists("C:\\Hot\\In\\Bag\\1.pdf"));
                EXPECT_TRUE(wt::exists("C:\\Hot\\In\\Bag.!_$"));
            }
        }
    }
    EXPECT_THAT(handed, ElementsAre("C:\\Hot\\In\\Bag\\1.pdf", "C:\\Hot\\In\\Bag\\deep\\2.pdf"));
    EXPECT_EQ(next(), "") << "exhausted";
    EXPECT_THAT(tree("C:\\Hot\\Processed"), ElementsAre("Bag/", "Bag/1.pdf", "Bag/deep/", "Bag/deep/2.pdf"));
    EXPECT_EQ(nextWithin(6), "") << "without JAndF a loose file is no bag";
    w.mFlags |= ZNTWatchFolder::JAndF;
    EXPECT_EQ(nextWithin(6), "C:\\Hot\\In\\loose.pdf");
    EXPECT_FALSE(w.mCurrentSpec->HasMoreProcessableFiles());
}

TEST_F(Picking, LinksAreFollowedOnlyInsideTheInFolder) {
    w.mProcessingMode = ZNTWatchFolder::Hie;
    wt::makeFolder("C:\\Outside");
    wt::writeFile("C:\\Outside\\o.pdf", "o");
    wt::makeFolder("C:\\Hot\\In\\Real");
    wt::writeFile("C:\\Hot\\In\\Real\\r.pdf", "r");
    wt::makeShellLink("C:\\Hot\\In\\to outside.lnk", "C:\\Outside\\o.pdf");
    wt::makeShellLink("C:\\Hot\\In\\outside folder.lnk", "C:\\Outside");
    wt::makeShellLink("C:\\Hot\\In\\Real\\cycle.lnk", "C:\\Hot\\In");
    std::filesystem::create_directory_symlink(wt::linuxPath("C:\\Outside"), wt::linuxPath("C:\\Hot\\In") + "/sym");
    std::vector<std::string> handed;
    for (int i = 0; i < 10; ++i) {
        std::string f = next();
        if (!f.empty()) {
            handed.push_back(f);
            EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
        }
    }
    EXPECT_THAT(handed, ElementsAre("C:\\Hot\\In\\Real\\r.pdf")) << "no link out, no endless walk";
    EXPECT_EQ(wt::readFile("C:\\Outside\\o.pdf"), "o");
    EXPECT_TRUE(wt::exists("C:\\Hot\\In\\to outside.lnk"));
}

TEST_F(Picking, ALinkInsideHandsOutItsTargetAndFinishingMovesTheLink) {
    wt::makeFolder("C:\\Hot\\In\\Store");
    wt::writeFile("C:\\Hot\\In\\Store\\t.pdf", "t");
    wt::makeShellLink("C:\\Hot\\In\\t.lnk", "C:\\Hot\\In\\Store\\t.pdf");
    EXPECT_EQ(nextWithin(6), "C:\\Hot\\In\\Store\\t.pdf");
    EXPECT_TRUE(w.mCurrentSpec->IsAlias());
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
    EXPECT_TRUE(wt::exists("C:\\Hot\\Processed\\t.lnk"));
    EXPECT_EQ(wt::readFile("C:\\Hot\\In\\Store\\t.pdf"), "t") << "the target stays";
}

// A pick locks the link itself, so a link that another host took is not
// ready here, though nobody holds its target's semaphore: measured again at
// every period, it would hold the gate shut for as long as the other works.
TEST_F(Picking, ALinkAnotherHostTookIsNotReadyAndHoldsBackNoOne) {
    w.mSortKey = ZNTWatchFolder::FNames;
    w.mSortOrder = ZNTWatchFolder::acent;
    wt::makeFolder("C:\\Hot\\In\\Store");
    wt::writeFile("C:\\Hot\\In\\Store\\t.pdf", "t");
    wt::makeShellLink("C:\\Hot\\In\\a.lnk", "C:\\Hot\\In\\Store\\t.pdf");
    wt::writeFile("C:\\Hot\\In\\b.pdf", "b");
    EXPECT_EQ(next(), "");
    EXPECT_EQ(next(), "") << "both ready, held by the gate";
    wt::writeFile("C:\\Hot\\In\\a.lnk.!_$", "held by another host");
    EXPECT_EQ(nextWithin(3), "C:\\Hot\\In\\b.pdf");
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
    wt::writeFile("C:\\Hot\\In\\c.pdf", "c");
    ASSERT_EQ(nextWithin(8), "C:\\Hot\\In\\c.pdf") << "while the other host works on a.lnk";
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
    EXPECT_TRUE(wt::exists("C:\\Hot\\In\\a.lnk"));
}

// One step a second, files written before the steps as listed: the first
// file handed out and the step that hands it out. Alone, a file is measured
// at step 1, found ready at step 3 and handed out at step 5.
TEST_F(Picking, TheSettleGateWaitsForFilesDroppedTogetherButNotForLaterOnes) {
    struct Case {
        const char* what;
        int32_t order;
        std::vector<std::vector<std::string>> writes; // before each step
        int growsFrom;                                // grow.log grows before every step from this one on (-1: never)
        std::string first;
        int step;
    } cases[] = {
        {"a file alone", ZNTWatchFolder::acent, {{"b.pdf"}}, -1, "b.pdf", 5},
        // a.pdf came before b.pdf was ready: it settles, and goes first.
        {"dropped together", ZNTWatchFolder::acent, {{"b.pdf"}, {"a.pdf"}}, -1, "a.pdf", 6},
        // Only c01 and c02 (listed in the step that found b.pdf ready) came
        // before b.pdf was ready; the stream holds it no longer.
        {"a steady stream after it", ZNTWatchFolder::acent,
         {{"b.pdf"}, {"c01.pdf"}, {"c02.pdf"}, {"c03.pdf"}, {"c04.pdf"}, {"c05.pdf"}, {"c06.pdf"}, {"c07.pdf"}},
         -1, "b.pdf", 7},
        // Each new file sorts first: the newest ready one goes once those
        // listed before the gate began holding have settled.
        {"a steady stream sorted first", ZNTWatchFolder::descent,
         {{"n01.pdf"}, {"n02.pdf"}, {"n03.pdf"}, {"n04.pdf"}, {"n05.pdf"}, {"n06.pdf"}, {"n07.pdf"}, {"n08.pdf"}},
         -1, "n05.pdf", 7},
        // grow.log, listed before a.pdf was ready, holds it until it changed
        // at three checks (steps 2, 4, 6): being written, not settling.
        {"a file that keeps growing", ZNTWatchFolder::acent, {{"a.pdf"}}, 1, "a.pdf", 6},
    };
    const std::string in = wt::linuxPath("C:\\Hot\\In");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.mFileList.Clear();
        w.mSortKey = ZNTWatchFolder::FNames;
        w.mSortOrder = c.order;
        std::string grown;
        std::string handed;
        int step = 0;
        while (handed.empty() && step < 30) {
            if (size_t(step) < c.writes.size())
                for (const std::string& name : c.writes[size_t(step)])
                    wt::writeFile("C:\\Hot\\In\\" + name, "%PDF-1.4 " + name);
            if (c.growsFrom >= 0 && step >= c.growsFrom) {
                grown += "more";
                wt::writeFile("C:\\Hot\\In\\grow.log", grown);
            }
            ++step;
            handed = next(10);
        }
        EXPECT_EQ(handed, "C:\\Hot\\In\\" + c.first);
        EXPECT_EQ(step, c.step);
        if (!handed.empty()) {
            EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
        }
        for (const auto& e : std::filesystem::directory_iterator(in))
            std::filesystem::remove_all(e.path());
        for (const auto& e : std::filesystem::directory_iterator(wt::linuxPath("C:\\Hot\\Processed")))
            std::filesystem::remove_all(e.path());
    }
}

// The rest of a batch goes in the sort order, one per step, once settled.
TEST_F(Picking, AfterTheGateOpensTheSettledRestOfABatchGoesWithoutWaiting) {
    for (const char* name : {"c.pdf", "a.pdf", "b.pdf"})
        wt::writeFile(std::string("C:\\Hot\\In\\") + name, "x");
    std::vector<std::string> handed;
    for (int i = 0; i < 8 && handed.size() < 3; ++i) {
        std::string f = next(10);
        if (!f.empty()) {
            handed.push_back(f + " at " + std::to_string(i + 1));
            EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
        }
    }
    EXPECT_THAT(handed, ElementsAre("C:\\Hot\\In\\a.pdf at 5", "C:\\Hot\\In\\b.pdf at 6", "C:\\Hot\\In\\c.pdf at 7"));
}

// With steps further apart than the period, a file that arrives just before
// the step that finds another ready is listed in that very step (the same
// tenth of a second): it came before, and holds the gate while it settles.
TEST_F(Picking, AFileListedInTheStepThatFindsAnotherReadyHoldsTheGate) {
    w.mSortKey = ZNTWatchFolder::FNames;
    w.mSortOrder = ZNTWatchFolder::acent;
    wt::writeFile("C:\\Hot\\In\\b.pdf", "%PDF-1.4 b");
    EXPECT_EQ(next(20), "");
    wt::writeFile("C:\\Hot\\In\\a.pdf", "%PDF-1.4 a, in part");
    EXPECT_EQ(next(20), "") << "b.pdf ready, inside the gate; a.pdf listed";
    wt::writeFile("C:\\Hot\\In\\a.pdf", "%PDF-1.4 a, in part, and the rest");
    EXPECT_EQ(next(20), "") << "a.pdf, sorted first, still changes";
    EXPECT_EQ(nextWithin(3, 20), "C:\\Hot\\In\\a.pdf");
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
}

TEST_F(Picking, DaylightSavingAndTheTickWrapDoNotStallReadiness) {
    winsi::setZoneRule(winsi::centralEuropeanRule());
    winsi::setNow(2026, 10, 25, 0, 59, 0); // 02:59 summer time, a minute before the step back
    winsi::setTickCount((uint64_t(1) << 32) * 100 - 1000); // tenths of a second wrap a second later
    wt::writeFile("C:\\Hot\\In\\a.pdf", "x");
    EXPECT_EQ(next(5), "");
    winsi::setNow(2026, 10, 25, 0, 0, 0); // local time an hour back
    EXPECT_EQ(nextWithin(3), "C:\\Hot\\In\\a.pdf");
}

TEST_F(Picking, TheCacheRuleKeepsTheListWhileAnItemIsProcessable) {
    w.mFlags = ZNTWatchFolder::Cach;
    wt::writeFile("C:\\Hot\\In\\b.pdf", "b");
    EXPECT_EQ(next(), "");
    EXPECT_EQ(next(), "");
    wt::writeFile("C:\\Hot\\In\\a.pdf", "a"); // sorts first, but is not scanned yet
    EXPECT_EQ(nextWithin(4), "C:\\Hot\\In\\b.pdf");
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
    // The empty list after a pick is scanned on every second call only.
    EXPECT_EQ(w.mFileList.size(), 0u);
    EXPECT_EQ(next(), "");
    EXPECT_EQ(w.mFileList.size(), 0u) << "skipped";
    EXPECT_EQ(nextWithin(4), "C:\\Hot\\In\\a.pdf");
}

// An entry that goes between two steps leaves the list at the next one,
// whether that step scans the folder (and no longer lists it) or keeps its
// list under the cache rule (and must ask for the entry).
TEST_F(Picking, AnEntryThatGoesLeavesTheListAtTheNextStep) {
    const std::string in = wt::linuxPath("C:\\Hot\\In");
    for (uint32_t flags : {0u, uint32_t(ZNTWatchFolder::Cach)}) {
        SCOPED_TRACE(flags ? "the cached list" : "a scan");
        w.mFlags = flags;
        w.mFileList.Clear();
        wt::writeFile("C:\\Hot\\In\\a.pdf", "a");
        wt::writeFile("C:\\Hot\\In\\b.pdf", "b");
        EXPECT_EQ(next(), "");
        EXPECT_EQ(next(), "") << "both ready, held by the gate";
        ASSERT_EQ(w.mFileList.size(), 2u);
        ASSERT_EQ(std::remove((in + "/b.pdf").c_str()), 0);
        EXPECT_EQ(next(1), "") << "still inside the gate";
        std::vector<std::string> listed;
        for (const auto& item : w.mFileList.mItems)
            listed.push_back(item->mListedSpec.GetFileName());
        EXPECT_THAT(listed, ElementsAre("a.pdf"));
        ASSERT_EQ(std::remove((in + "/a.pdf").c_str()), 0);
    }
}

TEST_F(Picking, UnprocessableFilesMoveToTheirOwnFolderWithIndexedNames) {
    PdfOnly p;
    p.mInFolder = w.mInFolder;
    p.mResultFolder = w.mResultFolder;
    p.mProcessedFolder = w.mProcessedFolder;
    p.mErrorFolder = w.mErrorFolder;
    p.mFlags = ZNTWatchFolder::Non | ZNTWatchFolder::Param;
    p.mOriginalBehaviour = ZNTWatchFolder::Del;
    p.AddStatusCallback(&rec);
    gCurrentWatchFolder = &p;
    wt::makeFolder("C:\\Hot\\In\\A");
    wt::makeFolder("C:\\Hot\\In\\B");
    wt::makeFolder("C:\\Hot\\Error\\B");
    wt::writeFile("C:\\Hot\\In\\A\\a.pdf", "pdf");
    wt::writeFile("C:\\Hot\\In\\B\\x.txt", "txt");
    wt::writeFile("C:\\Hot\\Error\\B\\x.txt", "earlier");
    std::string handed = nextWithin(6);
    EXPECT_EQ(handed, "C:\\Hot\\In\\A\\a.pdf");
    EXPECT_EQ(wt::readFile("C:\\Hot\\Error\\B\\x000.txt"), "txt") << "its own parameter, an indexed name";
    EXPECT_EQ(wt::readFile("C:\\Hot\\Error\\B\\x.txt"), "earlier");
    EXPECT_FALSE(wt::exists("C:\\Hot\\Error\\A"));
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);

    // Nothing to pick: unprocessable files still leave.
    wt::writeFile("C:\\Hot\\In\\B\\y.txt", "y");
    EXPECT_EQ(nextWithin(6), "");
    EXPECT_TRUE(wt::exists("C:\\Hot\\Error\\B\\y.txt"));
    gCurrentWatchFolder = nullptr;
}

// A pick whose working copy fails (after its tries) hands the file out as it
// lies, under its lock, to fail into Error; no working folder stays, and
// finishing it releases the lock.
TEST_F(Picking, AFailedWorkingCopyHandsTheFileOutToFailAndLeaksNoLock) {
    w.mFlags = ZNTWatchFolder::CTr;
    wt::writeFile("C:\\Hot\\In\\a.pdf", "x");
    winsi::failNext("CopyFile", "", ERROR_DISK_FULL, 1000);
    EXPECT_EQ(nextWithin(6), "C:\\Hot\\In\\a.pdf");
    winsi::clearFaults();
    EXPECT_EQ(w.mWorkingCopyError, ZNTErr(ERROR_DISK_FULL));
    EXPECT_TRUE(ZNTWatchFolder::IsLockedByThisProcess(ZNTFileSpec("C:\\Hot\\In\\a.pdf")));
    EXPECT_THAT(tree("C:\\Plugins\\WatchFolder temp"), IsEmpty());
    ASSERT_FALSE(rec.rows.empty());
    EXPECT_EQ(rec.rows.back().status, ZNTWatchFolder::StatusFailed);
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
    EXPECT_EQ(wt::readFile("C:\\Hot\\Error\\a.pdf"), "x") << "it never ran its job";
    EXPECT_FALSE(wt::exists("C:\\Hot\\In\\a.pdf.!_$"));
    EXPECT_FALSE(ZNTWatchFolder::IsLockedByThisProcess(ZNTFileSpec("C:\\Hot\\In\\a.pdf")));
    wt::writeFile("C:\\Hot\\In\\b.pdf", "y");
    EXPECT_THAT(nextWithin(4), StartsWith("C:\\Plugins\\WatchFolder temp\\"));
    EXPECT_EQ(w.mWorkingCopyError, ZNTNoErr);
}

// A file where the working folders' root would go: no working copy is made,
// neither there nor in the plug-in's own folder, and the file fails.
TEST_F(Picking, AFileInPlaceOfTheWorkingRootStopsTheCopy) {
    w.mFlags = ZNTWatchFolder::CTr;
    wt::writeFile("C:\\Plugins\\WatchFolder temp", "a file of that name");
    wt::writeFile("C:\\Hot\\In\\a.pdf", "x");
    const auto before = tree("C:\\Plugins");
    EXPECT_EQ(nextWithin(6), "C:\\Hot\\In\\a.pdf");
    EXPECT_NE(w.mWorkingCopyError, ZNTNoErr);
    EXPECT_EQ(tree("C:\\Plugins"), before);
    EXPECT_EQ(wt::readFile("C:\\Plugins\\WatchFolder temp"), "a file of that name");
    ASSERT_FALSE(rec.rows.empty());
    EXPECT_EQ(rec.rows.back().status, ZNTWatchFolder::StatusFailed);
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
    EXPECT_EQ(wt::readFile("C:\\Hot\\Error\\a.pdf"), "x");
    EXPECT_FALSE(wt::exists("C:\\Hot\\In\\a.pdf.!_$"));
}

} // namespace
