// The binary shell-link format on its own: what the writer produces reads
// back, links as Windows writes them read, and damaged data is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell_lnk.h"

using winsi::shell::LinkData;
using winsi::shell::parseLink;
using winsi::shell::writeLink;

namespace {

// Little-endian builder for hand-made links.
struct Bytes {
    std::vector<uint8_t> b;
    // The writers return the object so that fields can be chained in file order.
    Bytes& u8(uint8_t v) { b.push_back(v); return *this; }
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    // Adds the closing zero, so offsets worked out from a string's length need one byte more.
    Bytes& str(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return u8(0);
    }
    Bytes& append(const std::vector<uint8_t>& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

// The fixed header of 0x4C = 76 bytes: size, class id, flags, attributes, three times, then 24
// bytes starting with the file size. `flags` says which blocks follow, so a caller has to append
// exactly those, in the format's order.
std::vector<uint8_t> header(uint32_t flags) {
    Bytes h;
    h.u32(0x4C);
    for (uint8_t c : {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46})
        h.u8(c);
    h.u32(flags).u32(0x20); // archive attribute
    for (int i = 0; i < 6; ++i)
        h.u32(0); // three times
    h.u32(1234).u32(0).u32(1).u16(0).u16(0).u32(0).u32(0);
    return h.b;
}

// A link to a file on a mapped network drive, laid out as Windows writes
// it: an item-id list, a link-info block with the drive's base path and the
// share, a relative path, and an extra-data terminator.
std::vector<uint8_t> mappedDriveLink() {
    Bytes l;
    // Announces an id list (0x1), link info (0x2), a relative path (0x8) and strings in UTF-16
    // (0x80).
    l.append(header(0x1 | 0x2 | 0x8 | 0x80));
    l.u16(6).u16(4).u16(0x1F).u16(0); // id list: one 4-byte item, terminator
    Bytes info;
    const uint32_t headerSize = 0x1C;
    Bytes volume;
    // 0x11 is the block's full size: four words and the single zero byte of an empty label, which
    // starts at 0x10.
    volume.u32(0x11).u32(4 /* remote */).u32(0xABCD).u32(0x10).u8(0);
    const std::string base = "H:\\";
    Bytes cnrl;
    cnrl.u32(0).u32(0x2).u32(0x14).u32(0).u32(0x00020000).str("\\\\SRV\\Docs");
    // The size was written as 0 and is filled in now. It is 20 + 11 = 31, so setting the lowest
    // byte is enough.
    cnrl.b[0] = uint8_t(cnrl.b.size());
    const std::string suffix = "Reports\\q1.pdf";
    // Offsets count from the start of the link-info block, in the order the parts are appended
    // below: volume at 28, base path at 45, share at 49, suffix at 80, 95 bytes in all. Changing a
    // string moves everything behind it.
    uint32_t volumeAt = headerSize;
    uint32_t baseAt = volumeAt + uint32_t(volume.b.size());
    uint32_t cnrlAt = baseAt + uint32_t(base.size() + 1);
    uint32_t suffixAt = cnrlAt + uint32_t(cnrl.b.size());
    uint32_t total = suffixAt + uint32_t(suffix.size() + 1);
    info.u32(total).u32(headerSize).u32(0x1 | 0x2).u32(volumeAt).u32(baseAt).u32(cnrlAt).u32(suffixAt);
    info.append(volume.b).str(base).append(cnrl.b).str(suffix);
    l.append(info.b);
    const std::u16string rel = u"..\\Reports\\q1.pdf";
    // Strings outside the link-info block carry a count of characters, here 17, and no closing
    // zero.
    l.u16(uint16_t(rel.size()));
    for (char16_t c : rel)
        l.u16(uint16_t(c));
    l.u32(0);
    return l.b;
}

// Covers local and network targets, with and without characters that the narrow strings can't
// hold. Those characters must come back unchanged.
TEST(LinkFormat, WrittenLinksReadBack) {
    struct Case {
        const char* what;
        std::wstring local, net, suffix;
    } cases[] = {
        {"local", L"C:\\Docs\\a.pdf", L"", L""},
        {"network", L"", L"\\\\srv\\share", L"dir\\f.pdf"},
        {"share root", L"", L"\\\\srv\\share", L""},
        {"outside the code page", L"C:\\\u4e2d\\\U0001F600.pdf", L"", L""},
        {"network outside the code page", L"", L"\\\\srv\\share", L"\u4e2d.pdf"},
        {"share name outside the code page", L"", L"\\\\srv\\\u0200share", L"dir\\f.pdf"},
        {"share name and suffix outside the code page", L"", L"\\\\\u4e2d\\share", L"\U0001F600.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LinkData in;
        in.localBasePath = c.local;
        in.netName = c.net;
        in.commonPathSuffix = c.suffix;
        in.attributes = 0x20;
        in.fileSize = 77;
        in.write = 0x01D0000000000000ull;
        in.description = L"Beschreibung \u00e4";
        in.arguments = L"-x \"y z\"";
        in.workingDir = L"C:\\Work";
        auto bytes = writeLink(in);
        LinkData out;
        ASSERT_TRUE(parseLink(bytes.data(), bytes.size(), out));
        // The joined targets are compared, not the single fields, so it doesn't matter how a path
        // is divided between base and suffix.
        EXPECT_EQ(out.localTarget(), in.localTarget());
        EXPECT_EQ(out.networkTarget(), in.networkTarget());
        EXPECT_EQ(out.attributes, 0x20u);
        EXPECT_EQ(out.fileSize, 77u);
        EXPECT_EQ(out.write, in.write);
        EXPECT_EQ(out.description, in.description);
        EXPECT_EQ(out.arguments, in.arguments);
        EXPECT_EQ(out.workingDir, in.workingDir);
        EXPECT_FALSE(out.hasIdList);
    }
}

TEST(LinkFormat, ShareNameOutsideTheCodePageKeepsItsNarrowForm) {
    LinkData in;
    in.netName = L"\\\\srv\\\u0200share";
    auto bytes = writeLink(in);
    // U+0200 has no narrow form and turns into `?`. The added zero makes the search match only
    // where the string ends, so a longer name doesn't count.
    const std::string narrow = std::string("\\\\srv\\?share") + '\0';
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), narrow.begin(), narrow.end()), bytes.end());
    LinkData out;
    ASSERT_TRUE(parseLink(bytes.data(), bytes.size(), out));
    // The full name can't come from the narrow string, which has lost a character, so it must have
    // been stored in wide form as well.
    EXPECT_EQ(out.netName, in.netName);
}

TEST(LinkFormat, ReadsLinksAsWindowsWritesThem) {
    auto bytes = mappedDriveLink();
    LinkData out;
    ASSERT_TRUE(parseLink(bytes.data(), bytes.size(), out));
    EXPECT_TRUE(out.hasIdList);
    EXPECT_EQ(out.localTarget(), L"H:\\Reports\\q1.pdf");
    EXPECT_EQ(out.networkTarget(), L"\\\\SRV\\Docs\\Reports\\q1.pdf");
    EXPECT_EQ(out.relativePath, L"..\\Reports\\q1.pdf");
    EXPECT_EQ(out.fileSize, 1234u);

    // Only an item-id list: no file path at all.
    Bytes idOnly;
    idOnly.append(header(0x1)).u16(6).u16(4).u16(0x2E).u16(0).u32(0);
    // `out` still holds the targets of the link before, so parseLink has to clear what the new
    // link doesn't have.
    ASSERT_TRUE(parseLink(idOnly.b.data(), idOnly.b.size(), out));
    EXPECT_TRUE(out.localTarget().empty());
    EXPECT_TRUE(out.networkTarget().empty());
}

TEST(LinkFormat, RefusesDamagedData) {
    // Every cut of a sound link fails cleanly or reads (a cut inside the
    // unread extra data still reads); none reads past the end.
    auto bytes = mappedDriveLink();
    // The last 4 bytes are the extra-data terminator. The link has 219 bytes, so cuts at 215 to
    // 218 still read and shorter ones must fail.
    const size_t stringsEnd = bytes.size() - 4;
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n); // own allocation: ASan sees overreads
        LinkData out;
        EXPECT_EQ(parseLink(cut.data(), cut.size(), out), n >= stringsEnd) << "cut at " << n;
    }
    // `at` is a byte offset into the sample link, and `value` replaces the four bytes there. The
    // id list starts at 0x4C and takes 8 bytes, so link info begins at 0x4C + 8; changing the
    // sample's layout means changing these offsets.
    struct Patch {
        const char* what;
        size_t at;
        uint32_t value;
    } patches[] = {
        {"header size", 0, 0x4D},
        {"class id", 4, 0x00021402},
        {"id list size beyond the end", 0x4C, 0xFFFF},
        {"link info size beyond the end", 0x4C + 8, 0x7FFFFFFF},
        {"link info header larger than the block", 0x4C + 8 + 4, 0x1000},
        {"local base path offset beyond the block", 0x4C + 8 + 16, 0x5000},
        {"network link offset beyond the block", 0x4C + 8 + 20, 0xFFFFFFF0},
    };
    // The offset 0xFFFFFFF0 tests the bounds arithmetic: adding 0x20 to it in 32 bits wraps round
    // to 0x10, which would look as if it lay inside the block.
    for (const auto& p : patches) {
        SCOPED_TRACE(p.what);
        // Each patch gets a fresh link, so a refusal comes from that one change.
        auto bad = mappedDriveLink();
        for (int i = 0; i < 4; ++i)
            bad[p.at + i] = uint8_t(p.value >> (8 * i));
        LinkData out;
        EXPECT_FALSE(parseLink(bad.data(), bad.size(), out));
    }
    LinkData out;
    EXPECT_FALSE(parseLink(nullptr, 0, out));
}

} // namespace
