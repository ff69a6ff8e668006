/*
 * Exercises the host's layer of Cos objects over qpdf: reading and changing dictionaries, arrays
 * and streams, the errors for wrong types, and the writing of a document from its root. Objects
 * are passed around as pairs of a document and an id, which are looked up again at each use, so a
 * pair can outlive its document and then reads as null. The fixture opens a generated two-page PDF
 * and derives the Cos document and root from it, while the FDF test builds a document from
 * nothing. Changes made through one pair are visible through the others that name the same object,
 * and several tests depend on that.
 */
#include <locale>

#include <qpdf/QPDFWriter.hh>

#include "cos.h"
#include "pdf_test_util.h"

using namespace hostpdf;
using pdftest::raisedCode;

namespace {

// Opens a new two-page file for each test, so changes to the root do not carry over. The
// transparency group and the ICC colour space are there for the stream test, which reaches the
// profile stream through the first page's /Group and /CS.
class CosTest : public pdftest::PdfTest {
protected:
    void SetUp() override {
        PdfTest::SetUp();
        pdftest::PdfSpec spec;
        spec.pages = 2;
        spec.transparencyGroup = true;
        spec.iccColourSpace = true;
        pdftest::writePdf(linux("in.pdf"), spec);
        // The Cos document belongs to pd and ends with it. It is not closed on its own, and the
        // attempt in ObjectsOfAnotherDocumentAreRefused raises hostErrBadParm.
        pd = pdDocOpen(windows("in.pdf"), false);
        cd = pdDocGetCosDoc(pd);
        root = cosDocGetRoot(cd);
    }
    CosPair firstPage() {
        CosPair pagesNode = cosDictGet(root, "Pages");
        return cosArrayGet(cosDictGet(pagesNode, "Kids"), 0);
    }
    uint32_t pd = 0, cd = 0;
    CosPair root;
};

// Missing entries are answers, not errors: of two kids, index 2 is the first past the end, and it
// and -1 both give null. Only a container of the wrong type raises, as the table of wrong types
// below shows.
TEST_F(CosTest, MissingKeysAndIndexesAnswerTheNullObject) {
    CosPair missing = cosDictGet(root, "NoSuchKey");
    EXPECT_TRUE(missing.isNull());
    EXPECT_EQ(cosType(missing), kCosNull);
    CosPair kids = cosDictGet(cosDictGet(root, "Pages"), "Kids");
    EXPECT_EQ(cosArrayLength(kids), 2);
    EXPECT_TRUE(cosArrayGet(kids, 2).isNull());
    EXPECT_TRUE(cosArrayGet(kids, -1).isNull());
    EXPECT_EQ(cosType(cosArrayGet(kids, 0)), kCosDict);
}

// Each firstPage call walks the tree from the root again, so equal ids mean that an indirect
// object is given the same id on each visit. Callers can therefore compare pairs or use them as
// keys.
TEST_F(CosTest, TheSameIndirectObjectIsTheSamePair) {
    CosPair a = firstPage();
    CosPair b = firstPage();
    EXPECT_EQ(a.doc, b.doc);
    EXPECT_EQ(a.id, b.id);
    EXPECT_TRUE(cosEqual(a, b));
    EXPECT_TRUE(cosIsIndirect(a));
    EXPECT_EQ(cosGetDoc(a), cd);
    EXPECT_EQ(cosHash(a), cosHash(b));
}

TEST_F(CosTest, DictionaryOperationsWorkOnAStreamsDictionary) {
    CosPair cs = cosDictGet(cosDictGet(firstPage(), "Group"), "CS");
    ASSERT_EQ(cosType(cs), kCosArray);
    // The colour space is an array of a name and a profile stream, so the stream is at index 1.
    // The dictionary calls take the stream itself, and what they put is also seen through
    // cosStreamDict, since both reach one dictionary.
    CosPair icc = cosArrayGet(cs, 1);
    ASSERT_EQ(cosType(icc), kCosStream);
    EXPECT_EQ(cosIntegerValue(cosDictGet(icc, "N")), 3);
    cosDictPut(icc, "Alternate", cosNewName(cd, false, "DeviceRGB"));
    EXPECT_TRUE(cosDictKnown(icc, "Alternate"));
    EXPECT_EQ(cosNameValue(cosDictGet(cosStreamDict(icc), "Alternate")), "DeviceRGB");
    cosDictRemove(icc, "Alternate");
    EXPECT_FALSE(cosDictKnown(icc, "Alternate"));
}

TEST_F(CosTest, ValueGettersOnTheWrongTypeRaise) {
    // These two pairs are captured by reference in the table and used only when the loop runs the
    // calls, so they must stay in scope until then.
    CosPair name = cosNewName(cd, false, "X");
    CosPair integer = cosNewInteger(cd, false, 5);
    struct Case {
        const char* what;
        std::function<void()> call;
        int32_t code;
    } cases[] = {
        {"integer of a name", [&] { cosIntegerValue(name); }, hostErrExpectedNumber},
        {"float of a name", [&] { cosFloatValue(name); }, hostErrExpectedNumber},
        {"name of an integer", [&] { cosNameValue(integer); }, hostErrExpectedName},
        {"string of a name", [&] { cosStringValue(name); }, hostErrExpectedString},
        {"array length of a name", [&] { cosArrayLength(name); }, hostErrExpectedArray},
        {"dict get on an integer", [&] { cosDictGet(integer, "K"); }, hostErrExpectedDict},
        {"stream dict of a dict", [&] { cosStreamDict(root); }, hostErrExpectedStream},
        {"boolean of an integer", [&] { cosBooleanValue(integer); }, hostErrExpectedBoolean},
        {"dict get on the null object", [&] { cosDictGet(CosPair{}, "K"); }, hostErrExpectedDict},
        {"direct stream", [&] { cosNewStream(cd, false, "x", false, {}, {}); }, hostErrDirectStream},
        {"remove past the end", [&] { cosArrayRemoveNth(cosNewArray(cd, false), 0); }, hostErrBadIndex},
    };
    // Each call has to raise its own code. Because these are expectations, one wrong row does not
    // hide the rows after it, and the text names the row.
    for (const Case& c : cases) EXPECT_EQ(raisedCode(c.call), c.code) << c.what;
}

TEST_F(CosTest, IntegerValuesOfRealsTruncateAndMustFit) {
    // Truncation goes toward zero: -2.75 gives -2, where rounding down would give -3. 5e9 is above
    // the 32-bit maximum of 2,147,483,647 and raises instead of wrapping around.
    EXPECT_EQ(cosIntegerValue(cosNewReal(cd, false, 2.75)), 2);
    EXPECT_EQ(cosIntegerValue(cosNewReal(cd, false, -2.75)), -2);
    EXPECT_FLOAT_EQ(static_cast<float>(cosFloatValue(cosNewInteger(cd, false, 7))), 7.0f);
    EXPECT_EQ(raisedCode([&] { cosIntegerValue(cosNewReal(cd, false, 5e9)); }), hostErrIntegerRange);
}

TEST_F(CosTest, RealsAreWrittenWithoutTheLocale) {
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The new locale owns the facet and deletes it, so there is no delete here. The global locale
    // belongs to the whole process and is put back at the end, as later tests would otherwise
    // format with commas.
    std::locale old = std::locale::global(std::locale(std::locale::classic(), new Comma));
    EXPECT_EQ(cosRealText(0.5), "0.5");
    // Reals keep six significant digits, drop trailing zeros and use no exponent, which PDF does
    // not allow: 1234.5678 becomes 1234.57, and 1e-9 is written out in full. A value as small as
    // 1e-20 becomes plain 0.
    EXPECT_EQ(cosRealText(1.0 / 3.0), "0.333333");
    EXPECT_EQ(cosRealText(1234.5678), "1234.57");
    EXPECT_EQ(cosRealText(-0.000001), "-0.000001");
    EXPECT_EQ(cosRealText(2.0), "2");
    EXPECT_EQ(cosRealText(1e-9), "0.000000001");
    EXPECT_EQ(cosRealText(1e-20), "0");
    // As a double, 2.2f is about 2.20000005. Six significant digits remove that tail, so the file
    // says 2.2.
    CosPair gamma = cosNewReal(cd, false, 2.2f);
    cosDictPut(root, "Gamma", gamma);
    EXPECT_EQ(cosUnwrap(cosDictGet(root, "Gamma")).unparse(), "2.2");
    std::locale::global(old);
}

TEST_F(CosTest, ANullValueLeavesNoOlderValueBehind) {
    CosPair arr = cosNewArray(cd, false);
    cosArrayPut(arr, 0, cosNewInteger(cd, false, 1));
    cosDictPut(root, "Range", arr);
    ASSERT_TRUE(cosDictKnown(root, "Range"));
    // In PDF a null entry means the same as a missing one, so putting null removes the key. The
    // array itself lives on, and arr is used again below.
    cosDictPut(root, "Range", CosPair{});
    EXPECT_FALSE(cosDictKnown(root, "Range"));
    EXPECT_TRUE(cosDictGet(root, "Range").isNull());
    // Arrays keep their nulls, also when a put extends them.
    cosArrayPut(arr, 3, cosNewInteger(cd, false, 4));
    // The array had one element, and the put at index 3 filled 1 and 2 with nulls, which gives a
    // length of 4.
    EXPECT_EQ(cosArrayLength(arr), 4);
    EXPECT_EQ(cosType(cosArrayGet(arr, 1)), kCosNull);
}

TEST_F(CosTest, StreamsTakeTheirDataAndCompressWhenAsked) {
    CosPair attrs = cosNewDict(cd, false);
    // The filter named in the attributes says how the data is to be encoded when the call asks for
    // it, as it does for s. 4000 equal letters shrink well, so the stored length must be below
    // 4000.
    cosDictPut(attrs, "Filter", cosNewName(cd, false, "FlateDecode"));
    std::string data(4000, 'a');
    CosPair s = cosNewStream(cd, true, data, true, attrs, {});
    data.assign(10, 'b');  // the stream holds its own copy
    EXPECT_EQ(cosStreamData(s, true).value(), std::string(4000, 'a'));
    EXPECT_LT(cosStreamLength(s), 4000);
    // The attributes are the stream's live dictionary.
    cosDictPut(attrs, "N", cosNewInteger(cd, false, 4));
    EXPECT_EQ(cosIntegerValue(cosDictGet(s, "N")), 4);

    // Here the data is taken as already encoded and stored as it is. It is not valid Flate, so
    // asking for decoded data gives no value, while the stored bytes can still be read.
    CosPair raw = cosNewStream(cd, true, "not flate at all", false, attrs, {});
    EXPECT_FALSE(cosStreamData(raw, true).has_value());
    EXPECT_EQ(cosStreamData(raw, false).value(), "not flate at all");
}

TEST_F(CosTest, ObjectsOfAnotherDocumentAreRefused) {
    uint32_t other = cosDocCreate();
    CosPair foreign = cosNewInteger(other, false, 1);
    EXPECT_EQ(raisedCode([&] { cosDictPut(root, "X", foreign); }), hostErrOtherDocument);
    EXPECT_EQ(raisedCode([&] { cosArrayInsert(cosNewArray(cd, false), 0, foreign); }), hostErrOtherDocument);
    // After the close, foreign reads as null but keeps its document number. Asking for its type is
    // allowed, while asking for its value raises hostErrBadHandle.
    cosDocClose(other);
    EXPECT_EQ(cosType(foreign), kCosNull);
    EXPECT_EQ(cosGetDoc(foreign), other);  // still tells where it came from
    EXPECT_NE(cosGetDoc(foreign), cd);
    EXPECT_FALSE(cosEqual(foreign, CosPair{foreign.doc, foreign.id + 1}));
    EXPECT_EQ(raisedCode([&] { cosIntegerValue(foreign); }), hostErrBadHandle);
    EXPECT_EQ(raisedCode([&] { cosDocClose(cd); }), hostErrBadParm);
}

TEST_F(CosTest, WritesMarkTheDocumentModified) {
    EXPECT_EQ(pdDocGetFlags(pd) & kDocModified, 0);
    // Reading must not count as a change, so the flag is checked again after a lookup and before
    // the put.
    cosDictGet(root, "Pages");
    EXPECT_EQ(pdDocGetFlags(pd) & kDocModified, 0);
    // The explicit length of 3 keeps the zero byte in the string; a plain literal would end at
    // "e".
    cosDictPut(root, "Lang", cosNewString(cd, false, std::string("e\0n", 3)));
    EXPECT_NE(pdDocGetFlags(pd) & kDocModified, 0);
    EXPECT_EQ(cosStringValue(cosDictGet(root, "Lang")), std::string("e\0n", 3));
}

TEST_F(CosTest, EnumerationVisitsEveryKeyAndStops) {
    std::vector<std::string> keys;
    EXPECT_TRUE(cosDictEnum(root, [&](const std::string& k, CosPair) {
        keys.push_back(k);
        return true;
    }));
    // Keys come in sorted order and without their slash.
    EXPECT_EQ(keys, (std::vector<std::string>{"Pages", "Type"}));
    int calls = 0;
    // The first call makes calls 1, and 1 > 5 is false, so the walk stops at once and reports the
    // early end with false.
    EXPECT_FALSE(cosDictEnum(root, [&](const std::string&, CosPair) { return ++calls > 5; }));
    EXPECT_EQ(calls, 1);
}

TEST_F(CosTest, ClosedDocumentsLeaveStaleHandles) {
    CosPair page = firstPage();
    pdDocRelease(pd);
    EXPECT_FALSE(pdDocValid(pd));
    EXPECT_EQ(cosType(page), kCosNull);
    EXPECT_EQ(raisedCode([&] { pdDocGetFlags(pd); }), hostErrBadHandle);
    pdDocRelease(pd);  // a second release is harmless
    uint32_t again = pdDocOpen(windows("in.pdf"), false);
    EXPECT_NE(again, pd);  // the slot's generation moved on
    EXPECT_FALSE(pdDocValid(pd));
}

} // namespace

namespace {

TEST(CosWriteTest, AnFdfDocumentIsWrittenFromItsRoot) {
    uint32_t cd = cosDocCreate();
    CosPair annot = cosNewDict(cd, true);
    cosDictPut(annot, "Subtype", cosNewName(cd, false, "Text"));
    cosDictPut(annot, "Contents", cosNewString(cd, false, "Check (total)"));
    // The array is put in while empty and filled through the pair read back from the dictionary.
    // This works only because the dictionary holds the array itself and not a copy; /Data is
    // likewise added to fdf after fdf has gone into the root.
    cosDictPut(annot, "Rect", cosNewArray(cd, false));
    cosArrayPut(cosDictGet(annot, "Rect"), 0, cosNewReal(cd, false, 100.5));
    CosPair annots = cosNewArray(cd, false);
    cosArrayPut(annots, 0, annot);
    CosPair fdf = cosNewDict(cd, false);
    cosDictPut(fdf, "F", cosNewString(cd, false, "report.pdf"));
    cosDictPut(fdf, "Annots", annots);
    CosPair root = cosNewDict(cd, true);
    cosDictPut(root, "FDF", fdf);
    CosPair data = cosNewStream(cd, true, "payload", false, {}, {});
    cosDictPut(fdf, "Data", data);
    cosDocSetRoot(cd, root);

    std::string bytes = cosDocSerialize(cd, "%FDF-1.2");
    EXPECT_EQ(bytes.substr(0, 9), "%FDF-1.2\n");
    // Numbers are given as the writer meets objects from the root, with keys in sorted order: the
    // root is 1, the annotation under /Annots 2, and the stream under /Data 3. Direct objects are
    // written in place.
    EXPECT_NE(bytes.find("1 0 obj\n<< /FDF << /Annots [ 2 0 R ] /Data 3 0 R /F (report.pdf) >> >>\nendobj"),
              std::string::npos)
        << bytes;
    EXPECT_NE(bytes.find("/Contents (Check \\(total\\))"), std::string::npos);
    EXPECT_EQ(bytes.find("/Catalog"), std::string::npos);  // the empty catalogue is not reachable
    EXPECT_EQ(bytes.substr(bytes.size() - 6), "%%EOF\n");

    // The same objects read back by qpdf (which wants a PDF header).
    std::string asPdf = cosDocSerialize(cd, "%PDF-1.4");
    QPDF q;
    // qpdf reads from this buffer without copying it and resolves objects later, so asPdf has to
    // outlive q.
    q.processMemoryFile("fdf", asPdf.data(), asPdf.size());
    EXPECT_FALSE(q.anyWarnings());
    QPDFObjectHandle back = q.getTrailer().getKey("/Root").getKey("/FDF");
    EXPECT_EQ(back.getKey("/F").getStringValue(), "report.pdf");
    EXPECT_EQ(back.getKey("/Annots").getArrayItem(0).getKey("/Rect").unparse(), "[ 100.5 ]");
    EXPECT_EQ(back.getKey("/Data").getRawStreamData()->getSize(), 7u);
    cosDocClose(cd);
}

} // namespace
