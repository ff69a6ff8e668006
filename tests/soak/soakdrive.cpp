// The soak: N hosts (hoststand with Ferrow and Quillon) serve one shared in
// folder, each through a drive letter of its own, with its own system drive,
// plug-in folder (so its own preferences, job log and working folders) and
// job file. M PDFs are dropped (some written slowly by a process that holds
// them open, some damaged, some in job bags) while hosts are killed with
// SIGKILL at random moments and started again. At the end every input is
// looked for by its digest (soak::check) and the figures are printed.
//
//   soakdrive --hoststand PROGRAM --plugins DIR --job FILE --work DIR
//             [--hosts N] [--files M] [--minutes T] [--min-kills K]
//             [--seed S] [--qpdf PROGRAM] [--bags] [--job-bag-mode]
//             [--damaged PERCENT] [--slow PERCENT] [--until-bound | --drain]
//             [--host-arg ARG]... [--prepare-only]
//             [--network [--mount-options OPTIONS]] [--no-kills] [--at-once]
//             [--skew MINUTES] [--outage SECONDS]
//   (the time bound ends the phase of drops and kills, which ends sooner
//   when every file is done; with --drain the hosts then go on without
//   kills, the rest of the files dropped as they take them, until every file
//   is done, within some 4.5 seconds a file per host and a margin; with
//   --until-bound the run ends at the bound, and the files still waiting then
//   are pending, not lost; with neither, not being done within the bound is a
//   fault)
//   (--bags drops job-bag folders too; --job-bag-mode runs the job in its
//   job-bag processing mode, where a plain file is a bag of one; of the
//   inputs 10 % are damaged and 10 % written slowly unless told otherwise)
//   (--no-kills: the hosts are never killed, nor told to die, so that what
//   goes wrong is the hosts' own doing while they all live)
//   (the host arguments come before "--seconds"; without any, the menu item
//   that starts Ferrow's engine is chosen)
//   (--network serves the shared folder with sshd on 127.0.0.1 and gives
//   every host its own sshfs mount of it, as machines reaching a file server,
//   with sshfs's -o OPTIONS; --at-once
//   drops every file at the start and prints the rate between the first and
//   the last finish against what the hosts' pacing of 3.0 s a file allows)
//   (--skew: the hosts' clocks differ by MINUTES from one host to the next,
//   centred on the machine's, as the clocks of separate machines do; what
//   they write on the share keeps the file system's times)
//   (--outage, with --network: once files are in flight, the server and its
//   sessions are killed, and served again after SECONDS, as when the file
//   server or the network fails for a while; the hosts must wait and go on)
//   soakdrive --slow-write SOURCE WINDOWS-TARGET CHUNK MILLISECONDS
//
// Exit status: 0 all checks passed, 1 a check failed, 2 bad usage or set-up,
// 130 interrupted (SIGINT or SIGTERM) with no fault among the files finished.
#include <windows.h>

#include <share.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "netshare.h"
#include "soak.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// SIGINT or SIGTERM: stop the hosts and check what there is.
volatile sig_atomic_t gStop = 0;
// The exit status of a run cut short by a signal in which no finished file showed a fault.
constexpr int kInterrupted = 130;
void onStop(int) { gStop = 1; }

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return bool(out);
}

// Writes SOURCE to TARGET through the Windows stand-in in chunks, holding
// the file open and denying writes to others all along, as a slow copy does.
int slowWrite(const std::string& source, const std::string& target, size_t chunk, int pauseMs) {
    const std::string bytes = readAll(source);
    FILE* f = _fsopen(target.c_str(), "wb", _SH_DENYWR);
    if (!f) {
        std::fprintf(stderr, "soakdrive: cannot write %s (%lu)\n", target.c_str(), (unsigned long)GetLastError());
        return 1;
    }
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        const size_t n = std::min(chunk, bytes.size() - at);
        if (std::fwrite(bytes.data() + at, 1, n, f) != n || std::fflush(f) != 0) {
            std::fclose(f);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return std::fclose(f) == 0 ? 0 : 1;
}

pid_t spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err,
            const std::vector<std::string>& extraEnv = {}) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "WINSTANDIN_CONFIG=", 18) != 0)
            envText.push_back(*e);
    envText.insert(envText.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> env, argv;
    for (auto& e : envText)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> a = args;
    for (auto& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, a[0].c_str(), &fa, nullptr, argv.data(), env.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// A copy of the build's plug-in folder made of links to its files, so that
// everything Ferrow keeps beside its module is this host's own.
bool mirrorPlugins(const fs::path& from, const fs::path& to, bool top = true) {
    std::error_code ec;
    fs::create_directories(to, ec);
    for (auto& e : fs::directory_iterator(from, ec)) {
        const std::string name = e.path().filename().string();
        // Ferrow and Quillon only, with their folders.
        if (top && name != "Ferrow.api" && name != "Quillon.api" && name != "Ferrow" && name != "Quillon")
            continue;
        const fs::path target = to / e.path().filename();
        // A plug-in's own folders below its folder (Logfiles, Preferences,
        // tmp) are state of the host that ran it: each host makes its own, or
        // the hosts would write one job log through their links.
        if (!top && e.is_directory())
            continue;
        if (e.is_directory()) {
            if (!mirrorPlugins(e.path(), target, false))
                return false;
        } else {
            fs::create_symlink(fs::absolute(e.path()), target, ec);
            if (ec)
                return false;
        }
    }
    return !ec;
}

std::string windowsPathOnZ(const std::string& linux) {
    std::string w = "Z:" + fs::absolute(linux).lexically_normal().string();
    for (char& c : w)
        if (c == '/')
            c = '\\';
    return w;
}

struct Host {
    int index = 0;
    std::string folder, drive, plugins, letter, out, err;
    std::string share; // the shared folder as this host reaches it: the folder itself or its own mount
    pid_t pid = -1;
    int starts = 0, endedByItself = 0;
    std::string crashPath; // where this run of the host is to die, empty for none
    int crashStep = 0;
    int clockOffset = 0;   // minutes this host's clock runs ahead of the machine's
    double startedAt = 0;
};

struct Options {
    std::string hoststand, plugins, job, work, qpdf = "qpdf";
    int hosts = 4, files = 2000, minKills = 0, skew = 0;
    double outage = 0;
    double minutes = 20, damagedShare = 0.1, slowShare = 0.1;
    unsigned seed = 0;
    bool bags = false, bagMode = false, prepareOnly = false, partialOk = false, drain = false;
    bool network = false, noKills = false, atOnce = false;
    std::string mountOptions = soak::kFreshMountOptions;
    std::vector<std::string> hostArgs;
};

int usage(const std::string& message) {
    std::fprintf(stderr, "soakdrive: %s\n", message.c_str());
    return 2;
}

class Soak {
public:
    explicit Soak(const Options& o) : o_(o), seed_(o.seed ? o.seed : std::random_device{}()), random_(seed_) {}

    int run() {
        if (int e = prepare())
            return e;
        if (o_.prepareOnly)
            return 0;
        start_ = Clock::now();
        for (Host& h : hosts_)
            startHost(h);
        const double bound = o_.minutes * 60;
        // A budget of kills (one per 15 files, at least the minimum), spread
        // over the time the hosts should need (some 2.5 seconds a file each),
        // at most over the first four fifths of the bound; a host needs a few
        // seconds to start, so they come no faster than one in six.
        killBudget_ = o_.noKills ? 0 : std::max(o_.minKills, std::max(1, o_.files / 15));
        const double expected = std::min(bound * 0.8, o_.files * 2.5 / o_.hosts);
        killMean_ = std::max(6.0, expected / double(killBudget_));
        nextKill_ = killMean_ * std::uniform_real_distribution<double>(0.5, 1.5)(random_);
        bool done = serve(bound, !o_.noKills);
        const double killPhase = since(start_);
        double drainPhase = -1, drainBound = 0;
        if (!done && o_.drain && !gStop) {
            // The rest without kills: a host takes a file in some 3 seconds
            // at best, so what is not done yet bounds the drain, with a margin
            // for the hosts' start and the last scans.
            drainBound = drainBoundFor(o_.files - int(originalCount()));
            done = serve(since(start_) + drainBound, false);
            drainPhase = since(start_) - killPhase;
        }
        // A stop by SIGINT or SIGTERM cuts the run short: what the hosts had
        // not finished then is pending, not lost, and the run is neither
        // passed nor failed unless a file that did finish shows a fault.
        const bool interrupted = gStop != 0;
        const bool timedOut = !done && !interrupted;
        for (Host& h : hosts_)
            stopHost(h);
        for (auto& w : writers_)
            ::waitpid(w, nullptr, 0);
        if (share_)
            share_->stop();

        soak::Outcome outcome =
            soak::check(layout_, inputs_, o_.qpdf, interrupted || (timedOut && (o_.partialOk || drainPhase >= 0)));
        if (interrupted) {
            // What a host stopped in the middle of a file leaves (its
            // semaphore, its working copy, a finish half done) the next start
            // of any host completes, as after a kill: no fault of a run cut short.
            std::erase_if(outcome.problems, [](const std::string& p) {
                return p.rfind("working folder left: ", 0) == 0 || p.rfind("semaphore left: ", 0) == 0 ||
                       p.rfind("finish left half done: ", 0) == 0;
            });
        }
        outcome.figures.kills = kills_;
        outcome.figures.chosenKills = chosenKills_;
        outcome.figures.seconds = since(start_);
        if (timedOut && !o_.partialOk)
            outcome.problems.insert(outcome.problems.begin(),
                                    drainPhase >= 0 ? "time bound: the drain did not end within " +
                                                          std::to_string(int(drainBound)) + " s"
                                                    : "time bound: the run did not settle within " +
                                                          std::to_string(o_.minutes) + " minutes");
        if (timedOut && dropped_ < o_.files)
            std::printf("soak: the time bound came after %d of the %d files were dropped\n", dropped_, o_.files);
        else if (timedOut)
            std::printf("soak: the time bound came before the hosts had taken every file\n");
        if (o_.outage > 0 && outageAt_ < 0 && !interrupted)
            outcome.problems.push_back("the share never went away: no file was held when it was to");
        if (kills_ < o_.minKills)
            outcome.problems.push_back("only " + std::to_string(kills_) + " kills, fewer than " + std::to_string(o_.minKills));
        for (const Host& h : hosts_)
            if (h.endedByItself)
                outcome.problems.push_back("host " + std::to_string(h.index) + " ended by itself " +
                                           std::to_string(h.endedByItself) + " times (" + h.err + ")");
        std::printf("soak: %d hosts, %d files, seed %u, work folder %s\n", o_.hosts, o_.files, seed_, o_.work.c_str());
        std::printf("%s", soak::report(outcome.figures).c_str());
        std::printf("drops and kills: %d s, %d files dropped%s\n", int(killPhase + 0.5), droppedInKillPhase_,
                    drainPhase >= 0 || timedOut ? " (ended at the time bound)" : "");
        if (drainPhase >= 0)
            std::printf("drain without kills: %d s of at most %d s\n", int(drainPhase + 0.5), int(drainBound));
        for (const Host& h : hosts_)
            std::printf("host %d (drive %s:%s%s): %d starts\n", h.index, h.letter.c_str(),
                        share_ ? (" on its mount " + h.share).c_str() : "",
                        h.clockOffset ? (", clock " + std::string(h.clockOffset > 0 ? "+" : "") +
                                         std::to_string(h.clockOffset) + " min")
                                            .c_str()
                                      : "",
                        h.starts);
        if (share_)
            std::printf("network: sshd on 127.0.0.1:%d, each host through its own sshfs mount (-o %s)\n",
                        share_->port(), o_.mountOptions.c_str());
        if (o_.atOnce)
            printScale();
        for (const std::string& line : outcome.problems)
            std::printf("FAULT %s\n", line.c_str());
        if (interrupted) {
            std::printf(outcome.passed() ? "soak: interrupted after %d s\n" : "soak: interrupted after %d s; FAILED\n",
                        int(since(start_) + 0.5));
            std::fflush(stdout);
            return outcome.passed() ? kInterrupted : 1;
        }
        std::printf(outcome.passed() ? "soak: passed\n" : "soak: FAILED\n");
        return outcome.passed() ? 0 : 1;
    }

private:
    // Drops files as the hosts take them (and, with `kills`, kills hosts)
    // until every file is done or the time (seconds since the start) is up;
    // true when every file is done.
    bool serve(double until, bool kills) {
        // Files arrive as the hosts take them: every scan of the hosts reads
        // the whole in folder, so a backlog of thousands would measure the
        // scan, not the farm.
        const size_t backlog = o_.atOnce ? size_t(o_.files) : size_t(std::max(8, 6 * o_.hosts));
        double quietSince = -1;
        size_t lastCount = 0;
        if (!kills)
            while (!allPlain()) {
            }
        while (since(start_) < until && !gStop) {
            const double now = since(start_);
            for (size_t waiting = waitingCount(); dropped_ < o_.files && waiting < backlog; ++waiting)
                drop(dropped_++);
            if (kills || o_.noKills)
                droppedInKillPhase_ = dropped_;
            reapWriters();
            reapHosts();
            serveOutage(now);
            if (kills && now >= nextKill_ && kills_ < killBudget_ &&
                (dropped_ < o_.files || !settled() || kills_ < o_.minKills)) {
                killOne();
                nextKill_ = now + killMean_ * std::uniform_real_distribution<double>(0.5, 1.5)(random_);
            }
            for (auto it = restarts_.begin(); it != restarts_.end();)
                if (now >= it->second) {
                    startAgain(*it->first, kills);
                    it = restarts_.erase(it);
                } else {
                    ++it;
                }
            // Done: everything dropped and taken, nothing moved for a while,
            // enough kills, every host running its next scans.
            const size_t count = outcomeCount();
            if (dropped_ == o_.files && writers_.empty() && restarts_.empty() && settled() &&
                (!share_ || share_->serving()) &&
                (kills_ >= o_.minKills || !kills) && allPlain()) {
                if (count != lastCount || quietSince < 0)
                    quietSince = now;
                if (now - quietSince >= 8)
                    return true;
            } else {
                quietSince = -1;
            }
            lastCount = count;
            noteFinishes(now);
            if (now >= nextProgress_) {
                progress(now);
                nextProgress_ = now + kProgressSeconds;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Once some files are done, the share goes away at a chosen moment
    // after a host took a new file (while it works on it or finishes it: a
    // host needs some 3 seconds a file), and comes back after the outage's
    // seconds.
    void serveOutage(double now) {
        if (!share_ || o_.outage <= 0)
            return;
        if (outageAt_ < 0 && outageDue_ < 0 && originalCount() >= size_t(std::max(1, o_.hosts / 2))) {
            const std::set<std::string> held = heldNow();
            for (const std::string& name : held)
                if (!heldBefore_.count(name)) {
                    outageDue_ = now + std::uniform_real_distribution<double>(0.3, 2.7)(random_);
                    break;
                }
            heldBefore_ = held;
        }
        if (outageAt_ < 0 && outageDue_ >= 0 && now >= outageDue_) {
            share_->interrupt();
            outageAt_ = now;
            std::printf("soak: %d s: the share went away (%zu files held by hosts)\n", int(now + 0.5), heldCount());
            std::fflush(stdout);
        } else if (outageAt_ >= 0 && !share_->serving() && now - outageAt_ >= o_.outage) {
            if (!share_->resume())
                std::printf("FAULT the share could not be served again: %s\n", share_->error().c_str());
            std::printf("soak: %d s: the share is back after %d s\n", int(now + 0.5), int(now - outageAt_ + 0.5));
            std::fflush(stdout);
        }
    }

    // The semaphores of the in folder: the files that hosts hold.
    std::set<std::string> heldNow() const {
        std::set<std::string> names;
        std::error_code ec;
        for (auto& e : fs::directory_iterator(layout_.in, ec)) {
            const std::string name = e.path().filename().string();
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".!_$") == 0)
                names.insert(name);
        }
        return names;
    }
    size_t heldCount() const { return heldNow().size(); }

    int prepare() {
        std::error_code ec;
        if (fs::exists(o_.work, ec) && !fs::is_empty(o_.work, ec))
            return usage("the work folder must be new or empty: " + o_.work);
        const std::string shared = o_.work + "/shared";
        // A share that goes away cuts the finishes then under way as a kill
        // does: their files are taken again once it is back.
        layout_.noKills = o_.noKills && o_.outage <= 0;
        layout_.in = shared + "/Hot/In";
        layout_.result = shared + "/Hot/Result";
        layout_.processed = shared + "/Hot/Processed";
        layout_.error = shared + "/Hot/Error";
        for (const std::string& f : {layout_.in, layout_.result, layout_.processed, layout_.error, o_.work + "/staging"})
            fs::create_directories(f, ec);
        std::string job = readAll(o_.job);
        if (job.find("C:\\Hot\\In") == std::string::npos)
            return usage("the job file does not watch C:\\Hot\\In: " + o_.job);
        if (o_.bagMode)
            job = replaceAll(job, "_$_Begin_$_PModeFile_$_End_$_PMode", "_$_Begin_$_PModeJobBag_$_End_$_PMode");
        // At least two letters, so that one file is reached through two drives.
        const char* letters[] = {"H", "S"};
        for (int i = 0; i < o_.hosts; ++i) {
            Host h;
            h.index = i;
            h.folder = o_.work + "/host" + std::to_string(i);
            h.drive = h.folder + "/drive";
            h.plugins = h.folder + "/plug_ins";
            h.letter = letters[i % 2];
            h.out = h.folder + "/out.log";
            h.err = h.folder + "/err.log";
            h.share = o_.network ? h.folder + "/share" : shared;
            // Neighbours differ by the skew, the farm centred on the machine's clock.
            h.clockOffset = o_.skew * (2 * i - (o_.hosts - 1)) / 2;
            fs::create_directories(h.drive, ec);
            if (!mirrorPlugins(o_.plugins, h.plugins))
                return usage("cannot mirror the plug-in folder " + o_.plugins);
            fs::create_directories(h.plugins + "/Ferrow/Preferences", ec);
            if (!writeAll(h.plugins + "/Ferrow/Preferences/" + fs::path(o_.job).filename().string(),
                          replaceAll(job, "C:\\Hot\\", h.letter + ":\\Hot\\")))
                return usage("cannot write the job file of host " + std::to_string(i));
            if (!writeAll(h.folder + "/answers.txt", "# Start in the job list, at every start.\ndialog 20000 click 9\n"))
                return usage("cannot write the answers");
            layout_.workingRoots.push_back(h.plugins + "/WatchFolder temp");
            layout_.jobLogFolders.push_back(h.plugins + "/Ferrow/Logfiles");
            hosts_.push_back(h);
        }
        if (o_.network) {
            share_ = std::make_unique<soak::NetShare>(o_.work + "/net", shared);
            if (!share_->start())
                return usage("cannot serve the shared folder: " + share_->error());
            for (Host& h : hosts_)
                if (!share_->mount(h.share, o_.mountOptions))
                    return usage("cannot mount the share for host " + std::to_string(h.index) + ": " +
                                 share_->error());
        }
        writerDrive_ = o_.work + "/writer-drive";
        fs::create_directories(writerDrive_, ec);
        writeAll(o_.work + "/writer.cfg", "drive.C=" + writerDrive_ + "\nclock=real\n");
        return 0;
    }

    // Every other start after a kill is told to die itself at a chosen step
    // of its file calls in one of the places where the hosts save or move.
    void startAgain(Host& h, bool mayCrash) {
        h.crashPath.clear();
        if (mayCrash && kills_ < killBudget_ && std::uniform_int_distribution<int>(0, 1)(random_)) {
            static const char* places[] = {"*\\Hot\\Result\\*", "*\\Hot\\Processed\\*", "*\\Hot\\Error\\*",
                                           "*\\Hot\\In\\*", "*\\WatchFolder temp\\*", "*\\Ferrow\\Preferences\\*",
                                           "*\\Ferrow\\Logfiles\\*"};
            h.crashPath = places[std::uniform_int_distribution<size_t>(0, std::size(places) - 1)(random_)];
            const int step = std::uniform_int_distribution<int>(1, 40)(random_);
            h.crashStep = step;
        }
        startHost(h);
    }

    // No host waits to die at a chosen step any more: those that never reach
    // it are plain hosts by the end.
    bool allPlain() {
        for (Host& h : hosts_)
            if (!h.crashPath.empty()) {
                // Started again without the step, so that every host ends
                // its next scans in the normal way.
                stopHost(h);
                h.crashPath.clear();
                startHost(h);
                return false;
            }
        return true;
    }

    // The longest drain for `undone` files.
    // A killed host's semaphores and finish records are taken for stale
    // once they were seen unchanged for the hot folder's stale age
    // (kSemaphoreStaleSeconds, 60 s), so the last kill may hold its file
    // back that long, and a bag's marks named by a record once more.
    static constexpr double kStaleAge = 60;
    double drainBoundFor(int undone) const {
        return 60 + o_.outage + 2 * kStaleAge + 1.5 * 3.0 * std::max(0, undone) / o_.hosts;
    }

    void startHost(Host& h) {
        // A host lives on past the end of the run, whose end stops it.
        const double seconds = o_.minutes * 60 + 60 + (o_.drain ? drainBoundFor(o_.files) : 0);
        std::vector<std::string> args{o_.hoststand, "--plugins", h.plugins, "--system-drive", h.drive, "--drive",
                                      h.letter + "=" + h.share, "--answers", h.folder + "/answers.txt",
                                      "--timeout", std::to_string(int(seconds))};
        args.insert(args.end(), o_.hostArgs.begin(), o_.hostArgs.end());
        args.push_back("--seconds");
        args.push_back(std::to_string(int(seconds)));
        // The stand-in's settings of this start: its clock, where it is to die.
        std::string config;
        if (h.clockOffset)
            config += "clock.offset=" + std::to_string(h.clockOffset) + "\n";
        if (!h.crashPath.empty())
            config += "crash.step=" + std::to_string(h.crashStep) + "\ncrash.path=" + h.crashPath + "\n";
        std::vector<std::string> env;
        if (!config.empty() && writeAll(h.folder + "/host.cfg", config))
            env.push_back("WINSTANDIN_CONFIG=" + h.folder + "/host.cfg");
        h.pid = spawn(args, h.out, h.err, env);
        h.startedAt = since(start_);
        ++h.starts;
    }

    void stopHost(Host& h) {
        if (h.pid <= 0)
            return;
        ::kill(h.pid, SIGTERM);
        for (int i = 0; i < 40; ++i) {
            if (::waitpid(h.pid, nullptr, WNOHANG) == h.pid) {
                h.pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(h.pid, SIGKILL);
        ::waitpid(h.pid, nullptr, 0);
        h.pid = -1;
    }

    void killOne() {
        std::vector<Host*> live;
        // A host is killed once it had time to start and take files.
        for (Host& h : hosts_)
            if (h.pid > 0 && since(start_) - h.startedAt >= 3)
                live.push_back(&h);
        if (live.empty())
            return;
        Host* h = live[std::uniform_int_distribution<size_t>(0, live.size() - 1)(random_)];
        ::kill(h->pid, SIGKILL);
        ::waitpid(h->pid, nullptr, 0);
        h->pid = -1;
        ++kills_;
        restarts_.push_back({h, since(start_) + std::uniform_real_distribution<double>(0.2, 2.0)(random_)});
    }

    void reapHosts() {
        for (Host& h : hosts_) {
            if (h.pid <= 0)
                continue;
            int status = 0;
            if (::waitpid(h.pid, &status, WNOHANG) == h.pid) {
                h.pid = -1;
                if (!h.crashPath.empty() && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
                    ++kills_;
                    ++chosenKills_;
                    restarts_.push_back({&h, since(start_) + std::uniform_real_distribution<double>(0.2, 2.0)(random_)});
                } else {
                    ++h.endedByItself;
                    h.crashPath.clear();
                    startHost(h);
                }
            }
        }
    }

    void reapWriters() {
        for (auto it = writers_.begin(); it != writers_.end();)
            if (::waitpid(*it, nullptr, WNOHANG) == *it)
                it = writers_.erase(it);
            else
                ++it;
    }

    // Entries waiting in the in folder (semaphores and the hosts' data aside).
    size_t waitingCount() const {
        size_t n = 0;
        std::error_code ec;
        for (auto& e : fs::directory_iterator(layout_.in, ec)) {
            const std::string name = e.path().filename().string();
            n += name != "$WatchFolderData$" && !(name.size() > 4 && name.compare(name.size() - 4, 4, ".!_$") == 0);
        }
        return n + writers_.size();
    }

    // Every input is taken and nothing but the hosts' own data is in the in folder.
    // Nothing waits in the in folder, nor a finish record a killed host left
    // (completed once its semaphore is seen stale).
    bool settled() const {
        std::error_code ec;
        for (auto& e : fs::directory_iterator(layout_.in, ec))
            if (e.path().filename() != "$WatchFolderData$")
                return false;
        for (auto& e : fs::directory_iterator(layout_.in + "/$WatchFolderData$", ec))
            if (e.path().filename().string().rfind("Finishing ", 0) == 0)
                return false;
        return true;
    }

    // Originals done: in the processed or the error folder (reports aside).
    size_t originalCount() const {
        size_t n = soak::filesBelow(layout_.processed).size();
        for (const std::string& f : soak::filesBelow(layout_.error))
            n += !(f.size() > 9 && f.compare(f.size() - 9, 9, ".err.html") == 0);
        return n;
    }

    size_t outcomeCount() const {
        return soak::filesBelow(layout_.processed).size() + soak::filesBelow(layout_.error).size() +
               soak::filesBelow(layout_.result).size();
    }

    // The first and the last finish of an original (in the processed or the
    // error folder), seen by the driver's polls.
    void noteFinishes(double now) {
        if (!o_.atOnce || finished_ >= size_t(o_.files))
            return;
        const size_t n = originalCount();
        if (n > 0 && firstFinish_ < 0)
            firstFinish_ = now;
        if (n > finished_) {
            finished_ = n;
            lastFinish_ = now;
        }
    }

    // Each host takes a file in 3.0 s at best, so N hosts finish n files in
    // no less than ceil(n / N) * 3.0 s: that rate is the ceiling. The rate is
    // n over the time from the last finish back to one file's time before
    // the first.
    void printScale() const {
        const double perFile = 3.0;
        const int rounds = (o_.files + o_.hosts - 1) / o_.hosts;
        const double ceiling = o_.files / (rounds * perFile);
        if (firstFinish_ < 0) {
            std::printf("scale: %d hosts, %d files: none finished\n", o_.hosts, o_.files);
            return;
        }
        // The first finish comes one file's time after the hosts began, and
        // with it the first round of every host: the span counts that time too.
        const double span = lastFinish_ - firstFinish_ + perFile;
        const double rate = double(finished_) / span;
        std::printf("scale: %d hosts, %d files, first finish %.1f s, last %.1f s, rate %.3f files/s, "
                    "ceiling %.3f files/s, %.2f of it%s\n",
                    o_.hosts, o_.files, firstFinish_, lastFinish_, rate, ceiling, rate / ceiling,
                    finished_ < size_t(o_.files)
                        ? (" (only " + std::to_string(finished_) + " finished by the time bound)").c_str()
                        : "");
    }

    void drop(int n) {
        char id[16];
        std::snprintf(id, sizeof id, "f%05d", n);
        const double r = std::uniform_real_distribution<double>(0, 1)(random_);
        const std::string staging = o_.work + "/staging";
        std::error_code ec;
        const double bags = o_.bags ? 0.1 : 0, damaged = bags + o_.damagedShare, slow = damaged + o_.slowShare;
        if (r < bags) {
            // A job bag: a folder of three files, put in place whole.
            const std::string bag = std::string(id) + "-bag";
            fs::create_directories(staging + "/" + bag, ec);
            for (int m = 1; m <= 3; ++m) {
                soak::Input in;
                in.name = bag;
                in.member = std::string(id) + "-" + std::to_string(m) + ".pdf";
                in.kind = soak::Kind::BagMember;
                const std::string bytes = soak::makePdf(in.label(), 1 + m % 2);
                in.digest = soak::digest(bytes);
                writeAll(staging + "/" + bag + "/" + in.member, bytes);
                inputs_.push_back(in);
            }
            fs::rename(staging + "/" + bag, layout_.in + "/" + bag, ec);
            return;
        }
        soak::Input in;
        in.name = std::string(id) + ".pdf";
        std::string bytes;
        if (r < damaged) {
            in.kind = soak::Kind::Damaged;
            bytes = soak::makeDamaged(id, random_);
        } else {
            in.kind = r < slow ? soak::Kind::Slow : soak::Kind::Good;
            bytes = soak::makePdf(id, 1 + n % 3);
        }
        in.digest = soak::digest(bytes);
        writeAll(staging + "/" + in.name, bytes);
        if (in.kind == soak::Kind::Slow) {
            pid_t pid = spawn({self_, "--slow-write", staging + "/" + in.name,
                               windowsPathOnZ(layout_.in) + "\\" + in.name, "700", "400"},
                              o_.work + "/writer.log", o_.work + "/writer.log",
                              {"WINSTANDIN_CONFIG=" + o_.work + "/writer.cfg"});
            if (pid > 0)
                writers_.push_back(pid);
        } else {
            fs::rename(staging + "/" + in.name, layout_.in + "/" + in.name, ec);
        }
        inputs_.push_back(in);
    }

public:
    std::string self_;

private:
    Options o_;
    unsigned seed_;
    std::mt19937 random_;
    soak::Layout layout_;
    // The person at the terminal sees the run move: a line every few seconds.
    static constexpr double kProgressSeconds = 5;
    void progress(double now) const {
        std::printf("soak: %d s: %d of %d files dropped, %zu done, %d kills\n", int(now + 0.5), dropped_, o_.files,
                    originalCount(), kills_);
        std::fflush(stdout);
    }
    double nextProgress_ = kProgressSeconds;
    std::vector<Host> hosts_;
    std::vector<soak::Input> inputs_;
    std::vector<pid_t> writers_;
    std::string writerDrive_;
    int kills_ = 0, chosenKills_ = 0, killBudget_ = 0, dropped_ = 0, droppedInKillPhase_ = 0;
    double killMean_ = 0, nextKill_ = 0;
    std::vector<std::pair<Host*, double>> restarts_;
    Clock::time_point start_;
    std::unique_ptr<soak::NetShare> share_;
    double firstFinish_ = -1, lastFinish_ = -1, outageAt_ = -1, outageDue_ = -1;
    std::set<std::string> heldBefore_;
    size_t finished_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 5 && args[0] == "--slow-write") {
        // A Ctrl-C reaches the whole process group: the writer finishes its
        // file, which the driver waits for, so a run cut short has whole inputs.
        std::signal(SIGINT, SIG_IGN);
        return slowWrite(args[1], args[2], std::stoul(args[3]), std::stoi(args[4]));
    }
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size())
                throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        try {
            if (a == "--hoststand")
                o.hoststand = value();
            else if (a == "--plugins")
                o.plugins = value();
            else if (a == "--job")
                o.job = value();
            else if (a == "--work")
                o.work = value();
            else if (a == "--qpdf")
                o.qpdf = value();
            else if (a == "--hosts")
                o.hosts = std::stoi(value());
            else if (a == "--files")
                o.files = std::stoi(value());
            else if (a == "--minutes")
                o.minutes = std::stod(value());
            else if (a == "--min-kills")
                o.minKills = std::stoi(value());
            else if (a == "--seed")
                o.seed = unsigned(std::stoul(value()));
            else if (a == "--bags")
                o.bags = true;
            else if (a == "--damaged")
                o.damagedShare = std::stod(value()) / 100;
            else if (a == "--slow")
                o.slowShare = std::stod(value()) / 100;
            else if (a == "--job-bag-mode")
                o.bagMode = true;
            else if (a == "--until-bound")
                o.partialOk = true;
            else if (a == "--drain")
                o.drain = true;
            else if (a == "--no-kills")
                o.noKills = true;
            else if (a == "--prepare-only")
                o.prepareOnly = true;
            else if (a == "--network")
                o.network = true;
            else if (a == "--mount-options")
                o.mountOptions = value();
            else if (a == "--outage")
                o.outage = std::stod(value());
            else if (a == "--skew")
                o.skew = std::stoi(value());
            else if (a == "--at-once")
                o.atOnce = true;
            else if (a == "--host-arg")
                o.hostArgs.push_back(value());
            else
                return usage("unknown option " + a);
        } catch (const std::exception& e) {
            return usage(std::string("bad value for ") + a + ": " + e.what());
        }
    }
    if (o.hoststand.empty() || o.plugins.empty() || o.job.empty() || o.work.empty())
        return usage("--hoststand, --plugins, --job and --work are needed");
    if (o.noKills && o.minKills > 0)
        return usage("--no-kills and --min-kills exclude each other");
    if (o.outage < 0 || o.outage > 600 || (o.outage > 0 && !o.network))
        return usage("--outage 0..600 seconds, with --network");
    if (o.skew < 0 || o.skew > 60)
        return usage("--skew 0..60 minutes");
    if (o.hosts < 1 || o.hosts > 64 || o.files < 1 || o.files > 100000 || o.minutes <= 0 || o.minutes > 24 * 60)
        return usage("--hosts 1..64, --files 1..100000, --minutes above 0");
    o.work = fs::absolute(o.work).string();
    std::signal(SIGINT, onStop);
    std::signal(SIGTERM, onStop);
    // A test that starts the driver may be killed (ctest's timeout) and its
    // sandbox removed: the driver then stops its hosts too rather than run on
    // into folders that are gone.
    const pid_t parent = getppid();
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) == 0 && getppid() != parent)
        gStop = 1;
    if (o.hostArgs.empty())
        o.hostArgs = {"--menu", "VELT:Ferrow...1"}; // starts the engine, which shows the job list
    Soak soak(o);
    soak.self_ = fs::canonical("/proc/self/exe").string();
    return soak.run();
}
