/*
 * Runs engine tests against a router whose slaves are entries in one map shared by the fixture and
 * the HFT callbacks. addSlave fills an entry and registers a server for it; provideSlave then
 * hands out its HFT, and slaveEntry answers the router's enquiry from the same entry. A test
 * starts the host first, then the router, and only then adds slaves. TearDown takes all this apart
 * in an order that matters.
 */
#include "engine_fixture.h"
#include "host_imports.h"

#include "BPJobLog.h"
#include "BPRouter.h"
#include "ZNTLogFile.h"
#include "ZNTPrefs.h"

#include <winsi/standin.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

namespace ferrowtest {

namespace fs = std::filesystem;
using namespace BatchProtocol;

bool appendName(GlobalBlock& block, const std::string& name) {
    // Grows by exactly one slot: a block with two slots used is reallocated to three. A failed
    // GlobalReAlloc leaves the old memory valid, so the block keeps its handle and used size.
    HGLOBAL h = block.handle ? GlobalReAlloc(block.handle, SIZE_T(block.used) + kWideNameSlot, GMEM_MOVEABLE)
                             : GlobalAlloc(GMEM_MOVEABLE, kWideNameSlot);
    if (!h)
        return false;
    block.handle = h;
    char* base = static_cast<char*>(GlobalLock(h));
    std::memset(base + block.used, 0, kWideNameSlot);
    // A name as long as the slot or longer is cut and gets no terminating NUL, so readers must
    // stop at the slot's end.
    std::memcpy(base + block.used, name.data(), std::min(name.size(), kWideNameSlot));
    GlobalUnlock(h);
    block.used += int32_t(kWideNameSlot);
    return true;
}

std::vector<std::string> entries(const std::string& windowsFolder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(linuxPath(windowsFolder)))
        if (e.path().filename() != "$WatchFolderData$")
            out.push_back(e.path().filename().string());
    // Directory iteration has no defined order; sorting lets tests compare against a fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

void makeHotFolders(const std::string& root) {
    for (const char* sub : {"In", "Result", "Processed", "Error"})
        makeFolder(root + "\\" + sub);
}

void useFolders(ZNTWatchFolder& folder, const std::string& root, bool make) {
    if (make)
        makeHotFolders(root);
    folder.mInFolder = ZNTFileSpec(root + "\\In");
    folder.mResultFolder = ZNTFileSpec(root + "\\Result");
    folder.mProcessedFolder = ZNTFileSpec(root + "\\Processed");
    folder.mErrorFolder = ZNTFileSpec(root + "\\Error");
}

namespace {

DialogParent gDialogParent = DialogParent::None;
// Reads gHWND at each call, so a fixture may set it long after its constructor chose HostWindow.
HWND dialogParentWindow() {
    return gDialogParent == DialogParent::HostWindow ? gHWND : nullptr;
}

// The test slaves of the running test, by their HFT names.
struct TestSlave {
    SlaveIdentity identity{};
    SlaveCommands commands;
    int32_t handshake = 0;
    HFT hft = nullptr;
};
// A std::map keeps its nodes in place, so references to entries and pointers to keys stay valid as
// further slaves are added.
std::map<std::string, TestSlave>& testSlaves() {
    static std::map<std::string, TestSlave> s;
    return s;
}

int32_t slaveEntry(const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code, void* data) {
    if (!sender || !receiver)
        return BPerrIdentitySize;
    // The name is measured within its slot because a full slot need not end in NUL.
    auto it = testSlaves().find(std::string(receiver->hftName, slotLength(receiver->hftName, kTextSlot)));
    if (it == testSlaves().end())
        return BPerrNotAddressed;
    auto* info = static_cast<SlaveInfo*>(data);
    if (code != BPREGISTER || !info || info->size != kSlaveInfoSize)
        return BPerrInfoSize;
    // Ties each parameter list to its command by position: for Alpha, Run is command 0 with p1 and
    // p2 in parameters[0], and Stop is command 1 with q1 in parameters[1].
    size_t i = 0;
    for (const auto& [name, parameters] : it->second.commands) {
        appendName(info->commands, name);
        for (const std::string& p : parameters)
            appendName(info->parameters[i], p);
        ++i;
    }
    // Zero means the test set no handshake, and the caller's value stays as it was.
    if (it->second.handshake)
        info->handshake = it->second.handshake;
    return BPnoErr;
}

HFT provideSlave(HFTServer server, ASVersion version, void* clientData) {
    TestSlave& s = testSlaves().at(static_cast<const char*>(clientData));
    if (version != 1)
        return nullptr;
    // Created at the first request and kept, so later requests for this slave get the same table.
    if (!s.hft) {
        s.hft = HFTNew(server, 1);
        HFTReplaceEntry(s.hft, kEntrySelector, ASCallbackCreateProto(&slaveEntry), 0);
    }
    return s.hft;
}

} // namespace

EngineTest::EngineTest(DialogParent dialogParent) {
    gDialogParent = dialogParent;
}
EngineTest::~EngineTest() {
    gDialogParent = DialogParent::None;
}

// The logs close while the host still exists. The slave entries outlive the host because its HFT
// servers hold pointers to their keys. The language library goes last, after the earlier
// preferences are current again, so that the current ones no longer name a freed handle.
void EngineTest::TearDown() {
    ZNTWatchFolder::ReleaseSemaphores();
    gCurrentWatchFolder = nullptr;
    ZNTLogFile::GetLogFile().Close();
    BPErrorLog().Close();
    BPResetEngineValues();
    beforeHostEnds();
    h.reset();
    testSlaves().clear();
    if (mPrefsBefore)
        mPrefsBefore->SetCurrent();
    mPrefsBefore.reset();
    if (language)
        FreeLibrary(language);
    language = nullptr;
}

void EngineTest::useEnglishLibrary(const std::string& moduleFile, std::string libraryFolder) {
    // For C:\Ferrow\Ferrow.api the module folder is C:\Ferrow, and the default library folder
    // becomes C:\Ferrow\Ferrow.
    const std::string moduleFolder = moduleFile.substr(0, moduleFile.rfind('\\'));
    if (libraryFolder.empty())
        libraryFolder = moduleFolder + "\\Ferrow";
    makeFolder(moduleFolder);
    writeFile(moduleFile, "module");
    makeFolder(libraryFolder);
    const std::string library = libraryFolder + "\\Ferrow_en.dll";
    fs::copy_file(std::string(FERROW_PLUGIN_DIR) + "/Ferrow/Ferrow_en.dll", linuxPath(library),
                  fs::copy_options::overwrite_existing);
    language = LoadLibraryA(library.c_str());
    ASSERT_TRUE(language) << library;
    ZNTPrefs prefs;
    // Saved on the first call only; a second call in the same test would otherwise save the test's
    // own values as the ones to restore.
    if (!mPrefsBefore)
        mPrefsBefore = std::make_unique<ZNTPrefs>(prefs);
    prefs.mModuleFile = ZNTFileSpec(moduleFile);
    prefs.mLanguageHandle = language;
    prefs.mAppName = "Ferrow";
    prefs.SetCurrent();
}

void EngineTest::startHost(const host::Settings& settings, const PIImportRec* imports) {
    h = std::make_unique<host::Host>(settings);
    ASSERT_TRUE(testsupport::startTestExtension(*h, "Ferrow", imports, &ext));
}

void EngineTest::startRouter() {
    BPDetail::ResetRouterAndMaster();
    ASSERT_TRUE(CreateMasterHFT());
    ASSERT_TRUE(CreateRouterHFT());
    ASSERT_EQ(BPEXTCALL(GetRouterHFT(), &GetBatchProcessPro(), nullptr, BPCONNECT, nullptr), BPnoErr);
}

void EngineTest::addSlave(const std::string& hftName, const std::string& displayName,
                          SlaveCommands commands) {
    TestSlave& s = testSlaves()[hftName];
    s.identity = makeIdentity(BPKindSlave, hftName.c_str(), displayName.c_str());
    s.commands = std::move(commands);
    // Copied now, so a test must set slaveHandshake before it adds the slave.
    s.handshake = slaveHandshake;
    // The server gets this pointer as its client data and passes it back later, so it must point
    // at the map's own key and not at the argument, which may be a temporary.
    const std::string& key = testSlaves().find(hftName)->first;
    HFTServerNew(key.c_str(), ASCallbackCreateProto(&provideSlave), 0, const_cast<char*>(key.c_str()));
    EXPECT_EQ(BPEXTCALL(GetRouterHFT(), &s.identity, nullptr, BPCONNECT, nullptr), BPnoErr) << hftName;
}

// Three ticks at 60 a second are 50 ms, which keeps both clocks level. Counts round up to whole
// steps: run(4) advances 6 ticks and 100 ms.
void EngineTest::run(int ticks) {
    for (int i = 0; i < ticks; i += 3) {
        h->advanceTicks(3);
        winsi::advance(50);
    }
}

std::string EngineTest::dayLog() {
    // With an error code, a folder that does not exist yet gives an empty iteration instead of an
    // exception, and the result is an empty string.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(linuxPath(BPLogFolder.GetPath()), ec))
        if (e.path().filename().string().rfind("Ferrow Log ", 0) == 0)
            return readFile(BPLogFolder.GetPath() + "\\" + e.path().filename().string());
    return std::string();
}

std::string EngineTest::flushedDayLog() {
    ZNTLogFile::GetLogFile().Flush();
    return dayLog();
}

} // namespace ferrowtest

HWND GetDialogParentWindow() {
    return ferrowtest::dialogParentWindow();
}
HWND GetModalParentWindow() {
    return ferrowtest::dialogParentWindow();
}
