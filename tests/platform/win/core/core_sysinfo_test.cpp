/*
 * Checks user name, computer name, Windows folder and system version in narrow and wide forms.
 * Calls get a buffer that is large enough or one too small, since each has its own rule for
 * whether the returned size includes the NUL. Some tests then override a setting with
 * winsi::configure and expect the next call to follow it, so tests of default values need earlier
 * overrides to be gone.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <winsi/standin.h>

#include <string>

TEST(CoreSysInfo, UserNameCountsTheNulAndReportsTheNeededSize) {
    WCHAR buf[1024];
    DWORD size = 1024;
    ASSERT_TRUE(GetUserNameW(buf, &size));
    EXPECT_EQ(std::wstring(buf), L"tester");
    // "tester" has 6 characters, and the NUL makes 7.
    EXPECT_EQ(size, 7u);
    char small[3];
    DWORD n = 3;
    SetLastError(0);
    EXPECT_FALSE(GetUserNameA(small, &n));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(n, 7u);
}

TEST(CoreSysInfo, ComputerNameDoesNotCountTheNulAndOverflowsWith111) {
    WCHAR buf[1024];
    DWORD size = 1024;
    ASSERT_TRUE(GetComputerNameW(buf, &size));
    EXPECT_EQ(std::wstring(buf), L"TESTPC");
    EXPECT_EQ(size, 6u);
    char small[4];
    DWORD n = 4;
    SetLastError(0);
    EXPECT_FALSE(GetComputerNameA(small, &n));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BUFFER_OVERFLOW));
    // On overflow the size includes the NUL (6 + 1), although on success it does not.
    EXPECT_EQ(n, 7u);
}

TEST(CoreSysInfo, NamesOutsideTheCodePageAreSubstitutedInNarrowForm) {
    winsi::configure(winsi::Config().set("user", "\xD0\x98\xD0\xB2\xC3\xA4")); // Cyrillic I, v, a-umlaut
    char buf[64];
    DWORD n = 64;
    ASSERT_TRUE(GetUserNameA(buf, &n));
    // The two Cyrillic letters each become one question mark, while the a-umlaut has a code page
    // byte.
    EXPECT_EQ(std::string(buf), "??\xE4");
    WCHAR wbuf[64];
    n = 64;
    ASSERT_TRUE(GetUserNameW(wbuf, &n));
    EXPECT_EQ(std::wstring(wbuf), L"\x0418\x0432\xE4");
}

TEST(CoreSysInfo, WindowsDirectoryIsTheSameWhereverDriveCLies) {
    char buf[261];
    EXPECT_EQ(GetWindowsDirectoryA(buf, 261), 10u);
    EXPECT_EQ(std::string(buf), "C:\\Windows");
    WCHAR wbuf[261];
    winsi::configure(winsi::Config().set("drive.C", "/somewhere/else"));
    EXPECT_EQ(GetWindowsDirectoryW(wbuf, 261), 10u);
    EXPECT_EQ(std::wstring(wbuf), L"C:\\Windows");
    // Ten characters need 11 places, so a buffer of 10 is one short.
    EXPECT_EQ(GetWindowsDirectoryW(wbuf, 10), 11u) << "too small: the size needed with the NUL";
}

TEST(CoreSysInfo, VersionIsTheConfiguredNtVersion) {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwBuildNumber, 2600u);
    EXPECT_EQ(info.szCSDVersion[0], 0);
    winsi::configure(winsi::Config().set("os.version", "6.1.7601"));
    OSVERSIONINFOEXW ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    // The extended structure begins with the fields of the plain one, and its size field tells the
    // call which was passed.
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
    EXPECT_EQ(ex.dwMajorVersion, 6u);
    EXPECT_EQ(ex.dwBuildNumber, 7601u);
    OSVERSIONINFOA wrong{};
    wrong.dwOSVersionInfoSize = 12;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExA(&wrong));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}
