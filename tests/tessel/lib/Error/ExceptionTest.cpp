/*
 * Checks how exceptions are caught by tag, how they print, how foreign exceptions are converted at
 * a guard and how long they stay registered. Tags form a tree of types, and XExcImpl turns a tag
 * into an object that can be thrown, carrying a place, a message and a trace. A guard turns a
 * standard exception into XStdLib, adds a trace point to a library exception and lets other types
 * through. Several expected texts depend on exact line numbers, in one case on the layout of the
 * source itself.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Error/Exception.h"
#include "Error/Registry.h"

using namespace Error;

namespace {

// The tags are only declared, since they serve as template arguments. Leaf reaches Parent through
// both ChildA and ChildB, which gives the tree its diamond shape.
struct Parent;
struct ChildA;
struct ChildB;
struct Leaf;
using TParent = TExcName<Parent, CException>;
using TChildA = TExcName<ChildA, TParent>;
using TChildB = TExcName<ChildB, TParent>;
using TLeaf = TTwoExcName<Leaf, TChildA, TChildB>;
using XLeaf = XExcImpl<TLeaf>;
using XChildA = XExcImpl<TChildA>;

// Everything but line and text is fixed, so that the printed forms can be compared exactly.
XChildA makeAt(int line, const std::string& text) {
    return XChildA("Src/File.cpp", line, "Ns::fn", "Jan  1 2008", "10:20:30", CMessage(text));
}

// If the parent were present twice in a leaf, a TParent handler would be ambiguous and would not
// match.
TEST(Exception, TagTreeHandlersCatchEveryTagBelowThem) {
    auto raise = [] { throw XLeaf(ERROR_LOCATION("t"), CMessage("leaf")); };
    // Reached along two paths, the common parent is still one base.
    EXPECT_THROW(raise(), TParent);
    EXPECT_THROW(raise(), TChildA);
    EXPECT_THROW(raise(), TChildB);
    EXPECT_THROW(raise(), CException);
    try {
        // The sibling handler stands first, so it would win if it matched at all.
        throw makeAt(1, "a");
    } catch (TChildB&) {
        FAIL() << "a sibling tag must not catch";
    } catch (TParent& e) {
        EXPECT_EQ(e.getData().severity, SevError);
    }
}

// The line number is padded to three places and longer ones are not cut: 7 prints as "#  7" and
// 1234 as "#1234".
TEST(Exception, BriefFormIsFileLineAndMessage) {
    EXPECT_EQ(makeAt(7, "m").toString(true), "Src/File.cpp #  7: m");
    EXPECT_EQ(makeAt(1234, "m").toString(true), "Src/File.cpp #1234: m");
}

TEST(Exception, FullFormCarriesTypeSeverityPlaceAndTrace) {
    XChildA e("Src/File.cpp", 12, "Ns::fn", "Jan  1 2008", "10:20:30",
              CMessage(CMessage("text @(a)"), CParameterList("a", "A")("extra", "E")));
    CException::addTrace(e, "Src/Up.cpp", 3, 9, "Ns::up", "Feb  2 2009", "01:02:03");
    std::string full = e.toString(false);
    // The type name in front depends on the compiler, so only its opening quote and a part of it
    // are checked. From the severity on, the text is compared exactly.
    EXPECT_EQ(full.find("'"), 0u);
    EXPECT_NE(full.find("XExcImpl"), std::string::npos) << full;
    std::string tail = "': [Severity: 'error'] Src/File.cpp # 12, 'Ns::fn()', (Jan  1 2008, 10:20:30): "
                       "text A (extra: \"E\") Src/Up.cpp [#3...#9], 'Ns::up()', (Feb  2 2009, 01:02:03) ";
    // Without this check a short text would make the unsigned subtraction below wrap around.
    ASSERT_GE(full.size(), tail.size());
    EXPECT_EQ(full.substr(full.size() - tail.size()), tail);
}

// The exception merges "b" into its own message, giving "1/2", while m still has its single
// parameter.
TEST(Exception, ExtraParametersAreAddedToACopyOfTheMessage) {
    CMessage m("@(a)/@(b)");
    m.addParameter("a", "1");
    XChildA e(ERROR_LOCATION("f"), m, CParameterList("b", "2"));
    EXPECT_EQ(e.getData().message().getText(true), "1/2");
    EXPECT_EQ(m.getParameters().size(), 1u);
}

TEST(Severity, Names) {
    EXPECT_EQ(severityName(0), "<none>");
    EXPECT_EQ(severityName(1), "debug");
    EXPECT_EQ(severityName(2), "logging");
    EXPECT_EQ(severityName(4), "warning");
    EXPECT_EQ(severityName(6), "error");
    EXPECT_EQ(severityName(8), "fatal");
    // A value without a name of its own is printed as a number in angle brackets.
    EXPECT_EQ(severityName(3), "<3>");
}

// One function for the ways through a guard: 0 throws a standard exception, 1 a library exception,
// 2 an int, and any other value returns normally.
int guardedThrow(int kind) {
    ERROR_GUARD_BEGIN
    if (kind == 0)
        throw std::out_of_range("index 9 of 3");
    if (kind == 1)
        throw makeAt(5, "lib");
    if (kind == 2)
        throw 42;
    return 1;
    // The constant after this function finds this line by subtracting 2 from its own, so no line
    // may be added between the two.
    ERROR_GUARD_END("Test::guardedThrow")
}
const int guardEndLine = __LINE__ - 2;

// The new exception takes the guard's function name and end line as its place. It starts with an
// empty trace, because the guard is its origin and not a station on its way.
TEST(ConvertCurrentException, StandardExceptionBecomesXStdLib) {
    try {
        guardedThrow(0);
        FAIL();
    } catch (XStdLib& e) {
        std::string brief = e.toString(true);
        EXPECT_NE(brief.find("Standard library exception of type 'std::out_of_range' caught.\n"
                             "Message: \"index 9 of 3\""),
                  std::string::npos)
            << brief;
        EXPECT_EQ(e.getData().function, "Test::guardedThrow");
        EXPECT_EQ(e.getData().line, guardEndLine);
        EXPECT_TRUE(e.getTrace().empty());
    }
}

TEST(ConvertCurrentException, LibraryExceptionGetsTheTracePointAndOthersPassUnchanged) {
    try {
        guardedThrow(1);
        FAIL();
    } catch (TChildA& e) {
        ASSERT_EQ(e.getTrace().size(), 1u);
        const CTracePoint& t = e.getTrace()[0];
        EXPECT_EQ(t.function, "Test::guardedThrow");
        EXPECT_LT(t.firstLine, t.lastLine);
        EXPECT_EQ(t.lastLine, guardEndLine);
        EXPECT_EQ(e.getData().line, 5);
    }
    EXPECT_THROW(guardedThrow(2), int);
    EXPECT_EQ(guardedThrow(3), 1);
}

// The low exception goes in twice: its message fills the "reason" placeholder, and the whole
// exception is passed as "x". Text 1009 has no placeholder for x, so x shows up only in the full
// form.
TEST(Wrapping, CaughtExceptionBecomesReasonAndFullFormX) {
    XChildA low("Low.cpp", 3, "low", "d", "t",
                catalogueMessage(1024, CParameterList("type", "folder")("key", "K")));
    XLeaf wrapped(ERROR_LOCATION("Wrap::it"),
                  catalogueMessage(1009, CParameterList("process", "create")("type", "folder")(
                                             "key", "C:\\a")("reason", low.getData().message())("x", low)));
    std::string brief = wrapped.getData().message().getText(true);
    EXPECT_EQ(brief, "Could not create folder \"C:\\a\": folder \"K\" was not found");
    std::unique_ptr<CParameter> full(wrapped.getData().message().clone());
    std::string text = full->getText(false);
    // The value of x starts with a single quote because the full form of an exception begins with
    // its quoted type name.
    EXPECT_NE(text.find("(x: \"'"), std::string::npos) << text;
    EXPECT_NE(text.find("Low.cpp #  3, 'low()'"), std::string::npos) << text;
}

TEST(Registry, ExceptionsRegisterWhileTheyLiveAndCopiesApart) {
    // Bound by reference so that it follows the registry. A copied number would stay at its first
    // value and the checks below would fail.
    const std::uint32_t& count = CException::getRegistry().getCount();
    std::uint32_t before = count;
    {
        XChildA e = makeAt(1, "a");
        EXPECT_EQ(count, before + 1);
        EXPECT_EQ(CException::getRegistry().getEntries()[count - 1], static_cast<CException*>(&e));
        {
            XChildA copy(e);
            EXPECT_EQ(count, before + 2);
            EXPECT_EQ(copy.getData().message().getText(true), "a");
        }
        EXPECT_EQ(count, before + 1);
        // After the copy is gone, the original is the newest entry again, at index count - 1.
        EXPECT_EQ(CException::getRegistry().getEntries()[count - 1], static_cast<CException*>(&e));
    }
    EXPECT_EQ(count, before);
    try {
        throw makeAt(2, "thrown");
    } catch (CException& e) {
        // A lower bound, as the throw may leave more than one registered object alive here.
        EXPECT_GE(count, before + 1);
    }
    EXPECT_EQ(count, before);
}

} // namespace
