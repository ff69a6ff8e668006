// Quillon's settings file reader (a window-position engine as the GUI layer
// keeps them): the input is the file C:\Fuzz\prefs.xml. A file that reads is
// written again, and what is written must read back.
#include "Settings/SettingsEngine.h"

#include "Error/Error.h"

#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {
QLN_SETTINGS_FEATURE(Window_Feat_X, int32_t)
QLN_SETTINGS_FEATURE(Window_Feat_Y, int32_t)
QLN_SETTINGS_FEATURE(Window_Feat_Width, int32_t)
QLN_SETTINGS_FEATURE(Window_Feat_Height, int32_t)
QLN_SETTINGS_FEATURE(Window_Feat_Splitter, std::wstring)
QLN_SETTINGS_FEATURE(Window_Feat_UserData, Settings::CBinaryString)
typedef Settings::CStaticSetting<
    Settings::FeatureList<Window_Feat_X, Window_Feat_Y, Window_Feat_Width, Window_Feat_Height,
                          Window_Feat_Splitter, Window_Feat_UserData>,
    1, 1>
    CWindowSetting;
typedef Settings::CStaticSettingsEngine<CWindowSetting> CEngine;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    const std::wstring path = fuzz::writeFile(L"C:\\Fuzz\\prefs.xml", data, size);
    fuzz::LeftoverCheck check;
    Settings::CDuplicateNameCB accept;
    CEngine engine(L"WindowPrefs");
    try {
        engine.readFile(path, false, accept);
    } catch (const Error::CException&) {
        return 0; // the reader's documented failure
    }
    std::ostringstream written;
    engine.write(written);
    CEngine back(L"WindowPrefs");
    std::istringstream again(written.str());
    try {
        back.read(again, false, accept);
    } catch (const Error::CException& e) {
        std::fprintf(stderr, "a written settings file does not read back:\n%s\n%ls\n", written.str().c_str(),
                     e.getData().message.getText(true).c_str());
        std::abort();
    }
    return 0;
}
