#include <gtest/gtest.h>

#include <windows.h>
#include <winsi/standin.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>
#include <string>
#include <thread>

namespace {
// The usual combination for showing an error: the function allocates the text, and any %1 in it is
// left as it stands, so no arguments are needed.
constexpr DWORD kSystemTextFlags =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS; // 0x1300
}

TEST(CoreErrors, WideSystemTextInAllocatedBufferEndsWithCrLfAndIsFreedWithLocalFree) {
    static_assert(kSystemTextFlags == 0x1300);
    LPWSTR text = nullptr;
    // With an allocated buffer the parameter carries the address of the pointer, hence the cast.
    // The size is then a minimum for the allocation, and 0 asks for none.
    DWORD n = FormatMessageW(kSystemTextFlags, NULL, ERROR_PATH_NOT_FOUND, LANG_USER_DEFAULT, (LPWSTR)&text, 0, NULL);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::wstring(text), L"The system cannot find the path specified.\r\n");
    // The returned length leaves out the terminating NUL.
    EXPECT_EQ(n, wcslen(text));
    EXPECT_EQ(LocalFree(text), nullptr);
}

TEST(CoreErrors, NarrowSystemTextAndEveryLanguageGiveTheEnglishTable) {
    // Neutral, user default, German and French: the language is accepted but does not select
    // another text.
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
        // The pointer has to stay null on failure, so that a caller may test it instead of the
        // length and does not free something it was not given.
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND)) << code;
    }
}

TEST(CoreErrors, Win32HresultGivesTheTextOfItsCode) {
    WCHAR buf[256];
    // An HRESULT of the form 0x8007xxxx wraps a Win32 code in its low 16 bits, so 0x80070005 is
    // looked up as 5, access denied.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, 0x80070005u, 0, buf,
                             256, NULL);
    EXPECT_EQ(std::wstring(buf, n), L"Access is denied.\r\n");
}

TEST(CoreErrors, CallerBufferMustHoldTextAndNul) {
    const std::string expected = "Access is denied.\r\n";
    char buf[64];
    constexpr DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    SetLastError(0);
    // The text has 19 characters. A size of 19 has no room for the NUL and is refused, while 20 is
    // enough and returns 19.
    EXPECT_EQ(FormatMessageA(flags, NULL, 5, 0, buf, DWORD(expected.size()), NULL), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(FormatMessageA(flags, NULL, 5, 0, buf, DWORD(expected.size() + 1), NULL), expected.size());
    EXPECT_EQ(std::string(buf), expected);
    // A maximum width drops the final line break.
    DWORD n = FormatMessageA(flags | FORMAT_MESSAGE_MAX_WIDTH_MASK, NULL, 5, 0, buf, 64, NULL);
    EXPECT_EQ(std::string(buf, n), "Access is denied.");
}

// FormatMessageA over a va_list of four pointer-sized values.
DWORD formatListA(DWORD flags, const void* source, DWORD id, char* buf, DWORD size, ...) {
    va_list ap;
    va_start(ap, size);
    // The list is passed by address and may be consumed by the call, so it is started afresh each
    // time and not touched again except to end it.
    DWORD n = FormatMessageA(flags, source, id, 0, buf, size, &ap);
    va_end(ap);
    return n;
}

// The wide counterpart of formatListA; here size counts wide characters, not bytes.
DWORD formatListW(DWORD flags, const void* source, DWORD id, wchar_t* buf, DWORD size, ...) {
    va_list ap;
    va_start(ap, size);
    DWORD n = FormatMessageW(flags, source, id, 0, buf, size, &ap);
    va_end(ap);
    return n;
}

TEST(CoreErrors, InsertsFromAnArgumentArrayAndFromAVaList) {
    const char* a = "alpha";
    const char* b = "beta";
    const wchar_t* w = L"wide \u00e9";
    // The less obvious rows: a star takes an argument of its own, so in "[%1!*d!] %3" 5 is the
    // width, 42 the value, and the next insert is %3. 0x10000FFFF prints as 4295032831 in 64 bits,
    // but its low 16 bits are 0xFFFF, which !hd! shows as -1. %10 is read as ten, not as %1
    // followed by a zero, and %0 ends the text.
    struct Case {
        const char* text;
        std::vector<DWORD_PTR> args;
        const char* expected;
    } cases[] = {
        {"%1 and %2", {DWORD_PTR(a), DWORD_PTR(b)}, "alpha and beta"},
        {"%2 before %1", {DWORD_PTR(a), DWORD_PTR(b)}, "beta before alpha"},
        {"%1%1!s!", {DWORD_PTR(a)}, "alphaalpha"},
        {"%1!d! items", {42}, "42 items"},
        {"%1!d!/%1!u!", {DWORD_PTR(intptr_t(-5))}, "-5/4294967291"},
        {"%1!04X! %1!x! %1!o!", {255}, "00FF ff 377"},
        {"[%1!-6s!] [%1!6s!] [%1!.2s!]", {DWORD_PTR(a)}, "[alpha ] [ alpha] [al]"},
        {"[%1!*d!] %3", {5, 42, DWORD_PTR(b)}, "[   42] beta"},
        {"[%1!*.*s!]", {4, 2, DWORD_PTR(a)}, "[  al]"},
        {"%1!I64u! %1!hd!", {DWORD_PTR(0x10000FFFFull)}, "4295032831 -1"},
        {"%1!c!%2!S!", {DWORD_PTR('x'), DWORD_PTR(w)}, "xwide \xe9"},
        {"%1!s!", {0}, "(null)"},
        {"%10-%1", {DWORD_PTR(a), 2, 3, 4, 5, 6, 7, 8, 9, DWORD_PTR(b)}, "beta-alpha"},
        {"100%% sure%. %!%tx%ry", {}, "100% sure. !\tx\ry"},
        {"line%nnext", {}, "line\r\nnext"},
        {"kept\r\nbreak", {}, "kept\r\nbreak"},
        {"stop%0ignored %1", {DWORD_PTR(a)}, "stop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char buf[128] = "";
        std::vector<DWORD_PTR> args = c.args;
        // Padded to ten because the va_list call below reads args[0] to args[9] for every row; a
        // shorter vector would be read past its end.
        args.resize(10, 0);
        // In this form the last parameter really points at an array of pointer-sized values. The
        // flag tells the function so, and the cast merely satisfies the signature.
        DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, c.text, 0, 0, buf,
                                 sizeof buf, reinterpret_cast<va_list*>(args.data()));
        EXPECT_EQ(std::string(buf, n), c.expected) << "array";
        // Cleared so that text left by the array form cannot satisfy the va_list check.
        std::memset(buf, 0, sizeof buf);
        n = formatListA(FORMAT_MESSAGE_FROM_STRING, c.text, 0, buf, sizeof buf, args[0], args[1], args[2], args[3],
                        args[4], args[5], args[6], args[7], args[8], args[9]);
        EXPECT_EQ(std::string(buf, n), c.expected) << "va_list";
    }

    // The wide form reads %s as wide and %S as narrow.
    wchar_t wbuf[64];
    // The narrow byte 0xE4 goes through the code page and arrives as U+00E4.
    DWORD n = formatListW(FORMAT_MESSAGE_FROM_STRING, L"%1, %2!S!, %3!d!", 0, wbuf, 64, L"w\u4e2d", "n\xe4", -7);
    EXPECT_EQ(std::wstring(wbuf, n), L"w\u4e2d, n\u00e4, -7");

    // A maximum width turns the text's line breaks into blanks, keeps %n.
    char buf[64];
    n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_MAX_WIDTH_MASK, "one\r\ntwo\nthree%nfour\r\n", 0, 0,
                       buf, sizeof buf, nullptr);
    // Both "\r\n" and a lone "\n" become one blank, and the break at the very end disappears
    // instead of leaving a trailing blank.
    EXPECT_EQ(std::string(buf, n), "one two three\r\nfour");

    // Allocated, and the text is the caller's to free.
    char* text = nullptr;
    // Here too the size of 0 sets no minimum, and the address of the pointer takes the buffer's
    // place.
    n = formatListA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, "%1!s!", 0,
                    reinterpret_cast<char*>(&text), 0, "allocated");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, n), "allocated");
    EXPECT_EQ(LocalFree(text), nullptr);
}

TEST(CoreErrors, SystemTextsWithInsertsAndWithout) {
    char buf[128];
    // Without IGNORE_INSERTS and without arguments: a text without inserts
    // comes back as with the flag; one with inserts needs its arguments.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, NULL, ERROR_FILE_NOT_FOUND, 0, buf, sizeof buf, NULL);
    EXPECT_EQ(std::string(buf, n), "The system cannot find the file specified.\r\n");
    SetLastError(0);
    // The system text of this code contains %1. With neither arguments nor the ignore flag it
    // cannot be completed, so the call fails rather than returning a half-filled text.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, NULL, ERROR_BAD_EXE_FORMAT, 0, buf, sizeof buf, NULL), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    n = formatListA(FORMAT_MESSAGE_FROM_SYSTEM, NULL, ERROR_BAD_EXE_FORMAT, buf, sizeof buf, "C:\\x.exe");
    EXPECT_EQ(std::string(buf, n), "C:\\x.exe is not a valid Win32 application.\r\n");
    n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, ERROR_BAD_EXE_FORMAT, 0, buf,
                       sizeof buf, NULL);
    EXPECT_EQ(std::string(buf, n), "%1 is not a valid Win32 application.\r\n");
    // Ignoring inserts leaves every percent sequence in this string alone, including %% and %n, so
    // the output equals the input.
    n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, "%1 stays %% and %n", 0, 0, buf,
                       sizeof buf, NULL);
    EXPECT_EQ(std::string(buf, n), "%1 stays %% and %n");
}

TEST(CoreErrors, RefusedFormsFailWithInvalidParameter) {
    char buf[64];
    DWORD_PTR args[2] = {1, 2};
    // Rows with the array flag receive real arguments, so their refusal is due to the format
    // itself and not to a missing value.
    struct Case {
        const char* what;
        DWORD flags;
        const void* source;
        bool withArgs;
    } cases[] = {
        {"insert without arguments", FORMAT_MESSAGE_FROM_STRING, "%1", false},
        {"unterminated printf form", FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%1!d", true},
        {"floating point", FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%1!f!", true},
        {"unknown conversion", FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%1!n!", true},
        {"string without its text", FORMAT_MESSAGE_FROM_STRING, nullptr, false},
        {"string and system", FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_SYSTEM, "x", false},
        {"neither source", FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, false},
        {"module message table", FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, false},
        {"a source with FROM_SYSTEM", FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, "module", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        // Message 2 has a system text, as shown above, so the rows using the system source fail
        // for their flags or source and not for an unknown code.
        EXPECT_EQ(FormatMessageA(c.flags, c.source, 2, 0, buf, sizeof buf,
                                 c.withArgs ? reinterpret_cast<va_list*>(args) : nullptr),
                  0u);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
}

TEST(CoreErrors, LastErrorIsPerThreadAndKeptUntilChanged) {
    SetLastError(ERROR_SHARING_VIOLATION);
    // Starts at 1 so that reading 0 afterwards proves the other thread stored its own, still
    // untouched value. The join makes the read safe from a race.
    DWORD seenByOther = 1;
    std::thread([&] { seenByOther = GetLastError(); }).join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
}

TEST(CoreErrors, LocalFreeRefusesWhatLocalAllocDidNotGive) {
    int notLocal = 0;
    SetLastError(0);
    // LocalFree signals failure by returning the pointer it was given and success by returning
    // null, so freeing NULL counts as success.
    EXPECT_EQ(LocalFree(&notLocal), &notLocal);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(LocalFree(NULL), nullptr);
    HLOCAL p = LocalAlloc(LMEM_ZEROINIT, 10);
    ASSERT_NE(p, nullptr);
    // Index 9 is the last of the ten bytes, so this checks that zeroing reaches the end of the
    // block.
    EXPECT_EQ(static_cast<unsigned char*>(p)[9], 0);
    EXPECT_EQ(LocalSize(p), 10u);
    EXPECT_EQ(LocalFree(p), nullptr);
    EXPECT_EQ(LocalFree(p), p) << "a second free is refused, not a double free";
    SetLastError(0);
    // Moveable local blocks are refused outright, so callers have to ask for fixed memory, whose
    // handle is the pointer itself.
    EXPECT_EQ(LocalAlloc(LMEM_MOVEABLE, 4), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}
