#pragma once
// The host's internal state; only the host's own sources include this.
#include "host.h"
#include "owners.h"
#include "winport.h"

#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>

namespace host {

struct Link {
    void* fn;
    ExtensionID owner;
    ASCallback cb;
    bool replaceable;
};

struct TableRec {
    std::string name;
    ASAtom atom = 0;
    bool hostTable = false;
    Table id = Table::Count;
    ASVersion version = 0;      // served version (host), or the version last provided (plug-in)
    bool withheld = false;
    bool destroyed = false;
    std::vector<void*> emptyStubs; // what each slot held before an implementation was installed
    HFTServer server = 0;
    ASUns32 size = 0;           // slots 0 .. size-1
    std::unique_ptr<void*[]> slots;
    std::vector<std::vector<Link>> chains;
};

struct ServerRec {
    ASAtom name = 0;
    ASCallback provide = 0, destroy = 0;
    void* data = nullptr;
    ExtensionID owner = 0;
    bool alive = true;
};

struct CallbackRec {
    void* proc;
    ExtensionID owner;
    bool alive;
};

struct ExtRec {
    PluginInfo info;
    ModuleHandle module;
    PIHandshakeRec rec{};
};

struct IdleReg {
    ASCallback cb;
    void* data;
    ASUns32 period;
    uint64_t last;
    bool active = true;
};

// The main window, destroyed with the host's state.
struct MainWindow {
    HWND hwnd{};
    MainWindow() = default;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    ~MainWindow() { reset(); }
    void reset() {
        if (ASUns32(hwnd))
            destroyMainWindow(hwnd);
        hwnd = HWND{};
    }
};

void setJournal(bool on);
void setAllocFailureAfter(long long calls);
// The process-wide switches a host sets, put back when it goes.
struct HostSwitches {
    HostSwitches() = default;
    HostSwitches(const HostSwitches&) = delete;
    HostSwitches& operator=(const HostSwitches&) = delete;
    ~HostSwitches() {
        setJournal(false);
        setAllocFailureAfter(-1);
    }
};

// Raises a callback depth for its life: idle procedures wait and a quit is
// deferred however the callback ends.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

struct Host::Impl {
    HostSwitches switches; // first in, last out
    Host* self = nullptr;
    Settings settings;
    MainWindow mainWindow;
    bool building = false;

    std::vector<std::unique_ptr<TableRec>> tables;
    std::unordered_map<HFT, TableRec*> byHft;
    TableRec* hostTables[size_t(Table::Count)] = {};
    HandleTable<ServerRec> servers{kTagServers};
    std::set<std::string> failServerNames; // fault injection

    std::vector<CallbackRec> callbacks; // id = index + 1, never reused
    std::vector<ExtRec> exts;           // id = index + 1
    std::string answersError;           // why the answers file did not load
    bool loading = false;               // a module's PlugInMain, set-up or handshake runs
    std::vector<std::string> missedImports; // what its imports did not find, to say why it was refused
    int depth = 0;                      // callbacks running
    int frameDepth = 0;                 // exception frames (bookkeeping)

    std::vector<std::shared_ptr<IdleReg>> idle;
    std::map<ASInt32, std::vector<std::shared_ptr<NotifyReg>>> notifications;
    std::map<ASInt32, size_t> notificationCounts;

    uint64_t ticks = 0;
    uint64_t lastActivity = 0;
    std::function<void(unsigned ms)> tickWait; // empty: Sleep
    bool quit = false;
    bool phasesDone = false;
    bool shutDown = false;
    std::vector<HWND> modal;

    // The newest lines for inspection; a host that runs for days logs
    // without end, so the oldest go (the log file keeps them all).
    static constexpr size_t kLogLinesKept = 10000;
    std::deque<std::string> logLines;
    std::vector<std::string> journalLines;
    FilePtr logFile;
    FilePtr journalFile;

    // State of one area of the host (files, texts, ...), made on first use
    // and dropped with the host.
    std::map<std::string, std::shared_ptr<void>> parts;
    template <class T>
    T& part(const char* key) {
        auto& p = parts[key];
        if (!p)
            p = std::make_shared<T>();
        return *static_cast<T*>(p.get());
    }

    void buildTables();
    TableRec* find(HFT t);
    TableRec& known(HFT t); // raises 2
    TableRec* hostTableByAtom(ASAtom a);
    HFT import(ASAtom name, ASVersion version);
    ExtRec* ext(ExtensionID id);
    bool extensionLive(ExtensionID id) const; // may still be called
    void runIdleRound();
    void refuse(ExtensionID id, const std::string& why);
    bool lifeCycle(ExtensionID id, ASCallback cb, const char* step);
};

Host::Impl& impl(); // of the current host; raises 5 without one
void installCoreEntries();
void installFileEntries();
void installTextEntries();
void installMenuEntries();
void buildDefaultMenus();
void logUnbalancedMenus();
std::wstring widenAcp(const std::string& s);
std::string narrowAcp(const std::wstring& w);
std::wstring utf16ToWide(const std::u16string& u);
std::u16string wideToUtf16(const std::wstring& w);
std::string hex(ASUns32 v);

} // namespace host
