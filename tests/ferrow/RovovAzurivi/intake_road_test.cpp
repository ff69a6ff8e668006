// The road of files that need the intake's care, through the state machine
// with Quillon.api in an embedded host with the PDF services: a good PDF, a
// damaged one, one that needs a password and a JPEG, dropped together into
// one hot folder whose job optimizes with Quillon's preset "Fast Web View".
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
#include <qpdf/QPDF.hh>

#include <algorithm>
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
constexpr const char* kQuillonCommand = "Quillon: Optimize with a PDF Optimizer preset";

const PIImportRec kImports[] = {
    PI_IMPORT(Core, 0x40000),    PI_IMPORT(AcroSupport, 0x50000), PI_IMPORT(AcroView, 0x50000),
    PI_IMPORT(PDModel, 0x50000), PI_IMPORT(Cos, 0x50000),         PI_IMPORT_END,
};

std::string linuxOf(const std::string& windowsPath) {
    auto p = winsi::toLinuxPath(std::wstring(windowsPath.begin(), windowsPath.end()));
    EXPECT_TRUE(p) << windowsPath;
    return p.value_or("");
}
std::string at(const std::string& folder, const std::string& name) { return folder + "\\" + name; }
std::string readAll(const std::string& windowsPath) { return pdftest::readFile(linuxOf(windowsPath)); }
// The entries of a folder, sorted, without the hot folder's own data.
std::vector<std::string> entries(const std::string& windowsFolder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(linuxOf(windowsFolder)))
        if (e.path().filename() != "$WatchFolderData$")
            out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}
bool linearized(const std::string& windowsPath) {
    QPDF q;
    q.processFile(linuxOf(windowsPath).c_str());
    return q.isLinearized();
}

class IntakeRoad : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {kIn, kResult, kProcessed, kError, kPlugins})
            fs::create_directories(linuxOf(f));
        pdftest::writeFile(linuxOf(at(kPlugins, "Ferrow.api")), "module");
        const std::string language = std::string(kPlugins) + "\\Ferrow\\Ferrow_en.dll";
        fs::create_directories(linuxOf(std::string(kPlugins) + "\\Ferrow"));
        fs::copy_file(std::string(FERROW_PLUGIN_DIR) + "/Ferrow/Ferrow_en.dll", linuxOf(language),
                      fs::copy_options::overwrite_existing);
        languageModule = LoadLibraryA(language.c_str());
        ASSERT_TRUE(languageModule);
        ZNTPrefs prefs;
        prefs.mModuleFile = ZNTFileSpec(at(kPlugins, "Ferrow.api"));
        prefs.mLanguageHandle = languageModule;
        prefs.SetCurrent();

        host::Settings s;
        s.dlclose = true;
        h = std::make_unique<host::Host>(s);
        PISetHostValues(h->addTestExtension("Ferrow"), h->coreTable(), HINSTANCE(0), h->mainWindow());
        ASSERT_TRUE(PIImportTables(kImports));
        BPDetail::ResetRouterAndMaster();
        ASSERT_TRUE(CreateMasterHFT());
        ASSERT_TRUE(CreateRouterHFT());
        ASSERT_EQ(BPEXTCALL(GetRouterHFT(), &GetBatchProcessPro(), nullptr, BPCONNECT, nullptr), BPnoErr);
        h->loadPlugin(QUILLON_MODULE); // registers with the router at its import phase
        h->runPhases();
        ASSERT_EQ(GetPrefAndLogFolder(), ZNTNoErr);
        gBPPreferencesFolder = BPJobFolder;
        BPJobLog();
        map = std::make_unique<CBPPluginMap>();
        ASSERT_FALSE(map->GetCommands("Quillon").empty());

        BPJob& job = jobs["Images and PDF"];
        CBPWatchFolder& w = job.mWatchFolder;
        w.mInFolder = ZNTFileSpec(kIn);
        w.mResultFolder = ZNTFileSpec(kResult);
        w.mProcessedFolder = ZNTFileSpec(kProcessed);
        w.mErrorFolder = ZNTFileSpec(kError);
        w.mFlags |= ZNTWatchFolder::NonPDFFiles;
        w.mFileTypes = CBPWatchFolder::GetKnownFileTypes();
        BPCommand optimize;
        optimize.mSlaveHFTName = "VELT_Quillon";
        optimize.mSlaveName = "Quillon";
        optimize.mCommandName = kQuillonCommand;
        optimize.mParameter = "Fast Web View";
        job.mCommands = {optimize};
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
    std::string dayLog() {
        ZNTLogFile::GetLogFile().Flush();
        for (const auto& e : fs::directory_iterator(linuxOf(BPLogFolder.GetPath())))
            if (e.path().filename().string().rfind("Ferrow Log ", 0) == 0)
                return pdftest::readFile(e.path().string());
        return std::string();
    }

    std::unique_ptr<host::Host> h;
    std::unique_ptr<CBPPluginMap> map;
    BPJobMapType jobs;
    std::unique_ptr<CBPStateMachine> machine;
    HMODULE languageModule = nullptr;
};

TEST_F(IntakeRoad, GoodDamagedProtectedAndConvertedFilesEachEndWhereTheyBelong) {
    pdftest::writePdf(linuxOf(at(kIn, "good.pdf")), pdftest::pages(3));
    pdftest::writeRepairablePdf(linuxOf(at(kIn, "damaged.pdf")));
    pdftest::PdfSpec locked;
    locked.userPassword = "secret";
    pdftest::writePdf(linuxOf(at(kIn, "locked.pdf")), locked);
    pdftest::writeJpeg(linuxOf(at(kIn, "photo.jpg")), 80, 60, 3);
    const std::string good = readAll(at(kIn, "good.pdf"));

    machine = std::make_unique<CBPStateMachine>(jobs, *map);
    machine->SetEndedHandler([&](CBPStateMachine*) { machine.reset(); });
    for (int t = 0; t < 30000 && machine && !(entries(kIn).empty() && BPGetEngineValues().engineState == 2); t += 30)
        run(30);
    ASSERT_NE(machine, nullptr) << "the engine kept running";
    ASSERT_TRUE(entries(kIn).empty()) << ::testing::PrintToString(entries(kIn));

    EXPECT_EQ(entries(kError), (std::vector<std::string>{"damaged.err.html", "damaged.pdf", "locked.err.html",
                                                          "locked.pdf"}));
    const std::string damaged = readAll(at(kError, "damaged.err.html"));
    EXPECT_NE(damaged.find("PDF file is damaged, moving file to ERROR folder"), std::string::npos) << damaged;
    EXPECT_NE(damaged.find("</HTML>"), std::string::npos);
    const std::string protectedReport = readAll(at(kError, "locked.err.html"));
    EXPECT_NE(protectedReport.find("(error 16)"), std::string::npos) << protectedReport;
    EXPECT_NE(protectedReport.find("The file is protected by a password and cannot be opened"), std::string::npos);

    // The good PDF and the converted JPEG went through Quillon: the JPEG's
    // job named its saved document, so Quillon's check of the active
    // document let it run.
    const std::vector<std::string> results = entries(kResult);
    ASSERT_TRUE(std::find(results.begin(), results.end(), "good.pdf") != results.end())
        << ::testing::PrintToString(results);
    EXPECT_TRUE(linearized(at(kResult, "good.pdf")));
    ASSERT_TRUE(std::find(results.begin(), results.end(), "photo.jpg.pdf") != results.end())
        << ::testing::PrintToString(results);
    EXPECT_TRUE(linearized(at(kResult, "photo.jpg.pdf")));
    const std::vector<std::string> processed = entries(kProcessed);
    EXPECT_EQ(processed, (std::vector<std::string>{"good.pdf", "photo.jpg", "photo.jpg.pdf"}));
    EXPECT_EQ(readAll(at(kProcessed, "good.pdf")), good);
    EXPECT_TRUE(hostpdf::avAppDocs().empty()) << "every document was closed";

    const std::string log = dayLog();
    for (const char* row : {"Ferrow started", "Job: ", "File/Folder:", "Action: ", "Success", "Moved to:"})
        EXPECT_NE(log.find(row), std::string::npos) << row;
}

} // namespace
