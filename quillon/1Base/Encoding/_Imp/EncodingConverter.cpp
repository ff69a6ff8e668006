/*
 * Converts text between wide, narrow and UTF-8 strings with the Windows code page functions. Each
 * direct conversion picks a code page and flags, then hands over to toWide or toMultiByte, which
 * measure the result, fill a buffer of that size and report a failed call as an assertion. Narrow
 * text and UTF-8 reach each other in two steps with a wide string between them. Those two
 * conversions keep a flag while they run, so that re-entry is reported instead of recursing
 * without end.
 */
#include "Encoding/Encoding.h"

#include "Error/ErrorAssert.h"
#include "StdUtil/StdUtilTempValue.h"

#include <windows.h>

#include <climits>
#include <exception>
#include <vector>

namespace Encoding {
namespace {

// Recursion flags of the two conversions that go through a wide string.
bool narrowToUtf8Running = false;
// Each direction has its own flag, so the opposite conversion can start inside this one without
// being reported.
bool utf8ToNarrowRunning = false;

// Source lengths travel as int, as the platform converter takes them.
int sourceLength(std::size_t size, const char* function) {
    // The check has to come before the cast: on a 64-bit build a size of 0xFFFFFFFF would become
    // -1, which the platform calls read as a null-terminated source.
    if (size > std::size_t(INT_MAX))
        Error::assertionFailed(QLN_HERE(function), true, "size <= INT_MAX");
    return int(size);
}

// Wide text here is UTF-32; a UTF-16 surrogate pair that arrives as two
// units still stands for one character.
std::wstring joinSurrogates(const std::wstring& source) {
    std::wstring joined;
    joined.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        const wchar_t c = source[i];
        // Only a high surrogate directly followed by a low one is joined: 0xD83D and 0xDE00 add up
        // to 0x10000 + 0xF400 + 0x200 = 0x1F600. A lone half, also one at the very end, is copied
        // as it is.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < source.size() && source[i + 1] >= 0xDC00 &&
            source[i + 1] <= 0xDFFF) {
            joined += wchar_t(0x10000 + ((c - 0xD800) << 10) + (source[i + 1] - 0xDC00));
            ++i;
        } else {
            joined += c;
        }
    }
    return joined;
}

std::wstring toWide(UINT codePage, DWORD flags, const char* source, std::size_t size, const char* function) {
    // The platform call rejects a length of 0, so without this early return an empty string would
    // end in the assertion below.
    if (size == 0)
        return std::wstring();
    const int length = sourceLength(size, function);
    // The length is passed explicitly, so embedded nulls are converted and no terminator is
    // counted.
    const int needed = MultiByteToWideChar(codePage, 0, source, length, nullptr, 0);
    std::vector<wchar_t> buffer(needed > 0 ? std::size_t(needed) : 1);
    const int cbytes = needed > 0 ? MultiByteToWideChar(codePage, flags, source, length, buffer.data(), needed) : 0;
    if (!cbytes)
        Error::assertionFailed(QLN_HERE(function), true, "cbytes");
    return std::wstring(buffer.data(), std::size_t(cbytes));
}

std::string toMultiByte(UINT codePage, DWORD flags, const std::wstring& wide, const char* function) {
    if (wide.empty())
        return std::string();
    const std::wstring source = joinSurrogates(wide);
    const int length = sourceLength(source.size(), function);
    // Sizing uses the same flags as the conversion so that both calls agree on the byte count. The
    // last null means that the caller does not learn whether a default character was put in.
    const int needed = WideCharToMultiByte(codePage, flags, source.data(), length, nullptr, 0, nullptr, nullptr);
    std::vector<char> buffer(needed > 0 ? std::size_t(needed) : 1);
    const int cbytes = needed > 0 ? WideCharToMultiByte(codePage, flags, source.data(), length, buffer.data(),
                                                        needed, nullptr, nullptr)
                                  : 0;
    if (!cbytes)
        Error::assertionFailed(QLN_HERE(function), true, "cbytes");
    return std::string(buffer.data(), std::size_t(cbytes));
}

} // namespace

namespace Detail {

uint32_t getConversionFlags(unsigned int codePage, bool toWide) {
    // The default page may itself be UTF-8; it takes no flags either.
    const UINT page = codePage == CP_ACP ? GetACP() : codePage;
    // For these pages the platform calls fail when given the flags below, and the conversion would
    // end in an assertion. Page 57005 therefore gives 0, while 932 to wide gives MB_PRECOMPOSED.
    const bool refusesFlags = page == CP_UTF8 || page == CP_UTF7 || page == CP_SYMBOL ||
                              (page >= 57002 && page <= 57011) || (page >= 50220 && page <= 50229) ||
                              page == 52936 || page == 54936;
    if (refusesFlags)
        return 0;
    return toWide ? MB_PRECOMPOSED : (WC_COMPOSITECHECK | WC_DEFAULTCHAR);
}

unsigned int getCodePage(EEncoding encoding) {
    static const unsigned int pages[53] = {
        0,     10000, 10001, 10008, 10002, 10003, 10004, 10005, 10006, 10007, // 0-9
        20866, 57002, 57011, 57010, 57007, 57003, 57004, 57005, 57008, 57009, // 10-19
        1258,  1258,  1258,  10021, 1258,  1258,  1258,  1258,  1258,  1258,  // 20-29
        1258,  1258,  1258,  1258,  932,   936,   950,   949,   864,   862,   // 30-39
        42,    932,   936,   950,   949,   1361,  932,   936,   950,   949,   // 40-49
        864,   862,   28591,                                                  // 50-52
    };
    // Ids index the table directly, so 34 gives 932, 52 gives 28591 and 53 falls back to 0.
    return encoding < 53 ? pages[encoding] : 0;
}

void reportRecursion() {
    const char* const text = "Infinite recursion in 'Encoding::CConverter<T,T>::convert()'!";
    Strings::CParameterList<> extra;
    extra.add(std::string("\"") + text + "\"", StdUtil::streamCast<std::wstring>(text));
    Error::assertionFailed(QLN_HERE("Encoding::Detail::reportRecursion"), true, "false", extra);
    std::terminate(); // not reached: the assertion throws
}

} // namespace Detail

std::wstring CConverter<std::wstring, std::string>::convert(const std::string& source, EEncoding encoding) {
    const UINT codePage = Detail::getCodePage(encoding);
    return toWide(codePage, Detail::getConversionFlags(codePage, true), source.data(), source.size(),
                  "Encoding::CConverter<std::wstring,std::string>::convert");
}

std::string CConverter<std::string, std::wstring>::convert(const std::wstring& source, EEncoding encoding) {
    const UINT codePage = Detail::getCodePage(encoding);
    return toMultiByte(codePage, Detail::getConversionFlags(codePage, false), source,
                       "Encoding::CConverter<std::string,std::wstring>::convert");
}

std::wstring CConverter<std::wstring, utf8string>::convert(const utf8string& source) {
    return toWide(CP_UTF8, 0, reinterpret_cast<const char*>(source.data()), source.size(),
                  "Encoding::CConverter<std::wstring,utf8string>::convert");
}

utf8string CConverter<utf8string, std::wstring>::convert(const std::wstring& source) {
    const std::string bytes =
        toMultiByte(CP_UTF8, 0, source, "Encoding::CConverter<utf8string,std::wstring>::convert");
    return utf8string(bytes.begin(), bytes.end());
}

utf8string CConverter<utf8string, std::string>::convert(const std::string& source) {
    if (narrowToUtf8Running)
        Detail::reportRecursion();
    // The flag has to be false again when this call ends, by exception too; otherwise the next
    // conversion would be taken for a recursion.
    const StdUtil::CTempValue<bool> guard(narrowToUtf8Running, true);
    return CConverter<utf8string, std::wstring>::convert(CConverter<std::wstring, std::string>::convert(source, 0));
}

std::string CConverter<std::string, utf8string>::convert(const utf8string& source) {
    if (utf8ToNarrowRunning)
        Detail::reportRecursion();
    const StdUtil::CTempValue<bool> guard(utf8ToNarrowRunning, true);
    return CConverter<std::string, std::wstring>::convert(CConverter<std::wstring, utf8string>::convert(source), 0);
}

} // namespace Encoding
