/*
 * Loads dictionaries from real files in a folder that stands for drive C:, through the CONF and
 * DICT sub-systems. The fixture opens a handle and registers both factories, but nothing is read
 * until a test first asks for a text or for the map. Tests therefore write their files before that
 * request, and stop all sub-systems when changed files are to be read again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <winsi/standin.h>

#include "Boot/Configuration.h"
#include "Dict/DictParser.h"
#include "Dict/EntryMap.h"
#include "LogCapture.h"

namespace fs = std::filesystem;

namespace {

// Expects finished entry markup in pairs and escapes nothing, so the arguments must be valid XML
// already.
std::string entries(const std::string& lang, const std::string& group, const std::string& pairs) {
    return "<dict version=\"3.0\" lang=\"" + lang + "\"><keys><group key=\"" + group + "\">" + pairs +
           "</group></keys></dict>";
}

std::string entry(const std::string& key, const std::string& value, const std::string& var = "") {
    // The var attribute is left out altogether when no variant is given.
    return "<entry key=\"" + key + "\"><value" + (var.empty() ? "" : " var=\"" + var + "\"") + ">" + value +
           "</value></entry>";
}

class DictionaryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The host folder for C:, so C:\Plugins\Tessel.xml is the file Plugins/Tessel.xml below
        // it.
        drive = *winsi::configValue("drive.C");
        fs::create_directories(drive + "/Windows");
        fs::create_directories(drive + "/Plugins");
        fs::create_directories(drive + "/Sub");
        // Lets the tests that write no Tessel.ini start CONF. The setting is static and outlives
        // the fixture, so TearDown puts it back.
        Boot::Configuration::setIniFileRequired(false);
        mgr = std::make_unique<Boot::SubSystemManager>(1, argv);
        for (auto [id, f] : {std::pair{"CONF", &Boot::Configuration::factory},
                             std::pair{"DICT", &Dict::EntryMap::factory}}) {
            // Error 1022 means that the id already has a factory, which is good enough here. Other
            // errors still end the setup.
            try {
                Boot::SubSystemManager::registerFactory(id, f);
            } catch (Boot::Exception<1022>&) {
            }
        }
    }
    void TearDown() override {
        // The sub-systems are ended first, so they never see the restored setting.
        mgr.reset();
        Boot::Configuration::setIniFileRequired(true);
    }
    // Writes a file below C: given with backslashes.
    void write(const std::string& rel, const std::string& content) {
        std::string p = rel;
        for (char& c : p)
            if (c == '\\')
                c = '/';
        // Binary mode keeps the \r\n of the contents as written. An existing file is replaced, and
        // the temporary stream is closed at the end of this statement, so the text is on disk
        // before the next read.
        std::ofstream(drive + "/" + p, std::ios::binary) << content;
    }
    std::string dictionaryError() {
        try {
            // The first call starts DICT and so reads the files. Later calls return the loaded
            // map, or report that the start has failed.
            Dict::EntryMap::get();
        } catch (Error::CException& e) {
            return e.getData().message().getText(true);
        }
        return "";
    }

    // The module path also decides the default dictionary: Tessel.api leads to Tessel.xml in the
    // same folder.
    const char* argv[1] = {"C:\\Plugins\\Tessel.api"};
    std::string drive;
    std::unique_ptr<Boot::SubSystemManager> mgr;
};

TEST_F(DictionaryFiles, TheDefaultFileBesideTheModuleWithLanguages) {
    write("Plugins\\Tessel.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<veltra>\r\n" +
              entries("ENG", "MODULE", entry("NAME", "Tessel", "long") + entry("OK", "OK")) + "\r\n" +
              entries("GER", "MODULE", entry("NAME", "Tessel (de)", "long")) + "\r\n</veltra>\r\n");
    tsltest::LogCapture log;
    // This request loads the file. The old name is split into MODULE and NAME, and the text is
    // found although it is stored only under the variant "long".
    EXPECT_EQ(Dict::getOldText("MODULE_NAME"), "Tessel");
    EXPECT_EQ(Dict::getText("MODULE", "OK", ""), "OK");
    // Both languages were read together, so switching needs no new read.
    Dict::EntryMap::get().setLanguage(Dict::lang2enum("GER"));
    EXPECT_EQ(Dict::getOldText("MODULE_NAME"), "Tessel (de)");
    // German has no entry OK. The lookup does not turn to English but returns the joined name.
    EXPECT_EQ(Dict::getText(Dict::CEntryKey{"MODULE", "OK", ""}), "MODULE_OK");
    EXPECT_EQ(Dict::getOldText("TITLE"), "TITLE");
    EXPECT_EQ(Dict::getOldText(""), "");
    EXPECT_TRUE(log.contains("Parsing \"C:\\Plugins\\Tessel.xml\"."));
    EXPECT_TRUE(log.contains("dictionary entry \"TITLE\" was not found in GER"));

    // Only the messages of the shutdown should remain for the comparison below.
    log.clear();
    mgr.reset();
    std::vector<std::string> order;
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    for (const auto& t : log.texts())
        if (t.rfind("Performed ", 0) == 0)
            order.push_back(t);
    EXPECT_EQ(order, (std::vector<std::string>{
                         "Performed stop sub-system \"DICT\"", "Performed unload sub-system \"DICT\"",
                         "Performed stop sub-system \"CONF\"", "Performed unload sub-system \"CONF\""}));
}

TEST_F(DictionaryFiles, DictFileFromTheIniFileAndItsFallbacks) {
    // All three files define the same entry with different texts, so the text returned tells which
    // file was read.
    write("Sub\\texts.xml", "<veltra>" + entries("ENG", "G", entry("K", "from ini")) + "</veltra>");
    write("Sub\\Tessel.xml", "<veltra>" + entries("ENG", "G", entry("K", "from folder")) + "</veltra>");
    write("Plugins\\Tessel.xml", "<veltra>" + entries("ENG", "G", entry("K", "default")) + "</veltra>");

    write("Windows\\Tessel.ini", "DICTFILE=C:\\Sub\\texts.xml\r\n");
    EXPECT_EQ(Dict::getText("G", "K", ""), "from ini");
    // Drops the loaded ini file and dictionary but keeps the factories, since the handle stays
    // open. Without this the next request would answer from memory.
    Boot::SubSystemManager::stop("", 0);

    // The setting now names a folder, and the default file name is added to it: C:\Sub becomes
    // C:\Sub\Tessel.xml.
    write("Windows\\Tessel.ini", "DICTFILE=C:\\Sub\r\n");
    EXPECT_EQ(Dict::getText("G", "K", ""), "from folder");
    Boot::SubSystemManager::stop("", 0);

    // With that file gone the default beside the module is used, and the failed attempt is logged
    // as a warning, not raised as an error.
    fs::remove(drive + "/Sub/Tessel.xml");
    tsltest::LogCapture log;
    EXPECT_EQ(Dict::getText("G", "K", ""), "default");
    int warning = log.indexOf("dictionary file \"C:\\Sub\\Tessel.xml\" was not found");
    ASSERT_GE(warning, 0);
    EXPECT_EQ(log.entries()[warning].severity, Error::SevWarning);
    Boot::SubSystemManager::stop("", 0);

    write("Windows\\Tessel.ini", "DICTFILE=C:\\nothing.xml\r\n");
    EXPECT_EQ(Dict::getText("G", "K", ""), "default");
}

TEST_F(DictionaryFiles, IncludesAreFoundBesideEveryFileReadSoFar) {
    // The main file includes one elsewhere by its full name; that one names
    // its own includes bare: one lies beside it, one beside the main file.
    write("Plugins\\Tessel.xml", "<veltra><include>C:\\Sub\\second.xml</include>" +
                                     entries("ENG", "MAIN", entry("K", "main")) + "</veltra>");
    // For fourth.xml the folder of this file is enough. For third.xml the search must also try the
    // folder of the main file, read earlier.
    write("Sub\\second.xml", "<veltra><include>fourth.xml</include><include>third.xml</include>" +
                                 entries("ENG", "SECOND", entry("K", "second")) + "</veltra>");
    write("Sub\\fourth.xml", "<veltra>" + entries("ENG", "FOURTH", entry("K", "fourth")) + "</veltra>");
    write("Plugins\\third.xml", "<veltra>" + entries("ENG", "THIRD", entry("K", "third")) + "</veltra>");
    EXPECT_EQ(dictionaryError(), "");
    // A missing entry would come back as its joined name, such as MAIN_K, so any other text proves
    // that the file was read.
    for (const char* g : {"MAIN", "SECOND", "THIRD", "FOURTH"})
        EXPECT_NE(Dict::getText(g, "K", ""), std::string(g) + "_K") << g;
}

TEST_F(DictionaryFiles, AnIncludeCycleIsAnErrorOfTheDictionary) {
    write("Plugins\\Tessel.xml", "<veltra><include>a.xml</include></veltra>");
    write("Plugins\\a.xml", "<veltra><include>b.xml</include></veltra>");
    // Closes the circle from Tessel.xml over a.xml and b.xml back to a.xml. The different case
    // shows that file names are compared without regard to it.
    write("Plugins\\b.xml", "<veltra><include>A.XML</include></veltra>");
    std::string error = dictionaryError();
    EXPECT_NE(error.find("Argument include \"C:\\Plugins\\A.XML\" is wrong: the file includes itself"),
              std::string::npos)
        << error;
    // The failed start is remembered, so the second request does not read the files again.
    EXPECT_EQ(dictionaryError(), "get sub-system \"DICT\" not performed due to above errors");
}

TEST_F(DictionaryFiles, AnIncludeSpelledThroughDotsIsStillItself) {
    for (const char* include : {".\\Tessel.xml", "..\\PLUGINS\\.\\Tessel.xml"}) {
        SCOPED_TRACE(include);
        write("Plugins\\Tessel.xml", std::string("<veltra><include>") + include + "</include></veltra>");
        EXPECT_NE(dictionaryError().find("is wrong: the file includes itself"), std::string::npos);
        // Removes the failed DICT, otherwise the next round would only get the message about
        // earlier errors.
        Boot::SubSystemManager::stop("", 0);
    }
}

TEST_F(DictionaryFiles, IncludedFilesPerReadAreCapped) {
    // One file included many times in a row is no cycle, yet each inclusion counts towards the
    // limit.
    write("Plugins\\leaf.xml", "<veltra/>");
    auto mainWith = [](std::size_t includes) {
        std::string text = "<veltra>";
        for (std::size_t i = 0; i < includes; ++i)
            text += "<include>leaf.xml</include>";
        return text + "</veltra>";
    };
    // The main file and its includes together, up to the limit.
    write("Plugins\\Tessel.xml", mainWith(Dict::CXMLFileReader::maxIncludedFiles - 1));
    EXPECT_EQ(dictionaryError(), "");
    Boot::SubSystemManager::stop("", 0);
    // One include more than before: 256 includes and the main file make 257, while 255 and the
    // main file just fit.
    write("Plugins\\Tessel.xml", mainWith(Dict::CXMLFileReader::maxIncludedFiles));
    const std::string error = dictionaryError();
    EXPECT_NE(error.find("too large for included files (max. 256)"), std::string::npos) << error;
}

TEST_F(DictionaryFiles, IncludeNestingIsCapped) {
    // Two more than the limit of 32 gives 34 files that each include the next. Together with the
    // main file and the last one that is 36 reads, far below the limit of 256, so only the depth
    // can be the cause.
    const int files = static_cast<int>(Dict::CXMLFileReader::maxIncludeDepth) + 2;
    write("Plugins\\Tessel.xml", "<veltra><include>n0.xml</include></veltra>");
    for (int i = 0; i < files; ++i)
        write("Plugins\\n" + std::to_string(i) + ".xml",
              "<veltra><include>n" + std::to_string(i + 1) + ".xml</include></veltra>");
    // Ends the chain properly, so that a missing file cannot be the error found.
    write("Plugins\\n" + std::to_string(files) + ".xml", "<veltra/>");
    std::string error = dictionaryError();
    EXPECT_NE(error.find("too large for include depth (max. 32)"), std::string::npos) << error;
}

TEST_F(DictionaryFiles, AMissingOrBrokenDictionaryFailsTheStart) {
    EXPECT_EQ(dictionaryError(),
              "Could not start sub-system \"DICT\": file \"C:\\Plugins\\Tessel.xml\" was not found");
    EXPECT_THROW(Dict::getText("G", "K", ""), Boot::Exception<1028>);
    // The old handle must go before the new one is made. Assigning directly would construct the
    // second while the first is still open, and the failed DICT would live on.
    mgr.reset();
    mgr = std::make_unique<Boot::SubSystemManager>(1, argv);
    // The factories were forgotten together with the last handle.
    Boot::SubSystemManager::registerFactory("CONF", Boot::Configuration::factory);
    Boot::SubSystemManager::registerFactory("DICT", Dict::EntryMap::factory);
    // The closing root tag is left out on purpose, so the file exists but is not well-formed.
    write("Plugins\\Tessel.xml", "<veltra>" + entries("ENG", "G", entry("K", "kept")));
    // Only the beginning is compared, because the details from the XML parser follow it.
    EXPECT_EQ(
        dictionaryError().rfind("Could not start sub-system \"DICT\": Could not read xml \"file\": ", 0), 0u);
}

TEST_F(DictionaryFiles, ADictionaryThatCannotBeOpenedIsABadInputStream) {
    // A folder with the name of the dictionary passes the check for existence but cannot be read
    // as a file, which leads to a different error from a missing one.
    fs::create_directories(drive + "/Plugins/Tessel.xml");
    EXPECT_EQ(dictionaryError(),
              "Could not start sub-system \"DICT\": Argument filename \"C:\\Plugins\\Tessel.xml\" is "
              "wrong: Bad input stream");
}

} // namespace
