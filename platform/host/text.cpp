// ASExtra's text objects: UTF-16 with cached encoded forms; encoding 0 is the
// stand-in's narrow code page.
#include "hostimpl.h"

#include <cstring>

namespace host {

std::wstring widenAcp(const std::string& s) {
    // Windows treats a source length of 0 as an error, so empty text returns early.
    if (s.empty())
        return {};
    // The first call only counts and the second fills the buffer. With an explicit length no
    // terminator is added and null bytes inside the text survive. A failed count gives an empty
    // string.
    int n = MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

std::string narrowAcp(const std::wstring& w) {
    if (w.empty())
        return {};
    // Counts first, then converts, as widenAcp does. Characters that the code page cannot express
    // come out as "?".
    int n = WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), nullptr, 0, "?", nullptr);
    std::string s(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), s.data(), n, "?", nullptr);
    return s;
}

// Lone surrogates become '?' on the way out of UTF-16.
std::wstring utf16ToWide(const std::u16string& u) {
    std::wstring w;
    for (size_t i = 0; i < u.size(); ++i) {
        char16_t c = u[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. This
            // needs a wchar_t wider than 16 bits.
            w += wchar_t(0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00));
            // Steps over the low half, which would otherwise be read again as a lone surrogate.
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            w += L'?';
        } else {
            w += wchar_t(c);
        }
    }
    return w;
}

std::u16string wideToUtf16(const std::wstring& w) {
    std::u16string u;
    for (wchar_t wc : w) {
        uint32_t c = uint32_t(wc);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            // Splits what utf16ToWide joins: 0x1F600 leaves 0xF600, whose upper bits 0x3D give
            // D83D and whose lower ten bits 0x200 give DE00.
            c -= 0x10000;
            u += char16_t(0xD800 + (c >> 10));
            u += char16_t(0xDC00 + (c & 0x3FF));
        } else if (c > 0x10FFFF) {
            u += u'?';
        } else {
            u += char16_t(c);
        }
    }
    return u;
}

namespace {

struct TextRec {
    std::u16string units;
    std::string encoded; // the last encoded form handed out
};

struct TextState {
    HandleTable<TextRec> texts{kTagTexts};
};
TextState& state() { return impl().part<TextState>("texts"); }

TextRec& text(ASText t) { return state().texts.at(t); }

std::u16string fromUtf8(const char* bytes, size_t n) {
    std::wstring w;
    size_t i = 0;
    // True if byte k after the current one exists and has the form 10xxxxxx. The length test keeps
    // a sequence cut off at the end from being read past the buffer.
    auto cont = [&](size_t k) { return i + k < n && (uint8_t(bytes[i + k]) & 0xC0) == 0x80; };
    while (i < n) {
        uint8_t b = uint8_t(bytes[i]);
        uint32_t c;
        size_t len;
        if (b < 0x80) {
            c = b, len = 1;
        } else if ((b & 0xE0) == 0xC0 && cont(1)) {
            // C3 A9 gives (3 << 6) | 0x29 = 0xE9.
            c = ((b & 0x1F) << 6) | (uint8_t(bytes[i + 1]) & 0x3F), len = 2;
        } else if ((b & 0xF0) == 0xE0 && cont(1) && cont(2)) {
            c = ((b & 0x0F) << 12) | ((uint8_t(bytes[i + 1]) & 0x3F) << 6) | (uint8_t(bytes[i + 2]) & 0x3F), len = 3;
        } else if ((b & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
            c = ((b & 0x07) << 18) | ((uint8_t(bytes[i + 1]) & 0x3F) << 12) | ((uint8_t(bytes[i + 2]) & 0x3F) << 6) |
                (uint8_t(bytes[i + 3]) & 0x3F),
            len = 4;
        } else {
            // A byte that starts no complete sequence becomes U+FFFD and uses up one byte only, so
            // decoding resumes at the very next one. E2 82 at the end of the input gives two such
            // marks.
            c = 0xFFFD, len = 1;
        }
        w += wchar_t(c);
        i += len;
    }
    return wideToUtf16(w);
}

ASText textNew() { return makeText({}); }

// An unknown handle is logged and does not raise, so destroying twice does no harm to the caller.
void textDestroy(ASText t) {
    if (!state().texts.remove(t))
        log("ASTextDestroy of " + std::to_string(t) + ", which is not a live text");
}

// Copies the units only; the new text starts without an encoded form.
ASText textDup(ASText t) { return makeText(text(t).units); }

ASText textFromEncoded(const char* bytes, ASInt32 encoding) {
    if (!bytes)
        raise(hostErrBadParm, "ASTextFromEncoded of null");
    if (encoding != 0)
        raise(hostErrTextEncoding, "encoding " + std::to_string(encoding) + " is not known");
    return makeText(wideToUtf16(widenAcp(bytes)));
}

// format 0: UTF-16BE with an optional byte-order mark; 1: host order; 2: UTF-8.
std::u16string decodeUnits(const ASUTF16Val* units, ASInt32 format, size_t byteLength) {
    const char* bytes = reinterpret_cast<const char*>(units);
    // UTF-8 is handled before the check for an even length, which applies to two-byte units only.
    if (format == 2)
        return fromUtf8(bytes, byteLength);
    if (format != 0 && format != 1)
        raise(hostErrBadParm, "Unicode format " + std::to_string(format));
    if (byteLength % 2)
        raise(hostErrBadParm, "odd length of UTF-16 text");
    std::u16string u;
    size_t count = byteLength / 2;
    for (size_t i = 0; i < count; ++i) {
        char16_t c;
        // Copying bytes avoids any demand on the alignment of the input.
        std::memcpy(&c, bytes + 2 * i, 2);
        // The swap assumes a little-endian host: the bytes 00 41 are read as 0x4100 and become
        // 0x0041.
        if (format == 0)
            c = char16_t((c >> 8) | (c << 8));
        u += c;
    }
    // The mark is dropped for format 0 only, and only at the start; in host order it stays part of
    // the text.
    if (format == 0 && !u.empty() && u[0] == 0xFEFF)
        u.erase(0, 1);
    return u;
}

ASText textFromSizedUnicode(const ASUTF16Val* units, ASInt32 format, ASInt32 byteLength) {
    if (byteLength < 0 || (!units && byteLength > 0))
        raise(hostErrBadParm, "ASTextFromSizedUnicode with a bad length");
    // Length 0 gives an empty text even for a null pointer, and the format is then not checked.
    return makeText(byteLength ? decodeUnits(units, format, size_t(byteLength)) : std::u16string());
}

ASText textFromUnicode(const ASUTF16Val* units, ASInt32 format) {
    if (!units)
        raise(hostErrBadParm, "ASTextFromUnicode of null");
    size_t bytes = 0;
    if (format == 2)
        bytes = std::strlen(reinterpret_cast<const char*>(units));
    else
        while (units[bytes / 2])
            bytes += 2;
    return makeText(decodeUnits(units, format, bytes));
}

// Points into the text's own storage, so it must not be used after setTextUnits or the destruction
// of the text.
const ASUTF16Val* textGetUnicode(ASText t) { return text(t).units.c_str(); }

const char* textGetEncoded(ASText t, ASInt32 encoding) {
    TextRec& r = text(t);
    if (encoding != 0)
        raise(hostErrTextEncoding, "encoding " + std::to_string(encoding) + " is not known");
    // Encodes afresh on each call, so the result follows setTextUnits. A pointer from an earlier
    // call on the same text is no longer valid after this.
    r.encoded = narrowAcp(utf16ToWide(r.units));
    return r.encoded.c_str();
}

} // namespace

ASText makeText(std::u16string units) { return state().texts.add({std::move(units), {}}); }

const std::u16string& textUnits(ASText t) { return text(t).units; }

void destroyText(ASText t) { textDestroy(t); }

void setTextUnits(ASText t, std::u16string units) {
    // The cached encoded form may stay stale here, because textGetEncoded rebuilds it before
    // handing it out.
    TextRec& r = text(t);
    r.units = std::move(units);
}

void installTextEntries() {
    HOST_INSTALL(ASExtra, ASTextNew, textNew);
    HOST_INSTALL(ASExtra, ASTextDestroy, textDestroy);
    HOST_INSTALL(ASExtra, ASTextDup, textDup);
    HOST_INSTALL(ASExtra, ASTextFromEncoded, textFromEncoded);
    HOST_INSTALL(ASExtra, ASTextFromSizedUnicode, textFromSizedUnicode);
    HOST_INSTALL(ASExtra, ASTextFromUnicode, textFromUnicode);
    HOST_INSTALL(ASExtra, ASTextGetUnicode, textGetUnicode);
    HOST_INSTALL(ASExtra, ASTextGetEncoded, textGetEncoded);
}

} // namespace host
