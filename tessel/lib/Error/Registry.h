#pragma once
// The process-wide table of the library exception objects that are alive.
#include <cstdint>
#include <vector>

#include "Error/Exception.h"

namespace Error {

class CExcObserver {
public:
    virtual void added(const CException& e, const CExcData* data) = 0;
    virtual void removed(const CException& e) = 0;

protected:
    ~CExcObserver() = default;
};

class CException::CRegistry {
public:
    virtual CException* const* getEntries() const = 0;
    virtual const std::uint32_t& getCount() const = 0;

protected:
    ~CRegistry() = default;
};

class CExceptionRegistry : public CException::CRegistry {
public:
    static constexpr std::uint32_t slots = 128;
    // At this count a new entry first drops the one at dropIndex.
    static constexpr std::uint32_t maxCount = 127;
    static constexpr std::uint32_t dropIndex = 64;

    CException* const* getEntries() const override { return entries_; }
    const std::uint32_t& getCount() const override { return count_; }

    // Called by CException's constructors and destructor only.
    void add(CException* e, const CExcData* data);
    bool remove(CException* e); // lint-ok: a registry member, not the C library's

    // Tessel's build adds none; tests and diagnostics may.
    void addObserver(CExcObserver* o);
    void removeObserver(CExcObserver* o);

private:
    CException* entries_[slots] = {};
    std::uint32_t count_ = 0;
    std::vector<CExcObserver*> observers_;
};

} // namespace Error
