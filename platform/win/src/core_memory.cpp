// Local memory (addresses, tracked so a wrong pointer is refused) and global
// memory (32-bit handles for fixed and movable blocks alike).
#include "winsi_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace winsi::detail {

namespace {

// A 32-bit process could never hold more; refusing early also keeps the
// sanitizers from aborting on absurd sizes.
constexpr SIZE_T kMaxBlock = 0x7FFFFFFF;

#ifdef NDEBUG
constexpr bool kFillUninitialised = false;
#else
constexpr bool kFillUninitialised = true; // 0xCD shows bytes read before written
#endif

// Built on first use and never deleted, so blocks can be allocated before this file's own statics
// are set up and freed after static destructors have run. The Local functions hold tableMutex()
// for each access.
std::unordered_map<void*, SIZE_T>& localBlocks() {
    static auto* m = new std::unordered_map<void*, SIZE_T>;
    return *m;
}

// A request for 0 bytes still allocates one, because malloc(0) may return null and the callers
// read null as failure. It also gives the block an address of its own. On failure no error is set;
// that is left to the callers.
void* rawAlloc(SIZE_T bytes, bool zero) {
    void* p = std::malloc(bytes ? bytes : 1);
    if (p && (zero || kFillUninitialised))
        std::memset(p, zero ? 0 : 0xCD, bytes ? bytes : 1);
    return p;
}

// A discarded block has a handle but no storage: data is null and size is 0. Code that sets
// discarded has to keep the three together, since GlobalSize and GlobalReAlloc rely on it.
struct GlobalBlock : HandleObject {
    bool movable = false;
    bool discardable = false;
    bool discarded = false;
    // Counts for movable blocks alone; GlobalLock and GlobalUnlock return before touching it when
    // the block is fixed.
    unsigned lockCount = 0;
    // The size last asked for, not the capacity: after shrinking in place from 100 to 40 bytes
    // this reads 40 while the storage still has 100.
    SIZE_T size = 0;
    unsigned char* data = nullptr;

    ~GlobalBlock() override { std::free(data); }
    std::string describe() const override {
        char line[96];
        std::snprintf(line, sizeof line, "%s block of %zu bytes%s, lock count %u", movable ? "movable" : "fixed",
                      size, discarded ? " (discarded)" : "", lockCount);
        return line;
    }
};

// Callers take null for a bad handle. The shared_ptr they get keeps the block and its storage
// alive until they return, even if the handle is removed meanwhile.
std::shared_ptr<GlobalBlock> block(HGLOBAL h) { return handleGetAs<GlobalBlock>(raw(h), Kind::Global); }

} // namespace
} // namespace winsi::detail

using namespace winsi::detail;

extern "C" {

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    if (injectedFault("LocalAlloc"))
        return nullptr;
    // A local handle is the address itself, so LMEM_MOVEABLE is refused here like other unknown
    // flags. LMEM_FIXED is 0 and passes.
    if (flags & ~UINT(LMEM_ZEROINIT)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (bytes > kMaxBlock) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* p = rawAlloc(bytes, flags & LMEM_ZEROINIT);
    if (!p) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard lock(tableMutex());
    localBlocks()[p] = bytes;
    return p;
}

// Allocates, copies and frees even when shrinking, so the address changes with each success and
// the old one is refused from then on. On failure the old block stays valid and tracked.
HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags) {
    std::lock_guard lock(tableMutex());
    auto it = localBlocks().find(mem);
    if (it == localBlocks().end()) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (flags & ~UINT(LMEM_ZEROINIT | LMEM_MOVEABLE)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (bytes > kMaxBlock) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    SIZE_T old = it->second;
    void* p = rawAlloc(bytes, flags & LMEM_ZEROINIT);
    if (!p) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Growing from 10 to 30 bytes copies 10 and leaves the other 20 as rawAlloc filled them, zero
    // with LMEM_ZEROINIT. Shrinking from 30 to 10 copies 10.
    std::memcpy(p, mem, std::min(old, bytes));
    std::free(mem);
    // Erase before inserting: the insertion may rehash the map, which would invalidate the
    // iterator.
    localBlocks().erase(it);
    localBlocks()[p] = bytes;
    return p;
}

// Null means success and the handle itself means failure. Freeing null succeeds and leaves the
// last error alone.
HLOCAL LocalFree(HLOCAL mem) {
    if (!mem)
        return nullptr;
    std::lock_guard lock(tableMutex());
    auto it = localBlocks().find(mem);
    if (it == localBlocks().end()) {
        setLastError(ERROR_INVALID_HANDLE);
        return mem;
    }
    localBlocks().erase(it);
    std::free(mem);
    return nullptr;
}

// A tracked block of 0 bytes also answers 0, but without setting an error, so 0 alone does not
// prove a bad handle.
SIZE_T LocalSize(HLOCAL mem) {
    std::lock_guard lock(tableMutex());
    auto it = localBlocks().find(mem);
    if (it == localBlocks().end()) {
        setLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return it->second;
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (injectedFault("GlobalAlloc"))
        return nullptr;
    constexpr UINT accepted = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE | GMEM_DISCARDABLE | GMEM_NOCOMPACT |
                              GMEM_NODISCARD;
    if (flags & ~accepted) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (bytes > kMaxBlock) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto b = std::make_shared<GlobalBlock>();
    b->movable = flags & GMEM_MOVEABLE;
    b->discardable = flags & GMEM_DISCARDABLE;
    b->size = bytes;
    // A movable block of 0 bytes starts out discarded; GlobalLock refuses it until GlobalReAlloc
    // gives it a size. A fixed one gets real storage of one byte.
    if (b->movable && bytes == 0) {
        b->discarded = true;
    } else {
        b->data = static_cast<unsigned char*>(rawAlloc(bytes, flags & GMEM_ZEROINIT));
        if (!b->data) {
            setLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    return HGLOBAL(handleAdd(Kind::Global, std::move(b)));
}

// On success the handle stays the same while the data may move. The cases are tried in order:
// change attributes, discard, resize in place, move to new storage.
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
    std::lock_guard lock(tableMutex());
    auto b = block(mem);
    if (!b) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    constexpr UINT accepted = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_MODIFY | GMEM_DISCARDABLE | GMEM_NOCOMPACT |
                              GMEM_NODISCARD | GMEM_SHARE;
    if (flags & ~accepted) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // With GMEM_MODIFY the byte count is ignored. A fixed block can become movable but not the
    // reverse, while discardable follows the flag both ways.
    if (flags & GMEM_MODIFY) {
        if (flags & GMEM_MOVEABLE)
            b->movable = true;
        b->discardable = flags & GMEM_DISCARDABLE;
        return mem;
    }
    if (bytes > kMaxBlock) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (injectedFault("GlobalReAlloc"))
        return nullptr; // the block stays as it was
    if (b->movable && bytes == 0) {
        // A locked block has a pointer in use, so its storage cannot be dropped.
        if (b->lockCount) {
            setLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        std::free(b->data);
        b->data = nullptr;
        b->size = 0;
        b->discarded = true;
        return mem;
    }
    // GMEM_MOVEABLE in the call permits a move even of a fixed or locked block. Without it, a
    // fixed block of 100 bytes can go to 50 in place, but a request for 200 fails.
    bool mayMove = (flags & GMEM_MOVEABLE) || (b->movable && b->lockCount == 0) || b->discarded;
    if (!mayMove) {
        if (bytes > b->size) {
            setLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        b->size = bytes; // shrinks in place; the storage keeps its capacity
        return mem;
    }
    // Always a new place, so a pointer kept from an earlier lock is caught.
    auto* fresh = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
    if (!fresh) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A discarded block has no bytes to copy. Otherwise growing from 10 to 30 keeps 10, and just
    // the 20 new bytes are filled below.
    SIZE_T keep = b->discarded ? 0 : std::min(b->size, bytes);
    if (keep)
        std::memcpy(fresh, b->data, keep);
    if (bytes > keep && ((flags & GMEM_ZEROINIT) || kFillUninitialised))
        std::memset(fresh + keep, (flags & GMEM_ZEROINIT) ? 0 : 0xCD, bytes - keep);
    std::free(b->data);
    b->data = fresh;
    b->size = bytes;
    b->discarded = false;
    return mem;
}

LPVOID GlobalLock(HGLOBAL mem) {
    if (injectedFault("GlobalLock"))
        return nullptr;
    std::lock_guard lock(tableMutex());
    auto b = block(mem);
    if (!b) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!b->movable)
        return b->data;
    if (b->discarded || b->size == 0) {
        setLastError(ERROR_DISCARDED);
        return nullptr;
    }
    // The count stops at 255, the most GMEM_LOCKCOUNT can show. Later locks still succeed but are
    // not counted, so after 300 locks the block is free again after 255 unlocks.
    if (b->lockCount < 255)
        ++b->lockCount;
    return b->data;
}

// FALSE is not always a failure; the last error tells the cases apart. From a count of 2, the
// first call gives TRUE and the second FALSE with ERROR_SUCCESS; a third gives FALSE with
// ERROR_NOT_LOCKED.
BOOL GlobalUnlock(HGLOBAL mem) {
    std::lock_guard lock(tableMutex());
    auto b = block(mem);
    if (!b) {
        setLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!b->movable) {
        setLastError(ERROR_SUCCESS);
        return FALSE;
    }
    if (b->lockCount == 0) {
        setLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--b->lockCount > 0)
        return TRUE;
    setLastError(ERROR_SUCCESS);
    return FALSE;
}

SIZE_T GlobalSize(HGLOBAL mem) {
    std::lock_guard lock(tableMutex());
    auto b = block(mem);
    if (!b) {
        setLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return b->discarded ? 0 : b->size;
}

UINT GlobalFlags(HGLOBAL mem) {
    std::lock_guard lock(tableMutex());
    auto b = block(mem);
    if (!b) {
        setLastError(ERROR_INVALID_HANDLE);
        return GMEM_INVALID_HANDLE;
    }
    return (b->lockCount & GMEM_LOCKCOUNT) | (b->discarded ? GMEM_DISCARDED : 0) |
           (b->discardable ? GMEM_DISCARDABLE : 0);
}

HGLOBAL GlobalHandle(LPCVOID mem) {
    std::lock_guard lock(tableMutex());
    // Compares start addresses, so a pointer into the middle of a block is not found. Null is
    // ruled out first because discarded blocks hold a null data pointer and would match it.
    if (mem)
        for (auto& [value, object] : handlesOf(Kind::Global))
            if (auto* b = dynamic_cast<GlobalBlock*>(object.get()); b && b->data == mem)
                return HGLOBAL(value);
    setLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// The lock count is not consulted, so a locked block can be freed too. As with LocalFree, the
// handle comes back on failure.
HGLOBAL GlobalFree(HGLOBAL mem) {
    if (!handleRemove(raw(mem), Kind::Global)) {
        setLastError(ERROR_INVALID_HANDLE);
        return mem;
    }
    return nullptr;
}

} // extern "C"

namespace winsi {

std::vector<std::string> liveGlobalBlocks() {
    std::vector<std::string> out;
    for (auto& [value, object] : handlesOf(Kind::Global)) {
        char head[24];
        std::snprintf(head, sizeof head, "0x%08X: ", value);
        out.push_back(head + object->describe());
    }
    return out;
}

} // namespace winsi

namespace winsi::detail {
namespace {
// Local blocks left over are leaks too (FormatMessage buffers not freed).
const bool kLocalHook = [] {
    // Registered while statics are initialised. The first function frees the blocks left over, the
    // second lists them as text.
    registerResetHook(
        "local memory",
        [] {
            for (auto& [p, n] : localBlocks())
                std::free(p);
            localBlocks().clear();
        },
        [] {
            std::vector<std::string> out;
            for (auto& [p, n] : localBlocks()) {
                char line[64];
                std::snprintf(line, sizeof line, "%p: %zu bytes", p, n);
                out.push_back(line);
            }
            return out;
        });
    return true;
}();
} // namespace
} // namespace winsi::detail
