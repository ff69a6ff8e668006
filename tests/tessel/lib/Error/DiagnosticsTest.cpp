/*
 * Exercises the path an exception or message takes through registration, assertion, tracing and
 * logging. Constructed exceptions enter one process-wide registry that reports additions and
 * removals to observers, while log entries and tracer lines go to the targets of one shared
 * logging object. Registry, targets and tracer depth outlive a single test, so tests that add an
 * observer or target take it out again before the local object dies. Counts and depths are
 * compared with a known start, which is why some tests first check for zero or remember the count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include <winsi/standin.h>

#include "Error/Assertion.h"
#include "Error/Logging.h"
#include "Error/Registry.h"
#include "Error/Tracer.h"
#include "LogCapture.h"

using namespace Error;

namespace {

struct Probe;
using XProbe = XExcImpl<TExcName<Probe, CException>>;

CExceptionRegistry& registry() {
    return static_cast<CExceptionRegistry&>(CException::getRegistry());
}

class CountingObserver : public CExcObserver {
public:
    // Keeps the brief text of the newest entry before it may throw, so adds counts the call even
    // when this observer fails.
    void added(const CException&, const CExcData* d) override {
        ++adds;
        if (d)
            lastText = d->message().getText(true);
        if (throwOnAdd)
            throw std::runtime_error("observer fails");
    }
    void removed(const CException& e) override { removedList.push_back(&e); }
    int adds = 0;
    bool throwOnAdd = false;
    std::string lastText;
    std::vector<const CException*> removedList;
};

// The table holds 127 exceptions and then a null slot. The 128th pushes out the entry at index 64,
// and later entries move down by one: live[65] goes to slot 64, live[126] to slot 125 and the new
// one to slot 126.
TEST(Registry, OverflowDropsTheEntryAtIndex64) {
    // The slot numbers below hold only if the registry starts empty, since entries left over would
    // shift them.
    ASSERT_EQ(registry().getCount(), 0u);
    CountingObserver obs;
    registry().addObserver(&obs);
    // The registry compares addresses, so the exceptions live on the heap, where a growing vector
    // does not move them.
    std::vector<std::unique_ptr<XProbe>> live;
    for (int i = 0; i < 127; ++i)
        live.push_back(std::make_unique<XProbe>(ERROR_LOCATION("f"), CMessage("p" + std::to_string(i))));
    ASSERT_EQ(registry().getCount(), 127u);
    live.push_back(std::make_unique<XProbe>(ERROR_LOCATION("f"), CMessage("new")));
    // The observer hears of the new exception although the table was full.
    EXPECT_EQ(obs.lastText, "new");
    EXPECT_EQ(registry().getCount(), 127u);
    CException* const* slots = registry().getEntries();
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(slots[i], live[i].get()) << i;
    for (int i = 64; i < 126; ++i)
        EXPECT_EQ(slots[i], live[i + 1].get()) << i;
    EXPECT_EQ(slots[126], live[127].get());
    EXPECT_EQ(slots[127], nullptr);

    // The dropped one is no longer found: no observer hears of its removal.
    EXPECT_FALSE(registry().remove(live[64].get()));
    live[64].reset();
    EXPECT_TRUE(obs.removedList.empty());
    EXPECT_EQ(registry().getCount(), 127u);
    // live[0] kept its slot, so its destructor finds it: one removal is reported and the count
    // falls from 127 to 126.
    live[0].reset();
    ASSERT_EQ(obs.removedList.size(), 1u);
    EXPECT_EQ(registry().getCount(), 126u);
    // Destroys the remaining exceptions. The ones that changed slot must still be found by
    // address, or the count would not reach 0.
    live.clear();
    EXPECT_EQ(registry().getCount(), 0u);
    registry().removeObserver(&obs);
}

// An exception thrown inside added() is swallowed and noted in the debug output. The other
// observer still gets its call, and the count still rises by one.
TEST(Registry, AFailingObserverDoesNotStopTheOthersOrTheRegistration) {
    CountingObserver failing, second;
    failing.throwOnAdd = true;
    registry().addObserver(&failing);
    registry().addObserver(&second);
    std::uint32_t before = registry().getCount();
    {
        XProbe e(ERROR_LOCATION("f"), CMessage("x"));
        EXPECT_EQ(registry().getCount(), before + 1);
        EXPECT_EQ(failing.adds, 1);
        EXPECT_EQ(second.adds, 1);
    }
    std::string debug = winsi::debugOutput();
    // rfind with position 0 tests for a prefix. The path before the file name depends on the
    // build, so only the text around it is compared.
    EXPECT_EQ(debug.rfind("'_CExcReg::add() (", 0), 0u) << debug;
    EXPECT_NE(debug.find("ExceptionRegistry.cpp)': Uncaught exception. Output to observer canceled.\n"),
              std::string::npos)
        << debug;
    EXPECT_EQ(second.removedList.size(), 1u);
    registry().removeObserver(&failing);
    registry().removeObserver(&second);
}

TEST(Registry, AConvertedStandardExceptionRegistersWithItsRecord) {
    CountingObserver obs;
    registry().addObserver(&obs);
    try {
        try {
            throw std::out_of_range("index 9");
        } catch (...) {
            // Has to run inside a handler, because it works on the exception currently being
            // handled. It throws the result as XStdLib, which the outer try catches.
            Detail::convertCurrentException("f.cpp", 1, 2, "fn", "d", "t");
        }
    } catch (XStdLib&) {
    }
    registry().removeObserver(&obs);
    // A lower bound, because copies of an exception register as well and a throw may make some.
    EXPECT_GE(obs.adds, 1);
    EXPECT_NE(obs.lastText.find("Standard library exception of type 'std::out_of_range'"), std::string::npos)
        << obs.lastText;
}

// The brief form names the place twice, once as the prefix of the exception and once inside the
// message. Function and date have no placeholder in the text, so they appear only in the full
// form.
TEST(Assertion, FailureIsALibraryExceptionWithMessage101) {
    try {
        Error::assertionFailed("Enc/Encoding.cpp", 353, "convertToUTF16_", "Jan  1 2008", "10:00:00",
                               "cbytes");
        FAIL();
    } catch (TAssertionFailed& e) {
        EXPECT_EQ(e.toString(true),
                  "Enc/Encoding.cpp #353: Assertion failed in file Enc/Encoding.cpp, line #353: \"cbytes\"");
        std::string full = e.getData().message().getText(false);
        EXPECT_NE(full.find("func: \"convertToUTF16_\""), std::string::npos) << full;
        EXPECT_NE(full.find("date: \"Jan  1 2008\""), std::string::npos) << full;
    }
    int month = 13;
    try {
        // The condition is false for 13, and its source text becomes part of the message.
        ERROR_ASSERT(month <= 12, "t");
        FAIL();
    } catch (CException& e) {
        EXPECT_NE(e.toString(true).find("\"month <= 12\""), std::string::npos);
    }
    try {
        // An extra parameter without a placeholder is appended to the full form, which is how the
        // offending value 13 gets reported.
        Error::assertionFailed(ERROR_LOCATION("m"), "!\"Invalid month!\"", CParameterList("month", 13));
    } catch (CException& e) {
        EXPECT_NE(e.getData().message().getText(false).find("month: \"13\""), std::string::npos);
    }
}

// Locals are destroyed in reverse order, also during unwinding, so inner writes its leaving entry
// before outer on both ways out.
void traced(bool fail) {
    CFunctionTracer outer(ERROR_LOCATION("outer"), "outer()");
    CFunctionTracer inner(ERROR_LOCATION("inner"), "inner()", CParameterList("arg", 1));
    if (fail)
        throw std::runtime_error("leave by exception");
}

TEST(Tracer, NestedTracersIndentByDepthAlsoWhenLeftByException) {
    tsltest::LogCapture log;
    traced(false);
    // The number of leading dots is the depth: one for outer, two for inner, and the same number
    // again on leaving.
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{". Entering function 'outer()'", ".. Entering function 'inner()'",
                                        ".. Leaving  function 'inner()'", ". Leaving  function 'outer()'"}));
    EXPECT_EQ(log.entries()[1].severity, SevDebug);
    EXPECT_NE(log.entries()[1].full.find("arg: \"1\""), std::string::npos);
    log.clear();
    EXPECT_THROW(traced(true), std::runtime_error);
    // Two entering and two leaving entries, the same as without the exception.
    EXPECT_EQ(log.entries().size(), 4u);
    EXPECT_EQ(log.texts().back(), ". Leaving  function 'outer()'");
    EXPECT_EQ(Detail::CTracerBase::depth(), 0u);
    {
        // The two numbers are message ids for entering and leaving; 106 is the catalogue text that
        // gives the last line checked here.
        CScopeTracer scope(ERROR_LOCATION("s"), "block", 105, 106);
        EXPECT_EQ(Detail::CTracerBase::depth(), 1u);
    }
    EXPECT_EQ(log.texts().back(), ". Leaving  scope \"block\"");
}

// A loader that counts loads, to see whether a message was resolved.
class CountingLoader : public CMessage::CLoader {
public:
    std::string doLoad(std::uint32_t) const override {
        ++loads;
        return "loaded";
    }
    // Mutable because doLoad is const and still has to count.
    mutable int loads = 0;
};

// A load count of 0 proves that the entry was discarded before its text was needed. That holds
// without a target and also for SevLogging under a minimum of SevWarning.
TEST(Logging, WithoutTargetOrBelowMinimumNothingIsResolved) {
    CountingLoader loader;
    CLogging::log(ERROR_LOCATION("f"), CMessage(9, loader), SevFatal);
    EXPECT_EQ(loader.loads, 0);
    {
        tsltest::LogCapture log(SevWarning);
        CLogging::log(ERROR_LOCATION("f"), CMessage(9, loader), SevLogging);
        EXPECT_EQ(loader.loads, 0);
        EXPECT_TRUE(log.entries().empty());
        CLogging::log(ERROR_LOCATION("f"), "t @(a)", "a", 5, SevWarning);
        CLogging::log(ERROR_LOCATION("f"), "plain", SevError);
        EXPECT_EQ(log.texts(), (std::vector<std::string>{"t 5", "plain"}));
        XProbe e(ERROR_LOCATION("Probe::fn"), CMessage("exc"));
        CException::addTrace(e, "a", 1, 2, "b", "c", "d");
        // Logging an exception takes function, severity and trace from the exception itself, not
        // from the place of this call.
        CLogging::log(e);
        EXPECT_EQ(log.entries().back().function, "Probe::fn");
        EXPECT_EQ(log.entries().back().severity, SevError);
        EXPECT_EQ(log.entries().back().traceSize, 1u);
    }
}

class ThrowingTarget : public CLogging::CTarget {
public:
    void write(const char*, int, const char*, const char*, const char*, const CMessage&, ESeverity,
               const CTraceList*) override {
        throw std::runtime_error("target");
    }
};

// Observer exceptions are swallowed, but those of a log target pass through log() to the caller.
TEST(Logging, TargetExceptionsReachTheCaller) {
    ThrowingTarget t;
    ASSERT_TRUE(CLogging::instance().addTarget("throwing", &t));
    EXPECT_THROW(CLogging::log(ERROR_LOCATION("f"), "x", SevError), std::runtime_error);
    CLogging::instance().removeTarget("throwing");
}

// When a constructor throws, the destructor of that object does not run. The depth must therefore
// be right again by the time the exception leaves the constructor, or later tracers would be
// indented too far.
TEST(Tracer, AFailingEnterEntryLeavesTheDepthAsItWas) {
    ThrowingTarget t;
    ASSERT_TRUE(CLogging::instance().addTarget("throwing", &t));
    EXPECT_THROW(CFunctionTracer(ERROR_LOCATION("f"), "f()"), std::runtime_error);
    CLogging::instance().removeTarget("throwing");
    EXPECT_EQ(Detail::CTracerBase::depth(), 0u);
    tsltest::LogCapture log;
    { CFunctionTracer after(ERROR_LOCATION("g"), "g()"); }
    // A single dot confirms that the next tracer starts at depth 1.
    EXPECT_EQ(log.texts().front(), ". Entering function 'g()'");
}

} // namespace
