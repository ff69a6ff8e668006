// The key encoding of option-set names and the store key of a handler.
#include "CommandStore.h"

#include <gtest/gtest.h>

namespace {

using Tessel::CommandStore;

// encodeKey rewrites its argument, so the name is taken by value and the changed copy returned.
// The 0 means there are no stored sets to compare with.
std::string encoded(std::string name) {
    CommandStore::encodeKey(name, 0);
    return name;
}

TEST(SetNameKeys, EncodingCopiesLettersAndDigitsExceptX) {
    // A space is byte 0x20 and becomes X20. The capital X is escaped too, as X58, because it marks
    // an escape.
    EXPECT_EQ(encoded("My Set 1"), "MyX20SetX201");
    EXPECT_EQ(encoded("X"), "X58");
    EXPECT_EQ(encoded("x-Y_z"), "xX2dYX5fz");
    EXPECT_EQ(encoded("\xE4"), "Xe4");
    EXPECT_EQ(encoded(""), "");
}

TEST(SetNameKeys, EveryByteValueRoundTrips) {
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += char(c);
    // NUL comes last with text behind it, so a key cut off at the NUL would show.
    all += std::string(1, '\0') + "end";
    std::string key = all;
    EXPECT_FALSE(CommandStore::encodeKey(key, 0));
    EXPECT_EQ(CommandStore::decodeKey(key), all);
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        const std::string one(1, char(c));
        std::string k = one;
        CommandStore::encodeKey(k, 0);
        EXPECT_EQ(CommandStore::decodeKey(k), one);
    }
}

TEST(SetNameKeys, DecodingTable) {
    struct Row {
        const char* key;
        const char* name;
    };
    // An X with two characters that are not both hex digits gives an underscore; an X with fewer
    // than two behind it is dropped. So XX41 takes X4 as a bad pair, and the 1 remains.
    const Row rows[] = {
        {"X2D", "-"},    {"X2d", "-"},  {"XZZ", "_"},         {"XZ1", "_"},   {"abcX", "abc"},
        {"abcX2", "abc2"}, {"X1", "1"}, {"X41X", "A"},         {"X41Xf", "Af"}, {"plain", "plain"},
        {"XX41", "_1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        EXPECT_EQ(CommandStore::decodeKey(r.key), r.name);
    }
}

TEST(SetNameKeys, DefaultIsItsOwnKeyAndCountsAsTaken) {
    std::string name = "default";
    EXPECT_TRUE(CommandStore::encodeKey(name, 0));
    EXPECT_EQ(name, "default");
    EXPECT_EQ(CommandStore::decodeKey("default"), "default");
}

// Other characters are dropped, not escaped, so a store key cannot be turned back into the handler
// name.
TEST(SetNameKeys, StoreKeyKeepsOnlyLettersAndDigits) {
    EXPECT_EQ(CommandStore::storeKeyOf("Set_Document-Info 2"), "SetDocumentInfo2");
    EXPECT_EQ(CommandStore::storeKeyOf("RotatePages"), "RotatePages");
}

} // namespace
