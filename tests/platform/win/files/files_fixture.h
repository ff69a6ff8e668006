#pragma once
// Each test gets its own system drive C: (a fresh folder of the executable's
// sandbox, from the test main) and a second drive D: on another folder, so that cross-volume
// moves can be tested.
#include <gtest/gtest.h>

#include <windows.h>
#include <winsi/standin.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

#include "sandbox.h"
#include "standin_sandbox.h"

class WinFiles : public ::testing::Test {
protected:
    std::string cDrive, dDrive;

    void SetUp() override {
        dDrive = testsupport::freshDir("D");
        testsupport::resetStandIn(winsi::Config().set("drive.D", dDrive));
        cDrive = winsi::configValue("drive.C").value_or("");
        ASSERT_FALSE(cDrive.empty());
    }
    void TearDown() override {
        auto left = winsi::liveHandles();
        EXPECT_TRUE(left.empty()) << "handles left open: " << left.front();
    }

    // Linux helpers for arranging a scene behind the stand-in's back.
    std::string onC(const std::string& rel) const { return cDrive + "/" + rel; }
    static void writeLinux(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string readLinux(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static bool linuxExists(const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0;
    }
};
