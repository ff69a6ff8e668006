// The state machine on the real road of a file: a PDF dropped into a hot
// folder of an embedded host with the PDF services, taken and opened by the
// file intake, its command held by a slave; Cancel in the state window
// finishes it into the Error folder beside its report.
#include "engine_road.h"

#include "BPWatchFolder.h"
#include "pdf_factory.h"

#include <winsi/standin.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace BatchProtocol;
using namespace ferrowtest;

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
        appendName(info->commands, "Hold");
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

class MachineRoad : public RoadTest {
protected:
    void SetUp() override {
        g_holder = HoldingSlave{};
        ASSERT_NO_FATAL_FAILURE(startHostAndRouter(host::Settings{}));
        g_holder.identity = makeIdentity(BPKindSlave, "VELT_Holder", "Holder");
        HFTServerNew("VELT_Holder", ASCallbackCreateProto(&provideHolder), 0, nullptr);
        ASSERT_EQ(BPEXTCALL(GetRouterHFT(), &g_holder.identity, nullptr, BPCONNECT, nullptr), BPnoErr);
        ASSERT_NO_FATAL_FAILURE(startEngine());
        map = std::make_unique<CBPPluginMap>();

        BPJob& job = jobs["Job"];
        CBPWatchFolder& w = job.mWatchFolder;
        useFolders(w, "C:\\Hot");
        w.mFileTypes = ZNTFileTypeList(ZNTFileTypePDF);
        BPCommand hold;
        hold.mSlaveName = "Holder";
        hold.mCommandName = "Hold";
        job.mCommands = {hold};
    }
};

TEST_F(MachineRoad, CancelDuringACommandFinishesTheFileIntoErrorBesideItsReport) {
    pdftest::writePdf(linuxPath(std::string(kIn) + "\\a.pdf"), pdftest::pages(2));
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
    const std::string report = readFile(std::string(kError) + "\\a.err.html");
    EXPECT_NE(report.find("Action: "), std::string::npos) << report;
    EXPECT_NE(report.find("Hold"), std::string::npos) << report;
}

// A working copy whose path fits the system's limit but not the job record's
// slot: the command is never sent with a path cut short (which names another
// file), and the file fails into Error with that reason.
TEST_F(MachineRoad, AFileWhosePathDoesNotFitTheJobFailsWithThatReason) {
    const std::string name = std::string(216, 'x') + ".pdf"; // its working copy's path has 257 characters
    pdftest::writePdf(linuxPath(std::string(kIn) + "\\" + name), pdftest::pages(1));
    machine = std::make_unique<CBPStateMachine>(jobs, *map);
    for (int t = 0; t < 6000 && !exists(std::string(kError) + "\\" + name); t += 3)
        run(3);
    EXPECT_EQ(g_holder.jobs, 0) << "no job with a path cut short";
    ASSERT_TRUE(exists(std::string(kError) + "\\" + name));
    ASSERT_EQ(entries(kError).size(), 2u) << "the file and its report";
    std::string report;
    for (const std::string& f : entries(kError))
        if (f.find(".err.html") != std::string::npos)
            report = readFile(std::string(kError) + "\\" + f);
    EXPECT_NE(report.find("The path of the file is too long for a command (257 characters, at most 255)"),
              std::string::npos)
        << report;
    EXPECT_TRUE(entries(kProcessed).empty());
}

// The slave's work lives only in the open document: when the close cannot
// save it, the file has not been processed and must not end as a success
// with its unchanged copy in Result.
TEST_F(MachineRoad, ADocumentThatCannotBeSavedAtTheCloseFailsTheFileIntoError) {
    pdftest::writePdf(linuxPath(std::string(kIn) + "\\a.pdf"), pdftest::pages(2));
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
    const std::string report = readFile(std::string(kError) + "\\a.err.html");
    EXPECT_NE(report.find("Error"), std::string::npos) << report;
    EXPECT_EQ(report.find("Success"), std::string::npos) << report;
}

} // namespace
