// Quillon's pieces linked directly: the global-memory lists, the log file
// and its roll-over, the data folders and the wait for a folder.
#include "QlnPlugin/QlnFolders.h"
#include "QlnPlugin/QlnSlave.h"

#include "Boot/BootSubSystemManager.h"
#include "FileSys/FileSysOperations.h"
#include "sandbox.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <fstream>
#include <sstream>

namespace {

using namespace BatchProtocol;

// Exercises the parts below the batch protocol one by one: growing lists in global memory, the log
// file and the data folders. The list tests read the raw bytes back through slots(), because
// padding and cut ends are part of the format. The log tests share a fixture that resets the
// folder state, then compare file sizes and contents around a header write. Injected faults drive
// the failure paths and are cleared before the results are examined.
std::string readAll(const std::wstring& windowsPath) {
    std::ifstream in(winsi::toLinuxPath(windowsPath).value_or(""), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeSized(const std::wstring& windowsPath, size_t bytes) {
    std::ofstream out(winsi::toLinuxPath(windowsPath).value_or(""), std::ios::binary);
    out << std::string(bytes, 'x');
}

// Cuts the used part of the block into texts of the full width, nulls included, so a test sees the
// padding as well as the text. An incomplete slot at the end would be left out.
std::vector<std::string> slots(const GlobalBlock& block, size_t width) {
    std::vector<std::string> texts;
    const char* base = static_cast<const char*>(GlobalLock(block.handle));
    for (int32_t at = 0; at + int32_t(width) <= block.used; at += int32_t(width))
        texts.emplace_back(base + at, width);
    GlobalUnlock(block.handle);
    return texts;
}

TEST(GlobalBlockList, TextSlotsHoldAtMost127Characters) {
    GlobalBlock block{};
    EXPECT_TRUE(QlnPlugin::appendBlockString(block, "Standard"));
    EXPECT_TRUE(QlnPlugin::appendBlockString(block, std::string(127, 'a')));
    EXPECT_EQ(block.used, 256);
    // 128 characters leave no room for the null. The text is refused, not cut, and neither the
    // fill count nor the block size moves.
    EXPECT_FALSE(QlnPlugin::appendBlockString(block, std::string(128, 'b')));
    EXPECT_EQ(block.used, 256);
    EXPECT_EQ(GlobalSize(block.handle), 256u);
    const auto texts = slots(block, 128);
    ASSERT_EQ(texts.size(), 2u);
    // 8 characters and 120 nulls make up the 128 bytes.
    EXPECT_EQ(texts[0], std::string("Standard") + std::string(120, '\0'));
    EXPECT_EQ(texts[1], std::string(127, 'a') + '\0');
    QlnPlugin::freeGlobalBlock(block);
    EXPECT_FALSE(block.handle);
}

TEST(GlobalBlockList, CodeSlotsArePaddedAndCut) {
    GlobalBlock block{};
    EXPECT_TRUE(QlnPlugin::appendBlockCode(block, "PDF"));
    EXPECT_TRUE(QlnPlugin::appendBlockCode(block, "TIFFX"));
    const auto codes = slots(block, 4);
    // Codes carry no terminator when they fill the slot: "PDF" gets one null, "TIFFX" loses its
    // fifth character. The length 4 keeps the null in the expected string.
    EXPECT_EQ(codes, (std::vector<std::string>{std::string("PDF\0", 4), "TIFF"}));
    QlnPlugin::freeGlobalBlock(block);
}

TEST(GlobalBlockList, AFailedGrowthKeepsTheOldBlock) {
    GlobalBlock block{};
    ASSERT_TRUE(QlnPlugin::appendBlockString(block, "kept"));
    const HGLOBAL before = block.handle;
    // A growth this large has to fail, and the list must stay usable: same handle, same fill
    // count, same text.
    EXPECT_FALSE(QlnPlugin::growGlobalBlock(block, 0x7FFFFFFF));
    EXPECT_EQ(block.handle, before);
    EXPECT_EQ(block.used, 128);
    EXPECT_EQ(slots(block, 128)[0].substr(0, 5), std::string("kept\0", 5));
    QlnPlugin::freeGlobalBlock(block);
    EXPECT_TRUE(winsi::liveGlobalBlocks().empty());
}

class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        Boot::SubSystemManager::m_ModuleID = 0x2a;
        // The log path is kept outside the fixture, so without this reset an earlier test's path
        // would still be in force and the line written too early would not be lost.
        QlnPlugin::Detail::resetFolderState();
        folder = L"C:\\Logs";
        FileSys::createFolder(folder);
        log = folder + L"\\Quillon.log";
    }
    std::wstring folder, log;
};

TEST_F(LogFile, LinesAreStampedAndLostBeforeTheHeader) {
    // No header has named a file yet, so the line is dropped without an error.
    QlnPlugin::writeLogLine("too early");
    winsi::setNow(2026, 3, 5, 7, 4, 9);
    QlnPlugin::writeLogHeader(log);
    QlnPlugin::writeLogLine("Document to process: x");
    QlnPlugin::writeLogValue("Value: ", L"Gr\u00fc\u00dfe");
    const std::string text = readAll(log);
    EXPECT_EQ(text.find("too early"), std::string::npos);
    EXPECT_NE(text.find("Logging started on 2026-03-05"), std::string::npos);
    // The search starts at the minutes and leaves the hour of the stamp open.
    EXPECT_NE(text.find(":04:09  Document to process: x\r\n"), std::string::npos);
    // The literal is split because a hex escape takes every hex digit that follows, and the "e"
    // would become part of it.
    EXPECT_NE(text.find(":04:09  Value: Gr\xfc\xdf" "e\r\n"), std::string::npos) << "narrow text of the code page";
}

TEST_F(LogFile, RollsOverOnlyBeyondTenMegabytes) {
    // A file of exactly the limit is not yet beyond it. The header is appended, and that takes the
    // file over the limit for the second half of the test.
    writeSized(log, QlnPlugin::c_LogRollOverSize);
    QlnPlugin::writeLogHeader(log);
    EXPECT_FALSE(FileSys::CFileSpec(folder + L"\\Quillon_001.log").exists());
    const uint64_t grown = FileSys::CFileSpec(log).getFileInfo().getSize();
    EXPECT_GT(grown, QlnPlugin::c_LogRollOverSize);

    // Now one byte (and more) beyond: moved aside to the next free counter.
    writeSized(folder + L"\\Quillon_001.log", 1);
    // With 001 and 002 taken, the old log has to go to 003.
    writeSized(folder + L"\\Quillon_002.log", 1);
    QlnPlugin::writeLogHeader(log);
    EXPECT_EQ(FileSys::CFileSpec(folder + L"\\Quillon_003.log").getFileInfo().getSize(), grown)
        << "the old file is kept whole";
    const std::string fresh = readAll(log);
    EXPECT_EQ(fresh.rfind("\r\n=====", 0), 0u) << "a new file begins with the header";
}

TEST_F(LogFile, AFailedRollOverAppendsToTheOldFile) {
    writeSized(log, QlnPlugin::c_LogRollOverSize + 1);
    // Moving and copying are made to fail together, so falling back from one to the other cannot
    // complete the roll-over.
    winsi::failNext("MoveFileEx", "", ERROR_ACCESS_DENIED, 4);
    winsi::failNext("MoveFile", "", ERROR_ACCESS_DENIED, 4);
    winsi::failNext("CopyFile", "", ERROR_ACCESS_DENIED, 4);
    QlnPlugin::writeLogHeader(log);
    winsi::clearFaults();
    // Larger than before by the header, which shows that the old file was continued.
    EXPECT_GT(FileSys::CFileSpec(log).getFileInfo().getSize(), QlnPlugin::c_LogRollOverSize + 1);
    EXPECT_FALSE(FileSys::CFileSpec(folder + L"\\Quillon_001.log").exists()) << "the reserved name is given back";
    EXPECT_EQ(QlnPlugin::getLogFilePath(), log);
}

TEST_F(LogFile, ASizeThatCannotBeReadIsNoRollOverAndTheLogStillStarts) {
    writeSized(log, 10);
    // Reading the file's details converts its times, so this fault makes the size query fail as a
    // whole.
    winsi::failNext("FileTimeToSystemTime", "", ERROR_INVALID_PARAMETER);
    EXPECT_NO_THROW(QlnPlugin::writeLogHeader(log));
    winsi::clearFaults();
    EXPECT_EQ(QlnPlugin::getLogFilePath(), log);
    const std::string text = readAll(log);
    // The old content is 10 bytes long, so a header at offset 10 follows it directly.
    EXPECT_EQ(text.find("\r\n====="), 10u) << "appended to the old file";
}

TEST(DataFolders, TreeInTheApplicationDataFolderOrTheTemporaryOne) {
    QlnPlugin::Detail::resetFolderState();
    QlnPlugin::initPluginFolders();
    const std::wstring normal = QlnPlugin::getUserDataFolder();
    EXPECT_NE(normal.find(L"\\veltra software\\Adobe Acrobat\\Quillon Plug-In"), std::wstring::npos);
    EXPECT_TRUE(FileSys::CFileSpec(normal).isFolder());
    EXPECT_EQ(QlnPlugin::getLogFolder().getFullPath(), normal + L"\\Logfiles");
    EXPECT_TRUE(QlnPlugin::getTempFolder().isFolder());

    // The second set-up runs without a reset and must replace the folder found by the first.
    winsi::failNext("SHGetFolderPath", "", ERROR_ACCESS_DENIED, 8);
    QlnPlugin::initPluginFolders();
    winsi::clearFaults();
    const std::wstring fallback = QlnPlugin::getUserDataFolder();
    const std::wstring temp = FileSys::getTempFolder().getFullPath();
    // A position of 0 means that the path begins with the temporary folder.
    EXPECT_EQ(fallback.rfind(temp, 0), 0u) << "never a tree relative to the current folder";
    EXPECT_TRUE(FileSys::CFileSpec(fallback).isFolder());
}

TEST(DataFolders, AFolderThatCannotBeCreatedFailsTheSetUp) {
    // The pattern limits the fault to the folder under test; the failure must surface as an
    // exception, not as a path that does not exist.
    winsi::failNext("CreateDirectory", "*Quillon Plug-In*", ERROR_ACCESS_DENIED, 8);
    EXPECT_THROW(QlnPlugin::buildFolderName(std::wstring(L"C:\\Data"), L"Quillon Plug-In"), Error::CException);
    winsi::clearFaults();
}

TEST(DataFolders, TheWaitForAFolderSleepsAndEnds) {
    const ULONGLONG start = GetTickCount64();
    // The folder never appears, so the wait has to give up by itself and return normally, after 5
    // to 8 seconds by the tick count.
    QlnPlugin::waitForFolder(FileSys::CFileSpec(L"C:\\never\\there"));
    const ULONGLONG waited = GetTickCount64() - start;
    EXPECT_GT(waited, 5000u);
    EXPECT_LT(waited, 8000u);
}

} // namespace
