// The engine's hot folder: which files it takes by their first bytes and
// extension, that jobs keep it through copies, and the job log's observer.
#include "BPJob.h"
#include "BPJobLog.h"
#include "BPWatchFolder.h"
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
using testsupport::writeFile;

constexpr const char* kIn = "C:\\Hot\\In";

ZNTFileTypeList types(std::initializer_list<ZNTFileType> list) {
    ZNTFileTypeList out;
    for (const ZNTFileType& t : list)
        out.AddUnique(t);
    return out;
}

// Each case pairs a file's content and name with the types a job accepts. Refused files matter as
// much as taken ones: "photo.jpg" holds JPEG bytes and is turned away by the PDF job, while the
// same bytes under "photo2.jpg" are taken by a job that accepts the known types.
TEST(BatchWatchFolder, FilesAreTakenByTheirFirstBytesBeforeTheirExtension) {
    makeFolder(kIn);
    // The PostScript header starts at offset 44, behind 40 NULs. The "nul.dat" case shows that the
    // signature search stops at the first NUL, so "art.bin" can be recognised only by its four
    // leading bytes.
    const std::string dosEps = std::string("\xC5\xD0\xD3\xC6", 4) + std::string(40, '\0') + "%!PS-Adobe-3.0 EPSF-3.0";
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(20, '\0') + "JFIF";
    // Exactly kSignatureBytes blanks push the header just past what is read. There is no NUL here,
    // so the read limit alone has to cause the refusal.
    const std::string lateSignature = std::string(CBPWatchFolder::kSignatureBytes, ' ') + "%!PS-Adobe-3.0";
    const ZNTFileTypeList pdf = types({ZNTFileTypePDF});
    const ZNTFileTypeList eps = types({ZNTFileTypeEPS});
    const ZNTFileTypeList ps = types({ZNTFileTypePS});
    const ZNTFileTypeList known = CBPWatchFolder::GetKnownFileTypes();
    struct Case {
        const char* name;
        const std::string* bytes; // null: the file does not exist
        const ZNTFileTypeList* accepted;
        bool taken;
    };
    const std::string pdfHeader = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    const std::string headerLater = "garbage %PDF-1.4\n";
    const std::string shortPdf = "%PD";
    const std::string empty;
    const std::string postScript = "%!PS-Adobe-3.0\n%%Title: art\n";
    const std::string encapsulated = "%!PS-Adobe-3.0 EPSF-3.0\n";
    // The explicit length 3 keeps the NUL in the string. Without it the constructor would stop
    // after "ab", and the case would no longer put a NUL before the header.
    const std::string nulFirst = std::string("ab\0", 3) + "%!PS-Adobe-3.0";
    const Case cases[] = {
        {"header.txt", &pdfHeader, &pdf, true},      // the header wins over the extension
        {"later.pdf", &headerLater, &pdf, true},     // a header further in: by extension
        {"later.txt", &headerLater, &pdf, false},    // ... which a PDF job does not take
        {"short.txt", &shortPdf, &pdf, false},       // too short for any signature
        {"short.pdf", &shortPdf, &pdf, true},
        {"empty.pdf", &empty, &pdf, true},
        {"missing.pdf", nullptr, &pdf, true},        // unreadable: by extension
        {"missing.txt", nullptr, &pdf, false},
        {"art.eps", &postScript, &eps, false},       // PostScript without EPSF is no EPS
        {"art2.eps", &postScript, &ps, true},
        {"art3.eps", &encapsulated, &eps, true},
        {"art.bin", &dosEps, &eps, true},            // the DOS header of an EPS with a preview
        {"art2.bin", &dosEps, &pdf, false},
        {"nul.dat", &nulFirst, &ps, false},          // signatures are looked for up to the first NUL
        {"late.dat", &lateSignature, &ps, false},    // only the first bytes are read
        {"script.ps", &postScript, &pdf, false},
        {"photo.jpg", &jpeg, &pdf, false},           // a PDF job refuses a JPEG
        {"photo2.jpg", &jpeg, &known, true},         // a job taking other files does not
        {"Photo3.JPEG", &jpeg, &known, true},
        {"scan.tif", &empty, &known, true},
        {"notes.doc", &empty, &known, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(kIn) + "\\" + c.name;
        // A null pointer skips the write, so AcceptFile is handed a path without content to read
        // and has to fall back on the extension.
        if (c.bytes)
            writeFile(path, *c.bytes);
        CBPWatchFolder folder(*c.accepted);
        // The call goes through a reference to the framework's base class, so it reaches the
        // engine's test only if AcceptFile is virtual and overridden. The base version accepts
        // even a JPEG for a PDF list, which would break the cases expecting false.
        ZNTWatchFolder& asTheHotFolderSeesIt = folder;
        EXPECT_EQ(asTheHotFolderSeesIt.AcceptFile(ZNTFileSpec(path)), c.taken);
    }
}

TEST(BatchWatchFolder, TheKnownTypesAreOrderedAndEachOnce) {
    const ZNTFileTypeList known = CBPWatchFolder::GetKnownFileTypes();
    // Being an assertion, this stops the test before known[0] is read from a list that is too
    // short.
    ASSERT_GT(known.Count(), 20u);
    EXPECT_STREQ(known[0].GetExtension(), "PDF");
    // The inner loop starts at i + 1, so each pair is compared once and no entry is compared with
    // itself.
    for (size_t i = 0; i < known.Count(); ++i)
        for (size_t k = i + 1; k < known.Count(); ++k)
            EXPECT_FALSE(known[i] == known[k]) << known[i].GetExtension();
    for (const char* ext : {"jpg", "JPE", "tif", "eps", "ps", "png", "xps", "j2k"})
        EXPECT_TRUE(known.Contains(ZNTFileType(ext, 0))) << ext;
}

// A job keeps the engine's test through every copy the engine and its
// dialogs make, and through the reader's assignment of a plain watch folder.
TEST(BatchWatchFolder, JobsKeepTheEnginesTestThroughCopies) {
    makeFolder(kIn);
    const std::string jpg = std::string(kIn) + "\\photo.jpg";
    // The content and the extension both say JPEG while the jobs accept only PDF, so neither way
    // of recognising the file can lead to its being taken.
    writeFile(jpg, std::string("\xFF\xD8\xFF\xE0", 4));
    BPJob job;
    job.mWatchFolder.mFileTypes = types({ZNTFileTypePDF});
    BPJob copied(job);
    BPJob assigned;
    // Assignment to an existing job is a separate path from the copy constructor above, and both
    // have to leave the engine's folder type in place.
    assigned = job;
    ZNTWatchFolder plain{types({ZNTFileTypePDF})};
    BPJob fromPlain;
    // Only the settings of the plain folder may come across. The member has to stay an engine
    // folder, or the refusal below would turn into an acceptance.
    fromPlain.mWatchFolder = plain;
    for (BPJob* j : {&job, &copied, &assigned, &fromPlain}) {
        ZNTWatchFolder& w = j->mWatchFolder;
        EXPECT_FALSE(w.AcceptFile(ZNTFileSpec(jpg)));
    }
    EXPECT_TRUE(plain.AcceptFile(ZNTFileSpec(jpg))) << "the framework's own test takes every file";
}

// Points the job log at a test folder and reads the written file back, so the observer is checked
// by the rows that reach the disk.
class JobLogObserver : public ::testing::Test {
protected:
    static constexpr const char* kLogs = "C:\\Ferrow\\Logfiles";
    void SetUp() override {
        makeFolder(kLogs);
        BPLogFolder = ZNTFileSpec(kLogs);
        BPJobLog();
    }
    void TearDown() override {
        // Both logs are reached through global functions. Closing them here keeps an open file
        // from being carried into the next test.
        ZNTLogFile::GetLogFile().Close();
        BPErrorLog().Close();
    }
    std::string dayLog() {
        // The flush comes before the file is read, otherwise rows still held in the buffer would
        // be missing from the result.
        ZNTLogFile::GetLogFile().Flush();
        for (const auto& e : fs::directory_iterator(linuxPath(kLogs))) {
            const std::string n = e.path().filename().string();
            // Only the start of the name is compared, as the rest may vary. If no file matches,
            // the empty string makes the searches for expected rows fail, though the checks for
            // absent text would pass.
            if (n.rfind("Ferrow Log ", 0) == 0)
                return readFile(std::string(kLogs) + "\\" + n);
        }
        return std::string();
    }
};

TEST_F(JobLogObserver, FileOperationsOfTheCurrentFolderBecomeColouredRows) {
    CBPWatchFolder folder{ZNTFileTypeList()};
    BPAttachLogCB(&folder);
    BPAttachLogCB(&folder); // once only
    BPAttachLogCB(nullptr);
    // Two paths end up in one cell, joined by <BR>, whereas the removal below has one path and its
    // cell ends right after it. The status picks the colour: done gives green, failed gives red.
    folder.NotifyStatusCallbacks(ZNTWatchFolder::OpMoved, ZNTWatchFolder::StatusDone,
                                 {"C:\\Hot\\In\\a.pdf", "C:\\Hot\\Processed\\a.pdf"});
    folder.NotifyStatusCallbacks(ZNTWatchFolder::OpRemoved, ZNTWatchFolder::StatusFailed, {"C:\\Hot\\In\\b.pdf"});
    folder.NotifyStatusCallbacks(ZNTWatchFolder::OpCopiedToFolder, ZNTWatchFolder::StatusDone,
                                 {"C:\\Hot\\In\\c.pdf", "C:\\Work"});
    // 7 stands for an operation the observer has no row for, so the file name must not reach the
    // log at all.
    folder.NotifyStatusCallbacks(7, ZNTWatchFolder::StatusDone, {"C:\\Hot\\In\\unknown.pdf"});
    BPDetachLogCB(&folder);
    // Sent after the detach, so its file name must be absent from the log.
    folder.NotifyStatusCallbacks(ZNTWatchFolder::OpCopied, ZNTWatchFolder::StatusDone, {"C:\\Hot\\In\\late.pdf"});
    BPDetachLogCB(nullptr);

    const std::string log = dayLog();
    const std::string green = "BGCOLOR=\"#A0FFA0\"";
    const std::string red = "BGCOLOR=\"#FF0000\"";
    EXPECT_NE(log.find(green + ">File<BR>moved to</TD>"), std::string::npos) << log;
    EXPECT_NE(log.find(green + ">C:\\Hot\\In\\a.pdf<BR>C:\\Hot\\Processed\\a.pdf</TD>"), std::string::npos);
    EXPECT_NE(log.find(red + ">File removed</TD>"), std::string::npos);
    EXPECT_NE(log.find(red + ">C:\\Hot\\In\\b.pdf</TD>"), std::string::npos);
    EXPECT_NE(log.find(green + ">File<BR>copied to Folder</TD>"), std::string::npos);
    // The second search begins one character after the first hit. Had the repeated attach
    // registered another observer, the single move would have produced a second "moved to".
    EXPECT_EQ(log.find("moved to", log.find("moved to") + 1), std::string::npos) << "one row per operation";
    EXPECT_EQ(log.find("unknown.pdf"), std::string::npos);
    EXPECT_EQ(log.find("late.pdf"), std::string::npos) << "a detached observer writes nothing";
}

} // namespace
