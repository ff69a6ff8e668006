// The main job of scripts/demo through the host program: Ferrow.api and
// Quillon.api copied into the run's folder, the demo's committed job file and
// answers file, the engine started from its menu item; a PDF dropped into the
// hot folder comes out optimized (linearized) in Result, the source in
// Processed, every step in the day's HTML job log.
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "job_files.h"
#include "pdf_factory.h"
#include "plugin_copies.h"
#include "program_run.h"
#include "sandbox.h"

namespace fs = std::filesystem;

namespace {

struct DemoRun {
    std::string dir, plugins, hot;
    testsupport::ProgramRun program;
    std::string ui;
    std::string hostLog;
};

// Replaces every `from` of the text by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// With `answers`, the run answers with that script instead of the demo's and
// finds no job file, unless `job` gives one: the script makes the job itself.
// `drop` puts further files into the in folder; `more` goes on the host's command line.
DemoRun runDemoJob(const std::vector<std::string>& files, const char* answers = nullptr,
                   const std::string& job = "", const char* quietTicks = "1200",
                   const std::function<void(const std::string& in)>& drop = {},
                   const std::vector<std::string>& more = {}) {
    DemoRun r;
    r.dir = testsupport::freshDir("e2e-ferrow");
    r.plugins = r.dir + "/plug_ins";
    fs::create_directories(r.plugins + "/Ferrow/Preferences");
    for (const char* module : {"Ferrow.api", "Quillon.api"})
        testsupport::copyPlugin(PLUGIN_DIR, r.plugins, module);
    std::string answersFile = std::string(DEMO_DATA_DIR) + "/answers.txt";
    if (answers) {
        answersFile = r.dir + "/answers.txt";
        std::ofstream(answersFile, std::ios::binary) << answers;
        if (!job.empty())
            std::ofstream(r.plugins + "/Ferrow/Preferences/JDemo", std::ios::binary) << job;
    } else {
        fs::copy_file(std::string(DEMO_DATA_DIR) + "/JDemo", r.plugins + "/Ferrow/Preferences/JDemo");
    }
    r.hot = r.dir + "/c/Hot";
    testsupport::makeHotFolderTree(r.hot);
    for (const std::string& name : files)
        pdftest::writePdf(r.hot + "/In/" + name, pdftest::pages(3));
    if (drop)
        drop(r.hot + "/In");

    std::vector<std::string> args = {
        HOSTSTAND,         "--plugins",     r.plugins,  "--system-drive",  r.dir + "/c",
        "--answers",       answersFile,     "--ui-log", r.dir + "/ui.txt", "--menu",
        "VELT:Ferrow...1", "--until-quiet", quietTicks, "--timeout",       "300",
        "--log",           r.dir + "/host.log"};
    args.insert(args.end(), more.begin(), more.end());
    r.program = testsupport::runProgram(args, r.dir + "/stdout.txt", r.dir + "/stderr.txt");
    r.ui = testsupport::readTextFile(r.dir + "/ui.txt");
    r.hostLog = testsupport::readTextFile(r.dir + "/host.log");
    return r;
}

// The day's job log ("Ferrow Log yyyy-MM-dd.html"); empty when there is none.
std::string jobLog(const DemoRun& r, std::string* name = nullptr) {
    const std::regex pattern(R"(Ferrow Log \d{4}-\d{2}-\d{2}\.html)");
    for (const auto& e : fs::directory_iterator(r.plugins + "/Ferrow/Logfiles"))
        if (std::regex_match(e.path().filename().string(), pattern)) {
            if (name)
                *name = e.path().filename().string();
            return testsupport::readTextFile(e.path().string());
        }
    return {};
}

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    return out;
}
// What a run left in Result and Error, and its UI record: what a test shows
// when a file is not where the job should have put it.
std::string endFolders(const DemoRun& r) {
    return "Result: " + ::testing::PrintToString(entries(r.hot + "/Result")) +
           " Error: " + ::testing::PrintToString(entries(r.hot + "/Error")) + "\n" + r.ui;
}

TEST(FerrowEndToEnd, APdfDroppedIntoTheHotFolderComesOutOptimizedWithTheJobLog) {
    const DemoRun r = runDemoJob({"Quarterly Report.pdf"});
    ASSERT_EQ(r.program.status, 0) << r.program.out << r.program.err << r.ui;
    EXPECT_NE(r.ui.find("[Ferrow jobs] \"Jobs:\" -> 9 (script)"), std::string::npos)
        << "the job list closed with Start from the answers file: " << r.ui;

    const std::string result = r.hot + "/Result/Quarterly Report.pdf";
    ASSERT_TRUE(fs::exists(result)) << endFolders(r);
    QPDF optimized;
    optimized.processFile(result.c_str());
    EXPECT_TRUE(optimized.isLinearized()) << "the preset \"Fast Web View\" linearizes";
    EXPECT_TRUE(optimized.checkLinearization());
    EXPECT_EQ(optimized.getAllPages().size(), 3u);
    EXPECT_TRUE(optimized.getWarnings().empty());

    EXPECT_TRUE(fs::exists(r.hot + "/Processed/Quarterly Report.pdf")) << "the source is kept in Processed";
    for (const std::string& left : entries(r.hot + "/In"))
        EXPECT_EQ(left, "$WatchFolderData$") << "only the hot folder's own cache stays in In";
    EXPECT_TRUE(entries(r.hot + "/Error").empty()) << ::testing::PrintToString(entries(r.hot + "/Error"));

    std::string name;
    const std::string log = jobLog(r, &name);
    ASSERT_FALSE(log.empty()) << "no day's job log in Logfiles";
    for (const char* row :
         {"Ferrow started", "Job: ", "Demo", "File/Folder:", "Quarterly Report.pdf",
          "Action: ", "Quillon: Optimize with a PDF Optimizer preset", "Fast Web View", "Success",
          "Moved to:", "C:\\Hot\\Processed", "moved to", "C:\\Hot\\Result\\Quarterly Report.pdf"})
        EXPECT_NE(log.find(row), std::string::npos) << name << " lacks \"" << row << "\"";
}

// The same job made in the job list: New, its name, the standard set-up of
// its folders below C:\Hot without the cache option, Quillon's optimizer
// with "Fast Web View", then Start. It is the demo's job file and runs as it.
TEST(FerrowEndToEnd, AJobMadeThroughNewRunsAsTheDemosPreparedJob) {
    const char* answers = "dialog 20000 click 4; click 9\n"
                          "dialog 20100 set 39 \"Demo\"; click 41; click 32; click 1\n"
                          "dialog 30300 click 5; click 24; click 1\n"
                          "dialog 30500 click 2\n"
                          "folder C:\\Hot\n"
                          "dialog 30400 uncheck 7; click 1\n"
                          "dialog 20400 click 3\n"
                          "dialog 20300 dropdown 5 0; dropdown 7 0; dropdown 9 2; click 1\n";
    const DemoRun r = runDemoJob({"Made Here.pdf"}, answers);
    ASSERT_EQ(r.program.status, 0) << r.program.out << r.program.err << r.ui;
    EXPECT_EQ(testsupport::readTextFile(r.plugins + "/Ferrow/Preferences/JDemo"),
              testsupport::readTextFile(std::string(DEMO_DATA_DIR) + "/JDemo"))
        << r.ui;
    const std::string result = r.hot + "/Result/Made Here.pdf";
    ASSERT_TRUE(fs::exists(result)) << endFolders(r);
    QPDF optimized;
    optimized.processFile(result.c_str());
    EXPECT_TRUE(optimized.isLinearized());
    EXPECT_TRUE(fs::exists(r.hot + "/Processed/Made Here.pdf"));
    EXPECT_TRUE(entries(r.hot + "/Error").empty()) << ::testing::PrintToString(entries(r.hot + "/Error"));
}

// A start that the job check refuses says why where a run without a screen
// keeps it: the start-up report's record holds its text, and the job log
// names each reason with its job.
TEST(FerrowEndToEnd, ARefusedStartNamesItsReasonsInTheUiRecordAndTheJobLog) {
    std::string job = testsupport::readTextFile(std::string(DEMO_DATA_DIR) + "/JDemo");
    job = replaced(job, "ResultFolderC:\\Hot\\Result", "ResultFolderC:\\Hot\\In");
    job = replaced(job, "\tFast Web View\t", "\tGone Preset\t");
    const DemoRun r = runDemoJob({"Waiting.pdf"}, "dialog 20000 click 9\n", job, "120");
    ASSERT_EQ(r.program.status, 0) << r.program.out << r.program.err << r.ui;
    std::string report;
    std::istringstream lines(r.ui);
    for (std::string line; std::getline(lines, line);)
        if (line.find("[Ferrow: the jobs cannot start]") != std::string::npos)
            report = line;
    ASSERT_FALSE(report.empty()) << "the start-up report was shown: " << r.ui;
    for (const char* reason : {"Job: Demo", "C:\\Hot\\In", "Gone Preset"})
        EXPECT_NE(report.find(reason), std::string::npos) << reason << " in " << report;
    EXPECT_NE(report.find("\" -> 2 (default)"), std::string::npos) << "left with Cancel: " << report;

    const std::string log = jobLog(r);
    for (const char* reason : {"Demo", "C:\\Hot\\In", "Parameter \"Gone Preset\""})
        EXPECT_NE(log.find(reason), std::string::npos) << "the job log lacks \"" << reason << "\": " << log;
    EXPECT_TRUE(fs::exists(r.hot + "/In/Waiting.pdf")) << "nothing was processed";
}

// Leaving the job list other than by Start, with the focus on its list (as
// it opens): the list's notifications of the window's going reach no dialog,
// so no internal-error alert is shown.
TEST(FerrowEndToEnd, LeavingTheJobListByEnterEscapeOrItsCloseBoxShowsNoAlert) {
    const std::string job = testsupport::readTextFile(std::string(DEMO_DATA_DIR) + "/JDemo");
    struct Row {
        const char* answers;
        const char* closed;
    } rows[] = {
        {"dialog 20000 enter\n", "-> 1 (script)"},
        {"dialog 20000 escape\n", "-> 2 (script)"},
        {"dialog 20000 close\n", "-> 2 (script)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answers);
        const DemoRun r = runDemoJob({}, row.answers, job, "60");
        ASSERT_EQ(r.program.status, 0) << r.program.out << r.program.err << r.ui;
        EXPECT_NE(r.ui.find(std::string("[Ferrow jobs] \"Jobs:\" ") + row.closed), std::string::npos) << r.ui;
        EXPECT_EQ(r.ui.find("Internal Error"), std::string::npos) << r.ui;
        EXPECT_EQ(r.ui.find("mWin"), std::string::npos) << r.ui;
    }
}

// Files that real hot folders get and the host cannot open: each fails
// into Error beside its report, and the report and the job log name the
// job, the file and the cause; none says "(error 0)". The file too large
// for the host (a sparse 10 GB file) is never copied into the working folder;
// one larger than the host's open size limit (set small through its
// setting) fails with the host's cause, which names the limit.
TEST(FerrowEndToEnd, FilesTheHostCannotOpenFailNamingTheJobTheFileAndTheCause) {
    const struct {
        const char* name;
        const char* cause;
    } cases[] = {
        {"noheader.pdf", "The file has no PDF header."},
        {"locked.pdf", "The file is protected by a password and cannot be opened"},
        {"huge.pdf", "the host opens files of at most 4294967295 bytes"},
        {"large.pdf", "its open size limit (host.open-size-limit) is 100000 bytes. The file is 300000 bytes long."},
    };
    const std::string settings = testsupport::freshDir("e2e-settings") + "/hoststand.ini";
    std::ofstream(settings, std::ios::binary) << "[host]\nopen-size-limit = 100000\n";
    const DemoRun r = runDemoJob({}, nullptr, "", "1200", [](const std::string& in) {
        pdftest::writeFile(in + "/noheader.pdf", std::string(400, 'x'));
        pdftest::PdfSpec locked;
        locked.userPassword = "secret";
        pdftest::writePdf(in + "/locked.pdf", locked);
        pdftest::writePdf(in + "/huge.pdf", pdftest::pages(1));
        fs::resize_file(in + "/huge.pdf", uintmax_t(10) << 30); // sparse
        pdftest::writePdf(in + "/large.pdf", pdftest::pages(1));
        fs::resize_file(in + "/large.pdf", 300000);
    }, {"--settings", settings});
    ASSERT_EQ(r.program.status, 0) << r.program.out << r.program.err << r.ui;
    const std::string log = jobLog(r);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.find("(error 0)"), std::string::npos) << log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string report = c.name;
        report.replace(report.size() - 4, 4, ".err.html");
        EXPECT_TRUE(fs::exists(r.hot + "/Error/" + c.name)) << ::testing::PrintToString(entries(r.hot + "/Error"));
        const std::string html = testsupport::readTextFile(r.hot + "/Error/" + report);
        ASSERT_FALSE(html.empty()) << ::testing::PrintToString(entries(r.hot + "/Error"));
        EXPECT_NE(html.find(">Demo</TD>"), std::string::npos) << html;
        EXPECT_NE(html.find(std::string(c.name) + " (Job: Demo)"), std::string::npos) << html;
        EXPECT_NE(html.find(c.cause), std::string::npos) << html;
    }
    // Failed where it lay: the host was never asked to open it (or a copy);
    // it was asked for the file without a header, and refused the large one.
    EXPECT_NE(r.hostLog.find("noheader.pdf"), std::string::npos) << r.hostLog;
    EXPECT_EQ(r.hostLog.find("huge.pdf is larger"), std::string::npos) << r.hostLog;
    EXPECT_NE(r.hostLog.find("large.pdf is larger than the open size limit"), std::string::npos) << r.hostLog;
    EXPECT_EQ(log.find("Out of memory"), std::string::npos) << log;
}

// --progress: a line as each file is taken and as it ends, where it went and
// why when it failed, then the summary; read from the job log, so a name the
// log writes with entities comes out as it is.
TEST(FerrowEndToEnd, ProgressShowsEachFileAsItIsTakenAndEndsWithASummary) {
    const DemoRun r = runDemoJob({"M\xc3\xbcller Stra\xc3\x9f"
                                  "e.pdf"},
                                 nullptr, "", "1200",
                                 [](const std::string& in) {
                                     std::ofstream(in + "/Broken.pdf", std::ios::binary) << "%PDF-1.4\nno objects\n";
                                 },
                                 {"--progress"});
    ASSERT_EQ(r.program.status, 0) << r.program.out << r.program.err << r.ui;
    const std::string& out = r.program.out;
    for (const char* line : {"hoststand: taken C:\\Hot\\In\\M\xc3\xbcller Stra\xc3\x9f"
                             "e.pdf\n",
                             "hoststand: M\xc3\xbcller Stra\xc3\x9f"
                             "e.pdf (job Demo): done, moved to C:\\Hot\\Processed\n",
                             "hoststand: taken C:\\Hot\\In\\Broken.pdf\n",
                             "hoststand: Broken.pdf (job Demo): failed, moved to C:\\Hot\\Error: ",
                             "hoststand: 2 files taken: 1 done, 1 failed, 0 unfinished\n"})
        EXPECT_NE(out.find(line), std::string::npos) << "no \"" << line << "\" in:\n" << out;
    // Each file's end comes after it was taken.
    EXPECT_LT(out.find("taken C:\\Hot\\In\\Broken.pdf"), out.find("Broken.pdf: failed"));
}

} // namespace
