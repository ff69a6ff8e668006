// The other slaves through the host program: Ferrow.api, Tessel.api and
// Pellkit.api copied into the run's folder, Tessel's options file holding the
// set "Turn over" of the rotate command, and the demo's job file with its
// command list replaced by Tessel's rotate with that set, then Pellkit's
// save. Started from Ferrow's menu item with the demo's answers (Start): the
// engine's load check takes the lines, the PDF dropped into the hot folder
// comes out rotated and saved linearized in Result, the source in Processed.
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cabinets.h"
#include "job_files.h"
#include "tessel_sets.h"
#include "pdf_factory.h"
#include "plugin_copies.h"
#include "program_run.h"
#include "sandbox.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != "$WatchFolderData$")
            out.push_back(e.path().filename().string());
    return out;
}

std::string jobLog(const std::string& logFolder) {
    if (!fs::is_directory(logFolder))
        return {};
    for (const auto& e : fs::directory_iterator(logFolder))
        if (e.path().filename().string().rfind("Ferrow Log ", 0) == 0)
            return testsupport::readTextFile(e.path().string());
    return {};
}

TEST(OtherSlavesEndToEnd, TesselsStoredSetThenPellkitsSaveThroughTheHostProgram) {
    const std::string dir = testsupport::freshDir("e2e-slaves");
    const std::string plugins = dir + "/plug_ins";
    for (const char* sub : {"/Ferrow/Preferences", "/Tessel"})
        fs::create_directories(plugins + sub);
    for (const char* module : {"Ferrow.api", "Tessel.api", "Pellkit.api"})
        testsupport::copyPlugin(PLUGIN_DIR, plugins, module);
    std::ofstream(plugins + "/Tessel/BatchSequences.cfg", std::ios::binary) << ferrowtest::tesselOptionsWithTurnOver();
    // The demo's job with its command list replaced.
    const std::string job = testsupport::withCommandList(
        std::string(DEMO_DATA_DIR) + "/JDemo",
        testsupport::jobCommandLine("VELT_TesselCmd", "Tessel", "Rotate Pages", "Turn over") +
            testsupport::jobCommandLine("VELT_KestroSlave", "Pellkit", "Save Document", "Full save"));
    ASSERT_FALSE(job.empty());
    std::ofstream(plugins + "/Ferrow/Preferences/JDemo", std::ios::binary) << job;

    const std::string hot = dir + "/c/Hot";
    testsupport::makeHotFolderTree(hot);
    pdftest::writePdf(hot + "/In/Letter.pdf", pdftest::pages(2));
    const std::string source = testsupport::readTextFile(hot + "/In/Letter.pdf");

    const std::vector<std::string> args = {HOSTSTAND,         "--plugins",      plugins,
                                           "--system-drive",  dir + "/c",       "--answers",
                                           std::string(DEMO_DATA_DIR) + "/answers.txt",
                                           "--ui-log",        dir + "/ui.txt",  "--menu",
                                           "VELT:Ferrow...1", "--until-quiet",  "1200",
                                           "--timeout",       "300"};
    const testsupport::ProgramRun run = testsupport::runProgram(args, dir + "/stdout.txt", dir + "/stderr.txt");
    const std::string ui = testsupport::readTextFile(dir + "/ui.txt");
    ASSERT_EQ(run.status, 0) << run.out << run.err << ui;
    EXPECT_NE(ui.find("[Ferrow jobs] \"Jobs:\" -> 9 (script)"), std::string::npos) << ui;
    // The load check passed: no start-up report was shown.
    EXPECT_EQ(ui.find("Ferrow: the jobs cannot start"), std::string::npos) << ui;

    const std::string log = jobLog(plugins + "/Ferrow/Logfiles");
    ASSERT_EQ(entries(hot + "/Result"), std::vector<std::string>{"Letter.pdf"})
        << "Error: " << ::testing::PrintToString(entries(hot + "/Error")) << "\n"
        << ui << log;
    QPDF result;
    result.processFile((hot + "/Result/Letter.pdf").c_str());
    EXPECT_TRUE(result.isLinearized()) << "Pellkit's save linearizes";
    EXPECT_TRUE(result.getWarnings().empty());
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(result).getAllPages();
    ASSERT_EQ(pages.size(), 2u);
    for (QPDFPageObjectHelper page : pages)
        EXPECT_EQ(page.getAttribute("/Rotate", false).getIntValueAsInt(), 180) << "Tessel's set \"Turn over\"";

    EXPECT_EQ(entries(hot + "/Processed"), std::vector<std::string>{"Letter.pdf"});
    EXPECT_EQ(testsupport::readTextFile(hot + "/Processed/Letter.pdf"), source);
    EXPECT_TRUE(entries(hot + "/In").empty());
    EXPECT_TRUE(entries(hot + "/Error").empty());
    for (const char* text : {"Ferrow started", "Tessel", "Rotate Pages", "Turn over", "Pellkit", "Save Document",
                             "Full save", "Success"})
        EXPECT_NE(log.find(text), std::string::npos) << text;
}

} // namespace
