#pragma once
// The host stand-in, embeddable in-process: tests make a Host, load plug-ins
// or add test extensions, run the phases, drive the idle loop tick by tick,
// and inspect what happened. The program hoststand is a thin layer on top.
#include "service.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct Settings {
    ASInt16 versionMajor = 9;
    ASInt16 versionMinor = 0;
    std::string language = "ENU";          // up to four characters
    ASUns32 handshakeVersion = 0x20000;    // the version offered to handshakes
    std::map<std::string, std::optional<ASVersion>> hft; // per table; nullopt withholds it
    bool headless = true;
    bool dlclose = false;
    bool verbose = false;
    std::string logFile, journalFile, answersFile, uiLogFile;
    std::string systemDrive;               // Linux folder of C: (empty: the stand-in's default)
    std::map<std::string, std::string> values; // every other key (host.*, ui.*), for services

    // Sets a key as the settings file and the options spell it
    // ("host.version" = "8.1", "host.hft.AcroView" = "0x60000" or "none", ...).
    // False for a value that does not parse.
    bool set(const std::string& key, const std::string& value);
    std::string value(const std::string& key, const std::string& fallback = {}) const;
    // A numeric setting (checked when it is set: see kNumericSettings), or the fallback.
    double number(const std::string& key, double fallback) const;
    // Reads an ini file (key = value lines, [section] prefixes keys with
    // "section."); false with a message when it cannot be read or parsed.
    bool readFile(const std::string& linuxPath, std::string& error);
};

enum class PluginState { Loaded, Handshaken, Exported, Imported, Initialised, Refused, Unloaded };
const char* stateName(PluginState s);

struct PluginInfo {
    ExtensionID id = 0;
    std::string path;          // as given (Linux form)
    std::string name;          // extension name once handshaken
    PluginState state = PluginState::Loaded;
    PluginState refusedAt = PluginState::Loaded; // the step that refused it
    std::string refusal;       // why, when refused
    bool test = false;         // a test extension
};

// A menu or a menu item of the menubar as a person sees it: a menu's items,
// an item's submenu, in their order.
struct MenuEntry {
    std::string name;  // the language-independent name ("Quit")
    std::string title; // as shown, "&" marking the mnemonic
    bool enabled = true;
    bool markable = false; // it has a marked procedure
    bool marked = false;
    bool submenu = false; // an item that opens a menu (maybe an empty one)
    ExtensionID owner = 0; // the plug-in that made the item; 0: the host (and every menu)
    std::vector<MenuEntry> items;
};

struct NotifyReg {
    ASCallback cb;
    void* data;
    ExtensionID owner;
    bool active = true;
};

class Host {
public:
    explicit Host(Settings settings = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The one live host (raises 5 when there is none).
    static Host& current();
    static Host* currentOrNull();

    const Settings& settings() const;
    HWND mainWindow() const;
    HFT coreTable() const;
    HFT table(Table t) const; // the served table, or nullptr when withheld
    ASVersion servedVersion(Table t) const; // 0 when withheld

    // ---- plug-ins
    // The handshake phase for one module; false (and why, in plugins()) when refused.
    bool loadPlugin(const std::string& linuxPath);
    // Every *.api of a folder in case-folded name order (reversed on request);
    // answers how many were found.
    static std::vector<std::string> pluginFiles(const std::string& folder, bool reverse);
    // Export, import-replace-register and init across all plug-ins, then notification 0.
    void runPhases();
    bool phasesDone() const;
    // An extension for code linked into a test: it gets an id and the Core
    // table and uses the plug-in side headers and glue (PISetHostValues, PIImportTables).
    ExtensionID addTestExtension(const std::string& name);
    // Refuses an extension from now on (as a failed life-cycle step does).
    void refuse(ExtensionID ext, const std::string& why);
    std::vector<PluginInfo> plugins() const;
    const PluginInfo* plugin(ExtensionID ext) const;
    // The state of the extension of that name; Unloaded when none has it.
    PluginState pluginState(const std::string& name) const;

    // ---- idle loop (60 ticks a second)
    uint64_t ticks() const;
    // Deterministic: runs n rounds; stops early when a quit is requested.
    void advanceTicks(uint64_t n);
    // Real time for at most `seconds` (or until a quit when untilQuit).
    void runRealTime(double seconds, bool untilQuit);
    // Ticks until `quietTicks` pass with no activity, at most maxTicks; false at the budget.
    bool runUntilQuiet(uint64_t quietTicks, uint64_t maxTicks, bool realTime);
    bool runUntilQuit(uint64_t maxTicks, bool realTime);
    size_t idleProcCount() const;
    // How the real-time loops wait for the next tick: by default they sleep;
    // an on-screen presenter serves a person's input meanwhile. Empty: sleep.
    void setTickWait(std::function<void(unsigned ms)> wait);
    // Something happened that --until-quiet waits for (documents, menus, notifications, protocol calls).
    void noteActivity();

    // ---- notifications (client data is appended)
    template <class... A>
    void notify(ASInt32 nsel, A... args);
    size_t notificationCount(ASInt32 nsel) const;

    // ---- menus: runs an item by its language-independent name; false when there is none
    bool executeMenuItem(const std::string& name);
    // The menubar now, each item's enabled and marked state asked from its
    // procedures (a refused plug-in's items show disabled).
    std::vector<MenuEntry> menuBar();
    // Grows with each change of the menubar's shape (menus and items added,
    // titles changed), so that a view of it knows when to build it again.
    uint64_t menuChanges() const;

    // ---- quit
    void requestQuit();
    bool quitRequested() const;
    // Closes views (services), unloads plug-ins in reverse order; once.
    void shutdown();
    bool shutDown() const;

    // ---- modal phases (AVAppBeginModal / EndModal)
    HWND modalParent() const;

    // ---- fault injection
    void failServerNew(const std::string& name); // HFTServerNew answers 0 for that name
    void failAllocAfter(long long calls);         // ASmalloc answers NULL after n more calls (-1: never)

    // ---- inspection (modal interactions: winsi::ui::records())
    std::vector<std::string> logLines() const;
    std::vector<std::string> journalLines() const;
    int callbackDepth() const;
    // Why the answers file of the settings did not load (empty when it did or there is none).
    const std::string& answersError() const;
    // Owners of the links of a served entry's replacement chain, the host's (0) first.
    std::vector<ExtensionID> entryChain(Table t, ASUns32 sel) const;
    // The host serves the entry (a service installed it); false for one that raises 8.
    bool entryServed(Table t, ASUns32 sel) const;
    size_t notificationProcCount(ASInt32 nsel) const;
    int exceptionFrameDepth() const;
    template <class T>
    T* service() {
        for (auto& s : services_)
            if (auto* p = dynamic_cast<T*>(s.get()))
                return p;
        return nullptr;
    }

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::vector<std::shared_ptr<struct NotifyReg>> notificationTargets(ASInt32 nsel) const;

    // Makes this the one live host for its life (throws when another runs).
    struct CurrentHost {
        explicit CurrentHost(Host* h);
        ~CurrentHost();
        CurrentHost(const CurrentHost&) = delete;
        CurrentHost& operator=(const CurrentHost&) = delete;
    };

    std::unique_ptr<Impl> impl_;
    std::vector<std::unique_ptr<Service>> services_;
    CurrentHost current_; // last: made after the state, and no longer current once the state goes
};

template <class... A>
void Host::notify(ASInt32 nsel, A... args) {
    noteActivity();
    // Over a snapshot: procedures registered meanwhile wait for the next
    // notification, ones unregistered meanwhile are not called.
    for (auto& r : notificationTargets(nsel))
        if (r->active)
            callBackVoid(r->cb, "notification", args..., r->data);
}

} // namespace host
