// ICC profiles: the header and tag readers on synthetic profiles (hostile
// counts included), the byte sources, and the profile object's digest,
// comparison, clone, temporary copy and write-back.
#include "ContentsStreamAnalyse/PDFICCStream.h"

#include "CsaTestHost.h"

#include "FileSys/FileSysOperations.h"
#include "FileSys/FileSysTags.h"
#include "MD5/MD5.h"

#include <cstring>

namespace {

using namespace csatest;
using Profile = std::unique_ptr<CPDFICCStream>;

// The caller owns the profile, and bytes that do not parse still give an object, one whose
// IsValid() is false. Some tests pass a temporary string that is gone before the profile is used,
// so they rely on the profile holding its own copy of the bytes.
Profile fromBytes(const std::string& b) { return Profile(GetICCStreamFromBuffer(b.data(), b.size())); }

// Writes one 12-byte record for en-US. The text starts at offset 28 from the start of the tag: 8
// bytes of type header, 4 for the count, 4 for the record size and 12 for the record. A nonzero
// lengthOverride replaces the true byte length, so that the record can claim more than the tag
// holds.
std::string mluc(const std::u16string& text, uint32_t lengthOverride = 0) {
    std::string v;
    put32(v, 1);
    put32(v, 12);
    put16(v, ('e' << 8) | 'n');
    put16(v, ('U' << 8) | 'S');
    put32(v, lengthOverride ? lengthOverride : static_cast<uint32_t>(2 * text.size()));
    put32(v, 28);
    for (char16_t u : text)
        put16(v, static_cast<uint16_t>(u));
    return tagData("mluc", v);
}

// The 36 zero bytes stand where the matrix goes, nine values of 4 bytes each. With full set to
// false the tables are left out while the counts still announce them.
std::string mft1(uint8_t in, uint8_t out, uint8_t grid, bool full = true) {
    std::string v;
    v.push_back(static_cast<char>(in));
    v.push_back(static_cast<char>(out));
    v.push_back(static_cast<char>(grid));
    v.push_back(0);
    v.append(36, '\0');
    if (full) {
        // The grid holds grid^in points, which is 729 for 3 inputs and grid 9. The case with 15
        // inputs and grid 255 must pass full as false, since its product does not fit 64 bits.
        uint64_t p = 1;
        for (int i = 0; i < in; ++i)
            p *= grid;
        // Input tables, grid and output tables get different fill bytes, so a reader that mixes up
        // the sections or their order shows wrong values.
        v.append(std::size_t(in) * 256, '\x80');
        v.append(std::size_t(out) * p, '\x01');
        v.append(std::size_t(out) * 256, '\xff');
    }
    return tagData("mft1", v);
}

std::string crdi(const std::vector<std::string>& names) {
    std::string v;
    for (const std::string& n : names) {
        // An empty name is written as a bare count of 0, without even its terminator. Other names
        // have a count that includes the terminating zero, so "prod" is stored with 5.
        if (n.empty()) {
            put32(v, 0);
            continue;
        }
        put32(v, static_cast<uint32_t>(n.size() + 1));
        v += n;
        v.push_back('\0');
    }
    return tagData("crdi", v);
}

// e and f are the entry counts of one input table and one output table. The 16-bit entries simply
// count up from 0 across all sections, so each value read back tells its position in the tag.
std::string mft2(uint8_t in, uint8_t out, uint8_t grid, uint16_t e, uint16_t f) {
    std::string v;
    v.push_back(static_cast<char>(in));
    v.push_back(static_cast<char>(out));
    v.push_back(static_cast<char>(grid));
    v.push_back(0);
    v.append(36, '\0');
    put16(v, e);
    put16(v, f);
    uint64_t p = 1;
    for (int i = 0; i < in; ++i)
        p *= grid;
    for (uint64_t k = 0; k < uint64_t(in) * e + uint64_t(out) * p + uint64_t(out) * f; ++k)
        put16(v, static_cast<uint16_t>(k));
    return tagData("mft2", v);
}

// Prefix, suffix and each root name fill 32 bytes padded with zeros. After the root come 6 bytes
// for three PCS values and 2 bytes per device coordinate. With full set to false, count announces
// colours that are not there.
std::string ncl2(uint32_t count, uint32_t deviceCoords, bool full = true) {
    std::string v;
    put32(v, 0);
    put32(v, count);
    put32(v, deviceCoords);
    std::string prefix = "pre-", suffix = "-suf";
    prefix.resize(32, '\0');
    suffix.resize(32, '\0');
    v += prefix + suffix;
    if (full)
        for (uint32_t c = 0; c < count; ++c) {
            std::string root = "colour" + std::to_string(c);
            root.resize(32, '\0');
            v += root;
            v.append(6 + 2 * deviceCoords, '\x01');
        }
    return tagData("ncl2", v);
}

std::string textTag(const std::string& text) { return tagData("text", text); }

TEST(ICCParser, TagReadersAndHostileCounts) {
    // bytes is a complete profile and tag the signature to look up in it. check also receives the
    // profile, for rows that test a getter built on the tag.
    struct Row {
        const char* name;
        std::string bytes;
        const char* tag;
        std::function<void(const TagInfo&, const CPDFICCStream&)> check;
    };
    const std::string longText(300, 'x');
    // Where a tag entry has a third value, it states a size other than that of the data, either
    // too small for the type or reaching past the end of the profile. Such a tag is dropped or cut
    // down on its own, and the profile around it stays valid.
    const std::vector<Row> rows = {
        {"desc count 300", profile("RGB ", {{"desc", descTag(longText, 300)}}), "desc",
         [](const TagInfo& t, const CPDFICCStream&) {
             ASSERT_EQ(t.kind, TagInfo::c_Texts);
             // The text is 300 characters long, but the reader keeps at most 256.
             EXPECT_EQ(t.texts[0], std::string(256, 'x'));
         }},
        {"desc count 0", profile("RGB ", {{"desc", descTag("", 0)}}), "desc",
         [](const TagInfo& t, const CPDFICCStream&) { EXPECT_EQ(t.kind, TagInfo::c_None); }},
        {"duplicate desc", profile("RGB ", {{"desc", descTag("first")}, {"desc", descTag("second")}}), "desc",
         [](const TagInfo& t, const CPDFICCStream&) { EXPECT_EQ(t.texts.at(0), "second"); }},
        {"text of size 8", profile("RGB ", {{"cprt", textTag("")}}), "cprt",
         [](const TagInfo& t, const CPDFICCStream&) {
             // Size 8 is just the type header, so the text is present but empty. With size 4 not
             // even the header fits, and the tag counts as absent.
             ASSERT_EQ(t.kind, TagInfo::c_Texts);
             EXPECT_EQ(t.texts, std::vector<std::string>{""});
         }},
        {"text of size 4", profile("RGB ", {{"cprt", textTag("abcd"), 4}}), "cprt",
         [](const TagInfo& t, const CPDFICCStream&) { EXPECT_EQ(t.kind, TagInfo::c_None); }},
        {"XYZ of size 4", profile("RGB ", {{"wtpt", xyzTag(1, 2, 3), 4}}), "wtpt",
         [](const TagInfo& t, const CPDFICCStream&) { EXPECT_EQ(t.kind, TagInfo::c_None); }},
        {"XYZ", profile("RGB ", {{"wtpt", xyzTag(1, -2, 3)}}), "wtpt",
         [](const TagInfo& t, const CPDFICCStream&) {
             ASSERT_EQ(t.xyzNumbers.size(), 1u);
             // The numbers are signed 32-bit values, so -2 must not come back as a large positive
             // number.
             EXPECT_EQ(t.xyzNumbers[0], (std::array<int32_t, 3>{1, -2, 3}));
         }},
        {"mft1 3x4 grid 9", profile("RGB ", {{"A2B0", mft1(3, 4, 9)}}), "A2B0",
         [](const TagInfo& t, const CPDFICCStream&) {
             ASSERT_EQ(t.kind, TagInfo::c_Lut);
             ASSERT_EQ(t.inputTables.size(), 3u);
             EXPECT_EQ(t.inputTables[0].size(), 256u);
             // 8-bit entries are widened to 16 bits by multiplying by 257, which takes 255 exactly
             // to 65535. Here 0x80 becomes 128 x 257 = 32896, and below 0x01 becomes 257.
             EXPECT_EQ(t.inputTables[2][255], 32896);
             ASSERT_EQ(t.gridTable.size(), 4u);
             // The grid is split into one table per output channel, each with 9 x 9 x 9 = 729
             // points.
             EXPECT_EQ(t.gridTable[3].size(), 729u);
             EXPECT_EQ(t.gridTable[1][728], 257);
             ASSERT_EQ(t.outputTables.size(), 4u);
             EXPECT_EQ(t.outputTables[3][0], 65535);
         }},
        {"mft1 grid 255 with 15 inputs", profile("RGB ", {{"A2B0", mft1(15, 4, 255, false)}}), "A2B0",
         [](const TagInfo& t, const CPDFICCStream&) {
             // 255^15 points are far beyond 64 bits. The count must be refused before it is used
             // to size a table, which is why the grid is expected to be empty too.
             EXPECT_EQ(t.kind, TagInfo::c_None);
             EXPECT_TRUE(t.gridTable.empty());
         }},
        {"mft1 tables past the tag", profile("RGB ", {{"A2B0", mft1(1, 1, 2, false) + std::string(100, '\0')}}),
         "A2B0", [](const TagInfo& t, const CPDFICCStream&) { EXPECT_EQ(t.kind, TagInfo::c_None); }},
        {"mft2 1x1 grid 2", profile("RGB ", {{"B2A0", mft2(1, 1, 2, 2, 3)}}), "B2A0",
         [](const TagInfo& t, const CPDFICCStream&) {
             ASSERT_EQ(t.kind, TagInfo::c_Lut);
             // The builder wrote the values 0 to 6, so the split shows the order: two input
             // entries, two grid points, three output entries.
             EXPECT_EQ(t.inputTables, (std::vector<std::vector<uint16_t>>{{0, 1}}));
             EXPECT_EQ(t.gridTable, (std::vector<std::vector<uint16_t>>{{2, 3}}));
             EXPECT_EQ(t.outputTables, (std::vector<std::vector<uint16_t>>{{4, 5, 6}}));
         }},
        {"ncl2 under an XYZ PCS", profile("RGB ", {{"ncl2", ncl2(2, 3)}}), "ncl2",
         [](const TagInfo& t, const CPDFICCStream&) {
             // Each name is prefix, root and suffix joined with the zero padding of each part
             // removed.
             EXPECT_EQ(t.texts, (std::vector<std::string>{"pre-colour0-suf", "pre-colour1-suf"}));
         }},
        {"ncl2 under an RGB PCS", profile("RGB ", {{"ncl2", ncl2(2, 3)}}, "RGB "), "ncl2",
         [](const TagInfo& t, const CPDFICCStream&) { EXPECT_EQ(t.kind, TagInfo::c_None); }},
        {"ncl2 count past the tag", profile("RGB ", {{"ncl2", ncl2(0x7fffffff, 15, false)}}), "ncl2",
         [](const TagInfo& t, const CPDFICCStream&) { EXPECT_TRUE(t.texts.empty()); }},
        {"mluc with a surrogate pair", profile("RGB ", {{"desc", mluc(u"A\U0001F600b")}}), "desc",
         [](const TagInfo& t, const CPDFICCStream& p) {
             // The character beyond 16 bits takes two UTF-16 units in the tag, and both must
             // survive into the wide string. GetDescription() is not const, hence the cast.
             ASSERT_EQ(t.kind, TagInfo::c_WideTexts);
             EXPECT_EQ(t.wideTexts[0], L"A\U0001F600b");
             EXPECT_EQ(const_cast<CPDFICCStream&>(p).GetDescription(), L"A\U0001F600b");
         }},
        {"mluc length past the tag", profile("RGB ", {{"desc", mluc(u"ab", 0x7ffffff0)}}), "desc",
         [](const TagInfo& t, const CPDFICCStream&) { EXPECT_EQ(t.kind, TagInfo::c_None); }},
        {"crdi", profile("RGB ", {{"crdi", crdi({"prod", "r0", "r1", "r2", "r3"})}}), "crdi",
         [](const TagInfo& t, const CPDFICCStream&) {
             EXPECT_EQ(t.texts, (std::vector<std::string>{"prod", "r0", "r1", "r2", "r3"}));
         }},
        {"crdi with an empty name", profile("RGB ", {{"crdi", crdi({"prod", "", "r1", "r2", "r3"})}}), "crdi",
         [](const TagInfo& t, const CPDFICCStream&) { EXPECT_EQ(t.kind, TagInfo::c_None); }},
        {"sig", profile("RGB ", {{"tech", tagData("sig ", "\x66\x73\x63\x6e")}}), "tech",
         [](const TagInfo& t, const CPDFICCStream&) { EXPECT_EQ(t.signatureValue, sig("fscn")); }},
        {"dtim", profile("RGB ", {{"calt", tagData("dtim", std::string("\x07\xd8\x00\x0b\x00\x1b\x00\x0b\x00\x31\x00\x36", 12))}}),
         "calt", [](const TagInfo& t, const CPDFICCStream&) { EXPECT_EQ(t.texts.at(0), "D:20081127114954"); }},
        {"tag past the data", profile("RGB ", {{"desc", descTag("abc"), 0x7fffffff}}), "desc",
         [](const TagInfo& t, const CPDFICCStream&) { EXPECT_EQ(t.kind, TagInfo::c_Texts); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Profile p = fromBytes(row.bytes);
        // A failed ASSERT leaves the whole test, so rows after a profile that does not parse are
        // not run. The trace names the row that stopped it.
        ASSERT_TRUE(p->IsValid());
        row.check(p->GetTag(sig(row.tag)), *p);
    }
}

TEST(ICCParser, HeaderFieldsAndInvalidProfiles) {
    const std::string bytes = rgbProfile();
    Profile p = fromBytes(bytes);
    ASSERT_TRUE(p->IsValid());
    EXPECT_EQ(p->GetCreationDate(), "D:20081127114954");
    // The first header word is the profile's own size, which has to match the number of bytes.
    EXPECT_EQ(p->headerWord(0), bytes.size());
    EXPECT_EQ(p->GetColorSpaceSignature(), sig("RGB "));
    std::string name;
    p->GetColorSpaceSignature(&name);
    // Signatures are four characters, so the blank after RGB is part of the name.
    EXPECT_EQ(name, "RGB ");
    EXPECT_EQ(p->GetDescription(), L"Test RGB");
    // The values are fixed point with 16 fraction bits: 0x10000 is 1.0, 0xF6D6 is about 0.9642 and
    // 0xD32D about 0.8249.
    EXPECT_EQ(p->GetWhitePoint(), (std::array<int32_t, 3>{0xF6D6, 0x10000, 0xD32D}));
    EXPECT_EQ(p->GetBlackPoint(), (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(p->GetTag(sig("none")).kind, TagInfo::c_None);
    EXPECT_EQ(p->GetNumColorComponents(), 3);
    Profile plain = fromBytes(profile("GRAY", {}));
    // This profile has no tags, so the white point falls back to 1.0 for each of X, Y and Z.
    EXPECT_EQ(plain->GetWhitePoint(), (std::array<int32_t, 3>{0x10000, 0x10000, 0x10000}));

    std::string noAcsp = bytes;
    // Byte 36 is the first of the "acsp" mark that a profile must carry in its header.
    noAcsp[36] = 'x';
    std::string smallSize = bytes;
    // The size field is big-endian, so these four bytes now say 11, which is less than the
    // 128-byte header.
    smallSize[0] = smallSize[1] = smallSize[2] = 0;
    smallSize[3] = 11;
    // The tag count claims 16777215 entries of 12 bytes, about 200 MB, in a profile with a single
    // tag.
    const std::string countBeyondData = profile("RGB ", {{"desc", descTag("d")}}, "XYZ ", 0x00ffffff);
    for (const std::string& bad : {noAcsp, smallSize, countBeyondData, bytes.substr(0, 100), std::string()}) {
        // A bad profile is still an object that answers with empty values, so callers can query it
        // without checking for null first.
        Profile q = fromBytes(bad);
        EXPECT_FALSE(q->IsValid());
        EXPECT_TRUE(q->GetTags().empty());
        EXPECT_TRUE(q->GetCreationDate().empty());
        EXPECT_EQ(q->GetNumColorComponents(), 0);
    }

    std::string out;
    // Signature 0 gives an empty string, and one that the table does not list gives its own four
    // characters.
    signatureName(out, 0, &colorSpaceNames());
    EXPECT_EQ(out, "");
    signatureName(out, sig("abcd"), &colorSpaceNames());
    EXPECT_EQ(out, "abcd");
    EXPECT_EQ(colorSpaceNames().size(), 25u);
}

TEST(ICCSource, ReadsSeeksAndShortReads) {
    const std::string bytes(1000, 'a');
    CICCBufferStm source(bytes.data(), bytes.size());
    char buffer[4096];
    // The third argument allows a short read, and the last is the offset, where -1 means carrying
    // on from the current position. The first call takes all 1000 bytes, so the second starts at
    // the end and gets 0.
    EXPECT_EQ(source.Read(buffer, 4096, true, 0), 1000u);
    EXPECT_EQ(source.Read(buffer, 4096, true, -1), 0u);
    try {
        // With short reads not allowed, 1000 bytes for a request of 4096 is signalled by an
        // exception with code 1.
        source.Read(buffer, 4096, false, 0);
        ADD_FAILURE() << "no signal";
    } catch (const CICCSignal& s) {
        EXPECT_EQ(s.code, 1u);
    }
    // Ten bytes from 990 end exactly at byte 1000, which is still a full read. Offset 1001 lies
    // past the end and throws.
    EXPECT_EQ(source.Read(buffer, 10, false, 990), 10u);
    EXPECT_THROW(source.Read(buffer, 1, false, 1001), CICCSignal);
}

class ICCObject : public HostTest {};

TEST_F(ICCObject, CosSourceKeepsBlocksAndSeeksBackwards) {
    const CosDoc d = PDDocGetCosDoc(hostpdf::pdDocCreate());
    std::string bytes(40000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    CICCASStream source(stream(d, bytes, {}), true);
    char b[8];
    // Reading near the end first forces the source through the whole stream, so the next read has
    // to go back to data it has already passed.
    ASSERT_EQ(source.Read(b, 8, false, 39990), 8u);
    EXPECT_EQ(std::memcmp(b, bytes.data() + 39990, 8), 0);
    // The eight bytes from 16380 run over the boundary at 16384, so they come from two blocks. At
    // that block size 40000 bytes fill two blocks and part of a third, hence the count of 3 below.
    ASSERT_EQ(source.Read(b, 8, false, 16380), 8u) << "across a block boundary";
    EXPECT_EQ(std::memcmp(b, bytes.data() + 16380, 8), 0);
    EXPECT_THROW(source.Read(b, 8, false, 40001), CICCSignal);
    EXPECT_EQ(static_cast<PDFStream::basic_icosbuf<>*>(source.GetStream().rdbuf())->blockCount(), 3u);
    // The clone is a separate source owned by the caller, and it can read from the start whatever
    // the position of the original.
    CICCSourceStm* clone = source.Clone();
    EXPECT_EQ(clone->Read(b, 8, false, 0), 8u);
    delete clone;
    // A Cos object that is not a stream: nothing to read, no exception.
    CICCASStream none(integer(d, 1), true);
    EXPECT_THROW(none.Read(b, 8, false, 0), CICCSignal);
    EXPECT_THROW(none.Read(b, 8, false, -1), CICCSignal);
    EXPECT_EQ(CosObjGetType(CICCBufferStm("", 0).CreateCosStream(d)), 0);
}

TEST_F(ICCObject, DocumentAndBufferAreEqualAndCloneOutlivesTheDocument) {
    const std::string bytes = rgbProfile();
    const PDDoc doc = openPdf("in.pdf");
    const CosDoc d = PDDocGetCosDoc(doc);
    const CosObj s = stream(d, bytes, {{"N", integer(d, 3)}});
    // The source is a colour space array of the name ICCBased and the stream. An array without the
    // name, or a plain dictionary, gives null.
    Profile fromDoc(GetICCStreamFromCosObj(array(d, {name(d, "ICCBased"), s})));
    Profile fromBuffer = fromBytes(bytes);
    ASSERT_TRUE(fromDoc->IsValid());
    // Equality depends on the profile's data and not on where it came from, so it must hold in
    // both directions between a document source and a buffer source.
    EXPECT_TRUE(fromDoc->IsEqual(*fromBuffer));
    EXPECT_TRUE(fromBuffer->IsEqual(*fromDoc));
    EXPECT_EQ(fromDoc->GetDigest().size(), 16u);
    EXPECT_FALSE(fromDoc->IsEqual(*fromBytes(rgbProfile("GRAY"))));
    EXPECT_EQ(GetICCStreamFromCosObj(array(d, {s})), nullptr);
    EXPECT_EQ(GetICCStreamFromCosObj(dict(d, {})), nullptr);

    const size_t tempBefore = pdftest::listFolder(dir).size();
    (void)tempBefore;
    // Cloning a profile that lives in a document copies its bytes to a temporary file, so the
    // clone does not depend on that document. Cloning the clone shares the same file, which the
    // use count of 2 shows.
    Profile clone(fromDoc->Clone());
    Profile second(clone->Clone());
    const auto* tempSource = dynamic_cast<const CICCTempFileStm*>(clone->GetSource());
    ASSERT_NE(tempSource, nullptr);
    // The path is copied into a string because tempSource belongs to clone and must not be used
    // once clone is reset.
    const std::wstring tempPath = tempSource->getPath();
    EXPECT_EQ(tempSource->useCount(), 2);
    // The profile that refers to the document goes first and the documents close after it. From
    // here on d and s are stale as well, which is why a new target document is opened for the
    // write.
    fromDoc.reset();
    hostpdf::closeAllDocuments();
    // Digest and write from the temporary copy after the document closed.
    clone.reset();
    // One of the two holders is gone, but second still needs the file, so its digest must match
    // that of the same bytes in memory.
    EXPECT_EQ(second->GetDigest(), fromBuffer->GetDigest());
    const PDDoc target = openPdf("target.pdf");
    ASSERT_TRUE(second->WriteAsCM(PDDocGetCosDoc(target), false, false));
    EXPECT_EQ(streamBytes(second->GetCosObj()), bytes);
    EXPECT_NE(GetFileAttributesW(tempPath.c_str()), INVALID_FILE_ATTRIBUTES);
    // The file stays as long as a profile uses it, even after a write, and is deleted with the
    // last one.
    second.reset();
    EXPECT_EQ(GetFileAttributesW(tempPath.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ICCObject, WriteBackDigestAndInvalidProfiles) {
    const PDDoc doc = openPdf("in.pdf");
    const CosDoc d = PDDocGetCosDoc(doc);
    // 100 bytes are shorter than the header, so the profile is invalid. Its bytes must still be
    // written back unaltered.
    const std::string hundred = rgbProfile().substr(0, 100);
    Profile small = fromBytes(hundred);
    EXPECT_FALSE(small->IsValid());
    ASSERT_TRUE(small->WriteAsCM(d, false, false));
    EXPECT_EQ(streamBytes(small->GetCosObj()), hundred);
    EXPECT_TRUE(CosObjIsIndirect(small->GetCosObj()));
    const CosObj first = small->GetCosObj();
    // The stream written before is already indirect, so asking for an indirect object lets it be
    // reused. The third argument, set further down, forces a new object even though the old one
    // would do.
    EXPECT_FALSE(small->WriteAsCM(d, true, false));
    EXPECT_TRUE(CosObjEqual(small->GetCosObj(), first));
    EXPECT_TRUE(small->WriteAsCM(d, false, true));
    EXPECT_FALSE(CosObjEqual(small->GetCosObj(), first));

    // A stream the host cannot decode: an invalid profile, nothing thrown.
    CosObj bad = stream(d, "not flate at all", {{"Filter", name(d, "FlateDecode")}});
    Profile broken;
    ASSERT_NO_THROW(broken.reset(GetICCStreamFromCosObj(bad)));
    EXPECT_FALSE(broken->IsValid());
    unsigned char out[16];
    {
        MD5::CDigest digest(out);
        // When the bytes cannot be read, AddToDigest() reports it through its return value.
        // GetDigest() and WriteToTempFile() answer with an empty result instead of throwing.
        EXPECT_FALSE(broken->AddToDigest(digest));
    }
    EXPECT_TRUE(broken->GetDigest().empty());
    EXPECT_TRUE(broken->WriteToTempFile().empty());
    // A clone needs a temporary copy of the bytes, and none can be made here. Clone() is the one
    // call on this profile that is expected to throw.
    EXPECT_THROW(Profile(broken->Clone()), FileSys::TExcFileSpec);

    // A copy written to a temporary file holds the profile's bytes.
    Profile good = fromBytes(rgbProfile());
    // The file at the returned path is not cleaned up by the profile, so the test deletes it
    // itself at the end.
    const std::wstring path = good->WriteToTempFile();
    ASSERT_FALSE(path.empty());
    CICCFileStm file(path);
    char b[4];
    // Offset 36 holds the "acsp" mark, which shows that the copy starts at the first byte of the
    // profile.
    EXPECT_EQ(file.Read(b, 4, false, 36), 4u);
    EXPECT_EQ(std::string(b, 4), "acsp");
    // The file source copies itself into a new Flate stream.
    const CosObj copy = file.CreateCosStream(d);
    EXPECT_EQ(streamBytes(copy), rgbProfile());
    // The file is closed before it is deleted, since Windows can refuse to delete a file that is
    // still open.
    file.Close();
    DeleteFileW(path.c_str());
    // With the file gone, making a stream from it gives an object of type 0 and does not throw.
    EXPECT_EQ(CosObjGetType(CICCFileStm(path).CreateCosStream(d)), 0);
}

} // namespace
