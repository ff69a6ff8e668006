/*
 * Drives the sub-system manager with fake sub-systems whose dependencies and start failures come
 * from a table keyed by id, and which append their starts, stops and unloads to one shared event
 * list. A test opens a SubSystemManager handle, registers factories and then asks for sub-systems
 * through static calls, which work only while a handle is alive. Results are checked as exact
 * event order, log lines, and an error number together with its brief text.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "Boot/SubSystem.h"
#include "LogCapture.h"

using namespace Boot;

namespace {

// What each fake sub-system does, by id.
struct Behaviour {
    // Comma-separated ids. The fake hands out a pointer into this string, so an entry must not be
    // changed while the manager is reading the dependencies.
    std::string deps;
    bool failStart = false;
    // Looked at after failStart, so with both flags set the library's own exception is the one
    // thrown.
    bool failStartStd = false;
};
std::map<std::string, Behaviour> g_behaviour;
// Cleared before each test and also in mid-test, so that a comparison covers only the steps since
// the last clear.
std::vector<std::string> g_events;

// Declared but not defined here: it serves only as a tag that makes the exception type below
// distinct.
struct LibFailure;
using XLibFailure = Error::XExcImpl<Error::TExcName<LibFailure, Error::CException>>;

class Fake : public SubSystem {
public:
    explicit Fake(const std::string& id) : SubSystem(id) {}
    void start() override {
        g_events.push_back("start " + getId());
        // An id without an entry gets a default one here, meaning no dependencies and a start that
        // succeeds. The event is recorded before any throw, so a failed start still shows up in
        // the list.
        const Behaviour& b = g_behaviour[getId()];
        if (b.failStart)
            throw XLibFailure(ERROR_LOCATION("Fake::start"), Error::CMessage("no resources"));
        if (b.failStartStd)
            throw std::runtime_error("plain failure");
    }
    void stop() override { g_events.push_back("stop " + getId()); }
    const char* getDependencies() const override { return g_behaviour[getId()].deps.c_str(); }
    // The base part still exists while this body runs, so the id can still be read.
    ~Fake() override { g_events.push_back("unload " + getId()); }
};

// The caller takes over the object. The "unload" events in the tests show when the manager deletes
// it.
SubSystem* makeFake(const char* id) {
    return new Fake(id);
}
SubSystem* makeNothing(const char*) {
    return nullptr;
}

class SubSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_behaviour.clear();
        g_events.clear();
    }
    // Can be used once per id while a handle lives, because a second registration of the same id
    // raises error 1022.
    void define(const std::string& id, Behaviour b = {}) {
        g_behaviour[id] = b;
        SubSystemManager::registerFactory(id, makeFake);
    }
    const char* argv[2] = {"C:\\Plugins\\Tessel.api", "second"};
};

// N is the expected error number. A library exception with another number gets a prefix, so a test
// fails on the wrong number even if the text agrees. Exceptions from outside the library pass
// through to the test framework.
template <std::uint32_t N>
std::string briefOf(const std::function<void()>& f) {
    try {
        f();
    } catch (Exception<N>& e) {
        return e.getData().message().getText(true);
    } catch (Error::CException& e) {
        return "other exception: " + e.getData().message().getText(true);
    }
    return "no exception";
}

TEST_F(SubSystemTest, DependenciesStartFirstAndStopLast) {
    tsltest::LogCapture log;
    {
        SubSystemManager mgr(1, argv);
        define("BASE");
        define("TOP", {"BASE"});
        SubSystem* dict = SubSystemManager::get("TOP", 1);
        EXPECT_EQ(dict->getId(), "TOP");
        EXPECT_EQ(dict->getFlags(), SubSystem::flagStarted);
        // A repeated request returns the same object and adds no second start event.
        EXPECT_EQ(SubSystemManager::get("TOP", 1), dict);
        EXPECT_EQ(g_events, (std::vector<std::string>{"start BASE", "start TOP"}));
        int conf = log.indexOf("Performed start sub-system \"BASE\"");
        EXPECT_GE(conf, 0);
        EXPECT_GT(log.indexOf("Performed start sub-system \"TOP\""), conf);
        EXPECT_TRUE(log.contains("Performed register sub-system \"TOP:0x"));
        EXPECT_EQ(SubSystemManager::getExecutableFilename(), "C:\\Plugins\\Tessel.api");
        // From here on the list holds only what the end of the handle causes.
        g_events.clear();
    }
    // Shutdown runs against the start order: TOP is stopped and deleted before BASE, which it
    // depends on, is touched.
    EXPECT_EQ(g_events, (std::vector<std::string>{"stop TOP", "unload TOP", "stop BASE", "unload BASE"}));
    EXPECT_TRUE(log.contains("Performed unload sub-system \"BASE\""));
    EXPECT_EQ(briefOf<1029>([] { SubSystemManager::get("TOP", 1); }),
              "The system is not ready: Not within main().");
    EXPECT_EQ(briefOf<1022>([] { SubSystemManager::getExecutableFilename(); }),
              "argc \"== 0\" was not expected");
}

TEST_F(SubSystemTest, RepeatedAndEmptyDependencyNamesResolveEachOnce) {
    SubSystemManager mgr(1, argv);
    define("BASE");
    // The empty names between the commas are skipped, and the second BASE finds the sub-system
    // already started.
    define("TOP", {",,BASE,,BASE,"});
    SubSystemManager::get("TOP", 1);
    EXPECT_EQ(g_events, (std::vector<std::string>{"start BASE", "start TOP"}));
}

TEST_F(SubSystemTest, DependencyLoopsFailAndStayFailed) {
    SubSystemManager mgr(1, argv);
    define("SELF", {"SELF"});
    define("Y", {"Z"});
    define("Z", {"Y"});
    // Resolving the dependencies of SELF asks for SELF again while its own request is still open,
    // which is reported as a loop. The failure is remembered, so the next request gets 1028
    // instead of a new attempt.
    EXPECT_EQ(briefOf<1030>([] { SubSystemManager::get("SELF", 1); }), "Not now: sub-system loop in SELF");
    EXPECT_EQ(briefOf<1028>([] { SubSystemManager::get("SELF", 1); }),
              "get sub-system \"SELF\" not performed due to above errors");
    // Y asks for Z and Z asks for Y, so the loop is named after Y, where it closes. Z failed on
    // the way and therefore answers 1028 at its very first direct request.
    EXPECT_EQ(briefOf<1030>([] { SubSystemManager::get("Y", 1); }), "Not now: sub-system loop in Y");
    EXPECT_EQ(briefOf<1028>([] { SubSystemManager::get("Z", 1); }),
              "get sub-system \"Z\" not performed due to above errors");
    // Dependencies are resolved before start() is called, so no member of a loop was ever started.
    EXPECT_TRUE(g_events.empty());
}

TEST_F(SubSystemTest, FailedStartIsReportedOnEveryLaterRequest) {
    tsltest::LogCapture log;
    SubSystemManager mgr(1, argv);
    define("BAD", {"", true});
    EXPECT_EQ(briefOf<1009>([] { SubSystemManager::get("BAD", 1); }),
              "Could not start sub-system \"BAD\": no resources");
    EXPECT_TRUE(log.contains("Could not start sub-system \"BAD\": no resources"));
    EXPECT_EQ(briefOf<1028>([] { SubSystemManager::get("BAD", 1); }),
              "get sub-system \"BAD\" not performed due to above errors");
    // A single start event proves that the second request did not try again.
    EXPECT_EQ(g_events, (std::vector<std::string>{"start BAD"}));

    define("STD", {"", false, true});
    // A standard exception from start() arrives as XStdLib and not as error 1009, but it marks the
    // sub-system as failed in the same way.
    EXPECT_THROW(SubSystemManager::get("STD", 1), Error::XStdLib);
    EXPECT_EQ(briefOf<1028>([] { SubSystemManager::get("STD", 1); }),
              "get sub-system \"STD\" not performed due to above errors");
}

TEST_F(SubSystemTest, StopKeepsDependentsAndRestartsOnTheNextRequest) {
    SubSystemManager mgr(1, argv);
    define("BASE");
    define("TOP", {"BASE"});
    SubSystemManager::get("TOP", 1);
    // BASE cannot be stopped while TOP, which depends on it, is started.
    EXPECT_EQ(briefOf<1009>([] { SubSystemManager::stop("BASE", 0); }),
              "Could not stop sub-system \"BASE\": Object(s) dependent from sub-system \"TOP\" exist(s)");
    EXPECT_EQ(briefOf<1025>([] { SubSystemManager::stop("NEVER", 0); }),
              "sub-system \"NEVER\" was not found in Started Sub-System Table");
    g_events.clear();
    // Mode 0 stops TOP but keeps the object, so the next request restarts it without an unload in
    // between. BASE stays started throughout and adds no events.
    SubSystemManager::stop("TOP", 0);
    SubSystem* dict = SubSystemManager::get("TOP", 1);
    EXPECT_EQ(dict->getFlags(), SubSystem::flagStarted);
    SubSystemManager::stop("TOP", SubSystemManager::modeUnload);
    EXPECT_EQ(g_events, (std::vector<std::string>{"stop TOP", "start TOP", "stop TOP", "unload TOP"}));
    g_events.clear();
    SubSystemManager::get("TOP", 1);
    EXPECT_EQ(g_events, (std::vector<std::string>{"start TOP"})) << "a new object through the factory";
}

TEST_F(SubSystemTest, FactoryProblems) {
    SubSystemManager mgr(1, argv);
    define("ONE");
    EXPECT_EQ(briefOf<1022>([] { SubSystemManager::registerFactory("ONE", makeFake); }),
              "sub-system \"ONE\" was not expected");
    EXPECT_EQ(briefOf<1024>([] { SubSystemManager::get("UNKNOWN", 1); }),
              "sub-system factory function \"UNKNOWN\" was not found");
    SubSystemManager::registerFactory("NULL", makeNothing);
    // The message contains an address that differs between runs, so only the parts around it are
    // compared.
    std::string text = briefOf<1019>([] { SubSystemManager::get("NULL", 1); });
    EXPECT_EQ(text.rfind("Internal error: factory NULL at address ", 0), 0u) << text;
    EXPECT_NE(text.find(" was not instanciated"), std::string::npos);
    // With 0 as the second argument the request only looks among the started sub-systems. ONE has
    // a factory but is not created.
    EXPECT_EQ(briefOf<1025>([] { SubSystemManager::get("ONE", 0); }),
              "sub-system \"ONE\" was not found in Started Sub-System Table");
}

TEST_F(SubSystemTest, TheLastHandleEndsEverythingAndForgetsTheFactories) {
    {
        SubSystemManager first(1, argv);
        define("ONE");
        {
            const char* other[] = {"C:\\elsewhere.api"};
            // The inner handle neither replaces the executable name given by the first one nor
            // ends the sub-systems when it goes, since the outer handle is still open.
            SubSystemManager second(1, other);
            SubSystemManager::get("ONE", 1);
        }
        EXPECT_EQ(g_events, (std::vector<std::string>{"start ONE"}));
        EXPECT_EQ(SubSystemManager::getExecutableFilename(), "C:\\Plugins\\Tessel.api");
    }
    EXPECT_EQ(g_events, (std::vector<std::string>{"start ONE", "stop ONE", "unload ONE"}));
    // A new handle after the last one has gone begins with no factories, so they must be
    // registered again.
    SubSystemManager again(1, argv);
    EXPECT_EQ(briefOf<1024>([] { SubSystemManager::get("ONE", 1); }),
              "sub-system factory function \"ONE\" was not found");
}

TEST_F(SubSystemTest, AHandleNeedsAnArgument) {
    EXPECT_EQ(briefOf<1003>([this] { SubSystemManager m(0, argv); }), "Argument argc \"0\" is wrong: < 1");
    // The constructor that threw above left nothing behind that counts as an open handle.
    EXPECT_EQ(briefOf<1029>([] { SubSystemManager::ensureReady(); }),
              "The system is not ready: Not within main().");
}

TEST_F(SubSystemTest, StopAllUnloadsFailedOnesWithoutStoppingThem) {
    SubSystemManager mgr(1, argv);
    define("BAD", {"", true});
    define("OK");
    SubSystemManager::get("OK", 1);
    EXPECT_THROW(SubSystemManager::get("BAD", 1), TBootError);
    g_events.clear();
    // This one call ends both sub-systems and deletes them even with mode 0, whereas stopping TOP
    // by its id in that mode kept the object. BAD never finished its start, so it is deleted
    // without a stop.
    SubSystemManager::stop("", 0);
    EXPECT_EQ(g_events, (std::vector<std::string>{"unload BAD", "stop OK", "unload OK"}));
}

} // namespace
