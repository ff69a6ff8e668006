#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <winsi/standin.h>

#include "Boot/Configuration.h"
#include "LogCapture.h"

using namespace Boot;
namespace fs = std::filesystem;

namespace {

class ConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        drive = *winsi::configValue("drive.C");
        fs::create_directories(drive + "/Windows");
        fs::create_directories(drive + "/Plugins");
        Configuration::setIniFileRequired(true);
        mgr = std::make_unique<SubSystemManager>(1, argv);
        // The table of a previous test in this process died with its handle.
        try {
            // Only Exception<1022> is tolerated here; anything else thrown still fails the setup.
            SubSystemManager::registerFactory("CONF", Configuration::factory);
        } catch (Exception<1022>&) {
        }
    }
    void TearDown() override {
        mgr.reset();
        // The flag is set through a static call and does not belong to mgr, so a test that cleared
        // it must not pass that on.
        Configuration::setIniFileRequired(true);
    }
    void write(const std::string& linuxPath, const std::string& content) {
        std::ofstream(linuxPath, std::ios::binary) << content;
    }
    std::string inWindows() const { return drive + "/Windows/Tessel.ini"; }
    std::string beside() const { return drive + "/Plugins/Tessel.ini"; }

    // The module path puts the module folder at C:\Plugins, the second place searched.
    const char* argv[1] = {"C:\\Plugins\\Tessel.api"};
    std::string drive;
    std::unique_ptr<SubSystemManager> mgr;
};

TEST_F(ConfigurationTest, LinesBecomeNamesAndValues) {
    // Runs of "=" separate the fields and only the first two count: "A=B=C" gives A the value B,
    // "D==E" gives D the value E, and "=H" gives the name H with no value. The first DICTFILE wins
    // over the second, blanks and tabs stay part of names and values, and the "#" line leaves no
    // entry.
    write(inWindows(), "DICTFILE=texts.xml\r\n"
                       " SPACED = x \r\n"
                       "A=B=C\r\n"
                       "D==E\r\n"
                       "F=\r\n"
                       "G\r\n"
                       "=H\r\n"
                       "DICTFILE=second.xml\r\n"
                       "\r\n"
                       "#A=B\r\n"
                       "tab\t=\tv");
    const auto& values = Configuration::get().values();
    const std::map<std::string, std::string> expected{{"DICTFILE", "texts.xml"},
                                                      {" SPACED ", " x "},
                                                      {"A", "B"},
                                                      {"D", "E"},
                                                      {"F", ""},
                                                      {"G", ""},
                                                      {"H", ""},
                                                      {"tab\t", "\tv"}};
    EXPECT_EQ(values, expected);
    EXPECT_EQ(Configuration::getValue("DICTFILE"), "texts.xml");
    // The stored name is " SPACED " with its blanks, so the bare name misses and gives "" just as
    // an unknown one does.
    EXPECT_EQ(Configuration::getValue("SPACED"), "");
    EXPECT_EQ(Configuration::getValue("missing"), "");
}

TEST_F(ConfigurationTest, MalformedLinesAreLoggedWithTheirNumbersWhateverTheLineEnds) {
    for (const char* eol : {"\r\n", "\n", "\r"}) {
        std::string e = eol;
        write(inWindows(), "K=1" + e + e + "===" + e + "#note=x" + e + "L=2");
        tsltest::LogCapture log;
        Configuration::get();
        EXPECT_TRUE(log.contains("C:\\Windows\\Tessel.ini(3): No key found.")) << testing::PrintToString(e);
        int no = log.indexOf("No key found.");
        // Ends the test on a negative result, because no is used as an index next.
        ASSERT_GE(no, 0);
        EXPECT_EQ(log.entries()[no].severity, Error::SevError);
        int comment = log.indexOf("C:\\Windows\\Tessel.ini(4): #note");
        ASSERT_GE(comment, 0);
        EXPECT_EQ(log.entries()[comment].severity, Error::SevLogging);
        EXPECT_EQ(Configuration::getValue("L"), "2") << "the last line needs no end";
        EXPECT_TRUE(log.contains("Ini file \"C:\\Windows\\Tessel.ini\" loaded."));
        // Without the unload, the next round would find the values already loaded and log nothing
        // about its own file.
        SubSystemManager::stop("CONF", SubSystemManager::modeUnload);
    }
}

TEST_F(ConfigurationTest, TheWindowsFolderComesBeforeTheModuleFolder) {
    write(inWindows(), "WHERE=windows");
    write(beside(), "WHERE=beside");
    EXPECT_EQ(Configuration::getValue("WHERE"), "windows");
    SubSystemManager::stop("CONF", SubSystemManager::modeUnload);
    // The first file has to be gone and "CONF" unloaded before the search can reach the module
    // folder.
    fs::remove(inWindows());
    tsltest::LogCapture log;
    EXPECT_EQ(Configuration::getValue("WHERE"), "beside");
    // The log was opened after the first load, so its entries 0 and 1 belong to the second search.
    EXPECT_EQ(log.texts()[0], "Searching for ini file at \"C:\\Windows\\Tessel.ini\".");
    EXPECT_EQ(log.texts()[1], "Searching for ini file at \"C:\\Plugins\\Tessel.ini\".");
}

TEST_F(ConfigurationTest, WithoutARequiredIniFileTheStartFails) {
    try {
        Configuration::get();
        FAIL();
    } catch (Exception<1009>& e) {
        EXPECT_EQ(e.getData().message().getText(true),
                  "Could not start sub-system \"CONF\": ini file \"C:\\Windows\\Tessel.ini\" was not found");
    }
    // After the failed start a second get throws Exception<1028>, not 1009 again.
    EXPECT_THROW(Configuration::get(), Exception<1028>);
}

TEST_F(ConfigurationTest, WithoutTheRequirementAMissingIniFileIsLoggedAndEmpty) {
    Configuration::setIniFileRequired(false);
    tsltest::LogCapture log;
    EXPECT_EQ(Configuration::getValue("DICTFILE"), "");
    int first = log.indexOf("Searching for ini file at \"C:\\Windows\\Tessel.ini\".");
    int second = log.indexOf("Searching for ini file at \"C:\\Plugins\\Tessel.ini\".");
    int notFound = log.indexOf("ini file \"C:\\Windows\\Tessel.ini\" was not found");
    int notRead = log.indexOf("Ini file not read!");
    // The first search must be entry 0 and each later entry must have a higher index, so an entry
    // that is missing, with a negative index, fails the comparison too.
    EXPECT_EQ(first, 0);
    EXPECT_GT(second, first);
    EXPECT_GT(notFound, second);
    EXPECT_GT(notRead, notFound);
    EXPECT_EQ(log.entries()[notFound].severity, Error::SevError);
}

TEST_F(ConfigurationTest, AnIniFileThatCannotBeOpenedFails) {
    // Makes a folder under the ini file's name: the search finds something there, but it cannot be
    // opened as a file.
    fs::create_directories(inWindows());
    try {
        Configuration::get();
        FAIL();
    } catch (Exception<1009>& e) {
        // The exception type is the same as for a missing file; "(start CONF)" in the text tells
        // the two cases apart.
        EXPECT_EQ(
            e.getData().message().getText(true),
            "Could not start sub-system \"CONF\": ini file (start CONF) \"C:\\Windows\\Tessel.ini\" was not "
            "found");
    }
}

} // namespace
