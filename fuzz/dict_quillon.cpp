// Quillon's dictionary reader and its includes. The input is the main file
// C:\Plugins\Dict\main.xml; after a line "--leaf.xml--" the rest is a second
// file leaf.xml beside it, so that includes reach a file of the input too.
// A read that succeeds is looked up, which expands references.
#include "Boot/BootConfiguration.h"
#include "Boot/BootSubSystemManager.h"
#include "Dict/DictEntryMap.h"
#include "Dict/_Imp/DictXMLFileReader.h"
#include "Error/Error.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    static const bool booted = [] {
        static const wchar_t* argv[] = {L"C:\\Plugins\\Quillon.api"};
        static Boot::SubSystemManager manager(1, argv);
        Boot::Configuration::setIniFileRequired(false);
        return true;
    }();
    (void)booted;
    const auto parts = fuzz::split(data, size, "\n--leaf.xml--\n", 2);
    fuzz::writeFile(L"C:\\Plugins\\Dict\\main.xml", parts[0]);
    fuzz::writeFile(L"C:\\Plugins\\Dict\\leaf.xml", parts.size() > 1 ? parts[1] : std::string());
    fuzz::LeftoverCheck check;
    Dict::EntryMap map;
    Dict::EntryMap::CLangCallback all;
    Dict::CXMLFileReader reader(FileSys::CFileSpec(L"C:\\Plugins\\Dict\\main.xml"), all);
    try {
        reader.read(map, {"Quillon"});
        // The first retrieval expands references.
        for (const char* group : {"G", "MODULE"})
            for (const char* variant : {"", "long"})
                map.find("ENG", group, "K", variant, "Quillon", true);
    } catch (const Error::CException&) {
        // The reader's documented failure.
    }
    return 0;
}
