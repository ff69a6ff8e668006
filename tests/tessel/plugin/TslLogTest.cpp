// Tessel's log file: the start line, the entry layout and the silent cases.
#include "TslLog.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Checks the log byte for byte, under a fixed clock and with the log state reset around each test.
// Tests open the log with a Windows path and read it back through the sandbox folder behind drive
// C.
class TesselLog : public ::testing::Test {
protected:
    void SetUp() override {
        Tessel::Detail::resetLog();
        drive = *winsi::configValue("drive.C");
        fs::create_directories(drive + "/Data");
        winsi::setNow(2026, 3, 4, 5, 6, 7);
    }
    void TearDown() override { Tessel::Detail::resetLog(); }
    std::string contents() {
        std::ifstream in(drive + "/Data/Tessel.log", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string drive;
};

TEST_F(TesselLog, TwoStartsLeaveTwoStartLinesEachAfterAnEmptyLine) {
    Tessel::openLogFile("C:\\Data\\Tessel.log");
    Tessel::writeLogEntry("first", "");
    // The clock moves on by 61,000 ms, so 05:06:07 becomes 05:07:08 in the second start line,
    // which also shows that reopening keeps the earlier text.
    winsi::advance(61'000);
    Tessel::openLogFile("C:\\Data\\Tessel.log");
    EXPECT_EQ(contents(), "\r\nLogging started: 04.03.26  05:06:07\r\n"
                          "first\r\n"
                          "\r\nLogging started: 04.03.26  05:07:08\r\n");
}

TEST_F(TesselLog, AColonOnlyBetweenTwoNonEmptyTexts) {
    Tessel::openLogFile("C:\\Data\\Tessel.log");
    // The start line is remembered so that its length can be cut off and the entries compared
    // alone.
    const std::string start = contents();
    Tessel::writeLogEntry("place", "detail");
    Tessel::writeLogEntry("", "only detail");
    Tessel::writeLogEntry("only place", "");
    // The separator is added even if the first text already ends in a colon, which gives
    // "HandleCommand: : text".
    Tessel::writeLogEntry("HandleCommand: ", "text");
    EXPECT_EQ(contents().substr(start.size()),
              "place: detail\r\nonly detail\r\nonly place\r\nHandleCommand: : text\r\n");
}

TEST_F(TesselLog, NothingIsWrittenBeforeTheLogIsOpenedOrWhenItCannotBe) {
    Tessel::writeLogEntry("early", "entry");
    // An entry written before the log is opened does not even create a file.
    EXPECT_TRUE(fs::is_empty(drive + "/Data"));
    // A folder that is missing loses the entry without any other effect.
    Tessel::openLogFile("C:\\Missing\\Tessel.log");
    Tessel::writeLogEntry("lost", "");
    EXPECT_FALSE(fs::exists(drive + "/Missing"));
}

} // namespace
