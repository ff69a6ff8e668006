#pragma once
// Text conversions of the PDF services.
#include <string>

namespace hostpdf {

// The host code page (Windows-1252 here); '?' for what it cannot hold.
std::string toHostCodePage(const std::u16string& text);
std::u16string fromHostCodePage(const std::string& narrow);
// Windows wide text (UTF-32 here) as UTF-16.
std::u16string utf16FromWide(const std::wstring& w);
// UTF-8 as duktape keeps it (surrogates encoded one by one) and back.
std::u16string utf8ToUtf16(const std::string& bytes);
// cesu: surrogates one by one, as duktape wants its input.
std::string utf16ToUtf8(const std::u16string& text, bool cesu = false);

} // namespace hostpdf
