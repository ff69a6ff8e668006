#pragma once
// Ferrow's world for its dialogs: the English language library loaded from
// C:\Ferrow, the job folder C:\Ferrow\Preferences (also the restart
// service's), the job map and the deleted names emptied around each test.
#include <gmock/gmock.h>
#include <winsi/files.h>
#include <winsi/standin.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BPGlobals.h"
#include "BPJob.h"
#include "ZNTPrefs.h"
#include "ZNTRestart.h"
#include "ZNTString.h"
#include "ui_records.h"
#include "windows_files.h"

namespace jl {

namespace fs = std::filesystem;

constexpr const char* kJobFolder = "C:\\Ferrow\\Preferences";

using testsupport::exists;
using testsupport::linuxPath;
using testsupport::makeFolder;
using testsupport::readFile;
using testsupport::writeFile;

inline std::string jobFile(const std::string& name) { return std::string(kJobFolder) + "\\J" + name; }
// The file names in the job folder, sorted.
inline std::vector<std::string> jobFolderFiles() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(linuxPath(kJobFolder)))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
inline std::string text(int32_t id) { return ZNTString::FromResource(id, -1); }

// The last recorded run of the dialog `name`.
inline winsi::ui::Record lastDialog(const std::string& name) {
    const std::vector<winsi::ui::Record> runs = testsupport::dialogRecords(name);
    EXPECT_FALSE(runs.empty()) << "no dialog " << name << " was shown";
    return runs.empty() ? winsi::ui::Record{} : runs.back();
}
using testsupport::item;
inline std::vector<std::string> messageBoxTexts() { return testsupport::texts("messagebox"); }

class Test : public ::testing::Test {
protected:
    void SetUp() override {
        makeFolder(kJobFolder);
        before_ = ZNTPrefs();
        useLanguage("en");
        BPJobFolder = ZNTFileSpec(kJobFolder);
        gBPPreferencesFolder = ZNTFileSpec(kJobFolder);
        BPJobMap().clear();
        BPDeletedJobNames().clear();
        BPCurrentJobName().clear();
        BPOriginalJobName().clear();
        writeError_ = BPJobFileWriteError;
    }
    void TearDown() override {
        delete gRestartInstance;
        gRestartInstance = nullptr;
        gBPPreferencesFolder = ZNTFileSpec();
        BPJobMap().clear();
        BPDeletedJobNames().clear();
        BPJobFolder = ZNTFileSpec();
        BPJobFileWriteError = writeError_;
        before_.SetCurrent();
        for (HMODULE module : languages_)
            FreeLibrary(module);
    }
    // Ferrow's library of that language ("en", "de", "fr", "sp") from C:\Ferrow.
    void useLanguage(const std::string& language) {
        const std::string name = "Ferrow_" + language + ".dll";
        const std::string copy = "C:\\Ferrow\\" + name;
        // Never over a copy already loaded: rewriting a mapped module breaks it.
        if (!fs::exists(linuxPath(copy)))
            fs::copy_file(std::string(FERROW_PLUGIN_DIR) + "/Ferrow/" + name, linuxPath(copy));
        HMODULE module = LoadLibraryA(copy.c_str());
        ASSERT_TRUE(module) << name;
        languages_.push_back(module);
        ZNTPrefs prefs;
        prefs.mAppName = "Ferrow";
        prefs.mLanguageHandle = module;
        prefs.mModuleFile = ZNTFileSpec("C:\\Ferrow.api");
        prefs.SetCurrent();
    }
    // A job told apart from the others by its in folder.
    static BPJob& addJob(const std::string& name, bool disabled = false) {
        BPJob& job = BPJobMap()[name];
        job.mDisabled = disabled;
        job.mWatchFolder.mInFolder = ZNTFileSpec("C:\\Hot\\" + name + "\\In");
        BPCommand c;
        c.mSlaveHFTName = "VELT_Quillon";
        c.mSlaveName = "Quillon";
        c.mCommandName = "Optimize";
        c.mParameter = name;
        job.mCommands.push_back(c);
        return job;
    }

    std::vector<HMODULE> languages_;
    ZNTPrefs before_;
    std::function<void(const std::string&)> writeError_;
};

} // namespace jl
