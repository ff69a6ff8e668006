#pragma once
// Stream casts: a value becomes text through an output string stream, text
// becomes a value through an input string stream; a failure throws the
// "StreamCast" exception. Streams are fresh for every call.
//
// libstdc++ has no usable streams over unsigned char, so UTF-8 byte strings
// go through char streams and the bytes are copied. Narrow text headed for a
// wide string is converted from the default code page rather than widened by
// the stream, which in the C locale mangles bytes of 0x80 and above.
#include "Encoding/Encoding.h"

#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace StdUtil {
namespace Detail {

// Builds message 20 ("Could not cast '@(source)' to '@(target)'") and throws
// the "StreamCast" exception located at the given place.
[[noreturn]] void throwCastError(const char* file, int line, const char* function, const char* date,
                                 const char* time, const char* sourceType, const char* targetType);

// The demangled name of a type as the run-time type information gives it.
std::string readableTypeName(const std::type_info& type);

template <class T>
struct CIsString : std::false_type {};
template <class Ch>
struct CIsString<std::basic_string<Ch>> : std::true_type {
    typedef Ch char_type;
};

template <class T>
struct CIsNarrowText : std::false_type {};
template <>
struct CIsNarrowText<char> : std::true_type {};
template <>
struct CIsNarrowText<const char*> : std::true_type {};
template <>
struct CIsNarrowText<char*> : std::true_type {};
template <std::size_t N>
struct CIsNarrowText<char[N]> : std::true_type {};
template <>
struct CIsNarrowText<std::string> : std::true_type {};

inline std::string narrowText(char c) { return std::string(1, c); }
inline std::string narrowText(const char* s) { return s ? std::string(s) : std::string(); }
inline const std::string& narrowText(const std::string& s) { return s; }

template <class Target, class Source>
[[noreturn]] void castFailed(int line, const char* function) {
    throwCastError(__FILE__, line, function, __DATE__, __TIME__, readableTypeName(typeid(Source)).c_str(),
                   readableTypeName(typeid(Target)).c_str());
}

} // namespace Detail

template <class Target, class Source, bool TextOut = Detail::CIsString<Target>::value>
struct CStreamCaster;

// Text out: the value is written into a stream of the target's characters.
template <class Target, class Source>
struct CStreamCaster<Target, Source, true> {
    static Target cast(const Source& value) {
        typedef typename Detail::CIsString<Target>::char_type Ch;
        if constexpr (std::is_same_v<Ch, wchar_t> && Detail::CIsNarrowText<Source>::value) {
            return Encoding::convert<std::wstring>(Detail::narrowText(value));
        } else {
            typedef std::conditional_t<std::is_same_v<Ch, unsigned char>, char, Ch> StreamCh;
            std::basic_ostringstream<StreamCh> os;
            os << value;
            if (os.fail() || os.bad())
                Detail::castFailed<Target, Source>(__LINE__, __PRETTY_FUNCTION__);
            if constexpr (std::is_same_v<Ch, unsigned char>) {
                const std::string text = os.str();
                return Target(text.begin(), text.end());
            } else {
                return os.str();
            }
        }
    }
};

// Text in: the value is read from a stream over the text; what follows the
// value is not examined.
template <class Target, class Source>
struct CStreamCaster<Target, Source, false> {
    static Target cast(const Source& text) {
        static_assert(Detail::CIsString<Source>::value, "a stream cast needs a string on one side");
        typedef typename Detail::CIsString<Source>::char_type Ch;
        typedef std::conditional_t<std::is_same_v<Ch, unsigned char>, char, Ch> StreamCh;
        std::basic_istringstream<StreamCh> is(std::basic_string<StreamCh>(text.begin(), text.end()));
        Target value{};
        if constexpr (std::is_integral_v<Target> && std::is_unsigned_v<Target> && !std::is_same_v<Target, bool>) {
            // The extractor would wrap a negative number into the unsigned
            // range; a sign has no place here.
            is >> std::ws;
            if (is.peek() == StreamCh('-'))
                Detail::castFailed<Target, Source>(__LINE__, __PRETTY_FUNCTION__);
        }
        is >> value;
        if (is.fail() || is.bad())
            Detail::castFailed<Target, Source>(__LINE__, __PRETTY_FUNCTION__);
        return value;
    }
};

template <class Target, class Source>
Target streamCast(const Source& value) {
    return CStreamCaster<Target, Source>::cast(value);
}

} // namespace StdUtil
