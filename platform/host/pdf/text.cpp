/*
 * Converts text between UTF-16, UTF-8, wide strings and the host code page. Wide strings, one code
 * point to an element, are the middle form: toWide joins surrogate pairs on the way in and
 * utf16FromWide splits them on the way out. Malformed input raises no error here: lone surrogates
 * pass through as they are, and broken UTF-8 becomes U+FFFD.
 */
#include "text.h"

#include <windows.h>

namespace hostpdf {
namespace {

std::wstring toWide(const std::u16string& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // Only a high surrogate followed by a low one is joined, and ++i then consumes the low
        // one. Example: D83D DE00 gives 10000 + F400 + 200 = 1F600 (hex).
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        out += static_cast<wchar_t>(c);
    }
    return out;
}

} // namespace

std::u16string utf16FromWide(const std::wstring& w) {
    std::u16string out;
    for (wchar_t wc : w) {
        auto c = static_cast<uint32_t>(wc);
        // The reverse split: 1F600 less 10000 is F600, whose upper bits 3D give D83D and lower ten
        // bits 200 give DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string toHostCodePage(const std::u16string& text) {
    std::wstring w = toWide(text);
    // The Windows call treats a length of zero as an error, so empty text leaves early.
    if (w.empty()) return {};
    // The first call only asks for the size and the second fills the buffer. With the length
    // passed, no terminator is counted and embedded zeros are kept. A failed size query gives an
    // empty string.
    int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::u16string fromHostCodePage(const std::string& narrow) {
    if (narrow.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), w.data(), n);
    return utf16FromWide(w);
}

std::u16string utf8ToUtf16(const std::string& bytes) {
    std::u16string out;
    for (size_t i = 0; i < bytes.size();) {
        auto c = static_cast<unsigned char>(bytes[i]);
        // The lead byte tells the length; 0 marks a byte that cannot start a sequence.
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        // Checked before the following bytes are read, so a sequence cut off by the end of the
        // text is bad.
        bool good = n > 0 && i + n <= bytes.size();
        for (size_t k = 1; good && k < n; ++k) {
            auto cc = static_cast<unsigned char>(bytes[i + k]);
            good = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!good) {
            // Only one byte is skipped, so decoding picks up at the next one. A final E2 82 thus
            // gives two U+FFFD.
            out += u'\uFFFD';
            ++i;
            continue;
        }
        i += n;
        // A surrogate encoded by itself comes out as the same unit (ED A0 BD as D83D), so two
        // encoded one after the other form a pair again.
        out += utf16FromWide(std::wstring(1, static_cast<wchar_t>(cp)));
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& text, bool cesu) {
    std::string out;
    // With cesu, surrogates are not joined: each becomes three bytes.
    std::wstring points = cesu ? std::wstring(text.begin(), text.end()) : toWide(text);
    for (wchar_t wc : points) {
        // Example: U+00B7 takes two bytes, C2 B7. U+1F600 takes four, F0 9F 98 80, or with cesu
        // six, ED A0 BD ED B8 80.
        auto cp = static_cast<uint32_t>(wc);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

} // namespace hostpdf
