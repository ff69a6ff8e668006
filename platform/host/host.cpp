// The host: life cycle of the plug-ins, callbacks, the idle loop, quit.
#include "hostimpl.h"

#include <cxxabi.h>
#include <winsi/standin.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <typeinfo>

namespace host {

// Writes one line per recorded window call. A path that cannot be opened leaves the stream failed,
// so the loop writes nothing and the answer is false.
bool writeUiLog(const std::string& path) {
    std::ofstream out(path);
    for (auto& r : winsi::ui::records())
        out << r.kind << " owner=" << r.owner << " [" << r.caption << "] \"" << winsi::ui::oneLine(r.text)
            << "\" -> " << r.answer << " (" << r.how << ")\n";
    return bool(out);
}

namespace {
// Set and cleared by CurrentHost alone; impl() and currentOrNull() find the running host through
// it.
Host* theHost = nullptr;
// Written from a signal handler, hence the type. runIdleRound turns it into the ordinary quit
// flag.
volatile sig_atomic_t signalledQuit = 0;

// The demangler returns a malloc'ed buffer, so it is copied and then freed; a name it cannot read
// is returned as it came.
std::string demangle(const char* name) {
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string s = (status == 0 && d) ? d : name;
    std::free(d);
    return s;
}

// The cast matters: tolower is undefined for a negative char, which bytes above 0x7F are where
// char is signed.
std::string folded(const std::string& s) {
    std::string f = s;
    for (char& c : f)
        c = char(std::tolower((unsigned char)c));
    return f;
}
} // namespace

// Raises a host error instead of returning null, so callers need no check; code that may run
// without a host uses currentOrNull().
Host::Impl& impl() {
    if (!theHost)
        raise(hostErrInternal, "no host is running");
    return theHost->impl();
}

const char* stateName(PluginState s) {
    switch (s) {
    case PluginState::Loaded: return "loaded";
    case PluginState::Handshaken: return "handshaken";
    case PluginState::Exported: return "exported";
    case PluginState::Imported: return "imported";
    case PluginState::Initialised: return "initialised";
    case PluginState::Refused: return "refused";
    case PluginState::Unloaded: return "unloaded";
    }
    return "?";
}

// ---- construction

namespace {
// Before anything of a second host is made, so that nothing of the running one is touched.
void requireNoHost() {
    if (theHost)
        throw std::logic_error("only one host may run at a time");
}
} // namespace

// As a member of Host it also covers a constructor that fails half-way: the member's destructor
// clears theHost, and another host can then be made.
Host::CurrentHost::CurrentHost(Host* h) {
    requireNoHost();
    theHost = h;
}
Host::CurrentHost::~CurrentHost() { theHost = nullptr; }

// The comma expression runs the check before Impl is allocated. current_ is set before the body
// starts, so the install calls below can already reach this host through impl().
Host::Host(Settings settings) : impl_((requireNoHost(), std::make_unique<Impl>())), current_(this) {
    impl_->self = this;
    impl_->settings = std::move(settings);
    auto& s = impl_->settings;
    if (!s.logFile.empty())
        impl_->logFile.reset(std::fopen(s.logFile.c_str(), "a"));
    if (!s.journalFile.empty())
        impl_->journalFile.reset(std::fopen(s.journalFile.c_str(), "w"));
    // The journal is on when its file could be opened or when it is kept in memory. The word
    // "memory" is looked up with value() because Settings::set stores it there and not in
    // journalFile.
    setJournal(impl_->journalFile || s.value("host.journal") == "memory");
    if (!s.answersFile.empty()) {
        std::string err;
        // A bad answers file does not stop the construction; the reason is kept for
        // answersError(), with a stock text when the loader gave none, so that an error is never
        // empty.
        if (!winsi::ui::loadScript(s.answersFile, &err)) {
            impl_->answersError = err.empty() ? "cannot be read" : err;
            log("answers file " + s.answersFile + ": " + err);
        }
    }
    impl_->mainWindow.hwnd = createMainWindow(s.headless);
    // What a failure from here on leaves is dropped with impl_ and current_.
    impl_->building = true;
    impl_->buildTables();
    installCoreEntries();
    installFileEntries();
    installTextEntries();
    installMenuEntries();
    buildDefaultMenus();
    // Services are installed after the tables and the core entries exist, in registration order;
    // shutdown() addresses them in reverse.
    for (auto& info : registeredServices()) {
        services_.push_back(info.make());
        services_.back()->install(*this);
    }
    impl_->building = false;
}

Host::~Host() {
    // An exception leaving a destructor would end the process, so it stops here and the rest of
    // the clean-up still runs.
    try {
        shutdown();
    } catch (...) {
        std::fprintf(stderr, "host: shutdown failed\n");
    }
    // Services are destroyed while the plug-in modules are still mapped and the main window still
    // exists.
    services_.clear();
    // Code is unmapped only on request, and never under a running callback.
    if (impl_->settings.dlclose && impl_->depth == 0) {
        // Last loaded, first unmapped, the same direction in which shutdown() calls the unload
        // callbacks.
        for (auto it = impl_->exts.rbegin(); it != impl_->exts.rend(); ++it)
            unloadModule(it->module);
    } else if (impl_->settings.dlclose) {
        std::fprintf(stderr, "host: modules kept loaded: the host ended inside a callback\n");
    }
    impl_->mainWindow.reset();
    // Written after shut-down, so that windows shown by unload callbacks are in the log too.
    if (!impl_->settings.uiLogFile.empty())
        writeUiLog(impl_->settings.uiLogFile);
    // The log and journal files and the process switches go with impl_, the current host with current_.
}

Host& Host::current() { return *host::impl().self; }
Host* Host::currentOrNull() { return theHost; }
const Settings& Host::settings() const { return impl_->settings; }
HWND Host::mainWindow() const { return impl_->mainWindow.hwnd; }
HFT Host::coreTable() const { return impl_->hostTables[size_t(Table::Core)]->slots.get(); }
// Table::Count and anything above it give null instead of an index past the end of hostTables.
HFT Host::table(Table t) const {
    TableRec* r = t < Table::Count ? impl_->hostTables[size_t(t)] : nullptr;
    return r ? r->slots.get() : nullptr;
}
// A withheld table answers 0 here, although table() still returns its slots.
ASVersion Host::servedVersion(Table t) const {
    TableRec* r = t < Table::Count ? impl_->hostTables[size_t(t)] : nullptr;
    return (r && !r->withheld) ? r->version : 0;
}
std::vector<std::string> Host::logLines() const { return {impl_->logLines.begin(), impl_->logLines.end()}; }
std::vector<std::string> Host::journalLines() const { return impl_->journalLines; }
int Host::callbackDepth() const { return impl_->depth; }
const std::string& Host::answersError() const { return impl_->answersError; }
int Host::exceptionFrameDepth() const { return impl_->frameDepth; }

// Lists the owners from the front of the chain, the link that entryServed looks at. A selector
// outside the table gives an empty list.
std::vector<ExtensionID> Host::entryChain(Table t, ASUns32 sel) const {
    std::vector<ExtensionID> owners;
    TableRec* r = t < Table::Count ? impl_->hostTables[size_t(t)] : nullptr;
    if (r && sel < r->size)
        for (auto& l : r->chains[sel])
            owners.push_back(l.owner);
    return owners;
}

// An entry counts as served when the front of its chain is something other than the selector's
// empty stub. Selector 0 never counts.
bool Host::entryServed(Table t, ASUns32 sel) const {
    TableRec* r = t < Table::Count ? impl_->hostTables[size_t(t)] : nullptr;
    return r && sel != 0 && sel < r->size && r->chains[sel].front().fn != r->emptyStubs[sel];
}

// Uses find, because operator[] would add an empty list for each number merely asked about.
size_t Host::notificationProcCount(ASInt32 nsel) const {
    auto it = impl_->notifications.find(nsel);
    return it == impl_->notifications.end() ? 0 : it->second.size();
}
// The last window on the modal stack is the innermost one, so a new dialog is parented to it and
// not to the main window behind.
HWND Host::modalParent() const { return impl_->modal.empty() ? impl_->mainWindow.hwnd : impl_->modal.back(); }

// ---- extensions and callbacks

ExtRec* Host::Impl::ext(ExtensionID id) { return (id == 0 || id > exts.size()) ? nullptr : &exts[id - 1]; }

// Id 0 stands for the host itself and is live throughout. Other ids are one-based: id 1 is
// exts[0], and an id above exts.size() was never given out.
bool Host::Impl::extensionLive(ExtensionID id) const {
    if (id == 0)
        return true;
    if (id > exts.size())
        return false;
    PluginState s = exts[id - 1].info.state;
    return s != PluginState::Refused && s != PluginState::Unloaded;
}

namespace detail {

// The gate before a callback is called. Unknown and destroyed callbacks are logged and skipped;
// one whose owner was refused or unloaded is skipped without a log line. *proc is written only
// when the answer is true.
bool callableNow(ASCallback cb, const char* use, void** proc) {
    auto& im = impl();
    if (cb == 0 || cb > im.callbacks.size()) {
        log(std::string("call through an unknown callback ") + std::to_string(cb) + " (" + use + ") skipped");
        return false;
    }
    CallbackRec& r = im.callbacks[cb - 1];
    if (!r.alive) {
        log(std::string("call through a destroyed callback ") + std::to_string(cb) + " (" + use + ") skipped");
        return false;
    }
    if (!im.extensionLive(r.owner))
        return false;
    *proc = r.proc;
    // Reached only when the call may go ahead, so skipped calls leave no journal line. Asking
    // journalOn() first spares building the text.
    if (journalOn())
        journal(std::string("callback ") + std::to_string(cb) + " (" + use + ")");
    return true;
}

// Keeps a reference to the counter, so the destructor lowers the same one without asking impl()
// again, which can raise. It also runs while an exception unwinds, which keeps the depth balanced.
CallbackDepth::CallbackDepth() : depth_(impl().depth) { ++depth_; }
CallbackDepth::~CallbackDepth() { --depth_; }

namespace {
// What the exception being handled is, for the log; bad_alloc counts as
// running out of memory. Never throws: a what() that throws is named as such.
struct Escaped {
    std::string type, what; // what: the type and the exception's own text
    bool outOfMemory = false;
};
// Works by rethrowing the current exception, so it may be called only from inside a catch block;
// with no exception being handled, the rethrow would terminate the process.
Escaped classifyCurrent() noexcept {
    Escaped e;
    try {
        try {
            throw;
        } catch (const HostError& x) {
            // The type is left empty here; raiseEscaped uses it only for the out-of-memory case,
            // which is set in the next handler.
            e.what = "host error " + std::to_string(x.code);
        } catch (const std::exception& x) {
            // The cast also matches classes derived from bad_alloc, such as bad_array_new_length.
            e.outOfMemory = dynamic_cast<const std::bad_alloc*>(&x) != nullptr;
            e.type = demangle(typeid(x).name());
            // Stored before what() is called: if what() throws, the type name is already there for
            // the outer handler to add to.
            e.what = e.type;
            e.what += std::string(" (") + x.what() + ")";
        } catch (...) {
            // Covers thrown values outside std::exception, for instance a plain int. The type can
            // be null for an exception that did not come from C++.
            std::type_info* t = abi::__cxa_current_exception_type();
            e.type = e.what = t ? demangle(t->name()) : std::string("an unknown exception");
        }
    } catch (...) {
        // Appending can itself run out of memory, so it has its own guard; whatever text was
        // gathered by then is returned.
        try {
            e.what += e.what.empty() ? "an exception" : "";
            e.what += " whose description failed";
        } catch (...) {
        }
    }
    return e;
}
} // namespace

// Logs and swallows the exception being handled, so call it from a catch block. The owner is
// looked up from the callback and named by its path while it has no name yet; cb 0, as loadPlugin
// passes, is logged as "host".
void escaped(ASCallback cb, const char* use) noexcept {
    try {
        auto& im = impl();
        Escaped e = classifyCurrent();
        std::string who = "host";
        if (cb && cb <= im.callbacks.size()) {
            ExtensionID o = im.callbacks[cb - 1].owner;
            if (ExtRec* x = im.ext(o))
                who = x->info.name.empty() ? x->info.path : x->info.name;
        }
        log(e.what + " escaped from " + who + "/" + use);
    } catch (...) {
        std::fputs("host: an exception escaped from a callback and could not be logged\n", stderr);
    }
}

// The counterpart of escaped() for calls into the host: it never returns, but turns the current
// exception into a HostError. bad_alloc and its kin become hostErrNoMemory, everything else
// hostErrInternal. It too needs a catch block around it.
void raiseEscaped(const char* entry) {
    Escaped e = classifyCurrent();
    ASErrorCode code = e.outOfMemory ? hostErrNoMemory : hostErrInternal;
    log((e.outOfMemory ? e.type : e.what) + " escaped from host entry " + entry + "; raised as host error " +
        std::to_string(code));
    if (journalOn())
        journal(std::string(entry) + " raised " + std::to_string(code));
    throw HostError(code, e.what + " escaped from host entry " + entry);
}

} // namespace detail

// ---- loading and the phases

std::vector<std::string> Host::pluginFiles(const std::string& folder, bool reverse) {
    std::vector<std::string> names;
    // A folder that cannot be opened yields an empty list, not an error.
    if (DirPtr d{opendir(folder.c_str())}) {
        while (dirent* e = readdir(d.get())) {
            std::string n = e->d_name;
            // The length test comes first so that substr starts within the name; it also leaves
            // out a file called just ".api".
            if (n.size() > 4 && folded(n.substr(n.size() - 4)) == ".api")
                names.push_back(n);
        }
    }
    // readdir gives no fixed order, so names are sorted without regard to case: "a.api" comes
    // before "B.api". Names that differ only in case are then ordered by their bytes, which makes
    // the load order repeatable.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        std::string fa = folded(a), fb = folded(b);
        return fa != fb ? fa < fb : a < b;
    });
    if (reverse)
        std::reverse(names.begin(), names.end());
    for (auto& n : names)
        n = folder + "/" + n;
    return names;
}

// The first refusal wins: a later one changes neither the reason nor refusedAt, which keeps the
// state the plug-in had reached. From then on extensionLive is false, so callableNow skips its
// callbacks.
void Host::Impl::refuse(ExtensionID id, const std::string& why) {
    ExtRec* e = ext(id);
    if (!e || e->info.state == PluginState::Refused)
        return;
    e->info.refusedAt = e->info.state;
    e->info.state = PluginState::Refused;
    e->info.refusal = why;
    // Its servers go; its replacements stay in their chains and its code stays mapped.
    servers.forEach([&](ASUns32, ServerRec& s) {
        if (s.owner == id)
            s.alive = false;
    });
    log("plug-in " + (e->info.name.empty() ? e->info.path : e->info.name) + " refused: " + why);
}

void Host::refuse(ExtensionID ext, const std::string& why) { impl_->refuse(ext, why); }

// The record is added before the module is loaded, so a plug-in that fails keeps its id and is
// listed by plugins() with the reason. Success means state Handshaken; runPhases does the rest.
bool Host::loadPlugin(const std::string& path) {
    auto& im = *impl_;
    im.exts.push_back({});
    ExtensionID id = ExtensionID(im.exts.size());
    ExtRec& e0 = im.exts.back();
    e0.info.id = id;
    e0.info.path = path;
    auto refuse = [&](const std::string& why) {
        im.refuse(id, why);
        return false;
    };
    std::string err;
    ModuleHandle mod;
    if (!loadModule(path, mod, err))
        return refuse("the module does not load: " + err);
    im.exts[id - 1].module = mod;
    auto main = reinterpret_cast<PIMainProc>(moduleSymbol(mod, "PlugInMain"));
    if (!main)
        return refuse("the module exports no PlugInMain");

    // PlugInMain compares the size field with its own sizeof(PIHostData) and answers false when it
    // is smaller.
    PIHostData hd{sizeof(PIHostData), im.mainWindow.hwnd, mod.instance, im.settings.headless ? PIHostHeadless : 0u};
    ASUns32 answered = 0;
    PISetupProc setup = nullptr;
    PIHandshakeProc handshake = nullptr;
    PIHandshakeRec rec{};
    rec.size = sizeof rec;
    ASBool ok = false;
    // Moved on before each call, so that both the log line and the refusal name the stage that
    // failed.
    const char* step = "PlugInMain";
    im.missedImports.clear();
    im.loading = true;
    try {
        // While plug-in code runs the depth is above 0, so a shutdown() from inside it only
        // requests a quit and no idle round starts. The guard is released before the handler below
        // runs.
        DepthGuard depth(im.depth);
        ok = main(PIHandshakeVersion, &answered, &setup, &hd);
        // Each stage runs only if the one before gave what it needs. A stage that answers true but
        // leaves something out keeps ok true; the checks after the call then name what is lacking.
        if (ok && setup && answered == PIHandshakeVersion) {
            step = "set-up procedure";
            ok = setup(id, coreTable(), &handshake);
            if (ok && handshake) {
                step = "handshake";
                ok = handshake(im.settings.handshakeVersion, &rec);
            }
        }
    } catch (...) {
        detail::escaped(0, step);
        // Needed because ok can still be true from the stage before: when the set-up procedure
        // throws, its assignment never happens.
        ok = false;
    }
    im.loading = false;
    if (!ok) {
        std::string missed;
        for (auto& m : im.missedImports)
            missed += (missed.empty() ? "; imports that found no table: " : ", ") + m;
        return refuse(std::string(step) + " answered false" + missed);
    }
    if (!setup)
        return refuse("PlugInMain gave no set-up procedure");
    if (answered != PIHandshakeVersion)
        return refuse("PlugInMain answered handshake version " + hex(answered) + ", not 0x20000");
    if (!handshake)
        return refuse("the set-up procedure gave no handshake procedure");
    if (rec.extensionName == 0)
        return refuse("the handshake named no extension");
    std::string name = atomText(rec.extensionName);
    // All records are compared, whatever their state, so the name of a plug-in refused in a later
    // phase, or of a test extension, stays taken.
    for (auto& other : im.exts)
        if (other.info.id != id && other.info.name == name)
            return refuse("the extension name " + name + " is used already");
    // Each life-cycle callback must exist, be alive and belong to this extension. Otherwise the
    // phases could run another plug-in's procedure, or skip a call that this one relies on.
    ASCallback cbs[] = {rec.exportHFTs, rec.importReplaceAndRegister, rec.init, rec.unload};
    for (ASCallback cb : cbs)
        if (cb == 0 || cb > im.callbacks.size() || !im.callbacks[cb - 1].alive || im.callbacks[cb - 1].owner != id)
            return refuse("the handshake gave a life-cycle callback that is not its own");
    ExtRec& e = im.exts[id - 1];
    e.rec = rec;
    e.info.name = name;
    // Set last: runPhases picks up plug-ins by this state, and the checks above return before it
    // is reached.
    e.info.state = PluginState::Handshaken;
    log("plug-in " + name + " (" + path + ") handshaken as extension " + std::to_string(id));
    return true;
}

// False, from the callback or as the fallback for a call that failed, refuses the plug-in. The
// caller advances the state only on true, so Refused is not overwritten.
bool Host::Impl::lifeCycle(ExtensionID id, ASCallback cb, const char* step) {
    ASBool ok = callBack<ASBool>(cb, step, false);
    if (!ok)
        refuse(id, std::string("its ") + step + " callback answered false or failed");
    return ok;
}

// The outer loop goes over phases and the inner one over plug-ins, so with A and B the order is A
// export, B export, A import, B import, A init, B init. An import can thus find a table exported
// by a plug-in that was loaded later.
void Host::runPhases() {
    auto& im = *impl_;
    if (im.phasesDone)
        return;
    struct Phase {
        PluginState from, to;
        ASCallback PIHandshakeRec::*cb;
        const char* name;
    };
    const Phase phases[] = {
        {PluginState::Handshaken, PluginState::Exported, &PIHandshakeRec::exportHFTs, "export"},
        {PluginState::Exported, PluginState::Imported, &PIHandshakeRec::importReplaceAndRegister, "import-replace-register"},
        {PluginState::Imported, PluginState::Initialised, &PIHandshakeRec::init, "init"},
    };
    for (const Phase& p : phases) {
        for (size_t i = 0; i < im.exts.size(); ++i) {
            // by index: a callback may add test extensions
            if (im.exts[i].info.test || im.exts[i].info.state != p.from)
                continue;
            ASCallback cb = im.exts[i].rec.*p.cb;
            // A plug-in that fails is now Refused, which matches no later phase's from state, so
            // it is passed over without a further test.
            if (im.lifeCycle(im.exts[i].info.id, cb, p.name))
                im.exts[i].info.state = p.to;
        }
    }
    // Set before the notification goes out, so a procedure that calls runPhases from there returns
    // at once.
    im.phasesDone = true;
    notify(AVAppDidInitializeNSEL);
}

bool Host::phasesDone() const { return impl_->phasesDone; }

// Makes an extension without a module or life-cycle callbacks, initialised from the start. The
// test flag keeps runPhases and shutdown() from calling the callbacks it does not have.
ExtensionID Host::addTestExtension(const std::string& name) {
    auto& im = *impl_;
    im.exts.push_back({});
    ExtRec& e = im.exts.back();
    e.info.id = ExtensionID(im.exts.size());
    e.info.name = name;
    e.info.path = "(test extension)";
    e.info.state = PluginState::Initialised;
    e.info.test = true;
    return e.info.id;
}

std::vector<PluginInfo> Host::plugins() const {
    std::vector<PluginInfo> v;
    for (auto& e : impl_->exts)
        v.push_back(e.info);
    return v;
}

// Points into the host's own record, so later state changes show through it; an id never given out
// yields null.
const PluginInfo* Host::plugin(ExtensionID ext) const {
    ExtRec* e = impl_->ext(ext);
    return e ? &e->info : nullptr;
}

// The first record with that name decides. An unknown name answers Unloaded too, so the two cases
// cannot be told apart here.
PluginState Host::pluginState(const std::string& name) const {
    for (auto& e : impl_->exts)
        if (e.info.name == name)
            return e.info.state;
    return PluginState::Unloaded;
}

// ---- the idle loop

uint64_t Host::ticks() const { return impl_->ticks; }
size_t Host::idleProcCount() const { return impl_->idle.size(); }
void Host::noteActivity() { impl_->lastActivity = impl_->ticks; }

// Does nothing but set the flag, as little else is allowed in a signal handler; logging and
// quitting wait for the next idle round.
void requestQuitFromSignal() { signalledQuit = 1; }

namespace {
// The program runs an action that is no idle loop (a script, a plug-in's
// menu item): a quit request would not be acted on. Read from a signal handler.
volatile sig_atomic_t insideAction = 0;
} // namespace

void setInsideAction(bool on) { insideAction = on ? 1 : 0; }

// A quit signal ends the process when one came already or nothing would act on it.
bool signalEndsProcess() { return signalledQuit || insideAction; }

void Host::Impl::runIdleRound() {
    // Comes before the early return below, so that a signal is turned into a quit even during a
    // callback or before the phases are done.
    if (signalledQuit && !quit) {
        log("quit requested by a signal");
        quit = true;
    }
    // Only from the top-level loop, and only once the phases are done, so an
    // idle procedure is never re-entered.
    if (depth > 0 || !phasesDone || shutDown)
        return;
    pumpWindowMessages();
    auto round = idle; // registrations made during the round wait for the next one
    for (auto& r : round) {
        if (quit)
            break;
        // The copied list can hold registrations ended by an earlier procedure of the same round,
        // hence the active test. With last 120 and period 60 the procedure is next due at tick
        // 180.
        if (!r->active || ticks - r->last < r->period)
            continue;
        // Stamped before the call, so the period is counted from the start of one call to the
        // start of the next.
        r->last = ticks;
        callBackVoid(r->cb, "idle", r->data);
    }
}

// Moves host time without waiting, one idle round per tick. A quit ends it early, with fewer than
// n ticks counted.
void Host::advanceTicks(uint64_t n) {
    auto& im = *impl_;
    for (uint64_t i = 0; i < n && !im.quit; ++i) {
        ++im.ticks;
        im.runIdleRound();
    }
}

namespace {
// Real time is the Windows stand-in's tick count, so that a stand-in on its
// virtual clock runs the loop without waiting.
struct RealClock {
    ULONGLONG start = GetTickCount64();
    uint64_t startTick;
    // A reference, not a copy: the function must outlive the clock, and one set during the loop is
    // used from the next wait on.
    const std::function<void(unsigned)>& wait;
    RealClock(uint64_t tick, const std::function<void(unsigned)>& w) : startTick(tick), wait(w) {}
    ULONGLONG elapsedMs() const { return GetTickCount64() - start; }
    // A second has 60 ticks: 1000 ms after the start 60 are due, after 50 ms 3.
    uint64_t dueTick() const { return startTick + elapsedMs() * 60 / 1000; }
    void sleepPast(uint64_t tick) const {
        // rounded up, so that the tick is due when the sleep ends
        ULONGLONG next = ((tick - startTick + 1) * 1000 + 59) / 60, now = elapsedMs();
        // When the loop is already late the wait is 0; the plain unsigned difference would wrap to
        // a huge value.
        const DWORD ms = DWORD(next > now ? next - now : 0);
        if (wait)
            wait(ms);
        else
            Sleep(ms);
    }
};
} // namespace

void Host::setTickWait(std::function<void(unsigned ms)> wait) { impl_->tickWait = std::move(wait); }

// Runs idle rounds against the clock. With untilQuit and seconds 0 there is no time limit; without
// untilQuit, seconds 0 ends the run at the first limit check.
void Host::runRealTime(double seconds, bool untilQuit) {
    auto& im = *impl_;
    RealClock clock(im.ticks, im.tickWait);
    const ULONGLONG limitMs = ULONGLONG(seconds * 1000);
    while (!im.quit) {
        // After a slow round several ticks may be due; each is counted and gets its own round, so
        // periods are not skipped over.
        for (uint64_t due = clock.dueTick(); im.ticks < due && !im.quit;) {
            ++im.ticks;
            im.runIdleRound();
        }
        if ((!untilQuit || seconds > 0) && clock.elapsedMs() >= limitMs)
            break;
        clock.sleepPast(im.ticks);
    }
}

// Rounds until `done` or a quit (true), or until the budget is spent (false).
template <class Done>
bool runUntil(Host::Impl& im, Done done, uint64_t maxTicks, bool realTime) {
    uint64_t start = im.ticks;
    RealClock clock(im.ticks, im.tickWait);
    while (!im.quit) {
        // Asked before the budget, so a condition met on the very last tick still counts as
        // success, and a budget of 0 still gets one test.
        if (done())
            return true;
        if (im.ticks - start >= maxTicks)
            return false;
        // Without realTime the ticks follow one another as fast as the rounds run.
        if (realTime)
            clock.sleepPast(im.ticks);
        ++im.ticks;
        im.runIdleRound();
    }
    return true;
}

bool Host::runUntilQuiet(uint64_t quietTicks, uint64_t maxTicks, bool realTime) {
    auto& im = *impl_;
    // Restarts the quiet period at the call. With quietTicks 10 and a start at tick 100 it ends at
    // 110; activity at 105 moves that to 115.
    noteActivity();
    return runUntil(im, [&] { return im.ticks - im.lastActivity >= quietTicks; }, maxTicks, realTime);
}

bool Host::runUntilQuit(uint64_t maxTicks, bool realTime) {
    // The condition is never met, so true can only mean a quit and false a spent budget.
    return runUntil(*impl_, [] { return false; }, maxTicks, realTime);
}

// ---- notifications

std::vector<std::shared_ptr<NotifyReg>> Host::notificationTargets(ASInt32 nsel) const {
    // Counted before the look-up, so notifications that nobody registered for are counted too. The
    // list is returned as a copy, which stays intact when a called procedure registers or
    // unregisters.
    ++impl_->notificationCounts[nsel];
    auto it = impl_->notifications.find(nsel);
    if (it == impl_->notifications.end())
        return {};
    return it->second;
}

size_t Host::notificationCount(ASInt32 nsel) const {
    auto it = impl_->notificationCounts.find(nsel);
    return it == impl_->notificationCounts.end() ? 0 : it->second;
}

// ---- fault injection

void Host::failServerNew(const std::string& name) { impl_->failServerNames.insert(name); }
void Host::failAllocAfter(long long calls) { setAllocFailureAfter(calls); }

// ---- quit and shut-down

void Host::requestQuit() {
    if (!impl_->quit)
        log("quit requested");
    impl_->quit = true;
}
bool Host::quitRequested() const { return impl_->quit; }
bool Host::shutDown() const { return impl_->shutDown; }

// Services hear of it first, then plug-ins are unloaded in reverse order. Inside a callback it
// only requests a quit, so it has to be called again once the depth is back to 0; after a
// completed run further calls do nothing.
void Host::shutdown() {
    auto& im = *impl_;
    if (im.shutDown)
        return;
    if (im.depth > 0) {
        // Acted on when the outermost callback has returned.
        requestQuit();
        return;
    }
    for (auto it = services_.rbegin(); it != services_.rend(); ++it) {
        // Caught per service, so that one failing does not keep the others, or the plug-ins, from
        // being shut down.
        try {
            (*it)->beforeUnload(*this);
        } catch (...) {
            detail::escaped(0, "service shut-down");
        }
    }
    for (size_t i = im.exts.size(); i-- > 0;) {
        ExtRec& e = im.exts[i];
        // A plug-in refused on the way, or one that never reached init, gets no unload call.
        if (e.info.test || e.info.state != PluginState::Initialised)
            continue;
        ASCallback cb = e.rec.unload;
        // The answer is ignored: the plug-in counts as unloaded either way. The state may change
        // only afterwards, since callableNow would skip a callback whose owner is already
        // Unloaded.
        callBack<ASBool>(cb, "unload", false);
        e.info.state = PluginState::Unloaded;
        log("plug-in " + e.info.name + " unloaded");
    }
    logUnbalancedMenus();
    im.shutDown = true;
}

// ---- settings

namespace {
// "M" or "M.m", each part decimal digits up to 0x7FFF: nothing wraps.
bool parseVersion(const std::string& v, ASInt16& major, ASInt16& minor) {
    auto part = [](const std::string& t, ASInt16& out) {
        // The length limit keeps stoul from throwing on a long string of digits; the range test
        // then lets 32767 through and stops 32768.
        if (t.empty() || t.size() > 5 || t.find_first_not_of("0123456789") != std::string::npos)
            return false;
        unsigned long n = std::stoul(t);
        if (n > 0x7FFF)
            return false;
        out = ASInt16(n);
        return true;
    };
    // "11" has no dot and gives minor 0. "11." fails on its empty second part, and "1.2.3" fails
    // because "2.3" is not all digits.
    size_t dot = v.find('.');
    ASInt16 a = 0, b = 0;
    if (!part(v.substr(0, dot), a) || (dot != std::string::npos && !part(v.substr(dot + 1), b)))
        return false;
    // Written only when both parts are good, so a bad value leaves the earlier version in place.
    major = a;
    minor = b;
    return true;
}

bool parseNumber(const std::string& v, ASUns32& out) {
    // strtoull would skip blanks and accept a sign, turning "-1" into the largest number, so these
    // are refused first.
    if (v.empty() || v[0] == '-' || v[0] == '+' || std::isspace((unsigned char)v[0]))
        return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 takes the base from the prefix: "0x20000" is 131072, and "010" is read as octal 8.
    unsigned long long n = std::strtoull(v.c_str(), &end, 0);
    if (*end || errno == ERANGE || n > 0xFFFFFFFFull)
        return false;
    out = ASUns32(n);
    return true;
}

// Settings that are numbers, with their ranges: a value outside is refused
// when it is set (a usage error), never wrapped or cut.
struct NumericSetting {
    const char* key;
    double min, max;
    bool integer;
};
constexpr NumericSetting kNumericSettings[] = {
    {"host.converter-timeout", 0.001, 86400, false}, // seconds a converter may run
    {"host.script-seconds", 0.001, 86400, false},    // seconds a script may run
    {"host.script-memory", 65536, 1e12, true},       // bytes a script engine may allocate
    {"host.open-size-limit", 1, 1e15, true},         // bytes of a file that an open reads
};

// Null means that the key has no range to check; set() then stores the text as it is.
const NumericSetting* numericSetting(const std::string& key) {
    for (const auto& n : kNumericSettings)
        if (key == n.key)
            return &n;
    return nullptr;
}

bool parseDouble(const std::string& v, double& out) {
    if (v.empty() || std::isspace((unsigned char)v[0]))
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(v.c_str(), &end);
    // errno catches overflow as in "1e999", isfinite the words "inf" and "nan", which strtod
    // accepts. out may have been written even when the answer is false.
    return *end == '\0' && errno == 0 && std::isfinite(out);
}

// Letter case does not matter. Any other word answers false and leaves out untouched.
bool parseBool(const std::string& v, bool& out) {
    std::string f = folded(v);
    if (f == "1" || f == "yes" || f == "true" || f == "on")
        return out = true, true;
    if (f == "0" || f == "no" || f == "false" || f == "off")
        return out = false, true;
    return false;
}
} // namespace

// False means the value was refused and the earlier one stands. Keys with no branch of their own
// end up in values as text, so an unknown key is accepted.
bool Settings::set(const std::string& key, const std::string& v) {
    if (key == "host.version")
        return parseVersion(v, versionMajor, versionMinor);
    if (key == "host.language") {
        if (v.empty() || v.size() > 4)
            return false;
        language = v;
        return true;
    }
    if (key == "host.handshake-version")
        return parseNumber(v, handshakeVersion);
    // rfind with position 0 tests for the prefix only; 9 is its length, so what follows is the
    // table's name.
    if (key.rfind("host.hft.", 0) == 0) {
        std::string table = key.substr(9);
        if (table.empty())
            return false;
        if (folded(v) == "none") {
            // An empty optional is kept apart from having no entry at all and from version 0,
            // which is a number like any other.
            hft[table] = std::nullopt;
            return true;
        }
        ASUns32 n;
        if (!parseNumber(v, n))
            return false;
        hft[table] = n;
        return true;
    }
    if (key == "host.headless")
        return parseBool(v, headless);
    if (key == "host.dlclose")
        return parseBool(v, dlclose);
    if (key == "host.verbose")
        return parseBool(v, verbose);
    if (key == "host.log")
        return logFile = v, true;
    // "memory" is not a file name: it falls through to values, where the Host constructor looks
    // for it.
    if (key == "host.journal" && v != "memory")
        return journalFile = v, true;
    if (key == "ui.answers")
        return answersFile = v, true;
    if (key == "ui.log")
        return uiLogFile = v, true;
    if (key == "host.system-drive")
        return systemDrive = v, true;
    if (key == "host.no-menu" || key == "host.no-item") { // lists: every setting adds a name
        std::string& list = values[key];
        // Setting "File" and then "Edit" gives "File,Edit"; the first name gets no comma in front.
        list += (list.empty() ? "" : ",") + v;
        return true;
    }
    if (const NumericSetting* n = numericSetting(key)) {
        double d = 0;
        // For a whole-number setting, "65536.5" is in range but refused because it differs from
        // its floor.
        if (!parseDouble(v, d) || d < n->min || d > n->max || (n->integer && d != std::floor(d)))
            return false;
    }
    values[key] = v;
    return true;
}

double Settings::number(const std::string& key, double fallback) const {
    auto it = values.find(key);
    double d = 0;
    // Falls back when the key is absent or its text is no finite number. Ranges are not checked
    // again, as set() did that for the keys that have one.
    return it != values.end() && parseDouble(it->second, d) ? d : fallback;
}

std::string Settings::value(const std::string& key, const std::string& fallback) const {
    auto it = values.find(key);
    // A key that was set to an empty text returns that empty text, not the fallback.
    return it == values.end() ? fallback : it->second;
}

// Applies the lines as it reads them, so when a bad line stops it the settings from the lines
// above remain. The error names the file and the line number.
bool Settings::readFile(const std::string& path, std::string& error) {
    struct stat st {};
    // Opening a folder as a stream can succeed on Linux and only the reading fails, which would
    // pass for an empty file.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = path + " is a folder, not a settings file";
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line, section;
    int n = 0;
    auto trim = [](std::string s) {
        // The carriage return is trimmed too, so files with Windows line ends read the same.
        size_t a = s.find_first_not_of(" \t\r");
        size_t b = s.find_last_not_of(" \t\r");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    while (std::getline(in, line)) {
        ++n;
        line = trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        // A lone "[" does not end in "]", so the line has at least two characters and size() - 2
        // cannot wrap. "[]" clears the section, after which full keys can be written again.
        if (line.front() == '[' && line.back() == ']') {
            section = trim(line.substr(1, line.size() - 2));
            continue;
        }
        // Splits at the first equals sign, so a value may contain more of them.
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            error = path + ":" + std::to_string(n) + ": not a key = value line";
            return false;
        }
        std::string key = trim(line.substr(0, eq));
        // Under [host], the line "log = x" sets host.log; before any section header the key is
        // taken as written.
        if (!section.empty())
            key = section + "." + key;
        if (!set(key, trim(line.substr(eq + 1)))) {
            error = path + ":" + std::to_string(n) + ": bad value for " + key;
            return false;
        }
    }
    return true;
}

} // namespace host
