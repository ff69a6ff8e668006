// The module table (main program, loaded libraries, data-file modules, and
// modules found by address), module names and paths, and the resource
// functions over each module's .res image.
#include <windows.h>

#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "files_core.h"
#include "files_res.h"

using namespace winsi::files;
namespace detail = winsi::detail;

namespace {

struct ResourceObj;
struct ResourceDataObj;

// One entry of the module table. A file has at most one entry per kind, code or data file. Code
// modules start as main, as foreign (seen but not loaded here) or as loaded through LoadLibrary,
// and a foreign one can turn into a loaded one later.
struct ModuleObj : detail::HandleObject {
    std::string linuxPath;
    // Device and inode identify the module, so two paths that lead to the same file share one
    // entry.
    dev_t dev = 0;
    ino_t ino = 0;
    void* dl = nullptr;     // dlopen handle of a code module we hold
    // Counts LoadLibrary calls and counted GetModuleHandleEx calls. A foreign entry starts at 0,
    // and the main program's count is not changed.
    int refs = 1;
    bool dataFile = false;
    bool main = false;
    bool foreign = false;   // found by address: loaded by someone else
    // Resources, read on first use (data files: at load).
    std::once_flag resOnce;
    ResourceSet res;
    // One resource handle per entry, for as long as the module lives.
    std::vector<uint32_t> resourceHandles, dataHandles;

    std::string describe() const override {
        return std::string(dataFile ? "data-file module " : "module ") + linuxPath + " (" +
               std::to_string(refs) + " references)";
    }
    bool permanent() const override { return main || foreign; }
    // For the main program and foreign modules the file is read at the first resource call. If
    // that fails, the module has an empty set from then on and the read is not tried again.
    const ResourceSet& resources() {
        std::call_once(resOnce, [this] {
            if (readModuleResources(linuxPath, res) != ElfCheck::Ok)
                res = ResourceSet{};
        });
        return res;
    }
};

// Names a resource by its index in the module's entries. It holds the module by shared pointer,
// while the module lists only handle numbers, so the two do not keep each other alive in a ring.
struct ResourceObj : detail::HandleObject {
    std::shared_ptr<ModuleObj> module;
    size_t entry = 0;
    bool permanent() const override { return true; } // released with the module
};

// The same pair of module and index under a second handle kind, so LockResource can refuse a
// handle that came from FindResource and skipped LoadResource.
struct ResourceDataObj : detail::HandleObject {
    std::shared_ptr<ModuleObj> module;
    size_t entry = 0;
    bool permanent() const override { return true; }
};

// readlink adds no NUL, so the string is built from the returned length. An empty string means the
// link could not be read.
std::string selfExe() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return std::string(buf, size_t(n));
}

// Follows symbolic links, so a link and its target give the same identity. The outputs are written
// on success only.
bool fileId(const std::string& path, dev_t& dev, ino_t& ino) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    dev = st.st_dev;
    ino = st.st_ino;
    return true;
}

// The live module of that file and kind.
std::pair<uint32_t, std::shared_ptr<ModuleObj>> findByFile(dev_t dev, ino_t ino, bool dataFile) {
    // The callers hold the table lock, so the answer stays true while they act on it. The kind is
    // part of the match: a file loaded both as code and as a data file has two entries.
    for (auto& [h, obj] : detail::handlesOf(detail::Kind::Module)) {
        auto m = std::dynamic_pointer_cast<ModuleObj>(obj);
        if (m && m->dev == dev && m->ino == ino && m->dataFile == dataFile)
            return {h, m};
    }
    return {0, nullptr};
}

// The entry for the program itself is made when first asked for. Callers such as findByName
// already hold the table lock when they get here, so that mutex has to allow the same thread to
// lock it again.
uint32_t mainModule() {
    std::lock_guard lock(detail::tableMutex());
    for (auto& [h, obj] : detail::handlesOf(detail::Kind::Module)) {
        auto m = std::dynamic_pointer_cast<ModuleObj>(obj);
        if (m && m->main)
            return h;
    }
    auto m = std::make_shared<ModuleObj>();
    m->linuxPath = selfExe();
    fileId(m->linuxPath, m->dev, m->ino);
    m->main = true;
    m->refs = 1;
    return detail::handleAdd(detail::Kind::Module, m);
}

// A null module handle means the main program, as in the Windows functions built on this. The
// result is null for a handle that is not a live module.
std::shared_ptr<ModuleObj> moduleOf(HMODULE h, uint32_t* value = nullptr) {
    uint32_t v = h ? HandleToUlong(h) : mainModule();
    if (value)
        *value = v;
    return detail::handleGetAs<ModuleObj>(v, detail::Kind::Module);
}

// Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole string is taken as the
// name.
std::wstring fileNameOf(const std::string& linuxPath) {
    std::wstring w;
    fromUtf8(linuxPath.substr(linuxPath.rfind('/') + 1), w);
    return w;
}

// A module that the stand-in did not load: listed, never unloaded by it.
uint32_t registerForeign(const std::string& file) {
    dev_t dev;
    ino_t ino;
    if (!fileId(file, dev, ino))
        return 0;
    // The file may already be in the table, loaded or foreign; its entry is reused so that the
    // handle stays the same.
    if (uint32_t h = findByFile(dev, ino, false).first)
        return h;
    auto m = std::make_shared<ModuleObj>();
    m->linuxPath = file;
    m->dev = dev;
    m->ino = ino;
    m->foreign = true;
    m->refs = 0;
    return detail::handleAdd(detail::Kind::Module, m);
}

// GetModuleHandle's name rule.
uint32_t findByName(const std::wstring& name) {
    std::wstring n = name;
    size_t sep = n.find_last_of(L"\\/");
    std::wstring file = sep == std::wstring::npos ? n : n.substr(sep + 1);
    // The dot is looked for in the last part only: "my.dir\tool" still becomes "my.dir\tool.dll".
    if (file.find(L'.') == std::wstring::npos)
        n += L".dll";
    // A name with a folder is settled by file identity against the table. The loader's own list is
    // not searched in that case.
    if (sep != std::wstring::npos) {
        Resolved r;
        if (resolvePath(currentContext(), n, r) || !r.exists)
            return 0;
        dev_t dev;
        ino_t ino;
        if (!fileId(r.linux, dev, ino))
            return 0;
        return findByFile(dev, ino, false).first;
    }
    // Puts the main program in the table before the search, so its name can be found even if
    // nobody has asked for its handle yet.
    mainModule();
    for (auto& [h, obj] : detail::handlesOf(detail::Kind::Module)) {
        auto m = std::dynamic_pointer_cast<ModuleObj>(obj);
        // Data-file modules are passed over: their handles come from LoadLibraryEx and not from a
        // lookup by name.
        if (m && !m->dataFile && detail::equalNoCase(fileNameOf(m->linuxPath), n))
            return h;
    }
    // A shared object loaded by someone else (the host's own loader) is
    // known from now on.
    std::string found;
    auto visit = [&](const std::string& path) {
        // The first match wins. The loader lists the main program with an empty path, which is
        // skipped here because the table already holds it.
        if (found.empty() && !path.empty() && detail::equalNoCase(fileNameOf(path), n))
            found = path;
    };
    ::dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* data) {
            (*static_cast<decltype(visit)*>(data))(info->dlpi_name ? info->dlpi_name : "");
            // A zero tells dl_iterate_phdr to go on, so the whole list is visited even after a
            // match.
            return 0;
        },
        &visit);
    return found.empty() ? 0 : registerForeign(found);
}

// Gives the handle without adding a reference, so the caller must not pair it with FreeLibrary.
HMODULE getModuleHandle(const std::wstring* name) {
    if (!name)
        return HMODULE(mainModule());
    std::lock_guard lock(detail::tableMutex());
    uint32_t h = findByName(*name);
    if (!h)
        return fail(ERROR_MOD_NOT_FOUND, HMODULE(nullptr));
    return HMODULE(h);
}

} // namespace

extern "C" HMODULE GetModuleHandleW(LPCWSTR name) {
    std::wstring n = name ? name : L"";
    // A null name asks for the main program, while an empty one is a name to look up; the pointer
    // keeps the two apart.
    return getModuleHandle(name ? &n : nullptr);
}

extern "C" HMODULE GetModuleHandleA(LPCSTR name) {
    std::wstring n = fromAcp(name);
    return getModuleHandle(name ? &n : nullptr);
}

namespace {

// Finds a module by address, by name or, with null, the main program, and adds a reference unless
// told not to. The handle is nulled first, so the caller has null after the failures that follow.
BOOL getModuleHandleEx(DWORD flags, const void* nameOrAddress, bool wide, HMODULE* out) {
    if (!out || (flags & ~DWORD(7)))
        return fail(ERROR_INVALID_PARAMETER, BOOL(FALSE));
    *out = nullptr;
    bool keepCount = flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    // Held from the lookup to the counting below, so the module cannot be freed in between.
    std::lock_guard lock(detail::tableMutex());
    uint32_t h = 0;
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
        Dl_info info{};
        if (!nameOrAddress || !::dladdr(nameOrAddress, &info) || !info.dli_fname)
            return fail(ERROR_MOD_NOT_FOUND, BOOL(FALSE));
        std::string file = info.dli_fname;
        if (file.empty() || file.find('/') == std::string::npos)
            file = selfExe(); // the main program appears under its argv[0] or not at all
        dev_t dev;
        ino_t ino;
        if (!fileId(file, dev, ino))
            return fail(ERROR_MOD_NOT_FOUND, BOOL(FALSE));
        struct stat self;
        // The main program is recognised by file identity, not by name, and gets its own entry.
        // Otherwise it would be listed a second time as foreign.
        if (::stat("/proc/self/exe", &self) == 0 && self.st_dev == dev && self.st_ino == ino) {
            h = mainModule();
        } else {
            h = registerForeign(file);
            if (!h)
                return fail(ERROR_MOD_NOT_FOUND, BOOL(FALSE));
        }
    } else if (!nameOrAddress) {
        h = mainModule();
    } else {
        std::wstring n = wide ? std::wstring(static_cast<LPCWSTR>(nameOrAddress))
                              : fromAcp(static_cast<LPCSTR>(nameOrAddress));
        h = findByName(n);
        if (!h)
            return fail(ERROR_MOD_NOT_FOUND, BOOL(FALSE));
    }
    // The main program is not counted, matching FreeLibrary, which leaves its count alone as well.
    if (!keepCount)
        if (auto m = detail::handleGetAs<ModuleObj>(h, detail::Kind::Module); m && !m->main)
            ++m->refs;
    *out = HMODULE(h);
    return TRUE;
}

} // namespace

extern "C" BOOL GetModuleHandleExW(DWORD flags, LPCWSTR nameOrAddress, HMODULE* module) {
    return getModuleHandleEx(flags, nameOrAddress, true, module);
}

extern "C" BOOL GetModuleHandleExA(DWORD flags, LPCSTR nameOrAddress, HMODULE* module) {
    return getModuleHandleEx(flags, nameOrAddress, false, module);
}

namespace {

// The Windows form of the module's path, or 0 with the error.
DWORD moduleFileName(const char* fn, HMODULE h, std::wstring& out) {
    if (detail::injectedFault(fn))
        return 0;
    auto m = moduleOf(h);
    if (!m)
        return fail(ERROR_INVALID_HANDLE, DWORD(0));
    if (m->dataFile)
        return fail(ERROR_INVALID_PARAMETER, DWORD(0)); // data-file modules have no name, as on Windows
    PathContext ctx = currentContext();
    if (windowsFromLinux(m->linuxPath, "/", ctx.mounts, out))
        return fail(ERROR_INVALID_NAME, DWORD(0));
    return 1;
}

// A name that does not fit: size - 1 characters, a NUL, answer size, 122.
template <class C>
DWORD truncatedOut(const std::basic_string<C>& s, C* buffer, DWORD size) {
    if (!buffer || size == 0)
        return fail(ERROR_INSUFFICIENT_BUFFER, DWORD(0));
    // Strictly less, to leave room for the NUL. A path of 10 characters fits a buffer of 11 and
    // returns 10; with a buffer of 10 it is cut to 9 characters and returns 10 with error 122, so
    // the last error tells the two apart.
    if (s.size() < size) {
        std::copy(s.begin(), s.end(), buffer);
        buffer[s.size()] = 0;
        return DWORD(s.size());
    }
    std::copy(s.begin(), s.begin() + (size - 1), buffer);
    buffer[size - 1] = 0;
    return fail(ERROR_INSUFFICIENT_BUFFER, size);
}

} // namespace

extern "C" DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    std::wstring path;
    if (!moduleFileName("GetModuleFileNameW", module, path))
        return 0;
    return truncatedOut(path, buffer, size);
}

extern "C" DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    std::wstring path;
    if (!moduleFileName("GetModuleFileNameA", module, path))
        return 0;
    // Converted before it is measured, so size and the result count bytes of the ANSI text and not
    // wide characters.
    return truncatedOut(detail::wideToAcp(path), buffer, size);
}

// ---- loading ----

namespace {

// Where a bare module name is looked for: beside the main program, then in
// the current folder (no PATH search).
std::wstring locateModule(const std::wstring& path) {
    std::wstring p = path;
    size_t sep = p.find_last_of(L"\\/");
    std::wstring file = sep == std::wstring::npos ? p : p.substr(sep + 1);
    if (file.find(L'.') == std::wstring::npos)
        p += L".dll";
    // A path that names a folder is used as given, apart from the extension added above.
    if (sep != std::wstring::npos)
        return p;
    PathContext ctx = currentContext();
    std::string exe = selfExe();
    std::wstring exeDir;
    if (!exe.empty() && windowsFromLinux(exe.substr(0, exe.rfind('/')), "/", ctx.mounts, exeDir) == 0) {
        // A drive's root already ends in a backslash, other folders do not; this avoids a doubled
        // one.
        std::wstring beside = exeDir + (exeDir.back() == L'\\' ? L"" : L"\\") + p;
        Resolved r;
        if (resolvePath(ctx, beside, r) == 0 && r.exists)
            return beside;
    }
    // Still a bare name, which the caller resolves against the current folder. Whether it exists
    // there is checked by the caller.
    return p;
}

// Finds the file, then either counts up an entry that exists or adds one. A new code module is
// checked, entered in the table and only then handed to dlopen; each failure after that entry
// takes it out again.
HMODULE loadLibraryUnguarded(const char* fn, const std::wstring& path, DWORD flags) {
    if (detail::injectedFault(fn, path))
        return nullptr;
    constexpr DWORD kDataFlags =
        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE;
    if (flags & ~(kDataFlags | DWORD(LOAD_WITH_ALTERED_SEARCH_PATH)))
        return fail(ERROR_INVALID_PARAMETER, HMODULE(nullptr));
    // One of the three data flags is enough to make this a data-file load, in which dlopen is not
    // called.
    bool dataFile = flags & kDataFlags;
    if (path.empty())
        return fail(ERROR_MOD_NOT_FOUND, HMODULE(nullptr));
    std::wstring where = locateModule(path);
    Resolved r;
    // Windows reports a library that is not there as a missing module, whether the file or its
    // folder is missing. Other path errors pass through unchanged.
    if (uint32_t e = resolvePath(currentContext(), where, r))
        return fail(e == ERROR_PATH_NOT_FOUND || e == ERROR_FILE_NOT_FOUND ? DWORD(ERROR_MOD_NOT_FOUND) : e,
                    HMODULE(nullptr));
    dev_t dev;
    ino_t ino;
    if (!r.exists || !fileId(r.linux, dev, ino))
        return fail(ERROR_MOD_NOT_FOUND, HMODULE(nullptr));

    // Held through dlopen, so two threads loading the same file end up with one entry and a count
    // of 2. The module's initialisers therefore run with the table locked by this thread.
    std::lock_guard lock(detail::tableMutex());
    if (auto [h, m] = findByFile(dev, ino, dataFile); m) {
        if (m->foreign) {
            // Known so far only by address or name: now loaded through the
            // stand-in, with a reference of its own.
            m->dl = ::dlopen(r.linux.c_str(), RTLD_NOW | RTLD_LOCAL);
            // On failure the entry stays foreign, with its handle still valid for those who have
            // it.
            if (!m->dl)
                return fail(ERROR_MOD_NOT_FOUND, HMODULE(nullptr));
            m->foreign = false;
            m->refs = 1;
            return HMODULE(h);
        }
        // dlopen is not called again: an entry holds one loader reference however high its own
        // count is, and FreeLibrary gives that one back with a single dlclose.
        ++m->refs;
        return HMODULE(h);
    }
    auto m = std::make_shared<ModuleObj>();
    m->linuxPath = r.linux;
    m->dev = dev;
    m->ino = ino;
    m->dataFile = dataFile;
    // Checks the format and reads the resources; no code of the file runs.
    ResourceSet res;
    switch (readModuleResources(r.linux, res)) {
    case ElfCheck::Ok:
        break;
    case ElfCheck::NotFound:
        return fail(ERROR_MOD_NOT_FOUND, HMODULE(nullptr));
    case ElfCheck::NotElf:
        return fail(ERROR_BAD_EXE_FORMAT, HMODULE(nullptr));
    case ElfCheck::IoError:
        return fail(ERROR_READ_FAULT, HMODULE(nullptr));
    case ElfCheck::NoMemory:
        return fail(ERROR_NOT_ENOUGH_MEMORY, HMODULE(nullptr));
    }
    // Uses up the once flag, so that resources() returns this set and does not read the file
    // again.
    std::call_once(m->resOnce, [&] { m->res = std::move(res); });
    // In the table before its code runs: a module that asks for its own
    // handle while it initialises (by address) finds this entry.
    uint32_t h = detail::handleAdd(detail::Kind::Module, m);
    if (!h)
        return nullptr;
    if (!dataFile) {
        // RTLD_NOW makes missing symbols fail the load here and not at some later call; RTLD_LOCAL
        // keeps the module's symbols from serving libraries loaded afterwards.
        m->dl = ::dlopen(r.linux.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m->dl) {
            // Read directly after the failed dlopen, as a later dl call would replace or clear the
            // message.
            const char* why = ::dlerror();
            detail::journalAppend("module", "dlopen " + r.linux + " failed: " + (why ? why : "?"));
            detail::handleRemove(h, detail::Kind::Module);
            return fail(ERROR_MOD_NOT_FOUND, HMODULE(nullptr));
        }
    }
    return HMODULE(h);
}

// No C++ exception leaves a Windows function: running out of memory while
// loading is a failed load.
HMODULE loadLibrary(const char* fn, const std::wstring& path, DWORD flags) {
    try {
        return loadLibraryUnguarded(fn, path, flags);
    } catch (const std::bad_alloc&) {
        return fail(ERROR_NOT_ENOUGH_MEMORY, HMODULE(nullptr));
    }
}

} // namespace

extern "C" HMODULE LoadLibraryW(LPCWSTR path) { return loadLibrary("LoadLibraryW", path ? path : L"", 0); }
extern "C" HMODULE LoadLibraryA(LPCSTR path) { return loadLibrary("LoadLibraryA", fromAcp(path), 0); }

extern "C" HMODULE LoadLibraryExW(LPCWSTR path, HANDLE reserved, DWORD flags) {
    // The reserved argument must be null, as Windows documents it.
    if (reserved)
        return fail(ERROR_INVALID_PARAMETER, HMODULE(nullptr));
    return loadLibrary("LoadLibraryExW", path ? path : L"", flags);
}

extern "C" HMODULE LoadLibraryExA(LPCSTR path, HANDLE reserved, DWORD flags) {
    if (reserved)
        return fail(ERROR_INVALID_PARAMETER, HMODULE(nullptr));
    return loadLibrary("LoadLibraryExA", fromAcp(path), flags);
}

// Counts down and unloads at zero. A library loaded twice has a count of 2: the first call leaves
// it in place, the second removes its resource handles, its own handle and the code.
extern "C" BOOL FreeLibrary(HMODULE module) {
    std::lock_guard lock(detail::tableMutex());
    uint32_t v = HandleToUlong(module);
    auto m = detail::handleGetAs<ModuleObj>(v, detail::Kind::Module);
    if (!m)
        return fail(ERROR_INVALID_HANDLE, BOOL(FALSE));
    if (m->main)
        return TRUE;
    // A foreign entry can be at 0 already, and the count must not go below that. It is not
    // unloaded here in any case, because its loader is someone else.
    if (m->refs > 0)
        --m->refs;
    if (m->refs > 0 || m->foreign)
        return TRUE;
    // Each resource object holds a pointer to the module, so the module's memory would stay as
    // long as these handles did. Removing them also makes later use of them fail as invalid.
    for (uint32_t h : m->resourceHandles)
        detail::handleRemove(h, detail::Kind::Resource);
    for (uint32_t h : m->dataHandles)
        detail::handleRemove(h, detail::Kind::ResourceData);
    // Out of the table before dlclose runs the module's finalisers, so no lookup finds a module
    // that is going away. The local pointer keeps the object alive until the end of this function.
    detail::handleRemove(v, detail::Kind::Module);
    if (m->dl)
        ::dlclose(m->dl);
    m->dl = nullptr;
    return TRUE;
}

extern "C" FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    auto m = moduleOf(module);
    if (!m)
        return fail(ERROR_INVALID_HANDLE, FARPROC(nullptr));
    // A name below 65536 is an ordinal and not a string, and shared objects have no ordinals. A
    // data-file module has no code to look in.
    if (!name || IS_INTRESOURCE(name) || m->dataFile)
        return fail(ERROR_PROC_NOT_FOUND, FARPROC(nullptr));
    // dlopen with null gives a handle for the program's global symbols, closed again after the
    // lookup. A foreign module has no loader handle of ours, so nothing is found in it.
    void* dl = m->main ? ::dlopen(nullptr, RTLD_NOW) : m->dl;
    if (!dl)
        return fail(ERROR_PROC_NOT_FOUND, FARPROC(nullptr));
    void* sym = ::dlsym(dl, name);
    if (m->main)
        ::dlclose(dl);
    if (!sym)
        return fail(ERROR_PROC_NOT_FOUND, FARPROC(nullptr));
    return reinterpret_cast<FARPROC>(sym);
}

// ---- resources ----

namespace {

// The resource language choice follows the locale profile.
uint16_t userLanguage() { return GetUserDefaultLangID(); }

// Brings the ways to name a resource into one form: the number 101 and the text "#101" both become
// numeric 101. Other text is case-folded, so names compare without regard to case. A lone "#" is a
// name.
ResId idOf(const std::wstring* text, ULONG_PTR value) {
    ResId id;
    if (!text) {
        id.numeric = true;
        id.num = uint16_t(value);
        return id;
    }
    if (text->size() > 1 && (*text)[0] == L'#') {
        id.numeric = true;
        id.num = uint16_t(std::wcstoul(text->c_str() + 1, nullptr, 10));
        return id;
    }
    id.numeric = false;
    id.name = detail::foldCase(*text);
    return id;
}

ResId idW(LPCWSTR p) {
    // Asked before the pointer is read: a value that fits 16 bits is a number in pointer form and
    // must not be dereferenced.
    if (IS_INTRESOURCE(p))
        return idOf(nullptr, ULONG_PTR(p));
    std::wstring s(p);
    return idOf(&s, 0);
}

ResId idA(LPCSTR p) {
    if (IS_INTRESOURCE(p))
        return idOf(nullptr, ULONG_PTR(p));
    std::wstring s = fromAcp(p);
    return idOf(&s, 0);
}

// The handle of entry `e` of module `m` (one per entry, owned by the module).
template <class Obj>
uint32_t entryHandle(const std::shared_ptr<ModuleObj>& m, std::vector<uint32_t>& cache, detail::Kind kind,
                     size_t e) {
    // The cache runs parallel to the resource entries, with 0 for an entry without a handle yet.
    // The module's resources must have been read before this is called.
    if (cache.size() < m->res.entries.size())
        cache.resize(m->res.entries.size(), 0);
    // The remembered number is checked against the table too, so a handle that has been removed is
    // replaced by a new one.
    if (cache[e] && detail::handleGet(cache[e], kind))
        return cache[e];
    auto obj = std::make_shared<Obj>();
    obj->module = m;
    obj->entry = e;
    cache[e] = detail::handleAdd(kind, obj);
    return cache[e];
}

// Asking twice for the same resource gives the same handle. The table stays locked from the module
// lookup until the handle exists, so the module cannot be freed halfway.
HRSRC findResource(const char* fn, HMODULE module, const ResId& type, const ResId& name, const WORD* lang) {
    if (detail::injectedFault(fn))
        return nullptr;
    std::lock_guard lock(detail::tableMutex());
    auto m = moduleOf(module);
    if (!m)
        return fail(ERROR_INVALID_HANDLE, HRSRC(nullptr));
    const ResourceSet& set = m->resources();
    uint32_t err = ERROR_RESOURCE_DATA_NOT_FOUND;
    // A given language is looked up as such; without one, the choice among the languages present
    // starts from the user's language. Both report the reason for a miss in err.
    const ResEntry* e = lang ? findResourceLang(set, type, name, *lang, err)
                             : chooseResource(set, type, name, userLanguage(), err);
    if (!e)
        return fail(err, HRSRC(nullptr));
    // Both searches return a pointer into set.entries, so the difference from its start is the
    // entry's index.
    uint32_t h = entryHandle<ResourceObj>(m, m->resourceHandles, detail::Kind::Resource, size_t(e - set.entries.data()));
    return HRSRC(h);
}

} // namespace

extern "C" HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    if (!name || !type)
        return fail(ERROR_INVALID_PARAMETER, HRSRC(nullptr));
    return findResource("FindResourceW", module, idW(type), idW(name), nullptr);
}

extern "C" HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (!name || !type)
        return fail(ERROR_INVALID_PARAMETER, HRSRC(nullptr));
    return findResource("FindResourceA", module, idA(type), idA(name), nullptr);
}

extern "C" HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
    if (!name || !type)
        return fail(ERROR_INVALID_PARAMETER, HRSRC(nullptr));
    // The Ex forms take type before name, the plain forms name before type. findResource wants
    // type first, so mind the order when editing these four.
    return findResource("FindResourceExW", module, idW(type), idW(name), &language);
}

extern "C" HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
    if (!name || !type)
        return fail(ERROR_INVALID_PARAMETER, HRSRC(nullptr));
    return findResource("FindResourceExA", module, idA(type), idA(name), &language);
}

extern "C" HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    std::lock_guard lock(detail::tableMutex());
    auto r = detail::handleGetAs<ResourceObj>(HandleToUlong(resource), detail::Kind::Resource);
    if (!r)
        return fail(ERROR_INVALID_HANDLE, HGLOBAL(nullptr));
    // The module argument serves as a check: if given, it must be the one the resource came from.
    // With null, the resource's own module is used, even when that is not the main program.
    if (module && HandleToUlong(module) != 0) {
        auto m = moduleOf(module);
        if (m != r->module)
            return fail(ERROR_INVALID_HANDLE, HGLOBAL(nullptr));
    }
    return HGLOBAL(entryHandle<ResourceDataObj>(r->module, r->module->dataHandles, detail::Kind::ResourceData,
                                                r->entry));
}

// Returns a pointer straight into the module's resource image, without a copy. It stays valid
// while the module is loaded, and there is no matching unlock.
extern "C" LPVOID LockResource(HGLOBAL data) {
    auto d = detail::handleGetAs<ResourceDataObj>(HandleToUlong(data), detail::Kind::ResourceData);
    if (!d)
        return fail(ERROR_INVALID_HANDLE, LPVOID(nullptr));
    const ResEntry& e = d->module->res.entries[d->entry];
    return d->module->res.bytes.data() + e.offset;
}

extern "C" DWORD SizeofResource(HMODULE, HRSRC resource) {
    auto r = detail::handleGetAs<ResourceObj>(HandleToUlong(resource), detail::Kind::Resource);
    if (!r)
        return fail(ERROR_INVALID_HANDLE, DWORD(0));
    return r->module->res.entries[r->entry].size;
}

// FALSE is the success answer of this function on Windows. Nothing is released here, since the
// data belongs to the module.
extern "C" BOOL FreeResource(HGLOBAL) { return FALSE; }

namespace {

// Returns 1 or -1 and not a length, so an empty string that was found differs from a failure.
int loadString(const char* fn, HINSTANCE module, UINT id, std::wstring& out) {
    if (detail::injectedFault(fn))
        return -1;
    std::lock_guard lock(detail::tableMutex());
    auto m = moduleOf(module);
    if (!m)
        return fail(ERROR_INVALID_HANDLE, -1);
    const ResourceSet& set = m->resources();
    // A module without resources and a module that merely lacks this string give different errors.
    if (!loadStringRes(set, id, userLanguage(), out))
        return fail(set.entries.empty() ? DWORD(ERROR_RESOURCE_DATA_NOT_FOUND) : DWORD(ERROR_RESOURCE_NAME_NOT_FOUND),
                    -1);
    return 1;
}

} // namespace

extern "C" int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size) {
    if (!buffer || size <= 0)
        return fail(ERROR_INVALID_PARAMETER, 0);
    std::wstring s;
    if (loadString("LoadStringW", module, id, s) < 0) {
        // A failed lookup still leaves the caller an empty, terminated string.
        buffer[0] = 0;
        return 0;
    }
    // One place is kept for the NUL: a text of 10 characters in a buffer of 5 is cut to 4, and 4
    // is returned, without an error for the cut.
    size_t n = std::min(s.size(), size_t(size - 1));
    std::copy(s.begin(), s.begin() + n, buffer);
    buffer[n] = 0;
    return int(n);
}

extern "C" int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size) {
    if (!buffer || size <= 0)
        return fail(ERROR_INVALID_PARAMETER, 0);
    std::wstring s;
    if (loadString("LoadStringA", module, id, s) < 0) {
        buffer[0] = 0;
        return 0;
    }
    std::string a = detail::wideToAcp(s);
    // The room is measured in bytes of the converted text, which can be more than the wide string
    // has characters.
    size_t n = std::min(a.size(), size_t(size - 1));
    std::memcpy(buffer, a.data(), n);
    buffer[n] = 0;
    return int(n);
}

namespace {

// Offers `answer` each loaded module whose resource image holds `data`, with
// the module's handle and the offset in its image, until it answers (returns
// true); false when none did. The end belongs to the image too: an empty
// resource last in it points there and must keep its size of zero. Called
// with the handle table locked.
template <class Answer>
bool askModulesHolding(const void* data, Answer&& answer) {
    auto p = static_cast<const uint8_t*>(data);
    for (auto& [h, obj] : detail::handlesOf(detail::Kind::Module)) {
        auto m = std::dynamic_pointer_cast<ModuleObj>(obj);
        // An empty image means that the resources have not been read or that there are none;
        // either way no pointer can have come from it.
        if (!m || m->res.bytes.empty())
            continue;
        const uint8_t* base = m->res.bytes.data();
        if (p < base || p > base + m->res.bytes.size())
            continue;
        if (answer(h, *m, size_t(p - base)))
            return true;
    }
    return false;
}

} // namespace

namespace winsi::files {

// Which module and resource the data that LockResource handed out belongs
// to: the dialog manager names dialogs by it and bounds its template reads
// by the resource's size.
bool resourceOfData(const void* data, uint32_t* module, uint32_t* typeNumber, uint32_t* nameNumber,
                    std::wstring* name, size_t* size) {
    std::lock_guard lock(detail::tableMutex());
    return askModulesHolding(data, [&](uint32_t h, const ModuleObj& m, size_t offset) {
        for (const ResEntry& e : m.res.entries) {
            // Matches the start of a resource and not its middle. A pointer inside one finds no
            // entry here; resourceBytesLeft is the function that accepts those.
            if (e.offset != offset)
                continue;
            *module = h;
            *typeNumber = e.type.numeric ? e.type.num : 0;
            *nameNumber = e.name.numeric ? e.name.num : 0;
            *name = e.name.numeric ? std::wstring() : e.name.name;
            *size = e.size;
            return true;
        }
        return false;
    });
}

// Bytes left from `p` to the end of the resource it points into, when it
// points into a loaded module's resource data.
bool resourceBytesLeft(const void* data, size_t* left) {
    std::lock_guard lock(detail::tableMutex());
    return askModulesHolding(data, [&](uint32_t, const ModuleObj& m, size_t offset) {
        // For a resource at offset 100 with 40 bytes, a pointer at offset 110 has 30 left.
        // Comparing the difference with the size avoids an addition that could overflow.
        for (const ResEntry& e : m.res.entries)
            if (offset >= e.offset && offset - e.offset < e.size) {
                *left = e.size - (offset - e.offset);
                return true;
            }
        *left = 0;
        // Inside the image but in no resource: the answer is known, and it is zero bytes. False is
        // left for pointers outside the loaded images, about which nothing can be said.
        return true;
    });
}

} // namespace winsi::files
