// Indexed, Separation, DeviceN and Pattern spaces: reading, the checks at
// reading and writing, DeviceN attributes, and every family with tint
// transforms of each function type through a saved and reopened document.
#include "ContentsStreamAnalyse/PDFColorSpaceCIE.h"
#include "ContentsStreamAnalyse/PDFColorSpaceNested.h"
#include "PDFEngine/PDFDocumentHandler.h"

#include "CsaTestHost.h"

#include "MD5/MD5.h"

#include <qpdf/QPDF.hh>

namespace {

using namespace csatest;
using Space = std::unique_ptr<CPDFColorSpace>;

// Gives the space's digest as 16 raw bytes. The inner scope destroys the CDigest before d is
// copied, so anything it stores at the end of its life is in the buffer. The explicit length keeps
// zero bytes, at which a plain char pointer would cut the string.
std::string digestOf(CPDFColorSpace& space) {
    unsigned char d[16];
    {
        MD5::CDigest digest(d);
        space.AddToDigest(digest);
    }
    return std::string(reinterpret_cast<char*>(d), 16);
}

// Fixture whose helpers build all their objects in the document d. They work only after SetUp,
// because d is 0 until then, and the base class has to be set up before a document can be made.
class SpecialSpaces : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        d = PDDocGetCosDoc(hostpdf::pdDocCreate());
    }
    // Takes ownership of the space that the reader returns. Bad input shows up as an exception,
    // which is why the failing cases below wrap this call in failCode.
    Space read(CosObj obj, bool abbreviations = false) {
        return Space(GetPDFColorSpaceFromCosObj(nullptr, obj, abbreviations));
    }
    // Passes the length explicitly, so lookup tables may hold zero bytes.
    CosObj str(const std::string& bytes) {
        return CosNewString(d, false, bytes.data(), static_cast<ASUns32>(bytes.size()));
    }
    // Makes n pairs of 0 and 1. With n = 2 the index parity gives 0 1 0 1.
    CosObj unitDomain(int n) {
        CosObj a = CosNewArray(d, false, 2 * n);
        for (int i = 0; i < 2 * n; ++i)
            CosArrayPut(a, i, real(d, static_cast<float>(i % 2)));
        return a;
    }
    // Only Domain and Range follow the arguments, the program text stays the same. With (1, 4) it
    // pops one value and leaves three while Range names four, so use it for reading and writing
    // checks, not for computing colors.
    CosObj tint(int inputs, int outputs) {
        return stream(d, "{pop 0 0 0}", {{"FunctionType", integer(d, 4)}, {"Domain", unitDomain(inputs)},
                                        {"Range", unitDomain(outputs)}});
    }
    CosDoc d = 0;
};

TEST_F(SpecialSpaces, IndexedLookupsAsStringAndStream) {
    // The length is needed because the literal begins with a zero byte; without it the string
    // would be empty.
    const std::string six("\x00\x01\x02\xfd\xfe\xff", 6);
    struct Row {
        const char* name;
        // A callable, so that a row's string or stream is built only when the loop reaches it. The
        // hival objects are built together with the table.
        std::function<CosObj()> lookup;
        CosObj hival;
        uint32_t code;
    };
    // The lookup needs (hival + 1) * components of the base: with hival 1 over DeviceRGB that is 2
    // * 3 = 6 bytes, so 5 are too few. A hival of the right type but out of range gives the value
    // error, while a hival of the wrong type gives the general one.
    const Row rows[] = {
        {"string of 6", [&] { return str(six); }, integer(d, 1), 0},
        {"string of 5", [&] { return str(six.substr(0, 5)); }, integer(d, 1), c_PDFColorSpaceValueError},
        {"stream of 6", [&] { return stream(d, six, {}); }, integer(d, 1), 0},
        {"stream of 5", [&] { return stream(d, six.substr(0, 5), {}); }, integer(d, 1), c_PDFColorSpaceValueError},
        {"hival -1", [&] { return str(six); }, integer(d, -1), c_PDFColorSpaceValueError},
        {"hival 100000", [&] { return str(six); }, integer(d, 100000), c_PDFColorSpaceValueError},
        {"hival a name", [&] { return str(six); }, name(d, "x"), c_PDFColorSpaceError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CosObj a = array(d, {name(d, "Indexed"), name(d, "DeviceRGB"), row.hival, row.lookup()});
        if (row.code) {
            // A failing row yields no space, so the getters below must be skipped.
            EXPECT_EQ(failCode([&] { read(a); }), row.code);
            continue;
        }
        Space s = read(a);
        const auto& indexed = static_cast<const CPDFColorIndexed&>(*s);
        EXPECT_EQ(indexed.GetHiVal(), 1);
        EXPECT_EQ(indexed.GetLookup(), six);
        // The counts come from the base: 3 for DeviceRGB, not 1 for the single index operand.
        EXPECT_EQ(s->GetNumComponents(), 3);
        EXPECT_EQ(s->GetDeviceKind(), 3);
        EXPECT_EQ(s->GetColorantKind(), 1);
    }
    // "I" and "G" only with abbreviations.
    const CosObj abbreviated = array(d, {name(d, "I"), name(d, "G"), integer(d, 1), str("\x01\x02")});
    // The two lookup bytes are just enough: hival 1 gives two entries of one gray component.
    EXPECT_EQ(read(abbreviated, true)->GetFamily(), CPDFColorSpace::c_Indexed);
    EXPECT_EQ(failCode([&] { read(abbreviated, false); }), c_PDFColorSpaceError);
    // A base that gives no space, and a base that is the Indexed space itself.
    EXPECT_EQ(failCode([&] { read(array(d, {name(d, "Indexed"), integer(d, 3), integer(d, 0)})); }),
              c_PDFColorSpaceError);
    // The array is made indirect so that it can hold a reference to itself. Reading it must end
    // with an error instead of following the base forever.
    CosObj self = CosNewArray(d, true, 3);
    CosArrayPut(self, 0, name(d, "Indexed"));
    CosArrayPut(self, 1, self);
    CosArrayPut(self, 2, integer(d, 0));
    EXPECT_EQ(failCode([&] { read(self); }), c_PDFColorSpaceError);
    // The nesting depth is shared by all reads. It has to be back at 0 after the failures above,
    // or later reads would start with part of their allowance used up.
    EXPECT_EQ(CPDFNestingGuard::depth(), 0);
}

// The tint function declares one input while the space has two names. Reading accepts this, and
// writing has to produce a Domain with one pair for each name.
TEST_F(SpecialSpaces, DeviceNCountsAndTheTintDomainAtWriting) {
    Space s = read(array(d, {name(d, "DeviceN"), array(d, {name(d, "Cyan"), name(d, "None")}), name(d, "DeviceCMYK"),
                             tint(1, 4)}));
    // "None" counts as a component too, so two names give 2.
    EXPECT_EQ(s->GetNumComponents(), 2);
    // The qualified call goes past the override and shows that the base class alone answers 1.
    EXPECT_EQ(s->CPDFColorSpace::GetNumComponents(), 1);
    EXPECT_EQ(s->GetDeviceKind(), 4);
    EXPECT_EQ(s->GetColorantKind(), 2);
    EXPECT_FALSE(s->IsModified());
    // A clone is written, so s keeps the state it was read in.
    Space clone(s->Clone());
    ASSERT_TRUE(clone->WriteAsCM(d, false, false));
    // Entries of a DeviceN array are family, names, alternate, tint transform and optional
    // attributes, so the tint is at index 3.
    const CosObj tintObj = CosArrayGet(clone->GetCosObj(), 3);
    const CosObj dom = CosDictGet(tintObj, atom("Domain"));
    // Two names make two pairs, hence four numbers, although the source Domain had only two.
    ASSERT_EQ(CosArrayLength(dom), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(CosFloatValue(CosArrayGet(dom, i)), static_cast<float>(i % 2));
    // In turn: the names are no array, the alternate is no space, the tint is absent, and the
    // attributes are no dictionary.
    for (CosObj bad : {array(d, {name(d, "DeviceN"), name(d, "Cyan"), name(d, "DeviceCMYK"), tint(1, 4)}),
                       array(d, {name(d, "DeviceN"), array(d, {name(d, "Cyan")}), integer(d, 1), tint(1, 4)}),
                       array(d, {name(d, "DeviceN"), array(d, {name(d, "Cyan")}), name(d, "DeviceCMYK")}),
                       array(d, {name(d, "DeviceN"), array(d, {name(d, "Cyan")}), name(d, "DeviceCMYK"), tint(1, 4),
                                 integer(d, 1)})})
        EXPECT_EQ(failCode([&] { read(bad); }), c_PDFColorSpaceError);
}

// These nestings can be read, and the error comes only from WriteAsCM. A change that moves the
// check to reading would make the unguarded read calls here throw.
TEST_F(SpecialSpaces, ForbiddenNestedFamiliesFailAtWriting) {
    Space deviceN = read(array(d, {name(d, "DeviceN"), array(d, {name(d, "Spot")}), name(d, "DeviceGray"), tint(1, 1)}));
    const CosObj sepArray = array(d, {name(d, "Separation"), name(d, "Spot"), deviceN->GetCosObj(), tint(1, 1)});
    Space separation = read(sepArray);
    // The clone is a temporary that lives to the end of the expression, so it is freed even when
    // the write throws.
    EXPECT_EQ(failCode([&] { Space(separation->Clone())->WriteAsCM(d, false, false); }), c_PDFColorSpaceValueError);
    // The inner table needs 2 * 1 bytes. The outer one has a single entry of one component, and
    // its zero byte is built by count because a literal would give an empty string.
    const CosObj inner = array(d, {name(d, "Indexed"), name(d, "DeviceGray"), integer(d, 1), str(std::string("\x00\xff", 2))});
    Space indexedOfIndexed = read(array(d, {name(d, "Indexed"), inner, integer(d, 0), str(std::string(1, '\0'))}));
    EXPECT_EQ(failCode([&] { Space(indexedOfIndexed->Clone())->WriteAsCM(d, false, false); }),
              c_PDFColorSpaceValueError);
    Space patternOfPattern = read(array(d, {name(d, "Pattern"), name(d, "Pattern")}));
    EXPECT_EQ(failCode([&] { Space(patternOfPattern->Clone())->WriteAsCM(d, false, false); }),
              c_PDFColorSpaceValueError);
    // A colorant that is no name fails the check instead of a host error.
    EXPECT_EQ(failCode([&] { read(array(d, {name(d, "Separation"), integer(d, 1), name(d, "DeviceGray"), tint(1, 1)})); }),
              c_PDFColorSpaceError);
    // A Separation without alternate: no null dereference.
    Space bare = read(array(d, {name(d, "Separation"), name(d, "Spot"), integer(d, 1), integer(d, 2)}));
    // Neither integer is usable as alternate or tint, yet a Separation is still read and falls
    // back to device kind 1. A DeviceN with an integer as alternate is refused in the test above.
    EXPECT_EQ(bare->GetDeviceKind(), 1);
    EXPECT_EQ(bare->GetColorantKind(), 2);
    EXPECT_EQ(static_cast<const CPDFColorSeparation&>(*bare).GetTintTransform(), nullptr);
    // Pattern with and without an underlying space.
    Space plain = read(name(d, "Pattern"));
    // Without an underlying space there is no component count, which is told by -1, and the device
    // kind is 0. With DeviceRGB beneath, the answers come from that space.
    EXPECT_EQ(plain->GetNumComponents(), -1);
    EXPECT_EQ(plain->GetDeviceKind(), 0);
    Space over = read(array(d, {name(d, "Pattern"), name(d, "DeviceRGB")}));
    EXPECT_EQ(over->GetNumComponents(), 3);
    EXPECT_EQ(over->GetDeviceKind(), 3);
    EXPECT_EQ(over->GetColorantKind(), 1);
}

TEST_F(SpecialSpaces, DeviceNAttributesKeepSubtypeAndRealSolidities) {
    // Puts the attributes in as the fifth entry, so the cases differ in nothing else.
    auto deviceN = [&](CosObj attributes) {
        return array(d, {name(d, "DeviceN"), array(d, {name(d, "Cyan"), name(d, "Spot")}), name(d, "DeviceCMYK"),
                         tint(2, 4), attributes});
    };
    // Solidities mixes a real, an integer and a name on purpose: the first two are numbers and
    // must be kept, the name must be dropped without failing the read.
    const CosObj nchannel = dict(
        d, {{"Subtype", name(d, "NChannel")},
            {"Colorants", dict(d, {{"Spot", array(d, {name(d, "Separation"), name(d, "Spot"), name(d, "DeviceCMYK"),
                                                      tint(1, 4)})}})},
            {"Process", dict(d, {{"ColorSpace", name(d, "DeviceCMYK")}, {"Components", array(d, {name(d, "Cyan")})}})},
            {"MixingHints",
             dict(d, {{"Solidities", dict(d, {{"Spot", real(d, 0.5f)}, {"Cyan", integer(d, 1)}, {"Bad", name(d, "x")}})},
                      {"PrintingOrder", array(d, {name(d, "Cyan"), name(d, "Spot")})},
                      {"DotGain", dict(d, {{"Spot", name(d, "Identity")}})}})}});
    Space s = read(deviceN(nchannel));
    const CDeviceNAttributes* attrs = static_cast<const CPDFColorDeviceN&>(*s).GetAttributes();
    ASSERT_NE(attrs, nullptr);
    EXPECT_EQ(attrs->GetSubtype(), CDeviceNAttributes::c_NChannel);
    EXPECT_EQ(attrs->GetColorants().size(), 1u);
    ASSERT_NE(attrs->GetMixingHints(), nullptr);
    // 0.5 is exact in binary, so it can be compared without a tolerance.
    EXPECT_EQ(attrs->GetMixingHints()->GetSolidities().at(atom("Spot")), 0.5f);
    // Three entries went in and "Bad" is gone, which leaves 2.
    EXPECT_EQ(attrs->GetMixingHints()->GetSolidities().size(), 2u);

    // The source objects live in d and the target is another document, so the write has to carry
    // the attributes across.
    const PDDoc target = openPdf("target.pdf");
    const CosDoc t = PDDocGetCosDoc(target);
    Space clone(s->Clone());
    ASSERT_TRUE(clone->WriteAsCM(t, false, false));
    const CosObj written = CosArrayGet(clone->GetCosObj(), 4);
    EXPECT_EQ(CosNameValue(CosDictGet(written, atom("Subtype"))), atom("NChannel"));
    const CosObj solidities = CosDictGet(CosDictGet(written, atom("MixingHints")), atom("Solidities"));
    EXPECT_EQ(CosFloatValue(CosDictGet(solidities, atom("Spot"))), 0.5f);
    Space back = read(clone->GetCosObj());
    // Equality and digest are both checked, because equal spaces must also have equal digests.
    EXPECT_TRUE(back->IsEqual(*s));
    EXPECT_EQ(digestOf(*back), digestOf(*s));

    // No Subtype is written as DeviceN; PrintingOrder is required beside Solidities.
    Space plain = read(deviceN(dict(d, {})));
    Space plainClone(plain->Clone());
    ASSERT_TRUE(plainClone->WriteAsCM(t, false, false));
    EXPECT_EQ(CosNameValue(CosDictGet(CosArrayGet(plainClone->GetCosObj(), 4), atom("Subtype"))), atom("DeviceN"));
    EXPECT_EQ(failCode([&] {
                  read(deviceN(dict(d, {{"MixingHints", dict(d, {{"Solidities", dict(d, {})}})}})));
              }),
              c_PDFColorSpaceError);
    // A Process dictionary without a ColorSpace is refused.
    EXPECT_EQ(failCode([&] { read(deviceN(dict(d, {{"Process", dict(d, {{"Components", array(d, {})}})}}))); }),
              c_PDFColorSpaceError);
}

// Each space is read from the scratch document, cloned, written to the target, saved, checked by
// qpdf and read again. The space first read stays untouched as the reference for the comparison at
// the end.
TEST_F(SpecialSpaces, EveryFamilyWithEveryTintTypeRoundTrips) {
    const PDDoc doc = openPdf("in.pdf");
    const CosDoc t = PDDocGetCosDoc(doc);
    const std::string profileBytes = rgbProfile();
    // Tint transforms of each function type, built in a scratch document.
    const CosObj sampledTint = stream(d, std::string("\x00\x00\x00\xff\x80\x40", 6),
                                      {{"FunctionType", integer(d, 0)}, {"Domain", unitDomain(1)},
                                       {"Range", unitDomain(3)}, {"Size", array(d, {integer(d, 2)})},
                                       {"BitsPerSample", integer(d, 8)}});
    // With N = 1 the function is linear between C0 and C1: input 0.5 gives 0.5, 0.25, 0.125.
    const CosObj expTint = dict(d, {{"FunctionType", integer(d, 2)}, {"Domain", unitDomain(1)},
                                    {"C0", reals(d, {0, 0, 0})}, {"C1", reals(d, {1, 0.5f, 0.25f})}, {"N", real(d, 1)}});
    // The bound 0.5 splits the domain in two and Encode stretches each half to 0..1, so input 0.25
    // reaches expTint as 0.5.
    const CosObj stitchTint = dict(d, {{"FunctionType", integer(d, 3)}, {"Domain", unitDomain(1)},
                                       {"Functions", array(d, {expTint, expTint})}, {"Bounds", reals(d, {0.5f})},
                                       {"Encode", reals(d, {0, 1, 0, 1})}});
    // Two dups turn the one input into the three outputs that Range asks for.
    const CosObj calcTint = stream(d, "{dup dup}", {{"FunctionType", integer(d, 4)}, {"Domain", unitDomain(1)},
                                                    {"Range", unitDomain(3)}});
    // The order matters, since later lines use fixed positions: 0 to 3 are the tint types, 4 is
    // All, 5 DeviceN, 6 Indexed, 7 and 8 the Patterns. Append new spaces at the end.
    std::vector<Space> spaces;
    for (CosObj tintObj : {sampledTint, expTint, stitchTint, calcTint})
        spaces.push_back(read(array(d, {name(d, "Separation"), name(d, "Spot"), name(d, "DeviceRGB"), tintObj})));
    spaces.push_back(read(array(d, {name(d, "Separation"), name(d, "All"), name(d, "DeviceGray"), name(d, "Identity")})));
    // The program drops the second input and triples the first, so two inputs become three
    // outputs.
    spaces.push_back(read(array(d, {name(d, "DeviceN"), array(d, {name(d, "A"), name(d, "B")}), name(d, "DeviceRGB"),
                                    stream(d, "{pop dup dup}", {{"FunctionType", integer(d, 4)}, {"Domain", unitDomain(2)},
                                                                {"Range", unitDomain(3)}}),
                                    dict(d, {{"Subtype", name(d, "NChannel")}})})));
    spaces.push_back(read(array(d, {name(d, "Indexed"),
                                    array(d, {name(d, "ICCBased"), stream(d, profileBytes, {{"N", integer(d, 3)}})}),
                                    integer(d, 1), str(std::string("\x01\x02\x03\x04\x05\x06", 6))})));
    spaces.push_back(read(array(d, {name(d, "Pattern"), name(d, "DeviceCMYK")})));
    spaces.push_back(read(array(d, {name(d, "Pattern")})));
    CosObj list = CosNewArray(t, true, static_cast<ASInt32>(spaces.size()));
    std::vector<Space> written;
    for (size_t i = 0; i < spaces.size(); ++i) {
        SCOPED_TRACE(i);
        written.emplace_back(spaces[i]->Clone());
        EXPECT_TRUE(written.back()->WriteAsCM(t, false, false));
        CosArrayPut(list, static_cast<ASInt32>(i), written.back()->GetCosObj());
    }
    // Hanging the list on the catalog lets both qpdf and the reopened document find it by its key.
    CosDictPut(CosDocGetRoot(t), atom("TestSpaces"), list);
    CPDFDocumentHandler handler;
    handler.setDocument(doc, false);
    ASSERT_EQ(handler.saveAs(wide("out.pdf"), 0x1), 0);
    EXPECT_EQ(qpdfCheck(linux("out.pdf")), "");
    {
        // The scope ends the QPDF object before the file is opened again below.
        QPDF q;
        q.processFile(linux("out.pdf").c_str());
        q.getAllObjects();
        EXPECT_FALSE(q.anyWarnings());
        // Item 3 is the calculator Separation and its own item 3 the tint. Decoding all filters
        // makes the comparison independent of how the stream was compressed on saving.
        auto program = q.getRoot().getKey("/TestSpaces").getArrayItem(3).getArrayItem(3).getStreamData(qpdf_dl_all);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(program->getBuffer()), program->getSize()), "{dup dup}");
        auto samples = q.getRoot().getKey("/TestSpaces").getArrayItem(0).getArrayItem(3).getStreamData(qpdf_dl_all);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(samples->getBuffer()), samples->getSize()),
                  std::string("\x00\x00\x00\xff\x80\x40", 6));
    }
    const PDDoc again = reopen("out.pdf");
    // The trailing underscore keeps the name from hiding the read helper, which the loop calls.
    const CosObj read_ = CosDictGet(CosDocGetRoot(PDDocGetCosDoc(again)), atom("TestSpaces"));
    for (size_t i = 0; i < spaces.size(); ++i) {
        SCOPED_TRACE(i);
        Space back = read(CosArrayGet(read_, static_cast<ASInt32>(i)));
        ASSERT_NE(back, nullptr);
        // Compared both ways, so an IsEqual that looks at only one side's extra parts is noticed.
        EXPECT_TRUE(back->IsEqual(*spaces[i]));
        EXPECT_TRUE(spaces[i]->IsEqual(*back));
        EXPECT_EQ(digestOf(*back), digestOf(*spaces[i]));
    }
    // The tint transforms still evaluate after the trip.
    Space sep = read(CosArrayGet(read_, 0));
    const CPDFFunction* f = static_cast<const CPDFColorSeparation&>(*sep).GetTintTransform();
    ASSERT_NE(f, nullptr);
    // Input 1 picks the last of the two samples, bytes ff 80 40, so the second output is 0x80 /
    // 255 = 128 / 255.
    const std::vector<float> out = f->Compute({1.0f});
    EXPECT_NEAR(out[0], 1.0, 1e-6);
    EXPECT_NEAR(out[1], 128 / 255.0, 1e-6);
    // Families never compare across.
    EXPECT_FALSE(spaces[0]->IsEqual(*spaces[5]));
    // Both are Pattern spaces; the underlying DeviceCMYK alone must make them differ.
    EXPECT_FALSE(spaces[7]->IsEqual(*spaces[8]));
}

} // namespace
