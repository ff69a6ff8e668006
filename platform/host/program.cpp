// hoststand: loads the plug-ins, runs the phases, then the actions of the
// command line in order, then quits.
//
// One table of options (ProgramOptions: the host's own below, then each
// linked service's) gives the parsing, --help and the actions. The program
// runs in three steps, each a few short functions of Program:
//   parse  the command line into settings, plug-ins and actions;
//   check  what the host cannot start with (drives, paths, files, tables);
//   run    the host, its plug-ins and the actions (or the help, the version).
// A mistake of the first two is a UsageError: its message names the option
// and what was wrong, and the program ends with kExitUsage.
#include "program.h"

#include "host.h"
#include "progress.h"
#include "watchdog.h"
#include "winport.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <openssl/crypto.h>
#include <winsi/standin.h>

#ifndef HOSTSTAND_VERSION
#error "HOSTSTAND_VERSION names the project's version"
#endif

namespace host {

void requestQuitFromSignal();
bool signalEndsProcess();
void setInsideAction(bool on);

namespace {

using Option = ProgramOptions::Option;
using Takes = ProgramOptions::Takes;

// A mistake of the command line or the settings, said in full.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const char kHint[] = "hoststand: hoststand --help lists the options and the exit statuses\n";

const char kAbout[] =
    "usage: hoststand [options] [action ...]\n"
    "Loads the plug-ins, runs their phases, then the actions in the order given, then quits.\n"
    "A tick is one round of the host's idle loop, 60 of them a second: in each the plug-ins'\n"
    "idle procedures run (in them Ferrow's engine looks into its hot folders and at its\n"
    "slaves' answers) and the host's windows take their messages. --ticks runs them on a\n"
    "clock of their own, as fast as the host can; the other loops run them in real time.\n";

const std::pair<int, const char*> kExitMeanings[] = {
    {kExitQuit, "after a normal quit"},
    {kExitUsage, "a bad command line, or settings with which the host cannot start"},
    {kExitFailed, "an action failed (a --menu item that no menu has, a script that threw)"},
    {kExitBound, "reached --timeout, or a second quit signal ended the host"},
};

// The largest count of ticks or seconds: converts to a tick count exactly.
constexpr double kMaxCount = 1e12;

std::string programFolder() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    buf[n] = '\0';
    std::string p = buf;
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

// Paths on the command line may be Linux or Windows paths; the host opens
// these files itself, so a Linux one is used as given. Raises 27.
std::string linuxPath(const std::string& p) { return HostPath::isWindowsForm(p) ? HostPath::fromWindows(p).linux : p; }

std::string hostErrorText(const HostError& e) { return e.detail.empty() ? errorText(e.code) : e.detail; }

bool isFolder(const std::string& linuxPath) {
    struct stat st {};
    return ::stat(linuxPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Why a folder cannot be a drive's folder, or empty when it can.
std::string unusableFolder(const std::string& folder) {
    if (folder.empty())
        return "is empty";
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? std::string() : std::string("is a file, not a folder");
    std::string parent = folder.substr(0, folder.find_last_of('/') == std::string::npos ? 0 : folder.find_last_of('/'));
    if (parent.empty())
        parent = folder[0] == '/' ? "/" : ".";
    if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "cannot be made: its folder " + parent + " does not exist";
    return {};
}

// Why a text is no count of ticks or seconds (finite, not negative, at most
// kMaxCount), or empty when it is one.
std::string notACount(const std::string& s) {
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (s.empty() || end == s.c_str() || *end != '\0' || std::isnan(d))
        return "is not a number";
    if (d < 0)
        return "is negative";
    if (d > kMaxCount)
        return "is more than 1000000000000";
    return {};
}

// An argument that is the next option rather than the value of an optional
// number before it ("-3" is a value, a negative one).
bool looksLikeOption(const std::string& a) {
    return a.size() > 1 && a[0] == '-' && !std::isdigit(static_cast<unsigned char>(a[1])) && a[1] != '.';
}

// What an option needs, in words, from the value's name of its help.
std::string needs(const Option& o) {
    std::string name = o.valueName();
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    static const std::pair<const char*, const char*> kWords[] = {
        {"FILE", "a file"}, {"DIR", "a folder"},  {"N", "a number"}, {"S", "seconds"},
        {"T", "a number of ticks"}, {"NAME", "a name"}, {"LANG", "a language"},
    };
    for (auto& [value, words] : kWords)
        if (name == value)
            return words;
    return name;
}

bool knownTable(const std::string& name) {
    for (unsigned t = 0; t < unsigned(Table::Count); ++t)
        if (name == tableName(Table(t)))
            return true;
    return false;
}

std::string secondsText(double s) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

// The first quit signal asks for a quit at the next idle round; a second
// one, or the first while an action that is no idle loop runs (a script, a
// plug-in's menu item), ends the process with status 3 at once: the main
// thread is inside that action, so no unload callback can run.
void onSignal(int) {
    if (signalEndsProcess()) {
        static const char msg[] = "hoststand: ended by a quit signal (status 3)\n";
        ssize_t ignored = ::write(2, msg, sizeof msg - 1);
        (void)ignored;
        ::_exit(kExitBound);
    }
    requestQuitFromSignal();
}

DisplayStart& displayStart() {
    static DisplayStart start = nullptr;
    return start;
}

std::vector<std::pair<const char*, std::string (*)()>>& libraryVersions() {
    // The Windows stand-in (its protected data) links OpenSSL; the stand-in
    // knows nothing of this program, so the program names it itself.
    static auto* v = new std::vector<std::pair<const char*, std::string (*)()>>{
        {"OpenSSL", [] { return std::string(OpenSSL_version(OPENSSL_VERSION_STRING)); }}};
    return *v;
}

// A menu item a plug-in added, with where a person finds it.
struct AddedItem {
    std::string name, place;
    ExtensionID owner;
};

std::string shownTitle(std::string title) {
    title.erase(std::remove(title.begin(), title.end(), '&'), title.end());
    return title;
}

void collectAdded(const std::vector<MenuEntry>& entries, const std::string& place, std::vector<AddedItem>& out) {
    for (const MenuEntry& e : entries) {
        const std::string here = place + " > " + shownTitle(e.title);
        if (e.owner != 0)
            out.push_back({e.name, here, e.owner});
        collectAdded(e.items, here, out);
    }
}

class Program {
public:
    Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    int main(const std::vector<std::string>& args);
    const ProgramOptions& options() const { return options_; }

private:
    struct Action {
        const Option* option;
        std::string value;
    };

    // ---- the table
    void addInformationOptions();
    void addPluginOptions();
    void addDriveOptions();
    void addHostOptions();
    void addFileOptions();
    void addRunOptions();
    void addActionOptions();
    void addLoopOptions();
    void flag(const std::string& name, const std::string& help, std::function<void()> set);
    void setting(const std::string& name, const std::string& help, const char* key);
    void loop(const std::string& name, const std::string& help, Takes takes, ProgramOptions::ActionFn fn);

    // ---- parse
    void readDefaultSettings(const std::vector<std::string>& args);
    void parse(const std::vector<std::string>& args);
    std::string valueOf(const Option& o, const std::vector<std::string>& args, size_t& i) const;
    void apply(const Option& o, const std::string& value);

    // ---- check
    void check();
    void useDrives();
    void takePathsThroughDrives();
    void checkFiles() const;
    void checkPluginFolder() const;
    void choosePlugins();

    // ---- run
    int run();
    void checkAnswers(const Host& h) const;
    std::unique_ptr<Display> startDisplay(Host& h) const;
    int runHost(Host& h, JobLogFollower* follower);
    void prepareProcess() const;
    std::unique_ptr<JobLogFollower> makeFollower() const;
    void loadPlugins(Host& h) const;
    static void reportPlugins(const Host& h);
    int runActions(Host& h);
    bool runAction(Host& h, const Action& act);
    bool reachedBound(const std::string& what);
    bool unbounded() const { return display_ && !timeoutGiven_; }
    uint64_t tickBudget() const { return unbounded() ? UINT64_MAX : uint64_t(timeout_ * 60); }

    // ---- information
    int help(const std::string& whyNoPlugins);
    void printOptions() const;
    void printExitStatuses() const;
    int listMenuItems();
    static void printMenuItems(Host& h);
    int version() const;

    ProgramOptions options_;
    Settings settings_;
    winsi::Config standIn_;
    std::vector<std::string> pluginList_;
    std::vector<Action> actions_;
    bool pluginsGiven_ = false, noPlugins_ = false, reverse_ = false, keepRunning_ = false, progress_ = false, display_ = false;
    bool help_ = false, version_ = false, timeoutGiven_ = false;
    double timeout_ = 600;
    int status_ = kExitQuit;
};

// ---- the table

Program::Program() {
    addInformationOptions();
    addPluginOptions();
    addDriveOptions();
    addHostOptions();
    addFileOptions();
    addRunOptions();
    addActionOptions();
    for (auto& s : registeredServices())
        if (s.options)
            s.options(options_);
}

void Program::flag(const std::string& name, const std::string& help, std::function<void()> set) {
    options_.add({name, help, [set](Settings&, const std::string&) { set(); }, nullptr, Takes::Nothing});
}

void Program::setting(const std::string& name, const std::string& help, const char* key) {
    options_.add({name, help, [name, key](Settings& s, const std::string& v) {
                      if (!s.set(key, v))
                          throw UsageError("bad value for " + name + ": " + v);
                  }});
}

void Program::addInformationOptions() {
    flag("--help", "this text, with the menu items the plug-ins add", [this] { help_ = true; });
    flag("-h", "the same as --help", [this] { help_ = true; });
    flag("--version", "the program's version, the host's it stands in for, its libraries'", [this] { version_ = true; });
}

void Program::addPluginOptions() {
    options_.add({"--settings",
                  "FILE  host settings (ini); default $HOSTSTAND_SETTINGS, else hoststand.ini\n"
                  "beside the program when run without arguments",
                  [](Settings& s, const std::string& v) {
                      std::string error;
                      try {
                          if (!s.readFile(linuxPath(v), error))
                              throw UsageError(error);
                      } catch (const HostError& e) {
                          throw UsageError("--settings: " + hostErrorText(e));
                      }
                  }});
    options_.add({"--plugins", "DIR  the plug-in folder (default: plug_ins beside the program)",
                  [this](Settings& s, const std::string& v) { s.values["host.plugins"] = v, pluginsGiven_ = true; }});
    flag("--no-plugins", "run the host without any plug-in", [this] { noPlugins_ = true; });
    options_.add({"--plugin", "FILE  load this module (repeatable; replaces the folder scan)",
                  [this](Settings&, const std::string& v) { pluginList_.push_back(v); }});
    options_.add({"--plugin-order", "name|reverse  the order of the folder's modules (default: by name)",
                  [this](Settings&, const std::string& v) {
                      if (v != "name" && v != "reverse")
                          throw UsageError("--plugin-order takes name or reverse, not " + v);
                      reverse_ = v == "reverse";
                  }});
}

void Program::addDriveOptions() {
    options_.add({"--system-drive", "DIR  the folder of the Windows stand-in's C:",
                  [this](Settings& s, const std::string& v) {
                      if (v.empty())
                          throw UsageError("--system-drive needs a folder, not an empty text");
                      standIn_.set("drive.C", v);
                      s.systemDrive = v;
                  }});
    options_.add({"--drive", "X=DIR  the folder of another drive of the stand-in", [this](Settings&, const std::string& v) {
                      if (v.size() < 3 || v[1] != '=' || !std::isalpha(static_cast<unsigned char>(v[0])))
                          throw UsageError("--drive takes X=DIR, not " + v);
                      standIn_.set(std::string("drive.") + char(std::toupper(static_cast<unsigned char>(v[0]))), v.substr(2));
                  }});
}

// What the plug-ins are told of the host and the tables it serves them.
void Program::addHostOptions() {
    setting("--host-version", "M.m  the host version the plug-ins are told (default 9.0)", "host.version");
    setting("--host-language", "LANG  the host language the plug-ins are told (default ENU)", "host.language");
    setting("--handshake-version", "N  the handshake version offered (default 0x20000)", "host.handshake-version");
    options_.add({"--hft", "NAME=0xVERSION|NAME=none  the served version of a table, or withhold it",
                  [](Settings& s, const std::string& v) {
                      const size_t eq = v.find('=');
                      if (eq == std::string::npos || eq == 0)
                          throw UsageError("--hft takes NAME=0xVERSION or NAME=none");
                      if (!s.set("host.hft." + v.substr(0, eq), v.substr(eq + 1)))
                          throw UsageError("bad version in --hft " + v);
                  }});
}

void Program::addFileOptions() {
    auto file = [this](const char* name, const char* help, std::string Settings::*member) {
        options_.add({name, help, [member](Settings& s, const std::string& v) { s.*member = v; }});
    };
    file("--answers", "FILE  the answers to the dialogs, step by step", &Settings::answersFile);
    file("--ui-log", "FILE  each dialog and how it was answered, written at the end", &Settings::uiLogFile);
    file("--log", "FILE  the host's log", &Settings::logFile);
    file("--journal", "FILE  each call of a plug-in into the host's tables", &Settings::journalFile);
}

// How the host runs: its bound, its display, what it says, its menus.
void Program::addRunOptions() {
    options_.add({"--timeout", "S  the bound of each action (default 600 seconds; none with --display)",
                  [this](Settings&, const std::string& v) {
                      timeout_ = std::strtod(v.c_str(), nullptr);
                      timeoutGiven_ = true;
                  },
                  nullptr, Takes::Number});
    flag("--dlclose", "unmap the modules when the host ends", [this] { settings_.dlclose = true; });
    flag("-v", "the host's log also on standard error", [this] { settings_.verbose = true; });
    flag("--display",
         "show the dialogs on the display ($DISPLAY) for a person to use\n"
         "(default: headless); the --answers file's steps still answer first,\n"
         "what they leave waits for the person; no --timeout unless given",
         [this] { settings_.headless = false, display_ = true; });
    flag("--progress",
         "a line as each hot-folder file is taken and as it ends, and a summary\n"
         "(from the day's job log in Ferrow/Logfiles beside Ferrow.api)",
         [this] { progress_ = true; });
    setting("--no-menu", "NAME  leave a menu out of the default menus", "host.no-menu");
    setting("--no-item", "NAME  leave a menu item out of the default menus", "host.no-item");
    flag("--interactive", "refused: this host asks nothing on a terminal; script the answers with --answers", [] {
        throw UsageError("--interactive is not available in this host; give the answers with --answers");
    });
    flag("--keep-running", "after the actions, run in real time until a quit", [this] { keepRunning_ = true; });
}

void Program::addActionOptions() {
    options_.add({"--menu", "NAME  execute a menu item by its language-independent name (\"Quit\")", nullptr,
                  [](Host& h, const std::string& name) {
                      if (h.executeMenuItem(name))
                          return true;
                      std::fprintf(stderr, "hoststand: no menu has an item named %s\n", name.c_str());
                      return false;
                  }});
    addLoopOptions();
    options_.add({"--quit", "end here (implied after the last action)", nullptr,
                  [](Host& h, const std::string&) { return h.requestQuit(), true; }, Takes::Nothing});
}

void Program::loop(const std::string& name, const std::string& help, Takes takes, ProgramOptions::ActionFn fn) {
    Option o{name, help, nullptr, std::move(fn), takes};
    o.idleLoop = true;
    if (takes == Takes::OptionalNumber)
        o.fallback = "120";
    options_.add(std::move(o));
}

void Program::addLoopOptions() {
    loop("--ticks", "N  run N ticks on the deterministic clock", Takes::Number, [this](Host& h, const std::string& v) {
        const auto start = std::chrono::steady_clock::now();
        const uint64_t n = uint64_t(std::strtod(v.c_str(), nullptr));
        for (uint64_t done = 0; done < n && !h.quitRequested();) {
            const uint64_t step = std::min<uint64_t>(n - done, 60);
            h.advanceTicks(step);
            done += step;
            if (done < n && !unbounded() &&
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= timeout_)
                return reachedBound("--ticks " + v + " still running after " + secondsText(timeout_) + " seconds");
        }
        return true;
    });
    loop("--seconds", "S  run the idle loop for S seconds of real time", Takes::Number, [this](Host& h, const std::string& v) {
        const double seconds = std::strtod(v.c_str(), nullptr);
        h.runRealTime(unbounded() ? seconds : std::min(seconds, timeout_), false);
        if (!unbounded() && seconds > timeout_ && !h.quitRequested())
            return reachedBound("--seconds " + v + " stopped at the timeout of " + secondsText(timeout_) + " seconds");
        return true;
    });
    loop("--until-quiet", "[T]  run until T ticks (default 120) pass without activity (bounded by --timeout)",
         Takes::OptionalNumber, [this](Host& h, const std::string& v) {
             if (!h.runUntilQuiet(uint64_t(std::strtod(v.c_str(), nullptr)), tickBudget(), true))
                 return reachedBound("still busy after " + secondsText(timeout_) + " seconds");
             return true;
         });
    loop("--until-quit",
         "run until a quit is requested (bounded by --timeout, default 600 s,\n"
         "none with --display: a person takes the time they need)",
         Takes::Nothing, [this](Host& h, const std::string&) {
             if (!h.runUntilQuit(tickBudget(), true))
                 return reachedBound("no quit after " + secondsText(timeout_) + " seconds");
             return true;
         });
}

// ---- parse

// Default settings: $HOSTSTAND_SETTINGS unless --settings names a file; and
// hoststand.ini beside the program when started with no arguments (as a
// restart starts it), so the host comes back with the same settings.
void Program::readDefaultSettings(const std::vector<std::string>& args) {
    if (std::find(args.begin(), args.end(), "--settings") != args.end())
        return;
    const char* env = std::getenv("HOSTSTAND_SETTINGS");
    const bool fromEnv = env && *env;
    const std::string file = fromEnv ? env : programFolder() + "/hoststand.ini";
    std::string error;
    if ((fromEnv || (args.empty() && access(file.c_str(), R_OK) == 0)) && !settings_.readFile(file, error))
        throw UsageError(error);
}

void Program::parse(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (const Option* o = options_.find(a)) {
            apply(*o, valueOf(*o, args, i));
        } else if (const Option* open = options_.find("--open"); open && !a.empty() && a[0] != '-') {
            apply(*open, a); // a path without an option before it
        } else {
            throw UsageError("unknown option " + a);
        }
    }
}

// The value that follows the option at args[i] (i moves past it), checked
// as far as its kind says.
std::string Program::valueOf(const Option& o, const std::vector<std::string>& args, size_t& i) const {
    const bool next = i + 1 < args.size();
    switch (o.takes) {
    case Takes::Nothing:
        return {};
    case Takes::OptionalNumber:
        if (!next || looksLikeOption(args[i + 1]))
            return o.fallback;
        [[fallthrough]];
    case Takes::Number:
        if (next)
            if (std::string why = notACount(args[i + 1]); !why.empty())
                throw UsageError(o.name + " needs " + needs(o) + ": " + args[i + 1] + " " + why);
        [[fallthrough]];
    case Takes::Value:
        if (!next)
            throw UsageError(o.name + " needs " + needs(o));
        return args[++i];
    }
    return {};
}

void Program::apply(const Option& o, const std::string& value) {
    try {
        if (o.setup)
            o.setup(settings_, value);
    } catch (const std::invalid_argument& e) {
        throw UsageError(o.name + ": " + e.what());
    }
    if (o.action)
        actions_.push_back({&o, value});
}

// ---- check

void Program::check() {
    useDrives();
    takePathsThroughDrives();
    checkFiles();
    choosePlugins();
}

// The drives first (also a system drive from a settings file), then the
// Windows-form paths of the options and settings are taken through them.
void Program::useDrives() {
    if (!settings_.systemDrive.empty()) {
        if (std::string why = unusableFolder(settings_.systemDrive); !why.empty())
            throw UsageError("the system drive " + settings_.systemDrive + " " + why);
        standIn_.set("drive.C", settings_.systemDrive);
    }
    if (!standIn_.values.empty())
        winsi::configure(standIn_);
}

void Program::takePathsThroughDrives() {
    try {
        for (std::string* p : {&settings_.answersFile, &settings_.uiLogFile, &settings_.logFile, &settings_.journalFile})
            *p = linuxPath(*p);
        for (auto& f : pluginList_)
            f = linuxPath(f);
        if (settings_.values.count("host.plugins"))
            settings_.values["host.plugins"] = linuxPath(settings_.values["host.plugins"]);
    } catch (const HostError& e) {
        throw UsageError(hostErrorText(e));
    }
}

void Program::checkFiles() const {
    // Files the host reads: a folder there is a mistake, not an empty file.
    if (!settings_.answersFile.empty() && isFolder(settings_.answersFile))
        throw UsageError(settings_.answersFile + " is a folder, not a file");
    const std::string presets = settings_.value("host.optimizer.presets");
    if (!presets.empty() && !HostPath::isWindowsForm(presets) && isFolder(presets))
        throw UsageError(presets + " is a folder, not a file");
    // Written during or after the run: a file that cannot be written is a usage error, not a silent loss.
    for (const std::string* file : {&settings_.logFile, &settings_.journalFile, &settings_.uiLogFile}) {
        if (file->empty())
            continue;
        std::FILE* f = std::fopen(file->c_str(), "a");
        if (!f)
            throw UsageError("cannot write " + *file + ": " + std::strerror(errno));
        std::fclose(f);
    }
    for (auto& [table, version] : settings_.hft)
        if (!knownTable(table))
            throw UsageError("--hft: no host table is named " + table);
}

// A folder named on the command line that is not there, or (as the scan
// finds) holds no plug-in, is a mistake: the run would go on without a
// single plug-in. A run without plug-ins says so with --no-plugins.
void Program::checkPluginFolder() const {
    if (noPlugins_) {
        if (pluginsGiven_ || !pluginList_.empty())
            throw UsageError(std::string("--no-plugins: no plug-in is loaded, so ") +
                             (pluginsGiven_ ? "--plugins" : "--plugin") + " cannot be given with it");
        return;
    }
    if (!pluginsGiven_ || !pluginList_.empty())
        return;
    const std::string folder = settings_.value("host.plugins");
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        throw UsageError("--plugins: " + folder + " does not exist");
    if (!S_ISDIR(st.st_mode))
        throw UsageError("--plugins: " + folder + " is a file, not a folder");
}

void Program::choosePlugins() {
    checkPluginFolder();
    if (!pluginList_.empty()) {
        if (reverse_)
            std::reverse(pluginList_.begin(), pluginList_.end());
        return;
    }
    if (noPlugins_)
        return;
    const std::string folder = settings_.value("host.plugins", programFolder() + "/plug_ins");
    pluginList_ = Host::pluginFiles(folder, reverse_);
    if (pluginList_.empty() && pluginsGiven_)
        throw UsageError("--plugins: " + folder + " holds no plug-in (*.api); --no-plugins runs the host without any");
    if (pluginList_.empty())
        std::fprintf(stderr, "hoststand: no plug-ins (*.api) in %s\n", folder.c_str());
}

// ---- run

int Program::main(const std::vector<std::string>& args) {
    const bool helpAsked = std::find(args.begin(), args.end(), "--help") != args.end() ||
                           std::find(args.begin(), args.end(), "-h") != args.end();
    try {
        readDefaultSettings(args);
        parse(args);
        if (version_ && !help_)
            return version();
        check();
    } catch (const UsageError& e) {
        if (helpAsked)
            return help(e.what());
        std::fprintf(stderr, "hoststand: %s\n%s", e.what(), kHint);
        return kExitUsage;
    }
    return help_ ? help({}) : run();
}

void Program::prepareProcess() const {
    // Headless: plug-ins that host a toolkit find no display and start without one.
    if (settings_.headless) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    // Each line as it is written, also into a pipe: the person at the
    // terminal reads them as the run goes, in the order they came.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

std::unique_ptr<JobLogFollower> Program::makeFollower() const {
    if (!progress_)
        return nullptr;
    std::string logs;
    for (auto& f : pluginList_)
        if (f.size() >= 11 && f.compare(f.size() - 11, 11, "/Ferrow.api") == 0)
            logs = f.substr(0, f.size() - 10) + "Ferrow/Logfiles";
    if (logs.empty()) {
        std::fprintf(stderr, "hoststand: --progress: no Ferrow.api among the plug-ins, no job log to follow\n");
        return nullptr;
    }
    return std::make_unique<JobLogFollower>(logs, [](const std::string& line) {
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
    });
}

void Program::loadPlugins(Host& h) const {
    for (auto& f : pluginList_)
        h.loadPlugin(f);
    h.runPhases();
}

void Program::reportPlugins(const Host& h) {
    for (auto& p : h.plugins()) {
        if (p.state == PluginState::Refused)
            std::printf("hoststand: %s refused: %s\n", p.name.empty() ? p.path.c_str() : p.name.c_str(),
                        p.refusal.c_str());
        else
            std::printf("hoststand: %s loaded (%s)\n", p.name.c_str(), p.path.c_str());
    }
}

int Program::run() {
    prepareProcess();
    std::unique_ptr<JobLogFollower> follower = makeFollower();
    try {
        Host h(settings_);
        checkAnswers(h);
        return runHost(h, follower.get());
    } catch (const UsageError& e) {
        std::fprintf(stderr, "hoststand: %s\n%s", e.what(), kHint);
    } catch (const HostError& e) {
        std::fprintf(stderr, "hoststand: the host failed: %s\n", errorText(e.code).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hoststand: the host failed: %s\n", e.what());
    }
    return kExitUsage;
}

void Program::checkAnswers(const Host& h) const {
    if (!h.answersError().empty())
        throw UsageError("the answers file " + settings_.answersFile + ": " + h.answersError());
}

// Before the plug-ins, so that the host's window is on screen and the
// toolkit plug-ins find the toolkit the presenter started.
std::unique_ptr<Display> Program::startDisplay(Host& h) const {
    if (!display_)
        return nullptr;
    if (!displayStart())
        throw UsageError("--display: this program has no presenter");
    std::string why;
    std::unique_ptr<Display> screen = displayStart()(h, &why);
    if (!screen)
        throw UsageError("--display: " + why);
    return screen;
}

int Program::runHost(Host& h, JobLogFollower* follower) {
    std::unique_ptr<Display> screen = startDisplay(h);
    loadPlugins(h);
    if (screen)
        screen->phasesDone();
    if (follower)
        follower->start();
    reportPlugins(h);
    const int status = runActions(h);
    if (status == kExitQuit && (actions_.empty() || keepRunning_))
        h.runRealTime(0, true);
    h.requestQuit();
    h.shutdown();
    screen.reset();
    if (follower)
        follower->stop();
    return status;
}

int Program::runActions(Host& h) {
    for (const Action& act : actions_) {
        if (h.quitRequested())
            break;
        if (!runAction(h, act))
            return kExitFailed;
        if (status_ != kExitQuit)
            return status_;
    }
    return kExitQuit;
}

// Every action is bounded by --timeout: the idle loops stop at it
// themselves; what cannot be stopped (a script, a plug-in's action) ends the
// process a little later.
bool Program::runAction(Host& h, const Action& act) {
    const Option& o = *act.option;
    const std::string what = o.name + " " + act.value;
    Watchdog bound(unbounded() ? 0 : o.idleLoop ? timeout_ + 5 : timeout_, what);
    bool ok = false;
    try {
        setInsideAction(!o.idleLoop);
        ok = o.action(h, act.value);
    } catch (const HostError& e) {
        std::fprintf(stderr, "hoststand: %s: %s\n", what.c_str(), errorText(e.code).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hoststand: %s: %s\n", what.c_str(), e.what());
    }
    setInsideAction(false);
    if (!ok)
        std::fprintf(stderr, "hoststand: %s failed\n", what.c_str());
    return ok;
}

// An idle loop spent its bound: the run ends with kExitBound.
bool Program::reachedBound(const std::string& what) {
    std::fprintf(stderr, "hoststand: %s\n", what.c_str());
    status_ = kExitBound;
    return true;
}

// ---- information

int Program::help(const std::string& whyNoPlugins) {
    std::fputs(kAbout, stdout);
    printOptions();
    printExitStatuses();
    if (!whyNoPlugins.empty()) {
        std::printf("\nmenu items of the plug-ins: none listed, since %s\n", whyNoPlugins.c_str());
        return kExitQuit;
    }
    return listMenuItems();
}

void Program::printOptions() const {
    auto print = [](const Option& o) {
        std::string left = o.name, text = o.text();
        if (const std::string value = o.valueName(); !value.empty())
            left += " " + value;
        // a long name and value stand on a line of their own
        if (left.size() > 26)
            text.insert(0, "\n");
        for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', nl + 1))
            text.insert(nl + 1, 29, ' ');
        std::printf("  %-26s %s\n", left.c_str(), text.c_str());
    };
    std::puts("\nsetup, before the host starts");
    for (const Option& o : options_.all())
        if (!o.action)
            print(o);
    std::puts("actions, in the order given, after the phases and notification 0");
    for (const Option& o : options_.all())
        if (o.action)
            print(o);
    if (options_.find("--open"))
        std::printf("  %-26s %s\n", "PATH", "a path without an option before it: --open PATH");
    std::puts("with no action at all the host runs in real time until a quit (SIGINT, SIGTERM or a plug-in).");
}

void Program::printExitStatuses() const {
    std::vector<std::string> names;
    for (const Option& o : options_.all())
        if (o.idleLoop)
            names.push_back(o.name);
    std::string loops;
    for (size_t i = 0; i < names.size(); ++i)
        loops += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    std::puts("\nexit statuses");
    for (auto& [status, meaning] : kExitMeanings)
        std::printf("  %d  %s%s\n", status, status == kExitBound ? (loops + " ").c_str() : "", meaning);
}

// The plug-ins load as for a run, headless; their menu items are listed, then the host quits.
int Program::listMenuItems() {
    settings_.headless = true;
    prepareProcess();
    try {
        Host h(settings_);
        checkAnswers(h);
        loadPlugins(h);
        reportPlugins(h);
        printMenuItems(h);
        h.requestQuit();
        h.shutdown();
        return kExitQuit;
    } catch (const UsageError& e) {
        std::printf("\nmenu items of the plug-ins: none listed, since %s\n", e.what());
    } catch (const HostError& e) {
        std::printf("\nmenu items of the plug-ins: none listed, since the host failed: %s\n", errorText(e.code).c_str());
    } catch (const std::exception& e) {
        std::printf("\nmenu items of the plug-ins: none listed, since the host failed: %s\n", e.what());
    }
    return kExitUsage;
}

void Program::printMenuItems(Host& h) {
    std::vector<AddedItem> added;
    collectAdded(h.menuBar(), "", added);
    const std::vector<PluginInfo> plugins = h.plugins();
    const bool anyLoaded = std::any_of(plugins.begin(), plugins.end(),
                                       [](const PluginInfo& p) { return p.state != PluginState::Refused; });
    if (!anyLoaded)
        std::puts("\nmenu items of the plug-ins: none, no plug-in could be loaded");
    else if (added.empty())
        std::puts("\nmenu items of the plug-ins: the loaded plug-ins add none");
    else
        std::puts("\nmenu items of the plug-ins (--menu NAME runs one)");
    for (const AddedItem& item : added) {
        const PluginInfo* owner = h.plugin(item.owner);
        std::printf("  %-26s %s (%s)\n", item.name.c_str(), item.place.substr(3).c_str(),
                    owner ? owner->name.c_str() : "?");
    }
}

int Program::version() const {
    std::printf("hoststand %s\n", HOSTSTAND_VERSION);
    std::printf("host version %d.%d (what the plug-ins are told)\n", settings_.versionMajor, settings_.versionMinor);
    for (auto& [library, text] : libraryVersions())
        std::printf("%s %s\n", library, text().c_str());
    return kExitQuit;
}

} // namespace

bool registerDisplay(DisplayStart start) {
    displayStart() = start;
    return true;
}

bool registerLibraryVersion(const char* library, std::string (*version)()) {
    libraryVersions().emplace_back(library, version);
    return true;
}

std::vector<std::string> programOptionNames() {
    Program program;
    std::vector<std::string> names;
    for (const Option& o : program.options().all())
        names.push_back(o.name);
    return names;
}

int runProgram(int argc, char** argv) {
    Program program;
    return program.main(std::vector<std::string>(argv + 1, argv + argc));
}

} // namespace host
