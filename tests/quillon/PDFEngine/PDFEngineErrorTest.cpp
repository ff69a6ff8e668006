/*
 * Checks that PDF_ENGINE_CHECK does nothing when its condition holds and otherwise throws an
 * exception carrying the code, its parts and the function name. The first two tests compare the
 * registry's count of live exceptions with one taken beforehand, so only the difference counts and
 * a leaked exception shows up.
 */
#include "PDFEngine/PDFEngineError.h"

#include <gtest/gtest.h>

namespace {

uint32_t liveExceptions() { return Error::getExcRegistry().getCount(); }

TEST(PDFEngineCheck, AHoldingConditionLeavesNoTrace) {
    const uint32_t before = liveExceptions();
    EXPECT_NO_THROW(PDF_ENGINE_CHECK(true, 0x2007002c, "test"));
    EXPECT_EQ(liveExceptions(), before);
}

TEST(PDFEngineCheck, AFailedCheckThrowsTheCodeSplitIntoItsParts) {
    // 0x2007002c splits into severity 2 from the top digit, system 7, and error 0x2c = 44 from the
    // low 16 bits. The last row has large upper parts and a zero error.
    const struct {
        uint32_t code;
        const wchar_t* text;
        const wchar_t* system;
        const wchar_t* error;
    } cases[] = {
        {0x2001000e, L"\"PDFEngine error: severity: 2, system: 1, error: 14\"", L"1", L"14"},
        {0x2007002c, L"\"PDFEngine error: severity: 2, system: 7, error: 44\"", L"7", L"44"},
        {0xF0FF0000u, L"\"PDFEngine error: severity: 15, system: 255, error: 0\"", L"255", L"0"},
    };
    for (const auto& c : cases) {
        const uint32_t before = liveExceptions();
        try {
            PDF_ENGINE_CHECK(false, c.code, "PDFEngineTest::check");
            ADD_FAILURE() << "no exception";
        } catch (const PDFAPI_EXCEPTION& e) {
            // Caught by reference, so there is just the one thrown object to count.
            EXPECT_EQ(liveExceptions(), before + 1);
            EXPECT_EQ(e.getErrorCode(), c.code);
            EXPECT_STREQ(e.getTypeName(), "PDFEngineErr");
            // The logged severity is the same for each row, even where the code's own severity
            // digit is 15.
            EXPECT_EQ(e.getData().severity, Log::SevError);
            EXPECT_STREQ(e.getData().location.function, "PDFEngineTest::check");
            EXPECT_EQ(e.getData().message.getText(true), c.text);
            const auto& params = e.getData().message.getParameters();
            ASSERT_EQ(params.size(), 3u);
            EXPECT_EQ(params.getParameters()[1].name, "system");
            EXPECT_EQ(params.getParameters()[1].value, c.system);
            EXPECT_EQ(params.getParameters()[2].name, "error");
            EXPECT_EQ(params.getParameters()[2].value, c.error);
            const PDFAPI_EXCEPTION copy(e);
            EXPECT_EQ(copy.getErrorCode(), c.code);
            // A copy registers as an exception of its own.
            EXPECT_EQ(liveExceptions(), before + 2);
        }
        // Leaving the handler destroys both the copy and the thrown object.
        EXPECT_EQ(liveExceptions(), before);
    }
}

TEST(PDFEngineCheck, IsCaughtAsAMemberOfTheLibraryFamily) {
    // The same throw must be catchable through the library's base class and through its own type.
    EXPECT_THROW(PDF_ENGINE_CHECK(0, 0x20070037, "test"), Error::CException);
    EXPECT_THROW(PDF_ENGINE_CHECK(false, 0x20070037, "test"), TExcPDFEngineErr);
}

} // namespace
