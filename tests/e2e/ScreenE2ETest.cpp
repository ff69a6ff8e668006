// hoststand --display on the demo's job: the presenter shows the stand-in's
// windows on the display. Without a display the cases skip.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "job_files.h"
#include "pdf_factory.h"
#include "plugin_copies.h"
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
        fs::create_directories(plugins + "/Ferrow/Preferences");
        for (const char* module : {"Ferrow.api", "Quillon.api"})
            testsupport::copyPlugin(PLUGIN_DIR, plugins, module);
        if (!jobFile.empty())
            fs::copy_file(jobFile, plugins + "/Ferrow/Preferences/JDemo");
        hot = dir + "/c/Hot";
        testsupport::makeHotFolderTree(hot);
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

extern "C" char** environ;

namespace {

// The person's own screen: a private Xvfb (through xvfb-run) with openbox,
// so that no other test's windows take the pointer or the keys. The outer
// case runs this program again there with SCREEN_PERSON set.
const char* kInner = "SCREEN_PERSON";

bool executable(const char* path) { return ::access(path, X_OK) == 0; }

// xdotool's output, or empty when it fails (no such window yet).
std::string xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string dir = testsupport::sandboxDir();
    const auto r = testsupport::runProgram(argv, dir + "/xdo.out", dir + "/xdo.err");
    return r.status == 0 ? r.out : std::string();
}

// Waits (bounded) for a visible window of that exact title: its id.
std::string waitWindow(const std::string& title, pid_t host) {
    for (int i = 0; i < 1800; ++i) {
        std::string id = xdo({"search", "--onlyvisible", "--name", "^" + title + "$"});
        if (!id.empty())
            return id.substr(0, id.find('\n'));
        int st = 0;
        if (::waitpid(host, &st, WNOHANG) == host)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

// Waits (bounded) until no visible window has that title.
bool waitGone(const std::string& title) {
    for (int i = 0; i < 1800; ++i) {
        if (xdo({"search", "--onlyvisible", "--name", "^" + title + "$"}).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// A click on a template's point (dialog units) of a dialog on screen: the
// window's client size over the template's size gives the toolkit's units.
struct Dialog {
    std::string id;
    int unitsW, unitsH;
    void click(int x, int y) const {
        const std::string g = xdo({"getwindowgeometry", "--shell", id});
        auto field = [&](const char* name) {
            const size_t at = g.find(std::string(name) + "=");
            return at == std::string::npos ? 0 : std::atoi(g.c_str() + at + std::strlen(name) + 1);
        };
        const int px = x * field("WIDTH") / unitsW, py = y * field("HEIGHT") / unitsH;
        xdo({"mousemove", "--window", id, std::to_string(px), std::to_string(py), "click", "1"});
    }
};

std::string slurp(const std::string& path) { return testsupport::readTextFile(path); }

// Waits (bounded) until the file holds the text.
bool waitText(const std::string& path, const std::string& text) {
    for (int i = 0; i < 3000 && slurp(path).find(text) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return slurp(path).find(text) != std::string::npos;
}

// Waits (bounded) until the file exists.
bool waitFile(const std::string& path) {
    for (int i = 0; i < 3000 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return fs::exists(path);
}

// A PDF put into the in folder whole, as a person's copy arrives (written
// beside it, then renamed in).
void drop(const DemoFolders& d, const std::string& name, int pages) {
    const std::string aside = d.dir + "/" + name;
    pdftest::writePdf(aside, pdftest::pages(pages));
    fs::rename(aside, d.hot + "/In/" + name);
}

} // namespace

TEST(ScreenPerson, APersonSetsUpStartsWatchesAndStopsAJobWithPointerAndKeysAlone) {
    if (std::getenv(kInner))
        GTEST_SKIP() << "the inner run is the case below";
    if (!executable("/usr/bin/xvfb-run") || !executable("/usr/bin/xdotool"))
        GTEST_SKIP() << "needs xvfb-run and xdotool (scripts/setup)";
    std::vector<std::string> kept;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "GTEST_", 6) != 0)
            kept.push_back(*e);
    kept.push_back(std::string(kInner) + "=1");
    std::vector<char*> env;
    for (auto& e : kept)
        env.push_back(e.data());
    env.push_back(nullptr);
    const std::string dir = testsupport::freshDir("person");
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const pid_t pid = testsupport::spawnProgram(
        {"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", self,
         "--gtest_filter=ScreenPerson.AtThePersonsOwnScreen"},
        dir + "/out.txt", dir + "/err.txt", env.data());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(testsupport::waitProgram(pid), 0) << slurp(dir + "/out.txt") << slurp(dir + "/err.txt");
    EXPECT_NE(slurp(dir + "/out.txt").find("[  PASSED  ] 1 test"), std::string::npos) << slurp(dir + "/out.txt");
}

TEST(ScreenPerson, AtThePersonsOwnScreen) {
    if (!std::getenv(kInner))
        GTEST_SKIP() << "runs inside the case above, on a screen of its own";
    pid_t wm = -1;
    if (executable("/usr/bin/openbox"))
        wm = testsupport::spawnProgram({"/usr/bin/openbox"}, testsupport::sandboxDir() + "/wm.out",
                                       testsupport::sandboxDir() + "/wm.err");
    const DemoFolders d("");
    const std::string out = d.dir + "/stdout.txt";
    const pid_t host = testsupport::spawnProgram(d.args({"--progress", "--timeout", "600", "--keep-running"}), out,
                                                 d.dir + "/stderr.txt");
    ASSERT_GT(host, 0);
    struct End {
        pid_t host, wm;
        ~End() {
            for (pid_t p : {host, wm})
                if (p > 0) {
                    ::kill(p, SIGKILL);
                    ::waitpid(p, nullptr, 0);
                }
        }
    } end{host, wm};
    auto fail = [&] { return slurp(out) + slurp(d.dir + "/stderr.txt"); };

    // Ferrow's item in the Plug-ins menu (the fifth), by the keyboard's way into the menu bar.
    const std::string frame = waitWindow("Host", host);
    ASSERT_FALSE(frame.empty()) << fail();
    xdo({"mousemove", "--window", frame, "300", "300", "click", "1"});
    xdo({"key", "F10"});
    xdo({"key", "Right", "Right", "Right", "Right", "Down", "Return"});
    const Dialog jobs{waitWindow("Ferrow jobs", host), 270, 172};
    ASSERT_FALSE(jobs.id.empty()) << "the job list did not open from the menu: " << fail();
    jobs.click(220, 27); // New...
    const Dialog job{waitWindow("Job", host), 360, 236};
    ASSERT_FALSE(job.id.empty()) << fail();
    job.click(170, 14); // the name
    xdo({"type", "--delay", "30", "Demo"});
    job.click(65, 205); // Folders and options...
    const Dialog folders{waitWindow("Folders and options of the job", host), 330, 200};
    ASSERT_FALSE(folders.id.empty()) << fail();
    folders.click(294, 15); // Browse... of the in folder
    const Dialog question{waitWindow("Ferrow", host), 240, 90};
    ASSERT_FALSE(question.id.empty()) << fail();
    question.click(91, 75); // Standard set-up
    // The folder browser: the folder to hold the four, typed, then Enter.
    ASSERT_FALSE(waitWindow("Choose the folder that is to hold the four folders:", host).empty()) << fail();
    xdo({"type", "--delay", "30", d.hot + "/"});
    xdo({"key", "Return"});
    ASSERT_TRUE(waitGone("Choose the folder that is to hold the four folders:"));
    folders.click(55, 183); // More options...
    const Dialog more{waitWindow("More options", host), 300, 214};
    ASSERT_FALSE(more.id.empty()) << fail();
    more.click(15, 15);   // Remember files that were checked before: off
    more.click(209, 201); // OK
    ASSERT_TRUE(waitGone("More options"));
    folders.click(239, 183); // OK
    ASSERT_TRUE(waitGone("Folders and options of the job"));
    job.click(315, 47); // Add...
    const Dialog line{waitWindow("New line", host), 160, 126};
    ASSERT_FALSE(line.id.empty()) << fail();
    line.click(80, 15); // Plug-in command
    const Dialog choose{waitWindow("Choose a command", host), 282, 86};
    ASSERT_FALSE(choose.id.empty()) << fail();
    // Each drop-down list opened by the pointer, its line chosen by the keys.
    choose.click(172, 15); // Plug-in: Quillon
    xdo({"key", "--delay", "150", "Home", "Return"});
    choose.click(172, 33); // Command: the optimizer
    xdo({"key", "--delay", "150", "Home", "Return"});
    choose.click(172, 51); // Parameter: "Fast Web View", the third
    xdo({"key", "--delay", "150", "Home", "Down", "Down", "Return"});
    choose.click(191, 73); // OK
    ASSERT_TRUE(waitGone("Choose a command"));
    job.click(269, 223); // OK
    ASSERT_TRUE(waitGone("Job"));
    jobs.click(112, 159); // Start
    const Dialog state{waitWindow("Ferrow - Processing", host), 280, 94};
    ASSERT_FALSE(state.id.empty()) << "no state window after Start: " << fail();
    EXPECT_EQ(slurp(d.plugins + "/Ferrow/Preferences/JDemo"), slurp(std::string(DEMO_DATA_DIR) + "/JDemo"))
        << "the job made on screen is the demo's job";

    // A PDF dropped into In comes out optimized in Result.
    drop(d, "By Hand.pdf", 3);
    ASSERT_TRUE(waitText(out, "hoststand: By Hand.pdf (job Demo): done, moved to C:\\Hot\\Processed")) << fail();
    EXPECT_TRUE(fs::exists(d.hot + "/Result/By Hand.pdf"));

    // The state window's Stop while a long file is in its command stops
    // it: the file goes to Error beside its report, the window goes.
    drop(d, "Long.pdf", 4000);
    ASSERT_TRUE(waitText(out, "hoststand: taken C:\\Hot\\In\\Long.pdf")) << fail();
    state.click(247, 79); // Stop
    ASSERT_TRUE(waitFile(d.hot + "/Error/Long.err.html")) << fail();
    EXPECT_TRUE(waitFile(d.hot + "/Error/Long.pdf"));
    EXPECT_NE(slurp(d.hot + "/Error/Long.err.html").find("Stopped"), std::string::npos)
        << "its report says it was stopped";
    EXPECT_FALSE(fs::exists(d.hot + "/Result/Long.pdf"));
    EXPECT_TRUE(waitGone("Ferrow - Processing")) << "the engine stopped and ended its state window";
    ::kill(host, SIGTERM);
    EXPECT_EQ(testsupport::waitProgram(host), 0) << fail();
    end.host = -1;
    EXPECT_NE(slurp(d.dir + "/ui.txt").find("(person)"), std::string::npos) << slurp(d.dir + "/ui.txt");
}
