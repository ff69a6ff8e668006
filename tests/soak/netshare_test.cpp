// The network share of the soak: sshd on 127.0.0.1 and two sshfs mounts of
// one folder, as two machines reaching one file server, and what the hot
// folder can and cannot rely on there: creation of a new file is decided
// once, on the server, for every mount; with the soak's mount options a
// file's size, time and presence are read fresh through the other mount; a
// lock taken through one mount says nothing through another. A share that
// goes away for a while is reached again through the same mount. Stopping
// the share leaves no mount and no server behind.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <windows.h>
#include <winsi/standin.h>

#include <functional>

#include "netshare.h"
#include "sandbox.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFresh = soak::kFreshMountOptions;

class NetShareTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            GTEST_SKIP() << "no /dev/fuse here";
        root_ = testsupport::freshDir("net");
        served_ = root_ + "/served";
        fs::create_directories(served_);
        share_ = std::make_unique<soak::NetShare>(root_ + "/net", served_);
        ASSERT_TRUE(share_->start()) << share_->error();
    }
    void TearDown() override {
        if (share_)
            share_->stop();
    }
    std::string mount(const std::string& name, const std::string& options) {
        const std::string point = root_ + "/" + name;
        EXPECT_TRUE(share_->mount(point, options)) << share_->error();
        return point;
    }

    std::string root_, served_;
    std::unique_ptr<soak::NetShare> share_;
};

TEST_F(NetShareTest, CreationOfANewFileIsDecidedOnceForEveryMount) {
    const std::string a = mount("a", kFresh), b = mount("b", kFresh);
    const int first = ::open((a + "/Report.pdf.!_$").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(first, 0) << std::strerror(errno);
    const int second = ::open((b + "/Report.pdf.!_$").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(errno, EEXIST);
    ::close(first);
    // And a removal through one mount frees the name for the other at once.
    ASSERT_EQ(::unlink((a + "/Report.pdf.!_$").c_str()), 0);
    const int again = ::open((b + "/Report.pdf.!_$").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    EXPECT_GE(again, 0) << std::strerror(errno);
    ::close(again);
}

TEST_F(NetShareTest, SizeTimeAndPresenceAreReadFreshThroughTheOtherMount) {
    const std::string a = mount("a", kFresh), b = mount("b", kFresh);
    fs::create_directories(a + "/In");
    fs::create_directories(a + "/Processed");
    struct stat before{};
    ASSERT_NE(::stat((b + "/In/f.pdf").c_str(), &before), 0); // looked up while absent
    std::ofstream(a + "/In/f.pdf", std::ios::binary) << "%PDF-1.4\n";
    struct stat seen{};
    ASSERT_EQ(::stat((b + "/In/f.pdf").c_str(), &seen), 0);
    EXPECT_EQ(seen.st_size, 9);
    // A copy still growing: the other mount sees every step of it.
    timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (a + "/In/f.pdf").c_str(), old, 0), 0);
    ASSERT_EQ(::stat((b + "/In/f.pdf").c_str(), &seen), 0);
    EXPECT_EQ(seen.st_mtim.tv_sec, 1000000000);
    std::ofstream(a + "/In/f.pdf", std::ios::binary | std::ios::app) << "1 0 obj\n";
    ASSERT_EQ(::stat((b + "/In/f.pdf").c_str(), &seen), 0);
    EXPECT_EQ(seen.st_size, 17);
    EXPECT_NE(seen.st_mtim.tv_sec, 1000000000);
    // A move to another of the folders is seen whole: gone here, there.
    ASSERT_EQ(::rename((a + "/In/f.pdf").c_str(), (a + "/Processed/f.pdf").c_str()), 0);
    EXPECT_NE(::stat((b + "/In/f.pdf").c_str(), &seen), 0);
    EXPECT_EQ(::stat((b + "/Processed/f.pdf").c_str(), &seen), 0);
    bool listed = false;
    for (auto& e : fs::directory_iterator(b + "/In"))
        listed = listed || e.path().filename() == "f.pdf";
    EXPECT_FALSE(listed);
}

// The premise of how a holder is judged across machines: the stand-in's
// share marks are locks of an open file description, and a lock through one
// mount is one that the other mount's kernel never sees, while through the
// same mount it is seen.
TEST_F(NetShareTest, ALockThroughOneMountIsNotSeenThroughAnother) {
    const std::string a = mount("a", kFresh), b = mount("b", kFresh);
    std::ofstream(a + "/held", std::ios::binary) << "x";
    const int holder = ::open((a + "/held").c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    struct flock l{};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_len = 1;
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &l), 0) << std::strerror(errno);
    auto seenFrom = [](const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDWR);
        struct flock q{};
        q.l_type = F_WRLCK;
        q.l_whence = SEEK_SET;
        q.l_len = 1;
        const bool locked = fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &q) == 0 && q.l_type != F_UNLCK;
        ::close(fd);
        return locked;
    };
    EXPECT_TRUE(seenFrom(a + "/held"));
    EXPECT_FALSE(seenFrom(b + "/held"));
    ::close(holder);
}

// The share goes away for a while (server and sessions gone at once) and
// comes back: while it is away every call through the mount fails at once
// with an I/O error (no call hangs), and once it is back the same mount
// reconnects and sees what the server got meanwhile, and writes reach it.
TEST_F(NetShareTest, AShareThatGoesAwayIsReachedAgainThroughTheSameMount) {
    const std::string a = mount("a", kFresh);
    std::ofstream(served_ + "/before.pdf") << "x";
    struct stat st{};
    ASSERT_EQ(::stat((a + "/before.pdf").c_str(), &st), 0);
    share_->interrupt();
    ASSERT_FALSE(share_->serving());
    errno = 0;
    EXPECT_NE(::stat((a + "/before.pdf").c_str(), &st), 0);
    EXPECT_EQ(errno, EIO) << std::strerror(errno);
    EXPECT_TRUE(soak::isMountPoint(a)) << "the mount stays while its server is away";
    std::ofstream(served_ + "/during.pdf") << "yy";
    ASSERT_TRUE(share_->resume()) << share_->error();
    // The first calls after the server came back may still fail while sshfs
    // logs on again; a mount that never reconnects fails here.
    bool seen = false;
    for (int i = 0; i < 100 && !seen; ++i) {
        seen = ::stat((a + "/during.pdf").c_str(), &st) == 0 && st.st_size == 2;
        if (!seen)
            ::usleep(100000);
    }
    EXPECT_TRUE(seen) << "the mount did not see the server's new file within 10 s: " << std::strerror(errno);
    std::ofstream(a + "/after.pdf") << "zzz";
    EXPECT_EQ(::stat((served_ + "/after.pdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 3);
    bool listed = false;
    for (auto& e : fs::directory_iterator(a))
        listed = listed || e.path().filename() == "during.pdf";
    EXPECT_TRUE(listed);
}

// What a host sees of its drive on a share that goes away: every path on it
// answers that the network path is not found (a file that is there as well
// as one that is not), so that the host can tell a share that is away from
// a file or folder that is gone; once the share is back the same drive
// answers as before.
TEST_F(NetShareTest, AHostsDriveAnswersNetworkPathNotFoundWhileTheShareIsAway) {
    const std::string a = mount("a", kFresh);
    fs::create_directories(served_ + "/Hot/In");
    std::ofstream(served_ + "/Hot/In/f.pdf") << "x";
    winsi::configure(winsi::Config().set("drive.H", a));
    ASSERT_NE(GetFileAttributesA("H:\\Hot\\In\\f.pdf"), INVALID_FILE_ATTRIBUTES);
    share_->interrupt();
    struct Call {
        const char* what;
        std::function<bool()> fails;
    } calls[] = {
        {"attributes of a file that is there", [] { return GetFileAttributesA("H:\\Hot\\In\\f.pdf") == INVALID_FILE_ATTRIBUTES; }},
        {"attributes of a file that is not", [] { return GetFileAttributesA("h:\\hot\\in\\other.pdf") == INVALID_FILE_ATTRIBUTES; }},
        {"a new file",
         [] {
             HANDLE h = CreateFileA("H:\\Hot\\In\\f.pdf.!_$", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
             const bool failed = h == INVALID_HANDLE_VALUE;
             if (!failed)
                 CloseHandle(h);
             return failed;
         }},
        {"a listing",
         [] {
             WIN32_FIND_DATAA found{};
             HANDLE h = FindFirstFileA("H:\\Hot\\In\\*", &found);
             const bool failed = h == INVALID_HANDLE_VALUE;
             if (!failed)
                 FindClose(h);
             return failed;
         }},
        {"a move", [] { return !MoveFileA("H:\\Hot\\In\\f.pdf", "H:\\Hot\\f.pdf"); }},
    };
    for (const Call& c : calls) {
        SetLastError(0);
        EXPECT_TRUE(c.fails()) << c.what;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_NETPATH)) << c.what;
    }
    ASSERT_TRUE(share_->resume()) << share_->error();
    bool back = false;
    for (int i = 0; i < 100 && !back; ++i) {
        back = GetFileAttributesA("H:\\Hot\\In\\f.pdf") != INVALID_FILE_ATTRIBUTES;
        if (!back)
            ::usleep(100000);
    }
    EXPECT_TRUE(back) << "the drive did not answer again within 10 s";
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesA("H:\\Hot\\In\\other.pdf"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// What tells a live holder across mounts instead: the time it sets through
// its own open handle reaches the server and is read, changed, through the
// other mount, each time, also two refreshes a second apart (SFTP carries
// whole seconds).
TEST_F(NetShareTest, ATimeSetThroughAnOpenHandleIsSeenChangedThroughAnotherMount) {
    const std::string a = mount("a", kFresh), b = mount("b", kFresh);
    const int holder = ::open((a + "/Report.pdf.!_$").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(holder, 0) << std::strerror(errno);
    ASSERT_EQ(::write(holder, "marker", 6), 6);
    struct stat seen{};
    ASSERT_EQ(::stat((b + "/Report.pdf.!_$").c_str(), &seen), 0);
    time_t last = seen.st_mtim.tv_sec;
    for (int refresh = 1; refresh <= 3; ++refresh) {
        const timespec to[2] = {{0, UTIME_OMIT}, {last + 1, 0}};
        ASSERT_EQ(::futimens(holder, to), 0) << std::strerror(errno);
        ASSERT_EQ(::stat((b + "/Report.pdf.!_$").c_str(), &seen), 0);
        EXPECT_EQ(seen.st_mtim.tv_sec, last + 1) << "refresh " << refresh;
        EXPECT_EQ(seen.st_size, 6);
        last = seen.st_mtim.tv_sec;
    }
    ::close(holder);
}

// A server that stops answering without closing its connections (a cut
// cable, a hung server): with the soak's ssh options (ServerAliveInterval,
// ServerAliveCountMax, ConnectTimeout) a call through the mount gives up
// with an I/O error instead of hanging for as long as the cut lasts, and the
// mount answers again once the server does.
TEST_F(NetShareTest, AServerThatStopsAnsweringFailsCallsInsteadOfHangingThem) {
    const std::string a = mount("a", kFresh);
    std::ofstream(served_ + "/f.pdf") << "x";
    struct stat st{};
    ASSERT_EQ(::stat((a + "/f.pdf").c_str(), &st), 0);
    share_->stall();
    // In a child: a call that hangs on a FUSE mount cannot be interrupted,
    // and would hang the test itself.
    const std::string path = a + "/f.pdf";
    const pid_t child = ::fork();
    if (child == 0) {
        struct stat seen{};
        const int rc = ::stat(path.c_str(), &seen);
        ::_exit(rc == 0 ? 0 : errno == EIO ? 5 : 6);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i) {
        ended = ::waitpid(child, &status, WNOHANG) == child;
        if (!ended)
            ::usleep(100000);
    }
    ASSERT_TRUE(share_->resume()) << share_->error();
    if (!ended)
        ::waitpid(child, &status, 0);
    EXPECT_TRUE(ended) << "a call through the mount still hung after 60 s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << "the call did not fail with an I/O error";
    bool back = false;
    for (int i = 0; i < 150 && !back; ++i) {
        back = ::stat(path.c_str(), &st) == 0;
        if (!back)
            ::usleep(100000);
    }
    EXPECT_TRUE(back) << "the mount did not answer again within 15 s of the server";
}

TEST_F(NetShareTest, StoppingLeavesNoMountAndNoServer) {
    const std::string a = mount("a", kFresh);
    ASSERT_TRUE(soak::isMountPoint(a));
    const int port = share_->port();
    share_->stop();
    EXPECT_FALSE(soak::isMountPoint(a));
    // Nobody listens on the port any more (asked once, on loopback).
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    EXPECT_NE(::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(s);
}

} // namespace
