#pragma once
// Hot folders in the test's sandbox on the virtual clock: file helpers, an
// observer that records every file operation, and a holder process.
#include <gtest/gtest.h>
#include <winsi/standin.h>

#include "program_run.h"
#include "windows_files.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "ZNTWatchFolder.h"

namespace wt {

using testsupport::exists;
using testsupport::linuxPath;
using testsupport::makeFolder;
using testsupport::readFile;
using testsupport::writeFile;
// Names in a folder (Linux listing, sorted), hidden ones included.
std::vector<std::string> listing(const std::string& windowsPath);

struct Row {
    int32_t operation;
    int32_t status;
    std::vector<std::string> texts;
    bool operator==(const Row& o) const {
        return operation == o.operation && status == o.status && texts == o.texts;
    }
};
void PrintTo(const Row& row, std::ostream* os);

struct Recorder : ZNTWatchFolder::CStatusCallback {
    std::vector<Row> rows;
    void FileOperationDone(int32_t operation, int32_t status, const std::vector<std::string>& texts) override {
        rows.push_back({operation, status, texts});
    }
};

// Milliseconds of the virtual tick count.
uint64_t ticks();

// Another process of the helper program, started with `args`; for holding
// modes the constructor returns once it says "held".
class Helper {
public:
    explicit Helper(const std::vector<std::string>& args);
    // Another program of the build; waits for its first line when `greeting`
    // is given. `settings` are further lines of its stand-in configuration.
    Helper(const std::string& program, const std::vector<std::string>& args, const std::string& greeting,
           const std::vector<std::string>& settings = {});
    // Writes one command line and answers the line it says back.
    std::string say(const std::string& command);
    // Everything it printed until it ended (modes that do one thing).
    std::string output() { return program_->output(); }
    void release() { program_->release(); } // ends standard input: it closes what it holds and exits
    void kill() { program_->kill(); }       // ends it at once, leaving what it held behind
    bool started() const { return program_->started(); }

private:
    void start(const std::string& program, const std::vector<std::string>& args, bool virtualClock,
               const std::vector<std::string>& settings = {});
    std::unique_ptr<testsupport::PipedProgram> program_;
};
// Runs a one-shot mode and answers what it printed, without the line end.
std::string helperSays(const std::vector<std::string>& args);

// The system text of a code as the observers get it.
std::string osText(uint32_t code);

class Test : public ::testing::Test {
protected:
    void TearDown() override {
        ZNTWatchFolder::ReleaseSemaphores();
        gCurrentWatchFolder = nullptr;
    }
};

} // namespace wt

namespace wt {

using testsupport::makeShellLink;

// A hot folder C:\Hot\{In,Result,Processed,Error} that is current, with an
// observer, Ferrow's module at C:\Plugins\Ferrow.api, and plain options.
class HotFolder : public Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // GetNextFile after `tenths` tenths of a second; the path or "".
    std::string next(uint64_t tenths = 15);
    // Calls next() until a file comes or `calls` calls passed.
    std::string nextWithin(int calls, uint64_t tenths = 15);
    // Every file below a folder, relative, sorted (hidden ones included).
    std::vector<std::string> tree(const std::string& windowsFolder);

    ZNTWatchFolder w{ZNTFileTypeList(ZNTFileTypeAll)};
    Recorder rec;
};

} // namespace wt
