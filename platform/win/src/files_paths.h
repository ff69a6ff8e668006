#pragma once
// Windows-form paths and their Linux targets: parsing and normalisation,
// the drive and share mounts, the case-insensitive resolver and the reverse
// mapping. Internal to the stand-in; everything here works on UTF-32 wide
// strings and Linux UTF-8 byte names.
#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "winsi_internal.h"

namespace winsi::files {

constexpr size_t kMaxPath = 259;        // characters of a full path, without the NUL
constexpr size_t kMaxExtendedPath = 32767;
constexpr size_t kMaxComponent = 255;

// Linux names are UTF-8 bytes; decoding is strict (false for invalid UTF-8).
inline std::string toUtf8(const std::wstring& s) { return detail::wideToUtf8(s); }
inline bool fromUtf8(const std::string& s, std::wstring& out) {
    auto w = detail::utf8ToWideStrict(s);
    if (!w)
        return false;
    out = std::move(*w);
    return true;
}

struct Share {
    std::wstring server, share;
    std::string folder;
    std::string realFolder; // the folder with its links resolved, when that differs
};

struct Mounts {
    std::string drives[26]; // Linux folder per letter; empty = not mapped ('Z' is "/")
    std::string realDrives[26]; // the same with links resolved, when that differs
    std::vector<Share> shares;
};

struct WinPath {
    bool unc = false;
    wchar_t drive = 0;            // 'A'..'Z' when not UNC
    std::wstring server, share;   // UNC root
    std::vector<std::wstring> parts;
    bool extended = false;        // given with the \\?\ prefix
    bool nulDevice = false;       // last component is the NUL device
    bool isRoot() const { return parts.empty(); }
    std::wstring root() const;    // "X:\" or "\\server\share"
    std::wstring str() const;     // full Windows form, with the \\?\ prefix when extended
};

enum ParseFlags : unsigned {
    kAllowWildcards = 1, // '*' and '?' allowed in the last component (search patterns)
};

// Normalises a Windows-form path. cwd is the current directory (absolute,
// normalised) or nullptr when there is none; relative forms then fail with 3.
[[nodiscard]] uint32_t parsePath(const std::wstring& in, const WinPath* cwd, WinPath& out, unsigned flags = 0);

bool hasWildcards(const std::wstring& s);
// A character no name may hold (`*` and `?` allowed when `allowWildcards`).
bool forbiddenInName(wchar_t c, bool allowWildcards);
bool isReservedDeviceName(const std::wstring& name);
// A name that the Windows side may see (no forbidden characters, no trailing
// dot or blank, not a reserved device name, at most 255 characters).
bool nameWindowsCanHold(const std::wstring& name);

// The Linux folder of the path's drive or share.
[[nodiscard]] uint32_t mountRoot(const WinPath& p, const Mounts& m, std::string& root);

// Linux path of a normalised Windows path, components taken as written.
std::string lexicalLinuxPath(const std::string& root, const WinPath& p);

// Lexically canonical absolute Linux path (relative ones against cwd).
std::string canonicalLinux(const std::string& path, const std::string& cwd);

// Reverse mapping; fails with 123 when a component cannot be a Windows name.
uint32_t windowsFromLinux(const std::string& linuxPath, const std::string& cwd, const Mounts& m,
                          std::wstring& out);

// ---- resolution on disk ----

struct PathContext {
    Mounts mounts;
    std::optional<WinPath> cwd;
};

enum ResolveFlags : unsigned {
    kPattern = 1,       // the last component is a search pattern: not looked up
};

struct Resolved {
    WinPath win;
    std::string root;                       // mount folder (Linux)
    std::string linux;                      // Linux path of the entry
    std::string parentLinux;                // Linux path of the folder holding it
    std::vector<std::wstring> diskParts;    // components in their on-disk spelling
    bool exists = false;                    // the final entry exists (lstat)
    struct stat st {};                      // lstat of the final entry when it exists
    bool isRoot() const { return win.isRoot(); }
    bool isLink() const { return exists && S_ISLNK(st.st_mode); }
};

// 0, a syntax or mount error, or 3 when a folder on the way is missing.
[[nodiscard]] uint32_t resolvePath(const PathContext& ctx, const std::wstring& path, Resolved& out, unsigned flags = 0);

// Whether times read at `now` can no longer be those of a later change:
// what a cache keyed on an entry's change time may trust.
bool timesSettled(const timespec& changed, const timespec& now);

// The entry of a folder whose name equals `name` ignoring case: the exact
// name when it exists, else the first match in byte order. Empty if none.
std::string findEntryFold(const std::string& folder, const std::wstring& name, bool* ambiguous = nullptr);


} // namespace winsi::files
