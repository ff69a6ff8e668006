// The PDF services through an embedded host, called by a test extension the
// way a plug-in calls them: through the tables it imported.
#include <array>
#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <qpdf/QPDF.hh>

#include "PIExcept.h"
#include "PIHeaders.h"
#include "colour.h"
#include "icc_factory.h"
#include "documents.h"
#include "host.h"
#include "optimizer.h"
#include "pdf_factory.h"
#include "paths.h"
#include "script.h"
#include "program_run.h"
#include "sandbox.h"
#include <winsi/standin.h>
#include "host_errors.h"
#include "host_imports.h"

namespace {

using testsupport::raised;

class EntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::freshDir("entries");
        host::Settings s;
        // Presets, colour profiles and print spool all lie under the test's own folder, so no test
        // sees another's files. The profile folder is given in its Windows form, the other two as
        // Linux paths.
        s.values["host.journal"] = "memory";
        s.values["host.optimizer.presets"] = dir + "/presets.ini";
        s.values["host.color.profiles"] = hostpdf::toWindowsPath(dir);
        s.values["host.print.spool"] = dir + "/spool";
        h = std::make_unique<host::Host>(s);
        // A fatal failure here makes GoogleTest skip the test body. The extension's id is kept
        // because registering a notification needs it.
        ASSERT_TRUE(testsupport::startTestExtension(*h, "Test", testsupport::kImportsAll, &ext));
    }
    void TearDown() override { h.reset(); }
    // The two helpers spell the same file in two ways: the Linux path for QPDF and the file
    // helpers, the Windows path for what goes through the host's tables.
    std::string linux(const std::string& name) const { return dir + "/" + name; }
    std::string windows(const std::string& name) const { return hostpdf::toWindowsPath(linux(name)); }
    // Writes the file first and then opens it. The transparency group and the ICC colour space
    // matter to the Cos test, which walks from the page's Group to its CS array and the profile
    // stream inside it.
    PDDoc openSample(const std::string& name, int pages = 2) {
        pdftest::PdfSpec spec;
        spec.pages = pages;
        spec.transparencyGroup = true;
        spec.iccColourSpace = true;
        pdftest::writePdf(linux(name), spec);
        return hostpdf::pdDocOpen(windows(name), false);
    }
    std::string dir;
    std::unique_ptr<host::Host> h;
    ExtensionID ext = 0;
};

// Puts one key name on the vector passed as client data. It returns true for each key, and the
// caller then expects to have received the whole dictionary.
ASBool collectKey(CosObj key, CosObj, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(ASAtomGetString(CosNameValue(key)));
    return true;
}

TEST_F(EntriesTest, CosThroughTheTablesKeepsItsRules) {
    PDDoc doc = openSample("a.pdf");
    CosDoc cd = PDDocGetCosDoc(doc);
    EXPECT_EQ(PDDocFromCosDoc(cd), doc);
    CosObj root = CosDocGetRoot(cd);
    CosObj pages = CosDictGet(root, ASAtomFromString("Pages"));
    EXPECT_EQ(CosIntegerValue(CosDictGet(pages, ASAtomFromString("Count"))), 2);
    CosObj kids = CosDictGet(pages, ASAtomFromString("Kids"));
    // The array holds two pages, so index 5 is past its end. That and a missing key both give an
    // object of type 0 instead of raising, whereas asking an object for a value of the wrong type
    // raises.
    EXPECT_EQ(CosObjGetType(CosArrayGet(kids, 5)), 0);
    EXPECT_EQ(CosObjGetType(CosDictGet(root, ASAtomFromString("Missing"))), 0);
    EXPECT_EQ(raised([&] { CosNameValue(pages); }), hostErrExpectedName);
    EXPECT_EQ(raised([&] { CosArrayLength(root); }), hostErrExpectedArray);
    // An object handle is the document plus a number. A number the document has no object for is
    // reported as a bad handle, not as an object of type 0.
    EXPECT_EQ(raised([&] { CosIntegerValue(CosObj{cd, 999999}); }), hostErrBadHandle);

    CosObj page = CosArrayGet(kids, 0);
    CosObj group = CosDictGet(page, ASAtomFromString("Group"));
    CosObj cs = CosDictGet(group, ASAtomFromString("CS"));
    // The colour space is an array whose element 1 is the profile stream, which has type 8. Its N
    // of 3 is the component count, read from the stream through the dictionary call.
    CosObj icc = CosArrayGet(cs, 1);
    ASSERT_EQ(CosObjGetType(icc), 8);
    EXPECT_TRUE(CosObjEqual(CosDictGet(group, ASAtomFromString("CS")), cs));
    EXPECT_EQ(CosIntegerValue(CosDictGet(icc, ASAtomFromString("N"))), 3);
    // Replaces the whole ICC array with a direct name. The put alone must set flag bit 0x01, which
    // is checked below before anything is saved.
    CosDictPut(group, ASAtomFromString("CS"), CosNewName(cd, false, ASAtomFromString("DeviceCMYK")));
    EXPECT_EQ(std::string(ASAtomGetString(CosNameValue(CosDictGet(group, ASAtomFromString("CS"))))), "DeviceCMYK");
    EXPECT_TRUE(PDDocGetFlags(doc) & 0x01);

    std::vector<std::string> keys;
    EXPECT_TRUE(CosDictEnum(group, ASCallbackCreateProto(&collectKey), &keys));
    // The vectors are compared in order, so the enumeration has to give the keys sorted by name,
    // not in the order in which they were put.
    EXPECT_EQ(keys, (std::vector<std::string>{"CS", "S", "Type"}));
    CosDocSetDirty(cd, false);
    EXPECT_FALSE(PDDocGetFlags(doc) & 0x01);
    // This Cos document belongs to an open PDDoc, so closing it on its own is refused. One made
    // with CosDocCreate is closed this way in the tests below.
    EXPECT_EQ(raised([&] { CosDocClose(cd); }), hostErrBadParm);
    EXPECT_EQ(PDGetHostEncoding(), 0);

    // The dirty bit was cleared above, so finding it set afterwards shows that making thumbnails
    // counts as a change by itself.
    PDDocCreateThumbs(doc, 0, -2, nullptr, nullptr, ASAtomFromString("DeviceRGB"), 8, 0, nullptr, nullptr, nullptr, 0,
                      nullptr);
    EXPECT_EQ(CosObjGetType(CosDictGet(page, ASAtomFromString("Thumb"))), 8);
    EXPECT_TRUE(PDDocGetFlags(doc) & 0x01);
}

TEST_F(EntriesTest, StreamsReadTheirSourceAtOnce) {
    CosDoc cd = CosDocCreate();
    const char bytes[] = "0 0 1 rg 0 0 100 100 re f";
    ASStm stm = 0;
    // Taking one off sizeof leaves out the terminating null: the literal takes 26 bytes and the
    // stream is given 25.
    stm = ASMemStmRdOpen(bytes, sizeof bytes - 1);
    CosObj attrs = CosNewDict(cd, false, 1);
    CosDictPut(attrs, ASAtomFromString("Filter"), CosNewName(cd, false, ASAtomFromString("FlateDecode")));
    // The attributes name FlateDecode while the source is plain text. Reading the stream back must
    // give the plain text again, so encoding and decoding have to cancel out.
    CosObj s = CosNewStream(cd, true, stm, 0, true, attrs, CosNewNull(), -1);
    ASStmClose(stm);  // the stream holds the data already
    ASStm back = CosStreamOpenStm(s, 2);
    char buf[64] = {};
    // Up to 64 bytes are asked for and 25 are there. The read returns the shorter count, and the
    // string is built from that count, not from a terminator.
    ASUns32 n = ASStmRead(buf, 1, sizeof buf, back);
    ASStmClose(back);
    EXPECT_EQ(std::string(buf, n), bytes);
    // The third argument is now false, which asks for a direct stream. PDF streams have to be
    // indirect objects, so this has its own error, and it is raised even though the source stream
    // is closed by now.
    EXPECT_EQ(raised([&] { CosNewStream(cd, false, stm, 0, false, attrs, CosNewNull(), -1); }), hostErrDirectStream);
    CosDocClose(cd);
}

TEST_F(EntriesTest, ACosDocumentIsWrittenIntoAnOpenFileWithNothingLeftBehind) {
    CosDoc cd = CosDocCreate();
    CosObj root = CosNewDict(cd, true, 1);
    CosObj fdf = CosNewDict(cd, false, 1);
    CosDictPut(fdf, ASAtomFromString("F"), CosNewString(cd, false, "a.pdf", 5));
    CosDictPut(root, ASAtomFromString("FDF"), fdf);
    // A new Cos document gets its root through the host's own function. The trailer would
    // otherwise have no link to the dictionary built here.
    hostpdf::cosDocSetRoot(cd, {root.doc, root.id});

    // The old content is much longer than the document to be written. A save that only wrote over
    // the start would leave a run of x after the end marker, which the search for "xx" below would
    // find.
    pdftest::writeFile(linux("notes.fdf"), std::string(10000, 'x'));
    ASFileSys fs = ASGetDefaultFileSys();
    std::string w = windows("notes.fdf");
    ASPathName path = ASFileSysCreatePathName(fs, ASAtomFromString("Cstring"), w.c_str(), nullptr);
    ASFile file = 0;
    ASSERT_EQ(ASFileSysOpenFile(fs, path, 7, &file), 0);
    // The header travels as a global memory handle, not as a pointer. Its 8 characters and the
    // null fit in the 16 bytes, and the block must live until the last save that uses the record.
    HGLOBAL header = GlobalAlloc(GMEM_FIXED, 16);
    std::strcpy(static_cast<char*>(GlobalLock(header)), "%FDF-1.2");
    GlobalUnlock(header);
    CosDocSaveParamsRec params{};
    params.size = sizeof params;
    params.header = static_cast<ASUns32>(header);
    CosDocSaveToFile(cd, file, 2, &params);
    ASFileClose(file);
    std::string bytes = pdftest::readFile(linux("notes.fdf"));
    // Nine characters are the 8 of the header and the line feed that the save puts after it.
    EXPECT_EQ(bytes.substr(0, 9), "%FDF-1.2\n");
    EXPECT_NE(bytes.find("<< /FDF << /F (a.pdf) >> >>"), std::string::npos);
    EXPECT_EQ(bytes.find("xx"), std::string::npos);  // no stale tail
    EXPECT_EQ(bytes.substr(bytes.size() - 6), "%%EOF\n");
    // A size that does not match the record is refused with the bad parameter error. The file is
    // already closed here, and the expected code is still the one for the record.
    params.size = 27;
    EXPECT_EQ(raised([&] { CosDocSaveToFile(cd, file, 2, &params); }), hostErrBadParm);
    GlobalFree(header);
    ASFileSysReleasePath(fs, path);
    CosDocClose(cd);
}

// What the progress procedures saw. Since last starts at -1 and duration at 0, the two cannot be
// equal unless the procedures were really called.
struct Monitor {
    int begun = 0, ended = 0, duration = 0, last = -1;
};
void monBegin(void* d) { ++static_cast<Monitor*>(d)->begun; }
void monEnd(void* d) { ++static_cast<Monitor*>(d)->ended; }
void monDuration(ASInt32 v, void* d) { static_cast<Monitor*>(d)->duration = v; }
void monValue(ASInt32 v, void* d) { static_cast<Monitor*>(d)->last = v; }

int savedNotes = 0;
// Counts saves that ended without an error: the comparison adds 1 for code 0 and nothing for any
// other code.
void didSave(PDDoc, ASInt32 error, void*) { savedNotes += error == 0; }

TEST_F(EntriesTest, SavingWithTheFullRecordRunsTheMonitorAndTellsTheNotifications) {
    PDDoc doc = openSample("a.pdf");
    CosDoc cd = PDDocGetCosDoc(doc);
    // Gives the save something to carry. The value is read back with QPDF at the end, so the check
    // does not depend on the host's own view of the document.
    CosDictPut(CosDocGetRoot(cd), ASAtomFromString("Lang"), CosNewString(cd, false, "de", 2));
    AVAppRegisterNotification(PDDocDidSaveNSEL, ext, ASCallbackCreateProto(&didSave), nullptr);
    // The counter is a global that outlives a test, so it starts from zero here.
    savedNotes = 0;

    // The record holds global memory handles where one might expect pointers. The monitor is
    // therefore built inside an allocated block, and both blocks are freed after the last call
    // that is given the record.
    HGLOBAL monH = GlobalAlloc(GMEM_FIXED, sizeof(ASProgressMonitorRec));
    auto* mon = static_cast<ASProgressMonitorRec*>(GlobalLock(monH));
    std::memset(mon, 0, sizeof *mon);
    mon->size = sizeof *mon;
    mon->beginOperation = ASCallbackCreateProto(&monBegin);
    mon->endOperation = ASCallbackCreateProto(&monEnd);
    mon->setDuration = ASCallbackCreateProto(&monDuration);
    mon->setCurrValue = ASCallbackCreateProto(&monValue);
    // The monitor's procedures get the address the client-data handle locks to.
    HGLOBAL dataH = GlobalAlloc(GMEM_FIXED, sizeof(Monitor));
    // Placement new runs the member initialisers in the raw block. Monitor has a trivial
    // destructor, so freeing the block later is enough.
    void* clientData = new (GlobalLock(dataH)) Monitor();

    PDDocSaveParamsRec rec;
    std::memset(&rec, 0, sizeof rec);
    rec.size = sizeof rec;
    rec.saveFlags = 0x01;
    rec.mon = static_cast<ASUns32>(monH);
    rec.monClientData = static_cast<ASUns32>(dataH);
    PDDocSaveWithParams(doc, &rec);
    Monitor m = *static_cast<Monitor*>(clientData);
    EXPECT_EQ(m.begun, 1);
    EXPECT_EQ(m.ended, 1);
    EXPECT_GT(m.duration, 0);
    // The last value reported must equal the announced duration, so the progress ran to its end
    // instead of stopping part way.
    EXPECT_EQ(m.last, m.duration);
    EXPECT_EQ(savedNotes, 1);
    EXPECT_FALSE(PDDocGetFlags(doc) & 0x01);
    QPDF q;
    q.processFile(linux("a.pdf").c_str());
    EXPECT_EQ(q.getRoot().getKey("/Lang").getStringValue(), "de");

    // Any other size than the structure's own is not guessed at: 75 is refused before a second
    // save happens.
    rec.size = 75;
    EXPECT_EQ(raised([&] { PDDocSaveWithParams(doc, &rec); }), hostErrBadParm);
    GlobalFree(monH);
    GlobalFree(dataH);
}

TEST_F(EntriesTest, SavingToAPathNameAndOpeningByPathName) {
    PDDoc doc = openSample("a.pdf");
    ASFileSys fs = 0;
    fs = ASGetDefaultFileSys();
    ASPathName copy = 0;
    std::string target = windows("copy.pdf");
    copy = ASFileSysCreatePathName(fs, ASAtomFromString("Cstring"), target.c_str(), nullptr);
    PDDocSaveShortRec shortRec;
    std::memset(&shortRec, 0, sizeof shortRec);
    shortRec.size = sizeof shortRec;
    shortRec.newPath = copy;
    shortRec.fileSys = fs;
    shortRec.value28 = 1;
    PDDocSaveCopy(doc, &shortRec);
    // Saving a copy leaves the document bound to its first path. The copy is then opened as a
    // document of its own, through the same path name object.
    EXPECT_EQ(hostpdf::pdDocPath(doc), windows("a.pdf"));
    PDDoc again = PDDocOpen(copy, fs, 0, false);
    EXPECT_EQ(PDDocGetNumPages(again), 2);
    // With 0 for the path, the document is saved to the file it was opened from, so the name
    // acquired below must still be the target.
    PDDocSave(again, 0x01, 0, fs, nullptr, nullptr);
    ASFile file = PDDocGetFile(again);
    // Both the acquired path name and the display string are the caller's: one goes back through
    // the file system, the other through ASfree.
    ASPathName name = ASFileAcquirePathName(file);
    char* text = ASFileSysDisplayStringFromPath(fs, name);
    EXPECT_EQ(std::string(text), target);
    ASfree(text);
    ASFileSysReleasePath(fs, name);
    ASFileSysReleasePath(fs, copy);
    PDDocRelease(again);
}

// The handle PDDocGetFile keeps shares read and delete: the document's own
// file can still be moved away and removed while a plug-in holds it.
TEST_F(EntriesTest, TheDocumentsFileHandleLetsTheFileBeMovedAndRemoved) {
    pdftest::writePdf(linux("a.pdf"), pdftest::pages(1));
    ASFileSys fs = ASGetDefaultFileSys();
    const std::string source = windows("a.pdf");
    ASPathName path = ASFileSysCreatePathName(fs, ASAtomFromString("Cstring"), source.c_str(), nullptr);
    PDDoc doc = PDDocOpen(path, fs, 0, false);
    // The document does not need the caller's path name after the open, so it is released before
    // the file is asked for.
    ASFileSysReleasePath(fs, path);
    ASFile file = PDDocGetFile(doc);
    ASSERT_NE(file, 0u);
    // Four bytes are read into five zeroed ones. The last stays null, which makes the buffer a
    // string for the comparison.
    char first[5] = {};
    EXPECT_EQ(ASFileRead(file, first, 4), 4u);
    EXPECT_STREQ(first, "%PDF");
    const std::wstring from = host::widenAcp(source), to = host::widenAcp(windows("moved.pdf"));
    // Move and delete both run before the document is released, so the handle is still open during
    // each. Windows would refuse either if that handle did not share delete access.
    EXPECT_TRUE(MoveFileW(from.c_str(), to.c_str())) << GetLastError();
    EXPECT_TRUE(DeleteFileW(to.c_str())) << GetLastError();
    PDDocRelease(doc);
}

// PDDocGetFile names the file the document has now: a save that replaced the
// document's own file, or bound the document to another, closes the handle of
// the file that was there, and the next call reads what the save wrote. A
// copy elsewhere changes neither.
TEST_F(EntriesTest, TheDocumentsFileFollowsItsSaves) {
    // Each row is one way of saving and the file the document should be bound to afterwards. Of
    // the four, the plain copy alone leaves the document where it was.
    struct Case {
        const char* what;
        // Bit 0x02 is the one that makes a save a copy: 0x03 has it, while 0x00, 0x01 and 0x21 do
        // not. The expression for copy below tests it.
        ASUns32 flags;
        const char* target; // null: the document's own file
        const char* named;  // the file PDDocGetFile names afterwards
    } cases[] = {
        {"incremental save in place", 0x00, nullptr, "a.pdf"},
        {"full save to its own path", 0x21, "a.pdf", "a.pdf"},
        {"full save to another path", 0x01, "b.pdf", "b.pdf"},
        {"copy to another path", 0x03, "c.pdf", "a.pdf"},
    };
    ASFileSys fs = ASGetDefaultFileSys();
    // Counts the live handles whose description ends with the full path. The length is tested
    // first because the subtraction is unsigned: a line shorter than the path would wrap to a huge
    // position and make compare throw.
    auto handlesOn = [](const std::string& linuxPath) {
        int n = 0;
        for (const std::string& line : winsi::liveHandles())
            n += line.size() >= linuxPath.size() && line.compare(line.size() - linuxPath.size(), linuxPath.size(), linuxPath) == 0;
        return n;
    };
    // Reads a file whole through its handle. The position is set back to 0 because an earlier read
    // may have moved it, and the string is cut to the count that was really read.
    auto readAll = [](ASFile file) {
        std::string bytes(ASFileGetEOF(file), '\0');
        ASFileSetPos(file, 0);
        bytes.resize(ASFileRead(file, bytes.data(), ASUns32(bytes.size())));
        return bytes;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is written anew for each row because the previous round removed it, so no row
        // starts from bytes that another one saved.
        pdftest::writePdf(linux("a.pdf"), pdftest::pages(1));
        const std::string source = windows("a.pdf");
        ASPathName path = ASFileSysCreatePathName(fs, ASAtomFromString("Cstring"), source.c_str(), nullptr);
        PDDoc doc = PDDocOpen(path, fs, 0, false);
        ASFileSysReleasePath(fs, path);
        ASFile before = PDDocGetFile(doc);
        ASSERT_NE(before, 0u);
        const std::string old = readAll(before);
        CosDoc cd = PDDocGetCosDoc(doc);
        // The change makes the saved bytes differ from the old ones. Without it the comparison of
        // old and new content below could not tell whether the handle was renewed.
        CosDictPut(CosDocGetRoot(cd), ASAtomFromString("Title"), CosNewString(cd, false, c.what, std::strlen(c.what)));
        ASPathName target = 0;
        if (c.target) {
            const std::string t = windows(c.target);
            target = ASFileSysCreatePathName(fs, ASAtomFromString("Cstring"), t.c_str(), nullptr);
        }
        PDDocSave(doc, c.flags, target, fs, nullptr, nullptr);
        if (target) ASFileSysReleasePath(fs, target);
        // True for the c.pdf row alone. A copy needs the flag, a target, and a target other than
        // the document's own file.
        const bool copy = c.flags & 0x02 && c.target && std::string(c.target) != "a.pdf";
        // This has to come before the next PDDocGetFile, which opens a handle again. After an
        // in-place save the count is 0 here and would be 1 after that call; for a copy the first
        // handle stays, so it is 1 already.
        EXPECT_EQ(handlesOn(linux("a.pdf")), copy ? 1 : 0) << "a handle of the file that was there";

        ASFile after = PDDocGetFile(doc);
        ASSERT_NE(after, 0u);
        ASPathName name = ASFileAcquirePathName(after);
        char* text = ASFileSysDisplayStringFromPath(fs, name);
        EXPECT_EQ(std::string(text), windows(c.named));
        ASfree(text);
        ASFileSysReleasePath(fs, name);
        const std::string now = readAll(after);
        EXPECT_EQ(now, pdftest::readFile(linux(c.named)));
        // Old and new bytes are equal exactly when the save was a copy: the new Title went to
        // c.pdf and a.pdf stayed as it was. In the other rows the handle must read the changed
        // file.
        EXPECT_EQ(now == old, copy) << "the bytes the handle reads";
        // Asking a second time must not add a handle. In the copy row the file was asked for twice
        // and there is still one.
        EXPECT_EQ(handlesOn(linux(c.named)), 1);
        PDDocRelease(doc);
        EXPECT_EQ(handlesOn(linux(c.named)), 0) << "the handle goes with the document";
        // b.pdf and c.pdf exist after one row each. Removing a file that is not there just fails,
        // and the result is ignored.
        for (const char* f : {"a.pdf", "b.pdf", "c.pdf"})
            std::remove(linux(f).c_str());
    }
}

// The entries that the host with its PDF services does not serve are all
// named in platform/host/pdf/README.md, so that list stays complete.
TEST_F(EntriesTest, TheReadmeNamesEveryEntryThatIsNotServed) {
    struct Listed {
        host::Table table;
        ASUns32 sel;
        const char* name;
    };
    std::vector<Listed> all;
    // The header is a list of macro calls. HFT_TABLE sets the current table and each HFT_ENTRY
    // after it is recorded under that table, so the order in the header decides where an entry
    // belongs. Count is a placeholder until the first table is named.
    host::Table table = host::Table::Count;
#define HFT_TABLE(id, name, var) table = host::Table::id;
#define HFT_ENTRY(sel, name, ret, params) all.push_back({table, sel, #name});
#include "HostTables.h"
    // Guards against a list that expanded to nothing or to a fraction, which would let the
    // comparison below pass without testing much.
    ASSERT_GT(all.size(), 200u);
    const std::string readme = testsupport::readTextFile(HOST_PDF_README);
    ASSERT_FALSE(readme.empty());
    std::vector<std::string> missing;
    for (const Listed& e : all)
        if (!h->entryServed(e.table, e.sel) && readme.find(e.name) == std::string::npos)
            missing.push_back(std::string(host::tableName(e.table)) + " " + std::to_string(e.sel) + " " + e.name);
    EXPECT_THAT(missing, testing::IsEmpty());
    // One entry known to be served and one known not to be. They show that entryServed tells the
    // two apart, so the loop above did not pass because of a constant answer.
    EXPECT_TRUE(h->entryServed(host::Table::PDModel, PDDocOpenSEL));
    EXPECT_FALSE(h->entryServed(host::Table::PDFEditRead, 1));
}

// The two authorization procedures get the document while it is still being opened. One tries the
// password and passes on the result, the other turns the document down without trying.
ASBool authorizeSecret(PDDoc pending) { return PDDocAuthorize(pending, "secret"); }
ASBool refuseAll(PDDoc) { return false; }

TEST_F(EntriesTest, ProtectedAndDamagedFilesOpenByTheirRules) {
    pdftest::PdfSpec locked;
    locked.userPassword = "secret";
    pdftest::writePdf(linux("locked.pdf"), locked);
    pdftest::writeRepairablePdf(linux("damaged.pdf"));
    pdftest::writeHopelessPdf(linux("hopeless.pdf"));
    ASFileSys fs = ASGetDefaultFileSys();
    auto path = [&](const char* name) {
        std::string w = windows(name);
        return ASFileSysCreatePathName(fs, ASAtomFromString("Cstring"), w.c_str(), nullptr);
    };

    // The procedure supplies the password, so the open succeeds without a prompt. The handler's
    // name and the page count show that the contents can be read.
    PDDoc doc = PDDocOpen(path("locked.pdf"), fs, ASCallbackCreateProto(&authorizeSecret), false);
    EXPECT_EQ(std::string(ASAtomGetString(PDDocGetSecurityHandlerName(doc))), "Standard");
    EXPECT_EQ(PDDocGetNumPages(doc), 1);
    EXPECT_EQ(raised([&] { PDDocOpen(path("locked.pdf"), fs, ASCallbackCreateProto(&refuseAll), false); }),
              hostErrPasswordNeeded);
    // Clears earlier records so that the single one expected below belongs to this open. Without
    // an authorization procedure the host asks for the password itself, and the scripted answer
    // cancels that prompt.
    winsi::ui::clear();
    winsi::ui::expectText("host.password", "cancel");
    EXPECT_EQ(raised([&] { PDDocOpen(path("locked.pdf"), fs, 0, false); }), hostErrPasswordNeeded);
    auto records = winsi::ui::records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, "host.password");
    EXPECT_EQ(records[0].answer, IDCANCEL);

    // The last argument decides about repair. With false the damaged file is refused; with true it
    // opens and flag 0x10 records the repair. A file beyond repair gives the same error even with
    // true.
    EXPECT_EQ(raised([&] { PDDocOpen(path("damaged.pdf"), fs, 0, false); }), hostErrDamaged);
    PDDoc repaired = PDDocOpen(path("damaged.pdf"), fs, 0, true);
    EXPECT_TRUE(PDDocGetFlags(repaired) & 0x10);
    EXPECT_EQ(PDDocGetSecurityHandlerName(repaired), 0);
    EXPECT_EQ(raised([&] { PDDocOpen(path("hopeless.pdf"), fs, 0, true); }), hostErrDamaged);
    // A missing file must keep its own code, even though repair is allowed.
    EXPECT_EQ(raised([&] { PDDocOpen(path("missing.pdf"), fs, 0, true); }), hostErrFileNotFound);

    // The optimizer refuses the protected document with its own code.
    unsigned char record[164] = {};
    *reinterpret_cast<ASUns32*>(record) = 164;
    ASText standard = ASTextFromUnicode(u"Standard", 1);
    // The preset is read with no view, since this document was never shown in one.
    AVGetOptimizerParamsForPreset(standard, 0, record);
    ASPathName dest = path("out.pdf");
    // The destination path name and the file system go into the record as 4-byte values at offsets
    // 4 and 8. They are set after the preset call because a preset does not say where the output
    // goes.
    std::memcpy(record + 4, &dest, 4);
    std::memcpy(record + 8, &fs, 4);
    // The document was opened with the right password, and the optimizer still refuses it. It does
    // so before writing, so no output file may exist afterwards.
    EXPECT_EQ(raised([&] { AVUIRunOptimizer(doc, record, 0, nullptr, 1, false); }), hostErrSecurity);
    char text[256];
    ASGetErrorString(hostErrSecurity, text, sizeof text);
    EXPECT_STREQ(text, "The document's security settings do not allow this operation.");
    EXPECT_FALSE(pdftest::fileExists(linux("out.pdf")));
    ASTextDestroy(standard);
}

struct Progress {
    std::vector<std::array<ASInt32, 5>> calls;
};
// Copies the five values, since the array belongs to the caller and is not kept past the call.
// Returning 0 lets the run go on to its last report.
ASInt32 onProgress(const ASInt32 rec[5], void* data) {
    static_cast<Progress*>(data)->calls.push_back({rec[0], rec[1], rec[2], rec[3], rec[4]});
    return 0;
}

TEST_F(EntriesTest, EveryPresetRunsThroughBothOptimizerEntries) {
    PDDoc doc = openSample("a.pdf", 2);
    AVDoc view = AVDocOpenFromPDDoc(doc, 0);
    ASText* presets = nullptr;
    // The host allocates the array and makes the texts in it. The caller destroys each text and
    // then frees the array with ASfree.
    ASInt32 count = AVGetOptimizerPresets(&presets);
    ASFileSys fs = ASGetDefaultFileSys();
    for (ASInt32 i = 0; i < count; ++i) {
        unsigned char record[164] = {};
        *reinterpret_cast<ASUns32*>(record) = 164;
        AVGetOptimizerParamsForPreset(presets[i], view, record);
        std::string out = windows("out" + std::to_string(i) + ".pdf");
        ASPathName dest = ASFileSysCreatePathName(fs, ASAtomFromString("Cstring"), out.c_str(), nullptr);
        std::memcpy(record + 4, &dest, 4);
        std::memcpy(record + 8, &fs, 4);
        Progress p;
        ASCallback cb = ASCallbackCreateProto(&onProgress);
        // The two entries take turns: with four presets, 0 and 2 go through the plain one, 1 and 3
        // through the Ex one. The reports and output must be the same in kind for both.
        if (i % 2)
            AVUIRunOptimizerEx(doc, record, cb, &p, 1, false, 0, 0);
        else
            AVUIRunOptimizer(doc, record, cb, &p, 1, false);
        ASSERT_EQ(p.calls.size(), 4u);  // two pages, writing, finished
        // The second and third values are the page and the page count, so the first report says 1
        // of 2 and the last 2 of 2. The fourth goes from 1 during the pages to 3 at the end.
        EXPECT_EQ(p.calls[0], (std::array<ASInt32, 5>{20, 1, 2, 1, 0}));
        EXPECT_EQ(p.calls[3], (std::array<ASInt32, 5>{20, 2, 2, 3, 0}));
        QPDF q;
        q.processFile(linux("out" + std::to_string(i) + ".pdf").c_str());
        EXPECT_EQ(q.getAllPages().size(), 2u);
        ASFileSysReleasePath(fs, dest);
        ASTextDestroy(presets[i]);
    }
    EXPECT_EQ(count, 4);
    ASfree(presets);
}

TEST_F(EntriesTest, PrintingWritesTheSpoolFileAndItsLine) {
    PDDoc doc = openSample("a.pdf", 3);
    AVDoc view = AVDocOpenFromPDDoc(doc, 0);
    AVDocPrintParamsRec rec{};
    rec.size = sizeof rec;
    // A first page of -1 prints the whole document, as the three pages in the first spool file
    // show. The last page stays 0 from the initialisation and does not limit the run.
    rec.firstPage = -1;
    rec.copies = 1;
    rec.field20 = 1;
    rec.field56 = 1;
    rec.field64 = 2;
    rec.field88 = -3;
    AVDocPrintPagesWithParams(view, &rec);
    // The second job goes through the print dialog and asks for page 1 alone, counted from 0, so
    // its file has a single page.
    rec.interactive = 1;
    rec.firstPage = 1;
    rec.lastPage = 1;
    rec.field22 = 1;
    rec.field68 = 1;
    // The cancelled run raises and leaves no trace: the next job is still numbered 0002 and the
    // log has two lines.
    winsi::ui::expect("host.print-dialog", IDCANCEL);
    EXPECT_EQ(raised([&] { AVDocPrintPagesWithParams(view, &rec); }), hostErrCancelled);
    winsi::ui::expect("host.print-dialog", IDOK);
    AVDocPrintPagesWithParams(view, &rec);

    std::string spool = linux("spool");
    // NNNN-<title>.pdf, the title being the file name
    EXPECT_EQ(pdftest::listFolder(spool), "0001-a.pdf.pdf 0002-a.pdf.pdf spool.log");
    QPDF all, one;
    all.processFile((spool + "/0001-a.pdf.pdf").c_str());
    one.processFile((spool + "/0002-a.pdf.pdf").c_str());
    EXPECT_EQ(all.getAllPages().size(), 3u);
    EXPECT_EQ(one.getAllPages().size(), 1u);
    std::string w = windows("a.pdf");
    // Each line has the job number, the document's path and then the record's fields in order. In
    // the first job 92 is the record size, followed by interactive 0, first page -1, last page 0
    // and copies 1; the -3 at the end is field88.
    EXPECT_EQ(pdftest::readFile(spool + "/spool.log"), "1\t" + w + "\t92\t0\t-1\t0\t1\t1\t0\t1\t2\t0\t0\t-3\n" +
                                                          "2\t" + w + "\t92\t1\t1\t1\t1\t1\t1\t1\t2\t1\t0\t-3\n");
    rec.size = 90;
    EXPECT_EQ(raised([&] { AVDocPrintPagesWithParams(view, &rec); }), hostErrBadParm);
    rec.size = sizeof rec;
    rec.interactive = 0;
    // Pages count from 0, so a document of three ends at 2 and a last page of 7 is refused. The
    // dialog is switched off again because no answer is scripted for it.
    rec.lastPage = 7;
    EXPECT_EQ(raised([&] { AVDocPrintPagesWithParams(view, &rec); }), hostErrBadPage);
}

int opened = 0, fronts = 0, closing = 0;
void didOpen(AVDoc, ASInt32, void*) { ++opened; }
void frontChanged(AVDoc, void*) { ++fronts; }
void willClose(AVDoc, void*) { ++closing; }

TEST_F(EntriesTest, ViewsOpenCloseAndNotify) {
    // The counters are globals shared with the notification procedures and start from zero before
    // these are registered.
    opened = fronts = closing = 0;
    AVAppRegisterNotification(AVDocDidOpenNSEL, ext, ASCallbackCreateProto(&didOpen), nullptr);
    AVAppRegisterNotification(AVAppFrontDocDidChangeNSEL, ext, ASCallbackCreateProto(&frontChanged), nullptr);
    AVAppRegisterNotification(AVDocWillCloseNSEL, ext, ASCallbackCreateProto(&willClose), nullptr);
    PDDoc doc = openSample("a.pdf");
    AVDoc view = AVDocOpenFromPDDoc(doc, 0);
    EXPECT_EQ(AVAppGetActiveDoc(), view);
    EXPECT_EQ(AVDocGetPDDoc(view), doc);
    EXPECT_EQ(AVDocFromPDDoc(doc), view);
    EXPECT_EQ(AVAppGetNumDocs(), 1);
    // No view is not an error here: the call returns 0 instead of raising.
    EXPECT_EQ(AVDocGetPDDoc(0), 0u);
    AVWindow win = AVDocGetAVWindow(view);
    EXPECT_EQ(AVWindowGetTitle(win, nullptr, 0), 5);  // the length first, as Pellkit asks it
    char title[4];
    // The title is cut to fit and always ends in a null: four bytes hold three characters of
    // a.pdf, and the count returned leaves the null out.
    EXPECT_EQ(AVWindowGetTitle(win, title, sizeof title), 3);
    EXPECT_STREQ(title, "a.p");
    // A view keeps its document in use, so closing the document first is refused. Once the view is
    // closed, the same call below succeeds.
    EXPECT_EQ(raised([&] { PDDocClose(doc); }), hostErrDocInUse);
    EXPECT_TRUE(AVDocClose(view, true));
    EXPECT_EQ(AVAppGetActiveDoc(), 0u);
    EXPECT_EQ(opened, 1);
    // One change of front document is expected over the whole life of the view. Closing the last
    // view does not add a second one.
    EXPECT_EQ(fronts, 1);
    EXPECT_EQ(closing, 1);
    PDDocClose(doc);
    PDDocRelease(doc);  // gone: a logged no-op
    // Handles of closed things are recognised as stale and raise, for the document as well as for
    // the window that went with its view.
    EXPECT_EQ(raised([&] { PDDocGetNumPages(doc); }), hostErrBadHandle);
    EXPECT_EQ(raised([&] { AVWindowGetTitle(win, title, sizeof title); }), hostErrBadHandle);
}

TEST_F(EntriesTest, PresetsFillTheRecordAndTheRunWritesTheDestination) {
    PDDoc doc = openSample("a.pdf", 3);
    AVDoc view = AVDocOpenFromPDDoc(doc, 0);
    ASText* presets = nullptr;
    ASInt32 count = 0;
    count = AVGetOptimizerPresets(&presets);
    ASSERT_EQ(count, 4);
    std::vector<std::u16string> names;
    // Copies the names into strings of the test's own, so that they do not depend on the texts
    // staying alive.
    for (ASInt32 i = 0; i < count; ++i) names.push_back(ASTextGetUnicode(presets[i]));
    EXPECT_EQ(names[1], u"Smallest File");

    unsigned char record[164];
    std::memset(record, 0, sizeof record);
    *reinterpret_cast<ASUns32*>(record) = 164;
    AVGetOptimizerParamsForPreset(presets[0], view, record);
    ASFileSys fs = ASGetDefaultFileSys();
    std::string out = windows("out.pdf");
    ASPathName dest = ASFileSysCreatePathName(fs, ASAtomFromString("Cstring"), out.c_str(), nullptr);
    std::memcpy(record + 4, &dest, 4);
    std::memcpy(record + 8, &fs, 4);
    EXPECT_EQ(AVUIRunOptimizerEx(doc, record, 0, nullptr, 1, false, 0, 0), 0);
    // The marker of object streams must appear in the output, which shows that the first preset's
    // settings reached the writer.
    EXPECT_NE(pdftest::readFile(linux("out.pdf")).find("/ObjStm"), std::string::npos);

    // Path failures: no destination at all, and one in a folder that does not exist.
    unsigned char bad[164];
    // Works on a copy of the filled record, so the path is the one thing wrong with it and the
    // good record stays usable.
    std::memcpy(bad, record, sizeof bad);
    std::memset(bad + 4, 0, 4);
    EXPECT_EQ(raised([&] { AVUIRunOptimizer(doc, bad, 0, nullptr, 1, false); }), hostErrBadPath);
    EXPECT_EQ(raised([&] { AVUIRunOptimizerEx(doc, bad, 0, nullptr, 1, false, 0, 0); }), hostErrBadPath);
    std::string nowhere = windows("missing") + "\\out.pdf";
    // The path is well formed but its folder is absent. That failure shows up when the file is to
    // be written, so it gives the access error and not the bad path one.
    ASPathName lost = ASFileSysCreatePathName(fs, ASAtomFromString("Cstring"), nowhere.c_str(), nullptr);
    std::memcpy(bad + 4, &lost, 4);
    EXPECT_EQ(raised([&] { AVUIRunOptimizerEx(doc, bad, 0, nullptr, 1, false, 0, 0); }), hostErrAccessDenied);
    ASFileSysReleasePath(fs, lost);

    // Preset names are matched with their case: "Standard" is accepted elsewhere in these tests,
    // "standard" is not known.
    ASText unknown = ASTextFromUnicode(u"standard", 1);
    EXPECT_EQ(raised([&] { AVGetOptimizerParamsForPreset(unknown, view, record); }), hostErrNoPreset);
    // Bytes 0 to 11 keep the size, the destination and the file system, and the rest is zeroed.
    // The refusal must therefore come from the settings, not from the path.
    std::memset(record + 12, 0, sizeof record - 12);
    EXPECT_EQ(raised([&] { AVUIRunOptimizer(doc, record, 0, nullptr, 1, false); }), hostErrOptimizerRecord);
    for (ASInt32 i = 0; i < count; ++i) ASTextDestroy(presets[i]);
    ASTextDestroy(unknown);
    ASfree(presets);
    ASFileSysReleasePath(fs, dest);
}

// Open, optimize into a new file and save as another, as a plug-in does it;
// 0, or the host error that ended the run (everything is released either way).
ASErrorCode openOptimizeSave(const std::string& source, const std::string& optimized, const std::string& saved) {
    ASFileSys fs = ASGetDefaultFileSys();
    auto path = [&](const std::string& p) {
        return ASFileSysCreatePathName(fs, ASAtomFromString("Cstring"), p.c_str(), nullptr);
    };
    // The three path names are made before the try block, so the loop at the end has valid handles
    // to release whichever step fails.
    ASPathName in = path(source), out = path(optimized), as = path(saved);
    // Zero means not acquired yet. The clean-up tests these values, so it releases what the run
    // had reached and skips the rest.
    PDDoc doc = 0;
    AVDoc view = 0;
    ASText* presets = nullptr;
    ASInt32 count = 0;
    ASErrorCode code = 0;
    try {
        doc = PDDocOpen(in, fs, 0, false);
        view = AVDocOpenFromPDDoc(doc, 0);
        count = AVGetOptimizerPresets(&presets);
        unsigned char record[164] = {};
        *reinterpret_cast<ASUns32*>(record) = 164;
        AVGetOptimizerParamsForPreset(presets[0], view, record);
        std::memcpy(record + 4, &out, 4);
        std::memcpy(record + 8, &fs, 4);
        AVUIRunOptimizerEx(doc, record, 0, nullptr, 1, false, 0, 0);
        // Saving to a third path binds the document to that file, so the source keeps its content
        // for the next round of the sweep.
        PDDocSave(doc, 0x01, as, fs, nullptr, nullptr);
    } catch (const HostError& e) {
        code = e.code;
    }
    // If making the list failed, presets is still null and count is 0, and there is nothing to
    // destroy.
    for (ASInt32 i = 0; presets && i < count; ++i) ASTextDestroy(presets[i]);
    if (presets) ASfree(presets);
    if (view) AVDocClose(view, true);
    if (doc) PDDocRelease(doc);  // the view held a reference of its own
    for (ASPathName p : {in, out, as}) ASFileSysReleasePath(fs, p);
    return code;
}

// Failure sweeps: every allocation of the run fails in turn, then every file
// function of the stand-in; each failure is a documented host error and
// leaves no document, handle or temporary file behind.
TEST_F(EntriesTest, FailureSweepsOverOpeningOptimizingAndSaving) {
    openSample("a.pdf");
    // Only the file is wanted. The document is closed before the handles are noted, so that each
    // run is compared with a state in which nothing is open.
    hostpdf::closeAllDocuments();
    const std::vector<std::string> handlesBefore = winsi::liveHandles();
    // Describes what a run left behind; an empty string means nothing. Temporary files are known
    // by a leading dot in a listing separated by spaces: ".x a.pdf" and "a.pdf .x" are both
    // caught, "a.pdf out.pdf" is not.
    auto leftovers = [&] {
        std::string left;
        if (!hostpdf::pdDocList().empty()) left += "an open document; ";
        if (winsi::liveHandles() != handlesBefore) left += "a Windows handle; ";
        const std::string files = pdftest::listFolder(dir);
        if (files.find('.') == 0 || files.find(" .") != std::string::npos) left += "a temporary file (" + files + ")";
        return left;
    };
    const std::string a = windows("a.pdf"), out = windows("out.pdf"), saved = windows("saved.pdf");
    int failures = 0;
    // Lets n allocations succeed and fails the next one, beginning with the very first at 0. When
    // n reaches the number the run needs, nothing fails and the loop ends; the limit of 500 stops
    // it if that never happens.
    for (long long n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        ASSERT_LT(n, 500) << "the run never succeeds";
        h->failAllocAfter(n);
        const ASErrorCode code = openOptimizeSave(a, out, saved);
        // The fault is switched off before the checks, so that they are not hit by it themselves.
        h->failAllocAfter(-1);
        EXPECT_EQ(leftovers(), "");
        if (code == 0) break;
        ++failures;
        EXPECT_EQ(code, hostErrNoMemory);
    }
    EXPECT_GT(failures, 0) << "the run allocates host memory (the preset list)";
    EXPECT_EQ(pdftest::listFolder(dir), "a.pdf out.pdf saved.pdf");

    struct Row {
        const char* function;
        std::vector<ASErrorCode> documented;
    };
    const Row rows[] = {
        // the replacement of a written file: the run fails at the optimizer's, and its temporary file goes
        {"MoveFileEx", {hostErrOptimizerFailed, hostErrSaveFailed}},
        // files are read whole by the host itself, not opened through the stand-in
        {"CreateFile", {0}},
    };
    // The results of the run before are removed first, so each row starts from a.pdf alone.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.function);
        ::remove(linux("out.pdf").c_str());
        ::remove(linux("saved.pdf").c_str());
        winsi::failNext(row.function, "", ERROR_ACCESS_DENIED, 1000);
        const ASErrorCode code = openOptimizeSave(a, out, saved);
        winsi::clearFaults();
        // Contains is used because a row may allow several codes. The CreateFile row allows only
        // 0, so that run has to succeed despite the fault.
        EXPECT_THAT(row.documented, testing::Contains(code));
        EXPECT_EQ(leftovers(), "");
    }
}

TEST_F(EntriesTest, APresetListThatCannotBeMadeLeavesNoTextAlive) {
    // Text handles are numbered upwards, so a text made before and one made after the failed call
    // enclose the numbers it used. If the first is 10 and four texts are made, the second is 15
    // and 11 to 14 are tried.
    const ASText before = ASTextNew();
    h->failAllocAfter(0);  // the array, after the texts
    ASText* presets = nullptr;
    EXPECT_EQ(raised([&] { AVGetOptimizerPresets(&presets); }), hostErrNoMemory);
    h->failAllocAfter(-1);
    EXPECT_EQ(presets, nullptr);
    const ASText after = ASTextNew();
    // Without this the loop could run over an empty range and pass without having tested a single
    // text.
    ASSERT_GT(after, before + 1) << "the failed call made its texts first";
    for (ASText t = before + 1; t < after; ++t)
        EXPECT_EQ(raised([&] { ASTextGetUnicode(t); }), hostErrBadHandle) << "text " << t << " was left alive";
    ASTextDestroy(before);
    ASTextDestroy(after);
}

TEST_F(EntriesTest, ColourProfilesThroughTheTable) {
    ACProfileList list = 0;
    ASUns32 count = 0;
    // These calls return a code, 0 for success, instead of raising. The other codes expected here
    // are four-character values.
    ASSERT_EQ(ACMakeProfileList(&list, HOST_FOURCC('r', 'S', 't', 'd')), 0u);
    ASSERT_EQ(ACProfileListCount(list, &count), 0u);
    ASSERT_EQ(count, 1u);
    ACProfile p = 0;
    ASSERT_EQ(ACProfileListItemCopy(list, 0, &p), 0u);
    ASUTF16Val text[255];
    ASUns32 len = 0;
    ASSERT_EQ(ACProfileDescriptionUnicode(p, text, 255, &len), 0u);
    // The length reported includes the terminating null, so one is taken off: the 15 characters of
    // this name come back as 16.
    EXPECT_EQ(std::u16string(text, len - 1), u"sRGB (built-in)");
    // The list has one entry, so index 1 is out of range. The profile copied before is still held
    // in p and is released next.
    EXPECT_EQ(ACProfileListItemCopy(list, 1, &p), HOST_FOURCC('n', 'I', 'd', 'x'));
    EXPECT_EQ(ACUnReferenceProfile(p), 0u);
    EXPECT_EQ(ACUnReferenceProfileList(list), 0u);
    EXPECT_EQ(ACMakeProfileList(&list, HOST_FOURCC('z', 'z', 'z', 'z')), HOST_FOURCC('n', 'L', 's', 't'));

    // A CMYK profile in the colour folder: listed as output, its bytes as written.
    pdftest::writeCmykProfile(linux("press.icc"), "Press CMYK");
    // The file was written after the host had started, so making a list has to look into the
    // folder at that moment.
    ASSERT_EQ(ACMakeProfileList(&list, HOST_FOURCC('c', 'S', 'I', 'n')), 0u);
    ASSERT_EQ(ACProfileListCount(list, &count), 0u);
    EXPECT_EQ(count, 1u);
    ACUnReferenceProfileList(list);
    ACString name = 0;
    ASSERT_EQ(ACMakeString(u"Press CMYK", &name), 0u);
    ASSERT_EQ(ACProfileFromDescription(name, &p), 0u);
    ASUns32 size = 0;
    // The size is asked for first and the buffer made to fit, as the data call is given no length
    // of its own.
    ASSERT_EQ(ACProfileSize(p, &size), 0u);
    std::string data(size, '\0');
    ASSERT_EQ(ACProfileData(p, data.data()), 0u);
    EXPECT_EQ(data, pdftest::readFile(linux("press.icc")));
    char ascii[255];
    ASSERT_EQ(ACProfileDescriptionASCII(p, ascii, 255, &len), 0u);
    EXPECT_EQ(std::string(ascii, len - 1), "Press CMYK");
    ACUnReferenceProfile(p);
}

// A script class registered by the test extension, as Quillon registers its object.
ASBool twice(ESContext ctx, const char* name, ESArgs args, ESResult result) {
    ESRuntime rt = ESContextGetRuntime(ctx);
    ESValue holder = ESValueNew(rt, 1, ctx);
    // A missing argument is reported before anything is read from the holder, with kind 5; an
    // argument of an unsuitable type gives kind 1 below.
    if (ESArgsCount(args) < 1 || !ESArgsGet(args, ESValueFromNumber(rt, 1, 0), holder))
        return ESRaiseError(ctx, name, args, 5, nullptr);
    if (ESValueGetType(holder) != 3 && ESValueGetType(holder) != 6) return ESRaiseError(ctx, name, args, 1, nullptr);
    std::string s = ESValueGetString(holder, 1);
    ESValue parts[2] = {ESValueFromString(rt, 1, s.c_str()), ESValueFromString(rt, 1, s.c_str())};
    // Returns an array, so the script can join it: 'ab' becomes two elements and then "ab+ab".
    ESResultSetValue(result, ESArrayNew(rt, parts, 2, 1));
    return true;
}
ASBool docPages(ESContext ctx, const char* name, ESArgs args, ESResult result) {
    ESRuntime rt = ESContextGetRuntime(ctx);
    ESValue holder = ESValueNew(rt, 1, ctx);
    ESArgsGet(args, ESValueFromNumber(rt, 1, 0), holder);
    // The holder is asked for a host object only when it has the object type. Any other argument
    // gives 0 and ends in the same error as a closed document.
    PDDoc doc = ESValueGetType(holder) == 2 ? ESObjectGetHostObject(ESValueGetObject(holder, 1), "PDDoc") : 0;
    // The view is looked up before the pages are counted, because PDDocGetNumPages raises for a
    // document that is gone, while the script should get its own kind of error.
    if (!doc || !AVDocFromPDDoc(doc)) return ESRaiseError(ctx, name, args, 13, "Doc object is invalid");
    std::string n = std::to_string(PDDocGetNumPages(doc));
    ESResultSetString(result, n.c_str());
    return true;
}
int contextsMade = 0;
// Sets up one script context: makes the class, adds its methods, and puts an instance on the
// global object so that a script can write Probe.twice without constructing anything.
ASBool initContext(ESContext ctx, void*) {
    ++contextsMade;
    ESClass cls = ESClassNew(ctx, 0, "Probe", 0);
    ESClassAddMethod(cls, "twice", ASCallbackCreateProto(&twice));
    ESClassAddMethod(cls, "docPages", ASCallbackCreateProto(&docPages));
    ESObject obj = ESObjectNewOfClass(ctx, 1, cls);
    ESObjectSetProperty(ESContextGetGlobal(ctx), ESValueFromString(ESContextGetRuntime(ctx), 1, "Probe"), obj);
    ESContextDefineClass(ctx, cls, "Probe");
    return true;
}
ASBool exitContext(ESContext, void*) { return true; }

TEST_F(EntriesTest, AScriptCallsAMethodOfAClassRegisteredByAnExtension) {
    contextsMade = 0;
    // The procedures must be registered before the first script runs, since the class is added
    // when a context is made.
    ESRegisterContextProcs(ASCallbackCreateProto(&initContext), ASCallbackCreateProto(&exitContext), nullptr);
    pdftest::writePdf(linux("a.pdf"), pdftest::pages(3));
    hostpdf::ScriptOutcome out =
        hostpdf::runScript("var d = host.openDocument('" + linux("a.pdf") +
                           "'); Probe.twice('ab').join('+') + ' ' + Probe.docPages(d)");
    ASSERT_TRUE(out.ok) << out.errorLine();
    EXPECT_EQ(out.resultText, "ab+ab 3");
    EXPECT_EQ(contextsMade, 1);

    hostpdf::ScriptOutcome bad = hostpdf::runScript("Probe.twice(3)");
    EXPECT_EQ(bad.errorLine(), "ArgumentTypeError (kind 1): twice: an argument has the wrong type");
    // The document opened by the first script is still open and found here in a new context. Its
    // script object outlives the close, which is how a dead document reaches docPages.
    hostpdf::ScriptOutcome closed = hostpdf::runScript("var d = host.activeDocument; d.close(false); Probe.docPages(d)");
    EXPECT_EQ(closed.errorLine(), "InvalidDocumentError (kind 13): Doc object is invalid");
    // Each of the three scripts ran in a context of its own, so the class was set up three times.
    EXPECT_EQ(contextsMade, 3);
}

} // namespace
