/*
 * Converts text between code pages with UTF-16 as the middle step, and compares strings without
 * regard to ASCII case. The public conversions chain the two Detail functions, each of which looks
 * up its code page through findEncoding. An empty text returns before that lookup, so even an
 * unknown encoding id passes with it.
 */
#include "StringUtility/Encoding.h"

#include <windows.h>

#include <vector>

#include "Error/Assertion.h"

namespace StringUtility {

namespace {
using XEncodingError = Error::XExcImpl<TEncodingError>;
using WideText = std::basic_string<WCHAR>;
// The header declares these functions with std::wstring; the definitions below match those
// declarations only while WCHAR is wchar_t.
static_assert(std::is_same_v<WideText, std::wstring>);

const int encAnsi = 0;
const int encUtf8 = 1;

// UTF-8 takes no composition flags, also when it is the system code page.
bool isUtf8(int encoding, UINT codePage) {
    return encoding == encUtf8 || codePage == CP_UTF8 || (codePage == CP_ACP && GetACP() == CP_UTF8);
}
} // namespace

namespace Detail {

UINT findEncoding(int encoding) {
    static const struct {
        int id;
        UINT codePage;
    } table[] = {{0, 0},    {1, 65001}, {10, 1258}, {11, 932}, {12, 936},
                 {13, 950}, {14, 949},  {15, 864},  {16, 862}};
    for (const auto& e : table)
        if (e.id == encoding)
            return e.codePage;
    throw XEncodingError(ERROR_LOCATION("findEncoding"),
                         Error::catalogueMessage(1034, Error::CParameterList("function", "findEncoding")(
                                                           "error", "unknown encoding")("eenc", encoding)));
}

WideText convertToUTF16_(const std::string& text, int encoding) {
    // The Windows function treats a zero length as an error, so an empty text must not reach it.
    if (text.empty())
        return WideText();
    UINT codePage = findEncoding(encoding);
    // Three units for each input byte, 9 for "abc", are reserved up front, so a separate sizing
    // call is not needed.
    std::vector<WCHAR> buffer(text.size() * 3);
    int cbytes =
        MultiByteToWideChar(codePage, isUtf8(encoding, codePage) ? 0 : MB_PRECOMPOSED, text.data(),
                            static_cast<int>(text.size()), buffer.data(), static_cast<int>(buffer.size()));
    ERROR_ASSERT(cbytes, "convertToUTF16_");
    return WideText(buffer.data(), static_cast<std::size_t>(cbytes));
}

std::string convertFromUTF16_(const WideText& text, int encoding) {
    if (text.empty())
        return std::string();
    UINT codePage = findEncoding(encoding);
    DWORD flags = isUtf8(encoding, codePage) ? 0 : WC_COMPOSITECHECK;
    // With no output buffer this call only measures. The second call must use the same flags and
    // text for the size to hold.
    int size = WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, nullptr);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 1);
    int cbytes = WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()),
                                     buffer.data(), size, nullptr, nullptr);
    ERROR_ASSERT(cbytes, "convertFromUTF16_");
    return std::string(buffer.data(), static_cast<std::size_t>(cbytes));
}

} // namespace Detail

using Detail::convertFromUTF16_;
using Detail::convertToUTF16_;

std::string convertToUTF8(const std::string& ansi) {
    return convertFromUTF16_(convertToUTF16_(ansi, encAnsi), encUtf8);
}

// Characters that the ANSI code page lacks do not survive this direction: Windows puts a
// substitute in their place.
std::string convertFromUTF8(const std::string& utf8) {
    return convertFromUTF16_(convertToUTF16_(utf8, encUtf8), encAnsi);
}

int compareNoCase(const std::string& a, const std::string& b) {
    // Only a to z fold, whatever locale the host process has set.
    auto upper = [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
    };
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Comparing as unsigned char puts bytes from 128 up after ASCII, whether or not plain char
        // is signed.
        unsigned char x = upper(a[i]), y = upper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // With equal beginnings the shorter text comes first: "ab" against "ABC" gives -1.
    return a.size() < b.size() ? -1 : 1;
}

} // namespace StringUtility
