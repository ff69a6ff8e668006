// The shipped dictionary carries every text of the GUI layer in English and
// German.
#include "Dict/DictEntryMap.h"

#include "GuiDictionary.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

TEST(ShippedDictionary, EveryGuiTextExistsInBothLanguages) {
    std::ifstream in(QUILLON_DICTIONARY, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A path that cannot be opened leaves the buffer empty, so the test stops here instead of
    // reporting every text as missing.
    ASSERT_FALSE(bytes.str().empty());
    guitest::startDictionaryFrom(bytes.str());

    struct Key {
        const char* group;
        const char* key;
        const char* variant;
    };
    // The colour dialog's buttons use the empty variant.
    std::vector<Key> keys = {{"MODULE", "NAME", "long"}, {"MODULE", "NAME", ""}, {"CMD", "OK", ""}, {"CMD", "CANCEL", ""}};
    for (const char* k : {"OK", "CANCEL", "CLOSE", "NO", "YES"})
        for (const char* v : {"long", "short"})
            keys.push_back({"CMD", k, v});
    for (const char* v : {"long", "short"})
        keys.push_back({"ZNTDLG", "ValidatorRangeMsg", v});
    for (const char* k : {"ADD_COLOR", "BASIC_COLORS", "CUSTOM_COLORS", "DEFINE_COLORS", "SOLID"})
        keys.push_back({"COLORDIALOG", k, ""});
    // The list holds 4 + 10 + 2 + 5 = 21 keys, and each is looked up in both languages, which
    // makes 42 lookups. EXPECT lets the loops go on after a failure, so one run names every
    // missing text by language, group, key and variant.
    for (const char* language : {"ENG", "GER"})
        for (const Key& k : keys)
            EXPECT_NE(Dict::EntryMap::get().find(language, k.group, k.key, k.variant, "", false), nullptr)
                << language << " " << k.group << "_" << k.key << "_" << k.variant;
}

} // namespace
