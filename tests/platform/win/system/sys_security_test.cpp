// Secrets, data protection, the token's privileges and the recorded
// shutdown request.
#include "system_fixture.h"

#include <gmock/gmock.h>

#include <ntsecapi.h>
#include <wincrypt.h>

#include <cstring>
#include <fstream>
#include <thread>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Exercises the calls for LSA secrets, user-bound data protection, token privileges and system
// shutdown, checking results, error codes, files on disk and journal entries. Secrets and sealed
// data are followed from storing to reading, across restarts that change the user or the
// administrator setting. Shutdown depends on a privilege that must first be enabled on the process
// token, which enableShutdown does, and again after each restart. Some tests leave a handle or
// buffer open on purpose to see resetForTest report it, and release it afterwards.
LSA_UNICODE_STRING lsaString(const std::wstring& s) {
    LSA_UNICODE_STRING u;
    // No copy is made: the result points into s, so the string passed in must outlive it and must
    // not be a temporary.
    u.Buffer = const_cast<PWSTR>(s.c_str());
    // LSA counts in bytes and leaves the NUL out of Length; only MaximumLength includes it.
    u.Length = USHORT(s.size() * sizeof(wchar_t));
    u.MaximumLength = USHORT(u.Length + sizeof(wchar_t));
    return u;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(WinSystem, SecretsNeedTheAdministratorAndNeverShowTheirValue) {
    LSA_OBJECT_ATTRIBUTES attributes{};
    LSA_HANDLE policy = nullptr;
    // Asking for the right to create secrets is refused at once, while a handle for viewing opens
    // and fails only when it is used to store.
    EXPECT_EQ(LsaOpenPolicy(nullptr, &attributes, POLICY_CREATE_SECRET, &policy), STATUS_ACCESS_DENIED);
    EXPECT_EQ(LsaNtStatusToWinError(STATUS_ACCESS_DENIED), ULONG(ERROR_ACCESS_DENIED));
    ASSERT_EQ(LsaOpenPolicy(nullptr, &attributes, POLICY_VIEW_LOCAL_INFORMATION, &policy), STATUS_SUCCESS);
    std::wstring name = L"DefaultPassword", password = L"s3cr\u00e9t!";
    // Both point into name and password, which live to the end of the test, so they can be used
    // again after the restart.
    auto key = lsaString(name), data = lsaString(password);
    EXPECT_EQ(LsaStorePrivateData(policy, &key, &data), STATUS_ACCESS_DENIED) << "the handle lacks the right";
    EXPECT_EQ(LsaClose(policy), STATUS_SUCCESS);

    restart(winsi::Config().set("admin", "true"), true);
    ASSERT_EQ(LsaOpenPolicy(nullptr, &attributes, POLICY_CREATE_SECRET | POLICY_GET_PRIVATE_INFORMATION, &policy),
              STATUS_SUCCESS);
    EXPECT_EQ(LsaStorePrivateData(policy, &key, &data), STATUS_SUCCESS);
    const std::string store = onC("StandIn/Secrets/lsa.dat");
    EXPECT_EQ(modeOf(store), mode_t(0600));
    EXPECT_EQ(modeOf(onC("StandIn/Secrets")), mode_t(0700));
    PLSA_UNICODE_STRING out = nullptr;
    ASSERT_EQ(LsaRetrievePrivateData(policy, &key, &out), STATUS_SUCCESS);
    // Length is in bytes and the buffer need not end in a NUL, so the string is built from a count
    // of characters.
    EXPECT_EQ(std::wstring(out->Buffer, out->Length / sizeof(wchar_t)), password);
    EXPECT_EQ(LsaFreeMemory(out), STATUS_SUCCESS);
    // A null value removes the secret.
    EXPECT_EQ(LsaStorePrivateData(policy, &key, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(LsaRetrievePrivateData(policy, &key, &out), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(LsaNtStatusToWinError(STATUS_OBJECT_NAME_NOT_FOUND), ULONG(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(LsaStorePrivateData(policy, &key, nullptr), STATUS_SUCCESS) << "removing a missing secret";
    // The password has seven characters, but its accented e takes two bytes in UTF-8, which gives
    // 8. Removing a missing secret is journaled as well, hence the second "removed".
    EXPECT_THAT(journalTexts("secret"), ElementsAre("secret DefaultPassword stored, 8 bytes",
                                                    "secret DefaultPassword removed", "secret DefaultPassword removed"));
    // Goes through the whole journal, not just the secret entries, because the value must not
    // appear under any other heading either.
    for (auto& r : winsi::journal())
        EXPECT_THAT(r.text, Not(HasSubstr("s3cr")));
    EXPECT_EQ(LsaClose(policy), STATUS_SUCCESS);
    EXPECT_EQ(LsaClose(policy), STATUS_INVALID_HANDLE);

    // A buffer not given back is a leak.
    ASSERT_EQ(LsaOpenPolicy(nullptr, &attributes, POLICY_ALL_ACCESS, &policy), STATUS_SUCCESS);
    ASSERT_EQ(LsaStorePrivateData(policy, &key, &data), STATUS_SUCCESS);
    ASSERT_EQ(LsaRetrievePrivateData(policy, &key, &out), STATUS_SUCCESS);
    // With the policy closed, the buffer in out is the only thing left for the reset to report.
    EXPECT_EQ(LsaClose(policy), STATUS_SUCCESS);
    auto left = winsi::resetForTest(testsupport::standInTestConfig());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_THAT(left[0], HasSubstr("LsaFreeMemory"));
    // The buffer is still valid after being reported and can be given back normally.
    EXPECT_EQ(LsaFreeMemory(out), STATUS_SUCCESS);
}

// Owns the memory that the protection calls allocate and frees it with LocalFree at the end of its
// scope. Whoever frees pbData earlier must set it to null, or the destructor frees it a second
// time.
struct Blob {
    DATA_BLOB b{0, nullptr};
    ~Blob() {
        if (b.pbData)
            LocalFree(b.pbData);
    }
};

TEST_F(WinSystem, ProtectedDataOpensOnlyForItsUserEntropyAndBytes) {
    const std::string secret = "the password";
    DATA_BLOB in{DWORD(secret.size()), reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()))};
    BYTE salt[] = {1, 2, 3};
    DATA_BLOB entropy{sizeof salt, salt};
    Blob sealed;
    ASSERT_TRUE(CryptProtectData(&in, L"restart", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed.b));
    // A copy of the sealed bytes that outlives the blob: the later checks compare with it, alter
    // it and present it to another user.
    std::string bytes(reinterpret_cast<char*>(sealed.b.pbData), sealed.b.cbData);
    EXPECT_EQ(bytes.find(secret), std::string::npos) << "never a plain copy";
    EXPECT_EQ(modeOf(onC("StandIn/Secrets/dpapi-tester.key")), mode_t(0600));
    // The user's key is created on first use and holds 32 bytes.
    EXPECT_EQ(fileText(onC("StandIn/Secrets/dpapi-tester.key")).size(), 32u);

    Blob open;
    LPWSTR description = nullptr;
    ASSERT_TRUE(CryptUnprotectData(&sealed.b, &description, &entropy, nullptr, nullptr, 0, &open.b));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(open.b.pbData), open.b.cbData), secret);
    ASSERT_NE(description, nullptr);
    EXPECT_STREQ(description, L"restart");
    // The description is a separate allocation that the caller has to free.
    LocalFree(description);

    // Sealing twice gives different blobs (a fresh nonce each time).
    Blob again;
    ASSERT_TRUE(CryptProtectData(&in, L"restart", &entropy, nullptr, nullptr, 0, &again.b));
    EXPECT_NE(std::string(reinterpret_cast<char*>(again.b.pbData), again.b.cbData), bytes);

    // Returns true when unsealing fails, and checks on the way that the error is
    // ERROR_INVALID_DATA and that no output was allocated. The last error is cleared first, so a
    // code left from an earlier call cannot pass for the right one.
    auto refused = [&](DATA_BLOB blob, DATA_BLOB* ent) {
        Blob out;
        SetLastError(0);
        bool ok = CryptUnprotectData(&blob, nullptr, ent, nullptr, nullptr, 0, &out.b);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
        EXPECT_EQ(out.b.pbData, nullptr);
        return !ok;
    };
    // Differs from the real salt only in its last byte; leaving the entropy out altogether must
    // fail too.
    BYTE otherSalt[] = {1, 2, 4};
    DATA_BLOB otherEntropy{sizeof otherSalt, otherSalt};
    EXPECT_TRUE(refused(sealed.b, &otherEntropy));
    EXPECT_TRUE(refused(sealed.b, nullptr));
    // Flips the lowest bit of one byte at a time over the whole blob, so that no part of it,
    // header included, can change unnoticed.
    for (size_t i = 0; i < bytes.size(); ++i) {
        SCOPED_TRACE(i);
        std::string changed = bytes;
        changed[i] = char(changed[i] ^ 0x01);
        DATA_BLOB b{DWORD(changed.size()), reinterpret_cast<BYTE*>(changed.data())};
        EXPECT_TRUE(refused(b, &entropy));
    }
    // One byte short, with the rest intact: the length has to be checked as well.
    DATA_BLOB cut{DWORD(bytes.size() - 1), sealed.b.pbData};
    EXPECT_TRUE(refused(cut, &entropy));

    // Another user on the same machine cannot open it.
    LocalFree(sealed.b.pbData);
    LocalFree(again.b.pbData);
    LocalFree(open.b.pbData);
    // The blobs are freed before the restart, while their destructors run only at the end of the
    // test. The null pointers keep those from freeing them again.
    sealed.b.pbData = again.b.pbData = open.b.pbData = nullptr;
    restart(winsi::Config().set("user", "other"), true);
    DATA_BLOB copy{DWORD(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
    EXPECT_TRUE(refused(copy, &entropy));
}

TEST_F(WinSystem, PrivilegesAreHeldAsConfiguredAndEnabledOnRequest) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    LUID luid{};
    ASSERT_TRUE(LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &luid));
    // 19 is the fixed number Windows gives to SeShutdownPrivilege.
    EXPECT_EQ(luid.LowPart, 19u);
    EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &luid));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_SUCH_PRIVILEGE));
    // Looking a privilege up on another machine is refused.
    EXPECT_FALSE(LookupPrivilegeValueA("OTHERPC", SE_SHUTDOWN_NAME, &luid));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    // Returns the result together with the last error, since AdjustTokenPrivileges returns TRUE
    // even when it granted nothing. The odd starting error proves that the call itself sets
    // ERROR_SUCCESS.
    auto enable = [&](HANDLE t, const char* name) {
        TOKEN_PRIVILEGES tp{};
        tp.PrivilegeCount = 1;
        LookupPrivilegeValueA(nullptr, name, &tp.Privileges[0].Luid);
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        SetLastError(12345);
        BOOL ok = AdjustTokenPrivileges(t, FALSE, &tp, 0, nullptr, nullptr);
        return std::make_pair(ok, GetLastError());
    };
    // A name that exists but that this user does not hold: the call succeeds and only the error
    // code tells.
    EXPECT_EQ(enable(token, "SeDebugPrivilege"), std::make_pair(TRUE, DWORD(ERROR_NOT_ALL_ASSIGNED)));
    EXPECT_EQ(enable(token, SE_SHUTDOWN_NAME), std::make_pair(TRUE, DWORD(ERROR_SUCCESS)));
    EXPECT_THAT(journalTexts("privilege"), ElementsAre("SeDebugPrivilege not held", "SeShutdownPrivilege enabled"));
    HANDLE queryOnly = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &queryOnly));
    // The privilege is held, but this handle was opened without the right to adjust, so here the
    // call itself fails.
    EXPECT_EQ(enable(queryOnly, SE_SHUTDOWN_NAME), std::make_pair(FALSE, DWORD(ERROR_ACCESS_DENIED)));
    EXPECT_TRUE(CloseHandle(queryOnly));
    EXPECT_FALSE(OpenProcessToken(HANDLE(0x07000001u), TOKEN_QUERY, &queryOnly));

    // A token left open is a leak the reset lists.
    auto left = winsi::resetForTest(testsupport::standInTestConfig());
    // The query-only handle was closed above, so just the first token remains.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_THAT(left[0], HasSubstr("token of tester"));
    EXPECT_TRUE(CloseHandle(token));

    // Without the privilege in the setting nothing can be enabled.
    restart(winsi::Config().set("privileges", ""));
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
    EXPECT_EQ(enable(token, SE_SHUTDOWN_NAME), std::make_pair(TRUE, DWORD(ERROR_NOT_ALL_ASSIGNED)));
    EXPECT_TRUE(CloseHandle(token));
}

// Enables the shutdown privilege for the process, which the shutdown tests need before a request
// is accepted. The setting outlasts the token handle closed here.
bool enableShutdown() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &tp.Privileges[0].Luid);
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // Both parts are needed: TRUE alone can also mean that the privilege was not assigned. The
    // error is read before CloseHandle can change it.
    bool ok = AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr) && GetLastError() == 0;
    CloseHandle(token);
    return ok;
}

TEST_F(WinSystem, ShutdownIsRecordedOnlyAndOnce) {
    // A writable array, because the call takes a non-const string. \xf6 is an o-umlaut in
    // Windows-1252 and appears in the journal as the UTF-8 bytes C3 B6.
    char message[] = "Selbstzerst\xf6rung in 10 Sekunden";
    EXPECT_FALSE(InitiateSystemShutdownA(nullptr, message, 10, TRUE, TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PRIVILEGE_NOT_HELD)) << "the privilege is not enabled yet";
    ASSERT_TRUE(enableShutdown());
    char other[] = "\\\\ELSEWHERE";
    // Naming another machine fails although the privilege is now enabled, so this error comes from
    // the name.
    EXPECT_FALSE(InitiateSystemShutdownA(other, message, 10, TRUE, TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_NETPATH));
    EXPECT_TRUE(InitiateSystemShutdownA(nullptr, message, 10, TRUE, TRUE));
    EXPECT_FALSE(InitiateSystemShutdownA(nullptr, message, 10, TRUE, TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHUTDOWN_IN_PROGRESS));
    // Exactly one entry: the three refused requests leave no trace in the journal.
    EXPECT_THAT(journalTexts("shutdown"),
                ElementsAre("request machine=\"\" message=\"Selbstzerst\xc3\xb6rung in 10 Sekunden\" timeout=10 "
                            "force=1 reboot=1"));
    // The abort works once; the second finds nothing to stop.
    EXPECT_TRUE(AbortSystemShutdownA(nullptr));
    EXPECT_FALSE(AbortSystemShutdownA(nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_SHUTDOWN_IN_PROGRESS));
    EXPECT_TRUE(InitiateSystemShutdownA(nullptr, message, 10, TRUE, TRUE)) << "again after the abort";

    // A refusing Windows, as the setting asks.
    restart(winsi::Config().set("shutdown.refuse", "1115"));
    // The privilege has to be enabled again after the restart, or the request would fail for lack
    // of it instead of with the configured code.
    ASSERT_TRUE(enableShutdown());
    EXPECT_FALSE(InitiateSystemShutdownA(nullptr, message, 10, TRUE, TRUE));
    EXPECT_EQ(GetLastError(), DWORD(1115));
}

TEST_F(WinSystem, TheRestartCommandRunsAfterTheTimeOutOnTheClock) {
    // The command leaves a file behind, which shows from outside that it ran. The path is quoted
    // in the command in case it contains spaces.
    const std::string marker = cDrive + "/restarted";
    restart(winsi::Config().set("restart.command", "/bin/touch \"" + marker + "\""), true);
    ASSERT_TRUE(enableShutdown());
    char message[] = "restart";
    ASSERT_TRUE(InitiateSystemShutdownA(nullptr, message, 10, TRUE, TRUE));
    // Real time passes here but the simulated clock stands still, so a command started too early
    // would have time to show itself. modeOf gives 0 for a missing file.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(modeOf(marker), mode_t(0)) << "not before the time-out";
    // In milliseconds: exactly the ten seconds of the request.
    winsi::advance(10000);
    // The command runs as a separate process and needs real time to finish, so the test looks
    // every 10 ms for up to three seconds.
    for (int i = 0; i < 300 && modeOf(marker) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(modeOf(marker), mode_t(0));
    EXPECT_THAT(journalTexts("shutdown").back(), HasSubstr("restart command started: /bin/touch"));
}

// Needs no fixture, as it works only on a local buffer. The buffer is filled with a nonzero byte
// first, so the zeros found afterwards must come from the call, which also has to return the
// pointer it was given.
TEST(WinSystemWipe, SecureZeroMemoryClears) {
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(SecureZeroMemory(buf, sizeof buf), static_cast<PVOID>(buf));
    for (char c : buf)
        EXPECT_EQ(c, 0);
}

} // namespace
