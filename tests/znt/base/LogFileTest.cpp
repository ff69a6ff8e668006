// The log file: a job-log style HTML file against a committed expected file,
// starting files (indexed copies, new days, rotation) and entries.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ZNTLogFile.h"
#include "ZntFixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Fixture of the log tests. The clock, zone, locale and product names are fixed, because all of
// them end up in the text of the log and are compared there.
class ZntLog : public zt::Test {
protected:
    void SetUp() override {
        // The base fixture has to be set up first, as the settings and the folder below build on
        // it.
        zt::Test::SetUp();
        // The German locale gives the dates in the headers and entries their form, such as
        // 15.03.2024.
        winsi::configure(winsi::Config().set("locale", "de-DE"));
        winsi::setZoneRule(winsi::centralEuropeanRule());
        winsi::setNow(2024, 3, 15, 13, 30, 0); // 14:30:00 local
        ZNTPrefs p;
        p.mProductName = "Ferrow";
        p.mVersionText = "V1.0";
        p.mAppName = "Ferrow";
        // Makes these names the current ones before any log starts; the header of each new file
        // shows the product and its version.
        p.SetCurrent();
        zt::makeFolder("C:\\Logs");
    }
    // Counts how often a part occurs. The search goes on one character after each hit, so
    // overlapping hits count too.
    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    // Lists a folder by its Linux path, folders included. The names are sorted because
    // directory_iterator promises no order.
    static std::vector<std::string> files(const std::string& folder) {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(zt::linuxPath(folder)))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(ZntLog, JobLogMatchesTheExpectedFile) {
    ZNTLogFile log;
    // Four widths that add up to 100. They have to be known before the first entry, since the
    // table head is written when the file starts.
    for (int32_t w : {10, 30, 30, 30})
        log.AddColumn(w);
    log.SetOptions(42, false); // a new file each day, create the folder, HTML
    // The folder Jobs does not exist yet; the options set before let the log create it.
    log.SetLogFile(ZNTFileSpec("C:\\Logs\\Jobs\\Ferrow Log 2024-03-15.html"), true);
    ASSERT_TRUE(log.IsReady());
    log.Write(ZNTLogFile::Always, "Job \"Hot\" <started> & running");
    // Moves the clock by one second, so that the next rows carry another time than the first.
    winsi::advance(1000);
    std::vector<ZNTLogCell> three = {{"a.pdf", "BGCOLOR=\"#CCFFCC\"", 0, true}, {"Optimize", "", 0, false},
                                     {"done", "ALIGN=\"RIGHT\"", 0, false}};
    // A row of three cells and then one of four go into the same table of four widths, so the
    // expected file covers both.
    log.WriteCells(three);
    std::vector<ZNTLogCell> four = {{"1", "", 0, false}, {"2", "", 0, false}, {"3", "", 0, false}, {"4", "", 0, false}};
    log.WriteCells(four);
    log.Write(ZNTLogFile::Always, "-");
    log.Write(ZNTLogFile::Debug, "not at this level");
    // From BeginRow to EndRow the pieces are added to one open row instead of each making a row of
    // its own.
    log.BeginRow("Files: <b>");
    log.WriteCell("a.pdf, ");
    log.WriteCell("b.pdf");
    log.WriteCell("!");
    log.EndRow();
    winsi::advance(61000);
    // The letters are single bytes of a Windows code page. The text is split before "a.pdf"
    // because the escape would otherwise take the "a" as a further hex digit.
    log.WriteCells({{"M\xFCller Caf\xE9 Pe\xF1" "a.pdf", "", 0, false}});
    // Writes the end of the file, so it has to come before the file is read.
    log.Close();

    std::string actual = zt::readFile("C:\\Logs\\Jobs\\Ferrow Log 2024-03-15.html");
    // Read as binary, since the line ends of the log are part of the comparison.
    std::ifstream in(std::string(ZNT_TEST_DATA) + "/joblog.html", std::ios::binary);
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(actual, expected.str());
    // The check above does not stop the test, so a different result can still be written out to be
    // compared with the expected file.
    if (actual != expected.str()) {
        std::ofstream out(std::string(ZNT_TEST_DATA_OUT) + "/joblog.actual.html", std::ios::binary);
        out << actual;
    }
}

TEST_F(ZntLog, WithTheDefaultOptionsOnlyAnExistingFileIsWritten) {
    ZNTLogFile log;
    log.SetLogFile(ZNTFileSpec("C:\\Logs\\app.html"), true);
    // Setting a file is not enough: with the default options the log waits for a file that someone
    // has put there.
    EXPECT_FALSE(log.IsReady());
    log.Write(ZNTLogFile::Always, "dropped");
    EXPECT_FALSE(zt::exists("C:\\Logs\\app.html"));
    ZNTLogFile elsewhere;
    elsewhere.SetLogFile(ZNTFileSpec("C:\\Missing\\app.html"), true);
    elsewhere.Write(ZNTLogFile::Always, "dropped");
    EXPECT_FALSE(zt::exists("C:\\Missing"));

    // Creating the file by hand is what switches the logging on.
    zt::writeFile("C:\\Logs\\app.html", "switched on");
    // Setting the options again makes the log look at the file once more, without a new
    // SetLogFile.
    log.SetOptions(ZNTLogFile::kDefaultOptions, true);
    log.Write(ZNTLogFile::Always, "first");
    // The file that was there is not continued. It is moved to the first free index and a new log
    // starts under its name.
    EXPECT_EQ(zt::readFile("C:\\Logs\\app000.html"), "switched on");
    std::string current = zt::readFile("C:\\Logs\\app.html");
    EXPECT_THAT(current, StartsWith("<!DOCTYPE HTML PUBLIC"));
    EXPECT_THAT(current, HasSubstr("Logging started..."));
    EXPECT_THAT(current, HasSubstr(">first</TD></TR>\r\n"));
}

TEST_F(ZntLog, TextEntriesLevelsAndSeparators) {
    ZNTLogFile log;
    log.SetOptions(ZNTLogFile::CurrentDateEachLine | ZNTLogFile::LogFreeMem, false);
    // Lets entries up to Extended through, so the Debug entry is dropped.
    log.SetLevel(ZNTLogFile::Extended);
    log.SetLogFile(ZNTFileSpec("C:\\Logs\\app.log"), true);
    log.Write(ZNTLogFile::Always, "a <b> & c");
    // A single "-" is a separator, drawn as 52 stars in a text log, while "--" is an ordinary
    // entry.
    log.Write(ZNTLogFile::Extended, "-");
    log.Write(ZNTLogFile::Debug, "hidden");
    log.Write(ZNTLogFile::Always, "--");
    // Rows exist only in HTML. In a text log the three calls write nothing, which the last check
    // confirms.
    log.BeginRow("no rows in text");
    log.WriteCell("nothing");
    log.EndRow();
    // Flush closes the file with its footer, but the file keeps its name until a new start moves
    // it aside.
    log.Flush();
    std::string text = zt::readFile("C:\\Logs\\app.log");
    std::string stars74(74, '*');
    EXPECT_THAT(text, StartsWith(stars74 + "\r\n* Adobe Acrobat PlugIn : Ferrow\r\n* Platform   : Windows\r\n"
                                           "* Version    : V1.0\r\n* Date       : 15.03.2024\r\n"
                                           "* Time       : 14:30:00\r\n" + stars74 + "\r\n"));
    // Text entries are written as they are: "<b> & c" is not escaped as it would have to be in
    // HTML.
    EXPECT_THAT(text, HasSubstr("15.03.2024 14:30:00 <memory> Logging started...\r\n"
                                "15.03.2024 14:30:00 <memory> a <b> & c\r\n"
                                "15.03.2024 14:30:00 <memory> " + std::string(52, '*') + "\r\n"
                                "15.03.2024 14:30:00 <memory> --\r\n" + stars74 + "\r\n* Log file closed\r\n"));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("hidden")));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("nothing")));
}

TEST_F(ZntLog, FirstEntryAfterMidnightEndsTheOpenRowInTheOldFile) {
    winsi::setNow(2024, 3, 15, 22, 59, 50); // 23:59:50 local
    ZNTLogFile log;
    log.SetOptions(ZNTLogFile::CreateNewFileEachDay | ZNTLogFile::HTMLOutput, false);
    log.SetLogFile(ZNTFileSpec("C:\\Logs\\job.html"), true);
    log.Write(ZNTLogFile::Always, "evening");
    log.BeginRow("late ");
    log.WriteCell("row");
    // 20 seconds on from 23:59:50 it is 00:00:10 on the 16th, with the row still open.
    winsi::advance(20000);
    // The change of day is noticed by this entry and not by a timer. It first ends the row and the
    // old file, and only then starts the new one.
    log.Write(ZNTLogFile::Always, "morning");
    std::string old = zt::readFile("C:\\Logs\\job000.html");
    std::string fresh = zt::readFile("C:\\Logs\\job.html");
    // The row gets its end in the old file, and the table that was interrupted for it is opened
    // again ahead of the footer.
    EXPECT_THAT(old, HasSubstr("late row</TD></TR>\r\n</TABLE><TABLE><COLGROUP>"));
    EXPECT_THAT(old, ::testing::EndsWith("</TABLE><HR></BODY></HTML>"));
    // Ending the row must not write its text a second time.
    EXPECT_EQ(count(old, "late row"), 1u);
    EXPECT_LT(old.find("late row</TD></TR>"), old.find("Log file closed"));
    EXPECT_THAT(fresh, StartsWith("<!DOCTYPE"));
    EXPECT_THAT(fresh, HasSubstr("16.03.2024"));
    EXPECT_THAT(fresh, HasSubstr(">morning</TD></TR>"));
    EXPECT_EQ(fresh.find("late"), std::string::npos);
}

// Closing a file (a flush, another log file) with a free-text row open ends
// the row in that file, before its footer, and nothing of it in the next one.
TEST_F(ZntLog, ClosingEndsTheOpenRowInTheClosedFile) {
    // The same check for both ways of closing a file. Each round uses its own log object and file
    // names, so neither finds files of the other.
    for (bool flush : {true, false}) {
        SCOPED_TRACE(flush ? "Flush" : "SetLogFile");
        std::string name = flush ? "flush" : "switch";
        ZNTLogFile log;
        log.SetOptions(ZNTLogFile::HTMLOutput, false);
        log.SetLogFile(ZNTFileSpec("C:\\Logs\\" + name + ".html"), true);
        log.BeginRow("open ");
        log.WriteCell("row");
        if (flush)
            log.Flush();
        else
            log.SetLogFile(ZNTFileSpec("C:\\Logs\\" + name + "2.html"), true);
        // Starts the next file. After a flush it is this entry that moves the closed file to index
        // 000, so the files can be read only afterwards.
        log.Write(ZNTLogFile::Always, "next");
        // After a flush the closed file has an index; after a switch to another file it keeps its
        // own name.
        std::string closed = zt::readFile(flush ? "C:\\Logs\\" + name + "000.html" : "C:\\Logs\\" + name + ".html");
        std::string fresh = zt::readFile(flush ? "C:\\Logs\\" + name + ".html" : "C:\\Logs\\" + name + "2.html");
        // Stops the round if the row is missing, because the comparison of positions below would
        // mean nothing.
        ASSERT_THAT(closed, HasSubstr("open row</TD></TR>\r\n</TABLE><TABLE><COLGROUP>"));
        EXPECT_LT(closed.find("open row</TD></TR>"), closed.find("Log file closed"));
        EXPECT_EQ(count(fresh, "</TD></TR>\r\n</TABLE><TABLE>"), 0u);
        EXPECT_THAT(fresh, HasSubstr(">next</TD></TR>"));
        log.Close();
    }
}

// A log path that names an existing folder (a slip in the settings file) is
// never written: the folder is neither moved to an indexed name nor removed
// by the rotation of old copies.
TEST_F(ZntLog, ALogPathNamingAFolderLeavesTheFolderAlone) {
    zt::makeFolder("C:\\Logs\\Data\\sub");
    zt::writeFile("C:\\Logs\\Data\\sub\\keep.txt", "keep");
    ZNTLogFile log;
    log.SetOptions(ZNTLogFile::KeepLast3FilesOnly | ZNTLogFile::HTMLOutput, false);
    log.SetLogFile(ZNTFileSpec("C:\\Logs\\Data"), true);
    EXPECT_FALSE(log.IsReady());
    // Four starts, more than the three files the option keeps, so a rotation that took the folder
    // for an old log would have had its chance.
    for (int run = 1; run <= 4; ++run) {
        log.Write(ZNTLogFile::Always, "run " + std::to_string(run));
        log.Flush();
    }
    EXPECT_FALSE(log.IsStarted());
    // No "Data000" and no new file beside it: the folder was neither moved nor replaced.
    EXPECT_THAT(files("C:\\Logs"), ::testing::ElementsAre("Data"));
    EXPECT_EQ(zt::readFile("C:\\Logs\\Data\\sub\\keep.txt"), "keep");
}

TEST_F(ZntLog, KeepLast3FilesOnlyAfterFiveStarts) {
    ZNTLogFile log;
    log.SetOptions(ZNTLogFile::KeepLast3FilesOnly | ZNTLogFile::HTMLOutput, false);
    log.SetLogFile(ZNTFileSpec("C:\\Logs\\r.html"), true);
    // Each flush closes the file, so the next entry has to start a new one and the five rounds
    // make five files.
    for (int run = 1; run <= 5; ++run) {
        log.Write(ZNTLogFile::Always, "run " + std::to_string(run));
        log.Flush();
    }
    log.Write(ZNTLogFile::Always, "run 6");
    // Three files in all, the current one included. The copies are numbered again as old ones go,
    // so the higher index is the newer: run 5 in r001 and run 4 in r000.
    EXPECT_THAT(files("C:\\Logs"), ::testing::ElementsAre("r.html", "r000.html", "r001.html"));
    EXPECT_THAT(zt::readFile("C:\\Logs\\r.html"), HasSubstr("run 6"));
    EXPECT_THAT(zt::readFile("C:\\Logs\\r001.html"), HasSubstr("run 5"));
    EXPECT_THAT(zt::readFile("C:\\Logs\\r000.html"), HasSubstr("run 4"));
}

TEST_F(ZntLog, WidthsSummingToNothingCountAsNone) {
    ZNTLogFile log;
    // -5 and 5 add up to 0, from which no percentages can be worked out. The log then uses its
    // standard widths of 10% and 90%, as if no column had been added.
    log.AddColumn(-5);
    log.AddColumn(5);
    log.SetOptions(ZNTLogFile::HTMLOutput, false);
    log.SetLogFile(ZNTFileSpec("C:\\Logs\\w.html"), true);
    log.Write(ZNTLogFile::Always, "x");
    std::string html = zt::readFile("C:\\Logs\\w.html");
    EXPECT_THAT(html, HasSubstr("<TABLE><COLGROUP><COL WIDTH=\"10%\"><COL WIDTH=\"90%\"></COLGROUP>\r\n"));
    EXPECT_THAT(html, HasSubstr("<TD COLSPAN=\"1\">x</TD></TR>"));
}

TEST_F(ZntLog, AnExistingLogThatCannotBeOpenedDropsTheEntry) {
    zt::writeFile("C:\\Logs\\held.html", "previous");
    ZNTLogFile log;
    log.SetOptions(ZNTLogFile::HTMLOutput, false);
    log.SetLogFile(ZNTFileSpec("C:\\Logs\\held.html"), true);
    // The fault lasts for many calls, so that repeated attempts to open the file within one entry
    // fail as well.
    winsi::failNext("_fsopen", "C:\\Logs\\held.html", ERROR_SHARING_VIOLATION, 1000);
    log.Write(ZNTLogFile::Always, "lost");
    log.Write(ZNTLogFile::Always, "lost too");
    winsi::clearFaults();
    // A failed start leaves the log not started, and the entry is lost without stopping the
    // program.
    EXPECT_FALSE(log.IsStarted());
    // The earlier log had been moved aside before the open failed, and its text is kept under
    // index 000.
    EXPECT_EQ(zt::readFile("C:\\Logs\\held000.html"), "previous");
    // One start per entry: each entry moved the file aside at most once.
    EXPECT_LE(files("C:\\Logs").size(), 3u);
    // The same object recovers with the next entry once the file can be opened; nothing has to be
    // set again.
    log.Write(ZNTLogFile::Always, "back");
    EXPECT_TRUE(log.IsStarted());
    EXPECT_THAT(zt::readFile("C:\\Logs\\held.html"), HasSubstr(">back</TD>"));
}

} // namespace
