#pragma once
// What a host service library (documents, Cos, scripts, colour, ...) uses to
// serve entries of the host's tables.
//
// How a service plugs in
// ----------------------
// 1. Derive from host::Service and register it once per process:
//        class PdfService : public host::Service { void install(host::Host&) override; ... };
//        HOST_SERVICE(PdfService)
//    Every Host made afterwards creates its own instance (Host::service<T>()
//    finds it) and calls install() while it builds its tables, before any
//    plug-in loads. Link the library so that the registration is kept:
//        target_link_libraries(x PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,hostpdf>")
//    (the program hoststand and any test that wants the service do this).
// 2. In install(), give each entry its implementation, a function with exactly
//    the entry's prototype from hftlists/<Table>.h (checked at compile time):
//        HOST_INSTALL(PDModel, PDDocOpen, pdDocOpen);
//    The host wraps it for the journal and puts it as the first link of the
//    slot's replacement chain; entries nobody installs raise 8 when called.
// 3. Host objects are 32-bit ids from a host::HandleTable<T> the service owns
//    (slot + generation, never 0; stale and foreign ids are detected).
// 4. Failures: host::raise(code, detail) throws HostError; the detail goes to
//    the log, never into the error text.
// 5. Plug-in procedures (ASCallback) are called through host::callBack /
//    host::callBackVoid, which skip dead callbacks and refused or unloaded
//    owners, keep the callback depth (a guard) and catch and log whatever escapes.
// 6. Notifications: Host::notify(nsel, args...) with the arguments of that
//    notification's procedure (the client data is added by the host).
// 7. Program options: a service may add setup options and actions to the
//    program (Service::options); actions run in command-line order after the
//    phases and notification 0.
#include "HFTDecls.h"

#include <winsi/slots.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host {

class Host;
struct Settings;

enum class Table : unsigned {
#define HFT_TABLE(id, name, var) id,
#define HFT_UNUSED_TABLE(id, name, var) id,
#include "HostTables.h"
    Count
};
const char* tableName(Table t);

// ---- failures and the log
[[noreturn]] void raise(ASErrorCode code);
[[noreturn]] void raise(ASErrorCode code, const std::string& detail);
void log(const std::string& line);
// The text of a host error code ("Unknown host error 0x...." otherwise):
// what a service set for it, else its fixed text.
std::string errorText(ASErrorCode code);
// A service's text for one of its codes whose meaning depends on a setting
// (the open size limit names the limit); empty: the fixed text again.
void setErrorText(ASErrorCode code, const std::string& text);

// ---- atoms (process-wide)
ASAtom atom(const char* text);
ASAtom atom(const std::string& text);
const char* atomText(ASAtom a); // raises 2 for an atom that does not exist

// ---- host memory (what ASfree frees)
void* hostAlloc(size_t size);
char* hostStrdup(const std::string& text);

// ---- paths, streams and texts of the host, for services
// A path as the host keeps it: both forms, made once where the path comes in
// and passed down as they are (never guessed again further in).
struct HostPath {
    std::string windows; // what plug-ins see: "C:\dir\a.pdf", "Z:\home\me\a.pdf" (narrow code page)
    std::string linux;   // the file it names, absolute
    bool empty() const { return windows.empty(); }

    // A Linux path; a relative one is taken against the current folder of
    // the process, as every command-line program does. Raises 27 when it has
    // no Windows form.
    static HostPath fromLinux(const std::string& linuxPath);
    // A Windows-form path (a host entry, a setting); a relative one from the
    // system drive's root. Raises 27 when it maps to no Linux file.
    static HostPath fromWindows(const std::string& windowsPath);
    // What a user types (the command line, a script): text with a drive
    // letter or a backslash is the Windows form (isWindowsForm), anything
    // else a Linux path.
    static HostPath fromUser(const std::string& text);
    static bool isWindowsForm(const std::string& text);
};
// A path name's Windows-form text; raises 3 for one that is not live.
std::string pathText(ASPathName p);
ASPathName makePath(const std::string& windowsPath);
// Both forms of a live path name (relative ones from the system drive's root); raises 3 or 27.
HostPath pathOf(ASPathName p);
// The Linux file it names; raises 3 or 27.
std::string pathLinux(ASPathName p);
// ASFileSysOpenFile with the Windows share mode given (it shares read only);
// answers the host error code.
[[nodiscard]] ASErrorCode openFileSharing(ASPathName p, ASUns16 mode, ASUns32 share, ASFile* out);
// Texts in the narrow code page (CP_ACP) and back.
std::wstring widenAcp(const std::string& s);
std::string narrowAcp(const std::wstring& w);
// A read stream over the bytes (what CosStreamOpenStm answers), and the rest of a stream.
ASStm openMemoryStream(std::string bytes);
std::string readStream(ASStm stm);
// UTF-16 texts; textUnits raises 3 for a text that is not live.
ASText makeText(std::u16string units);
// Ends a text a service made and hands out no longer (a stale one is logged).
void destroyText(ASText t);
const std::u16string& textUnits(ASText t);
// Replaces the units of a live text (raises 3 for one that is not).
void setTextUnits(ASText t, std::u16string units);

// ---- the host's own alerts and quit
// Through the current AcroView entry 4, so that a plug-in's replacement sees it;
// answers the button number (1 to 3).
ASInt32 alert(ASInt32 icon, const std::string& message, const char* b1 = nullptr, const char* b2 = nullptr,
              const char* b3 = nullptr);

// ---- menus
// The host action of a menu item ("Open", "Save", "Close", "Print",
// "CreateNotesFile" are the services'; "Quit" is the host's), run by
// AVMenuItemExecute when the item has no execute procedure of its own.
void setMenuAction(const std::string& itemName, std::function<void()> action);

// ---- per-type handle tables
// Every table of the host has a tag of its own, so that a handle of one kind
// passed as another is foreign (3), never a live record of the wrong kind.
enum HandleTag : unsigned {
    kTagServers = 1,
    kTagPaths,
    kTagFiles,
    kTagStreams,
    kTagPlatformPaths,
    kTagTexts,
    kTagFolderWalks,
    kTagMenus,
    kTagMenuItems,
    kTagCabinets,
    kTagCommands,
    kTagCosDocs,
    kTagDocs,
    kTagPages,
    kTagViews,
    kTagProfileLists,
    kTagProfiles,
    kTagProfileStrings,
    kTagScriptValues,
    kTagScriptContexts,
    kTagScriptObjects,
    kTagScriptClasses,
    kTagScriptArgs,
    kTagScriptResults,
    kTagLast = 63,
};

// Ids: bits 26-31 the table's tag, 18-25 a generation count, 0-17 the
// slot + 1. Slots are the stand-ins' one slot table (winsi/slots.h): freed
// ones are reused late and oldest first.
template <class T>
class HandleTable {
public:
    explicit HandleTable(unsigned tag = 0) : tag_(tag & kTagLast) {}
    ASUns32 add(T value) {
        auto ref = slots_.add(std::move(value));
        if (!ref)
            raise(hostErrNoMemory, "handle table full");
        return id(ref->index, ref->generation);
    }
    T* get(ASUns32 id) {
        if (id == 0 || (id >> 26) != tag_ || (id & kSlotMask) == 0)
            return nullptr;
        return slots_.get((id & kSlotMask) - 1, uint8_t(id >> 18));
    }
    const T* get(ASUns32 id) const { return const_cast<HandleTable*>(this)->get(id); }
    // Raises 3 for 0, stale and foreign ids.
    T& at(ASUns32 id) {
        T* p = get(id);
        if (!p)
            raise(hostErrBadHandle, "bad handle " + std::to_string(id));
        return *p;
    }
    bool remove(ASUns32 id) { return get(id) && slots_.take((id & kSlotMask) - 1, uint8_t(id >> 18)); }
    size_t size() const { return slots_.live(); }
    template <class F>
    void forEach(F f) {
        slots_.forEach([&](uint32_t index, uint8_t generation, T& value) { f(id(index, generation), value); });
    }

private:
    ASUns32 id(uint32_t index, uint8_t generation) const {
        return (ASUns32(tag_) << 26) | (ASUns32(generation) << 18) | (index + 1);
    }
    static constexpr ASUns32 kSlotMask = 0x3FFFF;
    unsigned tag_;
    winsi::SlotTable<T> slots_{kSlotMask};
};

// ---- the journal
bool journalOn();
void journal(const std::string& line);
std::string journalArg(long long v);
std::string journalArg(unsigned long long v);
std::string journalArg(double v);
std::string journalArg(const char* s);
std::string journalArg(const void* p);
std::string journalArg(CosObj o);
template <class T>
std::string journalAny(const T& v) {
    if constexpr (std::is_same_v<T, bool>)
        return v ? "true" : "false";
    else if constexpr (std::is_same_v<T, const char*>) // char* is an output buffer: not read
        return journalArg(v);
    else if constexpr (std::is_pointer_v<T>)
        return journalArg(static_cast<const void*>(v));
    else if constexpr (std::is_floating_point_v<T>)
        return journalArg(double(v));
    else if constexpr (std::is_enum_v<T>)
        return journalArg((long long)v);
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        return journalArg((long long)v);
    else if constexpr (std::is_integral_v<T>)
        return journalArg((unsigned long long)v);
    else if constexpr (std::is_same_v<T, CosObj>)
        return journalArg(v);
    else if constexpr (requires { v.winsi_value; }) // a Windows stand-in handle
        return journalArg((unsigned long long)v.winsi_value);
    else
        return "?";
}

namespace detail {
template <class P, P Fn>
struct Journaled;
// Logs what escaped from a host entry (called inside a catch) and raises it
// as a host error, so that plug-ins meet nothing but HostError: 1 for
// std::bad_alloc, else 5.
[[noreturn]] void raiseEscaped(const char* entry);
template <class R, class... A, R (*Fn)(A...)>
struct Journaled<R (*)(A...), Fn> {
    static inline const char* name = "";
    static inline unsigned hidden = 0; // bit i: argument i is not read into the journal

    static R call(A... a) {
        try {
            return run(a...);
        } catch (const HostError&) {
            throw;
        } catch (...) {
            raiseEscaped(name);
        }
    }
    static R run(A... a) {
        if (!journalOn())
            return Fn(a...);
        std::string line = std::string(name) + "(";
        unsigned i = 0;
        ((line += (i ? ", " : "") + (((hidden >> i) & 1) ? std::string("(not shown)") : journalAny(a)), ++i), ...);
        line += ")";
        try {
            if constexpr (std::is_void_v<R>) {
                Fn(a...);
                journal(line);
            } else {
                R r = Fn(a...);
                journal(line + " -> " + journalAny(r));
                return r;
            }
        } catch (const HostError& e) {
            journal(line + " raised " + std::to_string(e.code) + (e.detail.empty() ? "" : ": " + e.detail));
            throw;
        }
    }
};
} // namespace detail

// The host's own link of an entry; only while a host builds its tables.
void installEntry(Table t, ASUns32 sel, const char* name, void* fn);
// "Table selector Name", kept for the life of the process.
const char* journalName(Table t, ASUns32 sel, const char* entry);
// The arguments of an entry that the journal must not read: byte buffers
// with a length (no NUL to stop at) and secrets (bit i: argument i).
unsigned journalHiddenArgs(const char* entry);
template <class P, P Fn>
void install(Table t, ASUns32 sel, const char* entry) {
    detail::Journaled<P, Fn>::name = journalName(t, sel, entry);
    detail::Journaled<P, Fn>::hidden = journalHiddenArgs(entry);
    installEntry(t, sel, entry, reinterpret_cast<void*>(&detail::Journaled<P, Fn>::call));
}
// The entry must be one of that table's (hftlist_<table>::entrySEL).
#define HOST_INSTALL(table, entry, fn) \
    ::host::install<::hftlist_##table::entry##SELPROTO, fn>(::host::Table::table, ::hftlist_##table::entry##SEL, #entry)

// ---- plug-in procedures
namespace detail {
// True when the callback may be called now; *proc is its procedure.
bool callableNow(ASCallback cb, const char* use, void** proc);
// Raises the current host's callback depth for its life, so idle procedures
// wait and a quit is deferred however the callback ends.
class CallbackDepth {
public:
    CallbackDepth();
    ~CallbackDepth();
    CallbackDepth(const CallbackDepth&) = delete;
    CallbackDepth& operator=(const CallbackDepth&) = delete;

private:
    int& depth_;
};
// Logs what escaped from a callback (called inside a catch); never throws,
// even when describing the exception throws.
void escaped(ASCallback cb, const char* use) noexcept;

// Calls the procedure through `call` under a depth guard; false when it
// could not be called or something escaped (logged). An exception object
// whose destructor throws as the first handler ends is caught as well.
template <class F>
bool runCallback(ASCallback cb, const char* use, F&& call) {
    void* proc = nullptr;
    if (!callableNow(cb, use, &proc))
        return false;
    CallbackDepth depth;
    try {
        try {
            call(proc);
            return true;
        } catch (...) {
            escaped(cb, use);
        }
    } catch (...) {
        escaped(cb, use);
    }
    return false;
}
} // namespace detail

template <class R, class... A>
R callBack(ASCallback cb, const char* use, R neutral, A... args) {
    R r = neutral;
    if (!detail::runCallback(cb, use, [&](void* proc) { r = reinterpret_cast<R (*)(A...)>(proc)(args...); }))
        return neutral;
    return r;
}
template <class... A>
bool callBackVoid(ASCallback cb, const char* use, A... args) {
    return detail::runCallback(cb, use, [&](void* proc) { reinterpret_cast<void (*)(A...)>(proc)(args...); });
}

// ---- services and program options
// The options of hoststand's command line, one table from which the program
// parses them, prints its help and runs its actions. A help text begins
// with the value's name when the option takes one: "FILE  the optimizer's
// preset file".
class ProgramOptions {
public:
    using SetupFn = std::function<void(Settings&, const std::string& value)>;
    using ActionFn = std::function<bool(Host&, const std::string& value)>; // false: the action failed
    // What follows the option's name: a value; a count of ticks or seconds
    // (finite, not negative); such a count or nothing (then `fallback`); nothing.
    enum class Takes { Value, Number, OptionalNumber, Nothing };
    // "--name VALUE" before the host exists.
    void addSetup(const std::string& name, const std::string& help, SetupFn fn);
    // "--name VALUE" run in order after the phases.
    void addAction(const std::string& name, const std::string& help, ActionFn fn);

    struct Option {
        Option(std::string name, std::string help, SetupFn setup, ActionFn action = nullptr, Takes takes = Takes::Value)
            : name(std::move(name)), help(std::move(help)), setup(std::move(setup)), action(std::move(action)),
              takes(takes) {}
        std::string name, help;
        SetupFn setup;
        ActionFn action;
        Takes takes = Takes::Value;
        std::string fallback; // the value of an OptionalNumber given none
        // An action that runs the idle loop: it stops at the program's
        // bound itself, and a quit signal only asks it to end.
        bool idleLoop = false;

        // The value's name as the help shows it ("FILE"); empty when the option takes none.
        std::string valueName() const;
        // The help after the value's name.
        std::string text() const;
    };
    void add(Option option);
    const std::vector<Option>& all() const { return options_; }
    const Option* find(const std::string& name) const;

private:
    std::vector<Option> options_;
};

class Service {
public:
    virtual ~Service() = default;
    // Installs entries and makes the service's state.
    virtual void install(Host& h) = 0;
    // Before the unload callbacks at quit (closing views, ...).
    virtual void beforeUnload(Host&) {}
};

struct ServiceInfo {
    const char* name;
    std::unique_ptr<Service> (*make)();
    void (*options)(ProgramOptions&); // may be null
};
bool registerService(const ServiceInfo& info);
const std::vector<ServiceInfo>& registeredServices();

#define HOST_SERVICE_WITH_OPTIONS(Type, optionsFn)                                                  \
    static const bool hostServiceRegistered_##Type = ::host::registerService(                       \
        {#Type, []() -> std::unique_ptr<::host::Service> { return std::make_unique<Type>(); }, optionsFn})
#define HOST_SERVICE(Type) HOST_SERVICE_WITH_OPTIONS(Type, nullptr)

} // namespace host
