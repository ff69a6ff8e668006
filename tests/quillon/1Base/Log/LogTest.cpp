/*
 * Tests the logging functions that QLN_LOG_FUNCTION defines from a module name and a severity,
 * seen from the receiving end. A recording target joins the global list of one severity, a
 * generated function is called, and the stored entry is compared with what was passed in. The
 * lists outlive the single test, so a target has to leave its list before the next test runs; here
 * the end of the target's scope sees to that.
 */
#include "Log/Log.h"

#include "Error/ErrorExc.h"
#include "StdUtil/StdUtilExc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

QLN_LOG_FUNCTION(logWindowError, "Window", SevError)
QLN_LOG_FUNCTION(logConfigWarn, "BootConfiguration", SevWarn)

struct CEntry {
    std::string module, target, severity, function;
    std::wstring text, verbose;
};

// The constructor joins the list and the destructor leaves it, so the list must outlive the
// target. The target must also still be on it at the end, since erasing the end iterator is
// undefined.
class CRecordingTarget : public Log::CTarget {
public:
    explicit CRecordingTarget(Log::CTargetList& list) : m_List(list) { m_List.push_back(this); }
    ~CRecordingTarget() override { m_List.erase(std::find(m_List.begin(), m_List.end(), this)); }
    void write(const char*, int32_t, const char* function, const char*, const char*, const char* module,
               const char* target, const char* severity, const Error::CMessage& message) override {
        // The message arrives const and resolve changes its object, so the form with leftovers is
        // made on a copy. Reading that copy with getText(false) avoids a second resolution.
        Error::CMessage verbose(message);
        verbose.resolve(true);
        entries.push_back({module, target, severity, function, message.getText(true), verbose.getText(false)});
    }
    std::vector<CEntry> entries;

private:
    Log::CTargetList& m_List;
};

// Converting it would throw the stream-cast error.
struct CUnwritable {};
std::wostream& operator<<(std::wostream& os, const CUnwritable&) {
    os.setstate(std::ios::failbit);
    return os;
}

TEST(Log, WithoutTargetsNothingIsConverted) {
    // A target left on this list by another test would cause the conversion and spoil the two
    // no-throw checks.
    ASSERT_TRUE(Log::targetsSevWarn().empty());
    const CUnwritable value;
    EXPECT_NO_THROW(logConfigWarn(QLN_HERE("Test::f"), L"@(value)", Strings::chain(QLN_P(value))));
    EXPECT_NO_THROW(logConfigWarn(QLN_HERE("Test::f"), L"plain"));

    CRecordingTarget target(Log::targetsSevWarn());
    // The same call throws once a target is listed, which shows that parameters stay unconverted
    // until an entry is really delivered.
    EXPECT_THROW(logConfigWarn(QLN_HERE("Test::f"), L"@(value)", Strings::chain(QLN_P(value))),
                 StdUtil::TExcStreamCast);
}

TEST(Log, OneTargetReceivesTheEntry) {
    CRecordingTarget target(Log::targetsSevError());
    logWindowError(QLN_HERE("Window::Base::show"), L"Window could not be shown");
    ASSERT_EQ(target.entries.size(), 1u);
    const CEntry& entry = target.entries[0];
    EXPECT_EQ(entry.module, "Window");
    EXPECT_EQ(entry.target, "TgtLogger");
    EXPECT_EQ(entry.severity, "SevError");
    EXPECT_EQ(entry.function, "Window::Base::show");
    EXPECT_EQ(entry.text, L"Window could not be shown");
}

TEST(Log, TemplatePlaceholdersComeFromTheCallsParameters) {
    CRecordingTarget target(Log::targetsSevError());
    const std::wstring m_Name = L"Main";
    // "unused" has no placeholder in the text, so it shows up in the verbose form alone.
    Strings::CParameterList<> list(Strings::chain(QLN_P(m_Name))("unused", 7));
    logWindowError(QLN_HERE("f"), L"Window @(m_Name) failed", list);
    ASSERT_EQ(target.entries.size(), 1u);
    EXPECT_EQ(target.entries[0].text, L"Window Main failed");
    EXPECT_EQ(target.entries[0].verbose, L"Window Main failed (unused: \"7\")");
}

TEST(Log, EveryTargetInListOrderWithAMessageOfItsOwn) {
    CRecordingTarget first(Log::targetsSevError());
    CRecordingTarget second(Log::targetsSevError());
    // Both parameters are named n and are taken in order. The second target also gets "1 of 2", so
    // resolving for the first must not use up the parameters.
    logWindowError(QLN_HERE("f"), L"@(n) of @(n)", Strings::chain("n", 1)("n", 2));
    ASSERT_EQ(first.entries.size(), 1u);
    ASSERT_EQ(second.entries.size(), 1u);
    EXPECT_EQ(first.entries[0].text, L"1 of 2");
    EXPECT_EQ(second.entries[0].text, L"1 of 2");
}

TEST(Log, SeverityNames) {
    EXPECT_STREQ(Log::getSeverityName(Log::SevDebug), "SevDebug");
    EXPECT_STREQ(Log::getSeverityName(Log::SevWarn), "SevWarn");
    EXPECT_STREQ(Log::getSeverityName(Log::SevFatal), "SevFatal");
    // Values without a name give an empty string and not null, which EXPECT_STREQ tells apart.
    EXPECT_STREQ(Log::getSeverityName(Log::ESeverity(0)), "");
    EXPECT_STREQ(Log::getSeverityName(Log::ESeverity(7)), "");
}

} // namespace
