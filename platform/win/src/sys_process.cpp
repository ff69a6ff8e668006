// Processes: CreateProcessA/WinExec over posix_spawn (never a shell), the
// Windows C runtime's command-line splitting, waiting on the stand-in's
// clock, exit codes, termination, and the list of children for the leak
// check. A test switch (process.record) journals starts without running them.
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "files_core.h"
#include "sys_process.h"
#include "sys_system.h"
#include "winsi_internal.h"

// Both CreateProcess forms turn their text into wide strings and meet in createProcess, which
// splits the command line, finds and checks the program, then journals the start or hands it to
// spawn. The result is one Child, entered in the children table and shared by a process handle and
// a thread handle. Waiting, exit-code and termination calls reach it through childOf and learn its
// state from poll, under tableMutex. A pid may be reaped just once, so the ended and orphan flags
// decide who may still call waitpid on it. spawnDetached bypasses the table.
extern char** environ;

namespace winsi::detail {

// The result has at least one element, even for an empty line, so callers may read element 0
// unchecked. For example, "C:\my app\x.exe" a\\\"b "c d" gives three arguments: C:\my app\x.exe,
// then a\"b, then c d.
std::vector<std::wstring> splitCommandLine(std::wstring_view line) {
    std::vector<std::wstring> args;
    size_t i = 0, n = line.size();
    // The program name: quoted up to the next quote, else up to a blank; no
    // backslash rules here, as the runtime reads it.
    std::wstring arg0;
    if (i < n && line[i] == L'"') {
        ++i;
        // A missing closing quote is accepted: the name then runs to the end of the line.
        while (i < n && line[i] != L'"')
            arg0 += line[i++];
        if (i < n)
            ++i;
    } else {
        while (i < n && line[i] != L' ' && line[i] != L'\t')
            arg0 += line[i++];
    }
    args.push_back(arg0);
    // No blank is required after the program name's closing quote: "a"b gives a and b as two
    // arguments.
    for (;;) {
        while (i < n && (line[i] == L' ' || line[i] == L'\t'))
            ++i;
        if (i >= n)
            break;
        std::wstring arg;
        // Quotes switch this flag and are dropped, so they may open and close in the middle of an
        // argument: x" "y is the single argument x y.
        bool quoted = false;
        while (i < n) {
            // Backslashes are counted before they are copied, because their meaning depends on
            // whether a quote follows the run.
            size_t slashes = 0;
            while (i < n && line[i] == L'\\') {
                ++slashes;
                ++i;
            }
            if (i < n && line[i] == L'"') {
                // 2n backslashes and a quote: n backslashes and a quote mark;
                // 2n + 1: n backslashes and a literal quote.
                arg.append(slashes / 2, L'\\');
                if (slashes % 2) {
                    arg += L'"';
                    ++i;
                } else if (quoted && i + 1 < n && line[i + 1] == L'"') {
                    // The quoted state stays on here, so "a""b c" is the one argument a"b c.
                    arg += L'"'; // "" inside quotes is a literal quote
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            arg.append(slashes, L'\\');
            if (i >= n || (!quoted && (line[i] == L' ' || line[i] == L'\t')))
                break;
            arg += line[i++];
        }
        args.push_back(arg);
    }
    return args;
}

namespace {

// Shared state of one started or recorded program. The table and the handle objects hold it by
// shared_ptr, so it outlives its table entry while a handle or a waiting call still uses it.
struct Child {
    pid_t pid = 0;
    // Journalled but not run: pid is an invented number and must not reach kill or waitpid.
    bool recorded = false;
    // Once set, the pid has been given back to the system and may belong to another process, so it
    // must not be signalled or waited for again.
    bool ended = false;
    bool orphan = false; // every handle closed: a thread of its own reaps it
    DWORD exitCode = STILL_ACTIVE;
    // Counts ChildHandle objects, two for a normal start: one for the process and one for the
    // thread.
    int handles = 0;
    std::string program;
};

std::map<uint64_t, std::shared_ptr<Child>>& children() {
    // Allocated once and not deleted, so a detached reaping thread can still use the table while
    // static objects are being destroyed at exit.
    static auto* c = new std::map<uint64_t, std::shared_ptr<Child>>;
    return *c;
}
uint64_t& nextChildId() {
    static uint64_t* n = new uint64_t(1);
    return *n;
}
DWORD& nextRecordedPid() {
    // Far above the largest pid Linux hands out (4194304), so a recorded pid can't be mistaken for
    // a real one.
    static DWORD* n = new DWORD(0x40000000);
    return *n;
}

// Searches by pointer because a Child doesn't know its key. Finding nothing is fine: a reset may
// have emptied the table before an orphan's thread gets here. Call it with the table lock held.
void forget(const std::shared_ptr<Child>& c) {
    auto& all = children();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it->second == c) {
            all.erase(it);
            return;
        }
}

// A normal exit keeps its code, of which Linux passes on the low 8 bits: exit(3) gives 3. Death by
// a signal puts the signal number in the low bits: SIGKILL (9) gives 0xC0000009.
DWORD codeOf(int status) {
    if (WIFEXITED(status))
        return DWORD(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return 0xC0000000u | DWORD(WTERMSIG(status));
    return 0xC0000000u;
}

// Under the table lock: has the child ended? (reaps it once)
bool poll(Child& c) {
    // These three must not reach waitpid: an ended child is already reaped, a recorded one has no
    // real pid, and an orphan belongs to its own thread.
    if (c.ended || c.recorded || c.orphan)
        return c.ended;
    int status = 0;
    // WNOHANG returns 0 while the child runs, which leaves the state unchanged, so polling under
    // the lock doesn't block.
    pid_t r = ::waitpid(c.pid, &status, WNOHANG);
    if (r == c.pid) {
        c.ended = true;
        c.exitCode = codeOf(status);
    } else if (r < 0 && errno == ECHILD) {
        c.ended = true; // reaped elsewhere: its code is lost
        c.exitCode = 0xC0000000u;
    }
    return c.ended;
}

// For children without a table entry. Unless someone waits for it, an ended child stays a zombie
// for as long as this process lives.
void reapInBackground(pid_t pid) {
    std::thread([pid] {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// A handle on a child. When the last one goes, a running child stays in the
// list of children until a thread of its own has reaped it; closing never
// ends the child.
struct ChildHandle : HandleObject {
    std::shared_ptr<Child> child;
    bool thread = false;
    explicit ChildHandle(std::shared_ptr<Child> c, bool isThread) : child(std::move(c)), thread(isThread) {
        ++child->handles;
    }
    ~ChildHandle() override {
        std::lock_guard lock(tableMutex());
        // The process and thread handles may be closed in either order; the first one closed stops
        // here and leaves the child as it was.
        if (--child->handles > 0)
            return;
        // The last handle is gone. A recorded child has nothing to reap, and for an ended one poll
        // has done it, so the entry can go at once.
        if (child->recorded || poll(*child)) {
            forget(child);
            return;
        }
        // Set under the lock before the thread exists, so from here on poll leaves the pid alone
        // and the new thread is the one to reap it.
        child->orphan = true;
        // The captured shared_ptr keeps the Child alive. The wait itself runs without the lock,
        // which is taken just to publish the result; holding it longer would block the other
        // process calls until the child ended.
        std::thread([c = child] {
            int status = 0;
            while (::waitpid(c->pid, &status, 0) < 0 && errno == EINTR) {
            }
            std::lock_guard lock(tableMutex());
            c->ended = true;
            c->exitCode = codeOf(status);
            forget(c);
        }).detach();
    }
    std::string describe() const override {
        return std::string(thread ? "thread of process " : "process ") + std::to_string(child->pid) + " (" +
               child->program + ")" + (child->recorded ? ", recorded" : "") + (child->ended ? ", ended" : ", running");
    }
};

// The initializer runs at program start and registers two callbacks: the first ends and drops the
// children, the second lists those still running.
const bool kResetHook = [] {
    registerResetHook(
        "processes",
        [] {
            for (auto& [id, c] : children()) {
                // An ended child's pid may have been reused, so signalling it could hit a
                // stranger.
                if (c->recorded || c->ended)
                    continue;
                ::kill(c->pid, SIGKILL);
                if (!c->orphan) { // an orphan's own thread reaps it
                    int status;
                    // Blocks until the killed child is really gone, so neither a process nor a
                    // zombie is left after the reset.
                    while (::waitpid(c->pid, &status, 0) < 0 && errno == EINTR) {
                    }
                    c->ended = true;
                }
            }
            // Handle objects that still exist keep their own reference to the Child; this empties
            // the table alone.
            children().clear();
        },
        [] {
            std::vector<std::string> out;
            // An orphan is listed too until its thread has reaped it, since poll just returns its
            // ended flag.
            for (auto& [id, c] : children())
                if (!c->recorded && !poll(*c))
                    out.push_back("child process " + std::to_string(c->pid) + " (" + c->program + ") still running");
            return out;
        });
    return true;
}();

// Takes process and thread handles alike and gives null for other kinds. Callers that accept
// process handles alone must test the kind themselves.
std::shared_ptr<Child> childOf(HANDLE h) {
    uint32_t v = HandleToUlong(h);
    auto kind = kindOf(v);
    if (kind != Kind::Process && kind != Kind::Thread)
        return nullptr;
    auto obj = handleGetAs<ChildHandle>(v, kind);
    return obj ? obj->child : nullptr;
}

// Makes journal fields unambiguous: a\b becomes "a\\b", and a quote inside the text becomes \".
std::string quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string selfFolder() {
    char buf[4096];
    // readlink doesn't add a terminating zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string p(buf, size_t(n));
    // /opt/x/app gives /opt/x. A program directly under / gives an empty string, which findProgram
    // treats like a failure and skips its own-folder tries.
    return p.substr(0, p.rfind('/'));
}

// The program's Linux path: as given (absolute or against the current
// folder), with ".exe" when it has no extension and is missing without,
// then beside the main program for a bare name. 0 or the error.
DWORD findProgram(const std::wstring& name, std::string& linuxPath) {
    if (name.empty())
        return ERROR_FILE_NOT_FOUND;
    files::PathContext ctx = files::currentContext();
    size_t sep = name.find_last_of(L"\\/");
    // The extension test looks at the last part alone, so a dot in a folder name (v1.2\tool)
    // doesn't stop ".exe" from being tried.
    std::wstring file = sep == std::wstring::npos ? name : name.substr(sep + 1);
    std::vector<std::wstring> tries{name};
    if (file.find(L'.') == std::wstring::npos)
        tries.push_back(name + L".exe");
    // For the bare name tool with the main program in C:\app, the tries are tool, tool.exe,
    // C:\app\tool and C:\app\tool.exe, in that order.
    if (sep == std::wstring::npos) {
        std::wstring beside;
        std::string self = selfFolder();
        if (!self.empty() && files::windowsFromLinux(self, "/", ctx.mounts, beside) == 0) {
            std::wstring base = beside + (beside.back() == L'\\' ? L"" : L"\\");
            tries.push_back(base + name);
            if (file.find(L'.') == std::wstring::npos)
                tries.push_back(base + name + L".exe");
        }
    }
    DWORD firstError = 0;
    for (const auto& t : tries) {
        files::Resolved r;
        uint32_t e = files::resolvePath(ctx, t, r);
        // Existence alone ends the search. Whether the file can be run is judged later by
        // checkExecutable, and a failure there doesn't resume the tries.
        if (e == 0 && r.exists) {
            linuxPath = r.linux;
            return 0;
        }
        // The first try is the name as the caller gave it, so its error is reported rather than
        // one about an invented variant.
        if (!firstError)
            firstError = e ? e : ERROR_FILE_NOT_FOUND;
    }
    return firstError;
}

// The content is tested before the execute permission, so a text or Windows program file without
// that permission gives ERROR_BAD_EXE_FORMAT, not ERROR_ACCESS_DENIED. The file must be readable
// as well as executable.
DWORD checkExecutable(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return errnoToError(errno);
    if (S_ISDIR(st.st_mode))
        return ERROR_ACCESS_DENIED;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errnoToError(errno);
    unsigned char magic[4] = {};
    ssize_t got = ::read(fd, magic, 4);
    ::close(fd);
    // An ELF program, or a script whose "#!" line names its interpreter: the
    // system runs that itself, as it would run the script from anywhere.
    const bool elf = got == 4 && std::memcmp(magic,
                                             "\x7f"
                                             "ELF",
                                             4) == 0;
    const bool script = got >= 2 && magic[0] == '#' && magic[1] == '!';
    if (!elf && !script)
        return ERROR_BAD_EXE_FORMAT;
    if (::access(path.c_str(), X_OK) != 0)
        return ERROR_ACCESS_DENIED;
    return 0;
}

// The child enters its folder before the program is run: a relative path
// (a drive mapped to a relative folder) must not be taken against that one.
std::string absoluteFromHere(const std::string& path) {
    if (path.empty() || path[0] == '/')
        return path;
    std::string here(4096, '\0');
    // ERANGE means the buffer is too small, so it is doubled and tried again. On another error the
    // path is returned unchanged, still relative.
    while (!::getcwd(here.data(), here.size())) {
        if (errno != ERANGE)
            return path;
        here.resize(here.size() * 2);
    }
    // Cuts the buffer at the terminating zero. With current folder /work, drives/c/t becomes
    // /work/drives/c/t; for / no second slash is added.
    here.resize(std::strlen(here.c_str()));
    return here + (here.back() == '/' ? "" : "/") + path;
}

// NAME=value strings of an environment block (CP_ACP or, with
// CREATE_UNICODE_ENVIRONMENT, wchar_t), as UTF-8.
std::vector<std::string> environmentOf(const void* block, bool unicode) {
    std::vector<std::string> out;
    // No block means the child gets this process's own environment, copied byte for byte without
    // conversion.
    if (!block) {
        for (char** e = environ; e && *e; ++e)
            out.push_back(*e);
        return out;
    }
    if (unicode) {
        // The strings lie end to end and an empty one closes the block: A=1, zero, B=2, zero, zero
        // gives two entries.
        for (auto* p = static_cast<const wchar_t*>(block); *p; p += std::wcslen(p) + 1)
            out.push_back(wideToUtf8(p));
    } else {
        for (auto* p = static_cast<const char*>(block); *p; p += std::strlen(p) + 1)
            out.push_back(wideToUtf8(acpToWide(p)));
    }
    return out;
}

// Starts the program; 0 and the pid, or errno.
int spawn(const std::string& program, const std::vector<std::string>& argv, std::vector<std::string> env,
          const std::string* folder, bool newGroup, pid_t* pid) {
    std::string config = writeChildConfig();
    if (!config.empty()) {
        // The inherited entry is removed first, so the child doesn't see two values for the same
        // name.
        std::erase_if(env, [](const std::string& e) { return e.rfind("WINSTANDIN_CONFIG=", 0) == 0; });
        env.push_back("WINSTANDIN_CONFIG=" + config);
    }
    // These arrays point into the strings of argv and env, so env must be complete before this
    // point: a later push_back could move its strings and leave the pointers dangling.
    std::vector<char*> args, envp;
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The folder change happens in the child before the program is opened, which is why
    // createProcess makes the program path absolute first.
    if (folder)
        posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
    // Blocked and ignored signals would otherwise pass from this process into the new program. The
    // child starts with nothing blocked and with default handling.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (newGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 means a new group whose id is the child's own pid.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);
    // posix_spawn returns the error number instead of setting errno, and it doesn't search PATH.
    int e = ::posix_spawn(pid, program.c_str(), &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return e;
}

// Of these, the process-group and Unicode-environment flags change how the child is started; the
// others are accepted and show up just in the journal.
constexpr DWORD kAcceptedFlags = CREATE_NO_WINDOW | CREATE_NEW_CONSOLE | DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP |
                                 NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT;

// Both character forms, on wide text (NULL pointers: not given).
BOOL createProcess(const std::wstring* application, const std::wstring* commandLine, BOOL inherit, DWORD flags,
                   LPVOID environment, bool wideEnvironment, const std::wstring* currentDirectory,
                   LPPROCESS_INFORMATION info) {
    if (!info || (!application && !commandLine))
        return files::fail(ERROR_INVALID_PARAMETER, BOOL(FALSE));
    // Cleared before the remaining checks, so a failure after this point leaves zero handles and
    // ids behind.
    std::memset(info, 0, sizeof *info);
    if (flags & CREATE_SUSPENDED)
        return files::fail(ERROR_NOT_SUPPORTED, BOOL(FALSE));
    if (flags & ~kAcceptedFlags)
        return files::fail(ERROR_INVALID_PARAMETER, BOOL(FALSE));
    std::wstring app = application ? *application : std::wstring();
    // The quotes keep an application path with blanks together as a single argv[0].
    std::wstring line = commandLine ? *commandLine : L"\"" + app + L"\"";
    std::vector<std::wstring> wargs = splitCommandLine(line);
    // With an application given, it alone picks the program, while argv[0] still comes from the
    // command line; the two may differ.
    std::wstring programName = application ? app : wargs[0];
    if (injectedFault("CreateProcess", programName))
        return FALSE;
    std::string program;
    if (DWORD e = findProgram(programName, program))
        return files::fail(e, BOOL(FALSE));
    if (DWORD e = checkExecutable(program))
        return files::fail(e, BOOL(FALSE));
    // Must come before spawn, while the path still refers to this process's current folder.
    program = absoluteFromHere(program);
    std::optional<std::string> folder;
    if (currentDirectory) {
        files::Resolved r;
        uint32_t e = files::resolvePath(files::currentContext(), *currentDirectory, r);
        if (e)
            return files::fail(e, BOOL(FALSE));
        if (!r.exists)
            return files::fail(ERROR_DIRECTORY, BOOL(FALSE));
        folder = absoluteFromHere(r.linux);
    }
    std::vector<std::string> argv;
    for (auto& a : wargs)
        argv.push_back(wideToUtf8(a));
    auto env = environmentOf(environment, wideEnvironment || (flags & CREATE_UNICODE_ENVIRONMENT));

    // Held from the start to the finished handles, so other calls that take the lock don't meet a
    // running child that isn't in the table yet.
    std::lock_guard lock(tableMutex());
    // Recording is decided after the checks above, so a missing or unrunnable program fails in the
    // same way as in a real start.
    const bool record = configBool("process.record");
    std::string argList;
    for (auto& a : argv)
        argList += (argList.empty() ? "" : ",") + quote(a);
    char flagText[16];
    std::snprintf(flagText, sizeof flagText, "0x%08X", flags);
    std::string entry = "start application=" + quote(application ? wideToUtf8(app) : "") +
                        " commandLine=" + quote(commandLine ? wideToUtf8(line) : "") + " flags=" + flagText +
                        " inherit=" + (inherit ? "1" : "0") +
                        " folder=" + quote(currentDirectory ? wideToUtf8(*currentDirectory) : "") +
                        " program=" + quote(program) + " argv=[" + argList + "]";
    auto child = std::make_shared<Child>();
    child->program = program;
    if (record) {
        child->recorded = true;
        child->pid = pid_t(nextRecordedPid()++);
        journalAppend("process", entry + " (recorded, not run)");
    } else {
        pid_t pid = 0;
        // A failed start is journalled as well, but gets no table entry and no handles.
        if (int e = spawn(program, argv, env, folder ? &*folder : nullptr, flags & CREATE_NEW_PROCESS_GROUP, &pid)) {
            journalAppend("process", entry + " failed: " + std::strerror(e));
            return files::fail(errnoToError(e), BOOL(FALSE));
        }
        child->pid = pid;
        journalAppend("process", entry + " pid=" + std::to_string(pid));
    }
    // The entry comes before the handles, so dropping the last handle finds it and can remove it.
    children()[nextChildId()++] = child;
    uint32_t ph = handleAdd(Kind::Process, std::make_shared<ChildHandle>(child, false));
    uint32_t th = ph ? handleAdd(Kind::Thread, std::make_shared<ChildHandle>(child, true)) : 0;
    if (!th) {
        if (ph)
            handleRemove(ph, Kind::Process);
        return files::fail(ERROR_NOT_ENOUGH_MEMORY, BOOL(FALSE));
    }
    info->hProcess = HANDLE(ph);
    info->hThread = HANDLE(th);
    info->dwProcessId = DWORD(child->pid);
    // There is no separate thread id; the pid serves for both.
    info->dwThreadId = DWORD(child->pid);
    return TRUE;
}

} // namespace

// Starts a program with this process's environment and folder, without handles, journal entry or
// place in the leak check. Returns 0 or an errno value.
int spawnDetached(const std::string& program, const std::vector<std::string>& argv) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        env.push_back(*e);
    pid_t pid = 0;
    int e = spawn(program, argv, env, nullptr, false, &pid);
    if (e == 0)
        reapInBackground(pid);
    return e;
}

} // namespace winsi::detail

using namespace winsi::detail;

extern "C" {

BOOL CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL inheritHandles, DWORD flags, LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA,
                    LPPROCESS_INFORMATION processInformation) {
    try {
        // The optionals keep "not given" apart from "empty": a null application falls back to the
        // command line, while an empty one fails with ERROR_FILE_NOT_FOUND.
        std::optional<std::wstring> app, line, folder;
        if (application)
            app = acpToWide(application);
        if (commandLine)
            line = acpToWide(commandLine);
        if (currentDirectory)
            folder = acpToWide(currentDirectory);
        // The false leaves the form of the environment block to CREATE_UNICODE_ENVIRONMENT, so
        // this form can take a wide block too.
        return createProcess(app ? &*app : nullptr, line ? &*line : nullptr, inheritHandles, flags, environment, false,
                             folder ? &*folder : nullptr, processInformation);
    } catch (const std::bad_alloc&) {
        return winsi::files::fail(ERROR_NOT_ENOUGH_MEMORY, BOOL(FALSE));
    }
}

BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL inheritHandles, DWORD flags, LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW,
                    LPPROCESS_INFORMATION processInformation) {
    try {
        std::optional<std::wstring> app, line, folder;
        if (application)
            app = application;
        if (commandLine)
            line = commandLine;
        if (currentDirectory)
            folder = currentDirectory;
        // The wide form's environment block is wide only with CREATE_UNICODE_ENVIRONMENT, as on Windows.
        return createProcess(app ? &*app : nullptr, line ? &*line : nullptr, inheritHandles, flags, environment, false,
                             folder ? &*folder : nullptr, processInformation);
    } catch (const std::bad_alloc&) {
        return winsi::files::fail(ERROR_NOT_ENOUGH_MEMORY, BOOL(FALSE));
    }
}

UINT WinExec(LPCSTR commandLine, UINT) {
    if (!commandLine)
        return 0;
    // CreateProcessA takes a writable command line, so it gets a copy and not the caller's
    // constant text.
    std::string line = commandLine;
    PROCESS_INFORMATION pi;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        // WinExec reports failure through values below 32; errors without a case of their own
        // become 0.
        switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND: return 2;
        case ERROR_PATH_NOT_FOUND: return 3;
        case ERROR_BAD_EXE_FORMAT: return 11;
        default: return 0;
        }
    }
    // Closing the handles doesn't stop the program. When the last one goes, ChildHandle hands a
    // still running child to a reaping thread.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 33;
}

void GetStartupInfoA(LPSTARTUPINFOA startupInfo) {
    if (!startupInfo)
        return;
    // Zero flags tell the caller that none of the optional fields carries a value; only the size
    // is filled in.
    std::memset(startupInfo, 0, sizeof *startupInfo);
    startupInfo->cb = sizeof *startupInfo;
}

void GetStartupInfoW(LPSTARTUPINFOW startupInfo) {
    if (!startupInfo)
        return;
    std::memset(startupInfo, 0, sizeof *startupInfo);
    startupInfo->cb = sizeof *startupInfo;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    std::shared_ptr<Child> child;
    {
        std::lock_guard lock(tableMutex());
        // The local shared_ptr keeps the Child valid for the whole wait, even if another thread
        // closes the handle meanwhile.
        child = childOf(handle);
        if (!child) {
            setLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // An already ended child answers at once, without touching the clock.
        if (poll(*child))
            return WAIT_OBJECT_0;
        if (child->recorded && milliseconds == INFINITE) {
            setLastError(ERROR_NOT_SUPPORTED); // it would never end
            return WAIT_FAILED;
        }
    }
    // A real child runs in real time even when the clock is virtual, so the real time spent
    // waiting is measured and added to the virtual clock at the end.
    const bool virtualClock = winsi::clockIsVirtual();
    auto start = std::chrono::steady_clock::now();
    auto waited = [&] {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                            .count());
    };
    for (;;) {
        uint64_t elapsed = waited();
        {
            // Locked for each poll and free during the sleep, so another thread can end the child
            // or use other handles meanwhile.
            std::lock_guard lock(tableMutex());
            if (poll(*child)) {
                if (virtualClock)
                    winsi::advance(elapsed);
                return WAIT_OBJECT_0;
            }
        }
        // A recorded child times out in the first round. For a running one with a limit of 5,
        // rounds at about 0, 2, 4 and 6 ms end in a timeout at the last, and the virtual clock
        // moves by exactly 5. A limit of 0 polls without sleeping.
        if (milliseconds != INFINITE && (child->recorded || elapsed >= milliseconds)) {
            if (virtualClock)
                winsi::advance(milliseconds);
            else if (child->recorded)
                std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            return WAIT_TIMEOUT;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    if (!exitCode)
        return winsi::files::fail(ERROR_INVALID_PARAMETER, BOOL(FALSE));
    std::lock_guard lock(tableMutex());
    // This value is the pseudo-handle for the current process, which is running by definition; it
    // has no Child to look up.
    if (process == INVALID_HANDLE_VALUE) {
        *exitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto child = childOf(process);
    // childOf also accepts thread handles, so the kind is tested again here.
    if (!child || kindOf(HandleToUlong(process)) != Kind::Process)
        return winsi::files::fail(ERROR_INVALID_HANDLE, BOOL(FALSE));
    *exitCode = poll(*child) ? child->exitCode : STILL_ACTIVE;
    return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    std::lock_guard lock(tableMutex());
    auto child = childOf(process);
    if (!child || kindOf(HandleToUlong(process)) != Kind::Process)
        return winsi::files::fail(ERROR_INVALID_HANDLE, BOOL(FALSE));
    // A child that has already ended keeps its own exit code and is not signalled.
    if (poll(*child))
        return winsi::files::fail(ERROR_ACCESS_DENIED, BOOL(FALSE));
    if (!child->recorded) {
        ::kill(child->pid, SIGKILL);
        int status;
        // Waits until the child is really gone, so it is reaped before the call returns.
        while (::waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Marks the pid as used up, so poll won't wait for it again. The caller's code is stored in
    // place of the 0xC0000009 that codeOf would give for SIGKILL. For a recorded child this is the
    // step that lets a wait succeed.
    child->ended = true;
    child->exitCode = exitCode;
    journalAppend("process", "terminated " + std::to_string(child->pid) + " with " + std::to_string(exitCode));
    return TRUE;
}

} // extern "C"
