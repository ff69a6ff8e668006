// Value binders on their own: conversions, bounds, allowed values, the bit
// and file binders, and the 32-bit width of what they write.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "DialogFixture.h"
#include "ZNTString.h"
#include "ZNTVarBinder.h"

namespace {

using zd::DialogTest;

// Blanks, a decimal point and an empty text are refused. A lone sign passes as 0 if the bounds
// allow it: "-" is accepted for -5 to 5 but not for 2 to 1440.
TEST(ZntLongText, AcceptsSignedDigitsWithinTheBoundsSwitchedOn) {
    // hasMin and hasMax switch the bounds on. With both off, min and max are ignored, so
    // "-2147483648" passes although both are 0.
    struct Case {
        const char* text;
        bool hasMin, hasMax;
        LONG min, max;
        bool ok;
    } cases[] = {
        {"2", true, true, 2, 1440, true},      {"1440", true, true, 2, 1440, true},
        {"+30", true, true, 2, 1440, true},    {"1", true, true, 2, 1440, false},
        {"1441", true, true, 2, 1440, false},  {" 30", true, true, 2, 1440, false},
        {"30 ", true, true, 2, 1440, false},   {"3.5", true, true, 2, 1440, false},
        {"", false, false, 0, 0, false},       {"3-", false, false, 0, 0, false},
        {"-", true, true, -5, 5, true},        {"-", true, true, 2, 1440, false},
        {"+", false, false, 0, 0, true},       {"-2147483648", false, false, 0, 0, true},
        {"2147483647", false, false, 0, 0, true},
        // Outside 32 bits: refused, never wrapped into range.
        {"2147483648", false, false, 0, 0, false}, {"99999999999", false, false, 0, 0, false},
        {"4294967298", true, true, 0, 10, false},  {"-2147483649", false, false, 0, 0, false},
        {"12a", false, false, 0, 0, false},
    };
    // 4294967298 is 2^32 + 2 and would wrap to 2, inside 0 to 10, so the range has to be checked
    // before the number is narrowed to 32 bits.
    for (const Case& c : cases)
        EXPECT_EQ(ZNTIsLongText(c.text, c.hasMin, c.hasMax, c.min, c.max), c.ok) << '"' << c.text << '"';
}

TEST(ZntIntBind, StoresOnlyNumbersWithinItsBounds) {
    struct Case {
        const char* text;
        bool stored;
    } cases[] = {{"2", true},    {"1440", true}, {"+30", true}, {"1", false},   {"1441", false},
                 {" 30", false}, {"30 ", false}, {"3.5", false}, {"", false},   {"99999999999", false},
                 {"-", false}};
    for (const Case& c : cases) {
        // None of the texts means 777, so finding it afterwards shows that SetText left the
        // variable alone.
        LONG value = 777;
        ZNTIntBind<LONG> binder(&value);
        binder.SetMin("2");
        binder.SetMax("1440");
        binder.SetText(c.text);
        if (c.stored)
            EXPECT_EQ(value, ZNTString::ToLong(c.text)) << c.text;
        else
            EXPECT_EQ(value, 777) << c.text;
        // IsValid gives the same answer as SetText acted on, since no allowed values are
        // registered here.
        EXPECT_EQ(binder.IsValid(c.text), c.stored) << c.text;
    }
    // A lone minus is 0, stored when 0 is within the bounds.
    LONG value = 9;
    ZNTIntBind<LONG> around(&value);
    around.SetMin("-3");
    around.SetMax("3");
    around.SetText("-");
    EXPECT_EQ(value, 0);
}

TEST(ZntIntBind, AllowedValuesPassValidationButAreNotStored) {
    LONG value = 5;
    ZNTIntBind<LONG> binder(&value);
    // Allowed values are compared without regard to case. They make a text valid, but "none" has
    // no number to store, so the variable keeps 5.
    binder.AddAllowedValue("none");
    EXPECT_TRUE(binder.IsValid("NONE"));
    binder.SetText("none");
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(binder.HasAllowedValues());
}

TEST(ZntIntBind, BoundsExamplesAndTexts) {
    LONG value = -5;
    ZNTIntBind<LONG> binder(&value);
    EXPECT_EQ(binder.GetText(), "-5");
    // The example is the lower bound if there is one, else the upper bound, else 42; the steps
    // below go through all three cases.
    EXPECT_EQ(binder.GetExample(), "42");
    binder.SetMax("1440");
    EXPECT_EQ(binder.GetExample(), "1440");
    // The bound is kept as a number: "2x" is read as 2, and GetMinText gives back "2".
    binder.SetMin("2x");
    EXPECT_EQ(binder.GetMinText(), "2");
    EXPECT_EQ(binder.GetExample(), "2");
    // An empty text takes the bound away again.
    binder.SetMin("");
    EXPECT_EQ(binder.GetMinText(), "");
    EXPECT_EQ(binder.GetClassName(), "ZNTIntBind");
    EXPECT_EQ(binder.GetTypeCode(), 4);
}

// Order goes byte by byte. "Bz" lies between "B" and "D", "Dz" is longer than "D" and so above it,
// and "a" (0x61) comes after "D" (0x44).
TEST(ZntStringBind, BoundsCompareBytewiseAndAllowedValuesIgnoreCase) {
    struct Case {
        const char* text;
        bool stored;
    } cases[] = {{"C", true},  {"B", true},  {"D", true},  {"Bz", true},
                 {"A", false}, {"E", false}, {"a", false}, {"Dz", false}};
    for (const Case& c : cases) {
        std::string value = "unchanged";
        ZNTStringBind binder(&value);
        binder.SetMin("B");
        binder.SetMax("D");
        binder.SetText(c.text);
        EXPECT_EQ(value, c.stored ? std::string(c.text) : "unchanged") << c.text;
    }
    std::string value;
    ZNTStringBind binder(&value);
    binder.AddAllowedValue("auto");
    // "AUTO" sorts below "x" and would fail this bound; matching the allowed value lets it
    // through. It is stored as typed, not in the registered spelling.
    binder.SetMin("x");
    binder.SetText("AUTO");
    EXPECT_EQ(value, "AUTO");
    value = "12abc";
    // The integer form goes through text conversion: "12abc" reads as 12, and SetLong writes the
    // digits as text.
    EXPECT_EQ(binder.GetLong(), 12);
    binder.SetLong(-7);
    EXPECT_EQ(value, "-7");
    EXPECT_EQ(binder.GetExample(), "x");
}

TEST(ZntBitBind, SetsAndClearsOneBitOfA32BitField) {
    DWORD flags = 0;
    ZNTBitBind<DWORD> bit5(&flags, 5);
    // Any value other than 0 sets the bit once: 7 gives 1 << 5, which is 32, and not 7 << 5.
    bit5.SetLong(7);
    EXPECT_EQ(flags, 32u);
    EXPECT_EQ(bit5.GetText(), "1");
    bit5.SetText("0");
    EXPECT_EQ(flags, 0u);
    flags = 0xFFFFFFFFu;
    // Text without a number counts as 0 and clears bit 5, while the other 31 bits stay: FFFFFFFF
    // less 20 hex is FFFFFFDF.
    bit5.SetText("no number");
    EXPECT_EQ(flags, 0xFFFFFFDFu);

    LONG word = 0;
    // Bit 31 is the sign bit of a LONG. Reading it must still give 1, not a negative number.
    ZNTBitBind<LONG> bit31(&word, 31);
    bit31.SetLong(1);
    EXPECT_EQ(static_cast<uint32_t>(word), 0x80000000u);
    EXPECT_EQ(bit31.GetLong(), 1);
    // The caller owns the clone and has to delete it; the variable it points to is not copied.
    std::unique_ptr<ZNTVarBinder> copy(bit31.Clone());
    copy->SetLong(0);
    EXPECT_EQ(word, 0) << "a clone writes into the same variable";
    EXPECT_EQ(copy->GetClassName(), "ZNTVarBinder");
    EXPECT_TRUE(copy->IsValid("anything"));
    EXPECT_EQ(copy->GetExample(), "n.a.");
}

TEST_F(DialogTest, BitNumbersOutsideTheWordAreReportedAndChangeNothing) {
    DWORD flags = 0x12345678;
    zd::expectReport("bit >= 0 && bit < 32");
    // Bits run from 0 to 31, so 32 is the first number outside. Setting then does nothing and
    // reading gives 0.
    ZNTBitBind<DWORD> bad(&flags, 32);
    bad.SetLong(1);
    EXPECT_EQ(flags, 0x12345678u);
    EXPECT_EQ(bad.GetLong(), 0);
}

TEST_F(DialogTest, FileSpecBinderHasNoIntegerForm) {
    ZNTFileSpec folder("C:\\Hot\\In");
    ZNTFileSpecBind binder(&folder);
    EXPECT_EQ(binder.GetText(), "C:\\Hot\\In");
    binder.SetText("");
    EXPECT_EQ(folder.GetPath(), "C:\\Hot\\In") << "an empty text never clears a folder";
    // The trailing backslash is not kept in the path.
    binder.SetText("C:\\Hot\\Out\\");
    EXPECT_EQ(folder.GetPath(), "C:\\Hot\\Out");
    // SetLong and GetLong each show a report, so two boxes are scripted before the calls.
    zd::expectReport("Invalid");
    zd::expectReport("Invalid");
    binder.SetLong(1);
    EXPECT_EQ(binder.GetLong(), 0);
    EXPECT_EQ(folder.GetPath(), "C:\\Hot\\Out");
    EXPECT_EQ(zd::reportCount(), 2u);
}

TEST_F(DialogTest, TypeNamesComeFromTheLanguageLibrary) {
    // The library has to be published first, since the type names are read from its resources.
    zd::useFerrowLibrary("en");
    LONG n = 0;
    std::string s;
    ZNTIntBind<LONG> number(&n);
    ZNTStringBind text(&s);
    EXPECT_EQ(number.GetTypeName(), "Integer");
    EXPECT_EQ(text.GetTypeName(), "Text");
}

} // namespace
