// Job files: writing through a temporary file, reading back under a
// language library, damaged files and the display text of command lines.
#include "engine_fixture.h"

#include "BPJob.h"
#include "BPJobLog.h"

#include "ZNTPrefs.h"
#include "windows_files.h"

#include <windows.h>
#include <winsi/files.h>
#include <winsi/standin.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using ferrowtest::command;
using testsupport::linuxPath;
using testsupport::makeFolder;
using testsupport::readFile;
using testsupport::writeFile;

// A Windows-style path as the engine sees it. Wherever a test uses std::filesystem on it,
// linuxPath has to translate it first. A job file in this folder is named "J" plus the job's name,
// so job "A" is the file JA.
constexpr const char* kFolder = "C:\\Ferrow\\Preferences";

// Compares field by field with non-fatal checks, so one run reports every differing field. A field
// added to BPCommand and to the job file needs a line here, or the round trip no longer proves
// that it survives.
void expectSame(const BPCommand& a, const BPCommand& b) {
    EXPECT_EQ(a.mSlaveHFTName, b.mSlaveHFTName);
    EXPECT_EQ(a.mSlaveName, b.mSlaveName);
    EXPECT_EQ(a.mCommandName, b.mCommandName);
    EXPECT_EQ(a.mParameter, b.mParameter);
    EXPECT_EQ(a.mKind, b.mKind);
    EXPECT_EQ(a.mOperator1, b.mOperator1);
    EXPECT_EQ(a.mConnective, b.mConnective);
    EXPECT_EQ(a.mOperator2, b.mOperator2);
    EXPECT_EQ(a.mValue1, b.mValue1);
    EXPECT_EQ(a.mValue2, b.mValue2);
    EXPECT_EQ(a.mErrorSource, b.mErrorSource);
    EXPECT_EQ(a.mErrorNumber, b.mErrorNumber);
    EXPECT_EQ(a.mErrorText, b.mErrorText);
}

// The job folder, the job map and the two callbacks are globals shared by all tests, so SetUp
// gives them known values before each test. The callbacks capture this fixture and record what the
// engine asks or reports, which lets tests check that nothing was asked as well as that something
// was.
class JobFile : public ::testing::Test {
protected:
    void SetUp() override {
        makeFolder(kFolder);
        makeFolder("C:\\Hot\\In");
        BPJobFolder = ZNTFileSpec(kFolder);
        BPJobMap().clear();
        // The keywords of kinds and operators come from the language library, so one has to be
        // current before a job is written or read.
        useLanguage("en");
        // Stands in for the question to the user. It keeps the path asked about and answers with
        // removeAnswer, which starts as false, so a damaged file stays on disk unless a test
        // decides otherwise.
        BPAskRemoveDamagedJobFile = [this](const std::string& path) {
            asked.push_back(path);
            return removeAnswer;
        };
        BPJobFileWriteError = [this](const std::string& message) { writeErrors.push_back(message); };
    }
    // The former handle goes back into the current preferences before the libraries are freed. In
    // the other order the preferences would name a module that is already unloaded.
    void TearDown() override {
        BPJobMap().clear();
        ZNTPrefs prefs;
        prefs.mLanguageHandle = before;
        prefs.SetCurrent();
        for (HMODULE module : modules)
            FreeLibrary(module);
    }
    // Copies the library into the emulated C: drive, loads it from there and makes it the current
    // language. The ASSERT leaves this helper alone, not the calling test. Each loaded module is
    // kept until TearDown, so a test may switch languages midway.
    void useLanguage(const std::string& language) {
        const std::string name = "Ferrow_" + language + ".dll";
        const std::string lib = std::string(FERROW_PLUGIN_DIR) + "/Ferrow/" + name;
        const std::string target = "C:\\Lang\\" + name;
        fs::create_directories(fs::path(linuxPath(target)).parent_path());
        fs::copy_file(lib, linuxPath(target), fs::copy_options::overwrite_existing);
        HMODULE module = LoadLibraryA(target.c_str());
        ASSERT_TRUE(module);
        modules.push_back(module);
        ZNTPrefs prefs;
        // A handle already kept is not overwritten. When a test goes from "en" to "de", TearDown
        // thus restores the handle found at the start and not that of the "en" library.
        if (!before)
            before = prefs.mLanguageHandle;
        prefs.mLanguageHandle = module;
        prefs.SetCurrent();
    }
    // Eight lines, one for each kind, in a valid order: a plain command, then an IF block with a
    // command and an error statement in both of its parts. A round trip of this job therefore
    // covers the keyword of each kind.
    BPJob sampleJob() {
        BPJob job;
        job.mWatchFolder.mInFolder = ZNTFileSpec("C:\\Hot\\In");
        job.mWatchFolder.mResultFolder = ZNTFileSpec("C:\\Hot\\Result");
        job.mScheduler.mInterval = 7;
        job.mScheduler.mEnabled = true;
        BPCommand iff = command("Quillon", "Optimize", "Standard", BPCommand::If);
        // The three choices are indexes into keyword lists. All are non-zero, because zero is what
        // an unknown keyword reads back as and would hide a lost value.
        iff.mOperator1 = 2;
        iff.mConnective = 2;
        iff.mOperator2 = 5;
        // A negative number and the largest 32-bit value check that the sign and the full range
        // survive the way through text.
        iff.mValue1 = -12;
        iff.mValue2 = 2147483647;
        BPCommand error;
        error.mKind = BPCommand::ErrorInIf;
        error.mErrorSource = 1;
        error.mErrorNumber = -7;
        error.mErrorText = "size too big";
        job.mCommands = {command("Quillon", "Optimize", "", BPCommand::Command), iff,
                         command("Tessel", "Preflight", "Set A", BPCommand::CommandInIf), error,
                         command("", "", "", BPCommand::Else),
                         command("Pellkit", "Stamp", "", BPCommand::CommandInElse),
                         command("", "", "", BPCommand::ErrorInElse), command("", "", "", BPCommand::End)};
        return job;
    }
    // Writes a job by name and reads it back from the file alone.
    const BPJob& roundTrip(const std::string& name, const BPJob& job) {
        EXPECT_TRUE(BPWriteJobFile(name, job));
        // Without this the job could still be in the map from elsewhere, and the test would not
        // prove that the file was read.
        BPJobMap().clear();
        EXPECT_TRUE(BPReadJobFile(ZNTFileSpec(std::string(kFolder) + "\\J" + name)));
        // Checked before the lookup below, since operator[] would add an empty job under a missing
        // name. The checks are non-fatal because gtest allows its fatal ones in void functions
        // only.
        EXPECT_EQ(BPJobMap().count(name), 1u);
        // The reference points into the map, so it is valid until the map is next cleared; a
        // second round trip ends it.
        return BPJobMap()[name];
    }
    // The schedule and watch-folder blocks of a default job, cut just before the disabled marker.
    // The text still ends with the CR LF that precedes the marker, so a test that adds "\r\n" of
    // its own puts an empty line there.
    std::string goodHead() {
        BPJob job;
        return BPJobFileText(job).substr(0, BPJobFileText(job).find("_$_job_disabled_$_"));
    }

    HMODULE before = nullptr;
    std::vector<HMODULE> modules;
    std::vector<std::string> asked;
    std::vector<std::string> writeErrors;
    bool removeAnswer = false;
};

TEST_F(JobFile, AJobWithSeveralCommandsReadsBackWhole) {
    const BPJob job = sampleJob();
    const BPJob& back = roundTrip("Print.v2", job);
    // Fatal, because the loop below indexes both lists by the same number.
    ASSERT_EQ(back.mCommands.size(), job.mCommands.size());
    for (size_t i = 0; i < job.mCommands.size(); ++i) {
        SCOPED_TRACE(i);
        expectSame(back.mCommands[i], job.mCommands[i]);
    }
    EXPECT_EQ(back.mWatchFolder.mInFolder.GetPath(), "C:\\Hot\\In");
    EXPECT_EQ(back.mWatchFolder.mResultFolder.GetPath(), "C:\\Hot\\Result");
    EXPECT_EQ(back.mScheduler.mInterval, 7);
    EXPECT_TRUE(back.mScheduler.mEnabled);
    EXPECT_FALSE(back.mDisabled);
    EXPECT_TRUE(writeErrors.empty());
    EXPECT_TRUE(asked.empty());
    // Nothing but the job file stays in the folder.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(linuxPath(kFolder)))
        names.push_back(e.path().filename().string());
    // The dot in "Print.v2" belongs to the name and is not treated as an extension. A single entry
    // also shows that the temporary file is gone after a successful write.
    EXPECT_EQ(names, std::vector<std::string>{"JPrint.v2"});
}

TEST_F(JobFile, LayoutOnDiskHasCrLfLinesAndTheMarkers) {
    BPJob job = sampleJob();
    job.mDisabled = true;
    // One command is enough to pin the layout and leaves its line as the last of the file.
    job.mCommands.resize(1);
    ASSERT_TRUE(BPWriteJobFile("A", job));
    const std::string data = readFile(std::string(kFolder) + "\\JA");
    // Searching backwards from position 0 can match at the start only, so this tests for a prefix.
    EXPECT_EQ(data.rfind("scheduler_V1.0.002_", 0), 0u);
    const size_t blocks = data.find("_scheduler_end_$_BeginString_$_");
    EXPECT_NE(blocks, std::string::npos) << "the two blocks stand without separator";
    // The first command follows the list marker on the same line, with no break between. Fields
    // are parted by tabs, so the empty parameter shows as two tabs after "Optimize".
    EXPECT_NE(data.find("_$_EndString_$_\r\n_$_job_disabled_$_true\r\n_$_begin_command_list_$_VELT_Quillon\t"
                        "Quillon\tOptimize\t\t"),
              std::string::npos)
        << data;
    EXPECT_EQ(data.substr(data.size() - 2), "\r\n");
    for (size_t at = data.find('\n'); at != std::string::npos; at = data.find('\n', at + 1))
        EXPECT_EQ(data[at - 1], '\r');
    const BPJob& back = roundTrip("A", job);
    EXPECT_TRUE(back.mDisabled);

    job.mDisabled = false;
    job.mCommands.clear();
    ASSERT_TRUE(BPWriteJobFile("A", job));
    const std::string empty = readFile(std::string(kFolder) + "\\JA");
    // The flag takes four letters in both states, "true" and "fals".
    EXPECT_NE(empty.find("_$_job_disabled_$_fals\r\n"), std::string::npos);
    // The marker is 24 characters long. With no commands the file ends right on it, without a line
    // break.
    EXPECT_EQ(empty.substr(empty.size() - 24), "_$_begin_command_list_$_");
    EXPECT_TRUE(roundTrip("A", job).mCommands.empty());
}

// Tabs part the fields and line ends part the commands, so either one inside a field would shift
// all that follows. The writer puts one blank for each such character: "a\r\nb" becomes "a", two
// blanks and "b".
TEST_F(JobFile, TabsAndLineEndsInsideFieldsBecomeBlanks) {
    BPJob job;
    BPCommand c = command("Q\tS", "Cmd\nX", "a\r\nb", BPCommand::Command);
    c.mSlaveName = "Sl\rave";
    c.mErrorText = "one\ttwo";
    job.mCommands = {c, command("Next", "Cmd", "", BPCommand::Command)};
    const BPJob& back = roundTrip("Tabs", job);
    ASSERT_EQ(back.mCommands.size(), 2u);
    EXPECT_EQ(back.mCommands[0].mSlaveHFTName, "VELT_Q S");
    EXPECT_EQ(back.mCommands[0].mSlaveName, "Sl ave");
    EXPECT_EQ(back.mCommands[0].mCommandName, "Cmd X");
    EXPECT_EQ(back.mCommands[0].mParameter, "a  b");
    EXPECT_EQ(back.mCommands[0].mErrorText, "one two");
    // The second command still starts on its own line, so no line end of the first one reached the
    // file.
    EXPECT_EQ(back.mCommands[1].mSlaveName, "Next");
}

TEST_F(JobFile, LfOnlyAndCrLfFilesReadAlikeAndEmptyLinesAreSkipped) {
    const std::string head = goodHead();
    // The first line fills all 13 fields. " 3" and "-4x" show that numbers are read past a leading
    // blank and up to the first character that is no digit. The second line stops after three
    // fields, and the others must come out empty or zero.
    const std::string lines[] = {"VELT_Q\tQuillon\tOptimize\tStandard\tIF\tgreater\tand\tless\t 3\t-4x\tdefinedError\t9\tbad",
                                 "VELT_P\tPellkit\tStamp"};
    for (const std::string eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol.size());
        // The head and the break after it stay CR LF in both passes; the line ends from the
        // disabled marker on are what varies. Three line ends after the first command leave two
        // empty lines, which must not become commands.
        writeFile(std::string(kFolder) + "\\JMixed", head + "\r\n_$_job_disabled_$_TRUE" + eol +
                                                          "_$_begin_command_list_$_" + lines[0] + eol + eol + eol +
                                                          lines[1] + eol);
        BPJobMap().clear();
        ASSERT_TRUE(BPReadJobFile(ZNTFileSpec(std::string(kFolder) + "\\JMixed")));
        const BPJob& job = BPJobMap()["Mixed"];
        EXPECT_FALSE(job.mDisabled) << "only \"true\" in small letters disables";
        ASSERT_EQ(job.mCommands.size(), 2u);
        const BPCommand& a = job.mCommands[0];
        EXPECT_EQ(a.mKind, BPCommand::If);
        EXPECT_EQ(a.mOperator1, 2);
        EXPECT_EQ(a.mConnective, 1);
        EXPECT_EQ(a.mOperator2, 3);
        EXPECT_EQ(a.mValue1, 3);
        EXPECT_EQ(a.mValue2, -4);
        EXPECT_EQ(a.mErrorSource, 1);
        EXPECT_EQ(a.mErrorNumber, 9);
        EXPECT_EQ(a.mErrorText, "bad") << "no CR is left on the last field";
        const BPCommand& b = job.mCommands[1];
        EXPECT_EQ(b.mCommandName, "Stamp");
        EXPECT_EQ(b.mParameter, "");
        EXPECT_EQ(b.mKind, 0);
        EXPECT_EQ(b.mErrorSource, 0);
    }
}

// Kinds and operators are stored as words of the language, not as numbers. Words written under
// "en" match nothing in the "de" lists and give 0, yet the file does not count as damaged and the
// read succeeds.
TEST_F(JobFile, ReadUnderAnotherLanguageTheKeywordsFallBackToZero) {
    ASSERT_TRUE(BPWriteJobFile("Lang", sampleJob()));
    useLanguage("de");
    BPJobMap().clear();
    ASSERT_TRUE(BPReadJobFile(ZNTFileSpec(std::string(kFolder) + "\\JLang")));
    for (const BPCommand& c : BPJobMap()["Lang"].mCommands) {
        EXPECT_EQ(c.mKind, 0);
        EXPECT_EQ(c.mOperator1, 0);
        EXPECT_EQ(c.mConnective, 0);
        EXPECT_EQ(c.mOperator2, 0);
    }
}

TEST_F(JobFile, MalformedFilesAreDamagedOrReadWithoutHarm) {
    const std::string head = goodHead();
    // A valid flag and list marker, so that each case below is wrong in one known place.
    const std::string tail = "\r\n_$_job_disabled_$_fals\r\n_$_begin_command_list_$_";
    struct Case {
        const char* what;
        std::string data;
        bool damaged;
        size_t commands;
    };
    // Damage is a matter of the two blocks and the disabled marker; from that marker on, odd
    // content is read as far as it goes. Cutting 8 characters off the head takes its CR LF and six
    // letters of the end marker, which leaves "_$_EndStr". The NUL cases need std::string("\0",
    // 1), since a plain literal would end at the NUL. The line of 100000 letters counts as one
    // command and the line after it as the second.
    const Case cases[] = {
        {"empty file", "", true, 0},
        {"schedule block not at the start", " " + head + tail, true, 0},
        {"schedule block cut short", head.substr(0, 30), true, 0},
        {"no watch-folder block", head.substr(0, head.find("_$_BeginString_$_")) + tail, true, 0},
        {"watch-folder block without its end", head.substr(0, head.size() - 8) + tail, true, 0},
        {"no disabled marker", head + "\r\n_$_begin_command_list_$_a\tb", true, 0},
        {"NUL before the disabled marker", head + std::string("\0", 1) + tail, true, 0},
        {"no command list marker", head + "\r\n_$_job_disabled_$_true", false, 0},
        {"marker with too few letters", head + "\r\n_$_job_disabled_$_tr", false, 0},
        {"a line far over the limit", head + tail + std::string(100000, 'x') + "\r\nA\tB\r\n", false, 2},
        {"tabs only and bad numbers", head + tail + "\t\t\t\t\t\t\t\t99999999999999\t-99999999999999\t\t--3\t\t\textra\r\n",
         false, 1},
        {"text after a NUL is ignored", head + tail + "A\tB\r\n" + std::string("\0", 1) + "C\tD\r\n", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = std::string(kFolder) + "\\JBroken";
        writeFile(path, c.data);
        BPJobMap().clear();
        asked.clear();
        EXPECT_EQ(BPReadJobFile(ZNTFileSpec(path)), !c.damaged);
        EXPECT_EQ(asked.size(), c.damaged ? 1u : 0u);
        EXPECT_TRUE(fs::exists(linuxPath(path))) << "kept unless the user chose removal";
        // Even a damaged file leaves a job under its name in the map, with no commands.
        ASSERT_EQ(BPJobMap().count("Broken"), 1u);
        EXPECT_EQ(BPJobMap()["Broken"].mCommands.size(), c.commands);
    }
    BPJobMap().clear();
    // The lambda returns the commands by value, and binding them to a const reference keeps them
    // alive to the end of the test.
    const auto& longLine = [&] {
        writeFile(std::string(kFolder) + "\\JLong", head + tail + std::string(2000, 'y') + "\tZ");
        EXPECT_TRUE(BPReadJobFile(ZNTFileSpec(std::string(kFolder) + "\\JLong")));
        return BPJobMap()["Long"].mCommands;
    }();
    ASSERT_EQ(longLine.size(), 1u);
    EXPECT_EQ(longLine[0].mSlaveHFTName.size(), 1023u) << "lines are cut to 1023 characters";
    // The tab and the "Z" stood behind 2000 letters, so the cut at 1023 dropped them and no second
    // field is left.
    EXPECT_EQ(longLine[0].mSlaveName, "");

    const auto& numbers = [&] {
        writeFile(std::string(kFolder) + "\\JNum",
                  head + tail + "\t\t\t\t\t\t\t\t99999999999999\t-99999999999999\t\t--3\r\n");
        EXPECT_TRUE(BPReadJobFile(ZNTFileSpec(std::string(kFolder) + "\\JNum")));
        return BPJobMap()["Num"].mCommands.at(0);
    }();
    // Numbers beyond 32 bits stop at the nearest limit instead of wrapping round, and "--3" is no
    // number and gives 0. The lower limit is written as a subtraction because 2147483648 does not
    // fit an int literal.
    EXPECT_EQ(numbers.mValue1, 2147483647);
    EXPECT_EQ(numbers.mValue2, -2147483647 - 1);
    EXPECT_EQ(numbers.mErrorNumber, 0);
}

TEST_F(JobFile, ADamagedFileIsRemovedOnlyOnTheUsersExplicitAnswer) {
    const std::string path = std::string(kFolder) + "\\JBad";
    writeFile(path, "not a job file");
    EXPECT_FALSE(BPReadJobFile(ZNTFileSpec(path)));
    // Asked once, with the path just as it was given to the reader.
    ASSERT_EQ(asked, std::vector<std::string>{path});
    EXPECT_TRUE(fs::exists(linuxPath(path)));
    removeAnswer = true;
    // The read fails in either case; the answer decides about the file alone.
    EXPECT_FALSE(BPReadJobFile(ZNTFileSpec(path)));
    EXPECT_FALSE(fs::exists(linuxPath(path)));

    // removeAnswer is still true here, so the file would be gone if the reader treated it as a
    // damaged job.
    writeFile(std::string(kFolder) + "\\J", "");
    EXPECT_FALSE(BPReadJobFile(ZNTFileSpec(std::string(kFolder) + "\\J")));
    EXPECT_TRUE(fs::exists(linuxPath(std::string(kFolder) + "\\J"))) << "\"J\" alone names no job";
}

// The job log names the job file that could not be read and why, so that
// it can be mended or removed: a file of another content, and one that
// cannot be read at all.
TEST_F(JobFile, ADamagedFileIsNamedInTheJobLogWithItsCause) {
    makeFolder("C:\\Logs");
    BPLogFolder = ZNTFileSpec("C:\\Logs");
    BPJobLog();
    const std::string bad = std::string(kFolder) + "\\JBad";
    const std::string locked = std::string(kFolder) + "\\JLocked";
    writeFile(bad, "not a job file");
    writeFile(locked, "");
    // The failure is armed for the locked path, after that file was written, so neither the
    // writing nor the read of the other file uses it up.
    winsi::failNext("CreateFileA", locked, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(BPReadJobFile(ZNTFileSpec(bad)));
    EXPECT_FALSE(BPReadJobFile(ZNTFileSpec(locked)));
    // The log is read back from disk below, so entries still held in memory have to be written out
    // first.
    ZNTLogFile::GetLogFile().Flush();
    std::string log;
    for (const auto& e : fs::directory_iterator(linuxPath("C:\\Logs")))
        if (e.path().filename().string().rfind("Ferrow Log ", 0) == 0)
            log = readFile("C:\\Logs\\" + e.path().filename().string());
    // Closed before the checks, because a failing ASSERT leaves the test at once and would leave
    // the log open for the next one.
    ZNTLogFile::GetLogFile().Close();
    for (const std::string& path : {bad, locked}) {
        // Finds the cell that holds exactly this path, then cuts out the table row around it.
        // Message and cause are looked for in that row, so the cause of one file cannot pass for
        // that of the other.
        const size_t at = log.find(">" + path + "</TD>");
        ASSERT_NE(at, std::string::npos) << log;
        const size_t row = log.rfind("<TR", at);
        const std::string cells = log.substr(row, log.find("</TR>", at) - row);
        EXPECT_NE(cells.find("A job file is damaged and cannot be read."), std::string::npos) << cells;
        EXPECT_NE(cells.find(path == bad ? "not that of a job file" : "Access is denied"), std::string::npos)
            << cells;
    }
}

TEST_F(JobFile, AFailedWriteKeepsTheOldFileAndReportsIt) {
    ASSERT_TRUE(BPWriteJobFile("Keep", sampleJob()));
    const std::string old = readFile(std::string(kFolder) + "\\JKeep");
    // The temporary name is taken by a folder: nothing can be written.
    makeFolder(std::string(kFolder) + "\\~JKeep.new");
    BPJob other;
    // The default job differs from the sample, so a write that reached the old file would show in
    // the comparison below.
    EXPECT_FALSE(BPWriteJobFile("Keep", other));
    EXPECT_EQ(readFile(std::string(kFolder) + "\\JKeep"), old);
    EXPECT_EQ(writeErrors.size(), 1u);

    writeErrors.clear();
    // Path separators, a control character, an empty name and characters that Windows forbids in
    // file names. Each of the six is refused with one report of its own.
    for (const std::string name : {"a\\b", "a/b", "..\\x", "tab\there", "", "<>|"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(BPWriteJobFile(name, other));
    }
    EXPECT_EQ(writeErrors.size(), 6u);
    // With its ".." followed, "..\\x" would have landed in the parent of the job folder.
    EXPECT_FALSE(fs::exists(linuxPath("C:\\Ferrow\\x")));
}

TEST_F(JobFile, ACopiedJobKeepsItsCommandsAndScheduleApart) {
    BPJob job = sampleJob();
    job.mDisabled = true;
    BPJob copy(job);
    // Changes to the copy must not reach the source: the copy now has seven commands, the source
    // keeps eight.
    copy.mCommands.pop_back();
    copy.mScheduler.mInterval = 30;
    EXPECT_EQ(job.mCommands.size(), 8u);
    EXPECT_EQ(job.mScheduler.mInterval, 7);
    EXPECT_TRUE(copy.mDisabled);
    EXPECT_EQ(copy.mWatchFolder.mInFolder.GetPath(), "C:\\Hot\\In");
    // A new job starts with no commands but with one schedule entry and these watch-folder options
    // already set.
    const BPJob fresh;
    EXPECT_TRUE(fresh.mCommands.empty());
    EXPECT_EQ(fresh.mScheduler.GetEntryNames(), std::vector<std::string>{"Start Job"});
    EXPECT_TRUE(fresh.mWatchFolder.mFlags & ZNTWatchFolder::COrg);
    EXPECT_TRUE(fresh.mWatchFolder.mDialogOption);
    EXPECT_TRUE(fresh.mWatchFolder.mWriteOldFiles);
}

// Lines inside a block are indented by three blanks, and an empty parameter adds no arrow. An
// unknown kind such as 7 is shown like a plain command.
TEST(CommandBranchText, ShowsEachKindAsTheListDoes) {
    struct Case {
        int32_t kind;
        int32_t source;
        const char* parameter;
        const char* text;
    };
    const Case cases[] = {
        {BPCommand::Command, 0, "", "S->A"},
        {BPCommand::If, 0, "", "IF S->A"},
        {BPCommand::CommandInElse, 0, "P", "   S->A->P"},
        {BPCommand::CommandInIf, 0, "", "   S->A"},
        {BPCommand::Else, 0, "", "ELSE"},
        {BPCommand::End, 0, "", "END"},
        {BPCommand::ErrorInIf, 1, "", "   ERROR 12"},
        {BPCommand::ErrorInElse, 0, "", "   ERROR last error"},
        {BPCommand::ErrorInIf, 0, "P", "   ERROR last error->P"},
        {7, 0, "", "S->A"},
    };
    std::vector<BPCommand> list;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        BPCommand command;
        command.mSlaveName = "S";
        command.mCommandName = "A";
        command.mParameter = c.parameter;
        command.mKind = c.kind;
        command.mErrorSource = c.source;
        // Set in every row, so the rows with source 0 prove that "last error" is shown in place of
        // the number. Likewise slave and command are set even for ELSE and END, which must not
        // show them.
        command.mErrorNumber = 12;
        EXPECT_EQ(BPCommandBranchText(command), c.text);
        EXPECT_EQ(command.IsErrorStatement(), c.kind == 3 || c.kind == 5);
        list.push_back(command);
        expected.push_back(c.text);
    }
    // The text of a whole list has one entry for each command, in the same order and equal to the
    // single text.
    EXPECT_EQ(BPCommandListTexts(list), expected);
}

} // namespace
