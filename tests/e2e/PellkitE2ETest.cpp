// hoststand with Pellkit.api (copied with its language libraries into the
// run's folder) and a router module: Pellkit's save command runs on an open
// PDF through the batch protocol, the master falling back to Pellkit's forms.
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <filesystem>
#include <string>
#include <vector>

#include "pdf_factory.h"
#include "plugin_copies.h"
#include "program_run.h"
#include "sandbox.h"

namespace fs = std::filesystem;

namespace {

// Runs the host once on a fresh three-page PDF and judges the run from three sides: the exit
// status and printed text, the user-interface log, and the PDF on disk. The module and the
// document must be in place before the program starts, since its command line names both. The log
// checks follow the protocol in order, from registration through the execute call to the finished
// job.
TEST(PellkitEndToEnd, SavesTheOpenFileLinearisedThroughTheBatchProtocol) {
    const std::string dir = testsupport::freshDir("e2e-pellkit");
    fs::create_directories(dir + "/plugins");
    testsupport::copyPlugin(PELLKIT_DIR, dir + "/plugins", "Pellkit.api");
    const std::string source = dir + "/Quarterly Report.pdf";
    pdftest::writePdf(source, pdftest::pages(3));

    const std::vector<std::string> args = {HOSTSTAND,        "--system-drive", dir + "/c",      "--plugin",
                                           dir + "/plugins/Pellkit.api", "--plugin", ROUTER_MODULE, "--ui-log",
                                           dir + "/ui.txt",  "--open",         source,          "--ticks",
                                           "300",            "--quit"};
    const testsupport::ProgramRun run = testsupport::runProgram(args, dir + "/stdout.txt", dir + "/stderr.txt");
    const std::string ui = testsupport::readTextFile(dir + "/ui.txt");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Pellkit_PlugIn loaded"), std::string::npos) << run.out;
    EXPECT_NE(ui.find("E2E registered status=0 handshake=0 commands=1 presets=1"), std::string::npos) << ui;
    EXPECT_NE(ui.find("E2E execute status=0"), std::string::npos) << ui;
    EXPECT_NE(ui.find("E2E job done status=0 message=Save Document file="), std::string::npos) << ui;
    EXPECT_TRUE(fs::is_directory(dir + "/plugins/Ferrow Pellkit/temp"));
    QPDF saved;
    // The path that was opened is read back, so the save must have replaced the file in place; a
    // count of three shows that no page was lost.
    saved.processFile(source.c_str());
    EXPECT_TRUE(saved.isLinearized());
    EXPECT_EQ(saved.getAllPages().size(), 3u);
}

} // namespace
