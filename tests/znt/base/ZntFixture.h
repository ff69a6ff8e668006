#pragma once
// Shared set-up of the ZNT base tests: a fresh preferences record per test,
// the UI driver's records, paths between the Windows and Linux forms.
#include <gtest/gtest.h>
#include <winsi/standin.h>

#include "ui_records.h"
#include "windows_files.h"

#include <string>
#include <vector>

#include "ZNTPrefs.h"

namespace zt {

// The published preferences as at start-up (main module, "ZNT"); frees what
// a test loaded into it.
void resetPrefs();
void releasePrefsModules();

using testsupport::exists;
using testsupport::linuxPath;
using testsupport::makeFolder;
using testsupport::readFile;
using testsupport::writeFile;
// Copies a file of the build (Linux path) to a Windows path.
void copyIn(const std::string& linuxSource, const std::string& windowsTarget);
std::string testModule(const std::string& name); // Linux path of a test module

inline std::vector<winsi::ui::Record> messageBoxes() { return testsupport::records("messagebox"); }

// Points the application log at C:\Logs\app.log (folder created).
void useAppLog(uint32_t options, int32_t level);
// Ends the application log's file and switches it off.
void releaseAppLog();
// Empties the file and starts it again with the next entry.
void clearAppLog();
// The entries of the text log written so far, without time and header.
std::vector<std::string> appLogEntries();

class Test : public ::testing::Test {
protected:
    void SetUp() override { resetPrefs(); }
    void TearDown() override {
        releaseAppLog();
        releasePrefsModules();
    }
};

} // namespace zt
