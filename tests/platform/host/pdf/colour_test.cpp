/*
 * Checks the host's colour profile calls by writing ICC files into a fresh folder, pointing the
 * host at it and reading back lists, descriptions, sizes and data. Control runs from a list code
 * to a list handle, from there to a profile handle, and from that to its strings or bytes; a
 * profile can also be looked up by its description. Handles are released by hand, since the live
 * counts some tests compare would otherwise drift. Settings, the language and pending faults are
 * shared by the calls, so the fixture resets them after each test. The last test also replaces
 * lcms2's allocator to measure how much memory a forged profile makes it ask for.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <lcms2.h>
#include <lcms2_plugin.h>

#include "colour.h"
#include "icc_factory.h"
#include "pdf_test_util.h"

using namespace hostpdf;

namespace {

// One profile as its list shows it. A description the host refuses to give leaves its string
// empty, so a missing name shows up as "" in a comparison instead of stopping the walk.
struct Listed {
    std::string ascii;
    std::u16string unicode;
    uint32_t size = 0;
};

// Reads a whole list through the public calls. Each item is copied out as a profile handle of its
// own, which is released inside the loop, while the list handle is released at the end.
std::vector<Listed> listOf(uint32_t code) {
    std::vector<Listed> out;
    uint32_t list = 0, count = 0;
    EXPECT_EQ(acMakeProfileList(&list, code), 0);
    EXPECT_EQ(acProfileListCount(list, &count), 0);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t p = 0;
        EXPECT_EQ(acProfileListItemCopy(list, i, &p), 0);
        char buf[255];
        char16_t wbuf[255];
        uint32_t len = 0;
        Listed item;
        // The reported length counts the closing zero: "Press CMYK" answers 11, and the string
        // takes 10 characters.
        if (acProfileDescriptionASCII(p, buf, 255, &len) == 0) item.ascii.assign(buf, len - 1);
        if (acProfileDescriptionUnicode(p, wbuf, 255, &len) == 0) item.unicode.assign(wbuf, len - 1);
        EXPECT_EQ(acProfileSize(p, &item.size), 0);
        EXPECT_EQ(acUnReferenceProfile(p), 0);
        out.push_back(item);
    }
    EXPECT_EQ(acUnReferenceProfileList(list), 0);
    return out;
}

std::vector<std::string> asciiNames(uint32_t code) {
    std::vector<std::string> out;
    for (const Listed& l : listOf(code)) out.push_back(l.ascii);
    return out;
}

// The largest block lcms2 was asked for while `g_counting` is set; a
// request over 16 MB is refused, as lcms2 refuses one over 512 MB, so that a
// test of it costs nothing.
bool g_counting = false;
size_t g_largest = 0;
// The size is recorded before it is judged, so a refused request still counts in g_largest. The
// limit is 16,777,216 bytes, and a null answer is what lcms2 expects from an allocator that has
// failed.
void* countingMalloc(cmsContext, cmsUInt32Number size) {
    if (g_counting) g_largest = std::max<size_t>(g_largest, size);
    return size > (16u << 20) ? nullptr : std::malloc(size);
}
void countingFree(cmsContext, void* block) { std::free(block); }
void* countingRealloc(cmsContext, void* block, cmsUInt32Number size) {
    if (g_counting) g_largest = std::max<size_t>(g_largest, size);
    // On a refusal the old block is neither freed nor moved, as with a failing realloc, so lcms2
    // still owns it.
    return size > (16u << 20) ? nullptr : std::realloc(block, size);
}

// The offset of the tag of `signature` in an ICC file, 0 for none.
size_t tagOffset(const std::string& icc, const char* signature) {
    // ICC numbers are big-endian. The cast to unsigned char matters: a plain char of 0x80 or more
    // could be sign-extended and would spoil the bytes already shifted in.
    auto at = [&icc](size_t i) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(icc[i + k]);
        return v;
    };
    // The tag count is at byte 128 and the table follows at 132, with 12 bytes for each tag:
    // signature, offset, size. Tag 2 thus starts at 156 and its offset is read at 160. The file
    // must hold at least the header and the count.
    for (uint32_t i = 0; i < at(128); ++i)
        if (icc.compare(132 + 12 * i, 4, signature) == 0) return at(132 + 12 * i + 4);
    return 0;
}

class ColourTest : public pdftest::PdfTest {
protected:
    // The folder is named to the host in its Windows form, while the tests write to the same place
    // through linux(). Setting it before any file exists is enough, because the tests add their
    // profiles afterwards and still find them listed.
    void SetUp() override {
        PdfTest::SetUp();
        setColourProfileFolders({windows("")});
    }
    void TearDown() override {
        resetColourSettings();
        PdfTest::TearDown();
    }
};

// The files are written in the reverse of the expected order, and one has its extension in
// capitals, so both the sorting and the matching of extensions are exercised. A file with the
// right extension but no profile inside is left out without failing the list.
TEST_F(ColourTest, ListsHoldTheBuiltInsAndTheFolderProfilesByCode) {
    pdftest::writeCmykProfile(linux("press.ICC"), "Press CMYK");
    pdftest::writeCmykProfile(linux("b-proof.icm"), "Proof CMYK");
    pdftest::writeFile(linux("broken.icc"), "not a profile at all");
    pdftest::writeFile(linux("notes.txt"), "ignored");

    EXPECT_EQ(asciiNames(kListRgbStandard), (std::vector<std::string>{"sRGB (built-in)"}));
    EXPECT_EQ(asciiNames(kListGrayStandard), (std::vector<std::string>{"Gray Gamma 2.2 (built-in)"}));
    // Files in case-folded name order.
    EXPECT_EQ(asciiNames(kListCmykOutput), (std::vector<std::string>{"Proof CMYK", "Press CMYK"}));
    EXPECT_TRUE(asciiNames(kListCmykOther).empty());
    std::vector<Listed> cmyk = listOf(kListCmykOutput);
    EXPECT_EQ(cmyk[0].unicode, u"Proof CMYK");
    EXPECT_EQ(cmyk[0].size, pdftest::readFile(linux("b-proof.icm")).size());

    setBuiltinColourProfiles(false);
    EXPECT_TRUE(asciiNames(kListRgbStandard).empty());
}

// The entry differs from the file name in case and ends in CR LF, and it still has to match. The
// profile leaves the list its own contents would put it in, so it is not shown twice.
TEST_F(ColourTest, AListFileMovesAProfileToAnotherList) {
    pdftest::writeCmykProfile(linux("press.icc"), "Press CMYK");
    pdftest::writeFile(linux("profiles.lst"), "Press.icc = cInp\r\n");
    EXPECT_TRUE(asciiNames(kListCmykOutput).empty());
    EXPECT_EQ(asciiNames(kListCmykOther), (std::vector<std::string>{"Press CMYK"}));
}

TEST_F(ColourTest, DescriptionsAreCutToTheBufferAndLocalizedOnlyWhenPresent) {
    pdftest::writeCmykProfile(linux("press.icc"), "Press CMYK", L"Druckfarben \u00e4");
    uint32_t str = 0, p = 0;
    ASSERT_EQ(acMakeString(u"Press CMYK", &str), 0);
    ASSERT_EQ(acProfileFromDescription(str, &p), 0);

    // The buffer is larger than the size passed on, and filled with x, so a write past the limit
    // would show. With a limit of 5, four characters and the zero fit, and the byte at index 5
    // must still be x.
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    uint32_t len = 0;
    ASSERT_EQ(acProfileDescriptionASCII(p, buf, 5, &len), 0);
    EXPECT_EQ(len, 5u);
    EXPECT_STREQ(buf, "Pres");
    EXPECT_EQ(buf[5], 'x');
    char16_t wbuf[4];
    // The limit counts 16-bit units, not bytes: 4 leaves room for three characters and the zero.
    ASSERT_EQ(acProfileDescriptionUnicode(p, wbuf, 4, &len), 0);
    EXPECT_EQ(std::u16string(wbuf), u"Pre");
    EXPECT_EQ(len, 4u);

    char local[64];
    // With no language set, the plain description is the answer. German then finds its own record
    // and gives the umlaut as the single byte E4, not as UTF-8, while French has no record and
    // gets a status instead of falling back to the plain text.
    ASSERT_EQ(acProfileDescriptionLocalized(p, local, 64, &len), 0);
    EXPECT_EQ(std::string(local), "Press CMYK");
    setColourLanguage("DEU");
    ASSERT_EQ(acProfileDescriptionLocalized(p, local, 64, &len), 0);
    EXPECT_EQ(std::string(local), "Druckfarben \xe4");
    setColourLanguage("FRA");
    EXPECT_EQ(acProfileDescriptionLocalized(p, local, 64, &len), kACNoLocalized);

    std::string data(len, '\0');
    uint32_t size = 0;
    ASSERT_EQ(acProfileSize(p, &size), 0);
    // acProfileData is given no buffer length, so the buffer must first be grown to what
    // acProfileSize answers.
    data.resize(size);
    ASSERT_EQ(acProfileData(p, data.data()), 0);
    EXPECT_EQ(data, pdftest::readFile(linux("press.icc")));
    EXPECT_EQ(data.substr(36, 4), "acsp");
    EXPECT_EQ(acUnReferenceProfile(p), 0);
    EXPECT_EQ(acUnReferenceProfile(p), kACBadArgument);  // stale
    EXPECT_EQ(acUnReferenceString(str), 0);
}

// lcms2 itself opens the bytes, which proves that a built-in has usable data behind its name and
// not just an entry in the list.
TEST_F(ColourTest, BuiltInDataIsARealProfile) {
    uint32_t str = 0, p = 0, size = 0;
    ASSERT_EQ(acMakeString(u"sRGB (built-in)", &str), 0);
    ASSERT_EQ(acProfileFromDescription(str, &p), 0);
    ASSERT_EQ(acProfileSize(p, &size), 0);
    std::string data(size, '\0');
    ASSERT_EQ(acProfileData(p, data.data()), 0);
    cmsHPROFILE h = cmsOpenProfileFromMem(data.data(), size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cmsGetColorSpace(h), cmsSigRgbData);
    cmsCloseProfile(h);
    acUnReferenceProfile(p);
    acUnReferenceString(str);
}

TEST_F(ColourTest, BadRequestsAnswerTheirStatus) {
    uint32_t list = 0, p = 0, str = 0;
    size_t liveBefore = acLiveStrings();
    EXPECT_EQ(acMakeProfileList(&list, fourCC('x', 'x', 'x', 'x')), kACNoList);
    EXPECT_EQ(acMakeProfileList(nullptr, kListRgbStandard), kACBadArgument);
    ASSERT_EQ(acMakeProfileList(&list, kListRgbStandard), 0);
    // The RGB list holds just the built-in here, as the folder is empty, so index 1 is the first
    // one out of range.
    EXPECT_EQ(acProfileListItemCopy(list, 1, &p), kACBadIndex);
    acUnReferenceProfileList(list);
    uint32_t count = 0;
    EXPECT_EQ(acProfileListCount(list, &count), kACBadArgument);
    ASSERT_EQ(acMakeString(u"No such profile", &str), 0);
    EXPECT_EQ(acProfileFromDescription(str, &p), kACNoProfile);
    // Only str is alive beyond the starting count, so the failed lookup made no string of its own.
    EXPECT_EQ(acLiveStrings(), liveBefore + 1);
    acUnReferenceString(str);
    // The first character goes into the highest byte: n, o, A and the space are 6E, 6F, 41 and 20.
    EXPECT_EQ(fourCC('n', 'o', 'A', ' '), 0x6E6F4120u);
}

TEST_F(ColourTest, AnInjectedStatusAnswersTheNextCallOnlyAndMakesNothing) {
    uint32_t str = 0;
    ASSERT_EQ(acMakeString(u"sRGB (built-in)", &str), 0);
    const size_t profilesBefore = acLiveProfiles();
    const ACErr status = fourCC('f', 'a', 'i', 'l');

    injectColourFault(ColourFaultOp::ProfileFromDescription, status);
    uint32_t p = 0;
    EXPECT_EQ(acProfileFromDescription(str, &p), status);
    EXPECT_EQ(p, 0u);
    EXPECT_EQ(acLiveProfiles(), profilesBefore) << "a refused lookup makes no profile";
    ASSERT_EQ(acProfileFromDescription(str, &p), 0) << "the fault is used up";
    EXPECT_EQ(acLiveProfiles(), profilesBefore + 1);

    injectColourFault(ColourFaultOp::ProfileSize, status);
    // A start value the call would not produce for this profile shows that a failing call leaves
    // its output alone.
    uint32_t size = 7;
    EXPECT_EQ(acProfileSize(p, &size), status);
    EXPECT_EQ(size, 7u);
    ASSERT_EQ(acProfileSize(p, &size), 0);

    injectColourFault(ColourFaultOp::ProfileData, status);
    std::string data(size, 'x');
    EXPECT_EQ(acProfileData(p, data.data()), status);
    EXPECT_EQ(data, std::string(size, 'x'));
    ASSERT_EQ(acProfileData(p, data.data()), 0);
    EXPECT_EQ(data.substr(36, 4), "acsp");

    // A pending fault does not outlive the settings of a host.
    injectColourFault(ColourFaultOp::ProfileSize, status);
    // The reset drops the fault set just before it, but the profile handle made earlier stays
    // valid and can still be asked for its size.
    resetColourSettings();
    EXPECT_EQ(acProfileSize(p, &size), 0);

    EXPECT_EQ(acUnReferenceProfile(p), 0);
    EXPECT_EQ(acLiveProfiles(), profilesBefore);
    acUnReferenceString(str);
}

TEST_F(ColourTest, ADescriptionClaimingMoreRecordsThanItsTagHoldsIsNone) {
    // The handlers go to lcms2's global context. Registration alone records nothing: g_counting
    // limits the measurement to the calls between the two places where this test switches it.
    static cmsPluginMemHandler counting{{cmsPluginMagicNumber, LCMS_VERSION, cmsPluginMemHandlerSig, nullptr},
                                        countingMalloc, countingFree, countingRealloc, nullptr, nullptr, nullptr};
    ASSERT_TRUE(cmsPlugin(&counting));
    pdftest::writeCmykProfile(linux("press.icc"), "Press CMYK", L"Druckfarben");
    std::string icc = pdftest::readFile(linux("press.icc"));
    const size_t desc = tagOffset(icc, "desc");
    ASSERT_GT(desc, 0u);
    // A mluc tag has its type at 0, four reserved bytes, and its record count at 8, which is the
    // number overwritten next. The new count times 12 is 402,653,196 bytes, far above what
    // countingMalloc grants. The replacement string needs its explicit length, because it contains
    // zero bytes.
    ASSERT_EQ(icc.compare(desc, 4, "mluc"), 0);
    // 2^25 + 1 records of 12 bytes in a file of a few hundred bytes: lcms2
    // would make room for all of them before it reads the first.
    icc.replace(desc + 8, 4, std::string("\x02\x00\x00\x01", 4));
    pdftest::writeFile(linux("press.icc"), icc);

    g_counting = true;
    g_largest = 0;
    uint32_t list = 0, count = 0, p = 0, len = 0;
    ASSERT_EQ(acMakeProfileList(&list, kListCmykOutput), 0);
    ASSERT_EQ(acProfileListCount(list, &count), 0);
    ASSERT_EQ(count, 1u) << "the profile itself is still one of the list";
    ASSERT_EQ(acProfileListItemCopy(list, 0, &p), 0);
    char buf[64];
    char16_t wbuf[64];
    EXPECT_EQ(acProfileDescriptionASCII(p, buf, 64, &len), kACNoASCII);
    EXPECT_EQ(acProfileDescriptionUnicode(p, wbuf, 64, &len), kACNoUnicode);
    setColourLanguage("DEU");
    EXPECT_EQ(acProfileDescriptionLocalized(p, buf, 64, &len), kACNoLocalized);
    uint32_t str = 0, found = 0;
    ASSERT_EQ(acMakeString(u"Press CMYK", &str), 0);
    // The lookup compares descriptions, so a profile whose description cannot be read is not found
    // under its former name, although the list still counts it.
    EXPECT_EQ(acProfileFromDescription(str, &found), kACNoProfile);
    g_counting = false;
    // Refused requests are in g_largest too, so this bound of 1,048,576 bytes would catch an
    // attempt that failed as well as one that succeeded.
    EXPECT_LT(g_largest, 1u << 20) << "lcms2 was asked for " << g_largest << " bytes";

    acUnReferenceString(str);
    acUnReferenceProfile(p);
    acUnReferenceProfileList(list);
}

} // namespace
