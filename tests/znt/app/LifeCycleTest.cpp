// Start-up and life cycle of a ZNT plug-in in the host: the handshake, the
// extension name, the language library, the phase events and unload.
#include "ZntAppFixture.h"

namespace zntapp {
namespace {

std::vector<std::string> gCalls;

// Writes the event number and, when data is not null, a colon and the data read as a C string:
// event 11 with "first" gives "11:first", without data "11". So data must be null or a terminated
// string. The answer false lets the load go on.
bool recordEvent(int32_t event, void* data, void*) {
    gCalls.push_back(std::to_string(event) + (data ? std::string(":") + static_cast<const char*>(data) : ""));
    return false;
}
// Records before it answers true, so the refusing call itself still shows in gCalls.
bool refuseEvent(int32_t event, void* data, void* parameter) {
    recordEvent(event, data, parameter);
    return true;
}

class LifeCycle : public AppTest {
protected:
    // gCalls is a global and outlives a test, so entries of an earlier test would otherwise stand
    // before the new ones.
    void SetUp() override { gCalls.clear(); }
};

TEST_F(LifeCycle, AnOlderHandshakeVersionIsRefusedBeforeAnythingIsMade) {
    host::Settings s;
    s.handshakeVersion = 0x10000;
    start(s);
    EXPECT_EQ(state(), host::PluginState::Refused);
    EXPECT_TRUE(gApis.empty()) << "the set-up hook must not run";
}

TEST_F(LifeCycle, TheExtensionIsNamedAfterTheProduct) {
    start();
    ASSERT_EQ(state(), host::PluginState::Initialised);
    bool found = false;
    for (const auto& p : h->plugins())
        found = found || p.name == "ZntApp_PlugIn";
    EXPECT_TRUE(found);
    EXPECT_EQ(api().applicationPointers(), 2);
}

TEST_F(LifeCycle, TheHostLanguageChoosesTheLibraryTriedFirst) {
    struct Row {
        const char* code;
        int32_t language;
        const char* text;
    };
    const Row rows[] = {{"DEU", 3, "Deutsch"}, {"FRA", 1, "Francais"}, {"ENU", 0, "English"}, {"ESP", 0, "English"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        host::Settings s;
        s.language = r.code;
        start(s);
        ASSERT_EQ(state(), host::PluginState::Initialised);
        EXPECT_EQ(api().language(), r.language);
        char text[64] = {};
        api().resourceText(100, text, sizeof text);
        EXPECT_STREQ(text, r.text);
        // Shuts down and drops this row's host before the next start(). The framework's own call
        // after the last row then finds no host left, which TearDown allows for.
        TearDown();
    }
}

TEST_F(LifeCycle, WithoutALoadableLibraryTheLoadIsRefusedAfterOneAlert) {
    // The box has to be announced before start(), since the whole load runs inside that call.
    winsi::ui::expectMessageBox(IDOK, "Unable to load language DLL.");
    start({}, {"ZntApp"}, bareModuleFolder("ZntApp"));
    EXPECT_EQ(state(), host::PluginState::Refused);
    EXPECT_EQ(winsi::ui::records().size(), 1u);
    // The refusal comes after the set-up hook has run, so the table is in gApis and api() can be
    // asked about a refused plug-in.
    ASSERT_EQ(gApis.count("ZntApp"), 1u);
    EXPECT_EQ(api().applicationPointers(), 0) << "a refused handshake keeps no application";
}

TEST_F(LifeCycle, PhaseEventsComeInOrderAndUnloadClearsTheApplication) {
    gSetup = [](const ZntTestApi* a) {
        // Registered in a mixed order on purpose: the 11, 12, 0 seen below can then only come from
        // the host's phases. Event 1 is missing there because it comes with shutdown().
        for (int32_t e : {0, 12, 11, 1})
            a->registerHandler(e, &recordEvent, nullptr);
        return true;
    };
    start();
    ASSERT_EQ(state(), host::PluginState::Initialised);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"11", "12", "0"}));
    // Taken before shutdown() and used after it. The table is static data of the module, which
    // stays mapped after its handle is freed.
    const ZntTestApi& a = api();
    h->shutdown();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"11", "12", "0", "1"}));
    EXPECT_EQ(a.applicationPointers(), 0);
}

TEST_F(LifeCycle, AnExportHandlerAnsweringTrueRefusesThePlugIn) {
    gSetup = [](const ZntTestApi* a) {
        // The true from "first" ends the load at once: neither the second handler of event 11 nor
        // the one for event 0 is called, so gCalls holds "11:first" alone.
        a->registerHandler(11, &refuseEvent, const_cast<char*>("first"));
        a->registerHandler(11, &recordEvent, const_cast<char*>("second"));
        a->registerHandler(0, &recordEvent, const_cast<char*>("init"));
        return true;
    };
    start();
    EXPECT_EQ(state(), host::PluginState::Refused);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"11:first"}));
}

TEST_F(LifeCycle, ASetUpHookAnsweringFalseRefusesTheLoad) {
    // The false travels back through the control table to the plug-in's own set-up hook. The
    // fixture notes the table before it calls this function, so api() still works below.
    gSetup = [](const ZntTestApi*) { return false; };
    start();
    EXPECT_EQ(state(), host::PluginState::Refused);
    EXPECT_EQ(api().applicationPointers(), 0);
}

TEST_F(LifeCycle, TwoZntPlugInsKeepTheirObjectsApart) {
    start({}, {"ZntApp", "ZntPell"});
    ASSERT_EQ(state("ZntApp"), host::PluginState::Initialised);
    ASSERT_EQ(state("ZntPell"), host::PluginState::Initialised);
    const ZntTestApi& app = api("ZntApp");
    const ZntTestApi& pell = api("ZntPell");
    EXPECT_NE(app.applicationAddress(), pell.applicationAddress());
    EXPECT_NE(app.errorMessageAddress(), pell.errorMessageAddress());
    // Compares the module handles behind the two pointers. The pointers themselves would say
    // nothing about which module each build has on record.
    EXPECT_NE(*static_cast<const HMODULE*>(app.prefsAddress()), *static_cast<const HMODULE*>(pell.prefsAddress()));
    char a[64] = {}, p[64] = {};
    app.appName(a, sizeof a);
    pell.appName(p, sizeof p);
    EXPECT_STREQ(a, "ZntApp");
    EXPECT_STREQ(p, "ZntPell");
    h->shutdown();
    EXPECT_EQ(app.applicationPointers(), 0);
    EXPECT_EQ(pell.applicationPointers(), 0);
}

} // namespace
} // namespace zntapp
