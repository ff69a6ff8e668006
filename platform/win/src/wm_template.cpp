// Dialog template reader: both packed forms, bounded by the resource size.
#include "wm_template.h"

#include <cstring>

namespace winsi::wm {

namespace {

// A cursor over the template that refuses every read beyond `size`.
class Reader {
public:
    Reader(const uint8_t* base, size_t size) : base_(base), size_(size) {}

    bool u16(uint16_t& v) {
        if (!fits(2))
            return false;
        // Built byte by byte, so neither the alignment of the data nor the byte order of the host
        // matters: 0x34, 0x12 gives 0x1234.
        v = uint16_t(base_[pos_] | (base_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    bool u32(uint32_t& v) {
        uint16_t lo, hi;
        // All four bytes are checked first, so a refused read does not use up the low half.
        if (!fits(4) || !u16(lo) || !u16(hi))
            return false;
        v = uint32_t(lo) | (uint32_t(hi) << 16);
        return true;
    }
    bool i16(int16_t& v) {
        uint16_t u;
        if (!u16(u))
            return false;
        v = static_cast<int16_t>(u);
        return true;
    }
    bool u8(uint8_t& v) {
        if (!fits(1))
            return false;
        v = base_[pos_++];
        return true;
    }
    bool bytes(size_t n, std::vector<uint8_t>& out) {
        if (!fits(n))
            return false;
        out.assign(base_ + pos_, base_ + pos_ + n);
        pos_ += n;
        return true;
    }
    // A NUL-terminated UTF-16LE string, surrogate pairs joined.
    bool string(std::wstring& out) {
        out.clear();
        for (;;) {
            uint16_t u;
            if (!u16(u))
                return false;
            if (u == 0)
                return true;
            // A high surrogate needs a low one after it: 0xD83D, 0xDE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600. The result goes into one wchar_t, which must therefore be
            // wider than 16 bits.
            if (u >= 0xD800 && u < 0xDC00) {
                size_t save = pos_;
                uint16_t lo;
                if (u16(lo) && lo >= 0xDC00 && lo < 0xE000) {
                    out.push_back(wchar_t(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00)));
                    continue;
                }
                // Step back, so that the unit after a lone high surrogate is read again: it may be
                // the terminator or the start of a valid pair.
                pos_ = save;
                out.push_back(wchar_t(0xFFFD));
                continue;
            }
            out.push_back(wchar_t(u >= 0xDC00 && u < 0xE000 ? 0xFFFD : u));
        }
    }
    bool nameOrOrdinal(NameOrOrdinal& out) {
        out = NameOrOrdinal{};
        uint16_t first;
        if (!fits(2))
            return false;
        // Looked at without moving, because in the string case this unit is already the first
        // character. 0 means no value, and 0xFFFF is followed by the number, so 0xFFFF, 0x0080
        // gives ordinal 0x80.
        first = uint16_t(base_[pos_] | (base_[pos_ + 1] << 8));
        if (first == 0) {
            pos_ += 2;
            return true;
        }
        out.present = true;
        if (first == 0xFFFF) {
            pos_ += 2;
            out.ordinal = true;
            return u16(out.number);
        }
        return string(out.name);
    }
    // Items start on a 4-byte boundary of the template.
    bool alignTo4() {
        // Rounds the offset from the start of the template, not the memory address: 18 becomes 20,
        // and 20 stays.
        size_t aligned = (pos_ + 3) & ~size_t(3);
        if (aligned > size_)
            return false;
        pos_ = aligned;
        return true;
    }

private:
    // Compares with what is left instead of adding n to pos_, a sum that could wrap round. The
    // first test keeps the subtraction from going below zero.
    bool fits(size_t n) const { return pos_ <= size_ && n <= size_ - pos_; }
    const uint8_t* base_;
    size_t size_;
    size_t pos_ = 0;
};

// Returns false in every case so that the parser can return it directly; a caller may pass a null
// error pointer.
bool fail(DWORD* error) {
    if (error)
        *error = ERROR_RESOURCE_DATA_NOT_FOUND;
    return false;
}

} // namespace

std::wstring predefinedClassName(uint16_t ordinal) {
    switch (ordinal) {
    case 0x80: return L"Button";
    case 0x81: return L"Edit";
    case 0x82: return L"Static";
    case 0x83: return L"ListBox";
    case 0x84: return L"ScrollBar";
    case 0x85: return L"ComboBox";
    default: return {};
    }
}

// Reads the fields strictly in stored order, since each position depends on the lengths before it.
// The result is reset first, and after a failure it may hold the fields read so far.
bool parseDialogTemplate(const void* data, size_t size, DialogTemplate& out, DWORD* error) {
    out = DialogTemplate{};
    if (!data) {
        if (error)
            *error = ERROR_INVALID_PARAMETER;
        return false;
    }
    Reader r(static_cast<const uint8_t*>(data), size);
    uint16_t version = 0, signature = 0, count = 0;
    {
        // DIALOGEX starts with version 1 and the signature 0xFFFF.
        Reader probe = r;
        // The probe is a copy, so r moves past these four bytes only on a match. In the plain form
        // the same bytes are the style and must be read again.
        if (probe.u16(version) && probe.u16(signature) && version == 1 && signature == 0xFFFF) {
            out.extended = true;
            r = probe;
        }
    }
    // The two forms store the styles in opposite order: extended has help id, exStyle, style, and
    // plain has style, exStyle.
    if (out.extended) {
        if (!r.u32(out.helpId) || !r.u32(out.exStyle) || !r.u32(out.style))
            return fail(error);
    } else if (!r.u32(out.style) || !r.u32(out.exStyle)) {
        return fail(error);
    }
    if (!r.u16(count) || !r.i16(out.x) || !r.i16(out.y) || !r.i16(out.cx) || !r.i16(out.cy))
        return fail(error);
    if (!r.nameOrOrdinal(out.menu) || !r.nameOrOrdinal(out.cls) || !r.string(out.title))
        return fail(error);
    // The font fields exist only with this style bit, and weight, italic and charset only in the
    // extended form. Reading them at the wrong time would shift every item after them.
    if (out.style & DS_SETFONT) {
        out.hasFont = true;
        if (!r.u16(out.pointSize))
            return fail(error);
        if (out.extended && (!r.u16(out.weight) || !r.u8(out.italic) || !r.u8(out.charset)))
            return fail(error);
        if (!r.string(out.face))
            return fail(error);
    }
    out.items.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        DialogItemTemplate item;
        // Needed before each item, because the strings and creation data of the one before may end
        // at an offset that is not a multiple of 4.
        if (!r.alignTo4())
            return fail(error);
        if (out.extended) {
            if (!r.u32(item.helpId) || !r.u32(item.exStyle) || !r.u32(item.style))
                return fail(error);
        } else if (!r.u32(item.style) || !r.u32(item.exStyle)) {
            return fail(error);
        }
        if (!r.i16(item.x) || !r.i16(item.y) || !r.i16(item.cx) || !r.i16(item.cy))
            return fail(error);
        if (out.extended) {
            if (!r.u32(item.id))
                return fail(error);
        } else {
            uint16_t id16;
            if (!r.u16(id16))
                return fail(error);
            item.id = id16;
        }
        // An item without a class is refused, while its title may be absent.
        if (!r.nameOrOrdinal(item.cls) || !item.cls.present || !r.nameOrOrdinal(item.title))
            return fail(error);
        // A byte count for the data that follows it; 0 means that no creation data is stored.
        uint16_t extra = 0;
        if (!r.u16(extra))
            return fail(error);
        if (extra && !r.bytes(extra, item.creationData))
            return fail(error);
        out.items.push_back(std::move(item));
    }
    return true;
}

} // namespace winsi::wm
