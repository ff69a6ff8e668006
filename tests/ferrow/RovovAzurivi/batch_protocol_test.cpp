#include <gtest/gtest.h>

#include <string>

#include "BatchProtocol.h"
#include "BatchSlave.h"

#include <winsi/standin.h>

using namespace BatchProtocol;

TEST(BatchProtocolText, SlotReadStopsAtNulOrSlotEnd) {
    char slot[kNarrowNameSlot];
    std::memset(slot, 'x', sizeof slot); // a full 32-byte name need not end in NUL
    EXPECT_EQ(slotLength(slot, sizeof slot), sizeof slot);
    slot[5] = 0;
    EXPECT_EQ(slotLength(slot, sizeof slot), 5u);
}

TEST(BatchProtocolText, CopyCutsToSlotAndZeroesTheRest) {
    char slot[kTextSlot];
    std::memset(slot, 'y', sizeof slot);
    copyToSlot(slot, sizeof slot, "abc");
    EXPECT_STREQ(slot, "abc");
    for (size_t i = 3; i < sizeof slot; ++i)
        ASSERT_EQ(slot[i], 0) << "stale byte at " << i;

    const std::string longText(400, 'z');
    copyToSlot(slot, sizeof slot, longText.c_str());
    EXPECT_EQ(std::string(slot), longText.substr(0, kTextSlot - 1));
    EXPECT_EQ(slot[kTextSlot - 1], 0);

    copyToSlot(slot, sizeof slot, nullptr);
    EXPECT_EQ(slotLength(slot, sizeof slot), 0u);
}

TEST(BatchProtocolIdentity, ComparedOverTheWholeRecord) {
    SlaveIdentity a = makeIdentity(BPKindSlave, "VELT_Quillon", "Quillon");
    SlaveIdentity b = makeIdentity(BPKindSlave, "VELT_Quillon", "Quillon");
    EXPECT_EQ(a.size, 524);
    EXPECT_EQ(std::memcmp(&a.kind, "EVLS", 4), 0) << "kind is stored little-endian";
    EXPECT_TRUE(sameIdentity(a, b));
    b.displayName[200] = 1; // a difference behind the terminating NUL still counts
    EXPECT_FALSE(sameIdentity(a, b));
    EXPECT_FALSE(sameIdentity(a, makeIdentity(BPKindMaster, "VELT_Quillon", "Quillon")));
}

// A slave's list grows its block by doubling, so a long list (the host's
// optimizer presets) costs a few moves of the whole and not one per name;
// the reader goes by the used size.
TEST(BatchSlaveList, ALongListDoublesItsBlockAndKeepsEveryName) {
    GlobalBlock block{};
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(BatchSlave::appendName(block, kWideNameSlot, "Preset " + std::to_string(i),
                                           BatchSlave::keepList));
    EXPECT_EQ(block.used, 1000 * int32_t(kWideNameSlot));
    EXPECT_EQ(GlobalSize(block.handle), 1024u * kWideNameSlot);
    // The room left takes 24 more names with no new block: a reallocation
    // that would fail is never asked for.
    winsi::failNext("GlobalReAlloc", "", ERROR_NOT_ENOUGH_MEMORY, 1000);
    for (int i = 1000; i < 1024; ++i)
        ASSERT_TRUE(
            BatchSlave::appendName(block, kWideNameSlot, "Preset " + std::to_string(i), BatchSlave::keepList))
            << i;
    EXPECT_FALSE(BatchSlave::appendName(block, kWideNameSlot, "Preset 1024", BatchSlave::keepList));
    winsi::clearFaults();
    ASSERT_EQ(block.used, 1024 * int32_t(kWideNameSlot)) << "a failed growth keeps the list";
    const char* base = static_cast<const char*>(GlobalLock(block.handle));
    ASSERT_NE(base, nullptr);
    for (int i : {0, 511, 1023})
        EXPECT_EQ(BatchSlave::slotText(base + size_t(i) * kWideNameSlot, kWideNameSlot),
                  "Preset " + std::to_string(i));
    GlobalUnlock(block.handle);
    GlobalBlock::Free(block);

    // A code list grows alike; a freeing slave's failed growth empties it.
    GlobalBlock codes{};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(BatchSlave::appendCode(codes, "PDF", BatchSlave::freeList));
    EXPECT_EQ(codes.used, 20);
    EXPECT_EQ(GlobalSize(codes.handle), 32u);
    winsi::failNext("GlobalReAlloc", "", ERROR_NOT_ENOUGH_MEMORY, 100);
    for (int i = 5; i < 8; ++i)
        ASSERT_TRUE(BatchSlave::appendCode(codes, "TIF", BatchSlave::freeList));
    EXPECT_FALSE(BatchSlave::appendCode(codes, "JPG", BatchSlave::freeList));
    winsi::clearFaults();
    EXPECT_EQ(codes.handle, nullptr);
    EXPECT_EQ(codes.used, 0);
}
