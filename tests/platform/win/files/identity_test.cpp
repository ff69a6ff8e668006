// Opening and deleting under another process's holder, and file identities
// through several drives.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "files_fixture.h"
#include "program_run.h"

namespace {

// The holder program in one of its modes, until released.
class Holder {
public:
    Holder(const std::string& cDrive, const std::vector<std::string>& args)
        : program_(withProgram(args), {testsupport::childConfigEntry("drive.C=" + cDrive + "\n")}) {
        held_ = program_.started() && program_.readLine() == "held";
    }
    bool held() const { return held_; }

private:
    static std::vector<std::string> withProgram(const std::vector<std::string>& args) {
        std::vector<std::string> all{HOLDER_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    testsupport::PipedProgram program_;
    bool held_ = false;
};

class WinProbe : public WinFiles {};

// Each right is unused, used and shared, or used and denied, across processes
// as inside one: an open is refused when its access meets another process's
// denial or its denial meets the other's access.
TEST_F(WinProbe, PartialShareModesOfAnotherProcessAreExact) {
    struct Row {
        const char* holderAccess;
        const char* holderShare;
        DWORD access;
        DWORD share;
        bool admitted;
    } rows[] = {
        {"w", "w", GENERIC_READ, 7, false},                // it writes denying reading
        {"w", "r", GENERIC_WRITE, 7, false},               // a slow copy: a second writer
        {"w", "r", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {"w", "rwd", GENERIC_READ, FILE_SHARE_READ, false}, // denying the writing it does
        {"r", "r", GENERIC_READ, FILE_SHARE_READ, true},
        {"r", "r", GENERIC_WRITE, 7, false},
        {"r", "rwd", GENERIC_WRITE, FILE_SHARE_READ, true}, // denying writing it does not do
        {"r", "rw", DELETE, 7, false},
        {"r", "rwd", DELETE, 7, true},
        {"rw", "-", GENERIC_READ, 7, false},
    };
    writeLinux(onC("shared.txt"), "x");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.holderAccess) + "/" + row.holderShare + " against " + std::to_string(row.access) +
                     "/" + std::to_string(row.share));
        Holder holder(cDrive, {"--hold", row.holderAccess, row.holderShare, "C:\\shared.txt"});
        ASSERT_TRUE(holder.held());
        HANDLE h = CreateFileA("C:\\shared.txt", row.access, row.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        const DWORD error = GetLastError();
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, row.admitted) << error;
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        else
            EXPECT_EQ(error, DWORD(ERROR_SHARING_VIOLATION));
    }
    // A copy reads a source while its writer shares reading, as a slow copy
    // into the hot folder does.
    for (const char* share : {"r", "w"}) {
        SCOPED_TRACE(std::string("copy while written sharing ") + share);
        Holder writer(cDrive, {"--hold", "w", share, "C:\\shared.txt"});
        ASSERT_TRUE(writer.held());
        const BOOL copied = CopyFileA("C:\\shared.txt", "C:\\copy.txt", FALSE);
        EXPECT_EQ(copied != FALSE, *share == 'r') << GetLastError();
    }
    // What the other process held went with it.
    HANDLE h = CreateFileA("C:\\shared.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
}

TEST_F(WinProbe, AnotherProcessWithoutDeleteSharingBlocksWhateverThisProcessHolds) {
    writeLinux(onC("x.pdf"), "x");
    Holder other(cDrive, {"--share-rw", "C:\\x.pdf"}); // shares read and write, not delete
    ASSERT_TRUE(other.held());
    // This process holds the file too, sharing everything: its own flock
    // must not hide the other process's holder.
    HANDLE mine = CreateFileW(L"C:\\x.pdf", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(mine, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFileW(L"C:\\x.pdf"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileW(L"C:\\x.pdf", L"C:\\y.pdf"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(mine);
    EXPECT_TRUE(linuxExists(onC("x.pdf")));
}

TEST_F(WinProbe, TheBlindSpotWithDataAccessOnBothSides) {
    writeLinux(onC("x.pdf"), "x");
    Holder other(cDrive, {"--share-delete", "C:\\x.pdf"});
    ASSERT_TRUE(other.held());
    HANDLE mine = CreateFileW(L"C:\\x.pdf", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(mine, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(DeleteFileW(L"C:\\x.pdf")) << "both holders share delete";
    CloseHandle(mine);
}

// A reader of another process that shares delete, as the engine's peek at a
// file's first bytes does, holds up no move or delete of this one.
TEST_F(WinProbe, AnotherProcessSharingDeleteLetsThisOneMoveAndDelete) {
    for (const char* access : {"r", "rw"}) {
        SCOPED_TRACE(access);
        writeLinux(onC("x.pdf"), "x");
        Holder other(cDrive, {"--hold", access, "rwd", "C:\\x.pdf"});
        ASSERT_TRUE(other.held());
        EXPECT_TRUE(MoveFileW(L"C:\\x.pdf", L"C:\\y.pdf")) << GetLastError();
        EXPECT_TRUE(DeleteFileW(L"C:\\y.pdf")) << GetLastError();
        EXPECT_FALSE(linuxExists(onC("y.pdf")));
    }
    // Sharing everything but delete, it still holds both up.
    writeLinux(onC("x.pdf"), "x");
    Holder other(cDrive, {"--hold", "r", "rw", "C:\\x.pdf"});
    ASSERT_TRUE(other.held());
    EXPECT_FALSE(MoveFileW(L"C:\\x.pdf", L"C:\\y.pdf"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileW(L"C:\\x.pdf"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
}

TEST_F(WinProbe, ASemaphoreOfAnotherProcessCannotBeDeletedWhileThisProcessSharesDelete) {
    Holder other(cDrive, {"--semaphore", "C:\\a.pdf.!_$"});
    ASSERT_TRUE(other.held());
    EXPECT_TRUE(GetFileAttributesW(L"C:\\a.pdf.!_$") & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(readLinux(onC("a.pdf.!_$")).size(), 35u);
    // A read without data access succeeds; delete is refused all the same.
    HANDLE mine = CreateFileW(L"C:\\a.pdf.!_$", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(mine, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFileW(L"C:\\a.pdf.!_$"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(mine);
}

// A process told by its configuration to die at a step of its file calls
// dies there, and only there.
TEST_F(WinProbe, TheConfigurationKillsAProcessAtTheStepItNames) {
    auto run = [&](const std::string& step) {
        std::string cfg = testsupport::freshDir("cfg") + "/config.ini";
        std::ofstream(cfg) << "drive.C=" << cDrive << "\ncrash.step=" << step << "\ncrash.path=C:\\sema*\n";
        std::string env = "WINSTANDIN_CONFIG=" + cfg;
        char* argv[] = {const_cast<char*>(HOLDER_PROGRAM), const_cast<char*>("--try-create"),
                        const_cast<char*>("C:\\sema.!_$"), nullptr};
        char* envp[] = {env.data(), nullptr};
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, HOLDER_PROGRAM, nullptr, nullptr, argv, envp), 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    };
    int killed = run("1");
    EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    EXPECT_FALSE(linuxExists(onC("sema.!_$")));
    int lived = run("50"); // the creation has fewer steps
    EXPECT_TRUE(WIFEXITED(lived) && WEXITSTATUS(lived) == 0) << lived;
}

std::pair<DWORD, uint64_t> identity(const wchar_t* path) {
    HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << std::filesystem::path(path).string();
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(GetFileInformationByHandle(h, &info));
    CloseHandle(h);
    return {info.dwVolumeSerialNumber, (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::wstring onZ(const std::string& linux) {
    std::string w = "Z:" + linux;
    for (char& c : w)
        if (c == '/')
            c = '\\';
    return std::wstring(w.begin(), w.end());
}

TEST_F(WinProbe, OneFileHasOneIdentityWhateverDriveReachesIt) {
    writeLinux(onC("x.pdf"), "x");
    writeLinux(onC("y.pdf"), "y");
    auto viaC = identity(L"C:\\x.pdf");
    auto viaZ = identity(onZ(onC("x.pdf")).c_str());
    EXPECT_EQ(viaC, viaZ);
    EXPECT_NE(identity(L"C:\\y.pdf"), viaC);
    EXPECT_EQ(identity(L"C:\\").first, viaC.first);
    EXPECT_EQ(identity(onZ(cDrive).c_str()), identity(L"C:\\")) << "folders too";

    // A move between two spellings of one file keeps it.
    EXPECT_FALSE(MoveFileW(L"C:\\x.pdf", onZ(onC("x.pdf")).c_str()));
    EXPECT_EQ(readLinux(onC("x.pdf")), "x");
    EXPECT_TRUE(MoveFileExW(L"C:\\x.pdf", onZ(onC("X.PDF")).c_str(), MOVEFILE_REPLACE_EXISTING) ||
                linuxExists(onC("x.pdf")));
    EXPECT_TRUE(linuxExists(onC("x.pdf")) || linuxExists(onC("X.PDF")));
}

} // namespace
