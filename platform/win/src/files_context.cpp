// The path layer's view of the configuration (drive and share mounts, the
// current directory) and the Linux/Windows translation of the test and host
// interface.
#include <windows.h>
#include <winsi/standin.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include "files_core.h"

namespace winsi::files {

namespace {

// Builds the context; `complete` is false when some mount folder could not be
// resolved (missing now, it may appear later through a link).
PathContext buildContext(const std::string& cwdLinux, bool& complete) {
    complete = true;
    PathContext c;
    c.mounts.drives['C' - 'A'] = detail::ensureSystemDrive();
    for (const auto& m : detail::mounts()) {
        if (m.root.size() == 2 && m.root[1] == L':') {
            wchar_t letter = detail::foldCase(m.root[0]);
            if (letter >= L'A' && letter < L'Z')
                c.mounts.drives[letter - L'A'] = m.folder;
        } else if (m.root.size() > 2 && m.root[0] == L'\\' && m.root[1] == L'\\') {
            size_t sep = m.root.find(L'\\', 2);
            if (sep != std::wstring::npos)
                c.mounts.shares.push_back({m.root.substr(2, sep - 2), m.root.substr(sep + 1), m.folder, {}});
        }
    }
    auto real = [&complete](const std::string& folder) {
        std::string out;
        if (char* r = ::realpath(folder.c_str(), nullptr)) {
            if (folder != r)
                out = r;
            std::free(r);
        } else {
            complete = false;
        }
        return out;
    };
    for (int d = 0; d < 25; ++d)
        if (!c.mounts.drives[d].empty())
            c.mounts.realDrives[d] = real(c.mounts.drives[d]);
    for (auto& sh : c.mounts.shares)
        sh.realFolder = real(sh.folder);
    if (!cwdLinux.empty()) {
        std::wstring w;
        WinPath p;
        if (windowsFromLinux(cwdLinux, "/", c.mounts, w) == 0 && parsePath(w, nullptr, p) == 0)
            c.cwd = p;
    }
    return c;
}

struct ContextCache {
    std::mutex mutex;
    bool valid = false;
    uint64_t generation = 0;
    std::string cwd;
    PathContext context;
};

} // namespace

// Every path call needs the mounts with their links resolved and the current
// folder in Windows form; reading them anew (the configuration, a realpath
// per mount, the reverse mapping of the current folder) cost more than the
// look-up itself. They are kept while the configuration and the current
// folder stay the same.
PathContext currentContext() {
    std::string cwd;
    if (char* c = ::getcwd(nullptr, 0)) {
        cwd = c;
        std::free(c);
    }
    static auto* cache = new ContextCache;
    const uint64_t generation = detail::configGeneration();
    {
        std::lock_guard lock(cache->mutex);
        if (cache->valid && cache->generation == generation && cache->cwd == cwd)
            return cache->context;
    }
    bool complete = false;
    PathContext c = buildContext(cwd, complete);
    // Never the configuration's lock inside this one: callers may hold it.
    const bool unchanged = detail::configGeneration() == generation;
    std::lock_guard lock(cache->mutex);
    cache->valid = complete && unchanged;
    if (cache->valid) {
        cache->generation = generation;
        cache->cwd = cwd;
        cache->context = c;
    }
    return c;
}

uint32_t ensureFolderTree(const std::wstring& path, mode_t mode) {
    WinPath w;
    if (uint32_t e = parsePath(path, nullptr, w))
        return e;
    PathContext ctx = currentContext();
    WinPath step = w;
    for (size_t i = 1; i <= w.parts.size(); ++i) {
        step.parts.assign(w.parts.begin(), w.parts.begin() + i);
        Resolved r;
        if (uint32_t e = resolvePath(ctx, step.str(), r))
            return e;
        if (r.exists)
            continue;
        if (::mkdir(r.linux.c_str(), mode) != 0 && errno != EEXIST)
            return detail::errnoToError(errno, detail::ErrnoOp::CreateFolder);
    }
    return 0;
}

} // namespace winsi::files

namespace winsi {

std::optional<std::string> toLinuxPath(const std::wstring& windowsPath, DWORD* error) {
    using namespace files;
    PathContext ctx = currentContext();
    Resolved r;
    uint32_t e = resolvePath(ctx, windowsPath, r);
    if (e == ERROR_PATH_NOT_FOUND) {
        // Folders that do not exist yet: the rest is taken as written.
        WinPath w;
        std::string root;
        if (parsePath(windowsPath, ctx.cwd ? &*ctx.cwd : nullptr, w) == 0 && mountRoot(w, ctx.mounts, root) == 0)
            return lexicalLinuxPath(root, w);
    }
    if (e) {
        if (error)
            *error = e;
        return std::nullopt;
    }
    return r.linux;
}

std::optional<std::wstring> toWindowsPath(const std::string& linuxPath, DWORD* error) {
    using namespace files;
    PathContext ctx = currentContext();
    std::string cwd = "/";
    if (char* c = ::getcwd(nullptr, 0)) {
        cwd = c;
        std::free(c);
    }
    std::wstring out;
    if (uint32_t e = windowsFromLinux(linuxPath, cwd, ctx.mounts, out)) {
        if (error)
            *error = e;
        return std::nullopt;
    }
    return out;
}

} // namespace winsi
