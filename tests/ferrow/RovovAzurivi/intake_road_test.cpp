// The road of files that need the intake's care, through the state machine
// with Quillon.api in an embedded host with the PDF services: a good PDF, a
// damaged one, one that needs a password and a JPEG, dropped together into
// one hot folder whose job optimizes with Quillon's preset "Fast Web View".
#include "engine_road.h"

#include "BPWatchFolder.h"
#include "pdf_factory.h"
#include "ui_records.h"

#include <winsi/standin.h>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

namespace {

using namespace BatchProtocol;
using namespace ferrowtest;


std::string at(const std::string& folder, const std::string& name) { return folder + "\\" + name; }
bool linearized(const std::string& windowsPath) {
    QPDF q;
    q.processFile(linuxPath(windowsPath).c_str());
    return q.isLinearized();
}

class IntakeRoad : public RoadTest {
protected:
    void SetUp() override {
        host::Settings s;
        s.dlclose = true;
        if (!openSizeLimit.empty()) {
            ASSERT_TRUE(s.set("host.open-size-limit", openSizeLimit));
        }
        ASSERT_NO_FATAL_FAILURE(startHostAndRouter(s));
        h->loadPlugin(QUILLON_MODULE); // registers with the router at its import phase
        ASSERT_NO_FATAL_FAILURE(startEngine());
        map = std::make_unique<CBPPluginMap>();
        ASSERT_FALSE(map->GetCommands("Quillon").empty());

        BPJob& job = jobs["Images and PDF"];
        CBPWatchFolder& w = job.mWatchFolder;
        useFolders(w, "C:\\Hot");
        w.mFlags |= ZNTWatchFolder::NonPDFFiles;
        w.mFileTypes = CBPWatchFolder::GetKnownFileTypes();
        BPCommand optimize;
        optimize.mSlaveHFTName = "VELT_Quillon";
        optimize.mSlaveName = "Quillon";
        optimize.mCommandName = kQuillonCommand;
        optimize.mParameter = "Fast Web View";
        job.mCommands = {optimize};
    }
    // Runs the engine until the in folder is empty and it waits for files;
    // the names seen in the working folder meanwhile.
    std::set<std::string> runUntilAllTaken() {
        namespace fs = std::filesystem;
        machine = std::make_unique<CBPStateMachine>(jobs, *map);
        machine->SetEndedHandler([&](CBPStateMachine*) { machine.reset(); });
        std::set<std::string> copied;
        for (int t = 0; t < 60000 && machine && !(entries(kIn).empty() && BPGetEngineValues().engineState == 2);
             t += 30) {
            run(30);
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(linuxPath("C:\\Plugins\\WatchFolder temp"), ec);
                 it != fs::recursive_directory_iterator(); it.increment(ec))
                copied.insert(it->path().filename().string());
        }
        return copied;
    }
    std::string openSizeLimit; // the host's setting, when not its default
};

TEST_F(IntakeRoad, GoodDamagedProtectedAndConvertedFilesEachEndWhereTheyBelong) {
    pdftest::writePdf(linuxPath(at(kIn, "good.pdf")), pdftest::pages(3));
    pdftest::writeRepairablePdf(linuxPath(at(kIn, "damaged.pdf")));
    pdftest::PdfSpec locked;
    locked.userPassword = "secret";
    pdftest::writePdf(linuxPath(at(kIn, "locked.pdf")), locked);
    pdftest::writeJpeg(linuxPath(at(kIn, "photo.jpg")), 80, 60, 3);
    const std::string good = readFile(at(kIn, "good.pdf"));

    machine = std::make_unique<CBPStateMachine>(jobs, *map);
    machine->SetEndedHandler([&](CBPStateMachine*) { machine.reset(); });
    for (int t = 0; t < 30000 && machine && !(entries(kIn).empty() && BPGetEngineValues().engineState == 2); t += 30)
        run(30);
    ASSERT_NE(machine, nullptr) << "the engine kept running";
    ASSERT_TRUE(entries(kIn).empty()) << ::testing::PrintToString(entries(kIn));

    EXPECT_EQ(entries(kError), (std::vector<std::string>{"damaged.err.html", "damaged.pdf", "locked.err.html",
                                                          "locked.pdf"}));
    const std::string damaged = readFile(at(kError, "damaged.err.html"));
    EXPECT_NE(damaged.find("PDF file is damaged, moving file to ERROR folder"), std::string::npos) << damaged;
    EXPECT_NE(damaged.find("</HTML>"), std::string::npos);
    const std::string protectedReport = readFile(at(kError, "locked.err.html"));
    EXPECT_NE(protectedReport.find("(error 16)"), std::string::npos) << protectedReport;
    EXPECT_NE(protectedReport.find("The file is protected by a password and cannot be opened"), std::string::npos);

    // The good PDF and the converted JPEG went through Quillon: the JPEG's
    // job named its saved document, so Quillon's check of the active
    // document let it run.
    const std::vector<std::string> results = entries(kResult);
    ASSERT_TRUE(std::find(results.begin(), results.end(), "good.pdf") != results.end())
        << ::testing::PrintToString(results);
    EXPECT_TRUE(linearized(at(kResult, "good.pdf")));
    ASSERT_TRUE(std::find(results.begin(), results.end(), "photo.jpg.pdf") != results.end())
        << ::testing::PrintToString(results);
    EXPECT_TRUE(linearized(at(kResult, "photo.jpg.pdf")));
    const std::vector<std::string> processed = entries(kProcessed);
    EXPECT_EQ(processed, (std::vector<std::string>{"good.pdf", "photo.jpg", "photo.jpg.pdf"}));
    EXPECT_EQ(readFile(at(kProcessed, "good.pdf")), good);
    EXPECT_TRUE(hostpdf::avAppDocs().empty()) << "every document was closed";

    const std::string log = flushedDayLog();
    for (const char* row : {"Ferrow started", "Job: ", "File/Folder:", "Action: ", "Success", "Moved to:"})
        EXPECT_NE(log.find(row), std::string::npos) << row;
}

// A destination folder cannot take what the finish puts there: on a share
// that went away or below a parent that went (nothing may be made in its
// place), or on a full disk. The engine stops as after every OS error of a
// finish, what the folder refused stays where it was (the source in In, a
// result waiting in the in folder's data folder), what other folders take is
// delivered, and the job log and the alert name the folder (for a full disk
// with the text that says so) instead of "Success".
class DestinationFolderRoad : public IntakeRoad {
protected:
    // `folder` is the job's processed folder, or with `isResult` its result
    // folder; `in` and `results` are what In and the result folder hold after.
    void run(const char* folder, bool isResult, const std::function<void()>& meanwhile, const char* text,
             const std::vector<std::string>& in, const std::vector<std::string>& results) {
        CBPWatchFolder& w = jobs.begin()->second.mWatchFolder;
        (isResult ? w.mResultFolder : w.mProcessedFolder) = ZNTFileSpec(folder);
        makeFolder(folder);
        pdftest::writePdf(linuxPath(at(kIn, "good.pdf")), pdftest::pages(1));
        machine = std::make_unique<CBPStateMachine>(jobs, *map);
        machine->SetEndedHandler([&](CBPStateMachine*) { machine.reset(); });
        winsi::ui::expectMessageBox(IDOK);
        bool taken = false;
        for (int t = 0; t < 30000 && machine; t += 30) {
            if (!taken && machine->FileInProgress()) {
                taken = true;
                meanwhile();
            }
            RoadTest::run(30);
        }
        EXPECT_TRUE(taken);
        EXPECT_EQ(machine, nullptr) << "the engine stopped";
        const auto boxes = testsupport::records("messagebox");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes.back().text.find(folder), std::string::npos) << boxes.back().text;
        EXPECT_NE(boxes.back().text.find(text), std::string::npos) << boxes.back().text;
        EXPECT_EQ(entries(kIn), in);
        const std::string resultFolder = isResult ? folder : kResult;
        EXPECT_EQ(exists(resultFolder) ? entries(resultFolder) : std::vector<std::string>(), results);
        const std::string log = flushedDayLog();
        const size_t file = log.rfind(">File/Folder:</TD>");
        ASSERT_NE(file, std::string::npos) << log;
        const std::string rows = log.substr(file);
        EXPECT_EQ(rows.find("Success"), std::string::npos) << rows;
        EXPECT_NE(rows.find(text), std::string::npos) << rows;
        // Named in the failure's own row, and for the source in "Moved to:".
        EXPECT_NE(rows.find("The folder \"" + std::string(folder) + "\""), std::string::npos) << rows;
        if (!isResult) {
            EXPECT_NE(rows.find(std::string(folder) + "</TD>"), std::string::npos) << rows;
        }
    }
};

TEST_F(DestinationFolderRoad, AProcessedFolderOnAShareThatWentAwayIsNotMadeInItsPlace) {
    makeFolder("C:\\Share\\Processed");
    winsi::configure(winsi::Config().set("unc.srv.share", linuxPath("C:\\Share")));
    run("\\\\srv\\share\\Processed", false, [] { std::filesystem::remove_all(linuxPath("C:\\Share")); },
        "The system cannot find the path specified.", {"good.pdf"}, {"good.pdf"});
    EXPECT_FALSE(exists("C:\\Share")) << "no local folder in place of the share";
}

TEST_F(DestinationFolderRoad, OnAFullDiskTheTextOfAFullProcessedDiskIsShown) {
    run("C:\\Hot\\Processed", false,
        [] {
            winsi::failNext("MoveFileEx", "C:\\Hot\\Processed\\*", ERROR_DISK_FULL, 100);
            winsi::failNext("CopyFile", "C:\\Hot\\Processed\\*", ERROR_DISK_FULL, 100);
        },
        "The disk of the processed folder is full.", {"good.pdf"}, {"good.pdf"});
}

// The result folder's parent went while the file was worked on: neither is
// made again; the source went to Processed and the result waits.
TEST_F(DestinationFolderRoad, AResultFolderWhoseParentWentIsNotMadeWithItsParent) {
    run("C:\\Hot\\Out\\Result", true, [] { std::filesystem::remove_all(linuxPath("C:\\Hot\\Out")); },
        "The system cannot find the path specified.", {}, {});
    EXPECT_FALSE(exists("C:\\Hot\\Out")) << "made again with its parent";
    EXPECT_EQ(entries(kProcessed), std::vector<std::string>{"good.pdf"});
}

// Files that fail before any command, as real hot folders get them: each
// failure is told under the job's and the file's names with the cause, in
// the job log and in the report beside the file in Error; "(error 0)" never
// stands beside a failure. A file larger than the host can open fails where
// it lies: it is never copied into the working folder first.
TEST_F(IntakeRoad, FilesThatFailAtTheOpenNameTheFileTheJobAndTheCause) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const std::string& linuxPath)> make;
        const char* cause; // a text of the failure's cause
    } cases[] = {
        {"noheader.pdf", [](const std::string& p) { pdftest::writeFile(p, std::string(400, 'x')); },
         "The file has no PDF header."},
        {"truncated.pdf",
         [](const std::string& p) {
             pdftest::writePdf(p, pdftest::pages(2));
             fs::resize_file(p, fs::file_size(p) / 3);
         },
         "."},
        {"damaged.pdf", pdftest::writeRepairablePdf, "it opened only after a repair"},
        {"locked.pdf",
         [](const std::string& p) {
             pdftest::PdfSpec locked;
             locked.userPassword = "secret";
             pdftest::writePdf(p, locked);
         },
         "The file is protected by a password and cannot be opened"},
        {"huge.pdf",
         [](const std::string& p) {
             pdftest::writePdf(p, pdftest::pages(1));
             fs::resize_file(p, uintmax_t(10) << 30); // sparse: no disk is filled
         },
         "the host opens files of at most 4294967295 bytes"},
    };
    for (const Case& c : cases)
        c.make(linuxPath(at(kIn, c.name)));
    const std::string jobName = jobs.begin()->first;

    const bool copiedHuge = runUntilAllTaken().count("huge.pdf") != 0;
    ASSERT_NE(machine, nullptr) << "the engine kept running";
    EXPECT_TRUE(entries(kIn).empty()) << ::testing::PrintToString(entries(kIn));
    EXPECT_FALSE(copiedHuge) << "the file too large was copied into the working folder";

    const std::string log = flushedDayLog();
    EXPECT_EQ(log.find("(error 0)"), std::string::npos) << log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string report = c.name;
        report.replace(report.size() - 4, 4, ".err.html");
        EXPECT_TRUE(exists(at(kError, c.name)));
        ASSERT_TRUE(exists(at(kError, report))) << ::testing::PrintToString(entries(kError));
        const std::string html = readFile(at(kError, report));
        EXPECT_NE(html.find(">" + jobName + "</TD>"), std::string::npos) << "the job's row\n" << html;
        EXPECT_NE(html.find(">" + std::string(c.name) + "</TD>"), std::string::npos) << "the file's row\n" << html;
        EXPECT_NE(html.find(c.cause), std::string::npos) << html;
        // The error row itself names the file and the job beside its cause.
        const size_t error = html.find(">Error</TD>");
        ASSERT_NE(error, std::string::npos) << html;
        const std::string row = html.substr(error, html.find("</TR>", error) - error);
        EXPECT_NE(row.find(std::string(c.name) + " (Job: " + jobName + ")"), std::string::npos) << row;
        EXPECT_EQ(row.find("(error 0)"), std::string::npos) << row;
    }
    const size_t damaged = log.find("PDF file is damaged, moving file to ERROR folder");
    ASSERT_NE(damaged, std::string::npos);
    const std::string damagedRow = log.substr(damaged, log.find("</TR>", damaged) - damaged);
    EXPECT_NE(damagedRow.find("damaged.pdf (Job: " + jobName + ")"), std::string::npos) << damagedRow;
    EXPECT_NE(damagedRow.find("repair"), std::string::npos) << damagedRow;
}

// Files larger than the host opens (its open size limit, set small through
// the host's setting) and within the engine's own bound of 32-bit file
// positions: each fails into Error, and its report and the job log name the
// file, the job and the host's cause with the limit, never "Out of memory".
// Once the host refused a file, one as large or larger is never copied into
// the working folder to be refused again. The files are sparse.
class OverLargeRoad : public IntakeRoad {
protected:
    OverLargeRoad() { openSizeLimit = "100000"; }
};

TEST_F(OverLargeRoad, AFileLargerThanTheHostOpensFailsWithTheHostsLimitAndIsNotCopiedAgain) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        uintmax_t size;
        bool neverCopied; // into the working folder: the first is, to be refused
    } cases[] = {{"a-large.pdf", 300000, false}, {"b-larger.pdf", 400000, true}, {"c-as-large.pdf", 300000, true}};
    for (const auto& c : cases) {
        pdftest::writePdf(linuxPath(at(kIn, c.name)), pdftest::pages(1));
        fs::resize_file(linuxPath(at(kIn, c.name)), c.size);
    }
    pdftest::writePdf(linuxPath(at(kIn, "d-small.pdf")), pdftest::pages(1));
    const std::string jobName = jobs.begin()->first;

    const std::set<std::string> copied = runUntilAllTaken();
    ASSERT_NE(machine, nullptr) << "the engine kept running";
    EXPECT_TRUE(entries(kIn).empty()) << ::testing::PrintToString(entries(kIn));
    EXPECT_TRUE(exists(at(kResult, "d-small.pdf"))) << "a file the host opens is processed";

    const std::string log = flushedDayLog();
    EXPECT_EQ(log.find("Out of memory"), std::string::npos) << log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.neverCopied) {
            EXPECT_EQ(copied.count(c.name), 0u) << "copied to be refused again";
        }
        std::string report = c.name;
        report.replace(report.size() - 4, 4, ".err.html");
        EXPECT_TRUE(exists(at(kError, c.name)));
        ASSERT_TRUE(exists(at(kError, report))) << ::testing::PrintToString(entries(kError));
        const std::string html = readFile(at(kError, report));
        const size_t error = html.find(">Error</TD>");
        ASSERT_NE(error, std::string::npos) << html;
        const std::string row = html.substr(error, html.find("</TR>", error) - error);
        EXPECT_NE(row.find(std::string(c.name) + " (Job: " + jobName + ")"), std::string::npos) << row;
        EXPECT_NE(row.find("open size limit (host.open-size-limit) is 100000 bytes"), std::string::npos) << row;
        EXPECT_NE(row.find("The file is " + std::to_string(c.size) + " bytes long"), std::string::npos) << row;
        EXPECT_EQ(row.find("Out of memory"), std::string::npos) << row;
    }
}

} // namespace
