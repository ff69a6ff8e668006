/*
 * Keeps two tables, factories by id and created sub-systems by id, and turns a request into a
 * started object. Registrars fill the factory table while modules load; a SubSystemManager object
 * must exist before get() answers. A request first looks in the started table, and otherwise
 * creates the object, enters it, starts its dependencies and then the object itself. The flags on
 * each object record how far this got and decide what later requests receive.
 */
#include "Boot/BootSubSystemManager.h"

#include "Log/Log.h"

#include <map>
#include <sstream>
#include <vector>

namespace Boot {

namespace {

QLN_LOG_FUNCTION(logLog, "SubSystemManager", SevLog)

// Constant-initialised, so usable by registrations during static
// initialisation.
int g_liveCount = 0;
int g_argc = 0;

// Holds copies, so the executable name stays available whatever the caller does with its own
// argument array.
std::vector<std::wstring>& argvCopy() {
    static std::vector<std::wstring>* argv = new std::vector<std::wstring>;
    return *argv;
}

// The cast makes the stream print an address; a plain function pointer would be converted to bool
// and print as 1.
std::string addressText(SubSystemFactory factory) {
    std::ostringstream oss;
    oss << reinterpret_cast<const void*>(factory);
    return oss.str();
}

} // namespace

std::uintptr_t SubSystemManager::m_ModuleID = 0;

class SubSystemManager::Impl {
public:
    // Also holds sub-systems whose start is under way or has failed, so the flags must be checked
    // before a pointer from here is handed out.
    std::map<std::string, SubSystem*> started; // the "Started Sub-System Table"
    std::map<std::string, SubSystemFactory> factories;

    // Created by the first registration, while the module loads; never
    // released, like the sub-systems it holds.
    static Impl& get() {
        static Impl* impl = new Impl;
        return *impl;
    }
};

SubSystemManager::SubSystemManager(int argc, const wchar_t* const* argv) {
    if (argc < 1)
        throw XExcBoot(QLN_HERE("Boot::SubSystemManager::SubSystemManager"), Error::msgArgumentWrong,
                       Strings::chain("type", "argc")("key", argc)("reason", "< 1"));
    // Only the first object copies the arguments; later ones just raise the count that ensureReady
    // tests. Null arguments are stored as empty strings to keep the positions.
    if (g_liveCount <= 0) {
        g_argc = argc;
        for (int i = 0; i < argc; ++i)
            argvCopy().emplace_back(argv[i] != nullptr ? argv[i] : L"");
    }
    ++g_liveCount;
}

// An id can be registered once. Registrars call this during static initialisation, so a duplicate
// id throws while the module is still loading.
void SubSystemManager::registerFactory(const std::string& id, SubSystemFactory factory) {
    Impl& impl = Impl::get();
    if (impl.factories.count(id) != 0)
        throw XExcBoot(QLN_HERE("Boot::SubSystemManager::registerFactory"), Error::msgNotExpected,
                       Strings::chain("type", "sub-system")("key", id));
    impl.factories.emplace(id, factory);
    const std::string registered = id + ":" + addressText(factory);
    logLog(QLN_HERE("Boot::SubSystemManager::registerFactory"), L"Registered sub-system \"@(oss.str())\"",
           Strings::chain("oss.str()", registered));
}

SubSystem* SubSystemManager::get(const std::string& id, int create) {
    QLN_GUARD_BEGIN
    ensureReady();
    return getRecursive(id, create);
    QLN_GUARD_END("Boot::SubSystemManager::get")
}

// Skips the readiness check of get(), which has already passed when dependencies are requested
// from here. A create value other than 1 only looks up and throws when the id is not in the table.
SubSystem* SubSystemManager::getRecursive(const std::string& id, int create) {
    Impl& impl = Impl::get();
    const auto found = impl.started.find(id);
    if (found != impl.started.end()) {
        SubSystem* s = found->second;
        // If A needs B and B needs A, the second request for A finds it still resolving and ends
        // here instead of recursing without end.
        if (s->flags_ & SubSystem::fResolving)
            throw XExcBoot(QLN_HERE("Boot::SubSystemManager::getRecursive"), Error::msgNotNow,
                           Strings::chain("reason", "sub-system loop in " + id));
        // This also catches a start() that requests its own sub-system, since the flag is cleared
        // only after start() has returned.
        if (s->flags_ & SubSystem::fNotStarted)
            throw XExcBoot(QLN_HERE("Boot::SubSystemManager::getRecursive"), Error::msgNotPerformedOn,
                           Strings::chain("process", "get")("type", "sub-system")("key", id));
        return s;
    }
    if (create != 1)
        throw XExcBoot(
            QLN_HERE("Boot::SubSystemManager::getRecursive"), Error::msgNotFoundIn,
            Strings::chain("location", "Started Sub-System Table")("type", "sub-system")("key", id));
    SubSystem* s = instanciate(id);
    // The entry must be made before the dependencies start, or a loop would not be noticed. If
    // instanciate throws, nothing has been entered and a later request tries the factory again.
    impl.started.emplace(id, s);
    // From here on the sub-system stays in the table, failed or not.
    s->flags_ |= SubSystem::fResolving | SubSystem::fNotStarted;
    try {
        s->startDependencies();
    } catch (...) {
        // Clearing the flag makes later requests report a failed start, not a loop. fNotStarted
        // stays set, so the start is not tried again.
        s->flags_ &= ~SubSystem::fResolving;
        throw;
    }
    s->flags_ &= ~SubSystem::fResolving;
    s->startInternal();
    // On success the flags go from 9 (resolving and not started) to 8 once the dependencies are
    // up, and to 2 here.
    s->flags_ = (s->flags_ & ~SubSystem::fNotStarted) | SubSystem::fStarted;
    return s;
}

SubSystem* SubSystemManager::instanciate(const std::string& id) {
    Impl& impl = Impl::get();
    const auto found = impl.factories.find(id);
    if (found == impl.factories.end())
        throw XExcBoot(QLN_HERE("Boot::SubSystemManager::instanciate"), Error::msgNotFound,
                       Strings::chain("type", "sub-system factory function")("key", id));
    SubSystem* s = found->second(id.c_str());
    if (s == nullptr) {
        const std::string error =
            "factory " + id + " at address " + addressText(found->second) + " was not instanciated";
        throw XExcBoot(QLN_HERE("Boot::SubSystemManager::instanciate"), Error::msgInternalError,
                       Strings::chain(QLN_P(error)));
    }
    return s;
}

void SubSystemManager::ensureReady() {
    if (g_liveCount <= 0)
        throw XExcBoot(QLN_HERE("Boot::SubSystemManager::ensureReady"), Error::msgNotReady,
                       Strings::chain("reason", "Not within main()"));
}

std::uintptr_t SubSystemManager::getModuleID() {
    if (m_ModuleID == 0)
        throw XExcBoot(QLN_HERE("Boot::SubSystemManager::getModuleID"), Error::msgArgumentMissing,
                       Strings::chain("type", "m_ModuleID"));
    return m_ModuleID;
}

// Returns the first argument exactly as it was passed, which need not be a full path; callers that
// need one must check.
std::wstring SubSystemManager::getExecutableFilename() {
    QLN_GUARD_BEGIN
    if (g_argc < 1 || argvCopy().empty())
        throw XExcBoot(QLN_HERE("Boot::SubSystemManager::getExecutableFilename"), Error::msgNotExpected,
                       Strings::chain("type", "argc")("key", "== 0"));
    return argvCopy().front();
    QLN_GUARD_END("Boot::SubSystemManager::getExecutableFilename")
}

SubSystemRegistrar::SubSystemRegistrar(const char* id, SubSystemFactory factory) {
    SubSystemManager::registerFactory(id, factory);
}

} // namespace Boot
