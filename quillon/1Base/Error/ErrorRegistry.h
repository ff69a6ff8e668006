#pragma once
// The process-wide record of the exceptions alive at a moment, with
// observers told of every exception that comes and goes.
#include <cstdint>

namespace Error {

class CExcImplementation;
struct CExcData;

class CExcObserver {
public:
    virtual ~CExcObserver() = default;
    virtual void added(CExcImplementation* exc, const CExcData* data) = 0;
    virtual void removed(CExcImplementation* exc) = 0;
};

class CExcRegistry {
public:
    // The registry holds at most this many entries; once full, the entry
    // in slot overflowSlot is forgotten to make room.
    static constexpr uint32_t slotCount = 128;
    static constexpr uint32_t maxEntries = slotCount - 1;
    static constexpr uint32_t overflowSlot = 64;

    virtual ~CExcRegistry() = default;
    // The oldest live entry, null when there is none.
    virtual CExcImplementation* getFirst() const = 0;
    // The slot just past the live entries, which never holds a live one:
    // always null.
    virtual CExcImplementation* getAtCount() const = 0;
    virtual void addObserver(CExcObserver* observer) = 0;
    virtual void removeObserver(CExcObserver* observer) = 0;
    virtual void add(CExcImplementation* exc, const CExcData* data) = 0;
    // False when the exception is not recorded (never added, or dropped).
    virtual bool remove(CExcImplementation* exc) = 0; // lint-ok: the registry's own operation
    // Number of live entries, and the live entry of a slot (null past them).
    virtual uint32_t getCount() const = 0;
    virtual CExcImplementation* getAt(uint32_t slot) const = 0;
};

// Created on first use, kept until unload.
CExcRegistry& getExcRegistry();

} // namespace Error
