#include <gtest/gtest.h>

#include <string>

#include "BatchProtocol.h"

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
