// The engine's job log and error log in a fresh stand-in drive.
#include "BPJobLog.h"

#include "ZNTConstants.h"
#include "ZNTErrors.h"
#include "windows_files.h"

#include <winsi/files.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testsupport::linuxPath;
using testsupport::makeFolder;
using testsupport::readFile;

// Counts overlapping hits too, as the search resumes one character after each start: "aa" in "aaa"
// gives 2. For a single character such as "." this is the plain count.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

constexpr const char* kLogs = "C:\\Ferrow\\Logfiles";

class JobLog : public ::testing::Test {
protected:
    // The folder is made before the log is pointed at it, so each test finds the place its files
    // go to.
    void SetUp() override {
        makeFolder(kLogs);
        BPLogFolder = ZNTFileSpec(kLogs);
    }
    // Both logs are reached through global accessors and outlive the fixture, so they are closed
    // here to keep an open file from carrying over into the next test.
    void TearDown() override {
        ZNTLogFile::GetLogFile().Close();
        BPErrorLog().Close();
    }
    // The one file "Ferrow Log <date>.html" of the folder.
    std::string dayLog() {
        // All matches are collected so that a second day log fails the test as well as a missing
        // one. EXPECT is used because ASSERT cannot return from a function with a value; with no
        // match the result is an empty string.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(linuxPath(kLogs))) {
            const std::string n = e.path().filename().string();
            // A prefix test: the blank after "Ferrow" keeps FerrowLog.cfg and FerrowErrorLog.html
            // out.
            if (n.rfind("Ferrow Log ", 0) == 0)
                names.push_back(n);
        }
        EXPECT_EQ(names.size(), 1u);
        return names.empty() ? std::string() : std::string(kLogs) + "\\" + names[0];
    }
    std::string errorLog() { return std::string(kLogs) + "\\FerrowErrorLog.html"; }
};

TEST_F(JobLog, RowKindsHaveTheirColours) {
    // Kinds 1 to 8 each have a colour; 0, 9 and -1 lie just outside that range and must give an
    // empty attribute.
    const std::pair<int32_t, const char*> kinds[] = {
        {1, "BGCOLOR=\"#A0A0A0\""}, {2, "BGCOLOR=\"#D0D0D0\""}, {3, "BGCOLOR=\"#FF0000\""},
        {4, "BGCOLOR=\"#FFA0A0\""}, {5, "BGCOLOR=\"#00FF00\""}, {6, "BGCOLOR=\"#A0FFA0\""},
        {7, "BGCOLOR=\"#0000FF\""}, {8, "BGCOLOR=\"#A0A0FF\""}, {0, ""}, {9, ""}, {-1, ""},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(BPRowAttribute(k.first), k.second) << k.first;
}

TEST_F(JobLog, AMissingSettingsFileIsWrittenWithThePlaceholderAndTheDayLogGetsTheDate) {
    BPJobLog();
    const std::string settings = readFile(std::string(kLogs) + "\\FerrowLog.cfg");
    EXPECT_EQ(settings.rfind(std::string(ZNTLogPrefsHeader) + "\r\n", 0), 0u);
    // The settings keep the literal <Date>; only the name of the file on disk carries the real
    // date.
    EXPECT_NE(settings.find(std::string(ZNTLogKeyLogFilePath) + "\t" + kLogs + "\\Ferrow Log <Date>.html\r\n"),
              std::string::npos)
        << settings;
    BPLogRow("Ferrow started", "", "", "", kRowLightGreen);
    const std::string name = dayLog();
    EXPECT_EQ(name, std::string(kLogs) + "\\Ferrow Log " + ZNTGetDateText() + ".html");
    EXPECT_EQ(name.substr(name.size() - 5), ".html");
    const std::string html = readFile(name);
    EXPECT_NE(html.find("BGCOLOR=\"#A0FFA0\""), std::string::npos);
    EXPECT_NE(html.find("Ferrow started"), std::string::npos);
    EXPECT_FALSE(fs::exists(linuxPath(errorLog()))) << "the job log's rows stay out of the error log";
}

TEST_F(JobLog, CellsEndAtTheFirstEmptyTextAndErrorRowsGoToBothLogs) {
    BPJobLog();
    BPLogRow("only", "", "third is lost", "", kRowDarkGrey);
    BPLogRowAndError("Job: ", "Nightly", "C:\\Hot\\In", "", kRowDarkGrey);
    BPLogLineAndError("Could not open <a&b>", kRowRed);
    const std::string html = readFile(dayLog());
    EXPECT_EQ(html.find("third is lost"), std::string::npos);
    // The last cell spans the columns left over of four: one text spans 4, three texts leave the
    // third spanning 2.
    EXPECT_NE(html.find("COLSPAN=\"4\" BGCOLOR=\"#A0A0A0\">only"), std::string::npos) << html;
    EXPECT_NE(html.find("Nightly"), std::string::npos);
    EXPECT_NE(html.find("COLSPAN=\"2\" BGCOLOR=\"#A0A0A0\">C:\\Hot\\In"), std::string::npos) << html;
    EXPECT_NE(html.find("Could not open &lt;a&amp;b&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<B>Nightly"), std::string::npos) << "cells are not bold";
    const std::string errors = readFile(errorLog());
    // The first row went through BPLogRow, which writes to the job log alone.
    EXPECT_EQ(errors.find("only"), std::string::npos);
    EXPECT_NE(errors.find("Nightly"), std::string::npos);
    EXPECT_NE(errors.find("BGCOLOR=\"#FF0000\""), std::string::npos);

    // The reset deletes the file, and the next error row creates it anew without the old rows.
    BPResetErrorLog();
    EXPECT_FALSE(fs::exists(linuxPath(errorLog())));
    BPResetErrorLog(); // nothing there: nothing happens
    BPLogRowAndError("next file", "", "", "", kRowRed);
    const std::string next = readFile(errorLog());
    EXPECT_NE(next.find("next file"), std::string::npos);
    EXPECT_EQ(next.find("Nightly"), std::string::npos) << "the next file's error log starts empty";
}

TEST_F(JobLog, ALogSwitchedOffWritesNeitherLog) {
    BPJobLog();
    // The switch sits on the job log, yet it must silence the error log as well.
    ZNTLogFile::GetLogFile().SetActive(false);
    BPLogRowAndError("lost", "", "", "", kRowRed);
    BPLogWaitingBegin();
    BPLogWaitingDot();
    BPLogWaitingEnd();
    EXPECT_FALSE(fs::exists(linuxPath(errorLog())));
    // The folder may still hold the settings file, so only day log names are ruled out; dayLog()
    // would fail here because it expects one.
    for (const auto& e : fs::directory_iterator(linuxPath(kLogs)))
        EXPECT_EQ(e.path().filename().string().rfind("Ferrow Log ", 0), std::string::npos) << e.path();
}

TEST_F(JobLog, SettingsThatMoveTheLogWhereNoFolderIsAreReset) {
    const std::string cfg = std::string(kLogs) + "\\FerrowLog.cfg";
    // The temporary stream closes at the end of this statement, so the settings are complete on
    // disk before BPJobLog() reads them.
    std::ofstream(linuxPath(cfg), std::ios::binary)
        << ZNTLogPrefsHeader << "\r\nHTMLOutput\t1\r\nCreateNewFileEachDay\t1\r\nLevel\tAlways\r\n"
        << ZNTLogKeyLogFilePath << "\tC:\\Nowhere\\Deep\\Log <Date>.html\r\nActive\t1\r\n";
    BPJobLog();
    // The default path must be written back to the settings file, not just used for this run.
    EXPECT_NE(readFile(cfg).find(std::string(kLogs) + "\\Ferrow Log <Date>.html"), std::string::npos);
    BPLogLine("here", kRowGreen);
    EXPECT_NE(readFile(dayLog()).find("here"), std::string::npos);
    EXPECT_FALSE(fs::exists(linuxPath("C:\\Nowhere")));
}

TEST_F(JobLog, TheWaitingRowGrowsByDotsAndClosesBeforeTheNextRow) {
    BPJobLog();
    BPLogWaitingBegin();
    for (int i = 0; i < 12; ++i)
        BPLogWaitingDot();
    BPLogWaitingEnd();
    BPLogLine("after", kRowLightGrey);
    const std::string html = readFile(dayLog());
    const size_t waiting = html.find("Waiting for Job");
    ASSERT_NE(waiting, std::string::npos);
    EXPECT_LT(waiting, html.find("after"));
    // The length is the distance between the two texts, so only the waiting row's stretch is
    // counted. At least 12, since other dots may stand in between.
    EXPECT_GE(count(html.substr(waiting, html.find("after") - waiting), "."), 12u);
}

TEST(JobLogPaths, RoomLeftBelowThePathLimit) {
    // The room is 260 minus the length and is not clamped: 259 characters leave 1, 300 give -40,
    // so callers must expect a negative value.
    EXPECT_EQ(BPPathRoomLeft(""), 260);
    EXPECT_EQ(BPPathRoomLeft(std::string(259, 'a')), 1);
    EXPECT_EQ(BPPathRoomLeft(std::string(300, 'a')), -40);
}

} // namespace
