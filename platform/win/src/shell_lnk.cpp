/*
 * Converts between the bytes of a ".lnk" file and a LinkData. parseLink walks the blocks in file
 * order (header, item-id list, link info, counted strings) with one running offset, and the
 * header's flags say which blocks are present. writeLink emits the same order through a Writer
 * that appends bytes and patches sizes and offsets once they are known. Both sides must agree on
 * the order of the strings and the field offsets, since the strings carry no tag of their own. The
 * code does no file access; the caller supplies or stores the bytes.
 */
#include "shell_lnk.h"

#include "winsi_internal.h"

namespace winsi::shell {

namespace {

// 76 bytes: parseLink takes its fields from fixed offsets within them, and the fields writeLink
// emits before the link info must add up to exactly this.
constexpr uint32_t kHeaderSize = 0x4C;
constexpr uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

enum LinkFlags : uint32_t {
    HasLinkTargetIdList = 0x1,
    HasLinkInfo = 0x2,
    HasName = 0x4,
    HasRelativePath = 0x8,
    HasWorkingDir = 0x10,
    HasArguments = 0x20,
    HasIconLocation = 0x40,
    IsUnicode = 0x80,
    ForceNoLinkInfo = 0x100,
};
enum LinkInfoFlags : uint32_t {
    VolumeIdAndLocalBasePath = 0x1,
    CommonNetworkRelativeLinkAndPathSuffix = 0x2,
};
constexpr uint32_t kDriveFixed = 3;
constexpr uint32_t kNetLanman = 0x00020000; // network provider type of Windows shares
constexpr uint32_t kValidNetType = 0x2;

// Reading: every access is checked against the bounds of its block.
struct Reader {
    const uint8_t* p;
    size_t n;
    // Written as a subtraction so that large values from the file cannot overflow a sum; at <= n
    // is tested first so that n - at cannot wrap. With n 100 and at 96, four bytes fit and eight
    // do not.
    bool has(size_t at, size_t count) const { return at <= n && count <= n - at; }
    // The integer readers do no checking of their own: call has() for the range first. Values are
    // little-endian, so the bytes 34 12 read as 0x1234.
    uint16_t u16(size_t at) const { return uint16_t(p[at] | (p[at + 1] << 8)); }
    uint32_t u32(size_t at) const { return uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16); }
    uint64_t u64(size_t at) const { return uint64_t(u32(at)) | (uint64_t(u32(at + 4)) << 32); }

    // A NUL-terminated code-page string starting at `at`, within [0, n).
    bool cstr(size_t at, std::wstring& out) const {
        if (at >= n)
            return false;
        size_t e = at;
        while (e < n && p[e])
            ++e;
        // Reaching the end without a NUL is an error, and out keeps its old value.
        if (e == n)
            return false;
        out = detail::acpToWide(std::string_view(reinterpret_cast<const char*>(p + at), e - at));
        return true;
    }
    // A NUL-terminated UTF-16 string starting at `at`.
    bool wstr(size_t at, std::wstring& out) const {
        std::u16string s;
        for (size_t e = at;; e += 2) {
            // Checked for each unit, since the length is unknown until the NUL turns up; a string
            // that runs off the block fails here.
            if (!has(e, 2))
                return false;
            uint16_t u = u16(e);
            if (!u)
                break;
            s += char16_t(u);
        }
        out = detail::utf16ToWide(s);
        return true;
    }
};

// Reads the link-info block at `at` and sets next to the first byte after it. On false, out may be
// partly filled and next must not be used.
bool parseLinkInfo(const Reader& all, size_t at, size_t& next, LinkData& out) {
    if (!all.has(at, 4))
        return false;
    uint32_t size = all.u32(at);
    // 0x1C is seven 32-bit fields, so after this test the reads up to offset 24 are within the
    // block.
    if (size < 0x1C || !all.has(at, size))
        return false;
    next = at + size;
    // Offsets in the block count from its own start. A reader limited to the block makes them
    // usable as they are and stops them from reaching into the data behind it.
    Reader r{all.p + at, size};
    uint32_t headerSize = r.u32(4);
    if (headerSize < 0x1C || headerSize > size)
        return false;
    uint32_t flags = r.u32(8);
    uint32_t localOffset = r.u32(16), netOffset = r.u32(20), suffixOffset = r.u32(24);
    uint32_t localUnicode = 0, suffixUnicode = 0;
    // A header of 0x24 bytes has two more offsets, at 28 and 32, for the Unicode texts. With a
    // shorter header they stay 0, which selects the code-page strings below.
    if (headerSize >= 0x24) {
        localUnicode = r.u32(28);
        suffixUnicode = r.u32(32);
    }
    if (flags & VolumeIdAndLocalBasePath) {
        bool ok = localUnicode ? r.wstr(localUnicode, out.localBasePath) : r.cstr(localOffset, out.localBasePath);
        if (!ok)
            return false;
    }
    if (flags & CommonNetworkRelativeLinkAndPathSuffix) {
        if (!r.has(netOffset, 0x14))
            return false;
        uint32_t cnrlSize = r.u32(netOffset);
        if (cnrlSize < 0x14 || !r.has(netOffset, cnrlSize))
            return false;
        // The network link is a block within the block: its offsets count from its own start,
        // hence another narrowed reader.
        Reader c{r.p + netOffset, cnrlSize};
        uint32_t nameOffset = c.u32(8);
        bool ok = false;
        // The fixed part is 0x14 bytes. A name offset beyond it shows that further fields follow,
        // the first being the offset of the Unicode name; if that is 0, the code-page name is
        // used.
        if (nameOffset > 0x14 && c.has(0x14, 4) && c.u32(0x14))
            ok = c.wstr(c.u32(0x14), out.netName);
        else
            ok = c.cstr(nameOffset, out.netName);
        if (!ok)
            return false;
    }
    // The suffix is stored once and serves both kinds of target. It must be present even when
    // empty, as a lone NUL.
    if (flags & (VolumeIdAndLocalBasePath | CommonNetworkRelativeLinkAndPathSuffix)) {
        bool ok = suffixUnicode ? r.wstr(suffixUnicode, out.commonPathSuffix) : r.cstr(suffixOffset, out.commonPathSuffix);
        if (!ok)
            return false;
    }
    return true;
}

// A counted string of the string-data section.
bool countedString(const Reader& r, size_t& at, bool unicode, std::wstring& out) {
    if (!r.has(at, 2))
        return false;
    // The count is in characters without a terminator: a count of 5 in a Unicode link takes 10
    // bytes, and at moves on by 12 in all.
    size_t count = r.u16(at);
    at += 2;
    size_t bytes = count * (unicode ? 2 : 1);
    if (!r.has(at, bytes))
        return false;
    if (unicode) {
        std::u16string s;
        for (size_t i = 0; i < count; ++i)
            s += char16_t(r.u16(at + 2 * i));
        out = detail::utf16ToWide(s);
    } else {
        out = detail::acpToWide(std::string_view(reinterpret_cast<const char*>(r.p + at), bytes));
    }
    at += bytes;
    return true;
}

std::wstring joined(const std::wstring& base, const std::wstring& suffix) {
    if (suffix.empty())
        return base;
    if (!base.empty() && base.back() == L'\\')
        return base + suffix;
    return base + L"\\" + suffix;
}

// Writing.
struct Writer {
    // Grows at the end only; put32 is the one method that changes bytes already written, and its
    // four bytes must exist.
    std::vector<uint8_t> b;
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void u64(uint64_t v) {
        u32(uint32_t(v));
        u32(uint32_t(v >> 32));
    }
    void put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    }
    void cstr(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        u8(0);
    }
    void wstr(const std::u16string& s) {
        for (char16_t c : s)
            u16(uint16_t(c));
        u16(0);
    }
};

std::u16string toUtf16(const std::wstring& w) {
    std::u16string s;
    for (wchar_t wc : w) {
        uint32_t c = uint32_t(wc);
        // wchar_t holds a whole code point here, so those above 0xFFFF need a surrogate pair.
        // 0x1F600 less 0x10000 is 0xF600; its upper ten bits give 0xD83D and its lower ten 0xDE00.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            s += char16_t(0xD800 + (c >> 10));
            s += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            s += char16_t(c);
        }
    }
    return s;
}

// Appends one link-info block for either the network or the local target; when the link has a
// network name, that one is written and the local base path is not. Offsets are left as zeros and
// filled in as each part is appended.
void writeLinkInfo(Writer& w, const LinkData& link) {
    const bool network = link.hasNetwork();
    // The link-info header's Unicode fields hold the local base path and the
    // suffix; the share's name has its own in the network link.
    const bool unicode = (!network && !detail::representableInAcp(link.localBasePath)) ||
                         !detail::representableInAcp(link.commonPathSuffix);
    const bool netUnicode = network && !detail::representableInAcp(link.netName);
    const uint32_t headerSize = unicode ? 0x24 : 0x1C;
    size_t start = w.b.size();
    w.u32(0); // size, patched below
    w.u32(headerSize);
    w.u32(network ? CommonNetworkRelativeLinkAndPathSuffix : VolumeIdAndLocalBasePath);
    size_t fields = w.b.size();
    // Reserves the offset fields that follow the first 12 bytes: four for a header of 0x1C bytes,
    // six for 0x24. Index i lies at offset 12 + 4 * i, so field(3) is the suffix offset that
    // parseLinkInfo reads at 24.
    for (uint32_t i = 0; i < (headerSize - 12) / 4; ++i)
        w.u32(0);
    auto rel = [&] { return uint32_t(w.b.size() - start); };
    auto field = [&](int index, uint32_t value) { w.put32(fields + 4 * size_t(index), value); };
    if (!network) {
        field(0, rel()); // VolumeID
        // Four 32-bit fields make 16 bytes, and the NUL of the empty label is the 17th; the label
        // offset 0x10 points at it.
        w.u32(0x11);     // its size: the fixed part and an empty label
        w.u32(kDriveFixed);
        w.u32(0);        // serial
        w.u32(0x10);     // label offset
        w.u8(0);
        field(1, rel());
        w.cstr(detail::wideToAcp(link.localBasePath));
    } else {
        field(2, rel());
        size_t cnrl = w.b.size();
        w.u32(0);       // size, patched
        w.u32(kValidNetType);
        // A net name offset past 0x14 says that the offsets of the Unicode
        // net and device names follow; the narrow name stays for readers
        // that know only it.
        w.u32(netUnicode ? 0x1C : 0x14);
        w.u32(0);       // no device name
        w.u32(kNetLanman);
        if (netUnicode) {
            w.u32(0);   // Unicode net name offset, patched
            w.u32(0);   // no Unicode device name
        }
        w.cstr(detail::wideToAcp(link.netName));
        if (netUnicode) {
            // The offset counts from the start of the network link, not of the whole block, just
            // as parseLinkInfo's inner reader expects.
            w.put32(cnrl + 0x14, uint32_t(w.b.size() - cnrl));
            w.wstr(toUtf16(link.netName));
        }
        // Patched after the names, so that the size covers them.
        w.put32(cnrl, uint32_t(w.b.size() - cnrl));
    }
    field(3, rel());
    // Written even when empty, because the reader looks for a terminated suffix whenever a target
    // is present.
    w.cstr(detail::wideToAcp(link.commonPathSuffix));
    if (unicode) {
        if (!network) {
            field(4, rel());
            w.wstr(toUtf16(link.localBasePath));
        }
        field(5, rel());
        w.wstr(toUtf16(link.commonPathSuffix));
    }
    w.put32(start, uint32_t(w.b.size() - start));
}

} // namespace

// An empty result means that the link has no target of this kind; ShellLink::GetPath relies on
// that to choose between the two.
std::wstring LinkData::localTarget() const { return hasLocal() ? joined(localBasePath, commonPathSuffix) : L""; }
std::wstring LinkData::networkTarget() const { return hasNetwork() ? joined(netName, commonPathSuffix) : L""; }

bool parseLink(const uint8_t* data, size_t size, LinkData& out) {
    out = LinkData{};
    Reader r{data, size};
    // The length test precedes the first read, so an empty or short file is refused without
    // touching its bytes.
    if (!data || !r.has(0, kHeaderSize) || r.u32(0) != kHeaderSize)
        return false;
    for (int i = 0; i < 16; ++i)
        if (data[4 + i] != kLinkClsid[i])
            return false;
    uint32_t flags = r.u32(20);
    out.attributes = r.u32(24);
    out.creation = r.u64(28);
    out.access = r.u64(36);
    out.write = r.u64(44);
    out.fileSize = r.u32(52);
    out.iconIndex = int32_t(r.u32(56));
    out.showCommand = r.u32(60);
    size_t at = kHeaderSize;
    if (flags & HasLinkTargetIdList) {
        if (!r.has(at, 2))
            return false;
        // The list is skipped, not kept; only its presence is remembered. The size leaves out its
        // own two bytes: a list of 20 bytes moves at from 76 to 98.
        size_t listSize = r.u16(at);
        if (!r.has(at + 2, listSize))
            return false;
        out.hasIdList = true;
        at += 2 + listSize;
    }
    if ((flags & HasLinkInfo) && !(flags & ForceNoLinkInfo)) {
        size_t next = 0;
        if (!parseLinkInfo(r, at, next, out))
            return false;
        at = next;
    } else if (flags & HasLinkInfo) {
        // Present but to be ignored: skip it by its size.
        if (!r.has(at, 4) || !r.has(at, r.u32(at)))
            return false;
        at += r.u32(at);
    }
    // One flag sets the character width for all the counted strings of the file.
    const bool unicode = flags & IsUnicode;
    // The table's order is the order in the file. A string whose flag is clear takes no bytes, so
    // a changed order would assign texts to the wrong fields.
    const std::pair<uint32_t, std::wstring*> strings[] = {
        {HasName, &out.description},         {HasRelativePath, &out.relativePath},
        {HasWorkingDir, &out.workingDir},    {HasArguments, &out.arguments},
        {HasIconLocation, &out.iconLocation},
    };
    for (const auto& [flag, target] : strings)
        if ((flags & flag) && !countedString(r, at, unicode, *target))
            return false;
    // Extra-data blocks follow; nothing here needs them.
    return true;
}

std::vector<uint8_t> writeLink(const LinkData& link) {
    Writer w;
    // Strings are always written as UTF-16, so no text depends on the code page. The item-id list
    // is not written, so its flag stays clear even if the link was loaded with one.
    uint32_t flags = IsUnicode;
    if (link.hasLocal() || link.hasNetwork())
        flags |= HasLinkInfo;
    // Has to list the strings in the same order as the table in parseLink.
    const std::pair<uint32_t, const std::wstring*> strings[] = {
        {HasName, &link.description},         {HasRelativePath, &link.relativePath},
        {HasWorkingDir, &link.workingDir},    {HasArguments, &link.arguments},
        {HasIconLocation, &link.iconLocation},
    };
    // The flags go into the header, ahead of the strings, so they are worked out first. An empty
    // text gets no flag and no bytes, and reads back as empty.
    for (const auto& [flag, text] : strings)
        if (!text->empty())
            flags |= flag;
    w.u32(kHeaderSize);
    w.b.insert(w.b.end(), kLinkClsid, kLinkClsid + 16);
    w.u32(flags);
    w.u32(link.attributes);
    w.u64(link.creation);
    w.u64(link.access);
    w.u64(link.write);
    w.u32(link.fileSize);
    w.u32(uint32_t(link.iconIndex));
    w.u32(link.showCommand);
    w.u16(0); // hot key
    // This and the two 32-bit zeros after it are reserved fields that complete the 76 bytes of the
    // header.
    w.u16(0);
    w.u32(0);
    w.u32(0);
    if (flags & HasLinkInfo)
        writeLinkInfo(w, link);
    for (const auto& [flag, text] : strings) {
        if (!(flags & flag))
            continue;
        std::u16string s = toUtf16(*text);
        // The count field has 16 bits, so a longer text is cut to 65535 units; otherwise the count
        // would wrap and no longer match the data.
        if (s.size() > 0xFFFF)
            s.resize(0xFFFF);
        w.u16(uint16_t(s.size()));
        for (char16_t c : s)
            w.u16(uint16_t(c));
    }
    w.u32(0); // terminal extra-data block
    return w.b;
}

} // namespace winsi::shell
