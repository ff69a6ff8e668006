/*
 * Starts the program's dictionary for the GUI tests. The bytes are written into the sandbox first,
 * then the configuration is pointed at that file, and only then is the entry map asked for and the
 * language set. Texts added later go into the running map.
 */
#include "GuiDictionary.h"

#include "Boot/BootConfiguration.h"
#include "Boot/BootSubSystemManager.h"
#include "Dict/DictEntryMap.h"

#include "TestFiles.h"

namespace guitest {

void startDictionary() { startDictionaryFrom(test::dataFile("gui/Quillon.xml")); }

void startDictionaryFrom(const std::string& bytes) {
    test::makeFolder(L"C:\\Host\\plug_ins\\Quillon");
    test::writeFile(L"C:\\Host\\plug_ins\\Quillon\\Quillon.xml", bytes);
    // Both are static, so the manager is built once per process; later calls only replace the file
    // and repeat the settings.
    static const wchar_t* argv[] = {L"C:\\Host\\plug_ins\\Quillon.api", nullptr};
    static Boot::SubSystemManager manager(1, argv);
    Boot::SubSystemManager::m_ModuleID = 0x2a;
    Boot::Configuration::setIniFileRequired(false);
    Boot::Configuration::get()->setValue("DICTFILE", "C:\\Host\\plug_ins\\Quillon\\Quillon.xml");
    Dict::addAcceptedProduct("Quillon");
    Dict::EntryMap::get();
    Dict::setLanguage("ENG");
}

void addText(const std::string& group, const std::string& key, const std::string& variant, const std::wstring& text) {
    Dict::EntryMap::get().addText(text, "ENG", group, key, variant, "");
}

} // namespace guitest
