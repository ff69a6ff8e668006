// The program hoststand opening documents and running scripts on them.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include "pdf_factory.h"
#include "sandbox.h"

extern char** environ;

namespace {

struct HostRun {
    int status = -1;
    std::string out, err;
};

HostRun runHost(const std::string& dir, std::vector<std::string> args) {
    std::vector<std::string> all = {HOSTSTAND, "--plugins", dir + "/plugins", "--system-drive", dir + "/c"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string outFile = dir + "/stdout.txt", errFile = dir + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    HostRun r;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int st = 0;
        waitpid(pid, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = pdftest::readFile(outFile);
    r.err = pdftest::readFile(errFile);
    return r;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::freshDir("program");
        ASSERT_EQ(::mkdir((dir + "/plugins").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((dir + "/c").c_str(), 0755), 0);
    }
    std::string dir;
};

TEST_F(ProgramTest, OpensADocumentAndRunsAScriptOnIt) {
    pdftest::writePdf(dir + "/in.pdf", pdftest::pages(3));
    pdftest::writeFile(dir + "/run.js",
                       "var d = host.activeDocument;\n"
                       "host.print(d.title + ' ' + d.pageCount);\n"
                       "d.saveAs('" + dir + "/out.pdf');\n"
                       "host.print(host.documents.length);\n");
    HostRun r = runHost(dir, {"--open", dir + "/in.pdf", "--script", dir + "/run.js"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "in.pdf 3\n1\n");
    QPDF q;
    q.processFile((dir + "/out.pdf").c_str());
    EXPECT_EQ(q.getAllPages().size(), 3u);
}

TEST_F(ProgramTest, FailedActionsEndWithStatusTwo) {
    HostRun script = runHost(dir, {"--eval", "host.openDocument('" + dir + "/missing.pdf')"});
    EXPECT_EQ(script.status, 2);
    EXPECT_NE(script.err.find("OperationError (kind 14): openDocument: host error 20"), std::string::npos) << script.err;

    HostRun open = runHost(dir, {"--open", dir + "/missing.pdf"});
    EXPECT_EQ(open.status, 2);
    EXPECT_NE(open.err.find("The file could not be found."), std::string::npos) << open.err;

    HostRun fine = runHost(dir, {"--eval", "host.print(1 + 1)"});
    EXPECT_EQ(fine.status, 0);
    EXPECT_EQ(fine.out, "2\n");
}

} // namespace
