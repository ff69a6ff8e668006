// The host's File menu actions, the views' windows and titles, the text
// answers of the UI driver, a refused close, and a withdrawn server.
#include <gtest/gtest.h>

#include <functional>

#include "PIExcept.h"
#include "PIHeaders.h"
#include "documents.h"
#include "host.h"
#include "host_errors.h"
#include "host_imports.h"
#include "paths.h"
#include "pdf_factory.h"
#include "sandbox.h"
#include <winsi/standin.h>

namespace {

using testsupport::raised;

// Runs an embedded host through its menu items and its view, document and table calls, and judges
// the outcome by recorded calls, window state and raised error codes. The fixture gives each case
// a new folder, a new host and a started test extension, whose id owns what the case registers.
// The callbacks here report through file-level variables, so a case has to reset or set those
// before the host can call back.
std::vector<std::string> gCalls;
// Each replacement hands its own callback value to CALL_REPLACED_PROC to find the next procedure
// in the chain, so these must be set before HFTReplaceEntryEx installs the replacement.
ASCallback gSaveLink = 0, gPrintLink = 0;

// Records first and passes the call on afterwards, so the order in gCalls shows that the
// replacement ran ahead of the host's own save.
ASBool replacedSave(AVDoc v) {
    gCalls.push_back("replaced save");
    return CALL_REPLACED_PROC(gAcroViewHFT, AVDocPerformSave, gSaveLink)(v);
}
ASBool replacedPrint(AVDoc v) {
    gCalls.push_back("replaced print");
    return CALL_REPLACED_PROC(gAcroViewHFT, AVDocPerformPrint, gPrintLink)(v);
}
// Its entry after "replaced save" is the proof that the call went on through the chain and a save
// took place.
void didSave(PDDoc, ASInt32, void*) { gCalls.push_back("host saved"); }

class ViewsAndMenus : public ::testing::Test {
protected:
    void SetUp() override {
        // The list outlives the fixture object, so entries of an earlier case would otherwise
        // spoil the comparison of the whole vector.
        gCalls.clear();
        dir = testsupport::freshDir("views");
        host::Settings s;
        s.values["host.journal"] = "memory";
        s.values["host.print.spool"] = dir + "/spool";
        h = std::make_unique<host::Host>(s);
        // A fatal failure here makes gtest pass over the test body, so the bodies can rely on ext.
        // TearDown still runs.
        ASSERT_TRUE(testsupport::startTestExtension(*h, "Test", testsupport::kImportsAll, &ext));
    }
    void TearDown() override {
        // The documents are closed while their host still exists; ending the host comes second.
        hostpdf::closeAllDocuments();
        h.reset();
    }
    // Writes the file into the case's folder and returns its full path. Without a spec it has one
    // page, and using a name again writes to the same path.
    std::string pdf(const std::string& name, const pdftest::PdfSpec& spec = pdftest::pages(1)) {
        pdftest::writePdf(dir + "/" + name, spec);
        return dir + "/" + name;
    }
    std::string dir;
    std::unique_ptr<host::Host> h;
    ExtensionID ext = 0;
};

TEST_F(ViewsAndMenus, SaveAndPrintOfTheFileMenuReachAReplacementAndThenTheHost) {
    AVAppRegisterNotification(PDDocDidSaveNSEL, ext, ASCallbackCreateProto(&didSave), nullptr);
    gSaveLink = ASCallbackCreateProto(&replacedSave);
    HFTReplaceEntryEx(gAcroViewHFT, AVDocPerformSaveSEL, gSaveLink, ext, 1);
    gPrintLink = ASCallbackCreateProto(&replacedPrint);
    HFTReplaceEntryEx(gAcroViewHFT, AVDocPerformPrintSEL, gPrintLink, ext, 1);
    hostpdf::avDocOpenFromFile(pdf("one.pdf"));
    ASSERT_TRUE(h->executeMenuItem("Save"));
    ASSERT_TRUE(h->executeMenuItem("Print"));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"replaced save", "host saved", "replaced print"}));
    // The host's print makes no entry in gCalls, so the spooled file is what shows that the
    // replacement passed the call on.
    EXPECT_NE(pdftest::listFolder(dir + "/spool").find("one.pdf"), std::string::npos);
}

TEST_F(ViewsAndMenus, CloseOfTheFileMenuClosesTheFrontViewAndAskedCloseMayBeRefused) {
    AVDoc one = hostpdf::avDocOpenFromFile(pdf("one.pdf"));
    AVDoc two = hostpdf::avDocOpenFromFile(pdf("two.pdf"));
    // The one fault is spent by the refused close of the first view, which is why the menu's Close
    // below succeeds.
    hostpdf::injectFault(hostpdf::FaultOp::Close, 1);
    EXPECT_FALSE(AVDocClose(one, true));
    EXPECT_EQ(AVAppGetNumDocs(), 2);
    // The second view was opened last and is in front, so it is the one that goes, and the first
    // view remains.
    ASSERT_TRUE(h->executeMenuItem("Close"));
    EXPECT_EQ(hostpdf::avAppDocs(), (std::vector<uint32_t>{one}));
    EXPECT_FALSE(hostpdf::avDocValid(two));
}

TEST_F(ViewsAndMenus, OpenOfTheFileMenuOpensTheScriptedPathOrNothing) {
    const std::string path = pdf("picked.pdf");
    hostpdf::avDocOpenFromFile(pdf("first.pdf"));
    winsi::ui::expectText("host.file-open", path);
    ASSERT_TRUE(h->executeMenuItem("Open"));
    ASSERT_EQ(AVAppGetNumDocs(), 2);
    EXPECT_EQ(hostpdf::avDocTitle(AVAppGetActiveDoc()), "picked.pdf");
    // Cancelling leaves the count at 2, yet executeMenuItem still answers true: its result tells
    // that the item ran, not that a file was opened.
    winsi::ui::expectText("host.file-open", "cancel");
    ASSERT_TRUE(h->executeMenuItem("Open"));
    EXPECT_EQ(AVAppGetNumDocs(), 2);
}

TEST_F(ViewsAndMenus, TheSaveQuestionOfAConvertedViewTakesAScriptedPath) {
    pdftest::writeJpeg(dir + "/photo.jpg", 8, 8, 3);
    AVDoc v = hostpdf::avDocOpenFromFile(dir + "/photo.jpg");
    PDDocSetFlags(AVDocGetPDDoc(v), 0x1);
    // AVDocClose asks both questions before it returns, first whether to save and then where, so
    // the answers have to be queued ahead of it.
    winsi::ui::expect("host.save-changes", IDYES);
    winsi::ui::expectText("host.file-save", dir + "/photo.pdf");
    EXPECT_TRUE(AVDocClose(v, false));
    // rfind with position 0 can match only at the start of the file, so the result 0 means that
    // the saved copy begins with the PDF header.
    EXPECT_EQ(pdftest::readFile(dir + "/photo.pdf").rfind("%PDF-", 0), 0u);
}

TEST_F(ViewsAndMenus, AScriptedPasswordOpensAProtectedFileAndIsNeverRecorded) {
    pdftest::PdfSpec spec = pdftest::pages(1);
    spec.userPassword = "s3cret-word";
    spec.ownerPassword = "owner";
    const std::string path = pdf("locked.pdf", spec);
    winsi::ui::expectText("host.password", "s3cret-word");
    AVDoc v = hostpdf::avDocOpenFromFile(path);
    EXPECT_EQ(PDDocGetNumPages(AVDocGetPDDoc(v)), 1);
    for (const auto& r : winsi::ui::records()) {
        // Searching for just the beginning of the password also finds a record that holds it cut
        // short.
        EXPECT_EQ(r.text.find("s3cret"), std::string::npos);
        // For other kinds the path is compared with itself and passes; the password record alone
        // must hold the placeholder.
        EXPECT_EQ(r.path, r.kind == "host.password" ? "(password given)" : r.path);
    }
    for (const auto& l : h->journalLines())
        EXPECT_EQ(l.find("s3cret"), std::string::npos) << l;
    for (const auto& l : h->logLines())
        EXPECT_EQ(l.find("s3cret"), std::string::npos) << l;
}

TEST_F(ViewsAndMenus, AViewsWindowIsAChildOfTheMainWindowTitledLikeTheView) {
    ASSERT_TRUE(IsWindow(h->mainWindow()));
    AVDoc v = hostpdf::avDocOpenFromFile(pdf("one.pdf"));
    AVWindow w = AVDocGetAVWindow(v);
    // The window handle travels in a pointer-sized value and is narrowed to the 32 bits from which
    // an HWND is built here.
    HWND hwnd{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(AVWindowGetPlatformThing(w)))};
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(GetParent(hwnd), h->mainWindow());
    char title[64] = {};
    GetWindowTextA(hwnd, title, sizeof title);
    EXPECT_STREQ(title, "one.pdf");
    EXPECT_EQ(HandleToUlong(hwnd),
              uint32_t(reinterpret_cast<uintptr_t>(AVWindowGetPlatformThing(w)))) << "one window per view";

    // The title is read both as a text object and into a plain buffer. The text object must live
    // until the comparison is done, because ASTextGetEncoded points into it.
    ASText text = ASTextNew();
    AVWindowGetTitleText(w, text);
    char buffer[64] = {};
    AVWindowGetTitle(w, buffer, sizeof buffer);
    EXPECT_STREQ(ASTextGetEncoded(text, PDGetHostEncoding()), buffer);
    ASTextDestroy(text);

    ASSERT_TRUE(AVDocClose(v, true));
    EXPECT_FALSE(IsWindow(hwnd));
    // The old AVWindow handle must raise after the close; it may not answer with the window that
    // is gone.
    EXPECT_EQ(raised([&] { AVWindowGetPlatformThing(w); }), hostErrBadHandle);
}

HFT provideNothing(HFTServer, ASVersion, void*) { return nullptr; }

TEST_F(ViewsAndMenus, HFTNewOnAWithdrawnServerRaisesAndMakesNothing) {
    HFTServer server = HFTServerNew("TEST_Withdrawn", ASCallbackCreateProto(&provideNothing), 0, nullptr);
    ASSERT_NE(server, 0u);
    HFTServerDestroy(server);
    // The assignment inside the lambda happens only if HFTNew returns, so a table that is still
    // null confirms that the call raised instead.
    HFT table = nullptr;
    EXPECT_EQ(raised([&] { table = HFTNew(server, 2); }), hostErrBadParm);
    EXPECT_EQ(table, nullptr);
}

int gPosted = 0;
// Counts just the one private message and passes everything on, so messages sent while the window
// is made do not disturb the count.
LRESULT CALLBACK countingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER + 7)
        ++gPosted;
    return DefWindowProcA(w, m, wp, lp);
}

TEST_F(ViewsAndMenus, TheIdleLoopDispatchesPostedMessagesBetweenRounds) {
    h->runPhases();
    WNDCLASSA cls{};
    cls.lpfnWndProc = &countingProc;
    cls.lpszClassName = "PumpCounter";
    ASSERT_NE(RegisterClassA(&cls), 0);
    HWND w = CreateWindowExA(0, "PumpCounter", "", WS_CHILD, 0, 0, 10, 10, h->mainWindow(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(IsWindow(w));
    gPosted = 0;
    // Posting only queues the message, where sending would call the procedure at once; hence the
    // count is still 0 until a tick has run.
    PostMessageA(w, WM_USER + 7, 0, 0);
    EXPECT_EQ(gPosted, 0);
    h->advanceTicks(1);
    EXPECT_EQ(gPosted, 1);
    // The window goes first, since a class cannot be unregistered while a window of it exists.
    DestroyWindow(w);
    UnregisterClassA("PumpCounter", nullptr);
}

TEST_F(ViewsAndMenus, AHandleOfOneKindPassedAsAnotherIsForeign) {
    AVDoc view = hostpdf::avDocOpenFromFile(pdf("one.pdf"));
    PDDoc doc = AVDocGetPDDoc(view);
    const std::string windows = hostpdf::toWindowsPath(dir + "/one.pdf");
    ASPathName path = ASFileSysCreatePathName(ASGetDefaultFileSys(), ASAtomFromString("Cstring"), windows.c_str(), nullptr);
    ASText text = ASTextFromEncoded("text", PDGetHostEncoding());
    AVMenu menu = AVMenuNew("Kinds", "KINDS_Menu", ext);
    AVMenuItem item = AVMenuItemNew("Kind", "KINDS_Item", 0, false, 0, 0, nullptr, ext);
    CosDoc cos = PDDocGetCosDoc(doc);
    PDPage page = PDDocAcquirePage(doc, 0);

    // The handles all fit ASUns32, so the compiler does not catch a mix-up and the host has to
    // tell the kinds apart at run time.
    struct Kind {
        const char* name;
        ASUns32 handle;
        std::function<void(ASUns32)> use; // raises 3 for a handle that is not of its kind
    };
    const std::vector<Kind> kinds = {
        {"path", path, [](ASUns32 h) { ASfree(ASFileSysDisplayStringFromPath(ASGetDefaultFileSys(), h)); }},
        {"text", text, [](ASUns32 h) { ASTextGetEncoded(h, PDGetHostEncoding()); }},
        {"menu", menu, [](ASUns32 h) { AVMenuGetName(h); }},
        {"menu item", item, [](ASUns32 h) { char b[8]; AVMenuItemGetTitle(h, b, sizeof b); }},
        {"document", doc, [](ASUns32 h) { PDDocGetNumPages(h); }},
        {"view", view, [](ASUns32 h) { AVDocGetAVWindow(h); }},
        {"Cos document", cos, [](ASUns32 h) { CosDocGetRoot(h); }},
        {"page", page, [](ASUns32 h) { PDPageGetCosObj(h); }},
    };
    // Eight kinds, each given the seven others, make 56 mismatched calls.
    for (const Kind& user : kinds)
        for (const Kind& given : kinds) {
            if (&user == &given)
                continue;
            SCOPED_TRACE(std::string(given.name) + " given as " + user.name);
            EXPECT_EQ(raised([&] { user.use(given.handle); }), hostErrBadHandle);
        }
    // Using each handle properly afterwards shows that the refused calls neither freed nor spoiled
    // the objects behind them.
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(raised([&] { k.use(k.handle); }), 0) << "still live and of its kind";
    }
    PDPageRelease(page);
    ASTextDestroy(text);
    ASFileSysReleasePath(ASGetDefaultFileSys(), path);
}

TEST_F(ViewsAndMenus, ASecondHostStartsWithoutTheDocumentsOfTheFirst) {
    AVDoc view = hostpdf::avDocOpenFromFile(pdf("one.pdf"));
    PDDoc doc = AVDocGetPDDoc(view);
    // The first host has to end before the second is made; assigning straight away would construct
    // the new one while the old one is still alive.
    h.reset();
    h = std::make_unique<host::Host>(host::Settings{});
    ASSERT_TRUE(testsupport::startTestExtension(*h, "Second", testsupport::kImportsAll, &ext));
    EXPECT_EQ(AVAppGetNumDocs(), 0);
    EXPECT_TRUE(hostpdf::pdDocList().empty());
    EXPECT_EQ(raised([&] { AVDocGetAVWindow(view); }), hostErrBadHandle);
    EXPECT_EQ(raised([&] { PDDocGetNumPages(doc); }), hostErrBadHandle);
}

} // namespace
