// The road of a file through the state machine with the other slaves: Tessel
// running a host batch command with a stored option set, Pellkit's tools, and
// a job that chains Quillon and Pellkit, all loaded as modules into an
// embedded host with the PDF and batch services. Commands a slave refuses end
// the file in Error with its report and the slave's own message.
#include "engine_road.h"

#include "BPEngine.h"
#include "BPWatchFolder.h"

#include "cabinets.h"
#include "commands.h"
#include "pdf_factory.h"
#include "plugin_copies.h"
#include "sandbox.h"
#include "tessel_sets.h"

#include <winsi/standin.h>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace BatchProtocol;
using namespace ferrowtest;

constexpr const char* kRotate = "Rotate Pages";
constexpr const char* kTurnOver = "Turn over"; // Tessel's stored set: 180 degrees
constexpr const char* kSave = "Save Document";
constexpr const char* kFullSave = "Full save";
constexpr const char* kThumbs = "Create Page Thumbnails";

// One copy of Tessel and Pellkit with what they keep beside them, per test
// program: a loaded module stays mapped, so every test loads the same copy.
// Their data folders there are emptied by each test.
const std::string& moduleFolder() {
    static const std::string folder = [] {
        const std::string f = testsupport::freshDir("slaves");
        fs::copy_file(TESSEL_MODULE, f + "/Tessel.api");
        fs::copy_file(TESSEL_DICTIONARY, f + "/Tessel.xml");
        testsupport::copyPlugin(PELLKIT_DIR, f, "Pellkit.api");
        return f;
    }();
    return folder;
}

std::string at(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

std::string unescaped(std::string text) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities)
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::strlen(entity), plain);
    return text;
}
// The job log's rows as their cells after the time, joined by " | ".
std::vector<std::string> logRows(const std::string& html) {
    std::vector<std::string> rows;
    for (size_t tr = html.find("<TR"); tr != std::string::npos; tr = html.find("<TR", tr + 1)) {
        const size_t end = html.find("</TR>", tr);
        std::string row;
        int cell = 0;
        for (size_t td = html.find("<TD", tr); td < end; td = html.find("<TD", td + 1)) {
            const size_t open = html.find('>', td) + 1;
            const std::string text = unescaped(html.substr(open, html.find("</TD>", open) - open));
            if (cell++ > 0)
                row += (cell > 2 ? " | " : "") + text;
        }
        rows.push_back(row);
    }
    return rows;
}
// The rows of one job's file: from its "Job: " row to the next one.
std::vector<std::string> jobRows(const std::vector<std::string>& rows, const std::string& job) {
    auto first = std::find_if(rows.begin(), rows.end(),
                              [&](const std::string& r) { return r.rfind("Job:  | " + job + " | ", 0) == 0; });
    auto last = first == rows.end() ? first : std::find_if(first + 1, rows.end(), [](const std::string& r) {
        return r.rfind("Job: ", 0) == 0;
    });
    return std::vector<std::string>(first, last);
}
std::vector<std::string> actionRows(const std::vector<std::string>& rows) {
    std::vector<std::string> out;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(out),
                 [](const std::string& r) { return r.rfind("Action: ", 0) == 0; });
    return out;
}
std::string actionRow(const BPCommand& c) {
    const std::string row = "Action:  | " + c.mSlaveName + " | " + c.mCommandName;
    return c.mParameter.empty() ? row : row + " | " + c.mParameter;
}
bool hasRow(const std::vector<std::string>& rows, const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// What qpdf reads of a result.
struct CPdfFacts {
    bool valid = false;
    bool linearized = false;
    std::vector<int> rotations; // per page
    size_t thumbnails = 0;      // pages with a /Thumb stream
};
CPdfFacts factsOf(const std::string& windowsPath) {
    CPdfFacts f;
    try {
        QPDF q;
        q.processFile(linuxPath(windowsPath).c_str());
        f.linearized = q.isLinearized();
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
            QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
            f.rotations.push_back(rotate.isInteger() ? rotate.getIntValueAsInt() : 0);
            if (page.getObjectHandle().getKey("/Thumb").isStream())
                ++f.thumbnails;
        }
        f.valid = q.getWarnings().empty();
    } catch (const std::exception& e) {
        ADD_FAILURE() << windowsPath << ": " << e.what();
    }
    return f;
}

BPCommand quillon(const char* preset) {
    return slaveCommand("VELT_Quillon", "Quillon", kQuillonCommand, preset);
}
BPCommand tessel(const char* title, const char* set) {
    return slaveCommand("VELT_TesselCmd", "Tessel", title, set);
}
BPCommand pellkit(const char* name, const char* parameter) {
    return slaveCommand("VELT_KestroSlave", "Pellkit", name, parameter);
}

class OtherSlavesRoad : public RoadTest {
protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        fs::remove_all(moduleFolder() + "/Tessel");
        fs::remove_all(moduleFolder() + "/Ferrow Pellkit/temp");
        host::Settings s;
        s.dlclose = true;
        s.values["host.test-commands"] = "1";
        ASSERT_NO_FATAL_FAILURE(startHostAndRouter(s));
        // Each slave registers with the router at its import phase.
        ASSERT_TRUE(h->loadPlugin(QUILLON_MODULE));
        ASSERT_TRUE(h->loadPlugin(moduleFolder() + "/Tessel.api"));
        ASSERT_TRUE(h->loadPlugin(moduleFolder() + "/Pellkit.api"));
        ASSERT_NO_FATAL_FAILURE(startEngine());
        storeTesselSets();
        // A host command that fails, offered by Tessel from the user's sequences.
        makeFolder("C:\\Host\\User\\Sequences");
        writeFile("C:\\Host\\User\\Sequences\\Test.sequ",
                  host::batch::serialize(host::batch::sequenceOf({"TestFail"})));
        map = std::make_unique<CBPPluginMap>();
    }
    // Tessel's options file with the set "Turn over" of the rotate command,
    // written as Tessel's own dialogs save it; read at the master's enquiry.
    void storeTesselSets() {
        fs::create_directories(moduleFolder() + "/Tessel");
        pdftest::writeFile(moduleFolder() + "/Tessel/BatchSequences.cfg", tesselOptionsWithTurnOver());
    }
    // A job on the hot folder C:\<name> with its four folders.
    BPJob& addJob(const std::string& name, std::vector<BPCommand> commands) {
        BPJob& job = jobs[name];
        CBPWatchFolder& w = job.mWatchFolder;
        useFolders(w, "C:\\" + name);
        w.mFileTypes = CBPWatchFolder::GetKnownFileTypes();
        job.mCommands = std::move(commands);
        return job;
    }
    // Runs the engine until every in folder is empty and it waits for a job.
    void runUntilDone() {
        auto allTaken = [&] {
            for (auto& [name, job] : jobs)
                if (!entries(job.mWatchFolder.mInFolder.GetPath()).empty())
                    return false;
            return true;
        };
        machine = std::make_unique<CBPStateMachine>(jobs, *map);
        machine->SetEndedHandler([&](CBPStateMachine*) { machine.reset(); });
        for (int t = 0; t < 60000 && machine && !(allTaken() && BPGetEngineValues().engineState == 2); t += 30)
            run(30);
        ASSERT_NE(machine, nullptr) << "the engine stopped";
        ASSERT_TRUE(allTaken());
    }
};

// What the slaves offered at the enquiry is what the engine's load check of
// a job's command lines accepts: Tessel's stored sets by their names, the one
// command Pellkit offers; Pellkit's other tools run only when a job names them.
TEST_F(OtherSlavesRoad, TheLoadCheckAcceptsWhatTheSlavesOffered) {
    const std::vector<std::string> tesselCommands = map->GetCommands("Tessel");
    EXPECT_NE(std::find(tesselCommands.begin(), tesselCommands.end(), "Test: Fail"), tesselCommands.end());
    EXPECT_EQ(map->GetParameters("Tessel", kRotate), (std::vector<std::string>{"default", kTurnOver}));
    EXPECT_EQ(map->GetCommands("Pellkit"), std::vector<std::string>{kSave});
    EXPECT_FALSE(map->HasExtendedHandshake("Tessel"));
    EXPECT_FALSE(map->HasExtendedHandshake("Pellkit"));
    struct Row {
        BPCommand line;
        bool usable;
    };
    const Row rows[] = {
        {tessel(kRotate, kTurnOver), true},
        {tessel(kRotate, "default"), true},
        {tessel(kRotate, ""), true},
        {tessel(kRotate, "Gone"), false},
        {tessel("Staple Pages", "default"), false},
        {pellkit(kSave, kFullSave), true},
        {pellkit(kSave, "Quick save"), false},
        {pellkit(kThumbs, ""), false},
        {quillon("Fast Web View"), true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line.mSlaveName + " / " + r.line.mCommandName + " / " + r.line.mParameter);
        std::string report;
        EXPECT_EQ(BPReadJobCommands(r.line, *map, report, false), r.usable) << report;
        EXPECT_EQ(report.empty(), r.usable) << report;
    }
}

using CEffect = std::function<void(const CPdfFacts&)>;
const CEffect kRotated = [](const CPdfFacts& f) { EXPECT_EQ(f.rotations, (std::vector<int>{180, 180, 180})); };
const CEffect kLinearized = [](const CPdfFacts& f) { EXPECT_TRUE(f.linearized); };

// A job and what its results must show, by their names in Result.
struct CRoadRow {
    const char* job;
    std::vector<BPCommand> commands;
    std::map<std::string, std::vector<CEffect>> results;
    const char* file = "doc.pdf"; // a .jpg is converted and saved as "doc.jpg.pdf"
    std::vector<size_t> skipped = {}; // command lines the condition passes over
};

// IF <condition on the slave's status> ... ELSE ... END around two commands.
std::vector<BPCommand> ifElse(BPCommand test, int32_t status, BPCommand then, BPCommand otherwise) {
    BPCommand elseLine, endLine;
    elseLine.mKind = BPCommand::Else;
    endLine.mKind = BPCommand::End;
    test.mKind = BPCommand::If;
    test.mOperator1 = 0;
    test.mValue1 = status;
    then.mKind = BPCommand::CommandInIf;
    otherwise.mKind = BPCommand::CommandInElse;
    return {test, then, elseLine, otherwise, endLine};
}

TEST_F(OtherSlavesRoad, EachJobsFileComesOutInResultWithItsCommandsEffect) {
    const std::vector<CRoadRow> rows = {
        {"TesselSet", {tessel(kRotate, kTurnOver)}, {{"doc.pdf", {kRotated}}}},
        // "default": the host command's own parameters (90 degrees).
        {"TesselDefault",
         {tessel(kRotate, "default")},
         {{"doc.pdf", {[](const CPdfFacts& f) { EXPECT_EQ(f.rotations, (std::vector<int>{90, 90, 90})); }}}}},
        {"PellkitSave", {pellkit(kSave, kFullSave)}, {{"doc.pdf", {kLinearized}}}},
        {"PellkitThumbs",
         {pellkit(kThumbs, "")},
         {{"doc.pdf", {[](const CPdfFacts& f) { EXPECT_EQ(f.thumbnails, 3u); }}}}},
        // Quillon's optimized copy is its reported result; Pellkit then saves
        // the open document itself, which is a result of its own.
        {"QuillonThenPellkit",
         {quillon("Fast Web View"), pellkit(kSave, kFullSave)},
         {{"doc.pdf", {kLinearized}}, {"doc000.pdf", {kLinearized}}}},
        {"TesselThenPellkit",
         {tessel(kRotate, kTurnOver), pellkit(kSave, kFullSave)},
         {{"doc.pdf", {kRotated, kLinearized}}}},
        // A converted image is the engine's document under its saved name:
        // both slaves' checks of the active document let it through.
        {"ImageTesselPellkit",
         {tessel(kRotate, kTurnOver), pellkit(kSave, kFullSave)},
         {{"doc.jpg.pdf", {[](const CPdfFacts& f) {
              EXPECT_EQ(f.rotations, std::vector<int>{180});
              EXPECT_TRUE(f.linearized);
          }}}},
         "doc.jpg"},
        // The host command fails with 17 inside an IF: the ELSE part runs and
        // the file succeeds.
        {"IfTesselFails",
         ifElse(tessel("Test: Fail", "default"), 0, tessel(kRotate, kTurnOver), pellkit(kSave, kFullSave)),
         {{"doc.pdf", {kLinearized, [](const CPdfFacts& f) {
              EXPECT_EQ(f.rotations, (std::vector<int>{0, 0, 0}));
          }}}},
         "doc.pdf",
         {1}},
    };
    std::map<std::string, std::string> sources;
    for (const CRoadRow& r : rows) {
        addJob(r.job, r.commands).mWatchFolder.mFlags |= ZNTWatchFolder::NonPDFFiles;
        const std::string in = at(at("C:", r.job), "In");
        if (std::string(r.file).ends_with(".jpg"))
            pdftest::writeJpeg(linuxPath(at(in, r.file)), 80, 60, 3);
        else
            pdftest::writePdf(linuxPath(at(in, r.file)), pdftest::pages(3));
        sources[r.job] = readFile(at(in, r.file));
    }
    runUntilDone();
    const std::vector<std::string> log = logRows(flushedDayLog());
    for (const CRoadRow& r : rows) {
        SCOPED_TRACE(r.job);
        const std::string root = at("C:", r.job);
        EXPECT_TRUE(entries(at(root, "Error")).empty()) << ::testing::PrintToString(entries(at(root, "Error")));
        std::vector<std::string> names;
        for (const auto& [name, effects] : r.results)
            names.push_back(name);
        ASSERT_EQ(entries(at(root, "Result")), names);
        for (const auto& [name, effects] : r.results) {
            SCOPED_TRACE(name);
            const CPdfFacts f = factsOf(at(at(root, "Result"), name));
            EXPECT_TRUE(f.valid);
            for (const CEffect& effect : effects)
                effect(f);
        }
        const std::vector<std::string> processed = entries(at(root, "Processed"));
        EXPECT_NE(std::find(processed.begin(), processed.end(), r.file), processed.end())
            << ::testing::PrintToString(processed);
        EXPECT_EQ(readFile(at(at(root, "Processed"), r.file)), sources[r.job]);
        const std::vector<std::string> rowsOfJob = jobRows(log, r.job);
        ASSERT_FALSE(rowsOfJob.empty());
        EXPECT_EQ(rowsOfJob[0], "Job:  | " + std::string(r.job) + " | " + at(root, "In"));
        EXPECT_TRUE(hasRow(rowsOfJob, "File/Folder: | " + std::string(r.file)));
        std::vector<std::string> ran;
        for (size_t i = 0; i < r.commands.size(); ++i) {
            const int32_t kind = r.commands[i].mKind;
            if (kind != BPCommand::Else && kind != BPCommand::End &&
                std::find(r.skipped.begin(), r.skipped.end(), i) == r.skipped.end())
                ran.push_back(actionRow(r.commands[i]));
        }
        EXPECT_EQ(actionRows(rowsOfJob), ran);
        EXPECT_TRUE(hasRow(rowsOfJob, "Moved to: | " + at(root, "Processed")));
        EXPECT_TRUE(hasRow(rowsOfJob, "Success"));
    }
    EXPECT_TRUE(hostpdf::avAppDocs().empty()) << "every document was closed";
}

// A command the slave refuses while it runs; the job loaded and was sent.
struct CRefusalRow {
    const char* job;
    BPCommand command;
    int32_t status;
    std::string message; // the slave's own text
};

TEST_F(OtherSlavesRoad, ACommandTheSlaveRefusesEndsTheFileInErrorWithTheSlavesMessage) {
    const std::vector<CRefusalRow> rows = {
        // A set deleted after the enquiry listed it.
        {"TesselGoneSet", tessel(kRotate, "Gone"), BPerrUnknownCommand,
         "HandleCommand: Command 'Rotate Pages->Gone' not found"},
        {"TesselUnknown", tessel("Staple Pages", "default"), BPerrUnknownCommand,
         "HandleCommand: Command 'Staple Pages->default' not found"},
        // The host's command itself fails.
        {"TesselHostFails", tessel("Test: Fail", "default"), BPerrCommandFailed, "Command execute error"},
        {"PellkitParameter", pellkit(kSave, "Quick save"), BPerrUnknownCommand, "No command matches the job"},
        {"PellkitUnknown", pellkit("Shred Document", ""), BPerrUnknownCommand, "No command matches the job"},
    };
    for (const CRefusalRow& r : rows) {
        addJob(r.job, {r.command});
        pdftest::writePdf(linuxPath(at(at(at("C:", r.job), "In"), "doc.pdf")), pdftest::pages(2));
    }
    runUntilDone();
    const std::vector<std::string> log = logRows(flushedDayLog());
    for (const CRefusalRow& r : rows) {
        SCOPED_TRACE(r.job);
        const std::string root = at("C:", r.job);
        ASSERT_EQ(entries(at(root, "Error")), (std::vector<std::string>{"doc.err.html", "doc.pdf"}));
        EXPECT_TRUE(entries(at(root, "Result")).empty()) << ::testing::PrintToString(entries(at(root, "Result")));
        EXPECT_TRUE(entries(at(root, "Processed")).empty());
        const std::string errorRow = "Error | (error " + std::to_string(r.status) + ") | " + r.message +
                                     " | doc.pdf (Job: " + r.job + ")";
        EXPECT_TRUE(hasRow(log, errorRow)) << errorRow;
        EXPECT_TRUE(hasRow(log, "Moved to: | " + at(root, "Error")));
        // The report is the file's own part of the log, complete.
        const std::vector<std::string> report = logRows(readFile(at(at(root, "Error"), "doc.err.html")));
        EXPECT_TRUE(hasRow(report, errorRow));
        EXPECT_TRUE(hasRow(report, "File/Folder: | doc.pdf"));
        EXPECT_NE(readFile(at(at(root, "Error"), "doc.err.html")).find("</HTML>"), std::string::npos);
    }
    // Tessel logs what it refused in its own log too.
    const std::string tesselLog = pdftest::readFile(moduleFolder() + "/Tessel/Tessel.log");
    EXPECT_NE(tesselLog.find("HandleCommand: Command 'Rotate Pages->Gone' not found"), std::string::npos);
    EXPECT_NE(tesselLog.find("HandleCommand: Command execute error"), std::string::npos);
    EXPECT_TRUE(hostpdf::avAppDocs().empty()) << "every document was closed";
}

} // namespace
