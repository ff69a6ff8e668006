#pragma once
// The class-wide tables of sub-system factories and started sub-systems.
// Factories are registered by static registration objects while the
// module loads; a sub-system is created and started on its first request.
#include "Boot/BootSubSystem.h"
#include "Boot/BootTags.h"

#include <cstdint>
#include <string>

namespace Boot {

using SubSystemFactory = SubSystem* (*)(const char* id);

class SubSystemManager {
public:
    SubSystemManager(int argc, const wchar_t* const* argv);

    static void registerFactory(const std::string& id, SubSystemFactory factory);
    static SubSystem* get(const std::string& id, int create);
    static SubSystem* getRecursive(const std::string& id, int create);
    static SubSystem* instanciate(const std::string& id);
    static void ensureReady();
    static std::uintptr_t getModuleID();
    static std::wstring getExecutableFilename();

    // The plug-in's module handle; 0 means unset.
    static std::uintptr_t m_ModuleID;

    class Impl;
};

class SubSystemRegistrar {
public:
    SubSystemRegistrar(const char* id, SubSystemFactory factory);
    ~SubSystemRegistrar() = default;
};

} // namespace Boot
