// Wrap, fit and ellipsis of labels, measured in characters.
#include "Control/ControlClipLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two pixels a character: a width of 1 fits nothing.
struct DoubleWidth : Strings::StringWidthCallBack {
    int getWidth(const std::wstring& text) override { return 2 * static_cast<int>(text.size()); }
};

struct WrapCase {
    const char* what;
    std::wstring text;
    int width;
    std::vector<std::wstring> lines;
};

TEST(ClipLines, WrapBreaksAtBreakCharactersAndSplitsOverWideTokens) {
    // A break character stays in the text and is a piece of its own. In "a/b.c-d" at width 3,
    // "a/b" fills the first line, so the point opens the second, ".c-" fills that and "d" is left.
    const WrapCase cases[] = {
        {"width 0 keeps one line", L"aaaa bbbb cccc", 0, {L"aaaa bbbb cccc"}},
        {"blanks stay at the line end", L"aaaa bbbb cccc ", 5, {L"aaaa ", L"bbbb ", L"cccc "}},
        {"an over-wide token after a break is split by characters", L"ab cdefghij", 4, {L"ab ", L"cdef", L"ghij"}},
        {"a line feed ends its line", L"ab\ncd", 10, {L"ab\n", L"cd"}},
        {"every break character breaks", L"a/b.c-d", 3, {L"a/b", L".c-", L"d"}},
    };
    Strings::CharacterCountWidth chars;
    for (const WrapCase& c : cases)
        EXPECT_EQ(Control::wrapText(c.text, c.width, chars), c.lines) << c.what;
}

TEST(ClipLines, AWrapWhoseFirstCharacterDoesNotFitEmitsTheLineAndEnds) {
    DoubleWidth wide;
    // At two pixels a character not even one fits into width 1, so splitting by characters could
    // never advance. The wrap gives out "ab" and stops, dropping the rest.
    EXPECT_EQ(Control::wrapText(L"ab cd", 1, wide), (std::vector<std::wstring>{L"ab"}));
}

struct FitCase {
    const char* what;
    std::wstring text;
    int width;
    uint32_t limit;
    std::wstring shown;
    std::wstring tooltip;
};

TEST(ClipLines, FitCutsToTheLineLimitWithPointsAndTheWholeTextAsTooltip) {
    // An empty tooltip means that nothing was cut. In the first case the text wraps to three
    // lines, of which two are allowed, so the last three characters of "bbbb " become points,
    // giving "bb...".
    const FitCase cases[] = {
        {"three lines at limit 2", L"aaaa bbbb cccc", 5, 2, L"aaaa \nbb...", L"aaaa \nbbbb \ncccc "},
        {"one line at limit 2", L"abc", 10, 2, L"abc \n", L""},
        {"width 0", L"aaaa bbbb", 0, 2, L"aaaa bbbb \n", L""},
        {"one word too wide at limit 1", L"abcdefgh", 4, 1, L"a...", L"abcd\nefgh\n"},
    };
    Strings::CharacterCountWidth chars;
    for (const FitCase& c : cases) {
        const Control::CFitResult fit = Control::fitText(c.text, c.width, c.limit, chars);
        EXPECT_EQ(fit.shown, c.shown) << c.what;
        EXPECT_EQ(fit.tooltip, c.tooltip) << c.what;
    }
}

TEST(ClipLines, EllipsisReplacesOnlyCharactersOfTheLastLine) {
    // At most three characters are replaced and the first of the last line stays, so "ab" gives
    // "a." only. After a final line feed the last line is empty and nothing changes.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"a", L"a"}, {L"ab", L"a."}, {L"abcde", L"ab..."}, {L"abcdef\nxy", L"abcdef\nx."}, {L"abc\n", L"abc\n"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Control::ellipsise(in), out) << std::string(in.begin(), in.end());
}

TEST(ClipLines, NormalisingTurnsControlCharactersIntoSingleBlanks) {
    EXPECT_EQ(Control::normaliseText(L"a\t\tb\r\n c  d"), L"a b c d");
}

} // namespace
