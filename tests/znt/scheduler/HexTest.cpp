// Hex fields: upper-case digits only, integers least significant byte first.
#include <gtest/gtest.h>

#include <cstring>

#include "ZNTHex.h"

namespace {

TEST(ZntHex, DecodesOneByteOrRefusesIt) {
    struct Row {
        const char* text;
        bool ok;
        int value; // the byte afterwards (it starts as 0x55)
    } rows[] = {
        {"7F", true, 0x7F}, {"FF", true, 0xFF}, {"00", true, 0},   {"1G", false, 0x55},
        {"ff", false, 0x55}, {"0a", false, 0x55}, {"F", false, 0x55}, {"", false, 0x55},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // A refused text must leave this value alone. "1G" shows that a good first digit isn't
        // stored when the second is bad.
        unsigned char b = 0x55;
        EXPECT_EQ(ZNTDeserializeHex(r.text, &b, 1), r.ok);
        EXPECT_EQ(b, r.value);
    }
}

TEST(ZntHex, BytesBeforeABadPairStayWrittenAndShortTextWritesNothing) {
    unsigned char b[3] = {0x11, 0x22, 0x33};
    // AB and CD are written before the lower-case e stops the third pair, so b[2] keeps 0x33.
    EXPECT_FALSE(ZNTDeserializeHex("ABCDeF", b, 3));
    EXPECT_EQ(b[0], 0xAB);
    EXPECT_EQ(b[1], 0xCD);
    EXPECT_EQ(b[2], 0x33);
    unsigned char c[3] = {0x11, 0x22, 0x33};
    // Three bytes need six digits and there are five. The length is checked before decoding, so
    // not even AB is written.
    EXPECT_FALSE(ZNTDeserializeHex("ABCDE", c, 3));
    EXPECT_EQ(c[0], 0x11);
}

TEST(ZntHex, IntegersAndFlagsRoundTripAndConsumeOnlyOnSuccess) {
    struct Row {
        int32_t value;
        const char* text;
    } rows[] = {{2, "02000000"}, {1440, "A0050000"}, {-1, "FFFFFFFF"}, {0x7FFFFFFF, "FFFFFF7F"}, {INT32_MIN, "00000080"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // Starts non-empty to show that the serializer appends.
        std::string out = "x";
        ZNTSerializeHexInt(r.value, out);
        EXPECT_EQ(out, std::string("x") + r.text);
        std::string in = std::string(r.text) + "rest";
        int32_t back = 0;
        ASSERT_TRUE(ZNTConsumeHexInt(in, back));
        EXPECT_EQ(back, r.value);
        EXPECT_EQ(in, "rest");
    }
    std::string flags;
    ZNTSerializeHexFlag(true, flags);
    ZNTSerializeHexFlag(false, flags);
    EXPECT_EQ(flags, "0100");
    std::string in = "02zz";
    bool f = false;
    ASSERT_TRUE(ZNTConsumeHexFlag(in, f));
    EXPECT_TRUE(f); // any byte but 0 is set
    // The first call took "02"; "zz" is no hex pair, so it is refused and stays in the text.
    EXPECT_FALSE(ZNTConsumeHexFlag(in, f));
    EXPECT_EQ(in, "zz");
}

TEST(ZntHex, ACountedTextTakesItsLengthOrWhatThereIsAndRefusesABadLength) {
    std::string out;
    ZNTSerializeCountedText("Job A", out);
    EXPECT_EQ(out, "05000000Job A");
    // The last two rows fail differently: a negative length is consumed along with its eight
    // digits, while an incomplete one leaves the text whole. In both the old value survives.
    struct Row {
        const char* text;
        bool ok;
        const char* value; // afterwards (it starts as "old")
        const char* rest;
    } rows[] = {
        {"05000000Job Arest", true, "Job A", "rest"},
        {"00000000rest", true, "", "rest"},
        {"09000000short", true, "short", ""}, // past the end: what there is
        {"FFFFFFFFabc", false, "old", "abc"}, // negative
        {"0500", false, "old", "0500"},       // no whole length
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        std::string in = r.text, value = "old";
        EXPECT_EQ(ZNTConsumeCountedText(in, value), r.ok);
        EXPECT_EQ(value, r.value);
        EXPECT_EQ(in, r.rest);
    }
}

} // namespace
