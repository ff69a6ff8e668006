/*
 * Checks the version text and debug mark read from a module's resources, the user and computer
 * names, the application data folders and the shared line-end strings. The version cases load
 * small modules, each with a different layout of its version block, and hand their handles to
 * SysInfo. Names and folder failures are controlled through winsi settings, which must be made
 * before the call that reads them.
 */
#include "SysInfo/SysInfo.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <string>

namespace {

// Loads a test module as a data file (resources only, no code runs).
class VersionModule {
public:
    // The build supplies a Linux path, but the load call wants a Windows one. A failed load leaves
    // the handle null, which callers have to check through get().
    explicit VersionModule(const char* linuxPath) {
        const std::wstring path = winsi::toWindowsPath(linuxPath).value();
        m_Module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    ~VersionModule() {
        if (m_Module)
            FreeLibrary(m_Module);
    }
    const HMODULE& get() const { return m_Module; }

private:
    HMODULE m_Module{};
};

// The text and the debug mark are judged separately: VER_DEBUG_NOSTRING has the mark but no text,
// so found is false while debug is true.
struct VersionCase {
    const char* module;
    const wchar_t* text;
    bool found;
    bool debug;
};

TEST(SysInfoVersion, ReadVersionStringOverLayouts) {
    const VersionCase cases[] = {
        {VER_PLAIN, L"2.5.1 beta", true, false},
        {VER_DEBUG, L"7.0", true, true},
        {VER_VARFIRST, L"3.1", true, false},
        {VER_WRONGCASE, L"", false, false},
        {VER_DEBUG_NOSTRING, L"", false, true},
        // Too short to hold a string table: no text and no debug bit.
        {VER_DEBUG_FIXEDONLY, L"", false, false},
        {VER_SECONDTABLE, L"", false, false},
        {NO_VERSION, L"", false, false},
        // Malformed blocks end the walk instead of being read past their end.
        {VER_MALFORMED_SHORT, L"", false, false},
        {VER_MALFORMED_ZERO, L"", false, false},
        {VER_MALFORMED_OVERRUN, L"", false, false},
    };
    for (const auto& c : cases) {
        VersionModule m(c.module);
        ASSERT_TRUE(m.get()) << c.module;
        // Both outputs start with values that must be wrong, so a row only passes if the function
        // writes them, even when it returns false.
        std::wstring text = L"stale";
        bool debug = !c.debug;
        EXPECT_EQ(SysInfo::readVersionString(m.get(), L"ProductVersion", text, debug), c.found) << c.module;
        EXPECT_EQ(text, c.text) << c.module;
        EXPECT_EQ(debug, c.debug) << c.module;
    }
}

TEST(SysInfoVersion, OtherKeysOfTheFirstTable) {
    VersionModule m(VER_PLAIN);
    std::wstring text;
    bool debug = true;
    EXPECT_TRUE(SysInfo::readVersionString(m.get(), L"CompanyName", text, debug));
    EXPECT_EQ(text, L"Example Works");
    EXPECT_FALSE(debug);
    // The variable still holds the company name; a second call has to replace it, not add to it.
    EXPECT_TRUE(SysInfo::readVersionString(m.get(), L"ProductName", text, debug));
    EXPECT_EQ(text, L"Probe");
    // This key is ProductName without its last letter. Keys must match as a whole, not as a
    // beginning.
    EXPECT_FALSE(SysInfo::readVersionString(m.get(), L"ProductNam", text, debug));
}

TEST(SysInfoVersion, ProductVersionIsKeptPerModule) {
    // All four modules stay loaded together, so their handles differ and a version remembered for
    // one cannot be mistaken for another's.
    VersionModule plain(VER_PLAIN), debug(VER_DEBUG), none(NO_VERSION), debugOnly(VER_DEBUG_NOSTRING);
    EXPECT_EQ(SysInfo::getProductVersion(plain.get()), L"2.5.1 beta");
    EXPECT_EQ(SysInfo::getProductVersion(debug.get()), L"(Debug) 7.0");
    EXPECT_EQ(SysInfo::getProductVersion(none.get()), L"");
    // The mark is put in front even if there is no version text, which leaves a trailing blank.
    EXPECT_EQ(SysInfo::getProductVersion(debugOnly.get()), L"(Debug) ");
    VersionModule fixedOnly(VER_DEBUG_FIXEDONLY);
    // This block is too short to yield the debug bit, so unlike the module before it, the mark is
    // missing too.
    EXPECT_EQ(SysInfo::getProductVersion(fixedOnly.get()), L"");
    // Asking again gives each module its own version.
    EXPECT_EQ(SysInfo::getProductVersion(plain.get()), L"2.5.1 beta");
    EXPECT_EQ(SysInfo::getProductVersion(none.get()), L"");
}

TEST(SysInfoNames, UserAndComputerFromTheStandIn) {
    winsi::configure(winsi::Config().set("user", "quill").set("computer", "DESK42"));
    const std::wstring user = SysInfo::getUserName();
    EXPECT_EQ(user, L"quill");
    // Windows counts the closing null in the length it reports for a user name; it must not end up
    // inside the string.
    EXPECT_EQ(user.find(L'\0'), std::wstring::npos);
    EXPECT_EQ(SysInfo::getComputerName(), L"DESK42");
    // A name longer than the buffer: Windows gives none, which is an empty text.
    const std::string longName(1100, 'n');
    // Both names get 1100 characters, and the functions answer with an empty text instead of
    // throwing.
    winsi::configure(winsi::Config().set("user", longName).set("computer", longName));
    EXPECT_EQ(SysInfo::getUserName(), L"");
    EXPECT_EQ(SysInfo::getComputerName(), L"");
}

TEST(SysInfoFolders, ApplicationDataFolders) {
    const std::wstring user = SysInfo::getUserPreferenceFolder();
    const std::wstring common = SysInfo::getCommonPreferenceFolder();
    EXPECT_FALSE(user.empty());
    EXPECT_FALSE(common.empty());
    EXPECT_NE(user, common);
    // The path alone is not enough: the user's folder has to exist on disk.
    EXPECT_NE(GetFileAttributesW(user.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(SysInfoFolders, FailureThrowsPreferenceFolderWithTheResult) {
    winsi::failNext("SHGetFolderPathW", "", ERROR_ACCESS_DENIED);
    try {
        SysInfo::getUserPreferenceFolder();
        FAIL() << "no exception";
    } catch (const SysInfo::TExcPreferenceFolder& e) {
        const std::wstring text = e.getData().message.getText(true);
        // The call reports an HRESULT, whose failures have the top bit set and therefore print as
        // negative numbers. Only the minus sign is compared, not the digits.
        EXPECT_EQ(text.rfind(L"Error in OS call SHGetFolderPath: -", 0), 0u) << text;
    }
}

TEST(StdUtilNewLine, SameObjectTwoCharacters) {
    // Equal addresses prove that each call returns a reference to one lasting object, so callers
    // may keep it.
    const std::string& a = StdUtil::newLine<std::string>();
    EXPECT_EQ(&a, &StdUtil::newLine<std::string>());
    EXPECT_EQ(a, "\r\n");
    // A string of unsigned char cannot be compared with an ordinary literal, so its size and
    // elements are checked one by one.
    const auto& u = StdUtil::newLine<std::basic_string<unsigned char>>();
    EXPECT_EQ(&u, &StdUtil::newLine<std::basic_string<unsigned char>>());
    ASSERT_EQ(u.size(), 2u);
    EXPECT_EQ(u[0], '\r');
    EXPECT_EQ(u[1], '\n');
}

} // namespace
