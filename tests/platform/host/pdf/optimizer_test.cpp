/*
 * Runs the optimizer end to end on small PDFs that the helpers write into the test's folder. A
 * test writes a preset file or relies on the built-in set, opens a PDF, fills a record with
 * recordFor and passes it to runOptimizer. The output is then reopened with qpdf, a separate
 * reader, and its objects or raw bytes are compared with what the preset asks for. The code under
 * test gets paths from windows(), qpdf and the file helpers get the same files through linux().
 * The preset file has to be in place before the record is filled, and loops that rewrite an input
 * close all documents first.
 */
#include <cstring>
#include <functional>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFJob.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "cos.h"
#include "host.h"
#include "optimizer.h"
#include "optimizer_fixture.h"

using namespace hostpdf;
using pdftest::raisedCode;

namespace {

// Keeps the order of the list, so the comparisons below check the sequence of presets as well as
// which ones exist.
std::vector<std::string> names(const std::vector<Preset>& presets) {
    std::vector<std::string> out;
    for (const Preset& p : presets) out.push_back(p.name);
    return out;
}

// What "qpdf --check" says about a file: 0 when it is sound.
int qpdfCheck(const std::string& linuxPath) {
    QPDFJob job;
    // The check runs inside the test process through qpdf's job class. initializeFromArgv takes no
    // count, so the array must end in nullptr.
    const char* argv[] = {"qpdf", "--check", linuxPath.c_str(), nullptr};
    job.initializeFromArgv(argv);
    job.run();
    return job.getExitCode();
}

// getAllObjects goes by the file's object table, not by what the trailer reaches, so this finds
// unreferenced objects too. Only the top level of an object is looked at: a key in a dictionary
// nested directly inside another is not found.
bool anyObjectHas(const std::string& linuxPath, const char* key) {
    QPDF q;
    q.processFile(linuxPath.c_str());
    for (QPDFObjectHandle o : q.getAllObjects())
        if ((o.isDictionary() && o.hasKey(key)) || (o.isStream() && o.getDict().hasKey(key))) return true;
    return false;
}

// What qpdf's deflate makes of some text at the level in force.
std::string deflated(const std::string& text) {
    // The sink is declared before the deflate stage that points to it, so it also outlives it.
    Pl_Buffer sink("sink");
    Pl_Flate deflate("deflate", &sink, Pl_Flate::a_deflate);
    deflate.write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // finish writes out what the compressor still holds and completes the sink, which gives up its
    // buffer only after that.
    deflate.finish();
    auto buffer = sink.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

class OptimizerTest : public pdftest::OptimizerFixture {
protected:
    // Later checks count on these parts: the three pages show in the page and progress counts, the
    // image in the /Filter check, and the unreferenced object is found by its /Orphan key.
    uint32_t openSample() {
        pdftest::PdfSpec spec;
        spec.pages = 3;
        spec.image = true;
        spec.transparencyGroup = true;
        spec.iccColourSpace = true;
        spec.unreferencedObject = true;
        pdftest::writePdf(linux("in.pdf"), spec);
        return pdDocOpen(windows("in.pdf"), true);
    }
};

// No preset file is written here, so the path that SetUp gave leads to nothing. The order matters
// too: the record's presetNumber is the place in this list counted from 1, so "Smallest File" gets
// 2.
TEST_F(OptimizerTest, AMissingPresetFileGivesTheBuiltInSet) {
    EXPECT_EQ(names(optimizerPresets()),
              (std::vector<std::string>{"Standard", "Smallest File", "Fast Web View", "Archive Copy"}));
}

TEST_F(OptimizerTest, ThePresetFileDecidesWhichPresetsExist) {
    // Of five sections two survive. "Typo" has an unknown key (object-stream without its final s),
    // "Bad value" a level of 12 that is not accepted, and the second "Tiny" repeats a name. The
    // first "Tiny" also mixes in CRLF line ends and a comment behind a value, neither of which may
    // spoil the 40.
    pdftest::writeFile(linux("presets.ini"),
                       "# ours\r\n[Tiny]\r\nobject-streams = generate\r\njpeg-quality = 40 # low\r\n"
                       "[Typo]\nobject-stream = generate\n"
                       "[Bad value]\ncompression-level = 12\n"
                       "[Linear]\nlinearize = yes\nmin-pdf-version = 1.6\n"
                       "[Tiny]\nlinearize = yes\n");
    std::vector<Preset> presets = optimizerPresets();
    ASSERT_EQ(names(presets), (std::vector<std::string>{"Tiny", "Linear"}));
    // 2 is the value that "generate" is read as; the test of the built-in presets relies on the
    // same number.
    EXPECT_EQ(presets[0].objectStreams, 2);
    EXPECT_EQ(presets[0].jpegQuality, 40);
    // The second "Tiny" asked for linearize, so a clear bit shows that the repeat was neither
    // merged into the first nor put in its place.
    EXPECT_FALSE(presets[0].options & kOptLinearize);
    EXPECT_TRUE(presets[1].options & kOptLinearize);
    EXPECT_EQ(presets[1].minMinor, 6);

    // A file that exists but has no sections gives no presets at all, while a missing file gives
    // the built-in set. The new text counts without another call of setPresetFile.
    pdftest::writeFile(linux("presets.ini"), "# nothing here\n");
    EXPECT_TRUE(optimizerPresets().empty());
}

// A dropped preset is told on standard error with the entry that dropped it,
// once, not only as a later "not found".
TEST_F(OptimizerTest, ADroppedPresetIsToldWithItsReason) {
    pdftest::writeFile(linux("presets.ini"), "[Fast Web View]\nlinearize = yes\ncompression-level = 99\n");
    host::Host h;  // with a host the log line stays in its log
    setPresetFile(windows("presets.ini"));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(optimizerPresets().empty());
    // The second reading meets the same bad entry and must stay silent about it.
    EXPECT_TRUE(optimizerPresets().empty());
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string told =
        "optimizer preset \"Fast Web View\" dropped: line 3: the entry compression-level = 99 is not valid";
    EXPECT_NE(err.find(told), std::string::npos) << err;
    // The first and the last place of the text are the same only if it occurs once. They would
    // also be equal if it were absent, which the check before this rules out.
    EXPECT_EQ(err.find(told), err.rfind(told)) << "told once";
}

TEST_F(OptimizerTest, FillingWritesOnlyThePresetPartOfTheRecord) {
    uint32_t d = openSample();
    OptimizerRecord rec;
    // The pattern fills all bytes, so a field the call should clear cannot pass by having been
    // zero already, and a field it should leave alone can be told by its value.
    std::memset(&rec, 0xEE, sizeof rec);
    rec.size = sizeof rec;
    rec.destPath = 0x1234;
    rec.destFileSys = 1;
    fillOptimizerRecord("Smallest File", d, rec);
    // Holds the record to 164 bytes: the size was set from sizeof above, so a field added to or
    // removed from the structure shows up here.
    EXPECT_EQ(rec.size, 164u);
    EXPECT_EQ(rec.destPath, 0x1234u);
    EXPECT_EQ(rec.destFileSys, 1u);
    EXPECT_EQ(rec.tag, kOptimizerRecordTag);
    EXPECT_EQ(rec.presetNumber, 2u);
    // The mask looks at two bits only, so other options of the preset can change without breaking
    // this.
    EXPECT_EQ(rec.options & (kOptOptimizeImages | kOptRemoveMetadata), kOptOptimizeImages | kOptRemoveMetadata);
    EXPECT_EQ(rec.jpegQuality, 60);
    EXPECT_EQ(rec.minMajor, 1);
    EXPECT_EQ(rec.minMinor, 5);
    EXPECT_STREQ(rec.presetName, "Smallest File");
    // The last reserved element held the 0xEE pattern before the call, so zero here means that the
    // filling cleared the area to its end.
    EXPECT_EQ(rec.reserved[39], 0);

    // "keep" writes the document's own version.
    fillOptimizerRecord("Archive Copy", d, rec);
    EXPECT_EQ(std::to_string(rec.minMajor) + "." + std::to_string(rec.minMinor), pdDocPdfVersion(d));
    // Preset names are matched with their case: "standard" is not "Standard" and raises an error.
    EXPECT_EQ(raisedCode([&] { fillOptimizerRecord("standard", d, rec); }), hostErrNoPreset);
}

TEST_F(OptimizerTest, EveryBuiltInPresetWritesASoundFileAndLeavesTheDocumentAlone) {
    uint32_t d = openSample();
    std::string original = pdftest::readFile(linux("in.pdf"));
    // Without this the later check for /Orphan would pass on a sample that never had such an
    // object.
    ASSERT_TRUE(anyObjectHas(linux("in.pdf"), "/Orphan"));
    for (const Preset& p : builtinPresets()) {
        SCOPED_TRACE(p.name);
        std::string out = linux(p.name + ".pdf");
        std::vector<int> phases;
        runOptimizer(d, recordFor(p.name, d), windows(p.name + ".pdf"),
                     [&](int32_t done, int32_t total, int32_t phase) {
                         EXPECT_EQ(total, 3);
                         EXPECT_LE(done, total);
                         phases.push_back(phase);
                     });
        // The callback runs five times: three times in phase 1 for this three-page sample, then
        // once each in phases 2 and 3. The total stays 3 throughout.
        EXPECT_EQ(phases, (std::vector<int>{1, 1, 1, 2, 3}));
        EXPECT_EQ(qpdfCheck(out), 0);
        EXPECT_FALSE(anyObjectHas(out, "/Orphan"));  // unreferenced objects are gone
        QPDF q;
        q.processFile(out.c_str());
        EXPECT_EQ(q.getAllPages().size(), 3u);
        std::string bytes = pdftest::readFile(out);
        // The dictionary of an object stream is stored uncompressed, so its type name can be found
        // in the raw bytes without parsing the file.
        bool objectStreams = bytes.find("/ObjStm") != std::string::npos;
        EXPECT_EQ(objectStreams, p.objectStreams == 2);
        EXPECT_EQ(q.isLinearized(), (p.options & kOptLinearize) != 0);
        QPDFObjectHandle page = q.getAllPages()[0];
        QPDFObjectHandle image = page.getKey("/Resources").getKey("/XObject").getKey("/Im1");
        // /DCTDecode is the JPEG filter. It must appear where the preset optimizes images and must
        // not where it doesn't, so both directions are checked.
        EXPECT_EQ(image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"),
                  (p.options & kOptOptimizeImages) != 0);
    }
    // The runs wrote to other paths, so the input must be the same byte for byte, and the open
    // document must not count as modified.
    EXPECT_EQ(pdftest::readFile(linux("in.pdf")), original);
    EXPECT_EQ(pdDocGetFlags(d) & kDocModified, 0);
}

// Two pages using font F1 of a font dictionary that also holds an unused F2,
// through one resource dictionary both pages share, one that a form on each
// page shares, or a dictionary of each page's own.
void writeFontsPdf(const std::string& linuxPath, int sharing) {
    QPDF q;
    q.emptyPDF();
    QPDFObjectHandle fonts = QPDFObjectHandle::parse(
        "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
        " /F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >>");
    // The dictionary is made indirect so that both users refer to one object. A direct one would
    // be written out again in each place, and nothing in the file would be shared.
    QPDFObjectHandle shared = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
    shared.replaceKey("/Font", fonts);
    for (int i = 0; i < 2; ++i) {
        // A form is made for each page whatever the case but attached only when sharing is 1. In
        // the other cases nothing refers to it and QPDFWriter leaves it out of the file.
        QPDFObjectHandle form = q.newStream(std::string("BT /F1 9 Tf (form) Tj ET"));
        form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        form.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 612 792]"));
        form.getDict().replaceKey("/Resources", shared);
        QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
        if (sharing == 0) {
            page.replaceKey("/Resources", shared);
            page.replaceKey("/Contents", q.newStream(std::string("BT /F1 12 Tf (page) Tj ET")));
        } else if (sharing == 1) {
            // The page's own dictionary names just the form and has no fonts. The shared fonts are
            // reached only through the form's /Resources.
            QPDFObjectHandle own = QPDFObjectHandle::parse("<< /XObject << >> >>");
            own.getKey("/XObject").replaceKey("/Fm1", form);
            page.replaceKey("/Resources", own);
            page.replaceKey("/Contents", q.newStream(std::string("/Fm1 Do")));
        } else {
            QPDFObjectHandle own = QPDFObjectHandle::newDictionary();
            // The copy gives each page a font dictionary of its own instead of a second handle to
            // the same one.
            own.replaceKey("/Font", fonts.shallowCopy());
            page.replaceKey("/Resources", own);
            page.replaceKey("/Contents", q.newStream(std::string("BT /F1 12 Tf (page) Tj ET")));
        }
        // The false argument appends the page at the end.
        QPDFPageDocumentHelper(q).addPage(q.makeIndirectObject(page), false);
    }
    QPDFWriter w(q, linuxPath.c_str());
    w.write();
}

// Whether the first page still lists the unused font, on the page or in its form.
bool keepsUnusedFont(const std::string& linuxPath) {
    QPDF q;
    q.processFile(linuxPath.c_str());
    QPDFObjectHandle page = q.getAllPages()[0];
    QPDFObjectHandle resources = page.getKey("/Resources");
    // getKey gives null for a missing key, so a page without /XObject falls through to the null
    // form, and its own resources are the ones looked at below.
    QPDFObjectHandle form = resources.getKey("/XObject").isDictionary()
                                ? resources.getKey("/XObject").getKey("/Fm1")
                                : QPDFObjectHandle::newNull();
    // With sharing 1 the fonts are listed by the form, so the search moves there. Looking at the
    // first page is enough because both pages are built alike.
    if (form.isStream()) resources = form.getDict().getKey("/Resources");
    return resources.getKey("/Font").hasKey("/F2");
}

TEST_F(OptimizerTest, UnreferencedResourcesGoAlwaysOrOnlyWhereResourcesAreShared) {
    struct Row {
        const char* setting;
        int sharing;  // 0 a page dictionary, 1 a form's, 2 none
        bool kept;
    };
    // "yes" removes F2 in every layout and "no" keeps it in those listed. "auto" differs by
    // layout: it removes F2 where two users share one dictionary (0 and 1) and keeps it where each
    // page has its own (2).
    const Row rows[] = {
        {"yes", 0, false}, {"yes", 1, false}, {"yes", 2, false},
        {"auto", 0, false}, {"auto", 1, false}, {"auto", 2, true},
        {"no", 0, true}, {"no", 2, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.setting) + " sharing " + std::to_string(row.sharing));
        const std::string in = "fonts" + std::to_string(row.sharing) + ".pdf";
        writeFontsPdf(linux(in), row.sharing);
        // The input must list F2 at the start, or its absence from the output would prove nothing.
        ASSERT_TRUE(keepsUnusedFont(linux(in)));
        pdftest::writeFile(linux("presets.ini"),
                           std::string("[Run]\nremove-unreferenced-resources = ") + row.setting + "\n");
        uint32_t d = pdDocOpen(windows(in), false);
        runOptimizer(d, recordFor("Run", d), windows("out.pdf"));
        EXPECT_EQ(qpdfCheck(linux("out.pdf")), 0);
        EXPECT_EQ(keepsUnusedFont(linux("out.pdf")), row.kept);
        // The next row may write the same input again, as fonts0.pdf serves "yes", "auto" and
        // "no", so no document may still be open on it.
        closeAllDocuments();
    }
    pdftest::writeFile(linux("presets.ini"), "[Run]\nremove-unreferenced-resources = sometimes\n");
    EXPECT_TRUE(optimizerPresets().empty()) << "yes, no and auto only";
}

// One page with fonts F1 and F10 and images Im1 and Im2, and the given contents.
void writeNamesPdf(const std::string& linuxPath, const std::string& contents) {
    QPDF q;
    q.emptyPDF();
    QPDFObjectHandle page = QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << "
        "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
        "/F10 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> /XObject << >> >> >>");
    for (const char* name : {"/Im1", "/Im2"}) {
        // Four bytes are the whole image: 2 by 2 pixels, one grey component, 8 bits each.
        QPDFObjectHandle image = q.newStream(std::string(4, '\x7f'));
        image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        image.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(2));
        image.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(2));
        image.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
        image.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        page.getKey("/Resources").getKey("/XObject").replaceKey(name, image);
    }
    page.replaceKey("/Contents", q.newStream(contents));
    QPDFPageDocumentHelper(q).addPage(q.makeIndirectObject(page), false);
    QPDFWriter w(q, linuxPath.c_str());
    w.write();
}

// The resource names of the first page that are left, in order.
std::string namesLeft(const std::string& linuxPath) {
    QPDF q;
    q.processFile(linuxPath.c_str());
    std::string out;
    QPDFObjectHandle page = q.getAllPages().at(0);
    QPDFObjectHandle resources = page.getKey("/Resources");
    // Fonts come before XObjects, and getKeys returns a sorted set, so the text is the same on
    // each run: "/F1 /F10 /Im1 /Im2" when nothing was removed.
    for (const char* type : {"/Font", "/XObject"})
        for (const std::string& key : resources.getKey(type).getKeys()) out += (out.empty() ? "" : " ") + key;
    return out;
}

// A page is scanned only as far as needed: resources its contents name are
// kept without qpdf's pass, a name that only begins another ("/F1" of
// "/F10") is no use of it, and a name inside a string counts as a use, so
// such a resource is kept (where qpdf's own pass would remove it).
TEST_F(OptimizerTest, UnreferencedResourcesGoByTheNamesTheContentsUse) {
    // In the second row only /F10 and /Im2 are used, so /F1 goes although its name begins the
    // other. In the fourth the string mentions /F10 and /Im2, so all four stay. Empty contents use
    // nothing and keep nothing.
    const struct {
        const char* contents;
        const char* left;
    } rows[] = {
        {"BT /F1 9 Tf (a) Tj /F10 9 Tf (b) Tj ET /Im1 Do /Im2 Do", "/F1 /F10 /Im1 /Im2"},
        {"BT /F10 9 Tf (a) Tj ET q /Im2 Do Q", "/F10 /Im2"},
        {"BT /F1 9 Tf (a) Tj ET\n/Im1 Do", "/F1 /Im1"},
        {"BT /F1 9 Tf (the /F10 and /Im2 of a string) Tj ET /Im1 Do", "/F1 /F10 /Im1 /Im2"},
        {"", ""},
    };
    pdftest::writeFile(linux("presets.ini"), "[Run]\nremove-unreferenced-resources = yes\n");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.contents);
        writeNamesPdf(linux("names.pdf"), row.contents);
        uint32_t d = pdDocOpen(windows("names.pdf"), false);
        runOptimizer(d, recordFor("Run", d), windows("out.pdf"));
        EXPECT_EQ(namesLeft(linux("out.pdf")), row.left);
        // The next row writes names.pdf again, so the document read from it is closed first.
        closeAllDocuments();
    }
}

TEST_F(OptimizerTest, RunsOntoTheDocumentsOwnFileReplaceIt) {
    uint32_t d = openSample();
    runOptimizer(d, recordFor("Standard", d), windows("in.pdf"));
    EXPECT_EQ(qpdfCheck(linux("in.pdf")), 0);
    // The object streams come from the Standard preset, so their name in the file shows that the
    // output took the input's place.
    EXPECT_NE(pdftest::readFile(linux("in.pdf")).find("/ObjStm"), std::string::npos);
    EXPECT_EQ(pdDocNumPages(d), 3);  // the open document keeps its state
    // The folder must hold this one file and no temporary file beside it.
    EXPECT_EQ(pdftest::listFolder(dir), "in.pdf");
}

TEST_F(OptimizerTest, ARunPutsTheDeflateLevelInForceBeforeItBack) {
    std::string text;
    // The numbers vary and the operators repeat, which leaves the compressor enough choice for
    // levels 1 and 9 to differ. The text begins "0 Q", "919 q 838 q 757 Q".
    for (int i = 0; i < 4000; ++i) text += std::to_string(i * 7919 % 1000) + (i % 3 ? " q " : " Q\n");
    // qpdf keeps the level in a static setting for the whole process, so a run that left its own
    // level behind would change later deflating anywhere in the program.
    Pl_Flate::setCompressionLevel(1);
    const std::string fast = deflated(text);
    Pl_Flate::setCompressionLevel(9);
    ASSERT_NE(deflated(text), fast) << "the text tells the levels apart";

    uint32_t d = openSample();
    // -1 stands for zlib's default level. It comes last because the check after the loop expects
    // it still in force.
    for (int before : {1, -1}) {
        SCOPED_TRACE(before);
        setFlateLevel(before);
        runOptimizer(d, recordFor("Smallest File", d), windows("small.pdf"));  // level 9
        EXPECT_EQ(flateLevel(), before);
        // The reference text was deflated at level 1, so only this round can be compared with it.
        // The comparison tests qpdf's real setting, not just the number flateLevel reports.
        if (before == 1) {
            EXPECT_EQ(deflated(text), fast) << "qpdf itself deflates at the earlier level again";
        }
    }
    runOptimizer(d, recordFor("Fast Web View", d), windows("web.pdf"));  // no level of its own
    EXPECT_EQ(flateLevel(), -1);
}

TEST_F(OptimizerTest, RefusedRunsRaiseAndWriteNothing) {
    uint32_t d = openSample();
    OptimizerRecord blank;
    std::memset(&blank, 0, sizeof blank);
    // The size is right but the record was never filled, so it lacks the tag and is refused.
    blank.size = sizeof blank;  // as a preset index out of range leaves it
    EXPECT_EQ(raisedCode([&] { runOptimizer(d, blank, windows("out.pdf")); }), hostErrOptimizerRecord);
    OptimizerRecord wrongSize = recordFor("Standard", d);
    // Four bytes short of the 164 a record has; the rest of it is properly filled.
    wrongSize.size = 160;
    EXPECT_EQ(raisedCode([&] { runOptimizer(d, wrongSize, windows("out.pdf")); }), hostErrOptimizerRecord);
    // The test's folder has no subfolder "no", so the output cannot be created there.
    EXPECT_EQ(raisedCode([&] { runOptimizer(d, recordFor("Standard", d), windows("no\\out.pdf")); }),
              hostErrAccessDenied);
    injectFault(FaultOp::Optimize, hostErrOptimizerFailed);
    EXPECT_EQ(raisedCode([&] { runOptimizer(d, recordFor("Standard", d), windows("out.pdf")); }),
              hostErrOptimizerFailed);

    pdftest::PdfSpec locked;
    locked.userPassword = "pw";
    pdftest::writePdf(linux("locked.pdf"), locked);
    // The callback supplies the user password, so the document opens. The run is still refused,
    // with the security error.
    uint32_t e = pdDocOpen(windows("locked.pdf"), false, [](uint32_t p) { return pdDocAuthorize(p, "pw"); });
    EXPECT_EQ(raisedCode([&] { runOptimizer(e, recordFor("Standard", e), windows("out.pdf")); }), hostErrSecurity);
    // The two inputs are all that is left: no refused run created out.pdf or left a partial file.
    EXPECT_EQ(pdftest::listFolder(dir), "in.pdf locked.pdf");
}

QPDFObjectHandle firstPageOf(QPDF& q) { return q.getAllPages().at(0); }

// qpdf reads the document and only warns that a stream does not decode: the
// run writes it, that stream as it is stored.
TEST_F(OptimizerTest, AStreamThatDoesNotDecodeIsWrittenAsStored) {
    pdftest::writeBadStreamPdf(linux("bad.pdf"));
    uint32_t d = pdDocOpen(windows("bad.pdf"), false);
    for (const char* preset : {"Standard", "Smallest File"}) {
        SCOPED_TRACE(preset);
        runOptimizer(d, recordFor(preset, d), windows("out.pdf"));
        QPDF q;
        q.processFile(linux("out.pdf").c_str());
        QPDFObjectHandle contents = firstPageOf(q).getKey("/Contents");
        // The filter name and the raw bytes are checked together: the stream must neither be
        // compressed a second time nor lose its filter. The raw data is read because decoding it
        // would fail.
        EXPECT_EQ(contents.getDict().getKey("/Filter").unparse(), "/FlateDecode");
        std::shared_ptr<Buffer> raw = contents.getRawStreamData();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()),
                  "this is not flate data");
    }
}

// A file as qpdf writes it with a fixed /ID, its streams as stored: two
// files of the same objects give the same text.
std::string normalised(const std::string& linuxPath) {
    QPDF q;
    q.processFile(linuxPath.c_str());
    // qpdf carries the first half of an existing /ID over to the new file. Removing it first lets
    // setStaticID fix both halves.
    q.getTrailer().removeKey("/ID");
    QPDFWriter w(q);
    w.setOutputMemory();
    w.setStaticID(true);
    // With no decoding and no compressing the stream bytes pass through as stored, so a difference
    // in how two files compress their streams still shows.
    w.setDecodeLevel(qpdf_dl_none);
    w.setCompressStreams(false);
    w.write();
    std::shared_ptr<Buffer> b = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

// Each preset changes what it optimizes, never the open document: a save
// and a second run afterwards write what they would have written first.
TEST_F(OptimizerTest, ARunLeavesTheOpenDocumentToTheCommandsAfterIt) {
    uint32_t d = openSample();
    // Both reference files are written before any of the presets in the loop has run, so later
    // output is measured against a document those runs have not touched.
    pdDocSave(d, pdftest::saveRequest(kSaveFull | kSaveCopy, windows("saved-first.pdf")));
    runOptimizer(d, recordFor("Archive Copy", d), windows("archive-first.pdf"));
    for (const Preset& p : builtinPresets()) {
        SCOPED_TRACE(p.name);
        runOptimizer(d, recordFor(p.name, d), windows("run.pdf"));
        pdDocSave(d, pdftest::saveRequest(kSaveFull | kSaveCopy, windows("saved.pdf")));
        // The files are compared in normalised form because qpdf gives each written file an /ID of
        // its own, which would differ even for equal objects.
        EXPECT_EQ(normalised(linux("saved.pdf")), normalised(linux("saved-first.pdf")));
        runOptimizer(d, recordFor("Archive Copy", d), windows("archive.pdf"));
        EXPECT_EQ(normalised(linux("archive.pdf")), normalised(linux("archive-first.pdf")));
    }
    EXPECT_EQ(pdDocNumPages(d), 3);
    EXPECT_EQ(pdDocGetFlags(d) & kDocModified, 0);
}

// What the open document holds when the run begins is what is optimized,
// however it was changed since it was read: through Cos calls, or by qpdf
// calls of other services that no flag tells of.
TEST_F(OptimizerTest, ARunOptimizesTheDocumentAsItIsNow) {
    // make alters the open document and seen looks for the result in a written file. The same seen
    // must be true after the change and false before it.
    struct Change {
        const char* what;
        std::function<void(uint32_t pddoc)> make;
        std::function<bool(QPDF& optimized)> seen;
    };
    // The handle refers to the live page object, so what is set through it changes the open
    // document itself.
    auto firstPage = [](uint32_t pddoc) { return pdDocPages(pddoc).at(0); };
    const std::vector<Change> changes = {
        {"a key put into a page through Cos",
         [&](uint32_t pddoc) {
             const uint32_t cd = pdDocGetCosDoc(pddoc);
             cosDictPut(cosWrap(cd, firstPage(pddoc)), "Rotate", cosNewInteger(cd, false, 90));
         },
         [](QPDF& q) { return firstPageOf(q).getKey("/Rotate").isInteger(); }},
        {"a new object the catalogue refers to",
         [](uint32_t pddoc) {
             const uint32_t cd = pdDocGetCosDoc(pddoc);
             CosPair mark = cosNewDict(cd, true);
             cosDictPut(mark, "Kind", cosNewName(cd, false, "Added"));
             cosDictPut(cosDocGetRoot(cd), "Mark", mark);
         },
         [](QPDF& q) { return q.getRoot().getKey("/Mark").getKey("/Kind").isNameAndEquals("/Added"); }},
        {"page contents replaced by qpdf",
         [&](uint32_t pddoc) {
             // The null filter and parameters mark the new data as plain. The old filter would no
             // longer fit it.
             firstPage(pddoc).getKey("/Contents").replaceStreamData(
                 std::string("0 0 m 100 100 l S\n"), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
         },
         [](QPDF& q) {
             std::shared_ptr<Buffer> b = firstPageOf(q).getKey("/Contents").getStreamData();
             return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize())
                        .find("0 0 m 100 100 l S") != std::string::npos;
         }},
        {"a direct value deep in a page changed by qpdf",
         [&](uint32_t pddoc) {
             // Item 2 is the right edge of the page. The array lies directly inside the page, so
             // the page's own keys stay as they were and only a nested value differs.
             firstPage(pddoc).getKey("/MediaBox").setArrayItem(2, QPDFObjectHandle::newInteger(500));
         },
         [](QPDF& q) { return firstPageOf(q).getKey("/MediaBox").getArrayItem(2).getIntValue() == 500; }},
        {"the trailer's document information changed by qpdf",
         [](uint32_t pddoc) {
             QPDF& q = cosDocQpdf(pdDocGetCosDoc(pddoc));
             // The trailer is not a numbered object, so comparing or copying the numbered objects
             // alone would miss this change.
             q.getTrailer().replaceKey("/Info", q.makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Now) >>")));
         },
         [](QPDF& q) { return q.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value() == "Now"; }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        uint32_t d = openSample();
        // This run comes before the change for two reasons: it gives the file in which seen must
        // be false, and anything kept from it would show as stale output in the runs below.
        runOptimizer(d, recordFor("Standard", d), windows("before.pdf"));
        c.make(d);
        for (const Preset& p : builtinPresets()) {
            SCOPED_TRACE(p.name);
            runOptimizer(d, recordFor(p.name, d), windows("out.pdf"));
            EXPECT_EQ(qpdfCheck(linux("out.pdf")), 0);
            QPDF q;
            q.processFile(linux("out.pdf").c_str());
            EXPECT_TRUE(c.seen(q));
        }
        QPDF before;
        // In the unchanged file seen asks null objects for keys, as with /Mark, and qpdf answers
        // with null and a warning.
        before.setSuppressWarnings(true);
        before.processFile(linux("before.pdf").c_str());
        EXPECT_FALSE(c.seen(before));
        // openSample writes in.pdf again for the next change, so the document opened on it is
        // closed here.
        closeAllDocuments();
    }
}

} // namespace
