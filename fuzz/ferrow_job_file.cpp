// Ferrow's job files: the input is a job file C:\Ferrow\Preferences\JFuzz,
// read under the English language library (its keywords). A job that reads
// is turned into text again, and that text must parse to the same text.
#include "BPJob.h"

#include "ZNTPrefs.h"

#include <windows.h>

#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    static HMODULE language = nullptr;
    fuzz::perSession(
        &language,
        [] {
            std::ifstream in(FERROW_LANGUAGE_LIBRARY, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            fuzz::writeFile(L"C:\\Lang\\Ferrow_en.dll", bytes);
            language = LoadLibraryA("C:\\Lang\\Ferrow_en.dll");
            if (!language)
                std::abort();
            ZNTPrefs prefs;
            prefs.mLanguageHandle = language;
            prefs.SetCurrent();
            fuzz::makeFolder(L"C:\\Ferrow\\Preferences");
            BPJobFolder = ZNTFileSpec("C:\\Ferrow\\Preferences");
            BPAskRemoveDamagedJobFile = [](const std::string&) { return false; };
            BPJobFileWriteError = [](const std::string&) {};
        },
        [] {
            BPJobMap().clear();
            ZNTPrefs prefs;
            prefs.mLanguageHandle = nullptr;
            prefs.SetCurrent();
            FreeLibrary(language);
            language = nullptr;
        });
    fuzz::writeFile(L"C:\\Ferrow\\Preferences\\JFuzz", data, size);
    BPJobMap().clear();
    {
        fuzz::LeftoverCheck check;
        // A damaged file stays in the map as its job (the user is asked
        // whether to remove the file, and keeps the job when not).
        if (BPReadJobFile(ZNTFileSpec("C:\\Ferrow\\Preferences\\JFuzz"))) {
            for (const auto& [name, job] : BPJobMap()) {
                const std::string text = BPJobFileText(job);
                BPJob back;
                if (!BPParseJobFileText(text, back) || BPJobFileText(back) != text) {
                    std::fprintf(stderr, "the text of job \"%s\" does not parse back:\n%s\n", name.c_str(),
                                 text.c_str());
                    std::abort();
                }
            }
        }
        BPJobMap().clear();
    }
    return 0;
}
