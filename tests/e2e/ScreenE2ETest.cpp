// hoststand --display on the demo's job: the presenter shows the stand-in's
// windows on the display. Without a display the cases skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdf_factory.h"
#include "program_run.h"
#include "sandbox.h"

namespace fs = std::filesystem;

namespace {

// The demo's folders: Ferrow and Quillon copied with their files, the hot
// folder below the drive C:, the job file when one is given.
struct DemoFolders {
    std::string dir, plugins, hot;
    explicit DemoFolders(const std::string& jobFile) {
        dir = testsupport::freshDir("e2e-screen");
        plugins = dir + "/plug_ins";
        const std::string built = PLUGIN_DIR;
        fs::create_directories(plugins + "/Ferrow/Preferences");
        fs::create_directories(plugins + "/Quillon");
        for (const char* f : {"Ferrow.api", "Quillon.api", "Quillon/Quillon.xml", "Ferrow/Ferrow_en.dll",
                              "Ferrow/Ferrow_de.dll", "Ferrow/Ferrow_fr.dll", "Ferrow/Ferrow_sp.dll"})
            fs::copy_file(built + "/" + f, plugins + "/" + f);
        if (!jobFile.empty())
            fs::copy_file(jobFile, plugins + "/Ferrow/Preferences/JDemo");
        hot = dir + "/c/Hot";
        for (const char* sub : {"In", "Result", "Processed", "Error"})
            fs::create_directories(hot + "/" + sub);
    }
    std::vector<std::string> args(const std::vector<std::string>& more) const {
        std::vector<std::string> a = {HOSTSTAND, "--plugins", plugins, "--system-drive", dir + "/c",
                                      "--ui-log", dir + "/ui.txt", "--display"};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
};

} // namespace

// With the presenter on, the answers file's steps answer first and the job
// runs as it does headless: the screen only shows what happens.
TEST(ScreenEndToEnd, WithTheDisplayOnTheAnswersFilesStepsStillAnswerFirst) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    const DemoFolders d(std::string(DEMO_DATA_DIR) + "/JDemo");
    pdftest::writePdf(d.hot + "/In/On Screen.pdf", pdftest::pages(2));
    const auto r = testsupport::runProgram(
        d.args({"--answers", std::string(DEMO_DATA_DIR) + "/answers.txt", "--menu", "VELT:Ferrow...1",
                "--until-quiet", "1200", "--timeout", "300"}),
        d.dir + "/stdout.txt", d.dir + "/stderr.txt");
    const std::string ui = testsupport::readTextFile(d.dir + "/ui.txt");
    ASSERT_EQ(r.status, 0) << r.out << r.err << ui;
    EXPECT_NE(ui.find("[Ferrow jobs] \"Jobs:\" -> 9 (script)"), std::string::npos) << ui;
    EXPECT_EQ(ui.find("(person)"), std::string::npos) << "nothing was left for a person: " << ui;
    EXPECT_TRUE(fs::exists(d.hot + "/Result/On Screen.pdf")) << ui;
    EXPECT_TRUE(fs::exists(d.hot + "/Processed/On Screen.pdf"));
}
