// The state machine on the real road of a file: a PDF dropped into a hot
// folder of an embedded host with the PDF services, taken and opened by the
// file intake, its command held by a slave; Cancel in the state window
// finishes it into the Error folder beside its report.
#include "BPApplication.h"
#include "BPJobLog.h"
#include "BPRouter.h"
#include "BPStateMachine.h"
#include "BPWatchFolder.h"

#include "ZNTPrefs.h"
#include "ZNTRestart.h"
#include "documents.h"
#include "host.h"
#include "pdf_factory.h"

#include <winsi/files.h>
#include <winsi/standin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

HWND GetDialogParentWindow() { return gHWND; }
HWND GetModalParentWindow() { return gHWND; }

namespace {

namespace fs = std::filesystem;
using namespace BatchProtocol;

constexpr const char* kIn = "C:\\Hot\\In";
constexpr const char* kResult = "C:\\Hot\\Result";
constexpr const char* kProcessed = "C:\\Hot\\Processed";
constexpr const char* kError = "C:\\Hot\\Error";
constexpr const char* kPlugins = "C:\\Plugins";

const PIImportRec kImports[] = {
    PI_IMPORT(Core, 0x40000),    PI_IMPORT(AcroSupport, 0x50000), PI_IMPORT(AcroView, 0x50000),
    PI_IMPORT(PDModel, 0x50000), PI_IMPORT(Cos, 0x50000),         PI_IMPORT_END,
};

std::string linuxOf(const std::string& windowsPath) {
    auto p = winsi::toLinuxPath(std::wstring(windowsPath.begin(), windowsPath.end()));
    EXPECT_TRUE(p) << windowsPath;
    return p.value_or("");
}
// The entries of a folder, sorted, without the hot folder's own data.
std::vector<std::string> entries(const std::string& windowsFolder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(linuxOf(windowsFolder)))
        if (e.path().filename() != "$WatchFolderData$")
            out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A slave that takes every job and never reports: the command runs until
// the engine is stopped.
struct HoldingSlave {
    SlaveIdentity identity{};
    HFT hft = nullptr;
    int jobs = 0;
};
HoldingSlave g_holder;

int32_t holderEntry(const SlaveIdentity*, const SlaveIdentity* receiver, int32_t code, void* data) {
    if (!receiver || !sameIdentity(*receiver, g_holder.identity))
        return BPerrNotAddressed;
    if (code == BPREGISTER) {
        auto* info = static_cast<SlaveInfo*>(data);
        if (!info || info->size != kSlaveInfoSize)
            return BPerrInfoSize;
        char slot[kWideNameSlot] = "Hold";
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof slot);
        std::memcpy(GlobalLock(h), slot, sizeof slot);
        GlobalUnlock(h);
        info->commands.handle = h;
        info->commands.used = int32_t(sizeof slot);
        return BPnoErr;
    }
    if (code == BPEXECUTE) {
        ++g_holder.jobs;
        return BPnoErr;
    }
    return BPerrUnknownCode;
}

HFT provideHolder(HFTServer server, ASVersion version, void*) {
    if (version != 1)
        return nullptr;
    if (!g_holder.hft) {
        g_holder.hft = HFTNew(server, 1);
        HFTReplaceEntry(g_holder.hft, kEntrySelector, ASCallbackCreateProto(&holderEntry), 0);
    }
    return g_holder.hft;
}

class MachineRoad : public ::testing::Test {
protected:
    void SetUp() override {
        g_holder = HoldingSlave{};
        for (const char* f : {kIn, kResult, kProcessed, kError, kPlugins})
            fs::create_directories(linuxOf(f));
        pdftest::writeFile(linuxOf(std::string(kPlugins) + "\\Ferrow.api"), "module");
        const std::string language = std::string(kPlugins) + "\\Ferrow\\Ferrow_en.dll";
        fs::create_directories(linuxOf(std::string(kPlugins) + "\\Ferrow"));
        fs::copy_file(std::string(FERROW_PLUGIN_DIR) + "/Ferrow/Ferrow_en.dll", linuxOf(language),
                      fs::copy_options::overwrite_existing);
        languageModule = LoadLibraryA(language.c_str());
        ASSERT_TRUE(languageModule);
        ZNTPrefs prefs;
        prefs.mModuleFile = ZNTFileSpec(std::string(kPlugins) + "\\Ferrow.api");
        prefs.mLanguageHandle = languageModule;
        prefs.SetCurrent();

        h = std::make_unique<host::Host>(host::Settings{});
        PISetHostValues(h->addTestExtension("Ferrow"), h->coreTable(), HINSTANCE(0), h->mainWindow());
        ASSERT_TRUE(PIImportTables(kImports));
        BPDetail::ResetRouterAndMaster();
        ASSERT_TRUE(CreateMasterHFT());
        ASSERT_TRUE(CreateRouterHFT());
        ASSERT_EQ(BPEXTCALL(GetRouterHFT(), &GetBatchProcessPro(), nullptr, BPCONNECT, nullptr), BPnoErr);
        g_holder.identity = makeIdentity(BPKindSlave, "VELT_Holder", "Holder");
        HFTServerNew("VELT_Holder", ASCallbackCreateProto(&provideHolder), 0, nullptr);
        ASSERT_EQ(BPEXTCALL(GetRouterHFT(), &g_holder.identity, nullptr, BPCONNECT, nullptr), BPnoErr);
        h->runPhases();
        ASSERT_EQ(GetPrefAndLogFolder(), ZNTNoErr);
        gBPPreferencesFolder = BPJobFolder;
        BPJobLog();
        map = std::make_unique<CBPPluginMap>();

        BPJob& job = jobs["Job"];
        CBPWatchFolder& w = job.mWatchFolder;
        w.mInFolder = ZNTFileSpec(kIn);
        w.mResultFolder = ZNTFileSpec(kResult);
        w.mProcessedFolder = ZNTFileSpec(kProcessed);
        w.mErrorFolder = ZNTFileSpec(kError);
        w.mFileTypes = ZNTFileTypeList(ZNTFileTypePDF);
        BPCommand hold;
        hold.mSlaveName = "Holder";
        hold.mCommandName = "Hold";
        job.mCommands = {hold};
    }
    void TearDown() override {
        machine.reset();
        map.reset();
        jobs.clear();
        delete gRestartInstance;
        gRestartInstance = nullptr;
        ZNTWatchFolder::ReleaseSemaphores();
        gCurrentWatchFolder = nullptr;
        ZNTLogFile::GetLogFile().Close();
        BPErrorLog().Close();
        BPResetEngineValues();
        hostpdf::closeAllDocuments();
        h->shutdown();
        h.reset();
        ZNTPrefs prefs;
        prefs.mModuleFile = ZNTFileSpec();
        prefs.mLanguageHandle = nullptr;
        prefs.SetCurrent();
        FreeLibrary(languageModule);
    }
    // The host's ticks and the stand-in's clock together (60 ticks a second).
    void run(int ticks) {
        for (int i = 0; i < ticks; i += 3) {
            h->advanceTicks(3);
            winsi::advance(50);
        }
    }

    std::unique_ptr<host::Host> h;
    std::unique_ptr<CBPPluginMap> map;
    BPJobMapType jobs;
    std::unique_ptr<CBPStateMachine> machine;
    HMODULE languageModule = nullptr;
};

TEST_F(MachineRoad, CancelDuringACommandFinishesTheFileIntoErrorBesideItsReport) {
    pdftest::writePdf(linuxOf(std::string(kIn) + "\\a.pdf"), pdftest::pages(2));
    machine = std::make_unique<CBPStateMachine>(jobs, *map);
    bool ended = false;
    machine->SetEndedHandler([&](CBPStateMachine*) {
        ended = true;
        machine.reset();
    });
    for (int t = 0; t < 6000 && g_holder.jobs == 0; t += 3)
        run(3);
    ASSERT_EQ(g_holder.jobs, 1) << "the file was taken and its command sent";
    run(60);
    ASSERT_EQ(BPGetEngineValues().engineState, kEngineWaitingForSlave);
    EXPECT_EQ(hostpdf::avAppDocs().size(), 1u) << "the file is open in the host";

    HWND window = winsi::ui::findDialog(kStateDialogTemplate);
    ASSERT_NE(window, nullptr);
    std::string error;
    ASSERT_TRUE(winsi::ui::act(window, winsi::ui::DialogScript().click(IDCANCEL), &error)) << error;
    run(21);
    EXPECT_TRUE(ended);
    EXPECT_EQ(machine, nullptr);
    EXPECT_EQ(entries(kError), (std::vector<std::string>{"a.err.html", "a.pdf"}));
    EXPECT_TRUE(entries(kIn).empty()) << "not dropped back into the in folder";
    EXPECT_TRUE(entries(kResult).empty());
    EXPECT_TRUE(entries(kProcessed).empty());
    EXPECT_TRUE(hostpdf::avAppDocs().empty()) << "the document is closed";
    EXPECT_EQ(gCurrentWatchFolder, nullptr);
    const std::string report = pdftest::readFile(linuxOf(std::string(kError) + "\\a.err.html"));
    EXPECT_NE(report.find("Action: "), std::string::npos) << report;
    EXPECT_NE(report.find("Hold"), std::string::npos) << report;
}

// The slave's work lives only in the open document: when the close cannot
// save it, the file has not been processed and must not end as a success
// with its unchanged copy in Result.
TEST_F(MachineRoad, ADocumentThatCannotBeSavedAtTheCloseFailsTheFileIntoError) {
    pdftest::writePdf(linuxOf(std::string(kIn) + "\\a.pdf"), pdftest::pages(2));
    machine = std::make_unique<CBPStateMachine>(jobs, *map);
    machine->SetEndedHandler([&](CBPStateMachine*) { machine.reset(); });
    for (int t = 0; t < 6000 && g_holder.jobs == 0; t += 3)
        run(3);
    ASSERT_EQ(g_holder.jobs, 1);
    run(60);
    ASSERT_EQ(BPGetEngineValues().engineState, kEngineWaitingForSlave);
    ASSERT_EQ(hostpdf::avAppDocs().size(), 1u);

    // What the command did to the document, then its report.
    CosDoc cd = PDDocGetCosDoc(AVDocGetPDDoc(AVAppGetActiveDoc()));
    CosDictPut(CosDocGetRoot(cd), ASAtomFromString("Title"), CosNewString(cd, false, "changed", 7));
    hostpdf::injectFault(hostpdf::FaultOp::Save, hostErrDiskFull);
    SlaveResult done{};
    done.size = kSlaveResultSize;
    ASSERT_EQ(MasterOnJobDone(&done), BPnoErr);
    run(200);

    EXPECT_TRUE(entries(kResult).empty()) << "no unchanged copy passes as the result";
    EXPECT_TRUE(entries(kProcessed).empty());
    EXPECT_EQ(entries(kError), (std::vector<std::string>{"a.err.html", "a.pdf"}));
    EXPECT_TRUE(hostpdf::avAppDocs().empty());
    EXPECT_NE(machine, nullptr) << "a failed file does not stop the engine";
    EXPECT_EQ(BPGetEngineValues().engineState, kEngineChooseJob);
    ZNTLogFile::GetLogFile().Flush();
    const std::string report = pdftest::readFile(linuxOf(std::string(kError) + "\\a.err.html"));
    EXPECT_NE(report.find("Error"), std::string::npos) << report;
    EXPECT_EQ(report.find("Success"), std::string::npos) << report;
}

} // namespace
