/*
 * Checks what a failed assertion leaves behind: an entry for the registered fatal log targets and,
 * if the throw flag is set, an exception with the same message. A capturing target puts itself
 * into the global target list for its own lifetime, so a test sees the entries written while it is
 * in scope. Direct calls of assertionFailed allow fixed location values, while QLN_ASSERT shows
 * what the macro supplies.
 */
#include "Error/ErrorAssert.h"

#include "Log/Log.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct CEntry {
    std::string file, function, module, target, severity;
    int line;
    std::wstring text;
};

// The global list holds the bare address, so the destructor has to take it out before the object
// dies. Use it as a local and do not copy it: the destructor relies on finding its own address in
// the list.
class CFatalTarget : public Log::CTarget {
public:
    CFatalTarget() { Log::targetsSevFatal().push_back(this); }
    ~CFatalTarget() override {
        auto& list = Log::targetsSevFatal();
        list.erase(std::find(list.begin(), list.end(), this));
    }
    void write(const char* file, int32_t line, const char* function, const char*, const char*, const char* module,
               const char* target, const char* severity, const Error::CMessage& message) override {
        // Everything is copied and the text is rendered during the call, so an entry stays usable
        // after the message is gone.
        entries.push_back({file, function, module, target, severity, line, message.getText(true)});
    }
    std::vector<CEntry> entries;
};

TEST(ErrorAssert, FailedAssertionIsLoggedAndThrown) {
    CFatalTarget target;
    try {
        Error::assertionFailed("1Base/Encoding/_Imp/EncodingConverter.cpp", 1355,
                               "Encoding::CConverter<std::wstring,std::string>::convert", "Nov 27 2008", "11:44:38",
                               true, "cbytes", Strings::CParameterList<>("codePage", 42));
        FAIL() << "no exception";
    } catch (const Error::TExcErrorAssert& e) {
        const std::wstring expected =
            L"Assertion failed in file 1Base/Encoding/_Imp/EncodingConverter.cpp, line #1355: \"cbytes\"";
        EXPECT_EQ(e.getData().message.getText(false), expected);
        EXPECT_EQ(e.getData().location.line, 1355);
        EXPECT_EQ(e.getData().severity, Log::SevError);
        const auto& params = e.getData().message.getParameters().getParameters();
        // Six parameters describe the assertion itself; the caller's own list follows them, which
        // makes codePage the seventh.
        ASSERT_EQ(params.size(), 7u);
        const char* names[] = {"expr", "file", "func", "line", "date", "time", "codePage"};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(params[i].name, names[i]);
        EXPECT_EQ(params[3].value, L"1355");

        ASSERT_EQ(target.entries.size(), 1u);
        const CEntry& entry = target.entries[0];
        EXPECT_EQ(entry.module, "ErrorAssert");
        EXPECT_EQ(entry.target, "TgtLogger");
        // The log entry is fatal although the exception thrown for the same failure carries
        // SevError.
        EXPECT_EQ(entry.severity, "SevFatal");
        EXPECT_EQ(entry.line, 1355);
        EXPECT_EQ(entry.text, expected);
    }
}

TEST(ErrorAssert, WithoutTheThrowFlagItOnlyLogs) {
    CFatalTarget target;
    EXPECT_NO_THROW(Error::assertionFailed(QLN_HERE("Test::f"), false, "isSetting()"));
    ASSERT_EQ(target.entries.size(), 1u);
    EXPECT_NE(target.entries[0].text.find(L": \"isSetting()\""), std::wstring::npos);
}

TEST(ErrorAssert, NoTargetNoDebuggerNoTrap) {
    winsi::clearJournal();
    int checked = 0;
    try {
        // The counter is 0, so the condition fails, and its source text becomes the quoted
        // expression in the message.
        QLN_ASSERT(checked == 1, "Test::check");
        FAIL() << "no exception";
    } catch (const Error::TExcErrorAssert& e) {
        EXPECT_NE(e.getData().message.getText(false).find(L"\"checked == 1\""), std::wstring::npos);
        EXPECT_STREQ(e.getData().location.function, "Test::check");
    }
    EXPECT_TRUE(winsi::journal("debugbreak").empty());
    // The journal was cleared at the start, so an entry here could only come from the assertion
    // above or from this direct call.
    Error::Detail::breakIntoDebugger();
    EXPECT_TRUE(winsi::journal("debugbreak").empty());
}

} // namespace
