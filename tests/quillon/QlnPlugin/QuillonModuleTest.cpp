// Quillon.api loaded by an embedded host: start-up, the host-version gate,
// the data folders and the log, and the batch protocol through a test router.
#include "batch_test_router.h"

#include "Encoding/Encoding.h"

#include "colour.h"
#include "documents.h"
#include "groups_pdf.h"
#include "host.h"
#include "optimizer.h"
#include "paths.h"
#include "pdf_factory.h"
#include "sandbox.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <shlobj.h>
#include <winsi/standin.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include "host_imports.h"

namespace {

using namespace BatchProtocol;

// Loads the built Quillon.api into an embedded host and checks it from the outside, through
// plug-in state, alerts, files and router messages. Each test calls start(), which installs the
// test router before the module is loaded, and then registers the slave or sends a job. Jobs are
// only queued by the call that delivers them, so the tests advance the host's ticks until the
// reports arrive. Results are then read from the Temp folder below the data folder and compared
// with the source document. A test that needs several hosts tears each one down before the next
// start.
const char* const kEnglishRefusal =
    "Quillon requires Adobe Acrobat Professional 8.1 or newer. You are using an older version of Acrobat. "
    "Please update Acrobat in order to use Quillon.";
const char* const kGermanRefusal =
    "Quillon benötigt Adobe Acrobat Professional 8.1 oder neuer. Sie verwenden eine ältere Acrobat-Version. "
    "Führen Sie das Update aus, um Quillon verwenden zu können.";
const char* const kCommand0 = "Quillon: Optimize with a PDF Optimizer preset";
const char* const kCommand1 = "Quillon: Set the blending colour space";

std::string readAll(const std::string& linuxPath) {
    std::ifstream in(linuxPath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A closing line end adds no empty entry, while an empty line in between is kept: "a\r\n\r\n"
// gives "a" and "". A lone line feed does not split.
std::vector<std::string> splitCRLF(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

class QuillonModule : public ::testing::Test {
protected:
    void start(ASInt16 major = 9, ASInt16 minor = 0, const std::string& language = "ENU", bool withRouter = true,
               const char* withheldTable = nullptr, const std::string& module = QUILLON_MODULE,
               ASUns32 handshakeVersion = PIHandshakeVersion) {
        host::Settings s;
        s.handshakeVersion = handshakeVersion;
        // An entry without a value withholds the table from the plug-ins, which is different from
        // leaving the host's default in place.
        if (withheldTable)
            s.hft[withheldTable] = std::nullopt;
        s.versionMajor = major;
        s.versionMinor = minor;
        s.language = language;
        s.dlclose = true;
        // Keeps the journal within reach of journalLines(), where a test can see which host
        // functions were called.
        s.values["host.journal"] = "memory";
        h = std::make_unique<host::Host>(s);
        // This extension is started before Quillon, so the router's table is there to be found
        // when Quillon registers. It also makes Quillon the second entry in the host's plug-in
        // list.
        ASSERT_TRUE(testsupport::startTestExtension(*h, "Router", testsupport::kImportsBasic, &ext));
        if (withRouter)
            router.install();
        h->loadPlugin(module);
        h->runPhases();
    }
    void TearDown() override {
        // The documents belong to the running host and are closed before it goes. The host in turn
        // ends before the router member is destroyed.
        hostpdf::closeAllDocuments();
        h.reset();
    }

    host::PluginState quillonState() const {
        return h->pluginState("Quillon_PlugIn");
    }

    // Asks the system for the folder instead of the plug-in, so the expected path does not depend
    // on the code under test.
    static std::wstring dataFolder() {
        wchar_t appData[MAX_PATH] = {};
        SHGetFolderPathW(HWND(nullptr), CSIDL_APPDATA, HANDLE(nullptr), 0, appData);
        return std::wstring(appData) + L"\\veltra software\\Adobe Acrobat\\Quillon Plug-In";
    }
    static std::string linux(const std::wstring& windowsPath) { return winsi::toLinuxPath(windowsPath).value_or(""); }
    // True for files and folders alike.
    static bool exists(const std::wstring& windowsPath) {
        return GetFileAttributesW(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    // A real PDF in the sandbox, opened as the host's front document.
    std::string openPdf(const std::string& name, const pdftest::PdfSpec& spec = {}) {
        const std::string path = testsupport::freshDir("pdf") + "/" + name;
        pdftest::writePdf(path, spec);
        const std::string windows = hostpdf::toWindowsPath(path);
        if (spec.userPassword.empty()) {
            hostpdf::avDocOpenFromFile(windows);
        } else {
            // The callback holds its own copy of the password and does not depend on the caller's
            // spec.
            const std::string password = spec.userPassword;
            uint32_t pddoc = hostpdf::pdDocOpen(windows, false,
                                                [password](uint32_t d) { return hostpdf::pdDocAuthorize(d, password); });
            hostpdf::avDocOpenFromPDDoc(pddoc);
            // Gives up the reference obtained by pdDocOpen once the document is open in a view.
            hostpdf::pdDocRelease(pddoc);
        }
        // The job must name the document by this Windows path, since the plug-in compares it with
        // the active document.
        return windows;
    }

    // The commands Quillon registers, with their parameters and file types.
    struct CRegistration {
        int32_t status = -1;
        int32_t handshake = 0;
        std::vector<std::string> commands;
        std::vector<std::vector<std::string>> parameters;
        std::vector<std::vector<std::string>> fileTypes;
    };
    // Plays the router's part in a registration: a zeroed record with its size and the offered
    // handshake goes in, and the lists come back as plain strings.
    CRegistration registerSlave() {
        SlaveInfo info;
        std::memset(&info, 0, sizeof info);
        info.size = kSlaveInfoSize;
        info.handshake = kHandshakeOffered;
        CRegistration r;
        r.status = router.send(BPREGISTER, &info);
        r.handshake = info.handshake;
        r.commands = bptest::takeTextBlock(info.commands);
        for (int i = 0; i < kMaxCommands; ++i) {
            auto p = bptest::takeTextBlock(info.parameters[i]);
            auto t = bptest::takeCodeBlock(info.fileTypes[i]);
            // The lists of all slots are read, but only those that belong to a command are kept.
            // With two commands the result has two parameter lists and two type lists.
            if (size_t(i) < r.commands.size()) {
                r.parameters.push_back(p);
                r.fileTypes.push_back(t);
            }
        }
        return r;
    }

    // Idle rounds until the router holds `count` messages (at most `budget` ticks).
    void tickUntil(size_t count, uint64_t budget = 200) {
        // Stops early once the messages are there. When the budget runs out it returns without a
        // failure, so callers check the messages themselves.
        for (uint64_t i = 0; i < budget && router.messages().size() < count; ++i)
            h->advanceTicks(1);
    }

    // Runs one job to its end: queued, run at an idle, reported at a later one.
    const bptest::CRouterMessage& runJob(const SlaveJob& job) {
        router.clear();
        // send() takes a pointer to a record that may be changed, so the caller's job is copied.
        SlaveJob copy = job;
        EXPECT_EQ(router.send(BPEXECUTE, &copy), BPnoErr);
        EXPECT_TRUE(router.messages().empty()) << "a job never runs inside the call that delivers it";
        // A job here sends at most two messages, a file and a final report. Waiting for a third
        // uses up the whole budget of 200 ticks, and with the 60 that follow a surplus message
        // would show up in codes().
        tickUntil(3);
        h->advanceTicks(60);
        EXPECT_FALSE(router.messages().empty());
        // Gives the returned reference something to refer to when no message came. Otherwise it
        // points into the router's list and is good only until that list is cleared by the next
        // job.
        static bptest::CRouterMessage none;
        return router.messages().empty() ? none : router.messages().back();
    }

    // The plug-in names a result after its source file. The name is widened byte by byte, which is
    // right for ASCII names only.
    static std::string tempResult(const std::string& name) {
        return linux(dataFolder() + L"\\Temp\\" + std::wstring(name.begin(), name.end()));
    }

    std::unique_ptr<host::Host> h;
    ExtensionID ext = 0;
    bptest::CTestRouter router;
};

TEST_F(QuillonModule, LoadsOnHostsFrom81AndBuildsItsFoldersAndLog) {
    // Major and minor count together: 9.0 is accepted although its minor is below the 1 of 8.1.
    const struct {
        ASInt16 major, minor;
    } hosts[] = {{8, 1}, {9, 0}, {10, 2}};
    for (const auto& v : hosts) {
        SCOPED_TRACE(std::to_string(v.major) + "." + std::to_string(v.minor));
        start(v.major, v.minor);
        EXPECT_EQ(quillonState(), host::PluginState::Initialised);
        // The temporary folder is emptied at start and made again on demand.
        EXPECT_FALSE(exists(dataFolder() + L"\\Temp"));
        EXPECT_TRUE(exists(dataFolder() + L"\\Logfiles\\Quillon.log"));
        EXPECT_TRUE(router.connected());
        EXPECT_EQ(std::string(router.slave().hftName), "VELT_Quillon");
        EXPECT_EQ(std::string(router.slave().displayName), "Quillon");
        EXPECT_EQ(router.slave().kind, BPKindSlave);
        // Ends this host before the next start. The call that gtest makes after the test then
        // finds no host to reset.
        TearDown();
    }
}

TEST_F(QuillonModule, RefusesHostsOlderThan81WithItsAlert) {
    // Only the exact code "DEU" gets the German text; other case or an extra letter falls back to
    // English. 7.5 is refused although its minor is above 1, because the major decides first.
    const struct {
        ASInt16 major, minor;
        const char* language;
        const char* text;
    } cases[] = {
        {8, 0, "DEU", kGermanRefusal},
        {8, 0, "deu", kEnglishRefusal},
        {8, 0, "DEUX", kEnglishRefusal},
        {7, 5, "ENU", kEnglishRefusal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        winsi::ui::clear();
        // Registers the answer in advance, so the modal alert returns at once.
        winsi::ui::expect("host.alert", IDOK, "8.1");
        start(c.major, c.minor, c.language);
        EXPECT_EQ(quillonState(), host::PluginState::Refused);
        auto records = winsi::ui::records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].text, c.text);
        // Nothing of the slave side on a host that is refused.
        EXPECT_FALSE(router.connected());
        // The version is checked before any folder is made, so a refused start leaves no trace on
        // disk.
        EXPECT_FALSE(exists(dataFolder()));
        TearDown();
    }
}

TEST_F(QuillonModule, LogHeaderIsWrittenAtEveryStart) {
    start();
    TearDown();
    start();
    const auto lines = splitCRLF(readAll(linux(dataFolder() + L"\\Logfiles\\Quillon.log")));
    // A header is 7 lines, from an empty line to an empty line. Two starts append to one file and
    // give 14, with the second header at index 7.
    ASSERT_EQ(lines.size(), 14u);
    for (size_t block : {0u, 7u}) {
        EXPECT_EQ(lines[block], "");
        EXPECT_EQ(lines[block + 1], std::string(53, '='));
        EXPECT_EQ(lines[block + 2].rfind("Logging started on ", 0), 0u);
        // The time itself varies, so only its length is compared: 19 characters of text and 19 of
        // date and time.
        EXPECT_EQ(lines[block + 2].size(), std::string("Logging started on YYYY-MM-DD hh:mm:ss").size());
        EXPECT_EQ(lines[block + 3].rfind("Machine Name:      ", 0), 0u);
        EXPECT_EQ(lines[block + 4].rfind("User Name:         ", 0), 0u);
        EXPECT_EQ(lines[block + 5], "Product Version:   2.0.0");
        EXPECT_EQ(lines[block + 6], "");
    }
}

TEST_F(QuillonModule, TempFolderOfAnEarlierRunIsEmptiedAtStart) {
    // A folder as well as a file, because emptying has to remove subfolders too.
    std::filesystem::create_directories(linux(dataFolder() + L"\\Temp\\old"));
    pdftest::writeFile(linux(dataFolder() + L"\\Temp\\stale.pdf"), "%PDF-1.4\n");
    start();
    EXPECT_EQ(quillonState(), host::PluginState::Initialised);
    EXPECT_FALSE(exists(dataFolder() + L"\\Temp\\stale.pdf"));
    EXPECT_FALSE(exists(dataFolder() + L"\\Temp\\old"));
}

TEST_F(QuillonModule, StartsWithoutTheScriptEngine) {
    // The missing script table must not stop the start, unlike the missing dictionary further
    // down.
    start(9, 0, "ENU", true, "ESHFT");
    EXPECT_EQ(quillonState(), host::PluginState::Initialised);
}

TEST_F(QuillonModule, RefusesAnotherHandshakeVersion) {
    start(9, 0, "ENU", true, nullptr, QUILLON_MODULE, 0x10000);
    ASSERT_EQ(h->plugins().size(), 2u);
    // Index 0 is the test's own extension. The refusal has to come in the Loaded state, before any
    // of the later phases, which is why the router hears nothing.
    EXPECT_EQ(h->plugins()[1].state, host::PluginState::Refused);
    EXPECT_EQ(h->plugins()[1].refusedAt, host::PluginState::Loaded);
    EXPECT_FALSE(router.connected());
}

TEST_F(QuillonModule, WithoutItsDictionaryTheStartFails) {
    const std::string alone = testsupport::freshDir("alone") + "/Quillon.api";
    // Only the module is copied; the dictionary that normally lies beside it stays behind.
    std::filesystem::copy_file(QUILLON_MODULE, alone);
    start(9, 0, "ENU", true, nullptr, alone);
    EXPECT_EQ(quillonState(), host::PluginState::Refused);
    // The steps before the dictionary stay done.
    EXPECT_TRUE(exists(dataFolder() + L"\\Logfiles\\Quillon.log"));
}

TEST_F(QuillonModule, RegistersBothCommandsWithTheirLists) {
    start();
    const CRegistration r = registerSlave();
    EXPECT_EQ(r.status, BPnoErr);
    EXPECT_EQ(r.handshake, kHandshakeExtended);
    ASSERT_EQ(r.commands, (std::vector<std::string>{kCommand0, kCommand1}));
    std::vector<std::string> presets;
    // The expected list comes from the host itself, so names and order must agree without being
    // repeated here.
    for (const auto& p : hostpdf::optimizerPresets())
        presets.push_back(p.name);
    ASSERT_FALSE(presets.empty());
    EXPECT_EQ(r.parameters[0], presets);
    const std::vector<std::string>& spaces = r.parameters[1];
    // With the host's colour engine present, profiles follow the three device spaces. Those three
    // always come first and in this order.
    ASSERT_GT(spaces.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(spaces.begin(), spaces.begin() + 3),
              (std::vector<std::string>{"DeviceCMYK", "DeviceRGB", "DeviceGray"}));
    // The search begins behind the device spaces, as the position of a profile among the others is
    // left open.
    EXPECT_NE(std::find(spaces.begin() + 3, spaces.end(), "sRGB (built-in)"), spaces.end());
    for (const auto& types : r.fileTypes)
        EXPECT_EQ(types, std::vector<std::string>{"PDF"});
}

TEST_F(QuillonModule, CommandNamesFollowTheHostsLanguage) {
    start(9, 0, "DEU");
    const CRegistration r = registerSlave();
    // The slots hold narrow text, so the expected wide strings go through the same kind of
    // conversion before they are compared.
    EXPECT_EQ(r.commands,
              (std::vector<std::string>{
                  Encoding::convert<std::string>(std::wstring(L"Quillon: Mit einer Vorgabe der PDF-Optimierung optimieren")),
                  Encoding::convert<std::string>(std::wstring(L"Quillon: Farbraum für die Transparenzfüllung setzen"))}));
}

TEST_F(QuillonModule, RefusesRecordsOfTheWrongSizeOrForAnotherParty) {
    start();
    SlaveInfo old;
    std::memset(&old, 0, sizeof old);
    // A record of the older size is refused before anything is written to it: no list is allocated
    // and the handshake stays 0.
    old.size = kSlaveInfoOldSize;
    EXPECT_EQ(router.send(BPREGISTER, &old), BPerrInfoSize);
    EXPECT_FALSE(old.commands.handle);
    EXPECT_EQ(old.handshake, 0);

    SlaveJob longJob = bptest::makeJob(kCommand0, "Standard", "C:\\x.pdf");
    longJob.size = kSlaveJobSize;
    EXPECT_EQ(router.send(BPEXECUTE, &longJob), BPerrJobSize);
    // No record at all is answered like one of the wrong size.
    EXPECT_EQ(router.send(BPEXECUTE, nullptr), BPerrJobSize);
    // Codes the slave itself sends are known but not accepted in this direction, and so have an
    // answer different from that for an unknown code.
    EXPECT_EQ(router.send(BPJOBDONE, nullptr), BPerrCodeNotAccepted);
    EXPECT_EQ(router.send(BPRESULTFILE, nullptr), BPerrCodeNotAccepted);
    EXPECT_EQ(router.send(0x42434999, nullptr), BPerrUnknownCode);

    // The right size but another name: not addressed to Quillon.
    SlaveIdentity other = router.slave();
    copyToSlot(other.hftName, sizeof other.hftName, "VELT_TesselCmd");
    // The table is fetched directly because router.send() uses the genuine identities, and the
    // next calls need altered ones.
    HFT quillon = ASExtensionMgrGetHFT(ASAtomFromString("VELT_Quillon"), 1);
    ASSERT_NE(quillon, nullptr);
    auto entry = reinterpret_cast<BPEntryProc>(quillon[kEntrySelector]);
    // The record still has its wrong size, yet the answer is about the addressee: identities are
    // checked before the record is looked at.
    EXPECT_EQ(entry(&router.master(), &other, BPREGISTER, &old), BPerrNotAddressed);
    SlaveIdentity shortId = router.slave();
    shortId.size = 520;
    EXPECT_EQ(entry(&router.master(), &shortId, BPREGISTER, &old), BPerrIdentitySize);
    // A missing sender counts as an identity of the wrong size.
    EXPECT_EQ(entry(nullptr, &router.slave(), BPREGISTER, &old), BPerrIdentitySize);
    // The table is published as version 1 only.
    EXPECT_EQ(ASExtensionMgrGetHFT(ASAtomFromString("VELT_Quillon"), 2), nullptr);
}

TEST_F(QuillonModule, OptimizesTheActiveDocumentWithAPreset) {
    start();
    const std::string source = openPdf("Report.pdf", pdftest::pages(3));
    router.clear();
    SlaveJob job = bptest::makeJob(kCommand0, "Fast Web View", source);
    ASSERT_EQ(router.send(BPEXECUTE, &job), BPnoErr);
    // Busy while the job waits, and the waiting job is not disturbed.
    SlaveJob second = bptest::makeJob(kCommand0, "Standard", source);
    // There is one place for a job. It is taken from the accepted call until the final report has
    // gone out, so the second job is refused twice and accepted at the end.
    EXPECT_EQ(router.send(BPEXECUTE, &second), BPerrBusy);
    EXPECT_TRUE(router.messages().empty());

    // The produced file is announced during the run and the end in a later idle, so there is a
    // moment with exactly one message.
    tickUntil(1);
    ASSERT_EQ(router.codes(), std::vector<int32_t>{BPRESULTFILE});
    EXPECT_EQ(router.send(BPEXECUTE, &second), BPerrBusy) << "the report is still pending";
    tickUntil(2);
    ASSERT_EQ(router.codes(), (std::vector<int32_t>{BPRESULTFILE, BPJOBDONE}));

    const auto& done = router.messages()[1];
    EXPECT_EQ(done.result.size, kSlaveResultSize);
    EXPECT_EQ(done.result.status, BPnoErr);
    EXPECT_STREQ(done.result.message, "Success");
    EXPECT_EQ(done.result.detail, HGLOBAL(nullptr));
    EXPECT_EQ(done.result.flags, 0);
    EXPECT_TRUE(sameIdentity(done.sender, router.slave()));

    // The reported path is narrow text and is converted to wide before it is mapped to the
    // sandbox.
    const std::string produced = linux(Encoding::convert<std::wstring>(router.messages()[0].path));
    EXPECT_EQ(produced, tempResult("Report.pdf"));
    QPDF out;
    out.processFile(produced.c_str());
    // Linearisation is the visible effect of this preset and proves that its settings were
    // applied, not just that a file was written.
    EXPECT_TRUE(out.isLinearized());
    EXPECT_EQ(out.getAllPages().size(), 3u);
    QPDF in;
    in.processFile(hostpdf::toLinuxPath(source).c_str());
    EXPECT_FALSE(in.isLinearized()) << "the open document is not changed on disk";

    // Idle again: a new job is accepted.
    EXPECT_EQ(router.send(BPEXECUTE, &second), BPnoErr);
}

TEST_F(QuillonModule, UsesTheOptimizerEntryOfItsHostVersion) {
    // The bracket in "AVUIRunOptimizer(" keeps the search from also finding the longer Ex name.
    // The Ex entry is expected on 9.0 alone, and 10.0 goes back to the plain one.
    const struct {
        ASInt16 major, minor;
        const char* entry;
        const char* other;
    } hosts[] = {{9, 0, "AVUIRunOptimizerEx", "AVUIRunOptimizer("}, {8, 1, "AVUIRunOptimizer(", "AVUIRunOptimizerEx"},
                 {10, 0, "AVUIRunOptimizer(", "AVUIRunOptimizerEx"}};
    for (const auto& v : hosts) {
        SCOPED_TRACE(v.entry);
        start(v.major, v.minor);
        const std::string source = openPdf("Plain.pdf");
        const auto& last = runJob(bptest::makeJob(kCommand0, "Standard", source));
        EXPECT_EQ(last.code, BPJOBDONE);
        QPDF out;
        out.processFile(tempResult("Plain.pdf").c_str());
        // Compared as text, which orders versions properly while each part has one digit.
        EXPECT_GE(out.getPDFVersion(), std::string("1.5")) << "the preset asks for 1.5 at least";
        // Read before TearDown(), since the journal goes with the host.
        const auto journal = h->journalLines();
        auto has = [&](const char* name) {
            return std::any_of(journal.begin(), journal.end(),
                               [&](const std::string& l) { return l.find(name) != std::string::npos; });
        };
        EXPECT_TRUE(has(v.entry));
        EXPECT_FALSE(has(v.other));
        TearDown();
    }
}

TEST_F(QuillonModule, FailedJobsAreReportedWithTheirStatus) {
    start();
    const std::string source = openPdf("Doc.pdf");
    // Command, preset and colour space names are matched with case, so the lower-case forms are
    // unknown. A job whose path differs from the active document fails even though a document is
    // open.
    const struct {
        const char* command;
        const char* parameter;
        std::string file;
        int32_t status;
        const char* message;
    } cases[] = {
        {"quillon: optimize with a pdf optimizer preset", "Standard", source, BPerrUnknownCommand, "Unknown command."},
        {kCommand0, "standard", source, BPerrUnknownParameter, "The parameter \"standard\" was not found."},
        {kCommand0, "Standard", "C:\\Elsewhere\\Doc.pdf", BPerrCommandFailed,
         "The file of the job is not the active document."},
        {kCommand1, "devicergb", source, BPerrUnknownParameter, "The parameter \"devicergb\" was not found."},
        {kCommand1, "DeviceRGB", "C:\\Elsewhere\\Doc.pdf", BPerrCommandFailed,
         "The file of the job is not the active document."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto& last = runJob(bptest::makeJob(c.command, c.parameter, c.file));
        // runJob() clears the router first, so the list holds this job's messages alone and a
        // BPRESULTFILE in front of the failure would show.
        EXPECT_EQ(router.codes(), std::vector<int32_t>{BPJOBFAILED});
        EXPECT_EQ(last.result.status, c.status);
        EXPECT_STREQ(last.result.message, c.message);
        EXPECT_FALSE(pdftest::fileExists(tempResult("Doc.pdf")));
    }
}

TEST_F(QuillonModule, RefusesAnEncryptedDocument) {
    start();
    pdftest::PdfSpec spec;
    // openPdf() supplies this password, so the document is open and readable when the job is
    // refused: encryption itself is the reason, not a missing password.
    spec.userPassword = "secret";
    const std::string source = openPdf("Locked.pdf", spec);
    const auto& last = runJob(bptest::makeJob(kCommand0, "Standard", source));
    EXPECT_EQ(router.codes(), std::vector<int32_t>{BPJOBFAILED}) << "no file is reported";
    EXPECT_EQ(last.result.status, BPerrCommandFailed);
    EXPECT_STREQ(last.result.message, "The document is encrypted and cannot be processed.");
    EXPECT_FALSE(pdftest::fileExists(tempResult("Locked.pdf")));
}

TEST_F(QuillonModule, AFailedRunNeverPassesAStaleResultForItsOwn) {
    start();
    const std::string source = openPdf("Again.pdf");
    std::filesystem::create_directories(linux(dataFolder() + L"\\Temp"));
    // Lies exactly where the job's own result would go. If it were left there, a failed run could
    // look like one that had produced a file.
    pdftest::writeFile(tempResult("Again.pdf"), "an earlier job's result");
    hostpdf::injectFault(hostpdf::FaultOp::Optimize, hostErrOptimizerFailed);
    const auto& last = runJob(bptest::makeJob(kCommand0, "Standard", source));
    EXPECT_EQ(router.codes(), std::vector<int32_t>{BPJOBFAILED});
    EXPECT_EQ(last.result.status, BPerrCommandFailed);
    EXPECT_STRNE(last.result.message, "");
    // The old file has to be gone even though the run wrote nothing in its place.
    EXPECT_FALSE(pdftest::fileExists(tempResult("Again.pdf")));
}

TEST_F(QuillonModule, ASourceInTheTempFolderIsNeverDeletedBeforeItsRun) {
    // An earlier job's result opened as the next job's document: its own file
    // is the result path, so it is not a stale result to clear away.
    start();
    std::filesystem::create_directories(linux(dataFolder() + L"\\Temp"));
    pdftest::writePdf(tempResult("Chained.pdf"), pdftest::pages(2));
    // Source and result now have the same path, which is the case where clearing a stale result
    // would delete the input.
    const std::string source = hostpdf::toWindowsPath(tempResult("Chained.pdf"));
    hostpdf::avDocOpenFromFile(source);
    // With a run that fails, nothing writes the file anew, so a deletion beforehand could not be
    // hidden by a new result.
    hostpdf::injectFault(hostpdf::FaultOp::Optimize, hostErrOptimizerFailed);
    const auto& last = runJob(bptest::makeJob(kCommand0, "Standard", source));
    EXPECT_EQ(last.code, BPJOBFAILED);
    EXPECT_EQ(last.result.status, BPerrCommandFailed);
    ASSERT_TRUE(pdftest::fileExists(tempResult("Chained.pdf"))) << "the open document's file survives a failed run";
    QPDF in;
    in.processFile(tempResult("Chained.pdf").c_str());
    // Both pages are still there, so the file was neither removed nor replaced by a partial one.
    EXPECT_EQ(in.getAllPages().size(), 2u);
}

TEST_F(QuillonModule, WithoutTheOptimizerTableAJobFailsCleanly) {
    // The start succeeds without this table, since it is needed only when a job runs; the failure
    // message then has to name it.
    start(9, 0, "ENU", true, "AcroViewUserInterface");
    ASSERT_EQ(quillonState(), host::PluginState::Initialised);
    const std::string source = openPdf("NoTable.pdf");
    const auto& last = runJob(bptest::makeJob(kCommand0, "Standard", source));
    EXPECT_EQ(last.code, BPJOBFAILED);
    EXPECT_EQ(last.result.status, BPerrCommandFailed);
    EXPECT_NE(std::string(last.result.message).find("AcroViewUserInterface"), std::string::npos);
}

TEST_F(QuillonModule, AJobWithoutAnActiveDocumentIsAnAlertedFailure) {
    start();
    // The failure has to appear in three places: the alert, the message sent to the router and the
    // log.
    winsi::ui::expect("host.alert", IDOK, "pdDoc");
    const auto& last = runJob(bptest::makeJob(kCommand0, "Standard", "C:\\Doc.pdf"));
    EXPECT_EQ(last.code, BPJOBFAILED);
    EXPECT_EQ(last.result.status, BPerrCommandFailed);
    EXPECT_NE(std::string(last.result.message).find("pdDoc"), std::string::npos);
    ASSERT_EQ(winsi::ui::records().size(), 1u);
    const std::string log = readAll(linux(dataFolder() + L"\\Logfiles\\Quillon.log"));
    EXPECT_NE(log.find("pdDoc"), std::string::npos);
}

TEST_F(QuillonModule, SetsTheBlendingColourSpaceOfABatchJobsDocument) {
    start();
    const std::string source = testsupport::freshDir("pdf") + "/Groups.pdf";
    qlntest::writeGroupsPdf(source, {3});
    // The bytes are kept for a comparison after the job, which would reveal even a rewrite that
    // leaves the pages equal.
    const std::string before = pdftest::readFile(source);
    hostpdf::avDocOpenFromFile(hostpdf::toWindowsPath(source));
    router.clear();
    SlaveJob job = bptest::makeJob(kCommand1, "DeviceCMYK", hostpdf::toWindowsPath(source));
    ASSERT_EQ(router.send(BPEXECUTE, &job), BPnoErr);
    EXPECT_TRUE(router.messages().empty()) << "the job waits for the next idle";
    // Both messages are awaited here, the produced file during the run and the end at a later
    // idle.
    tickUntil(2);
    ASSERT_EQ(router.codes(), (std::vector<int32_t>{BPRESULTFILE, BPJOBDONE}));
    EXPECT_EQ(router.messages()[1].result.status, BPnoErr);
    EXPECT_STREQ(router.messages()[1].result.message, "Success");

    const std::string produced = linux(Encoding::convert<std::wstring>(router.messages()[0].path));
    EXPECT_EQ(produced, tempResult("Groups.pdf"));
    const qlntest::CGroupsReport r = qlntest::readGroups(produced);
    // The source was written with three pages, and the colour space must be set on each of them,
    // not just the first.
    ASSERT_EQ(r.pages.size(), 3u);
    for (const qlntest::CPageGroup& g : r.pages)
        EXPECT_EQ(g.csName, "/DeviceCMYK");
    EXPECT_TRUE(r.pages[0].indirect && r.pages[0].isolated);
    EXPECT_EQ(qlntest::qpdfCheck(produced), 0);
    EXPECT_EQ(pdftest::readFile(source), before) << "the source file is left as it was";
}

TEST_F(QuillonModule, AFailedBlendReportsItsReasonAndNoFile) {
    start();
    // Strings and profiles alive before the failures are counted, so that a handle lost on an
    // error path shows as a difference afterwards.
    const size_t strings = hostpdf::acLiveStrings();
    const size_t profiles = hostpdf::acLiveProfiles();
    char diskFull[500] = {};
    // The expected text comes from the host's own error table, which is what the job's message
    // must repeat for a failed save.
    ASGetErrorString(hostErrDiskFull, diskFull, sizeof diskFull);
    const struct {
        const char* name;
        const char* space;
        // A function, so that the fault can be set after the document has been written and opened
        // and meets the job, not the preparation.
        std::function<void()> fault;
        std::string message;  // empty: the PDF layer's text, also shown as an alert
    } cases[] = {
        {"save", "DeviceGray", [] { hostpdf::injectFault(hostpdf::FaultOp::Save, hostErrDiskFull); }, diskFull},
        {"profile", "sRGB (built-in)",
         [] { hostpdf::injectColourFault(hostpdf::ColourFaultOp::ProfileData, HOST_FOURCC('g', 'o', 'n', 'e')); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("Fail ") + c.name + ".pdf";
        const std::string source = testsupport::freshDir("pdf") + "/" + file;
        qlntest::writeGroupsPdf(source, {2});
        hostpdf::avDocOpenFromFile(hostpdf::toWindowsPath(source));
        // An earlier job's result under the same name must not pass for this one.
        std::filesystem::create_directories(linux(dataFolder() + L"\\Temp"));
        pdftest::writeFile(tempResult(file), "an earlier job's result");
        winsi::ui::clear();
        // An alert is expected only for the profile fault. A failed save is reported to the router
        // without one.
        if (c.message.empty())
            winsi::ui::expect("host.alert", IDOK);
        c.fault();
        const auto& last = runJob(bptest::makeJob(kCommand1, c.space, hostpdf::toWindowsPath(source)));
        EXPECT_EQ(router.codes(), std::vector<int32_t>{BPJOBFAILED}) << "no file is reported";
        EXPECT_EQ(last.result.status, BPerrCommandFailed);
        if (c.message.empty()) {
            EXPECT_STRNE(last.result.message, "");
            ASSERT_EQ(winsi::ui::records().size(), 1u);
            // The user and the router must be given the same text, whatever its wording.
            EXPECT_EQ(winsi::ui::records()[0].text, last.result.message);
        } else {
            EXPECT_EQ(last.result.message, c.message);
        }
        EXPECT_FALSE(pdftest::fileExists(tempResult(file)));
        // Each round returns to the counts taken at the start, so one case's leak would also fail
        // the case after it.
        EXPECT_EQ(hostpdf::acLiveStrings(), strings);
        EXPECT_EQ(hostpdf::acLiveProfiles(), profiles);
        // Every exception frame opened during the failed job must be closed again, or a later host
        // error would be led to a frame that no longer exists.
        EXPECT_EQ(h->exceptionFrameDepth(), 0);
    }
}

} // namespace
