#pragma once
// The stand-in's own interface for tests and for the host program: the
// configuration, the per-test reset and leak check, the journal, fault
// injection, clock control and the UI driver's script. System code (anything
// outside platform/) never includes this header.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace winsi {

// ---- configuration ---------------------------------------------------------
// Keys and meanings: codepage, drive.<X>, unc.<server>.<share>, user,
// computer, admin, privileges, locale, timezone, clock (real|virtual),
// os.version ("major.minor.build"), ui.answers, ui.strict, restart.command,
// debugger (auto|never), debug.stderr, journal.file.
struct Config {
    std::map<std::string, std::string> values;

    Config& set(const std::string& key, const std::string& value) {
        values[key] = value;
        return *this;
    }
};

// Merges `config` into the effective configuration (later keys win).
void configure(const Config& config);

// The effective value of one key, if it has one.
std::optional<std::string> configValue(const std::string& key);

// Every key and value in effect (defaults, WINSTANDIN_CONFIG file, configure()).
std::map<std::string, std::string> effectiveConfig();

// Starts a test afresh: fails (returns the list of what is still live) when
// handles, global or local blocks are left over; otherwise forgets journal,
// faults, UI script, clock settings and configuration overrides, then applies
// `config` over the defaults. An empty result means the reset happened. With
// `force`, leftovers are reported and freed anyway.
std::vector<std::string> resetForTest(const Config& config, bool force = false);

// Handles still open, one line each ("kind 0x01000003: description").
std::vector<std::string> liveHandles();
// Global memory blocks not yet freed, one line each.
std::vector<std::string> liveGlobalBlocks();

// ---- journal -----------------------------------------------------------------
// Ordered records of side effects: "ui", "debug" (OutputDebugString),
// "debugbreak", "fault", "process", "shutdown", "registry", "secret", ...
struct JournalRecord {
    std::string kind;
    std::string text;
};
std::vector<JournalRecord> journal();
std::vector<JournalRecord> journal(const std::string& kind);
void clearJournal();
// Everything OutputDebugString wrote since the last clear, concatenated.
std::string debugOutput();

// ---- fault injection ---------------------------------------------------------
// The next `count` calls of `function` (e.g. "CreateDirectoryW", or the
// A/W-neutral "CreateDirectory" for both) whose path matches `pathPattern`
// (case-insensitive, '*' and '?' wildcards; empty = any path) fail with
// `error` as their last error. Used where the file system cannot produce the
// failure (tests run as root). Besides the file functions, these honour
// faults: GlobalAlloc, GlobalReAlloc (the block stays as it was), GlobalLock,
// LocalAlloc, FormatMessage, MultiByteToWideChar, WideCharToMultiByte,
// FileTimeToSystemTime, SystemTimeToFileTime, GetUserName, GetComputerName,
// GetWindowsDirectory, and the CRT clock (_time64 answers -1, the breakdowns
// EINVAL, _mktime64 -1; the error code is then not used).
void failNext(const std::string& function, const std::string& pathPattern, DWORD error, int count = 1);
void clearFaults();

// ---- clock -------------------------------------------------------------------
// Only with clock=virtual: the wall clock and the tick count move through
// these calls and Sleep, nothing else.
void setNow(FILETIME utc);
void setNow(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0); // UTC
void advance(uint64_t milliseconds);
void setTickCount(uint64_t milliseconds);
bool clockIsVirtual();

// A fixed time-zone rule in the form of TIME_ZONE_INFORMATION: biases in
// minutes (UTC = local + bias); a change date gives month (0 = no daylight
// saving), the week in the month (1-4, 5 = last), the day of the week
// (0 = Sunday) and the local hour and minute of the change.
struct ZoneDate {
    int month = 0;
    int week = 0;
    int dayOfWeek = 0;
    int hour = 0;
    int minute = 0;
};
struct ZoneRule {
    int bias = 0;
    int standardBias = 0;
    int daylightBias = -60;
    ZoneDate standardDate; // change from daylight to standard time
    ZoneDate daylightDate; // change from standard to daylight time
};
// Replaces the process's TZ for every local-time computation of the stand-in.
void setZoneRule(const ZoneRule& rule);
// Back to the process's TZ (or the `timezone` key).
void clearZoneRule();
// Central European rule (UTC+1, daylight last Sunday of March 02:00 to last
// Sunday of October 03:00), for tests.
ZoneRule centralEuropeanRule();

// ---- providers ---------------------------------------------------------------
// Memory status answered by GlobalMemoryStatus(Ex) instead of /proc/meminfo
// (bytes). Cleared by resetForTest.
struct MemoryStatus {
    uint64_t totalPhys = 0;
    uint64_t availPhys = 0;
    uint64_t totalPageFile = 0;
    uint64_t availPageFile = 0;
    uint64_t totalVirtual = 0x80000000ULL;
    uint64_t availVirtual = 0x80000000ULL;
};
void setMemoryStatus(const MemoryStatus& status);
void clearMemoryStatus();

// ---- UI driver ---------------------------------------------------------------
namespace ui {

struct Record {
    std::string kind;    // "messagebox", "alert", ...
    std::string owner;   // handle value in hex, or empty
    std::string caption; // UTF-8
    std::string text;    // UTF-8
    unsigned type = 0;   // MB_* style bits of a message box
    int answer = 0;
    std::string how;     // "script", "default", "strict"
};

// Answers the next interaction of `kind` with `answer` when its text (and
// caption) match: a plain string must occur in it, "/regex/" must match part
// of it (ECMAScript syntax), empty matches anything. Steps are used in order.
void expect(const std::string& kind, int answer, const std::string& text = "", const std::string& caption = "");
void expectMessageBox(int answer, const std::string& text = "", const std::string& caption = "");
// Reads a script: one step per line, "<kind> <answer> [text]" with the text
// matched as by expect(); answers as numbers or IDOK/IDCANCEL/...; '#' starts
// a comment.
bool loadScript(const std::string& linuxPath, std::string* error = nullptr);
// Steps not used yet.
size_t pendingSteps();

std::vector<Record> records();
void clear();

// Called with a description when strict mode meets an unscripted interaction
// or a script answer that the interaction cannot give. Tests install one that
// fails the running test.
void setFailureHook(std::function<void(const std::string&)> hook);

// For the host's own modal interactions (alerts): asks the driver for an
// answer as a message box with those buttons would get one, and records it.
int ask(const std::string& kind, HWND owner, const std::wstring& caption, const std::wstring& text, unsigned type);

} // namespace ui

} // namespace winsi

#include "winsi/files.h"
