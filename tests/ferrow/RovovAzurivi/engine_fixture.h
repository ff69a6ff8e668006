#pragma once
// The engine's tests on an embedded host: Ferrow's English library beside its
// module file on the stand-in's system drive, the host with a test extension
// "Ferrow", a fresh router with the master connected, test slaves that answer
// the command enquiry, the window the engine's dialogs open on, and what the
// tests read of folders and the job log. Files are named by their Windows
// paths (tests/support's windows_files).
#include "BPJob.h"
#include "BatchProtocol.h"
#include "host.h"
#include "windows_files.h"

#include <PIMain.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class ZNTPrefs;

namespace ferrowtest {

using testsupport::exists;
using testsupport::linuxPath;
using testsupport::makeFolder;
using testsupport::readFile;
using testsupport::writeFile;

// What the engine calls on every host version the tests run.
inline const PIImportRec kImportsEngine[] = {
    PI_IMPORT(Core, 0x40000),    PI_IMPORT(AcroSupport, 0x50000), PI_IMPORT(AcroView, 0x50000),
    PI_IMPORT(PDModel, 0x50000), PI_IMPORT(Cos, 0x50000),         PI_IMPORT_END,
};

// The hot folder the tests' jobs watch, and its four folders.
inline constexpr const char* kHot = "C:\\Hot";
inline constexpr const char* kIn = "C:\\Hot\\In";
inline constexpr const char* kResult = "C:\\Hot\\Result";
inline constexpr const char* kProcessed = "C:\\Hot\\Processed";
inline constexpr const char* kError = "C:\\Hot\\Error";
// Quillon's optimizer command, as Quillon.api offers it to the engine.
inline constexpr const char* kQuillonCommand = "Quillon: Optimize with a PDF Optimizer preset";

// A command line of a job for the slave served as the HFT hftName (shown as
// slave; no HFT name for a line that is only shown).
inline BPCommand slaveCommand(const std::string& hftName, const std::string& slave, const std::string& name,
                              const std::string& parameter, int32_t kind = BPCommand::Command) {
    BPCommand c;
    c.mSlaveHFTName = hftName;
    c.mSlaveName = slave;
    c.mCommandName = name;
    c.mParameter = parameter;
    c.mKind = kind;
    return c;
}
// The same for the slave "VELT_<slave>".
inline BPCommand command(const std::string& slave, const std::string& name, const std::string& parameter,
                         int32_t kind = BPCommand::Command) {
    return slaveCommand("VELT_" + slave, slave, name, parameter, kind);
}
// A line of that kind without a slave (Else, End, an error statement ...).
inline BPCommand marker(int32_t kind) {
    BPCommand c;
    c.mKind = kind;
    return c;
}

// A slave's commands, each with the parameters it offers.
using SlaveCommands = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Appends a name slot of the info record's lists (kWideNameSlot bytes,
// zero-filled after the name); false when the memory cannot grow.
bool appendName(BatchProtocol::GlobalBlock& block, const std::string& name);

// The entries of a folder, sorted, without the hot folder's own data.
std::vector<std::string> entries(const std::string& windowsFolder);

// The four folders of a hot folder below root (In, Result, Processed,
// Error) made on the drive.
void makeHotFolders(const std::string& root = kHot);
// Those four as the folders of `folder`, made on the drive unless make is false.
void useFolders(ZNTWatchFolder& folder, const std::string& root, bool make = true);

// The window the engine's dialogs open on (GetDialogParentWindow and
// GetModalParentWindow) while a test runs: none, so that the framework
// falls back to the active window, or the host's main window as the host
// handed it to the plug-in side (gHWND).
enum class DialogParent { None, HostWindow };

class EngineTest : public ::testing::Test {
protected:
    explicit EngineTest(DialogParent dialogParent = DialogParent::None);
    ~EngineTest() override;
    // The logs closed, the engine's values reset, the host ended, the
    // preferences of before put back and the language library freed.
    void TearDown() override;

    // Ferrow's English library copied into libraryFolder ("Ferrow" beside the
    // module by default) and loaded; the module file written; both published
    // in the preferences with the name "Ferrow".
    void useEnglishLibrary(const std::string& moduleFile, std::string libraryFolder = "");
    // The host with the test extension "Ferrow", importing these tables.
    void startHost(const host::Settings& settings, const PIImportRec* imports);
    // A fresh router and master, the master connected.
    void startRouter();
    // A test slave served as the HFT hftName and connected to the router; at
    // the enquiry it offers these commands (and slaveHandshake).
    void addSlave(const std::string& hftName, const std::string& displayName, SlaveCommands commands);
    // The host's ticks and the stand-in's clock together (60 ticks a second).
    void run(int ticks);
    // The day's job log in BPLogFolder as it stands ("" before it is written).
    std::string dayLog();
    // The same after a flush, which closes the log file (its footer written).
    std::string flushedDayLog();
    // What must go before the host does (the PDF services' documents).
    virtual void beforeHostEnds() {}

    std::unique_ptr<host::Host> h;
    ExtensionID ext{};
    HMODULE language = nullptr;
    int32_t slaveHandshake = 0;

private:
    std::unique_ptr<ZNTPrefs> mPrefsBefore;
};

} // namespace ferrowtest
