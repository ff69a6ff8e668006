// The list of open documents kept in step with the host's views, and the
// document events raised for each change.
#include "ZntAppFixture.h"

#include "documents.h"
#include "paths.h"
#include "pdf_factory.h"
#include "sandbox.h"

namespace zntapp {
namespace {

// Set by the setup hook while the plug-in starts. The event recorder is a plain function and
// reaches the plug-in's test interface only through this pointer.
const ZntTestApi* gApi = nullptr;
std::vector<std::string> gEvents;

// A null document gives "none", which lets tests compare a missing current document like any other
// title.
std::string viewTitle(const void* document) {
    if (!document)
        return "none";
    char name[256] = {};
    gApi->documentName(document, name, sizeof name);
    return name;
}

// The parameter differs by event. For 4 it points to a document pointer, for 8 to an array of two
// of them, and for the others it is the document itself. Reading one form as another would follow
// a wrong pointer. Answering false lets further handlers run.
bool recordDocumentEvent(int32_t event, void*, void* parameter) {
    std::string line = std::to_string(event) + ":";
    if (event == 4)
        line += viewTitle(*static_cast<void**>(parameter));
    else if (event == 8)
        line += viewTitle(static_cast<void**>(parameter)[0]) + "," + viewTitle(static_cast<void**>(parameter)[1]);
    else
        line += viewTitle(parameter);
    gEvents.push_back(line);
    return false;
}

// Sets the external mark by title, so a test gets a marked view simply by naming its file
// marked.pdf.
void markNamedViews(AVDoc view, ASInt32, void*) {
    if (hostpdf::avDocTitle(view) == "marked.pdf")
        hostpdf::avDocSetExternal(view, true);
}

void hostSaved(PDDoc, ASInt32, void*) { gEvents.push_back("host saved"); }

class Documents : public AppTest {
protected:
    void SetUp() override {
        gEvents.clear();
        // Reset for each test, so the check at the end of startWithEvents proves that the setup
        // hook ran this time.
        gApi = nullptr;
        dir = testsupport::freshDir("docs");
    }
    void startWithEvents(host::Settings s = {}, const std::string& build = "ZntApp") {
        // The hook has to be set before start(), which runs it while the plug-in loads. That is
        // early enough for its notification to come before the plug-in's own.
        gSetup = [](const ZntTestApi* a) {
            gApi = a;
            // Registered before the plug-in's own: a marked view is marked when it sees it.
            AVAppRegisterNotification(AVDocDidOpenNSEL, gExtensionID, ASCallbackCreateProto(&markNamedViews), nullptr);
            for (int32_t e : {4, 5, 6, 7, 8})
                a->registerHandler(e, &recordDocumentEvent, nullptr);
            return true;
        };
        start(s, {build});
        ASSERT_NE(gApi, nullptr);
    }
    AVDoc open(const std::string& name) {
        pdftest::writePdf(dir + "/" + name, pdftest::pages(1));
        return AVDoc(hostpdf::avDocOpenFromFile(dir + "/" + name));
    }
    std::vector<std::string> listed() const {
        std::vector<std::string> names;
        for (int32_t i = 0; i < gApi->documentCount(); ++i)
            names.push_back(viewTitle(gApi->document(i)));
        return names;
    }
    std::string current() const { return viewTitle(gApi->currentDocument()); }
    std::string dir;
};

// Opening adds at the end and makes the new document current: one, two, three, with three current.
// Bringing two to the front swaps it with the first entry, giving two, one, three, and does not
// move the others along. Event 8 names the new current document first and the old one second.
TEST_F(Documents, AViewBroughtToTheFrontSwapsPlacesWithTheFirst) {
    startWithEvents();
    open("one.pdf");
    AVDoc two = open("two.pdf");
    open("three.pdf");
    EXPECT_EQ(listed(), (std::vector<std::string>{"one.pdf", "two.pdf", "three.pdf"}));
    EXPECT_EQ(current(), "three.pdf");
    EXPECT_EQ(gEvents, (std::vector<std::string>{"4:one.pdf", "4:two.pdf", "4:three.pdf"}));
    gEvents.clear();
    hostpdf::avDocBringToFront(two);
    EXPECT_EQ(listed(), (std::vector<std::string>{"two.pdf", "one.pdf", "three.pdf"}));
    EXPECT_EQ(current(), "two.pdf");
    EXPECT_EQ(gEvents, (std::vector<std::string>{"8:two.pdf,three.pdf"}));
    gEvents.clear();
    // The view is already current, so neither a change nor an event may follow.
    hostpdf::avDocBringToFront(two);
    EXPECT_TRUE(gEvents.empty());
}

TEST_F(Documents, ADocumentCarriesItsViewsNameFileAndWindow) {
    startWithEvents();
    AVDoc one = open("one.pdf");
    ASSERT_EQ(gApi->documentCount(), 1);
    const void* d = gApi->document(0);
    EXPECT_EQ(gApi->documentView(d), one);
    char path[300] = {};
    gApi->documentPath(d, path, sizeof path);
    // The file was opened by its host path, but the document must report the Windows form.
    EXPECT_EQ(std::string(path), hostpdf::toWindowsPath(dir + "/one.pdf"));
    HWND window{gApi->documentWindow(d)};
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(GetParent(window), h->mainWindow());
}

TEST_F(Documents, ClosingAnyListedViewLeavesNoCurrentDocument) {
    startWithEvents();
    AVDoc one = open("one.pdf");
    open("two.pdf");
    gEvents.clear();
    ASSERT_TRUE(AVDocClose(one, true));
    // Only the first event is checked, so others may follow the close.
    EXPECT_EQ(gEvents.front(), "7:one.pdf");
    EXPECT_EQ(listed(), (std::vector<std::string>{"two.pdf"}));
    EXPECT_EQ(current(), "none") << "cleared although two.pdf was current";
}

TEST_F(Documents, ASaveRefreshesItsDocumentAndAnUnlistedOneIsReported) {
    startWithEvents();
    AVDoc one = open("one.pdf");
    gEvents.clear();
    hostpdf::SaveRequest full;
    full.flags = hostpdf::kSaveFull;
    hostpdf::pdDocSave(AVDocGetPDDoc(one), full);
    // A save made directly on the document raises only event 6; event 5 belongs to the replaced
    // save tested at the end.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"6:one.pdf"}));

    pdftest::writePdf(dir + "/loose.pdf", pdftest::pages(1));
    // Opened as a document without a view, so it never entered the list and its save cannot be
    // matched to an entry.
    uint32_t loose = hostpdf::pdDocOpen(dir + "/loose.pdf", false);
    winsi::ui::expectMessageBox(IDOK, "ManageAcrobatEvent: Document not found");
    hostpdf::pdDocSave(loose, full);
    EXPECT_EQ(winsi::ui::records().size(), 1u);
    // No view owns this document, so the test has to release it itself.
    hostpdf::pdDocRelease(loose);
}

// The marked view is opened, brought to the front and closed. The only event left at the end is
// the opening of one.pdf, and no message reports the view as not found.
TEST_F(Documents, AMarkedViewIsNeverListed) {
    startWithEvents();
    AVDoc marked = open("marked.pdf");
    EXPECT_EQ(gApi->documentCount(), 0);
    open("one.pdf");
    hostpdf::avDocBringToFront(marked);
    ASSERT_TRUE(AVDocClose(marked, true));
    EXPECT_EQ(gEvents, (std::vector<std::string>{"4:one.pdf"}));
    EXPECT_TRUE(winsi::ui::records().empty());
}

TEST_F(Documents, TheTitleComesThroughTheEntryOfTheHostAndBuild) {
    struct Row {
        const char* build;
        const char* acroView;
        const char* entry;
        const char* unused;
    };
    const Row rows[] = {{"ZntApp", "", "AcroView 483 ", "AcroView 193 "},
                        {"ZntApp", "0x50000", "AcroView 193 ", "AcroView 483 "},
                        {"ZntPell", "", "AcroView 193 ", "AcroView 483 "}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.build) + " " + r.acroView);
        host::Settings s;
        if (*r.acroView) {
            ASSERT_TRUE(s.set("host.hft.AcroView", r.acroView));
        }
        gEvents.clear();
        startWithEvents(s, r.build);
        // Counted before the document opens, because starting the plug-in may already have used
        // the allocator.
        const size_t allocations = journalCount("AcroSupport 1 ");
        open("one.pdf");
        EXPECT_EQ(listed(), (std::vector<std::string>{"one.pdf"}));
        // The title may be read more than once, so only the unused entry has an exact count.
        EXPECT_GE(journalCount(r.entry), 1u);
        EXPECT_EQ(journalCount(r.unused), 0u);
        if (std::string(r.build) == "ZntPell") {
            EXPECT_GT(journalCount("AcroSupport 1 "), allocations) << "the title's buffer comes from the host allocator";
        }
        TearDown();
    }
}

TEST_F(Documents, TheReplacedSaveHandsTheDocumentOverBeforeTheHostsSave) {
    startWithEvents();
    // Registered after the plug-in has started, so its line also shows that the plug-in handled
    // the finished save first.
    AVAppRegisterNotification(PDDocDidSaveNSEL, gExtensionID, ASCallbackCreateProto(&hostSaved), nullptr);
    AVDoc one = open("one.pdf");
    // Event 5 comes before the host saves, 6 once it has saved, and the test's own notification
    // last.
    const std::vector<std::string> expected{"5:one.pdf", "6:one.pdf", "host saved"};
    gEvents.clear();
    EXPECT_TRUE(AVDocPerformSave(one));
    EXPECT_EQ(gEvents, expected);
    // The File menu's "Save" takes the same road.
    gEvents.clear();
    ASSERT_TRUE(h->executeMenuItem("Save"));
    EXPECT_EQ(gEvents, expected);
}

} // namespace
} // namespace zntapp
