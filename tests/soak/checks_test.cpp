// The soak's final check on hand-made outcomes: a clean one passes, and each
// kind of fault is named with its file and state.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <windows.h>

#include <share.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "program_run.h"
#include "sandbox.h"
#include "soak.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Writes a file with its missing parent folders and replaces what was there. The stream closes
// within the statement, so the bytes are on disk for whatever looks next.
void put(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The folders of a finished run with four inputs: one good, one slowly written, one damaged and
// one member of a job bag. It is built as a clean end, and a test then spoils what it wants to see
// reported. The original bytes stay in the fields so that a test can put an identical second copy
// somewhere else.
struct World {
    soak::Layout layout;
    std::vector<soak::Input> inputs;
    std::string good, slow, damaged, member;

    World() {
        const std::string root = testsupport::freshDir("soak");
        layout = {root + "/In", root + "/Result", root + "/Processed", root + "/Error", {root + "/host0/WatchFolder temp"}, {}};
        for (const std::string& f : {layout.in, layout.result, layout.processed, layout.error, layout.workingRoots[0]})
            fs::create_directories(f);
        // A fixed seed starts the same random sequence in each run, so a failure can be repeated.
        std::mt19937 random(7);
        good = soak::makePdf("f00001", 2);
        slow = soak::makePdf("f00002", 1);
        damaged = soak::makeDamaged("f00003", random);
        member = soak::makePdf("f00004-bag/f00004-1.pdf", 1);
        // The second field is the member's name inside the bag folder and stays empty for a single
        // file. The digest is that of the original bytes, taken before anything is moved.
        inputs = {{"f00001.pdf", "", soak::Kind::Good, soak::digest(good)},
                  {"f00002.pdf", "", soak::Kind::Slow, soak::digest(slow)},
                  {"f00003.pdf", "", soak::Kind::Damaged, soak::digest(damaged)},
                  {"f00004-bag", "f00004-1.pdf", soak::Kind::BagMember, soak::digest(member)}};
        // The clean end: originals processed or in error, one result each.
        put(layout.processed + "/f00001.pdf", good);
        put(layout.processed + "/f00002.pdf", slow);
        put(layout.error + "/f00003.pdf", damaged);
        put(layout.error + "/f00003.err.html", "<html>report</html>");
        put(layout.processed + "/f00004-bag/f00004-1.pdf", member);
        // Results carry another text than their originals, so their bytes differ, but the same
        // number of pages: 2, 1 and 1.
        put(layout.result + "/f00001.pdf", soak::makePdf("f00001 optimized", 2));
        put(layout.result + "/f00002.pdf", soak::makePdf("f00002 optimized", 1));
        put(layout.result + "/f00004-bag/f00004-1.pdf", soak::makePdf("f00004 optimized", 1));
        // The data folder stays behind after a clean run too, so an empty one must not be
        // reported.
        fs::create_directories(layout.in + "/$WatchFolderData$");
    }
};

TEST(SoakCheck, ACleanEndPassesWithItsFigures) {
    World w;
    soak::Outcome o = soak::check(w.layout, w.inputs, "qpdf");
    EXPECT_THAT(o.problems, ::testing::IsEmpty());
    // Three originals in processed and one in error make 4, with the bag counted by its one
    // member. The damaged file has no result, which leaves 3.
    EXPECT_EQ(o.figures.filesIn, 4);
    EXPECT_EQ(o.figures.results, 3);
    EXPECT_EQ(o.figures.errors, 1);
    EXPECT_EQ(o.figures.lost, 0);
    EXPECT_EQ(o.figures.duplicates, 0);
    EXPECT_THAT(soak::report(o.figures), HasSubstr("lost: 0\n"));
}

// Each row spoils a clean World in one way and names a part of the problem text it must cause.
// Where a figure is given it must be exactly 1, so a fault that is missed and one that is counted
// twice both fail. To cover a new kind of fault, add a row.
TEST(SoakCheck, EachFaultIsNamedWithItsFileAndState) {
    struct Row {
        const char* name;
        std::function<void(World&)> spoil;
        const char* says;
        // Null where the row checks the message alone.
        std::function<int(const soak::Figures&)> figure;
    } rows[] = {
        {"an original gone", [](World& w) { fs::remove(w.layout.processed + "/f00002.pdf"); },
         "lost: f00002.pdf (written slowly) is in neither", [](const soak::Figures& f) { return f.lost; }},
        {"an original still waiting", [](World& w) { fs::rename(w.layout.processed + "/f00001.pdf", w.layout.in + "/f00001.pdf"); },
         "seen at in:f00001.pdf", [](const soak::Figures& f) { return f.leftoverInFolder; }},
        {"an original in two places",
         [](World& w) { put(w.layout.error + "/f00001.pdf", w.good); },
         "duplicate: f00001.pdf (good) is there 2 times", [](const soak::Figures& f) { return f.duplicates; }},
        {"two results for one input",
         [](World& w) { put(w.layout.result + "/f00001_1.pdf", soak::makePdf("again", 1)); },
         "processed twice: f00001.pdf has 2 results", [](const soak::Figures& f) { return f.duplicates; }},
        {"a good file in error",
         [](World& w) { fs::rename(w.layout.processed + "/f00001.pdf", w.layout.error + "/f00001.pdf"); },
         "misplaced: f00001.pdf (good) ended as error:f00001.pdf", [](const soak::Figures& f) { return f.misplaced; }},
        {"a bag member without result", [](World& w) { fs::remove(w.layout.result + "/f00004-bag/f00004-1.pdf"); },
         "no result: f00004-bag/f00004-1.pdf (job-bag member)", nullptr},
        {"a result put into the result folder twice by the hosts",
         [](World& w) {
             // One row of a job log: the time, the action, then source and target parted by a line
             // break. Written twice it says that the same result was moved twice. The result
             // folder holds a single f00001.pdf, so the log is the only place where this shows.
             const std::string row = "<TR><TD>1:00:00 AM</TD><TD>File<BR>moved to</TD><TD COLSPAN=\"3\">C:\\Temp\\f00001.pdf"
                                     "<BR>H:\\Hot\\Result\\f00001.pdf</TD></TR>\n";
             // The ".." leads from the working root to its host's folder, so the logs lie in
             // host0/Logfiles. This works because World has already created the working root.
             w.layout.jobLogFolders = {w.layout.workingRoots[0] + "/../Logfiles"};
             put(w.layout.jobLogFolders[0] + "/Ferrow Log 2026-12-27.html", row + row);
         },
         "processed twice: the job logs put 2 results of f00001.pdf into the result folder",
         [](const soak::Figures& f) { return f.duplicates; }},
        {"a file taken by two hosts in a run without kills",
         [](World& w) {
             // A take is logged as a copy from the in folder to a temporary name in a host's
             // working folder.
             const std::string take = "<TR><TD>1:00:00 AM</TD><TD BGCOLOR=\"#A0FFA0\">File<BR>copied to Folder</TD>"
                                      "<TD COLSPAN=\"3\" BGCOLOR=\"#A0FFA0\">H:\\Hot\\In\\f00001.pdf<BR>"
                                      "Z:\\h\\WatchFolder temp\\ZNT1.TMP</TD></TR>\n";
             // Two log folders stand for two hosts, and each log holds the take once. Only the sum
             // over both logs gives the 2 in the message.
             w.layout.jobLogFolders = {w.layout.workingRoots[0] + "/../Logfiles", w.layout.workingRoots[0] + "/../Logs2"};
             put(w.layout.jobLogFolders[0] + "/Ferrow Log 2026-12-27.html", take);
             put(w.layout.jobLogFolders[1] + "/Ferrow Log 2026-12-27.html", take);
             // Set in this row alone, as the expected message applies to a run without kills.
             w.layout.noKills = true;
         },
         "taken twice without kills: the job logs copy f00001.pdf 2 times from the in folder",
         [](const soak::Figures& f) { return f.duplicates; }},
        {"a damaged file without its report", [](World& w) { fs::remove(w.layout.error + "/f00003.err.html"); },
         "no report: f00003.pdf (damaged) is in the error folder without f00003.err.html", nullptr},
        {"a damaged file with a result", [](World& w) { put(w.layout.result + "/f00003.pdf", soak::makePdf("x", 1)); },
         "result of a damaged input: f00003.pdf", nullptr},
        {"a result qpdf refuses", [](World& w) { put(w.layout.result + "/f00002.pdf", "%PDF-1.4\nbroken"); },
         "unreadable: result f00002.pdf of f00002.pdf", [](const soak::Figures& f) { return f.badResults; }},
        {"a semaphore left", [](World& w) { put(w.layout.in + "/f00001.pdf.!_$", "marker"); },
         "semaphore left: f00001.pdf.!_$", [](const soak::Figures& f) { return f.leftoverSemaphores; }},
        {"a finish left half done", [](World& w) { fs::create_directories(w.layout.in + "/$WatchFolderData$/Finishing 0A1B2C3D"); },
         "finish left half done: $WatchFolderData$/Finishing 0A1B2C3D", [](const soak::Figures& f) { return f.leftoverInFolder; }},
        {"a working folder left", [](World& w) { fs::create_directories(w.layout.workingRoots[0] + "/ZNTTemp1"); },
         "working folder left: ", [](const soak::Figures& f) { return f.leftoverWorking; }},
        {"a failed operation for a file still waiting",
         [](World& w) {
             // The original goes back to the in folder, so the first entry names a file that still
             // waits. The second entry, for gone.pdf, names one that is not there and must not
             // raise the figure to 2. An entry takes four lines, the first three being source,
             // target and operation.
             fs::rename(w.layout.processed + "/f00002.pdf", w.layout.in + "/f00002.pdf");
             put(w.layout.in + "/$WatchFolderData$/WatchFolderOldFiles",
                 "H:\\Hot\\In\\f00002.pdf\r\nH:\\Hot\\Processed\\f00002.pdf\r\nMove\r\n0\r\n"
                 "H:\\Hot\\In\\gone.pdf\r\nH:\\Hot\\Processed\\gone.pdf\r\nMove\r\n0\r\n");
         },
         "failed operation still listed for a file in the in folder: H:\\Hot\\In\\f00002.pdf",
         [](const soak::Figures& f) { return f.failedOperations; }},
        {"a failed operation for a bag member still waiting",
         [](World& w) {
             // The whole bag folder moves back, so the path in the entry has to be followed into
             // the bag. The entry uses drive S where other rows use H: hosts reach the same folder
             // through different letters, and the match must not depend on them. A deletion has an
             // empty target line.
             fs::rename(w.layout.processed + "/f00004-bag", w.layout.in + "/f00004-bag");
             put(w.layout.in + "/$WatchFolderData$/WatchFolderOldFiles",
                 "S:\\Hot\\In\\f00004-bag\\f00004-1.pdf\r\n\r\nDelete\r\n0\r\n");
         },
         "failed operation still listed for a file in the in folder: S:\\Hot\\In\\f00004-bag\\f00004-1.pdf (Delete)",
         [](const soak::Figures& f) { return f.failedOperations; }},
        {"a failed-operation list torn by a kill",
         [](World& w) {
             // The first line has its line end and the second breaks off inside a path, hence "1
             // whole lines and a part of one".
             put(w.layout.in + "/$WatchFolderData$/WatchFolderOldFiles", "H:\\Hot\\In\\gone.pdf\r\nH:\\Hot\\Pro");
         },
         "failed-operation list torn: 1 whole lines and a part of one", [](const soak::Figures& f) { return f.failedOperations; }},
        {"a failed-operation entry listed twice by two hosts",
         [](World& w) {
             // Both entries mean the same file, as Windows paths ignore case. The message quotes
             // the second one as it is spelled. Neither file waits in the in folder, so the
             // repetition is the only fault.
             put(w.layout.in + "/$WatchFolderData$/WatchFolderOldFiles",
                 "H:\\Hot\\In\\gone.pdf\r\n\r\nDelete\r\n0\r\nh:\\hot\\in\\GONE.pdf\r\n\r\nDelete\r\n0\r\n");
         },
         "failed operation listed twice: h:\\hot\\in\\GONE.pdf", [](const soak::Figures& f) { return f.failedOperations; }},
        {"a failed operation outside the hot folders",
         [](World& w) {
             // The source lies in a hot folder and the target does not; one end outside is enough
             // for the fault.
             put(w.layout.in + "/$WatchFolderData$/WatchFolderOldFiles",
                 "H:\\Hot\\In\\gone.pdf\r\nC:\\Windows\\gone.pdf\r\nMove\r\n0\r\n");
         },
         "failed operation into no hot folder: H:\\Hot\\In\\gone.pdf (Move to C:\\Windows\\gone.pdf)",
         [](const soak::Figures& f) { return f.failedOperations; }},
        {"a file of a writer that replaces the list in place",
         [](World& w) {
             // Two extra files are put down and the figure must still be 1, which shows that the
             // .tmp file is left out of the count.
             put(w.layout.in + "/$WatchFolderData$/ZNT4A2.tmp", "half"); // a killed writer's, not a fault
             put(w.layout.in + "/$WatchFolderData$/WatchFolderOldFiles.new", "half");
         },
         "stray file beside the failed-operation list: $WatchFolderData$/WatchFolderOldFiles.new",
         [](const soak::Figures& f) { return f.failedOperations; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new World for each row keeps one row's damage out of the next row's figures.
        World w;
        row.spoil(w);
        soak::Outcome o = soak::check(w.layout, w.inputs, "qpdf");
        EXPECT_FALSE(o.passed());
        // Other problems may stand beside the expected one: an original moved back to the in
        // folder, for example, is out of place as well.
        EXPECT_THAT(o.problems, ::testing::Contains(HasSubstr(row.says)));
        if (row.figure) {
            EXPECT_EQ(row.figure(o.figures), 1);
        }
    }
}

// At the time bound a file still waiting is pending, and a host stopped in
// the middle of it leaves its copy in a working folder; any other working
// folder is still a fault.
TEST(SoakCheck, AtTheTimeBoundAWaitingFileAndItsCopyInProgressArePending) {
    // Moving the original back and removing its result gives the state of an input that no host
    // has finished. The copy in ZNT1.TMP is what a host stopped halfway leaves. The last argument
    // of the check says that the run ended at its time bound.
    World w;
    fs::rename(w.layout.processed + "/f00001.pdf", w.layout.in + "/f00001.pdf");
    fs::remove(w.layout.result + "/f00001.pdf");
    put(w.layout.workingRoots[0] + "/ZNT1.TMP/f00001.pdf", w.good);
    soak::Outcome o = soak::check(w.layout, w.inputs, "qpdf", true);
    EXPECT_THAT(o.problems, ::testing::IsEmpty());
    EXPECT_EQ(o.figures.pending, 1);
    EXPECT_EQ(o.figures.leftoverWorking, 0);

    // The bytes are those of f00002.pdf, which lies in processed and no longer waits, so this copy
    // is no work in progress. ZNT1.TMP is still there, and a count of 1 shows that it goes on
    // being accepted.
    put(w.layout.workingRoots[0] + "/ZNT2.TMP/f00002.pdf", w.slow); // processed already
    o = soak::check(w.layout, w.inputs, "qpdf", true);
    EXPECT_EQ(o.figures.leftoverWorking, 1);
    EXPECT_THAT(o.problems, ::testing::Contains(HasSubstr("working folder left: ")));
}

TEST(SoakCheck, InputsAreValidPdfsAndDamagedOnesAreNot) {
    const std::string dir = testsupport::freshDir("pdf");
    std::mt19937 random(3);
    put(dir + "/good.pdf", soak::makePdf("f00009", 3));
    put(dir + "/bad.pdf", soak::makeDamaged("f00010", random));
    // The path is quoted for the shell. This line also proves that qpdf can be run at all; without
    // it the next line would pass on the shell's own error.
    EXPECT_EQ(std::system(("qpdf --check '" + dir + "/good.pdf' >/dev/null 2>&1").c_str()), 0);
    EXPECT_NE(std::system(("qpdf --check '" + dir + "/bad.pdf' >/dev/null 2>&1").c_str()), 0);
    // The name goes into the bytes, so inputs with the same number of pages still differ. The
    // digests could not tell them apart otherwise.
    EXPECT_NE(soak::digest(soak::makePdf("f00009", 3)), soak::digest(soak::makePdf("f00008", 3)));
    // The published SHA-256 example for "abc" pins down the algorithm and the lower-case hex form,
    // which comparing our own digests with each other cannot do.
    EXPECT_EQ(soak::digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The driver's own parts: the folders of every host, and the slow writer.
TEST(SoakDriver, EachHostGetsItsOwnFoldersAndReachesTheSharedOneThroughItsOwnDrive) {
    const std::string dir = testsupport::freshDir("prep");
    put(dir + "/plugins/Ferrow.api", "module");
    put(dir + "/plugins/Quillon.api", "module");
    put(dir + "/plugins/Pellkit.api", "not this one");
    put(dir + "/plugins/Ferrow/Ferrow_en.dll", "texts");
    // The job to be adapted: each setting stands between a begin and an end mark that carry its
    // name. Both folders are on drive C and PMode is File, so a setting that is left unchanged
    // shows up in the comparison below.
    put(dir + "/JDemo", "_$_Begin_$_InFolderC:\\Hot\\In_$_End_$_InFolder_$_Begin_$_ResultFolderC:\\Hot\\Result"
                        "_$_End_$_ResultFolder_$_Begin_$_PModeFile_$_End_$_PMode");
    testsupport::ProgramRun run = testsupport::runProgram(
        {SOAKDRIVE, "--hoststand", "/bin/false", "--plugins", dir + "/plugins", "--job", dir + "/JDemo", "--work",
         dir + "/run", "--hosts", "3", "--job-bag-mode", "--prepare-only"},
        dir + "/out.txt", dir + "/err.txt");
    // The preparation must succeed although the host program given is /bin/false, which can only
    // fail. An assertion, because the checks below read the folders it makes.
    ASSERT_EQ(run.status, 0) << run.err;
    // The letters alternate, so hosts 0 and 2 both use H and host 1 uses S.
    const char* letters[] = {"H", "S", "H"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string host = dir + "/run/host" + std::to_string(i);
        std::ifstream job(host + "/plug_ins/Ferrow/Preferences/JDemo");
        std::string text((std::istreambuf_iterator<char>(job)), std::istreambuf_iterator<char>());
        // The drive letters and the PMode value change and the rest stays byte for byte. Host 1,
        // for example, gets S:\Hot\In and S:\Hot\Result.
        EXPECT_EQ(text, std::string("_$_Begin_$_InFolder") + letters[i] + ":\\Hot\\In_$_End_$_InFolder_$_Begin_$_ResultFolder" +
                            letters[i] + ":\\Hot\\Result_$_End_$_ResultFolder_$_Begin_$_PModeJobBag_$_End_$_PMode");
        // The plug-ins and their text modules are links to the given folder, not copies. Pellkit
        // was in that folder as well and must not reach a host.
        EXPECT_TRUE(fs::is_symlink(host + "/plug_ins/Ferrow.api"));
        EXPECT_TRUE(fs::is_symlink(host + "/plug_ins/Ferrow/Ferrow_en.dll"));
        EXPECT_FALSE(fs::exists(host + "/plug_ins/Pellkit.api"));
        EXPECT_TRUE(fs::is_directory(host + "/drive"));
    }
    // The hot folder exists once, beside the hosts' own folders; their drive letters all lead to
    // it.
    EXPECT_TRUE(fs::is_directory(dir + "/run/shared/Hot/In"));
    EXPECT_NE(testsupport::runProgram({SOAKDRIVE, "--hoststand", "/bin/false", "--plugins", dir + "/plugins", "--job",
                                       dir + "/JDemo", "--work", dir + "/run"},
                                      dir + "/out2.txt", dir + "/err2.txt")
                  .status,
              0)
        << "a used work folder is refused";
}

// Runs the writer as a process of its own and watches the target from here, by its size and by
// trying to open it. The test needs to catch the file half written, so it depends on the writer
// pausing between its chunks.
TEST(SoakDriver, TheSlowWriterHoldsItsFileUntilItIsWhole) {
    const std::string dir = testsupport::freshDir("slow");
    const std::string bytes = soak::makePdf("f00001", 3);
    put(dir + "/source.pdf", bytes);
    put(dir + "/writer.cfg", "drive.C=" + testsupport::freshDir("wdrive") + "\nclock=real\n");
    // Drive Z stands for the Linux root, so this process finds the same file as target.pdf in its
    // own folder.
    const std::string target = "Z:" + dir + "/target.pdf";
    std::string windowsTarget = target;
    for (char& c : windowsTarget)
        if (c == '/')
            c = '\\';
    // Set just around the start, so that the writer gets this configuration and the test process
    // does not keep it for later tests.
    setenv("WINSTANDIN_CONFIG", (dir + "/writer.cfg").c_str(), 1);
    pid_t pid = testsupport::spawnProgram({SOAKDRIVE, "--slow-write", dir + "/source.pdf", windowsTarget, "500", "150"},
                                          dir + "/out.txt", dir + "/err.txt");
    unsetenv("WINSTANDIN_CONFIG");
    // With -1 or 0 waitpid would wait for other children than this one, so the test stops here.
    ASSERT_GT(pid, 0);
    bool refused = false, grew = false;
    size_t seen = 0;
    // Stays -1 until waitpid collects the writer and stores its real status, which is never -1.
    int status = -1;
    // waitpid answers 0 while the writer runs. At most 150 rounds of 40 ms, about six seconds,
    // keep a hanging writer from holding up the polling.
    for (int i = 0; i < 150 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        std::error_code ec;
        // A file not there yet counts as 0. If the size cannot be read it comes back as the
        // largest number, which the next test skips like a whole file.
        const size_t now = fs::exists(dir + "/target.pdf", ec) ? size_t(fs::file_size(dir + "/target.pdf", ec)) : 0;
        if (now == 0 || now >= bytes.size())
            continue;
        // Growth needs two different partial sizes, say 1000 and then 2000 bytes. The first one
        // seen is only remembered.
        grew = grew || (seen && now > seen);
        seen = now;
        // While it writes, the exclusive open of the hot folder's readiness
        // check is refused.
        FILE* f = _fsopen(windowsTarget.c_str(), "rb", _SH_DENYRW);
        // An open that succeeds is given back at once, since it shuts others out while it lasts.
        if (f)
            fclose(f);
        else
            refused = refused || GetLastError() == ERROR_SHARING_VIOLATION;
    }
    // Only when the rounds ran out before the writer ended. A writer already collected in the loop
    // must not be waited for again.
    if (status == -1)
        ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(grew) << "written in chunks";
    EXPECT_TRUE(refused) << "held while written";
    // Compared after the writer has ended, so this is the final content and not a stage of it.
    EXPECT_EQ(soak::digestOfFile(dir + "/target.pdf"), soak::digest(bytes));
}

} // namespace
