// hoststand with Quillon.api and a router module: a real PDF is optimized
// with a preset through the batch protocol, from registration to the report.
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "groups_pdf.h"
#include "pdf_factory.h"
#include "program_run.h"
#include "sandbox.h"

namespace {

// Drives the host program with real PDFs and checks what is left on disk as well as what was
// printed. The two job tests go through runHost, which gathers the output streams and the
// user-interface log into one CRun; field and onDriveC then turn the Windows path reported in that
// log into the Linux path of the produced file, which QPDF opens. The script test builds its own
// command line without the router module and runs two scripts in turn on one file, the second
// starting from what the first left.
struct CRun {
    int status = -1;
    std::string out, err, ui;
};

CRun runHost(const std::string& dir, std::vector<std::string> args, const std::string& cwd = {}) {
    std::vector<std::string> all = {HOSTSTAND,          "--system-drive", dir + "/c", "--plugin", QUILLON_MODULE,
                                    "--plugin",         ROUTER_MODULE,    "--ui-log", dir + "/ui.txt"};
    all.insert(all.end(), args.begin(), args.end());
    const testsupport::ProgramRun run = testsupport::runProgram(all, dir + "/stdout.txt", dir + "/stderr.txt", cwd);
    CRun r;
    r.status = run.status;
    r.out = run.out;
    r.err = run.err;
    r.ui = testsupport::readTextFile(dir + "/ui.txt");
    return r;
}

// The value after "key=" up to the next blank (or the closing quote for file=).
std::string field(const std::string& text, const std::string& key, char end = ' ') {
    // The first match anywhere counts, even inside a longer key, so callers pass text that already
    // starts at the line they mean.
    const size_t at = text.find(key + "=");
    if (at == std::string::npos)
        return {};
    // Skips the key and its equals sign: with the key "file" found at 7, the value starts at 7 + 4
    // + 1 = 12.
    const size_t from = at + key.size() + 1;
    // If the closing character is missing, find gives npos and substr takes all the rest of the
    // text.
    return text.substr(from, text.find(end, from) - from);
}

// A path on the stand-in's drive C: in the run's system-drive folder.
std::string onDriveC(const std::string& dir, std::string windowsPath) {
    // Only a path that starts with a capital C, a colon and a backslash is mapped; anything else,
    // such as the empty result of field, gives an empty string.
    if (windowsPath.rfind("C:\\", 0) != 0)
        return {};
    // Dropping three characters removes the drive prefix, so C:\Temp\a.pdf with dir /r becomes
    // /r/c/Temp/a.pdf once the loop has turned the backslashes.
    std::string linux = dir + "/c/" + windowsPath.substr(3);
    for (char& c : linux)
        if (c == '\\')
            c = '/';
    return linux;
}

TEST(QuillonEndToEnd, OptimizesAFileWithAPresetThroughTheBatchProtocol) {
    const std::string dir = testsupport::freshDir("e2e");
    const std::string source = dir + "/Quarterly Report.pdf";
    pdftest::writePdf(source, pdftest::pages(4));
    const std::string before = pdftest::readFile(source);

    const CRun run = runHost(dir, {"--open", source, "--ticks", "300", "--quit"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Quillon_PlugIn loaded"), std::string::npos) << run.out;
    EXPECT_NE(run.ui.find("E2E registered status=0 handshake=101 commands=2"), std::string::npos) << run.ui;
    EXPECT_NE(run.ui.find("E2E execute status=0"), std::string::npos) << run.ui;
    const size_t done = run.ui.find("E2E job done status=0 message=Success file=");
    ASSERT_NE(done, std::string::npos) << run.ui;

    // The file name has a blank in it, so the quote must end the value; cutting the log at done
    // keeps an earlier file= from being taken.
    const std::string produced = onDriveC(dir, field(run.ui.substr(done), "file", '"'));
    ASSERT_TRUE(pdftest::fileExists(produced)) << produced;
    EXPECT_NE(produced.find("/Quillon Plug-In/Temp/Quarterly Report.pdf"), std::string::npos) << produced;
    QPDF out;
    out.processFile(produced.c_str());
    EXPECT_TRUE(out.isLinearized()) << "the preset Fast Web View linearizes";
    EXPECT_EQ(out.getAllPages().size(), 4u);
    EXPECT_EQ(pdftest::readFile(source), before) << "the source file is left as it was";

    // Quillon's own log names the document it processed.
    const std::string log =
        testsupport::readTextFile(produced.substr(0, produced.find("/Temp/")) + "/Logfiles/Quillon.log");
    EXPECT_NE(log.find("Document to process: "), std::string::npos) << log;
    EXPECT_NE(log.find("Quarterly Report.pdf"), std::string::npos);
}

// A relative path, as a user types it, is taken against the folder hoststand
// runs in: the plug-in's file-system open of the document's path finds it.
TEST(QuillonEndToEnd, ARelativeOpenPathIsTakenAgainstTheProgramsFolder) {
    const std::string dir = testsupport::freshDir("e2e-relative");
    std::filesystem::create_directories(dir + "/in");
    pdftest::writePdf(dir + "/in/report.pdf", pdftest::pages(2));
    // Only the bare name is passed to --open; the last argument makes the in folder the program's
    // working directory.
    const CRun run = runHost(dir, {"--open", "report.pdf", "--ticks", "300", "--quit"}, dir + "/in");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("asfile"), std::string::npos) << run.err;
    const size_t done = run.ui.find("E2E job done status=0 message=Success file=");
    ASSERT_NE(done, std::string::npos) << run.ui;
    const std::string produced = onDriveC(dir, field(run.ui.substr(done), "file", '"'));
    ASSERT_TRUE(pdftest::fileExists(produced)) << produced;
    QPDF out;
    out.processFile(produced.c_str());
    EXPECT_EQ(out.getAllPages().size(), 2u);
}

TEST(QuillonEndToEnd, AScriptSetsTheBlendingColourSpaceOfTheOpenFile) {
    const std::string dir = testsupport::freshDir("e2e");
    const std::string source = dir + "/Poster.pdf";
    qlntest::CGroupsSpec spec;
    spec.pages = 3;
    spec.softMaskImage = true;
    qlntest::writeGroupsPdf(source, spec);
    auto script = [&](const std::string& name, const std::string& text) {
        pdftest::writeFile(dir + "/" + name, text);
        return dir + "/" + name;
    };
    // The list ends in --script, so the file name that runScript adds becomes its value; runScript
    // works on a copy, which keeps the first script out of the second run.
    const std::vector<std::string> base = {HOSTSTAND, "--system-drive", dir + "/c", "--plugin", QUILLON_MODULE,
                                           "--open", source, "--script"};
    auto runScript = [&](const std::string& file) {
        std::vector<std::string> args = base;
        args.push_back(file);
        return testsupport::runProgram(args, dir + "/stdout.txt", dir + "/stderr.txt");
    };

    const testsupport::ProgramRun blend = runScript(script(
        "blend.js", "Quillon.setBlendColorSpace(host.activeDocument, 'sRGB (built-in)');\n"
                    "host.print(Quillon.getLastErrorMessage());\n"));
    ASSERT_EQ(blend.status, 0) << blend.out << blend.err;
    // The newlines on both sides demand a line of its own, so null inside other output does not
    // count.
    EXPECT_NE(blend.out.find("\nnull\n"), std::string::npos) << blend.out;
    const qlntest::CGroupsReport r = qlntest::readGroups(source);
    ASSERT_EQ(r.pages.size(), 3u);
    EXPECT_EQ(r.iccBasedArrays, 1);
    EXPECT_EQ(r.iccN, 3);
    EXPECT_EQ(r.iccAlternate, "/DeviceRGB");
    for (const qlntest::CPageGroup& g : r.pages) {
        EXPECT_EQ(g.s, "/Transparency");
        // Without this, three groups that all report 0 would satisfy the equality check below.
        EXPECT_NE(g.csObject, 0);
        EXPECT_EQ(g.csObject, r.pages[0].csObject) << "one shared colour space";
    }
    EXPECT_EQ(qlntest::qpdfCheck(source), 0);

    // Taken after the first script has changed the file, so the comparison below is with that
    // state and not with the PDF first written.
    const std::string after = pdftest::readFile(source);
    const testsupport::ProgramRun refused = runScript(
        script("unlisted.js", "Quillon.setBlendColorSpace(host.activeDocument, 'No such profile');\n"));
    EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("OperationError (kind 14)"), std::string::npos) << refused.err;
    EXPECT_EQ(pdftest::readFile(source), after) << "the file is left as it was";
}

} // namespace
