// The host's batch commands on documents made with qpdf, their parameters,
// configuration and dialog, the special folders and the standard sequence.
#include "cabinets.h"
#include "commands.h"
#include "fixture.h"

#include "documents.h"
#include "paths.h"
#include "pdf_factory.h"
#include "sandbox.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <winsi/presenter.h>
#include <winsi/standin.h>

#include <cstring>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

using namespace host::batch;

// Copies the text with its NUL (strlen + 1 bytes) into a block from ASmalloc. The tests pass the
// result straight to ASCabPutString and do not free it afterwards. s must not be null, because
// strlen reads it at once.
char* strdupHost(const char* s) {
    char* p = static_cast<char*>(ASmalloc(std::strlen(s) + 1));
    std::memcpy(p, s, std::strlen(s) + 1);
    return p;
}

class Commands : public hosttest::HostTest {
protected:
    void SetUp() override {
        // The settings have to be filled before start(), which takes them in. A test that later
        // calls start() without arguments runs its second host without this value.
        host::Settings s;
        s.values["host.test-commands"] = "1";
        start(s);
        dir = testsupport::freshDir("batch");
    }
    // Documents are closed before the base class's tear-down runs, so a test may end, or stop at a
    // failed ASSERT, with its document still open.
    void TearDown() override {
        hostpdf::closeAllDocuments();
        HostTest::TearDown();
    }
    // Opens a qpdf-made document as the active view.
    uint32_t open(int pages = 3) {
        // The name is fixed, so a second call in the same test writes over the first file. A loop
        // that calls open() again closes the earlier document first.
        pdftest::writePdf(dir + "/in.pdf", pdftest::pages(pages));
        const uint32_t av = hostpdf::avDocOpenFromFile(hostpdf::toWindowsPath(dir + "/in.pdf"));
        // The caller gets the document's handle, not the view's. The commands need no handle at
        // all, since they work on the active view.
        return hostpdf::avDocGetPDDoc(av);
    }
    // Saves it and reads the file back with qpdf.
    std::unique_ptr<QPDF> saved(uint32_t pddoc) {
        // The request names no target path, and the result is then read from in.pdf. A test may
        // therefore pass only a document that was opened from that file.
        hostpdf::SaveRequest r;
        r.flags = hostpdf::kSaveFull;
        hostpdf::pdDocSave(pddoc, r);
        auto q = std::make_unique<QPDF>();
        // Reading from disk with a separate QPDF object makes the checks see what was really
        // written, not the state the host holds in memory.
        q->processFile((dir + "/in.pdf").c_str());
        return q;
    }
    // Answers 0 for a handler name the host does not know. Otherwise the caller owns the command
    // and ends it with AVCommandDestroy.
    AVCommand make(const char* handler) { return AVCommandNew(ASAtomFromString(handler)); }
    // Hands the command a temporary cabinet and destroys it straight after the call. The answer is
    // 0 when the parameters were taken and 4 when one of them was refused; later
    // AVCommandGetParams calls still find the accepted values.
    ASInt32 setParams(AVCommand cmd, const std::function<void(ASCab)>& fill) {
        ASCab cab = ASCabNew();
        fill(cab);
        const ASInt32 answer = AVCommandSetParams(cmd, cab);
        ASCabDestroy(cab);
        return answer;
    }
    // Sets UIPolicy 3, under which AVCommandShowDialog answers 3 and leaves no dialog record.
    // ASSERT_EQ needs a void function, and its failure leaves only this helper, not the calling
    // test.
    void silent(AVCommand cmd) {
        ASCab config = ASCabNew();
        ASCabPutInt(config, "UIPolicy", 3);
        ASSERT_EQ(AVCommandSetConfig(cmd, config), 0);
        ASCabDestroy(config);
    }
    std::string dir;
};

TEST_F(Commands, HandlersChangeTheDocumentAsTheirParametersSay) {
    // Four pages are needed: page 4 is deleted further down, and the three that remain show a
    // rotated, an unrotated and again a rotated page.
    const uint32_t doc = open(4);
    AVCommand info = make("SetDocumentInfo");
    silent(info);
    ASSERT_EQ(setParams(info, [](ASCab c) {
                  ASCabPutText(c, "Title", ASTextFromEncoded("Q3 report", 0));
                  // The byte FC is the u with two dots in the host's single-byte encoding. After
                  // saving, qpdf returns the same letter in UTF-8 as the two bytes C3 BC, so the
                  // check below also covers the conversion.
                  ASCabPutText(c, "Author", ASTextFromEncoded("J\xFCrgen", 0));
              }),
              0);
    // An executed command that did its work answers 2. Failure is 4 and cancelling is 3, as the
    // test of the outcomes shows.
    EXPECT_EQ(AVCommandExecute(info), 2);
    // Only the modified bit is compared, so other flags of the document do not disturb the check.
    EXPECT_EQ(hostpdf::pdDocGetFlags(doc) & hostpdf::kDocModified, hostpdf::kDocModified);
    AVCommand rotate = make("RotatePages");
    silent(rotate);
    // "odd" picks pages 1 and 3 of the four. The rotation comes before the deletion, but page 4 is
    // even, so the deletion takes away an unrotated page.
    ASSERT_EQ(setParams(rotate, [](ASCab c) {
                  ASCabPutInt(c, "Angle", 270);
                  ASCabPutString(c, "Pages", strdupHost("odd"));
              }),
              0);
    EXPECT_EQ(AVCommandExecute(rotate), 2);
    AVCommand del = make("DeletePages");
    silent(del);
    ASSERT_EQ(setParams(del, [](ASCab c) { ASCabPutString(c, "Pages", strdupHost("4")); }), 0);
    EXPECT_EQ(AVCommandExecute(del), 2);
    AVCommand view = make("SetInitialView");
    silent(view);
    ASSERT_EQ(setParams(view, [](ASCab c) {
                  // The atom is written without a slash. In the saved catalog it becomes the name
                  // /UseThumbs.
                  ASCabPutAtom(c, "PageMode", ASAtomFromString("UseThumbs"));
                  // Pages are counted from 1 here, so 2 means pages[1] in the zero-based list that
                  // qpdf returns.
                  ASCabPutInt(c, "OpenPage", 2);
              }),
              0);
    EXPECT_EQ(AVCommandExecute(view), 2);
    // Thumbnails are made last, after the deletion, so the loop below expects one on each of the
    // three pages left. The command runs without any parameters being set.
    AVCommand thumbs = make("CreateAllThumbs");
    silent(thumbs);
    EXPECT_EQ(AVCommandExecute(thumbs), 2);

    std::unique_ptr<QPDF> q = saved(doc);
    EXPECT_EQ(q->getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Q3 report");
    EXPECT_EQ(q->getTrailer().getKey("/Info").getKey("/Author").getUTF8Value(), "J\xC3\xBCrgen");
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*q).getAllPages();
    // ASSERT rather than EXPECT, because the lines below index up to pages[2].
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].getAttribute("/Rotate", false).getIntValueAsInt(), 270);
    // An unrotated page may have no /Rotate or have one of 0, and both pass. The type is tested
    // before the number is read.
    EXPECT_FALSE(pages[1].getAttribute("/Rotate", false).isInteger() &&
                 pages[1].getAttribute("/Rotate", false).getIntValueAsInt() != 0);
    EXPECT_EQ(pages[2].getAttribute("/Rotate", false).getIntValueAsInt(), 270);
    EXPECT_EQ(q->getRoot().getKey("/PageMode").getName(), "/UseThumbs");
    // No page layout was among the parameters set above, yet the saved catalog has one.
    EXPECT_EQ(q->getRoot().getKey("/PageLayout").getName(), "/SinglePage");
    // The first element of the destination array refers to the page object. Comparing object and
    // generation numbers shows that it is the same page, not merely a similar one.
    EXPECT_EQ(q->getRoot().getKey("/OpenAction").getArrayItem(0).getObjGen(), pages[1].getObjectHandle().getObjGen());
    for (QPDFPageObjectHelper& page : pages)
        EXPECT_TRUE(page.getObjectHandle().getKey("/Thumb").isStream());
    for (AVCommand c : {info, rotate, del, view, thumbs})
        AVCommandDestroy(c);
    // With all five commands destroyed, the count of live commands must be back at zero.
    EXPECT_EQ(liveCommands(), 0u);
}

// Opens a file that needs a user password, runs DocSecurity without parameters, and expects the
// saved file to open with no password at all.
TEST_F(Commands, RemoveSecurityWritesTheNextSaveWithoutEncryption) {
    pdftest::PdfSpec spec = pdftest::pages(1);
    spec.userPassword = "secret";
    pdftest::writePdf(dir + "/in.pdf", spec);
    // The open call gets a function that supplies the password: it receives the document's handle
    // and returns the answer of pdDocAuthorize.
    const uint32_t pd = hostpdf::pdDocOpen(hostpdf::toWindowsPath(dir + "/in.pdf"), false,
                                           [](uint32_t d) { return hostpdf::pdDocAuthorize(d, "secret"); });
    // The command works on the active document, so the opened one first needs a view. After that
    // the test gives up its own reference, and the view keeps pd usable for the save below.
    hostpdf::avDocOpenFromPDDoc(pd);
    hostpdf::pdDocRelease(pd);
    AVCommand cmd = make("DocSecurity");
    silent(cmd);
    EXPECT_EQ(AVCommandExecute(cmd), 2);
    // saved() reads the file without giving a password. If the user password were still in force,
    // qpdf would throw there, before isEncrypted is asked.
    std::unique_ptr<QPDF> q = saved(pd);
    EXPECT_FALSE(q->isEncrypted());
    AVCommandDestroy(cmd);
}

TEST_F(Commands, PrintSpoolsTheActiveDocument) {
    // The handle is not needed, as Print takes the active document.
    open(2);
    AVCommand cmd = make("Print");
    silent(cmd);
    ASSERT_EQ(setParams(cmd, [](ASCab c) { ASCabPutInt(c, "Copies", 2); }), 0);
    EXPECT_EQ(AVCommandExecute(cmd), 2);
    // The value of drive.C is the real directory behind the host's drive C, so the spool folder
    // can be examined with ordinary file calls.
    const std::string spool = *winsi::configValue("drive.C") + "/Host/Spool";
    // This has to be an ASSERT: fs::is_empty throws when the directory does not exist.
    ASSERT_TRUE(fs::is_directory(spool));
    EXPECT_FALSE(fs::is_empty(spool));
    AVCommandDestroy(cmd);
}

// Hidden information and comments added to the open document with qpdf.
void addHiddenThings(QPDF& q) {
    QPDFObjectHandle root = q.getRoot();
    // The catalog gets /Metadata and /PieceInfo, the two keys whose presence the rows of the test
    // check after each command.
    root.replaceKey("/Metadata", q.newStream("<x:xmpmeta/>"));
    root.replaceKey("/PieceInfo", QPDFObjectHandle::parse("<< /App << /Private 1 >> >>"));
    // The appearance paints a blue 10 by 10 square that fills its /BBox. It gives the square
    // annotation something to draw when comments are flattened.
    QPDFObjectHandle ap = q.newStream("0 0 1 rg 0 0 10 10 re f");
    ap.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>"));
    QPDFObjectHandle square = q.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Square /Rect [10 10 20 20] /F 4 >>"));
    // The parsed dictionary starts empty and the stream is put in through its handle, since the
    // parsed text has no reference to it.
    square.replaceKey("/AP", QPDFObjectHandle::parse("<< >>"));
    square.getKey("/AP").replaceKey("/N", ap);
    // The link gets no /AP on purpose. It must survive the removal of comments, but it disappears
    // on flattening because it has nothing to draw.
    QPDFObjectHandle link = q.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [30 30 40 40] >>"));
    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    annots.appendItem(square);
    annots.appendItem(link);
    // This sets the whole /Annots array of the first page, so the order is fixed as square, then
    // link, which is the order the expected lists use.
    QPDFPageDocumentHelper(q).getAllPages()[0].getObjectHandle().replaceKey("/Annots", annots);
}

// Lists the annotation subtypes of the first page in array order. A page without /Annots yields an
// empty list, because the loop condition tests isArray before it asks for the length; this is how
// the flattening row can expect {}.
std::vector<std::string> annotSubtypes(QPDF& q) {
    std::vector<std::string> out;
    QPDFObjectHandle annots = QPDFPageDocumentHelper(q).getAllPages()[0].getObjectHandle().getKey("/Annots");
    for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i)
        out.push_back(annots.getArrayItem(i).getKey("/Subtype").getName());
    return out;
}

TEST_F(Commands, HiddenInformationCommentsAndCleanUp) {
    // A row holds a handler, its parameters and what must be left afterwards: true means that the
    // catalog key is still there, and annots names the annotations that remain.
    struct Row {
        const char* handler;
        std::function<void(ASCab)> fill;
        bool metadata, pieceInfo;
        std::vector<std::string> annots;
    };
    const Row rows[] = {
        {"RemoveHiddenInformation",
         [](ASCab c) {
             // Only the named kinds are removed. PieceInfo is not asked for and stays, and
             // "Comments" takes the square but leaves the link.
             ASCabPutBool(c, "Metadata", true);
             ASCabPutBool(c, "Comments", true);
         },
         false, true, {"/Link"}},
        {"RemoveHiddenInformation", [](ASCab c) { ASCabPutBool(c, "PieceInfo", true); }, true, false,
         {"/Square", "/Link"}},
        // The optimizer's flattening, shared: qpdf drops the link without an appearance too.
        {"FlattenComments", [](ASCab) {}, true, true, {}},
        {"CleanUpDocument", [](ASCab) {}, true, false, {"/Square", "/Link"}},
    };
    for (const Row& r : rows) {
        // RemoveHiddenInformation occurs twice. The suffix marks the row that loses its metadata,
        // so a failure message tells the two apart.
        SCOPED_TRACE(std::string(r.handler) + (r.metadata ? "" : " metadata"));
        // Each row starts from a newly written file, so nothing removed by an earlier row can make
        // a later one pass.
        const uint32_t doc = open(1);
        // The additions go straight into the QPDF object behind the open document. The command
        // sees them without saving and opening the file again.
        addHiddenThings(hostpdf::cosDocQpdf(hostpdf::pdDocGetCosDoc(doc)));
        AVCommand cmd = make(r.handler);
        silent(cmd);
        ASSERT_EQ(setParams(cmd, r.fill), 0);
        EXPECT_EQ(AVCommandExecute(cmd), 2);
        AVCommandDestroy(cmd);
        std::unique_ptr<QPDF> q = saved(doc);
        EXPECT_EQ(q->getRoot().hasKey("/Metadata"), r.metadata);
        EXPECT_EQ(q->getRoot().hasKey("/PieceInfo"), r.pieceInfo);
        EXPECT_EQ(annotSubtypes(*q), r.annots);
        // Closing here lets the next round write in.pdf again and leaves only its own document to
        // be the active one.
        hostpdf::closeAllDocuments();
    }
}

TEST_F(Commands, ParametersAreCheckedAgainstTheSchema) {
    // One command serves all the rows. A value that slipped in from any refused cabinet would
    // still be there when the parameters are read at the end.
    AVCommand cmd = make("RotatePages");
    struct Row {
        const char* what;
        std::function<void(ASCab)> fill;
        ASInt32 answer;
    };
    // The refused rows cover a wrong type, a number outside the allowed set, a range that runs
    // backwards and a text that is no range. They answer 4, while a key the handler does not know
    // answers 0.
    const Row rows[] = {
        {"a wrong type", [](ASCab c) { ASCabPutBool(c, "Angle", true); }, 4},
        {"an angle out of the set", [](ASCab c) { ASCabPutInt(c, "Angle", 45); }, 4},
        {"a bad range", [](ASCab c) { ASCabPutString(c, "Pages", strdupHost("3-1")); }, 4},
        {"one bad key among good ones",
         [](ASCab c) {
             // 180 alone would be accepted. With "x" beside it the whole cabinet is refused, and
             // the Angle read back below is still 90.
             ASCabPutInt(c, "Angle", 180);
             ASCabPutString(c, "Pages", strdupHost("x"));
         },
         4},
        {"an unknown key is ignored", [](ASCab c) { ASCabPutInt(c, "Colour", 3); }, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(setParams(cmd, r.fill), r.answer);
    }
    // Nothing of a refused cabinet was applied.
    ASCab params = ASCabNew();
    AVCommandGetParams(cmd, params);
    // 90 and "all" are the values the command started with. The fallback of 0 differs from 90, so
    // a missing key would fail the check as well.
    EXPECT_EQ(ASCabGetInt(params, "Angle", 0), 90);
    EXPECT_STREQ(ASCabGetString(params, "Pages"), "all");
    EXPECT_FALSE(ASCabKnown(params, "Colour"));
    ASCabDestroy(params);
    // A handler without parameters writes nothing.
    AVCommand clean = make("CleanUpDocument");
    ASCab none = ASCabNew();
    AVCommandGetParams(clean, none);
    EXPECT_EQ(ASCabNumEntries(none), 0);
    ASCabDestroy(none);
    AVCommandDestroy(clean);
    AVCommandDestroy(cmd);
    // An unknown handler yields 0 instead of a command, so there is nothing to destroy.
    EXPECT_EQ(make("NoSuchHandler"), 0u);
}

TEST_F(Commands, PolicyDialogAndOutcomes) {
    AVCommand cmd = make("SetDocumentInfo");
    ASCab bad = ASCabNew();
    // 5 is not an accepted policy. This test and its helper use 0 for interactive and 3 for
    // silent.
    ASCabPutInt(bad, "UIPolicy", 5);
    EXPECT_EQ(AVCommandSetConfig(cmd, bad), 4);
    ASCabDestroy(bad);
    // Without an active document: 4, and silent means silent.
    silent(cmd);
    // Earlier records are dropped, so the check that there are none speaks only of the two calls
    // that follow.
    winsi::ui::clear();
    EXPECT_EQ(AVCommandExecute(cmd), 4);
    EXPECT_EQ(AVCommandShowDialog(cmd), 3);
    EXPECT_TRUE(winsi::ui::records().empty());
    // Interactive: the dialog goes to the UI driver, with its assignments.
    ASCab config = ASCabNew();
    ASCabPutInt(config, "UIPolicy", 0);
    AVCommandSetConfig(cmd, config);
    ASCabDestroy(config);
    // Queues the answer before the dialog is asked for. The values are given as text and converted
    // to each parameter's type, so "true" arrives in the cabinet as a boolean.
    winsi::ui::expectCommandDialog("SetDocumentInfo", {{"Title", "from the dialog"}, {"KeepEmpty", "true"}});
    EXPECT_EQ(AVCommandShowDialog(cmd), 0);
    ASSERT_EQ(winsi::ui::records().size(), 1u);
    EXPECT_EQ(winsi::ui::records()[0].caption, "Set Document Information");
    ASCab params = ASCabNew();
    AVCommandGetParams(cmd, params);
    EXPECT_STREQ(ASTextGetEncoded(ASCabGetText(params, "Title"), 0), "from the dialog");
    EXPECT_TRUE(ASCabGetBool(params, "KeepEmpty", false));
    ASCabDestroy(params);
    // An assignment that does not fit its parameter answers 4 and changes nothing.
    winsi::ui::expectCommandDialog("*", {{"KeepEmpty", "maybe"}, {"Title", "not this"}});
    // "maybe" is no boolean. Title would fit on its own, but it is not applied either, so the
    // earlier title is still found below.
    EXPECT_EQ(AVCommandShowDialog(cmd), 4);
    params = ASCabNew();
    AVCommandGetParams(cmd, params);
    EXPECT_STREQ(ASTextGetEncoded(ASCabGetText(params, "Title"), 0), "from the dialog");
    ASCabDestroy(params);
    winsi::ui::expect("host.command-dialog", IDCANCEL);
    EXPECT_EQ(AVCommandShowDialog(cmd), 3);
    // The test handlers fail and cancel.
    open();
    // A document was opened first because a command without one also answers 4. Only so does the 4
    // below come from the handler itself.
    AVCommand fail = make("TestFail");
    AVCommand cancel = make("TestCancel");
    silent(fail);
    silent(cancel);
    EXPECT_EQ(AVCommandExecute(fail), 4);
    EXPECT_EQ(AVCommandExecute(cancel), 3);
    for (AVCommand c : {cmd, fail, cancel})
        AVCommandDestroy(c);
}

TEST_F(Commands, TheAnswersFileCarriesTheDialogsAssignments) {
    const std::string script = dir + "/answers.txt";
    // Each line answers one dialog, in order: the first names the handler, assigns two values and
    // confirms; the second fits any handler and cancels; the third gives only the button. Hence
    // the answers 0, 3 and 0 below.
    pdftest::writeFile(script, "host.command-dialog RotatePages set Angle 180; set Pages \"1-2\"; click IDOK\n"
                               "host.command-dialog * click IDCANCEL\n"
                               "host.command-dialog IDOK\n");
    std::string error;
    ASSERT_TRUE(winsi::ui::loadScript(script, &error)) << error;
    AVCommand cmd = make("RotatePages");
    EXPECT_EQ(AVCommandShowDialog(cmd), 0);
    ASCab params = ASCabNew();
    AVCommandGetParams(cmd, params);
    EXPECT_EQ(ASCabGetInt(params, "Angle", 0), 180);
    EXPECT_STREQ(ASCabGetString(params, "Pages"), "1-2");
    ASCabDestroy(params);
    // The second script line cancels and the third confirms without assignments. The command was
    // not made silent, so each call really asks the UI driver.
    EXPECT_EQ(AVCommandShowDialog(cmd), 3);
    EXPECT_EQ(AVCommandShowDialog(cmd), 0);
    AVCommandDestroy(cmd);
    // Three lines the parser must refuse: a set without a value, an unknown action, and a quote
    // that is not closed and so swallows the rest of the line.
    for (const char* bad : {"host.command-dialog RotatePages set Angle\n", "host.command-dialog RotatePages press 1\n",
                            "host.command-dialog RotatePages set Pages \"1-2; click IDOK\n"}) {
        SCOPED_TRACE(bad);
        pdftest::writeFile(script, bad);
        EXPECT_FALSE(winsi::ui::loadScript(script, &error));
    }
}

namespace {
// A person at the screen who fills in a command's form as told.
struct FormFiller : winsi::presenter::Waiter {
    // The answer returned for every form. A test sets it before it calls AVCommandShowDialog.
    winsi::ui::CommandDialogAnswer answerWith;
    // A copy of the last form shown. It holds the values from before the answer was applied.
    std::vector<winsi::ui::CommandParameter> offered;
    // The object registers itself for its lifetime and takes itself out in the destructor, so it
    // has to be alive during every dialog it should answer, and two must not exist at once.
    FormFiller() { winsi::presenter::setWaiter(this); }
    ~FormFiller() override { winsi::presenter::setWaiter(nullptr); }
    void wait(HWND) override {}
    // Dialogs other than command forms need some reply too: this one confirms, and answerText
    // gives no text.
    int answer(const std::string&, HWND, const std::wstring&, const std::wstring&, unsigned) override { return IDOK; }
    std::optional<std::string> answerText(const std::string&, HWND, const std::wstring&, bool) override {
        return std::nullopt;
    }
    winsi::ui::CommandDialogAnswer answerCommand(const std::string&, HWND, const std::wstring&,
                                                 const std::vector<winsi::ui::CommandParameter>& form) override {
        offered = form;
        return answerWith;
    }
};
} // namespace

TEST_F(Commands, APersonFillsInTheFormOfTheCommandsParametersAsAScriptWould) {
    // Declared first, so that the person is in place before the first dialog and until the test
    // ends.
    FormFiller person;
    AVCommand cmd = make("RotatePages");
    person.answerWith = {IDOK, {{"Angle", "180"}, {"Pages", "1-2"}}};
    EXPECT_EQ(AVCommandShowDialog(cmd), 0);
    // Every parameter of the handler, of its kind, with the value it has now.
    ASSERT_EQ(person.offered.size(), 2u);
    EXPECT_EQ(person.offered[0].name, "Angle");
    EXPECT_EQ(person.offered[0].kind, "int");
    // The form still shows 90 although the answer was 180, because it was recorded before the
    // assignments took effect.
    EXPECT_EQ(person.offered[0].value, "90");
    EXPECT_EQ(person.offered[1].kind, "string");
    EXPECT_EQ(person.offered[1].value, "all");
    ASCab params = ASCabNew();
    AVCommandGetParams(cmd, params);
    EXPECT_EQ(ASCabGetInt(params, "Angle", 0), 180);
    EXPECT_STREQ(ASCabGetString(params, "Pages"), "1-2");
    ASCabDestroy(params);
    // The next form shows what was set; a value that does not fit answers 4 as a script's would.
    person.answerWith = {IDOK, {{"Angle", "ninety"}}};
    EXPECT_EQ(AVCommandShowDialog(cmd), 4);
    // This form was built after the first one had been accepted, so it shows 180. "ninety" was the
    // answer to it and never became the value.
    EXPECT_EQ(person.offered[0].value, "180");
    person.answerWith = {IDCANCEL, {}};
    EXPECT_EQ(AVCommandShowDialog(cmd), 3);
    AVCommandDestroy(cmd);
    AVCommand info = make("SetDocumentInfo");
    person.answerWith = {IDOK, {{"KeepEmpty", "true"}}};
    EXPECT_EQ(AVCommandShowDialog(info), 0);
    // Five parameters, with KeepEmpty last at index 4. The size is asserted first because that
    // element is read next.
    ASSERT_EQ(person.offered.size(), 5u);
    EXPECT_EQ(person.offered[4].kind, "bool");
    EXPECT_EQ(person.offered[4].value, "false");
    EXPECT_EQ(person.offered[0].kind, "text");
    AVCommandDestroy(info);
    // The record tells who answered. Here each dialog went to the person and none to a script.
    for (auto& r : winsi::ui::records())
        EXPECT_EQ(r.how, "person");
}

TEST_F(Commands, PropertiesAllOrOnlyTheQueriedOnes) {
    AVCommand cmd = make("CleanUpDocument");
    // An empty cabinet asks for all properties.
    ASCab all = ASCabNew();
    AVCommandGetProps(cmd, all);
    EXPECT_STREQ(ASTextGetEncoded(ASCabGetText(all, "GenericTitle"), 0), "Clean Up Document");
    EXPECT_EQ(ASCabGetAtom(all, "HandlerName", 0), ASAtomFromString("CleanUpDocument"));
    // The fallback is true, so the check fails if the property is missing, not only if it is
    // wrong.
    EXPECT_FALSE(ASCabGetBool(all, "CanShowDialog", true));
    ASCab query = ASCabNew();
    // A null entry under a key asks for that property alone. The command fills it in and adds no
    // other, so the count stays 1.
    ASCabPutNull(query, "GenericTitle", 0);
    AVCommandGetProps(cmd, query);
    EXPECT_EQ(ASCabNumEntries(query), 1);
    EXPECT_STREQ(ASTextGetEncoded(ASCabGetText(query, "GenericTitle"), 0), "Clean Up Document");
    ASCabDestroy(all);
    ASCabDestroy(query);
    AVCommandDestroy(cmd);
    EXPECT_EQ(make("TestFail") != 0, true);
}

TEST_F(Commands, CommandsAliveAtShutDownAreCounted) {
    // The handle is dropped on purpose, leaving one command alive. The second is destroyed at once
    // and must not be counted.
    make("RotatePages");
    AVCommandDestroy(make("CleanUpDocument"));
    // Shut-down is called by hand, so that the host object is still there to be asked for its log.
    h->shutdown();
    EXPECT_TRUE(logged("1 batch command(s) still alive at shut-down"));
}

TEST_F(Commands, SpecialFoldersWithAndWithoutCreate) {
    // This variable has the same name as the namespace alias, but the lookup before "::" ignores
    // variables, so fs::is_directory below still means the file system library.
    ASFileSys fs = 0;
    ASPathName path = 0;
    // The application folder exists: the standard sequence was written into it.
    ASSERT_EQ(AVAcquireSpecialFolderPathName(1, 3, false, &fs, &path), 0);
    // The display string belongs to the caller and is given back with ASfree, the path with
    // ASFileSysReleasePath.
    char* text = ASFileSysDisplayStringFromPath(ASFileSys(0), path);
    EXPECT_STREQ(text, "C:\\Host\\App\\Sequences");
    ASfree(text);
    ASFileSysReleasePath(ASFileSys(0), path);
    // The user folder does not exist yet. Without the create flag the call fails and leaves path
    // at 0; with it, the same call makes the folder.
    EXPECT_EQ(AVAcquireSpecialFolderPathName(0, 3, false, &fs, &path), hostErrSpecialFolder);
    EXPECT_EQ(path, 0u);
    EXPECT_EQ(AVAcquireSpecialFolderPathName(0, 3, true, &fs, &path), 0);
    EXPECT_TRUE(fs::is_directory(*winsi::configValue("drive.C") + "/Host/User/Sequences"));
    ASFileSysReleasePath(ASFileSys(0), path);
    // The create flag does not help with a pair of numbers the host does not support: both of
    // these calls still answer the error.
    EXPECT_EQ(AVAcquireSpecialFolderPathName(0, 2, true, &fs, &path), hostErrSpecialFolder);
    EXPECT_EQ(AVAcquireSpecialFolderPathName(2, 3, true, &fs, &path), hostErrSpecialFolder);
}

TEST_F(Commands, TheStandardSequenceIsWrittenOnceAndLeftAloneLater) {
    const std::string file = *winsi::configValue("drive.C") + "/Host/App/Sequences/Standard.sequ";
    std::optional<CabData> seq = deserialize(pdftest::readFile(file));
    // The result is empty when the file is not a cabinet, so this must stop the test before seq is
    // used.
    ASSERT_TRUE(seq);
    // A reference into seq, which therefore has to stay alive while commands is used.
    const CabData& commands = *seq->at("Commands").cab;
    std::vector<std::string> names;
    // The entries are keyed "0", "1" and so on. Going by number keeps the order of the sequence;
    // sorted as text, "10" would come before "2", and there are eleven commands.
    for (size_t i = 0; i < commands.size(); ++i)
        names.push_back(commands.at(std::to_string(i)).cab->at("HandlerName").bytes);
    EXPECT_EQ(names, (std::vector<std::string>{"SetDocumentInfo", "RotatePages", "DeletePages", "SetInitialView",
                                               "RemoveHiddenInformation", "FlattenComments", "CleanUpDocument",
                                               "VirusCheck", "CreateAllThumbs", "Print", "DocSecurity"}));
    // SetUp has already let the first host write the file. A second host starting on the same
    // drive must find this text and leave it as it is.
    pdftest::writeFile(file, "changed by the user");
    h.reset();
    start();
    EXPECT_EQ(pdftest::readFile(file), "changed by the user");
}

} // namespace
