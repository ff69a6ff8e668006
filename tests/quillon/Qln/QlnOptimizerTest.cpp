/*
 * Runs the optimizer and blend colour space commands against an embedded host and checks what they
 * list, write and report. The fixtures start a new host for each test, write small PDFs into a
 * fresh directory, open them through the host, and hand the documents to a command object that
 * looks up a parameter by name and executes by index. Results are read back from disk, so the
 * checks rest on the saved file and not on the host's view of it. The failure tests also compare
 * the host's live string and profile counts before and after, to show that an interrupted run
 * gives back its references.
 */
#include "Qln/QlnOptimizer.h"
#include "Qln/QlnBlendColorSpace.h"

#include "PDFEngine/PDFEngineHostAccess.h"

#include "colour.h"
#include "documents.h"
#include "groups_pdf.h"
#include "icc_factory.h"
#include "host.h"
#include "optimizer.h"
#include "paths.h"
#include "pdf_factory.h"
#include "sandbox.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>
#include <qpdf/QPDF.hh>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include "host_imports.h"

namespace {

// Owns one host and one directory per test. Blend builds on it, so a change to the start or
// shutdown order here reaches the blend tests too.
class Optimizer : public ::testing::Test {
protected:
    void SetUp() override {
        h = std::make_unique<host::Host>(host::Settings{});
        ASSERT_TRUE(testsupport::startTestExtension(*h, "Quillon", testsupport::kImportsAll));
        // The host is new for each test while the process may be the same, so values cached from
        // an earlier host have to go before the test reads any.
        PDFEngine::Detail::resetCachedHostValues();
        dir = testsupport::freshDir("opt");
    }
    void TearDown() override {
        // Documents belong to the running host, so they are closed before it is destroyed.
        hostpdf::closeAllDocuments();
        h.reset();
    }
    // Writes a two-page file first and then opens it by its Windows path, because the host takes
    // Windows paths while the file helpers take Linux ones.
    AVDoc open(const std::string& name) {
        pdftest::writePdf(dir + "/" + name, pdftest::pages(2));
        return hostpdf::avDocOpenFromFile(hostpdf::toWindowsPath(dir + "/" + name));
    }
    // Gives the wide Windows form of the same location that the tests later inspect as dir + "/" +
    // name.
    std::wstring target(const std::string& name) const {
        return Encoding::convert<std::wstring>(hostpdf::toWindowsPath(dir + "/" + name));
    }
    std::unique_ptr<host::Host> h;
    std::string dir;
};

TEST_F(Optimizer, PresetListIsTheHostsInItsOrder) {
    Qln::CCommandParamList list(Qln::cmdOptimize);
    std::vector<std::string> expected;
    for (const auto& p : hostpdf::optimizerPresets())
        expected.push_back(p.name);
    EXPECT_EQ(list.getNames(), expected);
    EXPECT_EQ(Qln::getOptimizerSettingList(), expected);
    // At least two presets are needed, because the next check reads expected[1].
    ASSERT_GT(list.getCount(), 1);
    EXPECT_EQ(list.find(expected[1]), 1);
    // Matching is by exact case: the lower-case spelling is not found and gives -1, not an
    // exception.
    EXPECT_EQ(list.find("standard"), -1);
    // With n entries the valid indexes are 0 to n - 1; n and -1, the nearest values outside, both
    // give an empty name.
    EXPECT_EQ(list.getName(list.getCount()), "");
    EXPECT_EQ(list.getName(-1), "");
    // A command number with no list behind it gives an empty list.
    EXPECT_TRUE(Qln::CCommandParamList(7).getNames().empty());
}

TEST_F(Optimizer, ColourSpacesAreTheDeviceSpacesThenTheProfiles) {
    Qln::CCommandParamList list(Qln::cmdBlendColorSpace);
    const auto names = list.getNames();
    // Must stop the test when it fails, since names.begin() + 3 below would otherwise run past the
    // end.
    ASSERT_GT(names.size(), 3u) << "the host knows built-in profiles";
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"DeviceCMYK", "DeviceRGB", "DeviceGray"}));
    EXPECT_EQ(list.getCount(), int32_t(names.size()));
    EXPECT_EQ(list.find("devicergb"), -1);
    EXPECT_EQ(list.find("DeviceGray"), 2);
    for (int32_t i = 0; i < list.getCount(); ++i) {
        EXPECT_FALSE(list.getName(i).empty());
        // Narrowing the Unicode name must give the plain name at the same index, so the two forms
        // can be used side by side.
        EXPECT_EQ(Encoding::convert<std::string>(PDFEngine::fromUTF16(list.getUnicodeName(i))), list.getName(i));
        // Two profiles may carry one description. If indexes 3 and 5 have equal names, find
        // answers 3 for both, which is why the check does not ask for equality.
        EXPECT_EQ(list.find(list.getName(i)) <= i, true) << "find answers the first of equal names";
    }
    EXPECT_EQ(Qln::getColorSpaceList(), names);
}

// The fields are filled from the least to the most preferred and none is cleared, so each step
// shows that the new field wins over those already set.
TEST_F(Optimizer, DescriptionsFallBackFromUnicodeToLocalizedToASCII) {
    Qln::CProfileDescriptions d;
    d.ascii = "sRGB ascii";
    EXPECT_EQ(Qln::chooseDescription(d), u"sRGB ascii");
    d.localized = "sRGB lokal";
    EXPECT_EQ(Qln::chooseDescription(d), u"sRGB lokal");
    d.unicode = u"sRGB \u00fc";
    EXPECT_EQ(Qln::chooseDescription(d), u"sRGB \u00fc");
}

TEST_F(Optimizer, AnIndexOutsideTheListLeavesTheRecordAlone) {
    const AVDoc doc = open("a.pdf");
    Qln::CCommandParamList list(Qln::cmdOptimize);
    // The two indexes just outside the list, one at each end.
    for (int32_t index : {-1, list.getCount()}) {
        unsigned char record[Qln::c_OptimizerRecordSize] = {};
        // One non-zero byte among zeros lets the comparison tell an untouched record from one that
        // was cleared; the whole record is compared, so a write at any offset shows.
        record[0] = 164;
        list.getPresetParams(index, doc, record);
        unsigned char expected[Qln::c_OptimizerRecordSize] = {};
        expected[0] = 164;
        EXPECT_EQ(std::memcmp(record, expected, sizeof record), 0) << index;
    }
}

TEST_F(Optimizer, WritesTheOptimizedDocumentAndReportsHostErrors) {
    const AVDoc doc = open("in.pdf");
    {
        // This optimizer has its own scope, so the errors it collects stay apart from the fresh
        // one below, which must start with an empty last error.
        Qln::COptimizer optimizer(Qln::cmdOptimize);
        // No preset behind the index: the host refuses the record.
        EXPECT_FALSE(optimizer.execute(Qln::cmdOptimize, doc, target("none.pdf"), optimizer.getCount(), false));
        EXPECT_FALSE(optimizer.getLastError().empty());
        EXPECT_FALSE(pdftest::fileExists(dir + "/none.pdf"));
        // A command number that execute does not handle gives false as well, even with an index at
        // the start of the list.
        EXPECT_FALSE(optimizer.execute(Qln::cmdBlendColorSpace + 5, doc, target("x.pdf"), 0, false));
    }
    Qln::COptimizer optimizer(Qln::cmdOptimize);
    EXPECT_EQ(optimizer.getLastError(), "");
    const int32_t index = optimizer.findParam("Fast Web View");
    ASSERT_GE(index, 0);
    EXPECT_TRUE(optimizer.execute(Qln::cmdOptimize, doc, target("out.pdf"), index, false)) << optimizer.getLastError();
    EXPECT_EQ(optimizer.getLastError(), "");
    // A separate PDF library reads the output; linearization is the visible effect of this preset,
    // so it proves the chosen parameters reached the host.
    QPDF out;
    out.processFile((dir + "/out.pdf").c_str());
    EXPECT_TRUE(out.isLinearized());
}

// Needs no host, as it only converts arrays. The second value goes from 3 to 2, while 0 stays 0
// and does not become -1; the fifth value, 7, passes through unchanged.
TEST(ProgressRecord, TheCountIsLoweredOnlyWhenPositive) {
    const ASInt32 positive[5] = {20, 3, 5, 1, 0};
    const ASInt32 zero[5] = {20, 0, 5, 1, 7};
    EXPECT_EQ(Qln::Detail::adaptProgressValues(positive).values[1], 2);
    EXPECT_EQ(Qln::Detail::adaptProgressValues(zero).values[1], 0);
    EXPECT_EQ(Qln::Detail::adaptProgressValues(zero).values[4], 7);
}

// The bytes the host gives for a profile description.
std::string hostProfileBytes(const std::u16string& description) {
    std::string bytes;
    ACString string = 0;
    ACProfile profile = 0;
    ASUns32 size = 0;
    // EXPECT is used throughout because ASSERT returns without a value and cannot stand in a
    // function that returns a string.
    EXPECT_EQ(ACMakeString(description.c_str(), &string), 0u);
    EXPECT_EQ(ACProfileFromDescription(string, &profile), 0u);
    EXPECT_EQ(ACProfileSize(profile, &size), 0u);
    // The buffer must have its full size before the host copies the data into it.
    bytes.resize(size);
    EXPECT_EQ(ACProfileData(profile, bytes.data()), 0u);
    // Both references are given back here, so calling this helper does not shift the live counts
    // that the tests compare.
    ACUnReferenceProfile(profile);
    ACUnReferenceString(string);
    return bytes;
}

TEST_F(Optimizer, AProfilesBytesComeFromTheHostAndNothingStaysReferenced) {
    const Encoding::utf8string builtin = Encoding::convert<Encoding::utf8string>(std::wstring(L"sRGB (built-in)"));
    const std::string expected = hostProfileBytes(u"sRGB (built-in)");
    ASSERT_FALSE(expected.empty());
    // The counts are taken after the expected bytes were fetched, so they describe the state just
    // before the tested function runs.
    const size_t strings = hostpdf::acLiveStrings();
    const size_t profiles = hostpdf::acLiveProfiles();
    const std::vector<char> bytes = Qln::getICCStmBufferFromACProfile(builtin);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

    // A refused step leaves what was read so far, and releases what it took.
    const ACErr status = HOST_FOURCC('f', 'a', 'i', 'l');
    // Expected bytes depend on how far the read got. A failure up to the size step leaves an empty
    // buffer; at the data step the buffer already has its size, so the result has the full length
    // and holds only zero bytes.
    const struct {
        const char* step;
        std::optional<hostpdf::ColourFaultOp> fault;
        Encoding::utf8string description;
        std::string bytes;
    } cases[] = {
        {"unknown description", std::nullopt, Encoding::convert<Encoding::utf8string>(std::wstring(L"No such")), ""},
        {"lookup", hostpdf::ColourFaultOp::ProfileFromDescription, builtin, ""},
        {"size", hostpdf::ColourFaultOp::ProfileSize, builtin, ""},
        {"data", hostpdf::ColourFaultOp::ProfileData, builtin, std::string(expected.size(), '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        // The unknown description needs no injected fault, because the host's own lookup refuses
        // it.
        if (c.fault)
            hostpdf::injectColourFault(*c.fault, status);
        const std::vector<char> got = Qln::getICCStmBufferFromACProfile(c.description);
        EXPECT_EQ(std::string(got.begin(), got.end()), c.bytes);
        EXPECT_EQ(hostpdf::acLiveStrings(), strings);
        EXPECT_EQ(hostpdf::acLiveProfiles(), profiles);
    }
}

class Blend : public Optimizer {
protected:
    // A document with the groups of the fixture, open in the host.
    AVDoc openGroups(const std::string& name, const qlntest::CGroupsSpec& spec = {3}) {
        qlntest::writeGroupsPdf(dir + "/" + name, spec);
        return hostpdf::avDocOpenFromFile(hostpdf::toWindowsPath(dir + "/" + name));
    }
    // Fetches the host's text for an error code, so tests compare with what the host says and not
    // with a fixed wording.
    static std::string hostText(ASErrorCode code) {
        char text[500] = {};
        ASGetErrorString(code, text, sizeof text);
        return text;
    }
};

TEST_F(Blend, EveryPageGroupGetsTheOneSpaceWrittenOnce) {
    const std::string colourFolder = winsi::toLinuxPath(L"C:\\Host\\Color").value_or("");
    std::filesystem::create_directories(colourFolder);
    // The profile must be in the host's colour folder before the optimizer looks up its name
    // below.
    pdftest::writeCmykProfile(colourFolder + "/press.icc", "Press CMYK");
    const struct {
        const char* space;
        const char* csName;  // a device space: its name in every group
        int n;               // a profile: /N of the one shared ICC-based array
        const char* alternate;
    } cases[] = {
        {"DeviceCMYK", "/DeviceCMYK", 0, ""},
        {"DeviceGray", "/DeviceGray", 0, ""},
        {"sRGB (built-in)", "", 3, "/DeviceRGB"},
        {"Press CMYK", "", 4, "/DeviceCMYK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.space);
        // A zero n marks a device space, which is written as a plain name; any other n marks a
        // profile, which needs objects of its own.
        const bool icc = c.n != 0;
        const std::string name = std::string(c.space) + ".pdf";
        const AVDoc doc = openGroups(name);
        // Baseline for the object count below: from 20 objects, a device space leads to 21 and a
        // profile to 23.
        const int before = qlntest::readGroups(dir + "/" + name).objects;
        Qln::COptimizer optimizer(Qln::cmdBlendColorSpace);
        const int32_t index = optimizer.findParam(c.space);
        ASSERT_GE(index, 0);
        ASSERT_TRUE(optimizer.execute(Qln::cmdBlendColorSpace, doc, target("out " + name), index, false))
            << optimizer.getLastError();
        EXPECT_EQ(optimizer.getLastError(), "");

        const std::string out = dir + "/out " + name;
        const qlntest::CGroupsReport r = qlntest::readGroups(out);
        ASSERT_EQ(r.pages.size(), 3u);
        // Page 1 had no group: a new indirect, isolated transparency group.
        EXPECT_TRUE(r.pages[0].present);
        EXPECT_TRUE(r.pages[0].indirect);
        EXPECT_EQ(r.pages[0].s, "/Transparency");
        EXPECT_TRUE(r.pages[0].isolated);
        // Pages 2 and 3 keep their own groups: /CS replaced or added.
        EXPECT_FALSE(r.pages[1].indirect);
        EXPECT_FALSE(r.pages[1].isolated);
        EXPECT_TRUE(r.pages[2].present);
        for (const qlntest::CPageGroup& g : r.pages) {
            EXPECT_EQ(g.csName, c.csName);
            // For a device space the number is 0 in each group, as a name is not an object of its
            // own; for a profile all groups must carry the same non-zero number.
            EXPECT_EQ(g.csObject, r.pages[0].csObject) << "every group shares one object";
            EXPECT_EQ(g.csObject != 0, icc);
        }
        EXPECT_EQ(r.iccBasedArrays, icc ? 1 : 0);
        // The new group, and for a profile its array and profile stream.
        EXPECT_EQ(r.objects, before + (icc ? 3 : 1));
        if (icc) {
            EXPECT_EQ(r.iccBytes, hostProfileBytes(PDFEngine::toUTF16(Encoding::convert<std::wstring>(
                                      std::string(c.space)))));
            EXPECT_EQ(r.iccN, c.n);
            EXPECT_EQ(r.iccAlternate, c.alternate);
        }
        EXPECT_EQ(qlntest::qpdfCheck(out), 0);
        // Each exception frame opened for host calls must be closed again, on success as well as
        // on failure.
        EXPECT_EQ(h->exceptionFrameDepth(), 0);
    }
}

TEST_F(Blend, FailuresAreReportedAndReleaseWhatTheyTook) {
    const size_t strings = hostpdf::acLiveStrings();
    const size_t profiles = hostpdf::acLiveProfiles();
    {
        SCOPED_TRACE("a document without pages is still saved");
        const AVDoc doc = openGroups("empty.pdf", {0});
        Qln::COptimizer optimizer(Qln::cmdBlendColorSpace);
        EXPECT_TRUE(optimizer.execute(Qln::cmdBlendColorSpace, doc, target("empty out.pdf"),
                                      optimizer.findParam("sRGB (built-in)"), false));
        EXPECT_EQ(optimizer.getLastError(), "");
        EXPECT_EQ(qlntest::readGroups(dir + "/empty out.pdf").pages.size(), 0u);
        // The profile array is created when the first page needs it, so a run over no pages adds
        // none.
        EXPECT_EQ(qlntest::readGroups(dir + "/empty out.pdf").iccBasedArrays, 0) << "no page asked for a space";
    }
    {
        SCOPED_TRACE("a save that raises");
        const AVDoc doc = openGroups("save.pdf");
        // The fault hits the save, after the groups were changed in memory, and execute turns the
        // raised host error into a false result with the host's text.
        hostpdf::injectFault(hostpdf::FaultOp::Save, hostErrDiskFull);
        Qln::COptimizer optimizer(Qln::cmdBlendColorSpace);
        EXPECT_FALSE(optimizer.execute(Qln::cmdBlendColorSpace, doc, target("save out.pdf"),
                                       optimizer.findParam("DeviceRGB"), false));
        EXPECT_EQ(optimizer.getLastError(), hostText(hostErrDiskFull));
        EXPECT_FALSE(pdftest::fileExists(dir + "/save out.pdf"));
    }
    {
        SCOPED_TRACE("a profile whose data the host cannot give");
        const AVDoc doc = openGroups("profile.pdf");
        hostpdf::injectColourFault(hostpdf::ColourFaultOp::ProfileData, HOST_FOURCC('g', 'o', 'n', 'e'));
        Qln::COptimizer optimizer(Qln::cmdBlendColorSpace);
        const int32_t index = optimizer.findParam("sRGB (built-in)");
        // Unlike the failed save, this failure leaves execute as a C++ exception, so callers must
        // be ready for both a false result and a throw.
        EXPECT_THROW(optimizer.execute(Qln::cmdBlendColorSpace, doc, target("profile out.pdf"), index, false),
                     Error::CException);
        EXPECT_FALSE(pdftest::fileExists(dir + "/profile out.pdf"));
    }
    // Checked once after all three blocks, so a reference kept by any of them shows here.
    EXPECT_EQ(hostpdf::acLiveStrings(), strings);
    EXPECT_EQ(hostpdf::acLiveProfiles(), profiles);
    EXPECT_EQ(h->exceptionFrameDepth(), 0);
}

TEST_F(Blend, AProfileTheCodePageCannotNameIsStillApplied) {
    const std::string colourFolder = winsi::toLinuxPath(L"C:\\Host\\Color").value_or("");
    std::filesystem::create_directories(colourFolder);
    qlntest::writeRgbProfile(colourFolder + "/screen.icc", L"\u042d\u043a\u0440\u0430\u043d RGB");
    const AVDoc doc = openGroups("screen.pdf", {2});
    Qln::COptimizer optimizer(Qln::cmdBlendColorSpace);
    int32_t index = -1;
    // The search goes by Unicode name, since the narrow form has lost the Cyrillic letters.
    for (int32_t i = 0; i < optimizer.getCount(); ++i)
        if (optimizer.getUnicodeName(i) == u"\u042d\u043a\u0440\u0430\u043d RGB")
            index = i;
    ASSERT_GE(index, 0);
    // The narrow name is all a job or a script can give; it still finds the profile.
    const std::string narrow = optimizer.getName(index);
    // The first letter became a question mark, which proves the narrow name is lossy and the
    // following lookup is a real test of it.
    ASSERT_EQ(narrow.find('?'), 0u) << narrow;
    ASSERT_EQ(optimizer.findParam(narrow), index);
    ASSERT_TRUE(optimizer.execute(Qln::cmdBlendColorSpace, doc, target("screen out.pdf"), index, false))
        << optimizer.getLastError();
    const qlntest::CGroupsReport r = qlntest::readGroups(dir + "/screen out.pdf");
    EXPECT_EQ(r.iccBasedArrays, 1);
    // The embedded stream must equal the profile file byte for byte, so the right profile was
    // taken despite the damaged name.
    EXPECT_EQ(r.iccBytes, pdftest::readFile(colourFolder + "/screen.icc"));
}

TEST_F(Blend, ObjectsAreFormsByTheirSubtypeElsePagesByTheirType) {
    // Pages 2 (a group with /CS) and 3 (a group without) are made forms.
    const AVDoc doc = openGroups("forms.pdf");
    const PDDoc pddoc = AVDocGetPDDoc(doc);
    // The page is released before its dictionary is returned; the dictionary is used only while
    // the document stays open.
    auto pageDict = [&](ASInt32 index) {
        const PDPage page = PDDocAcquirePage(pddoc, index);
        const CosObj dict = PDPageGetCosObj(page);
        PDPageRelease(page);
        return dict;
    };
    const CosDoc cos = PDDocGetCosDoc(pddoc);
    // Indexes count from zero, so 1 and 2 are pages 2 and 3. Their /Type stays as it was, which
    // shows that the subtype is looked at first.
    for (ASInt32 i : {1, 2})
        CosDictPut(pageDict(i), ASAtomFromString("Subtype"), CosNewName(cos, false, ASAtomFromString("Form")));
    Qln::COptimizer optimizer(Qln::cmdBlendColorSpace);
    ASSERT_TRUE(optimizer.execute(Qln::cmdBlendColorSpace, doc, target("forms out.pdf"),
                                  optimizer.findParam("DeviceGray"), false))
        << optimizer.getLastError();
    const qlntest::CGroupsReport r = qlntest::readGroups(dir + "/forms out.pdf");
    ASSERT_EQ(r.pages.size(), 3u);
    EXPECT_EQ(r.pages[0].csName, "/DeviceGray");
    EXPECT_EQ(r.pages[1].csName, "/DeviceGray") << "a form's /CS is replaced";
    EXPECT_EQ(r.pages[2].csName, "") << "a form's group without /CS stays without";

    // Neither a form nor a page: the operation ends in an assertion, nothing saved.
    CosDictRemove(pageDict(0), ASAtomFromString("Type"));
    // The same optimizer runs a second time on the same document, now with a first page that has
    // no /Type, so nothing tells what the object is.
    EXPECT_THROW(optimizer.execute(Qln::cmdBlendColorSpace, doc, target("neither.pdf"),
                                   optimizer.findParam("DeviceGray"), false),
                 Error::CException);
    EXPECT_FALSE(pdftest::fileExists(dir + "/neither.pdf"));
    EXPECT_EQ(h->exceptionFrameDepth(), 0);
}

} // namespace
