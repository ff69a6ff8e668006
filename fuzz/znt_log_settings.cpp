// The log settings file of the ZNT log (FerrowLog.cfg): the input is the
// file C:\Ferrow\Log.cfg, read and applied to a log object; a file that
// reads is written again, and what is written must read back the same.
#include "ZNTLogFile.h"

#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    fuzz::writeFile(L"C:\\Ferrow\\Log.cfg", data, size);
    fuzz::LeftoverCheck check;
    ZNTLogFile log;
    if (log.ReadSettings(ZNTFileSpec("C:\\Ferrow\\Log.cfg")) != 0)
        return 0;
    if (log.WriteSettings(ZNTFileSpec("C:\\Ferrow\\Again.cfg")) < 0)
        return 0;
    ZNTLogFile again;
    if (again.ReadSettings(ZNTFileSpec("C:\\Ferrow\\Again.cfg")) != 0 || again.GetOptions() != log.GetOptions() ||
        again.GetLevel() != log.GetLevel() || again.IsActive() != log.IsActive()) {
        std::fprintf(stderr, "written log settings do not read back the same\n");
        std::abort();
    }
    return 0;
}
