// Text utilities, bounded and checked formatting, file types and constants.
#include <gmock/gmock.h>

#include "ZNTConstants.h"
#include "ZNTFileType.h"
#include "ZNTFormat.h"
#include "ZNTString.h"
#include "ZntFixture.h"

namespace {

using ::testing::ElementsAre;

// Built on zt::Test, so the tests begin with reset preferences and end with the application log
// closed and loaded modules freed.
class ZntText : public zt::Test {};

// ToLong skips leading blanks, takes an optional sign and stops at the first character that is no
// digit: "  -17 x" gives -17. Text without digits gives 0.
TEST_F(ZntText, NumberConversions) {
    struct Row {
        const char* text;
        int32_t value;
    } rows[] = {
        {"42abc", 42},          {"abc", 0},          {"  -17 x", -17},        {"+5", 5},
        {"", 0},                {"2147483647", INT32_MAX}, {"2147483648", INT32_MAX}, // clamped as a 32-bit atol
        {"-99999999999", INT32_MIN}, {"\t12", 12},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(ZNTString::ToLong(r.text), r.value);
    }
    // INT32_MIN is written as a subtraction because the literal 2147483648 does not fit a 32-bit
    // int and would get a wider type.
    EXPECT_EQ(ZNTString::FromLong(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(ZNTString::FromLong(0), "0");
    EXPECT_EQ(ZNTString::Concat("Id ", int32_t(-3)), "Id -3");
}

TEST_F(ZntText, JoiningAndComparing) {
    // A zero character gives an empty string, not a string of length one that holds a zero byte.
    EXPECT_EQ(ZNTString::FromChar('\0'), "");
    EXPECT_EQ(ZNTString::FromChar('x'), "x");
    EXPECT_EQ(ZNTString::Concat(std::string(), "x"), "x");
    EXPECT_EQ(ZNTString::Concat("a", std::string("b")), "ab");
    std::string t = "ab";
    // Comparing addresses shows that Append changes the caller's string in place and returns that
    // same string, so calls can be chained.
    EXPECT_EQ(&ZNTString::Append(t, 'c'), &t);
    EXPECT_EQ(t, "abc");
    EXPECT_TRUE(ZNTString::IsEqualNoCase("abc", "ABC"));
    EXPECT_FALSE(ZNTString::IsEqualNoCase("abc", "abcd"));
    EXPECT_TRUE(ZNTString::IsEqualNoCase("", ""));
    // Bytes above 127 are folded as unsigned values, never as negative ones.
    EXPECT_TRUE(ZNTString::IsEqualNoCase("\xE4x", "\xE4X"));
    // 0xE4 and 0xC4 differ by 0x20, just as 'a' and 'A' do, yet they stay different: folding stops
    // at the ASCII letters.
    EXPECT_FALSE(ZNTString::IsEqualNoCase("\xE4", "\xC4"));
    EXPECT_EQ(ZNTString::ZeroPrefix("7"), "07");
}

TEST_F(ZntText, ReplaceFirstReplacesOnlyTheFirst) {
    std::string t = "Log <Date> <Date>.html";
    ZNTString::ReplaceFirst(t, "<Date>", "2024-03-15");
    EXPECT_EQ(t, "Log 2024-03-15 <Date>.html");
    // A pattern that does not occur leaves the text as it was.
    ZNTString::ReplaceFirst(t, "<Time>", "x");
    EXPECT_EQ(t, "Log 2024-03-15 <Date>.html");
}

TEST_F(ZntText, ConsumePrefixTakesOnlyAWholeLeadingPrefix) {
    // rest is the caller's string after the call: the prefix is cut off on success, and the whole
    // text stays on a refusal. An empty prefix counts as taken, even from an empty text. Case
    // matters, so "Restart" is refused.
    struct Case {
        const char* text;
        const char* prefix;
        bool taken;
        const char* rest;
    } cases[] = {
        {"restart12;restart_end", "restart", true, "12;restart_end"},
        {"restart", "restart", true, ""},
        {"restar", "restart", false, "restar"},
        {"xrestart", "restart", false, "xrestart"},
        {"Restart", "restart", false, "Restart"},
        {"", "", true, ""},
        {"abc", "", true, "abc"},
    };
    for (const Case& c : cases) {
        // ConsumePrefix shortens its argument, so it works on a copy and the row stays intact for
        // the failure messages.
        std::string text = c.text;
        EXPECT_EQ(ZNTString::ConsumePrefix(text, c.prefix), c.taken) << c.text << " / " << c.prefix;
        EXPECT_EQ(text, c.rest) << c.text << " / " << c.prefix;
    }
}

TEST_F(ZntText, ToHTMLEscapesAndKeepsAccentedLetters) {
    // The input is a std::string because one row holds a zero byte, which would end a C string.
    // Tab, bell, backspace and zero are dropped; a carriage return becomes <BR> while a line feed
    // stays. Literals are split after some hex escapes because a following letter such as b or c
    // would be read as another hex digit.
    struct Row {
        std::string in, out;
    } rows[] = {
        {"a<b & c>d", "a&lt;b &amp; c&gt;d"},
        {"one\rtwo\nthree", "one<BR>two\nthree"},
        {std::string("t\ta\x07" "b\x08" "c") + '\0' + "d", "tabcd"},
        {"M\xFCller \xE4\xF6 \xC9" "cole Pe\xF1" "a", "M&#252;ller &#228;&#246; &#201;cole Pe&#241;a"},
        {"\x80", "&#8364;"}, // the euro sign of Windows-1252
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.out);
        std::string t = r.in;
        ZNTString::ToHTML(t);
        EXPECT_EQ(t, r.out);
    }
}

TEST_F(ZntText, ToHTMLReadsUtf8AsCharacters) {
    // Code page 65001 is UTF-8, so C3 BC is one character, U+00FC, written as &#252;, and E2 82 AC
    // is U+20AC, written as &#8364;. The byte FF cannot occur in UTF-8.
    winsi::configure(winsi::Config().set("codepage", "65001"));
    std::string t = "M\xC3\xBCller \xE2\x82\xAC a\xC3\xA4\xFF" "b";
    ZNTString::ToHTML(t);
    EXPECT_EQ(t, "M&#252;ller &#8364; a&#228;b"); // a byte that is no character is dropped
}

TEST_F(ZntText, FormattingIsBounded) {
    std::string big(2000, 'x');
    // The 2000 characters are cut to 1023 without any error.
    EXPECT_EQ(ZNTFormat("%s", big.c_str()).size(), 1023u);
    EXPECT_EQ(ZNTFormat("%d-%s", 5, "a"), "5-a");
    // With UTF-8 a cut never leaves half a character.
    winsi::configure(winsi::Config().set("codepage", "65001"));
    // 600 letters of two bytes make 1200 bytes. The limit of 1023 falls inside the 512th letter,
    // so the cut moves back to 1022 bytes, which is 511 whole letters.
    std::string umlauts;
    for (int i = 0; i < 600; ++i)
        umlauts += "\xC3\xA4";
    std::string cut = ZNTFormat("%s", umlauts.c_str());
    EXPECT_EQ(cut.size(), 1022u);
    std::string text = umlauts;
    // ZNTCutText shortens its argument in place: 255 would split the 128th letter, so 127 letters
    // or 254 bytes remain.
    ZNTCutText(text, 255);
    EXPECT_EQ(text.size(), 254u);
}

TEST_F(ZntText, CheckedFormatFillsMatchingTexts) {
    // A std::string may be passed straight to %s. %5.1f pads 42.0 to five characters, hence the
    // blank after the bracket, and %% gives one percent sign.
    EXPECT_EQ(ZNTFormatChecked("File %s: %d of %ld (%5.1f%%)", std::string("a.pdf"), 3, int32_t(7), 42.0),
              "File a.pdf: 3 of 7 ( 42.0%)");
    // The cast comes before the shift, since shifting a 32-bit int by 40 is undefined.
    EXPECT_EQ(ZNTFormatChecked("%lld bytes", int64_t(1) << 40), "1099511627776 bytes");
    // The value lies above INT32_MAX; read as signed it would print as -294967296.
    EXPECT_EQ(ZNTFormatChecked("%u", uint32_t(4000000000u)), "4000000000");
    EXPECT_EQ(ZNTFormatChecked("no values"), "no values");
}

TEST_F(ZntText, CheckedFormatRefusesMismatchesAndShowsTheTextUnfilled) {
    // run makes one mismatched call and passes on the flag that the call sets; shown is the format
    // text, which comes back with its placeholders unfilled.
    struct Row {
        const char* name;
        std::function<std::string(bool&)> run;
        std::string shown;
    } rows[] = {
        {"string for %d", [](bool& m) { return ZNTFormatChecked(m, "Job %d", std::string("x")); }, "Job %d"},
        {"number for %s", [](bool& m) { return ZNTFormatChecked(m, "File %s", 5); }, "File %s"},
        {"too few values", [](bool& m) { return ZNTFormatChecked(m, "%s and %s", "a"); }, "%s and %s"},
        {"too many values", [](bool& m) { return ZNTFormatChecked(m, "%s", "a", "b"); }, "%s"},
        {"%n", [](bool& m) { return ZNTFormatChecked(m, "a%n", 1); }, "a%n"},
        {"a star width", [](bool& m) { return ZNTFormatChecked(m, "%*d", 3, 4); }, "%*d"},
        {"64 bits for %d", [](bool& m) { return ZNTFormatChecked(m, "%d", int64_t(1)); }, "%d"},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Drops the boxes of the row before, so that the count of one below belongs to this row.
        winsi::ui::clear();
        winsi::ui::expectMessageBox(IDOK, "ZNTFormatChecked");
        // Starts as true so that false afterwards proves the call wrote the flag.
        bool matched = true;
        EXPECT_EQ(r.run(matched), r.shown);
        EXPECT_FALSE(matched);
        ASSERT_EQ(zt::messageBoxes().size(), 1u);
        EXPECT_EQ(zt::messageBoxes()[0].type, unsigned(MB_ICONHAND | MB_TASKMODAL));
    }
}

TEST_F(ZntText, FileTypesCompareByExtensionOnly) {
    // Long and short spellings of an extension count as equal, and case is ignored. The type code
    // plays no part: "PDF" with a code equals "pdf" with 0.
    struct Row {
        ZNTFileType a, b;
        bool equal;
    } rows[] = {
        {ZNTFileType("TIFF", 0), ZNTFileType("tif", 0), true},
        {ZNTFileType("JPEG", 0), ZNTFileType("jpe", 0), true},
        {ZNTFileType("HTML", 0), ZNTFileType("htm", 0), true},
        {ZNTFileType("PDF", ZNTFourCC("PDF ")), ZNTFileType("pdf", 0), true},
        {ZNTFileType("\xC4" "X", 0), ZNTFileType("\xE4" "X", 0), false}, // only A to Z fold
        {ZNTFileType(), ZNTFileType("", 7), true},
        {ZNTFileTypeAll, ZNTFileType("pdf", 0), false},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(std::string(r.a.GetExtension()) + " / " + r.b.GetExtension());
        EXPECT_EQ(r.a == r.b, r.equal);
    }
    EXPECT_STREQ(ZNTFileTypeSHTML.GetExtension(), "SHT");
    // The first character sits in the highest byte: 50 44 46 20 are the ASCII codes of "PDF" and a
    // blank.
    EXPECT_EQ(ZNTFileTypePDF.GetTypeCode(), 0x50444620u);
    EXPECT_EQ(ZNTFileType().GetTypeCode(), 0x3F3F3F3Fu);
    ZNTFileType t("abc", 1);
    // Assigning an object to itself must leave its extension intact.
    t = t;
    EXPECT_STREQ(t.GetExtension(), "abc");
}

TEST_F(ZntText, FileTypeListsHoldNoTwoEqualTypes) {
    // ZNTFileTypeAll is no wildcard here: an empty list does not contain it.
    EXPECT_FALSE(ZNTFileTypeList().Contains(ZNTFileTypeAll));
    EXPECT_EQ((ZNTFileTypeJPEG + ZNTFileTypeJPE).Count(), 1u);
    // 27 constants are added and 24 stay, because a type equal to one already in the list is
    // skipped.
    ZNTFileTypeList all = ZNTFileTypePDF + ZNTFileTypeTXT + ZNTFileTypeTEXT + ZNTFileTypeEPS + ZNTFileTypePS +
                          ZNTFileTypeTIF + ZNTFileTypeTIFF + ZNTFileTypeJPG + ZNTFileTypeJPEG + ZNTFileTypeJPE +
                          ZNTFileTypeGIF + ZNTFileTypePNG + ZNTFileTypeBMP + ZNTFileTypeRLE + ZNTFileTypeDIB +
                          ZNTFileTypePCX + ZNTFileTypePRN + ZNTFileTypeHTM + ZNTFileTypeHTML + ZNTFileTypeSHTML +
                          ZNTFileTypeXPS + ZNTFileTypeJPF + ZNTFileTypeJPX + ZNTFileTypeJP2 + ZNTFileTypeJ2K +
                          ZNTFileTypeJ2C + ZNTFileTypeJPC;
    ASSERT_EQ(all.Count(), 24u);
    // JPEG is the ninth type added but stands at index 7, so one type before it was skipped. The
    // list keeps the order of adding, and JPE, which follows, is dropped as equal.
    EXPECT_STREQ(all[7].GetExtension(), "JPE");
    EXPECT_EQ(all[7].GetTypeCode(), ZNTFourCC("JPEG"));
    ZNTFileTypeList copy = all;
    // Clearing the copy must not empty the list it was made from.
    copy.Clear();
    EXPECT_EQ(all.Count(), 24u);
    EXPECT_TRUE(ZNTFileTypeList(ZNTFileTypeAll).AddUnique(ZNTFileTypeAll).Count() == 1);
}

TEST_F(ZntText, SharedConstants) {
    EXPECT_EQ(ZNTSemaphoreMarker.size(), 35u);
    // The cast is needed because a signed char holding A1 is negative and would not equal 0xA1.
    EXPECT_EQ(static_cast<unsigned char>(ZNTSemaphoreMarker.front()), 0xA1);
    EXPECT_EQ(static_cast<unsigned char>(ZNTSemaphoreMarker.back()), 0xA1);
    EXPECT_EQ(ZNTLogCellHeadSpan(), "<TD COLSPAN=10 BGCOLOR=\"#FFCC66\">");
}

} // namespace
