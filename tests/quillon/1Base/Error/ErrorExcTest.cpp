/*
 * Checks the exception family: which handlers catch which tag, what the constructors store, how
 * guards record the way of an exception, and how the result is printed. QLN_EXC_TAG declares, for
 * a name, a TExc type to catch by and an XExc type to throw; the parents given to it become bases,
 * so a handler for a parent also receives its children. An exception that leaves a function
 * through QLN_GUARD_END gets one trace point there, while a standard exception is turned into a
 * library one. Exception objects are registered while they live, so some tests need an empty
 * registry and check for it.
 */
#include "Error/ErrorExc.h"

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

// A slice of the tag tree with the shapes that matter: a chain, a private
// tag named like a public one, and tags with two parents.
namespace TestFileSys {
// FileSpec, FileInfo and FileSysOp are siblings below FileSys, so a handler for one of them does
// not catch another.
QLN_EXC_TAG(FileSys, TExcSystem)
QLN_EXC_TAG(FileSpec, TExcFileSys)
QLN_EXC_TAG(FileInfo, TExcFileSys)
QLN_EXC_TAG(FileSysOp, TExcFileSys)
} // namespace TestFileSys
namespace {
// Derives from the public tag of the same name and from FileSpec as well, so handlers for either
// must take it. Both parents lead to FileSys, which makes this a diamond.
QLN_EXC_TAG(FileInfo, TestFileSys::TExcFileInfo, TestFileSys::TExcFileSpec)
QLN_EXC_TAG(OSFile, TestFileSys::TExcFileSysOp, TestFileSys::TExcFileSpec)
} // namespace
namespace TestTime {
// A second diamond, whose two arms have only the root class in common and meet in TimeDateTime;
// TimeFormatError then hangs below the join.
QLN_EXC_TAG(TimeDate, ::Error::CException)
QLN_EXC_TAG(TimeTime, ::Error::CException)
QLN_EXC_TAG(TimeDateTime, TExcTimeDate, TExcTimeTime)
QLN_EXC_TAG(TimeFormatError, TExcTimeDateTime)
} // namespace TestTime

namespace {

using Strings::chain;

// The caller names Catch and X is deduced. The throw copies the object by its static type X, so X
// alone decides which handler matches. The catch-all turns a mismatch into false instead of
// letting it escape.
template <class Catch, class X>
bool caughtAs(const X& thrown) {
    try {
        throw thrown;
    } catch (const Catch&) {
        return true;
    } catch (...) {
        return false;
    }
}


TEST(ErrorExc, HandlersCatchTheWholeFamily) {
    const TestFileSys::XExcFileSpec spec(QLN_HERE("t"), Error::msgInternalError);
    const XExcFileInfo privateInfo(QLN_HERE("t"), Error::msgInternalError);
    const XExcOSFile osFile(QLN_HERE("t"), Error::msgInternalError);
    const TestFileSys::XExcFileSysOp op(QLN_HERE("t"), Error::msgInternalError);
    const TestFileSys::XExcFileInfo publicInfo(QLN_HERE("t"), Error::msgInternalError);

    EXPECT_TRUE(caughtAs<TestFileSys::TExcFileSys>(spec));
    EXPECT_TRUE(caughtAs<TestFileSys::TExcFileSys>(privateInfo));
    EXPECT_TRUE(caughtAs<TestFileSys::TExcFileSys>(publicInfo));
    EXPECT_TRUE(caughtAs<TestFileSys::TExcFileSys>(op));
    // FileSys is reached here both through FileSysOp and through FileSpec. C++ does not match a
    // handler whose type is an ambiguous base, so this holds only while the two paths share one
    // base object.
    EXPECT_TRUE(caughtAs<TestFileSys::TExcFileSys>(osFile));
    EXPECT_TRUE(caughtAs<TExcSystem>(osFile));
    EXPECT_TRUE(caughtAs<Error::CException>(osFile));
    EXPECT_TRUE(caughtAs<TestFileSys::TExcFileSpec>(privateInfo));
    EXPECT_TRUE(caughtAs<TestFileSys::TExcFileSpec>(osFile));
    EXPECT_TRUE(caughtAs<TestFileSys::TExcFileInfo>(privateInfo));

    // The public FileInfo has no FileSpec parent, so the result is the opposite of that for the
    // private tag with the same name.
    EXPECT_FALSE(caughtAs<TestFileSys::TExcFileSpec>(publicInfo));
    EXPECT_FALSE(caughtAs<TestFileSys::TExcFileSysOp>(spec));
    EXPECT_FALSE(caughtAs<TExcService>(osFile));

    const TestTime::XExcTimeDateTime dateTime(QLN_HERE("t"), Error::msgInternalError);
    const TestTime::XExcTimeFormatError format(QLN_HERE("t"), Error::msgInternalError);
    EXPECT_TRUE(caughtAs<TestTime::TExcTimeDate>(dateTime));
    EXPECT_TRUE(caughtAs<TestTime::TExcTimeTime>(dateTime));
    EXPECT_TRUE(caughtAs<TestTime::TExcTimeDateTime>(format));
    EXPECT_TRUE(caughtAs<TestTime::TExcTimeDate>(format));
    EXPECT_TRUE(caughtAs<TestTime::TExcTimeTime>(format));
    // Matching goes from child to parent only: TimeDateTime is the parent of TimeFormatError and
    // is not caught as one.
    EXPECT_FALSE(caughtAs<TestTime::TExcTimeFormatError>(dateTime));
}

TEST(ErrorExc, TypeNamesAreTheTagNames) {
    const XExcFileInfo privateInfo(QLN_HERE("t"), Error::msgInternalError);
    const TestFileSys::XExcFileInfo publicInfo(QLN_HERE("t"), Error::msgInternalError);
    // Asking through the root class shows that the name belongs to the thrown type. It comes
    // without a namespace, so two different tags can give the same name.
    const Error::CException& asRoot = privateInfo;
    EXPECT_STREQ(asRoot.getTypeName(), "FileInfo");
    EXPECT_STREQ(publicInfo.getTypeName(), "FileInfo");
    EXPECT_STREQ(TestTime::XExcTimeFormatError(QLN_HERE("t"), Error::msgInternalError).getTypeName(),
                 "TimeFormatError");
}

TEST(ErrorExc, ConstructionFormsFillTheData) {
    const std::wstring path = L"C:\\in";
    const TestFileSys::XExcFileSpec withChain("f.cpp", 7, "FileSys::f", "Jan  1 2020", "10:00:00",
                                              Error::msgNotFound, chain("type", "file")("key", path));
    const Error::CExcData& d = withChain.getData();
    EXPECT_STREQ(d.location.file, "f.cpp");
    EXPECT_EQ(d.location.line, 7);
    EXPECT_STREQ(d.location.function, "FileSys::f");
    EXPECT_EQ(d.severity, Log::SevError);
    // A trace point is added when an exception passes a guard; this object was never thrown.
    EXPECT_TRUE(withChain.getTrace().empty());
    EXPECT_EQ(d.message.getText(true), L"file C:\\in was not found");

    // The message brings type and the separate list brings key. Both placeholders are filled, so
    // the two lists must have been merged.
    const TestFileSys::XExcFileSpec withExtra(QLN_HERE("t"), Error::CMessage(Error::msgNotFound, chain("type", "x")),
                                              Strings::CParameterList<>("key", 3));
    EXPECT_EQ(withExtra.getData().message.getText(true), L"x 3 was not found");

    const Error::CSourceLocation here = QLN_LOCATION("t");
    const TestFileSys::XExcFileSpec fromLocation(here, Error::CMessage(Error::msgBadStream));
    // The stored line is that of QLN_LOCATION, not of the constructor call, because a ready
    // location is taken as it is.
    EXPECT_EQ(fromLocation.getData().location.line, here.line);
    EXPECT_EQ(fromLocation.getData().message.getText(true), L"Bad stream");
}

// Three guarded operations, each calling the next.
int innerLine = 0;
// Records a line between the two guard macros, so the test can bracket the trace point without
// fixed line numbers.
void innermost() {
    QLN_GUARD_BEGIN
        innerLine = __LINE__;
        throw TestFileSys::XExcFileSpec(QLN_HERE("innermost"), Error::msgInternalError, chain("error", "e"));
    QLN_GUARD_END("Test::innermost")
}
void middle() {
    QLN_GUARD_BEGIN
        innermost();
    QLN_GUARD_END("Test::middle")
}
void outer() {
    QLN_GUARD_BEGIN
        middle();
    QLN_GUARD_END("Test::outer")
}

TEST(ErrorExc, GuardedOperationsAddOneTracePointEachInnermostFirst) {
    try {
        outer();
        FAIL() << "no exception";
    } catch (const TestFileSys::TExcFileSpec& e) {
        const auto& trace = e.getTrace();
        // The guards are passed from the inside out, and each appends to the same exception, hence
        // the order innermost, middle, outer.
        ASSERT_EQ(trace.size(), 3u);
        EXPECT_STREQ(trace[0].function, "Test::innermost");
        EXPECT_STREQ(trace[1].function, "Test::middle");
        EXPECT_STREQ(trace[2].function, "Test::outer");
        // A trace point spans the guarded block from its begin macro to its end macro. The
        // recorded line lies between them, so both comparisons can be strict.
        EXPECT_LT(trace[0].firstLine, innerLine);
        EXPECT_GT(trace[0].lastLine, innerLine);
        EXPECT_STREQ(trace[0].file, __FILE__);
    }
}

int catchAllLine = 0;
// Deducing the type keeps the thrown object whole; a parameter of type std::exception would slice
// it and lose the type that the message has to name.
template <class E>
void throwThroughGuard(const E& thrown) {
    QLN_GUARD_BEGIN
        throw thrown;
    // The comma expression notes this line and then yields the function name, and the extra
    // parentheses make it a single macro argument. The test needs the line because a translated
    // exception is located at the end of the guard.
    QLN_GUARD_END((catchAllLine = __LINE__, "Test::throwThroughGuard"))
}

TEST(ErrorExc, StandardExceptionsBecomeLibraryExceptions) {
    try {
        throwThroughGuard(std::bad_alloc());
        FAIL() << "no exception";
    } catch (const Error::TExcStdLibException& e) {
        // An allocation failure gets a type of its own that the general library handler still
        // catches. A standard exception carries no location, so the guard's is used, and the
        // translating guard adds no trace point on top.
        EXPECT_STREQ(e.getTypeName(), "BadAllocException");
        EXPECT_EQ(e.getData().location.line, catchAllLine);
        EXPECT_TRUE(e.getTrace().empty());
        const std::wstring text = e.getData().message.getText(true);
        EXPECT_NE(text.find(L"of type 'std::bad_alloc' caught"), std::wstring::npos) << text;
    }
    try {
        throwThroughGuard(std::out_of_range("index 9"));
        FAIL() << "no exception";
    } catch (const Error::TExcBadAllocException&) {
        // This handler has to stand before the general one, which would otherwise take an
        // allocation failure too, as the first half of the test shows.
        FAIL() << "not an allocation failure";
    } catch (const Error::TExcStdLibException& e) {
        EXPECT_STREQ(e.getTypeName(), "StdLibException");
        EXPECT_EQ(e.getData().message.getText(true),
                  L"Standard library exception of type 'std::out_of_range' caught.\nMessage: \"index 9\"");
    }
}

TEST(ErrorExc, ForeignObjectsPassUnchanged) {
    try {
        // An int is neither a library nor a standard exception, so the guard must let it through
        // with its type and value intact.
        throwThroughGuard(42);
        FAIL() << "no exception";
    } catch (int value) {
        EXPECT_EQ(value, 42);
    }
    // A count of zero shows that no library exception object was left behind on the way.
    EXPECT_EQ(Error::getExcRegistry().getCount(), 0u);
}

// Creating a folder fails in a step that the operation explains.
void createFolder(const std::wstring& path) {
    // The guard encloses the handler as well, so what it sees is the new exception. The first one
    // ends with its handler and lives on only as text inside the new message.
    QLN_GUARD_BEGIN
        try {
            throw TestFileSys::XExcFileSysOp(QLN_HERE("t"), Error::msgOSCall,
                                             chain("function", "CreateDirectoryW")("error", "denied"));
        } catch (const Error::CException& e) {
            // The three texts fill process, type and key; the parameters reason and x are both
            // made from the caught exception.
            Error::throwCouldNot<TestFileSys::XExcFileSpec>(QLN_HERE("Test::createFolder"), "create", "folder",
                                                            path, e);
        }
    QLN_GUARD_END("Test::createFolder")
}

TEST(ErrorExc, AFailedStepIsWrappedWithMessage23) {
    try {
        createFolder(L"C:\\new");
        FAIL() << "no exception";
    } catch (const TestFileSys::TExcFileSpec& e) {
        const auto& params = e.getData().message.getParameters().getParameters();
        ASSERT_EQ(params.size(), 5u);
        EXPECT_EQ(params[0].name, "process");
        EXPECT_EQ(params[3].name, "reason");
        EXPECT_EQ(params[3].value, L"Error in OS call CreateDirectoryW: denied");
        EXPECT_EQ(params[4].name, "x");
        // While reason is the plain text, x is the longer form with location and severity, so only
        // its fixed part is searched for.
        EXPECT_NE(params[4].value.find(L": [SevError] \"Error in OS call CreateDirectoryW: denied\""),
                  std::wstring::npos)
            << params[4].value;
        EXPECT_EQ(e.getData().message.getText(true),
                  L"Could not create folder C:\\new: Error in OS call CreateDirectoryW: denied");
        // One point only: the wrapped exception was caught before it reached the guard.
        ASSERT_EQ(e.getTrace().size(), 1u);
        EXPECT_STREQ(e.getTrace()[0].function, "Test::createFolder");
    }
}

TEST(ErrorExc, RetaggingDescribesTheCaughtException) {
    const TestFileSys::XExcFileSysOp caught(QLN_HERE("t"), Error::msgNotFound, chain("type", "file")("key", 1));
    // The new tag is unrelated to the caught one. Severity and description come from the caught
    // object, and the extra parameter is put at the end.
    const TestTime::XExcTimeDate retagged(QLN_LOCATION("t"), caught, Strings::CParameterList<>("extra", 2));
    EXPECT_EQ(retagged.getData().severity, caught.getData().severity);
    const auto& params = retagged.getData().message.getParameters().getParameters();
    ASSERT_EQ(params.size(), 5u); // __msg__, __type__, type and key of the caught one, then extra
    EXPECT_EQ(params[1].name, "__type__");
    EXPECT_NE(params[1].value.find(L"TestFileSys::CTag_Name_FileSysOp"), std::wstring::npos) << params[1].value;
    EXPECT_EQ(params[4].name, "extra");
    Error::CMessage message = retagged.getData().message;
    // Resolving changes the message in place, hence the copy. With true it appends the parameters
    // that the text did not use: type and key were consumed by the quoted message, so only
    // __type__ and extra appear in the parentheses.
    message.resolve(true);
    const std::wstring text = message.getText(false);
    // A search with rfind from position 0 can match only at the start, so the result 0 means that
    // the text begins with this prefix.
    EXPECT_EQ(text.rfind(L"\"file 1 was not found\" (__type__: \"", 0), 0u) << text;
    EXPECT_NE(text.find(L"\", extra: \"2\")"), std::wstring::npos) << text;
}

TEST(ErrorExc, ShortAndVerboseTextForms) {
    const Error::CSourceLocation at{"src/a.cpp", 42, "A::f", "Nov 27 2008", "11:44:38"};
    // The parameter called unused has no placeholder in the text, so it shows which output forms
    // list leftovers.
    TestFileSys::XExcFileSpec e(at, Error::CMessage(Error::msgPlain, chain("__msg__", "b")("unused", 1)));
    e.getTrace().push_back({"src/b.cpp", 10, 20, "B::g", "Nov 27 2008", "11:44:38"});

    const TestFileSys::XExcFileSpec printedShort(e); // printing resolves in place: keep e unresolved
    std::ostringstream shortForm;
    shortForm << printedShort;
    // The short form drops the type name, function, build time, unused parameters and trace.
    EXPECT_EQ(shortForm.str(), "src/a.cpp # 42: [SevError] \"b\"");

    std::wostringstream verbose1, verbose2;
    e.write(verbose1, true);
    e.write(verbose2, true);
    EXPECT_EQ(verbose1.str(), L"'FileSpec': src/a.cpp # 42, 'A::f()', (Nov 27 2008, 11:44:38): [SevError] "
                              L"\"b (unused: \"1\")\" "
                              L"src/b.cpp [#10...#20], 'B::g()', (Nov 27 2008, 11:44:38) ");
    // The first call left the resolved text, b (unused: "1"), in the object. It has no
    // placeholders any more, so on the second call both parameters count as unused and are
    // appended again. The output therefore depends on how often the object was printed this way.
    EXPECT_EQ(verbose2.str(), L"'FileSpec': src/a.cpp # 42, 'A::f()', (Nov 27 2008, 11:44:38): [SevError] "
                              L"\"b (unused: \"1\") (__msg__: \"b\", "
                              L"unused: \"1\")\" src/b.cpp [#10...#20], 'B::g()', (Nov 27 2008, 11:44:38) ");

    std::ostringstream location;
    Error::CSourceLocation{"x.cpp", 1355, "C::h", "D", "T"}.write(location, true);
    EXPECT_EQ(location.str(), "x.cpp #1355, 'C::h()', (D, T)");
    std::ostringstream trace;
    Error::CTracePoint{"y.cpp", 3, 4, "F", "D", "T"}.write(trace, false);
    // Without the verbose flag, function and build time are left out. The trailing space stays and
    // separates this point from whatever is printed next.
    EXPECT_EQ(trace.str(), "y.cpp [#3...#4] ");
}

TEST(ErrorExc, EveryLiveObjectIsRegistered) {
    Error::CExcRegistry& registry = Error::getExcRegistry();
    ASSERT_EQ(registry.getCount(), 0u);
    {
        const TestFileSys::XExcFileSpec first(QLN_HERE("t"), Error::msgInternalError);
        const TestFileSys::XExcFileSpec copy(first);
        const TestFileSys::XExcFileSpec copyOfCopy(copy);
        EXPECT_EQ(registry.getCount(), 3u);
        // The registry holds addresses of the CExcImplementation part, so the object's address is
        // converted to that base before comparing.
        EXPECT_EQ(registry.getFirst(), static_cast<const Error::CExcImplementation*>(&first));
    }
    EXPECT_EQ(registry.getCount(), 0u);
    try {
        throw TestFileSys::XExcFileSpec(QLN_HERE("t"), Error::msgInternalError);
    } catch (const Error::CException&) {
        // Only a lower bound, so that the test does not depend on how many copies the throw makes.
        EXPECT_GE(registry.getCount(), 1u);
    }
    // The thrown object is destroyed when its handler ends, and that takes it out of the registry.
    EXPECT_EQ(registry.getCount(), 0u);
}

} // namespace
