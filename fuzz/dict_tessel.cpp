// Tessel's dictionary reader and its includes: the main file
// C:\Plugins\Dict\main.xml and, after a line "--leaf.xml--", leaf.xml beside
// it. A read that succeeds is looked up, which expands references.
#include "Boot/SubSystem.h"
#include "Dict/DictParser.h"
#include "Dict/EntryMap.h"
#include "Error/Exception.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    static const bool booted = [] {
        static const char* argv[] = {"C:\\Plugins\\Tessel.api"};
        static Boot::SubSystemManager manager(1, argv);
        return true;
    }();
    (void)booted;
    const auto parts = fuzz::split(data, size, "\n--leaf.xml--\n", 2);
    fuzz::writeFile(L"C:\\Plugins\\Dict\\main.xml", parts[0]);
    fuzz::writeFile(L"C:\\Plugins\\Dict\\leaf.xml", parts.size() > 1 ? parts[1] : std::string());
    fuzz::LeftoverCheck check;
    Dict::EntryMap map;
    Dict::CXMLFileReader reader("C:\\Plugins\\Dict\\main.xml");
    try {
        reader.read(map, "Tessel");
        for (const char* group : {"G", "MODULE"})
            for (const char* variant : {"", "long"})
                map.find(Dict::EntryMap::languageEnglish, group, "K", variant);
    } catch (const Error::CException&) {
        // The reader's documented failure.
    }
    return 0;
}
