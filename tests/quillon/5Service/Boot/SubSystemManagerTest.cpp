/*
 * Drives the static sub-system registry with a fake sub-system whose dependencies and start
 * behaviour come from a table of plans. define() stores a plan for an id and registers makeTest
 * for it; a later get() creates the object, starts its dependencies and calls start(), which
 * appends the id to a shared list that the tests compare. Plans, registrations and started or
 * failed states outlive a single test, so the tests use separate ids, while the list of starts is
 * cleared before each one. The manager built in SetUpTestSuite has to exist before the first
 * get().
 */
#include "Boot/BootSubSystemManager.h"

#include "ExcText.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Test sub-systems: each id has its dependency list and start behaviour;
// the order of starts is recorded.
struct Plan {
    std::string dependencies;
    bool failStart = false;
    std::string fetchInStart; // an id fetched from inside start
};

std::map<std::string, Plan>& plans() {
    static std::map<std::string, Plan> s;
    return s;
}

std::vector<std::string>& starts() {
    static std::vector<std::string> s;
    return s;
}

class TestSubSystem : public Boot::SubSystem {
public:
    explicit TestSubSystem(const char* id) : Boot::SubSystem(id) {}
    // The id is recorded before anything can throw, so a start that fails still shows up in
    // starts(). The plan is read at this moment, which lets a test change it after define().
    void start() override {
        starts().push_back(m_Name);
        const Plan& plan = plans()[m_Name];
        if (!plan.fetchInStart.empty())
            Boot::SubSystemManager::get(plan.fetchInStart, 1);
        if (plan.failStart)
            throw Boot::XExcBoot(QLN_HERE("TestSubSystem::start"), Error::msgNoPermission,
                                 Strings::chain("action", "start here"));
    }
    void stop() override {}
    // The pointer is borrowed from the string held in plans(). It stays valid when other ids are
    // added, because map entries do not move, but not when this id's own string is changed.
    const char* getDependencies() override { return plans()[m_Name].dependencies.c_str(); }
};

Boot::SubSystem* makeTest(const char* id) {
    return new TestSubSystem(id);
}

Boot::SubSystem* makeNothing(const char*) {
    return nullptr;
}

// Registers an id with its dependency list once per process.
void define(const std::string& id, const std::string& dependencies = "") {
    Plan plan;
    plan.dependencies = dependencies;
    // emplace leaves an existing plan alone and answers false, so a second define() of an id
    // neither changes its dependencies nor registers it again, which would throw.
    if (plans().emplace(id, plan).second)
        Boot::SubSystemManager::registerFactory(id, &makeTest);
}

class SubSystemManager : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const wchar_t* argv[] = {L"C:\\Plugins\\Quillon.api", L"second"};
        // Static, so the manager is built once and lives until the process ends; get() needs it in
        // all the tests below.
        static Boot::SubSystemManager manager(2, argv);
    }
    void SetUp() override { starts().clear(); }

    // Fetches an id and expects the Boot error text.
    static std::wstring failureOf(const std::string& id, int create = 1) {
        // Other exception types pass through and fail the test. The fixed text for "no error"
        // makes an unexpected success visible in the comparison.
        try {
            Boot::SubSystemManager::get(id, create);
        } catch (const Boot::XExcBoot& e) {
            return test::textOf(e);
        }
        return L"(no Boot error)";
    }
};

TEST_F(SubSystemManager, StartsOnceAndReturnsTheSameObject) {
    // The capture has to be open before define(), because the registration line counted below is
    // logged there.
    test::LogCapture log(Log::targetsSevLog());
    define("ONCE");
    Boot::SubSystem* first = Boot::SubSystemManager::get("ONCE", 1);
    Boot::SubSystem* second = Boot::SubSystemManager::get("ONCE", 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->getName(), "ONCE");
    EXPECT_EQ(first->getFlags(), Boot::SubSystem::fStarted);
    EXPECT_EQ(starts(), (std::vector<std::string>{"ONCE"}));
    EXPECT_EQ(log.count("SubSystem", L"Started sub system \"ONCE\""), 1);
    EXPECT_EQ(log.count("SubSystemManager", L"Registered sub-system \"ONCE:"), 1);
    // Once started, create 0 finds it too.
    EXPECT_EQ(Boot::SubSystemManager::get("ONCE", 0), first);
}

TEST_F(SubSystemManager, DependenciesStartFirstInListOrder) {
    define("DEPA");
    define("DEPB", "DEPA");
    // DEPB comes first and pulls in DEPA. When the list then reaches DEPA it is already started,
    // so DEPA is recorded once.
    define("TOPX", "DEPB,DEPA,"); // a trailing comma adds nothing
    Boot::SubSystemManager::get("TOPX", 1);
    EXPECT_EQ(starts(), (std::vector<std::string>{"DEPA", "DEPB", "TOPX"}));
}

TEST_F(SubSystemManager, DependencyTokensStandAsWritten) {
    define("LEAF");
    // The empty token is looked up as an id of its own, hence the two spaces in the expected text
    // where the name would stand.
    define("LEAD", ",LEAF"); // an empty id first
    define("DOUB", "LEAF,,LEAF");
    define("BLNK", "LEAF, LEAF"); // " LEAF" is another id
    EXPECT_EQ(failureOf("LEAD"), L"sub-system factory function  was not found");
    EXPECT_EQ(failureOf("DOUB"), L"sub-system factory function  was not found");
    EXPECT_EQ(failureOf("BLNK"), L"sub-system factory function  LEAF was not found");
    // Each of them stays failed.
    EXPECT_EQ(failureOf("BLNK"), L"get sub-system BLNK not performed due to above errors");
}

TEST_F(SubSystemManager, MissingAndUnstartedIds) {
    define("LAZY");
    // With create 0 a registered id that was never started counts as not found; no start is
    // attempted.
    EXPECT_EQ(failureOf("LAZY", 0), L"sub-system LAZY was not found in Started Sub-System Table");
    EXPECT_EQ(failureOf("NONE"), L"sub-system factory function NONE was not found");
    // Nothing was inserted: the same answer again.
    EXPECT_EQ(failureOf("NONE"), L"sub-system factory function NONE was not found");
    EXPECT_EQ(failureOf("NONE", 0), L"sub-system NONE was not found in Started Sub-System Table");
    EXPECT_TRUE(starts().empty());
}

TEST_F(SubSystemManager, LoopIsReportedAndBothStayFailed) {
    define("LOPA", "LOPB");
    define("LOPB", "LOPA");
    // LOPA waits for LOPB, which asks for LOPA again while it is still being started. The error
    // names the id where the circle closes, and both ids are left failed.
    EXPECT_EQ(failureOf("LOPA"), L"Not now: sub-system loop in LOPA");
    EXPECT_EQ(failureOf("LOPA"), L"get sub-system LOPA not performed due to above errors");
    EXPECT_EQ(failureOf("LOPB"), L"get sub-system LOPB not performed due to above errors");
    EXPECT_TRUE(starts().empty());
}

TEST_F(SubSystemManager, FailedStartIsWrappedAndNeverRetried) {
    define("FAIL", "FDEP");
    define("FDEP");
    // FDEP was defined after FAIL: a dependency has to be registered by the time of get(), not
    // when the dependent id is registered.
    plans()["FAIL"].failStart = true;
    test::LogCapture errors(Log::targetsSevError());
    EXPECT_EQ(failureOf("FAIL"), L"Could not start sub-system FAIL: No permission to start here");
    EXPECT_EQ(errors.count("SubSystem", L"No permission to start here"), 1);
    EXPECT_EQ(failureOf("FAIL"), L"get sub-system FAIL not performed due to above errors");
    EXPECT_EQ(starts(), (std::vector<std::string>{"FDEP", "FAIL"}));
    // A sub-system waiting for the failed one fails with it.
    define("WAIT", "FAIL");
    // The first request reports the dependency that could not be had, FAIL. That marks WAIT itself
    // as failed, so the second request names WAIT.
    EXPECT_EQ(failureOf("WAIT"), L"get sub-system FAIL not performed due to above errors");
    EXPECT_EQ(failureOf("WAIT"), L"get sub-system WAIT not performed due to above errors");
}

TEST_F(SubSystemManager, StartAskingForItselfIsRefused) {
    define("SELF");
    plans()["SELF"].fetchInStart = "SELF";
    const std::wstring text = failureOf("SELF");
    // The inner get() is refused because SELF is not yet started; its error leaves start() and is
    // wrapped, so both texts are expected in one message.
    EXPECT_NE(text.find(L"Could not start sub-system SELF"), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"get sub-system SELF not performed due to above errors"), std::wstring::npos)
        << text;
}

TEST_F(SubSystemManager, FactoryWithoutObject) {
    Boot::SubSystemManager::registerFactory("NULL", &makeNothing);
    const std::wstring text = failureOf("NULL");
    // rfind with position 0 tests for a prefix. The address after it differs between runs, so only
    // the text around it is compared.
    EXPECT_EQ(text.rfind(L"Internal error: factory NULL at address ", 0), 0u) << text;
    EXPECT_NE(text.find(L" was not instanciated"), std::wstring::npos) << text;
}

TEST_F(SubSystemManager, DuplicateRegistrationKeepsTheFirst) {
    define("DUPL");
    try {
        Boot::SubSystemManager::registerFactory("DUPL", &makeNothing);
        FAIL() << "no exception";
    } catch (const Boot::XExcBoot& e) {
        EXPECT_EQ(test::textOf(e), L"sub-system DUPL was not expected");
    }
    // The refused factory would have produced no object, so a non-null result proves that makeTest
    // is still the registered one.
    EXPECT_NE(Boot::SubSystemManager::get("DUPL", 1), nullptr);
}

TEST_F(SubSystemManager, FailuresCarryATracePointOfGet) {
    try {
        Boot::SubSystemManager::get("GONE", 1);
        FAIL() << "no exception";
    } catch (const Error::CException& e) {
        // ASSERT ends the test here if the trace is empty, since back() on an empty container is
        // undefined.
        ASSERT_FALSE(e.getTrace().empty());
        EXPECT_STREQ(e.getTrace().back().function, "Boot::SubSystemManager::get");
    }
}

TEST_F(SubSystemManager, SecondManagerKeepsTheFirstArguments) {
    const wchar_t* other[] = {L"D:\\Other\\Module.api"};
    Boot::SubSystemManager second(1, other);
    EXPECT_EQ(Boot::SubSystemManager::getExecutableFilename(), L"C:\\Plugins\\Quillon.api");
}

TEST_F(SubSystemManager, ArgumentCountBelowOneIsRefused) {
    try {
        Boot::SubSystemManager bad(0, nullptr);
        FAIL() << "no exception";
    } catch (const Boot::XExcBoot& e) {
        EXPECT_EQ(test::textOf(e), L"Argument argc 0 is wrong: < 1");
    }
}

TEST_F(SubSystemManager, ModuleIdMustBeAssigned) {
    // The id is a static member shared by the whole process, and 0 counts as not assigned. The
    // test sets it back to 0 at its end.
    Boot::SubSystemManager::m_ModuleID = 0;
    try {
        Boot::SubSystemManager::getModuleID();
        FAIL() << "no exception";
    } catch (const Boot::XExcBoot& e) {
        EXPECT_EQ(test::textOf(e), L"Argument m_ModuleID is missing");
    }
    Boot::SubSystemManager::m_ModuleID = 0x1234;
    EXPECT_EQ(Boot::SubSystemManager::getModuleID(), 0x1234u);
    Boot::SubSystemManager::m_ModuleID = 0;
}

} // namespace
