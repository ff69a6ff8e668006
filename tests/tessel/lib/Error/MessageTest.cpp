/*
 * Pins down how a message turns a template and named parameters into text. The template is given
 * directly or fetched by id through a loader when first needed, then placeholders are replaced,
 * and the full form adds parameters that were not used. The outcome is kept in the message, so the
 * order of brief and full calls matters. The last tests cover the built-in catalogue and the
 * message that holds a Windows error code.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <sstream>

#include "Error/Exception.h"
#include "Error/Message.h"
#include "LogCapture.h"

using Error::CMessage;
using Error::CParameterList;

namespace {

// A loader over a fixed text, counting its loads.
class FixedLoader : public CMessage::CLoader {
public:
    // The id passed to doLoad is ignored, so one loader can serve a message with any number.
    explicit FixedLoader(std::string text) : text_(std::move(text)) {}
    std::string doLoad(std::uint32_t) const override {
        ++loads;
        return text_;
    }
    mutable int loads = 0;

private:
    std::string text_;
};

// One template with its parameters and both expected texts. They differ only where a parameter was
// left unused.
struct SubstCase {
    const char* templ;
    std::vector<std::pair<std::string, std::string>> params;
    const char* brief;
    const char* full;
};

class Substitution : public ::testing::TestWithParam<SubstCase> {};

TEST_P(Substitution, BriefAndFullForms) {
    const SubstCase& c = GetParam();
    CParameterList params;
    for (const auto& [n, v] : c.params)
        params(n, v);
    // Two separate messages, because a message keeps its text once resolved and the first call
    // would influence the second.
    CMessage brief{CMessage(c.templ), params};
    CMessage full{CMessage(c.templ), params};
    EXPECT_EQ(brief.getText(true), c.brief);
    EXPECT_EQ(full.getText(false), c.full);
}

// Scanning runs from left to right and uses up each parameter once. In "@@@(pExc)" the first two
// signs become one "@" and the third opens the placeholder, which gives "@12AB".
INSTANTIATE_TEST_SUITE_P(
    Cases, Substitution,
    ::testing::Values(
        // No parameters: the text is not scanned, "@@" stays doubled.
        SubstCase{"mail@@host", {}, "mail@@host", "mail@@host"},
        SubstCase{"Exception @@@(pExc) added to the exception registry. (Info: @(*pInfo))",
                  {{"pExc", "12AB"}, {"*pInfo", "x"}},
                  "Exception @12AB added to the exception registry. (Info: x)",
                  "Exception @12AB added to the exception registry. (Info: x)"},
        // "@@(" is a literal "@(" and starts no placeholder.
        SubstCase{"@@(a) @(a)", {{"a", "1"}}, "@(a) 1", "@(a) 1"},
        // Unknown name stays; the full form appends what was not used, in name order.
        SubstCase{"x @(unknown) y",
                  {{"rc", "0"}, {"b", "B"}},
                  "x @(unknown) y",
                  "x @(unknown) y (b: \"B\", rc: \"0\")"},
        // The same name twice: only the first placeholder is replaced.
        SubstCase{"@(a)-@(a)", {{"a", "v"}}, "v-@(a)", "v-@(a)"},
        // A value naming another unused parameter is expanded in turn; its own name is not.
        SubstCase{"<@(a)>", {{"a", "[@(b)|@(a)]"}, {"b", "B"}}, "<[B|@(a)]>", "<[B|@(a)]>"},
        // Nested parentheses belong to the name; an unclosed one is no placeholder.
        SubstCase{"@(StringUtility::convertToUTF8(folder)) ok",
                  {{"StringUtility::convertToUTF8(folder)", "C:\\x"}},
                  "C:\\x ok",
                  "C:\\x ok"},
        SubstCase{"@(a(b) rest", {{"a(b", "no"}}, "@(a(b) rest", "@(a(b) rest (a(b: \"no\")"},
        // Scanning ends with the last parameter, so a later "@@" stays doubled.
        SubstCase{"@(a) @@ end", {{"a", "1"}}, "1 @@ end", "1 @@ end"},
        SubstCase{"trailing @", {{"a", "1"}}, "trailing @", "trailing @ (a: \"1\")"}));

// The loader is first asked by getText, and the second call uses the kept text, so one load serves
// both forms. An empty text from the loader is replaced by the id, as in "<#4711>?".
TEST(Message, LoadsLazilyOnceAndFallsBackToUnknownText) {
    FixedLoader loader("Value @(v)");
    CMessage m(42, CParameterList("v", 7), loader);
    EXPECT_EQ(loader.loads, 0);
    EXPECT_EQ(m.getText(true), "Value 7");
    EXPECT_EQ(m.getText(false), "Value 7");
    EXPECT_EQ(loader.loads, 1);

    FixedLoader empty("");
    EXPECT_EQ(CMessage(4711, empty).getText(true), "<#4711>?");
}

// Once resolved, the copy reports id 0, while m still has id 1. Only the parameter objects are
// shared: both lists point to the same "inner".
TEST(Message, CopyResolvesApartButSharesParameterObjects) {
    FixedLoader loader("outer @(inner)");
    CMessage inner(CMessage("inner @(p)"), CParameterList("p", "P")("q", "Q"));
    CMessage m(1, CParameterList("inner", inner), loader);
    CMessage copy(m);
    // A nested message is written briefly: its unused q is not appended inside.
    EXPECT_EQ(copy.getText(false), "outer inner P");
    EXPECT_EQ(copy.getMessageId(), 0u);
    EXPECT_EQ(m.getMessageId(), 1u);
    EXPECT_EQ(copy.getParameters().find("inner")->param.get(), m.getParameters().find("inner")->param.get());
}

// The first value of a name wins. A list holding one known name returns false, yet its new names
// are still added, as "b" shows.
TEST(Message, AddingAnExistingNameIsDroppedAndReported) {
    CMessage m("@(a)");
    EXPECT_TRUE(m.addParameter("a", "first"));
    EXPECT_FALSE(m.addParameter("a", "second"));
    EXPECT_FALSE(m.addParameters(CParameterList("a", "third")("b", "B")));
    EXPECT_EQ(m.getText(false), "first (b: \"B\")");
}

// The first call fixes "@(b)" as plain text, because no such parameter exists. The full call then
// appends z, and a later brief call returns that longer text and does not go back to the short
// one.
TEST(Message, BriefThenFullAppendsOnlyTheUnusedOnes) {
    CMessage m(CMessage("@(a) and @(b)"), CParameterList("a", "A")("z", "Z"));
    EXPECT_EQ(m.getText(true), "A and @(b)");
    EXPECT_EQ(m.getText(false), "A and @(b) (z: \"Z\")");
    EXPECT_EQ(m.getText(true), "A and @(b) (z: \"Z\")");
}

// 4000000000 does not fit a signed 32-bit number, so it shows that unsigned values keep their
// sign. The nested message arrives as its finished text, and the unused parameters follow in name
// order.
TEST(Message, ValueKinds) {
    CMessage nested(CMessage("n=@(n)"), CParameterList("n", 5));
    CMessage flat = CMessage("@(f)");
    flat.addParameter("f", Error::flatten(nested));
    flat.addParameter("neg", -3);
    flat.addParameter("big", 4000000000u);
    EXPECT_EQ(flat.getText(false), "n=5 (big: \"4000000000\", neg: \"-3\")");
}

TEST(Catalogue, KnownTextsAndUnknownIdLogsFatal) {
    EXPECT_EQ(Error::catalogueMessage(1009, CParameterList("process", "create")("type", "folder")(
                                                "key", "C:\\a")("reason", "gone"))
                  .getText(true),
              "Could not create folder \"C:\\a\": gone");
    // Without parameters the placeholder stays in the text as it is.
    EXPECT_EQ(Error::catalogueMessage(106).getText(true), "Leaving  scope \"@(name)\"");

    // Capturing starts after the lookups of known ids, so the single entry comes from id 5000. An
    // unknown id does not throw: it gives a substitute text and logs a fatal entry.
    tsltest::LogCapture log;
    EXPECT_EQ(Error::catalogueMessage(5000).getText(true), "<5000>?");
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].severity, Error::SevFatal);
    EXPECT_EQ(log.entries()[0].brief, "Unknown message id 5000!");
    EXPECT_EQ(log.entries()[0].function, "Error::Detail::VeltraMessageLoader::doLoad");
    EXPECT_NE(log.entries()[0].file.find("VeltraMsgLoader"), std::string::npos);
}

TEST(OSErrMessage, KeepsTheCodeOfItsConstructionAndStripsLineEnds) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    Error::COSErrMessage m;
    // The last error is overwritten on purpose. Text and clone must still show 2, the code that
    // was current when the object was built.
    SetLastError(ERROR_ACCESS_DENIED);
    std::unique_ptr<Error::CParameter> clone(m.clone());
    std::string text = clone->getText(true);
    EXPECT_EQ(text.rfind("Windows error #2: \"", 0), 0u) << text;
    // The system's wording can vary, so the test only asks that something stands between the
    // quotes.
    EXPECT_GT(text.size(), std::string("Windows error #2: \"\"").size()) << text;
    EXPECT_EQ(text.back(), '"');
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
}

// 0x2000ABCD is 536914893 in decimal. Bit 29 is set, which Windows reserves for codes defined by
// applications, so the system has no text for it.
TEST(OSErrMessage, CodeWithoutSystemTextGivesEmptyQuotes) {
    SetLastError(0x2000ABCDu);
    EXPECT_EQ(Error::COSErrMessage().getText(true), "Windows error #536914893: \"\"");
}

} // namespace
