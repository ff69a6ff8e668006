#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <winsi/standin.h>

#include "Error/Assertion.h"
#include "FileUtility/FileSpec.h"
#include "LogCapture.h"
#include "standin_sandbox.h"

using namespace FileUtility;
namespace fs = std::filesystem;

namespace {

class FileInfoTest : public ::testing::Test {
protected:
    // The drive entry must be configured, as the optional is dereferenced without a check. The
    // fixed time keeps comparisons with the current time from failing when a minute passes.
    void SetUp() override {
        drive = *winsi::configValue("drive.C");
        winsi::setNow(2010, 6, 15, 10, 0, 0);
    }
    // The Linux path of a Windows path below C:.
    std::string onDisk(const std::string& rel) const {
        // Takes the path without its drive: "data\\five.bin" becomes the drive directory followed
        // by "/data/five.bin".
        std::string p = rel;
        for (char& c : p)
            if (c == '\\')
                c = '/';
        return drive + "/" + p;
    }
    // The stream is a temporary, so the file is closed when the statement ends and the test can
    // read it at once. Binary mode keeps the size equal to the number of bytes given.
    void write(const std::string& rel, const std::string& content) {
        fs::create_directories(fs::path(onDisk(rel)).parent_path());
        std::ofstream(onDisk(rel), std::ios::binary) << content;
    }
    std::string drive;
};

TEST_F(FileInfoTest, ExistsIgnoresOneTrailingBackslash) {
    fs::create_directories(onDisk("Windows"));
    EXPECT_TRUE(CFileSpec("C:\\Windows\\").exists());
    EXPECT_TRUE(CFileSpec("C:\\Windows").exists());
    // Letter case does not matter, although the directory lies on a Linux disk as "Windows".
    EXPECT_TRUE(CFileSpec("c:\\WINDOWS").exists());
    EXPECT_FALSE(CFileSpec("C:\\Nowhere").exists());
    EXPECT_FALSE(CFileSpec("").exists());
}

// With false as second argument the constructor accepts a missing path and reports size 0 and the
// current time. getFileInfo throws for the same path and names Windows error 2.
TEST_F(FileInfoTest, MissingPathHasNothingButTheCurrentTime) {
    CFileInfo info(CFileSpec("C:\\missing.txt"), false);
    EXPECT_FALSE(info.exists());
    EXPECT_EQ(info.getSize(), 0u);
    EXPECT_FALSE(info.isFolder());
    std::string now = StringUtility::CDateTime::now().format("DD.MM.YYYY hh:mm");
    EXPECT_EQ(info.getCreated().format("DD.MM.YYYY hh:mm"), now);
    EXPECT_EQ(info.getModified().format("DD.MM.YYYY hh:mm"), now);

    try {
        CFileSpec("C:\\missing.txt").getFileInfo();
        FAIL();
    } catch (TFileInfoError& e) {
        std::string text = e.getData().message().getText(true);
        EXPECT_EQ(text.rfind("Argument file spec \"C:\\missing.txt\" is wrong: Windows error #2: ", 0), 0u)
            << text;
    }
}

TEST_F(FileInfoTest, FileAndFolderInformation) {
    write("data\\five.bin", "12345");
    CFileInfo file = CFileSpec("C:\\data\\five.bin").getFileInfo();
    EXPECT_TRUE(file.exists());
    EXPECT_EQ(file.getSize(), 5u);
    EXPECT_FALSE(file.isFolder());
    struct stat st {};
    ASSERT_EQ(::stat(onDisk("data\\five.bin").c_str(), &st), 0);
    // The time stamp comes from the real disk and not from the clock set in SetUp, so it is
    // compared with stat.
    EXPECT_EQ(file.getModified().getDate().year(), 1900 + gmtime(&st.st_mtime)->tm_year);

    CFileInfo folder = CFileSpec("C:\\data\\").getFileInfo();
    EXPECT_TRUE(folder.isFolder());
    EXPECT_EQ(folder.getSize(), 0u);
}

// Windows splits a size into two 32-bit halves. 5 GiB is 1 * 4294967296 + 1073741824, so the high
// half is 1 and the assertion in getSize fails. Existence and type do not need the size and still
// work.
TEST_F(FileInfoTest, AFileOf4GiBExistsButCannotGiveItsSize) {
    const std::string path = onDisk("big.bin");
    { std::ofstream(path, std::ios::binary).put('x'); }
    // Extends the file without writing its contents. The LL suffix is needed because 5 << 30 does
    // not fit a 32-bit int.
    if (::truncate(path.c_str(), (5LL << 30)) != 0)
        GTEST_SKIP() << "no sparse file of 5 GiB here";
    EXPECT_TRUE(CFileSpec("C:\\big.bin").exists());
    CFileInfo info = CFileSpec("C:\\big.bin").getFileInfo();
    EXPECT_TRUE(info.exists());
    EXPECT_FALSE(info.isFolder());
    try {
        info.getSize();
        FAIL();
    } catch (Error::TAssertionFailed& e) {
        EXPECT_NE(e.getData().message().getText(true).find("\"0==fd.nFileSizeHigh\""), std::string::npos);
    }
    fs::remove(path);
}

TEST_F(FileInfoTest, CreateFolderMakesTheMissingParents) {
    tsltest::LogCapture log;
    // Folders are made from the top down, so the first log entry concerns C:\a.
    createFolder(CFileSpec("C:\\a\\b\\c\\"));
    EXPECT_TRUE(fs::is_directory(onDisk("a\\b\\c")));
    // The tracer of each folder created, indented once.
    EXPECT_EQ(log.indexOf(". Entering function 'doCreateFolder()'"), 0);
    EXPECT_NE(log.entries()[0].full.find("StringUtility::convertToUTF8(folder): \"C:\\a\""),
              std::string::npos)
        << log.entries()[0].full;
    // Asking for a folder that already exists is no error.
    createFolder(CFileSpec("C:\\a\\b"));
    EXPECT_TRUE(fs::is_directory(onDisk("a\\b")));
}

// A name without a backslash has an empty path, so there is no parent to start from. The failure
// is thrown, caught in the same function and wrapped, which explains the one trace point and the
// parameter x.
TEST_F(FileInfoTest, CreateFolderWithoutAnyParentFails) {
    try {
        createFolder(CFileSpec("nofolder"));
        FAIL();
    } catch (TFileSpecError& e) {
        EXPECT_EQ(e.getData().message().getText(true),
                  "Could not create folder \"nofolder\": folder \"nofolder\" was not found");
        EXPECT_EQ(e.getData().function, "FileUtility::createFolder");
        ASSERT_EQ(e.getTrace().size(), 1u);
        EXPECT_EQ(e.getTrace()[0].function, "FileUtility::createFolder");
        std::unique_ptr<Error::CParameter> full(e.getData().message().clone());
        EXPECT_NE(full->getText(false).find("(x: \"'"), std::string::npos);
    }
}

// The parent exists, but as a file, so the failure only shows when the system is asked to create
// the folder below it.
TEST_F(FileInfoTest, CreateFolderBelowAFileFailsInTheSystemCall) {
    write("plain.txt", "x");
    tsltest::LogCapture log;
    try {
        createFolder(CFileSpec("C:\\plain.txt\\sub"));
        // The handler for the system error stands first to prove that its tag does not reach the
        // caller. The original error survives only as the reason inside the text.
        FAIL();
    } catch (TFileSystemError&) {
        FAIL() << "the wrapped exception is the file specification's";
    } catch (TFileSpecError& e) {
        std::string text = e.getData().message().getText(true);
        EXPECT_EQ(
            text.rfind(
                "Could not create folder \"C:\\plain.txt\\sub\": Error in OS call '::CreateDirectory()': "
                "Windows error #",
                0),
            0u)
            << text;
    }
    EXPECT_TRUE(log.contains("Unable to create folder \"C:\\plain.txt\\sub\" (Windows error #"));
}

TEST_F(FileInfoTest, AFailedCreateDirectoryCarriesItsWindowsError) {
    // Makes the next matching CreateDirectory call fail with code 5. The code has to reach the
    // final message through the wrapping, and nothing may be left on disk.
    winsi::failNext("CreateDirectory", "*\\denied", ERROR_ACCESS_DENIED);
    try {
        createFolder(CFileSpec("C:\\denied"));
        FAIL();
    } catch (Error::CException& e) {
        EXPECT_NE(e.getData().message().getText(true).find("Windows error #5: \""), std::string::npos)
            << e.getData().message().getText(true);
    }
    EXPECT_FALSE(fs::exists(onDisk("denied")));
}

// A null handle stands for the running program. 0x7777 belongs to no loaded module, so the system
// call returns 0, which appears as "rc" in the full form.
TEST_F(FileInfoTest, ModulePath) {
    std::string self = getPlugInModulename(nullptr);
    EXPECT_EQ(CFileSpec(self).getFile(), "tsl_fileutility_test");
    EXPECT_TRUE(CFileSpec(self).exists());
    try {
        getPlugInModulename(HMODULE(0x7777));
        FAIL();
    } catch (TModuleError& e) {
        std::string full = e.getData().message().getText(false);
        EXPECT_EQ(full.rfind("Error in OS call 'GetModuleFileName()': Windows error #", 0), 0u) << full;
        EXPECT_NE(full.find("rc: \"0\""), std::string::npos) << full;
    }
}

TEST_F(FileInfoTest, AModulePathThatFillsTheBufferIsRefused) {
    // With UTF-8 as the narrow code page a path within MAX_PATH characters
    // takes more than 261 bytes: C:\ plus three folders of 60 two-byte letters.
    testsupport::resetStandIn(winsi::Config().set("codepage", "65001"));
    // Read again because the reset replaced the configuration that SetUp had used.
    drive = *winsi::configValue("drive.C");
    // Builds the same folders twice, with slashes for the disk and with backslashes for Windows.
    // The result has 2 + 3 * 122 + 9 = 377 bytes but only 197 characters, so it fits MAX_PATH and
    // still overflows a buffer of 261 bytes.
    std::string rel, win = "C:";
    for (int i = 0; i < 3; ++i) {
        std::string name;
        for (int k = 0; k < 60; ++k)
            name += "\xC3\xA9";
        name += std::to_string(i);
        rel += (rel.empty() ? "" : "/") + name;
        win += "\\" + name;
    }
    fs::create_directories(drive + "/" + rel);
    fs::copy_file(TSL_TINY_MODULE, drive + "/" + rel + "/tiny.dll");
    const std::string path = win + "\\tiny.dll";
    ASSERT_GT(path.size(), 261u);
    // The module must really be loaded from there, since its path is later asked for by handle.
    HMODULE module = LoadLibraryA(path.c_str());
    ASSERT_TRUE(module) << GetLastError();
    try {
        getPlugInModulename(module);
        ADD_FAILURE() << "a cut path must not be answered";
    } catch (TModuleError& e) {
        std::string full = e.getData().message().getText(false);
        EXPECT_NE(full.find(" too large for buffer (max. 261)"), std::string::npos) << full;
        // The message begins with the part of the path that fitted. 200 bytes are fewer than the
        // buffer takes, so this much must be intact.
        EXPECT_EQ(full.rfind(path.substr(0, 200), 0), 0u) << full;
        EXPECT_EQ(e.getData().function, "FileUtility::getPlugInModulename");
        EXPECT_NE(e.getData().file.find("FileUtilityPaths"), std::string::npos);
    }
    FreeLibrary(module);
}

} // namespace
