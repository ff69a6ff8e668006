/*
 * Table-driven checks of matchPattern, the matcher for file search patterns, and searchOrderLess,
 * the order of a listing. The first test pins the DOS wildcard rules pair by pair, the second runs
 * patterns with many stars against long names, and the third sorts a small list. The tests touch
 * no file and share no state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "files_match.h"

using winsi::files::matchPattern;

namespace {

TEST(SearchPattern, DosRules) {
    struct Case {
        const wchar_t* pattern;
        const wchar_t* name;
        bool match;
    } cases[] = {
        {L"*", L"anything.at.all", true},
        {L"*", L".", true},
        {L"*.*", L"noext", true},
        {L"*.*", L"a.b.c", true},
        {L"*.*", L"..", true},
        {L"*.*", L".profile", true},
        {L"*.pdf", L"A.PDF", true},
        {L"*.pdf", L"a.b.pdf", true},
        {L"*.pdf", L"a.pdfx", false},
        {L"*.pdf", L".", false},
        {L"*.htm", L"x.html", false},
        {L"abc.*", L"abc", true},
        {L"abc.*", L"abc.pdf", true},
        {L"abc.*", L"abc.x.y", true},
        {L"abc.*", L"abcd", false},
        {L"J*.*", L"Jfoo", true},
        {L"J*.*", L"jobs.txt", true},
        {L"J*.*", L"xJ", false},
        {L"*.", L"noext", true},
        {L"*.", L"has.ext", false},
        {L"a?", L"a", true},
        {L"a?", L"ab", true},
        {L"a?", L"abc", false},
        {L"a??.txt", L"a.txt", true},
        {L"a??.txt", L"abc.txt", true},
        {L"a??.txt", L"abcd.txt", false},
        {L"a?c", L"ac", false},
        {L"a?c", L"abc", true},
        {L"report", L"REPORT", true},
        {L"report", L"report2", false},
        {L"\u00e4*", L"\u00c4rger", true},
    };
    // Streaming both strings names the failing row; each wide character is cut to one byte, which
    // is enough for these names.
    for (const auto& c : cases)
        EXPECT_EQ(matchPattern(c.pattern, c.name), c.match)
            << std::string(c.pattern, c.pattern + wcslen(c.pattern)) << " vs "
            << std::string(c.name, c.name + wcslen(c.name));
}

TEST(SearchPattern, ManyStarsAgainstALongNameAnswerAtOnce) {
    // A backtracking matcher needs minutes for these; the answers must not change.
    const std::wstring pattern = L"*a*a*a*a*a*a*a*a*a*a*b.pdf";
    // With only the letter a in the name, every placement of the stars fails at the b, the worst
    // case for backtracking.
    const std::wstring longName(250, L'a');
    EXPECT_FALSE(matchPattern(pattern, longName));
    EXPECT_FALSE(matchPattern(pattern, longName + L".pdf"));
    EXPECT_TRUE(matchPattern(pattern, longName + L"b.pdf"));
    // The name has no dot, yet the closing *.* must match, as it does for noext above.
    EXPECT_TRUE(matchPattern(L"*?*?*?*?*?*?*?*?*.*", longName));
    EXPECT_FALSE(matchPattern(L"*a*a*a*a*a*a*a*a*a*a*a*a*.x", std::wstring(200, L'a') + L".y"));
}

// b before B1 shows that case is ignored, and A before a that code order breaks the tie. _x comes
// last, so letters compare as capitals: _ is 0x5F, above C (0x43) but below c (0x63).
TEST(SearchPattern, ListingOrderIgnoresCaseThenBytes) {
    std::vector<std::wstring> names{L"b", L"A", L"a", L"C.txt", L"_x", L"B1"};
    std::sort(names.begin(), names.end(), winsi::files::searchOrderLess);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"A", L"a", L"b", L"B1", L"C.txt", L"_x"}));
}

} // namespace
