// The guard without a toolkit: two log entries and the host's message box,
// owned by the host's main window, for every kind of exception.
#include "ExceptionHandler/ExcHandler.h"
#include "Window/WindowHost.h"

#include "Error/ErrorExc.h"

#include "GuiDictionary.h"
#include "LogCapture.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winsi/standin.h>

#include <functional>
#include <new>

namespace {

// Defines XExcGuardTest, the library exception that the tests below throw.
QLN_EXC_TAG(GuardTest, ::Error::CException)

struct ThrowCase {
    // what only names the case in failure messages; shownPart must appear in both the error log
    // and the box.
    const char* what;
    std::function<void()> raise;
    std::wstring shownPart;
};

// Puts the guard round any callable. An exception that got past the guard would fail the calling
// test.
void runGuarded(const std::function<void()>& raise) {
    QLN_GUI_GUARD("Test::OwnWxThing::eventClick", raise());
}

TEST(ExcHandlerHeadless, EveryExceptionIsLoggedTwiceAndShownOnce) {
    guitest::startDictionary();
    Window::setHostWindow(0x77);
    // One case for each way to describe a failure: a library exception with its own message, a
    // standard one through its what() text, and an int that carries no text at all.
    const ThrowCase cases[] = {
        {"library exception",
         [] { throw XExcGuardTest(QLN_HERE("Test::raise"), Error::msgNotReady, Strings::chain("reason", "no paper")); },
         L"The system is not ready: no paper."},
        {"out of memory", [] { throw std::bad_alloc(); }, L"bad_alloc"},
        {"unknown type", [] { throw 42; }, L"Internal error: unknown exception"},
    };
    for (const ThrowCase& c : cases) {
        // Two captures, as the reports differ: the general log gets the "Exception caught" line
        // and the error log the message itself. Both must be in place before the guard runs.
        test::LogCapture logged(Log::targetsSevLog());
        test::LogCapture errors(Log::targetsSevError());
        winsi::ui::clear();
        winsi::ui::expectMessageBox(IDOK);
        runGuarded(c.raise);
        EXPECT_EQ(logged.count("ExcHandler", L"Exception caught: "), 1) << c.what;
        EXPECT_EQ(errors.count("ExcHandler", c.shownPart), 1) << c.what;
        const auto boxes = winsi::ui::records();
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].owner, "0x00000077");
        EXPECT_EQ(boxes[0].caption, "Quillon PDF Optimizer");
        // The wide text is narrowed character by character, which works because the expected parts
        // are plain ASCII.
        EXPECT_NE(boxes[0].text.find(std::string(c.shownPart.begin(), c.shownPart.end())), std::string::npos)
            << boxes[0].text;
        EXPECT_EQ(boxes[0].type, unsigned(MB_OK | MB_ICONERROR));
    }
}

// With no dictionary the caption is the name of its entry, while the message still gets its
// argument: "End of paper".
TEST(ExcHandlerHeadless, WithoutADictionaryTheFallbackCaptionShows) {
    winsi::ui::expectMessageBox(IDOK);
    runGuarded([] { throw XExcGuardTest(QLN_HERE("Test::raise"), Error::msgEndOf, Strings::chain("types", "paper")); });
    const auto boxes = winsi::ui::records();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "MODULE_NAME_long");
    EXPECT_EQ(boxes[0].text, "End of paper");
}

TEST(ExcHandlerHeadless, AnExceptionHandedOverLaterIsReportedTheSameWay) {
    guitest::startDictionary();
    test::LogCapture logged(Log::targetsSevLog());
    std::exception_ptr kept;
    try {
        throw std::bad_alloc();
    } catch (...) {
        // The exception_ptr keeps the exception alive after the catch block has ended.
        kept = std::current_exception();
    }
    winsi::ui::expectMessageBox(IDOK);
    // No exception is being handled at this point, so the kept one has to be passed in.
    ExcHandler::handleException(__FILE__, __LINE__, "Test::later", __DATE__, __TIME__, true, kept);
    EXPECT_EQ(winsi::ui::records().size(), 1u);
    // Outside a catch block there is nothing to report.
    ExcHandler::handleException(__FILE__, __LINE__, "Test::nothing", __DATE__, __TIME__, true);
    // The second call had neither a current exception nor a kept one, so the counts of boxes and
    // log lines stay at one.
    EXPECT_EQ(winsi::ui::records().size(), 1u);
    EXPECT_EQ(logged.count("ExcHandler", L"Exception caught: "), 1);
}

} // namespace
