// The road of files that need the intake's care, through the state machine
// with Quillon.api in an embedded host with the PDF services: a good PDF, a
// damaged one, one that needs a password and a JPEG, dropped together into
// one hot folder whose job optimizes with Quillon's preset "Fast Web View".
#include "engine_road.h"

#include "BPWatchFolder.h"
#include "pdf_factory.h"

#include <winsi/standin.h>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <memory>

HWND GetDialogParentWindow() { return gHWND; }
HWND GetModalParentWindow() { return gHWND; }

namespace {

using namespace BatchProtocol;
using namespace ferrowtest;

constexpr const char* kIn = "C:\\Hot\\In";
constexpr const char* kResult = "C:\\Hot\\Result";
constexpr const char* kProcessed = "C:\\Hot\\Processed";
constexpr const char* kError = "C:\\Hot\\Error";
constexpr const char* kQuillonCommand = "Quillon: Optimize with a PDF Optimizer preset";

std::string at(const std::string& folder, const std::string& name) { return folder + "\\" + name; }
bool linearized(const std::string& windowsPath) {
    QPDF q;
    q.processFile(linuxPath(windowsPath).c_str());
    return q.isLinearized();
}

class IntakeRoad : public RoadTest {
protected:
    void SetUp() override {
        host::Settings s;
        s.dlclose = true;
        ASSERT_NO_FATAL_FAILURE(startHostAndRouter(s));
        h->loadPlugin(QUILLON_MODULE); // registers with the router at its import phase
        ASSERT_NO_FATAL_FAILURE(startEngine());
        map = std::make_unique<CBPPluginMap>();
        ASSERT_FALSE(map->GetCommands("Quillon").empty());

        BPJob& job = jobs["Images and PDF"];
        CBPWatchFolder& w = job.mWatchFolder;
        useFolders(w, "C:\\Hot");
        w.mFlags |= ZNTWatchFolder::NonPDFFiles;
        w.mFileTypes = CBPWatchFolder::GetKnownFileTypes();
        BPCommand optimize;
        optimize.mSlaveHFTName = "VELT_Quillon";
        optimize.mSlaveName = "Quillon";
        optimize.mCommandName = kQuillonCommand;
        optimize.mParameter = "Fast Web View";
        job.mCommands = {optimize};
    }
};

TEST_F(IntakeRoad, GoodDamagedProtectedAndConvertedFilesEachEndWhereTheyBelong) {
    pdftest::writePdf(linuxPath(at(kIn, "good.pdf")), pdftest::pages(3));
    pdftest::writeRepairablePdf(linuxPath(at(kIn, "damaged.pdf")));
    pdftest::PdfSpec locked;
    locked.userPassword = "secret";
    pdftest::writePdf(linuxPath(at(kIn, "locked.pdf")), locked);
    pdftest::writeJpeg(linuxPath(at(kIn, "photo.jpg")), 80, 60, 3);
    const std::string good = readFile(at(kIn, "good.pdf"));

    machine = std::make_unique<CBPStateMachine>(jobs, *map);
    machine->SetEndedHandler([&](CBPStateMachine*) { machine.reset(); });
    for (int t = 0; t < 30000 && machine && !(entries(kIn).empty() && BPGetEngineValues().engineState == 2); t += 30)
        run(30);
    ASSERT_NE(machine, nullptr) << "the engine kept running";
    ASSERT_TRUE(entries(kIn).empty()) << ::testing::PrintToString(entries(kIn));

    EXPECT_EQ(entries(kError), (std::vector<std::string>{"damaged.err.html", "damaged.pdf", "locked.err.html",
                                                          "locked.pdf"}));
    const std::string damaged = readFile(at(kError, "damaged.err.html"));
    EXPECT_NE(damaged.find("PDF file is damaged, moving file to ERROR folder"), std::string::npos) << damaged;
    EXPECT_NE(damaged.find("</HTML>"), std::string::npos);
    const std::string protectedReport = readFile(at(kError, "locked.err.html"));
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
    EXPECT_EQ(readFile(at(kProcessed, "good.pdf")), good);
    EXPECT_TRUE(hostpdf::avAppDocs().empty()) << "every document was closed";

    const std::string log = flushedDayLog();
    for (const char* row : {"Ferrow started", "Job: ", "File/Folder:", "Action: ", "Success", "Moved to:"})
        EXPECT_NE(log.find(row), std::string::npos) << row;
}

} // namespace
