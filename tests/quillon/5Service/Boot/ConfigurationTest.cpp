/*
 * Checks how the ini file is read, how it is located, and how relative paths are resolved. The
 * IniFile tests feed text straight to readIniFile(), while the ConfigurationFiles tests start real
 * configurations against files on a simulated drive. Those need a SubSystemManager first, since
 * its module path decides the ini name and the first folder searched. The switch that makes the
 * ini file required is static, so a test that changes it has to set it back.
 */
#include "Boot/BootConfiguration.h"
#include "Boot/BootSubSystemManager.h"

#include "ExcText.h"
#include "LogCapture.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <map>
#include <sstream>
#include <string>

namespace {

using Values = std::map<std::string, std::string>;

// The table starts empty on each call, so a test sees only the pairs of its own text.
Values readIni(const std::string& text) {
    std::istringstream is(text);
    Values values;
    Boot::Detail::readIniFile(is, values);
    return values;
}

// A line is split at its first '=', so "a=b=c" gives the value "b=c". Blanks around key and value
// stay, keys differ by case, and the first of two equal keys wins. Comments, lines without a name
// and blank lines are skipped, but "EMPTY=" makes an entry with an empty value.
TEST(IniFile, PairsCommentsAndIgnoredLines) {
    const Values v = readIni("DICTFILE=C:\\dict\\Quillon.xml\n"
                             " key = value \n"
                             "a=b=c\n"
                             "#comment without separator\n"
                             "#x=y\n"
                             "=no name\n"
                             "\n"
                             "   \n" // a line of blanks
                             "dictfile=lower\n"
                             "DICTFILE=second\n"
                             "EMPTY=\n");
    const Values expected = {
        {"DICTFILE", "C:\\dict\\Quillon.xml"},
        {" key ", " value "},
        {"a", "b=c"},
        {"dictfile", "lower"},
        {"EMPTY", ""},
    };
    EXPECT_EQ(v, expected);
}

TEST(IniFile, EveryLineEndGivesTheSameTable) {
    const Values expected = {{"A", "1"}, {"B", "2"}};
    // The texts also vary in empty lines and in whether the last line has an end.
    for (const char* text : {"A=1\nB=2", "A=1\r\nB=2\r\n", "A=1\rB=2\r", "A=1\n\nB=2\n", "A=1\r\n\r\nB=2"})
        EXPECT_EQ(readIni(text), expected) << testing::PrintToString(text);
}

TEST(IniFile, ByteOrderMarkBeforeTheFirstKeyIsDropped) {
    // The literal is split after the mark because D is a hex digit and would otherwise become part
    // of the \xBF escape; the same holds for B below.
    EXPECT_EQ(readIni("\xEF\xBB\xBF"
                      "DICTFILE=x\n"),
              (Values{{"DICTFILE", "x"}}));
    // Only at the start of the file.
    EXPECT_EQ(readIni("A=1\n\xEF\xBB\xBF"
                      "B=2\n"),
              (Values{{"A", "1"},
                      {"\xEF\xBB\xBF"
                       "B",
                       "2"}}));
}

// The assertion ends the reading, so B=2 is not stored although it is well-formed.
TEST(IniFile, LineWithoutSeparatorFailsTheAssertion) {
    std::istringstream is("A=1\nno separator here\nB=2\n");
    Values values;
    try {
        Boot::Detail::readIniFile(is, values);
        FAIL() << "no exception";
    } catch (const Error::CException& e) {
        EXPECT_STREQ(e.getTypeName(), "ErrorAssert");
        // The message quotes the asserted expression, so rewording it in readIniFile() means
        // changing this string too.
        EXPECT_NE(test::textOf(e).find(L"static_cast<void*>(std::getline(iss,value))"), std::wstring::npos);
    }
    // What was read before stays.
    EXPECT_EQ(values, (Values{{"A", "1"}}));
}

// The text of the boot error a configuration's start throws; a test failure
// when it throws none.
std::wstring startError(const char* name) {
    // ADD_FAILURE() is used because FAIL() would return from a function that has to give back a
    // string.
    Boot::Configuration conf(name);
    try {
        conf.start();
        ADD_FAILURE() << "no exception";
    } catch (const Boot::XExcBoot& e) {
        return test::textOf(e);
    }
    return std::wstring();
}

class ConfigurationFiles : public testing::Test {
protected:
    // Runs once before the first test of the suite. The static manager is built a single time and
    // lives until the process ends.
    static void SetUpTestSuite() {
        const wchar_t* argv[] = {L"C:\\Plugins\\Quillon.api"};
        static Boot::SubSystemManager manager(1, argv);
    }
    // Every test has a fresh system drive.
    void SetUp() override {
        // Folders are made again for each test because the drive does not keep them.
        test::makeFolder(L"C:\\Plugins");
        test::makeFolder(Boot::Detail::getDefaultFolder().getFullPath());
    }
    static std::wstring beside() { return L"C:\\Plugins\\Quillon.ini"; }
    static std::wstring inWindows() {
        return Boot::Detail::getDefaultFolder().getFullPath() + L"\\Quillon.ini";
    }
};

TEST_F(ConfigurationFiles, CandidatesAreBesideTheModuleThenInTheWindowsFolder) {
    EXPECT_EQ(Boot::Detail::getDefaultFolder().getFullPath(), L"C:\\Windows");
    // The order of this list is the search order, so the module's folder takes precedence over the
    // Windows folder.
    const auto list = Boot::Detail::getIniCandidates(Boot::Detail::getDefaultFolder());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].getFullPath(), L"C:\\Plugins\\Quillon.ini");
    EXPECT_EQ(list[1].getFullPath(), L"C:\\Windows\\Quillon.ini");
}

TEST_F(ConfigurationFiles, TheFileBesideTheModuleWins) {
    // At first only the Windows folder has an ini file, so it is used. Later both exist and the
    // one beside the module must win.
    test::writeFile(inWindows(), "WHERE=windows\n");
    {
        Boot::Configuration conf("CONF");
        conf.start();
        EXPECT_EQ(conf.getValue("WHERE"), "windows");
    }
    // Found case-insensitively, as Windows does.
    test::writeFile(L"C:\\Plugins\\QUILLON.INI", "WHERE=beside\r\n");
    Boot::Configuration conf("CONF");
    conf.start();
    EXPECT_EQ(conf.getValue("WHERE"), "beside");
    // An unknown key gives an empty string, so a caller cannot tell it from a key with an empty
    // value.
    EXPECT_EQ(conf.getValue("MISSING"), "");
}

TEST_F(ConfigurationFiles, SetValueReplacesWhatTheIniSaid) {
    test::writeFile(beside(), "DICTFILE=first\nDICTFILE=ignored\n");
    Boot::Configuration conf("CONF");
    conf.start();
    EXPECT_EQ(conf.getValue("DICTFILE"), "first");
    // Unlike a repeated key in the ini file, which is ignored, a value set here replaces the one
    // already there.
    conf.setValue("DICTFILE", "C:\\other.xml");
    EXPECT_EQ(conf.getValue("DICTFILE"), "C:\\other.xml");
    conf.setValue("NEW", "n");
    EXPECT_EQ(conf.getValue("NEW"), "n");
}

TEST_F(ConfigurationFiles, NoIniFile) {
    // Without the requirement a missing file gives one warning and an empty table; with it,
    // start() throws.
    Boot::Configuration::setIniFileRequired(false);
    {
        test::LogCapture warnings(Log::targetsSevWarn());
        Boot::Configuration conf("CONF");
        conf.start();
        EXPECT_EQ(conf.getValue("DICTFILE"), "");
        ASSERT_EQ(warnings.entries.size(), 1u);
        EXPECT_EQ(warnings.entries[0].module, "BootConfiguration");
        EXPECT_EQ(warnings.entries[0].text, L"Couldn't find ini file in \"C:\\Windows\"!");
    }
    // Restored for the check below and for the tests that follow.
    Boot::Configuration::setIniFileRequired(true);
    EXPECT_EQ(startError("CONF"), L"ini file ??? was not found in C:\\Windows");
}

TEST_F(ConfigurationFiles, AFolderNamedLikeTheIniCannotBeRead) {
    test::makeFolder(beside());
    EXPECT_EQ(startError("CONF"), L"ini file (start CONF) C:\\Plugins\\Quillon.ini was not found");
}

TEST_F(ConfigurationFiles, AnIniThatCannotBeOpened) {
    test::writeFile(beside(), "A=1\n");
    // Set up after the file is written, so that the writing cannot use up the failure.
    winsi::failNext("_wfsopen", "*\\Quillon.ini", ERROR_ACCESS_DENIED);
    EXPECT_EQ(startError("CONF"), L"ini file (start CONF) C:\\Plugins\\Quillon.ini was not found");
}

TEST_F(ConfigurationFiles, CandidatesWithoutAFolderAreSkipped) {
    // The Windows folder unknown: "Quillon.ini" alone would be looked for
    // in the current folder, which is never used.
    EXPECT_TRUE(Boot::Detail::getFullIniFilename(FileSys::CFileSpec()).getFullPath().empty());
    test::writeFile(beside(), "A=1\n");
    // An unknown Windows folder removes only its own candidate; the file beside the module is
    // still found.
    EXPECT_EQ(Boot::Detail::getFullIniFilename(FileSys::CFileSpec()).getFullPath(), beside());
}

TEST(PathResolution, RelativeNamesAreTakenAgainstTheGivenFolderOnly) {
    using Boot::Detail::resolveAgainst;
    const FileSys::CFileSpec folder(L"C:\\Plugins");
    EXPECT_EQ(resolveAgainst(folder, L"dict\\Quillon.xml"), L"C:\\Plugins\\dict\\Quillon.xml");
    EXPECT_EQ(resolveAgainst(folder, L"D:\\abs.xml"), L"D:\\abs.xml");
    EXPECT_EQ(resolveAgainst(folder, L"\\\\server\\share\\x.xml"), L"\\\\server\\share\\x.xml");
    // A bare drive counts as its root: a separator is added, since "C:x.xml" would depend on the
    // current folder of that drive.
    EXPECT_EQ(resolveAgainst(FileSys::CFileSpec(L"C:"), L"x.xml"), L"C:\\x.xml");
    // Relative to a current drive or folder: not resolvable.
    EXPECT_EQ(resolveAgainst(folder, L"\\rooted.xml"), L"");
    EXPECT_EQ(resolveAgainst(folder, L"C:drive-relative.xml"), L"");
    // The base folder must itself be absolute; otherwise the result is empty, which is the sign
    // for a path that cannot be resolved.
    EXPECT_EQ(resolveAgainst(FileSys::CFileSpec(L"relative"), L"x.xml"), L"");
    EXPECT_EQ(resolveAgainst(FileSys::CFileSpec(), L"x.xml"), L"");
    // An empty name gives an empty result and not the folder itself.
    EXPECT_EQ(resolveAgainst(folder, L""), L"");
}

} // namespace
