// hoststand: loads the plug-ins, runs the phases, then the actions of the
// command line in order, then quits.
#include "program.h"

#include "host.h"
#include "progress.h"
#include "watchdog.h"
#include "winport.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <winsi/standin.h>

namespace host {

void requestQuitFromSignal();
bool signalEndsProcess();
void setInsideAction(bool on);

namespace {

const char* kUsage =
    "usage: hoststand [options] [action ...]\n"
    "setup\n"
    "  --settings FILE          host settings (ini); default $HOSTSTAND_SETTINGS, else hoststand.ini\n"
    "                           beside the program when run without arguments\n"
    "  --plugins DIR            plug-in folder (default: plug_ins beside the program)\n"
    "  --plugin FILE            load this module (repeatable; replaces the folder scan)\n"
    "  --plugin-order name|reverse\n"
    "  --system-drive DIR       the Windows stand-in's C:;  --drive X=DIR for other drives\n"
    "  --host-version M.m       default 9.0;  --host-language XXX (default ENU)\n"
    "  --handshake-version N    the handshake version offered (default 0x20000)\n"
    "  --hft NAME=0xVERSION | NAME=none   served version of a table, or withhold it\n"
    "  --answers FILE  --ui-log FILE  --log FILE  --journal FILE  --timeout S  --dlclose  -v\n"
    "  --display                show the dialogs on the display ($DISPLAY) for a person to use\n"
    "                           (default: headless); the --answers file's steps still answer first,\n"
    "                           what they leave waits for the person; no --timeout unless given\n"
    "  --progress               a line as each hot-folder file is taken and as it ends, and a summary\n"
    "                           (from the day's job log in Ferrow/Logfiles beside Ferrow.api)\n"
    "  --no-menu NAME  --no-item NAME   leave a menu or a menu item out of the default menus\n"
    "  --interactive            refused: this host asks nothing on a terminal; script the answers with --answers\n"
    "actions, in the order given, after the phases and notification 0\n"
    "  --menu NAME              execute a menu item by its language-independent name (\"Quit\")\n"
    "  --ticks N                run N idle ticks on the deterministic clock\n"
    "  --seconds S              run the idle loop for S seconds of real time\n"
    "  --until-quiet [T]        run until T ticks (default 120) pass without activity (bounded by --timeout)\n"
    "  --until-quit             run until a quit is requested (bounded by --timeout, default 600 s,\n"
    "                           none with --display: a person takes the time they need)\n"
    "  --quit                   end here (implied after the last action)\n"
    "  --keep-running           after the actions, run in real time until a quit\n"
    "  with no action at all the host runs in real time until a quit (SIGINT, SIGTERM or a plug-in).\n";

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

// A count of ticks or seconds: finite, not negative, small enough to convert.
bool isNumber(const std::string& s) {
    if (s.empty())
        return false;
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    return *end == '\0' && std::isfinite(d) && d >= 0 && d <= 1e12;
}

bool knownTable(const std::string& name) {
    for (unsigned t = 0; t < unsigned(Table::Count); ++t)
        if (name == tableName(Table(t)))
            return true;
    return false;
}

struct Action {
    std::string name, value;
    ProgramOptions::ActionFn fn;
};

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

int usage(const std::string& message) {
    std::fprintf(stderr, "hoststand: %s\n%s", message.c_str(), kUsage);
    return 1;
}

} // namespace

bool registerDisplay(DisplayStart start) {
    displayStart() = start;
    return true;
}

int runProgram(int argc, char** argv) {
    ProgramOptions extra;
    for (auto& s : registeredServices())
        if (s.options)
            s.options(extra);

    Settings settings;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    // Default settings: $HOSTSTAND_SETTINGS unless --settings names a file; and
    // hoststand.ini beside the program when started with no arguments (as a
    // restart starts it), so the host comes back with the same settings.
    if (std::find(args.begin(), args.end(), "--settings") == args.end()) {
        const char* env = std::getenv("HOSTSTAND_SETTINGS");
        std::string file = env && *env ? env : programFolder() + "/hoststand.ini";
        if ((env && *env) || (args.empty() && access(file.c_str(), R_OK) == 0)) {
            if (!settings.readFile(file, error))
                return usage(error);
        }
    }

    std::vector<std::string> pluginList;
    std::vector<Action> actions;
    bool reverse = false, keepRunning = false, progress = false, display = false, timeoutGiven = false;
    double timeout = 600;
    winsi::Config standIn;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string v;
        auto need = [&](const char* what) -> bool {
            if (!value(v)) {
                error = a + " needs " + what;
                return false;
            }
            return true;
        };
        auto setting = [&](const char* key) {
            if (!settings.set(key, v)) {
                error = "bad value for " + a + ": " + v;
                return false;
            }
            return true;
        };
        bool ok = true;
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            for (auto& o : extra.all())
                std::printf("  %-24s %s\n", o.name.c_str(), o.help.c_str());
            return 0;
        } else if (a == "--settings") {
            ok = need("a file") && settings.readFile(linuxPath(v), error);
        } else if (a == "--plugins") {
            ok = need("a folder");
            settings.values["host.plugins"] = v;
        } else if (a == "--plugin") {
            ok = need("a file");
            pluginList.push_back(v);
        } else if (a == "--plugin-order") {
            ok = need("name or reverse");
            if (ok && v != "name" && v != "reverse")
                ok = false, error = "--plugin-order is name or reverse";
            reverse = v == "reverse";
        } else if (a == "--system-drive") {
            ok = need("a folder");
            if (ok && v.empty())
                ok = false, error = "--system-drive needs a folder, not an empty text";
            standIn.set("drive.C", v);
            settings.systemDrive = v;
        } else if (a == "--drive") {
            ok = need("X=DIR");
            if (ok && (v.size() < 3 || v[1] != '=' || !std::isalpha((unsigned char)v[0])))
                ok = false, error = "--drive takes X=DIR";
            if (ok)
                standIn.set(std::string("drive.") + char(std::toupper((unsigned char)v[0])), v.substr(2));
        } else if (a == "--host-version") {
            ok = need("M.m") && setting("host.version");
        } else if (a == "--host-language") {
            ok = need("a language") && setting("host.language");
        } else if (a == "--handshake-version") {
            ok = need("a number") && setting("host.handshake-version");
        } else if (a == "--hft") {
            ok = need("NAME=VERSION");
            size_t eq = v.find('=');
            if (ok && (eq == std::string::npos || eq == 0))
                ok = false, error = "--hft takes NAME=0xVERSION or NAME=none";
            if (ok && !settings.set("host.hft." + v.substr(0, eq), v.substr(eq + 1)))
                ok = false, error = "bad version in --hft " + v;
        } else if (a == "--answers") {
            ok = need("a file");
            settings.answersFile = v;
        } else if (a == "--ui-log") {
            ok = need("a file");
            settings.uiLogFile = v;
        } else if (a == "--log") {
            ok = need("a file");
            settings.logFile = v;
        } else if (a == "--journal") {
            ok = need("a file");
            settings.journalFile = v;
        } else if (a == "--timeout") {
            ok = need("seconds") && isNumber(v);
            if (ok)
                timeout = std::strtod(v.c_str(), nullptr), timeoutGiven = true;
            else
                error = "--timeout needs seconds";
        } else if (a == "--no-menu" || a == "--no-item") {
            ok = need("a name") && setting(a == "--no-menu" ? "host.no-menu" : "host.no-item");
        } else if (a == "--menu") {
            ok = need("a menu item name");
            actions.push_back({a, v, [](Host& h, const std::string& name) {
                                   if (h.executeMenuItem(name))
                                       return true;
                                   std::fprintf(stderr, "hoststand: no menu has an item named %s\n", name.c_str());
                                   return false;
                               }});
        } else if (a == "--dlclose") {
            settings.dlclose = true;
        } else if (a == "-v") {
            settings.verbose = true;
        } else if (a == "--interactive") {
            return usage("--interactive is not available in this host; give the answers with --answers");
        } else if (a == "--display") {
            settings.headless = false;
            display = true;
        } else if (a == "--progress") {
            progress = true;
        } else if (a == "--ticks" || a == "--seconds") {
            ok = need("a number") && isNumber(v);
            if (!ok)
                error = a + " needs a number";
            actions.push_back({a, v, nullptr});
        } else if (a == "--until-quiet") {
            v = "120";
            if (i + 1 < args.size() && isNumber(args[i + 1]))
                v = args[++i];
            actions.push_back({a, v, nullptr});
        } else if (a == "--until-quit" || a == "--quit") {
            actions.push_back({a, "", nullptr});
        } else if (a == "--keep-running") {
            keepRunning = true;
        } else if (const ProgramOptions::Option* o = extra.find(a)) {
            ok = need("a value");
            try {
                if (ok && o->setup)
                    o->setup(settings, v);
            } catch (const std::invalid_argument& e) {
                ok = false, error = a + ": " + e.what();
            }
            if (ok && o->action)
                actions.push_back({a, v, o->action});
        } else if (!a.empty() && a[0] != '-' && extra.find("--open")) {
            actions.push_back({"--open", a, extra.find("--open")->action});
        } else {
            return usage("unknown option " + a);
        }
        if (!ok)
            return usage(error);
    }

    // The drives first (also a system drive from a settings file), then the
    // Windows-form paths of the options and settings are taken through them.
    if (!settings.systemDrive.empty()) {
        if (std::string why = unusableFolder(settings.systemDrive); !why.empty())
            return usage("the system drive " + settings.systemDrive + " " + why);
        standIn.set("drive.C", settings.systemDrive);
    }
    if (!standIn.values.empty())
        winsi::configure(standIn);
    try {
        for (std::string* p : {&settings.answersFile, &settings.uiLogFile, &settings.logFile, &settings.journalFile})
            *p = linuxPath(*p);
        for (auto& f : pluginList)
            f = linuxPath(f);
        if (settings.values.count("host.plugins"))
            settings.values["host.plugins"] = linuxPath(settings.values["host.plugins"]);
    } catch (const HostError& e) {
        return usage(e.detail.empty() ? errorText(e.code) : e.detail);
    }
    // Files the host reads: a folder there is a mistake, not an empty file.
    for (const std::string* file : {&settings.answersFile}) {
        if (!file->empty() && isFolder(*file))
            return usage(*file + " is a folder, not a file");
    }
    for (const char* key : {"host.optimizer.presets"}) {
        std::string v = settings.value(key);
        if (!v.empty() && !HostPath::isWindowsForm(v) && isFolder(v))
            return usage(v + " is a folder, not a file");
    }

    // Written during or after the run: a file that cannot be written is a usage error, not a silent loss.
    for (const std::string* file : {&settings.logFile, &settings.journalFile, &settings.uiLogFile}) {
        if (file->empty())
            continue;
        std::FILE* f = std::fopen(file->c_str(), "a");
        if (!f)
            return usage("cannot write " + *file + ": " + std::strerror(errno));
        std::fclose(f);
    }
    for (auto& [table, version] : settings.hft)
        if (!knownTable(table))
            return usage("--hft: no host table is named " + table);

    if (pluginList.empty()) {
        std::string folder = settings.value("host.plugins", programFolder() + "/plug_ins");
        pluginList = Host::pluginFiles(folder, reverse);
        if (pluginList.empty())
            std::fprintf(stderr, "hoststand: no plug-ins (*.api) in %s\n", folder.c_str());
    } else if (reverse) {
        std::reverse(pluginList.begin(), pluginList.end());
    }

    // Headless: plug-ins that host a toolkit find no display and start without one.
    if (settings.headless) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    // Each line as it is written, also into a pipe: the person at the
    // terminal reads them as the run goes, in the order they came.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    std::unique_ptr<JobLogFollower> follower;
    if (progress) {
        std::string logs;
        for (auto& f : pluginList)
            if (f.size() >= 11 && f.compare(f.size() - 11, 11, "/Ferrow.api") == 0)
                logs = f.substr(0, f.size() - 10) + "Ferrow/Logfiles";
        if (logs.empty())
            std::fprintf(stderr, "hoststand: --progress: no Ferrow.api among the plug-ins, no job log to follow\n");
        else
            follower = std::make_unique<JobLogFollower>(logs, [](const std::string& line) {
                std::fputs((line + "\n").c_str(), stdout);
                std::fflush(stdout);
            });
    }

    // A person at the display takes the time they need: no bound unless one is given.
    const bool unbounded = display && !timeoutGiven;
    int status = 0;
    try {
        Host h(settings);
        if (!h.answersError().empty())
            return usage("the answers file " + settings.answersFile + ": " + h.answersError());
        // Before the plug-ins, so that the host's window is on screen and the
        // toolkit plug-ins find the toolkit the presenter started.
        std::unique_ptr<Display> screen;
        if (display) {
            if (!displayStart())
                return usage("--display: this program has no presenter");
            std::string why;
            screen = displayStart()(h, &why);
            if (!screen)
                return usage("--display: " + why);
        }
        for (auto& f : pluginList)
            h.loadPlugin(f);
        h.runPhases();
        if (screen)
            screen->phasesDone();
        if (follower)
            follower->start();
        for (auto& p : h.plugins()) {
            if (p.state == PluginState::Refused)
                std::printf("hoststand: %s refused: %s\n", p.name.empty() ? p.path.c_str() : p.name.c_str(),
                            p.refusal.c_str());
            else
                std::printf("hoststand: %s loaded (%s)\n", p.name.c_str(), p.path.c_str());
        }
        const uint64_t budget = unbounded ? UINT64_MAX : uint64_t(timeout * 60);
        for (auto& act : actions) {
            if (h.quitRequested())
                break;
            bool ok = true;
            // Every action is bounded by --timeout: the loops below stop at it
            // themselves; what cannot be stopped (a script, a plug-in's
            // action) ends the process a little later.
            const bool loop = act.name == "--ticks" || act.name == "--seconds" || act.name == "--until-quiet" ||
                              act.name == "--until-quit";
            Watchdog bound(unbounded ? 0 : loop ? timeout + 5 : timeout, act.name + " " + act.value);
            try {
                if (act.name == "--ticks") {
                    const auto start = std::chrono::steady_clock::now();
                    const uint64_t n = uint64_t(std::strtod(act.value.c_str(), nullptr));
                    for (uint64_t done = 0; done < n && !h.quitRequested();) {
                        const uint64_t step = std::min<uint64_t>(n - done, 60);
                        h.advanceTicks(step);
                        done += step;
                        if (done < n && !unbounded &&
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= timeout) {
                            std::fprintf(stderr, "hoststand: --ticks %s still running after %g seconds\n",
                                         act.value.c_str(), timeout);
                            status = 3;
                            break;
                        }
                    }
                    if (status == 3)
                        break;
                } else if (act.name == "--seconds") {
                    const double seconds = std::strtod(act.value.c_str(), nullptr);
                    h.runRealTime(unbounded ? seconds : std::min(seconds, timeout), false);
                    if (!unbounded && seconds > timeout && !h.quitRequested()) {
                        std::fprintf(stderr, "hoststand: --seconds %s stopped at the timeout of %g seconds\n",
                                     act.value.c_str(), timeout);
                        status = 3;
                        break;
                    }
                } else if (act.name == "--until-quiet") {
                    if (!h.runUntilQuiet(uint64_t(std::strtod(act.value.c_str(), nullptr)), budget, true)) {
                        std::fprintf(stderr, "hoststand: still busy after %g seconds\n", timeout);
                        status = 3;
                        break;
                    }
                } else if (act.name == "--until-quit") {
                    if (!h.runUntilQuit(budget, true)) {
                        std::fprintf(stderr, "hoststand: no quit after %g seconds\n", timeout);
                        status = 3;
                        break;
                    }
                } else if (act.name == "--quit") {
                    h.requestQuit();
                } else {
                    setInsideAction(true);
                    ok = act.fn(h, act.value);
                    setInsideAction(false);
                }
            } catch (const HostError& e) {
                setInsideAction(false);
                std::fprintf(stderr, "hoststand: %s %s: %s\n", act.name.c_str(), act.value.c_str(),
                             errorText(e.code).c_str());
                ok = false;
            } catch (const std::exception& e) {
                setInsideAction(false);
                std::fprintf(stderr, "hoststand: %s %s: %s\n", act.name.c_str(), act.value.c_str(), e.what());
                ok = false;
            }
            if (!ok) {
                std::fprintf(stderr, "hoststand: %s %s failed\n", act.name.c_str(), act.value.c_str());
                status = 2;
                break;
            }
        }
        if (status == 0 && (actions.empty() || keepRunning))
            h.runRealTime(0, true);
        h.requestQuit();
        h.shutdown();
        screen.reset();
        if (follower)
            follower->stop();
    } catch (const HostError& e) {
        std::fprintf(stderr, "hoststand: the host failed: %s\n", errorText(e.code).c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hoststand: the host failed: %s\n", e.what());
        return 1;
    }
    return status;
}

} // namespace host
