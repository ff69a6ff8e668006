/*
 * Tests what getFileInfo reports about files and folders, along with the shortcuts exists and
 * isFolder, on entries made in the test folder. Some tests use winsi to set the clock or make one
 * Windows call fail. They show that existence survives a failed search, while the size then reads
 * 0. A missing path is the case that throws, and a search that cannot be closed is logged, which
 * the capture target records.
 */
#include "FsFixture.h"

#include "../ErrorLogCapture.h"

#include <algorithm>
#include <filesystem>

namespace {

using fstest::FsTest;
using fstest::messageOf;
using FileSys::CFileSpec;

class FileInfo : public FsTest {};

TEST_F(FileInfo, FileSizeFlagsAndTimes) {
    writeFile(L"doc.pdf", std::string(1234, 'x'));
    // 2008-03-05 07:04:09 UTC
    std::filesystem::last_write_time(
        lx(L"doc.pdf"), std::filesystem::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1204700649))));
    const FileSys::CFileInfo info = spec(L"doc.pdf").getFileInfo();
    EXPECT_TRUE(info.exists());
    EXPECT_EQ(info.getSize(), 1234u);
    EXPECT_FALSE(info.isFolder());
    EXPECT_FALSE(info.isHidden());
    // 1204700649 seconds after 1970 is this very time in UTC, so the check expects no time zone
    // shift in the result.
    EXPECT_EQ(info.getModified().format(L"YYYY-MM-DD hh:mm:ss"), L"2008-03-05 07:04:09");
    EXPECT_TRUE(spec(L"doc.pdf").exists());
    EXPECT_FALSE(spec(L"doc.pdf").isFolder());
}

TEST_F(FileInfo, LargeFileSizeUsesBothWords) {
    writeFile(L"big.bin", "");
    std::filesystem::resize_file(lx(L"big.bin"), (uint64_t(1) << 32) + 5); // sparse
    // The size comes in two 32-bit words, here 1 and 5. The low word alone would report 5 bytes.
    EXPECT_EQ(spec(L"big.bin").getFileInfo().getSize(), (uint64_t(1) << 32) + 5);
}

TEST_F(FileInfo, FolderWithAndWithoutTrailingBackslash) {
    makeDir(L"dir");
    // FindFirstFileW does not accept a path that ends in a backslash, yet both spellings must give
    // the same answers.
    for (const std::wstring& p : {win(L"dir"), win(L"dir") + L"\\"}) {
        const CFileSpec s(p);
        EXPECT_TRUE(s.exists());
        EXPECT_TRUE(s.isFolder());
        EXPECT_EQ(s.getFileInfo().getSize(), 0u);
    }
}

TEST_F(FileInfo, HiddenAndReadOnly) {
    writeFile(L".hidden", "h");
    writeFile(L"ro.txt", "r");
    // Write permission is taken from owner, group and others alike, as one bit left over could
    // still make the file writable. The other file is hidden by its leading dot.
    std::filesystem::permissions(lx(L"ro.txt"), std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                                    std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    EXPECT_TRUE(spec(L".hidden").getFileInfo().isHidden());
    EXPECT_TRUE(spec(L"ro.txt").getFileInfo().isReadOnly());
    EXPECT_FALSE(spec(L".hidden").getFileInfo().isReadOnly());
}

TEST_F(FileInfo, MissingPathThrowsFileInfoWithMessage15) {
    // The empty path counts as missing too: exists answers false, while getFileInfo and isFolder
    // throw.
    for (const std::wstring& p : {win(L"missing.txt"), std::wstring()}) {
        const CFileSpec s(p);
        EXPECT_FALSE(s.exists());
        try {
            s.getFileInfo();
            // Unlike FAIL, this doesn't leave the test, so the second path is still checked.
            ADD_FAILURE() << "no exception";
        } catch (const FileSys::TExcFileInfo& e) {
            EXPECT_STREQ(e.getTypeName(), "FileInfo");
            const std::wstring text = messageOf(e);
            EXPECT_EQ(text.rfind(L"Argument file name " + p + L" is wrong: ", 0), 0u) << text;
        }
        // The private tag sits under both "FileInfo" and "FileSpec".
        EXPECT_THROW(s.isFolder(), FileSys::TExcFileSpec);
        EXPECT_THROW(s.isFolder(), FileSys::TExcFileSys);
    }
}

TEST_F(FileInfo, RootExistsButItsSearchFailsSoSizeAndTimesAreNow) {
    // With the clock fixed, the "now" taken inside getFileInfo and the one read below are equal,
    // and both differences are exactly 0. A drive root has no entry that a search could find, so
    // there are no stored times to report.
    winsi::setNow(2010, 6, 1, 12, 0, 0);
    const FileSys::CFileInfo info = CFileSpec(L"C:\\").getFileInfo();
    EXPECT_TRUE(info.exists());
    EXPECT_TRUE(info.isFolder());
    EXPECT_EQ(info.getSize(), 0u);
    const Time::CDateTime now = Time::CDateTime::nowLocal();
    EXPECT_EQ(info.getCreated() - now, 0);
    EXPECT_EQ(info.getModified() - now, 0);
}

TEST_F(FileInfo, FailedSearchAfterAttributesKeepsExistence) {
    writeFile(L"f.txt", "abc");
    // The attributes can still be read, so the file counts as existing, but its size reads 0 and
    // not 3.
    winsi::failNext("FindFirstFileW", "*f.txt", ERROR_ACCESS_DENIED);
    const FileSys::CFileInfo info = spec(L"f.txt").getFileInfo();
    EXPECT_TRUE(info.exists());
    EXPECT_EQ(info.getSize(), 0u);
}


TEST_F(FileInfo, FailedCloseOfTheSearchIsLoggedAndTheInformationKept) {
    writeFile(L"f.txt", "abcd");
    systest::CErrorLogCapture target;
    winsi::failNext("FindClose", "", ERROR_INVALID_HANDLE);
    const FileSys::CFileInfo info = spec(L"f.txt").getFileInfo();
    // The search had already delivered its data when closing failed, so the size is right despite
    // the logged error.
    EXPECT_EQ(info.getSize(), 4u);
    ASSERT_EQ(target.entries.size(), 1u);
    EXPECT_EQ(target.entries[0], "FileInfo|TgtLogger|SevError");
    EXPECT_EQ(target.texts[0].rfind(L"'CFileInfo::Impl_::Impl_()': Couldn't close find handle \"", 0), 0u);
    // 6 is the value of ERROR_INVALID_HANDLE, the error set above.
    EXPECT_NE(target.texts[0].find(L"Windows error #6"), std::wstring::npos);
    // The refused close left the search open: close it for real now.
    for (const std::string& line : winsi::liveHandles())
        if (line.rfind("find 0x", 0) == 0)
            FindClose(HANDLE(std::stoul(line.substr(5, 10), nullptr, 16)));
    // An empty list confirms that the search handle was closed by the loop above and isn't carried
    // into the next test.
    EXPECT_TRUE(winsi::liveHandles().empty());
}

} // namespace
