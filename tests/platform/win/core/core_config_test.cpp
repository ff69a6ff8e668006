#include <gtest/gtest.h>

#include <windows.h>
#include <winsi/standin.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <time.h>

#include "winsi_internal.h"

using namespace winsi::detail;

TEST(CoreConfig, TestsGetAFreshSystemDriveWithItsLayout) {
    auto c = winsi::configValue("drive.C");
    ASSERT_TRUE(c);
    EXPECT_NE(c->find("/C-"), std::string::npos) << *c;
    const std::string& root = ensureSystemDrive();
    EXPECT_EQ(root, *c);
    struct Folder {
        const char* path;
        mode_t mode;
    } folders[] = {{"/Windows", 0755},
                   {"/Users/tester/AppData/Roaming", 0700},
                   {"/Users/tester/AppData/Local/Temp", 0700},
                   {"/ProgramData", 0755},
                   {"/StandIn/Registry", 0700},
                   {"/StandIn/Secrets", 0700},
                   {"/StandIn/Journal", 0700}};
    for (const auto& f : folders) {
        struct stat st{};
        ASSERT_EQ(::stat((root + f.path).c_str(), &st), 0) << f.path;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << f.path;
        // Masks out the allowed bits, so what remains is access granted beyond the table. A folder
        // with 0755 checked against 0700 leaves 055 and fails, while 0700 against 0755 leaves 0
        // and passes, so a stricter umask does no harm.
        EXPECT_EQ(st.st_mode & 0777 & ~f.mode, 0u) << f.path;
    }
}

// An unusable system drive leaves C: unmapped and creates nothing anywhere.
TEST(CoreConfig, AnUnusableSystemDriveCreatesNoFolders) {
    // A sibling of the current system drive, so the path is unique to this test's drive. It has to
    // be read before the loop below replaces drive.C.
    const std::string base = *winsi::configValue("drive.C") + "-unusable";
    ASSERT_EQ(::mkdir(base.c_str(), 0755), 0);
    const std::string file = base + "/a-file";
    std::fclose(std::fopen(file.c_str(), "w"));
    struct Row {
        const char* name;
        std::string folder, mustNotExist;
    };
    // Each mustNotExist is a path that would appear if folder creation went ahead regardless: an
    // empty root plus "/StandIn" lands at the top of the file system, and a relative root lands in
    // the working directory.
    const Row rows[] = {
        {"empty", "", "/StandIn"},
        {"relative", "relative/c", "relative"},
        {"a file", file, file + "/StandIn"},
        {"a missing parent", base + "/missing/c", base + "/missing"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        winsi::configure(winsi::Config().set("drive.C", row.folder));
        // The empty string is how ensureSystemDrive reports failure, so callers must test for it
        // before appending a subfolder.
        EXPECT_EQ(ensureSystemDrive(), "");
        EXPECT_EQ(GetFileAttributesW(L"C:\\Windows"), INVALID_FILE_ATTRIBUTES);
        struct stat st {};
        EXPECT_NE(::stat(row.mustNotExist.c_str(), &st), 0) << row.mustNotExist;
    }
}

TEST(CoreConfig, DrivesAndSharesAreConfiguredFolders) {
    // The lower-case drive letter, the trailing slash and the mixed-case share name are
    // deliberate: the lookups below expect the slash trimmed and case ignored.
    winsi::configure(winsi::Config().set("drive.d", "/data/d/").set("unc.FileSrv.Jobs", "/srv/jobs"));
    EXPECT_EQ(driveFolder(L'D'), std::optional<std::string>("/data/d"));
    EXPECT_EQ(driveFolder(L'd'), std::optional<std::string>("/data/d"));
    // Z: reaches the file system root without being configured here, yet mounts() below does not
    // list it: the three entries are C:, D: and the share.
    EXPECT_EQ(driveFolder(L'Z'), std::optional<std::string>("/"));
    EXPECT_FALSE(driveFolder(L'Q'));
    EXPECT_EQ(uncFolder(L"fileSRV", L"JOBS"), std::optional<std::string>("/srv/jobs"));
    EXPECT_FALSE(uncFolder(L"filesrv", L"other"));
    auto m = mounts();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].root, L"C:");
    EXPECT_EQ(m[1].root, L"D:");
    EXPECT_EQ(m[1].folder, "/data/d");
    // A share's root is reported in upper case whatever the case of its key, so compare roots in
    // that form.
    EXPECT_EQ(m[2].root, L"\\\\FILESRV\\JOBS");
}

TEST(CoreConfig, ResetForgetsOverridesJournalAndFaults) {
    winsi::configure(winsi::Config().set("codepage", "65001"));
    winsi::failNext("CreateDirectory", "", ERROR_ACCESS_DENIED);
    OutputDebugStringA("x");
    // Read after the override is in place, so an increase can come from the reset alone. Code that
    // caches settings can compare this number to notice a change.
    uint64_t before = configGeneration();
    // An empty result means nothing was still open and the reset took place. With open handles it
    // would list them and leave the state as it was.
    EXPECT_TRUE(winsi::resetForTest(winsi::Config().set("clock", "virtual")).empty());
    EXPECT_GT(configGeneration(), before);
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_TRUE(winsi::journal().empty());
    // The fault was armed without an A or W suffix and so would match this call; getting nothing
    // proves it was dropped.
    EXPECT_FALSE(takeFault("CreateDirectoryW"));
}

TEST(CoreConfig, DroppingTheTimezoneKeyGivesBackTheProcessZone) {
    // Gives the local time of one fixed instant as minutes since midnight, so zones can be
    // compared as plain numbers. In UTC the result would be 12 * 60 + 30 = 750.
    auto localMinutes = [] {
        __time64_t t = 1625142615; // 2021-07-01 12:30:15 UTC
        struct tm local{};
        EXPECT_EQ(_localtime64_s(&local, &t), 0);
        return local.tm_hour * 60 + local.tm_min;
    };
    const char* tz = std::getenv("TZ");
    // Copied at once, because the pointer from getenv may go stale when the environment changes.
    // The optional keeps an unset TZ apart from an empty one, which the comparison after the reset
    // relies on.
    std::optional<std::string> processTz = tz ? std::optional<std::string>(tz) : std::nullopt;
    int processMinutes = localMinutes();
    winsi::configure(winsi::Config().set("timezone", "NPT-5:45"));
    // POSIX zone strings count hours west of Greenwich as positive, so -5:45 lies east: 12:30 UTC
    // plus 5:45 is 18:15.
    EXPECT_EQ(localMinutes(), 18 * 60 + 15);
    EXPECT_TRUE(winsi::resetForTest(winsi::Config().set("clock", "virtual")).empty());
    const char* after = std::getenv("TZ");
    EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, processTz);
    EXPECT_EQ(localMinutes(), processMinutes);
}

TEST(CoreFaults, MatchByNameFormAndPathPatternAndCount) {
    // Without a suffix the name covers both the A and the W form. The count of 2 is spent by
    // matching calls alone, so the two misses that follow must leave it intact.
    winsi::failNext("CreateDirectory", "C:\\Jobs\\*", ERROR_ACCESS_DENIED, 2);
    winsi::failNext("DeleteFileW", "", ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(takeFault("CreateDirectoryW", L"C:\\Other\\x")) << "path does not match";
    EXPECT_FALSE(takeFault("RemoveDirectoryW", L"C:\\Jobs\\x")) << "function does not match";
    EXPECT_EQ(takeFault("CreateDirectoryW", L"c:\\jobs\\A"), std::optional<DWORD>(ERROR_ACCESS_DENIED));
    SetLastError(0);
    // Unlike takeFault, which hands back the code, injectedFault stores it as the last error and
    // answers yes or no. This is the second and final use of the directory fault.
    EXPECT_TRUE(injectedFault("CreateDirectoryA", L"C:\\JOBS\\b"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(takeFault("CreateDirectoryW", L"C:\\Jobs\\c")) << "count used up";
    EXPECT_FALSE(takeFault("DeleteFileA", L"x")) << "an exact name matches that form only";
    EXPECT_TRUE(takeFault("DeleteFileW", L"x"));
    // Two directory faults and one DeleteFileW fault were delivered. Calls that did not match
    // leave no record.
    EXPECT_EQ(winsi::journal("fault").size(), 3u);
}

// One errno can need different Windows codes. EEXIST becomes 80 when creating a file, 183 when
// creating a folder or moving, and 145 when removing a folder; EIO becomes 30 on a read and 29 on
// a write. Callers must therefore pass the operation they were attempting.
TEST(CoreErrno, MappingDependsOnTheOperation) {
    struct Case {
        int err;
        ErrnoOp op;
        DWORD code;
    } cases[] = {
        {ENOENT, ErrnoOp::Generic, 2},       {ENOTDIR, ErrnoOp::Generic, 3},     {ENOTDIR, ErrnoOp::RemoveFolder, 267},
        {EACCES, ErrnoOp::Generic, 5},       {EROFS, ErrnoOp::Write, 5},         {EISDIR, ErrnoOp::CreateFile, 5},
        {EEXIST, ErrnoOp::CreateFile, 80},   {EEXIST, ErrnoOp::CreateFolder, 183}, {EEXIST, ErrnoOp::Move, 183},
        {EEXIST, ErrnoOp::RemoveFolder, 145}, {ENOTEMPTY, ErrnoOp::RemoveFolder, 145}, {EXDEV, ErrnoOp::Move, 17},
        {ENOSPC, ErrnoOp::Write, 112},       {EDQUOT, ErrnoOp::Write, 112},      {ENAMETOOLONG, ErrnoOp::Generic, 206},
        {EWOULDBLOCK, ErrnoOp::Generic, 32}, {ETXTBSY, ErrnoOp::CreateFile, 32}, {EMFILE, ErrnoOp::Generic, 4},
        {ENOMEM, ErrnoOp::Generic, 8},       {EINVAL, ErrnoOp::Generic, 87},     {EBADF, ErrnoOp::Read, 6},
        {ELOOP, ErrnoOp::Generic, 1921},     {EIO, ErrnoOp::Read, 30},           {EIO, ErrnoOp::Write, 29},
        {ENOEXEC, ErrnoOp::Generic, 193},    {EPIPE, ErrnoOp::Write, 31},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errnoToError(c.err, c.op), c.code) << "errno " << c.err;
    SetLastError(0);
    // The helper both returns the code and stores it, so a caller can use either; the two must
    // agree.
    EXPECT_EQ(setLastErrorFromErrno(ENOSPC, ErrnoOp::Write), DWORD(ERROR_DISK_FULL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
}

TEST(CoreText, FoldingAndWildcards) {
    // The literals are split after \xDF because a following e or E would be read as another hex
    // digit. The sharp s has to match itself and is not expanded to SS.
    EXPECT_TRUE(equalNoCase(L"Stra\xDF" L"e\xE4", L"STRA\xDF" L"E\xC4")) << "no multi-character folds";
    EXPECT_FALSE(equalNoCase(L"a", L"ab"));
    // Folding goes towards upper case and reaches beyond Latin letters, here a Cyrillic one.
    EXPECT_EQ(foldCase(L'\x0436'), L'\x0416');
    EXPECT_TRUE(wildcardMatch(L"*.PDF", L"a.pdf"));
    // The question mark takes exactly the B, and the star takes the remaining "def".
    EXPECT_TRUE(wildcardMatch(L"a?c*", L"ABCdef"));
    EXPECT_FALSE(wildcardMatch(L"*.pdf", L"a.pdfx"));
    EXPECT_TRUE(wildcardMatch(L"*", L""));
}

TEST(CoreDebug, DebugOutputGoesToTheJournalAndNoDebuggerTrapsInTests) {
    EXPECT_FALSE(IsDebuggerPresent());
    OutputDebugStringA("Quillon.cpp(12): ");
    OutputDebugStringW(L"Uncaught exception. Output to observer canceled.\n");
    // Narrow and wide output join one stream in call order with no separator added, so a message
    // written in pieces reads as one line.
    EXPECT_EQ(winsi::debugOutput(), "Quillon.cpp(12): Uncaught exception. Output to observer canceled.\n");
    DebugBreak(); // journaled, returns
    EXPECT_EQ(winsi::journal("debugbreak").size(), 1u);
    EXPECT_EQ(winsi::journal("debug").size(), 2u);
}

TEST(CoreDebug, TheJournalKeepsItsNewestRecordsAndDebugText) {
    const int n = 10000 + 5;
    for (int i = 0; i < n; ++i)
        OutputDebugStringA(("line " + std::to_string(i) + "\n").c_str());
    const auto debug = winsi::journal("debug");
    ASSERT_EQ(debug.size(), 10000u);
    EXPECT_EQ(debug.front().text, "line 5\n");
    EXPECT_EQ(debug.back().text, "line " + std::to_string(n - 1) + "\n");
    // A megabyte of debug text at the most, at least its newest half kept.
    const std::string big(700 * 1024, 'x');
    // The two writes come to 1,433,604 bytes, above the limit of 1,048,576, so text has to be
    // dropped. The final check shows that the loss is at the front and the newest ending survives.
    OutputDebugStringA(big.c_str());
    OutputDebugStringA((big + "end\n").c_str());
    const std::string text = winsi::debugOutput();
    EXPECT_LE(text.size(), size_t(1) << 20);
    EXPECT_GE(text.size(), size_t(1) << 19);
    EXPECT_EQ(text.substr(text.size() - 4), "end\n");
}

TEST(CoreDebug, JournalFileIsOptional) {
    winsi::configure(winsi::Config().set("journal.file", "true"));
    OutputDebugStringA("to the file\n");
    std::string path = ensureSystemDrive() + "/StandIn/Journal/journal.txt";
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[128] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // A record is its kind, a tab and its text, closed by a real line break. The break inside the
    // text is written as a backslash and an n, which keeps each record on one line.
    EXPECT_EQ(std::string(buf, n), "debug\tto the file\\n\n");
}

TEST(CoreConfig, ChildrenGetTheEffectiveConfigurationAsAFile) {
    winsi::configure(winsi::Config().set("drive.E", "/mnt/e").set("codepage", "65001"));
    std::string path = writeChildConfig();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path, ensureSystemDrive() + "/StandIn/config.ini");
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mode must be exactly 0600, a tighter demand than the layout test makes, where missing
    // bits are accepted.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    EXPECT_NE(text.find("drive.E=/mnt/e\n"), std::string::npos) << text;
    EXPECT_NE(text.find("codepage=65001\n"), std::string::npos) << text;
    // The user was not set in this test, so finding it shows that the file holds the whole
    // effective configuration and not merely the overrides just given.
    EXPECT_NE(text.find("user=tester\n"), std::string::npos) << text;
}

// Failures the machine cannot produce on its own, for the callers' error paths.
TEST(CoreFaults, CoreFunctionsFailOnRequest) {
    // The code is 0 because this function reports failure through its result, not the last error.
    // The stored value must turn to -1 too, for callers that look only there.
    winsi::failNext("_time64", "", 0);
    __time64_t stored = 0;
    EXPECT_EQ(_time64(&stored), -1);
    EXPECT_EQ(stored, -1);
    EXPECT_NE(_time64(nullptr), -1) << "one failure only";

    winsi::failNext("_localtime64_s", "", 0);
    struct tm t{};
    __time64_t now = _time64(nullptr);
    EXPECT_EQ(_localtime64_s(&t, &now), EINVAL);
    // The arguments are valid, so the failure comes from the fault alone; the fields are set to -1
    // so that a caller ignoring the result does not see a plausible date.
    EXPECT_EQ(t.tm_year, -1);

    winsi::failNext("GlobalReAlloc", "", ERROR_NOT_ENOUGH_MEMORY);
    // The fault is already armed, but it names GlobalReAlloc, so this allocation goes through and
    // leaves it pending.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8);
    ASSERT_TRUE(h);
    SetLastError(0);
    EXPECT_EQ(GlobalReAlloc(h, 64, GMEM_MOVEABLE), HGLOBAL(NULL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(GlobalSize(h), 8u) << "the block stays allocated and unchanged";
    EXPECT_EQ(GlobalFree(h), HGLOBAL(NULL));

    winsi::failNext("GetWindowsDirectory", "", ERROR_ACCESS_DENIED);
    char dir[261];
    EXPECT_EQ(GetWindowsDirectoryA(dir, 261), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));

    winsi::failNext("MultiByteToWideChar", "", ERROR_INVALID_PARAMETER);
    WCHAR w[4];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab", 2, w, 4), 0);
    // The same call now converts both characters, which shows the fault was used once and left
    // nothing behind.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab", 2, w, 4), 2);

    winsi::failNext("GetUserNameW", "", ERROR_NOT_ENOUGH_MEMORY);
    WCHAR user[64];
    DWORD n = 64;
    EXPECT_FALSE(GetUserNameW(user, &n));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
}
