// The shipped dictionary holds every key Tessel looks up, in its three languages.
#include "Boot/Configuration.h"
#include "Dict/EntryMap.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Puts the dictionary into the sandbox's Plugins folder, starts a subsystem manager as if
// Tessel.api ran from there, and looks up 20 group, key and variant triples in languages 1 to 3,
// which makes 60 lookups. The ini file requirement is lifted before the manager is built, since
// the sandbox gets just the dictionary.
TEST(TesselDictionary, EveryKeyHasEnglishGermanAndFrenchTexts) {
    const std::string drive = *winsi::configValue("drive.C");
    fs::create_directories(drive + "/Plugins");
    fs::copy_file(TESSEL_DICTIONARY, drive + "/Plugins/Tessel.xml");
    Boot::Configuration::setIniFileRequired(false);
    const char* argv[1] = {"C:\\Plugins\\Tessel.api"};
    for (auto [id, f] : {std::pair{"CONF", &Boot::Configuration::factory},
                         std::pair{"DICT", &Dict::EntryMap::factory}}) {
        // Exception<1022> from a registration is swallowed so that the loop goes on to the next
        // id; another exception still fails the test.
        try {
            Boot::SubSystemManager::registerFactory(id, f);
        } catch (Boot::Exception<1022>&) {
        }
    }
    {
        // The inner block ends the manager's life before the ini file requirement is switched back
        // on.
        Boot::SubSystemManager manager(1, argv);
        struct Key {
            const char* group;
            const char* key;
            const char* variant;
        };
        const Key keys[] = {
            {"GLOBAL", "TESSELCMD", ""},       {"GLOBAL", "NO_DISPLAY", ""},
            {"DIALOGS", "CMD_LIST_DLG", ""},   {"DIALOGS", "EDIT_DLG_TITLE", ""},
            {"DIALOGS", "NEW_DLG_TITLE", ""},  {"DIALOGS", "NEW_DLG_TEXT", ""},
            {"DIALOGS", "NEW", ""},            {"DIALOGS", "RENAME_DLG_TITLE", ""},
            {"DIALOGS", "RENAME_DLG_TEXT", ""}, {"DIALOGS", "NAME_EXISTS", ""},
            {"CMD", "EDIT", ""},               {"CMD", "CANCEL", ""},
            {"CMD", "NEW", ""},                {"CMD", "RENAME", ""},
            {"CMD", "DELETE", ""},             {"MODULE", "NAME", "long"},
            {"CMD", "OK", "long"},             {"CMD", "CANCEL", "long"},
            {"CMD", "YES", "long"},            {"CMD", "NO", "long"},
        };
        Dict::EntryMap& map = Dict::EntryMap::get();
        for (const Key& k : keys) {
            for (std::int32_t language : {1, 2, 3}) {
                SCOPED_TRACE(std::string(k.group) + "/" + k.key + "/" + k.variant + " in " + Dict::enum2lang(language));
                // A null result means a missing entry and must stop the test before the text is
                // dereferenced.
                const std::string* text = map.find(language, k.group, k.key, k.variant);
                ASSERT_NE(text, nullptr);
                EXPECT_FALSE(text->empty());
            }
        }
        // Language 3 is German here; the o umlaut is the single byte F6, where UTF-8 would need
        // two.
        EXPECT_EQ(*map.find(3, "CMD", "DELETE", ""), "L\xF6schen"); // in the narrow code page
    }
    Boot::Configuration::setIniFileRequired(true);
}

} // namespace
