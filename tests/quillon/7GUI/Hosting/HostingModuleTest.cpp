// Quillon.api in an embedded host: its init starts the toolkit over a
// hidden frame that stands for the host's main window; without a display it
// loads without one.
#include "HostingProbe.h"

#include "host.h"
#include "sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class Hosting : public ::testing::Test {
protected:
    void startHost() {
        host::Settings s;
        s.dlclose = true;
        h = std::make_unique<host::Host>(s);
        EXPECT_TRUE(h->loadPlugin(QUILLON_MODULE)) << QUILLON_MODULE;
        h->runPhases();
    }
    bool quillonInitialised() const {
        return h->pluginState("Quillon_PlugIn") == host::PluginState::Initialised;
    }
    std::unique_ptr<host::Host> h;
};

#ifdef HOSTING_HEADLESS
TEST_F(Hosting, HeadlessQuillonLoadsWithoutAToolkitAlsoWhenStartedAgain) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (int start = 0; start < 2; ++start) {
        startHost();
        EXPECT_TRUE(quillonInitialised());
        EXPECT_FALSE(hostingtest::probe().running);
        h.reset();
    }
}
#else
TEST_F(Hosting, QuillonsInitStartsTheToolkitOverAHiddenFrame) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    startHost();
    ASSERT_TRUE(quillonInitialised());
    const hostingtest::Toolkit t = hostingtest::probe();
    ASSERT_TRUE(t.running);
    EXPECT_EQ(t.appClass, "wxPluginApp");
    EXPECT_EQ(t.topClass, "DummyFrame");
    EXPECT_FALSE(t.topShown);
    EXPECT_FALSE(t.exitOnFrameDelete);
    EXPECT_EQ(t.colorBase, "wxDialog");

    // A second load in the process finds the same objects.
    h.reset();
    startHost();
    ASSERT_TRUE(quillonInitialised());
    const hostingtest::Toolkit again = hostingtest::probe();
    EXPECT_EQ(again.app, t.app);
    EXPECT_EQ(again.top, t.top);
}
#endif

} // namespace
