// Pellkit.api with its language libraries, loaded from the sandbox by an
// embedded host with the PDF services; a test router stands for Ferrow's
// and keeps what Pellkit reports to the master.
#include "batch_test_router.h"

#include "documents.h"
#include "host.h"
#include "host_imports.h"
#include "paths.h"
#include "pdf_factory.h"
#include "plugin_copies.h"
#include "program_run.h"
#include "sandbox.h"
#include "service.h"

#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>
#include <qpdf/QPDF.hh>
#include <winsi/standin.h>

#include <cstring>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using namespace BatchProtocol;

// One copy of the module and its libraries per test program: a loaded module
// stays mapped, so every test reuses it.
const std::string& moduleFolder() {
    // The initialiser of a static local runs on the first call only. Later calls return the same
    // path without copying again.
    static const std::string folder = [] {
        const std::string f = testsupport::freshDir("module");
        testsupport::copyPlugin(PELLKIT_DIR, f, "Pellkit.api");
        return f;
    }();
    return folder;
}
// What the router's extension needs, on every host version the tests run.
const PIImportRec kRouterImports[] = {
    PI_IMPORT(Core, 0x40000), PI_IMPORT(AcroSupport, 0x40000), PI_IMPORT(AcroView, 0x40000), PI_IMPORT_END};

// The ZNT test plug-in built as Ferrow builds the framework, with its libraries.
const std::string& fellowModule() {
    static const std::string path = [] {
        const std::string f = testsupport::freshDir("fellow");
        fs::copy_file(std::string(ZNT_APP_MODULES) + "/ZntApp.api", f + "/ZntApp.api");
        // The language libraries are placed beside the module under the names formed from its own,
        // one for each of the four language codes.
        for (const char* lang : {"en", "de", "fr", "sp"})
            fs::copy_file(std::string(ZNT_APP_MODULES) + "/ZntApp_" + lang + ".dll", f + "/ZntApp_" + lang + ".dll");
        return f + "/ZntApp.api";
    }();
    return path;
}

// The folder lies under the shared module folder, not under a test's own documents, so files left
// there would be visible to the following tests.
std::string tempFolder() { return moduleFolder() + "/Ferrow Pellkit/temp"; }

// The English texts of the commands.
const char* const kPrint1 = "Print";
const char* const kPrint2 = "Print (extended)";
const char* const kSave = "Save Document";
const char* const kSaveParam = "Full save";
const char* const kNotes = "Comments";
const char* const kForms = "Form Fields";
const char* const kSummary = "Summarize all comments into a PDF";

// A test calls start() to build a host with the router and Pellkit, open() to bring a document to
// the front, and execute() to hand over a job. That call only queues the job; runIdle() lets it
// run and report, after which expectDone() or expectFailed() looks at the last message the router
// kept.
class PellkitModule : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::freshDir("docs");
        // Removing the folder before the host starts shows that Pellkit makes it itself, and it
        // clears away exports of earlier tests that would upset the folder listings.
        fs::remove_all(moduleFolder() + "/Ferrow Pellkit/temp");
    }
    void TearDown() override {
        // Views are closed before the documents behind them, and the host is shut down last. Some
        // tests call TearDown themselves between rounds, so it runs again at their end; the check
        // of h covers the call made when the host is already gone.
        for (uint32_t v : hostpdf::avAppDocs())
            hostpdf::avDocClose(v, true);
        hostpdf::closeAllDocuments();
        if (h)
            h->shutdown();
        h.reset();
    }
    // withForms: nullopt keeps the host's default, false withholds "Forms".
    void start(int major = 9, std::optional<bool> withForms = {}, bool withRouter = true,
               const std::map<std::string, std::string>& values = {}) {
        host::Settings s;
        // The caller's values go in first and the spool folder is set afterwards, so a test cannot
        // redirect the spool away from its own folder by accident.
        for (const auto& [k, v] : values)
            s.values[k] = v;
        s.versionMajor = ASInt16(major);
        s.dlclose = true;
        s.values["host.print.spool"] = dir + "/spool";
        // An entry holding nullopt withholds the table. Passing true has the same effect as
        // passing nothing, as the host's default is then left alone.
        if (withForms && !*withForms)
            s.hft["Forms"] = std::nullopt;
        h = std::make_unique<host::Host>(s);
        ASSERT_TRUE(testsupport::startTestExtension(*h, "Router", kRouterImports, &ext));
        // The router is installed before Pellkit is loaded and before the phases run, so it is
        // already there when Pellkit looks for a master to connect to.
        if (withRouter)
            router.install();
        loaded = h->loadPlugin(moduleFolder() + "/Pellkit.api");
        // The fellow comes after Pellkit on purpose: the test about separate globals depends on
        // its start-up being the later one.
        if (withFellow)
            fellowLoaded = h->loadPlugin(fellowModule());
        h->runPhases();
    }
    const host::PluginInfo* pellkit() const {
        // The router's extension is marked as a test plug-in and is passed over. With a fellow
        // loaded as well, the first remaining entry is Pellkit because it was loaded first.
        for (const auto& p : h->plugins())
            if (!p.test)
                return h->plugin(p.id);
        return nullptr;
    }
    // A document made by the test, open as the front view.
    uint32_t open(const std::string& name, const pdftest::PdfSpec& spec = {}) {
        // Parent folders are created so that a name may contain one, as in "my.jobs/report.pdf".
        fs::create_directories(fs::path(dir + "/" + name).parent_path());
        pdftest::writePdf(dir + "/" + name, spec);
        return hostpdf::avDocOpenFromFile(hostpdf::toWindowsPath(dir + "/" + name));
    }
    std::string windows(const std::string& name) const { return hostpdf::toWindowsPath(dir + "/" + name); }
    // A 776-byte job for the file; answers the router's answer.
    int32_t execute(const std::string& command, const std::string& parameter, const std::string& file) {
        job = bptest::makeJob(command, parameter, file);
        // makeJob sets a longer size, which Pellkit refuses with BPerrJobSize, so the size is
        // lowered here. The record is a member of the fixture and therefore still exists when the
        // job runs in a later idle step.
        job.size = kSlaveJobShortSize;
        return router.send(BPEXECUTE, &job);
    }
    // Runs the job and sends its result: two idle steps of period 30.
    void runIdle() { h->advanceTicks(61); }
    const bptest::CRouterMessage& result() const {
        // The static empty message gives the returned reference something to refer to when nothing
        // was received. A job that sent no report then fails the check of the code instead of
        // reading past the list.
        static bptest::CRouterMessage none;
        const auto& m = router.messages();
        return m.empty() ? none : m.back();
    }
    // Collects from everything the router kept since its last clear(). A test that sends several
    // jobs has to clear the router between them, or files of an earlier job would be counted for
    // the next.
    std::vector<std::string> resultFiles() const {
        std::vector<std::string> out;
        for (const auto& m : router.messages())
            if (m.code == BPRESULTFILE)
                out.push_back(m.path);
        return out;
    }
    // The final message has to be the failure itself, and no result file may have been announced
    // before it. The assertion on the code leaves only this helper when it fails; the calling test
    // carries on.
    void expectFailed(int32_t status, const std::string& message) {
        ASSERT_EQ(result().code, BPJOBFAILED);
        EXPECT_EQ(result().result.size, kSlaveResultOldSize);
        EXPECT_EQ(result().result.status, status);
        EXPECT_STREQ(result().result.message, message.c_str());
        EXPECT_TRUE(resultFiles().empty());
    }
    // Does not look at result files, since some commands finish without one; tests that expect a
    // file compare resultFiles() themselves. When the code is wrong, the message the job sent is
    // printed to show why.
    void expectDone(const std::string& message) {
        ASSERT_EQ(result().code, BPJOBDONE) << result().result.message;
        EXPECT_EQ(result().result.size, kSlaveResultOldSize);
        EXPECT_EQ(result().result.status, BPnoErr);
        EXPECT_STREQ(result().result.message, message.c_str());
    }

    std::string dir;
    std::unique_ptr<host::Host> h;
    ExtensionID ext = 0;
    bptest::CTestRouter router;
    SlaveJob job{};
    bool loaded = false;
    // withFellow has to be set before start(), which reads it once while loading; fellowLoaded is
    // the outcome.
    bool withFellow = false, fellowLoaded = false;
};

TEST_F(PellkitModule, LoadsConnectsAndMakesItsTempFolder) {
    start();
    ASSERT_TRUE(loaded);
    ASSERT_NE(pellkit(), nullptr);
    EXPECT_EQ(pellkit()->state, host::PluginState::Initialised) << pellkit()->refusal;
    EXPECT_EQ(pellkit()->name, "Pellkit_PlugIn");
    EXPECT_TRUE(fs::is_directory(tempFolder()));
    ASSERT_TRUE(router.connected());
    EXPECT_EQ(router.slave().size, 524);
    EXPECT_EQ(router.slave().kind, BPKindSlave);
    EXPECT_EQ(router.slave().version, 1);
    EXPECT_STREQ(router.slave().hftName, "VELT_KestroSlave");
    EXPECT_STREQ(router.slave().displayName, "Pellkit");
}

TEST_F(PellkitModule, TheEnquiryTakesTheOlderFormAndOffersOneCommand) {
    start();
    SlaveInfo info;
    // With all handles zeroed, a null handle after the call means that no block was made for that
    // list.
    std::memset(&info, 0, sizeof info);
    info.size = kSlaveInfoSize;
    info.handshake = kHandshakeOffered;
    // The newer size is turned away before any list is built, which the null handle on the next
    // line confirms.
    EXPECT_EQ(router.send(BPREGISTER, &info), BPerrInfoSize);
    EXPECT_EQ(info.commands.handle, nullptr);
    info.size = kSlaveInfoOldSize;
    ASSERT_EQ(router.send(BPREGISTER, &info), BPnoErr);
    EXPECT_EQ(info.handshake, kHandshakeOffered);  // untouched: the older form has no such word
    // The 32 bytes are one name slot of that width, so exactly one command is offered. In the same
    // way the 4 bytes of the file types below have room for one code, "PDF".
    EXPECT_EQ(info.commands.used, 32);
    EXPECT_EQ(bptest::takeTextBlock(info.commands, kNarrowNameSlot), std::vector<std::string>{kSave});
    EXPECT_EQ(bptest::takeTextBlock(info.parameters[0], kNarrowNameSlot), std::vector<std::string>{kSaveParam});
    EXPECT_EQ(info.fileTypes[0].used, 4);
    EXPECT_EQ(bptest::takeCodeBlock(info.fileTypes[0]), std::vector<std::string>{"PDF"});
    // Entry i of both arrays belongs to command i. With a single command, the entries from 1
    // upwards have to stay without a block.
    for (int i = 1; i < kMaxCommands; ++i) {
        EXPECT_EQ(info.parameters[i].handle, nullptr);
        EXPECT_EQ(info.fileTypes[i].handle, nullptr);
    }
}

TEST_F(PellkitModule, AFailedGrowthLeavesNoBlockBehind) {
    start();
    SlaveInfo info;
    std::memset(&info, 0, sizeof info);
    info.size = kSlaveInfoOldSize;
    // Makes one allocation fail. The command list is the one that comes back empty while the two
    // others are filled, and the enquiry as a whole still answers BPnoErr.
    winsi::failNext("GlobalAlloc", "", ERROR_NOT_ENOUGH_MEMORY);
    ASSERT_EQ(router.send(BPREGISTER, &info), BPnoErr);
    EXPECT_EQ(info.commands.handle, nullptr);
    EXPECT_EQ(info.commands.used, 0);
    // The other two lists were made; the master frees them (the leak check sees it).
    EXPECT_EQ(bptest::takeTextBlock(info.parameters[0], kNarrowNameSlot), std::vector<std::string>{kSaveParam});
    EXPECT_EQ(bptest::takeCodeBlock(info.fileTypes[0]), std::vector<std::string>{"PDF"});
}

TEST_F(PellkitModule, TheEntryChecksRecordsAndCodesInOrder) {
    start();
    const SlaveIdentity self = router.slave();
    SlaveIdentity foreign = self;
    // Only the case of the first letter differs and the size stays valid. The refusal therefore
    // comes from comparing the names, and that comparison is case-sensitive.
    foreign.displayName[0] = 'p';
    SlaveIdentity shortId = self;
    shortId.size = 520;
    // The entry is fetched from the registered table by name and version and called directly, so
    // the records can be made wrong in ways the router's send() would not allow.
    HFT slave = ASExtensionMgrGetHFT(ASAtomFromString("VELT_KestroSlave"), 1);
    ASSERT_NE(slave, nullptr);
    auto entry = reinterpret_cast<BPEntryProc>(slave[kEntrySelector]);
    const SlaveIdentity& master = router.master();
    EXPECT_EQ(entry(nullptr, &self, BPREGISTER, nullptr), BPerrIdentitySize);
    EXPECT_EQ(entry(&master, nullptr, BPREGISTER, nullptr), BPerrIdentitySize);
    EXPECT_EQ(entry(&master, &shortId, BPREGISTER, nullptr), BPerrIdentitySize);
    // The info record is null here too, yet the answer is about the address. The order is thus
    // identities first, then the addressee, then the code, then the record that belongs to the
    // code.
    EXPECT_EQ(entry(&master, &foreign, BPREGISTER, nullptr), BPerrNotAddressed);
    EXPECT_EQ(entry(&master, &self, BPREGISTER, nullptr), BPerrInfoSize);
    EXPECT_EQ(entry(&master, &self, BPEXECUTE, nullptr), BPerrJobSize);
    // These are the codes Pellkit itself sends to the master. It knows them but does not accept
    // them, which has a different answer from the unknown codes in the next loop.
    for (int32_t code : std::vector<int32_t>{BPJOBDONE, BPJOBFAILED, BPRESULTFILE})
        EXPECT_EQ(entry(&master, &self, code, nullptr), BPerrCodeNotAccepted) << code;
    for (int32_t code : std::vector<int32_t>{BPRESERVED8, BPEXTRAFILE, BPRESULTFILEEX, BPCONNECT, 0})
        EXPECT_EQ(entry(&master, &self, code, nullptr), BPerrUnknownCode) << code;
    // The table is registered for version 1 only; asking for 2 gives null, not the nearest
    // version.
    EXPECT_EQ(ASExtensionMgrGetHFT(ASAtomFromString("VELT_KestroSlave"), 2), nullptr);
}

TEST_F(PellkitModule, TheShortJobIsQueuedOnceAndReportedAtTheNextIdle) {
    start();
    uint32_t view = open("report.pdf");
    job = bptest::makeJob(kSave, kSaveParam, hostpdf::pdDocPath(hostpdf::avDocGetPDDoc(view)));
    // Sizes are matched exactly, not as a minimum: the two longer forms are refused although they
    // have room for everything in the short one.
    EXPECT_EQ(router.send(BPEXECUTE, &job), BPerrJobSize);  // 1544 bytes
    job.size = kSlaveJobSize;
    EXPECT_EQ(router.send(BPEXECUTE, &job), BPerrJobSize);
    job.size = kSlaveJobShortSize;
    ASSERT_EQ(router.send(BPEXECUTE, &job), BPnoErr);
    // There is room for a single job. The second one is refused even though the first has not
    // begun.
    EXPECT_EQ(router.send(BPEXECUTE, &job), BPerrBusy);
    EXPECT_TRUE(router.messages().size() == 1);  // the connection only: nothing runs inside the call
    // Idle steps have a period of 30, so 31 ticks reach the first step and 30 more the second.
    // Together they are the 61 ticks of runIdle().
    h->advanceTicks(31);  // the run
    EXPECT_EQ(router.messages().size(), 1u);
    EXPECT_EQ(router.send(BPEXECUTE, &job), BPerrBusy);  // done, not yet reported
    h->advanceTicks(30);  // the report
    expectDone(kSave);
    // Sending the report frees the place, so the same record is accepted again. This job is left
    // queued when the test ends.
    EXPECT_EQ(router.send(BPEXECUTE, &job), BPnoErr);
}

TEST_F(PellkitModule, HostVersionsAndTheFormsTable) {
    struct Case {
        int major;
        std::optional<bool> forms;
        bool initialised;
    } cases[] = {
        {4, {}, true}, {4, false, false}, {5, {}, true}, {5, false, true}, {9, false, true},
    };
    for (const Case& c : cases) {
        // The label only asks whether forms has a value, which is enough because the table uses
        // false and no true.
        SCOPED_TRACE(std::to_string(c.major) + (c.forms ? " without Forms" : ""));
        start(c.major, c.forms);
        ASSERT_NE(pellkit(), nullptr);
        // Version 4 cannot do without the Forms table, whereas versions 5 and 9 initialise without
        // it. A connection to the router is expected in exactly the cases that initialise.
        EXPECT_EQ(pellkit()->state == host::PluginState::Initialised, c.initialised) << pellkit()->refusal;
        EXPECT_EQ(router.connected(), c.initialised);
        if (!c.initialised) {
            EXPECT_EQ(pellkit()->refusedAt, host::PluginState::Exported);  // refused in the import step
        }
        // Each round needs a new host, so the old one is taken down here; SetUp is not repeated,
        // and the rounds share one document folder.
        TearDown();
    }
}

// A plug-in on Ferrow's build of the framework, loaded after Pellkit: had
// they shared the framework's globals, its handshake would have dropped
// Pellkit's application (no router connection) and replaced Pellkit's
// language library (no texts).
TEST_F(PellkitModule, AFellowOnFerrowsBuildKeepsItsOwnFrameworkGlobals) {
    withFellow = true;
    start();
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(fellowLoaded);
    std::vector<std::string> initialised;
    for (const auto& p : h->plugins())
        if (!p.test && p.state == host::PluginState::Initialised)
            initialised.push_back(p.name);
    // The names are compared in order as well, which confirms that the fellow was initialised
    // after Pellkit and had its chance to disturb it.
    EXPECT_EQ(initialised, (std::vector<std::string>{"Pellkit_PlugIn", "ZntApp_PlugIn"}));
    ASSERT_TRUE(router.connected());
    uint32_t view = open("report.pdf");
    // A complete job needs both things the fellow could have damaged: the connection to report
    // through and the texts to match the command against.
    ASSERT_EQ(execute(kSave, kSaveParam, hostpdf::pdDocPath(hostpdf::avDocGetPDDoc(view))), BPnoErr);
    runIdle();
    expectDone(kSave);
}

TEST_F(PellkitModule, WithoutARouterItLoadsAndStaysUnregistered) {
    // The missing router must not count as a failure to load; Pellkit initialises and simply has
    // no connection.
    start(9, {}, false);
    ASSERT_NE(pellkit(), nullptr);
    EXPECT_EQ(pellkit()->state, host::PluginState::Initialised);
    EXPECT_FALSE(router.connected());
}

// The spool line: number, file, then the record's fields (size, interactive,
// first, last, copies, 20, 22, 56, 64, 68, 80, 88).
std::string spoolFields(const std::string& line) {
    // The inner search finds the first tab and the outer one the second. In "1\treport.pdf\t92\t0"
    // they are at 1 and 12, so the result starts at 13 with "92". With fewer than two tabs, npos +
    // 1 wraps to 0 and the whole line is returned, which then shows up in the comparison.
    size_t tab = line.find('\t', line.find('\t') + 1);
    return line.substr(tab + 1);
}

// All six sets print the same document, so any difference between the spool lines comes from the
// options alone.
TEST_F(PellkitModule, SixPrintOptionSetsChangeOnlyTheirThreeFields) {
    start();
    uint32_t view = open("report.pdf", pdftest::pages(2));
    const std::string file = hostpdf::pdDocPath(hostpdf::avDocGetPDDoc(view));
    struct Case {
        const char* command;
        const char* parameter;
        int f22, f68, f80;
    } cases[] = {
        {kPrint1, "Option set 1", 0, 0, 0}, {kPrint1, "Option set 2", 0, 1, 0}, {kPrint1, "Option set 3", 1, 0, 0},
        {kPrint1, "Option set 4", 1, 1, 0}, {kPrint2, "Option set 5", 0, 0, 1}, {kPrint2, "Option set 6", 0, 1, 1},
    };
    std::string expected;
    for (const Case& c : cases) {
        router.clear();
        ASSERT_EQ(execute(c.command, c.parameter, file), BPnoErr);
        runIdle();
        expectDone("Printing succeeded");
        // The fields follow the order given above spoolFields. "Option set 4" with 1, 1, 0 gives
        // 92, 0, -1, 0, 1, 1, 1, 1, 2, 1, 0, -3: field 22 is the seventh, 68 the tenth and 80 the
        // eleventh.
        expected += "92\t0\t-1\t0\t1\t1\t" + std::to_string(c.f22) + "\t1\t2\t" + std::to_string(c.f68) + "\t" +
                    std::to_string(c.f80) + "\t-3\n";
    }
    std::stringstream lines(testsupport::readTextFile(dir + "/spool/spool.log"));
    std::string line, got;
    // getline drops the line end, so it is put back to match the expected text. Comparing
    // everything at once also catches missing, extra or reordered lines.
    while (std::getline(lines, line))
        got += spoolFields(line) + "\n";
    EXPECT_EQ(got, expected);

    router.clear();
    // The same option set printed without trouble above, so the failure reported now can only stem
    // from the injected fault.
    hostpdf::injectFault(hostpdf::FaultOp::Print, 2);
    ASSERT_EQ(execute(kPrint1, "Option set 1", file), BPnoErr);
    runIdle();
    expectFailed(BPerrCommandFailed, "Printing failed");
}

TEST_F(PellkitModule, ThumbnailsForEveryPageWhateverTheParameter) {
    start();
    uint32_t view = open("report.pdf", pdftest::pages(3));
    uint32_t doc = hostpdf::avDocGetPDDoc(view);
    ASSERT_EQ(execute("Create Page Thumbnails", "anything at all", hostpdf::pdDocPath(doc)), BPnoErr);
    runIdle();
    expectDone("Create Page Thumbnails");
    std::vector<QPDFObjectHandle> pages = hostpdf::cosDocQpdf(hostpdf::pdDocGetCosDoc(doc)).getAllPages();
    ASSERT_EQ(pages.size(), 3u);
    for (QPDFObjectHandle p : pages) {
        QPDFObjectHandle thumb = p.getKey("/Thumb");
        // A page without a thumbnail gives a null object here, and the assertion stops the test
        // before the dictionary is read.
        ASSERT_TRUE(thumb.isStream());
        EXPECT_LE(thumb.getDict().getKey("/Width").getIntValue(), 106);
        EXPECT_LE(thumb.getDict().getKey("/Height").getIntValue(), 106);
    }
}

TEST_F(PellkitModule, TheSaveWritesALinearisedFileOverTheDocumentsOwn) {
    start();
    uint32_t view = open("report.pdf", pdftest::pages(3));
    uint32_t doc = hostpdf::avDocGetPDDoc(view);
    // The document is marked as changed first; otherwise the check that the save cleared the flag
    // would prove nothing.
    hostpdf::pdDocSetFlags(doc, hostpdf::kDocModified);
    const std::string before = testsupport::readTextFile(dir + "/report.pdf");
    ASSERT_EQ(execute(kSave, kSaveParam, hostpdf::pdDocPath(doc)), BPnoErr);
    runIdle();
    expectDone(kSave);
    EXPECT_NE(testsupport::readTextFile(dir + "/report.pdf"), before);
    // The file is read again from disk by qpdf, independently of the document the host still holds
    // in memory.
    QPDF q;
    q.processFile((dir + "/report.pdf").c_str());
    EXPECT_TRUE(q.isLinearized());
    EXPECT_EQ(q.getAllPages().size(), 3u);
    EXPECT_EQ(hostpdf::pdDocGetFlags(doc) & hostpdf::kDocModified, 0);
    // The save depends on the temp folder, as the test with that folder missing shows. No
    // intermediate file may appear beside the document.
    EXPECT_EQ(pdftest::listFolder(dir), "report.pdf");  // nothing else written there
}

pdftest::PdfSpec commented() {
    // Pages count from 0. Two comments are of type Text, which the summary needs at least one of,
    // and the pop-up is there to be left out, so four entries make three exported comments.
    pdftest::PdfSpec spec = pdftest::pages(3);
    spec.comments = {{0, "Text", "Anna", "Check the total"},
                     {1, "Highlight", "Bo", "Wrong year"},
                     {1, "Popup", "", ""},
                     {2, "Text", "Chen", "Done"}};
    return spec;
}

// An FDF file as qpdf reads it: its header is that of a PDF of the same
// length. qpdf reads the bytes in place: they outlive q.
QPDFObjectHandle fdfBody(QPDF& q, std::string& bytes) {
    EXPECT_EQ(bytes.rfind("%FDF-1.2", 0), 0u) << bytes.substr(0, 20);
    bytes.replace(0, 5, "%PDF-");
    q.processMemoryFile("fdf", bytes.data(), bytes.size());
    return q.getTrailer().getKey("/Root").getKey("/FDF");
}

TEST_F(PellkitModule, TheCommentExportWritesEveryCommentWithItsPage) {
    start();
    uint32_t view = open("report.pdf", commented());
    ASSERT_EQ(execute(kNotes, "Export to FDF", hostpdf::pdDocPath(hostpdf::avDocGetPDDoc(view))), BPnoErr);
    runIdle();
    expectDone(kNotes);
    // The name is built from the prefix, the document's name up to its dot and the new extension:
    // "report.pdf" becomes "Notes_report.fdf".
    const std::string out = tempFolder() + "/Notes_report.fdf";
    EXPECT_EQ(resultFiles(), std::vector<std::string>{hostpdf::toWindowsPath(out)});
    std::string bytes = testsupport::readTextFile(out);
    QPDF q;
    QPDFObjectHandle annots = fdfBody(q, bytes).getKey("/Annots");
    ASSERT_EQ(annots.getArrayNItems(), 3);  // not the pop-up
    const std::pair<std::string, int> want[] = {{"Check the total", 0}, {"Wrong year", 1}, {"Done", 2}};
    for (int i = 0; i < 3; ++i) {
        // Text and page are checked in document order, and the exported page numbers count from 0
        // like those in the specification.
        EXPECT_EQ(annots.getArrayItem(i).getKey("/Contents").getUTF8Value(), want[i].first);
        EXPECT_EQ(annots.getArrayItem(i).getKey("/Page").getIntValue(), want[i].second);
    }
}

TEST_F(PellkitModule, ACommentExportWithoutCommentsIsAnEmptyFileAndDone) {
    start();
    uint32_t view = open("plain", pdftest::pages(1));  // no dot: the name and a dot
    ASSERT_EQ(execute(kNotes, "Export to FDF", hostpdf::pdDocPath(hostpdf::avDocGetPDDoc(view))), BPnoErr);
    runIdle();
    expectDone(kNotes);
    // Without comments the file is still created and announced. This differs from the summary,
    // which reports no file when it finds nothing to summarise.
    EXPECT_EQ(resultFiles(), std::vector<std::string>{hostpdf::toWindowsPath(tempFolder() + "/Notes_plain.fdf")});
    EXPECT_EQ(testsupport::readTextFile(tempFolder() + "/Notes_plain.fdf"), "");
}

TEST_F(PellkitModule, TheFormFieldExportsHoldEveryField) {
    start();
    pdftest::PdfSpec spec;
    spec.formFields = true;
    uint32_t view = open("my.jobs/report.pdf", spec);  // a dot in a folder does not count
    const std::string file = hostpdf::pdDocPath(hostpdf::avDocGetPDDoc(view));

    ASSERT_EQ(execute(kForms, "Export to FDF", file), BPnoErr);
    runIdle();
    expectDone(kForms);
    const std::string fdf = tempFolder() + "/Forms_report.fdf";
    EXPECT_EQ(resultFiles(), std::vector<std::string>{hostpdf::toWindowsPath(fdf)});
    std::string bytes = testsupport::readTextFile(fdf);
    QPDF q;
    QPDFObjectHandle fields = fdfBody(q, bytes).getKey("/Fields");
    ASSERT_EQ(fields.getArrayNItems(), int(pdftest::kFormFields.size()));
    for (size_t i = 0; i < pdftest::kFormFields.size(); ++i)
        EXPECT_EQ(fields.getArrayItem(int(i)).getKey("/T").getUTF8Value(), pdftest::kFormFields[i].first);

    // Without this the FDF file of the first export would still be in the list when the result
    // files of the HTML export are compared.
    router.clear();
    ASSERT_EQ(execute(kForms, "Export to HTML", file), BPnoErr);
    runIdle();
    expectDone(kForms);
    const std::string htm = tempFolder() + "/Forms_report.htm";
    EXPECT_EQ(resultFiles(), std::vector<std::string>{hostpdf::toWindowsPath(htm)});
    const std::string html = testsupport::readTextFile(htm);
    // The value "Ann <&> Müller" needs its three markup characters escaped to remain text in the
    // page, while the umlaut is written as its two UTF-8 bytes.
    EXPECT_NE(html.find("<td>person.name</td><td>Ann &lt;&amp;&gt; M\xc3\xbcller</td>"), std::string::npos) << html;
    for (const auto& f : pdftest::kFormFields)
        EXPECT_NE(html.find("<td>" + f.first + "</td>"), std::string::npos) << f.first;
}

std::string pdfText(const std::string& path) {
    std::unique_ptr<poppler::document> d(poppler::document::load_from_file(path));
    std::string all;
    // A file that Poppler cannot load gives an empty text, so the caller's searches fail with a
    // message instead of the program stopping on a null pointer.
    if (!d)
        return all;
    for (int i = 0; i < d->pages(); ++i) {
        std::unique_ptr<poppler::page> p(d->create_page(i));
        poppler::byte_array utf8 = p->text().to_utf8();
        all.append(utf8.begin(), utf8.end());
    }
    return all;
}

TEST_F(PellkitModule, TheSummaryIsSavedIntoTheTempFolderAndClosed) {
    start();
    uint32_t view = open("report.pdf", commented());
    ASSERT_EQ(execute(kNotes, kSummary, hostpdf::pdDocPath(hostpdf::avDocGetPDDoc(view))), BPnoErr);
    runIdle();
    expectDone(kNotes);
    const std::string out = tempFolder() + "/Notes_report.pdf";
    EXPECT_EQ(resultFiles(), std::vector<std::string>{hostpdf::toWindowsPath(out)});
    QPDF q;
    q.processFile(out.c_str());
    EXPECT_GE(q.getAllPages().size(), 1u);
    const std::string text = pdfText(out);
    // The title names the source document. "Wrong year" belongs to a highlight, so once the
    // summary is made it is not limited to comments of type Text.
    EXPECT_NE(text.find("Summary of comments: report.pdf"), std::string::npos) << text;
    EXPECT_NE(text.find("Check the total"), std::string::npos) << text;
    EXPECT_NE(text.find("Wrong year"), std::string::npos) << text;
    // The summary's view is closed; the commented document stays in front.
    EXPECT_EQ(hostpdf::avAppDocs(), std::vector<uint32_t>{view});
}

TEST_F(PellkitModule, ASummaryWithoutATextCommentIsDoneWithoutAFile) {
    start();
    pdftest::PdfSpec spec;
    // A highlight alone does not start a summary: the tool looks for a comment of type Text first
    // and ends the job as done, with its own message in place of the command's name.
    spec.comments = {{0, "Highlight", "Bo", "only a highlight"}};
    uint32_t view = open("report.pdf", spec);
    ASSERT_EQ(execute(kNotes, kSummary, hostpdf::pdDocPath(hostpdf::avDocGetPDDoc(view))), BPnoErr);
    runIdle();
    expectDone("No comment of type Text found");
    EXPECT_TRUE(resultFiles().empty());
    EXPECT_EQ(pdftest::listFolder(tempFolder()), "");
}

TEST_F(PellkitModule, ASummaryWhoseItemMadeNoNewDocumentFailsAndClosesNothing) {
    for (bool removeItem : {false, true}) {
        SCOPED_TRACE(removeItem ? "no item" : "an item that does nothing");
        // The summary relies on a menu item of the host. One round runs a host without that item,
        // the other replaces its action with one that does nothing; both have to end in the same
        // failure.
        start(9, {}, true, removeItem ? std::map<std::string, std::string>{{"host.no-item", "CreateNotesFile"}}
                                      : std::map<std::string, std::string>{});
        uint32_t view = open("report.pdf", commented());
        if (!removeItem)
            host::setMenuAction("CreateNotesFile", [] {});
        ASSERT_EQ(execute(kNotes, kSummary, hostpdf::pdDocPath(hostpdf::avDocGetPDDoc(view))), BPnoErr);
        runIdle();
        expectFailed(BPerrCommandFailed, "The tool failed");
        // The tool may close a view only if the item really opened a new one. Closing whatever is
        // in front would shut report.pdf here.
        EXPECT_EQ(hostpdf::avAppDocs(), std::vector<uint32_t>{view});
        EXPECT_EQ(pdftest::listFolder(tempFolder()), "");
        TearDown();
    }
}

TEST_F(PellkitModule, AMissingTempFolderFailsEveryToolThatWritesThere) {
    start();
    pdftest::PdfSpec spec = commented();
    // Fields and comments are both present, so none of the jobs can fail for lack of content and
    // the missing folder is the only cause left.
    spec.formFields = true;
    uint32_t view = open("report.pdf", spec);
    const std::string file = hostpdf::pdDocPath(hostpdf::avDocGetPDDoc(view));
    // The folder is removed after start(), because Pellkit makes it while loading. The tools do
    // not make it again, so each of them has to report the failure.
    fs::remove_all(tempFolder());
    const std::pair<const char*, const char*> jobs[] = {{kSave, kSaveParam},
                                                        {kNotes, "Export to FDF"},
                                                        {kNotes, kSummary},
                                                        {kForms, "Export to FDF"},
                                                        {kForms, "Export to HTML"}};
    for (const auto& [command, parameter] : jobs) {
        SCOPED_TRACE(std::string(command) + " / " + parameter);
        router.clear();
        ASSERT_EQ(execute(command, parameter, file), BPnoErr);
        runIdle();
        expectFailed(BPerrCommandFailed, "The tool failed");
    }
    EXPECT_EQ(hostpdf::avAppDocs(), std::vector<uint32_t>{view});
}

TEST_F(PellkitModule, FormFieldToolsWithoutTheFormsTableFail) {
    // Version 9 initialises without the table, so the lack of it shows only when a form field job
    // runs.
    start(9, false);
    pdftest::PdfSpec spec;
    spec.formFields = true;
    uint32_t view = open("report.pdf", spec);
    const std::string file = hostpdf::pdDocPath(hostpdf::avDocGetPDDoc(view));
    for (const char* parameter : {"Export to FDF", "Export to HTML"}) {
        router.clear();
        ASSERT_EQ(execute(kForms, parameter, file), BPnoErr);
        runIdle();
        expectFailed(BPerrCommandFailed, "The tool failed");
    }
    // The comment export needs no table on this host.
    router.clear();
    ASSERT_EQ(execute(kNotes, "Export to FDF", file), BPnoErr);
    runIdle();
    expectDone(kNotes);
}

TEST_F(PellkitModule, OnlyTheActiveDocumentsFileIsWorkedOn) {
    start();
    // Opened before report.pdf, so it is open but not in front. Naming its file in a job must not
    // make the tool work on it, nor on the front document instead.
    uint32_t other = open("other.pdf");
    uint32_t view = open("report.pdf", pdftest::pages(2));
    std::string file = hostpdf::pdDocPath(hostpdf::avDocGetPDDoc(view));
    const std::string before = testsupport::readTextFile(dir + "/report.pdf");
    struct Case {
        std::string file;
        bool runs;
    } cases[] = {
        {hostpdf::pdDocPath(hostpdf::avDocGetPDDoc(other)), false},
        {file + "x", false},
        {"", false},
        {[&] {
             std::string upper = file;
             // The cast is needed because toupper is undefined for negative values, which a plain
             // char can hold for bytes above 127.
             for (char& c : upper)
                 c = char(std::toupper(static_cast<unsigned char>(c)));
             return upper;
         }(),
         true},
    };
    // The case that runs has to stay last. It puts thumbnails into report.pdf, and a refused case
    // after it would find them and fail its check that nothing ran.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        router.clear();
        ASSERT_EQ(execute("Create Page Thumbnails", "", c.file), BPnoErr);
        runIdle();
        if (c.runs) {
            expectDone("Create Page Thumbnails");
        } else {
            expectFailed(BPerrCommandFailed, "The tool failed");
            // Nothing ran on either document.
            for (uint32_t v : {view, other})
                for (QPDFObjectHandle p : hostpdf::cosDocQpdf(hostpdf::pdDocGetCosDoc(hostpdf::avDocGetPDDoc(v))).getAllPages())
                    EXPECT_FALSE(p.hasKey("/Thumb"));
        }
    }
    // No document open at all.
    hostpdf::avDocClose(view, true);
    // With both views closed there is no active document to compare with, and the save has to fail
    // without touching the file on disk.
    hostpdf::avDocClose(other, true);
    router.clear();
    ASSERT_EQ(execute(kSave, kSaveParam, file), BPnoErr);
    runIdle();
    expectFailed(BPerrCommandFailed, "The tool failed");
    EXPECT_EQ(testsupport::readTextFile(dir + "/report.pdf"), before);
}

// A converted JPEG has no file until the engine saves it as "name.jpg.pdf";
// only that name passes the check, and the save then goes over it.
TEST_F(PellkitModule, AConvertedImagePassesUnderItsSavedName) {
    start();
    pdftest::writeJpeg(dir + "/photo.jpg", 120, 80, 3);
    uint32_t view = hostpdf::avDocOpenFromFile(windows("photo.jpg"));
    uint32_t doc = hostpdf::avDocGetPDDoc(view);
    // At this point the converted document has no file of its own, so even the path it was opened
    // from does not match.
    ASSERT_EQ(execute(kSave, kSaveParam, windows("photo.jpg")), BPnoErr);
    runIdle();
    expectFailed(BPerrCommandFailed, "The tool failed");
    // The test does the engine's part here by saving the converted document under the longer name,
    // which gives it a file to be compared with.
    hostpdf::SaveRequest saveAs;
    saveAs.flags = hostpdf::kSaveFull;
    saveAs.path = hostpdf::HostPath::fromUser(windows("photo.jpg.pdf"));
    hostpdf::pdDocSave(doc, saveAs);
    // The image's own name keeps failing after the save; the job has to name the PDF that was
    // written.
    for (const std::string& named : {windows("photo.jpg"), windows("photo.jpg.pdf")}) {
        SCOPED_TRACE(named);
        router.clear();
        ASSERT_EQ(execute(kSave, kSaveParam, named), BPnoErr);
        runIdle();
        if (named == windows("photo.jpg"))
            expectFailed(BPerrCommandFailed, "The tool failed");
        else
            expectDone(kSave);
    }
    QPDF q;
    q.processFile((dir + "/photo.jpg.pdf").c_str());
    EXPECT_TRUE(q.isLinearized());
}

TEST_F(PellkitModule, UnknownCommandsAndParametersAnswerSeven) {
    start();
    uint32_t view = open("report.pdf");
    const std::string file = hostpdf::pdDocPath(hostpdf::avDocGetPDDoc(view));
    // Command and parameter have to match as a pair: "Option set 5" exists, but under the extended
    // print command. The comments command needs one of its parameters, unlike the thumbnails,
    // which take any.
    const std::pair<std::string, std::string> jobs[] = {
        {"Rotate Pages", ""}, {kSave, "Quick save"}, {kPrint1, "Option set 5"}, {kNotes, ""}, {"", ""}};
    for (const auto& [command, parameter] : jobs) {
        SCOPED_TRACE(command + " / " + parameter);
        router.clear();
        // Queuing does not look at the command, so the call itself succeeds. That nothing matches
        // is found out when the job runs and is sent with the report.
        ASSERT_EQ(execute(command, parameter, file), BPnoErr);
        runIdle();
        expectFailed(BPerrUnknownCommand, "No command matches the job");
    }
    // No match comes first, also without an active document.
    hostpdf::avDocClose(view, true);
    // The answer stays BPerrUnknownCommand and does not become "The tool failed", so the command
    // is looked up before the active document is checked.
    router.clear();
    ASSERT_EQ(execute("Rotate Pages", "", file), BPnoErr);
    runIdle();
    expectFailed(BPerrUnknownCommand, "No command matches the job");
}

TEST_F(PellkitModule, ATextCutToItsOfferedSlotStillDispatches) {
    start();
    uint32_t view = open("report.pdf", commented());
    const std::string file = hostpdf::pdDocPath(hostpdf::avDocGetPDDoc(view));
    // The summary's parameter has 33 characters; a master that read it from a
    // 32-byte slot sends its first 31.
    const std::string full = "Summarize all comments into a PDF";
    // A 32-byte slot holds 31 characters and the closing NUL. Both that cut text and the full one
    // of 33 characters have to find the command.
    for (const std::string& parameter : {full.substr(0, 31), full}) {
        SCOPED_TRACE(parameter);
        router.clear();
        ASSERT_EQ(execute(kNotes, parameter, file), BPnoErr);
        runIdle();
        expectDone(kNotes);
    }
    router.clear();
    // One character less is refused, so a parameter is not accepted merely for being the beginning
    // of an offered text; only the cut at the slot's width counts.
    ASSERT_EQ(execute(kNotes, full.substr(0, 30), file), BPnoErr);
    runIdle();
    expectFailed(BPerrUnknownCommand, "No command matches the job");
}

} // namespace
