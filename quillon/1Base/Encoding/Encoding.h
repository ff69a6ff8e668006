#pragma once
// Conversions between the three string kinds of the system: wide text,
// narrow text in a code page chosen by an encoding id, and UTF-8 bytes.
#include <cstdint>
#include <string>

namespace Encoding {

// Selects the code page of a narrow string; 0 is the system's default
// narrow code page, and every caller of the system passes 0.
typedef unsigned int EEncoding;

typedef std::basic_string<unsigned char> utf8string;

template <class To, class From>
struct CConverter;

template <>
struct CConverter<std::wstring, std::string> {
    static std::wstring convert(const std::string& source, EEncoding encoding);
};
template <>
struct CConverter<std::string, std::wstring> {
    static std::string convert(const std::wstring& source, EEncoding encoding);
};
template <>
struct CConverter<std::wstring, utf8string> {
    static std::wstring convert(const utf8string& source);
};
template <>
struct CConverter<utf8string, std::wstring> {
    static utf8string convert(const std::wstring& source);
};
// The two pairs without a direct platform conversion go through a wide
// string; a conversion of the same pair started from inside itself fails.
template <>
struct CConverter<utf8string, std::string> {
    static utf8string convert(const std::string& source);
};
template <>
struct CConverter<std::string, utf8string> {
    static std::string convert(const utf8string& source);
};

// One-call forms; narrow sides always use encoding id 0.
template <class To>
To convert(const std::string& source);
template <class To>
To convert(const std::wstring& source);
template <class To>
To convert(const utf8string& source);

template <>
inline std::wstring convert<std::wstring>(const std::string& source) {
    return CConverter<std::wstring, std::string>::convert(source, 0);
}
template <>
inline utf8string convert<utf8string>(const std::string& source) {
    return CConverter<utf8string, std::string>::convert(source);
}
template <>
inline std::string convert<std::string>(const std::wstring& source) {
    return CConverter<std::string, std::wstring>::convert(source, 0);
}
template <>
inline utf8string convert<utf8string>(const std::wstring& source) {
    return CConverter<utf8string, std::wstring>::convert(source);
}
template <>
inline std::wstring convert<std::wstring>(const utf8string& source) {
    return CConverter<std::wstring, utf8string>::convert(source);
}
template <>
inline std::string convert<std::string>(const utf8string& source) {
    return CConverter<std::string, utf8string>::convert(source);
}

namespace Detail {

// The code page of an encoding id; unknown ids give 0 (the default page).
unsigned int getCodePage(EEncoding encoding);

// The flags of a conversion by code page: precomposed characters to wide,
// composite check and default character to narrow; none for the pages that
// refuse flags (UTF-8, Symbol, ISCII and a few others), including a default
// page (0) that is UTF-8.
uint32_t getConversionFlags(unsigned int codePage, bool toWide);

// Reports a generic conversion re-entered from inside itself; never returns.
[[noreturn]] void reportRecursion();

} // namespace Detail
} // namespace Encoding
