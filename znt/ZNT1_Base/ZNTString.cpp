/*
 * Implements the narrow-text helpers: number conversion, joining, comparison, prefix handling and
 * HTML escaping. Apart from ToHTML, which asks Windows what bytes above ASCII mean in the system
 * code page, they work byte by byte. ReplaceFirst, ConsumePrefix, Append and ToHTML change the
 * caller's string in place; the others return new values.
 */
#include "ZNTString.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <windows.h>

std::string ZNTString::FromLong(int32_t number) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(number));
    return buffer;
}

int32_t ZNTString::ToLong(const std::string& text) {
    errno = 0;
    // Parsed in 64 bits, so a value outside the 32-bit range is still seen as such and clamped:
    // "3000000000" gives 2147483647. strtoll itself stops at its own limits for longer numbers,
    // and these clamp the same way.
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// A zero character gives an empty text rather than a one-byte string holding a terminator.
std::string ZNTString::FromChar(char c) { return c ? std::string(1, c) : std::string(); }

std::string ZNTString::Concat(const std::string& a, const std::string& b) { return a + b; }
// A null pointer counts as empty text in this overload and the next.
std::string ZNTString::Concat(const std::string& a, const char* b) { return b ? a + b : a; }
std::string ZNTString::Concat(const char* a, const std::string& b) { return (a ? std::string(a) : std::string()) + b; }
std::string ZNTString::Concat(const std::string& a, int32_t number) { return a + FromLong(number); }

std::string& ZNTString::Append(std::string& text, char c) {
    text += c;
    return text;
}

bool ZNTString::IsEqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    // toupper is defined only for unsigned char values and EOF, so a byte above 0x7F must be cast
    // before the call.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string ZNTString::ZeroPrefix(const std::string& text) { return "0" + text; }

void ZNTString::ReplaceFirst(std::string& target, const std::string& search, const std::string& replacement) {
    // An empty `search` is found at position 0, so the replacement is then inserted at the front.
    size_t at = target.find(search);
    if (at != std::string::npos)
        target.replace(at, search.size(), replacement);
}

bool ZNTString::ConsumePrefix(std::string& text, const char* prefix) {
    // `prefix` must not be null. A text shorter than the prefix compares unequal and stays as it
    // is; an empty prefix matches and removes nothing.
    std::string m(prefix);
    if (text.compare(0, m.size(), m) != 0)
        return false;
    text.erase(0, m.size());
    return true;
}

namespace {

// Numeric references of the characters these bytes stand for in the code page.
bool appendReferences(std::string& out, const char* bytes, size_t count) {
    // The first call only measures. MB_ERR_INVALID_CHARS makes it fail on bytes that form no
    // character, and `out` is then untouched, which lets ToHTML retry with other lengths.
    int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, int(count), nullptr, 0);
    if (n <= 0)
        return false;
    std::vector<wchar_t> wide(static_cast<size_t>(n));
    n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, int(count), wide.data(), n);
    for (int k = 0; k < n; ++k) {
        char ref[24];
        std::snprintf(ref, sizeof ref, "&#%lu;", static_cast<unsigned long>(wide[size_t(k)]));
        out += ref;
    }
    return n > 0;
}

} // namespace

void ZNTString::ToHTML(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // A run of bytes above ASCII: each character it stands for in the
            // code page becomes a numeric reference, so accented names survive.
            size_t end = i;
            while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80)
                ++end;
            if (!appendReferences(out, text.data() + i, end - i)) {
                // Character by character (up to four bytes each); a byte
                // that starts none is dropped.
                for (size_t k = i; k < end;) {
                    // Tries lengths from one byte upward; the successful call has already appended
                    // its reference. With UTF-8 bytes C3 A9 FF the whole run fails, then C3 fails
                    // alone, C3 A9 gives "&#233;", and FF is skipped.
                    size_t len = 1;
                    while (len <= 4 && k + len <= end && !appendReferences(out, text.data() + k, len))
                        ++len;
                    k += (len <= 4 && k + len <= end) ? len : 1;
                }
            }
            i = end;
            continue;
        }
        switch (c) {
        // NUL, bell, backspace and tab are dropped. A line feed takes the default branch and is
        // kept, so CR LF becomes "<BR>" followed by the line feed.
        case 0: case 7: case 8: case 9:
            break;
        case 13:
            out += "<BR>";
            break;
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += char(c);
        }
        ++i;
    }
    text.swap(out);
}
