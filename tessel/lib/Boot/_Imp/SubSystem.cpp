/*
 * Keeps the process-wide tables of factories and sub-system objects, and drives each object
 * through start, stop and unload. A request enters through get, which checks that a handle is
 * alive; getRecursive then creates the object, starts its dependencies depth first and starts the
 * object last. Stopping runs the other way: by name it is refused while a started dependent
 * exists, whereas stopAll takes dependents down first. The flags on each object record how far it
 * got and are what detects loops and earlier failures.
 */
#include "Boot/SubSystem.h"

#include <map>
#include <sstream>

#include "Error/Logging.h"
#include "StringUtility/LineReader.h"

namespace Boot {

// The tables behind all handles. An object enters `started` before its start runs, so the map also
// holds starting, failed and stopped ones; their flags tell which. The map owns the objects.
class SubSystemManager::Impl {
public:
    std::map<std::string, SubSystem*> started;
    std::map<std::string, SubSystemFactory> factories;
};

namespace {

// Constant-initialised, so registrations during static construction are safe.
SubSystemManager::Impl* g_impl = nullptr;
// Counts living handles: the first one stores the arguments, the last one unloads everything.
int g_liveCount = 0;
int g_argc = 0;

// Holds copies, so the caller's argument array need not outlive the constructor.
std::vector<std::string>& storedArguments() {
    static std::vector<std::string> args;
    return args;
}

// Created on demand because registrars in other source files may run before anything here has been
// used.
SubSystemManager::Impl& impl() {
    if (!g_impl)
        g_impl = new SubSystemManager::Impl;
    return *g_impl;
}

// The cast matters: a function pointer put straight into a stream converts to bool and would print
// 1 instead of an address.
std::string pointerText(SubSystemFactory f) {
    std::ostringstream os;
    os << reinterpret_cast<const void*>(f);
    return os.str();
}

void logPerformed(const char* process, const std::string& id) {
    Error::CLogging::log(ERROR_LOCATION("Boot::SubSystem"),
                         Error::catalogueMessage(1039, Error::CParameterList("process", process)(
                                                           "type", "sub-system")("key", id)),
                         Error::SevLogging);
}

void logFailure(const Error::CException& e, const char* process, const std::string& id) {
    Error::CLogging::log(e);
    Error::CLogging::log(
        ERROR_LOCATION("Boot::SubSystem"),
        Error::catalogueMessage(1009, Error::CParameterList("process", process)("type", "sub-system")(
                                          "key", id)("reason", e.getData().message())),
        Error::SevLogging);
}

// A null list counts as empty. For "A,B" f is called with A, then with B; it cannot end the walk
// early except by throwing.
template <class F>
void forEachDependency(const SubSystem& s, F f) {
    for (StringUtility::StringTokenizer t(s.getDependencies() ? s.getDependencies() : "", ","); !t.atEnd();
         t.next())
        f(t.token());
}

} // namespace

SubSystem::~SubSystem() = default;

// Uses getRecursive, so each dependency brings up its own dependencies first. The first failure
// ends the walk, and the remaining ones are not requested.
void SubSystem::startDependencies() {
    forEachDependency(*this, [](const std::string& dep) { SubSystemManager::getRecursive(dep, 1); });
}

// Turns a failure of start() into message 1009 with the original reason. A failing dependency does
// not pass through here for its dependent, so its exception reaches the caller without a second
// wrapping.
void SubSystem::startInternal() {
    try {
        start();
    } catch (Error::CException& e) {
        flags_ |= flagFailed;
        logFailure(e, "start", id_);
        throw Exception<1009>(ERROR_LOCATION("Boot::SubSystem::startInternal"),
                              Error::CParameterList("process", "start")("type", "sub-system")("key", id_)(
                                  "reason", e.getData().message()));
    }
    logPerformed("start", id_);
}

// A failing stop() is logged and not passed on, so that a chain of stops can continue; the started
// flag is cleared either way.
void SubSystem::stopInternal() {
    try {
        stop();
    } catch (Error::CException& e) {
        flags_ |= flagFailed;
        logFailure(e, "stop", id_);
    }
    flags_ &= ~flagStarted;
    logPerformed("stop", id_);
}

// Callers take the object out of the table first, so no lookup can find it while it is being
// deleted.
void SubSystem::destroy(SubSystem* s) {
    // Copied because the object's own id is gone after the delete, and both log calls still need
    // it.
    const std::string id = s->id_;
    try {
        delete s;
    } catch (Error::CException& e) {
        logFailure(e, "unload", id);
    }
    logPerformed("unload", id);
}

SubSystemManager::SubSystemManager(int argc, const char* const* argv) {
    Error::CLogging::log(
        ERROR_LOCATION("Boot::SubSystemManager::SubSystemManager"),
        Error::catalogueMessage(1040, Error::CParameterList("trace", std::to_string(g_liveCount) + " (mgr)")),
        Error::SevDebug);
    // Thrown before the count goes up. As the destructor does not run for an object whose
    // constructor threw, the count stays balanced.
    if (argc < 1)
        throw Exception<1003>(ERROR_LOCATION("Boot::SubSystemManager::SubSystemManager"),
                              Error::CParameterList("type", "argc")("key", argc)("reason", "< 1"));
    // Only the first living handle sets the arguments; those of further handles are ignored. Null
    // entries are kept as empty texts.
    if (g_liveCount <= 0) {
        g_argc = argc;
        for (int i = 0; i < argc; ++i)
            storedArguments().push_back(argv && argv[i] ? argv[i] : "");
    }
    ++g_liveCount;
}

SubSystemManager::~SubSystemManager() {
    // The last handle ends every sub-system; nothing may escape a destructor.
    try {
        Error::CLogging::log(
            ERROR_LOCATION("Boot::SubSystemManager::~SubSystemManager"),
            Error::catalogueMessage(1040,
                                    Error::CParameterList("trace", std::to_string(g_liveCount) + " (~mgr)")),
            Error::SevDebug);
        if (g_liveCount <= 0) {
            g_liveCount = 0;
            return;
        }
        if (--g_liveCount == 0) {
            try {
                // The count is already 0 here, so ensureReady would refuse a stop by name; the
                // empty id leads to stopAll, which does not ask it.
                stop(std::string(), modeUnload);
            } catch (Error::CException& e) {
                Error::CLogging::log(e);
            }
            delete g_impl;
            g_impl = nullptr;
            g_argc = 0;
        }
    } catch (...) {
    }
}

void SubSystemManager::registerFactory(const std::string& id, SubSystemFactory factory) {
    Impl& tables = impl();
    // A second factory for an id is refused, not swapped in. Registrars run in static
    // construction, where an escaping exception ends the process, so ids must be unique.
    if (tables.factories.count(id))
        throw Exception<1022>(ERROR_LOCATION("Boot::SubSystemManager::registerFactory"),
                              Error::CParameterList("type", "sub-system")("key", id));
    tables.factories.emplace(id, factory);
    Error::CLogging::log(
        ERROR_LOCATION("Boot::SubSystemManager::registerFactory"),
        Error::catalogueMessage(1039, Error::CParameterList("process", "register")("type", "sub-system")(
                                          "key", id + ":" + pointerText(factory))),
        Error::SevLogging);
}

SubSystem* SubSystemManager::get(const std::string& id, int create) {
    ERROR_GUARD_BEGIN
    ensureReady();
    return getRecursive(id, create);
    ERROR_GUARD_END("Boot::SubSystemManager::get")
}

// Returns a started sub-system or throws. With create 1 an absent one is made and started; any
// other value makes absence an error. It skips the check for a living handle, which is left to the
// public entry points.
SubSystem* SubSystemManager::getRecursive(const std::string& id, int create) {
    Impl& tables = impl();
    auto it = tables.started.find(id);
    if (it == tables.started.end()) {
        if (create != 1)
            throw Exception<1025>(ERROR_LOCATION("Boot::SubSystemManager::getRecursive"),
                                  Error::CParameterList("type", "sub-system")("key", id)(
                                      "location", "Started Sub-System Table"));
        SubSystem* s = instanciate(id);
        // Entered before its dependencies start, so that a loop is noticed: if A needs B and B
        // needs A, the second request for A finds this entry still marked as starting.
        tables.started.emplace(id, s);
        // Failed is set in advance, so any exception on the way, of whatever type, leaves the
        // entry marked. The flags go from 1|8 = 9 to 8 once the dependencies run, and to 2 after a
        // good start.
        s->flags_ |= SubSystem::flagStarting | SubSystem::flagFailed;
        try {
            s->startDependencies();
        } catch (...) {
            // Without this, later requests would report a loop instead of the failure, and stopAll
            // would refuse to run.
            s->flags_ &= ~SubSystem::flagStarting;
            throw;
        }
        s->flags_ &= ~SubSystem::flagStarting;
        s->startInternal();
        s->flags_ = (s->flags_ & ~SubSystem::flagFailed) | SubSystem::flagStarted;
        return s;
    }
    SubSystem* s = it->second;
    if (s->flags_ & SubSystem::flagStarting)
        throw Exception<1030>(ERROR_LOCATION("Boot::SubSystemManager::getRecursive"),
                              Error::CParameterList("reason", "sub-system loop in " + id));
    // A failed start is not retried. The entry stays in the table and is refused until stopAll
    // removes it.
    if (s->flags_ & SubSystem::flagFailed)
        throw Exception<1028>(ERROR_LOCATION("Boot::SubSystemManager::getRecursive"),
                              Error::CParameterList("process", "get")("type", "sub-system")("key", id));
    // Reached after a stop without unload: the same object is started again.
    if (!(s->flags_ & SubSystem::flagStarted)) {
        s->startInternal();
        s->flags_ |= SubSystem::flagStarted;
    }
    return s;
}

SubSystem* SubSystemManager::instanciate(const std::string& id) {
    Impl& tables = impl();
    auto it = tables.factories.find(id);
    if (it == tables.factories.end())
        throw Exception<1024>(ERROR_LOCATION("Boot::SubSystemManager::instanciate"),
                              Error::CParameterList("type", "sub-system factory function")("key", id));
    SubSystem* s = it->second(id.c_str());
    // A factory must deliver an object. A null is refused before it can enter the table, where
    // every entry is dereferenced.
    if (!s)
        throw Exception<1019>(ERROR_LOCATION("Boot::SubSystemManager::instanciate"),
                              Error::CParameterList("error", "factory " + id + " at address " +
                                                                 pointerText(it->second) +
                                                                 " was not instanciated"));
    return s;
}

void SubSystemManager::ensureReady() {
    if (g_liveCount <= 0)
        throw Exception<1029>(ERROR_LOCATION("Boot::SubSystemManager::ensureReady"),
                              Error::CParameterList("reason", "Not within main()"));
}

// The first stored argument, by convention the program or module path; Configuration derives its
// ini file name from it.
std::string SubSystemManager::getExecutableFilename() {
    if (g_argc < 1 || storedArguments().empty())
        throw Exception<1022>(ERROR_LOCATION("Boot::SubSystemManager::getExecutableFilename"),
                              Error::CParameterList("type", "argc")("key", "== 0"));
    return storedArguments().front();
}

// Finds one started sub-system that names s directly. Indirect dependents are not reported;
// stopRecursive reaches them by asking again for each one found.
SubSystem* SubSystemManager::findDependent(const SubSystem* s) {
    for (auto& [id, other] : impl().started) {
        if (!(other->flags_ & SubSystem::flagStarted))
            continue;
        bool depends = false;
        forEachDependency(*other, [&](const std::string& dep) { depends = depends || dep == s->id_; });
        if (depends)
            return other;
    }
    return nullptr;
}

void SubSystemManager::stop(const std::string& id, int mode) {
    ERROR_GUARD_BEGIN
    if (id.empty()) {
        stopAll();
        return;
    }
    ensureReady();
    // The 2 means do not create: stopping an id that was never requested is an error and starts
    // nothing new.
    SubSystem* s = getRecursive(id, 2);
    if (SubSystem* d = findDependent(s))
        throw Exception<1009>(
            ERROR_LOCATION("Boot::SubSystemManager::stop"),
            Error::CParameterList("process", "stop")("type", "sub-system")("key", id)(
                "reason",
                Error::catalogueMessage(1012, Error::CParameterList("type", "sub-system")("key", d->id_))));
    s->stopInternal();
    if (mode == modeUnload) {
        // Taken out of the table before the delete, so the map never holds a dangling pointer.
        std::size_t count = impl().started.erase(id);
        if (count != 1)
            throw Exception<1019>(ERROR_LOCATION("Boot::SubSystemManager::stop"),
                                  Error::CParameterList("error", "erase count " + std::to_string(count)));
        SubSystem::destroy(s);
    }
    ERROR_GUARD_END("Boot::SubSystemManager::stop")
}

// If C needs B and B needs A, stopping A descends to C first and stops C, B, A. The search is
// repeated after each round because the recursion has changed the table. It ends because every
// round removes an entry.
void SubSystemManager::stopRecursive(SubSystem* s) {
    while (SubSystem* d = findDependent(s))
        stopRecursive(d);
    s->stopInternal();
    const std::string id = s->id_;
    std::size_t count = impl().started.erase(id);
    if (count != 1)
        throw Exception<1019>(
            ERROR_LOCATION("Boot::SubSystemManager::stopRecursive"),
            Error::CParameterList("error", "erase sub-system " + id + " returned " + std::to_string(count)));
    SubSystem::destroy(s);
}

// Works in two passes: first it drops entries that are not running, without calling stop() on
// them, then it stops the running ones in dependency order.
void SubSystemManager::stopAll() {
    ERROR_GUARD_BEGIN
    auto& started = impl().started;
    for (auto it = started.begin(); it != started.end();) {
        SubSystem* s = it->second;
        // Such an entry is still in use by a getRecursive further up the call stack, which would
        // be left with a deleted object.
        if (s->flags_ & SubSystem::flagStarting)
            throw Exception<1019>(
                ERROR_LOCATION("Boot::SubSystemManager::stopAll"),
                Error::CParameterList("error", "sub-system " + it->first + " marked 'starting'"));
        if ((s->flags_ & SubSystem::flagFailed) || !(s->flags_ & SubSystem::flagStarted)) {
            // erase returns the next position, which keeps the loop valid after the current entry
            // is gone.
            it = started.erase(it);
            SubSystem::destroy(s);
        } else {
            ++it;
        }
    }
    while (!started.empty()) {
        // begin() is fetched anew each time, because stopRecursive may have erased several
        // entries, including the one that would have come next.
        auto first = started.begin();
        SubSystem* s = first->second;
        if (s->flags_ & SubSystem::flagStarted) {
            stopRecursive(s);
        } else {
            started.erase(first);
            SubSystem::destroy(s);
        }
    }
    ERROR_GUARD_END("Boot::SubSystemManager::stopAll")
}

} // namespace Boot
