// Runs without any sub-system manager in the process.
#include "Boot/BootSubSystemManager.h"

#include "ExcText.h"

#include <gtest/gtest.h>

namespace {

Boot::SubSystem* makeNothing(const char*) {
    return nullptr;
}

TEST(SubSystemManagerBeforeMain, RegistrationWorksButGetIsRefused) {
    Boot::SubSystemManager::registerFactory("EARL", &makeNothing);
    // A manager with argc 0 is refused and not counted.
    EXPECT_THROW(Boot::SubSystemManager(0, nullptr), Boot::XExcBoot);
    try {
        Boot::SubSystemManager::get("EARL", 1);
        FAIL() << "no exception";
    } catch (const Boot::XExcBoot& e) {
        EXPECT_EQ(test::textOf(e), L"The system is not ready: Not within main().");
    }
    try {
        Boot::SubSystemManager::getExecutableFilename();
        FAIL() << "no exception";
    } catch (const Boot::XExcBoot& e) {
        EXPECT_EQ(test::textOf(e), L"argc == 0 was not expected");
    }
}

} // namespace
