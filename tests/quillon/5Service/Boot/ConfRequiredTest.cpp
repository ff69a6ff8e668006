// "CONF" through the manager, with the ini file required and missing:
// started once per process, so this runs in an executable of its own.
#include "Boot/BootConfiguration.h"
#include "Boot/BootSubSystemManager.h"

#include "ExcText.h"

#include <gtest/gtest.h>

namespace {

TEST(ConfigurationSubSystem, MissingRequiredIniFailsForGood) {
    const wchar_t* argv[] = {L"C:\\NoSuchFolder\\Quillon.api"};
    Boot::SubSystemManager manager(1, argv);
    try {
        Boot::Configuration::get();
        FAIL() << "no exception";
    } catch (const Boot::XExcBoot& e) {
        EXPECT_EQ(test::textOf(e),
                  L"Could not start sub-system CONF: ini file ??? was not found in C:\\Windows");
    }
    // Switching the requirement off now changes nothing for this load.
    Boot::Configuration::setIniFileRequired(false);
    try {
        Boot::Configuration::get();
        FAIL() << "no exception";
    } catch (const Boot::XExcBoot& e) {
        EXPECT_EQ(test::textOf(e), L"get sub-system CONF not performed due to above errors");
    }
}

} // namespace
