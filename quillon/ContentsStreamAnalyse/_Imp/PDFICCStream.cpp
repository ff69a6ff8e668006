/*
 * Parses an ICC profile and serves its tags, digest and copies from one shared source.
 * Construction reads the header and tag table; GetTag decodes a tag's value on demand and caches
 * it in the table. While a value is decoded, m_TagRemaining holds the bytes the tag may still use,
 * and requireInTag charges reads against it. Malformed data raises a CICCSignal, which
 * ParseHeader, GetTag and readAll catch and turn into an invalid profile, an empty tag or a false
 * result. Operations share the source's read position, so each begins at an absolute offset and
 * closes or reopens the source when done.
 */
#include "ContentsStreamAnalyse/PDFICCStream.h"

#include "Encoding/Encoding.h"
#include "FileSys/FileSysTags.h"
#include "Strings/StringsMessage.h"

#include "PDFCosUtil.h"

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace {

constexpr std::size_t c_ReadPiece = 65536;

// ICC data is big-endian; building the value by shifts gives the same result on any host.
uint32_t be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint32_t be32(const std::string& s, std::size_t at = 0) { return be32(reinterpret_cast<const unsigned char*>(s.data()) + at); }
uint16_t be16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

[[noreturn]] void signal(unsigned code) { throw CICCSignal{code}; }

// One static object answers every lookup of an absent tag, so the returned reference stays valid.
const TagInfo& emptyTag() {
    static const TagInfo empty;
    return empty;
}

// Header words kept in host order after the parse.
constexpr std::size_t c_HostOrderWords[] = {0, 4, 12, 16, 20, 36, 40, 44, 48, 52, 56, 60, 64, 68, 72, 76, 80};

// Fixed-width fields need not hold a NUL; without one, all n bytes are kept.
std::string upToNul(const char* p, std::size_t n) {
    const void* nul = std::memchr(p, 0, n);
    return std::string(p, nul ? static_cast<const char*>(nul) - p : n);
}

// a * b, failing the read when it passes limit.
uint64_t boundedProduct(uint64_t a, uint64_t b, uint64_t limit) {
    // Dividing the limit avoids overflow in the product. With a = 3, b = 4 and limit 10, 10 / 3 is
    // 3 and 4 exceeds it, so the read fails. A zero factor skips the division.
    if (a != 0 && b > limit / a)
        signal(1);
    return a * b;
}

} // namespace

// Clears the decoded value but keeps offset and size, so the tag can be read again later.
void TagInfo::reset() {
    kind = c_None;
    texts.clear();
    wideTexts.clear();
    inputTables.clear();
    outputTables.clear();
    gridTable.clear();
    xyzNumbers.clear();
    signatureValue = 0;
}

// The kind is set even when the text is empty, which marks the tag as decoded.
void TagInfo::appendText(const std::string& text) {
    texts.push_back(upToNul(text.data(), text.size()));
    kind = c_Texts;
}

void TagInfo::appendWideText(const std::wstring& text) {
    const std::size_t nul = text.find(L'\0');
    wideTexts.push_back(nul == std::wstring::npos ? text : text.substr(0, nul));
    kind = c_WideTexts;
}

const std::map<uint32_t, std::string>& colorSpaceNames() {
    static const std::map<uint32_t, std::string> names = [] {
        std::map<uint32_t, std::string> m;
        for (const char* n : {"XYZ ", "Lab ", "Luv ", "YCbr", "Yxy ", "RGB ", "GRAY", "HSV ", "HLS ",
                              "CMYK", "CMY ", "2CLR", "3CLR", "4CLR", "5CLR", "6CLR", "7CLR", "8CLR",
                              "9CLR", "ACLR", "BCLR", "CCLR", "DCLR", "ECLR", "FCLR"})
            m.emplace(iccSignature(n[0], n[1], n[2], n[3]), n);
        return m;
    }();
    return names;
}

// A listed name wins; otherwise zero gives an empty string and any other signature is spelled out
// from its four bytes, high byte first, so 0x52474220 becomes "RGB " with its trailing space.
void signatureName(std::string& out, uint32_t signature, const std::map<uint32_t, std::string>* names) {
    if (names) {
        const auto it = names->find(signature);
        if (it != names->end()) {
            out = it->second;
            return;
        }
    }
    if (signature == 0) {
        out.clear();
        return;
    }
    out = {static_cast<char>(signature >> 24), static_cast<char>(signature >> 16), static_cast<char>(signature >> 8),
           static_cast<char>(signature)};
}

// ---- construction and parse

CPDFICCStream::CPDFICCStream(CosObj obj)
    : CPDFDocumentObjekt(nullptr), m_Source(new CICCASStream(obj, true)), m_CosObj(obj) {
    // Other object types are not parsed, which leaves the tag table empty.
    if (PDFCos::type(obj) == PDFCos::c_Stream)
        ParseHeader();
    m_Source->Close();
}

CPDFICCStream::CPDFICCStream(const char* bytes, std::size_t length)
    : CPDFDocumentObjekt(nullptr), m_Source(new CICCBufferStm(bytes, length)), m_CosObj(PDFCos::null()) {
    // Unusable bytes do not throw a CICCSignal from here; they leave m_Valid false.
    ParseHeader();
}

// m_CosObj starts null because the copy belongs to no document until WriteAsCM gives it a stream.
// Decoded tags and the digest are carried over, so they need not be read again.
CPDFICCStream::CPDFICCStream(const CPDFICCStream& other)
    : CPDFDocumentObjekt(other), m_CosObj(PDFCos::null()), m_CreationDate(other.m_CreationDate),
      m_Valid(other.m_Valid), m_Tags(other.m_Tags), m_Digest(other.m_Digest) {
    std::memcpy(m_Header, other.m_Header, sizeof m_Header);
    if (const auto* cos = dynamic_cast<const CICCASStream*>(other.m_Source.get())) {
        // A clone must outlive the document: it reads its own copy.
        std::wstring path;
        {
            // A second reader on the same object does the export, which leaves the source of the
            // const original untouched.
            CPDFICCStream fromDocument(cos->getCosObj());
            path = fromDocument.WriteToTempFile();
        }
        if (path.empty())
            throw FileSys::XExcFileSpec(QLN_HERE("CPDFICCStream::Clone"), Error::msgCouldNot,
                                        Strings::chain("process", L"write")("type", L"profile copy")(
                                            "key", FileSys::getTempFolder())("reason", L"the profile could not be read or written"));
        m_Source.reset(new CICCTempFileStm(path));
    } else if (other.m_Source) {
        m_Source.reset(other.m_Source->Clone());
    }
}

CPDFICCStream::~CPDFICCStream() = default;

CPDFICCStream* CPDFICCStream::Clone() const { return new CPDFICCStream(*this); }

// Returns a host-order value only for words ParseHeader has converted, so it is meaningful after a
// successful parse.
uint32_t CPDFICCStream::headerWord(std::size_t offset) const {
    uint32_t v;
    std::memcpy(&v, m_Header + offset, 4);
    return v;
}

// Must be called before the matching read. Checking before subtracting keeps the unsigned budget
// from wrapping, and the 64-bit parameter lets callers pass sums and products unshortened.
void CPDFICCStream::requireInTag(uint64_t bytes) {
    if (bytes > m_TagRemaining)
        signal(1);
    m_TagRemaining -= bytes;
}

std::string CPDFICCStream::readBytes(std::size_t count, int64_t offset) {
    std::string out;
    std::size_t done = 0;
    // Grows with the data really read, never with a count taken on trust.
    while (done < count) {
        // Only the first piece seeks; the rest continue from there. 150000 bytes arrive as 65536,
        // 65536 and 18928. A count of zero returns at once without moving the source.
        const std::size_t n = std::min(c_ReadPiece, count - done);
        out.resize(done + n);
        m_Source->Read(out.data() + done, n, false, done == 0 ? offset : -1);
        done += n;
    }
    return out;
}

// Entries are gathered in a local list and reach m_Tags only once the whole table has been read,
// so a truncated table leaves no partial set of tags.
void CPDFICCStream::ParseHeader() {
    std::vector<std::array<uint32_t, 3>> entries;
    try {
        const std::string header = readBytes(128, 0);
        std::memcpy(m_Header, header.data(), 128);
        // Every ICC profile carries this signature at byte 36, which rejects other data before the
        // table is read.
        if (be32(m_Header + 36) != iccSignature('a', 'c', 's', 'p'))
            signal(3);
        const uint32_t count = be32(readBytes(4));
        // A table entry takes 12 bytes, so the profile size stated in the first header word caps
        // the count: 1200 bytes allow at most 100 entries.
        if (count > be32(m_Header) / 12)
            signal(4);
        // Entry by entry: the table only grows with bytes really present.
        for (uint32_t i = 0; i < count; ++i) {
            const std::string e = readBytes(12);
            entries.push_back({be32(e, 0), be32(e, 4), be32(e, 8)});
        }
        m_Valid = true;
    } catch (const CICCSignal&) {
        m_Valid = false;
    }
    if (m_Valid) {
        for (const auto& e : entries) {
            TagInfo tag;
            tag.offset = e[1];
            tag.size = e[2];
            // When a signature occurs twice, the later entry replaces the earlier one.
            m_Tags[e[0]] = tag;
        }
        m_CreationDate = DateTimeText(m_Header + 24);
        // Converts in place, so it must run exactly once and before anything calls headerWord,
        // which readTagValue does for named colours. Bytes not listed, such as the date at 24 to
        // 35, keep their file order.
        for (std::size_t at : c_HostOrderWords) {
            const uint32_t v = be32(m_Header + at);
            std::memcpy(m_Header + at, &v, 4);
        }
        // Decodes the description while the source is still open; later calls to GetDescription
        // then find it cached. A failure here does not make the profile invalid.
        GetTag(iccSignature('d', 'e', 's', 'c'));
    }
    m_Source->Close();
}

// Expects 12 bytes holding six big-endian 16-bit numbers from year to second. 2024, 3, 7, 9, 5, 0
// gives "D:20240307090500". The classic locale keeps digit grouping out of the year.
std::string CPDFICCStream::DateTimeText(const unsigned char* b) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "D:" << std::setfill(' ') << std::setw(2) << be16(b);
    for (int i = 1; i < 6; ++i)
        text << std::setfill('0') << std::setw(2) << be16(b + 2 * i);
    return text.str();
}

// ---- tags

const TagInfo& CPDFICCStream::GetTag(uint32_t signature) {
    // The result refers to the entry inside m_Tags, and map entries do not move, so it stays valid
    // as long as this object lives.
    const auto it = m_Tags.find(signature);
    if (it == m_Tags.end())
        return emptyTag();
    TagInfo& tag = it->second;
    // c_None doubles as "not decoded yet". A tag that failed or has an unsupported type keeps that
    // kind and is read again on each call.
    if (tag.kind != TagInfo::c_None)
        return tag;
    try {
        readTagValue(tag, signature);
    } catch (const CICCSignal&) {
        // Discards whatever was decoded before the failure, so callers never see half a value.
        tag.reset();
    }
    m_TagRemaining = 0;
    m_Source->Close();
    return tag;
}

// Decoding follows the type stored at the start of the data, not the tag's signature, so a
// description may arrive as plain or as wide text. Only the first read seeks to the tag; the cases
// rely on reading on from there in file order.
void CPDFICCStream::readTagValue(TagInfo& tag, uint32_t) {
    m_TagRemaining = tag.size;
    // Every value starts with a four-byte type and four reserved bytes. Passing this check also
    // guarantees that size - 8 below cannot wrap.
    requireInTag(8);
    const std::string head = readBytes(8, tag.offset);
    const uint32_t type = be32(head);
    const uint64_t size = tag.size;
    auto take = [this](std::size_t n) {
        requireInTag(n);
        return readBytes(n);
    };
    switch (type) {
    case iccSignature('X', 'Y', 'Z', ' '):
        // A size of 20 gives one triple; trailing bytes that do not fill another are ignored.
        ReadXYZNumbers(tag, static_cast<uint32_t>((size - 8) / 12));
        tag.kind = TagInfo::c_XYZ;
        break;
    case iccSignature('d', 'e', 's', 'c'): {
        const uint32_t n = be32(take(4));
        // At most 256 bytes are kept, so a stated length of 300 yields 256. A length of zero adds
        // no text and leaves the tag without a kind.
        const std::size_t k = n > 255 ? 256 : n;
        if (k > 0)
            tag.appendText(take(k));
        break;
    }
    case iccSignature('t', 'e', 'x', 't'): {
        const std::size_t k = size - 8 > 255 ? 256 : static_cast<std::size_t>(size - 8);
        tag.appendText(take(k));
        break;
    }
    case iccSignature('c', 'r', 'd', 'i'): {
        // Five length-prefixed texts follow one another. An empty one is skipped, and the count
        // check after the loop then clears the whole tag.
        for (int i = 0; i < 5; ++i) {
            const uint32_t n = be32(take(4));
            if (n == 0)
                continue;
            const std::size_t k = n > 255 ? 256 : n;
            const std::string bytes = take(k);
            // Drops the last byte, normally the terminating NUL. k is at least 1 here because zero
            // lengths were skipped.
            tag.appendText(bytes.substr(0, k - 1));
            if (k < n) {
                // The unread rest must be passed over or the next length would be taken from the
                // middle of this text. For n = 300, 256 bytes are read and 44 skipped.
                requireInTag(n - k);
                m_Source->Seek(static_cast<int64_t>(n - k));
            }
        }
        if (tag.texts.size() != 5)
            tag.reset();
        break;
    }
    case iccSignature('d', 't', 'i', 'm'): {
        const std::string b = take(12);
        tag.appendText(DateTimeText(reinterpret_cast<const unsigned char*>(b.data())));
        break;
    }
    case iccSignature('m', 'l', 'u', 'c'): {
        // These 20 bytes cover the record count, the record size and the first record, so only the
        // first language is used. Its text length is at 12 and its offset at 16.
        const std::string rec = take(20);
        const uint32_t length = be32(rec, 12);
        const uint32_t offset = be32(rec, 16);
        // Widening to 64 bits keeps the sum from wrapping past the check.
        if (uint64_t(offset) + length > size)
            signal(1);
        m_TagRemaining = length;
        // The text offset counts from the start of the tag, hence the absolute seek. Rounding down
        // drops an odd last byte: 7 becomes 6.
        const std::string units = readBytes(length / 2 * 2, int64_t(tag.offset) + offset);
        std::wstring text;
        for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
            const unsigned u = be16(reinterpret_cast<const unsigned char*>(units.data()) + i);
            // A high surrogate followed by a low one is joined: D83D and DE00 compute to 0x1F600,
            // and the extra step of i passes over the low half. An unpaired half is stored as it
            // stands.
            if (u >= 0xD800 && u < 0xDC00 && i + 3 < units.size()) {
                const unsigned low = be16(reinterpret_cast<const unsigned char*>(units.data()) + i + 2);
                if (low >= 0xDC00 && low < 0xE000) {
                    text.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
                    i += 2;
                    continue;
                }
            }
            text.push_back(static_cast<wchar_t>(u));
        }
        tag.appendWideText(text);
        break;
    }
    case iccSignature('m', 'f', 't', '1'): {
        const std::string h = take(40);
        const uint32_t i = static_cast<uint8_t>(h[0]), o = static_cast<uint8_t>(h[1]), g = static_cast<uint8_t>(h[2]);
        uint64_t p = 1;
        // The grid has g to the power i points; 3 inputs with 33 steps give 35937. Bounding every
        // multiplication by the bytes left stops it before it can overflow.
        for (uint32_t k = 0; k < i; ++k)
            p = boundedProduct(p, g, m_TagRemaining);
        // All three parts are sized before one is read. With 3 inputs, 3 outputs and 35937 points
        // this is 768 + 107811 + 768 = 109347 bytes.
        const uint64_t need = uint64_t(i) * 256 + boundedProduct(o, p, m_TagRemaining) + uint64_t(o) * 256;
        if (need > m_TagRemaining)
            signal(1);
        // Input tables, grid and output tables are stored in this order, and each call continues
        // where the previous one stopped.
        ReadTables8(tag.inputTables, i, 256);
        ReadGrid8(tag.gridTable, o, static_cast<uint32_t>(p));
        ReadTables8(tag.outputTables, o, 256);
        tag.kind = TagInfo::c_Lut;
        break;
    }
    case iccSignature('m', 'f', 't', '2'): {
        const std::string h = take(44);
        const uint32_t i = static_cast<uint8_t>(h[0]), o = static_cast<uint8_t>(h[1]), g = static_cast<uint8_t>(h[2]);
        // Unlike the 8-bit form, where tables have 256 entries, this one states the input and
        // output table lengths after the matrix.
        const uint32_t e = be16(reinterpret_cast<const unsigned char*>(h.data()) + 40);
        const uint32_t f = be16(reinterpret_cast<const unsigned char*>(h.data()) + 42);
        uint64_t p = 1;
        for (uint32_t k = 0; k < i; ++k)
            p = boundedProduct(p, g, m_TagRemaining);
        // Entries are 16 bits wide, so the entry total is doubled to get bytes.
        const uint64_t need = 2 * (uint64_t(i) * e + boundedProduct(o, p, m_TagRemaining) + uint64_t(o) * f);
        if (need > m_TagRemaining)
            signal(1);
        ReadTables16(tag.inputTables, i, e);
        ReadGrid16(tag.gridTable, o, static_cast<uint32_t>(p));
        ReadTables16(tag.outputTables, o, f);
        tag.kind = TagInfo::c_Lut;
        break;
    }
    case iccSignature('n', 'c', 'l', '2'): {
        const std::string h = take(76);
        const uint32_t count = be32(h, 4);
        const uint32_t m = be32(h, 8);
        // Each colour has a 32-byte root name, three 16-bit connection-space values and m 16-bit
        // device values; m = 4 makes 46 bytes.
        const uint64_t perColour = 32 + 6 + 2 * uint64_t(m);
        if (boundedProduct(count, perColour, m_TagRemaining) > m_TagRemaining)
            signal(1);
        const std::string prefix = upToNul(h.data() + 12, 32);
        const std::string suffix = upToNul(h.data() + 44, 32);
        const uint32_t pcs = headerWord(20);
        for (uint32_t c = 0; c < count; ++c) {
            // The colour values are defined only for these two connection spaces. The test sits in
            // the loop, so an empty list passes with any space.
            if (pcs != iccSignature('X', 'Y', 'Z', ' ') && pcs != iccSignature('L', 'a', 'b', ' '))
                signal(2);
            const std::string root = take(32);
            // The values are not kept, but they must be consumed to reach the next root name.
            take(static_cast<std::size_t>(6 + 2 * uint64_t(m)));
            tag.appendText(prefix + upToNul(root.data(), 32) + suffix);
        }
        break;
    }
    case iccSignature('s', 'i', 'g', ' '):
        tag.signatureValue = be32(take(4));
        tag.kind = TagInfo::c_Signature;
        break;
    // Unknown types are not an error: the tag keeps its offset and size but has no value.
    default:
        break;
    }
}

// Values stay in the file's signed 16.16 fixed-point form, where 0x10000 means 1.0.
void CPDFICCStream::ReadXYZNumbers(TagInfo& tag, uint32_t n) {
    requireInTag(boundedProduct(n, 12, m_TagRemaining));
    const std::string b = readBytes(std::size_t(n) * 12);
    for (uint32_t k = 0; k < n; ++k)
        tag.xyzNumbers.push_back({static_cast<int32_t>(be32(b, 12 * k)), static_cast<int32_t>(be32(b, 12 * k + 4)),
                                  static_cast<int32_t>(be32(b, 12 * k + 8))});
}

// Tables are stored one after another, so k / e selects the table and k % e the entry. Multiplying
// by 257 spreads a byte over the full 16-bit range: 255 becomes 65535 and 128 becomes 32896. With
// e = 0 the loop does not run, so nothing divides by zero.
void CPDFICCStream::ReadTables8(std::vector<std::vector<uint16_t>>& tables, uint32_t t, uint32_t e) {
    const uint64_t n = boundedProduct(t, e, m_TagRemaining);
    requireInTag(n);
    const std::string b = readBytes(static_cast<std::size_t>(n));
    tables.assign(t, std::vector<uint16_t>(e));
    for (uint64_t k = 0; k < n; ++k)
        tables[k / e][k % e] = static_cast<uint16_t>(static_cast<uint8_t>(b[k]) * 257);
}

void CPDFICCStream::ReadTables16(std::vector<std::vector<uint16_t>>& tables, uint32_t t, uint32_t e) {
    // Halving the limit bounds the entry count, so that 2 * n still fits in the tag.
    const uint64_t n = boundedProduct(t, e, m_TagRemaining / 2);
    requireInTag(2 * n);
    const std::string b = readBytes(static_cast<std::size_t>(2 * n));
    tables.assign(t, std::vector<uint16_t>(e));
    for (uint64_t k = 0; k < n; ++k)
        tables[k / e][k % e] = be16(reinterpret_cast<const unsigned char*>(b.data()) + 2 * k);
}

// The file keeps all outputs of one grid point together; this sorts them into one list per output.
// With o = 3, byte 7 goes to output 1 of point 2.
void CPDFICCStream::ReadGrid8(std::vector<std::vector<uint16_t>>& grid, uint32_t o, uint32_t p) {
    const uint64_t n = boundedProduct(o, p, m_TagRemaining);
    requireInTag(n);
    const std::string b = readBytes(static_cast<std::size_t>(n));
    grid.assign(o, std::vector<uint16_t>(p));
    for (uint64_t k = 0; k < n; ++k)
        grid[k % o][k / o] = static_cast<uint16_t>(static_cast<uint8_t>(b[k]) * 257);
}

// Same regrouping as ReadGrid8, but value k comes from bytes 2k and 2k + 1 and is not scaled.
void CPDFICCStream::ReadGrid16(std::vector<std::vector<uint16_t>>& grid, uint32_t o, uint32_t p) {
    const uint64_t n = boundedProduct(o, p, m_TagRemaining / 2);
    requireInTag(2 * n);
    const std::string b = readBytes(static_cast<std::size_t>(2 * n));
    grid.assign(o, std::vector<uint16_t>(p));
    for (uint64_t k = 0; k < n; ++k)
        grid[k % o][k / o] = be16(reinterpret_cast<const unsigned char*>(b.data()) + 2 * k);
}

// Returns an empty string when the tag is absent, unreadable or of a kind that holds no text.
std::wstring CPDFICCStream::GetDescription() {
    const TagInfo& tag = GetTag(iccSignature('d', 'e', 's', 'c'));
    if (tag.kind == TagInfo::c_Texts && !tag.texts.empty())
        return Encoding::CConverter<std::wstring, std::string>::convert(tag.texts.front(), 0);
    if (tag.kind == TagInfo::c_WideTexts && !tag.wideTexts.empty())
        return tag.wideTexts.front();
    return std::wstring();
}

std::array<int32_t, 3> CPDFICCStream::GetWhitePoint() {
    const TagInfo& tag = GetTag(iccSignature('w', 't', 'p', 't'));
    // Without a usable tag the white point is 1.0 on each axis.
    return tag.xyzNumbers.empty() ? std::array<int32_t, 3>{0x10000, 0x10000, 0x10000} : tag.xyzNumbers.front();
}

std::array<int32_t, 3> CPDFICCStream::GetBlackPoint() {
    const TagInfo& tag = GetTag(iccSignature('b', 'k', 'p', 't'));
    return tag.xyzNumbers.empty() ? std::array<int32_t, 3>{0, 0, 0} : tag.xyzNumbers.front();
}

// The name is optional; pass null to get only the signature.
uint32_t CPDFICCStream::GetColorSpaceSignature(std::string* name) const {
    const uint32_t signature = headerWord(16);
    if (name)
        signatureName(*name, signature, &colorSpaceNames());
    return signature;
}

// Zero means invalid or unsupported, including spaces that colorSpaceNames can name, such as "HSV
// " or "2CLR".
int CPDFICCStream::GetNumColorComponents() const {
    if (!m_Valid)
        return 0;
    switch (GetColorSpaceSignature()) {
    case iccSignature('C', 'M', 'Y', 'K'):
        return 4;
    case iccSignature('G', 'R', 'A', 'Y'):
        return 1;
    case iccSignature('R', 'G', 'B', ' '):
    case iccSignature('L', 'a', 'b', ' '):
        return 3;
    default:
        return 0;
    }
}

// ---- whole-profile operations

template <class Sink>
bool CPDFICCStream::readAll(std::size_t piece, Sink&& sink) {
    // Feeds the profile to sink in pieces, from byte 0 whatever the current position. It returns
    // false if a read fails or sink refuses a piece, and by then sink may have taken earlier
    // pieces. The position is left where reading stopped, so callers reopen the source.
    if (!m_Source)
        return false;
    std::string buffer(piece, '\0');
    try {
        bool first = true;
        for (;;) {
            // Short reads are allowed, so the end shows as 0. 10000 bytes in pieces of 4096 arrive
            // as 4096, 4096, 1808 and then 0.
            const std::size_t n = m_Source->Read(buffer.data(), piece, true, first ? 0 : -1);
            first = false;
            if (n == 0)
                break;
            if (!sink(buffer.data(), n))
                return false;
        }
    } catch (const CICCSignal&) {
        return false;
    }
    return true;
}

// Adds to a digest the caller owns and finishes. After a failure that digest already contains the
// pieces read so far, and the profile is marked invalid.
bool CPDFICCStream::AddToDigest(MD5::CDigest& digest) {
    if (!m_Source)
        return false;
    const bool ok = readAll(4096, [&digest](const char* data, std::size_t n) {
        digest.update(data, static_cast<uint32_t>(n));
        return true;
    });
    m_Source->Reopen();
    if (!ok)
        m_Valid = false;
    return ok;
}

// Computed once over the complete profile and cached as 16 raw bytes, not hex text. If reading
// fails the cache stays empty, so the next call tries again.
const std::string& CPDFICCStream::GetDigest() {
    if (m_Digest.empty() && m_Source) {
        MD5::CContext context;
        MD5::init(context);
        const bool ok = readAll(262144, [&context](const char* data, std::size_t n) {
            MD5::update(context, reinterpret_cast<const unsigned char*>(data), static_cast<uint32_t>(n));
            return true;
        });
        unsigned char digest[16];
        MD5::final(digest, context);
        if (ok)
            m_Digest.assign(reinterpret_cast<const char*>(digest), 16);
        else
            m_Valid = false;
        m_Source->Reopen();
    }
    return m_Digest;
}

bool CPDFICCStream::IsEqualICC(const CPDFICCStream& other) const {
    // Cheap comparisons come first, so profiles with different headers are told apart without
    // reading their data.
    if (std::memcmp(m_Header, other.m_Header, sizeof m_Header) != 0 || m_CreationDate != other.m_CreationDate ||
        m_Valid != other.m_Valid)
        return false;
    if (!m_Source || !other.m_Source)
        return true;
    // GetDigest caches its result and moves the source, so this const method can change both
    // objects, m_Valid included.
    auto& self = const_cast<CPDFICCStream&>(*this);
    auto& that = const_cast<CPDFICCStream&>(other);
    return self.GetDigest() == that.GetDigest();
}

bool CPDFICCStream::WriteAsCM(CosDoc doc, bool, bool force) {
    // Nothing is written when the profile already has an object in this document, unless force is
    // set.
    if (!force && !PDFCos::isNull(m_CosObj) && CosObjGetDoc(m_CosObj) == doc)
        return false;
    if (!m_Source)
        return false;
    // True means m_CosObj was replaced; it is a null object if the source could not produce a
    // stream, and the next call then tries again.
    m_CosObj = m_Source->CreateCosStream(doc);
    return true;
}

// Returns the path written, or an empty string on failure. An empty request creates a file in the
// temporary folder, and the caller becomes responsible for removing it.
std::wstring CPDFICCStream::WriteToTempFile(const std::wstring& requested) {
    if (!m_Source)
        return std::wstring();
    std::wstring path = requested;
    bool created = false;
    try {
        if (path.empty()) {
            path = FileSys::createTempFile(FileSys::getTempFolder()).getFullPath();
            // Remembers that the file was made here, so cleanup after a failure deletes it but
            // leaves a file the caller named.
            created = true;
        }
    } catch (const Error::CException&) {
        return std::wstring();
    }
    bool ok;
    {
        // The inner scope ends the stream before DeleteFileW runs, since an open file may refuse
        // deletion.
        Streams::Detail::basic_ofstreamW<char> out(path, std::ios_base::out | std::ios_base::binary |
                                                             std::ios_base::trunc);
        ok = !out.fail() && readAll(4096, [&out](const char* data, std::size_t n) {
            out.write(data, static_cast<std::streamsize>(n));
            return !out.fail();
        });
        if (ok) {
            // Closing explicitly flushes the buffered bytes while an error, such as a full disk,
            // can still be seen; the destructor would hide it.
            out.close();
            ok = !out.fail();
        }
    }
    m_Source->Reopen();
    if (!ok) {
        if (created)
            DeleteFileW(path.c_str());
        path.clear();
    }
    return path;
}

// Accepts the stream itself or an ICC colour space array, whose second element is the stream.
// Anything else gives null. The caller owns the result, which is returned even if its header did
// not parse.
CPDFICCStream* GetICCStreamFromCosObj(CosObj obj) {
    if (PDFCos::type(obj) == PDFCos::c_Array && CosArrayLength(obj) > 1)
        obj = CosArrayGet(obj, 1);
    if (PDFCos::type(obj) != PDFCos::c_Stream)
        return nullptr;
    return new CPDFICCStream(obj);
}

// The caller owns the result, which is not null even for null or empty input; such a profile is
// simply invalid.
CPDFICCStream* GetICCStreamFromBuffer(const char* bytes, std::size_t length) {
    return new CPDFICCStream(bytes, length);
}
