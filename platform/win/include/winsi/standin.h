#pragma once
// The stand-in's own interface for tests and for the host program: the
// configuration, the per-test reset and leak check, the journal, fault
// injection, clock control and the UI driver's script. System code (anything
// outside platform/) never includes this header.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace winsi {

// ---- configuration ---------------------------------------------------------
// Keys and meanings: codepage, drive.<X>, unc.<server>.<share>, user,
// computer, admin, privileges, locale, timezone, clock (real|virtual),
// clock.offset (minutes the real clock of this process runs ahead of the
// machine's, behind when negative; file times and the tick count stay the
// machine's),
// os.version ("major.minor.build"), ui.answers, ui.strict, restart.command,
// debugger (auto|never), debug.stderr, journal.file, process.record (starts
// are journaled, not run), shutdown.refuse (the error a shutdown request
// fails with), crash.step and crash.path (the process dies by SIGKILL at
// that step of a crash sweep, see crashAtPoint), files.fold-watch (no: folder
// name indexes are kept by the folder's times alone, as on file systems that
// inotify does not serve).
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

// Crash and failure sweeps over one operation: the steps of the file calls
// whose Windows path matches `pathPattern` (as for failNext) are counted from
// 1 — the entry of every file call that honours failNext, the middle of every
// WriteFile or C-runtime stream write, the moment after every completed move.
// At step n, crashAtPoint ends the process with SIGKILL (half of a write's
// bytes written), failAtPoint makes the call fail with `error` (entries only).
// A sweep runs the operation with n = 1, 2, ... until it passes fewer than n
// steps (sweepPointsPassed, or the child of a crash sweep living to the end).
// One sweep at a time; cleared by clearFaults and resetForTest.
void crashAtPoint(int n, const std::string& pathPattern);
void failAtPoint(int n, const std::string& pathPattern, DWORD error);
int sweepPointsPassed();

// Interleavings of processes, made exact: at the n-th `point` on a path that
// matches `pathPattern` (as for failNext) the process stops itself with
// SIGSTOP, for another process to act and then continue it with SIGCONT.
// Points: "entry" (the entry of a file call that honours failNext, as the
// sweeps count it) and "created" (a file CreateFile has just made, before its
// share mode is in force for other processes). Several stops may be set;
// each counts its own points and is gone once it stopped. Cleared by
// clearFaults and resetForTest.
void stopAtPoint(const std::string& point, int n, const std::string& pathPattern);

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

// State of one dialog item, as recorded and as inspected.
struct ItemState {
    int id = 0;
    std::string cls;  // "Button", "Edit", ... or a registered class
    std::string text; // UTF-8; a password edit reads "(password, n characters)"
    bool enabled = true;
    bool visible = true;
    int check = 0;                  // BST_* of check boxes and radio buttons
    std::vector<std::string> lines; // list and combo boxes
    std::vector<int> selection;     // selected lines
};

struct Record {
    std::string kind;    // "messagebox", "alert", "dialog", "modeless", "folder", "openfile", host kinds ...
    std::string owner;   // handle value in hex, or empty
    std::string caption; // UTF-8; a dialog's title
    std::string text;    // UTF-8
    unsigned type = 0;   // MB_* style bits of a message box
    int answer = 0;      // the button, a dialog's EndDialog value, 1 (IDOK) for a chosen path, 2 for cancel
    std::string how;     // "script", "default", "strict", "forced" (a dialog ended by the driver)
    // Dialogs: the template id (or the title in quotes), the items at the end
    // of WM_INITDIALOG and at the end of the run, and the actions performed.
    std::string name;
    std::vector<ItemState> opened, closed;
    std::vector<std::string> actions;
    // Choosers and text questions: the answered path ("(password given)" for
    // a password), empty for cancel.
    std::string path;
};

// Actions on a dialog, in the order they run inside its loop. Items are
// addressed by id; lines count from 0.
class DialogScript {
public:
    DialogScript& set(int item, const std::string& text);  // replaces the text as typing does
    DialogScript& type(int item, const std::string& text); // types at the caret
    DialogScript& click(int item);
    DialogScript& check(int item);   // clicks when not checked
    DialogScript& uncheck(int item); // clicks when checked
    DialogScript& select(int item, int line);
    DialogScript& select(int item, const std::vector<int>& lines);
    DialogScript& dropdown(int item, int line); // a combo box's line chosen in its drop-down
    DialogScript& dblclick(int item, int line);
    DialogScript& scroll(int item, int code); // SB_LINEUP ...
    DialogScript& key(const std::string& key); // "enter", "escape", "tab", "shift+tab", "alt+f4", "down", "a" ...
    DialogScript& enter() { return key("enter"); }
    DialogScript& escape() { return key("escape"); }
    DialogScript& tab() { return key("tab"); }
    DialogScript& closeBox(); // the caption's close box: WM_SYSCOMMAND SC_CLOSE
    DialogScript& wmClose();  // WM_CLOSE sent to the dialog
    DialogScript& clickAt(int x, int y, bool doubleClick = false); // client coordinates of the dialog
    DialogScript& expectText(int item, const std::string& text);  // the item's text must be this
    // The same actions in the script-file form ("set 1012 \"C:\In\"; click 1").
    std::string text() const;
    // Parses the script-file form; false with *error on a bad action.
    static bool parse(const std::string& text, DialogScript& out, std::string* error);

    std::vector<std::string> steps; // one action each, in the script-file form
};

// Answers the next interaction of `kind` with `answer` when its text (and
// caption) match: a plain string must occur in it, "/regex/" must match part
// of it (ECMAScript syntax), empty matches anything. Steps are used in order.
void expect(const std::string& kind, int answer, const std::string& text = "", const std::string& caption = "");
void expectMessageBox(int answer, const std::string& text = "", const std::string& caption = "");
// Dialogs: the next dialog named `name` (its template id, its title in double
// quotes, or "*" for any) runs `script` inside its loop; when the actions are
// used up and the dialog still runs, strict mode fails the test and the
// default answers end it. `modeless` steps serve modeless dialogs through
// serveModeless().
void expectDialog(const std::string& name, const DialogScript& script);
void expectModeless(const std::string& name, const DialogScript& script);
// Choosers: a Windows- or Linux-form path, or "cancel".
void expectFolder(const std::string& pathOrCancel);
void expectOpenFile(const std::string& pathOrCancel);
// Text questions of the host (host.file-open, host.file-save, host.password).
void expectText(const std::string& kind, const std::string& answerOrCancel);

// The host's batch command dialogs (kind "host.command-dialog"): the next one
// for `handler` ("*" for any) sets the parameters, each a name and its value
// as text, then ends with `answer` (IDOK or IDCANCEL). A plain "<kind> <answer>"
// step answers one too, without assignments.
using CommandAssignments = std::vector<std::pair<std::string, std::string>>;
void expectCommandDialog(const std::string& handler, const CommandAssignments& assignments, int answer = IDOK);

// Reads a script: one step per line, '#' starts a comment. Message boxes and
// alerts: "<kind> <answer> [text]" with the text matched as by expect() and
// answers as numbers or IDOK/IDCANCEL/... Dialogs: "dialog <name> <actions>"
// ("modeless" likewise), the name a template id, a title in double quotes
// or *, the actions separated by ';' as DialogScript::text() writes them.
// Choosers and text questions: "folder <path>", "openfile <path>",
// "host.file-open <path>", "host.file-save <path>", "host.password
// <password>", quoted when they hold blanks, or cancel. A batch command's
// dialog: "host.command-dialog <handler|*> <actions>", the actions "set <name>
// <value>" (quoted when it holds blanks) and "click IDOK|IDCANCEL" separated
// by ';' (host.command-dialog SetDocumentInfo set Title "Q3 report"; click IDOK).
bool loadScript(const std::string& linuxPath, std::string* error = nullptr);
// Steps not used yet.
size_t pendingSteps();

std::vector<Record> records();
void clear();
// A record's text for a one-line log (the journal, the host's UI log): each
// line break (CR LF, CR or LF) is written as the two characters "\n".
std::string oneLine(const std::string& text);

// Called with a description when strict mode meets an unscripted interaction
// or a script answer that the interaction cannot give. Tests install one that
// fails the running test.
void setFailureHook(std::function<void(const std::string&)> hook);

// For the host's own modal interactions (alerts): asks the driver for an
// answer as a message box with those buttons would get one, and records it.
int ask(const std::string& kind, HWND owner, const std::wstring& caption, const std::wstring& text, unsigned type);
// The buttons of a message box of that type (MB_OKCANCEL ...) as results, in
// order; none for a type the box does not know (ask() shows an OK box then).
std::vector<int> boxButtons(unsigned type);

// For the host's own text questions and the choosers: the scripted text (a
// path is translated from Linux form), or nullopt for cancel; recorded, a
// password only as "(password given)". Without a script: cancel (strict
// mode fails the test first).
std::optional<std::string> askText(const std::string& kind, HWND owner, const std::wstring& title,
                                   bool password = false);

// For the host's batch command dialogs: the answer (IDOK or IDCANCEL) and the
// scripted assignments; recorded. Without a step: IDOK and none (strict mode
// fails the test first and answers IDCANCEL). With a presenter's waiter, a
// dialog no step answers is the person's, shown as a form of `parameters`.
struct CommandDialogAnswer {
    int answer = IDOK;
    CommandAssignments assignments;
};
// One parameter of a command as its dialog offers it: the kind is "text",
// "string", "atom", "bool" or "int"; the value as a script would set it.
struct CommandParameter {
    std::string name, kind, value;
};
CommandDialogAnswer askCommandDialog(const std::string& handler, HWND owner, const std::wstring& title,
                                     const std::wstring& text, const std::vector<CommandParameter>& parameters = {});

// ---- window inspection and direct actions -----------------------------------
// The open dialog made from the template with that resource id (the most
// recent one), or from an in-memory template with that title; NULL when none.
HWND findDialog(unsigned templateId);
HWND findDialog(const std::string& title);
std::vector<ItemState> dialogState(HWND dialog);
ItemState itemState(HWND dialog, int item);
// Runs actions on an open (modeless) dialog now, with the notifications of
// user actions; false with *error when one cannot run.
bool act(HWND dialog, const DialogScript& script, std::string* error = nullptr);
// Serves one pending action of the modeless steps (the host calls it between
// its idle steps); false when nothing waits.
bool serveModeless();

// ---- fake metrics and monitors --------------------------------------------------
// The screen is one 1024 x 768 monitor at (0, 0), its work area 1024 x 740.
struct Monitor {
    RECT monitor{0, 0, 1024, 768};
    RECT work{0, 0, 1024, 740};
    bool primary = true;
};
void setMonitors(const std::vector<Monitor>& monitors); // empty: back to the default
std::vector<Monitor> currentMonitors();

// The pixels of a bitmap: rows from the top, each pixel 0x00RRGGBB.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// What was drawn into a window since its last BeginPaint (TextOut, DrawText,
// FillRect, Polygon, DrawFrameControl, DrawFocusRect, StretchBlt, BitBlt,
// SelectPalette, Rectangle), rectangles in its client coordinates.
struct DrawRecord {
    std::string op;
    std::string text;
    RECT rect{};
    std::vector<LONG> values;
    // StretchBlt and BitBlt: the source bitmap as it was when drawn (the
    // program may delete it right after); null without pixels.
    std::shared_ptr<const Image> image;
};
std::vector<DrawRecord> displayList(HWND window);

} // namespace ui

} // namespace winsi

#include "winsi/files.h"
