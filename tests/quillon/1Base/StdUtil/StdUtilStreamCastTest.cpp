/*
 * Tests streamCast from text to numbers, from values to text, and in the exception it raises when
 * a conversion fails. Failures come as TExcStreamCast, which carries the names of the source and
 * target types as message parameters. Most numeric input is given as utf8string, made by a small
 * helper, and output is checked in narrow, wide and UTF-8 strings.
 */
#include "StdUtil/StdUtilStreamCast.h"

#include "Error/ErrorExc.h"
#include "StdUtil/StdUtilExc.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using Encoding::utf8string;
using StdUtil::streamCast;

// Changes the character type and nothing else, so s must be null-terminated and already hold the
// wanted bytes.
utf8string bytes(const char* s) { return utf8string(reinterpret_cast<const unsigned char*>(s)); }

// Catches the stream-cast error alone; any other exception leaves the helper and fails the calling
// test.
template <class T>
bool castFails(const utf8string& text) {
    try {
        streamCast<T>(text);
        return false;
    } catch (const StdUtil::TExcStreamCast&) {
        return true;
    }
}

TEST(StdUtilStreamCast, TextIn) {
    EXPECT_EQ(streamCast<long>(bytes("  42")), 42);
    // Reading stops at the first character that cannot belong to the number, and what follows is
    // not an error.
    EXPECT_EQ(streamCast<long>(bytes("42abc")), 42);
    EXPECT_EQ(streamCast<long>(bytes("-7")), -7);
    EXPECT_EQ(streamCast<unsigned short>(bytes("65535")), 65535);
    EXPECT_EQ(streamCast<unsigned int>(bytes(" 4294967295")), 4294967295u);
    EXPECT_TRUE(streamCast<bool>(bytes("1")));
    EXPECT_FALSE(streamCast<bool>(bytes("0")));

    // Text without digits and a number too large for long both throw, instead of giving 0 or the
    // nearest limit.
    for (const char* bad : {"abc", "", "   ", "99999999999999999999"})
        EXPECT_TRUE(castFails<long>(bytes(bad))) << bad;
    // A bool is read as a number that must be 0 or 1, so the word "true" is refused too.
    for (const char* bad : {"true", "2", "-1", "x"})
        EXPECT_TRUE(castFails<bool>(bytes(bad))) << bad;
    EXPECT_TRUE(castFails<unsigned short>(bytes("65536")));
    // The extractor would wrap these into the unsigned range.
    for (const char* negative : {"-1", "  -5", "-0"}) {
        // "-0" would fit the type, yet it is refused: the minus sign decides, not the value, and
        // leading blanks must not hide it.
        EXPECT_TRUE(castFails<unsigned int>(bytes(negative))) << negative;
        EXPECT_TRUE(castFails<unsigned short>(bytes(negative))) << negative;
    }
    EXPECT_EQ(streamCast<int>(std::wstring(L" 12 ")), 12);
}

TEST(StdUtilStreamCast, TextOut) {
    // An unscoped enum streams as its integer; counting from January = 1, March is 3.
    enum EMonth { January = 1, February, March };
    EXPECT_EQ(streamCast<utf8string>(true), bytes("1"));
    EXPECT_EQ(streamCast<utf8string>(-5L), bytes("-5"));
    EXPECT_EQ(streamCast<utf8string>((unsigned short)65535), bytes("65535"));
    EXPECT_EQ(streamCast<std::wstring>(March), L"3");
    EXPECT_EQ(streamCast<std::wstring>("literal text"), L"literal text");
    EXPECT_EQ(streamCast<std::wstring>("caf\xE9"), L"caf\u00E9"); // through the code page, not widened
    EXPECT_EQ(streamCast<std::wstring>('c'), L"c");
    // LONG_MIN has no positive counterpart in long, so code that negated the value before printing
    // would overflow.
    EXPECT_EQ(streamCast<std::wstring>(LONG_MIN), std::to_wstring(LONG_MIN));
    EXPECT_EQ(streamCast<std::string>(17), "17");
    // The array is far longer than its text; output has to end at the first null, not after 261
    // elements.
    wchar_t path[261] = L"C:\\dir\\file";
    EXPECT_EQ(streamCast<std::wstring>(path), L"C:\\dir\\file");
}

struct CUnwritable {};
std::wostream& operator<<(std::wostream& os, const CUnwritable&) {
    // Failing the stream here makes the writing half of the cast fail, where "abc" to long fails
    // in the reading half.
    os.setstate(std::ios::failbit);
    return os;
}

TEST(StdUtilStreamCast, FailureNamesSourceThenTarget) {
    try {
        streamCast<long>(bytes("abc"));
        FAIL() << "no exception";
    } catch (const StdUtil::TExcStreamCast& e) {
        EXPECT_STREQ(e.getTypeName(), "StreamCast");
        const auto& params = e.getData().message.getParameters().getParameters();
        ASSERT_EQ(params.size(), 2u);
        EXPECT_EQ(params[0].name, "source");
        // This is how utf8string is spelled by libstdc++, with its __cxx11 namespace; another
        // standard library would give another name.
        EXPECT_EQ(params[0].value, L"std::__cxx11::basic_string<unsigned char, std::char_traits<unsigned char>, "
                                   L"std::allocator<unsigned char> >");
        EXPECT_EQ(params[1].name, "target");
        EXPECT_EQ(params[1].value, L"long");
        // rfind with start position 0 can match at the very beginning alone, so a result of 0
        // means "starts with".
        EXPECT_EQ(e.getData().message.getText(true).rfind(L"Could not cast 'std::__cxx11::basic_string<", 0), 0u);
        EXPECT_NE(std::string(e.getData().location.file).find("StdUtilStreamCast"), std::string::npos);
        EXPECT_NE(std::string(e.getData().location.function).find("StdUtil::CStreamCaster<"), std::string::npos);
        EXPECT_EQ(e.getData().severity, Log::SevError);
    }
    try {
        streamCast<std::wstring>(CUnwritable());
        FAIL() << "no exception";
    } catch (const StdUtil::TExcStreamCast& e) {
        EXPECT_EQ(e.getData().message.getParameters().getParameters()[0].value, L"(anonymous namespace)::CUnwritable");
    }
}

} // namespace
