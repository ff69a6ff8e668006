// The toolkit inside Quillon: started at init over a frame that stands for
// the host's main window, found again by a later start, and absent without
// a display, where the guard falls back to the host's message box.
#include "HostingProbe.h"

#include "ExceptionHandler/ExcHandler.h"
#include "QlnPlugin/QlnToolkit.h"
#include "Window/WindowHost.h"

#include "host.h"
#include "sandbox.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <cstdlib>
#include <memory>

namespace {

bool hasDisplay() { return std::getenv("DISPLAY") != nullptr; }

// Loads the plug-in module into an embedded host, which each test starts itself so that it can set
// the environment first.
class Hosting : public ::testing::Test {
protected:
    void startHost() {
        host::Settings s;
        s.dlclose = true;
        h = std::make_unique<host::Host>(s);
        h->loadPlugin(QUILLON_MODULE);
        h->runPhases();
    }
    // A plug-in that was never loaded counts as not initialised, so a failed load shows up here,
    // as startHost does not check it.
    bool quillonInitialised() const {
        for (const auto& p : h->plugins())
            if (p.name == "Quillon_PlugIn")
                return p.state == host::PluginState::Initialised;
        return false;
    }
    // Owned by the fixture, so the host stays up until the test object is destroyed.
    std::unique_ptr<host::Host> h;
};

#ifdef HOSTING_HEADLESS
TEST_F(Hosting, HeadlessQuillonLoadsWithoutAToolkit) {
    // The display variables must go before the host starts, as the plug-in's init is what tries to
    // start the toolkit.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    startHost();
    EXPECT_TRUE(quillonInitialised());
    EXPECT_FALSE(hostingtest::probe().running);
}

// Calls the toolkit start directly, with no host or module involved.
TEST(HostingLinked, HeadlessTheGuardFallsBackToTheHostsMessageBox) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // The start fails but still keeps the window it was given: 0x5150 comes back below as the
    // box's owner.
    EXPECT_FALSE(QlnPlugin::Detail::startToolkit(0x5150));
    EXPECT_FALSE(Window::isToolkitRunning());
    winsi::ui::expectMessageBox(IDOK, "unknown exception");
    try {
        throw 7;
    } catch (...) {
        // Called inside the catch block, where the handler can find the exception without being
        // given one.
        ExcHandler::handleException(__FILE__, __LINE__, "Test::eventClick", __DATE__, __TIME__, true);
    }
    const auto boxes = winsi::ui::records();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, "0x00005150");
}
#else
// The init has to leave an application and a frame that is never shown; the later checks read both
// through the probe.
TEST_F(Hosting, QuillonsInitStartsTheToolkitOverAHiddenFrame) {
    if (!hasDisplay())
        GTEST_SKIP() << "no display";
    startHost();
    ASSERT_TRUE(quillonInitialised());
    const hostingtest::Toolkit t = hostingtest::probe();
    ASSERT_TRUE(t.running);
    EXPECT_EQ(t.appClass, "wxPluginApp");
    EXPECT_EQ(t.topClass, "DummyFrame");
    EXPECT_FALSE(t.topShown);
    // Deleting the frame must not end the application, since the event loop belongs to the host.
    EXPECT_FALSE(t.exitOnFrameDelete);
}


// The layer holds two windows: the host's handle, and the frame that serves as parent for its own
// boxes.
TEST(HostingLinked, TheLayerKeepsTheHostWindowAndParentsItsBoxesToTheFrame) {
    if (!hasDisplay())
        GTEST_SKIP() << "no display";
    ASSERT_TRUE(QlnPlugin::Detail::startToolkit(0x5150));
    EXPECT_EQ(Window::getHostWindow(), 0x5150u);
    const hostingtest::Toolkit first = hostingtest::probe();
    EXPECT_EQ(first.appClass, "wxPluginApp");
    EXPECT_EQ(first.topClass, "DummyFrame");
    EXPECT_TRUE(hostingtest::messageBoxParentIsTopWindow());

    // A second start in the process finds the same objects.
    ASSERT_TRUE(QlnPlugin::Detail::startToolkit(0x5150));
    const hostingtest::Toolkit second = hostingtest::probe();
    // Equal addresses show that the second start created no new application or frame.
    EXPECT_EQ(second.app, first.app);
    EXPECT_EQ(second.top, first.top);
}

TEST(HostingLinked, AToolkitStartedByAnotherPluginIsUsedAsItStands) {
    if (!hasDisplay())
        GTEST_SKIP() << "no display";
    // The foreign toolkit must be up before Quillon's start, or Quillon would create its own
    // objects.
    ASSERT_TRUE(hostingtest::startForeignToolkit());
    const hostingtest::Toolkit before = hostingtest::probe();
    ASSERT_TRUE(QlnPlugin::Detail::startToolkit(0x5150));
    const hostingtest::Toolkit after = hostingtest::probe();
    // Same application, same frame: Quillon's start took over what it found, and added only the
    // host window.
    EXPECT_EQ(after.app, before.app);
    EXPECT_EQ(after.appClass, "ForeignApp");
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(Window::getHostWindow(), 0x5150u);
    // The assertion handler belongs to whoever started the toolkit, so Quillon must not put in its
    // own here.
    EXPECT_TRUE(hostingtest::foreignAssertHandlerKept());
    EXPECT_TRUE(hostingtest::messageBoxParentIsTopWindow());
}

#endif

} // namespace
