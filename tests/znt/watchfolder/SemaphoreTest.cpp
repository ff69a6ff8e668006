// Semaphore files: the name rule, the hidden 35-byte file, the stale-marker
// check, and semaphores between processes.
#include <gmock/gmock.h>

#include "WatchFixture.h"
#include "ZNTConstants.h"
#include "ZNTSemaphore.h"

namespace {

class Semaphores : public wt::Test {
protected:
    void SetUp() override { wt::makeFolder("C:\\In"); }
};

TEST_F(Semaphores, LockMakesAHiddenMarkerFileBesideTheEntryUntilReleased) {
    wt::writeFile("C:\\In\\Report.pdf", "%PDF-1.4");
    ZNTFileSpec entry("C:\\In\\Report.pdf");
    ASSERT_EQ(ZNTWatchFolder::Lock(entry), 0);
    EXPECT_EQ(wt::readFile("C:\\In\\Report.pdf.!_$"), std::string(ZNTSemaphoreMarker));
    EXPECT_EQ(wt::readFile("C:\\In\\Report.pdf.!_$").size(), 35u);
    EXPECT_EQ(static_cast<unsigned char>(wt::readFile("C:\\In\\Report.pdf.!_$").front()), 0xA1);
    DWORD a = GetFileAttributesA("C:\\In\\Report.pdf.!_$");
    ASSERT_NE(a, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(a & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(ZNTWatchFolder::IsLockedByThisProcess(entry));

    // A second lock on the same entry fails with 80 and keeps the first.
    EXPECT_EQ(ZNTWatchFolder::Lock(entry), 80);
    EXPECT_TRUE(wt::exists("C:\\In\\Report.pdf.!_$"));
    // A fresh object asks like readiness does: held here counts as held.
    ZNTSemaphore probe(entry);
    EXPECT_EQ(LockedByOthers(probe), 183);

    EXPECT_EQ(ZNTWatchFolder::ReleaseSemaphores(), 0);
    EXPECT_FALSE(wt::exists("C:\\In\\Report.pdf.!_$"));
    EXPECT_FALSE(ZNTWatchFolder::IsLockedByThisProcess(entry));
    EXPECT_EQ(ZNTWatchFolder::Lock(entry), 0) << "a new map after the release";
}

TEST_F(Semaphores, NamesAreShortenedToAtMost31Characters) {
    std::string forty(36, 'n');
    forty += ".pdf";
    std::string name = ZNTSemaphore::SemaphoreName(forty);
    EXPECT_EQ(name.size(), 31u);
    EXPECT_EQ(name.substr(name.size() - 4), ".!_$");
    EXPECT_EQ(ZNTSemaphore::SemaphoreName("a.pdf"), "a.pdf.!_$");
    // Two long names that shorten alike share one semaphore.
    EXPECT_EQ(ZNTSemaphore::SemaphoreName(std::string(40, 'x') + "1.pdf"),
              ZNTSemaphore::SemaphoreName(std::string(40, 'x') + "2.pdf"));
}

// Aged for the stale age on the virtual clock: a semaphore that opens is
// stale once seen unchanged that long.
void waitStaleAge() { winsi::advance(uint64_t(kSemaphoreStaleSeconds) * 1000); }

// Moves a file's modification time on, as a live holder's refresh does.
void touch(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME written;
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
    uint64_t t = ((uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime) + 10000000ull;
    FILETIME later{DWORD(t), DWORD(t >> 32)};
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &later));
    CloseHandle(h);
}

// A file that opens may be held by a host on another machine, whose share
// marks are not seen here: at first sight it is held; seen unchanged for the
// stale age, it is stale if it is the marker or the start of it (an owner
// killed while writing it), and someone else's file otherwise.
TEST_F(Semaphores, TheMarkerCheckRemovesStaleFilesOnly) {
    std::string marker(ZNTSemaphoreMarker);
    std::string upper = marker;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    std::string withZero = marker;
    withZero[10] = '\0';
    struct Case {
        const char* what;
        std::string content;
        ZNTErr answer;
    } cases[] = {
        {"the marker", marker, 0},
        {"the marker in capitals", upper, 0},
        {"the marker with more behind", marker + "tail", 0},
        {"other text", "someone else's file content here!!!", 183},
        {"cut short", marker.substr(0, 34), 0},
        {"half the marker", marker.substr(0, 17), 0},
        {"empty", "", 0},
        {"a zero byte inside", withZero, 183},
        {"the start of the marker, then other text", marker.substr(0, 10) + "other", 183},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wt::writeFile("C:\\In\\a.pdf.!_$", c.content);
        ZNTSemaphore s(ZNTFileSpec("C:\\In\\a.pdf"));
        EXPECT_EQ(LockedByOthers(s), 183) << "at first sight";
        winsi::advance(uint64_t(kSemaphoreStaleSeconds) * 1000 - 1);
        EXPECT_EQ(LockedByOthers(s), 183) << "a moment before the stale age";
        winsi::advance(1);
        EXPECT_EQ(LockedByOthers(s), c.answer);
        EXPECT_EQ(wt::exists("C:\\In\\a.pdf.!_$"), c.answer != 0);
        DeleteFileA("C:\\In\\a.pdf.!_$");
    }
    ZNTSemaphore none(ZNTFileSpec("C:\\In\\missing.pdf"));
    EXPECT_EQ(LockedByOthers(none), 0);
}

// What counts is how long it was seen unchanged here, never its time against
// this machine's clock: an hour-old time seen for the first time is live, and
// every change (a holder's refresh, a new file at the name) starts again.
TEST_F(Semaphores, AnOpenableSemaphoreIsStaleOnlyOnceSeenUnchangedForTheStaleAge) {
    const std::string marker(ZNTSemaphoreMarker);
    const char* path = "C:\\In\\a.pdf.!_$";
    wt::writeFile(path, marker);
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME old{0, 0x01D00000}; // a time long past
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &old));
    CloseHandle(h);
    ZNTSemaphore s(ZNTFileSpec("C:\\In\\a.pdf"));
    EXPECT_EQ(LockedByOthers(s), 183) << "first seen now";
    for (int refresh = 0; refresh < 4; ++refresh) {
        winsi::advance(50000);
        EXPECT_EQ(LockedByOthers(s), 183) << "refresh " << refresh;
        touch(path);
    }
    winsi::advance(50000);
    EXPECT_EQ(LockedByOthers(s), 183) << "50 s since the last change";
    // Replaced by another file of the same time but other length: a change.
    wt::writeFile(path, marker + "x");
    winsi::advance(30000);
    EXPECT_EQ(LockedByOthers(s), 183) << "the change is seen: counted from here";
    winsi::advance(uint64_t(kSemaphoreStaleSeconds) * 1000 - 1);
    EXPECT_EQ(LockedByOthers(s), 183);
    winsi::advance(1);
    EXPECT_EQ(LockedByOthers(s), 0);
    EXPECT_FALSE(wt::exists(path));

    // Held by a live process of this machine it stays held, however long.
    wt::writeFile("C:\\In\\b.pdf.!_$", "");
    wt::Helper other({"--hold", "w", "-", "C:\\In\\b.pdf.!_$"});
    ASSERT_TRUE(other.started());
    ZNTSemaphore held(ZNTFileSpec("C:\\In\\b.pdf"));
    EXPECT_EQ(LockedByOthers(held), 183);
    winsi::advance(3600000);
    EXPECT_EQ(LockedByOthers(held), 183);
    EXPECT_TRUE(wt::exists("C:\\In\\b.pdf.!_$"));
}

// A holder's refresh moves its semaphore's time on, also twice within the
// resolution of a file server's times, and only its own open semaphores.
TEST_F(Semaphores, TheRefreshMovesTheTimeOfEveryHeldSemaphoreOn) {
    auto written = [](const char* path) {
        HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        BY_HANDLE_FILE_INFORMATION d{};
        EXPECT_TRUE(GetFileInformationByHandle(h, &d));
        CloseHandle(h);
        return (uint64_t(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime;
    };
    ASSERT_EQ(ZNTWatchFolder::Lock(ZNTFileSpec("C:\\In\\a.pdf")), 0);
    ZNTSemaphore bag(ZNTFileSpec("C:\\In\\b.pdf"));
    ASSERT_EQ(bag.Create(), 0);
    const uint64_t a0 = written("C:\\In\\a.pdf.!_$"), b0 = written("C:\\In\\b.pdf.!_$");
    winsi::advance(uint64_t(kSemaphoreRefreshSeconds) * 1000);
    ZNTWatchFolder::RefreshSemaphores();
    const uint64_t a1 = written("C:\\In\\a.pdf.!_$"), b1 = written("C:\\In\\b.pdf.!_$");
    EXPECT_GT(a1, a0);
    EXPECT_GT(b1, b0);
    ZNTWatchFolder::RefreshSemaphores(); // too soon: nothing
    EXPECT_EQ(written("C:\\In\\a.pdf.!_$"), a1);
    bag.Refresh(); // at once again: still a time it has not had
    EXPECT_GT(written("C:\\In\\b.pdf.!_$"), b1);
    EXPECT_EQ(wt::readFile("C:\\In\\a.pdf.!_$"), std::string(ZNTSemaphoreMarker)) << "the content stays";
    bag.Close();
    EXPECT_FALSE(wt::exists("C:\\In\\b.pdf.!_$"));
    winsi::advance(uint64_t(kSemaphoreRefreshSeconds) * 1000);
    ZNTWatchFolder::RefreshSemaphores(); // a closed one is refreshed no more
    EXPECT_FALSE(wt::exists("C:\\In\\b.pdf.!_$"));
}

// Where a dead host's record says it held a semaphore, the file is its own
// also when it died writing the marker; someone else's is never removed.
TEST_F(Semaphores, AnAbandonedSemaphoreGoesWithTheStartOfItsMarkerButNeverAnothersFile) {
    const std::string marker(ZNTSemaphoreMarker);
    struct Case {
        const char* what;
        std::string content;
        bool removed;
    } cases[] = {
        {"the marker", marker, true},
        {"half the marker", marker.substr(0, 17), true},
        {"nothing written yet", "", true},
        {"other text", "someone else's file content here!!!", false},
        {"the start of the marker, then other text", marker.substr(0, 10) + "other", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wt::writeFile("C:\\In\\a.pdf.!_$", c.content);
        ZNTSemaphore s(ZNTFileSpec("C:\\In\\a.pdf"));
        EXPECT_FALSE(RemoveAbandoned(s)) << "not seen unchanged for the stale age yet";
        waitStaleAge();
        EXPECT_EQ(RemoveAbandoned(s), c.removed);
        EXPECT_EQ(wt::exists("C:\\In\\a.pdf.!_$"), !c.removed);
        DeleteFileA("C:\\In\\a.pdf.!_$");
    }
    // Held by a live process, or by this one: kept.
    {
        wt::Helper other({"--semaphore", "C:\\In\\a.pdf.!_$"});
        ASSERT_TRUE(other.started());
        ZNTSemaphore s(ZNTFileSpec("C:\\In\\a.pdf"));
        EXPECT_FALSE(RemoveAbandoned(s));
        EXPECT_TRUE(wt::exists("C:\\In\\a.pdf.!_$"));
    }
    ASSERT_EQ(ZNTWatchFolder::Lock(ZNTFileSpec("C:\\In\\b.pdf")), 0);
    ZNTSemaphore mine(ZNTFileSpec("C:\\In\\b.pdf"));
    EXPECT_FALSE(RemoveAbandoned(mine));
    EXPECT_TRUE(wt::exists("C:\\In\\b.pdf.!_$"));
}

TEST_F(Semaphores, AStaleMarkerThatCannotBeDeletedLetsTheLockFailWith80) {
    wt::writeFile("C:\\In\\a.pdf", "x");
    wt::writeFile("C:\\In\\a.pdf.!_$", std::string(ZNTSemaphoreMarker));
    ZNTSemaphore s(ZNTFileSpec("C:\\In\\a.pdf"));
    EXPECT_EQ(LockedByOthers(s), 183);
    waitStaleAge();
    winsi::failNext("DeleteFile", "*a.pdf.!_$", ERROR_ACCESS_DENIED, 1);
    EXPECT_EQ(LockedByOthers(s), 0);
    EXPECT_EQ(ZNTWatchFolder::Lock(ZNTFileSpec("C:\\In\\a.pdf")), 80);
    EXPECT_EQ(wt::readFile("C:\\In\\a.pdf.!_$"), std::string(ZNTSemaphoreMarker)) << "the file that was there stays";
}

TEST_F(Semaphores, AnotherProcessesSemaphoreIsHeldAndAKilledOneIsStale) {
    wt::writeFile("C:\\In\\a.pdf", "x");
    wt::Helper other({"--semaphore", "C:\\In\\a.pdf.!_$"});
    ASSERT_TRUE(other.started());
    ZNTSemaphore s(ZNTFileSpec("C:\\In\\a.pdf"));
    EXPECT_EQ(LockedByOthers(s), 183);
    EXPECT_TRUE(wt::exists("C:\\In\\a.pdf.!_$")) << "a held semaphore is never deleted by the check";
    EXPECT_EQ(ZNTWatchFolder::Lock(ZNTFileSpec("C:\\In\\a.pdf")), 80);

    // Killed while holding: delete-on-close never ran, the marker cleans it.
    other.kill();
    ASSERT_TRUE(wt::exists("C:\\In\\a.pdf.!_$"));
    EXPECT_EQ(LockedByOthers(s), 183) << "as a holder on another machine would look";
    waitStaleAge();
    EXPECT_EQ(LockedByOthers(s), 0);
    EXPECT_FALSE(wt::exists("C:\\In\\a.pdf.!_$"));
    EXPECT_EQ(ZNTWatchFolder::Lock(ZNTFileSpec("C:\\In\\a.pdf")), 0);
}

TEST_F(Semaphores, TheHelperCannotDeleteASemaphoreThisProcessHolds) {
    wt::writeFile("C:\\In\\a.pdf", "x");
    ASSERT_EQ(ZNTWatchFolder::Lock(ZNTFileSpec("C:\\In\\a.pdf")), 0);
    EXPECT_EQ(wt::helperSays({"--delete", "C:\\In\\a.pdf.!_$"}), "32");
    EXPECT_TRUE(wt::exists("C:\\In\\a.pdf.!_$"));
}

// Several host processes on one in folder: whoever holds an entry's
// semaphore, every other process is refused; one killed while holding leaves
// a stale file that the next process's check frees, once it has seen it
// unchanged for the stale age, exactly once.
TEST_F(Semaphores, AcrossProcessesTheHolderAloneHasTheSemaphoreAndAKilledOneIsFreedOnce) {
    const std::string entry = "C:\\In\\a.pdf", sema = "C:\\In\\a.pdf.!_$";
    wt::writeFile(entry, "x");
    auto othersAreRefused = [&] {
        struct Row {
            std::vector<std::string> args;
            const char* says;
        } rows[] = {{{"--try-open", sema}, "32"},   // ERROR_SHARING_VIOLATION
                    {{"--try-create", sema}, "80"}, // ERROR_FILE_EXISTS
                    {{"--delete", sema}, "32"},
                    {{"--move", sema, "C:\\In\\moved"}, "32"}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.args.front());
            EXPECT_EQ(wt::helperSays(row.args), row.says);
        }
        EXPECT_TRUE(wt::exists(sema));
    };
    ASSERT_EQ(ZNTWatchFolder::Lock(ZNTFileSpec(entry)), 0);
    othersAreRefused();
    ZNTWatchFolder::ReleaseSemaphores();
    EXPECT_FALSE(wt::exists(sema));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        wt::Helper holder({"--semaphore", sema});
        ASSERT_TRUE(holder.started());
        othersAreRefused();
        ZNTSemaphore mine{ZNTFileSpec(entry)};
        EXPECT_EQ(LockedByOthers(mine), 183);
        EXPECT_NE(mine.Create(), ZNTNoErr);
        holder.kill();
        ASSERT_TRUE(wt::exists(sema)) << "a kill runs no delete-on-close";
        if (round % 2) {
            // Another process frees it this time: with no holder left it may.
            EXPECT_EQ(wt::helperSays({"--delete", sema}), "0");
        } else {
            EXPECT_EQ(LockedByOthers(mine), 183);
            waitStaleAge();
            EXPECT_EQ(LockedByOthers(mine), 0);
        }
        EXPECT_FALSE(wt::exists(sema));
        EXPECT_EQ(LockedByOthers(mine), 0) << "freed once, nothing left to free";
    }
}

} // namespace
