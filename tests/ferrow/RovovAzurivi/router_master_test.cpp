// Ferrow's router and master in an embedded host, with Quillon's slave side
// and test parties that take other record forms or misbehave.
#include "engine_fixture.h"

#include "BPPluginMap.h"
#include "BPRouter.h"
#include "QlnPlugin/QlnSlave.h"

#include "ZNTPrefs.h"
#include "host.h"
#include "host_imports.h"

#include <winsi/files.h>
#include <winsi/standin.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>

namespace {

using namespace BatchProtocol;

// ---- global-memory helpers of the test parties (slot width of their own)
bool appendSlot(GlobalBlock& block, const void* bytes, size_t width) {
    // The new size is counted from the bytes already used, so a block grows by one slot for each
    // call. A block without a handle must come in with used at 0, because the fresh allocation
    // holds a single slot and the copy below starts at used.
    HGLOBAL h = block.handle ? GlobalReAlloc(block.handle, SIZE_T(block.used) + width, GMEM_MOVEABLE)
                             : GlobalAlloc(GMEM_MOVEABLE, width);
    // A failed GlobalReAlloc leaves the old block valid. Returning before the handle is
    // overwritten keeps it reachable, so its owner can still free it.
    if (!h)
        return false;
    // A moveable reallocation may hand back another handle, so it has to be stored before the
    // block is locked and filled.
    block.handle = h;
    char* base = static_cast<char*>(GlobalLock(h));
    std::memcpy(base + block.used, bytes, width);
    GlobalUnlock(h);
    // used is raised only after the copy, since it is also the offset the copy writes to.
    block.used += int32_t(width);
    return true;
}
// The caller picks the slot width because names and file type codes use different ones, and the
// older info record has narrower names. A name as long as the slot leaves no room for a NUL, and a
// longer one is cut at the width.
void appendName(GlobalBlock& block, const std::string& name, size_t width) {
    std::string slot(width, '\0');
    std::memcpy(slot.data(), name.data(), std::min(name.size(), width));
    // A fatal assertion leaves only this helper. The party's handler that called it goes on and
    // still returns its own answer.
    ASSERT_TRUE(appendSlot(block, slot.data(), width));
}

// ---- test parties: an HFT each, one shared entry dispatching on the receiver
struct CParty {
    SlaveIdentity identity{};
    // Gives the party's answer to each message addressed to it. An empty function makes partyEntry
    // answer BPerrUnknownCode.
    std::function<int32_t(int32_t code, void* data)> onMessage;
    // Made by provideParty at the first request for version 1 and handed out again afterwards.
    HFT hft = nullptr;
    // Kept in the order of the calls and including refused records, so a test can read off which
    // forms were tried, and in what order.
    std::vector<int32_t> infoSizes, jobSizes; // sizes of the records offered
};
// Map nodes do not move on insertion, so the CParty references and key pointers that addParty
// gives out stay valid while more parties are added. They end when SetUp clears the map.
std::map<std::string, CParty>& parties() {
    static std::map<std::string, CParty> p;
    return p;
}

// One function stands behind the HFT of each party, so the receiver is the only thing that tells
// which party is meant.
int32_t partyEntry(const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code, void* data) {
    if (!sender || !receiver)
        return BPerrIdentitySize;
    // The name is measured within its slot because a full slot need not end in a NUL.
    auto it = parties().find(std::string(receiver->hftName, slotLength(receiver->hftName, kTextSlot)));
    // Finding the HFT name is not enough: the identity as a whole must also match the one the
    // party was added with.
    if (it == parties().end() || !sameIdentity(*receiver, it->second.identity))
        return BPerrNotAddressed;
    // Noted before onMessage runs, so a size the party then refuses is recorded as well.
    if (code == BPREGISTER && data)
        it->second.infoSizes.push_back(static_cast<SlaveInfo*>(data)->size);
    if (code == BPEXECUTE && data)
        it->second.jobSizes.push_back(static_cast<SlaveJob*>(data)->size);
    return it->second.onMessage ? it->second.onMessage(code, data) : BPerrUnknownCode;
}

// Called when someone asks for the party's HFT. The client data is the map key set in addParty,
// and at() throws if no party stands under it.
HFT provideParty(HFTServer server, ASVersion version, void* clientData) {
    CParty& p = parties().at(static_cast<const char*>(clientData));
    if (version != 1)
        return nullptr;
    // Later requests get the same table, with its single entry already in place.
    if (!p.hft) {
        p.hft = HFTNew(server, 1);
        HFTReplaceEntry(p.hft, kEntrySelector, ASCallbackCreateProto(&partyEntry), 0);
    }
    return p.hft;
}

// Serves the party's HFT; connects it to the router when asked.
CParty& addParty(const std::string& hftName, const std::string& displayName,
                 std::function<int32_t(int32_t, void*)> onMessage, bool connect = true) {
    CParty& p = parties()[hftName];
    p.identity = makeIdentity(BPKindSlave, hftName.c_str(), displayName.c_str());
    p.onMessage = std::move(onMessage);
    // The server keeps this pointer as its client data and uses it after addParty has returned. It
    // therefore has to point at the key stored in the map, not at the caller's string, which may
    // be a temporary.
    const std::string& key = parties().find(hftName)->first;
    HFTServerNew(key.c_str(), ASCallbackCreateProto(&provideParty), 0, const_cast<char*>(key.c_str()));
    // Connecting comes after the HFT is served because the router refuses a party whose HFT it
    // cannot get. Passing false leaves the party served but without a router row.
    if (connect) {
        // This has to be EXPECT: a fatal ASSERT needs a function that returns void.
        EXPECT_EQ(BPEXTCALL(GetRouterHFT(), &p.identity, nullptr, BPCONNECT, nullptr), BPnoErr) << hftName;
    }
    return p;
}

// The paths of a watch folder's list of reported files.
std::vector<std::string> paths(const std::list<FileSpecWithName>& files) {
    std::vector<std::string> out;
    for (const auto& f : files)
        out.push_back(f.spec.GetPath());
    return out;
}
bool keepsOriginal(const ZNTWatchFolder& w) { return (w.mFlags & ZNTWatchFolder::COrg) != 0; }

// ---- Quillon's slave side with two commands of the test
int32_t quillonDescriptor(SlaveInfo* info) {
    QlnPlugin::appendBlockString(info->commands, "Optimize");
    QlnPlugin::appendBlockString(info->parameters[0], "Standard");
    QlnPlugin::appendBlockString(info->parameters[0], "Fast Web View");
    QlnPlugin::appendBlockCode(info->fileTypes[0], "PDF");
    QlnPlugin::appendBlockString(info->commands, "Blend");
    info->handshake = kHandshakeExtended;
    return BPnoErr;
}
int g_quillonRuns = 0;
int32_t g_quillonStatus = BPnoErr;
HGLOBAL g_quillonDetail = nullptr;
// The globals let a test choose the outcome before the job runs. The detail handle stays the
// test's own: it is lent to the result here and freed in TearDown.
void quillonCommand(const SlaveJob* job, SlaveResult* result) {
    ++g_quillonRuns;
    result->status = g_quillonStatus;
    copyToSlot(result->message, kTextSlot, (std::string("ran ") + job->command).c_str());
    result->detail = g_quillonDetail;
    // A produced file is reported from inside the command, so it reaches the master ahead of the
    // job's result. A failing status reports none.
    if (g_quillonStatus == BPnoErr)
        QlnPlugin::reportProducedFile("C:\\Out\\result.pdf");
}

// Each test gets a running host with the router started and the master as its only row. Parties
// and Quillon are added by the tests that need them, and leaked global memory fails any test at
// its end.
class Protocol : public ferrowtest::EngineTest {
protected:
    void SetUp() override {
        g_quillonRuns = 0;
        g_quillonStatus = BPnoErr;
        g_quillonDetail = nullptr;
        // Parties of the test before would otherwise still answer and carry their recorded sizes
        // along.
        parties().clear();
        // A fatal failure inside startHost only leaves startHost. This wrapper stops SetUp too, so
        // the lines below do not run without a host.
        ASSERT_NO_FATAL_FAILURE(startHost(host::Settings{}, testsupport::kImportsBasic));
        h->runPhases();
        ASSERT_NO_FATAL_FAILURE(startRouter());
    }
    // The order matters: the test's own detail block is freed first, then the base class shuts
    // down, and only then are the remaining blocks counted. Counting earlier would include blocks
    // that are still in rightful use.
    void TearDown() override {
        if (g_quillonDetail)
            GlobalFree(g_quillonDetail);
        EngineTest::TearDown();
        EXPECT_TRUE(winsi::liveGlobalBlocks().empty()) << "a global block was left over";
    }
    // Old slave state is dropped first, then the HFT is served so the router can find it on
    // registering. The idle procedure comes last; queued jobs run from it when a test advances the
    // ticks.
    void addQuillon() {
        QlnPlugin::Detail::resetSlaveState();
        QlnPlugin::exportSlaveHFT("VELT_Quillon", "Quillon", &quillonDescriptor, &quillonCommand);
        ASSERT_TRUE(QlnPlugin::registerWithRouter());
        ASSERT_TRUE(QlnPlugin::registerJobIdleProc());
    }
    // Takes the path a real party takes, through the router's checks. Tests that call MasterEntry
    // directly skip those and see the master's own answers.
    int32_t route(const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code, void* data) {
        return BPEXTCALL(GetRouterHFT(), sender, receiver, code, data);
    }
    // Filters the recorded alerts by their text, so an alert that merely refuses a list is not
    // counted here.
    std::vector<std::string> internalErrors() const {
        std::vector<std::string> out;
        for (const auto& r : winsi::ui::records())
            if (r.text.find("Internal Error") != std::string::npos)
                out.push_back(r.text);
        return out;
    }
};

TEST_F(Protocol, RouterAndMasterAnswerBadCallsWithTheirStatuses) {
    const SlaveIdentity& master = GetBatchProcessPro();
    SlaveIdentity shortId = master;
    // Only the size field differs from the master's identity, so the refusal can come from nothing
    // else.
    shortId.size = 523;
    const SlaveIdentity stranger = makeIdentity(BPKindSlave, "VELT_Nobody", "Nobody");
    SlaveIdentity otherMaster = master;
    otherMaster.displayName[0] = 'f';
    SlaveResult result{};
    result.size = kSlaveResultSize;
    // The rows follow the order of the checks: sender, receiver, then code. The sender needs a
    // proper size but no router row, as the unconnected stranger still gets through to the master.
    // A refusal of the code itself is the master's answer, passed back by the router.
    struct Case {
        const char* what;
        const SlaveIdentity* sender;
        const SlaveIdentity* receiver;
        int32_t code;
        void* data;
        int32_t answer;
    } cases[] = {
        {"no sender", nullptr, &master, BPJOBDONE, &result, BPerrNoSender},
        {"short sender", &shortId, &master, BPJOBDONE, &result, BPerrIdentitySize},
        {"no receiver", &stranger, nullptr, BPJOBDONE, &result, BPerrNoReceiver},
        {"short receiver", &stranger, &shortId, BPJOBDONE, &result, BPerrIdentitySize},
        {"unknown receiver", &master, &stranger, BPEXECUTE, nullptr, BPerrNotRegistered},
        {"one byte off the master", &stranger, &otherMaster, BPJOBDONE, &result, BPerrNotRegistered},
        {"register at the master", &stranger, &master, BPREGISTER, nullptr, BPerrCodeNotAccepted},
        {"execute at the master", &stranger, &master, BPEXECUTE, nullptr, BPerrCodeNotAccepted},
        {"reserved code reaches the master", &stranger, &master, BPRESERVED8, nullptr, BPerrUnknownCode},
        {"unknown code", &stranger, &master, 0x42434977, nullptr, BPerrUnknownCode},
    };
    for (const Case& c : cases)
        EXPECT_EQ(route(c.sender, c.receiver, c.code, c.data), c.answer) << c.what;
    // Addressed to the master's own entry but naming another receiver.
    EXPECT_EQ(MasterEntry(&stranger, &stranger, BPJOBDONE, &result), BPerrNotAddressed);
    // The same null receiver gives BPerrNoReceiver through the router, but the master's entry
    // reports it as an identity of the wrong size.
    EXPECT_EQ(MasterEntry(&stranger, nullptr, BPJOBDONE, &result), BPerrIdentitySize);
}

TEST_F(Protocol, TheRouterHoldsTenRowsDuplicatesIncludedAndRefusesUnservedParties) {
    const SlaveIdentity unserved = makeIdentity(BPKindSlave, "VELT_NotServed", "Ghost");
    EXPECT_EQ(route(&unserved, nullptr, BPCONNECT, nullptr), BPerrNotRegistered);
    // The refused connect must not use up a row.
    EXPECT_EQ(RouterRowCount(), 1) << "only the master";
    // This party answers 42 to everything, yet connecting it gives BPnoErr, so BPCONNECT is
    // answered by the router alone.
    CParty& p = addParty("VELT_Twice", "Twice", [](int32_t, void*) { return int32_t(42); });
    // The master and the first connect hold two rows. The loop runs from 2 to 9 and adds eight
    // more, which makes the ten.
    for (int i = 2; i < kRouterRows; ++i)
        EXPECT_EQ(route(&p.identity, nullptr, BPCONNECT, nullptr), BPnoErr);
    EXPECT_EQ(RouterRowCount(), kRouterRows);
    EXPECT_EQ(route(&p.identity, nullptr, BPCONNECT, nullptr), BPerrNotRegistered) << "the eleventh connect";
    EXPECT_EQ(RouterRowCount(), kRouterRows);
    // Forwarding: the party's own answer comes back through the router.
    EXPECT_EQ(route(&GetBatchProcessPro(), &p.identity, BPRESERVED8, nullptr), 42);

    GlobalBlock list{};
    ASSERT_EQ(route(&GetBatchProcessPro(), nullptr, BPGETSLAVELIST, &list), BPnoErr);
    ASSERT_EQ(list.used, int32_t(9 * sizeof(SlaveIdentity))) << "every row but the master's, duplicates too";
    const auto* ids = static_cast<const SlaveIdentity*>(GlobalBlock::Lock(list));
    ASSERT_TRUE(ids);
    EXPECT_TRUE(sameIdentity(ids[0], p.identity));
    EXPECT_TRUE(sameIdentity(ids[8], p.identity));
    // The list's block passes to the caller. Without this release TearDown would find it left
    // over.
    GlobalBlock::Release(list);
}

TEST_F(Protocol, SlaveListWithOnlyTheMasterIsEmpty) {
    // The odd starting value of 77 shows that the router resets the record itself instead of
    // leaving an empty list untouched.
    GlobalBlock list{HGLOBAL(nullptr), 77};
    EXPECT_EQ(route(&GetBatchProcessPro(), nullptr, BPGETSLAVELIST, &list), BPnoErr);
    EXPECT_EQ(list.used, 0);
    EXPECT_EQ(list.handle, nullptr);
    // With no slave at all, the empty names that otherwise select the first slave and command must
    // yield empty lists and no alert.
    CBPPluginMap map;
    EXPECT_TRUE(map.GetSlaveNames().empty());
    EXPECT_TRUE(map.GetCommands("").empty());
    EXPECT_TRUE(map.GetParameters("", "").empty());
    EXPECT_EQ(map.FindSlave("Quillon"), nullptr);
    EXPECT_TRUE(internalErrors().empty());
}

TEST_F(Protocol, JobDoneSetsOrClearsKeepOriginalAndEndsOnlyAWait) {
    ZNTWatchFolder folder{ZNTFileTypeList()};
    gCurrentWatchFolder = &folder;
    BPEngineValues& v = BPGetEngineValues();
    // In a full-size record, bit 0 of the flags clears keep-original and its absence sets it;
    // flags 3 clears it like flags 1. An old-size record leaves the option as it was. The option
    // follows the flags even when the engine is not waiting, while state and result change only
    // during a wait.
    struct Case {
        int32_t size;
        int32_t flags;
        bool waiting;
        bool keepBefore, keepAfter;
        int32_t stateAfter;
    } cases[] = {
        {kSlaveResultSize, 0, true, false, true, kEngineCommandDone},
        {kSlaveResultSize, 1, true, true, false, kEngineCommandDone},
        {kSlaveResultSize, 3, false, true, false, 5},
        {kSlaveResultSize, 0, false, false, true, 5},
        {kSlaveResultOldSize, 1, true, true, true, kEngineCommandDone},
        {kSlaveResultOldSize, 0, true, false, false, kEngineCommandDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " flags " << c.flags << " waiting " << c.waiting);
        // The other bits are a pattern that does not contain COrg, so masking COrg out afterwards
        // must give exactly 0x4484 again.
        folder.mFlags = c.keepBefore ? 0x4484u | ZNTWatchFolder::COrg : 0x4484u;
        folder.mFailed = true;
        v.engineState = c.waiting ? int32_t(kEngineWaitingForSlave) : 5;
        // A marker value: outside a wait the master answers with whatever stands here, so 99 must
        // come back.
        v.lastProtocolStatus = 99;
        v.lastResult.status = -1;
        SlaveResult r{};
        r.size = c.size;
        // Deliberately not a success status. The message code BPJOBDONE alone makes the engine
        // state done.
        r.status = 3;
        r.flags = c.flags;
        copyToSlot(r.message, kTextSlot, "done text");
        const SlaveIdentity slave = makeIdentity(BPKindSlave, "VELT_Any", "Any");
        const int32_t answer = route(&slave, &GetBatchProcessPro(), BPJOBDONE, &r);
        EXPECT_EQ(keepsOriginal(folder), c.keepAfter);
        EXPECT_EQ(folder.mFlags & ~uint32_t(ZNTWatchFolder::COrg), 0x4484u) << "no other option changes";
        EXPECT_EQ(v.engineState, c.stateAfter);
        if (c.waiting) {
            EXPECT_EQ(answer, BPnoErr);
            EXPECT_EQ(v.lastResult.status, 3) << "the status is stored, the code decides";
            EXPECT_STREQ(v.lastResult.message, "done text");
            EXPECT_FALSE(folder.mFailed) << "the error mark is cleared";
        } else {
            EXPECT_EQ(answer, 99) << "the last protocol status, unchanged";
            EXPECT_EQ(v.lastResult.status, -1);
            EXPECT_TRUE(folder.mFailed);
        }
    }
    // No current watch folder: nothing is taken, even while waiting.
    gCurrentWatchFolder = nullptr;
    v.engineState = kEngineWaitingForSlave;
    v.lastProtocolStatus = 0;
    SlaveResult r{};
    r.size = kSlaveResultSize;
    r.status = 4;
    EXPECT_EQ(MasterOnJobDone(&r), BPnoErr);
    EXPECT_EQ(v.engineState, kEngineWaitingForSlave);
}

TEST_F(Protocol, JobFailedEndsTheWaitAsFailedOrForAConditionAsDone) {
    ZNTWatchFolder folder{ZNTFileTypeList()};
    gCurrentWatchFolder = &folder;
    // In a done result, flags 0 would turn keep-original on. Comparing with this copy shows that a
    // failed result leaves the options alone.
    const uint32_t flagsBefore = folder.mFlags;
    BPEngineValues& v = BPGetEngineValues();
    SlaveResult r{};
    r.size = kSlaveResultSize;
    r.status = BPerrCommandFailed;
    r.flags = 0;
    folder.mFailed = true;
    // The master serves as both sender and receiver, since its entry asks only that the receiver
    // be itself.
    const SlaveIdentity& m = GetBatchProcessPro();
    v.engineState = kEngineWaitingForSlave;
    EXPECT_EQ(MasterEntry(&m, &m, BPJOBFAILED, &r), BPnoErr);
    EXPECT_EQ(v.engineState, kEngineCommandFailed);
    EXPECT_EQ(v.lastResult.status, BPerrCommandFailed);
    EXPECT_EQ(folder.mFlags, flagsBefore) << "a failed result's flags are not read";
    EXPECT_TRUE(folder.mFailed);

    v.engineState = kEngineWaitingForSlave;
    // For a condition command a failed result is an answer and not an error, so the same record
    // now ends the wait as done and clears the folder's error mark.
    v.conditionCommand = true;
    EXPECT_EQ(MasterEntry(&m, &m, BPJOBFAILED, &r), BPnoErr);
    EXPECT_EQ(v.engineState, kEngineCommandDone);
    EXPECT_FALSE(folder.mFailed);

    // Bad records change the last protocol status only.
    v.engineState = kEngineWaitingForSlave;
    for (int32_t code : {BPJOBDONE, BPJOBFAILED}) {
        SlaveResult bad = r;
        // 270 is neither the current nor the old result size. The engine has to go on waiting, as
        // a record that cannot be read says nothing about the job.
        bad.size = 270;
        EXPECT_EQ(MasterEntry(&m, &m, code, &bad), BPerrResultSize);
        EXPECT_EQ(MasterEntry(&m, &m, code, nullptr), BPerrResultSize);
        EXPECT_EQ(v.lastProtocolStatus, BPerrResultSize);
        EXPECT_EQ(v.engineState, kEngineWaitingForSlave);
    }
}

TEST_F(Protocol, FileReportsGoToTheCurrentWatchFolderWithABoundedPath) {
    const SlaveIdentity& m = GetBatchProcessPro();
    BPEngineValues& v = BPGetEngineValues();
    char path[] = "C:\\Out\\a.pdf";
    EXPECT_EQ(MasterEntry(&m, &m, BPRESULTFILE, path), BPnoErr) << "no watch folder: ignored";
    ZNTWatchFolder folder{ZNTFileTypeList()};
    gCurrentWatchFolder = &folder;
    EXPECT_EQ(MasterEntry(&m, &m, BPRESULTFILE, nullptr), BPerrNoPath);
    EXPECT_EQ(v.lastProtocolStatus, BPerrNoPath);
    EXPECT_EQ(MasterEntry(&m, &m, BPRESULTFILE, path), BPnoErr);
    // A good report also replaces the error status left by the refused one before it.
    EXPECT_EQ(v.lastProtocolStatus, BPnoErr);
    EXPECT_TRUE(folder.mResultFileReported);
    EXPECT_FALSE(folder.mFlags & ZNTWatchFolder::ExtendedResult);
    // The extended report adds to the same list as the plain one and differs only by the flag it
    // sets. The path therefore stands in the list twice: duplicates are kept.
    EXPECT_EQ(MasterEntry(&m, &m, BPRESULTFILEEX, path), BPnoErr);
    EXPECT_TRUE(folder.mFlags & ZNTWatchFolder::ExtendedResult);
    char extra[] = "C:\\Out\\a.txt";
    EXPECT_EQ(MasterEntry(&m, &m, BPEXTRAFILE, extra), BPnoErr);
    EXPECT_EQ(paths(folder.mResultFiles), (std::vector<std::string>{path, path}));
    EXPECT_EQ(paths(folder.mExtraFiles), std::vector<std::string>{extra});
    // A path with no end inside MAX_PATH is refused, not read past.
    auto unterminated = std::make_unique<char[]>(MAX_PATH);
    // Exactly MAX_PATH bytes without a NUL, in a heap block of that size, so reading one byte
    // further would leave the block.
    std::memset(unterminated.get(), 'a', MAX_PATH);
    EXPECT_EQ(MasterEntry(&m, &m, BPRESULTFILE, unterminated.get()), BPerrNoPath);
    EXPECT_EQ(MasterEntry(&m, &m, BPEXTRAFILE, unterminated.get()), BPerrNoPath);
    EXPECT_EQ(folder.mResultFiles.size(), 2u);
}

TEST_F(Protocol, DetailTextsAreCopiedWithinTheirBlockAndTheOldCopyFreed) {
    BPJobResult& last = BPGetEngineValues().lastResult;
    // The block is asked for at exactly the length of the given bytes. A NUL is there only if the
    // caller counted it in, which lets the cases below choose between ended and open texts.
    auto fixed = [](const std::string& bytes) {
        HGLOBAL g = GlobalAlloc(GMEM_FIXED, bytes.size());
        std::memcpy(GlobalLock(g), bytes.data(), bytes.size());
        GlobalUnlock(g);
        return g;
    };
    SlaveResult r{};
    // The older, shorter record carries a detail handle as well, so it has to be read from both
    // forms.
    r.size = kSlaveResultOldSize;
    r.status = 5;
    std::memset(r.message, 'm', kTextSlot); // no NUL in the slot
    // The length is passed explicitly to keep the NUL: twelve letters and the terminator make 13.
    r.detail = fixed(std::string("first detail\0", 13));
    EXPECT_EQ(MasterCollectResult(&r), BPnoErr);
    // The stored message gives up its last byte to a terminator, so 255 of the slot's characters
    // remain.
    EXPECT_EQ(std::string(last.message), std::string(255, 'm'));
    ASSERT_TRUE(last.detail);
    EXPECT_STREQ(last.detail, "first detail");
    // Collecting copies the text and leaves the handle with its sender, so the test frees each
    // block itself.
    GlobalFree(r.detail);

    r.detail = fixed("no end in sight"); // unterminated: read up to GlobalSize
    EXPECT_EQ(MasterCollectResult(&r), BPnoErr);
    ASSERT_TRUE(last.detail);
    EXPECT_STREQ(last.detail, "no end in sight");
    GlobalFree(r.detail);

    r.detail = nullptr;
    EXPECT_EQ(MasterCollectResult(&r), BPnoErr);
    EXPECT_EQ(last.detail, nullptr) << "the earlier copy is freed and forgotten";

    r.detail = fixed(std::string("x\0", 2));
    r.status = 9;
    // Set only after the block and record are ready, so that the allocation that fails is the
    // master's copy. The -1 below lifts the limit again before anything else allocates.
    h->failAllocAfter(0);
    EXPECT_EQ(MasterCollectResult(&r), BPerrNoMemory);
    h->failAllocAfter(-1);
    EXPECT_EQ(last.status, 9) << "status and message are taken before the copy";
    EXPECT_EQ(last.detail, nullptr);
    GlobalFree(r.detail);
}

TEST_F(Protocol, MapReadsQuillonWithTheExtendedHandshake) {
    addQuillon();
    CBPPluginMap map;
    EXPECT_EQ(map.GetSlaveNames(), std::vector<std::string>{"Quillon"});
    ASSERT_NE(map.FindSlave("Quillon"), nullptr);
    EXPECT_TRUE(sameIdentity(*map.FindSlave("Quillon"), QlnPlugin::getSlaveIdentity()));
    EXPECT_EQ(map.FindSlave("VELT_Quillon"), nullptr) << "slaves are found by display name";
    EXPECT_TRUE(map.HasExtendedHandshake("Quillon"));
    // An empty slave name means the first slave. Quillon appended Optimize first, but the commands
    // come back in alphabetical order, while parameters keep the order they were given in.
    EXPECT_EQ(map.GetCommands(""), (std::vector<std::string>{"Blend", "Optimize"}));
    EXPECT_EQ(map.GetParameters("Quillon", "Optimize"), (std::vector<std::string>{"Standard", "Fast Web View"}));
    EXPECT_TRUE(map.GetParameters("", "").empty()) << "the first command, Blend, has none";
    const ZNTFileTypeList pdf = map.GetFileTypes("Quillon", "Optimize");
    ASSERT_EQ(pdf.Count(), 1u);
    EXPECT_STREQ(pdf[0].GetExtension(), "PDF");
    const ZNTFileTypeList any = map.GetFileTypes("Quillon", "Blend");
    ASSERT_EQ(any.Count(), 1u);
    EXPECT_EQ(any[0].GetTypeCode(), ZNTFourCC("????")) << "no codes: every file";
}

TEST_F(Protocol, MapFallsBackToTheOlderInfoAndSkipsSlavesItCannotUse) {
    const std::string full32(32, 'N'); // fills its slot, no NUL
    // Takes only the old info size, so the map must ask twice. The handler captures full32 by
    // reference, so that string has to live until the map has been read.
    CParty& narrow = addParty("VELT_Narrow", "Narrow", [&](int32_t code, void* data) -> int32_t {
        auto* info = static_cast<SlaveInfo*>(data);
        // The code is tested first because only BPREGISTER is sure to bring a SlaveInfo; for
        // another code the record is never looked at.
        if (code != BPREGISTER || info->size != kSlaveInfoOldSize)
            return BPerrInfoSize;
        appendName(info->commands, full32, kNarrowNameSlot);
        appendName(info->commands, "Short", kNarrowNameSlot);
        appendName(info->parameters[0], "p1", kNarrowNameSlot);
        return BPnoErr;
    });
    addParty("VELT_NoHandshake", "Plain", [](int32_t code, void* data) -> int32_t {
        auto* info = static_cast<SlaveInfo*>(data);
        if (code != BPREGISTER || info->size != kSlaveInfoSize)
            return BPerrInfoSize;
        appendName(info->commands, "Run", kWideNameSlot);
        return BPnoErr; // the handshake word stays 2
    });
    // Accepts the call but offers no command. Such a slave is left out silently, while the one
    // below, refusing both forms, costs an alert.
    addParty("VELT_Empty", "Empty", [](int32_t, void*) -> int32_t { return BPnoErr; });
    addParty("VELT_Refuses", "Refuses", [](int32_t, void*) -> int32_t { return BPerrInfoSize; });
    addQuillon();
    // The answer has to be prepared before the map is built, because its constructor already calls
    // the slaves and raises the alert.
    winsi::ui::expectMessageBox(IDOK);
    CBPPluginMap map;
    EXPECT_EQ(map.GetSlaveNames(), (std::vector<std::string>{"Narrow", "Plain", "Quillon"}));
    EXPECT_EQ(narrow.infoSizes, (std::vector<int32_t>{kSlaveInfoSize, kSlaveInfoOldSize})) << "newest first";
    // A name filling all 32 bytes must be read up to its slot's end and not run on into the next
    // one, "Short".
    EXPECT_EQ(map.GetCommands("Narrow"), (std::vector<std::string>{full32, "Short"}));
    EXPECT_EQ(map.GetParameters("Narrow", full32), std::vector<std::string>{"p1"});
    EXPECT_FALSE(map.HasExtendedHandshake("Narrow"));
    EXPECT_FALSE(map.HasExtendedHandshake("Plain"));
    EXPECT_FALSE(map.HasExtendedHandshake("Unknown"));
    // Display names are matched exactly; one trailing blank is enough to miss.
    EXPECT_EQ(map.GetCommands("Narrow ").size(), 0u);
    const auto errors = internalErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("BPREGISTER call to  Slave VELT_Refusesfailed"), std::string::npos) << errors[0];
}

TEST_F(Protocol, MapReadsAHostileInfoWithinItsBlocks) {
    addParty("VELT_Hostile", "Hostile", [](int32_t code, void* data) -> int32_t {
        auto* info = static_cast<SlaveInfo*>(data);
        if (code != BPREGISTER || info->size != kSlaveInfoSize)
            return BPerrInfoSize;
        // This offers 133 commands where 128 are taken. They are named from cmd1000 upwards, so
        // the last one kept is cmd1127.
        for (int i = 0; i < kMaxCommands + 5; ++i)
            appendName(info->commands, "cmd" + std::to_string(1000 + i), kWideNameSlot);
        appendName(info->parameters[0], "real", kWideNameSlot);
        // The count in the record cannot be relied on: reading has to stop at the block's real
        // size, which leaves the one true name.
        info->parameters[0].used = 1 << 20; // claims far more than the block holds
        for (int i = 1; i < kMaxCommands; ++i)
            appendName(info->fileTypes[i], "PDF", kFileTypeSlot);
        // A negative length has to read as no codes at all, which means every file. The
        // neighbouring command, cmd1001, must still keep its PDF. The handle stays valid, so the
        // block must be freed all the same.
        info->fileTypes[2].used = -8;
        return BPnoErr;
    });
    winsi::ui::expectMessageBox(IDOK);
    CBPPluginMap map;
    const auto commands = map.GetCommands("Hostile");
    ASSERT_EQ(commands.size(), size_t(kMaxCommands));
    EXPECT_EQ(commands.back(), "cmd1127");
    EXPECT_EQ(map.GetParameters("Hostile", "cmd1000"), std::vector<std::string>{"real"});
    EXPECT_EQ(map.GetFileTypes("Hostile", "cmd1002")[0].GetTypeCode(), ZNTFourCC("????"));
    EXPECT_STREQ(map.GetFileTypes("Hostile", "cmd1001")[0].GetExtension(), "PDF");
    const auto errors = internalErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("133 commands"), std::string::npos) << errors[0];
    // TearDown checks that every block the slave handed over was freed.
}

// A list longer than the master takes (a host with hundreds of thousands of
// optimizer presets) leaves its command out with an alert that names the
// slave; the slave's other commands stay.
TEST_F(Protocol, AnOverLargeListIsRefusedWithItsCommandNamingTheSlave) {
    addParty("VELT_Presets", "Presets", [](int32_t code, void* data) -> int32_t {
        auto* info = static_cast<SlaveInfo*>(data);
        if (code != BPREGISTER || info->size != kSlaveInfoSize)
            return BPerrInfoSize;
        appendName(info->commands, "Optimize", kWideNameSlot);
        appendName(info->commands, "Blend", kWideNameSlot);
        appendName(info->commands, "Types", kWideNameSlot);
        // One slot more than the master takes, made at once.
        const size_t huge = (kMaxListNames + 1) * kWideNameSlot;
        // Zero-filled slots are enough, since the list is refused for its number of entries and
        // not for what they say. The limit is 65536 names and this block has 65537.
        info->parameters[0].handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, huge);
        info->parameters[0].used = int32_t(huge);
        appendName(info->parameters[1], "DeviceRGB", kWideNameSlot);
        const size_t codes = (kMaxListNames + 1) * kFileTypeSlot;
        info->fileTypes[2].handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, codes);
        info->fileTypes[2].used = int32_t(codes);
        return BPnoErr;
    });
    winsi::ui::expectMessageBox(IDOK, "\"Presets\" (VELT_Presets) offers its command \"Optimize\" with 65537 parameters");
    winsi::ui::expectMessageBox(IDOK, "\"Presets\" (VELT_Presets) offers its command \"Types\" with 65537 file types");
    CBPPluginMap map;
    // Lists keep their original position: with Optimize gone, Blend must still be paired with
    // parameters[1] and not move down to the refused list.
    EXPECT_EQ(map.GetCommands("Presets"), std::vector<std::string>{"Blend"});
    EXPECT_EQ(map.GetParameters("Presets", "Blend"), std::vector<std::string>{"DeviceRGB"});
    EXPECT_TRUE(internalErrors().empty()) << "a refusal, not an internal error";
    // No prepared answer is left, so both alerts really appeared.
    EXPECT_EQ(winsi::ui::pendingSteps(), 0u);
    // TearDown checks that the refused blocks were freed too.
}

TEST_F(Protocol, JobsAreOfferedNewestFormFirstAndRunThroughQuillonToTheMaster) {
    addQuillon();
    ZNTWatchFolder folder{ZNTFileTypeList()};
    gCurrentWatchFolder = &folder;
    BPEngineValues& v = BPGetEngineValues();
    CBPPluginMap map;
    // The size is left at 0 here because BPExecuteJob sets it anew for each form it offers.
    SlaveJob job{};
    copyToSlot(job.command, kTextSlot, "Optimize");
    copyToSlot(job.filePath, kTextSlot, "C:\\In\\a.pdf");
    ASSERT_EQ(BPExecuteJob(map.FindSlave("Quillon"), job), BPnoErr);
    EXPECT_EQ(QlnPlugin::getQueuedJob().size, kSlaveJobMediumSize) << "3080 refused, 1544 taken";
    // Acceptance only queues the job. The wait has to begin before the ticks run, because the
    // master stores a result only in this state.
    v.engineState = kEngineWaitingForSlave;
    g_quillonDetail = GlobalAlloc(GMEM_FIXED, 8);
    std::memcpy(GlobalLock(g_quillonDetail), "details", 8);
    GlobalUnlock(g_quillonDetail);
    // The first round of ticks runs the command, which reports its file on the way. The second is
    // there for the result to reach the master.
    h->advanceTicks(30);
    EXPECT_EQ(g_quillonRuns, 1);
    EXPECT_EQ(paths(folder.mResultFiles), std::vector<std::string>{"C:\\Out\\result.pdf"});
    h->advanceTicks(30);
    EXPECT_EQ(v.engineState, kEngineCommandDone);
    EXPECT_STREQ(v.lastResult.message, "ran Optimize");
    // This is the master's copy of the text; the block behind g_quillonDetail is still the test's
    // and is freed in TearDown.
    ASSERT_TRUE(v.lastResult.detail);
    EXPECT_STREQ(v.lastResult.detail, "details");
    EXPECT_TRUE(keepsOriginal(folder)) << "Quillon's result flags are 0";
}

TEST_F(Protocol, AJobNoFormOfWhichIsTakenFailsWithTheLastAnswerAndItsOwnText) {
    // The language library for text 21008.
    const std::string lib = std::string(FERROW_PLUGIN_DIR) + "/Ferrow/Ferrow_en.dll";
    const auto target = winsi::toLinuxPath(L"C:\\Lang\\Ferrow_en.dll");
    ASSERT_TRUE(target);
    std::filesystem::create_directories(std::filesystem::path(*target).parent_path());
    std::filesystem::copy_file(lib, *target, std::filesystem::copy_options::overwrite_existing);
    HMODULE language = LoadLibraryA("C:\\Lang\\Ferrow_en.dll");
    ASSERT_TRUE(language);
    ZNTPrefs prefs;
    // Kept so the preferences can be put back before the library is freed; otherwise they would go
    // on pointing at an unloaded module.
    const HMODULE before = prefs.mLanguageHandle;
    prefs.mLanguageHandle = language;
    prefs.SetCurrent();
    char expected[256] = {};
    // The expected text is read from the library itself, so a change of wording does not break the
    // test.
    ASSERT_GT(LoadStringA(language, kTextJobNotAccepted, expected, sizeof expected), 0);

    // Accepts only the shortest form, so all three have to be offered before the job is taken.
    CParty& shortOnly = addParty("VELT_Short", "Short", [](int32_t code, void* data) -> int32_t {
        return code == BPEXECUTE && static_cast<SlaveJob*>(data)->size == kSlaveJobShortSize ? BPnoErr
                                                                                          : BPerrJobSize;
    });
    CParty& busy = addParty("VELT_Busy", "Busy", [](int32_t, void*) -> int32_t { return BPerrBusy; });
    addQuillon();
    BPEngineValues& v = BPGetEngineValues();
    SlaveJob job{};
    copyToSlot(job.command, kTextSlot, "Optimize");
    EXPECT_EQ(BPExecuteJob(&shortOnly.identity, job), BPnoErr);
    EXPECT_EQ(shortOnly.jobSizes, (std::vector<int32_t>{kSlaveJobSize, kSlaveJobMediumSize, kSlaveJobShortSize}));
    EXPECT_EQ(v.lastResult.message[0], 0) << "an accepted job records nothing";

    // Quillon holding a job answers 12, 4, 12: the last answer counts.
    const SlaveIdentity quillon = QlnPlugin::getSlaveIdentity();
    // No ticks run after this, so Quillon keeps holding the job. In the case below it answers
    // size, busy, size: only the middle form is its own, and the busy answer is overwritten by the
    // last refusal.
    ASSERT_EQ(BPExecuteJob(&quillon, job), BPnoErr);
    const SlaveIdentity gone = makeIdentity(BPKindSlave, "VELT_Gone", "Gone");
    struct Case {
        const char* what;
        const SlaveIdentity* slave;
        int32_t last;
    } cases[] = {
        {"busy at every form", &busy.identity, BPerrBusy},
        {"busy at its own form", &quillon, BPerrJobSize},
        {"unknown to the router", &gone, BPerrNotRegistered},
        {"no slave at all", nullptr, BPerrNoReceiver},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a text left by the one before cannot pass for this one's.
        std::memset(&v.lastResult.message, 0, kTextSlot);
        // The last answer has to appear in three places: as the return value, as the last protocol
        // status and as the status of the recorded result. A null slave goes the same way and ends
        // with the router's BPerrNoReceiver.
        EXPECT_EQ(BPExecuteJob(c.slave, job), c.last) << c.what;
        EXPECT_EQ(v.lastProtocolStatus, c.last) << c.what;
        EXPECT_EQ(v.lastResult.status, c.last) << c.what;
        EXPECT_STREQ(v.lastResult.message, expected) << c.what;
    }
    prefs.mLanguageHandle = before;
    prefs.SetCurrent();
    FreeLibrary(language);
}

} // namespace
