#pragma once
// Conversions between the system ANSI code page and UTF-8 (through UTF-16
// with the Windows conversion functions), and case-insensitive comparison.
#include <string>

#include "Error/Exception.h"

namespace StringUtility {

struct EncodingError;
using TEncodingError = Error::TExcName<EncodingError, Error::CException>;

std::string convertToUTF8(const std::string& ansi);
std::string convertFromUTF8(const std::string& utf8);

// 0 when equal ignoring the case of a to z, otherwise -1 or 1.
int compareNoCase(const std::string& a, const std::string& b);

namespace Detail {
// The Windows code page of an encoding id (0 system ANSI, 1 UTF-8, 10 to 16
// the East Asian, Vietnamese, Arabic and Hebrew pages); others fail.
unsigned findEncoding(int encoding);
std::wstring convertToUTF16_(const std::string& text, int encoding);
std::string convertFromUTF16_(const std::wstring& text, int encoding);
} // namespace Detail

} // namespace StringUtility
