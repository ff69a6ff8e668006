// Idle procedures on the tick clock, notifications, HFT servers and entry
// replacement, alerts and modal parents, through a test extension.
#include "fixture.h"

#include <winsi/standin.h>

#include <stdexcept>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using hosttest::HostTest;

namespace {

// Moves the host's clock by hand and checks which callbacks ran, at which tick and in which order.
// Callbacks receive a pointer to a record such as Trace or Seen, append to it, and the test
// compares the list afterwards. Idle procedures need runPhases() before advanceTicks() reaches
// them. The server and alert tests also use globals for tables and callbacks, because replacement
// functions get no data pointer, so those globals have to be reset between uses. Expected alert
// answers are queued before the alert is raised.
struct Trace {
    std::vector<std::string> calls;
    host::Host* h = nullptr;
    // Set by the test before registration, so that the procedure can name itself when it
    // unregisters.
    ASCallback self = 0;
    int stopAfter = -1;
    int count = 0;
};

// Stamps each call with the host's tick, so one list comparison checks both the number of calls
// and their times.
void recordIdle(void* data) {
    auto* t = static_cast<Trace*>(data);
    t->calls.push_back("idle@" + std::to_string(t->h->ticks()));
}

// Tries to re-enter the loop and unregisters itself after two calls.
void reenteringIdle(void* data) {
    auto* t = static_cast<Trace*>(data);
    ++t->count;
    t->calls.push_back("self@" + std::to_string(t->h->ticks()) + " depth " + std::to_string(t->h->callbackDepth()));
    t->h->advanceTicks(5); // must not run any idle procedure from in here
    // A registration is identified by callback and data together, so both must match those given
    // when it was registered.
    if (t->count == 2)
        AVAppUnregisterIdleProc(t->self, data);
}

class Idle : public HostTest {};

// Periods count from the tick of registration. The first procedure starts at 0 with period 20 and
// runs at 20, 40 and 60. The second starts at 10 with period 30 and runs at 40 and 70, where the
// clock stops.
TEST_F(Idle, RunAtTheirPeriodsFromOnePeriodAfterRegistration) {
    start();
    Trace a, b;
    a.h = b.h = h.get();
    AVAppRegisterIdleProc(ASCallbackCreateProto(&recordIdle), &a, 20);
    h->runPhases();
    h->advanceTicks(10);
    AVAppRegisterIdleProc(ASCallbackCreateProto(&recordIdle), &b, 30);
    h->advanceTicks(60);
    EXPECT_EQ(a.calls, (std::vector<std::string>{"idle@20", "idle@40", "idle@60"}));
    EXPECT_EQ(b.calls, (std::vector<std::string>{"idle@40", "idle@70"}));
}

TEST_F(Idle, NothingRunsBeforeThePhasesAreDone) {
    start();
    Trace a;
    a.h = h.get();
    // With period 1, five ticks would give five calls if the phases had been run.
    AVAppRegisterIdleProc(ASCallbackCreateProto(&recordIdle), &a, 1);
    h->advanceTicks(5);
    EXPECT_TRUE(a.calls.empty());
}

TEST_F(Idle, NeverReenteredAndMayUnregisterItself) {
    start();
    Trace t, other;
    t.h = other.h = h.get();
    t.self = ASCallbackCreateProto(&reenteringIdle);
    AVAppRegisterIdleProc(t.self, &t, 10);
    AVAppRegisterIdleProc(ASCallbackCreateProto(&recordIdle), &other, 1);
    h->runPhases();
    h->advanceTicks(40);
    // Asserted, not just expected, because the next line indexes the first call.
    ASSERT_EQ(t.count, 2) << "unregistered after its second call";
    // The tick is cut off so that just the depth is compared; the running procedure itself counts
    // as depth 1.
    EXPECT_EQ(t.calls[0].substr(t.calls[0].find(" depth")), " depth 1");
    // The ticks spent inside the procedure pass, but no procedure ran meanwhile.
    for (size_t i = 1; i < other.calls.size(); ++i)
        EXPECT_NE(other.calls[i - 1], other.calls[i]);
    // The recording procedure is still registered; the other has removed itself.
    EXPECT_EQ(h->idleProcCount(), 1u);
}

// An exception whose destructor throws when the host's handler of what
// escaped ends: a second exception leaves that handler.
struct Bomb {
    // Destructors are noexcept by default, so without noexcept(false) the throw would end the
    // process through std::terminate.
    ~Bomb() noexcept(false) { throw 42; }
};
void throwBomb(void*) {
#if defined(__SANITIZE_ADDRESS__)
    // The runtime cannot free an exception object whose destructor threw.
    __lsan::ScopedDisabler keep;
#endif
    // The temporary becomes the exception object directly, so no Bomb is destroyed, and none
    // throws, while this throw is still under way.
    throw Bomb();
}
void throwPlain(void*) { throw std::runtime_error("plain"); }

TEST_F(Idle, WhatEscapesEvenFromTheEscapeHandlerLeavesTheLoopRunning) {
    struct Row {
        const char* name;
        void (*proc)(void*);
        // The text expected in the log. For the throwing destructor it names int, because the 42
        // thrown by Bomb is what finally escapes.
        const char* logged;
    };
    for (const Row& row : {Row{"plain", &throwPlain, "std::runtime_error (plain) escaped from Test/idle"},
                           Row{"throwing destructor", &throwBomb, "int escaped from Test/idle"}}) {
        SCOPED_TRACE(row.name);
        start();
        Trace other;
        other.h = h.get();
        AVAppRegisterIdleProc(ASCallbackCreateProto(row.proc), nullptr, 1);
        // Registered after the throwing procedure with the same period, so it is reached only if
        // the round goes on after the exception.
        AVAppRegisterIdleProc(ASCallbackCreateProto(&recordIdle), &other, 1);
        h->runPhases();
        ASSERT_NO_THROW(h->advanceTicks(3));
        // The depth counter must be unwound on the exception path too, or the host would go on
        // believing that a callback is running.
        EXPECT_EQ(h->callbackDepth(), 0);
        EXPECT_EQ(other.calls, (std::vector<std::string>{"idle@1", "idle@2", "idle@3"}));
        EXPECT_TRUE(logged(row.logged));
        // The host holds a pointer to the Trace of this pass, so it goes before that Trace does.
        // It also keeps the next start() from building a second host while the first still lives.
        h.reset();
    }
}

// The data is the callback and data pair of another registration, exactly what unregistering
// needs.
void unregisterOther(void* data) {
    auto* pair = static_cast<std::pair<ASCallback, Trace*>*>(data);
    AVAppUnregisterIdleProc(pair->first, pair->second);
}

TEST_F(Idle, OneUnregisteredDuringTheRoundIsNotCalledAgain) {
    start();
    Trace victim;
    victim.h = h.get();
    ASCallback victimCb = ASCallbackCreateProto(&recordIdle);
    std::pair<ASCallback, Trace*> pair{victimCb, &victim};
    // Registered first on purpose: both are due at tick 5, and the victim is removed after the
    // round has begun but before its turn.
    AVAppRegisterIdleProc(ASCallbackCreateProto(&unregisterOther), &pair, 5);
    AVAppRegisterIdleProc(victimCb, &victim, 5);
    h->runPhases();
    h->advanceTicks(20);
    EXPECT_TRUE(victim.calls.empty());
}

void quitFromIdle(void* data) {
    auto* t = static_cast<Trace*>(data);
    t->calls.push_back("quit");
    t->h->requestQuit();
}

TEST_F(Idle, QuitEndsTheRoundAndTheLoop) {
    start();
    Trace q, after;
    q.h = after.h = h.get();
    // Both procedures are due at tick 3, this one first. The clock then stays at 3 although 100
    // ticks were asked for.
    AVAppRegisterIdleProc(ASCallbackCreateProto(&quitFromIdle), &q, 3);
    AVAppRegisterIdleProc(ASCallbackCreateProto(&recordIdle), &after, 3);
    h->runPhases();
    h->advanceTicks(100);
    EXPECT_EQ(q.calls.size(), 1u);
    EXPECT_TRUE(after.calls.empty()) << "the rest of the round is skipped";
    EXPECT_EQ(h->ticks(), 3u);
    EXPECT_TRUE(h->runUntilQuit(10, false)) << "a quit was asked already";
}

TEST_F(Idle, RealTimeFollowsTheStandInsClock) {
    start();
    ASSERT_TRUE(winsi::clockIsVirtual()) << "the test stand-in runs on its virtual clock";
    Trace a;
    a.h = h.get();
    AVAppRegisterIdleProc(ASCallbackCreateProto(&recordIdle), &a, 60);
    h->runPhases();
    // The system clock is read before and after, because the run has to move it along with the
    // host's ticks.
    ULONGLONG before = GetTickCount64();
    h->runRealTime(10, false); // ten virtual seconds, no waiting
    // Ten seconds at 60 ticks each give 600 ticks, and a period of 60 gives 10 calls.
    EXPECT_EQ(h->ticks(), 600u);
    EXPECT_EQ(a.calls.size(), 10u);
    EXPECT_GE(GetTickCount64() - before, 10000u);
    EXPECT_TRUE(h->runUntilQuiet(30, 600, true));
    // Quiet is reached after 30 more ticks, well before the limit of 600.
    EXPECT_EQ(h->ticks(), 630u);
}

// ---- notifications

struct Seen {
    std::vector<std::string> calls;
    // Zero keeps the procedure registered; otherwise it removes itself in its first call.
    ASCallback unregisterMe = 0;
};
void onFront(AVDoc doc, void* data) {
    auto* s = static_cast<Seen*>(data);
    s->calls.push_back("front " + std::to_string(doc));
    if (s->unregisterMe)
        AVAppUnregisterNotification(AVAppFrontDocDidChangeNSEL, gExtensionID, s->unregisterMe, data);
}
void onInit(void* data) { static_cast<Seen*>(data)->calls.push_back("init"); }

class Notifications : public HostTest {};

TEST_F(Notifications, DeliveredInOrderAndUnregisteredFromInside) {
    start();
    Seen a, b;
    // Registered before runPhases(), which is what delivers this notification.
    AVAppRegisterNotification(AVAppDidInitializeNSEL, ext, ASCallbackCreateProto(&onInit), &a);
    ASCallback fa = ASCallbackCreateProto(&onFront);
    a.unregisterMe = fa;
    AVAppRegisterNotification(AVAppFrontDocDidChangeNSEL, ext, fa, &a);
    AVAppRegisterNotification(AVAppFrontDocDidChangeNSEL, ext, ASCallbackCreateProto(&onFront), &b);
    h->runPhases();
    EXPECT_EQ(a.calls, std::vector<std::string>{"init"});
    // The first receiver removes itself during this delivery, and the second must still get 7. By
    // the next delivery, of 8, just the second is left.
    h->notify(AVAppFrontDocDidChangeNSEL, AVDoc(7));
    h->notify(AVAppFrontDocDidChangeNSEL, AVDoc(8));
    EXPECT_EQ(a.calls, (std::vector<std::string>{"init", "front 7"}));
    EXPECT_EQ(b.calls, (std::vector<std::string>{"front 7", "front 8"}));
    // The first count is of notifications sent, the second of procedures still registered.
    EXPECT_EQ(h->notificationCount(AVAppFrontDocDidChangeNSEL), 2u);
    EXPECT_EQ(h->notificationProcCount(AVAppFrontDocDidChangeNSEL), 1u);
}

// ---- servers and replacement

ASInt32 sliceEntry(ASInt32 v) { return v + 1; }
ASInt32 sliceReplacement(ASInt32 v);
// Identifies the replacement in the chain, so it must hold the very callback that was installed in
// the entry.
ASCallback replacementCb = 0;
HFT sliceTable = nullptr;
ASInt32 sliceReplacement(ASInt32 v) {
    // Looks up the entry this function replaced and calls it, so an argument of 4 gives 10 * (4 +
    // 1) = 50.
    auto prev = reinterpret_cast<ASInt32 (*)(ASInt32)>(HFTGetReplacedEntry(sliceTable, 1, replacementCb));
    return 10 * prev(v);
}

std::vector<ASVersion> asked;
// Records the requested version, declines versions above 2 with null, and otherwise hands out one
// shared table.
HFT provideSlice(HFTServer server, ASVersion version, void*) {
    asked.push_back(version);
    if (version > 2)
        return nullptr;
    // Built on the first accepted request and reused later, so a replaced entry stays visible to
    // whoever asks next. Entry 1 is filled and entry 2 is left empty for the test.
    if (!sliceTable) {
        sliceTable = HFTNew(server, 2);
        HFTReplaceEntry(sliceTable, 1, ASCallbackCreateProto(&sliceEntry), HFTEntryReplaceable);
    }
    return sliceTable;
}

class Servers : public HostTest {
protected:
    void TearDown() override {
        // The table was made under the host that is about to go. Left in place, the next test's
        // provider would hand out a table of a dead host.
        sliceTable = nullptr;
        asked.clear();
        HostTest::TearDown();
    }
};

TEST_F(Servers, ServedImportedReplacedAndWithdrawn) {
    start();
    ASCallback provide = ASCallbackCreateProto(&provideSlice);
    HFTServer srv = HFTServerNew("TEST_Slice", provide, 0, nullptr);
    ASSERT_NE(srv, 0u);
    // Refused names give server 0, not a raised error; a name of 256 characters is refused in the
    // same way.
    EXPECT_EQ(HFTServerNew("TEST_Slice", provide, 0, nullptr), 0u) << "duplicate name";
    EXPECT_EQ(HFTServerNew("AcroView", provide, 0, nullptr), 0u) << "host table name";
    EXPECT_EQ(HFTServerNew(std::string(256, 'n').c_str(), provide, 0, nullptr), 0u);

    HFT t = ASExtensionMgrGetHFT(ASAtomFromString("TEST_Slice"), 2);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(ASExtensionMgrGetHFT(ASAtomFromString("TEST_Slice"), 3), nullptr);
    EXPECT_EQ(asked, (std::vector<ASVersion>{2, 3})) << "providers are asked every time";
    EXPECT_EQ(HFTGetVersion(t), 2u);
    EXPECT_EQ(reinterpret_cast<ASInt32 (*)(ASInt32)>(t[1])(4), 5);

    // Another party replaces entry 1 and calls the one it replaced.
    ExtensionID other = h->addTestExtension("Replacer");
    // Created for the second extension explicitly, so the replacement does not belong to the one
    // that is refused further down.
    replacementCb = ASCallbackCreate(other, reinterpret_cast<void*>(&sliceReplacement));
    HFTReplaceEntryEx(t, 1, replacementCb, other, 0);
    EXPECT_EQ(reinterpret_cast<ASInt32 (*)(ASInt32)>(t[1])(4), 50);
    ASErrorCode code = 0;
    // The code stays 0 if nothing is raised, so a missing error fails the comparison that follows.
    DURING
        HFTReplaceEntry(t, 1, ASCallbackCreateProto(&sliceEntry), 0);
    HANDLER
        code = ERRORCODE;
    END_HANDLER
    EXPECT_EQ(code, hostErrNotReplaceable) << "flags 0 keep the entry from being taken over";
    // Cleared so that the first error cannot pass for the second. The empty entry is then called
    // like a function and has to raise.
    code = 0;
    DURING
        reinterpret_cast<void (*)()>(t[2])();
    HANDLER
        code = ERRORCODE;
    END_HANDLER
    EXPECT_EQ(code, hostErrEmptyEntry);

    h->refuse(ext, "withdraws its server");
    // The provider accepts version 1, so null here can come only from the withdrawn server.
    EXPECT_EQ(ASExtensionMgrGetHFT(ASAtomFromString("TEST_Slice"), 1), nullptr);
    // Both the replacement and the original still run: 10 * (1 + 1) = 20.
    EXPECT_EQ(reinterpret_cast<ASInt32 (*)(ASInt32)>(t[1])(1), 20) << "tables handed out stay callable";
}

TEST_F(Servers, FailingNamesCanBeInjected) {
    start();
    // The name has to be marked before HFTServerNew is called, which then returns 0 as for a
    // refused name.
    h->failServerNew("VELT_BPRouter");
    EXPECT_EQ(HFTServerNew("VELT_BPRouter", ASCallbackCreateProto(&provideSlice), 0, nullptr), 0u);
}

TEST_F(Servers, CoreEntriesCannotBeReplaced) {
    start();
    ASErrorCode code = 0;
    DURING
        HFTReplaceEntry(gCoreHFT, ASAtomFromStringSEL, ASCallbackCreateProto(&sliceEntry), 0);
    HANDLER
        code = ERRORCODE;
    END_HANDLER
    EXPECT_EQ(code, hostErrNotReplaceable);
}

// ---- alerts

std::vector<std::string> replacedAlerts;
ASCallback alertReplacer = 0;
// Records every message, passes "pass on" to the replaced alert and answers the rest with 3
// without showing anything.
ASInt32 loggingAlert(ASInt32 icon, const char* msg, const char* b1, const char* b2, const char* b3, ASBool beep) {
    replacedAlerts.push_back(msg);
    if (std::string(msg) == "pass on")
        return CALL_REPLACED_PROC(gAcroViewHFT, AVAlert, alertReplacer)(icon, msg, b1, b2, b3, beep);
    return 3;
}

class Alerts : public HostTest {};

TEST_F(Alerts, AnsweredByTheUiDriverOrTheReplacement) {
    start();
    // The dialog answers with a Windows button ID, and AVAlert returns the button's position: No
    // is second of three, and Cancel is second when the buttons are OK and Cancel.
    winsi::ui::expect("host.alert", IDNO, "Save first?");
    EXPECT_EQ(AVAlert(ALERT_QUESTION, "Save first?", "Yes", "No", "Cancel", false), 2);
    winsi::ui::expect("host.alert", IDCANCEL, "Go on?");
    EXPECT_EQ(AVAlert(ALERT_WARNING, "Go on?", "OK", "Cancel", nullptr, true), 2);
    winsi::ui::expect("host.alert", IDOK, "Done");
    AVAlertNote("Done");
    auto r = winsi::ui::records();
    // Asserted because the third record is indexed next.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[2].kind, "host.alert");
    EXPECT_EQ(r[2].owner, winsi::ui::records()[0].owner) << "owned by the main window";

    replacedAlerts.clear();
    alertReplacer = ASCallbackCreateProto(&loggingAlert);
    HFTReplaceEntryEx(gAcroViewHFT, AVAlertSEL, alertReplacer, ext, HFTEntryReplaceable);
    // No answer is queued for this one, because the replacement deals with it before any dialog is
    // needed.
    AVAlertNote("noted");
    winsi::ui::expect("host.alert", IDOK, "pass on");
    EXPECT_EQ(AVAlert(ALERT_NOTE, "pass on", nullptr, nullptr, nullptr, false), 1);
    EXPECT_EQ(replacedAlerts, (std::vector<std::string>{"noted", "pass on"})) << "notes go through the replacement";
    // The chain runs from the host's own entry, shown as 0, to the newest replacement.
    EXPECT_EQ(h->entryChain(host::Table::AcroView, AVAlertSEL), (std::vector<ExtensionID>{0, ext}));
    // Three alerts from before plus "pass on" make 4; "noted" left no record.
    EXPECT_EQ(winsi::ui::records().size(), 4u);
}

TEST_F(Alerts, ModalParentFollowsBeginAndEndModal) {
    start();
    HWND main = WinAppGetMainWindow();
    EXPECT_TRUE(bool(main));
    EXPECT_EQ(WinAppGetModalParent(0), main);
    // An invented handle is enough, since it is merely stored and compared.
    AVAppBeginModal(HWND(0x777));
    EXPECT_EQ(WinAppGetCurrentModalParent(), HWND(0x777));
    AVAppEndModal();
    EXPECT_EQ(WinAppGetModalParent(0), main);
    // One call too many on purpose: an unbalanced end is logged and does no more harm.
    AVAppEndModal();
    EXPECT_TRUE(logged("AVAppEndModal without AVAppBeginModal"));
}

} // namespace
