#pragma once
// Named services started on demand after the services they depend on, and
// stopped dependents first. All tables are process-wide; a manager object
// is only a handle, and requests are refused while no handle is alive.
#include <cstdint>
#include <string>
#include <vector>

#include "Error/Exception.h"

namespace Boot {

struct BootError;
using TBootError = Error::TExcName<BootError, Error::CException>;

// A failure of the manager, described by catalogue message N.
template <std::uint32_t N>
class Exception : public virtual TBootError, public Error::CExcImplementation {
public:
    Exception(const char* file, int line, const char* func, const char* date, const char* time,
              const Error::CParameterList& params)
        : Exception(
              Error::Detail::makeExcData(file, line, func, date, time, Error::catalogueMessage(N, params))) {}
    Exception(const Exception&) = default;
    ~Exception() override {}

private:
    explicit Exception(const Error::CExcData& data)
        : Error::CException(data), Error::CExcImplementation(data) {}
};

class SubSystemManager;

class SubSystem {
public:
    static constexpr std::uint32_t flagStarting = 1;
    static constexpr std::uint32_t flagStarted = 2;
    static constexpr std::uint32_t flagFailed = 8;

    explicit SubSystem(const std::string& id) : id_(id) {}
    SubSystem(const SubSystem&) = delete;
    SubSystem& operator=(const SubSystem&) = delete;

    virtual void start() = 0;
    virtual void stop() = 0;
    // Comma-separated ids of the sub-systems this one needs.
    virtual const char* getDependencies() const { return ""; }
    virtual ~SubSystem();

    const std::string& getId() const { return id_; }
    std::uint32_t getFlags() const { return flags_; }

private:
    friend class SubSystemManager;
    void startDependencies();
    void startInternal();
    void stopInternal();
    static void destroy(SubSystem* s);

    std::string id_;
    std::uint32_t flags_ = 0;
};

using SubSystemFactory = SubSystem* (*)(const char* id);

class SubSystemManager {
public:
    class Impl;

    SubSystemManager(int argc, const char* const* argv);
    ~SubSystemManager();
    SubSystemManager(const SubSystemManager&) = delete;
    SubSystemManager& operator=(const SubSystemManager&) = delete;

    static void registerFactory(const std::string& id, SubSystemFactory factory);
    static SubSystem* get(const std::string& id, int create);
    static void ensureReady();
    static std::string getExecutableFilename();
    // The empty id stops everything; mode 5 stops and unloads.
    static void stop(const std::string& id, int mode);
    static void stopAll();

    static constexpr int modeUnload = 5;

private:
    friend class SubSystem;
    static SubSystem* getRecursive(const std::string& id, int create);
    static SubSystem* instanciate(const std::string& id);
    static SubSystem* findDependent(const SubSystem* s);
    static void stopRecursive(SubSystem* s);
};

// Registers a factory while static objects are constructed.
class SubSystemRegistrar {
public:
    SubSystemRegistrar(const char* id, SubSystemFactory factory) {
        SubSystemManager::registerFactory(id, factory);
    }
};

} // namespace Boot
