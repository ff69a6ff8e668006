#include "engine_dialogs_fixture.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "BPGlobals.h"
#include "BPRouter.h"
#include "ZNTPrefs.h"
#include "host_imports.h"

extern HWND gHWND;
HWND GetDialogParentWindow() { return gHWND; }
HWND GetModalParentWindow() { return gHWND; }

namespace ed {

namespace fs = std::filesystem;
using namespace BatchProtocol;

std::vector<winsi::ui::Record> dialogRecords(const std::string& name) {
    std::vector<winsi::ui::Record> out;
    for (auto& r : winsi::ui::records())
        if (r.kind == "dialog" && r.name == name)
            out.push_back(r);
    return out;
}

winsi::ui::Record dialogRecord(const std::string& name, size_t index) {
    auto all = dialogRecords(name);
    if (all.size() <= index) {
        ADD_FAILURE() << all.size() << " runs of dialog " << name << ", wanted run " << index;
        return {};
    }
    return all[index];
}

winsi::ui::ItemState item(const std::vector<winsi::ui::ItemState>& items, int id) {
    for (auto& i : items)
        if (i.id == id)
            return i;
    ADD_FAILURE() << "no item " << id;
    return {};
}

std::vector<std::string> texts(const std::string& kind) {
    std::vector<std::string> out;
    for (auto& r : winsi::ui::records())
        if (r.kind == kind)
            out.push_back(r.text);
    return out;
}

std::string linuxOf(const std::string& windowsPath) {
    auto p = winsi::toLinuxPath(std::wstring(windowsPath.begin(), windowsPath.end()));
    return p ? *p : std::string();
}

void makeFolder(const std::string& windowsPath) { fs::create_directories(linuxOf(windowsPath)); }

BPCommand command(const std::string& slave, const std::string& name, const std::string& parameter, int32_t kind) {
    BPCommand c;
    c.mSlaveName = slave;
    c.mCommandName = name;
    c.mParameter = parameter;
    c.mKind = kind;
    return c;
}

BPCommand marker(int32_t kind) {
    BPCommand c;
    c.mKind = kind;
    return c;
}

std::vector<int32_t> kinds(const std::vector<BPCommand>& commands) {
    std::vector<int32_t> out;
    for (const BPCommand& c : commands)
        out.push_back(c.mKind);
    return out;
}

namespace {

// ---- the test slaves: one HFT each, answering the command enquiry
struct Slave {
    SlaveIdentity identity{};
    std::vector<std::pair<std::string, std::vector<std::string>>> commands;
    HFT hft = nullptr;
};
std::map<std::string, Slave>& slaves() {
    static std::map<std::string, Slave> s;
    return s;
}

void appendName(GlobalBlock& block, const std::string& name) {
    std::string slot(kWideNameSlot, '\0');
    std::memcpy(slot.data(), name.data(), std::min(name.size(), kWideNameSlot));
    HGLOBAL h = block.handle ? GlobalReAlloc(block.handle, SIZE_T(block.used) + kWideNameSlot, GMEM_MOVEABLE)
                             : GlobalAlloc(GMEM_MOVEABLE, kWideNameSlot);
    ASSERT_TRUE(h);
    block.handle = h;
    char* base = static_cast<char*>(GlobalLock(h));
    std::memcpy(base + block.used, slot.data(), kWideNameSlot);
    GlobalUnlock(h);
    block.used += int32_t(kWideNameSlot);
}

int32_t slaveEntry(const SlaveIdentity* sender, const SlaveIdentity* receiver, int32_t code, void* data) {
    if (!sender || !receiver)
        return BPerrIdentitySize;
    auto it = slaves().find(std::string(receiver->hftName, slotLength(receiver->hftName, kTextSlot)));
    if (it == slaves().end())
        return BPerrNotAddressed;
    auto* info = static_cast<SlaveInfo*>(data);
    if (code != BPREGISTER || !info || info->size != kSlaveInfoSize)
        return BPerrInfoSize;
    size_t i = 0;
    for (const auto& [name, parameters] : it->second.commands) {
        appendName(info->commands, name);
        for (const std::string& p : parameters)
            appendName(info->parameters[i], p);
        ++i;
    }
    return BPnoErr;
}

HFT provideSlave(HFTServer server, ASVersion version, void* clientData) {
    Slave& s = slaves().at(static_cast<const char*>(clientData));
    if (version != 1)
        return nullptr;
    if (!s.hft) {
        s.hft = HFTNew(server, 1);
        HFTReplaceEntry(s.hft, kEntrySelector, ASCallbackCreateProto(&slaveEntry), 0);
    }
    return s.hft;
}

void connectSlave(const std::string& hftName, const std::string& displayName,
                  std::vector<std::pair<std::string, std::vector<std::string>>> commands) {
    Slave& s = slaves()[hftName];
    s.identity = makeIdentity(BPKindSlave, hftName.c_str(), displayName.c_str());
    s.commands = std::move(commands);
    const std::string& key = slaves().find(hftName)->first;
    HFTServerNew(key.c_str(), ASCallbackCreateProto(&provideSlave), 0, const_cast<char*>(key.c_str()));
    EXPECT_EQ(BPEXTCALL(GetRouterHFT(), &s.identity, nullptr, BPCONNECT, nullptr), BPnoErr) << hftName;
}

} // namespace

void Test::SetUp() {
    slaves().clear();
    h = std::make_unique<host::Host>(host::Settings{});
    PISetHostValues(h->addTestExtension("Ferrow"), h->coreTable(), HINSTANCE(0), h->mainWindow());
    ASSERT_TRUE(PIImportTables(testsupport::kImportsBasic));
    h->runPhases();
    BPDetail::ResetRouterAndMaster();
    ASSERT_TRUE(CreateMasterHFT());
    ASSERT_TRUE(CreateRouterHFT());
    ASSERT_EQ(BPEXTCALL(GetRouterHFT(), &GetBatchProcessPro(), nullptr, BPCONNECT, nullptr), BPnoErr);
    gHWND = h->mainWindow();

    const std::string lib = std::string(FERROW_PLUGIN_DIR) + "/Ferrow/Ferrow_en.dll";
    makeFolder("C:\\Lang");
    fs::copy_file(lib, linuxOf("C:\\Lang\\Ferrow_en.dll"), fs::copy_options::overwrite_existing);
    mLanguage = LoadLibraryA("C:\\Lang\\Ferrow_en.dll");
    ASSERT_TRUE(mLanguage);
    ZNTPrefs prefs;
    mLanguageBefore = prefs.mLanguageHandle;
    prefs.mLanguageHandle = mLanguage;
    prefs.mAppName = "Ferrow";
    prefs.mModuleFile = ZNTFileSpec("C:\\Ferrow\\Ferrow.api");
    prefs.SetCurrent();

    makeFolder("C:\\Ferrow\\Preferences");
    BPJobFolder = ZNTFileSpec("C:\\Ferrow\\Preferences");
    BPJobMap().clear();
    BPDeletedJobNames().clear();
    BPCurrentJobName().clear();
    BPOriginalJobName().clear();
}

void Test::TearDown() {
    EXPECT_EQ(winsi::ui::pendingSteps(), 0u) << "scripted interactions left unused";
    BPJobMap().clear();
    BPDeletedJobNames().clear();
    ZNTPrefs prefs;
    prefs.mLanguageHandle = mLanguageBefore;
    prefs.SetCurrent();
    if (mLanguage)
        FreeLibrary(mLanguage);
    BPResetEngineValues();
    gHWND = nullptr;
    h.reset();
}

void Test::addSlave(const std::string& hftName, const std::string& displayName,
                    std::vector<std::pair<std::string, std::vector<std::string>>> commands) {
    connectSlave(hftName, displayName, std::move(commands));
}

void Test::addSlaves() {
    connectSlave("VELT_Alpha", "Alpha", {{"Run", {"p1", "p2"}}, {"Stop", {"q1"}}});
    connectSlave("VELT_Beta", "Beta", {{"Go", {"fast", "slow"}}});
}

BPJob Test::jobWithFolders() {
    BPJob job;
    for (const char* f : {"C:\\Hot\\In", "C:\\Hot\\Result", "C:\\Hot\\Error", "C:\\Hot\\Processed"})
        makeFolder(f);
    job.mWatchFolder.mInFolder = ZNTFileSpec("C:\\Hot\\In");
    job.mWatchFolder.mResultFolder = ZNTFileSpec("C:\\Hot\\Result");
    job.mWatchFolder.mErrorFolder = ZNTFileSpec("C:\\Hot\\Error");
    job.mWatchFolder.mProcessedFolder = ZNTFileSpec("C:\\Hot\\Processed");
    return job;
}

} // namespace ed
