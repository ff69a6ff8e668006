/*
 * Checks conversion between the ANSI code page, UTF-8 and UTF-16, the lookup from encoding ids to
 * code pages, and a comparison that ignores ASCII case. The round-trip and unmappable-character
 * tests reset winsi with a chosen code page before converting, because the ANSI result depends on
 * it.
 */
#include <gtest/gtest.h>

#include <winsi/standin.h>

#include "Error/Assertion.h"
#include "StringUtility/Encoding.h"
#include "standin_sandbox.h"

using namespace StringUtility;

namespace {

// The texts are std::string so that a row can hold a NUL byte; that row passes the length 3, as a
// plain literal would end at the NUL.
struct Conversion {
    const char* codePage;
    std::string ansi;
    std::string utf8;
};

class AnsiAndUtf8 : public ::testing::TestWithParam<Conversion> {};

TEST_P(AnsiAndUtf8, RoundTrip) {
    testsupport::resetStandIn(winsi::Config().set("codepage", GetParam().codePage));
    EXPECT_EQ(convertToUTF8(GetParam().ansi), GetParam().utf8);
    EXPECT_EQ(convertFromUTF8(GetParam().utf8), GetParam().ansi);
}

INSTANTIATE_TEST_SUITE_P(Table, AnsiAndUtf8,
                         ::testing::Values(Conversion{"1252", "", ""},
                                           Conversion{"1252", "plain ASCII", "plain ASCII"},
                                           Conversion{"1252", "Gr\xFC\xDF \xE9t\xE9 \x80",
                                                      "Gr\xC3\xBC\xC3\x9F \xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
                                           Conversion{"1252", std::string("a\0b", 3), std::string("a\0b", 3)},
                                           // A UTF-8 system code page converts without composition flags.
                                           Conversion{"65001", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}));

// The three bytes of one unmappable character give a single question mark. The second literal is
// split because the hex escape would otherwise take the b as another digit.
TEST(Encoding, UnmappableBecomesDefaultCharacterAndInvalidUtf8IsNoError) {
    testsupport::resetStandIn(winsi::Config().set("codepage", "1252"));
    // U+4E2D is not in Windows-1252.
    EXPECT_EQ(convertFromUTF8("x\xE4\xB8\xADy"), "x?y");
    // An ill-formed byte becomes U+FFFD, which 1252 lacks as well.
    EXPECT_EQ(convertFromUTF8("a\xFF"
                              "b"),
              "a?b");
    EXPECT_EQ(convertToUTF8(convertFromUTF8("\xE2\x82\xAC")), "\xE2\x82\xAC");
}

TEST(Encoding, UnknownEncodingIdsFail) {
    // Id 2 lies between the accepted ids 1 and 11, so a mere range check would not do.
    for (int id : {2, 17, -1}) {
        try {
            Detail::findEncoding(id);
            FAIL() << id;
        } catch (TEncodingError& e) {
            EXPECT_EQ(e.getData().message().getText(true),
                      "Error in OS call 'findEncoding()': unknown encoding");
            // The offending id appears in the full text, which getText(false) returns.
            EXPECT_NE(e.getData().message().getText(false).find("eenc: \"" + std::to_string(id) + "\""),
                      std::string::npos);
        }
    }
    EXPECT_EQ(Detail::findEncoding(0), 0u);
    EXPECT_EQ(Detail::findEncoding(1), 65001u);
    EXPECT_EQ(Detail::findEncoding(11), 932u);
    EXPECT_EQ(Detail::findEncoding(16), 862u);
}

TEST(Encoding, EmptyTextsNeedNoConversion) {
    // Even an encoding whose code page could not convert leaves them empty.
    EXPECT_TRUE(Detail::convertToUTF16_("", 16).empty());
    EXPECT_TRUE(Detail::convertFromUTF16_(L"", 16).empty());
    // Byte E9 is read with encoding 0 and written with encoding 1, which is UTF-8, giving C3 A9.
    EXPECT_EQ(Detail::convertFromUTF16_(Detail::convertToUTF16_("\xE9", 0), 1), "\xC3\xA9");
}

TEST(CompareNoCase, OnlyAsciiLettersFold) {
    EXPECT_EQ(compareNoCase("DICT", "dict"), 0);
    EXPECT_EQ(compareNoCase("", ""), 0);
    EXPECT_NE(compareNoCase("abc", "abcd"), 0);
    // The result is exactly -1, 0 or 1, and a text that is a prefix of the other sorts first.
    EXPECT_EQ(compareNoCase("abc", "abcd"), -1);
    EXPECT_EQ(compareNoCase("abd", "ABC"), 1);
    // Bytes above 127 do not fold, and compare as unsigned.
    EXPECT_NE(compareNoCase("\xE9", "\xC9"), 0);
    // As a signed char E9 would be negative and sort before the letter a.
    EXPECT_EQ(compareNoCase("\xE9", "a"), 1);
    // These two differ by 0x20, as upper and lower case letters do, so folding by that bit alone
    // would make them equal.
    EXPECT_EQ(compareNoCase("[", "{"), -1);
}

} // namespace
