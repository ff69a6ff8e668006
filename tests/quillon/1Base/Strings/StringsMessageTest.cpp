/*
 * Tests how a message text has its @(name) placeholders replaced by values from a parameter list.
 * The list is filled by add or from a chain and handed to the message with the text; resolve then
 * changes the message itself, while getText(true) returns resolved text. The tests pin down
 * escapes, repeated names, values that hold placeholders, and the suffix of unused parameters.
 * They also cover the bounds that end a resolution when values name each other or grow without
 * limit.
 */
#include "Strings/StringsMessage.h"

#include "Error/ErrorExc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef Strings::CParameterList<wchar_t> List;
typedef Strings::CMessage<> Message;

// With leftovers set, parameters that no placeholder used are appended in brackets. getText(false)
// then reads the result as it is, without resolving again.
std::wstring resolved(const std::wstring& text, const List& params, bool leftovers = false) {
    Message m(text, params);
    m.resolve(leftovers);
    return m.getText(false);
}

struct PlaceholderCase {
    const wchar_t* text;
    const wchar_t* expected;
};

TEST(StringsMessage, PlaceholderForms) {
    List params;
    params.add("x", L"X");
    // Names may hold brackets as long as they balance: "@(a(b)c)" closes at its second ")", while
    // "@(a(b)" never closes and stays as text.
    params.add("a(b)c", L"ABC");
    params.add("", L"EMPTY");
    // "@@" stands for one "@" and scanning goes on behind the pair, so "@@@(x)" is an escaped "@"
    // followed by a placeholder and gives "@X". An "@" before anything else is plain text.
    const std::vector<PlaceholderCase> cases = {
        {L"@(x)", L"X"},
        {L"@@(x)", L"@(x)"},
        {L"a@@b", L"a@b"},
        {L"@@@(x)", L"@X"},
        {L"ends in @", L"ends in @"},
        {L"@x and @ (x)", L"@x and @ (x)"},
        {L"@(a(b)c)", L"ABC"},
        {L"@(a", L"@(a"},
        {L"@(a(b)", L"@(a(b)"},
        {L"@()", L"EMPTY"},
        {L"@(missing) stays", L"@(missing) stays"},
        {L"[@(x)][@(x)]", L"[X][X]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolved(c.text, params), c.expected) << "text: " << std::wstring(c.text);
}

TEST(StringsMessage, EmptyNameWithoutParameterStays) {
    // The empty name is looked up like others: without a parameter of that name the placeholder is
    // kept.
    EXPECT_EQ(resolved(L"a @() b", List()), L"a @() b");
}

TEST(StringsMessage, RepeatedNamesTakeValuesInOrderThenTheFirstAgain) {
    List params;
    params.add("x", L"1");
    params.add("x", L"2");
    // The first two placeholders use up both values; the third finds none unused and goes back to
    // the first.
    EXPECT_EQ(resolved(L"@(x) @(x) @(x)", params), L"1 2 1");
}

TEST(StringsMessage, InsertedValuesAreScannedInTurn) {
    List params;
    params.add("x", L"@(y)");
    params.add("y", L"Y");
    EXPECT_EQ(resolved(L"@(x)", params, true), L"Y"); // both used: no suffix
    List at;
    // Escapes in a value are handled after insertion as well, so a value meant to show "@@" must
    // be written with four.
    at.add("v", L"@@");
    EXPECT_EQ(resolved(L"<@(v)>", at), L"<@>");
}

TEST(StringsMessage, LeftoverSuffixIsSortedByName) {
    List params;
    params.add("b", L"2");
    params.add("a", L"1");
    params.add("used", L"u");
    // The suffix follows the names and not the order of add, and "used" is left out because the
    // text took it.
    EXPECT_EQ(resolved(L"t @(used)", params, true), L"t u (a: \"1\", b: \"2\")");
}

TEST(StringsMessage, SecondResolutionAppendsTheSuffixAgain) {
    List params;
    params.add("k", L"v");
    Message m(L"text", params);
    m.resolve(true);
    EXPECT_EQ(m.getText(false), L"text (k: \"v\")");
    // The second pass starts from text that already ends in the suffix. No placeholder names k, so
    // it counts as unused again; leftovers should be asked for once per message.
    m.resolve(true);
    EXPECT_EQ(m.getText(false), L"text (k: \"v\") (k: \"v\")");
}

TEST(StringsMessage, NamesSortAsUnsignedBytes) {
    List params;
    // As a signed char 0xE9 is negative and would sort before "z" (0x7A); as an unsigned byte it
    // is 233 and comes last.
    params.add("\xE9", L"high");
    params.add("z", L"low");
    params.add("zz", L"longer");
    EXPECT_EQ(resolved(L"", params, true), L" (z: \"low\", zz: \"longer\", \xE9: \"high\")");
}

TEST(StringsMessage, SelfReferenceIsBounded) {
    List self;
    self.add("x", L"<@(x)>");
    // x is replaced once. The @(x) inside its value meets a name that is still being expanded and
    // has no unused value, so it stays as text.
    EXPECT_EQ(resolved(L"@(x)", self), L"<@(x)>");

    List mutual;
    mutual.add("x", L"a@(y)");
    mutual.add("y", L"b@(x)");
    // x gives "a@(y)" and y gives "b@(x)"; x is still open at that point, so the last placeholder
    // is kept.
    EXPECT_EQ(resolved(L"@(x)", mutual), L"ab@(x)");

    // Inside its own expansion a name still takes parameters not used yet
    // (a description wrapped twice needs that), and falls back to its first
    // value inside an expansion of another of its values.
    List later;
    later.add("x", L"A");
    later.add("x", L"[@(x)]");
    // The first placeholder takes "A", the second "[@(x)]". Inside that, both values are used, so
    // the inner x falls back to the first and gives "[A]".
    EXPECT_EQ(resolved(L"@(x) @(x)", later), L"A [A]");

    List twice;
    twice.add("m", L"[@(m)]");
    twice.add("m", L"inner @(p)");
    twice.add("p", L"P");
    // The outer m takes the first value, and the m inside it takes the second, still unused one,
    // which then brings in p.
    EXPECT_EQ(resolved(L"@(m)", twice), L"[inner P]");
}

// Answers every unknown name with a text that names it again.
class CEchoMessage : public Message {
public:
    explicit CEchoMessage(const std::wstring& text) : Message(text) {}

protected:
    std::wstring getFallbackValue(const std::string& name) const override {
        // Widening char by char is right for ASCII names, such as the two used below.
        return L"{@(" + std::wstring(name.begin(), name.end()) + L")}";
    }
};

TEST(StringsMessage, FallbackValuesAreBoundedToo) {
    CEchoMessage m(L"@(q) and @(r)");
    // The fallback text is scanned like a value, but the name in it is already open, so one pair
    // of braces appears and no more.
    EXPECT_EQ(m.getText(true), L"{@(q)} and {@(r)}");
}

TEST(StringsMessage, DoublingValuesStopAtTheLengthCap) {
    // Each name expands to two of the next: 2^40 copies without a bound.
    List params;
    for (int i = 0; i < 40; ++i)
        params.add("n" + std::to_string(i), L"@(n" + std::to_wstring(i + 1) + L")@(n" + std::to_wstring(i + 1) + L")");
    params.add("n40", L"leaf");
    const std::wstring text = resolved(L"@(n0)", params);
    EXPECT_LE(text.size(), Message::maxResolvedLength);
    // Finding a leaf shows that at least one branch was followed through all 40 levels before the
    // cap took hold.
    EXPECT_NE(text.find(L"leaf"), std::wstring::npos);
}

TEST(StringsMessage, AResolutionStopsAtItsWorkBoundAndLeavesTheRestAsItIs) {
    // Every opening without its closing bracket is matched against the whole
    // rest of the text: 20,000 of them would take 2 * 10^8 steps.
    List params;
    params.add("p", L"P");
    const std::wstring junk = [] {
        std::wstring j;
        for (int i = 0; i < 20000; ++i)
            j += L"@(";
        return j;
    }();
    const std::wstring text = resolved(L"@(p) " + junk + L" @(p)", params);
    // What was replaced before the bound was reached is kept; resolution neither throws nor
    // returns the untouched text.
    EXPECT_EQ(text.substr(0, 2), L"P ");
    EXPECT_EQ(text.substr(text.size() - 5), L" @(p)") << "the placeholder lies beyond the work bound";

    // A long value used a few times is well inside the bound.
    List big;
    big.add("v", std::wstring(20000, L'x'));
    // The result is 4 * 20,000 = 80,000 characters, so both the work bound and the length cap must
    // lie above what this needs.
    EXPECT_EQ(resolved(L"@(v)@(v)@(v)@(v)", big), std::wstring(80000, L'x'));
}

TEST(StringsMessage, ValuesOfOtherTypesAreStreamed) {
    enum EColour { red, green, blue };
    List params;
    params.add("int", -12);
    params.add("ulong", 4000000000ul);
    params.add("enum", blue);
    params.add("narrow", std::string("text"));
    params.add("literal", "lit");
    params.add("wide", L"w");
    // A message used as a value is resolved with its own list: "inner" is unknown to the outer
    // list, yet "<5>" is inserted.
    params.add("message", Message(L"<@(inner)>", List("inner", 5)));
    EXPECT_EQ(resolved(L"@(int) @(ulong) @(enum) @(narrow) @(literal) @(wide) @(message)", params),
              L"-12 4000000000 2 text lit w <5>");
}

TEST(StringsMessage, ChainsAddInOrderAndConvertLate) {
    const std::wstring path = L"C:\\x";
    const int count = 3;
    // QLN_P supplies the variable's name along with its value, so renaming path or count changes
    // the parameter names checked below. Building the list turns the values into text.
    List list(Strings::chain(QLN_P(path))(QLN_P(count))("type", "folder"));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.getParameters()[0].name, "path");
    EXPECT_EQ(list.getParameters()[0].value, L"C:\\x");
    EXPECT_EQ(list.getParameters()[1].name, "count");
    EXPECT_EQ(list.getParameters()[1].value, L"3");
    EXPECT_EQ(list.getParameters()[2].value, L"folder");
}

TEST(StringsMessage, WithParameterAppendsToACopy) {
    Message original(L"@(a) @(b)", List("a", 1));
    Message extended = Strings::withParameter(original, List("b", 2));
    EXPECT_EQ(extended.getText(true), L"1 2");
    // Had the call changed the original's list, @(b) would be replaced here too.
    EXPECT_EQ(original.getText(true), L"1 @(b)");
}

TEST(StringsMessage, NarrowTextAndStreamWidth) {
    Message m(L"ab@(x)", List("x", "c"));
    EXPECT_EQ(m.getNarrowText(true), "abc");
    std::wostringstream os;
    // A stream drops its width after one formatted output, so the message has to go out as a
    // single string: four blanks, then "xy".
    os.width(6);
    os << Message(L"xy");
    EXPECT_EQ(os.str(), L"    xy");
}

} // namespace
