// The restart state file: its exact form, the protected password, the
// atomic private write, and texts that must fail to read.
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "RestartFixture.h"
#include "ZNTHex.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class ZntRestartState : public rt::Test {};

// The serializer appends to its argument, so an empty string yields just the eight digits: -3
// becomes FDFFFFFF.
std::string hexInt(int32_t v) {
    std::string s;
    ZNTSerializeHexInt(v, s);
    return s;
}

TEST_F(ZntRestartState, RecordIsWrittenExactlyBeforeTheSchedulerBlock) {
    ZNTRestart r;
    r.mMode = ZNTRestartComputer;
    gRestartInProgress = true;
    r.SetUserName("abc");
    std::string text;
    ASSERT_TRUE(r.Serialize(text));
    std::string block;
    r.mRestartScheduler->Serialize(block);
    // In order: mode 2, the in-progress flag, a counted user name of three characters, a password
    // field of length 0 and the end marker. With no password set the whole record can be spelled
    // out. The scheduler block follows directly, without a length of its own.
    EXPECT_EQ(text, "restart"
                    "02000000"
                    "01"
                    "03000000abc"
                    "00000000"
                    "restart_end" +
                        block);
    ASSERT_TRUE(r.SavePrefs());
    EXPECT_EQ(zt::readFile(rt::kStateFile), text);
}

TEST_F(ZntRestartState, SavedSettingsComeBackAtTheNextStart) {
    {
        ZNTRestart r;
        r.mMode = ZNTRestartComputer;
        r.SetUserName("operator");
        r.SetPassword("s3cret pass");
        r.mRestartScheduler->mCurrentEntry = entryName(30202);
        r.mRestartScheduler->Enable(true);
        // Daily times are minutes since midnight, so 120 is 02:00.
        r.mRestartScheduler->mDailyTimes = {120};
        r.mRestartScheduler->mTriggeredOnce = true; // keeps the flag at unload
        gRestartInProgress = true;
    } // the destructor saves
    // Cleared so that only reading the file can make the check for true below succeed.
    gRestartInProgress = false;
    ZNTRestart next;
    EXPECT_EQ(next.mMode, ZNTRestartComputer);
    EXPECT_TRUE(gRestartInProgress);
    EXPECT_EQ(next.GetUserName(), "operator");
    EXPECT_EQ(next.GetPassword(), "s3cret pass");
    EXPECT_EQ(next.mRestartScheduler->GetCurrentEntry(), entryName(30202));
    EXPECT_TRUE(next.mRestartScheduler->mEnabled);
    EXPECT_EQ(next.mRestartScheduler->mDailyTimes, std::vector<int32_t>{120});
}

TEST_F(ZntRestartState, PasswordIsNeverInTheClearAndReadsEmptyForAnotherUser) {
    {
        ZNTRestart r;
        r.SetUserName("abc");
        r.SetPassword("Tr0ub4dor");
        ASSERT_TRUE(r.SavePrefs());
    }
    std::string file = zt::readFile(rt::kStateFile);
    std::string hexPassword;
    // Bytes may also be written as hex digits, so that form has to be absent as well: "Tr0" would
    // show up as 547230.
    ZNTSerializeHex("Tr0ub4dor", 9, hexPassword);
    EXPECT_THAT(file, Not(HasSubstr("Tr0ub4dor")));
    EXPECT_THAT(file, Not(HasSubstr(hexPassword)));
    EXPECT_THAT(file, HasSubstr("03000000abc"));
    EXPECT_NE(file.find("restart_end"), std::string::npos);
    // Only the owner may read or write the file, since it holds the protected password.
    EXPECT_EQ(rt::fileMode(rt::kStateFile), 0600);
    for (const auto& line : rt::allJournalTexts())
        EXPECT_THAT(line, Not(HasSubstr("Tr0ub4dor")));
    EXPECT_THAT(zt::readFile("C:\\Logs\\app.log"), Not(HasSubstr("Tr0ub4dor")));

    // A password protected for one user can't be recovered by another. It then reads as empty,
    // while the rest of the record loads and no message box appears, so this doesn't count as an
    // unreadable file.
    configure(winsi::Config().set("user", "someoneelse"));
    ZNTRestart other;
    EXPECT_EQ(other.GetUserName(), "abc");
    EXPECT_EQ(other.GetPassword(), "");
    EXPECT_TRUE(zt::messageBoxes().empty());
}

TEST_F(ZntRestartState, SaveReplacesTheFileAtomicallyAndReportsAFailure) {
    ZNTRestart r;
    ASSERT_TRUE(r.SavePrefs());
    struct stat before {};
    ASSERT_EQ(::stat(zt::linuxPath(rt::kStateFile).c_str(), &before), 0);
    r.SetUserName("second");
    ASSERT_TRUE(r.SavePrefs());
    struct stat after {};
    ASSERT_EQ(::stat(zt::linuxPath(rt::kStateFile).c_str(), &after), 0);
    // A file renamed over the old one brings its own inode, as both existed at the same time;
    // writing in place would have kept the number.
    EXPECT_NE(before.st_ino, after.st_ino) << "written in place instead of renamed over";
    EXPECT_EQ(rt::fileMode(rt::kStateFile), 0600);
    int entries = 0;
    // Each comparison adds 0 or 1. Both spellings are looked for because names on the underlying
    // file system are case-sensitive.
    for (auto& e : std::filesystem::directory_iterator(zt::linuxPath("C:\\Ferrow")))
        entries += e.path().filename().string().find(".tmp") != std::string::npos ||
                   e.path().filename().string().find(".TMP") != std::string::npos;
    EXPECT_EQ(entries, 0) << "a temporary file was left";

    // A failed write is reported and leaves the old file.
    std::string old = zt::readFile(rt::kStateFile);
    // The fault hits the step that moves the new file over the old one, so the old text must
    // survive in full. The message box has to be expected before SavePrefs runs.
    winsi::failNext("MoveFileEx", "", ERROR_ACCESS_DENIED);
    winsi::ui::expectMessageBox(IDOK);
    r.SetUserName("third");
    EXPECT_FALSE(r.SavePrefs());
    ASSERT_EQ(zt::messageBoxes().size(), 1u);
    EXPECT_THAT(zt::messageBoxes()[0].text, HasSubstr("Unable to open preferences file"));
    EXPECT_EQ(zt::readFile(rt::kStateFile), old);
    // Done before r goes out of scope, because its destructor saves once more.
    winsi::clearFaults();
}

TEST_F(ZntRestartState, UnreadableFilesFailAndKeepWhatWasRead) {
    std::string block;
    {
        ZNTScheduler s;
        // A name that differs from the default shows later that the scheduler block was really
        // read.
        s.mCurrentEntry = "x";
        s.Serialize(block);
    }
    // The last three columns are what the service holds after a read that may have stopped
    // halfway: fields before the bad one keep their values, later ones their defaults. A user
    // length of FF000000 asks for 255 characters, gets "abc", and the read fails only at the
    // password length that is no longer there. Bad hex in the password is no failure: its four
    // characters are skipped and the password stays empty.
    struct Row {
        const char* name;
        std::string file;
        bool reads;
        int32_t mode;
        bool inProgress;
        std::string user;
    } rows[] = {
        {"complete", "restart02000000" "01" "03000000abc" "00000000restart_end" + block, true, 2, true, "abc"},
        {"capital R", "Restart02000000" "01" "03000000abc" "00000000restart_end" + block, false, 0, false, ""},
        {"ends after restart_end", "restart02000000" "01" "03000000abc" "00000000restart_end", false, 2, true, "abc"},
        {"user name longer than the file", "restart01000000" "00" "FF000000abc", false, 1, false, "abc"},
        {"negative user length", "restart01000000" "01" + hexInt(-3) + "abc00000000restart_end" + block, false, 1, true,
         ""},
        {"negative password length", "restart03000000" "00" "01000000u" + hexInt(-1) + "restart_end" + block, false, 3,
         false, "u"},
        {"password of bad hex", "restart00000000" "00" "01000000u" "04000000zzzzrestart_end" + block, true, 0, false,
         "u"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Drops the boxes of the row before, so the count of one below holds for this row alone.
        winsi::ui::clear();
        zt::writeFile(rt::kStateFile, r.file);
        if (!r.reads)
            winsi::ui::expectMessageBox(IDOK);
        gRestartInProgress = false;
        // The constructor reads the state file, so the file, the expected box and the cleared flag
        // must all be in place by now.
        auto s = std::make_unique<ZNTRestart>();
        EXPECT_EQ(s->mMode, r.mode);
        EXPECT_EQ(gRestartInProgress, r.inProgress);
        EXPECT_EQ(s->GetUserName(), r.user);
        EXPECT_EQ(s->GetPassword(), "");
        auto boxes = zt::messageBoxes();
        if (r.reads) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(s->mRestartScheduler->GetCurrentEntry(), "x");
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_THAT(boxes[0].text, HasSubstr("Unable to read preferences"));
            EXPECT_THAT(boxes[0].text, HasSubstr("DeSerialize( tmpStr)"));
        }
        s->mRestartScheduler->mTriggeredOnce = true;
        // With an error code, remove doesn't throw when the file is already gone.
        std::error_code ec;
        std::filesystem::remove(zt::linuxPath(rt::kStateFile), ec);
        s.reset(); // saves again; removed before the next row
        std::filesystem::remove(zt::linuxPath(rt::kStateFile), ec);
    }
}

// A missing file is a normal first start, unlike an unreadable one: the defaults apply and no
// message box is shown.
TEST_F(ZntRestartState, NoFileGivesTheDefaultsSilently) {
    ZNTRestart r;
    EXPECT_FALSE(gRestartInProgress);
    EXPECT_EQ(r.mMode, ZNTRestartHost);
    EXPECT_EQ(r.GetUserName(), "");
    EXPECT_FALSE(r.mRestartScheduler->mEnabled);
    EXPECT_TRUE(zt::messageBoxes().empty());
    EXPECT_EQ(ZNTRestart::GetRelauncherPath(), "");
}

} // namespace
