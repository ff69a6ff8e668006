// The log settings file: written and read back, and what reading makes of
// odd lines and unreadable files.
#include <gmock/gmock.h>

#include "ZNTLogFile.h"
#include "ZntFixture.h"

namespace {

// Drives ZNTLogFile through its settings file on the simulated drive C:, with the clock held at 27
// November 2008 so that a <Date> path gives a known name. A configured log is written and read
// back into a second object, and hand-written contents are read into fresh ones. The remaining
// tests look at what a refused file, a failed write and a bare header leave in the object or on
// disk.
class ZntLogSettings : public zt::Test {
protected:
    void SetUp() override {
        zt::Test::SetUp();
        winsi::setNow(2008, 11, 27, 12);
        zt::makeFolder("C:\\Logs");
    }
    // Puts the accepted header in front, so callers give only the lines after it. The "lines
    // without CR" and blank.cfg cases write their own header because the header is what they vary.
    static std::string settings(const std::string& lines) { return "##ZNTLogFilePrefs\r\n" + lines; }
};

TEST_F(ZntLogSettings, WriteAndReadBack) {
    ZNTLogFile log;
    log.SetOptions(ZNTLogFile::CreateNewFileEachDay | ZNTLogFile::HTMLOutput | ZNTLogFile::LogFreeMem, false);
    log.SetLevel(ZNTLogFile::Extended);
    log.SetLogFile(ZNTFileSpec("C:\\Logs\\Ferrow Log <Date>.html"), false);
    ZNTFileSpec file("C:\\Logs\\FerrowLog.cfg");
    EXPECT_EQ(log.WriteSettings(file), 1);
    // The first call, with no file there yet, answers 1. Writing the same settings over it answers
    // 0, so both values mean success.
    EXPECT_EQ(log.WriteSettings(file), 0);
    EXPECT_EQ(zt::readFile("C:\\Logs\\FerrowLog.cfg"),
              settings("WriteOnlyIfFileExists\t0\r\nCreateNewFileEachDay\t1\r\nKeepLast3FilesOnly\t0\r\n"
                       "CreateDestinationFolder\t0\r\nCurrentDateEachLine\t0\r\nHTMLOutput\t1\r\nLogFreeMem\t1\r\n"
                       "Level\tExtended\r\nLogFilePath\tC:\\Logs\\Ferrow Log <Date>.html\r\nActive\t1\r\n"));
    // Nothing is left beside it.
    EXPECT_FALSE(zt::exists("C:\\Logs\\ZNT1.TMP"));

    // The file keeps the <Date> placeholder, but the log that read it reports the expanded name.
    // The same settings file can therefore serve another day.
    ZNTLogFile back;
    EXPECT_EQ(back.ReadSettings(file), 0);
    EXPECT_EQ(back.GetOptions(), log.GetOptions());
    EXPECT_EQ(back.GetLevel(), ZNTLogFile::Extended);
    EXPECT_EQ(back.GetLogFileSpec().GetPath(), "C:\\Logs\\Ferrow Log 2008-11-27.html");
    EXPECT_TRUE(back.IsActive());
    EXPECT_TRUE(back.IsReady());
}

TEST_F(ZntLogSettings, ReadingOddFiles) {
    // A 0 does not clear a bit: in the third row HTMLOutput comes as 1 and then 0, and is still
    // expected set. The lower-case "debug" is no known level, so the level stays 0. In the
    // over-long row the lines before the 1100 characters count, Active after them is lost, and the
    // answer is still 0.
    struct Row {
        const char* name;
        std::string content;
        int32_t answer;
        uint32_t options;
        int32_t level;
        const char* path;
        bool active;
    } rows[] = {
        {"a line without a tab is skipped, not joined to the next",
         settings("HTMLOutput\r\nKeepLast3FilesOnly\t1\r\nLogFilePath\tC:\\Logs\\a.log\r\nActive\t1\r\n"), 0,
         ZNTLogFile::KeepLast3FilesOnly, 0, "C:\\Logs\\a.log", true},
        {"only 1 sets a bit; Active no switches on; names are case-sensitive",
         settings("HTMLOutput\ttrue\r\nLogFreeMem\tyes\r\nLevel\tdebug\r\nActive\tno\r\nLogFilePath\tC:\\Logs\\b.log\r\n"), 0,
         0, 0, "C:\\Logs\\b.log", true},
        {"the first placeholder only, the last path and level win, bits add up",
         settings("Level\tDebug\r\nLogFilePath\tx\r\nLogFilePath\tC:\\Logs\\<Date>-<Date>.log\r\nHTMLOutput\t1\r\n"
                  "LogFreeMem\t1\r\nHTMLOutput\t0\r\nActive\t0\r\n"), 0,
         ZNTLogFile::HTMLOutput | ZNTLogFile::LogFreeMem, 2, "C:\\Logs\\2008-11-27-<Date>.log", false},
        {"lines without CR", "##ZNTLogFilePrefs\nHTMLOutput\t1\nLogFilePath\tC:\\Logs\\c.log\nActive\t1\n", 0,
         ZNTLogFile::HTMLOutput, 0, "C:\\Logs\\c.log", true},
        {"an over-long line ends the reading",
         settings("HTMLOutput\t1\r\nLogFilePath\tC:\\Logs\\d.log\r\nX\t" + std::string(1100, 'x') + "\r\nActive\t1\r\n"), 0,
         ZNTLogFile::HTMLOutput, 0, "C:\\Logs\\d.log", false},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        zt::writeFile("C:\\Logs\\s.cfg", r.content);
        // A new log for each row, so that options, level and path come from that row's file alone.
        ZNTLogFile log;
        EXPECT_EQ(log.ReadSettings(ZNTFileSpec("C:\\Logs\\s.cfg")), r.answer);
        EXPECT_EQ(log.GetOptions(), r.options);
        EXPECT_EQ(log.GetLevel(), r.level);
        EXPECT_EQ(log.GetLogFileSpec().GetPath(), r.path);
        EXPECT_EQ(log.IsActive(), r.active);
    }
}

TEST_F(ZntLogSettings, FailuresChangeNothing) {
    ZNTLogFile log;
    log.SetOptions(ZNTLogFile::HTMLOutput, false);
    log.SetLogFile(ZNTFileSpec("C:\\Logs\\keep.html"), true);
    // Repeated after the refused reads. blank.cfg and held.cfg both say Active 0, so a read that
    // applied lines before failing would show up in IsActive.
    auto unchanged = [&] {
        EXPECT_EQ(log.GetOptions(), uint32_t(ZNTLogFile::HTMLOutput));
        EXPECT_EQ(log.GetLogFileSpec().GetPath(), "C:\\Logs\\keep.html");
        EXPECT_TRUE(log.IsActive());
    };
    EXPECT_EQ(log.ReadSettings(ZNTFileSpec("C:\\Logs\\none.cfg")), 1);
    // A folder in place of the file gets the same answer as a missing file.
    EXPECT_EQ(log.ReadSettings(ZNTFileSpec("C:\\Logs")), 1);
    unchanged();
    zt::writeFile("C:\\Logs\\blank.cfg", "##ZNTLogFilePrefs \r\nActive\t0\r\n");
    // A single blank after the header is enough to refuse the file, with its own code -10.
    EXPECT_EQ(log.ReadSettings(ZNTFileSpec("C:\\Logs\\blank.cfg")), -10);
    unchanged();
    zt::writeFile("C:\\Logs\\held.cfg", settings("Active\t0\r\n"));
    // The content of held.cfg is valid, so -43 can come only from the refused open.
    winsi::failNext("_fsopen", "C:\\Logs\\held.cfg", ERROR_SHARING_VIOLATION);
    EXPECT_EQ(log.ReadSettings(ZNTFileSpec("C:\\Logs\\held.cfg")), -43);
    unchanged();

    // A write that fails keeps the old settings file.
    zt::writeFile("C:\\Logs\\old.cfg", "old settings");
    winsi::failNext("MoveFileEx", "C:\\Logs\\old.cfg", ERROR_ACCESS_DENIED);
    EXPECT_EQ(log.WriteSettings(ZNTFileSpec("C:\\Logs\\old.cfg")), -43);
    EXPECT_EQ(zt::readFile("C:\\Logs\\old.cfg"), "old settings");
    // The missing folder is not created for the settings file; the write fails with the same code.
    EXPECT_EQ(log.WriteSettings(ZNTFileSpec("C:\\Nowhere\\x.cfg")), -43);
}

TEST_F(ZntLogSettings, OnlyTheHeaderSwitchesTheLogOffWithAnInvalidPath) {
    zt::writeFile("C:\\Logs\\h.cfg", settings(""));
    ZNTLogFile log;
    // "<invalid>" names no folder: preparing reports the empty folder path.
    winsi::ui::expectMessageBox(IDOK, "FSIsValidFolder: path is empty!");
    // A header with nothing after it is still a readable file, so the answer is 0 although the log
    // ends up unusable.
    EXPECT_EQ(log.ReadSettings(ZNTFileSpec("C:\\Logs\\h.cfg")), 0);
    EXPECT_FALSE(log.IsActive());
    EXPECT_FALSE(log.IsReady());
    EXPECT_EQ(log.GetLogFileSpec().GetPath(), "<invalid>");
}

} // namespace
