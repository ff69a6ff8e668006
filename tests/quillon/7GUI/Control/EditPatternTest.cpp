// The typed fields' patterns and selection arithmetic, without a display.
#include "Control/ControlEditText.h"
#include "Control/ControlOther.h"

#include "Error/ErrorExc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct PatternCase {
    std::wstring text;
    bool signedInt;
    bool unsignedInt;
    bool decimal;
};

TEST(EditPattern, DefaultPatternsAcceptWhatTheirValueTypeCanHold) {
    const Control::CPattern signedInt(Control::defaultPattern<int>());
    const Control::CPattern unsignedInt(Control::defaultPattern<unsigned short>());
    const Control::CPattern decimal(Control::defaultPattern<double>());
    // The empty text passes all three patterns, so a field can be cleared. A plus is allowed even
    // for unsigned values, and the decimal pattern takes a comma or a point, but only one of them.
    const PatternCase cases[] = {
        {L"12a", false, false, false}, {L"-1", true, false, true},   {L"+5", true, true, true},
        {L"5-", false, false, false},  {L"3,5", false, false, true}, {L"3.5", false, false, true},
        {L"3.5.1", false, false, false}, {L"", true, true, true},     {L"007", true, true, true},
    };
    for (const PatternCase& c : cases) {
        const std::string t(c.text.begin(), c.text.end());
        EXPECT_EQ(signedInt.accepts(c.text), c.signedInt) << t;
        EXPECT_EQ(unsignedInt.accepts(c.text), c.unsignedInt) << t;
        EXPECT_EQ(decimal.accepts(c.text), c.decimal) << t;
    }
    EXPECT_TRUE(Control::defaultPattern<std::wstring>().empty());
    // The pattern depends on the sign of the type and not on its size, so it does not check the
    // range of a number.
    EXPECT_EQ(Control::defaultPattern<int64_t>(), Control::defaultPattern<char>());
    EXPECT_EQ(Control::defaultPattern<uint64_t>(), Control::defaultPattern<unsigned char>());
}

TEST(EditPattern, AWholeMatchIsRequired) {
    const Control::CPattern abc(L"[a-c]+");
    // The two refused texts both contain "abc", which a search would find but a whole match does
    // not accept.
    EXPECT_TRUE(abc.accepts(L"abca"));
    EXPECT_FALSE(abc.accepts(L"abcd"));
    EXPECT_FALSE(abc.accepts(L"xabc"));
}

TEST(EditPattern, AnInvalidPatternFailsAtConstruction) {
    // The bracket is never closed. The failure comes from the constructor, not from the first text
    // that is checked.
    EXPECT_THROW(Control::CPattern(L"[0-9"), Error::TExcErrorAssert);
}

TEST(EditPattern, SelectAllOnFocusCountsOneMoreForMultiLineFields) {
    EXPECT_EQ(Control::selectAllEnd(L"abc", false), 3);
    EXPECT_EQ(Control::selectAllEnd(L"abc", true), 4);
    // The text has 7 characters, yet 10 is expected: with two line breaks the end lies further out
    // than the single extra place of "abc".
    EXPECT_EQ(Control::selectAllEnd(L"a\r\nb\r\nc", true), 10);
}

TEST(EditPattern, StyleBitsMapToTheToolkitsTextStyles) {
    EXPECT_EQ(Control::textStyleOf(0x0001), long(wxTE_READONLY));
    EXPECT_EQ(Control::textStyleOf(0x0004 | 0x0008), long(wxTE_PASSWORD | wxTE_MULTILINE));
    EXPECT_EQ(Control::textStyleOf(0x0080), long(wxHSCROLL));
    // As an int16_t this bit is the sign, so the style is negative, and the mapping still has to
    // recognise it. The next style, 0x0040, adds nothing.
    EXPECT_EQ(Control::textStyleOf(int16_t(0x8000)), long(wxTE_CENTRE));
    EXPECT_EQ(Control::textStyleOf(0x0040), 0L);
}

TEST(EditPattern, TheDropDownZoneOfABitmapButton) {
    Control::CDropDownZone zone;
    // A default zone is empty, so not even the last pixel belongs to it. Mode 2 covers the button
    // from x = 0 on.
    EXPECT_FALSE(zone.contains(99, 100));
    zone.mode = 2;
    EXPECT_TRUE(zone.contains(0, 100));
    zone = Control::CDropDownZone{1, 10, 4, 2};
    // 100 - 5 - 4 - 2 - 1 = 88
    EXPECT_FALSE(zone.contains(87, 100));
    EXPECT_TRUE(zone.contains(88, 100));
}

} // namespace
