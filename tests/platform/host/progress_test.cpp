// hoststand --progress follows the day's job log as it grows: rows as the
// engine's log writes them, read in pieces as they come.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "progress.h"
#include "sandbox.h"

namespace fs = std::filesystem;

namespace {

std::string row(const std::string& time, const std::vector<std::string>& cells) {
    std::string s = "<TR VALIGN = \"TOP\"><TD>" + time + "</TD>";
    for (size_t i = 0; i < cells.size(); ++i)
        s += std::string(i + 1 == cells.size() ? "<TD COLSPAN=\"2\" BGCOLOR=\"#C0C0C0\">"
                                               : "<TD BGCOLOR=\"#C0C0C0\">") +
             cells[i] + "</TD>";
    return s + "</TR>\r\n";
}

struct Follow : ::testing::Test {
    std::string folder = testsupport::freshDir("joblog");
    std::vector<std::string> lines;
    void append(const std::string& name, const std::string& text) {
        std::ofstream(folder + "/" + name, std::ios::binary | std::ios::app) << text;
    }
};

TEST_F(Follow, EachFileTakenAndEndedWithWhereItWentAndWhy) {
    const std::string log = "Ferrow Log 2026-12-27.html";
    append(log, "<HTML><BODY>" + row("09:00:00", {"File/Folder:", "before.pdf"}));
    host::JobLogFollower f(folder, [&](const std::string& l) { lines.push_back(l); });
    // What the log held before the follower started is no news.
    f.poll();
    EXPECT_TRUE(lines.empty());

    // As the engine logs them: the private copy of a file taken, the job's
    // rows, the outcome; a file that fails at its opening has no job rows.
    const std::string rows =
        row("10:00:00", {"File<BR>copied to Folder", "C:\\Hot\\In\\M&#252;ller &amp; S&#246;hne.pdf<BR>"
                                                     "Z:\\plug_ins\\WatchFolder temp\\ZNT1.TMP"}) +
        row("10:00:00", {"Job: ", "Demo", "C:\\Hot\\In"}) +
        row("10:00:00", {"File/Folder:", "M&#252;ller &amp; S&#246;hne.pdf"}) +
        row("10:00:01", {"Action: ", "Quillon", "Optimize"}) +
        row("10:00:02", {"Moved to:", "C:\\Hot\\Processed"}) + row("10:00:02", {"Success"}) +
        row("10:00:02",
            {"File<BR>moved to", "C:\\Hot\\In\\M&#252;ller.pdf<BR>C:\\Hot\\Processed\\M&#252;ller.pdf"}) +
        row("10:00:03", {"File<BR>copied to Folder", "C:\\Hot\\In\\Locked.pdf<BR>Z:\\temp\\ZNT1.TMP"}) +
        row("10:00:03", {"The document is encrypted"}) + row("10:00:04", {"Moved to:", "C:\\Hot\\Error"}) +
        row("10:00:04", {"Error", "(error 16)", "password needed"}) +
        row("10:00:05", {"Job: ", "Demo", "C:\\Hot\\In"}) + row("10:00:05", {"File/Folder:", "Last.pdf"});
    // A row cut in two between reads is read once it is whole.
    const size_t cut = rows.find("Locked.pdf") + 3;
    append(log, rows.substr(0, cut));
    f.poll();
    ASSERT_EQ(
        lines,
        (std::vector<std::string>{
            "hoststand: taken C:\\Hot\\In\\M\xc3\xbcller & S\xc3\xb6hne.pdf",
            "hoststand: M\xc3\xbcller & S\xc3\xb6hne.pdf (job Demo): done, moved to C:\\Hot\\Processed"}));
    append(log, rows.substr(cut));
    f.poll();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "hoststand: taken C:\\Hot\\In\\Locked.pdf");
    EXPECT_EQ(lines[3], "hoststand: Locked.pdf: failed, moved to C:\\Hot\\Error: The document is encrypted; "
                        "(error 16) password needed");
    EXPECT_EQ(lines[4], "hoststand: taken C:\\Hot\\In\\Last.pdf");
    EXPECT_EQ(f.summary(), "3 files taken: 1 done, 1 failed, 1 unfinished");

    // The next day's log is followed from its start.
    append("Ferrow Log 2026-12-28.html",
           "<HTML>" + row("00:00:01", {"Moved to:", "C:\\Hot\\Processed"}) + row("00:00:01", {"Success"}));
    f.stop();
    EXPECT_EQ(lines[5], "hoststand: Last.pdf (job Demo): done, moved to C:\\Hot\\Processed");
    EXPECT_EQ(lines.back(), "hoststand: 3 files taken: 2 done, 1 failed, 0 unfinished");
}

TEST_F(Follow, NoLogYetIsNoFaultAndALogMadeLaterIsReadFromItsStart) {
    host::JobLogFollower f(folder, [&](const std::string& l) { lines.push_back(l); });
    f.poll();
    EXPECT_TRUE(lines.empty());
    append("Ferrow Log 2026-12-27.html", row("10:00:00", {"File/Folder:", "a.pdf"}));
    f.poll();
    EXPECT_EQ(lines, std::vector<std::string>{"hoststand: taken a.pdf"});
}

TEST(LogRowCells, TagsDroppedEntitiesDecodedBlanksMadeOne) {
    EXPECT_EQ(host::logRowCells(
                  "<TR><TD>10:00</TD><TD COLSPAN=\"2\"><B>a &lt;b&gt;</B>  &#x263A; &#9731;&nbsp;x</TD>"),
              (std::vector<std::string>{"10:00", "a <b> \xe2\x98\xba \xe2\x98\x83 x"}));
    // An unknown or unfinished entity stays as it is.
    EXPECT_EQ(host::logRowCells("<td>&bogus; &#12 &#xZZ;</td>"),
              (std::vector<std::string>{"&bogus; &#12 &#xZZ;"}));
}

} // namespace
