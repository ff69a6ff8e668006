// Files and folders through the Windows API of the stand-in.
#include "files_fixture.h"
#include "program_run.h"

#include <share.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <functional>
#include <set>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// Returns the names in the order the search delivers them, unsorted, so callers can check that
// order. If the search cannot start, the result is empty and the last error goes to *error when
// given; otherwise *error is left alone. The handle must be closed here because the fixture's
// TearDown fails on any handle left open.
std::vector<std::wstring> listW(const std::wstring& pattern, DWORD* error = nullptr) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        if (error)
            *error = GetLastError();
        return names;
    }
    // FindFirstFileW has already filled in the first entry, so it is stored before the next one is
    // requested.
    do
        names.push_back(fd.cFileName);
    while (FindNextFileW(h, &fd));
    // FindNextFileW returns FALSE at the end and on failure alike; this error code shows that the
    // listing is complete.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    return names;
}

// The narrow counterpart of listW. Names come back in the code page, and a search that cannot
// start gives an empty list with no error passed on.
std::vector<std::string> listA(const char* pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(fd.cFileName);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

TEST_F(WinFiles, MapsZToTheLinuxRootAndBack) {
    EXPECT_EQ(winsi::toLinuxPath(L"Z:\\usr\\lib"), std::optional<std::string>("/usr/lib"));
    EXPECT_EQ(winsi::toWindowsPath("/usr/lib"), std::optional<std::wstring>(L"Z:\\usr\\lib"));
    ::mkdir(onC("Docs").c_str(), 0755);
    // Existing parts take their spelling on disk, so DOCS becomes Docs. The last part does not
    // exist yet and keeps the spelling given.
    EXPECT_EQ(winsi::toLinuxPath(L"c:\\DOCS\\new.txt"), std::optional<std::string>(onC("Docs/new.txt")));
    // This folder also lies below the root that Z: maps, but the drive with the closer folder
    // wins.
    EXPECT_EQ(winsi::toWindowsPath(onC("Docs/x.pdf")), std::optional<std::wstring>(L"C:\\Docs\\x.pdf"));
    // The drive's own folder becomes its root, with the trailing backslash.
    EXPECT_EQ(winsi::toWindowsPath(dDrive), std::optional<std::wstring>(L"D:\\"));
    DWORD e = 0;
    EXPECT_FALSE(winsi::toLinuxPath(L"Q:\\nothing", &e));
    EXPECT_EQ(e, DWORD(ERROR_PATH_NOT_FOUND));
    // A colon is legal in a Linux name but not in a Windows one, so such a path has no Windows
    // form.
    EXPECT_FALSE(winsi::toWindowsPath(onC("a:b"), &e));
    EXPECT_EQ(e, DWORD(ERROR_INVALID_NAME));
}

TEST_F(WinFiles, OpensAndListsIgnoringCase) {
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Reports", nullptr));
    // The result is an ordinary stream, so the standard fputs, fread and fclose work on it.
    FILE* f = _wfsopen(L"C:\\Reports\\Annual.PDF", L"wb", _SH_DENYNO);
    ASSERT_NE(f, nullptr);
    fputs("pdf", f);
    fclose(f);
    // A new file gets exactly the spelling used at its creation.
    EXPECT_EQ(readLinux(onC("Reports/Annual.PDF")), "pdf");

    f = _wfsopen(L"c:\\REPORTS\\annual.pdf", L"r", _SH_DENYNO);
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    EXPECT_EQ(fread(buf, 1, sizeof buf, f), 3u);
    fclose(f);

    // Writing to a name that differs only by case writes the same file.
    f = _wfsopen(L"C:\\reports\\ANNUAL.pdf", L"a", _SH_DENYNO);
    ASSERT_NE(f, nullptr);
    fputs("+", f);
    fclose(f);
    // The append went through a third spelling, yet it extended the first file and made no second
    // one.
    EXPECT_EQ(readLinux(onC("Reports/Annual.PDF")), "pdf+");
    EXPECT_FALSE(linuxExists(onC("Reports/ANNUAL.pdf")));

    writeLinux(onC("Reports/b.txt"), "");
    writeLinux(onC("Reports/C.txt"), "");
    // The order ignores case: by bytes, C.txt (0x43) would come before b.txt (0x62). The dot
    // entries come first.
    EXPECT_EQ(listW(L"C:\\REPORTS\\*"), (std::vector<std::wstring>{L".", L"..", L"Annual.PDF", L"b.txt", L"C.txt"}));
    EXPECT_EQ(listW(L"c:\\reports\\*.TXT"), (std::vector<std::wstring>{L"b.txt", L"C.txt"}));
    // A search without wildcards still answers with the spelling on disk, not the one asked for.
    EXPECT_EQ(listW(L"C:\\Reports\\annual.pdf"), (std::vector<std::wstring>{L"Annual.PDF"}));

    // Linux may hold names that differ only by case: the first in byte order
    // is used, and the journal says so.
    writeLinux(onC("Reports/Twin"), "upper");
    // T is 0x54 and t is 0x74, so Twin comes first in byte order and its content is the one read.
    writeLinux(onC("Reports/twin"), "lower");
    f = _wfsopen(L"C:\\Reports\\TWIN", L"r", _SH_DENYNO);
    ASSERT_NE(f, nullptr);
    char twin[8] = {};
    // Reading one byte less than the array holds keeps a terminating zero for the string
    // comparison.
    fread(twin, 1, sizeof twin - 1, f);
    fclose(f);
    EXPECT_STREQ(twin, "upper");
    auto notes = winsi::journal("files");
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes.back().text.find("only by case"), std::string::npos);
}

TEST_F(WinFiles, SearchResultsCarrySizeAttributesAndTimes) {
    ASSERT_TRUE(CreateDirectoryW(L"C:\\d", nullptr));
    writeLinux(onC("d/f.bin"), std::string(1234, 'x'));
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(L"C:\\d\\f.bin", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fd.nFileSizeLow, 1234u);
    EXPECT_EQ(fd.nFileSizeHigh, 0u);
    // A plain file with no stored attributes reads as ARCHIVE.
    EXPECT_EQ(fd.dwFileAttributes, DWORD(FILE_ATTRIBUTE_ARCHIVE));
    struct stat st;
    ::stat(onC("d/f.bin").c_str(), &st);
    // Windows counts 100-nanosecond units from 1601, and 11644473600 seconds lie between 1601 and
    // 1970. A time of 1 s and 500 ns after the start of 1970 thus gives 11644473601 * 10000000 +
    // 5.
    uint64_t want = (uint64_t(st.st_mtim.tv_sec) + 11644473600ULL) * 10000000ULL + uint64_t(st.st_mtim.tv_nsec) / 100;
    // The high half is widened to 64 bits before the shift; shifting a 32-bit value by 32 would be
    // undefined.
    EXPECT_EQ((uint64_t(fd.ftLastWriteTime.dwHighDateTime) << 32) | fd.ftLastWriteTime.dwLowDateTime, want);
    EXPECT_NE(fd.ftCreationTime.dwHighDateTime, 0u);
    FindClose(h);

    // A folder given without wildcards is its own entry, with size 0.
    h = FindFirstFileW(L"C:\\D", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The search asked for D, but the entry is named d on disk.
    EXPECT_STREQ(fd.cFileName, L"d");
    EXPECT_EQ(fd.dwFileAttributes, DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(fd.nFileSizeLow, 0u);
    FindClose(h);
}

TEST_F(WinFiles, RootSearchFailsAndSearchErrors) {
    ASSERT_TRUE(CreateDirectoryW(L"C:\\empty", nullptr));
    // A missing last part gives FILE_NOT_FOUND, a missing folder before it or an unmapped drive
    // gives PATH_NOT_FOUND, and a wildcard before the last part is an invalid name. A root is not
    // an entry of any folder, so searching for it without a wildcard finds nothing. In an existing
    // folder, a pattern that matches no entry also gives FILE_NOT_FOUND.
    struct Case {
        const wchar_t* pattern;
        DWORD error;
    } cases[] = {
        {L"C:\\", ERROR_FILE_NOT_FOUND},     {L"C:", ERROR_FILE_NOT_FOUND},
        {L"D:\\", ERROR_FILE_NOT_FOUND},     {L"C:\\missing", ERROR_FILE_NOT_FOUND},
        {L"C:\\empty\\*.pdf", ERROR_FILE_NOT_FOUND}, {L"C:\\nope\\*", ERROR_PATH_NOT_FOUND},
        {L"C:\\*\\x", ERROR_INVALID_NAME},   {L"Q:\\x\\*", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // Reset for each case, so an error left from the previous one cannot satisfy the check.
        DWORD e = 0;
        EXPECT_TRUE(listW(c.pattern, &e).empty());
        EXPECT_EQ(e, c.error) << std::string(c.pattern, c.pattern + wcslen(c.pattern));
    }
    // The root's own entries: no dot entries.
    writeLinux(onC("top.txt"), "");
    auto names = listW(L"C:\\*");
    // Counts are compared instead of the whole list, since the drive root may hold other entries
    // besides the file made here.
    EXPECT_EQ(std::count(names.begin(), names.end(), L"."), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), L"top.txt"), 1);

    WIN32_FIND_DATAW fd;
    // This handle did not come from FindFirstFileW, so both search calls must refuse it without
    // touching fd or closing anything.
    EXPECT_FALSE(FindNextFileW(HANDLE(0x02000001u), &fd));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FindClose(HANDLE(0x02000001u)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(WinFiles, SearchIsASnapshotThatSkipsDeletedEntries) {
    ASSERT_TRUE(CreateDirectoryW(L"C:\\w", nullptr));
    for (const char* n : {"a", "b", "c"})
        writeLinux(onC(std::string("w/") + n), "");
    WIN32_FIND_DATAW fd;
    // The pattern *.* also matches names without a dot, such as a, b and c.
    HANDLE h = FindFirstFileW(L"C:\\w\\*.*", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<std::wstring> seen{fd.cFileName};
    while (FindNextFileW(h, &fd)) {
        seen.push_back(fd.cFileName);
        // The folder is changed in the middle of the search: the entry just returned and one still
        // to come are deleted, and a new one is added.
        if (seen.back() == L"a") {
            EXPECT_TRUE(DeleteFileW(L"C:\\w\\a"));
            EXPECT_TRUE(DeleteFileW(L"C:\\w\\b"));
            writeLinux(onC("w/added"), "");
        }
    }
    FindClose(h);
    // The deleted b is skipped although it was there at the start, and the added file never
    // appears because the names were gathered when the search began.
    EXPECT_EQ(seen, (std::vector<std::wstring>{L".", L"..", L"a", L"c"}));
}

TEST_F(WinFiles, SearchWithManyStarsOverLongNamesAnswersAtOnce) {
    ASSERT_TRUE(CreateDirectoryW(L"C:\\stars", nullptr));
    // Ten letters a, separated by stars, can be placed in a run of 40 in 847,660,528 ways. A
    // matcher that tried them all before rejecting a name would run very long, so the matching
    // must not backtrack through every choice.
    const std::string a40(40, 'a');
    writeLinux(onC("stars/" + a40), "");
    writeLinux(onC("stars/" + a40 + "b.pdf"), "");
    writeLinux(onC("stars/" + a40 + ".pdf"), "");
    // Only the name with b before the extension matches. The other two fail at the very end of the
    // pattern, which is the costly case.
    EXPECT_EQ(listW(L"C:\\stars\\*a*a*a*a*a*a*a*a*a*a*b.pdf"), (std::vector<std::wstring>{std::wstring(40, L'a') + L"b.pdf"}));
}

// The narrow listing leaves out the names Windows cannot hold; the wide one
// gives them with each byte that Windows cannot hold marked as the lone
// surrogate U+DC00 + the byte, which no path may hold: they can be counted
// and named, never reached.
TEST_F(WinFiles, ListingsLeaveOutOrMarkNamesWindowsCannotHold) {
    ASSERT_TRUE(CreateDirectoryW(L"C:\\mix", nullptr));
    // Marking adds the byte to U+DC00: the colon 0x3A becomes U+DC3A, and the byte E4, invalid as
    // UTF-8 there, becomes U+DCE4. A trailing dot or blank is marked because Windows would drop
    // it. Device names such as con and NUL are marked at their first letter, even when an
    // extension follows.
    struct Case {
        const char* linux;
        // In the a:b case the literal is split, because the b would otherwise be read as one more
        // hex digit of the escape.
        const wchar_t* wide; // as the wide listing gives it
        bool marked = true;  // and no path reaches it
    } cases[] = {
        {"plain.txt", L"plain.txt", false},
        {"k\xc3\xa4se.txt", L"k\u00e4se.txt", false}, // in 1252
        {"\xe4\xb8\xad.txt", L"\u4e2d.txt", false}, // outside 1252: wide listing only
        {"\xe4rger.txt", L"\xdce4rger.txt"},     // not UTF-8
        {"a:b", L"a\xdc3a" L"b"},
        {"q?m*k.pdf", L"q\xdc3fm\xdc2ak.pdf"},
        {"lt<gt>pipe|quote\".pdf", L"lt\xdc3cgt\xdc3epipe\xdc7cquote\xdc22.pdf"},
        {"trail.", L"trail\xdc2e"},
        {"blank ", L"blank\xdc20"},
        {"new\nline.pdf", L"new\xdc0aline.pdf"},
        {"..\\..\\x.pdf", L"..\xdc5c..\xdc5cx.pdf"},
        {"con.pdf", L"\xdc63on.pdf"},
        {"NUL.pdf", L"\xdc4eUL.pdf"},
    };
    // The listing of a folder below the root includes the dot entries, so they belong to the
    // expected names.
    std::vector<std::wstring> wideNames{L".", L".."};
    for (const Case& c : cases) {
        writeLinux(onC(std::string("mix/") + c.linux), "");
        wideNames.push_back(c.wide);
    }
    std::vector<std::wstring> listed = listW(L"C:\\mix\\*.*");
    // Both lists are sorted by code unit, so only the set of names is compared and not the listing
    // order.
    std::sort(listed.begin(), listed.end());
    std::sort(wideNames.begin(), wideNames.end());
    EXPECT_EQ(listed, wideNames);
    // The Chinese name is valid on Windows but has no character in code page 1252, so the narrow
    // listing omits it along with the marked names.
    EXPECT_EQ(listA("C:\\mix\\*.*"), (std::vector<std::string>{".", "..", "k\xe4se.txt", "plain.txt"}));
    for (const Case& c : cases) {
        // Unmarked names can be reached by a path, so the refusals below do not apply to them.
        if (!c.marked)
            continue;
        const std::wstring path = std::wstring(L"C:\\mix\\") + c.wide;
        SCOPED_TRACE(c.linux);
        EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME)) << "no path reaches a marked name";
        // The create call must refuse the name as well, not only the attribute query. Success here
        // would also leave a handle open.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    }
}

TEST_F(WinFiles, AttributesOfFilesFoldersAndLinks) {
    ASSERT_TRUE(CreateDirectoryW(L"C:\\dir", nullptr));
    writeLinux(onC("dir/f"), "x");
    writeLinux(onC("dir/.hidden"), "x");
    ::symlink(onC("dir").c_str(), onC("dirlink").c_str());
    ::symlink(onC("gone").c_str(), onC("dangling").c_str());
    EXPECT_EQ(GetFileAttributesW(L"C:\\dir"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesW(L"C:\\dir\\"), DWORD(FILE_ATTRIBUTE_DIRECTORY)) << "C:\\dir\\ reads C:\\dir";
    EXPECT_EQ(GetFileAttributesW(L"C:\\DIR\\F"), DWORD(FILE_ATTRIBUTE_ARCHIVE));
    // A leading dot makes a file hidden with nothing stored for it, and ARCHIVE stays set beside
    // it.
    EXPECT_EQ(GetFileAttributesW(L"C:\\dir\\.hidden"), DWORD(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
    // A link shows the attributes of its target's kind plus the reparse point mark.
    EXPECT_EQ(GetFileAttributesW(L"C:\\dirlink"), DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    // The query describes the link itself, so it succeeds although the target does not exist.
    EXPECT_EQ(GetFileAttributesW(L"C:\\dangling"), DWORD(FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_EQ(GetFileAttributesW(L"C:\\"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesA("c:\\dir\\f"), DWORD(FILE_ATTRIBUTE_ARCHIVE));

    ASSERT_TRUE(SetFileAttributesW(L"C:\\dir\\f", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    // ARCHIVE is gone: once attributes are set, they replace the default instead of adding to it.
    EXPECT_EQ(GetFileAttributesW(L"C:\\dir\\f"), DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    struct stat st;
    ::stat(onC("dir/f").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only clears every write bit";
    ASSERT_TRUE(SetFileAttributesW(L"C:\\dir\\f", FILE_ATTRIBUTE_NORMAL));
    // NORMAL means that no other attribute is set. The file does not fall back to the ARCHIVE it
    // had before anything was set.
    EXPECT_EQ(GetFileAttributesW(L"C:\\dir\\f"), DWORD(FILE_ATTRIBUTE_NORMAL));

    // A path that continues below a file fails like one through a missing folder, and an empty
    // path also counts as path not found.
    struct Case {
        const wchar_t* path;
        DWORD error;
    } cases[] = {
        {L"C:\\dir\\missing", ERROR_FILE_NOT_FOUND}, {L"C:\\nope\\f", ERROR_PATH_NOT_FOUND},
        {L"C:\\dir\\f\\below", ERROR_PATH_NOT_FOUND}, {L"C:\\a|b", ERROR_INVALID_NAME},
        {L"", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFileAttributesW(c.path), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), c.error) << std::string(c.path, c.path + wcslen(c.path));
    }
}

// The stored attributes read are kept while the file's change time stays;
// every change made behind the stand-in's back (as another process would)
// must show at the next query and listing, right after the change and once
// the change time lies further back than the file system's time step.
TEST_F(WinFiles, StoredAttributesFollowEveryChangeOfTheFile) {
    const std::string f = onC("f.pdf");
    writeLinux(f, "x");
    const char* key = "user.winsi.attrib";
    auto store = [&](DWORD a) {
        unsigned char b[4] = {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24)};
        return ::setxattr(f.c_str(), key, b, sizeof b, 0) == 0;
    };
    // This first call also sets the starting attributes. Where the file system takes no user
    // attributes, the test cannot work and is skipped.
    if (!store(FILE_ATTRIBUTE_ARCHIVE))
        GTEST_SKIP() << "no user extended attributes here";
    // Reads the attributes through a search instead of a query, since both ways must agree. f.pdf
    // is the only file the pattern can match, so the first result is enough.
    auto listed = [] {
        WIN32_FIND_DATAW d;
        HANDLE h = FindFirstFileW(L"C:\\*.pdf", &d);
        if (h == INVALID_HANDLE_VALUE)
            return INVALID_FILE_ATTRIBUTES;
        FindClose(h);
        return d.dwFileAttributes;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        DWORD expected;
    };
    // The order matters, as each step starts from the state the one before left. SYSTEM stays
    // stored while chmod adds READONLY, since read-only comes from the missing write bits and not
    // from the stored value.
    const std::vector<Step> steps = {
        {"hidden stored", [&] { store(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE); },
         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
        {"system stored", [&] { store(FILE_ATTRIBUTE_SYSTEM); }, FILE_ATTRIBUTE_SYSTEM},
        {"made read-only", [&] { ::chmod(f.c_str(), 0444); },
         FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM},
        {"writable, nothing stored",
         [&] {
             ::chmod(f.c_str(), 0644);
             // A stored 0 reads as NORMAL, while having nothing stored, as in the next step, reads
             // as ARCHIVE. The two must not be confused.
             store(0);
         },
         FILE_ATTRIBUTE_NORMAL},
        {"attribute removed", [&] { ::removexattr(f.c_str(), key); }, FILE_ATTRIBUTE_ARCHIVE},
        {"hidden through the stand-in", [&] { SetFileAttributesW(L"C:\\f.pdf", FILE_ATTRIBUTE_HIDDEN); },
         FILE_ATTRIBUTE_HIDDEN},
        {"replaced by a new file",
         [&] {
             ::unlink(f.c_str());
             // The path stays the same but the file is a new one without stored attributes, so
             // HIDDEN kept for the old file must not show.
             writeLinux(f, "y");
         },
         FILE_ATTRIBUTE_ARCHIVE},
    };
    // The first pass checks right after each change. The second waits 120 ms before the priming
    // read and again after the change, so the change time lies well in the past at each query.
    for (bool settled : {false, true}) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.what) + (settled ? ", settled" : ", at once"));
            // Read before the change, so that a kept value would be stale.
            if (settled)
                ::usleep(120000);
            GetFileAttributesW(L"C:\\f.pdf");
            step.change();
            if (settled)
                ::usleep(120000);
            EXPECT_EQ(GetFileAttributesW(L"C:\\f.pdf"), step.expected);
            EXPECT_EQ(listed(), step.expected);
        }
        // The steps end with a new file that has nothing stored, so this restores the starting
        // state for the second pass.
        store(FILE_ATTRIBUTE_ARCHIVE);
    }
}

TEST_F(WinFiles, PathLengthLimitIs259Characters) {
    // C:\ + 200 + \ + name: the whole Windows form counts, not the Linux path.
    std::wstring dir = L"C:\\" + std::wstring(200, L'd');
    // The folder path has 3 + 200 = 203 characters.
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    // 259 - 203 - 1 gives 55 letters, so 203 + 1 + 55 is exactly 259.
    std::wstring ok = dir + L"\\" + std::wstring(259 - dir.size() - 1, L'f');
    std::wstring longer = ok + L"g";
    ASSERT_EQ(ok.size(), 259u);
    FILE* f = _wfsopen(ok.c_str(), L"w", _SH_DENYNO);
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_NE(GetFileAttributesW(ok.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(longer.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILENAME_EXCED_RANGE));
    // Opening for writing obeys the same limit, so no file with an unreachable name can be made.
    EXPECT_EQ(_wfsopen(longer.c_str(), L"w", _SH_DENYNO), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILENAME_EXCED_RANGE));
    // Folders keep room for a short name: 247 at most.
    std::wstring d247 = dir + L"\\" + std::wstring(247 - dir.size() - 1, L'e');
    // 247 - 203 - 1 gives 43 letters. One more character makes 248, still within the limit for
    // files but refused for a folder.
    EXPECT_TRUE(CreateDirectoryW(d247.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW((d247 + L"x").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILENAME_EXCED_RANGE));
}

// ---- CRT opens and sharing ----

TEST_F(WinFiles, ExclusiveOpenIsRefusedToASecondOpenerInTheProcess) {
    writeLinux(onC("data.bin"), "1234");
    FILE* a = _wfsopen(L"C:\\data.bin", L"r+b", _SH_DENYRW);
    ASSERT_NE(a, nullptr);
    // Another spelling of the name must reach the same share entry, and reading, writing and
    // appending are all refused.
    for (const wchar_t* mode : {L"r", L"w", L"a"}) {
        errno = 0;
        EXPECT_EQ(_wfsopen(L"C:\\DATA.BIN", mode, _SH_DENYNO), nullptr);
        // A failed CRT open reports twice: errno for C code and the last error for Windows code.
        EXPECT_EQ(errno, EACCES);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    }
    EXPECT_EQ(readLinux(onC("data.bin")), "1234") << "a refused \"w\" open must not truncate";
    // Deleting and moving need access to the file too, so an exclusive open blocks them just as it
    // blocks a second open.
    EXPECT_FALSE(DeleteFileW(L"C:\\data.bin"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileW(L"C:\\data.bin", L"C:\\moved.bin"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    fclose(a);
    // Closing the stream must also end its claim on the file, or this open would still be refused.
    FILE* b = _wfsopen(L"C:\\data.bin", L"r", _SH_DENYNO);
    ASSERT_NE(b, nullptr);
    fclose(b);
}

TEST_F(WinFiles, PartialShareModesAreExactInsideTheProcess) {
    writeLinux(onC("s.txt"), "x");
    // An open states what it wants and what it denies to others. This one reads and denies
    // writing.
    FILE* reader = _wfsopen(L"C:\\s.txt", L"r", _SH_DENYWR);
    ASSERT_NE(reader, nullptr);
    FILE* second = _wfsopen(L"C:\\s.txt", L"r", _SH_DENYNO);
    EXPECT_NE(second, nullptr) << "another reader is what the first open shares";
    FILE* third = _wfsopen(L"C:\\s.txt", L"r", _SH_DENYWR);
    EXPECT_NE(third, nullptr) << "two readers that both deny writing";
    // Appending needs write access, which the first open denies, even though this caller itself
    // denies nothing.
    EXPECT_EQ(_wfsopen(L"C:\\s.txt", L"a", _SH_DENYNO), nullptr) << "writing is denied by the first open";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // A failed EXPECT_NE does not end the test, so a stream may be null here, and fclose must not
    // be given a null pointer.
    for (FILE* f : {second, third})
        if (f)
            fclose(f);
    fclose(reader);
    // A writer that denies writing refuses a second writer but not a reader
    // that shares writing.
    FILE* writer = _wfsopen(L"C:\\s.txt", L"a", _SH_DENYWR);
    ASSERT_NE(writer, nullptr);
    // The check works both ways: an open is also refused when it would deny what an earlier opener
    // is already doing.
    EXPECT_EQ(_wfsopen(L"C:\\s.txt", L"r", _SH_DENYWR), nullptr) << "the reader would deny the writer's access";
    FILE* tolerant = _wfsopen(L"C:\\s.txt", L"r", _SH_DENYNO);
    EXPECT_NE(tolerant, nullptr);
    if (tolerant)
        fclose(tolerant);
    fclose(writer);

    FILE* shared1 = _wfsopen(L"C:\\s.txt", L"a", _SH_DENYNO);
    // The narrow call must take part in the same sharing rules as the wide one.
    FILE* shared2 = _fsopen("C:\\s.txt", "r", _SH_DENYNO);
    EXPECT_NE(shared1, nullptr);
    EXPECT_NE(shared2, nullptr);
    // Denying everything fails while anyone else has the file open, however tolerant the others
    // are.
    EXPECT_EQ(_wfsopen(L"C:\\s.txt", L"r", _SH_DENYRW), nullptr);
    fclose(shared1);
    fclose(shared2);
}

TEST_F(WinFiles, ExclusiveOpenIsRefusedToAnotherProcess) {
    writeLinux(onC("held.txt"), "x");
    // The child gets the same C: folder through its configuration, so both processes mean the same
    // file by C:\held.txt.
    testsupport::PipedProgram holder({HOLDER_PROGRAM, "C:\\held.txt"},
                                     {testsupport::childConfigEntry("drive.C=" + cDrive + "\n")});
    ASSERT_TRUE(holder.started());
    // Waiting for this line ensures that the child holds the file before the checks start.
    EXPECT_EQ(holder.readLine(), "held");

    EXPECT_EQ(_wfsopen(L"C:\\held.txt", L"r", _SH_DENYNO), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileW(L"C:\\held.txt"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));

    // The child must have ended before the next open, which then succeeds because the claim went
    // with it.
    EXPECT_EQ(holder.release(), 0); // the holder closes the file and ends
    FILE* f = _wfsopen(L"C:\\held.txt", L"r", _SH_DENYNO);
    EXPECT_NE(f, nullptr);
    if (f)
        fclose(f);
}

TEST_F(WinFiles, CrtOpenFailures) {
    // A folder named like the ini file must not open.
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Windows\\Quillon.ini", nullptr));
    // CreateDirectoryW makes only the last folder of a path, so C:\Windows must already exist on
    // the fresh drive.
    errno = 0;
    EXPECT_EQ(_wfsopen(L"C:\\Windows\\Quillon.ini", L"r", _SH_DENYNO), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(_fsopen("C:\\Windows\\quillon.INI", "r", _SH_DENYNO), nullptr);
    EXPECT_EQ(errno, EACCES);

    errno = 0;
    EXPECT_EQ(_wfopen(L"C:\\none.txt", L"r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // The missing file and the missing folder share one errno, ENOENT; only the last error tells
    // them apart.
    EXPECT_EQ(_wfopen(L"C:\\nodir\\new.txt", L"w"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    // Modes must start with r, w or a and may not repeat or contradict themselves. The x is
    // refused after r, since it asks for a new file and goes with w.
    for (const wchar_t* bad : {L"", L"q", L"rw", L"r++", L"rbt", L"rx"}) {
        errno = 0;
        EXPECT_EQ(_wfsopen(L"C:\\x.txt", bad, _SH_DENYNO), nullptr);
        EXPECT_EQ(errno, EINVAL);
    }
    // A share mode outside the known ones is refused like a bad mode string.
    EXPECT_EQ(_wfsopen(L"C:\\x.txt", L"w", 0x99), nullptr);
    EXPECT_EQ(errno, EINVAL);

    writeLinux(onC("ro.txt"), "keep");
    ASSERT_TRUE(SetFileAttributesW(L"C:\\ro.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(_wfsopen(L"C:\\ro.txt", L"w", _SH_DENYNO), nullptr);
    EXPECT_EQ(errno, EACCES);
    // The refusal must come before the w mode empties the file.
    EXPECT_EQ(readLinux(onC("ro.txt")), "keep");
    FILE* r = _wfsopen(L"C:\\ro.txt", L"rb", _SH_DENYNO);
    ASSERT_NE(r, nullptr);
    fclose(r);

    writeLinux(onC("exists.txt"), "x");
    // With x the file must not exist yet, and the existing file counts although its name differs
    // in case.
    EXPECT_EQ(_wfsopen(L"C:\\EXISTS.txt", L"wx", _SH_DENYNO), nullptr);
    EXPECT_EQ(errno, EEXIST);

    // Makes the next matching call fail with the given error. The first argument names the
    // function and the second is a path pattern.
    winsi::failNext("_wfsopen", "*\\injected.txt", ERROR_TOO_MANY_OPEN_FILES);
    EXPECT_EQ(_wfsopen(L"C:\\injected.txt", L"w", _SH_DENYNO), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_OPEN_FILES));
    FILE* ok = _wfsopen(L"C:\\injected.txt", L"w", _SH_DENYNO);
    ASSERT_NE(ok, nullptr) << "the fault is used up";
    fclose(ok);
}

TEST_F(WinFiles, CrtStreamsReadWriteAndSeekBytesUnchanged) {
    // Text mode is accepted but changes nothing: CR LF pairs stay as they are and the byte 0x1A
    // does not end the input.
    FILE* f = _wfsopen(L"C:\\t.txt", L"w+t", _SH_DENYNO);
    ASSERT_NE(f, nullptr);
    // These are six bytes: a, CR, LF, b, 0x1A and c. The literal is split so that the c is not
    // read as a hex digit.
    fputs("a\r\nb\x1a" "c", f);
    // C requires a seek or a flush between writing to a stream and reading from it.
    fseek(f, 0, SEEK_SET);
    char buf[16] = {};
    EXPECT_EQ(fread(buf, 1, sizeof buf, f), 6u);
    EXPECT_EQ(std::string(buf, 6), "a\r\nb\x1a" "c");
    fseek(f, 1, SEEK_SET);
    fputs("X", f);
    // X replaced the CR at offset 1 without inserting anything, so the position is 2 and the
    // length stays 6.
    EXPECT_EQ(ftell(f), 2);
    fclose(f);
    EXPECT_EQ(readLinux(onC("t.txt")), "aX\nb\x1a" "c");
    f = _wfsopen(L"C:\\prog.exe", L"wb", _SH_DENYNO);
    ASSERT_NE(f, nullptr);
    fclose(f);
    struct stat st;
    ::stat(onC("prog.exe").c_str(), &st);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u) << "programs written through the layer can be started";
}

// ---- folders, delete, copy, move ----

TEST_F(WinFiles, CreateAndRemoveFolders) {
    EXPECT_TRUE(CreateDirectoryW(L"C:\\a", nullptr));
    EXPECT_TRUE(linuxExists(onC("a")));
    EXPECT_TRUE(CreateDirectoryA("C:\\a\\B", nullptr));
    writeLinux(onC("a/file"), "");
    // An existing name is refused whether it belongs to a folder or to a file. A parent that is
    // missing, or is itself a file, makes the path not found.
    struct Case {
        const wchar_t* path;
        DWORD error;
    } creates[] = {
        {L"C:\\A", ERROR_ALREADY_EXISTS},       {L"C:\\a\\b", ERROR_ALREADY_EXISTS},
        {L"C:\\a\\FILE", ERROR_ALREADY_EXISTS}, {L"C:\\x\\y", ERROR_PATH_NOT_FOUND},
        {L"C:\\a\\file\\sub", ERROR_PATH_NOT_FOUND}, {L"C:\\", ERROR_ALREADY_EXISTS},
        {L"C:\\bad?", ERROR_INVALID_NAME},
    };
    for (const auto& c : creates) {
        EXPECT_FALSE(CreateDirectoryW(c.path, nullptr));
        EXPECT_EQ(GetLastError(), c.error) << std::string(c.path, c.path + wcslen(c.path));
    }
    // C:\a still holds B and file, so it is not empty. Removing a file with the folder call has
    // its own error, and a drive root can never be removed.
    Case removes[] = {
        {L"C:\\a", ERROR_DIR_NOT_EMPTY},  {L"C:\\a\\file", ERROR_DIRECTORY},
        {L"C:\\zz", ERROR_FILE_NOT_FOUND}, {L"C:\\zz\\y", ERROR_PATH_NOT_FOUND},
        {L"C:\\", ERROR_ACCESS_DENIED},
    };
    for (const auto& c : removes) {
        EXPECT_FALSE(RemoveDirectoryW(c.path));
        EXPECT_EQ(GetLastError(), c.error) << std::string(c.path, c.path + wcslen(c.path));
    }
    EXPECT_TRUE(RemoveDirectoryW(L"C:\\A\\b"));
    EXPECT_FALSE(linuxExists(onC("a/B")));

    // A link to a folder: the link goes, the target stays.
    ::symlink(onC("a").c_str(), onC("link").c_str());
    EXPECT_TRUE(RemoveDirectoryW(L"C:\\link"));
    EXPECT_TRUE(linuxExists(onC("a/file")));

    // The name without A or W applies to the narrow call made here, and the empty pattern accepts
    // any path.
    winsi::failNext("CreateDirectory", "", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CreateDirectoryA("C:\\denied", nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // An injected failure must happen before anything is created on disk.
    EXPECT_FALSE(linuxExists(onC("denied")));
}

TEST_F(WinFiles, DeleteFiles) {
    writeLinux(onC("f.txt"), "");
    ::mkdir(onC("dir").c_str(), 0755);
    writeLinux(onC("ro.txt"), "");
    SetFileAttributesW(L"C:\\ro.txt", FILE_ATTRIBUTE_READONLY);
    struct Case {
        const wchar_t* path;
        DWORD error;
    } cases[] = {
        {L"C:\\missing.txt", ERROR_FILE_NOT_FOUND}, {L"C:\\nodir\\f.txt", ERROR_PATH_NOT_FOUND},
        {L"C:\\dir", ERROR_ACCESS_DENIED},          {L"C:\\ro.txt", ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        // None of the cases may delete anything. The folder and the read-only file both exist, so
        // they are refused as access denied, not as missing.
        EXPECT_FALSE(DeleteFileW(c.path));
        EXPECT_EQ(GetLastError(), c.error) << std::string(c.path, c.path + wcslen(c.path));
    }
    EXPECT_TRUE(DeleteFileW(L"C:\\F.TXT"));
    EXPECT_FALSE(linuxExists(onC("f.txt")));
    ::symlink(onC("dir").c_str(), onC("dlink").c_str());
    // A real folder is refused above, but a link to one is removed like a file, and its target
    // stays.
    EXPECT_TRUE(DeleteFileA("C:\\dlink"));
    EXPECT_TRUE(linuxExists(onC("dir")));
}

TEST_F(WinFiles, CopyFiles) {
    writeLinux(onC("src.txt"), "data");
    SetFileAttributesW(L"C:\\src.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    // Both times are set to a fixed moment in the past, so the copy cannot pass the check by
    // simply having been written just now.
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, onC("src.txt").c_str(), old, 0);
    // TRUE means the copy must fail if the target exists.
    ASSERT_TRUE(CopyFileW(L"C:\\SRC.txt", L"C:\\dst.txt", TRUE));
    EXPECT_EQ(readLinux(onC("dst.txt")), "data");
    EXPECT_EQ(GetFileAttributesW(L"C:\\dst.txt"), DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    struct stat st;
    ::stat(onC("dst.txt").c_str(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << "the copy keeps the last-write time";

    // The content differs from the first copy, so the checks below can tell whether the target was
    // overwritten.
    writeLinux(onC("src.txt"), "newer");
    EXPECT_FALSE(CopyFileW(L"C:\\src.txt", L"C:\\DST.TXT", TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_TRUE(CopyFileW(L"C:\\src.txt", L"C:\\DST.TXT", FALSE));
    EXPECT_EQ(readLinux(onC("dst.txt")), "newer") << "overwrites the existing file under its own name";
    EXPECT_FALSE(linuxExists(onC("DST.TXT")));

    ::mkdir(onC("folder").c_str(), 0755);
    writeLinux(onC("ro"), "");
    SetFileAttributesW(L"C:\\ro", FILE_ATTRIBUTE_READONLY);
    // All cases allow overwriting, so an existing target is not by itself the reason for a
    // refusal. The last case copies a file onto itself under another spelling and must fail before
    // the target is emptied, as that would destroy the source.
    struct Case {
        const wchar_t* from;
        const wchar_t* to;
        DWORD error;
    } cases[] = {
        {L"C:\\missing", L"C:\\x", ERROR_FILE_NOT_FOUND},
        {L"C:\\nodir\\missing", L"C:\\x", ERROR_PATH_NOT_FOUND},
        {L"C:\\folder", L"C:\\x", ERROR_ACCESS_DENIED},
        {L"C:\\src.txt", L"C:\\folder", ERROR_ACCESS_DENIED},
        {L"C:\\src.txt", L"C:\\ro", ERROR_ACCESS_DENIED},
        {L"C:\\src.txt", L"C:\\nodir\\x", ERROR_PATH_NOT_FOUND},
        {L"C:\\src.txt", L"C:\\Src.TXT", ERROR_SHARING_VIOLATION},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(CopyFileW(c.from, c.to, FALSE));
        EXPECT_EQ(GetLastError(), c.error) << std::string(c.from, c.from + wcslen(c.from));
    }
    FILE* held = _wfsopen(L"C:\\src.txt", L"r", _SH_DENYRW);
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(CopyFileW(L"C:\\src.txt", L"C:\\y", FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // The source is checked before the target is created, so a refused copy leaves no empty file
    // behind.
    EXPECT_FALSE(linuxExists(onC("y")));
    fclose(held);
    EXPECT_TRUE(CopyFileA("C:\\src.txt", "D:\\other-volume.txt", TRUE));
    EXPECT_EQ(readLinux(dDrive + "/other-volume.txt"), "newer");
}

TEST_F(WinFiles, MoveFiles) {
    writeLinux(onC("a.txt"), "A");
    writeLinux(onC("b.txt"), "B");
    // The target exists under another case, and MoveFile does not replace files.
    EXPECT_FALSE(MoveFileW(L"C:\\a.txt", L"C:\\B.TXT"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(MoveFileW(L"C:\\a.txt", L"C:\\c.txt"));
    EXPECT_EQ(readLinux(onC("c.txt")), "A");
    EXPECT_FALSE(linuxExists(onC("a.txt")));
    // A change of case only renames.
    EXPECT_TRUE(MoveFileW(L"C:\\c.txt", L"C:\\C.TXT"));
    EXPECT_TRUE(linuxExists(onC("C.TXT")));
    // Linux keeps c.txt and C.TXT apart, so the old spelling must really be gone after the rename.
    EXPECT_FALSE(linuxExists(onC("c.txt")));
    // Moving a file onto itself succeeds and does not count as an existing target.
    EXPECT_TRUE(MoveFileW(L"C:\\C.TXT", L"C:\\C.TXT"));

    struct Case {
        const wchar_t* from;
        const wchar_t* to;
        DWORD error;
    } cases[] = {
        {L"C:\\missing", L"C:\\x", ERROR_FILE_NOT_FOUND},
        {L"C:\\nodir\\m", L"C:\\x", ERROR_PATH_NOT_FOUND},
        {L"C:\\b.txt", L"C:\\nodir\\x", ERROR_PATH_NOT_FOUND},
    };
    // The cases leave b.txt in place, because the move to the other drive below still needs it.
    for (const auto& c : cases) {
        EXPECT_FALSE(MoveFileW(c.from, c.to));
        EXPECT_EQ(GetLastError(), c.error) << std::string(c.from, c.from + wcslen(c.from));
    }

    // Another volume: files are copied and deleted, folders refused.
    EXPECT_TRUE(MoveFileW(L"C:\\b.txt", L"D:\\b.txt"));
    EXPECT_EQ(readLinux(dDrive + "/b.txt"), "B");
    EXPECT_FALSE(linuxExists(onC("b.txt")));
    ::mkdir(onC("tree").c_str(), 0755);
    // The same folder can be renamed within the drive, so the refusal depends only on the change
    // of volume.
    EXPECT_FALSE(MoveFileW(L"C:\\tree", L"D:\\tree"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SAME_DEVICE));
    EXPECT_TRUE(MoveFileW(L"C:\\tree", L"C:\\Tree2"));
    EXPECT_TRUE(linuxExists(onC("Tree2")));

    // MoveFileEx: replacing, and refusing another volume without COPY_ALLOWED.
    writeLinux(onC("new"), "N");
    writeLinux(onC("old"), "O");
    EXPECT_TRUE(MoveFileExW(L"C:\\new", L"C:\\OLD", MOVEFILE_REPLACE_EXISTING));
    // The replaced file keeps its spelling on disk: the new content is found under old, not OLD.
    EXPECT_EQ(readLinux(onC("old")), "N");
    EXPECT_FALSE(MoveFileExW(L"C:\\old", L"D:\\old", 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SAME_DEVICE));
    writeLinux(onC("ro"), "R");
    SetFileAttributesW(L"C:\\ro", FILE_ATTRIBUTE_READONLY);
    // Permission to replace does not extend to a read-only target.
    EXPECT_FALSE(MoveFileExW(L"C:\\old", L"C:\\ro", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));

    EXPECT_FALSE(MoveFileExW(L"C:\\old", L"C:\\x", 0x4));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << "delay-until-reboot is not provided";
    EXPECT_TRUE(MoveFileExW(L"C:\\old", L"C:\\synced", MOVEFILE_WRITE_THROUGH));
    // Moves the file back, because the last part of the test needs C:\old again.
    EXPECT_TRUE(MoveFileExW(L"C:\\synced", L"C:\\old", 0));

    winsi::failNext("MoveFileW", "", ERROR_NOT_SAME_DEVICE);
    EXPECT_FALSE(MoveFileW(L"C:\\old", L"C:\\older"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SAME_DEVICE));
    // After a failed move the source must still be in its place.
    EXPECT_TRUE(linuxExists(onC("old")));
}

// ---- temporary folder and names ----

TEST_F(WinFiles, TemporaryFolderIsPrivateOnTheSystemDrive) {
    wchar_t buf[261];
    DWORD n = GetTempPathW(261, buf);
    ASSERT_GT(n, 0u);
    // The returned length leaves out the NUL, so it can be used directly as the length of the
    // string.
    std::wstring t(buf, n);
    EXPECT_EQ(t, L"C:\\Users\\tester\\AppData\\Local\\Temp\\");
    auto linux = winsi::toLinuxPath(t);
    ASSERT_TRUE(linux);
    struct stat st;
    ASSERT_EQ(::stat(linux->c_str(), &st), 0);
    // Only the owner may enter or list the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    wchar_t tiny[4];
    EXPECT_EQ(GetTempPathW(4, tiny), n + 1) << "too small: the size needed with the NUL";
    char narrow[261];
    // The path is plain ASCII, so the narrow form has as many bytes as the wide one has
    // characters.
    EXPECT_EQ(GetTempPathA(261, narrow), n);

    // As root the folder can always be made; the failure comes from a fault.
    winsi::failNext("GetTempPath", "", ERROR_ACCESS_DENIED);
    // Here 0 means failure; a buffer that is too small gives the needed size instead.
    EXPECT_EQ(GetTempPathW(261, buf), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    ::mkdir(onC("t").c_str(), 0755);
    winsi::failNext("GetTempFileNameW", "", ERROR_DISK_FULL);
    EXPECT_EQ(GetTempFileNameW(L"C:\\t", L"ZNT", 0, buf), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
}

TEST_F(WinFiles, AttributesReadableButSearchFailing) {
    // The information read of a path whose search fails after its
    // attributes were read: only a fault can do that on Linux.
    writeLinux(onC("f"), "x");
    // The fault names only the search function, so the attribute query on the same path neither
    // fails nor uses it up.
    winsi::failNext("FindFirstFileW", "C:\\f", ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetFileAttributesW(L"C:\\f"), DWORD(FILE_ATTRIBUTE_ARCHIVE));
    WIN32_FIND_DATAW fd;
    EXPECT_EQ(FindFirstFileW(L"C:\\f", &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // The fault was spent on the first search, so the second one succeeds.
    HANDLE h = FindFirstFileW(L"C:\\f", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    winsi::failNext("FindClose", "", ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // The injected failure left the search open, so it has to be closed for real, or TearDown
    // would report the handle.
    EXPECT_TRUE(FindClose(h));
    winsi::failNext("GetFileAttributesA", "*\\f", ERROR_SHARING_VIOLATION);
    EXPECT_EQ(GetFileAttributesA("C:\\f"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_NE(GetFileAttributesW(L"C:\\f"), INVALID_FILE_ATTRIBUTES) << "a fault for the A form spares the W form";
}

TEST_F(WinFiles, TemporaryFileNames) {
    ::mkdir(onC("tmp").c_str(), 0755);
    wchar_t name[MAX_PATH];
    // Fixes the clock, so that the generated number is known: 0x12340ABC & 0xFFFF is 0x0ABC.
    winsi::setTickCount(0x12340ABC);
    UINT u = GetTempFileNameW(L"C:\\tmp", L"ZNTTemp", 0, name);
    EXPECT_EQ(u, 0x0ABCu) << "starts at the low 16 bits of the tick count";
    // The prefix ZNTTemp is cut to three letters, and the number is written in hex without leading
    // zeros.
    EXPECT_STREQ(name, L"C:\\tmp\\ZNTABC.TMP");
    EXPECT_TRUE(linuxExists(onC("tmp/ZNTABC.TMP")));
    // The clock has not moved, so the search starts at ABC again and goes on to ABD. The backslash
    // at the end of the folder is not doubled.
    u = GetTempFileNameW(L"C:\\tmp\\", L"ZNT", 0, name);
    EXPECT_EQ(u, 0x0ABDu) << "a taken number is skipped";
    EXPECT_STREQ(name, L"C:\\tmp\\ZNTABD.TMP");

    // A given number only forms the name.
    char narrow[MAX_PATH];
    // Only the low 16 bits are used, so 0x10001 becomes 1. A null prefix adds nothing to the name.
    EXPECT_EQ(GetTempFileNameA("C:\\tmp", nullptr, 0x10001, narrow), 1u);
    EXPECT_STREQ(narrow, "C:\\tmp\\1.TMP");
    EXPECT_FALSE(linuxExists(onC("tmp/1.TMP")));
    EXPECT_EQ(GetTempFileNameA("C:\\gone", "ab", 2, narrow), 2u) << "nothing is checked";
    EXPECT_STREQ(narrow, "C:\\gone\\ab2.TMP");

    // With number 0 the file has to be created, so here the missing folder matters.
    EXPECT_EQ(GetTempFileNameW(L"C:\\gone", L"x", 0, name), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
    std::wstring longFolder = L"C:\\" + std::wstring(244, L'l');
    // The folder has 3 + 244 = 247 characters and does not exist. The error shows that its length
    // is checked before its existence.
    EXPECT_EQ(GetTempFileNameW(longFolder.c_str(), L"x", 0, name), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BUFFER_OVERFLOW));
}

// ---- current directory and path names ----

TEST_F(WinFiles, ExtendedPathsKeepTheirPrefixAndTrailingDots) {
    wchar_t buf[MAX_PATH];
    DWORD n = GetFullPathNameW(L"\\\\?\\C:\\x\\b.", MAX_PATH, buf, nullptr);
    EXPECT_EQ(std::wstring(buf, n), L"\\\\?\\C:\\x\\b.");
    ASSERT_TRUE(CreateDirectoryW(L"\\\\?\\C:\\x.", nullptr));
    EXPECT_TRUE(linuxExists(onC("x.")));
    EXPECT_FALSE(linuxExists(onC("x")));
    // Both the folder and the file end in a dot, so each part of the path must be kept as given.
    HANDLE h = CreateFileW(L"\\\\?\\C:\\x.\\b.", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_TRUE(linuxExists(onC("x./b.")));
    n = GetLongPathNameW(L"\\\\?\\C:\\X.\\B.", buf, MAX_PATH);
    // The spelling is corrected to the one on disk, while the prefix and the dots stay.
    EXPECT_EQ(std::wstring(buf, n), L"\\\\?\\C:\\x.\\b.");
    EXPECT_EQ(GetFileAttributesW(L"C:\\x\\b"), INVALID_FILE_ATTRIBUTES) << "without the prefix it is another name";
}

TEST_F(WinFiles, CurrentDirectoryAndFullNames) {
    // The current folder belongs to the whole process, so it is saved here and restored at the
    // end. With a null buffer, getcwd allocates the result, hence the free.
    char* saved = ::getcwd(nullptr, 0);
    ::mkdir(onC("Work").c_str(), 0755);
    ::mkdir(onC("Work/Sub").c_str(), 0755);
    ASSERT_TRUE(SetCurrentDirectoryW(L"c:\\work"));
    wchar_t buf[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, buf);
    // The folder was entered as work but is reported with its spelling on disk.
    EXPECT_EQ(std::wstring(buf, n), L"C:\\Work");
    writeLinux(onC("Work/rel.txt"), "r");
    EXPECT_EQ(GetFileAttributesW(L"REL.txt"), DWORD(FILE_ATTRIBUTE_ARCHIVE)) << "relative names use the current folder";

    wchar_t* part = nullptr;
    // The sub\.. pair cancels out in the text, and x.pdf need not exist. part points into buf, so
    // it is valid only until buf is reused.
    n = GetFullPathNameW(L"sub\\..\\x.pdf", MAX_PATH, buf, &part);
    EXPECT_EQ(std::wstring(buf, n), L"C:\\Work\\x.pdf");
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part, L"x.pdf");
    // C:\a\b has 6 characters, so 7 places are needed with the NUL.
    EXPECT_EQ(GetFullPathNameW(L"C:\\a\\b", 3, buf, nullptr), 7u);

    n = GetLongPathNameW(L"C:\\WORK\\SUB", buf, MAX_PATH);
    EXPECT_EQ(std::wstring(buf, n), L"C:\\Work\\Sub");
    // Unlike GetFullPathNameW, this call looks the path up on disk and fails if it is missing.
    EXPECT_EQ(GetLongPathNameW(L"C:\\work\\none", buf, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    EXPECT_FALSE(SetCurrentDirectoryW(L"C:\\Work\\rel.txt"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
    // Without this, later code would run inside this test's folder.
    ASSERT_EQ(::chdir(saved), 0);
    free(saved);
}

// Names in another case are looked up in an index of the folder that the
// stand-in keeps current instead of reading the folder at each create; what
// another process (here a forked child, behind the stand-in's back, or
// through its own copy of the stand-in) adds, removes or renames between two
// creates, even right after one, shows at the next.
TEST_F(WinFiles, CreatesInAnyCaseSeeEveryChangeOfAnotherProcess) {
    const std::string big = onC("Big");
    ASSERT_EQ(::mkdir(big.c_str(), 0755), 0);
    for (int i = 0; i < 300; ++i)
        writeLinux(big + "/f" + std::to_string(i) + ".pdf", "x");
    // Runs a change in another process and waits for it, so the change is complete before the
    // checks. The child leaves through _exit and does not go on to run the rest of the tests.
    auto inChild = [](const std::function<void()>& change) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            change();
            ::_exit(0);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    };
    // The error of a create (CREATE_NEW) or an open (OPEN_EXISTING), 0 when it succeeds.
    auto open = [](const wchar_t* name, DWORD disposition) -> DWORD {
        const std::wstring path = std::wstring(L"C:\\Big\\") + name;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        // A failed create leaves nothing to close. On success the handle is closed at once, so the
        // next check cannot meet a sharing conflict.
        if (h == INVALID_HANDLE_VALUE)
            return GetLastError();
        CloseHandle(h);
        return 0;
    };
    struct Check {
        const wchar_t* name;
        DWORD disposition, error;
    };
    struct Step {
        const char* what;
        std::function<void()> change; // in a child process
        std::vector<Check> checks;
    };
    // The steps build on each other: One.pdf is created by the first check of its own step, and
    // f7.pdf can be found until the whole folder is replaced.
    const std::vector<Step> steps = {
        {"nothing yet", [] {}, {{L"One.pdf", CREATE_NEW, 0}, {L"ONE.PDF", CREATE_NEW, ERROR_FILE_EXISTS}}},
        {"a create", [&] { writeLinux(big + "/two.PDF", "y"); },
         {{L"TWO.pdf", CREATE_NEW, ERROR_FILE_EXISTS}, {L"Two.Pdf", OPEN_EXISTING, 0}}},
        {"a delete, a create and a rename",
         [&] {
             ::unlink((big + "/two.PDF").c_str());
             // After this change two.pdf is free again, Three.pdf is taken, and f1.pdf can be
             // found only under its new name. A kept index would be wrong on all three counts.
             writeLinux(big + "/Three.pdf", "z");
             ::rename((big + "/f1.pdf").c_str(), (big + "/F1-moved.PDF").c_str());
         },
         {{L"two.pdf", CREATE_NEW, 0},
          {L"THREE.PDF", CREATE_NEW, ERROR_FILE_EXISTS},
          {L"F1.PDF", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
          {L"f1-MOVED.pdf", OPEN_EXISTING, 0},
          {L"F7.PDF", OPEN_EXISTING, 0}}},
        {"a create right after one of ours", [&] { writeLinux(big + "/six.PDF", "s"); },
         {{L"SIX.pdf", CREATE_NEW, ERROR_FILE_EXISTS}}},
        {"creates through the child's own stand-in",
         [&] {
             HANDLE h = CreateFileW(L"C:\\Big\\Seven.pdf", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
             // The child keeps Seven.pdf open and tries to create it again in another case. Any
             // result but FILE_EXISTS ends the child with code 3, which the parent's check on the
             // exit status reports.
             if (h == INVALID_HANDLE_VALUE || open(L"SEVEN.PDF", CREATE_NEW) != ERROR_FILE_EXISTS)
                 ::_exit(3);
             CloseHandle(h);
         },
         {{L"seven.PDF", CREATE_NEW, ERROR_FILE_EXISTS}}},
        {"the folder replaced by another",
         [&] {
             ::rename(big.c_str(), (big + ".old").c_str());
             ::mkdir(big.c_str(), 0755);
             // The path is unchanged but the folder behind it is another one, so nothing
             // remembered about the old folder may be used.
             writeLinux(big + "/Eight.pdf", "e");
         },
         {{L"EIGHT.PDF", CREATE_NEW, ERROR_FILE_EXISTS}, {L"F7.PDF", OPEN_EXISTING, ERROR_FILE_NOT_FOUND}}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(step.what);
        // Our own create first, so that the index has just changed when the child does.
        const std::wstring ours = L"ours-" + std::to_wstring(i) + L".pdf";
        // The number in the name makes it new in every step, so this create must succeed each
        // time.
        EXPECT_EQ(open(ours.c_str(), CREATE_NEW), 0u);
        inChild(step.change);
        for (const Check& c : step.checks) {
            SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
            // A stale index would show here as a second file created beside one differing only by
            // case, or as a file found that is gone.
            EXPECT_EQ(open(c.name, c.disposition), c.error);
        }
    }
}

} // namespace
