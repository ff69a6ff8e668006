// Relauncher.exe as its own process: what it starts and how it ends.
#include <gtest/gtest.h>

#include <winsi/standin.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "program_run.h"
#include "sandbox.h"

namespace {

class Relauncher : public ::testing::Test {
protected:
    std::string dir, marker, host;
    void SetUp() override {
        dir = testsupport::freshDir("relaunch");
        marker = dir + "/started";
        // The host program lies in a folder with blanks.
        host = dir + "/Host Dir/host program";
        ::mkdir((dir + "/Host Dir").c_str(), 0755);
        std::ifstream src(RELAUNCH_TARGET, std::ios::binary);
        // This copies the contents but not the mode, so the copy can be executed only after the
        // chmod below.
        std::ofstream(host, std::ios::binary) << src.rdbuf();
        ::chmod(host.c_str(), 0755);
        std::string config = dir + "/config.ini";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a child process reads it.
        std::ofstream(config) << "drive.C=" << dir << "/C\nuser=tester\n";
        ::setenv("WINSTANDIN_CONFIG", config.c_str(), 1);
        ::setenv("RELAUNCH_MARKER", marker.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("WINSTANDIN_CONFIG");
        ::unsetenv("RELAUNCH_MARKER");
    }
    static std::string windowsForm(const std::string& linux) {
        // A path without a Windows form becomes "?". The narrowing below goes character by
        // character and keeps ASCII paths only.
        auto w = winsi::toWindowsPath(linux).value_or(L"?");
        return std::string(w.begin(), w.end());
    }
    testsupport::ProgramRun run(const std::vector<std::string>& args) {
        std::vector<std::string> argv{RELAUNCHER};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::runProgram(argv, dir + "/out", dir + "/err");
    }
    // Polls up to 300 times with 10 ms between, so about three seconds before it gives up.
    bool markerAppears() const {
        // The started host runs on its own; give it a moment.
        for (int i = 0; i < 300; ++i) {
            struct stat st;
            // The host creates the file empty and its lines follow, so an empty marker does not
            // count yet.
            if (::stat(marker.c_str(), &st) == 0 && st.st_size > 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool markerExists() const {
        struct stat st;
        return ::stat(marker.c_str(), &st) == 0;
    }
};

TEST_F(Relauncher, WithoutAnArgumentItEndsAtOnceAndStartsNothing) {
    auto r = run({});
    EXPECT_EQ(r.status, 0) << r.err;
    // A started host would need time to leave its marker, so its absence means something only
    // after a wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(markerExists());
}

TEST_F(Relauncher, StartsAHostWhosePathHasBlanks) {
    // As the restart service passes it: one argument, the quotes already
    // removed by the argument splitting.
    auto start = std::chrono::steady_clock::now();
    auto r = run({windowsForm(host), "ignored"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200)) << "it waits first";
    ASSERT_TRUE(markerAppears());
    std::ifstream in(marker);
    std::string argv0;
    std::getline(in, argv0);
    // The host writes one argument per line, so a path split at its blanks would leave just the
    // part up to "Host" here.
    EXPECT_EQ(argv0, windowsForm(host)) << "the host gets its own path as its only word";
    std::string more;
    EXPECT_FALSE(std::getline(in, more)) << "and no arguments";
}

TEST_F(Relauncher, RefusesWhatItCannotStartAndStartsNothing) {
    // 3 + 495 = 498 characters.
    std::string longPath = "C:\\" + std::string(495, 'x');
    struct Case {
        const char* what;
        std::string arg;
    } cases[] = {
        {"over-long argument", longPath},
        {"missing program", windowsForm(dir + "/Host Dir/gone")},
        {"relative path", "host program"},
        {"a folder", windowsForm(dir + "/Host Dir")},
        {"a path cut before its closing quote", "\"" + windowsForm(host)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = run({c.arg});
        // A process status keeps the low eight bits, so -1 arrives as 255.
        EXPECT_EQ(r.status, 255) << "exit code -1";
    }
    // No case removes the marker, so one wait after the loop covers them all.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(markerExists());
}

// The image a plug-in carries is the built program, byte for byte.
const char* const kImageParts[] = {
#include "RelauncherImage.inc"
};

TEST(RelauncherImage, HexTextIsTheProgramByteForByte) {
    std::string hex;
    for (const char* part : kImageParts)
        hex += part;
    std::ifstream in(RELAUNCHER, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Stops here on a wrong length, which keeps the indexes below inside the text.
    ASSERT_EQ(hex.size(), bytes.size() * 2);
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        // High half first, in capitals: byte 0x4D must read "4" and then "D".
        ASSERT_EQ(hex[2 * i], digits[b >> 4]) << "byte " << i;
        ASSERT_EQ(hex[2 * i + 1], digits[b & 15]) << "byte " << i;
    }
}

} // namespace
