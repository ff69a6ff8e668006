/*
 * Checks how message texts are found and filled: from the built-in table, from an installed
 * loader, from Windows for an error code, and from an exception that is to be described. A message
 * id leads to a template with @(name) placeholders, which getText(true) fills from the message's
 * parameters. The loader is process-wide, so the test that installs one also removes it.
 */
#include "Error/ErrorExc.h"
#include "Error/ErrorMessage.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

using Strings::chain;

TEST(ErrorMessage, BuiltInTable) {
    EXPECT_EQ(Error::getDefaultMessageText(Error::msgCouldNot), L"Could not @(process) @(type) @(key): @(reason)");
    EXPECT_EQ(Error::getDefaultMessageText(Error::msgStdLibException),
              L"Standard library exception of type '@(CStdLibExceptionType)' caught.\nMessage: "
              L"\"@(CStdLibExceptionWhat)\"");
    EXPECT_EQ(Error::getDefaultMessageText(Error::msgModuleError), L"@(module) @(error)");
    EXPECT_EQ(Error::getDefaultMessageText(Error::EMsgID(32)), L"");
    EXPECT_EQ(Error::getDefaultMessageText(Error::EMsgID(50)), L"");
    // An id without a text gives an empty result, and the supplied parameter is not shown in its
    // place.
    EXPECT_EQ(Error::CMessage(Error::EMsgID(32), chain("a", 1)).getText(true), L"");
}

TEST(ErrorMessage, EscapedAtSignsOfTheRegistryMessages) {
    const Error::CMessage added(Error::msgExcAdded, chain("pExc", "0x1234"));
    // The parameter is supplied on purpose: the at sign of this template is escaped, so the
    // placeholder must stay as literal text.
    EXPECT_EQ(added.getText(true), L"Exception @(pExc) added to the exception registry.");
    const Error::CMessage removed(Error::msgExcRemoved);
    EXPECT_EQ(removed.getText(true), L"Exception @(pExc) removed from the exception registry.");
}

class CTestLoader : public Error::CMessage::CLoader {
public:
    std::wstring load(const Error::EMsgID& id) override { return id == Error::msgBadStream ? L"Strom @(s)" : L""; }
};

TEST(ErrorMessage, AnInstalledLoaderAnswersFirst) {
    CTestLoader loader;
    // The call returns the loader installed before, so null shows that there was none. Only the
    // address is passed, so the loader has to be removed again before this local goes out of
    // scope.
    ASSERT_EQ(Error::CMessage::setLoader(&loader), nullptr);
    EXPECT_EQ(Error::getMessageText(Error::msgBadStream), L"Strom @(s)");
    // An empty answer from the loader does not fall back on the built-in text; a marker with the
    // number of the id, 23, appears instead.
    EXPECT_EQ(Error::getMessageText(Error::msgCouldNot), L"<#23>?");
    EXPECT_EQ(Error::getDefaultMessageText(Error::msgBadStream), L"Bad stream");
    Error::CMessage::setLoader(nullptr);
    EXPECT_EQ(Error::getMessageText(Error::msgBadStream), L"Bad stream");
}

TEST(ErrorMessage, OSErrorTexts) {
    const std::wstring known = Error::COSErrMessage(ERROR_FILE_NOT_FOUND).getText(true);
    // The wording comes from the system and may be in another language, so only the frame is
    // checked: prefix, closing quote, something between them, and none of the line breaks that
    // system texts end with.
    EXPECT_EQ(known.rfind(L"Windows error #2: \"", 0), 0u) << known;
    EXPECT_EQ(known.back(), L'"');
    EXPECT_GT(known.size(), std::wstring(L"Windows error #2: \"\"").size());
    EXPECT_EQ(known.find_first_of(L"\r\n"), std::wstring::npos);

    // A code without a system text yields just its number, printed as unsigned: DEADBEEF in hex is
    // 3735928559.
    EXPECT_EQ(Error::COSErrMessage(0xDEADBEEFu).getText(true), L"3735928559");

    // The default constructor picks up the thread's last error, so no other system call may come
    // between these two lines.
    SetLastError(ERROR_ACCESS_DENIED);
    const std::wstring last = Error::COSErrMessage().getText(true);
    EXPECT_EQ(last.rfind(L"Windows error #5: \"", 0), 0u) << last;
    EXPECT_TRUE(Error::COSErrMessage(ERROR_ACCESS_DENIED).getParameters().empty());
}

TEST(ErrorMessage, ExceptionMessageQuotesTheResolvedText) {
    const XExcSystem e(QLN_HERE("t"), Error::msgNotFound, chain("type", "file")("key", "k.txt"));
    const Error::CMessage described = Error::makeExceptionMessage(e);
    const auto& params = described.getParameters().getParameters();
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[0].name, "__msg__");
    // The value is the raw template. It can still be filled later because type and key were copied
    // along as the third and fourth parameters.
    EXPECT_EQ(params[0].value, L"@(type) @(key) was not found");
    EXPECT_EQ(params[1].name, "__type__");
    EXPECT_EQ(params[1].value.rfind(L"Error::XExc<", 0), 0u) << params[1].value;
    EXPECT_EQ(described.getText(true), L"\"file k.txt was not found\"");

    // Once the exception's message is resolved, its text is what is quoted.
    e.getData().message.resolve(false);
    EXPECT_EQ(Error::makeExceptionMessage(e).getParameters().getParameters()[0].value, L"file k.txt was not found");
}

} // namespace
