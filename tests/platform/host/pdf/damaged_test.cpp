// Host entries over damaged documents: each answers as its own call fails
// (a bad object, a damaged document, a failed export), never with the
// internal error 5 that an escaped qpdf exception becomes at the entry.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "PIExcept.h"
#include "PIHeaders.h"
#include "cos.h"
#include "host.h"
#include "host_errors.h"
#include "host_imports.h"
#include "program_run.h"
#include "paths.h"
#include "pdf_factory.h"
#include "sandbox.h"

namespace {

using testsupport::raised;

// The tables the test extension asks the host for. Each family of calls used below needs its table
// here, and PI_IMPORT_END has to stay last, because it marks where the list stops.
const PIImportRec kImports[] = {
    PI_IMPORT(Core, 0x40000),    PI_IMPORT(AcroSupport, 0x60000), PI_IMPORT(AcroView, 0x60000),
    PI_IMPORT(AcroViewUserInterface, 0x60000), PI_IMPORT(PDModel, 0x60000), PI_IMPORT(Cos, 0x60000),
    PI_IMPORT(Forms, 0x10001),   PI_IMPORT_END,
};

// A PDF of the given object bodies (object n is bodies[n-1], the root is 1)
// with a sound cross-reference table, so that the damage lies in the objects
// and the trailer's extra entries alone.
std::string rawPdf(const std::vector<std::string>& bodies, const std::string& trailerExtra = "") {
    // The second line is a comment with bytes above 127, the usual sign that a PDF is binary. It
    // also moves object 1 to offset 15, which the cases that point into the file build on.
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        // The offset is taken before the object's header is appended, because a cross-reference
        // entry must point at "n 0 obj" itself.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    size_t xref = out.size();
    // Object 0, the head of the free list, comes first in the table, so four bodies give "0 5"
    // here and /Size 5 in the trailer.
    out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t off : offsets) {
        // Ten digits, a space, five digits, a space, the letter n, a space and a line end make
        // exactly 20 bytes. xrefEntry below computes positions from that width.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Root 1 0 R /Size " + std::to_string(bodies.size() + 1) + " " + trailerExtra +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// The length is taken from the data, so it is right even when the data cannot be decoded. A case
// that wants a wrong length has to write its stream by hand.
std::string streamObject(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Refers to object 2 as its parent and object 4 as its comment, so it fits only as the third body,
// with kComment as the fourth.
const std::string kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>";
const std::string kComment = "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (a note) >>";

// Objects of the wrong type wherever a page, its comments and the form
// expect dictionaries, arrays, names, strings or streams, and streams that
// cannot be decoded.
std::string wrongTypesPdf() {
    // The catalogue and the page tree are sound enough to reach the page, and the damage starts
    // below them. Of the four /Annots entries, object 5 is the number 42 and objects 6, 12 and 9
    // are dictionaries. Object 8 claims Flate over plain text, and object 14 names an unknown
    // filter. References are by position, so a body inserted in the middle shifts the ones after
    // it.
    return rawPdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [9 0 R 10 0 R 5 0 R] >> /Outlines 11 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox /NotABox /Resources 7 /Contents 4 0 R "
        "/Annots [5 0 R 6 0 R 12 0 R 9 0 R] /Thumb 5 0 R >>",
        "<< /Not /AStream >>",
        "42",
        "<< /Type /Annot /Subtype /Text /T 42 /Contents << >> /Popup (str) /IRT 5 0 R /P 7 "
        "/AP << /N 8 0 R /D 4 0 R >> /Rect [0 0 10 10] >>",
        "7",
        streamObject("/Filter /FlateDecode /Subtype /Form /BBox [0 0 1 1]", "this is not flate data"),
        "<< /T << >> /FT /Tx /V << /X 1 >> /Parent 13 0 R /Kids 5 0 R /Subtype /Widget /AP 8 0 R >>",
        "<< /T (b) /Kids [5 0 R << /T (c) /V 7 /Parent 10 0 R >> 14 0 R] >>",
        "(outlines as a string)",
        "<< /Subtype /Square /AP << /N 14 0 R >> /Contents 14 0 R /T [1 2] >>",
        "7",
        streamObject("/Filter /NoSuchFilter /DecodeParms 5 0 R", "data"),
    });
}

// The same objects compressed into object streams, as most files now hold them.
std::string inObjectStreams(const std::string& pdf) {
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("damaged", pdf.data(), pdf.size());
    QPDFWriter w(q);
    w.setOutputMemory();
    w.setObjectStreamMode(qpdf_o_generate);
    // Streams are passed through as stored. That keeps the undecodable ones undecodable in the
    // result, so both forms of the file carry the same damage.
    w.setDecodeLevel(qpdf_dl_none);
    w.write();
    std::shared_ptr<Buffer> b = w.getBufferSharedPointer();
    // The bytes are copied into a string because the buffer belongs to qpdf's writer side and goes
    // when this function returns.
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

// A sound page and comment under a trailer whose /ID holds a broken hex string.
std::string badIdPdf() {
    return rawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", kPage, kComment},
                  "/ID [<5b8b/1acc> <5b8b1acc>]");
}

// No pages yet, so qpdf walks the tree at every call.
std::string noPagesPdf() {
    return rawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
}

// Starts a host with a test extension for each test, so the entries are called the way a plug-in
// calls them. The journal stays in memory for escapes() to search, and the spool and the presets
// are kept in the test's own folder.
class DamagedTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::freshDir("damaged");
        host::Settings s;
        s.values["host.journal"] = "memory";
        s.values["host.print.spool"] = dir + "/spool";
        s.values["host.optimizer.presets"] = dir + "/presets.ini";
        h = std::make_unique<host::Host>(s);
        ASSERT_TRUE(testsupport::startTestExtension(*h, "Test", kImports, &ext));
    }
    // The host may already be gone, as in the last test; a second reset does nothing.
    void TearDown() override { h.reset(); }
    std::string linux(const std::string& name) const { return dir + "/" + name; }
    ASPathName path(const std::string& name) {
        std::string w = hostpdf::toWindowsPath(linux(name));
        return ASFileSysCreatePathName(ASGetDefaultFileSys(), ASAtomFromString("Cstring"), w.c_str(), nullptr);
    }
    // Writes the bytes and opens them with repair allowed. A failure is recorded but does not end
    // the test, and the handle is then 0, so callers that go on to use the document check it
    // first.
    PDDoc open(const std::string& name, const std::string& bytes) {
        pdftest::writeFile(linux(name), bytes);
        PDDoc doc = 0;
        EXPECT_EQ(raised([&] { doc = PDDocOpen(path(name), ASGetDefaultFileSys(), 0, true); }), 0) << name;
        return doc;
    }
    CosObj key(CosObj dict, const char* k) { return CosDictGet(dict, ASAtomFromString(k)); }
    // Collects the journal lines about exceptions that got out of an entry. The raised code alone
    // could hide one, so most tests here end by expecting this list to be empty.
    std::vector<std::string> escapes() const {
        std::vector<std::string> out;
        for (const std::string& l : h->logLines())
            if (l.find("escaped from host entry") != std::string::npos) out.push_back(l);
        return out;
    }
    // Fills a 164-byte optimizer record with the first preset and a destination.
    void optimizerRecord(AVDoc view, unsigned char (&record)[164], const std::string& destination) {
        ASText* presets = nullptr;
        // An ASSERT in a helper leaves only the helper: the test goes on with whatever the record
        // then holds.
        ASSERT_GT(AVGetOptimizerPresets(&presets), 0);
        std::memset(record, 0, sizeof record);
        *reinterpret_cast<ASUns32*>(record) = sizeof record;
        AVGetOptimizerParamsForPreset(presets[0], view, record);
        ASFileSys fs = ASGetDefaultFileSys();
        ASPathName dest = path(destination);
        // The path goes to bytes 4 to 7 and the file system to bytes 8 to 11. This comes after the
        // preset has been read, so that the preset cannot overwrite the destination.
        std::memcpy(record + 4, &dest, 4);
        std::memcpy(record + 8, &fs, 4);
    }

    std::string dir;
    std::unique_ptr<host::Host> h;
    ExtensionID ext = 0;
};

// One call and the code it must raise, where 0 means that it returns normally. Checks on the
// results sit inside run, so they are skipped when the call before them raises.
struct Row {
    const char* call;
    std::function<void()> run;
    ASErrorCode code;
};

// Rows run in order, and a failed expectation does not stop the rest. Rows that change a document
// therefore affect those after them, as in the cycle test below.
void runRows(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        SCOPED_TRACE(r.call);
        EXPECT_EQ(raised(r.run), r.code);
    }
}

TEST_F(DamagedTest, EntriesOverObjectsOfTheWrongTypeAnswerAsTheirCallsFail) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "in object streams" : "plain objects");
        const std::string name = compressed ? "compressed.pdf" : "plain.pdf";
        PDDoc doc = open(name, compressed ? inObjectStreams(wrongTypesPdf()) : wrongTypesPdf());
        ASSERT_NE(doc, 0u);
        CosDoc cd = PDDocGetCosDoc(doc);
        PDPage page = PDDocAcquirePage(doc, 0);
        CosObj annots = key(PDPageGetCosObj(page), "Annots");
        // These are positions in the raw array, where 0 is the number 42. The page's own comment
        // calls pass over what is not a dictionary, so the square is at index 2 here but is
        // comment 1 for PDPageGetAnnot, and comment 3 is past the end.
        CosObj notAnnot = CosArrayGet(annots, 0), text = CosArrayGet(annots, 1), square = CosArrayGet(annots, 2);
        CosObj badFlate = key(key(text, "AP"), "N"), noFilter = key(key(square, "AP"), "N");
        ASFile html = 0;
        // The file is opened before the rows and closed after them, because the HTML export row
        // writes into it.
        ASSERT_EQ(ASFileSysOpenFile(ASGetDefaultFileSys(), path("form.htm"), 7, &html), 0);
        runRows({
            {"CosIntegerValue of a comment that is a number", [&] { EXPECT_EQ(CosIntegerValue(notAnnot), 42); }, 0},
            {"CosDictGet on a number", [&] { CosDictGet(notAnnot, ASAtomFromString("Subtype")); },
             hostErrExpectedDict},
            {"CosArrayLength on a dictionary", [&] { CosArrayLength(text); }, hostErrExpectedArray},
            {"CosStringValue of a number", [&] { CosStringValue(key(text, "T"), nullptr); }, hostErrExpectedString},
            {"CosNameValue of a name that is a dictionary", [&] { CosNameValue(key(text, "Contents")); },
             hostErrExpectedName},
            {"CosStreamDict of a contents dictionary", [&] { CosStreamDict(key(PDPageGetCosObj(page), "Contents")); },
             hostErrExpectedStream},
            {"CosStreamOpenStm of undecodable data",
             [&] {
                 // The last argument chooses between decoded data (1) and stored bytes (0). Data
                 // that cannot be decoded is answered with a null stream, not an error, so this
                 // row expects code 0.
                 EXPECT_EQ(CosStreamOpenStm(badFlate, 1), 0u) << "no stream for data that does not decode";
                 // "this is not flate data" has 22 characters.
                 EXPECT_EQ(CosStreamLength(badFlate), 22) << "the stored bytes still count";
                 EXPECT_EQ(CosStreamOpenStm(noFilter, 1), 0u);
                 ASStm raw = CosStreamOpenStm(noFilter, 0);
                 EXPECT_NE(raw, 0u) << "the stored bytes of an unknown filter";
                 if (raw) ASStmClose(raw);
             },
             0},
            {"PDPageGetNumAnnots counts dictionaries", [&] { EXPECT_EQ(PDPageGetNumAnnots(page), 3); }, 0},
            {"PDAnnotGetSubtype", [&] { EXPECT_EQ(PDAnnotGetSubtype(PDPageGetAnnot(page, 1)), ASAtomFromString("Square")); },
             0},
            {"PDPageGetAnnot past the dictionaries", [&] { PDPageGetAnnot(page, 3); }, hostErrBadIndex},
            {"PDDocExportNotes and CosDocSaveToFile",
             [&] {
                 // The export is a document of its own and has to be closed separately from doc.
                 CosDoc notes = PDDocExportNotes(doc, 0, 0, nullptr, nullptr, 0, 0);
                 ASSERT_NE(notes, 0u);
                 ASFile file = 0;
                 ASSERT_EQ(ASFileSysOpenFile(ASGetDefaultFileSys(), path("notes.fdf"), 7, &file), 0);
                 CosDocSaveToFile(notes, file, 0, nullptr);
                 ASFileClose(file);
                 CosDocClose(notes);
             },
             0},
            {"FormsExportFieldsFDF", [&] {
                 // Either answer is accepted, a document or none; the row only requires that
                 // nothing is raised.
                 if (CosDoc fdf = FormsExportFieldsFDF(doc, CosNewNull(), 0, 0, nullptr, nullptr, 0)) CosDocClose(fdf);
             },
             0},
            {"FormsExportFieldsHTML", [&] { FormsExportFieldsHTML(doc, CosNewNull(), 0, 0, html); }, 0},
            {"PDDocCreateThumbs", [&] {
                 PDDocCreateThumbs(doc, 0, -2, nullptr, nullptr, ASAtomFromString("DeviceRGB"), 8, 0, nullptr,
                                   nullptr, nullptr, 0, nullptr);
             },
             0},
            {"PDDocSave as a copy", [&] { PDDocSave(doc, 0x03, path("copy-" + name), ASGetDefaultFileSys(), nullptr, nullptr); },
             0},
        });
        ASFileClose(html);
        // The page is given back before its document is released further down.
        PDPageRelease(page);
        EXPECT_EQ(CosObjGetType(CosDocGetRoot(cd)), 6);
        PDDocRelease(doc);
        // What was saved opens again with its page.
        PDDoc copy = open("copy-" + name, pdftest::readFile(linux("copy-" + name)));
        EXPECT_EQ(PDDocGetNumPages(copy), 1);
        PDDocRelease(copy);
    }
    EXPECT_THAT(escapes(), ::testing::IsEmpty());
}

// A trailer /ID whose first entry is no string (a broken hex string) makes qpdf's writer throw at every write: the
// document still saves, prints, gets its thumbnails and is optimized.
TEST_F(DamagedTest, ADamagedTrailerIdNeitherFailsNorEscapesAWrite) {
    PDDoc doc = open("badid.pdf", badIdPdf());
    ASSERT_NE(doc, 0u);
    AVDoc view = AVDocOpenFromPDDoc(doc, 0);
    unsigned char record[164];
    // The record must be complete before the rows run, as the optimizer row reads its destination
    // from it.
    optimizerRecord(view, record, "optimized.pdf");
    runRows({
        {"PDDocCreateThumbs", [&] {
             PDDocCreateThumbs(doc, 0, -2, nullptr, nullptr, ASAtomFromString("DeviceRGB"), 8, 0, nullptr, nullptr,
                               nullptr, 0, nullptr);
         },
         0},
        {"AVDocPrintPagesWithParams", [&] {
             AVDocPrintParamsRec rec{};
             rec.size = sizeof rec;
             // The other fields stay zero from the initializer; only the size and the first page
             // are set.
             rec.firstPage = -1;
             AVDocPrintPagesWithParams(view, &rec);
         },
         0},
        {"AVUIRunOptimizer", [&] { EXPECT_EQ(AVUIRunOptimizer(doc, record, 0, nullptr, 1, false), 0); }, 0},
        {"PDDocSave", [&] { PDDocSave(doc, 0x01, path("saved.pdf"), ASGetDefaultFileSys(), nullptr, nullptr); }, 0},
    });
    AVDocClose(view, true);
    for (const char* written : {"saved.pdf", "optimized.pdf"}) {
        SCOPED_TRACE(written);
        QPDF back;
        // qpdf reads the files directly, without the host, so a fault that the host would tolerate
        // in its own output cannot go unnoticed.
        back.processFile(linux(written).c_str());
        EXPECT_EQ(back.getAllPages().size(), 1u);
        // Only replacing the broken entry makes the writer work, so the result must have an /ID
        // array whose first item is a string.
        QPDFObjectHandle id = back.getTrailer().getKey("/ID");
        ASSERT_TRUE(id.isArray());
        EXPECT_TRUE(id.getArrayItem(0).isString()) << "a new /ID of strings";
    }
    EXPECT_THAT(escapes(), ::testing::IsEmpty());
}

// A page tree that Cos calls took away or broke: a document without one has
// no pages, and every call that needs the pages of a broken one says the
// document is damaged.
TEST_F(DamagedTest, APageTreeThatCannotBeReadIsADamagedDocument) {
    // A change made to an open document and the code each of five calls must then answer. The tree
    // is broken through Cos calls after the open, so it is not the open that finds the damage.
    struct Break {
        const char* what;
        std::function<void(CosDoc)> change;
        ASErrorCode pages, acquire, notes, thumbs, print;
    };
    // Without /Pages the document simply has none: the count is 0, and exporting notes and
    // printing succeed with nothing to do, while page 0 is a bad page and thumbnails fail. A
    // /Pages or /Kids of the wrong type makes each of the five calls answer hostErrDamaged.
    const std::vector<Break> breaks = {
        {"no /Pages", [](CosDoc cd) { CosDictRemove(CosDocGetRoot(cd), ASAtomFromString("Pages")); }, 0,
         hostErrBadPage, 0, hostErrThumbsFailed, 0},
        {"/Pages a number",
         [](CosDoc cd) { CosDictPut(CosDocGetRoot(cd), ASAtomFromString("Pages"), CosNewInteger(cd, false, 2)); },
         hostErrDamaged, hostErrDamaged, hostErrDamaged, hostErrDamaged, hostErrDamaged},
        {"/Kids a number",
         [&](CosDoc cd) {
             CosDictPut(key(CosDocGetRoot(cd), "Pages"), ASAtomFromString("Kids"), CosNewInteger(cd, false, 3));
         },
         hostErrDamaged, hostErrDamaged, hostErrDamaged, hostErrDamaged, hostErrDamaged},
    };
    int n = 0;
    for (const Break& b : breaks) {
        SCOPED_TRACE(b.what);
        PDDoc doc = open("nopages" + std::to_string(++n) + ".pdf", noPagesPdf());
        ASSERT_NE(doc, 0u);
        // The count is asked for once before the break, so the calls that follow also show that
        // this earlier answer is not reused.
        EXPECT_EQ(PDDocGetNumPages(doc), 0);
        b.change(PDDocGetCosDoc(doc));
        AVDoc view = AVDocOpenFromPDDoc(doc, 0);
        // With a damaged tree the call raises before its result is compared, so the 0 expected in
        // the first and third rows matters only when /Pages is missing.
        runRows({
            {"PDDocGetNumPages", [&] { EXPECT_EQ(PDDocGetNumPages(doc), 0); }, b.pages},
            {"PDDocAcquirePage", [&] { PDDocAcquirePage(doc, 0); }, b.acquire},
            {"PDDocExportNotes", [&] { EXPECT_EQ(PDDocExportNotes(doc, 0, 0, nullptr, nullptr, 0, 0), 0u); }, b.notes},
            {"PDDocCreateThumbs", [&] {
                 PDDocCreateThumbs(doc, 0, -2, nullptr, nullptr, ASAtomFromString("DeviceRGB"), 8, 0, nullptr,
                                   nullptr, nullptr, 0, nullptr);
             },
             b.thumbs},
            {"AVDocPrintPagesWithParams", [&] {
                 AVDocPrintParamsRec rec{};
                 rec.size = sizeof rec;
                 rec.firstPage = -1;
                 AVDocPrintPagesWithParams(view, &rec);
             },
             b.print},
        });
        AVDocClose(view, true);
    }
    EXPECT_THAT(escapes(), ::testing::IsEmpty());
}

// The sound three objects of the cases below: catalogue, pages, one page.
std::vector<std::string> onePage(const std::string& page = kPage) {
    // Gives four objects, so the trailer says /Size 5. A replacement page without /Annots leaves
    // the comment in the file with nothing pointing to it.
    return {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page, kComment};
}

// Where the cross-reference entry of object n of a rawPdf file begins (each
// entry is 20 bytes, its offset the first 10).
size_t xrefEntry(const std::string& pdf, int n) {
    // The search includes the line ends so that it does not stop at "startxref". Six characters on
    // is the line "0 5", and the entries begin after it: object 3's entry is 60 bytes past that of
    // object 0.
    const size_t subsection = pdf.find('\n', pdf.rfind("\nxref\n") + 6) + 1;
    return subsection + 20 * static_cast<size_t>(n);
}
// The ten digits are read as decimal despite their leading zeros, so 0000000123 gives 123.
size_t xrefOffset(const std::string& pdf, int n) { return std::stoul(pdf.substr(xrefEntry(pdf, n), 10)); }
// Ten digits replace ten digits, so the file keeps its length and the other offsets stay right.
void setXrefOffset(std::string& pdf, int n, size_t offset) {
    char text[16];
    std::snprintf(text, sizeof text, "%010zu", offset);
    pdf.replace(xrefEntry(pdf, n), 10, text);
}

// Where a qpdf warning ends and damage begins: a file qpdf reads with
// warnings opens without the repair mark whether or not the open may
// repair, has each warning in the host log and is optimized; one whose
// cross-reference table qpdf has to rebuild is damaged: refused by an open
// that may not repair (the cause in the log), marked by one that may.
TEST_F(DamagedTest, QpdfWarningsAreLoggedAndOnlyARebuiltTableIsDamage) {
    // With said null, no warning text is looked for, and the case checks only that the file opens
    // without the repair mark and can be optimized.
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
        const char* said;  // in a warning, or with damage the cause
        bool damaged;
    };
    const std::vector<Case> cases = {
        {"a duplicated key",
         [] { return rawPdf(onePage("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /MediaBox [0 0 9 9] >>")); },
         "dictionary has duplicated key /MediaBox", false},
        {"an object count that is off",
         [] {
             std::string pdf = rawPdf(onePage());
             // The new text is as long as the old, and the trailer lies behind the table, so no
             // offset needs correcting.
             pdf.replace(pdf.rfind("/Size 5"), 7, "/Size 9");
             return pdf;
         },
         "reported number of objects (9) is not one plus the highest object number (4)", false},
        {"a table offset at the line end before the table",
         [] {
             std::string pdf = rawPdf(onePage());
             const size_t lineEnd = pdf.rfind("\nxref\n");
             const size_t start = pdf.rfind("startxref\n") + 10;
             // The number may change its width here without harm, because nothing that an offset
             // points to comes after it.
             pdf.replace(start, pdf.find('\n', start) - start, std::to_string(lineEnd));
             return pdf;
         },
         "extraneous whitespace seen before xref", false},
        {"an object at offset 0",
         [] {
             std::string pdf = rawPdf(onePage());
             setXrefOffset(pdf, 4, 0);  // the comment, nothing else needs it
             return pdf;
         },
         "object has offset 0", false},
        {"an offset a little short of its object",
         [] {
             std::string pdf = rawPdf(onePage());
             setXrefOffset(pdf, 3, xrefOffset(pdf, 3) - 1);  // the line end before "3 0 obj"
             return pdf;
         },
         nullptr, false},
        {"a stream length that is off",
         [] {
             std::vector<std::string> bodies = onePage();
             bodies[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>";
             // The content is 13 bytes long but declares 3, so qpdf finds more content where it
             // expects endstream. It is appended as object 5, the one the page's /Contents names.
             bodies.push_back("<< /Length 3 >>\nstream\n0 0 m 9 9 l S\nendstream");
             return rawPdf(bodies);
         },
         "expected endstream", false},
        {"a table found nowhere",
         [] {
             std::string pdf = rawPdf(onePage());
             const size_t start = pdf.rfind("startxref\n") + 10;
             // Object 1 starts at offset 15, so 17 points into its "1 0 obj" header, where no
             // table can be read.
             pdf.replace(start, pdf.find('\n', start) - start, "17");
             return pdf;
         },
         "xref not found", true},
        {"an object beyond the page tree that is not where the table says",
         [] {
             std::string pdf = rawPdf(onePage());
             // Following the entry for object 4 leads to "2 0 obj". Nothing in the page tree is
             // wrong, yet the table can no longer be relied on and has to be rebuilt.
             setXrefOffset(pdf, 4, xrefOffset(pdf, 2));  // the comment's entry names the pages
             return pdf;
         },
         "expected 4 0 obj", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "case" + std::to_string(++n) + ".pdf";
        pdftest::writeFile(linux(name), c.bytes());
        // Only lines added from here on are searched, since the journal also holds the messages of
        // earlier cases.
        const size_t logged = h->logLines().size();
        auto saidSince = [&](const std::string& prefix) {
            const std::vector<std::string> lines = h->logLines();
            // The prefix and the cause must be in the same line; finding them in two different
            // lines does not count.
            for (size_t i = logged; i < lines.size(); ++i)
                if (lines[i].rfind(prefix, 0) == 0 && (!c.said || lines[i].find(c.said) != std::string::npos))
                    return true;
            return false;
        };
        PDDoc strict = 0;
        // The last argument forbids repair. A file with mere warnings must still open, while a
        // damaged one is refused with its cause logged.
        EXPECT_EQ(raised([&] { strict = PDDocOpen(path(name), ASGetDefaultFileSys(), 0, false); }),
                  c.damaged ? hostErrDamaged : 0);
        if (c.damaged) {
            EXPECT_TRUE(saidSince("host error " + std::to_string(hostErrDamaged) + ": ")) << "the cause goes with it";
        } else {
            ASSERT_NE(strict, 0u);
            EXPECT_EQ(PDDocGetFlags(strict) & 0x10, 0);
            if (c.said) {
                EXPECT_TRUE(saidSince("qpdf warning: " + hostpdf::toWindowsPath(linux(name)) + ": "));
            }
            PDDocRelease(strict);
        }
        // The helper writes the same bytes back and opens them with repair allowed, so the two
        // opens differ only in that permission.
        PDDoc doc = open(name, pdftest::readFile(linux(name)));
        ASSERT_NE(doc, 0u);
        EXPECT_EQ(PDDocGetFlags(doc) & 0x10, c.damaged ? 0x10 : 0) << "the repair mark";
        EXPECT_EQ(PDDocGetNumPages(doc), 1);
        // What opens is optimized.
        AVDoc view = AVDocOpenFromPDDoc(doc, 0);
        unsigned char record[164];
        optimizerRecord(view, record, "optimized-" + name);
        EXPECT_EQ(raised([&] { AVUIRunOptimizer(doc, record, 0, nullptr, 1, false); }), 0);
        AVDocClose(view, true);
        QPDF back;
        back.processFile(linux("optimized-" + name).c_str());
        EXPECT_EQ(back.getAllPages().size(), 1u);
        // qpdf reads objects when they are first needed. Without this walk, a fault in an object
        // that the page tree does not use would not have raised its warning before the check
        // below.
        back.getAllObjects();
        EXPECT_FALSE(back.anyWarnings()) << "the optimized file reads without a warning";
    }
    EXPECT_THAT(escapes(), ::testing::IsEmpty());
}

// A direct container put into itself, at once or through other direct
// objects, is refused (qpdf's writer would follow the cycle until the stack
// ran out); through an indirect object it is a sound PDF and saves.
TEST_F(DamagedTest, ADirectObjectThatWouldHoldItselfIsRefused) {
    PDDoc doc = open("cycle.pdf", noPagesPdf());
    ASSERT_NE(doc, 0u);
    CosDoc cd = PDDocGetCosDoc(doc);
    CosObj root = CosDocGetRoot(cd);
    // Three direct containers, linked so that dict holds array and inner and the root holds dict.
    // Putting dict into either of the two, at whatever depth, would close a cycle.
    CosObj dict = CosNewDict(cd, false, 1), array = CosNewArray(cd, false, 1), inner = CosNewDict(cd, false, 1);
    CosDictPut(dict, ASAtomFromString("Array"), array);
    CosDictPut(dict, ASAtomFromString("Inner"), inner);
    CosDictPut(root, ASAtomFromString("Held"), dict);
    CosObj indirect = CosNewDict(cd, true, 1);
    runRows({
        {"CosDictPut of itself", [&] { CosDictPut(dict, ASAtomFromString("Self"), dict); }, hostErrBadParm},
        {"CosArrayPut of its holder", [&] { CosArrayPut(array, 0, dict); }, hostErrBadParm},
        {"CosArrayInsert of itself", [&] { CosArrayInsert(array, 0, array); }, hostErrBadParm},
        {"CosDictPut of a holder two levels up",
         [&] {
             CosObj deeper = CosNewArray(cd, false, 1);
             // This put is allowed and stays. The insert after it is refused, because dict holds
             // inner and inner holds deeper.
             CosDictPut(inner, ASAtomFromString("Deeper"), deeper);
             CosArrayInsert(deeper, 0, dict);
         },
         hostErrBadParm},
        {"the same direct object twice is no cycle", [&] { CosArrayPut(array, 0, inner); CosArrayPut(array, 1, inner); },
         0},
        {"an indirect object that holds itself", [&] {
             CosDictPut(indirect, ASAtomFromString("Self"), indirect);
             // An indirect object is written as a reference, so the writer does not follow it in
             // place. The insert at 0 moves the two inner entries up, which makes three elements.
             CosArrayInsert(array, 0, indirect);
         },
         0},
        {"PDDocSave", [&] { PDDocSave(doc, 0x01, path("cycle-saved.pdf"), ASGetDefaultFileSys(), nullptr, nullptr); },
         0},
    });
    EXPECT_FALSE(CosDictKnown(dict, ASAtomFromString("Self"))) << "a refused put changes nothing";
    // One indirect object and inner twice: the refused puts and inserts have added nothing to the
    // array.
    EXPECT_EQ(CosArrayLength(array), 3);
    QPDF back;
    back.processFile(linux("cycle-saved.pdf").c_str());
    QPDFObjectHandle held = back.getRoot().getKey("/Held");
    EXPECT_EQ(held.getKey("/Array").getArrayNItems(), 3);
    QPDFObjectHandle self = held.getKey("/Array").getArrayItem(0);
    // The reference still leads back to the same object after saving and reading, so the loop was
    // kept and not cut or copied.
    EXPECT_TRUE(self.getKey("/Self").isSameObjectAs(self));
    PDDocRelease(doc);
}

// An export that the plug-in never closes goes with the host, not with the
// process (where it was destroyed after qpdf's own state and crashed the exit).
TEST_F(DamagedTest, CosDocumentsLeftOpenGoWithTheHost) {
    pdftest::PdfSpec spec;
    spec.comments = {{0, "Text", "Ann", "a note"}};
    pdftest::writePdf(linux("notes.pdf"), spec);
    PDDoc doc = open("notes.pdf", pdftest::readFile(linux("notes.pdf")));
    ASSERT_NE(doc, 0u);
    // Two kinds of document are left open on purpose, one made by an export and one created empty,
    // because both have to go with the host.
    CosDoc notes = PDDocExportNotes(doc, 0, 0, nullptr, nullptr, 0, 0);
    CosDoc bare = CosDocCreate();
    ASSERT_NE(notes, 0u);
    // Ends the host while both handles are still held. They must then answer as invalid, and
    // asking about them without a host must work.
    h.reset();
    EXPECT_FALSE(hostpdf::cosDocValid(notes));
    EXPECT_FALSE(hostpdf::cosDocValid(bare));
}

} // namespace
