/*
 * Checks the conversions among narrow strings in a code page, wide strings and UTF-8 strings,
 * together with the helpers that map an encoding id to a Windows code page and choose the
 * conversion flags. Most conversions go through the convert function template, which is given only
 * the target type and uses the default page for narrow text; cases that need a particular encoding
 * id call CConverter directly. Non-ASCII text is spelled with escapes, so the expected values do
 * not depend on the encoding of the source. The meaning of the default page is process-wide state,
 * which one test switches to UTF-8.
 */
#include "Encoding/Encoding.h"

#include "Error/ErrorAssert.h"
#include "StdUtil/StdUtilTempValue.h"

#include <gtest/gtest.h>
#include <standin_sandbox.h>
#include <windows.h>

#include <stdexcept>
#include <string>

namespace {

using Encoding::utf8string;

// The length is found from the terminating zero, so an argument with an embedded NUL would be cut
// short.
utf8string bytes(const char* s) { return utf8string(reinterpret_cast<const unsigned char*>(s)); }

TEST(EncodingConverter, CodePageTable) {
    using Encoding::Detail::getCodePage;
    EXPECT_EQ(getCodePage(0), 0u);
    EXPECT_EQ(getCodePage(1), 10000u);
    EXPECT_EQ(getCodePage(3), 10008u);
    EXPECT_EQ(getCodePage(11), 57002u);
    EXPECT_EQ(getCodePage(19), 57009u);
    // These ids share one page; the id is streamed so that a failure names the one that broke.
    for (unsigned id : {20u, 21u, 22u, 24u, 27u, 33u})
        EXPECT_EQ(getCodePage(id), 1258u) << id;
    EXPECT_EQ(getCodePage(23), 10021u);
    EXPECT_EQ(getCodePage(40), 42u);
    EXPECT_EQ(getCodePage(45), 1361u);
    EXPECT_EQ(getCodePage(47), 936u);
    EXPECT_EQ(getCodePage(51), 862u);
    EXPECT_EQ(getCodePage(52), 28591u);
    // Ids outside the table, here 53 and the converted -1, give 0, the same value as id 0, instead
    // of an error.
    EXPECT_EQ(getCodePage(53), 0u);
    EXPECT_EQ(getCodePage(Encoding::EEncoding(-1)), 0u);
}

TEST(EncodingConverter, EmptySourcesNeverReachTheConverter) {
    // Id 11 is an ISCII page that is not installed: only a non-empty text fails.
    typedef Encoding::CConverter<std::wstring, std::string> ToWide;
    typedef Encoding::CConverter<std::string, std::wstring> ToNarrow;
    EXPECT_EQ(ToWide::convert("", 11), L"");
    EXPECT_EQ(ToNarrow::convert(L"", 11), "");
    EXPECT_EQ(Encoding::convert<utf8string>(std::wstring()), utf8string());
    EXPECT_EQ(Encoding::convert<std::wstring>(utf8string()), L"");
    EXPECT_EQ(Encoding::convert<utf8string>(std::string()), utf8string());
    EXPECT_EQ(Encoding::convert<std::string>(utf8string()), "");

    EXPECT_THROW(ToWide::convert("a", 11), Error::TExcErrorAssert);
    EXPECT_THROW(ToNarrow::convert(L"a", 40), Error::TExcErrorAssert); // Symbol, not installed either
    try {
        ToWide::convert("a", 12);
        FAIL() << "no exception";
    } catch (const Error::TExcErrorAssert& e) {
        // The failed expression stands in quotes after the location, so finding it shows which
        // assertion fired. The function name is compared whole, template arguments included.
        EXPECT_NE(e.getData().message.getText(false).find(L": \"cbytes\""), std::wstring::npos);
        EXPECT_STREQ(e.getData().location.function, "Encoding::CConverter<std::wstring,std::string>::convert");
    }
}

TEST(EncodingConverter, RoundTripWithCharactersMissingFromTheCodePage) {
    const std::wstring wide = L"Gr\u00FC\u00DFe \u20AC \u65E5";
    const std::string narrow = Encoding::convert<std::string>(wide);
    // The literal is split before the e because a hex escape swallows every hex digit that follows
    // it. The euro sign is byte 80 here, while U+65E5 has no byte and turns into a question mark.
    EXPECT_EQ(narrow, "Gr\xFC\xDF" "e \x80 ?"); // Windows-1252 with its replacement character
    // The loss is permanent: the question mark comes back as an ordinary character, and only the
    // others survive the round trip.
    EXPECT_EQ(Encoding::convert<std::wstring>(narrow), L"Gr\u00FC\u00DFe \u20AC ?");

    const utf8string utf8 = Encoding::convert<utf8string>(wide);
    EXPECT_EQ(utf8, bytes("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xE6\x97\xA5"));
    EXPECT_EQ(Encoding::convert<std::wstring>(utf8), wide);

    EXPECT_EQ(Encoding::convert<utf8string>(narrow), bytes("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC ?"));
    EXPECT_EQ(Encoding::convert<std::string>(Encoding::convert<utf8string>(narrow)), narrow);
    // Going through UTF-8 must lose the same character as going straight from wide text, so both
    // routes end in identical bytes.
    EXPECT_EQ(Encoding::convert<std::string>(utf8), narrow);
}

TEST(EncodingConverter, WideIsUtf32AndSurrogatePairsStillJoin) {
    EXPECT_EQ(Encoding::convert<utf8string>(std::wstring(L"\U0001F600")), bytes("\xF0\x9F\x98\x80"));
    // Two separate elements, joined by the UTF-16 rule: (D83D - D800) * 400 + (DE00 - DC00) +
    // 10000 is F400 + 200 + 10000 = 1F600, all in hex.
    const std::wstring pair = {wchar_t(0xD83D), wchar_t(0xDE00)};
    EXPECT_EQ(Encoding::convert<utf8string>(pair), bytes("\xF0\x9F\x98\x80"));
    EXPECT_EQ(Encoding::convert<std::wstring>(bytes("\xF0\x9F\x98\x80")), L"\U0001F600");
    // The pair counts as one missing character, so one question mark comes out, not two.
    EXPECT_EQ(Encoding::convert<std::string>(pair), "?");
}

TEST(EncodingConverter, EmbeddedNulsAndOtherPages) {
    // The explicit length keeps the NUL and the b; without it the string would end after the a.
    const std::string withNul("a\0b", 3);
    const std::wstring wide = Encoding::convert<std::wstring>(withNul);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[1], L'\0');
    EXPECT_EQ(Encoding::convert<std::string>(wide), withNul);

    // ISO 8859-1 (id 52) has no euro sign, Windows-1252 (id 0) has.
    typedef Encoding::CConverter<std::string, std::wstring> ToNarrow;
    EXPECT_EQ(ToNarrow::convert(L"\u00E9\u20AC", 52), "\xE9?");
    // The same byte 80 would be the euro sign in Windows-1252, so this shows that the id is
    // honoured. The outer parentheses keep the comma between the template arguments from splitting
    // the macro's arguments.
    EXPECT_EQ((Encoding::CConverter<std::wstring, std::string>::convert("\x80", 52)), L"\u0080");
    // Ill-formed UTF-8 is not a failure.
    EXPECT_EQ(Encoding::convert<std::wstring>(bytes("a\xFF")), L"a\uFFFD");
}

TEST(EncodingConverter, PagesThatRefuseFlagsGetNone) {
    using Encoding::Detail::getConversionFlags;
    EXPECT_EQ(getConversionFlags(1252, true), uint32_t(MB_PRECOMPOSED));
    EXPECT_EQ(getConversionFlags(1252, false), uint32_t(WC_COMPOSITECHECK | WC_DEFAULTCHAR));
    EXPECT_EQ(getConversionFlags(0, false), uint32_t(WC_COMPOSITECHECK | WC_DEFAULTCHAR)); // default 1252
    // Windows rejects the usual flags for these pages, so a conversion that passed them would
    // fail. 57006 checks the inside of the range whose ends are 57002 and 57011.
    for (unsigned page : {42u, 57002u, 57006u, 57011u, 65001u}) {
        EXPECT_EQ(getConversionFlags(page, true), 0u) << page;
        EXPECT_EQ(getConversionFlags(page, false), 0u) << page;
    }
}

TEST(EncodingConverter, DefaultPageMayBeUtf8) {
    ASSERT_TRUE(testsupport::resetStandIn(winsi::Config().set("codepage", "65001")).empty());
    EXPECT_EQ(Encoding::Detail::getConversionFlags(0, false), 0u);
    const std::wstring wide = L"\u00E9\u20AC\u65E5";
    // U+65E5, which became a question mark under 1252, now has an encoding, so the round trip
    // loses nothing.
    const std::string narrow = Encoding::convert<std::string>(wide);
    EXPECT_EQ(narrow, "\xC3\xA9\xE2\x82\xAC\xE6\x97\xA5");
    EXPECT_EQ(Encoding::convert<std::wstring>(narrow), wide);
    EXPECT_EQ(Encoding::convert<utf8string>(narrow), bytes(narrow.c_str()));
}

TEST(EncodingConverter, RecursionReportAndItsGuard) {
    try {
        Encoding::Detail::reportRecursion();
        FAIL() << "no exception";
    } catch (const Error::TExcErrorAssert& e) {
        const auto& params = e.getData().message.getParameters().getParameters();
        ASSERT_EQ(params.size(), 7u);
        EXPECT_EQ(params[0].value, L"false");
        // The name is the literal with its quotes and the value is the same text without them, so
        // the report carries its message as an extra parameter after the usual six.
        EXPECT_EQ(params[6].name, "\"Infinite recursion in 'Encoding::CConverter<T,T>::convert()'!\"");
        EXPECT_EQ(params[6].value, L"Infinite recursion in 'Encoding::CConverter<T,T>::convert()'!");
    }

    bool flag = false;
    try {
        // The guard sets the flag and puts the old value back in its destructor. Unwinding runs
        // that destructor before the handler is entered, so the flag is false again even though
        // the scope was left by an exception.
        const StdUtil::CTempValue<bool> guard(flag, true);
        EXPECT_TRUE(flag);
        throw std::runtime_error("leaves the scope");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(flag);
}

} // namespace
