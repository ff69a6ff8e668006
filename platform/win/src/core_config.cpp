// Configuration, journal, fault injection and the per-test reset.
#include "winsi_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace winsi::detail {

// Recursive because functions that hold it call others that take it again: journalAppend() asks
// configBool() and ensureSystemDrive(), and the latter asks configGeneration().
std::recursive_mutex& tableMutex() {
    // Never destroyed: plug-ins may call in from their own static destructors.
    static std::recursive_mutex* m = new std::recursive_mutex;
    return *m;
}

namespace {

// Text of nothing but blanks has no first character to keep and gives an empty string.
std::string trim(std::string s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Goes by the effective user first, then USER, then a fixed name. The result is a copy because
// getpwuid() reuses its storage.
std::string loginName() {
    if (struct passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name)
        return pw->pw_name;
    if (const char* u = std::getenv("USER"); u && *u)
        return u;
    return "user";
}

std::string netbiosName() {
    // Zero-filled, with one byte held back from gethostname(), so a truncated name is still
    // terminated.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !*host)
        return "STANDIN";
    std::string name(host);
    // "build-7.example.org" becomes "BUILD-7". A host name that starts with a dot leaves nothing
    // and falls back at the end.
    name = name.substr(0, name.find('.'));
    if (name.size() > 15)
        name.resize(15);
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name.empty() ? "STANDIN" : name;
}

// The program's locale profile from the usual environment variables.
std::string defaultLocale() {
    // The first variable that is set decides, even when its language is not in the list:
    // LC_ALL=it_IT gives en-US although LANG says de_DE. The territory is dropped, so de_AT gives
    // de-DE.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v)
            continue;
        std::string lang(v, std::strcspn(v, "_.@"));
        if (lang == "de")
            return "de-DE";
        if (lang == "fr")
            return "fr-FR";
        if (lang == "es")
            return "es-ES";
        return "en-US";
    }
    return "en-US";
}

// ensureSystemDrive() calls this again and compares the text, because the parents of this one
// folder may be created.
std::string defaultSystemDrive() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg)
        return std::string(xdg) + "/winstandin/C";
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        if (struct passwd* pw = getpwuid(geteuid()))
            home = pw->pw_dir;
    return std::string(home && *home ? home : "/tmp") + "/.local/share/winstandin/C";
}

// Keys are case-sensitive except the drive letter of "drive.<X>" and the
// server/share of "unc.<server>.<share>", which are stored upper-cased.
std::string normaliseKey(std::string key) {
    // " drive.c " becomes "drive.C". Both storing and looking up go through here, so the two
    // spellings meet at one entry.
    key = trim(key);
    if (key.rfind("drive.", 0) == 0 || key.rfind("unc.", 0) == 0)
        for (size_t i = key.find('.') + 1; i < key.size(); ++i)
            key[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[i])));
    return key;
}

// Settings in two layers, with overrides looked up before base. The functions that use it hold
// tableMutex().
struct ConfigState {
    std::map<std::string, std::string> base;      // built-in defaults and the WINSTANDIN_CONFIG file
    std::map<std::string, std::string> overrides; // configure() and resetForTest()
    // Raised on each change so that acp() and ensureSystemDrive() notice that their cached answer
    // is old. Starting at 1 keeps it apart from their initial zero.
    uint64_t generation = 1;
    std::string appliedTz;
    std::optional<std::string> processTz; // TZ as the process had it, put back when the key goes

    ConfigState() {
        // Must be captured before applyTimezone() first runs, since that may overwrite TZ.
        if (const char* tz = std::getenv("TZ"))
            processTz = tz;
        base = {
            {"codepage", "1252"},       {"drive.C", defaultSystemDrive()},
            {"user", loginName()},      {"computer", netbiosName()},
            {"admin", "false"},         {"privileges", "SeShutdownPrivilege"},
            {"locale", defaultLocale()}, {"clock", "real"},
            {"os.version", "5.1.2600"}, {"ui.strict", "false"},
            {"debugger", "auto"},       {"debug.stderr", "false"},
        };
        // Lines from the file replace built-in defaults of the same key, and a later line replaces
        // an earlier one. If the file cannot be opened, the defaults stand.
        if (const char* file = std::getenv("WINSTANDIN_CONFIG"); file && *file) {
            std::ifstream in(file);
            std::string line;
            while (std::getline(in, line)) {
                line = trim(line);
                if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[')
                    continue;
                // Splits at the first "=", so a value may contain more of them: "drive.d =
                // /srv/a=b" maps drive.D to "/srv/a=b".
                size_t eq = line.find('=');
                if (eq == std::string::npos)
                    continue;
                base[normaliseKey(line.substr(0, eq))] = trim(line.substr(eq + 1));
            }
        }
        applyTimezone();
    }

    // An override that is present but empty still hides the base value, which is how a drive can
    // be unmapped.
    std::optional<std::string> get(const std::string& key) const {
        if (auto it = overrides.find(key); it != overrides.end())
            return it->second;
        if (auto it = base.find(key); it != base.end())
            return it->second;
        return std::nullopt;
    }

    // Touches the environment just when the wanted zone differs from the one applied last. Without
    // a "timezone" key both are empty at the start, and TZ is left as found.
    void applyTimezone() {
        auto tz = get("timezone");
        std::string want = tz ? *tz : std::string();
        if (want == appliedTz)
            return;
        if (!want.empty())
            setenv("TZ", want.c_str(), 1);
        else if (processTz)
            setenv("TZ", processTz->c_str(), 1);
        else
            unsetenv("TZ");
        // The C library reads TZ again on this call; setting the variable alone is not enough for
        // localtime_r().
        tzset();
        appliedTz = want;
    }
};

ConfigState& configState() {
    static ConfigState* s = new ConfigState;
    return *s;
}

} // namespace

// The fallback serves a key that is missing; one set to an empty string comes back empty. Returned
// by value because the lock ends here.
std::string configString(const std::string& key, const std::string& fallback) {
    std::lock_guard lock(tableMutex());
    auto v = configState().get(normaliseKey(key));
    return v ? *v : fallback;
}

// Unlike configString(), an empty value takes the fallback, and so does a word that is neither a
// yes nor a no.
bool configBool(const std::string& key, bool fallback) {
    std::string v = configString(key);
    if (v.empty())
        return fallback;
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
    if (v == "1" || v == "true" || v == "yes" || v == "on")
        return true;
    if (v == "0" || v == "false" || v == "no" || v == "off")
        return false;
    return fallback;
}

// The whole text must be a number in range, or the fallback applies. Base 0 takes C prefixes:
// "0x4E4" is 1252, and "010" is 8.
long configInt(const std::string& key, long fallback) {
    std::string v = configString(key);
    if (v.empty())
        return fallback;
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(v.c_str(), &end, 0);
    return (errno || !end || *end) ? fallback : n;
}

uint64_t configGeneration() {
    std::lock_guard lock(tableMutex());
    return configState().generation;
}

namespace {
// A configured folder without trailing slashes; none when unset or empty.
std::optional<std::string> configFolder(const std::string& key) {
    std::string v = configString(key);
    if (v.empty())
        return std::nullopt;
    // Stops at one character so that "/" itself survives.
    while (v.size() > 1 && v.back() == '/')
        v.pop_back();
    return v;
}
} // namespace

std::optional<std::string> driveFolder(wchar_t letter) {
    if (letter >= L'a' && letter <= L'z')
        letter = static_cast<wchar_t>(letter - L'a' + L'A');
    if (letter < L'A' || letter > L'Z')
        return std::nullopt;
    // Z: is the root of the file system whatever the configuration says; mounts() leaves it out of
    // its list accordingly.
    if (letter == L'Z')
        return std::string("/");
    std::string key = "drive.";
    key += static_cast<char>(letter);
    return configFolder(key);
}

std::optional<std::string> uncFolder(std::wstring_view server, std::wstring_view share) {
    // Server "nas" and share "docs" look up "unc.NAS.DOCS", the same form normaliseKey() stores.
    std::string key = "unc." + wideToUtf8(foldCase(server)) + "." + wideToUtf8(foldCase(share));
    return configFolder(key);
}

std::vector<Mount> mounts() {
    std::vector<Mount> out;
    for (auto& [key, value] : effectiveConfig()) {
        if (value.empty())
            continue;
        std::string folder = value;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (key.size() == 7 && key.rfind("drive.", 0) == 0 && key[6] >= 'A' && key[6] < 'Z') {
            out.push_back({std::wstring(1, static_cast<wchar_t>(key[6])) + L":", folder});
        } else if (key.rfind("unc.", 0) == 0) {
            // Splits at the last dot, so the server may contain dots and the share may not:
            // "unc.FILES.LAN.DOCS" is \\FILES.LAN\DOCS. The test that follows drops keys with an
            // empty server or share.
            size_t dot = key.rfind('.');
            if (dot <= 4 || dot + 1 >= key.size())
                continue;
            out.push_back({L"\\\\" + utf8ToWide(key.substr(4, dot - 4)) + L"\\" + utf8ToWide(key.substr(dot + 1)),
                           folder});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Mount& a, const Mount& b) {
        // A root of two characters is a drive such as "C:". Drives come before shares, each group
        // in order of name.
        bool ad = a.root.size() == 2, bd = b.root.size() == 2;
        if (ad != bd)
            return ad;
        return a.root < b.root;
    });
    return out;
}

std::wstring userName() { return utf8ToWide(configString("user", "user")); }

namespace {
// For "/a/b" it makes "/a" with 0755 and then "/a/b" with the given mode, both subject to the
// umask. It stops silently at the first folder it cannot make.
void makeFolder(const std::string& path, mode_t mode) {
    // Parents first; an existing folder keeps its mode.
    for (size_t pos = 1; pos != std::string::npos;) {
        pos = path.find('/', pos + 1);
        std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), pos == std::string::npos ? mode : 0755) != 0 && errno != EEXIST)
            return;
    }
}
} // namespace

// Answers the C: folder without a trailing slash, or an empty string when C: is unmapped. Folders
// are made once per configuration generation. The reference is to a shared string that is
// rewritten after a change, so copy it to keep it.
const std::string& ensureSystemDrive() {
    static std::string* prepared = new std::string;
    static uint64_t* preparedGeneration = new uint64_t(0);
    std::lock_guard lock(tableMutex());
    uint64_t gen = configGeneration();
    if (*preparedGeneration == gen && !prepared->empty())
        return *prepared;
    // Only inside the configured folder: an empty, relative or root folder,
    // one that is a file, or one whose parent is missing (the default's
    // parents are made) leaves C: unmapped and creates nothing.
    static const std::string* none = new std::string;
    std::optional<std::string> folder = driveFolder(L'C');
    if (!folder || folder->empty() || (*folder)[0] != '/' || *folder == "/")
        return *none;
    const std::string root = *folder;
    struct stat st {};
    // A folder that does not exist yet is fine here, as it is made below.
    if (::stat(root.c_str(), &st) == 0 ? !S_ISDIR(st.st_mode) : false)
        return *none;
    // For "/data" the last slash is at 0, and the minimum length of 1 makes the parent "/" instead
    // of an empty string.
    const std::string parent = root.substr(0, std::max<size_t>(root.find_last_of('/'), 1));
    if (root != defaultSystemDrive() && (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        return *none;
    std::string user = configString("user", "user");
    makeFolder(root, 0755);
    makeFolder(root + "/Windows", 0755);
    makeFolder(root + "/Users", 0755);
    makeFolder(root + "/Users/" + user, 0700);
    makeFolder(root + "/Users/" + user + "/AppData", 0700);
    makeFolder(root + "/Users/" + user + "/AppData/Roaming", 0700);
    makeFolder(root + "/Users/" + user + "/AppData/Local", 0700);
    makeFolder(root + "/Users/" + user + "/AppData/Local/Temp", 0700);
    makeFolder(root + "/ProgramData", 0755);
    makeFolder(root + "/StandIn", 0755);
    makeFolder(root + "/StandIn/Registry", 0700);
    makeFolder(root + "/StandIn/Secrets", 0700);
    makeFolder(root + "/StandIn/Journal", 0700);
    *prepared = root;
    *preparedGeneration = gen;
    return *prepared;
}

// Writes the effective settings as key=value lines, the form ConfigState reads. Answers the path,
// or an empty string on failure.
std::string writeChildConfig() {
    // Without a system drive of its own (unmapped, or mapped to a relative
    // folder) there is no place for it: never "/StandIn" at the root.
    if (ensureSystemDrive().empty())
        return {};
    std::string path = ensureSystemDrive() + "/StandIn/config.ini";
    // Written aside and renamed at the end, so a reader finds the old file or the complete new
    // one. The mode is set before the first value goes in.
    std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return {};
    ::fchmod(fileno(f), 0600);
    bool ok = true;
    for (auto& [key, value] : winsi::effectiveConfig()) {
        // One line per key: a value with a line break cannot be passed on.
        if (value.find_first_of("\r\n") != std::string::npos)
            continue;
        ok = ok && std::fprintf(f, "%s=%s\n", key.c_str(), value.c_str()) > 0;
    }
    // fclose() comes first in the expression so that the file is closed even after a failed write;
    // it can also report an error that buffering had hidden.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return {};
    }
    return path;
}

// ---- journal ---------------------------------------------------------------------

namespace {
// The newest records and debug text, for inspection: a process that runs
// for days journals without end, so the oldest go (the journal file, when
// configured, keeps them all).
constexpr size_t kJournalRecordsKept = 10000;
// In bytes. Text that reaches 1048577 loses its first 524289 and keeps the newest 524288.
constexpr size_t kDebugTextKept = size_t(1) << 20;
struct JournalState {
    std::deque<JournalRecord> records;
    std::string debugText;
};
JournalState& journalState() {
    static JournalState* s = new JournalState;
    return *s;
}
} // namespace

// Keeps the record in memory, adds "debug" text to the running output, and writes the file if that
// is switched on. The memory copy keeps its line breaks.
void journalAppend(const std::string& kind, const std::string& text) {
    std::lock_guard lock(tableMutex());
    JournalState& s = journalState();
    s.records.push_back({kind, text});
    if (s.records.size() > kJournalRecordsKept)
        s.records.pop_front();
    if (kind == "debug") {
        s.debugText += text;
        // Down to half at once, so that appending stays cheap.
        if (s.debugText.size() > kDebugTextKept)
            s.debugText.erase(0, s.debugText.size() - kDebugTextKept / 2);
    }
    if (configBool("journal.file")) {
        std::string path = ensureSystemDrive() + "/StandIn/Journal/journal.txt";
        // Opened and closed for each record, so the line has left the process before a crashNow()
        // that may follow.
        if (FILE* f = std::fopen(path.c_str(), "ab")) {
            // One record per line: line breaks inside a text are escaped.
            std::string line;
            for (char c : text)
                line += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
            std::fprintf(f, "%s\t%s\n", kind.c_str(), line.c_str());
            std::fclose(f);
        }
    }
}

// ---- fault injection ---------------------------------------------------------------

namespace {
struct Fault {
    std::string function;
    // Empty matches whatever path the call has, even none.
    std::wstring pattern;
    DWORD error;
    // Calls still to fail; takeFault() removes the entry when this reaches zero.
    int count;
};
std::deque<Fault>& faults() {
    static std::deque<Fault>* f = new std::deque<Fault>;
    return *f;
}

// A name registered without suffix covers both variants: "CreateFile" matches CreateFileA and
// CreateFileW, while "CreateFileW" matches that one alone.
bool functionMatches(const std::string& registered, const char* called) {
    if (registered == called)
        return true;
    size_t n = std::strlen(called);
    return n > 1 && (called[n - 1] == 'A' || called[n - 1] == 'W') && registered.size() == n - 1 &&
           registered.compare(0, n - 1, called, n - 1) == 0;
}
} // namespace

// ---- sweeps ----------------------------------------------------------------------

namespace {
// One sweep exists at a time. It counts the points whose path matches and acts once, at the
// target.
struct Sweep {
    bool configRead = false; // crash.step and crash.path looked at
    bool armed = false;
    bool crash = false;
    int target = 0; // the 1-based point that crashes or fails
    // Stands still once the sweep has fired, because it is disarmed then.
    int passed = 0;
    std::wstring pattern;
    DWORD error = 0;
};
Sweep& sweep() {
    static Sweep* s = new Sweep;
    return *s;
}
} // namespace

// SIGKILL cannot be caught, so no destructor, exit handler or buffer flush runs, as in a real
// crash. The loop keeps the function from returning.
void crashNow() {
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

SweepAction sweepPoint(SweepPoint point, std::wstring_view path) {
    std::lock_guard lock(tableMutex());
    Sweep& s = sweep();
    if (!s.configRead) {
        // A whole process (a host of the soak) can be told where to die.
        s.configRead = true;
        // Looked at on the first point and not again until resetForTest() puts a fresh Sweep in
        // place.
        auto step = configState().get("crash.step");
        auto where = configState().get("crash.path");
        if (!s.armed && step && where && !where->empty()) {
            int n = std::atoi(step->c_str());
            if (n > 0)
                s = Sweep{true, true, true, n, 0, utf8ToWide(*where), 0};
        }
    }
    if (!s.armed || path.empty() || !wildcardMatch(s.pattern, path))
        return {};
    // A failure sweep fails calls; the middle of a write and the moment after
    // a move are steps only a crash can stop at.
    if (!s.crash && point != SweepPoint::Entry)
        return {};
    // With a target of 3, two matching points pass and the third acts. Points turned away above
    // are not counted.
    if (++s.passed != s.target)
        return {};
    s.armed = false;
    SweepAction action;
    if (s.crash)
        action.crash = true;
    else
        action.error = s.error;
    return action;
}

// ---- stops -----------------------------------------------------------------------

namespace {
struct Stop {
    std::string point;
    std::wstring pattern;
    int target = 0;
    int passed = 0;
};
std::vector<Stop>& stops() {
    static std::vector<Stop>* s = new std::vector<Stop>;
    return *s;
}
} // namespace

// Counts the point against each pending stop and halts the process if one reaches its target. A
// point without a path matches none.
void stopPoint(const char* point, std::wstring_view path) {
    bool stop = false;
    {
        std::lock_guard lock(tableMutex());
        auto& list = stops();
        for (auto it = list.begin(); it != list.end();) {
            // The increment stands last, so the count goes up just when name and path both match.
            if (it->point == point && !path.empty() && wildcardMatch(it->pattern, path) && ++it->passed == it->target) {
                // A stop works once. Several may come due at the same point; the process is still
                // halted a single time.
                it = list.erase(it);
                stop = true;
            } else {
                ++it;
            }
        }
        if (stop)
            journalAppend("stop", std::string(point) + " " + wideToUtf8(path));
    }
    // Outside the lock: the process that continues this one may need it
    // (a forked sibling shares nothing, but a thread of this one would).
    if (stop)
        ::raise(SIGSTOP);
}

// The order is fixed: a stop first, then the sweep, then the registered faults. A call failed by
// the sweep therefore does not use up a fault from failNext().
std::optional<DWORD> takeFault(const char* function, std::wstring_view path) {
    stopPoint("entry", path);
    SweepAction step = sweepPoint(SweepPoint::Entry, path);
    if (step.crash)
        crashNow();
    if (step.error) {
        journalAppend("fault", std::string(function) + " " + wideToUtf8(path) + " -> " + std::to_string(*step.error));
        return step.error;
    }
    std::lock_guard lock(tableMutex());
    auto& list = faults();
    // The first match in order of registration wins, and one call uses up one count of one entry.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (!functionMatches(it->function, function))
            continue;
        if (!it->pattern.empty() && !wildcardMatch(it->pattern, path))
            continue;
        // Copied out because the entry may be erased before the error is returned.
        DWORD error = it->error;
        if (--it->count <= 0)
            list.erase(it);
        journalAppend("fault", std::string(function) + " " + wideToUtf8(path) + " -> " + std::to_string(error));
        return error;
    }
    return std::nullopt;
}

// True means that the caller must fail at once; the last error is already set.
bool injectedFault(const char* function, std::wstring_view path) {
    if (auto e = takeFault(function, path)) {
        setLastError(*e);
        return true;
    }
    return false;
}

// ---- reset hooks -----------------------------------------------------------------

namespace {
struct ResetHook {
    std::string area;
    std::function<void()> reset;
    // Describes what the area still holds; may be empty, in which case resetForTest() skips it.
    std::function<std::vector<std::string>()> leaks;
};
std::vector<ResetHook>& resetHooks() {
    static std::vector<ResetHook>* h = new std::vector<ResetHook>;
    return *h;
}
} // namespace

void registerResetHook(const char* area, std::function<void()> reset,
                       std::function<std::vector<std::string>()> leaks) {
    std::lock_guard lock(tableMutex());
    // Registering an area again replaces its functions but keeps its place in the order of reset.
    for (auto& h : resetHooks())
        if (h.area == area) {
            h.reset = std::move(reset);
            h.leaks = std::move(leaks);
            return;
        }
    resetHooks().push_back({area, std::move(reset), std::move(leaks)});
}

void resetHandleTable();  // core_handles.cpp
void resetClock();        // core_clock.cpp
void resetUiDriver();     // core_ui.cpp

} // namespace winsi::detail

namespace winsi {
using namespace winsi::detail;

// Adds to the overrides already there; keys not named keep their values. resetForTest() is the way
// to drop them.
void configure(const Config& config) {
    std::lock_guard lock(tableMutex());
    auto& s = configState();
    for (auto& [k, v] : config.values)
        s.overrides[normaliseKey(k)] = v;
    ++s.generation;
    s.applyTimezone();
}

std::optional<std::string> configValue(const std::string& key) {
    std::lock_guard lock(tableMutex());
    return configState().get(normaliseKey(key));
}

std::map<std::string, std::string> effectiveConfig() {
    std::lock_guard lock(tableMutex());
    auto& s = configState();
    std::map<std::string, std::string> all = s.base;
    for (auto& [k, v] : s.overrides)
        all[k] = v;
    return all;
}

// Answers what is still open. If there is something and force is not set, nothing has been reset
// and the new configuration is not in effect. The hooks run with the lock held, so one must not
// wait for a thread that needs it.
std::vector<std::string> resetForTest(const Config& config, bool force) {
    std::lock_guard lock(tableMutex());
    std::vector<std::string> leftovers = liveHandles();
    for (auto& h : resetHooks())
        if (h.leaks)
            for (auto& line : h.leaks())
                leftovers.push_back(h.area + ": " + line);
    if (!leftovers.empty() && !force)
        return leftovers;
    for (auto& h : resetHooks())
        if (h.reset)
            h.reset();
    resetHandleTable();
    // Comes after the hooks, so whatever they journal is dropped as well.
    journalState() = JournalState{};
    faults().clear();
    // A fresh Sweep has configRead unset, so crash.step and crash.path are read again from the new
    // settings.
    sweep() = Sweep{};
    stops().clear();
    resetUiDriver();
    auto& s = configState();
    s.overrides.clear();
    for (auto& [k, v] : config.values)
        s.overrides[normaliseKey(k)] = v;
    ++s.generation;
    s.applyTimezone();
    // Runs last, when the new settings and time zone are in force.
    resetClock();
    return leftovers;
}

std::vector<JournalRecord> journal() {
    std::lock_guard lock(tableMutex());
    return {journalState().records.begin(), journalState().records.end()};
}

std::vector<JournalRecord> journal(const std::string& kind) {
    std::lock_guard lock(tableMutex());
    std::vector<JournalRecord> out;
    for (auto& r : journalState().records)
        if (r.kind == kind)
            out.push_back(r);
    return out;
}

// Empties the records and the debug text; a journal file on disk is left alone.
void clearJournal() {
    std::lock_guard lock(tableMutex());
    journalState() = JournalState{};
}

std::string debugOutput() {
    std::lock_guard lock(tableMutex());
    return journalState().debugText;
}

// Faults queue up in order, and a count of zero or less adds none.
void failNext(const std::string& function, const std::string& pathPattern, DWORD error, int count) {
    std::lock_guard lock(tableMutex());
    if (count > 0)
        faults().push_back({function, utf8ToWide(pathPattern), error, count});
}

void clearFaults() {
    std::lock_guard lock(tableMutex());
    faults().clear();
    sweep() = Sweep{};
    sweep().configRead = true; // cleared means cleared, the configuration's crash too
    stops().clear();
}

// Unlike sweeps, several stops can be pending at once, each with its own count.
void stopAtPoint(const std::string& point, int n, const std::string& pathPattern) {
    std::lock_guard lock(tableMutex());
    if (n > 0 && !pathPattern.empty())
        stops().push_back({point, utf8ToWide(pathPattern), n, 0});
}

void crashAtPoint(int n, const std::string& pathPattern) {
    std::lock_guard lock(tableMutex());
    // Replaces the sweep in progress, a failing one too, and starts counting from zero. An n below
    // 1 or an empty pattern leaves it disarmed. configRead is set so that the configuration cannot
    // override this choice.
    sweep() = Sweep{true, n > 0 && !pathPattern.empty(), true, n, 0, utf8ToWide(pathPattern), 0};
}

// Counts entry points alone, whereas a crash sweep also counts those inside a call, so the same n
// can mean a different place.
void failAtPoint(int n, const std::string& pathPattern, DWORD error) {
    std::lock_guard lock(tableMutex());
    sweep() = Sweep{true, n > 0 && !pathPattern.empty(), false, n, 0, utf8ToWide(pathPattern), error};
}

// After a sweep with target n, a smaller number here means that the point was not reached.
int sweepPointsPassed() {
    std::lock_guard lock(tableMutex());
    return sweep().passed;
}

} // namespace winsi
