#pragma once
// The identity record of a ZNT plug-in: names, version, module paths,
// language and the language resource library, and the numbers of the
// framework's standard dialogs and text groups. Code takes a snapshot (a full
// copy), reads or changes it, and publishes a changed snapshot back.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ZNTFileSpec.h"

class ZNTPrefs {
public:
    // Language codes.
    enum { LangEnglish = 0, LangFrench = 1, LangGerman = 3, LangSpanish = 8 };

    // A snapshot of the published record.
    ZNTPrefs();
    // Publishes this snapshot: every field is copied into the published record.
    void SetCurrent() const;

    // Fills a snapshot at start-up from the plug-in's instance handle.
    void InitForModule(HINSTANCE instance);
    // Finds and loads the language library into this snapshot's language handle.
    bool LoadLanguageDLL();
    // The files LoadLanguageDLL tries, in order.
    std::vector<std::string> LanguageDLLCandidates() const;

    // Accessors, each on a fresh snapshot.
    static int32_t GetQuestionDialogID();
    static int32_t GetQuestionDefaultDialogID();
    static int32_t GetTextEditDialogID();
    static std::string GetAppName();
    static HMODULE GetModuleHandle();
    static HMODULE GetResourceHandle();
    static ZNTFileSpec GetModuleFolder();
    static ZNTFileSpec GetApplicationFile();

    void SetAppName(const std::string& name) { mAppName = name; }

    // Fields (carried and copied with the record, also those no code reads).
    uint16_t mFirstWord = 0;
    uint32_t mLibraryVersion = 0x10000011;
    std::string mLibraryVersionText = "ZNT 1.0.b11";
    int32_t mLanguage = LangEnglish;
    int32_t mIdBase1 = 31000;
    int32_t mQuestionDialog = 30000;
    int32_t mQuestionDefaultDialog = 30500;
    int32_t mTextEditDialog = 30100;
    int32_t mRestartBase = 30200;
    int32_t mBinderTypeBase = 30300;
    int32_t mIdBase7 = 30400;
    int32_t mIdBase8 = 30800;
    int32_t mScheduleDialog = 30250;
    int32_t mIdBase10 = 30401;
    std::string mAppName = "ZNT";
    int32_t mResourceNumber1 = 107;
    int32_t mResourceNumber2 = 105;
    uint16_t mSecondWord = 0;
    std::string mVersionText;
    uint32_t mVersionWord = 0;
    std::string mProductName;
    ZNTFileSpec mApplicationFile;
    ZNTFileSpec mModuleFile;
    std::string mLanguageLibraryName;
    std::string mLanguageLibraryFolder;
    HMODULE mModuleHandle{};
    HMODULE mLanguageHandle{};
    uint32_t mTrailingWord1 = 0;
    uint32_t mTrailingWord2 = 0;
    uint8_t mFlag = 1;

private:
    struct Published {};
    explicit ZNTPrefs(Published);
    static ZNTPrefs& Get();
};

// Reads one text of the first string table of a module's version resource;
// false (and `value` unchanged) when the resource, its signature or the key
// is missing. `debug` receives the debug bit of the file flags.
bool ZNTReadVersionString(HMODULE module, const char* key, std::string& value, bool* debug = nullptr);
