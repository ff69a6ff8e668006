// Path names, files, streams and text objects through a test extension.
#include "fixture.h"
#include "host_errors.h"

#include <cstring>
#include <vector>
#include <windows.h>
#include <winsi/standin.h>

using hosttest::HostTest;

namespace {

using testsupport::raised;

// Exercises the host's file and text calls as a plug-in would make them, and compares strings,
// byte counts and error codes. Each test calls start() first, because the AS calls depend on the
// imported tables. Paths, files, streams and texts are handles that the tests release or close
// themselves. Failures take two forms: calls that return an error code are compared directly,
// while calls that return a handle or a count raise, and raised() turns that into a value.
class Files : public HostTest {
protected:
    ASFileSys fs() { return ASGetDefaultFileSys(); }
    // Wraps a plain C string as a path; the caller has to release the result with
    // ASFileSysReleasePath.
    ASPathName cpath(const char* text) { return ASFileSysCreatePathName(fs(), ASAtomFromString("Cstring"), text, nullptr); }
    // Copies a string returned by the host and frees the original with ASfree, so the result can
    // be used inside an expectation without leaking. Null becomes "(null)", because building a
    // std::string from null is undefined.
    static std::string take(char* t) {
        std::string s = t ? t : "(null)";
        ASfree(t);
        return s;
    }
};

TEST_F(Files, TextsOfAPathRoundTrip) {
    start();
    // Calls slot 120 of the table directly, which ties ASGetDefaultFileSys to that number.
    EXPECT_EQ(ASGetDefaultFileSys(), reinterpret_cast<ASFileSys (*)()>(gAcroSupportHFT[120])());
    struct Case {
        const char* windows;
        const char* di;
    } cases[] = {
        {"C:\\in\\report.pdf", "/C/in/report.pdf"},
        {"\\\\srv\\share\\a.pdf", "//srv/share/a.pdf"},
        {"rel\\a.pdf", "rel/a.pdf"},
    };
    // Converts each path to its slash form and back. The drive colon goes, so "C:\in" becomes
    // "/C/in"; a share keeps its two leading separators, and a relative path gains none.
    for (auto& c : cases) {
        ASPathName p = cpath(c.windows);
        EXPECT_EQ(take(ASFileSysDIPathFromPath(fs(), p, 0)), c.di);
        EXPECT_EQ(take(ASFileSysDisplayStringFromPath(fs(), p)), c.windows);
        ASPathName back = ASFileSysPathFromDIPath(fs(), c.di, 0);
        EXPECT_EQ(take(ASFileSysDisplayStringFromPath(fs(), back)), c.windows);
        ASPlatformPath pp = 0;
        ASSERT_EQ(ASFileSysAcquirePlatformPath(fs(), p, ASAtomFromString("WinUnicodePath"), &pp), 0);
        // The expected text is widened character by character, which is correct because the sample
        // paths are pure ASCII.
        EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(ASPlatformPathGetData(pp))),
                  std::wstring(c.windows, c.windows + std::strlen(c.windows)));
        // The wide string belongs to the platform path, so it is compared before this release.
        ASFileSysReleasePlatformPath(fs(), pp);
        ASFileSysReleasePath(fs(), back);
        ASFileSysReleasePath(fs(), p);
    }
    // A POSIX path is shown under drive Z:, with the root "/" becoming "Z:\".
    ASPathName posix = ASFileSysCreatePathName(fs(), ASAtomFromString("POSIXPath"), "/usr/share/doc", nullptr);
    EXPECT_EQ(take(ASFileSysDisplayStringFromPath(fs(), posix)), "Z:\\usr\\share\\doc");
    ASPlatformPath pp = 0;
    // An unknown form is returned as an error code here, whereas ASFileSysCreatePathName raises
    // the same code.
    EXPECT_EQ(ASFileSysAcquirePlatformPath(fs(), posix, ASAtomFromString("MacPath"), &pp), hostErrUnknownPathForm);
}

TEST_F(Files, CreatePathNameRefusesOnlyUnknownFormsAndNullData) {
    start();
    EXPECT_EQ(raised([&] { ASFileSysCreatePathName(fs(), ASAtomFromString("URL"), "x", nullptr); }),
              hostErrUnknownPathForm);
    EXPECT_EQ(raised([&] { ASFileSysCreatePathName(fs(), ASAtomFromString("Cstring"), nullptr, nullptr); }),
              hostErrUnknownPathForm);
    // An empty string differs from null: it yields a live path, and the failure comes later, when
    // the path is opened.
    ASPathName empty = cpath("");
    ASFile f = 0;
    EXPECT_NE(ASFileSysOpenFile(fs(), empty, 1, &f), 0) << "an empty path opens nothing";
    ASFileSysReleasePath(fs(), empty);
    // The second release is deliberate: a dead path name must be logged and otherwise tolerated.
    ASFileSysReleasePath(fs(), empty);
    EXPECT_TRUE(logged("which is not a live path name"));
}

TEST_F(Files, OpenModesReadWriteAndEndOfFile) {
    start();
    ASPathName p = cpath("C:\\modes.txt");
    ASFile f = 0;
    ASSERT_EQ(ASFileSysOpenFile(fs(), p, 1, &f), hostErrFileNotFound);
    // Mode 6 creates the file that mode 1 has just failed to find.
    ASSERT_EQ(ASFileSysOpenFile(fs(), p, 6, &f), 0);
    EXPECT_EQ(ASFileWrite(f, "0123456789", 10), 10u);
    EXPECT_EQ(ASFileGetEOF(f), 10u);
    EXPECT_EQ(ASFileClose(f), 0);
    // The handle is stale after the first close, and the second close reports that by its return
    // value.
    EXPECT_EQ(ASFileClose(f), hostErrFileNotOpen);

    ASSERT_EQ(ASFileSysOpenFile(fs(), p, 7, &f), 0);
    EXPECT_EQ(ASFileGetEOF(f), 10u) << "read and write keeps the content";
    ASFileSetPos(f, 4);
    char buf[16] = {};
    // From position 4 of 10 bytes, 6 remain, so asking for 16 gives a short count and no error.
    // The zeroed buffer supplies the terminator for the string comparison.
    EXPECT_EQ(ASFileRead(f, buf, sizeof buf), 6u);
    EXPECT_STREQ(buf, "456789");
    // Cuts the file to 3 bytes, not to none, so the zero length seen after the next open must come
    // from that open.
    ASFileSetEOF(f, 3);
    // The path acquired from the file is released separately from p.
    ASPathName again = ASFileAcquirePathName(f);
    char* shown = ASFileSysDisplayStringFromPath(fs(), again);
    EXPECT_STREQ(shown, "C:\\modes.txt");
    ASfree(shown);
    ASFileSysReleasePath(fs(), again);
    ASFileClose(f);

    ASSERT_EQ(ASFileSysOpenFile(fs(), p, 6, &f), 0);
    EXPECT_EQ(ASFileGetEOF(f), 0u) << "write without read truncates";
    // Others see the file as open: reading is shared, writing is not.
    HANDLE reader = CreateFileA("C:\\modes.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    // The reader itself has to share writing, because the host still holds the file open for
    // writing; without that flag this open would fail.
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    HANDLE writer = CreateFileA("C:\\modes.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    ASFileClose(f);
    EXPECT_EQ(ASFileSysRemoveFile(fs(), p), 0);
    ASFileSysReleasePath(fs(), p);

    ASPathName deep = cpath("C:\\no\\such\\folder\\x.txt");
    // Mode 6 creates a file but no missing folders, and the error differs from the one for a
    // missing file.
    EXPECT_EQ(ASFileSysOpenFile(fs(), deep, 6, &f), hostErrFolderNotFound);
    ASFileSysReleasePath(fs(), deep);
}

TEST_F(Files, FailedWritesRaiseTheirCode) {
    start();
    ASPathName p = cpath("C:\\full.txt");
    struct Case {
        DWORD error;
        ASErrorCode raised;
    } cases[] = {
        {ERROR_DISK_FULL, hostErrDiskFull},
        {ERROR_ACCESS_DENIED, hostErrWriteError},
    };
    for (auto& c : cases) {
        ASFile f = 0;
        ASSERT_EQ(ASFileSysOpenFile(fs(), p, 6, &f), 0);
        // Armed after the open, so the fault meets the write of this round.
        winsi::failNext("WriteFile", "*full.txt", c.error);
        // The code must surface in ASFileWrite itself; a host that held the bytes back and failed
        // at close would not pass.
        EXPECT_EQ(raised([&] { ASFileWrite(f, "abc", 3); }), c.raised) << "error " << c.error;
        ASFileClose(f);
    }
    winsi::clearFaults();
    EXPECT_EQ(ASFileSysRemoveFile(fs(), p), 0);
    ASFileSysReleasePath(fs(), p);
}

TEST_F(Files, StreamsGiveShortCountsAtTheEnd) {
    start();
    ASStm m = ASMemStmRdOpen("abcdefg", 7);
    char buf[8] = {};
    // Five items of 3 bytes are asked for and 7 bytes exist, so two whole items are counted and
    // the odd byte stays for the next read. The request exceeds the 8-byte buffer, so the source
    // text must not grow beyond it.
    EXPECT_EQ(ASStmRead(buf, 3, 5, m), 2u);
    EXPECT_EQ(std::string(buf, 6), "abcdef");
    EXPECT_EQ(ASStmRead(buf, 1, 5, m), 1u);
    // At the end a read returns 0 and does not raise.
    EXPECT_EQ(ASStmRead(buf, 1, 5, m), 0u);
    EXPECT_EQ(raised([&] { ASStmWrite("x", 1, 1, m); }), hostErrBadParm);
    ASStmClose(m);

    ASPathName p = cpath("C:\\stream.bin");
    ASFile f = 0;
    ASSERT_EQ(ASFileSysOpenFile(fs(), p, 7, &f), 0);
    ASStm w = ASFileStmWrOpen(f, 0);
    EXPECT_EQ(ASStmWrite("hello world", 1, 11, w), 11u);
    ASStmClose(w);
    // The read stream starts at the file's current position: skipping 6 bytes of "hello world"
    // leaves the 5 bytes of "world".
    ASFileSetPos(f, 6);
    ASStm r = ASFileStmRdOpen(f, 0);
    EXPECT_EQ(ASStmRead(buf, 1, 8, r), 5u);
    EXPECT_EQ(std::string(buf, 5), "world");
    ASStmClose(r);
    EXPECT_EQ(ASFileClose(f), 0) << "closing a stream does not close its file";
    ASFileSysRemoveFile(fs(), p);
    ASFileSysReleasePath(fs(), p);
}

TEST_F(Files, FolderItemsInCaseFoldedOrder) {
    start();
    ASSERT_TRUE(CreateDirectoryA("C:\\walk", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\walk\\Sub", nullptr));
    // Created out of order, so the sorted result cannot simply mirror the order of creation.
    for (const char* n : {"C:\\walk\\b.txt", "C:\\walk\\A.txt", "C:\\walk\\c.TXT"}) {
        HANDLE h = CreateFileA(n, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
    }
    ASPathName folder = cpath("C:\\walk");
    std::vector<std::string> seen;
    ASPathName item = 0;
    ASFolderIterator it = ASFileSysFirstFolderItem(fs(), folder, nullptr, &item);
    ASSERT_NE(it, 0u);
    // The first call already delivers an item, hence the do loop. Every item is a path of its own
    // and is released before the next call overwrites the variable.
    do {
        seen.push_back(take(ASFileSysDisplayStringFromPath(fs(), item)));
        ASFileSysReleasePath(fs(), item);
    } while (ASFileSysNextFolderItem(fs(), it, nullptr, &item));
    ASFileSysDestroyFolderIterator(fs(), it);
    // Plain byte order would put "Sub" before "b.txt"; folding case puts it last. Folders are
    // sorted in among the files.
    EXPECT_EQ(seen, (std::vector<std::string>{"C:\\walk\\A.txt", "C:\\walk\\b.txt", "C:\\walk\\c.TXT",
                                              "C:\\walk\\Sub"}));
    ASPathName missing = cpath("C:\\no-such-folder");
    // A missing folder gives iterator 0, so there is no iterator to destroy and no item to
    // release.
    EXPECT_EQ(ASFileSysFirstFolderItem(fs(), missing, nullptr, &item), 0u);
    ASFileSysReleasePath(fs(), missing);
    ASFileSysReleasePath(fs(), folder);
}

class Texts : public Files {};

TEST_F(Texts, UnicodeFormsAndEncodedForm) {
    start();
    const char16_t le[] = u"Gr\u00FC\u00DFe \u20AC";
    // The size is in bytes and here includes the terminator: 7 characters and a zero make 8 units,
    // or 16 bytes.
    ASText t = ASTextFromSizedUnicode(reinterpret_cast<const ASUTF16Val*>(le), 1, ASInt32(2 * 8));
    EXPECT_EQ(std::u16string(ASTextGetUnicode(t)), std::u16string(le));
    // The literal is split before "e" because e is a hex digit and would otherwise be read as part
    // of the escape.
    EXPECT_STREQ(ASTextGetEncoded(t, 0), "Gr\xFC\xDF" "e \x80") << "Windows-1252";

    const unsigned char be[] = {0xFE, 0xFF, 0x00, 'O', 0x00, 'K'};
    // Of the 6 bytes, the leading FE FF is a byte order mark and is dropped, leaving two
    // characters.
    ASText b = ASTextFromSizedUnicode(reinterpret_cast<const ASUTF16Val*>(be), 0, 6);
    EXPECT_EQ(std::u16string(ASTextGetUnicode(b)), u"OK");
    ASText u8 = ASTextFromSizedUnicode(reinterpret_cast<const ASUTF16Val*>("\xC3\xA4x"), 2, 3);
    EXPECT_EQ(std::u16string(ASTextGetUnicode(u8)), u"\u00E4x");

    const char16_t odd[] = {u'\u4E2D', 0xD800, u'a', 0};
    // U+4E2D has no Windows-1252 form and 0xD800 has no partner. The "a" must survive, so a lone
    // surrogate may consume just its own unit.
    ASText o = ASTextFromUnicode(odd, 1);
    EXPECT_STREQ(ASTextGetEncoded(o, 0), "??a") << "unmappable and lone surrogates become '?'";

    ASText e = ASTextFromEncoded("Stra\xDF" "e", 0);
    EXPECT_EQ(std::u16string(ASTextGetUnicode(e)), u"Stra\u00DFe");
    ASText d = ASTextDup(e);
    // Destroying the source first shows that the duplicate has its own content.
    ASTextDestroy(e);
    EXPECT_EQ(std::u16string(ASTextGetUnicode(d)), u"Stra\u00DFe");

    // Three bytes cannot hold whole UTF-16 units.
    EXPECT_EQ(raised([&] { ASTextFromSizedUnicode(reinterpret_cast<const ASUTF16Val*>(le), 1, 3); }), hostErrBadParm);
    // The destroyed text is used on purpose: reading it raises, while destroying it again is
    // merely logged.
    EXPECT_EQ(raised([&] { ASTextGetUnicode(e); }), hostErrBadHandle);
    ASTextDestroy(e);
    EXPECT_TRUE(logged("which is not a live text"));
    // Null with size 0 is a valid empty text, and its Unicode form is still a terminated string.
    ASText empty = ASTextFromSizedUnicode(nullptr, 1, 0);
    EXPECT_EQ(ASTextGetUnicode(empty)[0], 0);
    for (ASText x : {t, b, u8, o, d, empty})
        ASTextDestroy(x);
}

TEST_F(Texts, PathFromText) {
    start();
    ASText t = ASTextFromEncoded("C:\\T\xE9st\\a.pdf", 0);
    // This form takes the address of the text handle, not characters as "Cstring" does.
    ASPathName p = ASFileSysCreatePathName(fs(), ASAtomFromString("ASTextPath"), &t, nullptr);
    EXPECT_EQ(take(ASFileSysDisplayStringFromPath(fs(), p)), "C:\\T\xE9st\\a.pdf");
    ASFileSysReleasePath(fs(), p);
    ASTextDestroy(t);
}

} // namespace
