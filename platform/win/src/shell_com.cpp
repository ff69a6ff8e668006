// The component object model of the stand-in: initialisation counted per
// thread, the task allocator, in-process creation of the shell link, and
// the leak report of counts, objects and task blocks for resetForTest.
#include <windows.h>

#include <objbase.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include "shell_com.h"

extern "C" {
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}

namespace winsi::shell {

namespace {

// One thread's open initialisations and the model chosen by the first of them. CoUninitialize
// erases the entry when the count returns to 0, so the next CoInitializeEx may pick another model.
struct ThreadCom {
    int count = 0;
    DWORD model = COINIT_APARTMENTTHREADED;
};

// Shared by all threads; the functions below hold detail::tableMutex() while they touch it.
// taskBlocks maps each live block to the size the caller asked for, not the size malloc was given.
struct ComState {
    std::map<std::thread::id, ThreadCom> threads;
    std::set<ComObject*> objects;
    std::map<void*, size_t> taskBlocks;
};

// Created on first use and never deleted, so it is still there for objects destroyed during static
// destruction at exit.
ComState& state() {
    static ComState* s = new ComState;
    return *s;
}

std::string threadName(std::thread::id id) {
    std::ostringstream s;
    s << id;
    return s.str();
}

// The initialiser runs for its side effect: it registers two callbacks, the first clearing the
// state and the second listing what is still held, one line per leak.
const bool kResetHook = [] {
    detail::registerResetHook(
        "COM",
        [] {
            auto& s = state();
            s.threads.clear();
            // The objects a test did not release go with it.
            std::set<ComObject*> left;
            // The set is emptied before the loop because ~ComObject erases from s.objects. Walking
            // that set directly would invalidate the iterator on each deletion.
            left.swap(s.objects);
            for (ComObject* o : left)
                o->destroyForReset();
            for (auto& [p, n] : s.taskBlocks)
                std::free(p);
            s.taskBlocks.clear();
        },
        [] {
            std::vector<std::string> out;
            auto& s = state();
            for (auto& [id, t] : s.threads)
                if (t.count > 0)
                    out.push_back("thread " + threadName(id) + " initialised " + std::to_string(t.count) +
                                  " time(s) without CoUninitialize");
            for (ComObject* o : s.objects)
                out.push_back(o->describeCom());
            for (auto& [p, n] : s.taskBlocks) {
                char line[64];
                std::snprintf(line, sizeof line, "task memory %p: %zu bytes", p, n);
                out.push_back(line);
            }
            return out;
        });
    return true;
}();

} // namespace

// Runs before the derived constructor, so an object is listed before it is complete. The
// destructor likewise unlists it only after the derived part is gone.
ComObject::ComObject() {
    std::lock_guard lock(detail::tableMutex());
    state().objects.insert(this);
}

ComObject::~ComObject() {
    std::lock_guard lock(detail::tableMutex());
    state().objects.erase(this);
}

bool comInitialisedHere() {
    std::lock_guard lock(detail::tableMutex());
    auto& t = state().threads;
    auto it = t.find(std::this_thread::get_id());
    return it != t.end() && it->second.count > 0;
}

} // namespace winsi::shell

using namespace winsi;

extern "C" HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit) {
    if (reserved)
        return E_INVALIDARG;
    // Only the apartment bit takes part in the comparison of models; other option bits are
    // dropped. A first call with 6 and a second with 2 therefore agree, while a second with 0 is
    // refused.
    DWORD model = coInit & COINIT_APARTMENTTHREADED;
    std::lock_guard lock(detail::tableMutex());
    auto& t = shell::state().threads[std::this_thread::get_id()];
    if (t.count > 0) {
        // A refused change leaves the count alone, so the caller must not balance it with
        // CoUninitialize. S_FALSE below does count and needs its own CoUninitialize.
        if (t.model != model)
            return RPC_E_CHANGED_MODE;
        ++t.count;
        return S_FALSE;
    }
    t.count = 1;
    t.model = model;
    return S_OK;
}

extern "C" HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

extern "C" void CoUninitialize(void) {
    std::lock_guard lock(detail::tableMutex());
    auto& threads = shell::state().threads;
    auto it = threads.find(std::this_thread::get_id());
    if (it == threads.end() || it->second.count == 0) {
        // Windows ignores it; the journal keeps the imbalance visible.
        detail::journalAppend("com", "CoUninitialize without CoInitialize");
        return;
    }
    if (--it->second.count == 0)
        threads.erase(it);
}

extern "C" HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // comInitialisedHere and the ComObject constructor each take the table mutex themselves, so
    // this function does not hold it.
    if (!shell::comInitialisedHere())
        return CO_E_NOTINITIALIZED;
    if (!(classId == CLSID_ShellLink) || !(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    try {
        // The link starts with one reference. A successful QueryInterface makes it two and Release
        // brings it back to one for the caller; if the interface is refused, Release reaches zero
        // and deletes the object.
        IUnknown* link = shell::newShellLink();
        HRESULT hr = link->QueryInterface(riid, object);
        link->Release(); // the interface asked for holds the object, or nothing does
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

extern "C" LPVOID CoTaskMemAlloc(SIZE_T size) {
    // A request for 0 bytes still gets a block of its own, so null means failure only. The record
    // keeps the size 0.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        return nullptr;
    std::lock_guard lock(detail::tableMutex());
    try {
        // Inserting into the map can throw. The block is then freed and null returned, so no
        // exception crosses the C interface and no block goes out unrecorded.
        shell::state().taskBlocks[p] = size;
    } catch (const std::bad_alloc&) {
        std::free(p);
        return nullptr;
    }
    return p;
}

extern "C" LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size) {
    // Handled before the lock is taken, because CoTaskMemAlloc takes the same mutex.
    if (!block)
        return CoTaskMemAlloc(size);
    std::lock_guard lock(detail::tableMutex());
    auto& blocks = shell::state().taskBlocks;
    auto it = blocks.find(block);
    if (it == blocks.end())
        return nullptr; // not a task block: refused instead of corrupting the heap
    // The record is replaced only after realloc has succeeded. On failure the old block is still
    // valid, still recorded and still the caller's to free. Size 0 shrinks the block to one byte
    // instead of freeing it.
    void* p = std::realloc(block, size ? size : 1);
    if (!p)
        return nullptr;
    blocks.erase(it);
    blocks[p] = size;
    return p;
}

extern "C" void CoTaskMemFree(LPVOID block) {
    if (!block)
        return;
    std::lock_guard lock(detail::tableMutex());
    auto& blocks = shell::state().taskBlocks;
    auto it = blocks.find(block);
    // A foreign pointer or a second free of the same block ends up here and is only journalled;
    // passing it to free could corrupt the heap.
    if (it == blocks.end()) {
        detail::journalAppend("com", "CoTaskMemFree of a block it did not allocate");
        return;
    }
    blocks.erase(it);
    std::free(block);
}
