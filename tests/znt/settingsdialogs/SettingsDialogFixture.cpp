/*
 * Swaps the current language library for a test and fetches one recorded dialog run by position.
 */
#include "SettingsDialogFixture.h"

#include "ZNTPrefs.h"

namespace sd {

winsi::ui::Record dialogRecord(const std::string& name, size_t index) {
    auto all = dialogRecords(name);
    // Index 1 needs exactly two runs, so an unexpected extra dialog fails too.
    if (all.size() != index + 1) {
        ADD_FAILURE() << all.size() << " runs of dialog " << name << ", expected " << index + 1;
        return {};
    }
    return all[index];
}

void Test::SetUp() {
    ASSERT_NO_FATAL_FAILURE(zt::WindowTest::SetUp());
    useLanguage("en");
}

void Test::useLanguage(const std::string& suffix) {
    HMODULE h = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        zt::loadDataLibrary(std::string(FERROW_LIBRARY_DIR) + "/Ferrow_" + suffix + ".dll", h));
    ZNTPrefs p;
    // The module's own handle was not loaded here and must not be freed.
    if (p.mLanguageHandle && p.mLanguageHandle != p.mModuleHandle)
        FreeLibrary(p.mLanguageHandle);
    p.mLanguageHandle = h;
    p.mAppName = "Ferrow";
    p.SetCurrent();
}

} // namespace sd
