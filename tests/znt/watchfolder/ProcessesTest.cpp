// Two processes on one in folder: the semaphore files are their only lock.
#include <gmock/gmock.h>

#include <filesystem>
#include <set>

#include "WatchFixture.h"
#include "ZNTConstants.h"
#include "ZNTSemaphore.h"

namespace {

class TwoProcesses : public wt::HotFolder {
protected:
    wt::Helper other{WATCH_PROCESS, {"C:\\Hot\\In", "C:\\Hot\\Result", "C:\\Hot\\Processed", "C:\\Hot\\Error"}, "ready"};
};

TEST_F(TwoProcesses, EveryFileIsHandedOutByOneProcessAndFinishedOnce) {
    for (const char* f : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"})
        wt::writeFile(std::string("C:\\Hot\\In\\") + f, f);
    std::multiset<std::string> taken;
    for (int round = 0; round < 12 && taken.size() < 4; ++round) {
        // Both pick before either finishes: each holds its semaphore meanwhile.
        std::string mine = next();
        std::string theirs = other.say("next");
        if (!mine.empty())
            taken.insert(mine);
        if (theirs != "-" && !theirs.empty())
            taken.insert(theirs);
        EXPECT_TRUE(mine.empty() || mine != theirs) << mine;
        if (!mine.empty()) {
            EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
        }
        if (theirs != "-") {
            EXPECT_EQ(other.say("finish"), "0");
        }
    }
    EXPECT_THAT(taken, ::testing::ElementsAre("C:\\Hot\\In\\a.pdf", "C:\\Hot\\In\\b.pdf", "C:\\Hot\\In\\c.pdf",
                                              "C:\\Hot\\In\\d.pdf"));
    EXPECT_THAT(tree("C:\\Hot\\Processed"), ::testing::ElementsAre("a.pdf", "b.pdf", "c.pdf", "d.pdf"));
    EXPECT_THAT(tree("C:\\Hot\\In"), ::testing::IsEmpty());
}

// A file found ready here and taken by the other process since then costs
// no step: the same step hands out the next one.
TEST_F(TwoProcesses, AReadyFileTheOtherTookMeanwhileIsSkippedInTheSameStep) {
    for (const char* f : {"a.pdf", "b.pdf", "c.pdf"})
        wt::writeFile(std::string("C:\\Hot\\In\\") + f, f);
    EXPECT_EQ(next(), "");
    EXPECT_EQ(next(), "") << "all three ready, held by the gate";
    std::vector<std::string> theirs;
    for (int i = 0; i < 8 && theirs.size() < 2; ++i) {
        std::string t = other.say("next");
        if (t != "-" && !t.empty()) {
            theirs.push_back(t);
            if (theirs.size() == 1) {
                EXPECT_EQ(other.say("finish"), "0");
            }
        }
    }
    // It finished a.pdf and holds b.pdf.
    ASSERT_THAT(theirs, ::testing::ElementsAre("C:\\Hot\\In\\a.pdf", "C:\\Hot\\In\\b.pdf"));
    EXPECT_EQ(next(), "C:\\Hot\\In\\c.pdf");
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
    EXPECT_EQ(other.say("finish"), "0");
    EXPECT_THAT(tree("C:\\Hot\\Processed"), ::testing::ElementsAre("a.pdf", "b.pdf", "c.pdf"));
}

// With the cached list, the file the other took is processable here no more:
// the list is scanned again and a new arrival goes while the other works.
TEST_F(TwoProcesses, AFileTheOtherTookDoesNotKeepTheCachedListFromNewArrivals) {
    w.mFlags = ZNTWatchFolder::Cach;
    wt::writeFile("C:\\Hot\\In\\a.pdf", "a");
    EXPECT_EQ(next(), "");
    EXPECT_EQ(next(), "") << "ready, held by the gate";
    std::string theirs;
    for (int i = 0; i < 4 && (theirs == "-" || theirs.empty()); ++i)
        theirs = other.say("next");
    ASSERT_EQ(theirs, "C:\\Hot\\In\\a.pdf");
    wt::writeFile("C:\\Hot\\In\\b.pdf", "b");
    ASSERT_EQ(nextWithin(6), "C:\\Hot\\In\\b.pdf") << "while the other holds a.pdf";
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
    EXPECT_EQ(other.say("finish"), "0");
    EXPECT_THAT(tree("C:\\Hot\\Processed"), ::testing::ElementsAre("a.pdf", "b.pdf"));
}

TEST_F(TwoProcesses, AHeldSemaphoreSurvivesTheMarkerCheckAndAKilledOnesFileIsTakenOnce) {
    wt::writeFile("C:\\Hot\\In\\a.pdf", "a");
    std::string theirs;
    for (int i = 0; i < 6 && (theirs.empty() || theirs == "-"); ++i)
        theirs = other.say("next");
    ASSERT_EQ(theirs, "C:\\Hot\\In\\a.pdf");
    // This process holds the file itself, sharing delete: the other's
    // semaphore is still never taken for a stale one.
    HANDLE mine = CreateFileA("C:\\Hot\\In\\a.pdf.!_$", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(mine, INVALID_HANDLE_VALUE);
    EXPECT_EQ(nextWithin(4), "");
    CloseHandle(mine);
    EXPECT_TRUE(wt::exists("C:\\Hot\\In\\a.pdf.!_$"));

    other.kill(); // its semaphore stays behind, stale once seen unchanged for the stale age
    ASSERT_TRUE(wt::exists("C:\\Hot\\In\\a.pdf.!_$"));
    EXPECT_EQ(nextWithin(8, 150), "C:\\Hot\\In\\a.pdf");
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
    EXPECT_THAT(tree("C:\\Hot\\Processed"), ::testing::ElementsAre("a.pdf"));
    EXPECT_EQ(nextWithin(3), "");
}

// A host on another machine: the share marks of its semaphores are its
// client's own, which nobody here sees, so its semaphore opens here as a dead
// host's would. What keeps it live is that it changes: at each idle step,
// and in the long waits of the file operations, during which the host does
// nothing else. Once nothing changes it for the stale age, its file is
// taken here, once.
class TwoMachines : public wt::HotFolder {
protected:
    wt::Helper other{WATCH_PROCESS,
                     {"C:\\Hot\\In", "C:\\Hot\\Result", "C:\\Hot\\Processed", "C:\\Hot\\Error"},
                     "ready",
                     {"files.other-machine=1"}};
};

TEST_F(TwoMachines, ALiveHoldersFileIsNeverTakenAndADeadOnesIsTakenOnce) {
    wt::writeFile("C:\\Hot\\In\\a.pdf", "a");
    std::string theirs;
    for (int i = 0; i < 6 && (theirs.empty() || theirs == "-"); ++i)
        theirs = other.say("next");
    ASSERT_EQ(theirs, "C:\\Hot\\In\\a.pdf");
    HANDLE opened = CreateFileA("C:\\Hot\\In\\a.pdf.!_$", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(opened, INVALID_HANDLE_VALUE) << "its share marks are not seen here";
    CloseHandle(opened);

    // Two minutes of its idle steps, then two of nothing but its waits.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(next(150), "") << "after " << 15 * i << " s of idle steps";
        EXPECT_EQ(other.say("idle 15"), "idle");
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(next(200), "") << "after " << 20 * i << " s of waits";
        EXPECT_EQ(other.say("wait"), "waited");
    }
    EXPECT_TRUE(wt::exists("C:\\Hot\\In\\a.pdf.!_$"));
    EXPECT_THAT(tree("C:\\Hot\\Processed"), ::testing::IsEmpty());

    other.kill(); // its semaphore stays behind and changes no more
    EXPECT_EQ(next(150), "") << "not yet seen unchanged for the stale age";
    EXPECT_EQ(nextWithin(8, 150), "C:\\Hot\\In\\a.pdf");
    EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
    EXPECT_THAT(tree("C:\\Hot\\Processed"), ::testing::ElementsAre("a.pdf"));
    EXPECT_EQ(nextWithin(3), "");
}

// A host killed after it moved its file out but before its semaphore was
// closed leaves a semaphore of nothing: the next scan removes it, unless a
// live process holds it or it is not a marker.
class OrphanedSemaphores : public wt::HotFolder {};

TEST_F(OrphanedSemaphores, TheNextScanRemovesAStaleOneAndKeepsAHeldOne) {
    for (int32_t mode : {int32_t(ZNTWatchFolder::File), int32_t(ZNTWatchFolder::JobBag)}) {
        SCOPED_TRACE(mode);
        w.mProcessingMode = mode;
        w.mFlags = mode == ZNTWatchFolder::JobBag ? uint32_t(ZNTWatchFolder::JAndF) : 0u;
        wt::writeFile("C:\\Hot\\In\\gone.pdf.!_$", std::string(ZNTSemaphoreMarker));
        wt::writeFile("C:\\Hot\\In\\other.pdf.!_$", "not a marker");
        wt::writeFile("C:\\Hot\\In\\a.pdf", "a");
        wt::Helper holder({"--semaphore", "C:\\Hot\\In\\moving.pdf.!_$"}); // its file is already moved out
        EXPECT_EQ(nextWithin(4), "C:\\Hot\\In\\a.pdf");
        EXPECT_THAT(wt::listing("C:\\Hot\\In"), ::testing::ElementsAre("a.pdf", "a.pdf.!_$", "gone.pdf.!_$",
                                                                          "moving.pdf.!_$", "other.pdf.!_$"))
            << "none seen unchanged for the stale age yet";
        EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
        holder.kill(); // now it is stale too
        EXPECT_EQ(nextWithin(3, 10 * kSemaphoreStaleSeconds), "");
        EXPECT_THAT(wt::listing("C:\\Hot\\In"), ::testing::ElementsAre("other.pdf.!_$"));
        std::filesystem::remove(wt::linuxPath("C:\\Hot\\In\\other.pdf.!_$"));
        std::filesystem::remove_all(wt::linuxPath("C:\\Hot\\Processed\\a.pdf"));
    }
}

} // namespace
