#pragma once
// Menu commands of a ZNT plug-in: what an item is called, what it does, and
// whether it shows marked or disabled. The application keeps clones.
#include <cstdint>
#include <string>

class ZNTMenuCommand {
public:
    virtual ~ZNTMenuCommand() = default;
    // The item title into `out` (the base leaves it as it is).
    virtual std::string& GetName(std::string& out, int32_t = 0) const { return out; }
    virtual void SetName(const std::string&) {}
    virtual std::string GetText(int32_t) const { return {}; }
    virtual void Execute(int32_t) {}
    virtual ZNTMenuCommand* Clone() const = 0;
    virtual bool IsMarked(int32_t) const { return false; }
    virtual bool IsDisabled(int32_t) const { return false; }
    virtual bool GetFlag(int32_t) const { return false; }
};

class ZNTSimpleMenuCommand : public ZNTMenuCommand {
public:
    typedef void (*ExecuteFunction)(int32_t value);

    ZNTSimpleMenuCommand(const std::string& name, ExecuteFunction function)
        : mExecuteFunction(function), mName(name) {}

    std::string& GetName(std::string& out, int32_t = 0) const override;
    void SetName(const std::string& name) override { mName = name; }
    std::string GetText(int32_t) const override { return {}; }
    // Without a function: an internal-error report, nothing else.
    void Execute(int32_t value) override;
    ZNTMenuCommand* Clone() const override;
    bool IsMarked(int32_t) const override { return false; }
    bool IsDisabled(int32_t) const override { return mExecuteFunction == nullptr; }
    bool GetFlag(int32_t) const override { return false; }

protected:
    ExecuteFunction mExecuteFunction;
    std::string mName;
    uint32_t mExtra = 0;
};
