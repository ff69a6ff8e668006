#pragma once
// Shared machinery of the stand-in's source files: the handle table, last
// error from errno, fault injection, the journal, the configuration, text
// conversion helpers and the clock. Never installed, never seen by system code.
#include <windows.h>
#include <winsi/standin.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace winsi::detail {

// ---- one lock for the stand-in's tables --------------------------------------
std::recursive_mutex& tableMutex();

// ---- configuration -------------------------------------------------------------
// Read lazily (function-local statics only: plug-ins call in during their
// static initialisation).
std::string configString(const std::string& key, const std::string& fallback = "");
bool configBool(const std::string& key, bool fallback = false);
long configInt(const std::string& key, long fallback);
// Linux folder mapped to drive `letter` (any case): drive.C always has one;
// Z is "/"; others only when configured.
std::optional<std::string> driveFolder(wchar_t letter);
// Linux folder of \\server\share (names compared ignoring case), if configured.
std::optional<std::string> uncFolder(std::wstring_view server, std::wstring_view share);
struct Mount {
    std::wstring root;  // "C:" or "\\server\share" as configured (server/share as written in the key)
    std::string folder; // Linux folder, without a trailing '/'
};
// Every configured mount except Z:, drives first in letter order.
std::vector<Mount> mounts();
// Incremented by every configuration change, for caches keyed on mappings.
uint64_t configGeneration();

// The stand-in's user name (the `user` key, else the login name).
std::wstring userName();
// Creates the system-drive layout (C:\Windows, C:\Users\<user>\AppData\...,
// C:\ProgramData, C:\StandIn\...) under drive.C once per mapping; folders
// that exist are left alone. Answers the drive's Linux folder.
const std::string& ensureSystemDrive();

// Writes the effective configuration to C:\StandIn\config.ini (key=value
// lines) for programs the stand-in starts, which get WINSTANDIN_CONFIG
// pointing at it. Answers the Linux path, or empty when it cannot be written.
std::string writeChildConfig();

// ---- last error ---------------------------------------------------------------
void setLastError(DWORD code);
// Sets the last error and answers `result`: the stand-in's one failure helper
// (`return fail(ERROR_PATH_NOT_FOUND, FALSE);`).
template <class T>
T fail(DWORD code, T result) {
    setLastError(code);
    return result;
}
// What a failing POSIX call means for the operation at hand.
enum class ErrnoOp {
    Generic,
    CreateFile,   // EEXIST -> ERROR_FILE_EXISTS
    CreateFolder, // EEXIST -> ERROR_ALREADY_EXISTS
    Move,         // EEXIST -> ERROR_ALREADY_EXISTS
    RemoveFolder, // ENOTEMPTY/EEXIST -> ERROR_DIR_NOT_EMPTY, ENOTDIR -> ERROR_DIRECTORY
    Read,         // EIO -> ERROR_READ_FAULT
    Write,        // EIO -> ERROR_WRITE_FAULT
};
DWORD errnoToError(int err, ErrnoOp op = ErrnoOp::Generic);
// Maps `err` (pass errno right at the failing call) and sets it as last error;
// answers the code.
DWORD setLastErrorFromErrno(int err, ErrnoOp op = ErrnoOp::Generic);

// ---- fault injection ----------------------------------------------------------
// When a fault registered with failNext matches `function` (exact name, or the
// name without its trailing A/W) and `path`, consumes one count, journals it,
// sets the last error and answers true: the caller then fails as it would for
// that error. `path` is the Windows form the caller was given.
bool injectedFault(const char* function, std::wstring_view path = {});
// The same without setting the last error: answers the error code to use.
std::optional<DWORD> takeFault(const char* function, std::wstring_view path = {});

// ---- sweep points -------------------------------------------------------------
// The steps of file calls that a crash or failure sweep counts
// (winsi::crashAtPoint, winsi::failAtPoint): the entry of every call that
// honours faults, the middle of a write, the moment after a completed move.
enum class SweepPoint { Entry, MidWrite, AfterMove };
struct SweepAction {
    bool crash = false;          // the process must end now (after half the bytes at MidWrite)
    std::optional<DWORD> error;  // the call fails with this (entry points of a failure sweep)
};
// Counts the point when a sweep is armed and `path` matches its pattern.
SweepAction sweepPoint(SweepPoint point, std::wstring_view path);
// Stops the process (SIGSTOP) when a stop set by stopAtPoint counts its
// n-th `point` ("entry", "created") on a path that matches.
void stopPoint(const char* point, std::wstring_view path);
// Ends the process as a kill would: SIGKILL, nothing flushed or cleaned up.
[[noreturn]] void crashNow();

// ---- journal ------------------------------------------------------------------
void journalAppend(const std::string& kind, const std::string& text);

// ---- reset hooks --------------------------------------------------------------
// Areas with state of their own register a reset (run by resetForTest after
// the leak check) and optionally a leak reporter (lines of live objects).
void registerResetHook(const char* area, std::function<void()> reset,
                       std::function<std::vector<std::string>()> leaks = {});

// ---- handles ------------------------------------------------------------------
// Value layout: kind in the top byte, then an 8-bit slot generation, then a
// 16-bit slot index. 0 and 0xFFFFFFFF are never issued; kind 0x80 is left to
// the predefined registry roots.
enum class Kind : uint8_t {
    File = 0x01,
    Find = 0x02,
    Global = 0x03,
    Module = 0x04,
    Resource = 0x05,
    ResourceData = 0x06,
    Process = 0x07,
    Thread = 0x08,
    Token = 0x09,
    Window = 0x0A,
    Menu = 0x0B,
    DeviceContext = 0x0C,
    Font = 0x0D,
    Bitmap = 0x0E,
    Palette = 0x0F,
    Brush = 0x10,
    Pen = 0x11,
    Icon = 0x12,
    Monitor = 0x13,
    Key = 0x14,
    Policy = 0x15,
    CryptProvider = 0x16,
    Event = 0x17,
    // further kinds: below 0x80
};
const char* kindName(Kind kind);

struct HandleObject {
    virtual ~HandleObject() = default;
    // One line for the leak report.
    virtual std::string describe() const { return {}; }
    // Objects that live as long as the process (the main program's module)
    // are neither reported as leaks nor removed by a reset.
    virtual bool permanent() const { return false; }
};

// Adds `object`; answers its handle value, or 0 (last error 8) when the
// kind's table is full.
uint32_t handleAdd(Kind kind, std::shared_ptr<HandleObject> object);
// The object of a live handle of that kind, or null (last error untouched).
std::shared_ptr<HandleObject> handleGet(uint32_t value, Kind kind);
template <class T>
std::shared_ptr<T> handleGetAs(uint32_t value, Kind kind) {
    return std::dynamic_pointer_cast<T>(handleGet(value, kind));
}
// Removes a live handle; answers its object, or null when the value was not a
// live handle of that kind. The slot's generation moves on, so the old value
// stays invalid.
std::shared_ptr<HandleObject> handleRemove(uint32_t value, Kind kind);
// Kind byte of a value (whether live or not).
inline Kind kindOf(uint32_t value) { return static_cast<Kind>(value >> 24); }
// Every live handle of `kind` (for tables that walk their objects).
std::vector<std::pair<uint32_t, std::shared_ptr<HandleObject>>> handlesOf(Kind kind);

template <class Tag>
inline uint32_t raw(WinHandle<Tag> h) {
    return h.winsi_value;
}

// ---- text -----------------------------------------------------------------------
// The configured narrow code page (1252 or 65001).
UINT acp();
// Narrow text of CP_ACP to wide; never fails for 1252; invalid UTF-8 becomes
// U+FFFD for 65001.
std::wstring acpToWide(std::string_view text);
// Wide to CP_ACP with the default character '?'; *usedDefault tells whether
// something was replaced.
std::string wideToAcp(std::wstring_view text, bool* usedDefault = nullptr);
// Linux names and texts: UTF-8 <-> UTF-32.
std::string wideToUtf8(std::wstring_view text);
std::wstring utf8ToWide(std::string_view text);                     // ill-formed -> U+FFFD
std::optional<std::wstring> utf8ToWideStrict(std::string_view text); // ill-formed -> nullopt
// UTF-16 as stored in files and resources to wide; a surrogate pair is
// joined, a lone surrogate stays as it is.
std::wstring utf16ToWide(std::u16string_view text);
// Is every character expressible in CP_ACP (no default character needed)?
bool representableInAcp(std::wstring_view text);
// The stand-in's case folding (simple per-code-point upper case).
wchar_t foldCase(wchar_t c);
std::wstring foldCase(std::wstring_view text);
bool equalNoCase(std::wstring_view a, std::wstring_view b);
// '*' and '?' wildcard match ignoring case (for fault patterns and the like;
// not the DOS directory-search rules).
bool wildcardMatch(std::wstring_view pattern, std::wstring_view text);

// Copies `text` into a caller's buffer of `size` characters following the
// common "answer length without NUL, or the size needed with NUL" rule;
// answers what the API answers.
UINT copyOut(std::wstring_view text, LPWSTR buffer, UINT size);
UINT copyOut(std::string_view text, LPSTR buffer, UINT size);

// ---- clock ----------------------------------------------------------------------
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL; // 1970-01-01 in 100-ns ticks
uint64_t nowFileTime();     // UTC, 100-ns ticks since 1601
uint64_t monotonicMs();     // behind GetTickCount64
void sleepMs(uint64_t ms);  // virtual clock: advances and returns at once
inline uint64_t toTicks(const FILETIME& ft) {
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME toFileTime(uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}
// Linux seconds + nanoseconds since 1970 -> FILETIME ticks (clamped at 0).
uint64_t unixToTicks(int64_t seconds, int64_t nanoseconds);
// FILETIME ticks -> Linux seconds and nanoseconds.
void ticksToUnix(uint64_t ticks, int64_t* seconds, int64_t* nanoseconds);
// Bias in minutes (UTC = local + bias) in force at the UTC instant `utcTicks`;
// *daylight tells whether daylight saving applies.
int32_t biasAt(uint64_t utcTicks, bool* daylight = nullptr);
// Bias for a local time (resolves the doubled and the skipped hour like
// Windows: the later of two and standard time for a gap).
int32_t biasForLocal(uint64_t localTicks, int isDstHint, bool* daylight = nullptr);

} // namespace winsi::detail
