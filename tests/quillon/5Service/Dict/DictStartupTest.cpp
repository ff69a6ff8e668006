// The plug-in's start-up order on a fresh process: manager, module handle,
// "CONF" without a required ini file, "DICTFILE" set by the plug-in over
// the ini's value, and the first lookup that starts "DICT".
#include "Dict/DictEntryMap.h"

#include "Boot/BootConfiguration.h"
#include "Boot/BootSubSystemManager.h"

#include "LogCapture.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

namespace {

TEST(DictStartup, FirstLookupFollowsThePluginsOrder) {
    test::makeFolder(L"C:\\Program Files\\Host\\plug_ins\\lang");
    test::writeFile(L"C:\\Program Files\\Host\\plug_ins\\Quillon.ini",
                    "DICTFILE=C:\\nowhere.xml\r\nOTHER=1\r\n");
    test::writeFile(L"C:\\Program Files\\Host\\plug_ins\\lang\\Quillon.xml",
                    test::dataFile("dict/Quillon.xml"));
    test::makeFolder(L"C:\\Program Files\\Host\\plug_ins\\lang\\sub");
    test::writeFile(L"C:\\Program Files\\Host\\plug_ins\\lang\\sub\\Errors.xml",
                    test::dataFile("dict/sub/Errors.xml"));
    test::writeFile(L"C:\\Program Files\\Host\\plug_ins\\lang\\Reasons.xml",
                    test::dataFile("dict/Reasons.xml"));

    test::LogCapture log(Log::targetsSevLog());
    const wchar_t* argv[] = {L"C:\\Program Files\\Host\\plug_ins\\Quillon.api"};
    static Boot::SubSystemManager manager(1, argv);
    Boot::SubSystemManager::m_ModuleID = 0x2a;
    Boot::Configuration::setIniFileRequired(false);
    Boot::Configuration* conf = Boot::Configuration::get();
    EXPECT_EQ(conf->getValue("DICTFILE"), "C:\\nowhere.xml");
    EXPECT_EQ(conf->getValue("OTHER"), "1");
    conf->setValue("DICTFILE", "lang"); // a folder beside the module
    Dict::addAcceptedProduct("Quillon");

    EXPECT_EQ(log.count("SubSystem", L"Started sub system \"DICT\""), 0);
    EXPECT_EQ(Dict::getText("ENG", "CMD", "OPTIMIZE", ""), L"Optimize");
    EXPECT_EQ(log.count("SubSystem", L"Started sub system \"CONF\""), 1);
    EXPECT_EQ(log.count("SubSystem", L"Started sub system \"DICT\""), 1);
    EXPECT_EQ(
        log.count("XMLFileReader", L"Parsing \"C:\\Program Files\\Host\\plug_ins\\lang\\Quillon.xml\"."), 1);
    EXPECT_EQ(log.count("XMLFileReader", L"sub\\Errors.xml"), 1);
    EXPECT_EQ(log.count("XMLFileReader", L"lang\\Reasons.xml"), 1);

    // The plug-in then picks the language from the host's.
    Dict::setLanguage("GER");
    EXPECT_EQ(Dict::getText(Dict::CEntryKey("CMD", "OPTIMIZE", "")), L"Optimieren");
    EXPECT_EQ(Dict::getText(Dict::CEntryKey("ERR", "OPEN", "")),
              L"Could not open @(path_): the file is locked");
    EXPECT_EQ(Boot::SubSystemManager::getModuleID(), 0x2au);
}

} // namespace
