// The host restart: deferred while the engine works on a file, then the
// Relauncher written and started, Quit asked for and the state saved; a
// failing Quit ends the Relauncher again.
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <filesystem>

#include "RestartFixture.h"
#include "ZNTHex.h"
#include "ZNTWinRestart.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class ZntRestartHost : public rt::Test {
protected:
    // Makes 30201, the host restart, the current entry. Unlike an immediate restart, mImmediate is
    // left alone, so a firing first waits for the engine.
    ZNTRestart* service() {
        ZNTRestart* r = ZNTRestart::GetInstance();
        EXPECT_TRUE(r);
        r->mRestartScheduler->mCurrentEntry = entryName(30201);
        return r;
    }
    std::string stateFlag() { return zt::readFile(rt::kStateFile).substr(15, 2); }
};

TEST_F(ZntRestartHost, AFiringWaitsForTheEngineThenRelaunchesAndQuits) {
    ZNTRestart* r = service();
    EXPECT_EQ(ZNTRestart::GetRelaunchPath(), "");
    // Without mImmediate this only notes the request and the path to relaunch; nothing is started
    // yet.
    ZNTRestart::OnRestartHostEntry(); // the scheduler fired during a file
    EXPECT_TRUE(gRestartRequested);
    EXPECT_EQ(ZNTRestart::GetRelaunchPath(), rt::kHostPath);
    // The request is renewed at every idle step while the engine works.
    for (int step = 0; step < 3; ++step) {
        // Poll() runs the entry, which asks for another run. If mRunNow were not set again, the
        // request would be lost after one idle step.
        ASSERT_TRUE(r->mRestartScheduler->mRunNow);
        r->mRestartScheduler->Poll();
        EXPECT_TRUE(gRestartRequested);
    }
    EXPECT_THAT(rt::journalTexts("process"), IsEmpty());
    EXPECT_EQ(app_.quits, 0);
    EXPECT_FALSE(zt::exists(rt::kRelauncherFile));

    // The engine stops between two files and releases the service.
    r->mImmediate = true;
    // With mImmediate set, the same Poll() carries out the restart, and uses the flag up.
    r->mRestartScheduler->Poll();
    EXPECT_FALSE(gRestartRequested);
    EXPECT_FALSE(r->mImmediate) << "a later firing must wait for the engine again";
    EXPECT_EQ(app_.quits, 1);
    EXPECT_TRUE(gRestartInProgress);

    // Two hex digits make one byte, so the image has half the length of the text. The written file
    // is compared with it byte for byte.
    const std::string& hex = ZNTRelauncherImage();
    std::string image(hex.size() / 2, '\0');
    ASSERT_TRUE(ZNTDeserializeHex(hex, image.data(), image.size()));
    EXPECT_EQ(zt::readFile(rt::kRelauncherFile), image);
    // Octal 0100 is the owner's execute bit.
    EXPECT_TRUE(rt::fileMode(rt::kRelauncherFile) & 0100) << "not executable";
    EXPECT_EQ(ZNTRestart::GetRelauncherPath(), rt::kRelauncherFile);
    auto starts = rt::journalTexts("process");
    ASSERT_EQ(starts.size(), 1u);
    // The journal doubles every backslash.
    EXPECT_THAT(starts[0], HasSubstr(R"(application="C:\\Ferrow\\Relauncher.exe")"));
    EXPECT_THAT(starts[0], HasSubstr(R"(commandLine="Relauncher.exe \"C:\\Program Files\\Host App\\hoststand.exe\"")"));
    // 0x08000000 is CREATE_NO_WINDOW: the Relauncher shows no console. It inherits no handles
    // either.
    EXPECT_THAT(starts[0], HasSubstr("flags=0x08000000 inherit=0"));
    EXPECT_EQ(stateFlag(), "01");
    EXPECT_THAT(zt::appLogEntries(), testing::Contains("ZNTRestart: Closing down for restarting application"));

    // The host unloads: the state keeps the flag, the scheduler having fired.
    r->mRestartScheduler->mTriggeredOnce = true;
    // Unloading deletes the instance and saves the state, so the flag must be read from the file
    // afterwards.
    EXPECT_FALSE(ZNTRestart::OnUnload(ZNTEvUnload, nullptr, nullptr));
    EXPECT_EQ(gRestartInstance, nullptr);
    EXPECT_EQ(stateFlag(), "01");
    // The next start deletes the Relauncher file.
    ZNTRestart* next = ZNTRestart::GetInstance();
    EXPECT_TRUE(gRestartInProgress);
    EXPECT_FALSE(zt::exists(rt::kRelauncherFile));
    // Exactly 1: a handler left behind by the deleted instance would make it 2.
    EXPECT_EQ(app_.HandlerCount(ZNTEvUnload), 1u);
    (void)next;
}

TEST_F(ZntRestartHost, AFailingQuitEndsTheRelauncherAndClearsTheFlag) {
    // Makes the host refuse to quit, after the Relauncher has already been started.
    app_.quitAnswer = false;
    ZNTRestart* r = service();
    r->mImmediate = true;
    winsi::ui::expectMessageBox(IDOK);
    ZNTRestart::OnRestartHostEntry();
    EXPECT_EQ(app_.quits, 1);
    ASSERT_EQ(zt::messageBoxes().size(), 1u);
    EXPECT_THAT(zt::messageBoxes()[0].text, HasSubstr("Unable to quit application"));
    EXPECT_FALSE(gRestartInProgress);
    EXPECT_EQ(stateFlag(), "00");
    auto process = rt::journalTexts("process");
    // One entry for the start, one for the termination.
    ASSERT_EQ(process.size(), 2u);
    EXPECT_THAT(process[1], HasSubstr("terminated"));
    // rfind with position 0 tests for a prefix. Only module handles may remain, so the handles of
    // the ended Relauncher must be closed.
    for (const auto& handle : winsi::liveHandles())
        EXPECT_EQ(handle.rfind("module", 0), 0u) << handle;
    // The next firing waits for the engine again.
    ZNTRestart::OnRestartHostEntry();
    // The failed attempt used up mImmediate, so this firing is only noted and Quit is not asked
    // for a second time.
    EXPECT_TRUE(gRestartRequested);
    EXPECT_EQ(app_.quits, 1);
}

TEST_F(ZntRestartHost, ARelauncherThatCannotBeWrittenStartsNothing) {
    ZNTRestart* r = service();
    // Setting the mode and calling Restart() directly goes round the scheduler and the wait for
    // the engine.
    r->mMode = ZNTRestartHostNow;
    // Lets the next CreateFile on a matching name fail. Without the file, neither the process
    // start nor Quit may follow.
    winsi::failNext("CreateFile", "*Relauncher.exe", ERROR_ACCESS_DENIED);
    winsi::ui::expectMessageBox(IDOK);
    r->Restart();
    ASSERT_EQ(zt::messageBoxes().size(), 1u);
    EXPECT_THAT(zt::messageBoxes()[0].text, HasSubstr("Unable to open file"));
    EXPECT_THAT(rt::journalTexts("process"), IsEmpty());
    EXPECT_EQ(app_.quits, 0);
    EXPECT_FALSE(gRestartInProgress);
    // Faults outlive the call that set them up, so they are cleared before another test runs.
    winsi::clearFaults();
}

TEST_F(ZntRestartHost, ALinkAtTheRelauncherNameIsReplacedNotFollowed) {
    zt::writeFile("C:\\Ferrow\\victim.txt", "keep");
    // Writing through the link would overwrite victim.txt. The link itself has to go and a regular
    // file take its place, after which the restart goes on as usual.
    std::filesystem::create_symlink(zt::linuxPath("C:\\Ferrow\\victim.txt"), zt::linuxPath(rt::kRelauncherFile));
    ZNTRestart* r = service();
    r->mMode = ZNTRestartHostNow;
    r->Restart();
    EXPECT_EQ(zt::readFile("C:\\Ferrow\\victim.txt"), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(zt::linuxPath(rt::kRelauncherFile)));
    EXPECT_EQ(app_.quits, 1);
}

TEST_F(ZntRestartHost, OtherKindsOnlyRefreshTheRelaunchPath) {
    ZNTRestart* r = service();
    gRestartRequested = true;
    // A mode that starts no restart. The pending request must still be cleared, or it would stay
    // set with nothing to serve it.
    r->mMode = 5;
    r->Restart();
    EXPECT_EQ(ZNTRestart::GetRelaunchPath(), rt::kHostPath);
    EXPECT_FALSE(gRestartRequested);
    EXPECT_FALSE(r->mRestartScheduler->mRunNow);
    EXPECT_THAT(rt::journalTexts("process"), IsEmpty());
    EXPECT_EQ(app_.quits, 0);
}

TEST_F(ZntRestartHost, BothEntriesOnTheNTPlatformNamedFromTheLanguageLibrary) {
    // A local instance, destroyed at the end of the test, instead of the shared one from
    // GetInstance().
    ZNTRestart r;
    auto names = r.mRestartScheduler->GetEntryNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_THAT(names, testing::UnorderedElementsAre(entryName(30201), entryName(30202)));
    // Equal or empty names would mean that the texts were not loaded from the language library,
    // and the comparison above could still pass.
    EXPECT_NE(entryName(30201), entryName(30202));
    EXPECT_FALSE(entryName(30201).empty());
    EXPECT_TRUE(zt::messageBoxes().empty());
}

} // namespace
