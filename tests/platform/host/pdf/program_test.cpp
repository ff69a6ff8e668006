// The program hoststand opening documents and running scripts on them.
#include <unistd.h>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include "pdf_factory.h"
#include "program_run.h"
#include "sandbox.h"

namespace {

using HostRun = testsupport::ProgramRun;

// The caller's arguments follow the fixed options. The system drive is dir/c, which SetUp has to
// create first, and output is captured in two files inside dir whose names are the same for each
// run.
HostRun runHost(const std::string& dir, std::vector<std::string> args) {
    std::vector<std::string> all = {HOSTSTAND, "--no-plugins", "--system-drive", dir + "/c"};
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::runProgram(all, dir + "/stdout.txt", dir + "/stderr.txt");
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::freshDir("program");
        ASSERT_EQ(::mkdir((dir + "/c").c_str(), 0755), 0);
    }
    std::string dir;
};

// The second printed line is 1 because saveAs keeps the same document open under its new path
// instead of adding another. The saved copy is then read with qpdf directly, so the page count
// doesn't depend on the host's own reader.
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

// A script error and a file that fails to open both end with status 2, though they report it with
// different texts. The last run shows that an ordinary script in the same folder ends with 0.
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
