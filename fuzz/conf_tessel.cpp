// Tessel's ini reader ("CONF"): the input is the ini file beside the module,
// C:\Plugins\Tessel.ini, read when the sub-system starts.
#include "Boot/Configuration.h"
#include "Boot/SubSystem.h"
#include "Error/Exception.h"

#include "fuzz_support.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    static const char* argv[] = {"C:\\Plugins\\Tessel.api"};
    fuzz::makeFolder(L"C:\\Windows");
    fuzz::writeFile(L"C:\\Plugins\\Tessel.ini", data, size);
    fuzz::LeftoverCheck check;
    auto manager = std::make_unique<Boot::SubSystemManager>(1, argv);
    try {
        Boot::SubSystemManager::registerFactory("CONF", Boot::Configuration::factory);
    } catch (Boot::Exception<1022>&) {
        // Registered by an earlier input.
    }
    try {
        Boot::Configuration::get();
        Boot::Configuration::getValue("DICTFILE");
    } catch (const Error::CException&) {
        // The reader's documented failure.
    }
    manager.reset();
    return 0;
}
