#pragma once
// A fresh stand-in per test (system drive in the sandbox); handles left
// open fail the test.
#include <gtest/gtest.h>

#include <windows.h>
#include <winsi/standin.h>

#include <string>
#include <sys/stat.h>

#include "sandbox.h"
#include "standin_sandbox.h"

class WinSystem : public ::testing::Test {
protected:
    std::string cDrive;
    void SetUp() override { restart(); }
    void TearDown() override {
        auto left = winsi::liveHandles();
        EXPECT_TRUE(left.empty()) << "handles left open: " << left.front();
    }
    // A new stand-in state: `extra` over the test defaults; the same system
    // drive when `keepDrive` (as a second run of a program on one machine).
    void restart(winsi::Config extra = {}, bool keepDrive = false) {
        if (keepDrive)
            extra.set("drive.C", cDrive);
        testsupport::resetStandIn(extra);
        cDrive = winsi::configValue("drive.C").value_or("");
        ASSERT_FALSE(cDrive.empty());
    }
    std::string onC(const std::string& rel) const { return cDrive + "/" + rel; }
    static mode_t modeOf(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    static ino_t inodeOf(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    static std::vector<std::string> journalTexts(const std::string& kind) {
        std::vector<std::string> out;
        for (auto& r : winsi::journal(kind))
            out.push_back(r.text);
        return out;
    }
};
