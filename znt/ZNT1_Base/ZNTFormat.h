#pragma once
// Bounded formatting, and the checked form for texts that are data (string
// resources): their conversions are compared with the arguments first.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "ZNTTypes.h"

// The longest text a ZNT formatting produces (a 1024-character buffer).
constexpr size_t ZNTMaxFormatted = 1023;

// Cuts `text` to at most `maxBytes` bytes; with the UTF-8 code page the cut
// moves back to the start of a character, so no half character remains.
void ZNTCutText(std::string& text, size_t maxBytes);

// With the UTF-8 code page, drops a last character that a byte limit cut in
// two; other code pages have no such characters.
void ZNTDropSplitCharacter(std::string& text);

// printf into at most ZNTMaxFormatted characters (cut, never written past).
std::string ZNTFormatV(const char* format, va_list args) ZNT_PRINTF_FORMAT(1, 0);
std::string ZNTFormat(const char* format, ...) ZNT_PRINTF_FORMAT(1, 2);

// The kinds of argument a conversion of a data text may take.
enum class ZNTArgKind { Int, LongLong, Double, Text, Pointer };

namespace znt_detail {

// One argument as the checked formatter passes it on.
struct CheckedArg {
    ZNTArgKind kind;
    long long i = 0;
    double d = 0;
    const char* s = nullptr;
    const void* p = nullptr;
};

template <class T>
CheckedArg makeArg(const T& v) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, std::string>)
        return {ZNTArgKind::Text, 0, 0, v.c_str(), nullptr};
    else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
        const char* s = v;
        return {ZNTArgKind::Text, 0, 0, s ? s : "", nullptr};
    }
    else if constexpr (std::is_floating_point_v<D>)
        return {ZNTArgKind::Double, 0, double(v), nullptr, nullptr};
    else if constexpr (std::is_integral_v<D> && sizeof(D) <= 4)
        return {ZNTArgKind::Int, static_cast<long long>(v), 0, nullptr, nullptr};
    else if constexpr (std::is_integral_v<D>)
        return {ZNTArgKind::LongLong, static_cast<long long>(v), 0, nullptr, nullptr};
    else if constexpr (std::is_pointer_v<D>)
        return {ZNTArgKind::Pointer, 0, 0, nullptr, static_cast<const void*>(v)};
    else
        static_assert(sizeof(D) == 0, "no printf conversion takes this type");
}

std::string formatChecked(const std::string& text, const std::vector<CheckedArg>& args, bool* ok);

} // namespace znt_detail

// Fills a text that is data (a string resource) with values: each conversion
// must take the type of its argument (%d/%i/%u/%x/%o/%c an int of 32 bits, %ld
// too since the platform's long is 32 bits, %lld/%I64d a 64-bit one, %s a
// text, %f/%e/%g a double, %p a pointer, %% none; %n and '*' are refused) and
// the counts must agree. On a mismatch the text is answered unfilled and an
// internal-error report names the text.
template <class... Args>
std::string ZNTFormatChecked(const std::string& text, const Args&... args) {
    std::vector<znt_detail::CheckedArg> list{znt_detail::makeArg(args)...};
    return znt_detail::formatChecked(text, list, nullptr);
}

// The same, telling whether the text matched its arguments.
template <class... Args>
std::string ZNTFormatChecked(bool& matched, const std::string& text, const Args&... args) {
    std::vector<znt_detail::CheckedArg> list{znt_detail::makeArg(args)...};
    return znt_detail::formatChecked(text, list, &matched);
}
