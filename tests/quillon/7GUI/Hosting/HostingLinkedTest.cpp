// Quillon's toolkit start linked directly: the layer keeps the host's
// window, parents its boxes to the frame, reuses what another plug-in
// started, and without a display falls back to the host's message box.
#include "HostingProbe.h"

#include "ExceptionHandler/ExcHandler.h"
#include "QlnPlugin/QlnToolkit.h"
#include "Window/WindowHost.h"


#include "LogCapture.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <cstdlib>
#include <memory>

namespace {

#ifdef HOSTING_HEADLESS
TEST(HostingLinked, HeadlessTheGuardFallsBackToTheHostsMessageBox) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(QlnPlugin::Detail::startToolkit(0x5150));
    EXPECT_FALSE(Window::isToolkitRunning());
    winsi::ui::expectMessageBox(IDOK, "unknown exception");
    try {
        throw 7;
    } catch (...) {
        ExcHandler::handleException(__FILE__, __LINE__, "Test::eventClick", __DATE__, __TIME__, true);
    }
    const auto boxes = winsi::ui::records();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, "0x00005150");
}
#else
bool hasDisplay() { return std::getenv("DISPLAY") != nullptr; }

TEST(HostingLinked, TheLayerKeepsTheHostWindowAndParentsItsBoxesToTheFrame) {
    if (!hasDisplay())
        GTEST_SKIP() << "no display";
    ASSERT_TRUE(QlnPlugin::Detail::startToolkit(0x5150));
    EXPECT_EQ(Window::getHostWindow(), 0x5150u);
    const hostingtest::Toolkit first = hostingtest::probe();
    EXPECT_EQ(first.appClass, "wxPluginApp");
    EXPECT_EQ(first.topClass, "DummyFrame");
    EXPECT_TRUE(hostingtest::messageBoxParentIsTopWindow());

    // Quillon's own start routes toolkit assertions to the log.
    {
        test::LogCapture errors(Log::targetsSevError());
        hostingtest::failAToolkitAssertion();
        EXPECT_EQ(errors.count("Window", L"deliberately"), 1);
    }

    // A second start in the process finds the same objects.
    ASSERT_TRUE(QlnPlugin::Detail::startToolkit(0x5150));
    const hostingtest::Toolkit second = hostingtest::probe();
    EXPECT_EQ(second.app, first.app);
    EXPECT_EQ(second.top, first.top);
}

TEST(HostingLinked, AToolkitStartedByAnotherPluginIsUsedAsItStands) {
    if (!hasDisplay())
        GTEST_SKIP() << "no display";
    ASSERT_TRUE(hostingtest::startForeignToolkit());
    const hostingtest::Toolkit before = hostingtest::probe();
    ASSERT_TRUE(QlnPlugin::Detail::startToolkit(0x5150));
    const hostingtest::Toolkit after = hostingtest::probe();
    EXPECT_EQ(after.app, before.app);
    EXPECT_EQ(after.appClass, "ForeignApp");
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(Window::getHostWindow(), 0x5150u);
    EXPECT_TRUE(hostingtest::foreignAssertHandlerKept());
    EXPECT_TRUE(hostingtest::messageBoxParentIsTopWindow());
}

#endif

} // namespace
