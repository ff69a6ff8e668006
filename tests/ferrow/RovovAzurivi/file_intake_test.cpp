// The engine's file intake in an embedded host with the PDF services and
// Quillon.api: files taken from a hot folder, opened, converted, failed and
// finished into Result, Processed or Error beside their reports, without the
// state machine (the test plays its states).
#include "engine_fixture.h"

#include "BPFileIntake.h"
#include "BPJobLog.h"
#include "BPRouter.h"
#include "BPWatchFolder.h"

#include "ZNTErrors.h"
#include "ZNTString.h"
#include "documents.h"
#include "paths.h"
#include "pdf_factory.h"

#include <winsi/standin.h>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace BatchProtocol;
using namespace ferrowtest;

constexpr const char* kLogs = "C:\\Ferrow\\Logfiles";
constexpr const char* kPlugins = "C:\\Plugins";
constexpr const char* kWorking = "C:\\Plugins\\WatchFolder temp";
constexpr const char* kPasswordText = "The file is protected by a password and cannot be opened";

std::string in(const std::string& name) { return std::string(kIn) + "\\" + name; }
// Every entry below a folder, relative and sorted.
std::vector<std::string> tree(const std::string& windowsFolder) {
    std::vector<std::string> out;
    const fs::path root = linuxPath(windowsFolder);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
        out.push_back(fs::relative(it->path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}
bool linearized(const std::string& windowsPath) {
    QPDF q;
    q.processFile(linuxPath(windowsPath).c_str());
    return q.isLinearized();
}
std::string pdfTitle(const std::string& windowsPath) {
    QPDF q;
    q.processFile(linuxPath(windowsPath).c_str());
    QPDFObjectHandle t = q.getRoot().getKey("/Title");
    return t.isString() ? t.getStringValue() : std::string();
}

class FileIntake : public EngineTest {
protected:
    void start(int major = 9) {
        makeFolder(kLogs);
        ASSERT_NO_FATAL_FAILURE(useEnglishLibrary(std::string(kPlugins) + "\\Ferrow.api"));
        host::Settings s;
        s.versionMajor = ASInt16(major);
        s.dlclose = true;
        ASSERT_NO_FATAL_FAILURE(startHost(s, kImportsEngine));
        ASSERT_NO_FATAL_FAILURE(startRouter());
        if (major >= 8)
            h->loadPlugin(QUILLON_MODULE); // connects at its import phase
        h->runPhases();

        BPLogFolder = ZNTFileSpec(kLogs);
        BPJobLog();
        intake = std::make_unique<CBPFileIntake>();
        CBPWatchFolder& w = job.mWatchFolder;
        useFolders(w, "C:\\Hot");
        w.mFileTypes = ZNTFileTypeList(ZNTFileTypePDF);
        gCurrentWatchFolder = &w;
        BPAttachLogCB(&w);
        saved = ASCallbackCreateProto(&CBPFileIntake::DocumentSavedProc);
        AVAppRegisterNotification(AVDocDidSaveNSEL, ext, saved, intake.get());
    }
    void TearDown() override {
        if (h) {
            AVAppUnregisterNotification(AVDocDidSaveNSEL, ext, saved, intake.get());
            intake.reset();
        }
        BPDetachLogCB(&job.mWatchFolder);
        EngineTest::TearDown();
    }
    void beforeHostEnds() override { hostpdf::closeAllDocuments(); }

    // The hot folder's turns until a file is taken: what PickNextFile answered.
    bool pick() {
        for (int i = 0; i < 30; ++i) {
            winsi::advance(2000);
            BPGetEngineValues().engineState = 3;
            const bool opened = intake->PickNextFile(job);
            if (opened || intake->FileInProgress())
                return opened;
        }
        ADD_FAILURE() << "no file was taken";
        return false;
    }
    // What the state machine does with a file after its commands.
    bool finish() {
        BPEngineValues& v = BPGetEngineValues();
        if (v.engineState == kEngineCommandFailed) {
            job.mWatchFolder.mFailed = true;
            BPLogRowAndError("Error", "(error " + std::to_string(v.lastResult.status) + ")", v.lastResult.message, "",
                             kRowRed);
            intake->WriteFileErrorReport();
        } else {
            BPLogLine("Success", kRowGreen);
        }
        return intake->FinishFile();
    }
    // Quillon's optimizer with the preset on the file the job names; its status.
    int32_t runQuillon(const std::string& file) {
        SlaveJob j{};
        copyToSlot(j.command, kTextSlot, kQuillonCommand);
        copyToSlot(j.parameter, kTextSlot, "Fast Web View");
        copyToSlot(j.filePath, kTextSlot, file.c_str());
        const SlaveIdentity quillon = makeIdentity(BPKindSlave, "VELT_Quillon", "Quillon");
        BPEngineValues& v = BPGetEngineValues();
        v.engineState = kEngineWaitingForSlave;
        if (BPExecuteJob(&quillon, j) != BPnoErr)
            return -1;
        for (int i = 0; i < 20 && v.engineState == kEngineWaitingForSlave; ++i)
            h->advanceTicks(31);
        return v.lastResult.status;
    }
    static std::string activePath() { return BPDocumentPathText(AVDocGetPDDoc(AVAppGetActiveDoc())); }

    ASCallback saved = 0;
    BPJob job;
    std::unique_ptr<CBPFileIntake> intake;
};

TEST_F(FileIntake, APdfIsTakenOpenedOptimizedAndFinishedIntoResultAndProcessed) {
    start();
    pdftest::writePdf(linuxPath(in("a.pdf")), pdftest::pages(3));
    const std::string original = readFile(in("a.pdf"));
    ASSERT_TRUE(pick());
    const std::string working = intake->FileInProgress()->GetPath();
    EXPECT_EQ(working.rfind(std::string(kWorking) + "\\", 0), 0u) << working;
    EXPECT_EQ(intake->JobFilePath(), working);
    EXPECT_TRUE(ZNTString::IsEqualNoCase(activePath(), working)) << activePath();
    EXPECT_FALSE(intake->PrivateCopy().IsValid());
    EXPECT_FALSE(intake->DocumentNotified());

    EXPECT_EQ(runQuillon(intake->JobFilePath()), BPnoErr) << BPGetEngineValues().lastResult.message;
    ASSERT_FALSE(job.mWatchFolder.mResultFiles.empty());
    EXPECT_TRUE(finish());
    EXPECT_EQ(tree(kResult), std::vector<std::string>{"a.pdf"});
    EXPECT_TRUE(linearized(std::string(kResult) + "\\a.pdf"));
    EXPECT_EQ(tree(kProcessed), std::vector<std::string>{"a.pdf"});
    EXPECT_EQ(readFile(std::string(kProcessed) + "\\a.pdf"), original);
    for (const std::string& entry : tree(kIn))
        EXPECT_EQ(entry.rfind("$WatchFolderData$", 0), 0u) << entry;
    EXPECT_TRUE(tree(kWorking).empty());
    EXPECT_TRUE(hostpdf::avAppDocs().empty()) << "the view is closed";
    EXPECT_EQ(intake->FileInProgress(), nullptr);

    const std::string log = flushedDayLog();
    EXPECT_NE(log.find("BGCOLOR=\"#A0FFA0\">File<BR>moved to</TD>"), std::string::npos) << log;
    EXPECT_NE(log.find("Success"), std::string::npos);
}

// The result folder refuses the result (disk full): the finish fails and
// the engine's alert and log name the folder and where the result waits; it
// is not deleted, and a later scan delivers it once the folder takes files.
TEST_F(FileIntake, AResultItsFolderRefusesWaitsForItAndTheAlertNamesTheFolder) {
    start();
    pdftest::writePdf(linuxPath(in("a.pdf")), pdftest::pages(2));
    ASSERT_TRUE(pick());
    EXPECT_EQ(runQuillon(intake->JobFilePath()), BPnoErr) << BPGetEngineValues().lastResult.message;
    winsi::failNext("CopyFile", std::string(kResult) + "\\*", ERROR_DISK_FULL, 1000);
    winsi::failNext("MoveFileEx", std::string(kResult) + "\\*", ERROR_DISK_FULL, 1000);
    winsi::ui::expectMessageBox(IDOK);
    EXPECT_FALSE(intake->FinishFile());
    std::string alert;
    for (const auto& r : winsi::ui::records())
        alert += r.text;
    EXPECT_NE(alert.find("OS error : "), std::string::npos) << alert;
    EXPECT_NE(alert.find(std::string("\"") + kResult + "\""), std::string::npos) << alert;
    EXPECT_NE(alert.find("$WatchFolderData$\\Finishing "), std::string::npos) << alert;
    EXPECT_NE(flushedDayLog().find(kResult), std::string::npos);
    EXPECT_TRUE(tree(kResult).empty());
    EXPECT_EQ(tree(kProcessed), std::vector<std::string>{"a.pdf"});

    winsi::clearFaults();
    winsi::advance(2000);
    BPGetEngineValues().engineState = 3;
    EXPECT_FALSE(intake->PickNextFile(job)) << "nothing left to take";
    EXPECT_EQ(tree(kResult), std::vector<std::string>{"a.pdf"});
    EXPECT_TRUE(linearized(std::string(kResult) + "\\a.pdf"));
    for (const std::string& entry : tree(kIn))
        EXPECT_EQ(entry.find("Finishing "), std::string::npos) << entry;
}

// A command changed the document: the close saves it and it is the result.
TEST_F(FileIntake, ADocumentChangedByACommandIsSavedAtTheCloseAndBecomesTheResult) {
    start();
    pdftest::writePdf(linuxPath(in("b.pdf")), pdftest::pages(1));
    ASSERT_TRUE(pick());
    CosDoc cd = PDDocGetCosDoc(AVDocGetPDDoc(intake->HostDocument()));
    CosDictPut(CosDocGetRoot(cd), ASAtomFromString("Title"), CosNewString(cd, false, "changed", 7));
    EXPECT_TRUE(finish());
    EXPECT_EQ(tree(kResult), std::vector<std::string>{"b.pdf"});
    EXPECT_EQ(pdfTitle(std::string(kResult) + "\\b.pdf"), "changed");
    EXPECT_EQ(pdfTitle(std::string(kProcessed) + "\\b.pdf"), "");
}

// Processed in place (no working copy), the document's own save at the close
// is the run's change, not a new version; a file dropped under its name
// meanwhile is one: the close does not save over it, the file fails for the
// version taken, and the new one stays in In, as the job log says.
TEST_F(FileIntake, ADocumentProcessedInPlaceIsNeverSavedOverANewVersionOfItsFile) {
    start();
    CBPWatchFolder& w = job.mWatchFolder;
    w.mFlags &= ~uint32_t(ZNTWatchFolder::CTr | ZNTWatchFolder::DocChange);
    auto change = [&] {
        CosDoc cd = PDDocGetCosDoc(AVDocGetPDDoc(intake->HostDocument()));
        CosDictPut(CosDocGetRoot(cd), ASAtomFromString("Title"), CosNewString(cd, false, "changed", 7));
    };

    pdftest::writePdf(linuxPath(in("own.pdf")), pdftest::pages(1));
    ASSERT_TRUE(pick());
    ASSERT_EQ(intake->FileInProgress()->GetPath(), in("own.pdf"));
    change();
    EXPECT_TRUE(intake->CloseDocument());
    EXPECT_TRUE(intake->FinishFile());
    EXPECT_FALSE(w.mNewVersionKept);
    EXPECT_EQ(pdfTitle(std::string(kProcessed) + "\\own.pdf"), "changed") << "saved in place, then moved";
    EXPECT_FALSE(exists(in("own.pdf")));

    pdftest::writePdf(linuxPath(in("b.pdf")), pdftest::pages(1));
    ASSERT_TRUE(pick());
    change();
    pdftest::writePdf(linuxPath("C:\\Hot\\new.pdf"), pdftest::pages(2));
    fs::rename(linuxPath("C:\\Hot\\new.pdf"), linuxPath(in("b.pdf")));
    const std::string fresh = readFile(in("b.pdf"));
    EXPECT_FALSE(intake->CloseDocument());
    EXPECT_NE(std::string(BPGetEngineValues().lastResult.message).find("replaced"), std::string::npos);
    w.mFailed = true;
    EXPECT_TRUE(intake->FinishFile());
    EXPECT_TRUE(w.mNewVersionKept);
    EXPECT_EQ(readFile(in("b.pdf")), fresh) << "the new version is left as it came";
    EXPECT_FALSE(exists(std::string(kError) + "\\b.pdf"));
    EXPECT_FALSE(exists(std::string(kProcessed) + "\\b.pdf"));
    const std::string log = flushedDayLog();
    EXPECT_NE(log.find("New version kept in IN folder:"), std::string::npos) << log;
    w.mFailed = false;
}

// A document no command left modified is a result only with DocChange, and
// only when it was saved meanwhile (notification 8) or now has another file.
TEST_F(FileIntake, AnUnmodifiedDocumentIsAResultOnlyWhenSavedOrRenamedWithDocChange) {
    start();
    makeFolder("C:\\Out");
    struct Case {
        const char* what;
        bool docChange;
        const char* saveTo; // null: nothing saved; "": in place
        const char* result; // the file in Result
        const char* title;  // its title
    } cases[] = {
        {"nothing saved", true, nullptr, "a.pdf", ""},             // the original's copy
        {"saved in place", true, "", "a.pdf", "saved in place"},   // the document itself
        {"saved in place, no DocChange", false, "", "a.pdf", ""},
        {"saved elsewhere", true, "C:\\Out\\other.pdf", "other.pdf", "saved elsewhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBPWatchFolder& w = job.mWatchFolder;
        if (c.docChange)
            w.mFlags |= ZNTWatchFolder::DocChange;
        else
            w.mFlags &= ~uint32_t(ZNTWatchFolder::DocChange);
        pdftest::writePdf(linuxPath(in("a.pdf")), pdftest::pages(1));
        ASSERT_TRUE(pick());
        if (c.saveTo) {
            // What a command does: it changes the document and saves it.
            PDDoc pd = AVDocGetPDDoc(intake->HostDocument());
            CosDoc cd = PDDocGetCosDoc(pd);
            CosDictPut(CosDocGetRoot(cd), ASAtomFromString("Title"),
                       CosNewString(cd, false, c.what, ASUns32(std::strlen(c.what))));
            ASPathName to = 0;
            ASFileSys fs = ASGetDefaultFileSys();
            if (*c.saveTo)
                to = ASFileSysCreatePathName(fs, ASAtomFromString("Cstring"), c.saveTo, nullptr);
            PDDocSave(pd, kSaveFull, to, fs, nullptr, nullptr);
            if (to)
                ASFileSysReleasePath(fs, to);
            EXPECT_TRUE(intake->DocumentNotified());
        }
        EXPECT_TRUE(finish());
        EXPECT_EQ(tree(kResult), std::vector<std::string>{c.result});
        EXPECT_EQ(pdfTitle(std::string(kResult) + "\\" + c.result), c.title);
        fs::remove_all(linuxPath(kResult));
        fs::remove_all(linuxPath(kProcessed));
        makeFolder(kResult);
        makeFolder(kProcessed);
    }
}

// Every file that cannot be processed fails (state 7) and ends in Error
// beside its complete report; none stays locked in the working folder, and a
// document the user has open meanwhile is left alone.
TEST_F(FileIntake, FilesThatCannotBeProcessedFailIntoErrorBesideACompleteReport) {
    start();
    pdftest::writePdf(linuxPath(std::string(kPlugins) + "\\mine.pdf"), pdftest::pages(1));
    const AVDoc mine = hostpdf::avDocOpenFromFile(std::string(kPlugins) + "\\mine.pdf");
    struct Case {
        const char* name;
        std::function<void(const std::string& linuxPath)> make;
        const char* row;       // a row the report holds; null: the result's message
        int32_t status;
        const char* message;   // the result's message; null: any but empty
    } cases[] = {
        {"damaged.pdf", pdftest::writeRepairablePdf, "PDF file is damaged, moving file to ERROR folder", 0,
         "The host found the file damaged: it opened only after a repair."},
        {"hopeless.pdf", pdftest::writeHopelessPdf, nullptr, 0, nullptr}, // shorter than 255 bytes
        {"locked.pdf",
         [](const std::string& p) {
             pdftest::PdfSpec spec;
             spec.userPassword = "secret";
             pdftest::writePdf(p, spec);
         },
         kPasswordText, kStatusPasswordNeeded, kPasswordText},
        {"unreadable.pdf",
         [](const std::string& p) {
             pdftest::writePdf(p, pdftest::pages(1));
             winsi::failNext("CreateFileA", "*\\WatchFolder temp\\*\\unreadable.pdf", ERROR_ACCESS_DENIED);
         },
         "Cannot read PDF file:", 0, nullptr}, // the system's text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(linuxPath(in(c.name)));
        EXPECT_FALSE(pick());
        ASSERT_NE(intake->FileInProgress(), nullptr);
        EXPECT_EQ(BPGetEngineValues().engineState, kEngineCommandFailed);
        EXPECT_EQ(BPGetEngineValues().lastResult.status, c.status);
        const std::string message = BPGetEngineValues().lastResult.message;
        if (c.message)
            EXPECT_EQ(message, c.message);
        else
            EXPECT_FALSE(message.empty()) << "the host's error text";
        EXPECT_EQ(intake->HostDocument(), 0u);
        EXPECT_TRUE(finish());
        std::string report = c.name;
        report.replace(report.size() - 4, 4, ".err.html");
        EXPECT_TRUE(exists(std::string(kError) + "\\" + c.name));
        ASSERT_TRUE(exists(std::string(kError) + "\\" + report)) << ::testing::PrintToString(tree(kError));
        const std::string html = readFile(std::string(kError) + "\\" + report);
        EXPECT_NE(html.find(c.row ? c.row : message.c_str()), std::string::npos) << html;
        EXPECT_EQ(html.find("Cannot read PDF file:") != std::string::npos, std::strcmp(c.name, "unreadable.pdf") == 0);
        EXPECT_NE(html.find("Error"), std::string::npos);
        EXPECT_EQ(html.size() - html.rfind("</HTML>"), 7u) << "the report is closed with its footer";
        EXPECT_FALSE(exists(in(c.name)));
        EXPECT_TRUE(tree(kWorking).empty()) << tree(kWorking)[0];
        EXPECT_TRUE(tree(kResult).empty());
        EXPECT_TRUE(tree(kProcessed).empty());
        job.mWatchFolder.mFailed = false;
    }
    EXPECT_EQ(hostpdf::avAppDocs(), std::vector<uint32_t>{mine}) << "the user's document stays open";
}

// A host killed after it wrote a file's report, before the finish moved it,
// leaves the report beside its error log; the file is run again, and its
// new report goes to Error under the report's own name.
TEST_F(FileIntake, AReportLeftByAKilledRunGivesItsNameToTheNextOne) {
    start();
    writeFile(std::string(kLogs) + "\\damaged.err.html", "left by a killed run");
    pdftest::writeRepairablePdf(linuxPath(in("damaged.pdf")));
    EXPECT_FALSE(pick());
    EXPECT_TRUE(finish());
    EXPECT_EQ(tree(kError), (std::vector<std::string>{"damaged.err.html", "damaged.pdf"}));
    EXPECT_NE(readFile(std::string(kError) + "\\damaged.err.html").find("PDF file is damaged"), std::string::npos);
    EXPECT_FALSE(exists(std::string(kLogs) + "\\damaged.err.html"));
    job.mWatchFolder.mFailed = false;
}

// A JPEG is converted by the host, saved as "name.jpg.pdf" (which becomes the
// document's file and the path a job names) and privately copied; Quillon
// takes a job for that path and refuses one for the file as it came in.
TEST_F(FileIntake, AJpegIsConvertedAndItsJobNamesTheSavedDocument) {
    start();
    job.mWatchFolder.mFlags |= ZNTWatchFolder::NonPDFFiles;
    job.mWatchFolder.mFileTypes = CBPWatchFolder::GetKnownFileTypes();
    pdftest::writeJpeg(linuxPath(in("photo.jpg")), 60, 40, 3);
    ASSERT_TRUE(pick());
    const std::string taken = intake->FileInProgress()->GetPath();
    const std::string saved = taken + ".pdf";
    EXPECT_EQ(intake->JobFilePath(), saved);
    EXPECT_TRUE(ZNTString::IsEqualNoCase(activePath(), saved)) << activePath();
    EXPECT_TRUE(exists(saved));
    const ZNTFileSpec& copy = intake->PrivateCopy();
    EXPECT_EQ(copy.GetPath(), BPParentFolderOf(ZNTFileSpec(taken)).GetPath() + "\\$private_tmp$\\photo.jpg.pdf");
    EXPECT_TRUE(exists(copy.GetPath()));

    struct Case {
        std::string named;
        int32_t status;
    } cases[] = {{taken, BPerrCommandFailed}, {saved, BPnoErr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        EXPECT_EQ(runQuillon(c.named), c.status) << BPGetEngineValues().lastResult.message;
    }
    EXPECT_TRUE(finish());
    EXPECT_EQ(tree(kProcessed), (std::vector<std::string>{"photo.jpg", "photo.jpg.pdf"}));
    ASSERT_TRUE(exists(std::string(kResult) + "\\photo.jpg.pdf")) << ::testing::PrintToString(tree(kResult));
    EXPECT_TRUE(linearized(std::string(kResult) + "\\photo.jpg.pdf"));
    EXPECT_TRUE(tree(kWorking).empty());
}

// Processed in place (no working copy), a converted file's saved document
// and private copy lie in the in folder: finishing leaves neither there to
// be taken again as a new file.
TEST_F(FileIntake, AConversionInPlaceLeavesNothingOfItsOwnInTheInFolder) {
    start();
    job.mWatchFolder.mFlags |= ZNTWatchFolder::NonPDFFiles;
    job.mWatchFolder.mFlags &= ~uint32_t(ZNTWatchFolder::CTr);
    job.mWatchFolder.mFileTypes = CBPWatchFolder::GetKnownFileTypes();
    pdftest::writeJpeg(linuxPath(in("photo.jpg")), 60, 40, 3);
    ASSERT_TRUE(pick());
    EXPECT_EQ(intake->JobFilePath(), in("photo.jpg.pdf"));
    EXPECT_TRUE(finish());
    for (const std::string& entry : tree(kIn))
        EXPECT_EQ(entry.rfind("$WatchFolderData$", 0), 0u) << entry;
    EXPECT_EQ(tree(kProcessed), (std::vector<std::string>{"photo.jpg", "photo.jpg.pdf"}));

    for (int i = 0; i < 5; ++i) {
        winsi::advance(2000);
        BPGetEngineValues().engineState = kEngineChooseFile;
        EXPECT_FALSE(intake->PickNextFile(job));
        EXPECT_EQ(intake->FileInProgress(), nullptr) << "no file of the engine's own is taken";
    }
}

// A converted document that cannot be saved as "name.jpg.pdf" is no file of
// the engine's: its view goes, the save's error is the result's message and
// the file fails into Error.
TEST_F(FileIntake, AConversionThatCannotBeSavedFailsTheFileAndClosesItsView) {
    start();
    job.mWatchFolder.mFlags |= ZNTWatchFolder::NonPDFFiles;
    job.mWatchFolder.mFileTypes = CBPWatchFolder::GetKnownFileTypes();
    pdftest::writeJpeg(linuxPath(in("photo.jpg")), 60, 40, 3);
    hostpdf::injectFault(hostpdf::FaultOp::Save, hostErrDiskFull);
    EXPECT_FALSE(pick());
    ASSERT_NE(intake->FileInProgress(), nullptr);
    EXPECT_EQ(BPGetEngineValues().engineState, kEngineCommandFailed);
    EXPECT_STRNE(BPGetEngineValues().lastResult.message, "");
    EXPECT_EQ(intake->HostDocument(), 0u);
    EXPECT_TRUE(hostpdf::avAppDocs().empty());
    EXPECT_FALSE(intake->PrivateCopy().IsValid());
    EXPECT_TRUE(finish());
    EXPECT_EQ(tree(kError), (std::vector<std::string>{"photo.jpg", "photo.jpg.err.html"}));
    EXPECT_TRUE(tree(kWorking).empty());
}

// On a host below version 6 a "1.5" file is refused, unless the job may
// rewrite its header to "1.4"; a rewrite that fails fails the file.
TEST_F(FileIntake, AnOldHostTakesANewerFileOnlyWithItsHeaderRewritten) {
    start(5);
    struct Case {
        const char* name;
        bool convert;
        bool writeFails;
        bool opened;
        const char* row;
    } cases[] = {
        {"refused.pdf", false, false, false, "PDF version error in file:"},
        {"rewritten.pdf", true, false, true, nullptr},
        {"unwritable.pdf", true, true, false, "Cannot write to PDF file:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.convert)
            job.mWatchFolder.mFlags |= ZNTWatchFolder::Convert;
        else
            job.mWatchFolder.mFlags &= ~uint32_t(ZNTWatchFolder::Convert);
        pdftest::writePdf(linuxPath(in(c.name)), pdftest::pages(1));
        std::string bytes = readFile(in(c.name));
        bytes.replace(5, 3, "1.5");
        pdftest::writeFile(linuxPath(in(c.name)), bytes);
        if (c.writeFails)
            winsi::failNext("WriteFile", c.name, ERROR_WRITE_FAULT); // the handle knows its name only
        EXPECT_EQ(pick(), c.opened);
        ASSERT_NE(intake->FileInProgress(), nullptr);
        if (c.opened)
            EXPECT_EQ(readFile(intake->FileInProgress()->GetPath()).substr(0, 8), "%PDF-1.4");
        else
            EXPECT_EQ(BPGetEngineValues().engineState, kEngineCommandFailed);
        EXPECT_TRUE(finish());
        const std::string folder = c.opened ? kProcessed : kError;
        EXPECT_TRUE(exists(folder + "\\" + c.name));
        if (c.row) {
            std::string report = c.name;
            report.replace(report.size() - 4, 4, ".err.html");
            EXPECT_NE(readFile(folder + "\\" + report).find(c.row), std::string::npos);
        }
        job.mWatchFolder.mFailed = false;
    }
}

// Another file taken for conversion with "1.5" at the place of a PDF's
// version (here a JPEG whose first segment is 0x31 bytes long and begins
// ".5") is converted as it came, refused by no version check, and nothing
// of it is overwritten.
TEST_F(FileIntake, AnOldHostLeavesAFileThatIsNoPdfAsItIsWhateverItsFifthBytes) {
    start(5);
    job.mWatchFolder.mFlags |= ZNTWatchFolder::NonPDFFiles | ZNTWatchFolder::Convert;
    job.mWatchFolder.mFileTypes = CBPWatchFolder::GetKnownFileTypes();
    pdftest::writeJpeg(linuxPath(in("photo.jpg")), 60, 40, 3);
    const std::string plain = readFile(in("photo.jpg"));
    std::string segment = "\xFF\xE1" + std::string(1, '\0') + "1.5";
    segment.resize(2 + 0x31, 'x');
    const std::string odd = plain.substr(0, 2) + segment + plain.substr(2);
    ASSERT_EQ(odd.compare(5, 3, "1.5"), 0);
    pdftest::writeFile(linuxPath(in("photo.jpg")), odd);
    ASSERT_TRUE(pick());
    EXPECT_EQ(readFile(intake->FileInProgress()->GetPath()), odd);
    EXPECT_TRUE(finish());
    EXPECT_EQ(tree(kProcessed), (std::vector<std::string>{"photo.jpg", "photo.jpg.pdf"}));
    EXPECT_EQ(readFile(std::string(kProcessed) + "\\photo.jpg"), odd);
}

// A name the system cannot hold (here: one outside the code page) is
// reported once in a copy of the error log in the Error folder; the other
// files of the IN folder go on.
TEST_F(FileIntake, AnUnusableNameInTheInFolderIsReportedOnce) {
    start();
    pdftest::writePdf(linuxPath(kIn) + "/\xE6\x97\xA5\xE6\x9C\xAC.pdf", pdftest::pages(1));
    for (const char* name : {"first.pdf", "second.pdf"}) {
        SCOPED_TRACE(name);
        pdftest::writePdf(linuxPath(in(name)), pdftest::pages(1));
        EXPECT_TRUE(pick());
        EXPECT_TRUE(job.mInvalidNameLogged);
        EXPECT_TRUE(finish());
        EXPECT_TRUE(exists(std::string(kProcessed) + "\\" + name));
    }
    EXPECT_EQ(tree(kError), std::vector<std::string>{kFileNameErrorLogName});
    const std::string log = readFile(std::string(kError) + "\\" + kFileNameErrorLogName);
    EXPECT_NE(log.find("The IN folder contains a file with a name that is not valid on this system."), std::string::npos)
        << log;
    EXPECT_EQ(log.find("first.pdf"), std::string::npos) << "the copy holds the rows before the file";
}

// Whatever the folder does not take is named once in the job log: a name not
// valid here, shown as a person reads it (the first names in the copy of the
// error log as well), and a symbolic link, never taken.
TEST_F(FileIntake, RefusedEntriesAreNamedOnceInTheJobLog) {
    start();
    pdftest::writePdf(linuxPath(kIn) + "/\xE6\x97\xA5\xE6\x9C\xAC.pdf", pdftest::pages(1));
    pdftest::writePdf(linuxPath(kIn) + "/a:b.pdf", pdftest::pages(1));
    makeFolder("C:\\Outside");
    pdftest::writePdf(linuxPath("C:\\Outside\\o.pdf"), pdftest::pages(1));
    fs::create_symlink(linuxPath("C:\\Outside\\o.pdf"), linuxPath(in("out.pdf")));
    for (const char* name : {"first.pdf", "second.pdf"}) {
        SCOPED_TRACE(name);
        pdftest::writePdf(linuxPath(in(name)), pdftest::pages(1));
        EXPECT_TRUE(pick());
        EXPECT_TRUE(finish());
    }
    const std::string copy = readFile(std::string(kError) + "\\" + kFileNameErrorLogName);
    for (const std::string& shown : {in("\\u65E5\\u672C.pdf"), in("a:b.pdf")})
        EXPECT_NE(copy.find("<TD BGCOLOR=\"#FFA0A0\">" + shown + "</TD>"), std::string::npos) << shown << copy;
    std::string log;
    for (const std::string& f : tree(kLogs))
        if (f.rfind(kJobLogName, 0) == 0)
            log += readFile(std::string(kLogs) + "\\" + f);
    for (const std::string& shown : {in("\\u65E5\\u672C.pdf"), in("a:b.pdf"), in("out.pdf")}) {
        const std::string cell = "BGCOLOR=\"#FFA0A0\">" + shown + "</TD>";
        const size_t at = log.find(cell);
        EXPECT_NE(at, std::string::npos) << shown << log;
        EXPECT_EQ(log.find(cell, at + 1), std::string::npos) << "once";
    }
    EXPECT_NE(log.find("A symbolic link is never processed:"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(linuxPath(in("out.pdf")))) << "never taken";
    EXPECT_FALSE(exists(std::string(kResult) + "\\out.pdf"));
}

// A file whose working copy cannot be made (its name fits in the in folder,
// not in the working folder) fails into Error with the system's reason, and
// the file after it is taken.
TEST_F(FileIntake, AFileWithoutWorkingCopyFailsWithItsReasonAndTheNextGoes) {
    start();
    const std::string longName = std::string(224, 'l') + ".pdf";
    pdftest::writePdf(linuxPath(in(longName)), pdftest::pages(1));
    pdftest::writePdf(linuxPath(in("m.pdf")), pdftest::pages(1));
    EXPECT_FALSE(pick());
    ASSERT_NE(intake->FileInProgress(), nullptr);
    EXPECT_EQ(intake->FileInProgress()->GetPath(), in(longName));
    EXPECT_EQ(BPGetEngineValues().engineState, kEngineCommandFailed);
    EXPECT_TRUE(finish());
    EXPECT_TRUE(exists(std::string(kError) + "\\" + longName));
    std::string report;
    for (const std::string& f : tree(kError))
        if (f.find(".err.html") != std::string::npos)
            report = readFile(std::string(kError) + "\\" + f);
    EXPECT_NE(report.find("Cannot copy the file into the working folder:"), std::string::npos) << report;
    EXPECT_NE(report.find(ZNTOSErrorString(ERROR_FILENAME_EXCED_RANGE).substr(0, 20)), std::string::npos) << report;
    job.mWatchFolder.mFailed = false; // as the next file's first command does
    EXPECT_TRUE(pick());
    EXPECT_TRUE(finish());
    EXPECT_TRUE(exists(std::string(kProcessed) + "\\m.pdf"));
}

// A job bag that holds such a name is not processed: its log copy names the bag.
TEST_F(FileIntake, AJobBagWithAnUnusableNameIsNotTakenAndItsLogNamesTheBag) {
    start();
    job.mWatchFolder.mProcessingMode = ZNTWatchFolder::JobBag;
    makeFolder(in("Bag"));
    pdftest::writePdf(linuxPath(in("Bag\\good.pdf")), pdftest::pages(1));
    pdftest::writePdf(linuxPath(in("Bag")) + "/\xE6\x97\xA5.pdf", pdftest::pages(1));
    for (int i = 0; i < 30 && !job.mInvalidNameLogged; ++i) {
        winsi::advance(2000);
        EXPECT_FALSE(intake->PickNextFile(job));
    }
    ASSERT_TRUE(job.mInvalidNameLogged);
    EXPECT_EQ(intake->FileInProgress(), nullptr);
    for (int i = 0; i < 3; ++i) {
        winsi::advance(2000);
        EXPECT_FALSE(intake->PickNextFile(job));
    }
    EXPECT_EQ(tree(kError), std::vector<std::string>{kJobBagErrorLogName}) << "written once";
    const std::string log = readFile(std::string(kError) + "\\" + kJobBagErrorLogName);
    EXPECT_NE(log.find("JobBagName: </TD><TD BGCOLOR=\"#FFA0A0\">" + in("Bag") + "</TD>"), std::string::npos) << log;
    EXPECT_TRUE(exists(in("Bag\\good.pdf")));
}

// The host tells of the engine's own save of a converted image as of any
// save; that save is no command's, so the converted document is a result only
// when a command saved or changed it, never beside the result a command
// reported. Processed in place, the saved "name.jpg.pdf" lies in the in
// folder: unless it is a result, it goes, or it would be taken as a new file.
TEST_F(FileIntake, TheConversionSaveOfAnImageMakesNoResultOfItsOwn) {
    start();
    CBPWatchFolder& w = job.mWatchFolder;
    w.mFlags |= ZNTWatchFolder::NonPDFFiles;
    w.mFileTypes = CBPWatchFolder::GetKnownFileTypes();
    ASSERT_TRUE(w.mFlags & ZNTWatchFolder::DocChange);
    const std::string result = std::string(kResult) + "\\photo.jpg.pdf";
    using Names = std::vector<std::string>;
    const Names both = {"photo.jpg", "photo.jpg.pdf"};
    struct Case {
        const char* what;
        std::function<void()> command;
        Names results;
        Names errors;
        std::function<void()> check;
    } cases[] = {
        {"Quillon reports its optimized copy",
         [&] { EXPECT_EQ(runQuillon(intake->JobFilePath()), BPnoErr) << BPGetEngineValues().lastResult.message; },
         {"photo.jpg.pdf"},
         {},
         [&] { EXPECT_TRUE(linearized(result)); }},
        {"a command saves the document in place",
         [&] {
             PDDoc pd = AVDocGetPDDoc(intake->HostDocument());
             CosDoc cd = PDDocGetCosDoc(pd);
             CosDictPut(CosDocGetRoot(cd), ASAtomFromString("Title"), CosNewString(cd, false, "saved", 5));
             PDDocSave(pd, kSaveFull, ASPathName(0), ASGetDefaultFileSys(), nullptr, nullptr);
             EXPECT_TRUE(intake->DocumentNotified());
         },
         {"photo.jpg.pdf"},
         {},
         [&] { EXPECT_EQ(pdfTitle(result), "saved"); }},
        // No command's result: the original goes to Result with its converted copy.
        {"no command touches it", [] {}, both, {}, [&] { EXPECT_FALSE(linearized(result)); }},
        {"the command fails", [] { BPGetEngineValues().engineState = kEngineCommandFailed; }, {},
         {"photo.jpg", "photo.jpg.err.html", "photo.jpg.pdf"}, [] {}},
    };
    for (const bool inPlace : {false, true}) {
        if (inPlace)
            w.mFlags &= ~uint32_t(ZNTWatchFolder::CTr);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (inPlace ? ", in place" : ""));
            pdftest::writeJpeg(linuxPath(in("photo.jpg")), 60, 40, 3);
            ASSERT_TRUE(pick());
            EXPECT_FALSE(intake->DocumentNotified()) << "the engine's own save counts as none";
            c.command();
            EXPECT_TRUE(finish());
            EXPECT_EQ(tree(kResult), c.results);
            c.check();
            EXPECT_EQ(tree(kProcessed), c.errors.empty() ? both : Names{});
            EXPECT_EQ(tree(kError), c.errors);
            for (const std::string& entry : tree(kIn))
                EXPECT_EQ(entry.rfind("$WatchFolderData$", 0), 0u) << entry;
            EXPECT_TRUE(tree(kWorking).empty());
            for (const char* folder : {kResult, kProcessed, kError}) {
                fs::remove_all(linuxPath(folder));
                makeFolder(folder);
            }
            w.mFailed = false;
        }
    }
}

// Processed in place, the converted image's "name.jpg.pdf" may already be
// another file of the in folder: the conversion takes a free indexed name and
// leaves that file as it came, to be processed as itself.
TEST_F(FileIntake, AConversionInPlaceLeavesAFileOfItsNameAlone) {
    start();
    CBPWatchFolder& w = job.mWatchFolder;
    w.mFlags |= ZNTWatchFolder::NonPDFFiles;
    w.mFlags &= ~uint32_t(ZNTWatchFolder::CTr);
    w.mFileTypes = CBPWatchFolder::GetKnownFileTypes();
    pdftest::writeJpeg(linuxPath(in("photo.jpg")), 60, 40, 3);
    pdftest::writePdf(linuxPath(in("photo.jpg.pdf")), pdftest::pages(2));
    const std::string theirs = readFile(in("photo.jpg.pdf"));
    ASSERT_TRUE(pick());
    ASSERT_EQ(intake->FileInProgress()->GetPath(), in("photo.jpg"));
    EXPECT_EQ(intake->JobFilePath(), in("photo.jpg000.pdf"));
    EXPECT_TRUE(readFile(in("photo.jpg.pdf")) == theirs) << "the other file was overwritten";
    EXPECT_TRUE(finish());
    EXPECT_TRUE(readFile(in("photo.jpg.pdf")) == theirs) << "the other file was overwritten";
    EXPECT_FALSE(exists(in("photo.jpg000.pdf")));

    ASSERT_TRUE(pick());
    EXPECT_EQ(intake->FileInProgress()->GetPath(), in("photo.jpg.pdf"));
    EXPECT_TRUE(finish());
    EXPECT_EQ(tree(kProcessed), (std::vector<std::string>{"photo.jpg", "photo.jpg.pdf", "photo.jpg000.pdf"}));
    EXPECT_TRUE(readFile(std::string(kProcessed) + "\\photo.jpg.pdf") == theirs);
    for (const std::string& entry : tree(kIn))
        EXPECT_EQ(entry.rfind("$WatchFolderData$", 0), 0u) << entry;
}

TEST(ErrorReportName, TheExtensionRuleAndTheShorteningKeepOneCharacterAtLeast) {
    const std::string shortPath = "C:\\Hot\\In\\";
    struct Case {
        const char* name;
        size_t pathLength; // of the file's full path; 0: short
        const char* report;
    } cases[] = {
        {"report.pdf", 0, "report.err.html"},
        {"REPORT.PDF", 0, "REPORT.err.html"},
        {"scan.tif", 0, "scan.tif.err.html"},
        {"scan", 0, "scan.err.html"},
        {"abcdef.pdf", 255, "ab.err.html"}, // 5 left: 4 more characters go
        {"ab.pdf", 259, "a.err.html"},      // more to cut than the name holds
        {"x.pdf", 400, "x.err.html"},       // a path over the limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = shortPath + c.name;
        if (c.pathLength)
            path = std::string(c.pathLength - std::strlen(c.name), 'p') + c.name;
        EXPECT_EQ(BPErrorReportName(c.name, path), c.report);
    }
}

} // namespace
