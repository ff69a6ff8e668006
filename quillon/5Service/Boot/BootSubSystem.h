#pragma once
// A named service of the base layers, created and started the first time
// somebody asks for it, after the sub-systems it depends on.
#include <cstdint>
#include <string>

namespace Boot {

class SubSystemManager;

class SubSystem {
public:
    explicit SubSystem(const char* name);
    virtual ~SubSystem();

    SubSystem(const SubSystem&) = delete;
    SubSystem& operator=(const SubSystem&) = delete;

    // The sub-system's own start work, run once by startInternal.
    virtual void start() = 0;
    // No sub-system is ever stopped; present for the start protocol.
    virtual void stop() = 0;
    // Ids of the sub-systems to start first, separated by ",".
    virtual const char* getDependencies();
    virtual void reserved1();
    virtual void reserved2();
    virtual void reserved3();
    virtual void reserved4();

    const std::string& getName() const { return m_Name; }
    std::uint32_t getFlags() const { return flags_; }

    void startDependencies();
    void startInternal();

    enum : std::uint32_t {
        fResolving = 1, // its dependencies are being started
        fStarted = 2,
        fNotStarted = 8, // entered the started table, start not yet successful
    };

protected:
    std::string m_Name;

private:
    friend class SubSystemManager;
    std::uint32_t flags_;
};

} // namespace Boot
