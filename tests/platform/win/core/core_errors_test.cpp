#include <gtest/gtest.h>

#include <windows.h>
#include <winsi/standin.h>

#include <cerrno>
#include <string>
#include <thread>

namespace {
constexpr DWORD kSystemTextFlags =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS; // 0x1300
}

TEST(CoreErrors, WideSystemTextInAllocatedBufferEndsWithCrLfAndIsFreedWithLocalFree) {
    static_assert(kSystemTextFlags == 0x1300);
    LPWSTR text = nullptr;
    DWORD n = FormatMessageW(kSystemTextFlags, NULL, ERROR_PATH_NOT_FOUND, LANG_USER_DEFAULT, (LPWSTR)&text, 0, NULL);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::wstring(text), L"The system cannot find the path specified.\r\n");
    EXPECT_EQ(n, wcslen(text));
    EXPECT_EQ(LocalFree(text), nullptr);
}

TEST(CoreErrors, NarrowSystemTextAndEveryLanguageGiveTheEnglishTable) {
    for (DWORD lang : {0u, 0x400u, 0x407u, 0x40Cu}) {
        LPSTR text = nullptr;
        DWORD n = FormatMessageA(kSystemTextFlags, NULL, ERROR_FILE_NOT_FOUND, lang, (LPSTR)&text, 0, NULL);
        ASSERT_NE(text, nullptr) << lang;
        EXPECT_EQ(std::string(text, n), "The system cannot find the file specified.\r\n");
        EXPECT_EQ(LocalFree(text), nullptr);
    }
}

TEST(CoreErrors, UnknownCodeFailsWith317AndWritesNothing) {
    for (DWORD code : {0xFFFFFFFFu, 9999u, 0x12345u}) {
        LPWSTR text = nullptr;
        SetLastError(0);
        EXPECT_EQ(FormatMessageW(kSystemTextFlags, NULL, code, 0x400, (LPWSTR)&text, 0, NULL), 0u);
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND)) << code;
    }
}

TEST(CoreErrors, Win32HresultGivesTheTextOfItsCode) {
    WCHAR buf[256];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, 0x80070005u, 0, buf,
                             256, NULL);
    EXPECT_EQ(std::wstring(buf, n), L"Access is denied.\r\n");
}

TEST(CoreErrors, CallerBufferMustHoldTextAndNul) {
    const std::string expected = "Access is denied.\r\n";
    char buf[64];
    constexpr DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    SetLastError(0);
    EXPECT_EQ(FormatMessageA(flags, NULL, 5, 0, buf, DWORD(expected.size()), NULL), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(FormatMessageA(flags, NULL, 5, 0, buf, DWORD(expected.size() + 1), NULL), expected.size());
    EXPECT_EQ(std::string(buf), expected);
    // A maximum width drops the final line break.
    DWORD n = FormatMessageA(flags | FORMAT_MESSAGE_MAX_WIDTH_MASK, NULL, 5, 0, buf, 64, NULL);
    EXPECT_EQ(std::string(buf, n), "Access is denied.");
}

TEST(CoreErrors, UnsupportedFormsFailWithInvalidParameter) {
    char buf[64];
    struct Case {
        DWORD flags;
        const void* source;
    } cases[] = {
        {FORMAT_MESSAGE_FROM_SYSTEM, nullptr},                                        // inserts without IGNORE_INSERTS
        {FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, "x"},            // from a string
        {FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr},
        {FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, "module"},       // a source with FROM_SYSTEM
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(FormatMessageA(c.flags, c.source, 2, 0, buf, 64, NULL), 0u) << std::hex << c.flags;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << std::hex << c.flags;
    }
}

TEST(CoreErrors, LastErrorIsPerThreadAndKeptUntilChanged) {
    SetLastError(ERROR_SHARING_VIOLATION);
    DWORD seenByOther = 1;
    std::thread([&] { seenByOther = GetLastError(); }).join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
}

TEST(CoreErrors, LocalFreeRefusesWhatLocalAllocDidNotGive) {
    int notLocal = 0;
    SetLastError(0);
    EXPECT_EQ(LocalFree(&notLocal), &notLocal);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(LocalFree(NULL), nullptr);
    HLOCAL p = LocalAlloc(LMEM_ZEROINIT, 10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(p)[9], 0);
    EXPECT_EQ(LocalSize(p), 10u);
    EXPECT_EQ(LocalFree(p), nullptr);
    EXPECT_EQ(LocalFree(p), p) << "a second free is refused, not a double free";
    SetLastError(0);
    EXPECT_EQ(LocalAlloc(LMEM_MOVEABLE, 4), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}
