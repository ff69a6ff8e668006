// Tessel's slave side through a test router: the enquiry with the host's
// commands and the stored sets, the queue, and runs of the host's commands
// on the active document.
#include "TesselHost.h"
#include "TslSlave.h"

#include "batch_test_router.h"
#include "pdf_factory.h"
#include "paths.h"
#include "sandbox.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstring>

namespace {

using namespace BatchProtocol;
using Tessel::CommandStore;

// Drives the slave side linked into the test: requests go in through the router, and results come
// back as messages that the router collects. An enquiry returns commands with their parameter sets
// and file types, while a job is only queued and then carried out by the idle procedure when the
// host's ticks advance. The command store sits between them, filled from sequence files and the
// options file, so a test writes those before the commands are loaded. Some tests replace host
// functions to raise an error or to make up commands.
class SlaveSide : public tesseltest::TesselHost {
protected:
    void SetUp() override {
        // The order matters: the host must run before the router is installed, and the router must
        // be there before the slave registers with it. Clearing the router last keeps the
        // registration out of the messages that the tests count.
        TesselHost::SetUp();
        router.install();
        Tessel::Detail::resetSlaveState();
        Tessel::exportSlaveHFT("VELT_TesselCmd", "Tessel", &Tessel::BPProRegister, &Tessel::HandleCommand);
        Tessel::registerWithRouter();
        ASSERT_TRUE(router.connected());
        ASSERT_TRUE(Tessel::registerJobIdleProc());
        router.clear();
        dir = testsupport::freshDir("tslslave");
    }
    void TearDown() override {
        // The slave's state is reset while the host still exists, since the base class destroys
        // the host.
        Tessel::Detail::resetSlaveState();
        TesselHost::TearDown();
    }
    struct Offer {
        std::vector<std::string> commands;
        std::vector<std::vector<std::string>> params, types;
    };
    Offer enquire() {
        SlaveInfo info;
        std::memset(&info, 0, sizeof info);
        info.size = kSlaveInfoSize;
        info.handshake = kHandshakeOffered;
        EXPECT_EQ(router.send(BPREGISTER, &info), BPnoErr);
        EXPECT_EQ(info.handshake, kHandshakeOffered);
        Offer o;
        o.commands = bptest::takeTextBlock(info.commands);
        // The three arrays run in parallel: parameters[i] and fileTypes[i] belong to the i-th name
        // in the command list. Records past the end of that list must be empty.
        for (int i = 0; i < kMaxCommands; ++i) {
            std::vector<std::string> p = bptest::takeTextBlock(info.parameters[i]);
            std::vector<std::string> t = bptest::takeCodeBlock(info.fileTypes[i]);
            if (size_t(i) < o.commands.size()) {
                o.params.push_back(p);
                o.types.push_back(t);
            } else {
                EXPECT_TRUE(p.empty() && t.empty()) << i;
            }
        }
        return o;
    }
    // Stores a set of the rotate command under its name in the options file.
    void storeRotateSet(const std::string& name, int angle) {
        CommandStore& store = CommandStore::instance();
        // Reads the options file first, so that a set stored by an earlier call survives when the
        // file is written again.
        store.DeSerialize();
        ASCab options = store.getOptionsCab();
        // The command's cabinet is created once; putting a new one in place each time would lose
        // the sets already in it.
        if (!ASCabGetCab(options, "RotatePages"))
            ASCabPutCab(options, "RotatePages", ASCabNew());
        std::string key = name;
        // The name is encoded in place, and the encoded form is the key under which the set is
        // stored.
        CommandStore::encodeKey(key, 0);
        ASCab set = ASCabNew();
        ASCabPutInt(set, "Angle", angle);
        ASCabPutCab(ASCabGetCab(options, "RotatePages"), key.c_str(), set);
        store.Serialize();
    }
    std::string openDocument() {
        pdftest::writePdf(dir + "/in.pdf", pdftest::pages(2));
        const std::string windows = hostpdf::toWindowsPath(dir + "/in.pdf");
        hostpdf::avDocOpenFromFile(windows);
        return windows;
    }
    int rotationOfFirstPage() {
        const uint32_t pd = hostpdf::avDocGetPDDoc(hostpdf::avAppGetActiveDoc());
        hostpdf::SaveRequest r;
        r.flags = hostpdf::kSaveFull;
        // The document is saved and then read from disk with a separate library, so the angle is
        // what was written to the file. A page without its own or an inherited /Rotate counts as
        // 0.
        hostpdf::pdDocSave(pd, r);
        QPDF q;
        q.processFile((dir + "/in.pdf").c_str());
        QPDFObjectHandle rot = QPDFPageDocumentHelper(q).getAllPages()[0].getAttribute("/Rotate", false);
        return rot.isInteger() ? rot.getIntValueAsInt() : 0;
    }
    // Queues a job and runs the idle procedure until it is reported.
    SlaveResult run(const std::string& command, const std::string& parameter, const std::string& file) {
        SlaveJob job = bptest::makeJob(command, parameter, file);
        EXPECT_EQ(router.send(BPEXECUTE, &job), BPnoErr);
        h->advanceTicks(30);
        h->advanceTicks(30);
        // One job must give exactly one message, neither none nor a second report.
        EXPECT_EQ(router.messages().size(), 1u);
        SlaveResult r{};
        if (!router.messages().empty())
            r = router.messages().back().result;
        // Messages are cleared after the result is copied, so a test can call run() repeatedly and
        // the count starts at none each time.
        router.clear();
        EXPECT_EQ(Tessel::getJobState(), Tessel::jobIdle);
        return r;
    }
    // Gives 0 when no message is waiting, which is the normal state after run().
    int lastCode() { return router.messages().empty() ? 0 : router.messages().back().code; }

    bptest::CTestRouter router;
    std::string dir;
};

TEST_F(SlaveSide, TheEnquiryListsTheCommandsWithDefaultFirstAndTheStoredSets) {
    storeRotateSet("Turn over", 180);
    storeRotateSet("A quarter", 90);
    SlaveInfo old;
    std::memset(&old, 0, sizeof old);
    // A record of the old size is refused, so the size field must be set before an enquiry.
    old.size = kSlaveInfoOldSize;
    EXPECT_EQ(router.send(BPREGISTER, &old), BPerrInfoSize);
    const Offer o = enquire();
    ASSERT_EQ(o.commands.size(), 7u);
    const auto at = std::find(o.commands.begin(), o.commands.end(), "Rotate Pages") - o.commands.begin();
    // The sets follow "default" in alphabetical order, although "Turn over" was stored first.
    EXPECT_EQ(o.params[size_t(at)], (std::vector<std::string>{"default", "A quarter", "Turn over"}));
    for (size_t i = 0; i < o.commands.size(); ++i) {
        EXPECT_EQ(o.types[i], std::vector<std::string>{"PDF"});
        if (long(i) != at) {
            EXPECT_EQ(o.params[i], std::vector<std::string>{"default"}) << o.commands[i];
        }
    }
}

TEST_F(SlaveSide, JobFormsAndTheSingleQueue) {
    SlaveJob job = bptest::makeJob("Rotate Pages", "default", "C:\\x.pdf");
    // Of the three job sizes tried here, the full and the short one are refused and the medium one
    // is accepted.
    job.size = kSlaveJobSize;
    EXPECT_EQ(router.send(BPEXECUTE, &job), BPerrJobSize);
    job.size = kSlaveJobShortSize;
    EXPECT_EQ(router.send(BPEXECUTE, &job), BPerrJobSize);
    job.size = kSlaveJobMediumSize;
    EXPECT_EQ(router.send(BPEXECUTE, &job), BPnoErr);
    // No ticks have passed, so the first job still waits and the queue has no room for another.
    EXPECT_EQ(router.send(BPEXECUTE, &job), BPerrBusy);
    // BPJOBDONE is known but not accepted by a slave, whereas the two codes after it are answered
    // as unknown.
    EXPECT_EQ(router.send(BPJOBDONE, nullptr), BPerrCodeNotAccepted);
    EXPECT_EQ(router.send(BPEXTRAFILE, nullptr), BPerrUnknownCode);
    EXPECT_EQ(router.send(0x42434908, nullptr), BPerrUnknownCode);
}

TEST_F(SlaveSide, WithoutTheIdleProcedureAJobIsRefused) {
    // Undoes the idle procedure that SetUp registered. The steps below then repeat the setup with
    // a new host but leave that registration out.
    Tessel::Detail::resetSlaveState();
    h.reset();
    startHost();
    router.install();
    Tessel::exportSlaveHFT("VELT_TesselCmd", "Tessel", &Tessel::BPProRegister, &Tessel::HandleCommand);
    Tessel::registerWithRouter();
    SlaveJob job = bptest::makeJob("Rotate Pages", "default", "C:\\x.pdf");
    EXPECT_EQ(router.send(BPEXECUTE, &job), BPerrBusy);
    // A refused job must leave nothing queued behind.
    EXPECT_EQ(Tessel::getJobState(), Tessel::jobIdle);
}

TEST_F(SlaveSide, DefaultRunsTheCommandsOwnParametersAndASetItsOwn) {
    storeRotateSet("Turn over", 180);
    const std::string file = openDocument();
    CommandStore::instance().loadHostCommands();
    SlaveResult r = run("Rotate Pages", "default", file);
    // run() has already emptied the router, so no code is left over.
    EXPECT_EQ(lastCode(), 0);
    EXPECT_EQ(r.status, BPnoErr);
    EXPECT_STREQ(r.message, "Rotate Pages: success");
    EXPECT_EQ(rotationOfFirstPage(), 90);
    // Upper and lower case name the same file.
    std::string other = file;
    for (char& c : other)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    r = run("Rotate Pages", "Turn over", other);
    EXPECT_EQ(r.status, BPnoErr);
    // Turns add up: the first run left the page at 90, and the set's 180 brings it to 270.
    EXPECT_EQ(rotationOfFirstPage(), 270);
    // Each command created for loading or running has been destroyed again.
    EXPECT_EQ(host::batch::liveCommands(), 0u);
}

TEST_F(SlaveSide, FailuresEndTheJobWithTheirStatusAndText) {
    storeRotateSet("Turn over", 180);
    // This sequence brings in the two test commands, so it must be written before the host
    // commands are loaded.
    writeSequence(0, "test.sequ", host::batch::sequenceOf({"TestFail", "TestCancel"}));
    const std::string file = openDocument();
    CommandStore::instance().loadHostCommands();
    struct Row {
        const char* command;
        const char* parameter;
        std::string file;
        int32_t status;
        std::string message;
    };
    // The first two rows fail at the lookup and the third at the comparison with the active
    // document; the last two reach the command itself. Cancelling ends with BPnoErr, so only the
    // message tells it from a success.
    const Row rows[] = {
        {"Rotate Pages", "Deleted since", file, BPerrUnknownCommand,
         "HandleCommand: Command 'Rotate Pages->Deleted since' not found"},
        {"No Such Command", "default", file, BPerrUnknownCommand,
         "HandleCommand: Command 'No Such Command->default' not found"},
        {"Rotate Pages", "default", "C:\\other.pdf", BPerrCommandFailed,
         "HandleCommand: File 'C:\\other.pdf' is not the active document"},
        {"Test: Fail", "default", file, BPerrCommandFailed, "Command execute error"},
        {"Test: Cancel", "default", file, BPnoErr, "Test: Cancel: Command cancelled"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        SlaveResult r = run(row.command, row.parameter, row.file);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(std::string(r.message), row.message);
        if (row.status == BPnoErr) {
            EXPECT_TRUE(logHas("HandleCommand: Command cancelled\r\n"));
        } else {
            // A message that already begins with "HandleCommand" is logged as it stands; another
            // gets the prefix, as in "HandleCommand: Command execute error".
            EXPECT_TRUE(logHas(row.message.find("HandleCommand") == 0 ? row.message : "HandleCommand: " + row.message));
        }
    }
    EXPECT_EQ(rotationOfFirstPage(), 0) << "no command ran";
}

TEST_F(SlaveSide, NoDocumentOpenRunsNoCommand) {
    CommandStore::instance().loadHostCommands();
    SlaveResult r = run("Rotate Pages", "default", "C:\\in.pdf");
    EXPECT_EQ(r.status, BPerrCommandFailed);
    // With no document open the job fails with the same text as for a wrong file.
    EXPECT_STREQ(r.message, "HandleCommand: File 'C:\\in.pdf' is not the active document");
}

// A host error inside the run: the command's properties raise.
void raisingGetProps(AVCommand, ASCab) { ASRaise(hostErrBadParm); }

TEST_F(SlaveSide, AHostErrorInsideARunFailsTheJobAndIsReported) {
    const std::string file = openDocument();
    CommandStore::instance().loadHostCommands();
    // The replacement comes after loading, because loading reads the commands' titles through the
    // same function and would raise too early.
    HFTReplaceEntry(gAcroViewHFT, AVCommandGetPropsSEL, ASCallbackCreateProto(&raisingGetProps), 0);
    expectAlerts(1);
    SlaveResult r = run("Rotate Pages", "default", file);
    EXPECT_EQ(r.status, BPerrCommandFailed);
    EXPECT_EQ(std::string(r.message).rfind("HandleCommand: ", 0), 0u) << r.message;
    // The doubled colon comes from the log's separator between two non-empty texts, the first of
    // which already ends in a colon.
    EXPECT_TRUE(logHas("HandleCommand: : Exception caught: "));
    ASSERT_EQ(winsi::ui::records().size(), 1u);
    EXPECT_NE(winsi::ui::records()[0].text.find("Exception caught: "), std::string::npos);
}

// Host commands the test makes up: "Fake<n>" with the title the test gives.
std::vector<std::string> g_fakeTitles;
// Turns "Fake5" into the handle 0x7E000005: the top byte marks a made-up command and the rest is
// its number. Other handlers go on to the host's own function. The text after "Fake" must be a
// number, or std::stoi throws.
AVCommand fakeNew(ASAtom handler) {
    const std::string name = ASAtomGetString(handler);
    if (name.rfind("Fake", 0) == 0)
        return AVCommand(0x7E000000u + ASUns32(std::stoi(name.substr(4))));
    return CALL_REPLACED_PROC(gAcroViewHFT, AVCommandNew, 0)(handler);
}
void fakeGetProps(AVCommand cmd, ASCab props) {
    if ((ASUns32(cmd) & 0xFF000000u) != 0x7E000000u)
        return CALL_REPLACED_PROC(gAcroViewHFT, AVCommandGetProps, 0)(cmd, props);
    // The low 24 bits index the title list, so the test must fill it for each number it uses
    // before commands are loaded.
    const std::string& title = g_fakeTitles[ASUns32(cmd) & 0xFFFFFF];
    ASCabPutText(props, "GenericTitle", ASTextFromEncoded(title.c_str(), 0));
}
void fakeDestroy(AVCommand cmd) {
    // Made-up handles have no object behind them, so only the host's own commands are passed on.
    if ((ASUns32(cmd) & 0xFF000000u) != 0x7E000000u)
        CALL_REPLACED_PROC(gAcroViewHFT, AVCommandDestroy, 0)(cmd);
}

TEST_F(SlaveSide, BeyondTheRecordsListsEveryCommandKeepsItsOwnLists) {
    // Without the standard sequence the made-up commands are the only ones, which makes the counts
    // below exact.
    removeStandardSequence();
    g_fakeTitles.clear();
    std::vector<std::string> handlers;
    for (int i = 0; i < 131; ++i) {
        char title[16];
        // Three digits with leading zeros make alphabetical order equal numerical order, from C000
        // to C130.
        std::snprintf(title, sizeof title, "C%03d", i);
        g_fakeTitles.push_back(title);
        handlers.push_back("Fake" + std::to_string(i));
    }
    g_fakeTitles[1] = "C001" + std::string(124, 'x'); // 128 characters: left out whole
    g_fakeTitles[2] = "C002" + std::string(123, 'x'); // 127: fits
    writeSequence(1, "many.sequ", host::batch::sequenceOf(handlers));
    HFTReplaceEntry(gAcroViewHFT, AVCommandNewSEL, ASCallbackCreateProto(&fakeNew), 0);
    HFTReplaceEntry(gAcroViewHFT, AVCommandGetPropsSEL, ASCallbackCreateProto(&fakeGetProps), 0);
    HFTReplaceEntry(gAcroViewHFT, AVCommandDestroySEL, ASCallbackCreateProto(&fakeDestroy), 0);
    // A set for C005 must stay with C005.
    CommandStore& store = CommandStore::instance();
    store.DeSerialize();
    // Sets are filed under the handler's name, not the title, so those for C005 go under "Fake5".
    ASCabPutCab(store.getOptionsCab(), "Fake5", ASCabNew());
    ASCabPutCab(ASCabGetCab(store.getOptionsCab(), "Fake5"), "mine", ASCabNew());
    store.Serialize();

    const Offer o = enquire();
    ASSERT_EQ(o.commands.size(), size_t(kMaxCommands));
    EXPECT_EQ(o.commands[0], "C000");
    EXPECT_EQ(o.commands[1], g_fakeTitles[2]);
    // C001 is left out, so from C002 on each command sits one place lower and C128 takes the last
    // index, 127.
    EXPECT_EQ(o.commands[127], "C128");
    const auto five = std::find(o.commands.begin(), o.commands.end(), "C005") - o.commands.begin();
    EXPECT_EQ(o.params[size_t(five)], (std::vector<std::string>{"default", "mine"}));
    // The neighbour C004 must not have picked up the set of C005.
    EXPECT_EQ(o.params[size_t(five) - 1], std::vector<std::string>{"default"});
    EXPECT_TRUE(logHas("BPProRegister: Command '" + g_fakeTitles[1] + "' skipped: title too long"));
    // Of 131 commands one is skipped for its title, 130 remain and 128 fit, so two are reported.
    EXPECT_TRUE(logHas("BPProRegister: 2 commands beyond the first 128 not offered"));
}

TEST_F(SlaveSide, TheUsersSequenceWinsOverTheApplicationsForOneTitle) {
    removeStandardSequence();
    g_fakeTitles = {"Same title", "Same title", "Other"};
    // Fake0 and Fake1 carry the same title, one in the application's sequence and one in the
    // user's.
    writeSequence(1, "app.sequ", host::batch::sequenceOf({"Fake0", "Fake2"}));
    writeSequence(0, "user.sequ", host::batch::sequenceOf({"Fake1"}));
    HFTReplaceEntry(gAcroViewHFT, AVCommandNewSEL, ASCallbackCreateProto(&fakeNew), 0);
    HFTReplaceEntry(gAcroViewHFT, AVCommandGetPropsSEL, ASCallbackCreateProto(&fakeGetProps), 0);
    HFTReplaceEntry(gAcroViewHFT, AVCommandDestroySEL, ASCallbackCreateProto(&fakeDestroy), 0);
    CommandStore& store = CommandStore::instance();
    store.loadHostCommands();
    // The shared title is listed once, and the names come out sorted.
    EXPECT_EQ(store.getHostCommandNames(), (std::vector<std::string>{"Other", "Same title"}));
    ASSERT_NE(store.findHostCommand("Same title"), store.endOfHostCommands());
    EXPECT_EQ(store.findHostCommand("Same title")->second.handlerName, "Fake1");
    EXPECT_EQ(store.findHostCommand("Same title")->second.storeKey, "Fake1");
}

TEST_F(SlaveSide, AFailedGrowthEmptiesTheList) {
    GlobalBlock block{};
    ASSERT_TRUE(Tessel::appendBlockString(block, "one"));
    ASSERT_TRUE(Tessel::appendBlockCode(block, "PDF"));
    // Makes the next growth of the block fail while it already holds two entries.
    winsi::failNext("GlobalReAlloc", "", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(Tessel::appendBlockString(block, "two"));
    // The earlier entries are given up too, so the caller sees an empty list and not a partial
    // one.
    EXPECT_EQ(block.handle, nullptr);
    EXPECT_EQ(block.used, 0);
    // A text of 128 characters is refused before anything is allocated.
    EXPECT_FALSE(Tessel::appendBlockString(block, std::string(128, 'n')));
    EXPECT_EQ(block.handle, nullptr);
    ASSERT_TRUE(Tessel::appendBlockString(block, std::string(127, 'n')));
    // The emptied block can be filled again; 127 characters and the terminating zero make 128
    // bytes.
    EXPECT_EQ(block.used, 128);
    Tessel::freeGlobalBlock(block);
}

} // namespace
