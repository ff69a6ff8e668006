/*
 * Runs the global memory calls (alloc, lock, unlock, realloc, free) and the memory status queries
 * against expected results and last-error codes. Blocks are reached through handles, and locking a
 * handle yields the address, so tests lock before touching bytes and lock again after a
 * reallocation. The last error is often preset, because several calls report more through it than
 * through their return value. Some tests compare the list of live blocks, so they need earlier
 * blocks to have been freed. Status tests inject values first and then query them.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <winsi/standin.h>

#include <cstring>

TEST(CoreGlobalMemory, FixedBlockIsAHandleWhoseLockYieldsTheAddress) {
    HGLOBAL h = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 524);
    ASSERT_TRUE(h);
    // The top byte marks the kind of handle: 0x03FF1234 >> 24 is 0x03.
    EXPECT_EQ(HandleToUlong(h) >> 24, 0x03u) << "a table handle, not an address";
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    // Index 523 is the last of 524 bytes, so zeroing must reach the end of the block.
    EXPECT_EQ(p[523], 0);
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u) << "fixed blocks keep no lock count";
    // GlobalUnlock returns FALSE both on failure and when nothing stays locked. Only a last error
    // changed from 99 to 0 tells the two apart.
    SetLastError(99);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_EQ(GlobalSize(h), 524u);
    EXPECT_EQ(GlobalFree(h), HGLOBAL(NULL));
}

TEST(CoreGlobalMemory, MovableBlockCountsLocksAndReportsUnlockTransitions) {
    HGLOBAL h = GlobalAlloc(GHND, 8);
    ASSERT_TRUE(h);
    ASSERT_NE(GlobalLock(h), nullptr);
    ASSERT_NE(GlobalLock(h), nullptr);
    // The count goes 2 to 1 (TRUE), 1 to 0 (FALSE with error 0), and a third unlock at 0 is the
    // real error.
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
    EXPECT_TRUE(GlobalUnlock(h));
    SetLastError(99);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), 0u) << "reaching lock count 0 is not a failure";
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
    EXPECT_EQ(GlobalFree(h), HGLOBAL(NULL));
}

TEST(CoreGlobalMemory, ZeroSizedBlocks) {
    HGLOBAL movable = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_TRUE(movable);
    SetLastError(0);
    // A movable block of size 0 has a handle but no storage, so it counts as discarded and cannot
    // be locked.
    EXPECT_EQ(GlobalLock(movable), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DISCARDED));
    EXPECT_EQ(GlobalFlags(movable) & GMEM_DISCARDED, UINT(GMEM_DISCARDED));
    EXPECT_EQ(GlobalSize(movable), 0u);
    // Growing a discarded block brings it back.
    ASSERT_EQ(GlobalReAlloc(movable, 4, GMEM_MOVEABLE | GMEM_ZEROINIT), movable);
    auto* p = static_cast<unsigned char*>(GlobalLock(movable));
    ASSERT_NE(p, nullptr);
    // The OR is 0 only if all four bytes are 0.
    EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0);
    GlobalUnlock(movable);
    EXPECT_EQ(GlobalFree(movable), HGLOBAL(NULL));

    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_TRUE(fixed);
    // A fixed block of size 0 still has an address, unlike the movable one.
    EXPECT_NE(GlobalLock(fixed), nullptr);
    EXPECT_EQ(GlobalFree(fixed), HGLOBAL(NULL));
}

TEST(CoreGlobalMemory, ReAllocKeepsTheHandleAndTheBytesAndMovesTheStorage) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_TRUE(h);
    auto* p = static_cast<char*>(GlobalLock(h));
    std::memcpy(p, "abcd", 4);
    GlobalUnlock(h);
    ASSERT_EQ(GlobalReAlloc(h, 1000, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    // The storage may have moved, so the address in p is stale and the handle must be locked
    // again.
    auto* q = static_cast<char*>(GlobalLock(h));
    EXPECT_EQ(std::memcmp(q, "abcd", 4), 0);
    // Zeroing applies to the added bytes 4 to 999; the first four keep their content.
    EXPECT_EQ(q[999], 0);
    EXPECT_EQ(GlobalSize(h), 1000u);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), HGLOBAL(NULL));
}

TEST(CoreGlobalMemory, FailedGrowthLeavesTheBlockAllocatedAndUnchanged) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_TRUE(h);
    // This lock stays held through both failed reallocations and the free.
    auto* p = static_cast<char*>(GlobalLock(h));
    std::memcpy(p, "wxyz", 4);
    // Locked and not allowed to move: cannot grow in place.
    SetLastError(0);
    EXPECT_EQ(GlobalReAlloc(h, 64, 0), HGLOBAL(NULL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    // Too big for the process the system was written for.
    EXPECT_EQ(GlobalReAlloc(h, SIZE_T(0x80000000u), GMEM_MOVEABLE), HGLOBAL(NULL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(GlobalSize(h), 4u);
    EXPECT_EQ(std::memcmp(GlobalLock(h), "wxyz", 4), 0);
    EXPECT_EQ(GlobalFree(h), HGLOBAL(NULL)) << "a locked block can still be freed";
    EXPECT_TRUE(winsi::liveGlobalBlocks().empty());
}

TEST(CoreGlobalMemory, InvalidHandlesAndFlags) {
    // The top byte is that of a real handle, so the refusal must come from looking the handle up,
    // not from its form.
    HGLOBAL bogus(0x03FF1234u);
    SetLastError(0);
    EXPECT_EQ(GlobalLock(bogus), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalFlags(bogus), UINT(GMEM_INVALID_HANDLE));
    EXPECT_EQ(GlobalHandle(&bogus), HGLOBAL(NULL));
    // GlobalFree returns NULL on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(bogus), bogus);
    SetLastError(0);
    EXPECT_EQ(GlobalAlloc(0x8000, 4), HGLOBAL(NULL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // The flags are valid here, so the size of 1 TiB alone causes the error, and it is a different
    // one.
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, SIZE_T(1) << 40), HGLOBAL(NULL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
}

TEST(CoreGlobalMemory, LiveBlocksAreListedUntilFreed) {
    HGLOBAL a = GlobalAlloc(GMEM_FIXED, 3);
    HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, 5);
    auto live = winsi::liveGlobalBlocks();
    // The list follows the order of allocation, and a count of 2 needs every earlier block to be
    // gone.
    ASSERT_EQ(live.size(), 2u);
    EXPECT_NE(live[0].find("fixed block of 3 bytes"), std::string::npos) << live[0];
    EXPECT_NE(live[1].find("movable block of 5 bytes"), std::string::npos) << live[1];
    GlobalFree(a);
    GlobalFree(b);
    EXPECT_TRUE(winsi::liveGlobalBlocks().empty());
}

TEST(CoreMemoryStatus, InjectedValuesAreAnsweredInBothForms) {
    winsi::MemoryStatus s;
    s.totalPhys = 8ULL << 30;
    s.availPhys = 2ULL << 30;
    s.totalPageFile = 0xFFFFFFFF0ULL; // beyond 32 bits: no clamp on this build
    s.availPageFile = 0x10ULL;
    winsi::setMemoryStatus(s);
    MEMORYSTATUSEX ex{};
    ex.dwLength = sizeof ex;
    ASSERT_TRUE(GlobalMemoryStatusEx(&ex));
    // (8 - 2) of 8 GiB in use is 75 percent.
    EXPECT_EQ(ex.dwMemoryLoad, 75u);
    EXPECT_EQ(ex.ullTotalPageFile, 0xFFFFFFFF0ULL);
    EXPECT_EQ(ex.ullAvailPageFile, 0x10ULL);
    EXPECT_EQ(ex.ullTotalVirtual, 0x80000000ULL);
    MEMORYSTATUS old{};
    GlobalMemoryStatus(&old);
    // The older call fills in dwLength itself, while the Ex form requires the caller to set it and
    // refuses a wrong size.
    EXPECT_EQ(old.dwLength, sizeof old);
    EXPECT_EQ(old.dwTotalPageFile, SIZE_T(0xFFFFFFFF0ULL));
    ex.dwLength = 12;
    SetLastError(0);
    EXPECT_FALSE(GlobalMemoryStatusEx(&ex));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// Multiplying the used bytes by 100 would overflow 64 bits in the second case. The third has 1
// byte in use and expects 1, so a tiny load is not rounded down to 0. A total of 0 must not be
// divided by.
TEST(CoreMemoryStatus, MemoryLoadIsComputedWithoutOverflow) {
    struct Case {
        uint64_t total, avail;
        DWORD load;
    } cases[] = {
        {8ULL << 30, 2ULL << 30, 75},
        {0x8000000000000000ULL, 0x4000000000000000ULL, 50},
        {0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFEULL, 1},
        {100, 200, 0}, // more available than exists
        {100, 100, 0},
        {0, 0, 0},
    };
    for (const auto& c : cases) {
        winsi::MemoryStatus s;
        s.totalPhys = c.total;
        s.availPhys = c.avail;
        winsi::setMemoryStatus(s);
        MEMORYSTATUSEX ex{};
        ex.dwLength = sizeof ex;
        ASSERT_TRUE(GlobalMemoryStatusEx(&ex));
        EXPECT_EQ(ex.dwMemoryLoad, c.load) << c.total << " " << c.avail;
    }
}

// Nothing is injected here, so only relations between the values can be checked, and values
// injected by earlier tests must no longer be in force.
TEST(CoreMemoryStatus, MachineValuesAreConsistent) {
    MEMORYSTATUSEX ex{};
    ex.dwLength = sizeof ex;
    ASSERT_TRUE(GlobalMemoryStatusEx(&ex));
    EXPECT_GT(ex.ullTotalPhys, 0u);
    EXPECT_LE(ex.ullAvailPhys, ex.ullTotalPhys);
    EXPECT_LE(ex.ullAvailPageFile, ex.ullTotalPageFile);
    EXPECT_LE(ex.ullAvailVirtual, ex.ullTotalVirtual);
    EXPECT_LE(ex.dwMemoryLoad, 100u);
}
