// Files as handles (CreateFile and friends) and volume free space.
#include "files_fixture.h"

#include <share.h>

#include <cstring>

namespace {

class WinFileHandles : public WinFiles {
protected:
    // Attributes and flags travel together in the last argument, as CreateFileW expects. Nothing
    // runs after the call, so a test can read GetLastError straight after a failed open. The
    // caller owns the returned handle and has to close it, since the share mode of a handle left
    // open would affect later opens of the same file.
    static HANDLE open(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
        return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
    }
};

// One handle opened with share mode 0 stays open while other routes to the same file are tried: a
// second create, a plain open, the C runtime and a delete. Closing it then has to remove the file,
// because of FILE_FLAG_DELETE_ON_CLOSE.
TEST_F(WinFileHandles, SemaphoreFileIsExclusiveHiddenAndGoesWithItsHandle) {
    HANDLE sem = open(L"C:\\job.pdf.sem", GENERIC_WRITE, 0, CREATE_NEW,
                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_WRITE_THROUGH);
    ASSERT_NE(sem, INVALID_HANDLE_VALUE) << GetLastError();
    // The marker has no terminating null, so the comparison below passes the length 35 explicitly.
    char marker[35];
    std::memset(marker, '\xa1', sizeof marker);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(sem, marker, sizeof marker, &written, nullptr));
    EXPECT_EQ(written, 35u);
    // The content is read from the Linux side because a Win32 read would be stopped by the share
    // mode. It also shows that the bytes are in the file before the handle closes.
    EXPECT_EQ(readLinux(onC("job.pdf.sem")), std::string(marker, 35));
    EXPECT_EQ(GetFileAttributesW(L"C:\\job.pdf.sem") & FILE_ATTRIBUTE_HIDDEN, DWORD(FILE_ATTRIBUTE_HIDDEN));

    // The different case still names the same file. CREATE_NEW has to report that the name exists,
    // not a sharing violation, even though the file is held exclusively.
    EXPECT_EQ(open(L"C:\\JOB.pdf.sem", GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    // This open is willing to share reading and writing, yet fails: the share mode of the handle
    // already open must also permit the new access, and 0 permits none.
    EXPECT_EQ(open(L"C:\\job.pdf.sem", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(_wfsopen(L"C:\\job.pdf.sem", L"r", _SH_DENYNO), nullptr);
    EXPECT_FALSE(DeleteFileW(L"C:\\job.pdf.sem"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));

    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByHandle(sem, &info));
    EXPECT_EQ(info.nFileSizeLow, 35u);
    EXPECT_EQ(info.nNumberOfLinks, 1u);
    EXPECT_NE(info.dwVolumeSerialNumber, 0u);
    EXPECT_TRUE(CloseHandle(sem));
    EXPECT_FALSE(linuxExists(onC("job.pdf.sem"))) << "deleted when its handle closes";
    // The closed handle value is reused on purpose. Open no other handle between the close and
    // these checks, as it could be given the same value and make them succeed.
    EXPECT_FALSE(GetFileInformationByHandle(sem, &info));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(sem));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(WinFileHandles, DispositionsAndTheirLastError) {
    // A nonzero value is planted so that the check below proves OPEN_ALWAYS resets the last error
    // to ERROR_SUCCESS on creation, and does not merely find an old zero.
    SetLastError(77);
    HANDLE h = open(L"C:\\f.txt", GENERIC_WRITE, 0, OPEN_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS)) << "created";
    DWORD n;
    WriteFile(h, "hello", 5, &n, nullptr);
    CloseHandle(h);
    h = open(L"C:\\F.TXT", GENERIC_READ, FILE_SHARE_READ, OPEN_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    CloseHandle(h);
    EXPECT_FALSE(linuxExists(onC("F.TXT"))) << "the existing name is kept";
    // The file holds the 5 bytes of "hello" here, so the empty content read afterwards can only
    // come from truncation.
    h = open(L"C:\\f.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    CloseHandle(h);
    EXPECT_EQ(readLinux(onC("f.txt")), "") << "CREATE_ALWAYS truncates";

    // Each row must fail with its own error. The rows for f.txt need the file to exist and be
    // closed by now. TRUNCATE_EXISTING is refused because it requires GENERIC_WRITE, and 9 lies
    // outside the valid dispositions 1 to 5.
    struct Case {
        const wchar_t* path;
        DWORD access, disposition, flags, error;
    } cases[] = {
        {L"C:\\missing", GENERIC_READ, OPEN_EXISTING, 0, ERROR_FILE_NOT_FOUND},
        {L"C:\\nodir\\x", GENERIC_READ, OPEN_ALWAYS, 0, ERROR_PATH_NOT_FOUND},
        {L"C:\\f.txt", GENERIC_READ, TRUNCATE_EXISTING, 0, ERROR_INVALID_PARAMETER},
        {L"C:\\f.txt", GENERIC_READ, 9, 0, ERROR_INVALID_PARAMETER},
        {L"C:\\f.txt", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, ERROR_NOT_SUPPORTED},
        {L"C:\\Windows", GENERIC_READ, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(open(c.path, c.access, 0, c.disposition, c.flags), INVALID_HANDLE_VALUE);
        // The path is narrowed one character at a time for the failure message, which works
        // because the paths in the table are plain ASCII.
        EXPECT_EQ(GetLastError(), c.error) << std::string(c.path, c.path + wcslen(c.path));
    }
    // A directory opens only with FILE_FLAG_BACKUP_SEMANTICS; the last row of the table shows the
    // refusal without it.
    HANDLE dir = open(L"C:\\Windows", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    ASSERT_NE(dir, INVALID_HANDLE_VALUE);
    CloseHandle(dir);

    SetFileAttributesW(L"C:\\f.txt", FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(open(L"C:\\f.txt", GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // Setting attributes replaces the whole set, so this also clears read-only. The refusal that
    // follows therefore comes from the hidden attribute alone.
    SetFileAttributesW(L"C:\\f.txt", FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(open(L"C:\\f.txt", GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL), INVALID_HANDLE_VALUE)
        << "replacing a hidden file needs the hidden attribute";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST_F(WinFileHandles, ShareModesBetweenHandles) {
    writeLinux(onC("s"), "x");
    HANDLE reader = open(L"C:\\s", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    HANDLE second = open(L"C:\\s", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    // The share mode offered here suits the two readers, but they share only reading, so the
    // request for write access is what fails.
    EXPECT_EQ(open(L"C:\\s", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // Without data access there is no share check, as on Windows.
    HANDLE probe = open(L"C:\\s", 0, 0, OPEN_EXISTING);
    EXPECT_NE(probe, INVALID_HANDLE_VALUE);
    CloseHandle(probe);
    // Both readers have to be closed before the delete below, because neither was opened with
    // FILE_SHARE_DELETE.
    CloseHandle(second);
    CloseHandle(reader);

    // Delete sharing lets the file go while the handle is open.
    HANDLE sharing = open(L"C:\\s", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    ASSERT_NE(sharing, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(DeleteFileW(L"C:\\s"));
    CloseHandle(sharing);
}

// The steps share one file position, so their order matters: writing 10 bytes, seeking to 4 and
// reading 3 leaves it at 7, where SetEndOfFile cuts the file.
TEST_F(WinFileHandles, ReadWriteSeekSizeAndTimes) {
    HANDLE h = open(L"C:\\data", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_RANDOM_ACCESS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(GetFileSize(h, nullptr), 10u);
    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "456");
    EXPECT_TRUE(SetEndOfFile(h));
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 7);
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u) << "at the end: TRUE with nothing read";
    LARGE_INTEGER to, pos;
    // Two bytes back from the end of the 7-byte file gives position 5. Moving back 100 from there
    // would be negative, so the next seek must fail.
    to.QuadPart = -2;
    ASSERT_TRUE(SetFilePointerEx(h, to, &pos, FILE_END));
    EXPECT_EQ(pos.QuadPart, 5);
    EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_FALSE(ReadFile(h, buf, 1, &n, reinterpret_cast<LPOVERLAPPED>(buf)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    FILETIME when = {0x2A69C000u, 0x01D00000u};
    // Null pointers leave the creation and access times unchanged; only the last write time is set
    // and then compared in both halves.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
    FILETIME written, created;
    ASSERT_TRUE(GetFileTime(h, &created, nullptr, &written));
    EXPECT_EQ(written.dwLowDateTime, when.dwLowDateTime);
    EXPECT_EQ(written.dwHighDateTime, when.dwHighDateTime);
    CloseHandle(h);

    HANDLE ro = open(L"C:\\data", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(ro, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFile(ro, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(ro);

    // The failure is armed for WriteFile by name, so the open in between succeeds and the write
    // meets the error. The count must then be 0.
    winsi::failNext("WriteFile", "", ERROR_DISK_FULL);
    HANDLE w = open(L"C:\\data", GENERIC_WRITE, 0, OPEN_EXISTING);
    EXPECT_FALSE(WriteFile(w, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
    EXPECT_EQ(n, 0u);
    CloseHandle(w);
}

TEST_F(WinFileHandles, DiskFreeSpace) {
    DWORD spc = 0, bps = 0, freeClusters = 0, total = 0;
    ASSERT_TRUE(GetDiskFreeSpaceW(L"C:\\", &spc, &bps, &freeClusters, &total));
    EXPECT_EQ(bps, 512u);
    EXPECT_GE(spc, 1u);
    EXPECT_GT(total, 0u);
    ASSERT_TRUE(GetDiskFreeSpaceA("C:\\Windows", &spc, &bps, &freeClusters, &total)) << "any folder of the volume";

    // The arguments are free bytes, then total bytes: nothing free out of 1 GiB. The cluster call
    // has to show this as 0 free clusters, while GetDiskFreeSpaceExW reports the same figures
    // directly in bytes.
    ASSERT_TRUE(winsi::setVolumeSpace(L"C:", 0, 1ull << 30));
    ASSERT_TRUE(GetDiskFreeSpaceW(L"C:", &spc, &bps, &freeClusters, &total));
    EXPECT_EQ(freeClusters, 0u) << "a full disk";
    ULARGE_INTEGER caller, all, allFree;
    ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\", &caller, &all, &allFree));
    EXPECT_EQ(caller.QuadPart, 0u);
    EXPECT_EQ(all.QuadPart, 1ull << 30);
    EXPECT_FALSE(winsi::setVolumeSpace(L"C:\\Windows", 0, 0));

    // This maps the share jobs on server srv to a local folder, and the query below finds it in a
    // different case. The table relies on it too: a known server with an unknown share gives
    // ERROR_BAD_NET_NAME, an unknown server ERROR_BAD_NETPATH.
    winsi::configure(winsi::Config().set("unc.srv.jobs", dDrive));
    EXPECT_TRUE(GetDiskFreeSpaceW(L"\\\\SRV\\Jobs\\", &spc, &bps, &freeClusters, &total));
    struct Case {
        const wchar_t* root;
        DWORD error;
    } cases[] = {
        {L"Q:\\", ERROR_INVALID_DRIVE},
        {L"C:\\missing\\", ERROR_PATH_NOT_FOUND},
        {L"\\\\srv\\other\\", ERROR_BAD_NET_NAME},
        {L"\\\\nobody\\jobs\\", ERROR_BAD_NETPATH},
        {L"\\\\", ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(GetDiskFreeSpaceW(c.root, &spc, &bps, &freeClusters, &total));
        EXPECT_EQ(GetLastError(), c.error) << std::string(c.root, c.root + wcslen(c.root));
    }
}

} // namespace
