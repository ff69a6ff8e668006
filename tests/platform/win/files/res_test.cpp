// The .res reader on hand-made images: layout, bounds, language choice and
// string blocks.
#include <gtest/gtest.h>

#include "files_res.h"

using namespace winsi::files;

namespace {

// Builds .res images byte by byte and checks how they are read. Each entry() call appends one
// little-endian header with its data. The tests hand the bytes to parseRes, which fills a
// ResourceSet whose entries hold offsets into its own bytes, and then look things up there by
// type, name and language. The constructor writes the empty entry that opens an image, 32 bytes
// long, so the first entry a test adds starts at byte 32.
struct ResBuilder {
    std::vector<uint8_t> bytes;
    void u16(uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void pad() {
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
    // A number is written as the marker 0xFFFF and the value, a name as UTF-16 with a closing
    // zero. `num` is ignored when there is a name.
    void id(const std::u16string& name, uint16_t num) {
        if (name.empty()) {
            u16(0xFFFF);
            u16(num);
        } else {
            for (char16_t c : name)
                u16(uint16_t(c));
            u16(0);
        }
    }
    // The data size is noted before padding, so fill bytes are not counted. The header size counts
    // both size fields and depends on the name: for `Named` it is 8 + 4 + 12 + 16 = 40.
    void entry(uint16_t type, const std::u16string& name, uint16_t num, uint16_t lang, const std::vector<uint8_t>& data) {
        size_t start = bytes.size();
        u32(uint32_t(data.size()));
        u32(0); // header size, patched below
        id(u"", type);
        id(name, num);
        pad();
        u32(0);    // data version
        u16(0x30); // memory flags
        u16(lang);
        u32(0); // version
        u32(0); // characteristics
        uint32_t header = uint32_t(bytes.size() - start);
        for (int i = 0; i < 4; ++i)
            bytes[start + 4 + i] = uint8_t(header >> (8 * i));
        bytes.insert(bytes.end(), data.begin(), data.end());
        pad();
    }
    ResBuilder() { entry(0, u"", 0, 0, {}); }
};

// A block has 16 slots, each a length word followed by that many characters with no closing zero.
// Slots without a string get length 0, so later ones keep their position.
std::vector<uint8_t> stringBlock(const std::vector<std::u16string>& strings) {
    ResBuilder b;
    // Only the raw writers are wanted here, so the leading entry from the constructor is dropped.
    b.bytes.clear();
    for (size_t i = 0; i < 16; ++i) {
        std::u16string s = i < strings.size() ? strings[i] : u"";
        b.u16(uint16_t(s.size()));
        for (char16_t c : s)
            b.u16(uint16_t(c));
    }
    return b.bytes;
}

TEST(ResReader, ReadsEntriesAndChoosesLanguages) {
    ResBuilder b;
    b.entry(10, u"", 7, 0x0407, {1});
    b.entry(10, u"", 7, 0x0409, {2});
    b.entry(10, u"", 7, 0x0807, {3});
    b.entry(10, u"Named", 0, 0x0409, {4, 5, 6});
    ResourceSet set;
    ASSERT_TRUE(parseRes(b.bytes, set));
    ASSERT_EQ(set.entries.size(), 4u) << "the leading empty entry is skipped";
    ResId rcdata{true, 10, {}}, seven{true, 7, {}};
    uint32_t err = 0;
    // The first data byte tells the entries apart. The result is dereferenced unchecked, so this
    // serves only for look-ups that must succeed.
    auto pick = [&](uint16_t lang) { return set.bytes[chooseResource(set, rcdata, seven, lang, err)->offset]; };
    EXPECT_EQ(pick(0x0807), 3) << "the user's language";
    // The primary language is the low ten bits: 0x0C07 gives 7, as do 0x0407 and 0x0807, and the
    // earlier entry wins.
    EXPECT_EQ(pick(0x0C07), 1) << "then the same primary language";
    EXPECT_EQ(pick(0x040C), 2) << "then US English";
    ResId named{false, 0, L"NAMED"};
    const ResEntry* e = chooseResource(set, rcdata, named, 0x0409, err);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->size, 3u);
    EXPECT_EQ(e->offset % 4, 0u);
    // Each failure names the first level that did not match: 1813 the type, 1814 the name, 1815
    // the language.
    EXPECT_FALSE(chooseResource(set, ResId{true, 6, {}}, seven, 0x0409, err));
    EXPECT_EQ(err, 1813u);
    EXPECT_FALSE(chooseResource(set, rcdata, ResId{true, 8, {}}, 0x0409, err));
    EXPECT_EQ(err, 1814u);
    // Unlike chooseResource, which answered 0x040C with US English above, this look-up takes the
    // exact language or nothing.
    EXPECT_FALSE(findResourceLang(set, rcdata, seven, 0x040C, err));
    EXPECT_EQ(err, 1815u);
    EXPECT_TRUE(findResourceLang(set, rcdata, seven, 0x0409, err));

    ResBuilder neutral;
    neutral.entry(10, u"", 7, 0x0409, {2});
    neutral.entry(10, u"", 7, 0, {9});
    // `set` is used again and must be refilled, not added to; a leftover 0x0407 entry would win
    // here.
    ASSERT_TRUE(parseRes(neutral.bytes, set));
    EXPECT_EQ(set.bytes[chooseResource(set, rcdata, seven, 0x0407, err)->offset], 9) << "neutral first";
}

TEST(ResReader, RefusesDamagedImages) {
    ResBuilder b;
    b.entry(6, u"", 1, 0, stringBlock({u"x"}));
    ResourceSet set;
    auto cut = b.bytes;
    // The data is 34 bytes plus 2 of padding, so cutting 8 takes 6 bytes of real data.
    cut.resize(cut.size() - 8);
    EXPECT_FALSE(parseRes(cut, set)) << "data beyond the end";
    auto bad = b.bytes;
    bad[32 + 4] = 8; // header size smaller than a header
    bad[32 + 5] = bad[32 + 6] = bad[32 + 7] = 0;
    EXPECT_FALSE(parseRes(bad, set));
    auto unterminated = ResBuilder().bytes;
    ResBuilder n;
    n.u32(0);
    n.u32(0x40);
    for (int i = 0; i < 40; ++i)
        n.u16('A'); // a name without its end inside the header
    // Skips the builder's own leading 32 bytes. The header claims 64 bytes, of which 56 are left
    // for the name, and all of them are letters.
    unterminated.insert(unterminated.end(), n.bytes.begin() + 32, n.bytes.end());
    EXPECT_FALSE(parseRes(unterminated, set));
}

TEST(ResReader, StringBlocks) {
    ResBuilder b;
    // Block 2 holds ids 16..31.
    b.entry(6, u"", 2, 0, stringBlock({u"sixteen", u"", u"eighteen \u00e4"}));
    ResourceSet set;
    ASSERT_TRUE(parseRes(b.bytes, set));
    std::wstring s;
    // The block number is id / 16 + 1 and the slot id % 16: 16 is slot 0 of block 2, 18 is slot 2.
    // Id 3 would need block 1.
    EXPECT_TRUE(loadStringRes(set, 16, 0x0409, s));
    EXPECT_EQ(s, L"sixteen");
    EXPECT_TRUE(loadStringRes(set, 18, 0x0409, s));
    EXPECT_EQ(s, L"eighteen \u00e4");
    EXPECT_FALSE(loadStringRes(set, 17, 0x0409, s)) << "an empty entry is no string";
    EXPECT_FALSE(loadStringRes(set, 3, 0x0409, s)) << "another block";
    // A block cut short does not read past its end.
    ResBuilder shortBlock;
    // The length says 5 characters, 10 bytes, but only 2 bytes follow.
    shortBlock.entry(6, u"", 1, 0, {5, 0, 'a', 0});
    ASSERT_TRUE(parseRes(shortBlock.bytes, set));
    EXPECT_FALSE(loadStringRes(set, 0, 0x0409, s));
}

} // namespace
