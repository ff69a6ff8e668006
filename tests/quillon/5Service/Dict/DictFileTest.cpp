// The dictionary read from real files in the sandbox's system drive, found
// through "CONF" beside a plug-in module at C:\Plugins\Quillon.api.
#include "Dict/DictEntryMap.h"
#include "Dict/_Imp/DictXMLFileReader.h"

#include "Boot/BootConfiguration.h"
#include "Boot/BootSubSystemManager.h"

#include "ExcText.h"
#include "LogCapture.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <string>

namespace {

const std::wstring cPlugins = L"C:\\Plugins";

class DictFiles : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const wchar_t* argv[] = {L"C:\\Plugins\\Quillon.api"};
        // Static, so one manager serves the whole suite. The folder in its first argument,
        // C:\Plugins, is where the default dictionary and relative names are looked for.
        static Boot::SubSystemManager manager(1, argv);
        Boot::Configuration::setIniFileRequired(false);
    }
    // Every test has a fresh system drive.
    void SetUp() override {
        test::makeFolder(cPlugins + L"\\sub");
        // The shipped dictionary, beside the module under its default name.
        test::writeFile(cPlugins + L"\\Quillon.xml", test::dataFile("dict/Quillon.xml"));
        test::writeFile(cPlugins + L"\\sub\\Errors.xml", test::dataFile("dict/sub/Errors.xml"));
        test::writeFile(cPlugins + L"\\Reasons.xml", test::dataFile("dict/Reasons.xml"));
        // Configuration and language belong to the process and survive the fresh drive. Without
        // this reset, a DICTFILE value or a language set by one test would reach the next.
        Boot::Configuration::get()->setValue("DICTFILE", "");
        Dict::setLanguage("");
    }

    // The choice is made anew from the current DICTFILE value at each call, so a test can change
    // the setting and ask again.
    static std::wstring dictFile() { return Dict::getDictFileName().getFullPath(); }

    // A map read from one file with every product accepted.
    static void read(Dict::EntryMap& map, const std::wstring& file,
                     const std::set<std::string>& products = {}) {
        // Declared before the reader and therefore destroyed after it, so the callback exists for
        // the whole life of the reader.
        Dict::EntryMap::CLangCallback all;
        Dict::CXMLFileReader reader(FileSys::CFileSpec(file), all);
        reader.read(map, products);
    }

    // An empty result means the file was read without an error. The map is a local one, so nothing
    // read here reaches another test.
    static std::wstring failureOf(const std::wstring& file) {
        Dict::EntryMap map;
        try {
            read(map, file);
        } catch (const Error::CException& e) {
            return test::textOf(e);
        }
        return L"";
    }
};

TEST_F(DictFiles, ShippedDictionaryWithIncludes) {
    Dict::EntryMap map;
    read(map, cPlugins + L"\\Quillon.xml", {"Quillon"});
    EXPECT_EQ(map.getText("ENG", "MODULE", "NAME", "long", ""), L"Quillon PDF Optimizer");
    EXPECT_EQ(map.getText("ENG", "CMD", "OPTIMIZE", "", "Quillon"), L"Optimize with Quillon");
    EXPECT_EQ(map.getText("GER", "CMD", "OPTIMIZE", "", ""), L"Optimieren");
    // There is no German text for this entry, so the English one answers.
    EXPECT_EQ(map.getText("GER", "CMD", "BLEND", "", ""),
              L"Set the blend colour space (Quillon PDF Optimizer)");
    // The German text refers to CMD_BLEND, which exists only in English. References are resolved
    // in the language of the text that holds them, so this one stays visible instead of being
    // filled in.
    EXPECT_EQ(map.getText("GER", "CMD", "MIXED", "", ""), L"Deutsch mit @(Dict.CMD_BLEND)");
    EXPECT_EQ(map.getText("ENG", "MSG", "MULTI", "", ""), L"\nFirst line\nThird line\n");
    EXPECT_EQ(map.getText("ENG", "MSG", "UMLAUT", "", ""), L"Gr\u00fc\u00dfe & more");
    EXPECT_EQ(map.getText("ENG", "MODULE", "VERSION", "short", ""), L"v@(version)");
    // Only "Quillon" and the texts without a product were accepted.
    EXPECT_EQ(map.find("ENG", "TESSEL", "ONLY", "", "Tessel", false), nullptr);
    // From sub\Errors.xml, and Reasons.xml found beside the main file.
    EXPECT_EQ(map.getText("ENG", "ERR", "OPEN", "", ""), L"Could not open @(path_): the file is locked");
}

TEST_F(DictFiles, IncludeSearchGoesFromTheNewestFolderBack) {
    Dict::EntryMap::CLangCallback all;
    Dict::CXMLFileReader reader(FileSys::CFileSpec(cPlugins + L"\\Quillon.xml"), all);
    Dict::EntryMap map;
    reader.read(map, {});
    // The folder of the included sub\Errors.xml was added after that of the main file, so it
    // stands in front.
    const std::list<std::wstring> expected = {cPlugins + L"\\sub", cPlugins};
    EXPECT_EQ(reader.getFolders(), expected);
    // A name is looked for in the sub-folder first, then beside the main
    // file; not found, it is reported beside the newest folder.
    test::writeFile(cPlugins + L"\\both.xml", "<veltra/>");
    test::writeFile(cPlugins + L"\\sub\\both.xml", "<veltra/>");
    EXPECT_EQ(reader.resolveInclude(L"both.xml").getFullPath(), cPlugins + L"\\sub\\both.xml");
    EXPECT_EQ(reader.resolveInclude(L"Reasons.xml").getFullPath(), cPlugins + L"\\Reasons.xml");
    EXPECT_EQ(reader.resolveInclude(L"none.xml").getFullPath(), cPlugins + L"\\sub\\none.xml");
    // An absolute name skips the folder search and comes back as given, although no such file was
    // created.
    EXPECT_EQ(reader.resolveInclude(L"D:\\abs.xml").getFullPath(), L"D:\\abs.xml");
}

TEST_F(DictFiles, FolderCaseVariantsAreBothKept) {
    test::makeFolder(cPlugins + L"\\Case");
    test::writeFile(cPlugins + L"\\Case\\main.xml",
                    "<veltra>\n<include>C:\\PLUGINS\\CASE\\leaf.xml</include>\n</veltra>\n");
    test::writeFile(cPlugins + L"\\Case\\leaf.xml", "<veltra/>\n");
    Dict::EntryMap::CLangCallback all;
    Dict::CXMLFileReader reader(FileSys::CFileSpec(cPlugins + L"\\Case\\main.xml"), all);
    Dict::EntryMap map;
    reader.read(map, {});
    // Folders are compared character by character, so two spellings of the same folder are two
    // entries. The module's folder stands last although no file was read from it.
    const std::list<std::wstring> expected = {L"C:\\PLUGINS\\CASE", cPlugins + L"\\Case", cPlugins};
    EXPECT_EQ(reader.getFolders(), expected);
}

TEST_F(DictFiles, IncludeCyclesAreErrors) {
    test::makeFolder(cPlugins + L"\\Cycle");
    test::writeFile(cPlugins + L"\\Cycle\\self.xml", "<include>self.xml</include>\n");
    test::writeFile(cPlugins + L"\\Cycle\\a.xml", "<veltra>\n<include>b.xml</include>\n</veltra>\n");
    // a.xml includes b.xml, which asks for A.XML. The circle is only seen if the names are
    // compared without regard to case.
    test::writeFile(cPlugins + L"\\Cycle\\b.xml", "<veltra>\n<include>A.XML</include>\n</veltra>\n");
    // Spelled through "." or ".." the file is still itself, found at once
    // instead of after a chain as deep as the depth limit.
    test::writeFile(cPlugins + L"\\Cycle\\dot.xml", "<include>.\\dot.xml</include>\n");
    // From the folder Cycle, ".." leads to C:\Plugins and CYCLE back again, so the path has to be
    // normalised before it can be recognised as up.xml itself.
    test::writeFile(cPlugins + L"\\Cycle\\up.xml", "<include>..\\CYCLE\\.\\up.xml</include>\n");
    for (const wchar_t* name : {L"self.xml", L"a.xml", L"dot.xml", L"up.xml"}) {
        const std::wstring text = failureOf(cPlugins + L"\\Cycle\\" + name);
        EXPECT_NE(text.find(L"is wrong: included by itself"), std::wstring::npos) << text;
    }
}

TEST_F(DictFiles, IncludeDepthIsCapped) {
    test::makeFolder(cPlugins + L"\\Deep");
    // With a limit of 3 this would be 4: d0 to d3 each include the next file and d4 ends the
    // chain, giving four nested includes, one too many.
    const int files = Dict::CXMLFileReader::cMaxIncludeDepth + 1;
    for (int i = 0; i < files; ++i)
        test::writeFile(cPlugins + L"\\Deep\\d" + std::to_wstring(i) + L".xml",
                        "<include>d" + std::to_string(i + 1) + ".xml</include>\n");
    // The chain ends in a file that exists, so the depth is the only thing that can fail, not a
    // missing include.
    test::writeFile(cPlugins + L"\\Deep\\d" + std::to_wstring(files) + L".xml", "<veltra/>\n");
    const std::wstring text = failureOf(cPlugins + L"\\Deep\\d0.xml");
    EXPECT_NE(text.find(L"too large for include depth"), std::wstring::npos) << text;
}

TEST_F(DictFiles, IncludedFilesPerReadAreCapped) {
    test::makeFolder(cPlugins + L"\\Wide");
    test::writeFile(cPlugins + L"\\Wide\\leaf.xml", "<veltra/>\n");
    // The same leaf is included again and again. That is no cycle, as the leaf is finished before
    // its next use, and each inclusion counts towards the limit, not each distinct file.
    auto mainWith = [](int includes) {
        std::string text = "<veltra>\n";
        for (int i = 0; i < includes; ++i)
            text += "<include>leaf.xml</include>\n";
        return text + "</veltra>\n";
    };
    // The main file and its includes together, up to the limit.
    const int limit = Dict::CXMLFileReader::cMaxIncludedFiles;
    // With a limit of 100, 99 includes and the main file make exactly 100 and pass; the next case
    // has 100 includes, 101 in all, and is refused.
    test::writeFile(cPlugins + L"\\Wide\\full.xml", mainWith(limit - 1));
    EXPECT_EQ(failureOf(cPlugins + L"\\Wide\\full.xml"), L"");
    test::writeFile(cPlugins + L"\\Wide\\over.xml", mainWith(limit));
    const std::wstring text = failureOf(cPlugins + L"\\Wide\\over.xml");
    EXPECT_NE(text.find(L"too large for included files"), std::wstring::npos) << text;
}

TEST_F(DictFiles, MissingAndUnreadableFiles) {
    EXPECT_NE(failureOf(cPlugins + L"\\nothere.xml").find(L"file C:\\Plugins\\nothere.xml was not found"),
              std::wstring::npos);
    test::makeFolder(cPlugins + L"\\Missing");
    test::writeFile(cPlugins + L"\\Missing\\main.xml", "<veltra>\n<include>gone.xml</include>\n</veltra>\n");
    const std::wstring text = failureOf(cPlugins + L"\\Missing\\main.xml");
    EXPECT_NE(text.find(L"file C:\\Plugins\\Missing\\gone.xml was not found"), std::wstring::npos) << text;
    // The include's failure keeps the line of the including file.
    Dict::EntryMap map;
    try {
        read(map, cPlugins + L"\\Missing\\main.xml");
    } catch (const Error::CException& e) {
        // The message names gone.xml, while the parameters point to the include element on the
        // second line of main.xml, where the name has to be corrected.
        EXPECT_EQ(test::param(e, "lineNumber"), L"2");
        EXPECT_EQ(test::param(e, "file"), cPlugins + L"\\Missing\\main.xml");
    }
}

TEST_F(DictFiles, AnIncludedFileThatCannotBeOpened) {
    // Only the opening of Reasons.xml matches the pattern, so the main file is still read. The
    // file does exist, so the include is resolved and the error is a bad stream instead of "not
    // found".
    winsi::failNext("_wfsopen", "*\\Reasons.xml", ERROR_ACCESS_DENIED);
    const std::wstring text = failureOf(cPlugins + L"\\Quillon.xml");
    EXPECT_NE(text.find(L"Argument filename C:\\Plugins\\Reasons.xml is wrong: Bad input stream"),
              std::wstring::npos)
        << text;
}

TEST_F(DictFiles, ErrorInAnIncludedFileKeepsItsOwnLine) {
    test::makeFolder(cPlugins + L"\\Inner");
    test::writeFile(cPlugins + L"\\Inner\\main.xml", "<veltra>\n\n<include>inner.xml</include>\n</veltra>\n");
    test::writeFile(cPlugins + L"\\Inner\\inner.xml",
                    "<veltra>\n<dict version=\"2.0\" lang=\"ENG\"/>\n</veltra>\n");
    Dict::EntryMap map;
    try {
        read(map, cPlugins + L"\\Inner\\main.xml");
        FAIL() << "no exception";
    } catch (const Error::CException& e) {
        EXPECT_EQ(test::param(e, "lineNumber"), L"2");
        EXPECT_EQ(test::param(e, "file"), cPlugins + L"\\Inner\\inner.xml");
        EXPECT_NE(test::textOf(e).find(L"version 2.0 was not expected"), std::wstring::npos);
    }
}

TEST_F(DictFiles, ChoiceOfTheDictionaryFile) {
    const std::wstring def = cPlugins + L"\\Quillon.xml";
    test::makeFolder(L"C:\\Other\\WithDict");
    test::makeFolder(L"C:\\Other\\Empty");
    test::writeFile(L"C:\\Other\\named.dic", "<veltra/>");
    test::writeFile(L"C:\\Other\\WithDict\\Quillon.xml", "<veltra/>");
    test::writeFile(cPlugins + L"\\sub\\rel.xml", "<veltra/>");
    struct Case {
        const char* value;
        std::wstring chosen;
    };
    // A folder is completed with the default name, with or without a closing backslash. Whatever
    // leads to no file falls back to the module's dictionary. The last value does so although
    // C:\Other\named.dic exists, so a name with a leading backslash but no drive is not taken from
    // the root of the drive.
    const Case cases[] = {
        {"", def},
        {"C:\\Other\\named.dic", L"C:\\Other\\named.dic"},
        {"C:\\Other\\WithDict", L"C:\\Other\\WithDict\\Quillon.xml"},
        {"C:\\Other\\WithDict\\", L"C:\\Other\\WithDict\\Quillon.xml"},
        {"C:\\Other\\Empty", def}, // logged: no dictionary in that folder
        {"C:\\Other\\missing.xml", def},
        // Relative names are taken beside the module, never in the current folder.
        {"sub\\rel.xml", cPlugins + L"\\sub\\rel.xml"},
        {"\\Other\\named.dic", def},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the count below starts from zero and cannot include the
        // line logged for an earlier value.
        test::LogCapture errors(Log::targetsSevError());
        Boot::Configuration::get()->setValue("DICTFILE", c.value);
        EXPECT_EQ(dictFile(), c.chosen) << c.value;
        // Only a folder without the dictionary in it is logged.
        const bool logged = std::string(c.value) == "C:\\Other\\Empty";
        EXPECT_EQ(errors.count("DictEntryMap", L"Dict file \"C:\\Other\\Empty\\Quillon.xml\" was not found"),
                  logged ? 1 : 0)
            << c.value;
    }
}

TEST_F(DictFiles, StartFailsWithoutADictionaryFile) {
    // The configured file is missing, which alone would lead to the default file. With that one
    // removed as well, the error names the default path and not the configured one.
    Boot::Configuration::get()->setValue("DICTFILE", "C:\\Other\\missing.xml");
    test::removeFile(cPlugins + L"\\Quillon.xml");
    Dict::EntryMap map;
    try {
        map.start();
        FAIL() << "no exception";
    } catch (const Dict::XExcEntryMap& e) {
        EXPECT_EQ(test::textOf(e),
                  L"Argument dictfile C:\\Plugins\\Quillon.xml is wrong: file does not exist");
    }
}

TEST_F(DictFiles, FirstLookupLoadsTheDictionary) {
    // Products filter the entries while a file is read, so they have to be added before the first
    // lookup triggers the load. Adding one twice is harmless because they are kept in a set.
    Dict::addAcceptedProduct("Quillon");
    Dict::addAcceptedProduct("Quillon");
    EXPECT_EQ(Dict::g_acceptedProducts, (std::set<std::string>{"Quillon"}));
    // The language before the load is the one used; the first section read
    // then sets it.
    EXPECT_EQ(Dict::getText(Dict::CEntryKey("MODULE", "NAME", "long")), L"Quillon PDF Optimizer");
    // SetUp left the language empty, so this value can only come from the load.
    EXPECT_EQ(Dict::getLanguage(), "ENG");
    Dict::setLanguage("GER");
    EXPECT_EQ(Dict::getText(Dict::CEntryKey("CMD", "OPTIMIZE", "")), L"Optimieren");
    // The single name is split into group CMD and key BLEND. German is current but has no such
    // text, so the answer comes from "ENG".
    EXPECT_EQ(Dict::getText(Dict::CEntryKey(std::string("CMD_BLEND"))),
              L"Set the blend colour space (Quillon PDF Optimizer)");
    // Naming a language overrides the current "GER" for this one lookup.
    EXPECT_EQ(Dict::getTextForLanguage("ENG", Dict::CEntryKey("CMD", "OPTIMIZE", "")), L"Optimize");
    EXPECT_EQ(Dict::getText("GER", "MODULE", "NAME", ""), L"Quillon");
    // A miss answers the entry name.
    EXPECT_EQ(Dict::getText(Dict::CEntryKey("NO", "SUCH", "short")), L"NO_SUCH_short");
    // The same store answers every later lookup.
    EXPECT_EQ(&Dict::EntryMap::get(), &Dict::EntryMap::get());
}

} // namespace
