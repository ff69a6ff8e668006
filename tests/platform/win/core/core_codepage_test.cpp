#include <gtest/gtest.h>

#include <windows.h>
#include <winsi/standin.h>

#include <functional>
#include <string>

namespace {

std::wstring toWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
    // The explicit length keeps embedded NULs and leaves the terminator out of the count. An empty
    // string gives length 0, which the API refuses, so it too comes back as a failure text.
    int n = MultiByteToWideChar(cp, flags, bytes.data(), int(bytes.size()), nullptr, 0);
    if (n == 0)
        return L"<fail " + std::to_wstring(GetLastError()) + L">";
    std::wstring out(size_t(n), L'\0');
    int m = MultiByteToWideChar(cp, flags, bytes.data(), int(bytes.size()), out.data(), n);
    // The size query and the conversion have to agree; a smaller second count would leave filler
    // at the end of the result.
    EXPECT_EQ(m, n);
    return out;
}

// The optional flag goes to both calls, so the size query may already set it. UTF-8 refuses this
// argument, so it stays null for that page.
std::string toNarrow(UINT cp, const std::wstring& text, DWORD flags = 0, BOOL* used = nullptr) {
    int n = WideCharToMultiByte(cp, flags, text.data(), int(text.size()), nullptr, 0, nullptr, used);
    if (n == 0)
        return "<fail " + std::to_string(GetLastError()) + ">";
    std::string out(size_t(n), '\0');
    int m = WideCharToMultiByte(cp, flags, text.data(), int(text.size()), out.data(), n, nullptr, used);
    EXPECT_EQ(m, n);
    return out;
}

} // namespace

TEST(CoreCodePages, Windows1252IncludingTheUndefinedBytes) {
    std::string all;
    // Starts at 1, so the character for byte b sits at index b - 1, as the checks below use it.
    // NUL has a test of its own.
    for (int b = 1; b < 256; ++b)
        all.push_back(char(b));
    std::wstring wide = toWide(1252, all, MB_PRECOMPOSED);
    ASSERT_EQ(wide.size(), 255u);
    EXPECT_EQ(wide[0x80 - 1], wchar_t(0x20AC));
    // Bytes 0x81 and 0x8D have no character in this page and become the control codes of the same
    // number. Being distinct values, they can be turned back into the same bytes.
    EXPECT_EQ(wide[0x81 - 1], wchar_t(0x81));
    EXPECT_EQ(wide[0x8D - 1], wchar_t(0x8D));
    EXPECT_EQ(wide[0x9F - 1], wchar_t(0x178));
    EXPECT_EQ(wide[0xE4 - 1], wchar_t(0xE4));
    // Every byte comes back unchanged: file formats stay byte-exact.
    EXPECT_EQ(toNarrow(1252, wide, WC_COMPOSITECHECK | WC_DEFAULTCHAR), all);
    EXPECT_EQ(toNarrow(CP_ACP, wide), all);
}

TEST(CoreCodePages, EmbeddedNulIsConvertedLikeAnyCharacter) {
    // Without the length the string would end at the embedded NUL and hold only one character.
    std::string bytes("a\0b", 3);
    std::wstring wide = toWide(CP_ACP, bytes);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[1], L'\0');
}

TEST(CoreCodePages, UnmappableCharactersBecomeTheDefaultCharacter) {
    BOOL used = FALSE;
    // The page has the euro sign, at 0x80, but neither U+4E2D nor U+0416, so exactly those two
    // turn into question marks and the flag is set.
    std::string narrow = toNarrow(1252, L"a\x4E2D\x20AC\x0416z", 0, &used);
    EXPECT_EQ(narrow, "a?\x80?z");
    EXPECT_TRUE(used);
    char buf[8];
    int n = WideCharToMultiByte(1252, 0, L"\x4E2D", 1, buf, 8, "#", &used);
    EXPECT_EQ(std::string(buf, size_t(n)), "#");
    // The default is one character: on a single-byte page, its first byte.
    for (UINT cp : {1252u, 28591u, 20866u}) {
        n = WideCharToMultiByte(cp, 0, L"a\x4E2Dz", 3, buf, 8, "#!", &used);
        EXPECT_EQ(std::string(buf, size_t(n)), "a#z") << cp;
    }
    // No best fit: look-alikes of separators never become separators.
    EXPECT_EQ(toNarrow(1252, L"\x2215\xFF3C\x2024"), "???");
}

TEST(CoreCodePages, CompositeCheckComposesWhatThePageHolds) {
    // Each letter is joined with the mark that follows it before the page is consulted: a with
    // diaeresis is 0xE4, o with acute is 0xF3. Four wide characters become two bytes.
    EXPECT_EQ(toNarrow(1252, L"a\x0308o\x0301", WC_COMPOSITECHECK | WC_DEFAULTCHAR), "\xE4\xF3");
    EXPECT_EQ(toNarrow(1252, L"S\x030C", WC_COMPOSITECHECK), "\x8A");
    // A mark the page cannot compose: default char, dropped, or on its own.
    EXPECT_EQ(toNarrow(1252, L"q\x0308", WC_COMPOSITECHECK | WC_DEFAULTCHAR), "q?");
    EXPECT_EQ(toNarrow(1252, L"q\x0308", WC_COMPOSITECHECK | WC_DISCARDNS), "q");
    EXPECT_EQ(toNarrow(1252, L"q\x0308", WC_COMPOSITECHECK | WC_SEPCHARS), "q?");
    // Without the check the mark is converted on its own.
    EXPECT_EQ(toNarrow(1252, L"a\x0308"), "a?");
}

TEST(CoreCodePages, Utf8DecodingReplacesEachIllFormedSubsequence) {
    // One U+FFFD stands for each longest start of a valid sequence, or for a single byte that
    // cannot start one. E2 82 is a valid start and gives one. After ED the byte A0 is not allowed,
    // so ED, A0 and 80 give three. The four-byte row expects one element, as wchar_t is wide
    // enough here to hold U+1F600 whole.
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring wide;
    } cases[] = {
        {"ascii and two-byte", "A\xC3\xA4", L"A\xE4"},
        {"four-byte", "\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600))},
        {"overlong", "\xC0\xAF", L"\xFFFD\xFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"truncated", "a\xE2\x82", L"a\xFFFD"},
        {"stray continuation", "\x80x", L"\xFFFDx"},
        {"truncated then ascii", "\xE2\x82x", L"\xFFFDx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toWide(CP_UTF8, c.bytes), c.wide) << c.name;
        // A replacement character in the expected text marks a row with ill-formed input. The
        // strict flag must refuse those rows already at the size query.
        if (c.wide.find(L'\xFFFD') != std::wstring::npos) {
            SetLastError(0);
            EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(), int(c.bytes.size()), nullptr, 0), 0)
                << c.name;
            EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION)) << c.name;
        }
    }
}

TEST(CoreCodePages, Utf8EncodingJoinsSurrogatePairsAndReplacesLoneOnes) {
    // 0x10000 + (0x3D << 10) + 0x200 is 0x1F600, so the pair gives the same four bytes as the
    // single wide character below.
    EXPECT_EQ(toNarrow(CP_UTF8, L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(toNarrow(CP_UTF8, std::wstring(1, wchar_t(0x1F600))), "\xF0\x9F\x98\x80");
    // A lone surrogate is encoded as U+FFFD, the bytes EF BF BD, and the text after it is kept.
    EXPECT_EQ(toNarrow(CP_UTF8, L"a\xD800z"), "a\xEF\xBF\xBDz");
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, L"\xDC00", 1, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CoreCodePages, FlagsAndArgumentRules) {
    char buf[16];
    WCHAR wbuf[16];
    BOOL used;
    // Each row breaks one rule and names the error it must give. The calls capture the buffers by
    // reference, so these are declared first. A source length of 0 is an error, not an empty
    // result, and the short narrow buffer has one byte where U+00E4 needs two in UTF-8.
    struct Case {
        const char* name;
        std::function<int()> call;
        DWORD error;
    } cases[] = {
        {"utf-8 with MB_PRECOMPOSED", [&] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, wbuf, 16); },
         ERROR_INVALID_FLAGS},
        {"MB_COMPOSITE", [&] { return MultiByteToWideChar(1252, MB_COMPOSITE, "a", 1, wbuf, 16); }, ERROR_INVALID_FLAGS},
        {"MB_USEGLYPHCHARS", [&] { return MultiByteToWideChar(1252, MB_USEGLYPHCHARS, "a", 1, wbuf, 16); },
         ERROR_INVALID_FLAGS},
        {"utf-8 with composite check",
         [&] { return WideCharToMultiByte(CP_UTF8, WC_COMPOSITECHECK, L"a", 1, buf, 16, nullptr, nullptr); },
         ERROR_INVALID_FLAGS},
        {"utf-8 with used-default", [&] { return WideCharToMultiByte(CP_UTF8, 0, L"a", 1, buf, 16, nullptr, &used); },
         ERROR_INVALID_PARAMETER},
        {"utf-8 with a default character",
         [&] { return WideCharToMultiByte(CP_UTF8, 0, L"a", 1, buf, 16, "?", nullptr); }, ERROR_INVALID_PARAMETER},
        {"WC_ERR_INVALID_CHARS outside utf-8",
         [&] { return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, L"a", 1, buf, 16, nullptr, nullptr); },
         ERROR_INVALID_FLAGS},
        {"empty narrow source", [&] { return MultiByteToWideChar(1252, 0, "a", 0, wbuf, 16); }, ERROR_INVALID_PARAMETER},
        {"null narrow source", [&] { return MultiByteToWideChar(1252, 0, nullptr, 3, wbuf, 16); },
         ERROR_INVALID_PARAMETER},
        {"empty wide source", [&] { return WideCharToMultiByte(1252, 0, L"a", 0, buf, 16, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"short wide buffer", [&] { return MultiByteToWideChar(1252, 0, "abc", 3, wbuf, 2); },
         ERROR_INSUFFICIENT_BUFFER},
        {"short narrow buffer", [&] { return WideCharToMultiByte(CP_UTF8, 0, L"\xE4", 1, buf, 1, nullptr, nullptr); },
         ERROR_INSUFFICIENT_BUFFER},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(c.call(), 0) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    // -1 converts and counts the terminator.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "ab", -1, wbuf, 16), 3);
    EXPECT_EQ(wbuf[2], L'\0');
    EXPECT_EQ(WideCharToMultiByte(1252, 0, L"ab", -1, buf, 16, nullptr, nullptr), 3);
}

// A code page the machine lacks fails every call with 87; this is what makes
// a text converter report its "cbytes" assertion for non-empty input.
TEST(CoreCodePages, UninstalledCodePagesFailWithInvalidParameter) {
    WCHAR wbuf[8];
    char buf[8];
    for (UINT cp : {57002u, 57011u, 10001u, 10021u, 42u, 12345u}) {
        EXPECT_FALSE(IsValidCodePage(cp)) << cp;
        SetLastError(0);
        // The size query has to fail as well as the real conversion below, or a caller would
        // allocate a buffer for text it can never get.
        EXPECT_EQ(MultiByteToWideChar(cp, 0, "abc", 3, nullptr, 0), 0) << cp;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << cp;
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(cp, 0, "abc", 3, wbuf, 8), 0) << cp;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << cp;
        SetLastError(0);
        EXPECT_EQ(WideCharToMultiByte(cp, 0, L"abc", 3, buf, 8, nullptr, nullptr), 0) << cp;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << cp;
    }
}

TEST(CoreCodePages, IconvPagesRoundTripAndReplaceUndefinedBytes) {
    struct Case {
        UINT cp;
        std::string bytes;
        std::wstring wide;
    } cases[] = {
        {932, "\x82\xA0", L"\x3042"},        // Shift-JIS hiragana a
        {936, "\xC4\xE3", L"\x4F60"},        // GBK ni
        {950, "\xA4\xA4", L"\x4E2D"},        // Big5 zhong
        {949, "\xB0\xA1", L"\xAC00"},        // Unified Hangul ga
        {20866, "\xC1", L"\x0430"},          // KOI8-R a
        {10000, "\x8A", L"\x00E4"},          // Mac Roman a-umlaut
        {1258, "\xC3", L"\x0102"},           // Vietnamese A-breve
        {28591, "\xE4\x80", L"\x00E4\x0080"}, // ISO 8859-1 is the identity
    };
    for (const auto& c : cases) {
        // An absent page is recorded as a failure and skipped, so the remaining rows still run.
        if (!IsValidCodePage(c.cp)) {
            ADD_FAILURE() << "code page " << c.cp << " should be installed (iconv)";
            continue;
        }
        EXPECT_EQ(toWide(c.cp, c.bytes, MB_PRECOMPOSED), c.wide) << c.cp;
        EXPECT_EQ(toNarrow(c.cp, c.wide, WC_COMPOSITECHECK | WC_DEFAULTCHAR), c.bytes) << c.cp;
    }
    // A lead byte without its trail byte: one replacement character.
    EXPECT_EQ(toWide(932, "a\x82"), L"a\xFFFD");
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "a\x82", 2, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CoreCodePages, TheNarrowCodePageIsASetting) {
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(toWide(CP_ACP, "\xE4"), L"\xE4");
    winsi::configure(winsi::Config().set("codepage", "65001"));
    EXPECT_EQ(GetACP(), 65001u);
    // Under UTF-8 the same character takes two bytes where page 1252 had one, so this shows that
    // CP_ACP follows the new setting.
    EXPECT_EQ(toWide(CP_ACP, "\xC3\xA4"), L"\xE4");
    EXPECT_EQ(toNarrow(CP_THREAD_ACP, L"\x20AC"), "\xE2\x82\xAC");
    // Other tests here convert through CP_ACP and expect page 1252, so the setting is put back.
    winsi::configure(winsi::Config().set("codepage", "1252"));
    EXPECT_EQ(GetACP(), 1252u);
}

// The pages of the converters' id tables that this machine provides; the
// others (Mac pages other than Roman and Cyrillic, ISCII, Symbol) are absent.
TEST(CoreCodePages, PagesOfTheEncodingTablesAreInstalled) {
    for (UINT cp : {65001u, 28591u, 1258u, 932u, 936u, 950u, 949u, 864u, 862u, 1361u, 10000u, 10007u, 20866u}) {
        EXPECT_TRUE(IsValidCodePage(cp)) << cp;
        WCHAR w[8];
        // UTF-8 refuses MB_PRECOMPOSED with an invalid-flags error, so it alone is called without
        // flags.
        EXPECT_EQ(MultiByteToWideChar(cp, cp == 65001 ? 0 : MB_PRECOMPOSED, "Az", 2, w, 8), 2) << cp;
        EXPECT_EQ(std::wstring(w, 2), L"Az") << cp;
    }
}
