#include <gtest/gtest.h>

#include <windows.h>
#include <winsi/slots.h>
#include <winsi/standin.h>

#include <set>
#include <type_traits>
#include <vector>

// Handle kinds are distinct types: a window handle is not a memory handle.
static_assert(!std::is_convertible_v<HWND, HGLOBAL>);
static_assert(!std::is_convertible_v<int, HANDLE>);
static_assert(std::is_convertible_v<HFONT, HGDIOBJ>);
static_assert(!std::is_convertible_v<HGDIOBJ, HFONT>);
static_assert(std::is_constructible_v<HWND, LPARAM>); // (HWND)lParam, explicitly
static_assert(sizeof(HWND) == 4 && sizeof(HLOCAL) == sizeof(void*));
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(BOOL) == 4 && sizeof(WCHAR) == 4);

TEST(CoreHandles, NullAndInvalidValuesCompareAsOnWindows) {
    HANDLE none = NULL;
    HANDLE alsoNone = nullptr;
    HWND zero = 0;
    EXPECT_FALSE(none);
    EXPECT_EQ(none, alsoNone);
    EXPECT_FALSE(zero);
    EXPECT_EQ(HandleToUlong(INVALID_HANDLE_VALUE), 0xFFFFFFFFu);
    EXPECT_EQ((HANDLE)(LONG_PTR)-1, INVALID_HANDLE_VALUE);
    LPARAM l = (LPARAM)HWND(0x0A000001u);
    EXPECT_EQ((HWND)l, HWND(0x0A000001u));
}

TEST(CoreHandles, StaleHandleFailsWithInvalidHandleEvenAfterItsSlotIsReused) {
    HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_TRUE(first);
    ASSERT_EQ(GlobalFree(first), HGLOBAL(NULL));
    // Churn the table so the slot comes round again.
    std::set<ULONG> seen;
    for (int i = 0; i < 200; ++i) {
        HGLOBAL h = GlobalAlloc(GMEM_FIXED, 1);
        ASSERT_TRUE(h);
        seen.insert(HandleToUlong(h));
        EXPECT_NE(h, first) << "a freed handle value came back at once";
        ASSERT_EQ(GlobalFree(h), HGLOBAL(NULL));
    }
    SetLastError(0);
    EXPECT_EQ(GlobalSize(first), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_EQ(GlobalFree(first), first);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    for (ULONG v : seen) {
        EXPECT_NE(v, 0u);
        EXPECT_NE(v, 0xFFFFFFFFu);
    }
}

TEST(CoreHandles, ValueOfAnotherKindIsRefused) {
    // A value that is not a global-memory handle: wrong kind byte.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_TRUE(h);
    ULONG v = HandleToUlong(h);
    HGLOBAL otherKind((v & 0x00FFFFFFu) | 0x01000000u);
    SetLastError(0);
    EXPECT_EQ(GlobalLock(otherKind), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalFree(h), HGLOBAL(NULL));
}

TEST(CoreHandles, ResetReportsWhatIsStillOpen) {
    HGLOBAL h = GlobalAlloc(GMEM_FIXED, 8);
    ASSERT_TRUE(h);
    HLOCAL l = LocalAlloc(LMEM_FIXED, 3);
    ASSERT_NE(l, nullptr);
    winsi::Config same;
    same.set("clock", "virtual");
    auto leftovers = winsi::resetForTest(same);
    ASSERT_EQ(leftovers.size(), 2u);
    EXPECT_NE(leftovers[0].find("global memory"), std::string::npos) << leftovers[0];
    EXPECT_NE(leftovers[1].find("local memory"), std::string::npos) << leftovers[1];
    // Nothing was reset: both are still usable and must be freed.
    EXPECT_NE(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalFree(h), HGLOBAL(NULL));
    EXPECT_EQ(LocalFree(l), nullptr);
    EXPECT_TRUE(winsi::liveHandles().empty());
}

// The slot table every handle table of the stand-ins shares.
TEST(SlotTable, FreedSlotsComeBackLateOldestFirstAndAFullTableReusesThem) {
    constexpr uint32_t kCapacity = 100;
    winsi::SlotTable<int> t(kCapacity);
    std::vector<winsi::SlotTable<int>::Ref> refs;
    for (int i = 0; i < 80; ++i)
        refs.push_back(*t.add(i));
    for (int i = 0; i < 65; ++i)
        ASSERT_TRUE(t.take(refs[i].index, refs[i].generation));
    EXPECT_FALSE(t.take(refs[0].index, refs[0].generation)) << "freed already";
    // 65 free: more than kReuseAfter, so the oldest freed slot comes back, with a new generation.
    auto again = *t.add(1000);
    EXPECT_EQ(again.index, refs[0].index);
    EXPECT_NE(again.generation, refs[0].generation);
    EXPECT_EQ(t.get(refs[0].index, refs[0].generation), nullptr) << "a stale value";
    EXPECT_EQ(*t.get(again.index, again.generation), 1000);
    // 64 free: a fresh slot while there is room, then the free ones once full.
    EXPECT_EQ(t.add(2000)->index, 80u);
    for (uint32_t i = 81; i < kCapacity; ++i)
        t.add(int(i));
    EXPECT_EQ(t.add(3000)->index, refs[1].index) << "a full table reuses its free slots";
    EXPECT_EQ(t.live(), size_t(kCapacity) - 63);
    while (t.live() < kCapacity)
        ASSERT_TRUE(t.add(0));
    EXPECT_FALSE(t.add(0)) << "full";
}
