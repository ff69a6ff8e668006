// The host commands of DoCommand on documents made by the test.
#include "ZntAppFixture.h"

#include "documents.h"
#include "paths.h"
#include "pdf_factory.h"
#include "sandbox.h"

namespace zntapp {
namespace {

class Commands : public AppTest {
protected:
    // A PDF in the sandbox; answers its Windows path.
    std::string pdf(const std::string& name, bool damaged = false) {
        // The folder is made at the first call and kept, so all documents of one test lie side by
        // side.
        if (dir.empty())
            dir = testsupport::freshDir("docs");
        const std::string path = dir + "/" + name;
        if (damaged)
            pdftest::writeHopelessPdf(path);
        else
            pdftest::writePdf(path, pdftest::pages(1));
        return hostpdf::toWindowsPath(path);
    }
    std::string dir;
};

TEST_F(Commands, OpenFileOpensAViewOrLeavesNoDocumentBehind) {
    start();
    // Command 3 is asked before a document is open and again at the end with one open; only the
    // second may answer true.
    EXPECT_FALSE(api().doCommand(3, nullptr));
    EXPECT_FALSE(api().openFile(pdf("bad.pdf", true).c_str()));
    EXPECT_EQ(AVAppGetNumDocs(), 0);
    // A failed open must also release the document underneath, not merely show no view.
    EXPECT_TRUE(hostpdf::pdDocList().empty());
    EXPECT_TRUE(api().openFile(pdf("good.pdf").c_str()));
    EXPECT_EQ(AVAppGetNumDocs(), 1);
    EXPECT_TRUE(api().doCommand(3, nullptr));
}

TEST_F(Commands, OpenFileTakesTheViewEntryOfTheHostAndBuild) {
    struct Row {
        const char* build;
        const char* acroView;
        const char* used;
        const char* unused;
    };
    // The entry depends on both host and build. ZntApp uses 486 on the default host and 45 when
    // the table version is set to 0x50000, while ZntPell uses 45 on the default host too.
    const Row rows[] = {{"ZntApp", "", "AcroView 486 ", "AcroView 45 "},
                        {"ZntApp", "0x50000", "AcroView 45 ", "AcroView 486 "},
                        {"ZntPell", "", "AcroView 45 ", "AcroView 486 "}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.build) + " " + r.acroView);
        host::Settings s;
        if (*r.acroView) {
            ASSERT_TRUE(s.set("host.hft.AcroView", r.acroView));
        }
        start(s, {r.build});
        ASSERT_TRUE(api(r.build).openFile(pdf(std::string(r.build) + ".pdf").c_str()));
        // The space at the end closes the entry number, so 45 is not taken for the start of a
        // longer one.
        EXPECT_EQ(journalCount(r.used), 1u);
        EXPECT_EQ(journalCount(r.unused), 0u);
        // Called by hand so that the next row starts with a new host. gtest calls it once more
        // after the test, so it has to stand being run twice.
        TearDown();
    }
}

TEST_F(Commands, QuitExecutesTheHostsQuitItemWhenThereIsOne) {
    start();
    EXPECT_TRUE(api().doCommand(4, nullptr));
    EXPECT_TRUE(h->quitRequested());
    TearDown();
    host::Settings s;
    // Takes the Quit item away from the host; command 4 then has nothing to execute and must
    // answer false.
    s.values["host.no-item"] = "Quit";
    start(s);
    EXPECT_FALSE(api().doCommand(4, nullptr));
    EXPECT_FALSE(h->quitRequested());
}

TEST_F(Commands, SaveAndCloseKeepsTheViewWhenTheSaveRaises) {
    start();
    // Without an active document there is nothing to save, so the answer is false.
    EXPECT_FALSE(api().doCommand(5, nullptr));
    ASSERT_TRUE(api().openFile(pdf("one.pdf").c_str()));
    // The fault hits one save only. The first command 5 fails and keeps the view, and the same
    // command then succeeds and closes it.
    hostpdf::injectFault(hostpdf::FaultOp::Save, 40);
    EXPECT_FALSE(api().doCommand(5, nullptr));
    EXPECT_EQ(AVAppGetNumDocs(), 1);
    EXPECT_TRUE(api().doCommand(5, nullptr));
    EXPECT_EQ(AVAppGetNumDocs(), 0);
}

TEST_F(Commands, NeedsSaveAndCloseNoSaveOnTheActiveDocument) {
    start();
    // Starts as true, so the check below can tell an untouched flag from one that was set to
    // false.
    bool flag = true;
    EXPECT_FALSE(api().doCommand(8, &flag));
    EXPECT_TRUE(flag) << "unchanged without a document";
    EXPECT_FALSE(api().doCommand(9, nullptr));

    ASSERT_TRUE(api().openFile(pdf("one.pdf").c_str()));
    EXPECT_TRUE(api().doCommand(8, &flag));
    EXPECT_FALSE(flag);
    // Changes the document's state without editing it, so command 8 must now report true where it
    // reported false just before.
    PDDocSetFlags(AVDocGetPDDoc(AVAppGetActiveDoc()), 0x1);
    EXPECT_TRUE(api().doCommand(8, &flag));
    EXPECT_TRUE(flag);

    // The close fails once: command 9 answers false and the view stays, and the repeat closes it.
    hostpdf::injectFault(hostpdf::FaultOp::Close, 1);
    EXPECT_FALSE(api().doCommand(9, nullptr));
    EXPECT_EQ(AVAppGetNumDocs(), 1);
    EXPECT_TRUE(api().doCommand(9, nullptr));
    EXPECT_EQ(AVAppGetNumDocs(), 0);
    EXPECT_TRUE(hostpdf::pdDocList().empty()) << "the document opened by command 0 is closed too";
}

TEST_F(Commands, AnyDocMarkedLooksAtEveryView) {
    start();
    bool marked = true;
    EXPECT_TRUE(api().doCommand(10, &marked));
    EXPECT_FALSE(marked);
    ASSERT_TRUE(api().openFile(pdf("one.pdf").c_str()));
    ASSERT_TRUE(api().openFile(pdf("two.pdf").c_str()));
    EXPECT_TRUE(api().doCommand(10, &marked));
    EXPECT_FALSE(marked);
    // Only the last view is marked while the other stays unmarked, so one marked view among
    // several must be enough.
    hostpdf::avDocSetExternal(hostpdf::avAppDocs().back(), true);
    EXPECT_TRUE(api().doCommand(10, &marked));
    EXPECT_TRUE(marked);
}

TEST_F(Commands, UnhandledCommandsAreReportedWithTheirNumber) {
    start();
    // Command 1 answers false without any message, unlike command 7 below.
    EXPECT_FALSE(api().doCommand(1, nullptr));
    EXPECT_TRUE(winsi::ui::records().empty());
    // The expected text stops after the number, so only this part of the message is fixed.
    winsi::ui::expectMessageBox(IDOK, "\"Unhandled Command\" (7");
    EXPECT_FALSE(api().doCommand(7, nullptr));
    EXPECT_EQ(winsi::ui::records().size(), 1u);
}

} // namespace
} // namespace zntapp
