// The computer restart: the privilege first, the automatic logon armed only
// when none was, the run-once value quoted, the shutdown recorded, and a
// rollback when it cannot go on; the next start restores what was armed.
#include <gmock/gmock.h>

#include "RestartFixture.h"
#include "standin_sandbox.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr char kWinlogon[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
constexpr char kRunOnce[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// The checks for leaks search the journal, log, state and logon files for exactly this text, so it
// must be one that doesn't turn up there by chance.
constexpr char kPassword[] = "P4ss w0rd!";

// A value as text ("" with present false when missing); a DWORD in decimal.
struct Read {
    bool present = false;
    std::string text;
};

// A missing key and a missing value give the same answer, present false and empty text.
Read readValue(HKEY root, const char* key, const char* name) {
    HKEY k = nullptr;
    Read r;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS)
        return r;
    DWORD type = 0, size = 0;
    // The first query asks for type and size only; the second fills a buffer of that size.
    if (RegQueryValueExA(k, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::string bytes(size, '\0');
        RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
        r.present = true;
        // A string's size counts its terminating zero, so text is cut at the first zero. DWORD 1
        // and the string "1" both read as "1", so the callers' comparisons don't tell the types
        // apart.
        if (type == REG_DWORD && size == 4)
            r.text = std::to_string(*reinterpret_cast<const DWORD*>(bytes.data()));
        else
            r.text = std::string(bytes.c_str());
    }
    RegCloseKey(k);
    return r;
}

class ZntRestartComputer : public rt::Test {
protected:
    // Makes the service ready to restart the computer at the next Poll(): entry 30202 is the
    // current one, and mImmediate stops it from waiting for the engine. Call it after configure(),
    // so that the row's rights already apply.
    ZNTRestart* service() {
        ZNTRestart* r = ZNTRestart::GetInstance();
        r->SetUserName("operator");
        r->SetPassword(kPassword);
        r->mRestartScheduler->mCurrentEntry = entryName(30202);
        r->mRestartScheduler->mTriggeredOnce = true; // fired in this run
        r->mImmediate = true;
        return r;
    }
    // Two hex digits at offset 15 of the state file, "01" while a restart is in progress and "00"
    // otherwise. substr() throws if the file is shorter than 15 characters.
    std::string stateFlag() { return zt::readFile(rt::kStateFile).substr(15, 2); }
};

// Each row runs a whole cycle: prepare the registry, fire the entry, check what was armed or
// rolled back, then start the service again and check what it restores.
TEST_F(ZntRestartComputer, ArmsRestartsOrRollsBack) {
    struct Row {
        const char* name;
        bool admin;
        bool privilege;
        // The error code, as text, with which the shutdown request is refused.
        const char* refuse; // "" accepts
        bool armedBefore;
        // expectations
        bool shutdownRecorded;
        bool logonArmed;
        // Expected even without administrator rights, because the value is under
        // HKEY_CURRENT_USER, while the logon values are under HKEY_LOCAL_MACHINE.
        bool runOnce;
        bool flagKept;
        bool namesWhoLogsOn; // a log row says the administrator's automatic logon is kept
    } rows[] = {
        {"administrator", true, true, "", false, true, true, true, true, false},
        {"no administrator", false, true, "", false, true, false, true, true, false},
        {"no privilege", true, false, "", false, false, false, false, false, false},
        {"Windows refuses", true, true, "1190", false, false, false, false, false, false},
        {"armed before", true, true, "", true, true, false, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The earlier Winlogon values are written while admin is still true. The row's own rights
        // take effect only with configure() below.
        testsupport::resetStandIn(winsi::Config().set("process.record", "true").set("admin", "true"));
        // gtest calls SetUp() once for the whole test, not per row, so each row calls it again and
        // ends with its own TearDown().
        SetUp();
        rt::writeWinlogonValue("DefaultUserName", "previous");
        if (row.armedBefore)
            rt::writeWinlogonValue("AutoAdminLogon", "1");
        configure(winsi::Config()
                      .set("admin", row.admin ? "true" : "false")
                      .set("privileges", row.privilege ? "SeShutdownPrivilege" : "")
                      .set("shutdown.refuse", row.refuse[0] ? row.refuse : "0"));
        // Drops the entries of the preparation, which would otherwise count as changes made before
        // the privilege was asked for.
        winsi::clearJournal();
        ZNTRestart* r = service();
        // A missing privilege brings up one message box, a refused shutdown two; each must be
        // announced before Poll() runs.
        bool failed = !row.privilege || row.refuse[0];
        if (failed)
            winsi::ui::expectMessageBox(IDOK); // "Unable to initialize shutdown"
        if (row.refuse[0])
            winsi::ui::expectMessageBox(IDOK); // "Error at shutdown: "
        r->mRestartScheduler->mRunNow = true;
        r->mRestartScheduler->Poll();

        auto journal = rt::allJournalTexts();
        auto shutdown = rt::journalTexts("shutdown");
        if (row.shutdownRecorded) {
            ASSERT_EQ(shutdown.size(), 1u);
            // The text is expected in UTF-8, where C3 B6 is one letter.
            EXPECT_EQ(shutdown[0], "request machine=\"\" message=\"Selbstzerst\xC3\xB6rung in 10 Sekunden\" timeout=10 "
                                   "force=1 reboot=1");
        } else {
            EXPECT_THAT(shutdown, Not(Contains(HasSubstr("request"))));
        }
        // The privilege comes before any change to the registry or the secrets.
        size_t privilege = journal.size(), firstChange = journal.size();
        for (size_t i = 0; i < journal.size(); ++i) {
            if (privilege == journal.size() && journal[i].rfind("privilege: ", 0) == 0)
                privilege = i;
            if (firstChange == journal.size() &&
                (journal[i].rfind("secret: ", 0) == 0 ||
                 (journal[i].rfind("registry: ", 0) == 0 && journal[i].find("read") == std::string::npos)))
                firstChange = i;
        }
        // Holds in the failing rows too: the privilege must at least have been asked for. The
        // order is compared only if something was changed at all.
        EXPECT_LT(privilege, journal.size());
        if (firstChange < journal.size()) {
            EXPECT_LT(privilege, firstChange);
        }

        Read auto_ = readValue(HKEY_LOCAL_MACHINE, kWinlogon, "AutoAdminLogon");
        Read user = readValue(HKEY_LOCAL_MACHINE, kWinlogon, "DefaultUserName");
        Read count = readValue(HKEY_LOCAL_MACHINE, kWinlogon, "AutoLogonCount");
        Read display = readValue(HKEY_LOCAL_MACHINE, kWinlogon, "DontDisplayLastUserName");
        // An AutoLogonCount of 1 limits the automatic logon to a single one.
        if (row.logonArmed) {
            EXPECT_EQ(auto_.text, "1");
            EXPECT_EQ(user.text, "operator");
            EXPECT_EQ(count.text, "1");
            EXPECT_EQ(display.text, "0");
            EXPECT_THAT(journal, Contains(HasSubstr("secret: secret DefaultPassword stored")));
            // Octal 0600: only the owner may read or write the file.
            EXPECT_EQ(rt::fileMode("C:\\Ferrow\\$VeltraRestartLogon"), 0600);
            EXPECT_THAT(zt::readFile("C:\\Ferrow\\$VeltraRestartLogon"), Not(HasSubstr(kPassword)));
        } else {
            // Covers rows that never armed the logon and the refused one, which must look
            // untouched afterwards. An AutoAdminLogon that was there before has to survive.
            EXPECT_EQ(auto_.text, row.armedBefore ? "1" : "");
            EXPECT_EQ(user.text, "previous");
            EXPECT_FALSE(count.present);
            EXPECT_FALSE(display.present);
            EXPECT_FALSE(zt::exists("C:\\Ferrow\\$VeltraRestartLogon"));
        }
        Read runOnce = readValue(HKEY_CURRENT_USER, kRunOnce, "Acrobat");
        EXPECT_EQ(runOnce.present, row.runOnce);
        if (row.runOnce) {
            // The host's path contains spaces; without the quotes, the command would break off at
            // the first one.
            EXPECT_EQ(runOnce.text, std::string("\"") + rt::kHostPath + "\"");
        }
        // The flag in memory and the one in the state file must agree, since the next start has
        // only the file.
        EXPECT_EQ(gRestartInProgress, row.flagKept);
        EXPECT_EQ(stateFlag(), row.flagKept ? "01" : "00");
        if (failed) {
            // The order matters: the box with the error code comes first, the general one last.
            auto boxes = zt::messageBoxes();
            ASSERT_FALSE(boxes.empty());
            EXPECT_THAT(boxes.back().text, HasSubstr("Unable to initialize shutdown"));
            if (row.refuse[0]) {
                EXPECT_EQ(boxes[0].text, "Error at shutdown: 1190");
            }
        }
        const std::string keptRow = "ZNTRestart: Automatic logon was already set up and is kept: \"previous\" "
                                    "logs on after the restart, not \"operator\"";
        if (row.namesWhoLogsOn)
            EXPECT_THAT(zt::appLogEntries(), Contains(keptRow));
        else
            EXPECT_THAT(zt::appLogEntries(), Not(Contains(HasSubstr("already set up"))));
        // The password reaches no journal line, registry value or log.
        for (const auto& line : rt::allJournalTexts())
            EXPECT_THAT(line, Not(HasSubstr(kPassword)));
        EXPECT_THAT(zt::readFile("C:\\Logs\\app.log"), Not(HasSubstr(kPassword)));
        EXPECT_THAT(zt::readFile(rt::kStateFile), Not(HasSubstr(kPassword)));

        // The next start restores only what this service armed.
        delete gRestartInstance;
        gRestartInstance = nullptr;
        // Administrator rights in each row, so that the values under HKEY_LOCAL_MACHINE can be
        // written back.
        configure(winsi::Config().set("admin", "true"));
        ZNTRestart::GetInstance();
        EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, kWinlogon, "DefaultUserName").text, "previous");
        // Stays "1" where it was set before the test armed anything; otherwise the value must be
        // gone, which reads as "".
        EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, kWinlogon, "AutoAdminLogon").text, row.armedBefore ? "1" : "");
        EXPECT_FALSE(readValue(HKEY_LOCAL_MACHINE, kWinlogon, "AutoLogonCount").present);
        EXPECT_FALSE(zt::exists("C:\\Ferrow\\$VeltraRestartLogon"));
        TearDown();
    }
}

} // namespace
