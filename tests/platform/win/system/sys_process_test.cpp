// Processes: the runtime's command-line splitting, starts through
// posix_spawn, waiting on the clock, exit codes, termination, the recording
// switch and the leak check of children.
#include "system_fixture.h"

#include <gmock/gmock.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "sys_process.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {


// Checks the splitter by itself, so it needs no fixture and starts no process. Arguments are
// compared in order, the program name first.
TEST(CommandLine, SplitAsTheWindowsRuntimeDoes) {
    // Backslashes count as special just before a quote. Four and a quote give two backslashes and
    // open a quoted part; three and a quote give one backslash and a literal quote. Elsewhere they
    // stay as they are, as in a\\b. The program name knows no escapes: "C:\dir with\" ends at its
    // second quote and keeps the backslash. A doubled quote inside quotes gives one quote, an
    // empty pair gives an empty argument, and a missing end quote closes at the end of the line.
    struct Case {
        const wchar_t* line;
        std::vector<std::wstring> args;
    } cases[] = {
        {L"Relauncher.exe \"Z:\\h\\host\"", {L"Relauncher.exe", L"Z:\\h\\host"}},
        {L"a  b\tc ", {L"a", L"b", L"c"}},
        {L"\"C:\\Program Files\\x.exe\" \"a b\" c", {L"C:\\Program Files\\x.exe", L"a b", L"c"}},
        {L"\"C:\\dir with\\\" x", {L"C:\\dir with\\", L"x"}},
        {L"x a\\\\b \\c\\", {L"x", L"a\\\\b", L"\\c\\"}},
        {L"x \"a\\\"b\"", {L"x", L"a\"b"}},
        {L"x a\\\\\\\\\"b c\"", {L"x", L"a\\\\b c"}},
        {L"x a\\\\\\\"b", {L"x", L"a\\\"b"}},
        {L"x \"a\"\"b\" c", {L"x", L"a\"b", L"c"}},
        {L"x \"\" y", {L"x", L"", L"y"}},
        {L"x \"unterminated arg", {L"x", L"unterminated arg"}},
        {L"x a\"b c\"d", {L"x", L"ab cd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line, c.line + std::wcslen(c.line)));
        EXPECT_EQ(winsi::detail::splitCommandLine(c.line), c.args);
    }
}

// Adds to the system fixture what the process tests share: the path of the child program in both
// forms, a start with default settings, the closing of both handles and the reading of the child's
// output.
class WinProcess : public WinSystem {
protected:
    // The Linux path of the child program, set by the build. It is passed to the process calls in
    // its Windows form, from childWin.
    std::string child = CHILD_PROGRAM;
    std::string childWin() const { return narrowWin(child); }
    // Copies character by character, which is right for ASCII paths. A path without a Windows form
    // becomes "?", so the start that uses it fails and the test shows it.
    static std::string narrowWin(const std::string& linux) {
        auto w = winsi::toWindowsPath(linux).value_or(L"?");
        return std::string(w.begin(), w.end());
    }
    // Starts the child with `args` after its quoted path; the handles in pi.
    bool start(const std::string& args, PROCESS_INFORMATION& pi, DWORD flags = 0, const char* folder = nullptr) {
        // The quotes keep a program path with spaces in one piece. The line is a local string
        // because CreateProcessA takes a writable buffer.
        std::string line = "\"" + childWin() + "\" " + args;
        STARTUPINFOA si;
        GetStartupInfoA(&si);
        // The program is named outright as well, so the line serves for the arguments alone. No
        // handles are inherited, and a null folder leaves the child in the current one.
        return CreateProcessA(childWin().c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr, folder, &si,
                              &pi);
    }
    // A start yields two handles and both have to be closed, or the leak check reports them. The
    // values in pi stay as they were, which a test below uses to try a closed handle.
    static void closeBoth(PROCESS_INFORMATION& pi) {
        EXPECT_TRUE(CloseHandle(pi.hThread));
        EXPECT_TRUE(CloseHandle(pi.hProcess));
    }
    // A file that does not exist gives an empty list, so a child that wrote nothing fails the
    // comparison and not the read. An empty line in the file is kept as an empty entry.
    static std::vector<std::string> lines(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
};

TEST_F(WinProcess, ArgumentsConfigurationAndFolderReachTheChild) {
    PROCESS_INFORMATION pi;
    std::string out = onC("args.txt");
    // The child is a plain Linux program, so its output file is passed as a Linux path. The line
    // holds three backslashes and a quote, which arrive as one backslash and a literal quote; the
    // empty pair at the end arrives as an empty argument.
    ASSERT_TRUE(start("args " + out + " \"two words\" back\\\\\\\"slash \"\"", pi)) << GetLastError();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    // Starts at 1 so that the zero checked below must have come from the call.
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 0u);
    // The first entry is the program name from the command line, in its Windows form. The child
    // writes FILE in place of its output path.
    EXPECT_THAT(lines(out), ElementsAre(childWin(), "args", "FILE", "two words", "back\\\"slash", ""));
    closeBoth(pi);

    ASSERT_TRUE(CreateDirectoryW(L"C:\\Work", nullptr));
    // The folder is given as a Windows path, and the child sees the Linux folder behind it as its
    // current one.
    ASSERT_TRUE(start("env " + onC("env.txt"), pi, CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, "C:\\Work"));
    EXPECT_EQ(WaitForSingleObject(pi.hThread, INFINITE), WAIT_OBJECT_0) << "the thread handle ends with it";
    closeBoth(pi);
    auto env = lines(onC("env.txt"));
    ASSERT_EQ(env.size(), 2u);
    EXPECT_EQ(env[0], onC("StandIn/config.ini"));
    EXPECT_EQ(env[1], onC("Work"));
    std::ifstream config(env[0]);
    std::string text((std::istreambuf_iterator<char>(config)), std::istreambuf_iterator<char>());
    EXPECT_THAT(text, HasSubstr("drive.C=" + cDrive));
    EXPECT_THAT(text, HasSubstr("user=tester"));

    // The wide form: the same rules on wide text.
    const std::string narrowChild = childWin();
    std::wstring wline = L"\"" + std::wstring(narrowChild.begin(), narrowChild.end()) + L"\" args " +
                         std::wstring(out.begin(), out.end()) + L" \"\u00e4 b\"";
    STARTUPINFOW wsi;
    GetStartupInfoW(&wsi);
    EXPECT_EQ(wsi.cb, DWORD(sizeof wsi));
    // With no application name the program is taken from the first word of the line, here the
    // quoted path.
    ASSERT_TRUE(CreateProcessW(nullptr, wline.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &wsi, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    closeBoth(pi);
    EXPECT_THAT(lines(out), ElementsAre(childWin(), "args", "FILE", "\xc3\xa4 b")) << "UTF-8 for the Linux child";

    auto starts = journalTexts("process");
    ASSERT_EQ(starts.size(), 3u);
    // Entries are in the order of the starts, so the second is the one with the folder. Its flags
    // are CREATE_NO_WINDOW, 0x08000000, plus CREATE_NEW_PROCESS_GROUP, 0x200. Backslashes appear
    // doubled in the journal.
    EXPECT_THAT(starts[1], HasSubstr("flags=0x08000200 inherit=0 folder=\"C:\\\\Work\""));
}

TEST_F(WinProcess, ExitCodesWaitsAndTermination) {
    // Linux keeps the low eight bits of an exit status, so -1 arrives as 255.
    struct Case {
        const char* args;
        DWORD code;
    } cases[] = {{"exit 0", 0}, {"exit 255", 255}, {"exit -1", 255}, {"exit 7", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        PROCESS_INFORMATION pi;
        ASSERT_TRUE(start(c.args, pi));
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0) << "reaped once, answered again";
        closeBoth(pi);
    }

    // A long child: the time-out passes on the virtual clock too.
    PROCESS_INFORMATION pi;
    // Twenty seconds is far longer than the test needs, so the child is still running at the
    // checks that follow and ends when it is terminated.
    ASSERT_TRUE(start("sleep 20000", pi));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));
    ULONGLONG before = GetTickCount64();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 50), DWORD(WAIT_TIMEOUT));
    // The wait moves the tick count by exactly its time-out, so an exact comparison is possible
    // here.
    EXPECT_EQ(GetTickCount64() - before, 50u);
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 3));
    // The termination has to be waited for before the code is read. The answer is then the 3 given
    // to TerminateProcess and not a code made from a signal.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 3u);
    // A process that has ended cannot be terminated again, and its exit code stays 3.
    EXPECT_FALSE(TerminateProcess(pi.hProcess, 4));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    closeBoth(pi);

    // Killed from outside: an NTSTATUS-like code with the signal.
    ASSERT_TRUE(start("sleep 20000", pi));
    ASSERT_EQ(::kill(pid_t(pi.dwProcessId), SIGTERM), 0);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    // SIGTERM is 15, which gives 0xC000000F.
    EXPECT_EQ(code, 0xC0000000u | SIGTERM);
    EXPECT_FALSE(GetExitCodeProcess(pi.hThread, &code)) << "a thread handle is no process handle";
    closeBoth(pi);
    // The handle was closed just above, so even a wait with no time-out fails instead of reporting
    // the end of the process.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(WinProcess, ProgramsThatCannotStart) {
    // The file may be executed but has no format the system can run, which is a different error
    // from a missing permission.
    std::ofstream(onC("text.exe")) << "echo neither an ELF program nor a script\n";
    ::chmod(onC("text.exe").c_str(), 0755);
    // The script itself exists; the interpreter in its first line does not, and the start reports
    // that as a file not found.
    std::ofstream(onC("nointerp.exe")) << "#!/nonexistent/interpreter\n";
    ::chmod(onC("nointerp.exe").c_str(), 0755);
    {
        // The block closes both streams, so the copy is complete on disk before its mode is
        // changed. The mode leaves out the execute permission.
        std::ifstream src(child, std::ios::binary);
        std::ofstream(onC("noexec.exe"), std::ios::binary) << src.rdbuf();
    }
    ::chmod(onC("noexec.exe").c_str(), 0644);
    // The two rows with flags name noexec.exe, which could not start anyway. They expect the error
    // of the flag, so flags are judged before the program is.
    struct Case {
        const char* application;
        const char* line;
        DWORD flags;
        DWORD error;
    } cases[] = {
        {nullptr, "C:\\missing.exe x", 0, ERROR_FILE_NOT_FOUND},
        {"C:\\NoDir\\x.exe", "x", 0, ERROR_PATH_NOT_FOUND},
        {"C:\\text.exe", "text", 0, ERROR_BAD_EXE_FORMAT},
        {"C:\\nointerp.exe", "nointerp", 0, ERROR_FILE_NOT_FOUND},
        {"C:\\noexec.exe", "noexec", 0, ERROR_ACCESS_DENIED},
        {"C:\\StandIn", "dir", 0, ERROR_ACCESS_DENIED},
        {nullptr, "C:\\noexec.exe", CREATE_SUSPENDED, ERROR_NOT_SUPPORTED},
        {nullptr, "C:\\noexec.exe", 0x00000001 /* DEBUG_PROCESS */, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh copy for each row, since the call takes a writable buffer and the table holds
        // constants.
        std::string line = c.line;
        PROCESS_INFORMATION pi;
        STARTUPINFOA si{};
        // Clears the code of the row before, so an error that was not set cannot pass as the
        // expected one.
        SetLastError(0);
        EXPECT_FALSE(CreateProcessA(c.application, line.data(), nullptr, nullptr, FALSE, c.flags, nullptr, nullptr,
                                    &si, &pi));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // ".exe" is added to a name without one.
    std::string bare = "\"" + childWin().substr(0, childWin().size() - 4) + "\" exit 4";
    PROCESS_INFORMATION pi;
    STARTUPINFOA si{};
    // No application name is given, so the ending is added to the quoted first word of the line.
    // Exit code 4 proves that the child ran and got its arguments.
    ASSERT_TRUE(CreateProcessA(nullptr, bare.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 4u);
    closeBoth(pi);
    // WinExec's failures (its start is in RecordedStartsRunNothing).
    EXPECT_EQ(WinExec("C:\\missing.exe", SW_SHOWNORMAL), 2u);
    EXPECT_EQ(WinExec("C:\\NoDir\\x.exe", SW_SHOWNORMAL), 3u);
    // WinExec has codes of its own: the file that gives ERROR_BAD_EXE_FORMAT above answers 11
    // here.
    EXPECT_EQ(WinExec("C:\\text.exe", SW_SHOWNORMAL), 11u);
    // The pattern shows whether GetStartupInfoA writes the fields itself; the zeros below cannot
    // be left over from the initializer.
    std::memset(&si, 0xAB, sizeof si);
    GetStartupInfoA(&si);
    EXPECT_EQ(si.cb, DWORD(sizeof si));
    EXPECT_EQ(si.dwFlags, 0u);
    EXPECT_FALSE(si.hStdInput);
}

namespace {
// Enters a folder for the scope of a test and goes back.
struct CurrentFolder {
    // Empty when the current folder cannot be read; going back then fails and the destructor
    // reports it.
    std::string before;
    explicit CurrentFolder(const std::string& folder) {
        char buf[4096];
        before = ::getcwd(buf, sizeof buf) ? buf : "";
        // A constructor cannot use the fatal ASSERT macros of gtest, so a failure is noted and the
        // test goes on.
        EXPECT_EQ(::chdir(folder.c_str()), 0) << folder;
    }
    ~CurrentFolder() { EXPECT_EQ(::chdir(before.c_str()), 0) << before; }
};
} // namespace

// As the host runs with relative folders: drive C: mapped to a folder named
// against the current one. The program is found there and run in its own
// folder; a script with a "#!" line runs through its interpreter, as the
// system runs it, with no shell of ours.
TEST_F(WinProcess, ProgramsAndScriptsOnARelativeDriveRunInTheFolderGiven) {
    // The parent of the drive folder: /tmp/box/C gives /tmp/box. The second drive is made beside
    // the first.
    const std::string sandbox = cDrive.substr(0, cDrive.rfind('/'));
    const std::string absoluteDrive = cDrive + "-relative";
    ASSERT_EQ(::mkdir(absoluteDrive.c_str(), 0755), 0);
    // Entered before the restart, because the relative drive is named against this folder. The
    // destructor goes back even when an ASSERT leaves the test early.
    CurrentFolder here(sandbox);
    winsi::Config relative;
    // Cuts off the sandbox and the slash after it: /tmp/box/C-relative becomes C-relative.
    relative.set("drive.C", absoluteDrive.substr(sandbox.size() + 1));
    restart(relative);
    // The restart has to renew cDrive as well, since onC builds its paths from it. From here on
    // those paths hold good just while the sandbox is the current folder.
    ASSERT_NE(cDrive.front(), '/') << cDrive;
    ASSERT_TRUE(CreateDirectoryA("C:\\Progs", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Work", nullptr));
    {
        std::ifstream src(child, std::ios::binary);
        std::ofstream(onC("Progs/winchild.exe"), std::ios::binary) << src.rdbuf();
    }
    ::chmod(onC("Progs/winchild.exe").c_str(), 0755);
    // The script writes its own name and first argument to a file in its current folder. Exit code
    // 5 tells its run from that of the child program.
    std::ofstream(onC("Progs/script.sh")) << "#!/bin/sh\necho \"$0 $1\" > ran.txt\nexit 5\n";
    ::chmod(onC("Progs/script.sh").c_str(), 0755);

    // Both programs write to a bare file name, so the place where the file turns up shows the
    // folder they ran in.
    struct Row {
        const char* program;
        const char* line;
        DWORD code;
    } rows[] = {
        {"C:\\Progs\\winchild.exe", "winchild env where.txt", 0},
        {"C:\\Progs\\script.sh", "script.sh one", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        std::string line = row.line;
        PROCESS_INFORMATION pi;
        STARTUPINFOA si{};
        ASSERT_TRUE(CreateProcessA(row.program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, "C:\\Work",
                                   &si, &pi))
            << GetLastError();
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
        // Neither of the expected codes, so a call that sets nothing is noticed.
        DWORD code = 99;
        EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
        EXPECT_EQ(code, row.code);
        closeBoth(pi);
    }
    // Read through a relative path from the test's own folder, which the starts must have left
    // unchanged.
    const std::vector<std::string> where = lines(onC("Work/where.txt"));
    ASSERT_EQ(where.size(), 2u);
    EXPECT_EQ(where[1], absoluteDrive + "/Work") << "the program's current folder";
    // The script's name is absolute although the drive is relative: the program runs in C:\Work,
    // where a path named against the sandbox would lead nowhere.
    EXPECT_THAT(lines(onC("Work/ran.txt")), ElementsAre(absoluteDrive + "/Progs/script.sh one"));
    // Puts the usual configuration back while the sandbox is still the current folder; that is
    // left when the test returns.
    restart();
}

TEST_F(WinProcess, RecordedStartsRunNothing) {
    restart(winsi::Config().set("process.record", "true"));
    const std::string marker = onC("marker.txt");
    // The child would create the marker file if it ran, so its absence at the end proves that
    // nothing was started.
    std::string line = "winchild.exe marker \"" + marker + "\"";
    PROCESS_INFORMATION pi;
    STARTUPINFOA si{};
    ASSERT_TRUE(CreateProcessA(childWin().c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &si, &pi));
    auto starts = journalTexts("process");
    ASSERT_EQ(starts.size(), 1u);
    // Compares the drive letter and colon alone, because the backslashes after them are doubled in
    // the journal.
    EXPECT_THAT(starts[0], HasSubstr("application=\"" + narrowWin(child).substr(0, 2)));
    EXPECT_THAT(starts[0], HasSubstr("commandLine=\"winchild.exe marker \\\""));
    EXPECT_THAT(starts[0], HasSubstr("flags=0x08000000 inherit=0"));
    EXPECT_THAT(starts[0], HasSubstr("(recorded, not run)"));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    // A recorded process counts as running until it is terminated, with handles that work like
    // those of a real one.
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));
    // An endless wait is refused at once so that the test cannot hang; the wait with a limit below
    // times out as for a running child.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_FAILED) << "it would never end";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 1000), DWORD(WAIT_TIMEOUT));
    // Termination ends the recorded process and sets its exit code, though no Linux process stands
    // behind it.
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 1));
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 1u);
    closeBoth(pi);
    // WinExec answers 33 for a start and keeps no handle.
    EXPECT_EQ(WinExec(("\"" + childWin() + "\" marker \"" + marker + "\"").c_str(), SW_SHOWNORMAL), 33u);
    // The newest entry is the one from WinExec, so that call obeys the recording switch too.
    EXPECT_THAT(journalTexts("process").back(), HasSubstr("(recorded, not run)"));
    struct stat st;
    EXPECT_NE(::stat(marker.c_str(), &st), 0);
}

TEST_F(WinProcess, ResetRefusesWhileChildrenRun) {
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(start("sleep 20000", pi));
    // The child is still running and both handles are open, so the reset is refused and lists what
    // is left.
    auto left = winsi::resetForTest(testsupport::standInTestConfig());
    EXPECT_EQ(left.size(), 3u) << "two handles and the child";
    // Closing the handles does not end the process, so the next reset is still refused, now with
    // one line that names the child.
    closeBoth(pi);
    left = winsi::resetForTest(testsupport::standInTestConfig());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_THAT(left[0], HasSubstr("child process " + std::to_string(pi.dwProcessId)));
    // A forced reset ends it.
    testsupport::resetStandIn();
    EXPECT_TRUE(winsi::resetForTest(testsupport::standInTestConfig()).empty());
    // Signal 0 sends nothing and just asks whether the process exists. A killed child exists until
    // it is collected, so the loop waits up to 200 * 10 ms, two seconds, and stops as soon as it
    // is gone.
    for (int i = 0; i < 200 && ::kill(pid_t(pi.dwProcessId), 0) == 0; ++i)
        usleep(10000); // its reaper thread collects it
    EXPECT_NE(::kill(pid_t(pi.dwProcessId), 0), 0);
}

} // namespace
