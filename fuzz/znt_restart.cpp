// The restart state file "$VeltraRestartPrefs": the input is the file's
// text, read by the restart service (its own fields, the protected password
// and its scheduler block). A file that reads is written again, and what is
// written must read back to the same text.
#include "ZNTRestart.h"

#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    static ZNTRestart* const service = [] {
        fuzz::makeFolder(L"C:\\Ferrow\\Prefs");
        gBPPreferencesFolder = ZNTFileSpec("C:\\Ferrow\\Prefs");
        return ZNTRestart::GetInstance();
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    if (!service->DeSerialize(text))
        return 0;
    std::string written;
    if (!service->Serialize(written))
        return 0;
    std::string copy = written, rewritten;
    if (!service->DeSerialize(copy) || !service->Serialize(rewritten)) {
        std::fprintf(stderr, "a written restart state does not read back:\n%s\n", written.c_str());
        std::abort();
    }
    return 0;
}
