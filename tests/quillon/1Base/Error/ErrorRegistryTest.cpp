/*
 * Checks the registry that lists the live exception objects and tells observers when one comes or
 * goes. Creating or copying an exception adds it and destroying it removes it, so the tests steer
 * the registry mostly through object lifetimes and call add and remove directly only for special
 * cases. The registry is shared by the whole process: a test has to leave it empty and take out
 * its observers, or later counts would be off.
 */
#include "Error/ErrorExc.h"
#include "Error/ErrorRegistry.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

typedef XExcSystem XTest;

// Heap objects keep their address when the vector that holds them grows, and the registry
// identifies an exception by its address.
std::unique_ptr<XTest> make() { return std::make_unique<XTest>(QLN_HERE("t"), Error::msgInternalError); }

// Converts to the base type whose address the registry stores, so that the pointers can be
// compared.
const Error::CExcImplementation* impl(const std::unique_ptr<XTest>& e) { return e.get(); }

TEST(ErrorRegistry, FullRegistryForgetsSlot64) {
    Error::CExcRegistry& registry = Error::getExcRegistry();
    ASSERT_EQ(registry.getCount(), 0u);
    std::vector<std::unique_ptr<XTest>> live;
    for (int i = 0; i < 127; ++i)
        live.push_back(make());
    EXPECT_EQ(registry.getCount(), 127u);
    // With 127 entries the valid indexes are 0 to 126; the next one gives null.
    EXPECT_EQ(registry.getAt(127), nullptr);
    EXPECT_EQ(registry.getAt(64), impl(live[64]));

    live.push_back(make()); // the 128th: the one added 65th is forgotten
    EXPECT_EQ(registry.getCount(), 127u);
    EXPECT_EQ(registry.getAt(63), impl(live[63]));
    // The later entries have moved down by one: live[65] is now at 64 and live[126] at 125, which
    // leaves 126 for the new one. Entries below 64 keep their places.
    EXPECT_EQ(registry.getAt(64), impl(live[65]));
    EXPECT_EQ(registry.getAt(125), impl(live[126]));
    EXPECT_EQ(registry.getAt(126), impl(live[127]));
    EXPECT_EQ(registry.getFirst(), impl(live[0]));
    EXPECT_EQ(registry.getAtCount(), nullptr);

    // The forgotten one is still alive; removing it finds nothing.
    EXPECT_FALSE(registry.remove(const_cast<Error::CExcImplementation*>(impl(live[64])))); // lint-ok: registry
    EXPECT_EQ(registry.getCount(), 127u);
    // This destroys 128 objects although 127 are registered; the destructor of the forgotten one
    // finds no entry, and the count still ends at zero.
    live.clear();
    EXPECT_EQ(registry.getCount(), 0u);
    EXPECT_EQ(registry.getFirst(), nullptr);
    EXPECT_EQ(registry.getAtCount(), nullptr);
}

class CRecorder : public Error::CExcObserver {
public:
    explicit CRecorder(bool throws = false) : m_Throws(throws) {}
    // The call is recorded before the throw, so it counts even when the observer fails.
    void added(Error::CExcImplementation* exc, const Error::CExcData* data) override {
        addedExc.push_back(exc);
        addedData.push_back(data);
        if (m_Throws)
            throw std::runtime_error("observer failed");
    }
    void removed(Error::CExcImplementation* exc) override {
        removedExc.push_back(exc);
        // Throws an int where added throws a standard exception, so a caller that caught only
        // std::exception would let this one escape.
        if (m_Throws)
            throw 1;
    }
    std::vector<Error::CExcImplementation*> addedExc, removedExc;
    std::vector<const Error::CExcData*> addedData;

private:
    bool m_Throws;
};

TEST(ErrorRegistry, ObserversSeeCopiesComeAndGo) {
    Error::CExcRegistry& registry = Error::getExcRegistry();
    CRecorder recorder;
    registry.addObserver(&recorder);
    {
        const XTest original(QLN_HERE("t"), Error::msgInternalError);
        const XTest copy(original);
        ASSERT_EQ(recorder.addedExc.size(), 2u);
        EXPECT_EQ(recorder.addedExc[1], static_cast<const Error::CExcImplementation*>(&copy));
        EXPECT_EQ(recorder.addedData[1], &original.getData()); // a copy reports its source's data
        EXPECT_EQ(registry.getCount(), 2u);
    }
    // Each object reports its own removal, the copy as well as the original.
    ASSERT_EQ(recorder.removedExc.size(), 2u);
    registry.removeObserver(&recorder);
    { const XTest unseen(QLN_HERE("t"), Error::msgInternalError); }
    // Still two: the exception created after the removal was not reported to the recorder.
    EXPECT_EQ(recorder.addedExc.size(), 2u);
    registry.removeObserver(&recorder); // absent: nothing happens
}

TEST(ErrorRegistry, AThrowingObserverIsReportedAndTheNextStillCalled) {
    Error::CExcRegistry& registry = Error::getExcRegistry();
    CRecorder failing(true), next;
    // The failing observer is registered first, so that the other one is reached only if the
    // registry carries on after an exception.
    registry.addObserver(&failing);
    registry.addObserver(&next);
    winsi::clearJournal();
    {
        // Creating the object triggers added and leaving the block triggers removed; the failing
        // observer throws in both, and neither exception may reach the test.
        const XTest e(QLN_HERE("t"), Error::msgInternalError);
        EXPECT_EQ(registry.getCount(), 1u);
    }
    registry.removeObserver(&failing);
    registry.removeObserver(&next);
    EXPECT_EQ(next.addedExc.size(), 1u);
    EXPECT_EQ(next.removedExc.size(), 1u);
    EXPECT_EQ(registry.getCount(), 0u);
    const std::string output = winsi::debugOutput();
    // The text is matched in two pieces, because the line number between the parentheses may
    // change.
    EXPECT_NE(output.find("ErrorExcImp.cpp("), std::string::npos) << output;
    EXPECT_NE(output.find("): Uncaught exception. Output to observer canceled.\n"), std::string::npos) << output;
}

TEST(ErrorRegistry, RemovingTheOnlyEntry) {
    Error::CExcRegistry& registry = Error::getExcRegistry();
    auto e = make();
    // The registry functions take a non-const pointer, while the helper returns a const one.
    auto* p = const_cast<Error::CExcImplementation*>(impl(e));
    EXPECT_TRUE(registry.remove(p)); // lint-ok: registry
    EXPECT_EQ(registry.getCount(), 0u);
    EXPECT_EQ(registry.getFirst(), nullptr); // the stale slot is not handed out
    EXPECT_FALSE(registry.remove(p));        // lint-ok: registry
    registry.add(p, &e->getData());          // back, so its destructor finds it
}

} // namespace
