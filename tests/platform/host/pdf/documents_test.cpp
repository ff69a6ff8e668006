/*
 * Drives the host's PDF document calls through their uint32_t handles, from opening, passwords and
 * saving to views, conversion, thumbnails and comment export. Inputs are written under linux()
 * paths and mostly opened under windows() paths, two spellings of the same file. Results are
 * checked through further calls, and saved files are also read back by a separate QPDF object, so
 * that a save is judged by its bytes and not by what the host holds in memory. Expected failures
 * arrive as a HostError, which raisedCode reduces to its code. The hooks in docEvents() outlive a
 * test and have to be cleared after it.
 */
#include <qpdf/QPDF.hh>

#include <csignal>
#include <fstream>
#include <filesystem>
#include <iterator>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include "convert.h"
#include "cos.h"
#include "thumbnails.h"
#include "notes.h"
#include "pdf_test_util.h"
#include "service.h"

using namespace hostpdf;
using pdftest::raisedCode;

namespace {

// The hooks set in these tests are lambdas, several of them capturing locals of the test body by
// reference. Those locals are gone when TearDown runs, so the hooks must not survive into the next
// test.
class DocumentsTest : public pdftest::PdfTest {
protected:
    void TearDown() override {
        // Cleared before the base teardown, so nothing that runs there can call a hook whose
        // captured locals no longer exist.
        docEvents() = DocEvents{};
        PdfTest::TearDown();
    }
};

TEST_F(DocumentsTest, OpensFromWindowsAndLinuxPaths) {
    pdftest::writePdf(linux("a.pdf"), pdftest::pages(3));
    uint32_t a = pdDocOpen(windows("a.pdf"), false);
    // The Linux spelling is accepted too, and opening the same file again gives a second document
    // with its own handle. This differs from avDocOpenFromFile, which returns the existing view
    // for a file already shown.
    uint32_t b = pdDocOpen(linux("a.pdf"), false);
    EXPECT_NE(a, b);
    EXPECT_EQ(pdDocNumPages(a), 3);
    EXPECT_EQ(pdDocPath(a), windows("a.pdf"));
    EXPECT_EQ(pdDocPath(a).substr(0, 3), "Z:\\");
    EXPECT_EQ(pdDocGetFlags(a), 0);
    EXPECT_EQ(pdDocSecurityHandler(a), "");
    // The COS document has a handle of its own; going there and back must lead to the same
    // document.
    EXPECT_EQ(pdDocFromCosDoc(pdDocGetCosDoc(a)), a);
    EXPECT_EQ(pdDocList(), (std::vector<uint32_t>{a, b}));
}

TEST_F(DocumentsTest, OpenFailuresRaiseTheirCodes) {
    pdftest::writeFile(linux("text.pdf"), "just text, no header\n");
    pdftest::writeHopelessPdf(linux("hopeless.pdf"));
    pdftest::writeRepairablePdf(linux("damaged.pdf"));
    // The repair flag matters for the last two rows: hopeless.pdf fails even with repair allowed,
    // while damaged.pdf fails because repair is off. With repair on, the same kind of file opens,
    // as ARepairedOpenIsFlagged shows.
    struct Case {
        std::string path;
        bool repair;
        int32_t code;
    } cases[] = {
        {windows("missing.pdf"), true, hostErrFileNotFound},
        {windows("nofolder\\a.pdf"), true, hostErrFolderNotFound},
        {"relative\\a.pdf", true, hostErrFolderNotFound},  // against the current folder
        {windows("text.pdf"), true, hostErrNotPDF},
        {windows("hopeless.pdf"), true, hostErrDamaged},
        {windows("damaged.pdf"), false, hostErrDamaged},
    };
    for (const Case& c : cases) EXPECT_EQ(raisedCode([&] { pdDocOpen(c.path, c.repair); }), c.code) << c.path;
    // A failed open must leave no half-opened document behind in the list.
    EXPECT_TRUE(pdDocList().empty());
}

// A file larger than the open size limit is refused with its own code, whose
// text (all a plug-in learns of it) names the limit; one at the limit opens.
TEST_F(DocumentsTest, AFileLargerThanTheOpenSizeLimitIsRefusedWithATextNamingTheLimit) {
    pdftest::writePdf(linux("a.pdf"), pdftest::pages(1));
    const uint64_t size = std::filesystem::file_size(linux("a.pdf"));
    // Tests the boundary from both sides: for a file of 900 bytes a limit of 899 refuses it and a
    // limit of 900 lets it open, so only a size strictly above the limit is too large.
    setOpenSizeLimit(size - 1);
    EXPECT_EQ(raisedCode([&] { pdDocOpen(windows("a.pdf"), false); }), hostErrTooLarge);
    // errorText gets nothing but the code, so the number in the text comes from state the host
    // keeps. The check therefore stands before the limit is changed again below.
    EXPECT_EQ(host::errorText(hostErrTooLarge),
              "The file is larger than the host opens: its open size limit (host.open-size-limit) is " +
                  std::to_string(size - 1) + " bytes.");
    EXPECT_TRUE(pdDocList().empty());
    setOpenSizeLimit(size);
    pdDocRelease(pdDocOpen(windows("a.pdf"), false));
}

TEST_F(DocumentsTest, ARepairedOpenIsFlagged) {
    pdftest::writeRepairablePdf(linux("damaged.pdf"));
    uint32_t d = pdDocOpen(windows("damaged.pdf"), true);
    // Masked, because a repaired document may carry other flags as well.
    EXPECT_EQ(pdDocGetFlags(d) & kDocRepaired, kDocRepaired);
    EXPECT_EQ(pdDocNumPages(d), 2);
}

TEST_F(DocumentsTest, ACopyOfAFileWhoseTrailerLostItsSizeOpensWithoutRepair) {
    // A sound file whose trailer key is garbled: qpdf reads it with a warning.
    pdftest::writePdf(linux("sound.pdf"), pdftest::pages(2));
    std::ifstream in(linux("sound.pdf"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searching from the end finds the last /Size in the file, the one that belongs to the
    // trailer.
    const size_t trailer = bytes.rfind("/Size");
    ASSERT_NE(trailer, std::string::npos);
    // The new key has the same five characters in length, so no byte offset in the cross-reference
    // data moves and the key is the only damage.
    bytes.replace(trailer, 5, "/Sizf");
    pdftest::writeFile(linux("damaged.pdf"), bytes);
    uint32_t d = pdDocOpen(windows("damaged.pdf"), true);
    // Covers both forms of output, since a plain and a linearized file are laid out differently
    // and each needs a sound trailer of its own.
    for (uint32_t flags : {uint32_t(kSaveFull | kSaveCopy), uint32_t(kSaveFull | kSaveCopy | kSaveLinearized)}) {
        SCOPED_TRACE(flags);
        pdDocSave(d, pdftest::saveRequest(flags, windows("copy.pdf")));
        // Opened with repair off: if the garbled trailer key had been carried over into the copy,
        // this open could raise hostErrDamaged instead of returning a handle.
        uint32_t copy = pdDocOpen(windows("copy.pdf"), false);
        EXPECT_EQ(pdDocNumPages(copy), 2);
        // Released before the next round writes to the same copy.pdf.
        pdDocRelease(copy);
    }
}

TEST_F(DocumentsTest, ProtectedFilesNeedTheirPassword) {
    pdftest::PdfSpec spec;
    spec.userPassword = "secret";
    pdftest::writePdf(linux("locked.pdf"), spec);

    // No procedure and nobody to ask: refused.
    EXPECT_EQ(raisedCode([&] { pdDocOpen(windows("locked.pdf"), false); }), hostErrPasswordNeeded);
    // A procedure that refuses, or gives a wrong password.
    EXPECT_EQ(raisedCode([&] { pdDocOpen(windows("locked.pdf"), false, [](uint32_t) { return false; }); }),
              hostErrPasswordNeeded);
    // Starts as true, so the check below also fails if the procedure is never called.
    bool wrongAccepted = true;
    EXPECT_EQ(raisedCode([&] {
                  pdDocOpen(windows("locked.pdf"), false, [&](uint32_t pending) {
                      wrongAccepted = pdDocAuthorize(pending, "guess");
                      // The procedure claims success although the password was wrong. The open has
                      // to go by the outcome of pdDocAuthorize and not by this answer alone.
                      return true;
                  });
              }),
              hostErrPasswordNeeded);
    EXPECT_FALSE(wrongAccepted);
    // The right password from a procedure that then answers false.
    EXPECT_EQ(raisedCode([&] {
                  pdDocOpen(windows("locked.pdf"), false, [](uint32_t pending) {
                      // The counterpart of the case above: the password is right but the answer is
                      // false. An open succeeds only when both agree.
                      pdDocAuthorize(pending, "secret");
                      return false;
                  });
              }),
              hostErrPasswordNeeded);
    // The procedures were given handles of pending documents; none of these may stay in the list
    // after a refusal.
    EXPECT_TRUE(pdDocList().empty());

    uint32_t d = pdDocOpen(windows("locked.pdf"), false,
                           [](uint32_t pending) { return pdDocAuthorize(pending, "secret"); });
    EXPECT_EQ(pdDocSecurityHandler(d), "Standard");
    EXPECT_EQ(pdDocNumPages(d), 1);

    // With no procedure passed, the open turns to this hook for the password, and the password
    // that worked stays readable through pdDocPassword.
    docEvents().askPassword = [](const std::string&) { return std::optional<std::string>("secret"); };
    uint32_t asked = pdDocOpen(windows("locked.pdf"), false);
    EXPECT_EQ(pdDocPassword(asked), "secret");
}

TEST_F(DocumentsTest, SavesInPlaceAsANewFileAndAsACopy) {
    pdftest::writePdf(linux("a.pdf"), pdftest::pages(2));
    uint32_t d = pdDocOpen(windows("a.pdf"), false);
    uint32_t cd = pdDocGetCosDoc(d);
    std::vector<uint32_t> saved;
    // Collects a handle for each finished save, so that the number of notifications can be
    // compared with the number of saves.
    docEvents().docDidSave = [&](uint32_t doc) { saved.push_back(doc); };

    // An edit made through the COS layer must mark the owning document as modified, without any
    // call on the document itself.
    cosDictPut(cosDocGetRoot(cd), "Lang", cosNewString(cd, false, "de"));
    ASSERT_TRUE(pdDocGetFlags(d) & kDocModified);
    pdDocSave(d, pdftest::saveRequest(kSaveFull));
    EXPECT_EQ(pdDocGetFlags(d) & kDocModified, 0);
    EXPECT_EQ(pdftest::listFolder(dir), "a.pdf");  // no temporary file left

    // A second value tells the files apart later: a.pdf was saved before this edit and must keep
    // "de", while the two files written after it must hold "fr".
    cosDictPut(cosDocGetRoot(cd), "Lang", cosNewString(cd, false, "fr"));
    SaveRequest copy = pdftest::saveRequest(kSaveCopy | kSaveFull, windows("copy.pdf"));
    pdDocSave(d, copy);
    // Saving a copy leaves the document tied to its old file, which still lacks the last edit.
    // Clearing the modified flag here would let that edit be lost on close.
    EXPECT_EQ(pdDocPath(d), windows("a.pdf"));
    EXPECT_TRUE(pdDocGetFlags(d) & kDocModified);

    SaveRequest as = pdftest::saveRequest(kSaveFull, windows("b.pdf"));
    // Asks for at least PDF 1.6, which is checked in the header of b.pdf at the end.
    as.minMajor = 1;
    as.minMinor = 6;
    // The start value of -1 makes the later checks fail if the progress callback never runs.
    int lastDone = -1, lastTotal = -1;
    as.progress = [&](int32_t done, int32_t total) {
        lastDone = done;
        lastTotal = total;
    };
    pdDocSave(d, as);
    // Without kSaveCopy the document moves to the new file, and from then on that file counts as
    // its own.
    EXPECT_EQ(pdDocPath(d), windows("b.pdf"));
    EXPECT_EQ(pdDocGetFlags(d) & kDocModified, 0);
    EXPECT_GT(lastTotal, 0);
    EXPECT_EQ(lastDone, lastTotal);
    // One notification for each of the three saves; writing a copy reports itself too, under the
    // handle of the source document.
    EXPECT_EQ(saved, (std::vector<uint32_t>{d, d, d}));

    struct Expect {
        const char* file;
        const char* lang;
        const char* version;
    } files[] = {{"a.pdf", "de", nullptr}, {"copy.pdf", "fr", nullptr}, {"b.pdf", "fr", "1.6"}};
    for (const Expect& e : files) {
        QPDF q;
        q.processFile(linux(e.file).c_str());
        EXPECT_EQ(q.getRoot().getKey("/Lang").getStringValue(), e.lang) << e.file;
        EXPECT_EQ(q.getAllPages().size(), 2u) << e.file;
        if (e.version) {
            EXPECT_EQ(q.getPDFVersion(), e.version);
        }
    }
}

TEST_F(DocumentsTest, AFailedSaveLeavesTheOldFileIntact) {
    pdftest::writePdf(linux("a.pdf"), pdftest::pages(2));
    // Kept to compare byte for byte after the failure; a target that was truncated or partly
    // written would show up here.
    std::string before = pdftest::readFile(linux("a.pdf"));
    uint32_t d = pdDocOpen(windows("a.pdf"), false);
    uint32_t cd = pdDocGetCosDoc(d);
    cosDictPut(cosDocGetRoot(cd), "Lang", cosNewString(cd, false, "de"));

    // Makes the save fail from within, so that the cleanup of a started save is tested: old bytes
    // unchanged, no temporary file, and the edit still marked as unsaved.
    injectFault(FaultOp::Save, hostErrWriteError);
    EXPECT_EQ(raisedCode([&] { pdDocSave(d, pdftest::saveRequest(kSaveFull)); }), hostErrWriteError);
    EXPECT_EQ(pdftest::readFile(linux("a.pdf")), before);
    EXPECT_EQ(pdftest::listFolder(dir), "a.pdf");
    EXPECT_TRUE(pdDocGetFlags(d) & kDocModified);

    // A save to a folder that does not exist must not move the document to that path either; the
    // path changes only with a save that succeeds.
    EXPECT_EQ(raisedCode([&] { pdDocSave(d, pdftest::saveRequest(0, windows("gone\\x.pdf"))); }), hostErrSaveFailed);
    EXPECT_EQ(pdDocPath(d), windows("a.pdf"));
    // A created document has no file behind it and the request names none, so there is no place to
    // write to.
    EXPECT_EQ(raisedCode([&] { pdDocSave(pdDocCreate(), SaveRequest{}); }), hostErrNoFile);
}

// The replacement goes through the stand-in: a holder that keeps the target
// open without delete sharing refuses it, as on Windows; delete sharing lets it pass.
TEST_F(DocumentsTest, ASaveOntoAFileHeldOpenWithoutDeleteSharingIsRefused) {
    pdftest::writePdf(linux("a.pdf"), pdftest::pages(2));
    pdftest::writePdf(linux("held.pdf"), pdftest::pages(1));
    const std::string before = pdftest::readFile(linux("held.pdf"));
    uint32_t d = pdDocOpen(windows("a.pdf"), false);
    // CreateFileW takes UTF-16, while the paths used elsewhere in these tests are narrow strings.
    const std::wstring held = host::widenAcp(windows("held.pdf"));
    struct Row {
        const char* name;
        DWORD share;
        int32_t code;
    };
    // The refused row comes first on purpose: held.pdf must still equal its first content then.
    // The second row replaces it, after which that comparison would no longer hold.
    for (const Row& row : {Row{"read sharing only", FILE_SHARE_READ, hostErrSaveFailed},
                           Row{"read and delete sharing", FILE_SHARE_READ | FILE_SHARE_DELETE, 0}}) {
        SCOPED_TRACE(row.name);
        HANDLE h = CreateFileW(held.c_str(), GENERIC_READ, row.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ASErrorCode code = 0;
        std::string detail;
        // Caught by hand, since raisedCode gives back the code alone and the detail text has to be
        // checked for the Windows error number.
        try {
            pdDocSave(d, pdftest::saveRequest(kSaveCopy | kSaveFull, windows("held.pdf")));
        } catch (const HostError& e) {
            code = e.code;
            detail = e.detail;
        }
        EXPECT_EQ(code, row.code);
        if (row.code) {
            EXPECT_NE(detail.find("Windows error " + std::to_string(ERROR_SHARING_VIOLATION)), std::string::npos)
                << detail;
        }
        // Closed before the next row. A handle left open without delete sharing would refuse that
        // row's save as well.
        CloseHandle(h);
        if (row.code) {
            EXPECT_EQ(pdftest::readFile(linux("held.pdf")), before);
            EXPECT_EQ(pdftest::listFolder(dir), "a.pdf held.pdf") << "no temporary file is left";
        }
    }
    // The second row really replaced the file: the one-page held.pdf now holds the two-page
    // document.
    EXPECT_NE(pdftest::readFile(linux("held.pdf")), before);
    // With no handle open the save must simply pass; an exception here fails the test.
    pdDocSave(d, pdftest::saveRequest(kSaveCopy | kSaveFull, windows("held.pdf")));
}

// A small file reaches the disk only at the writer's last flush; a write
// error there (here: the file size limit) must fail the save as well.
TEST_F(DocumentsTest, AWriteErrorAtTheLastFlushFailsTheSave) {
    pdftest::writePdf(linux("a.pdf"), pdftest::pages(1));
    std::string before = pdftest::readFile(linux("a.pdf"));
    // Guards the premise of the test: a larger file could reach the disk before the last flush,
    // and the error would then occur at an earlier write.
    ASSERT_LT(before.size(), 4096u);
    uint32_t d = pdDocOpen(windows("a.pdf"), false);
    // The file size limit applies to a whole process and a lowered hard limit cannot normally be
    // raised again, so it is set in a child and the other tests are unaffected.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Passing the limit sends SIGXFSZ, which ends the process by default. Ignored, it lets the
        // write return an error that the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child reports its result through the exit status and leaves with _exit, so it runs
        // neither the exit handlers nor the remaining tests inherited from the parent.
        int32_t code = raisedCode([&] { pdDocSave(d, pdftest::saveRequest(kSaveFull)); });
        ::_exit(code == hostErrSaveFailed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WIFEXITED comes first because a child ended by a signal has no meaningful exit status.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save did not raise " << hostErrSaveFailed;
    EXPECT_EQ(pdftest::readFile(linux("a.pdf")), before);
    EXPECT_EQ(pdftest::listFolder(dir), "a.pdf");
}

// A monitor may release the document it watches; the write finishes first.
TEST_F(DocumentsTest, ADocumentReleasedDuringItsSaveGoesAfterTheSave) {
    pdftest::writePdf(linux("a.pdf"), pdftest::pages(3));
    uint32_t d = pdDocOpen(windows("a.pdf"), false);
    int saved = 0;
    docEvents().docDidSave = [&](uint32_t doc) {
        ++saved;
        // The only reference was already dropped in the progress callback, yet the handle has to
        // stay usable until this hook has been told.
        EXPECT_TRUE(pdDocValid(doc));
    };
    SaveRequest request = pdftest::saveRequest(kSaveFull, windows("b.pdf"));
    bool released = false;
    request.progress = [&](int32_t, int32_t) {
        // Progress may be reported several times, but there is just one reference to give up, so
        // it is released on the first report only.
        if (!released) pdDocRelease(d);
        released = true;
    };
    pdDocSave(d, request);
    EXPECT_TRUE(released);
    EXPECT_EQ(saved, 1);
    // The release takes effect once the save is over, so the handle is stale as soon as pdDocSave
    // has returned.
    EXPECT_FALSE(pdDocValid(d));
    QPDF q;
    q.processFile(linux("b.pdf").c_str());
    EXPECT_EQ(q.getAllPages().size(), 3u);
}

TEST_F(DocumentsTest, SavingReplacesTheOpenDocumentsOwnFileSafely) {
    // The document is held in memory, so writing over its file and even
    // removing the file while it is open change nothing for it.
    pdftest::writePdf(linux("a.pdf"), pdftest::pages(4));
    uint32_t d = pdDocOpen(windows("a.pdf"), false);
    ASSERT_EQ(::unlink(linux("a.pdf").c_str()), 0);
    // An empty request means the document's own path, so the save has to create the removed file
    // again from memory.
    pdDocSave(d, SaveRequest{});
    QPDF q;
    q.processFile(linux("a.pdf").c_str());
    EXPECT_EQ(q.getAllPages().size(), 4u);
}

TEST_F(DocumentsTest, PagesAndAnnotations) {
    pdftest::writePdf(linux("a.pdf"), pdftest::pages(2));
    uint32_t d = pdDocOpen(windows("a.pdf"), false);
    uint32_t cd = pdDocGetCosDoc(d);
    // Page numbers start at 0: in this document of two pages 1 is the last, and 2 raises
    // hostErrBadPage below.
    uint32_t page = pdDocAcquirePage(d, 1);
    EXPECT_EQ(pdPageDoc(page), d);
    CosPair pageObj = pdPageCosObj(page);
    CosPair annots = cosNewArray(cd, false);
    CosPair note = cosNewDict(cd, true);
    cosDictPut(note, "Subtype", cosNewName(cd, false, "Text"));
    cosArrayPut(annots, 0, cosNewInteger(cd, false, 3));  // not an annotation
    cosArrayPut(annots, 1, note);
    cosDictPut(pageObj, "Annots", annots);
    // The integer in slot 0 is skipped, so annotation index 0 stands for array slot 1. Annotation
    // indexes and array positions are not interchangeable.
    EXPECT_EQ(pdPageNumAnnots(page), 1);
    EXPECT_EQ(pdAnnotSubtype(pdPageGetAnnot(page, 0)), "Text");
    EXPECT_EQ(raisedCode([&] { pdDocAcquirePage(d, 2); }), hostErrBadPage);
    pdPageRelease(page);
    // A released page handle raises an error when used, rather than giving a null object.
    EXPECT_EQ(raisedCode([&] { pdPageCosObj(page); }), hostErrBadHandle);
}

TEST_F(DocumentsTest, ViewsHoldTheirDocumentsAndKeepAFrontToBackOrder) {
    pdftest::writePdf(linux("a.pdf"));
    pdftest::writePdf(linux("b.pdf"));
    std::vector<std::string> events;
    // The three hooks write into one list, so the order between different kinds of events can be
    // checked as well.
    docEvents().viewOpened = [&](uint32_t v) { events.push_back("open " + avDocTitle(v)); };
    docEvents().frontChanged = [&](uint32_t v) { events.push_back("front " + avDocTitle(v)); };
    docEvents().viewWillClose = [&](uint32_t v) { events.push_back("close " + avDocTitle(v)); };

    EXPECT_EQ(avAppGetActiveDoc(), 0u);
    uint32_t va = avDocOpenFromFile(windows("a.pdf"));
    uint32_t vb = avDocOpenFromFile(windows("b.pdf"));
    EXPECT_EQ(avAppGetActiveDoc(), vb);
    // The same file again (other letter case): the existing view comes forward.
    std::string upper = windows("a.pdf");
    // Only the last five characters, the file name, are changed; the folder part keeps its case.
    upper.replace(upper.size() - 5, 5, "A.PDF");
    EXPECT_EQ(avDocOpenFromFile(upper), va);
    // Front to back: opening b.pdf had put vb first, and asking for a.pdf again moved va ahead of
    // it.
    EXPECT_EQ(avAppDocs(), (std::vector<uint32_t>{va, vb}));

    uint32_t pa = avDocGetPDDoc(va);
    EXPECT_EQ(avDocFromPDDoc(pa), va);
    // A document shown in a view cannot be closed from under it; the view has to go first.
    EXPECT_EQ(raisedCode([&] { pdDocClose(pa); }), hostErrDocInUse);
    EXPECT_TRUE(avDocClose(va, false));
    EXPECT_FALSE(pdDocValid(pa));  // the view held the only reference
    // A closed view, like the handle 0, gives 0 and does not raise an error.
    EXPECT_EQ(avDocGetPDDoc(va), 0u);
    EXPECT_EQ(avDocGetPDDoc(0), 0u);
    EXPECT_EQ(avAppGetActiveDoc(), vb);
    // The second "front a.pdf" comes from the reopening in capitals and has no "open" before it,
    // since no new view was made. On closing, the view reports itself before b.pdf becomes the
    // front one, while its title can still be read.
    EXPECT_EQ(events, (std::vector<std::string>{"open a.pdf", "front a.pdf", "open b.pdf", "front b.pdf",
                                                "front a.pdf", "close a.pdf", "front b.pdf"}));

    pdftest::writeFile(linux("x.txt"), "hello");
    EXPECT_EQ(raisedCode([&] { avDocOpenFromFile(windows("x.txt")); }), hostErrCannotConvert);
}

TEST_F(DocumentsTest, AJpegOpensAsAOnePageDocumentWithoutAFile) {
    pdftest::writeJpeg(linux("photo.jpg"), 120, 80, 3);
    uint32_t v = avDocOpenFromFile(windows("photo.jpg"));
    uint32_t d = avDocGetPDDoc(v);
    EXPECT_EQ(avDocTitle(v), "photo.jpg");
    // The JPEG is the source and not the document's file, so the path stays empty until the first
    // save gives it one.
    EXPECT_EQ(pdDocPath(d), "");
    EXPECT_EQ(pdDocGetFlags(d), kDocModified | kDocNeedsFullSave);
    ASSERT_EQ(pdDocNumPages(d), 1);
    QPDFObjectHandle page = cosUnwrap(pdPageCosObj(pdDocAcquirePage(d, 0)));
    // One pixel becomes one unit of the page, so an image of 120 by 80 gives a page of the same
    // numbers.
    EXPECT_EQ(page.getKey("/MediaBox").unparse(), "[ 0 0 120 80 ]");
    QPDFObjectHandle image = page.getKey("/Resources").getKey("/XObject").getKey("/Im0");
    EXPECT_TRUE(image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
    // The raw stream is as long as the JPEG file, which shows that the image data is embedded in
    // its compressed form and not encoded again.
    EXPECT_EQ(image.getRawStreamData()->getSize(), pdftest::readFile(linux("photo.jpg")).size());
    pdDocSave(d, pdftest::saveRequest(kSaveFull, windows("photo.jpg.pdf")));
    EXPECT_EQ(pdDocPath(d), windows("photo.jpg.pdf"));
    EXPECT_EQ(pdDocGetFlags(d), 0);
}

TEST_F(DocumentsTest, OtherTypesGoThroughTheirConverterProgram) {
    pdftest::writePdf(linux("ready.pdf"), pdftest::pages(2));
    // The host calls a converter with the output path as its second argument; this one ignores its
    // input and copies a finished PDF there.
    pdftest::writeFile(linux("conv"), "#!/bin/sh\ncp '" + linux("ready.pdf") + "' \"$2\"\n");
    pdftest::writeFile(linux("broken"), "#!/bin/sh\nexit 3\n");
    ::chmod(linux("conv").c_str(), 0755);
    ::chmod(linux("broken").c_str(), 0755);
    pdftest::writeFile(linux("page.ps"), "%!PS\nshowpage\n");
    pdftest::writeFile(linux("page.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n");
    // Registered in capitals but used for page.ps, so the letter case of the type does not matter.
    setConverter("PS", linux("conv"));
    setConverter("eps", linux("broken"));
    uint32_t v = avDocOpenFromFile(windows("page.ps"));
    EXPECT_EQ(pdDocNumPages(avDocGetPDDoc(v)), 2);
    EXPECT_EQ(pdDocPath(avDocGetPDDoc(v)), "");
    // The converter ends with status 3 and writes nothing, and the open reports this with the same
    // code as a type that has no converter, which is the case after clearConverters.
    EXPECT_EQ(raisedCode([&] { avDocOpenFromFile(windows("page.eps")); }), hostErrCannotConvert);
    clearConverters();
    EXPECT_EQ(raisedCode([&] { avDocOpenFromFile(windows("page.eps")); }), hostErrCannotConvert);
}

// The converter writes into an output file the host made itself, private
// and already there, and nothing of the run stays in the temporary folder.
TEST_F(DocumentsTest, TheConverterWritesIntoAPrivateFileTheHostMadeFirst) {
    const std::string temp = linux("tmp");
    ::mkdir(temp.c_str(), 0700);
    // A file already in the temporary folder must be neither used as the output nor removed by the
    // cleanup; its name and content are checked at the end.
    pdftest::writeFile(temp + "/hostconvert-planted.pdf", "planted");
    pdftest::writePdf(linux("ready.pdf"), pdftest::pages(1));
    // The script records the mode of its output file only if that is already a regular file and
    // not a symbolic link. Otherwise "seen" is never written, the mode read below stays empty, and
    // the comparison with 600 fails.
    pdftest::writeFile(linux("conv"), "#!/bin/sh\n[ -f \"$2\" ] && [ ! -L \"$2\" ] && stat -c %a \"$2\" > '" +
                                          linux("seen") + "'\ncat '" + linux("ready.pdf") + "' > \"$2\"\n");
    ::chmod(linux("conv").c_str(), 0755);
    pdftest::writeFile(linux("page.ps"), "%!PS\nshowpage\n");
    const char* old = std::getenv("TMPDIR");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", temp.c_str(), 1);
    setConverter("ps", linux("conv"));
    uint32_t v = avDocOpenFromFile(windows("page.ps"));
    clearConverters();
    // A variable that was not set has to be unset again; setting it to an empty string would be a
    // different state for later tests.
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(pdDocNumPages(avDocGetPDDoc(v)), 1);
    std::ifstream seen(linux("seen"));
    std::string mode;
    seen >> mode;
    EXPECT_EQ(mode, "600") << "the output existed as a private regular file before the converter ran";
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(temp))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"hostconvert-planted.pdf"});
    std::ifstream planted(temp + "/hostconvert-planted.pdf");
    std::string content;
    planted >> content;
    EXPECT_EQ(content, "planted");
}

// A converter that hangs is ended at the time limit and the open fails;
// the host does not hang with it.
TEST_F(DocumentsTest, AConverterThatHangsIsEndedAtItsTimeLimit) {
    // exec replaces the shell with sleep under the same process id, so ending the process the host
    // started ends the sleep too and leaves no child behind.
    pdftest::writeFile(linux("hang"), "#!/bin/sh\necho $$ > \"$2.pid\"\nexec sleep 30\n");
    ::chmod(linux("hang").c_str(), 0755);
    pdftest::writeFile(linux("page.ps"), "%!PS\nshowpage\n");
    setConverter("ps", linux("hang"));
    setConverterTimeout(0.3);
    // Stays empty if the open returns without raising, so the search for "was ended" fails in that
    // case as well.
    std::string detail;
    try {
        avDocOpenFromFile(windows("page.ps"));
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, hostErrCannotConvert);
        detail = e.detail;
    }
    EXPECT_NE(detail.find("was ended"), std::string::npos) << detail;
    EXPECT_TRUE(avAppDocs().empty());
    clearConverters();
}

TEST_F(DocumentsTest, ThumbnailsAreRenderedFromTheCurrentState) {
    pdftest::writePdf(linux("a.pdf"), pdftest::pages(3));
    uint32_t d = pdDocOpen(windows("a.pdf"), false);
    // The range starts at the second page, and -2 stands for the last one: of pages 0 to 2, pages
    // 1 and 2 get a thumbnail and page 0 none.
    pdDocCreateThumbs(d, 1, -2);
    EXPECT_TRUE(pdDocGetFlags(d) & kDocModified);
    for (int i = 0; i < 3; ++i) {
        QPDFObjectHandle page = cosUnwrap(pdPageCosObj(pdDocAcquirePage(d, i)));
        QPDFObjectHandle thumb = page.getKey("/Thumb");
        EXPECT_EQ(thumb.isStream(), i > 0) << i;
        if (!thumb.isStream()) continue;
        QPDFObjectHandle dict = thumb.getDict();
        long long w = dict.getKey("/Width").getIntValue(), h = dict.getKey("/Height").getIntValue();
        EXPECT_NEAR(static_cast<double>(h), 106, 1);
        // The width follows the proportions of the 612 by 792 page: 106 * 612 / 792 is about 81.9,
        // so 81 and 82 both pass after rounding.
        EXPECT_NEAR(static_cast<double>(w), 106.0 * 612 / 792, 1);
        std::shared_ptr<Buffer> pixels = thumb.getStreamData(qpdf_dl_generalized);
        // Three bytes for each pixel with no padding at the row ends: 82 by 106 pixels give 26076
        // bytes.
        ASSERT_EQ(pixels->getSize(), static_cast<size_t>(w * h * 3));
        EXPECT_EQ(pixels->getBuffer()[0], 255);  // white paper in the corner
    }
    // An explicit end past the last page is an error and is not cut down to the pages there are.
    EXPECT_EQ(raisedCode([&] { pdDocCreateThumbs(d, 2, 5); }), hostErrBadPage);
    EXPECT_EQ(raisedCode([&] { pdDocCreateThumbs(pdDocCreate(), 0, -2); }), hostErrThumbsFailed);
}

TEST_F(DocumentsTest, CommentsAreExportedIntoAnFdfCosDocument) {
    pdftest::writePdf(linux("a.pdf"), pdftest::pages(2));
    uint32_t d = pdDocOpen(windows("a.pdf"), false);
    QPDF& q = cosDocQpdf(pdDocGetCosDoc(d));
    std::vector<QPDFObjectHandle> pages = q.getAllPages();
    // Made indirect because several places refer to this one note: the page's /Annots array and
    // the /IRT of the reply on the other page.
    QPDFObjectHandle note = q.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Text /Rect [100 700 120 720] /T (Anna) /Contents (Check total) >>"));
    QPDFObjectHandle popup = q.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Popup >>"));
    note.replaceKey("/P", pages[0]);
    note.replaceKey("/Popup", popup);
    QPDFObjectHandle reply = q.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /Contents (Done) >>"));
    reply.replaceKey("/IRT", note);
    QPDFObjectHandle link = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link >>");
    QPDFObjectHandle first = QPDFObjectHandle::newArray();
    first.appendItem(note);
    first.appendItem(popup);
    first.appendItem(link);
    pages[0].replaceKey("/Annots", first);
    QPDFObjectHandle second = QPDFObjectHandle::newArray();
    second.appendItem(reply);
    pages[1].replaceKey("/Annots", second);

    int asked = 0;
    // The counter is raised before the comparison, so the answer is true on each call and every
    // comment offered is accepted.
    uint32_t fdf = pdDocExportNotes(d, [&](CosPair) { return ++asked > 0; }, 30000);
    ASSERT_NE(fdf, 0u);
    EXPECT_EQ(asked, 2);  // pop-ups and links are never offered
    // Given a PDF header so that qpdf can read the result back like an ordinary PDF file.
    std::string bytes = cosDocSerialize(fdf, "%PDF-1.4");
    QPDF back;
    back.processMemoryFile("fdf", bytes.data(), bytes.size());
    QPDFObjectHandle body = back.getTrailer().getKey("/Root").getKey("/FDF");
    EXPECT_EQ(body.getKey("/F").getStringValue(), "a.pdf");
    QPDFObjectHandle annots = body.getKey("/Annots");
    ASSERT_EQ(annots.getArrayNItems(), 2);
    QPDFObjectHandle n = annots.getArrayItem(0), r = annots.getArrayItem(1);
    EXPECT_EQ(n.getKey("/Contents").getStringValue(), "Check total");
    EXPECT_EQ(n.getKey("/Page").getIntValue(), 0);
    // In the exported comment a page number takes the place of the /P reference. A reference kept
    // here would draw the page, and all it refers to, into the new document.
    EXPECT_FALSE(n.hasKey("/P"));
    EXPECT_FALSE(n.hasKey("/Popup"));
    EXPECT_EQ(r.getKey("/Page").getIntValue(), 1);
    // The reply has to point at the exported note in the same file, not at a second copy of it.
    EXPECT_TRUE(r.getKey("/IRT").isSameObjectAs(n));
    EXPECT_EQ(back.getAllObjects().size(), 3u);  // root, two comments, no page pulled along

    // An empty function means that no comment is filtered out, and the last argument limits how
    // many are exported: 1 keeps one of the two.
    uint32_t one = pdDocExportNotes(d, {}, 1);
    EXPECT_EQ(cosUnwrap(cosDocGetRoot(one)).getKey("/FDF").getKey("/Annots").getArrayNItems(), 1);
    // If no comment is accepted the result is 0 and not a document without comments.
    EXPECT_EQ(pdDocExportNotes(d, [](CosPair) { return false; }, 30000), 0u);
    EXPECT_EQ(pdDocGetFlags(d) & kDocModified, 0);  // the source is only read
}

TEST_F(DocumentsTest, ClosingAModifiedViewAsksAndCanBeCancelled) {
    pdftest::writePdf(linux("a.pdf"));
    uint32_t v = avDocOpenFromFile(windows("a.pdf"));
    uint32_t d = avDocGetPDDoc(v);
    uint32_t cd = pdDocGetCosDoc(d);
    cosDictPut(cosDocGetRoot(cd), "Lang", cosNewString(cd, false, "it"));
    // The hook captures this variable by reference, so changing it below changes the next answer
    // without setting a new hook.
    SaveAnswer answer = kSaveAnswerCancel;
    docEvents().askSaveChanges = [&](uint32_t) { return answer; };
    // Cancelling makes the close return false and leaves the view as it was, so it can be closed
    // again later.
    EXPECT_FALSE(avDocClose(v, false));
    EXPECT_TRUE(avDocValid(v));
    answer = kSaveAnswerSave;
    EXPECT_TRUE(avDocClose(v, false));
    QPDF q;
    q.processFile(linux("a.pdf").c_str());
    EXPECT_EQ(q.getRoot().getKey("/Lang").getStringValue(), "it");
}

TEST_F(DocumentsTest, ReferencesDecideWhenADocumentGoes) {
    pdftest::writePdf(linux("a.pdf"));
    uint32_t d = pdDocOpen(windows("a.pdf"), false);
    // The view takes a reference of its own beside the one from pdDocOpen, so closing the view
    // alone does not end the document.
    uint32_t v = avDocOpenFromPDDoc(d);
    EXPECT_EQ(avDocTitle(v), "a.pdf");
    avDocClose(v, true);
    EXPECT_TRUE(pdDocValid(d));  // the caller's reference is left
    pdDocClose(d);
    EXPECT_FALSE(pdDocValid(d));
    pdDocClose(d);  // stale: a logged no-op
    uint32_t fresh = pdDocCreate();
    EXPECT_EQ(pdDocGetFlags(fresh), kDocModified | kDocNeedsFullSave);
    // rfind with position 0 looks at the start of the title only. The part after the prefix is
    // left open, as it is not fixed here.
    EXPECT_EQ(avDocTitle(avDocOpenFromPDDoc(fresh)).rfind("Untitled-", 0), 0u);
}

} // namespace
