// Colour spaces: device spaces and their reuse rule, the CIE families, the
// ICC-based space from Cos arrays and from profile bytes, nesting bounds,
// and the round trip through a saved document.
#include "ContentsStreamAnalyse/PDFColorSpaceCIE.h"
#include "ContentsStreamAnalyse/PDFICCStream.h"
#include "ContentsStreamAnalyse/PDFMetaData.h"
#include "PDFEngine/PDFDocumentHandler.h"

#include "CsaTestHost.h"
#include "icc_factory.h"

#include "MD5/MD5.h"

#include <qpdf/QPDF.hh>

#include <cstring>
#include <stdexcept>

namespace {

using namespace csatest;
using Space = std::unique_ptr<CPDFColorSpace>;

class ColorSpace : public HostTest {};

// Gives the 16 raw digest bytes as a string, so that two spaces can be compared with EXPECT_EQ.
std::string digestOf(CPDFColorSpace& space) {
    unsigned char d[16];
    {
        // The inner block ends the digest object before d is read; no other call here finishes the
        // hash.
        MD5::CDigest digest(d);
        space.AddToDigest(digest);
    }
    // The length is passed because a digest byte may be zero and would otherwise end the string
    // early.
    return std::string(reinterpret_cast<char*>(d), 16);
}

// WriteAsCM answers true when it had to write and false when the held Cos object already serves.
// Three things end the reuse here: the force argument, a different target document, and a request
// for an indirect object while a direct one is held.
TEST_F(ColorSpace, DeviceSpacesReuseTheirNameOnlyWhereTheRuleAllows) {
    const CosDoc a = PDDocGetCosDoc(hostpdf::pdDocCreate());
    const CosDoc b = PDDocGetCosDoc(hostpdf::pdDocCreate());
    Space rgb(GetPDFColorSpaceFromComponents(3));
    EXPECT_TRUE(rgb->IsModified());
    EXPECT_TRUE(rgb->WriteAsCM(a, false, false));
    const CosObj first = rgb->GetCosObj();
    EXPECT_EQ(CosNameValue(first), atom("DeviceRGB"));
    EXPECT_FALSE(rgb->IsModified());
    EXPECT_FALSE(rgb->WriteAsCM(a, false, false));
    EXPECT_TRUE(CosObjEqual(rgb->GetCosObj(), first));
    EXPECT_TRUE(rgb->WriteAsCM(a, false, true)) << "force";
    EXPECT_TRUE(rgb->WriteAsCM(b, false, false)) << "another document";
    EXPECT_EQ(CosObjGetDoc(rgb->GetCosObj()), b);
    EXPECT_TRUE(rgb->WriteAsCM(b, true, false)) << "indirect asked, direct held";
    EXPECT_TRUE(CosObjIsIndirect(rgb->GetCosObj()));
    // Repeats the call before it. The held object is now indirect and belongs to b, so nothing is
    // left to write.
    EXPECT_FALSE(rgb->WriteAsCM(b, true, false));

    // The device spaces in these cases have 1, 3 or 4 components. The counts here lie below,
    // between and above those, and they throw instead of giving a null pointer.
    for (int n : {0, 2, 5, -1})
        EXPECT_EQ(failCode([&] { Space s(GetPDFColorSpaceFromComponents(n)); }), c_PDFColorSpaceError) << n;
    EXPECT_THROW(rgb->SetFlag(4, true), std::out_of_range);
    // Flag 3 is accepted where 4 was out of range. It sets bit 3, so the options read 1 << 3 = 8.
    // A clone does not take the options over and starts at 0.
    rgb->SetFlag(3, true);
    EXPECT_EQ(rgb->GetSecondOptions(), 8u);
    EXPECT_EQ(Space(rgb->Clone())->GetSecondOptions(), 0u);
}

TEST_F(ColorSpace, NamesAbbreviationsAndArraysThroughTheFactories) {
    const CosDoc d = PDDocGetCosDoc(hostpdf::pdDocCreate());
    struct Row {
        const char* name;
        bool abbreviations;
        int components; // 0: the check fails
    };
    // G is listed twice to show that the argument decides and not the name: it gives one component
    // with abbreviations on and fails with them off. Foo fails even with them on, and the full
    // Device names need no abbreviations.
    const Row rows[] = {{"DeviceGray", false, 1}, {"G", true, 1},   {"G", false, 0},   {"RGB", true, 3},
                        {"CMYK", true, 4},        {"CMYK", false, 0}, {"Foo", true, 0}, {"DeviceCMYK", false, 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CosObj n = name(d, row.name);
        if (row.components == 0) {
            EXPECT_EQ(failCode([&] { Space s(GetPDFColorSpaceFromCosObj(nullptr, n, row.abbreviations)); }),
                      c_PDFColorSpaceError);
            continue;
        }
        Space s(GetPDFColorSpaceFromCosObj(nullptr, n, row.abbreviations));
        EXPECT_EQ(s->GetNumComponents(), row.components);
        EXPECT_TRUE(CosObjEqual(s->GetCosObj(), n));
        EXPECT_FALSE(s->WriteAsCM(d, false, false)) << "an unchanged name is reused";
    }
    // A device name wrapped in a one-element array reads like the bare name, but the space keeps
    // the array as its Cos object and does not unwrap it.
    const CosObj one = array(d, {name(d, "DeviceRGB")});
    Space fromArray(GetPDFColorSpaceFromCosObj(nullptr, one, false));
    EXPECT_EQ(fromArray->GetNumComponents(), 3);
    EXPECT_TRUE(CosObjEqual(fromArray->GetCosObj(), one));
    // There are two kinds of refusal. An integer or a null object gives a null pointer, while an
    // array that is empty or starts with something other than a name throws. Callers have to
    // handle both.
    EXPECT_EQ(GetPDFColorSpaceFromCosObj(nullptr, integer(d, 3), false), nullptr);
    EXPECT_EQ(GetPDFColorSpaceFromCosObj(nullptr, CosNewNull(), false), nullptr);
    EXPECT_EQ(failCode([&] { Space s(GetPDFColorSpaceFromCosObj(nullptr, array(d, {integer(d, 1)}), false)); }),
              c_PDFColorSpaceError);
    EXPECT_EQ(failCode([&] { Space s(GetPDFColorSpaceFromCosObj(nullptr, array(d, {}), false)); }),
              c_PDFColorSpaceError);
}

TEST_F(ColorSpace, FamiliesNeverCompareAcrossAndColorantKindsFollowTheDevice) {
    const CosDoc d = PDDocGetCosDoc(hostpdf::pdDocCreate());
    Space gray(GetPDFColorSpaceFromComponents(1));
    Space cal(GetPDFColorSpaceFromCosObj(
        nullptr, array(d, {name(d, "CalGray"), dict(d, {{"WhitePoint", reals(d, {0.9505f, 1, 1.089f})}})}), false));
    // Asked from both sides, because a comparison that looks at one operand's family alone could
    // pass in one direction and fail in the other.
    EXPECT_FALSE(gray->IsEqual(*cal));
    EXPECT_FALSE(cal->IsEqual(*gray));
    EXPECT_TRUE(cal->IsEqual(*Space(cal->Clone())));
    EXPECT_TRUE(gray->IsEqual(*Space(GetPDFColorSpaceFromComponents(1))));
    EXPECT_FALSE(gray->IsEqual(*Space(GetPDFColorSpaceFromComponents(3))));
    EXPECT_EQ(gray->GetColorantKind(), 1);
    EXPECT_EQ(Space(GetPDFColorSpaceFromComponents(4))->GetColorantKind(), 2);
    // The colorant kind tells device spaces from calibrated ones: CalGray gives 0 where device
    // gray gives 1. The device kind is a separate number and not the component count, for CalGray
    // gives 1 here while a one-component ICC space gives 2 in the ICC cases.
    EXPECT_EQ(cal->GetColorantKind(), 0);
    EXPECT_EQ(cal->GetDeviceKind(), 1);
}

TEST_F(ColorSpace, CIEFamiliesReadDefaultsAndWriteEveryKeyOfAClone) {
    const CosDoc d = PDDocGetCosDoc(hostpdf::pdDocCreate());
    const CosObj wp = reals(d, {0.9505f, 1, 1.089f});
    Space rgb(GetPDFColorSpaceFromCosObj(nullptr, array(d, {name(d, "CalRGB"), dict(d, {{"WhitePoint", wp}})}), false));
    auto& cal = static_cast<CPDFColorCalRGB&>(*rgb);
    // The dictionary holds WhitePoint alone. The missing Gamma reads as 1 for the three components
    // and the missing Matrix as the identity, so neither changes a colour.
    EXPECT_EQ(cal.GetGamma(), (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(cal.GetMatrix(), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_FALSE(rgb->IsModified());
    // The clone has to write a dictionary of its own instead of reusing the source array. The
    // defaults are spelled out on the way: one key was read, and four are written.
    Space clone(rgb->Clone());
    EXPECT_TRUE(clone->WriteAsCM(d, false, false));
    const CosObj written = CosArrayGet(clone->GetCosObj(), 1);
    for (const char* key : {"WhitePoint", "BlackPoint", "Gamma", "Matrix"})
        EXPECT_EQ(CosObjGetType(CosDictGet(written, atom(key))), 7) << key;
    EXPECT_EQ(CosArrayLength(CosDictGet(written, atom("BlackPoint"))), 3);

    // Lab from values: default Range, a missing BlackPoint written as null.
    CPDFColorLab lab(nullptr, {0.9505f, 1.0f, 1.089f}, {}, {});
    // Empty vectors mean absent values. The range covers a and b alone, which makes two pairs and
    // four numbers.
    EXPECT_EQ(lab.GetRange(), (std::vector<float>{-100, 100, -100, 100}));
    ASSERT_TRUE(lab.WriteAsCM(d, false, false));
    const CosObj labDict = CosArrayGet(lab.GetCosObj(), 1);
    EXPECT_EQ(CosObjGetType(CosDictGet(labDict, atom("BlackPoint"))), 0);
    EXPECT_EQ(CosArrayLength(CosDictGet(labDict, atom("Range"))), 4);
    struct Bad {
        std::vector<float> w, b, r;
    };
    // Each row breaks one rule: a white Y of 0.99 instead of 1, a white X of 0, two white values
    // instead of three, a negative black value, and a range of two numbers instead of four.
    for (const Bad& bad : {Bad{{0.95f, 0.99f, 1.08f}, {}, {}}, Bad{{0, 1, 1}, {}, {}}, Bad{{1, 1}, {}, {}},
                           Bad{{1, 1, 1}, {-0.1f, 0, 0}, {}}, Bad{{1, 1, 1}, {}, {0, 1}}})
        EXPECT_EQ(failCode([&] { CPDFColorLab l(nullptr, bad.w, bad.b, bad.r); }), c_PDFColorSpaceError);

    // Structure errors of the arrays.
    for (CosObj bad : {array(d, {name(d, "CalGray")}), array(d, {name(d, "Lab"), dict(d, {})}),
                       array(d, {name(d, "CalRGB"), dict(d, {{"WhitePoint", integer(d, 1)}})}),
                       array(d, {name(d, "CalRGB"), dict(d, {{"WhitePoint", array(d, {name(d, "x")})}})})})
        EXPECT_EQ(failCode([&] { Space s(GetPDFColorSpaceFromCosObj(nullptr, bad, false)); }), c_PDFColorSpaceError);
}

TEST_F(ColorSpace, ICCBasedArraysCheckNAndTheAlternate) {
    const CosDoc d = PDDocGetCosDoc(hostpdf::pdDocCreate());
    // The same RGB profile backs all the rows, even those with N 1 and N 4. What decides here is
    // the N of the stream dictionary and the alternate, not the colour space in the profile's
    // header.
    const std::string bytes = rgbProfile();
    struct Row {
        const char* name;
        int n;
        bool alternate;
        uint32_t code;
        int deviceKind;
    };
    // Without an alternate, N has to match a device space: 1 and 3 pass, 2 fails. With a DeviceRGB
    // alternate N 4 passes, and the device kind is 3 because it follows the alternate and not N.
    // An alternate does not rescue 40 or -1.
    const Row rows[] = {{"N 3", 3, false, 0, 3},           {"N 1", 1, false, 0, 2},
                        {"N 4 with alternate", 4, true, 0, 3}, {"N 2", 2, false, c_PDFColorSpaceError, 0},
                        {"N 0", 0, false, c_PDFColorSpaceError, 0}, {"N 40", 40, true, c_PDFColorSpaceError, 0},
                        {"N -1", -1, true, c_PDFColorSpaceError, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CosObj s = row.alternate ? stream(d, bytes, {{"N", integer(d, row.n)}, {"Alternate", name(d, "DeviceRGB")}})
                                 : stream(d, bytes, {{"N", integer(d, row.n)}});
        const CosObj a = array(d, {name(d, "ICCBased"), s});
        if (row.code) {
            EXPECT_EQ(failCode([&] { Space x(GetPDFColorSpaceFromCosObj(nullptr, a, false)); }), row.code);
            continue;
        }
        Space icc(GetPDFColorSpaceFromCosObj(nullptr, a, false));
        EXPECT_EQ(icc->GetNumComponents(), row.n);
        EXPECT_EQ(icc->GetDeviceKind(), row.deviceKind);
        // The range holds a minimum and a maximum for each component, so N 4 gives 8 numbers.
        EXPECT_EQ(static_cast<CPDFColorICCBased&>(*icc).GetRange().size(), 2u * row.n);
    }
    // The second element has to be a stream; a dictionary without data is refused.
    EXPECT_EQ(failCode([&] {
                  Space x(GetPDFColorSpaceFromCosObj(nullptr, array(d, {name(d, "ICCBased"), dict(d, {})}), false));
              }),
              c_PDFColorSpaceError);
    // N has to be an integer object. A real is refused even though its value, 3, would be a good
    // count.
    EXPECT_EQ(failCode([&] {
                  Space x(GetPDFColorSpaceFromCosObj(
                      nullptr, array(d, {name(d, "ICCBased"), stream(d, bytes, {{"N", real(d, 3)}})}), false));
              }),
              c_PDFColorSpaceError);
}

TEST_F(ColorSpace, ProfileBytesGiveNRangeAndAlternate) {
    // The white point is given in 16.16 fixed point: 0xF6D6 / 65536 is about 0.9642, and 0x10000
    // is exactly 1, the Y value that a Lab space insists on.
    const std::string lab = profile("Lab ", {{"desc", descTag("Lab")}, {"wtpt", xyzTag(0xF6D6, 0x10000, 0xD32D)}},
                                    "Lab ");
    // With -1 as the count and no alternate, both are worked out from the profile's own header.
    std::unique_ptr<CPDFColorICCBased> icc(GetPDFColorSpaceFromICCProfile(lab.data(), lab.size(), -1, nullptr, {}));
    EXPECT_EQ(icc->GetN(), 3);
    // The profile's range covers L, a and b, six numbers in all. The Lab alternate below keeps
    // just the a and b pairs, so its range is the last four of these.
    EXPECT_EQ(icc->GetRange(), (std::vector<float>{0, 100, -128, 127, -128, 127}));
    ASSERT_EQ(icc->GetAlternate()->GetFamily(), CPDFColorSpace::c_Lab);
    const auto& alt = static_cast<const CPDFColorLab&>(*icc->GetAlternate());
    EXPECT_EQ(alt.GetRange(), (std::vector<float>{-128, 127, -128, 127}));
    EXPECT_FLOAT_EQ(alt.GetWhitePoint()[0], 0xF6D6 / 65536.0f);

    struct Row {
        const char* colourSpace;
        int n;
        int deviceKind;
    };
    for (const Row& row : {Row{"RGB ", 3, 3}, Row{"GRAY", 1, 2}, Row{"CMYK", 4, 4}}) {
        SCOPED_TRACE(row.colourSpace);
        // The three profiles differ only in the header's colour space signature. The count and the
        // device kind must therefore come from that signature and not from a tag.
        const std::string bytes = rgbProfile(row.colourSpace);
        std::unique_ptr<CPDFColorICCBased> s(GetPDFColorSpaceFromICCProfile(bytes.data(), bytes.size(), -1, nullptr, {}));
        EXPECT_EQ(s->GetN(), row.n);
        EXPECT_EQ(s->GetDeviceKind(), row.deviceKind);
        EXPECT_TRUE(s->IsModified());
    }
    // A two-colour profile has no device space to serve as its alternate, so it fails until the
    // caller supplies one.
    const std::string twoColour = rgbProfile("2CLR");
    // The result is deleted so that nothing leaks if the call returns a space after all.
    EXPECT_EQ(failCode([&] { delete GetPDFColorSpaceFromICCProfile(twoColour.data(), twoColour.size(), -1, nullptr, {}); }),
              c_PDFColorSpaceError);
    EXPECT_EQ(failCode([&] { delete GetPDFColorSpaceFromICCProfile("", 0, -1, nullptr, {}); }), c_PDFColorSpaceError);
    // With an alternate given, a two-colour profile is fine.
    std::unique_ptr<CPDFColorICCBased> two(
        GetPDFColorSpaceFromICCProfile(twoColour.data(), twoColour.size(), 2, GetPDFColorSpaceFromComponents(3), {}));
    // Two components give two pairs, so 2 * 2 = 4 numbers. The alternate has three components, and
    // that difference is accepted.
    EXPECT_EQ(two->GetRange().size(), 4u);
}

TEST_F(ColorSpace, NestingPastTheLimitAndSelfReferenceFail) {
    const CosDoc d = PDDocGetCosDoc(hostpdf::pdDocCreate());
    const std::string bytes = rgbProfile();
    // An ICCBased array whose stream names the array itself as its alternate.
    CosObj self = CosNewArray(d, true, 2);
    CosObj s = stream(d, bytes, {{"N", integer(d, 3)}});
    CosArrayPut(self, 0, name(d, "ICCBased"));
    CosArrayPut(self, 1, s);
    // The loop can be closed only as the last step, once both objects exist: self holds the
    // stream, and the stream's dictionary now leads back to self.
    CosDictPut(s, atom("Alternate"), self);
    EXPECT_EQ(failCode([&] { Space x(GetPDFColorSpaceFromCosObj(nullptr, self, false)); }), c_PDFColorSpaceError);
    // The depth counter has to be back at zero after the throw. Otherwise later reads would start
    // part of the way to the limit and refuse spaces that are fine.
    EXPECT_EQ(CPDFNestingGuard::depth(), 0);

    // Builds the chain from the inside out: DeviceRGB is the centre, and each round wraps the
    // space so far as the alternate of a new ICCBased array. With c_MaxDepth - 1 arrays the chain
    // is still read, and with one more it is refused.
    auto chain = [&](int levels) {
        CosObj space = name(d, "DeviceRGB");
        for (int i = 0; i < levels; ++i)
            space = array(d, {name(d, "ICCBased"), stream(d, bytes, {{"N", integer(d, 3)}, {"Alternate", space}})});
        return space;
    };
    Space ok(GetPDFColorSpaceFromCosObj(nullptr, chain(CPDFNestingGuard::c_MaxDepth - 1), false));
    EXPECT_EQ(ok->GetDeviceKind(), 3);
    EXPECT_EQ(failCode([&] { Space x(GetPDFColorSpaceFromCosObj(nullptr, chain(CPDFNestingGuard::c_MaxDepth), false)); }),
              c_PDFColorSpaceError);
}

TEST_F(ColorSpace, MetadataRecordsWhetherItsStreamHasANamedFilter) {
    const CosDoc d = PDDocGetCosDoc(hostpdf::pdDocCreate());
    struct Row {
        const char* name;
        std::function<CosObj()> filter; // null: no Filter key
        unsigned char digestByte;
    };
    // The digest takes one byte from the metadata: 1 when the filter is a name or an array of
    // names, 0 otherwise. An array of nulls and an integer count as no filter even though the key
    // is present.
    const Row rows[] = {
        {"no filter", nullptr, 0},
        {"a name", [&] { return name(d, "FlateDecode"); }, 1},
        {"an array of names", [&] { return array(d, {name(d, "ASCIIHexDecode"), name(d, "FlateDecode")}); }, 1},
        {"an array of nulls", [&] { return array(d, {CosNewNull(), CosNewNull()}); }, 0},
        {"an integer", [&] { return integer(d, 1); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CosObj meta = stream(d, "<x/>", {});
        if (row.filter)
            CosDictPut(meta, atom("Filter"), row.filter());
        std::unique_ptr<CPDFMetaData> m(GetPDFMetaDataFromCosObj(nullptr, meta));
        ASSERT_NE(m, nullptr);
        // The two arrays are filled in separate blocks, so both digest objects are gone before the
        // bytes are compared.
        unsigned char expected[16], actual[16];
        {
            MD5::CDigest digest(expected);
            digest.update(&row.digestByte, 1);
        }
        {
            MD5::CDigest digest(actual);
            EXPECT_TRUE(m->AddToDigest(digest));
        }
        EXPECT_EQ(std::memcmp(expected, actual, 16), 0);
    }
    // A dictionary that is not a stream gives a null pointer here, not an exception.
    EXPECT_EQ(GetPDFMetaDataFromCosObj(nullptr, dict(d, {})), nullptr);
    // An ICCBased stream carries its metadata; a clone does not, and writing never puts it.
    const std::string bytes = rgbProfile();
    CosObj s = stream(d, bytes, {{"N", integer(d, 3)}, {"Metadata", stream(d, "<x/>", {{"Filter", name(d, "FlateDecode")}})}});
    Space icc(GetPDFColorSpaceFromCosObj(nullptr, array(d, {name(d, "ICCBased"), s}), false));
    const auto& based = static_cast<const CPDFColorICCBased&>(*icc);
    // A fatal check, because the next line dereferences the pointer.
    ASSERT_NE(based.GetMetaData(), nullptr);
    EXPECT_TRUE(based.GetMetaData()->hasFilter());
    Space clone(icc->Clone());
    EXPECT_EQ(static_cast<const CPDFColorICCBased&>(*clone).GetMetaData(), nullptr);
    ASSERT_TRUE(clone->WriteAsCM(d, false, false));
    // A key that is not there reads as the null object, whose type is 0.
    EXPECT_EQ(CosObjGetType(CosDictGet(CosArrayGet(clone->GetCosObj(), 1), atom("Metadata"))), 0);
    // Equality leaves the metadata out: the source has it, the clone does not, and they still
    // compare equal.
    EXPECT_TRUE(clone->IsEqual(*icc));
}

TEST_F(ColorSpace, EveryFamilyRoundTripsThroughASavedDocument) {
    const PDDoc doc = openPdf("in.pdf");
    const CosDoc d = PDDocGetCosDoc(doc);
    const std::string rgb = rgbProfile();
    pdftest::writeCmykProfile(linux("cmyk.icc"), "Test CMYK");
    const std::string cmyk = pdftest::readFile(linux("cmyk.icc"));
    // The order matters. Places 0 to 3 hold the device, CalGray, CalRGB and Lab spaces, and places
    // 4 and 5 hold the RGB and CMYK profiles, which are looked up by those numbers after the save.
    std::vector<Space> spaces;
    spaces.emplace_back(GetPDFColorSpaceFromComponents(4));
    spaces.emplace_back(GetPDFColorSpaceFromCosObj(
        nullptr,
        array(d, {name(d, "CalGray"), dict(d, {{"WhitePoint", reals(d, {0.9505f, 1, 1.089f})}, {"Gamma", real(d, 2.2f)}})}),
        false));
    spaces.emplace_back(GetPDFColorSpaceFromCosObj(
        nullptr, array(d, {name(d, "CalRGB"), dict(d, {{"WhitePoint", reals(d, {0.9505f, 1, 1.089f})},
                                                       {"Gamma", reals(d, {1.8f, 1.8f, 1.8f})}})}),
        false));
    spaces.emplace_back(new CPDFColorLab(nullptr, {0.9505f, 1, 1.089f}, {0.1f, 0.1f, 0.1f}, {-50, 50, -60, 60}));
    spaces.emplace_back(GetPDFColorSpaceFromICCProfile(rgb.data(), rgb.size(), -1, nullptr, {}));
    spaces.emplace_back(GetPDFColorSpaceFromICCProfile(cmyk.data(), cmyk.size(), -1, nullptr, {}));
    CosObj resources = CosNewArray(d, true, static_cast<ASInt32>(spaces.size()));
    for (size_t i = 0; i < spaces.size(); ++i) {
        SCOPED_TRACE(i);
        // A clone is written because a space that was read from this document could simply reuse
        // its array, and then nothing would be tested. The clone then takes the original's place,
        // so the later comparisons use the space that was really written.
        Space clone(spaces[i]->Clone());
        EXPECT_TRUE(clone->WriteAsCM(d, false, false));
        CosArrayPut(resources, static_cast<ASInt32>(i), clone->GetCosObj());
        spaces[i].reset(clone.release());
    }
    // Hanging the array on the root gives the reopened file a path to the spaces.
    CosDictPut(CosDocGetRoot(d), atom("TestSpaces"), resources);
    CPDFDocumentHandler handler;
    handler.setDocument(doc, false);
    ASSERT_EQ(handler.saveAs(wide("out.pdf"), 0x1), 0);
    EXPECT_EQ(qpdfCheck(linux("out.pdf")), "");
    {
        // The block ends qpdf's use of the file before the host opens it again.
        QPDF q;
        q.processFile(linux("out.pdf").c_str());
        EXPECT_FALSE(q.anyWarnings());
        QPDFObjectHandle stored = q.getRoot().getKey("/TestSpaces");
        ASSERT_TRUE(stored.isArray());
        // Element 1 of an ICCBased array is the stream. qpdf decodes it fully, so the size is
        // compared with the plain profile whichever filter the writer chose.
        EXPECT_EQ(stored.getArrayItem(4).getArrayItem(1).getStreamData(qpdf_dl_all)->getSize(), rgb.size());
        auto data = stored.getArrayItem(5).getArrayItem(1).getStreamData(qpdf_dl_all);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), cmyk);
    }
    const PDDoc again = reopen("out.pdf");
    const CosObj read = CosDictGet(CosDocGetRoot(PDDocGetCosDoc(again)), atom("TestSpaces"));
    for (size_t i = 0; i < spaces.size(); ++i) {
        SCOPED_TRACE(i);
        Space back(GetPDFColorSpaceFromCosObj(nullptr, CosArrayGet(read, static_cast<ASInt32>(i)), false));
        ASSERT_NE(back, nullptr);
        // Checked in both directions and by digest, since a key that was lost or rounded in the
        // file could show up in just one of them.
        EXPECT_TRUE(back->IsEqual(*spaces[i]));
        EXPECT_TRUE(spaces[i]->IsEqual(*back));
        EXPECT_EQ(digestOf(*back), digestOf(*spaces[i]));
        // A space read from Cos already holds its object, so it has nothing to write.
        EXPECT_FALSE(back->IsModified());
    }
    Space icc(GetPDFColorSpaceFromCosObj(nullptr, CosArrayGet(read, 4), false));
    // Reads the profile through the object that the space kept, which shows that it still leads to
    // the complete data.
    EXPECT_EQ(streamBytes(CosArrayGet(icc->GetCosObj(), 1)), rgb);
}

} // namespace
