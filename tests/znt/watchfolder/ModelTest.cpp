// The watch-folder model: destination folders, the current item, copies and
// the observers.
#include <gmock/gmock.h>

#include "WatchFixture.h"
#include "ZNTWatchFolder.h"

namespace {

using wt::Row;

// Sets the four paths in memory and makes nothing on disk, so a test that needs real folders calls
// wt::makeFolder, a different function that takes a path. The folder it returns has no current
// item and an empty file list, which the assignment tests rely on.
ZNTWatchFolder makeFolder() {
    ZNTWatchFolder w{ZNTFileTypeList(ZNTFileTypeAll)};
    w.mInFolder.SetPath("C:\\Hot\\In");
    w.mResultFolder.SetPath("C:\\Hot\\Result");
    w.mProcessedFolder.SetPath("C:\\Hot\\Processed");
    w.mErrorFolder.SetPath("C:\\Hot\\Error");
    return w;
}

class WatchModel : public wt::Test {};

// Each row gives the state of a run and the three folders expected for it. A failed run sends the
// original to Error even under Del, while a successful Del gives an empty path, as the original
// has nowhere to go. The raw behaviour 2 gives the same folders as Keep. NPFilesToResult moves
// only the unprocessable files to Result, also in a failed run. With Param, File and JobBag mode
// append the item's parameter, so C:\Hot\Processed becomes C:\Hot\Processed\Sub, but Hie mode
// leaves the folders as they are.
TEST_F(WatchModel, DestinationFoldersFollowTheRunTheOptionsAndTheParameter) {
    struct Case {
        bool failed;
        int32_t behaviour;
        uint32_t flags;
        int32_t mode;
        const char* original;
        const char* result;
        const char* unprocessable;
    } cases[] = {
        {false, ZNTWatchFolder::Keep, 0, ZNTWatchFolder::File, "C:\\Hot\\Processed", "C:\\Hot\\Result", "C:\\Hot\\Error"},
        {false, ZNTWatchFolder::Del, 0, ZNTWatchFolder::File, "", "C:\\Hot\\Result", "C:\\Hot\\Error"},
        {false, 2, 0, ZNTWatchFolder::File, "C:\\Hot\\Processed", "C:\\Hot\\Result", "C:\\Hot\\Error"},
        {true, ZNTWatchFolder::Del, 0, ZNTWatchFolder::File, "C:\\Hot\\Error", "C:\\Hot\\Error", "C:\\Hot\\Error"},
        {true, ZNTWatchFolder::Keep, ZNTWatchFolder::NPFilesToResult, ZNTWatchFolder::File, "C:\\Hot\\Error",
         "C:\\Hot\\Error", "C:\\Hot\\Result"},
        {false, ZNTWatchFolder::Keep, ZNTWatchFolder::Param, ZNTWatchFolder::File, "C:\\Hot\\Processed\\Sub",
         "C:\\Hot\\Result\\Sub", "C:\\Hot\\Error\\Sub"},
        {false, ZNTWatchFolder::Del, ZNTWatchFolder::Param, ZNTWatchFolder::JobBag, "", "C:\\Hot\\Result\\Sub",
         "C:\\Hot\\Error\\Sub"},
        {false, ZNTWatchFolder::Keep, ZNTWatchFolder::Param, ZNTWatchFolder::Hie, "C:\\Hot\\Processed",
         "C:\\Hot\\Result", "C:\\Hot\\Error"},
    };
    // The job's folders are there; a parameter folder is made below them.
    for (const char* f : {"C:\\Hot\\Result", "C:\\Hot\\Processed", "C:\\Hot\\Error"})
        wt::makeFolder(f);
    for (const Case& c : cases) {
        // A fresh folder for each row keeps the flags, the mode and the current item of one case
        // out of the next.
        ZNTWatchFolder w = makeFolder();
        w.mFailed = c.failed;
        w.mOriginalBehaviour = c.behaviour;
        w.mFlags = c.flags;
        w.mProcessingMode = c.mode;
        w.SetCurrentSpec(std::make_unique<ZNTWatchFileSpec>(ZNTWatchFileSpec::KindFile,
                                                            ZNTFileSpec("C:\\Hot\\In\\Sub\\a.pdf"), &w, "Sub",
                                                            ZNTFileSpec("C:\\Hot\\In\\Sub\\a.pdf"),
                                                            ZNTFileSpec("C:\\Hot\\In\\Sub")));
        ZNTFileSpec original, result;
        // An empty destination is no error: the Del rows also expect 0 here, with an empty path in
        // original.
        EXPECT_EQ(w.GetOriginalFolder(original, w.mCurrentSpec.get()), 0);
        EXPECT_EQ(w.GetResultFolder(result, w.mCurrentSpec.get()), 0);
        SCOPED_TRACE(std::string("case ") + c.result + " flags " + std::to_string(c.flags));
        EXPECT_EQ(original.GetPath(), c.original);
        EXPECT_EQ(result.GetPath(), c.result);
        // This call takes no item, so the Sub expected in the Param rows has to come from the
        // folder's own state, here the item set above.
        EXPECT_EQ(w.GetUnprocessableFolder().GetPath(), c.unprocessable);
        if (std::string(c.result).find("Sub") != std::string::npos) {
            EXPECT_TRUE(wt::exists(c.result)) << "the parameter folder is created";
        }
    }
}

TEST_F(WatchModel, TheCurrentFileAndParameterAreHiddenWhileAborted) {
    ZNTWatchFolder w = makeFolder();
    // GetCurrentFileSpec is static and finds its folder through this global. It has to be set
    // before the calls below, and it yields nothing until the folder has a current item.
    gCurrentWatchFolder = &w;
    EXPECT_EQ(ZNTWatchFolder::GetCurrentFileSpec(true), nullptr);
    w.SetCurrentSpec(std::make_unique<ZNTWatchFileSpec>(ZNTWatchFileSpec::KindFile, ZNTFileSpec("C:\\Hot\\In\\P\\a.lnk"),
                                                        &w, "P", ZNTFileSpec("C:\\Hot\\In\\P\\a.pdf"),
                                                        ZNTFileSpec("C:\\Hot\\In\\P")));
    w.mFileInProgress.SetPath("C:\\Temp\\a.pdf");
    // The item already carries the parameter P, but the folder gives it out only while the Param
    // flag is set.
    EXPECT_EQ(w.GetCurrentParameter(), "") << "Param clear";
    w.mFlags |= ZNTWatchFolder::Param;
    EXPECT_EQ(w.GetCurrentParameter(), "P");
    ASSERT_NE(ZNTWatchFolder::GetCurrentFileSpec(true), nullptr);
    // The argument chooses between two paths of one pick: true gives the file in progress, here
    // the one in C:\Temp, and false gives the entry as listed, the link a.lnk and not its target
    // a.pdf.
    EXPECT_EQ(ZNTWatchFolder::GetCurrentFileSpec(true)->GetPath(), "C:\\Temp\\a.pdf");
    EXPECT_EQ(ZNTWatchFolder::GetCurrentFileSpec(false)->GetPath(), "C:\\Hot\\In\\P\\a.lnk");
    // Aborting hides the item without removing it: the item, the file in progress and the Param
    // flag are all still set when both queries come back empty.
    w.mAborted = true;
    EXPECT_EQ(ZNTWatchFolder::GetCurrentFileSpec(true), nullptr);
    EXPECT_EQ(w.GetCurrentParameter(), "");
}

TEST_F(WatchModel, ACopyOwnsClonesAndStartsWithoutObserversOrFailedOperations) {
    ZNTWatchFolder w = makeFolder();
    wt::Recorder recorder;
    w.AddStatusCallback(&recorder);
    w.mOldFiles.push_back({ZNTFileSpec("C:\\Hot\\In\\a.pdf"), ZNTFileSpec(), 2, 0});
    w.mAccompanyingFile.SetPath("C:\\x.log");
    w.mFileList.Append(std::make_unique<ZNTWatchFileSpec>(ZNTWatchFileSpec::KindFile, ZNTFileSpec("C:\\Hot\\In\\b.pdf"),
                                                          &w, "", ZNTFileSpec("C:\\Hot\\In\\b.pdf"), w.mInFolder));
    w.SetCurrentSpec(std::make_unique<ZNTWatchFileSpec>(ZNTWatchFileSpec::KindFile, ZNTFileSpec("C:\\Hot\\In\\a.pdf"),
                                                        &w, "", ZNTFileSpec("C:\\Hot\\In\\a.pdf"), w.mInFolder));
    // A changed state on the source's item shows below that the clone takes over the item's state
    // as well as its paths.
    w.mCurrentSpec->mReady = true;
    w.mFlags = 0x1234;

    ZNTWatchFolder copy(w);
    EXPECT_EQ(copy.mFlags, 0x1234u);
    EXPECT_TRUE(copy.mStatusCallbacks.empty());
    EXPECT_TRUE(copy.mOldFiles.empty());
    EXPECT_FALSE(copy.mAccompanyingFile.IsValid());
    ASSERT_NE(copy.mCurrentSpec, nullptr);
    EXPECT_NE(copy.mCurrentSpec, w.mCurrentSpec);
    // A clone that kept the source's mParent would report to the wrong folder, and would dangle
    // once the source is gone. The copy therefore has to set it anew in the current item, the list
    // and each listed item.
    EXPECT_EQ(copy.mCurrentSpec->mParent, &copy);
    EXPECT_TRUE(copy.mCurrentSpec->mReady);
    ASSERT_EQ(copy.mFileList.size(), 1u);
    EXPECT_NE(copy.mFileList[0], w.mFileList[0]);
    EXPECT_EQ(copy.mFileList[0]->mParent, &copy);
    EXPECT_EQ(copy.mFileList.mParent, &copy);

    copy = makeFolder(); // the items of the destination go first
    EXPECT_EQ(copy.mCurrentSpec, nullptr);
    EXPECT_EQ(copy.mFileList.size(), 0u);
}

// A job bag with one file, as the scan makes it for folder `w`.
std::unique_ptr<ZNTWatchJobBagSpec> makeBag(ZNTWatchFolder& w, const std::string& name) {
    const ZNTFileSpec folder("C:\\Hot\\In\\" + name);
    auto bag = std::make_unique<ZNTWatchJobBagSpec>(ZNTWatchFileSpec::KindJobBag, folder, &w, "", folder, w.mInFolder);
    const ZNTFileSpec member = folder + "a.pdf";
    // The file's parent is the watch folder and not the bag, so copying a folder has to reach into
    // the bags as well.
    bag->mFiles.Append(
        std::make_unique<ZNTWatchFileSpec>(ZNTWatchFileSpec::KindJobBagFile, member, &w, "", member, w.mInFolder));
    return bag;
}

TEST_F(WatchModel, TheJobBagsOfACopyAndTheirFilesBelongToTheCopyAndOutliveTheSource) {
    auto source = std::make_unique<ZNTWatchFolder>(makeFolder());
    source->mFileList.Append(makeBag(*source, "Waiting"));
    source->SetCurrentSpec(makeBag(*source, "Taken"));
    ZNTWatchFolder copied(*source);
    ZNTWatchFolder assigned = makeFolder();
    assigned = *source;
    // The source goes before the checks, so a parent pointer left on it by the copy constructor or
    // by the assignment could not pass for a valid one.
    source.reset();

    for (ZNTWatchFolder* w : {&copied, &assigned}) {
        SCOPED_TRACE(w == &copied ? "copy" : "assignment");
        ASSERT_EQ(w->mFileList.size(), 1u);
        ASSERT_NE(w->mCurrentSpec, nullptr);
        for (ZNTWatchFileSpec* bag : {w->mFileList[0], w->mCurrentSpec.get()}) {
            ZNTWatchFileSpecList* files = bag->GetJobBagList();
            ASSERT_NE(files, nullptr);
            ASSERT_EQ(files->size(), 1u);
            EXPECT_EQ(bag->mParent, w);
            EXPECT_EQ(files->mParent, w);
            EXPECT_EQ((*files)[0]->mParent, w);
            // A file of the bag refused access for long is named by its
            // folder: this one, the source being gone.
            ZNTWatchFileSpec& member = *(*files)[0];
            member.mAccessDenied = true;
            // The start of the refusal is set back by 100 latency periods, so the next denied
            // access counts as one that has lasted long and not as a new one.
            member.mAccessDeniedSince = ZNTLatencyMechanismSpec::Now() - 100 * member.mLatency.mPeriod;
            member.NoteAccess(ERROR_ACCESS_DENIED);
        }
        // One entry comes from the file in the waiting bag and one from the file in the taken bag.
        // Both land in this folder only if the files' parent pointers lead to it.
        EXPECT_EQ(w->mRefusedEntries.size(), 2u);
    }
}

TEST_F(WatchModel, SelfAssignmentKeepsTheItemsAndTheCurrentItem) {
    ZNTWatchFolder w = makeFolder();
    w.mFileList.Append(makeBag(w, "Waiting"));
    ZNTWatchFileSpec* current = w.SetCurrentSpec(makeBag(w, "Taken"));
    ZNTWatchFileSpec* listed = w.mFileList[0];
    ZNTWatchFolder& same = w;
    // Source and destination are one object here. An assignment that emptied the destination
    // before cloning would lose both bags, and the unchanged pointers below show that nothing was
    // cloned either.
    w = same;
    EXPECT_EQ(w.mCurrentSpec.get(), current);
    ASSERT_EQ(w.mFileList.size(), 1u);
    EXPECT_EQ(w.mFileList[0], listed);
    EXPECT_EQ(w.mCurrentSpec->mListedSpec.GetPath(), "C:\\Hot\\In\\Taken");
    EXPECT_EQ(w.mFileList[0]->GetJobBagList()->size(), 1u);
}

TEST_F(WatchModel, TheEndOfACopyLeavesTheSourcesItemsButReleasesEverySemaphoreOfTheProcess) {
    // makeBag builds items in memory only, so the folder to be locked is made on disk here.
    wt::makeFolder("C:\\Hot\\In\\Taken");
    ZNTWatchFolder w = makeFolder();
    w.mFileList.Append(makeBag(w, "Waiting"));
    w.SetCurrentSpec(makeBag(w, "Taken"));
    ASSERT_EQ(ZNTWatchFolder::Lock(w.mCurrentSpec->mListedSpec), 0);
    { ZNTWatchFolder copy(w); }

    // The copy owned clones, so its end frees only those. The lock is different: it is held for
    // the process, and a short-lived copy gives it up while the source still has the item as its
    // current one.
    ASSERT_NE(w.mCurrentSpec, nullptr);
    EXPECT_EQ(w.mCurrentSpec->mListedSpec.GetPath(), "C:\\Hot\\In\\Taken");
    EXPECT_EQ(w.mCurrentSpec->GetJobBagList()->size(), 1u);
    ASSERT_EQ(w.mFileList.size(), 1u);
    EXPECT_EQ(w.mFileList[0]->mParent, &w);
    EXPECT_EQ(w.mFileList[0]->GetJobBagList()->size(), 1u);
    // The semaphores are the process's, whichever folder took them.
    EXPECT_FALSE(ZNTWatchFolder::IsLockedByThisProcess(w.mCurrentSpec->mListedSpec));
    EXPECT_FALSE(wt::exists("C:\\Hot\\In\\Taken.!_$"));
}

TEST_F(WatchModel, ObserversAreToldOnceInAddressOrder) {
    struct Ordered : ZNTWatchFolder::CStatusCallback {
        std::vector<const void*>* calls;
        void FileOperationDone(int32_t, int32_t, const std::vector<std::string>&) override { calls->push_back(this); }
    };
    std::vector<const void*> calls;
    Ordered observers[3];
    ZNTWatchFolder w = makeFolder();
    // Observer 2 is added first and once more at the end. The array fixes the address order as 0,
    // 1, 2, so the expected calls differ from the order of adding, and the second adding must not
    // lead to a second call.
    for (int i : {2, 0, 1, 2}) {
        observers[i].calls = &calls;
        w.AddStatusCallback(&observers[i]);
    }
    // A null observer is ignored: the notification that follows reaches the three real ones and
    // nothing else.
    w.AddStatusCallback(nullptr);
    w.NotifyStatusCallbacks(ZNTWatchFolder::OpRemoved, ZNTWatchFolder::StatusDone, {"x", ""});
    EXPECT_THAT(calls, ::testing::ElementsAre(&observers[0], &observers[1], &observers[2]));
    w.RemoveStatusCallback(&observers[1]);
    calls.clear();
    w.NotifyStatusCallbacks(ZNTWatchFolder::OpRemoved, ZNTWatchFolder::StatusDone, {"x", ""});
    EXPECT_THAT(calls, ::testing::ElementsAre(&observers[0], &observers[2]));
}

TEST_F(WatchModel, DestroyingTheCurrentFolderClearsTheGlobalAndReleasesSemaphores) {
    wt::makeFolder("C:\\Hot\\In");
    wt::writeFile("C:\\Hot\\In\\a.pdf", "%PDF");
    {
        ZNTWatchFolder w = makeFolder();
        gCurrentWatchFolder = &w;
        // The lock is taken by path alone, without a current item, and nothing in this block
        // releases it. Its semaphore, the file's name with .!_$ appended, can go only through the
        // destructor at the end of the block.
        ASSERT_EQ(ZNTWatchFolder::Lock(ZNTFileSpec("C:\\Hot\\In\\a.pdf")), 0);
        EXPECT_TRUE(wt::exists("C:\\Hot\\In\\a.pdf.!_$"));
    }
    // Without this reset the global would point to a destroyed folder, and the static functions
    // that go through it would use freed memory.
    EXPECT_EQ(gCurrentWatchFolder, nullptr);
    EXPECT_FALSE(wt::exists("C:\\Hot\\In\\a.pdf.!_$"));
}

} // namespace
