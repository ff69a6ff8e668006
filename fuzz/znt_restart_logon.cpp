// The restart service's record of the automatic logon "$VeltraRestartLogon"
// (the Winlogon values it changed, kept to put them back): the input is the
// record, which disarming reads. A record that disarming takes puts its
// values back and goes; a record that arming writes from those values must
// be taken again and put back the same values.
#include "ZNTWinRestart.h"

#include <windows.h>
#include <winsi/standin.h>

#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kWinlogon[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
constexpr char kRecord[] = "C:\\Ferrow\\$VeltraRestartLogon";
const char* const kValues[] = {"DefaultUserName", "AutoAdminLogon", "DontDisplayLastUserName", "AutoLogonCount"};

bool recordExists() { return GetFileAttributesA(kRecord) != INVALID_FILE_ATTRIBUTES; }

std::string readRecord() {
    std::string text;
    ZNTReadWholeFile(kRecord, text);
    return text;
}

// No value of an earlier input is left: each input starts from no values.
void clearValues() {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kWinlogon, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        std::abort();
    for (const char* name : kValues)
        RegDeleteValueA(key, name);
    RegCloseKey(key);
}

bool anyValue() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kWinlogon, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    bool found = false;
    for (const char* name : kValues)
        found = found || RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}

[[noreturn]] void fail(const char* what, const std::string& record) {
    std::fprintf(stderr, "%s:\n%s\n", what, record.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    static const bool ready = [] {
        // Winlogon is the machine's: writing it takes an administrator.
        winsi::configure(winsi::Config().set("admin", "true"));
        fuzz::makeFolder(L"C:\\Ferrow");
        return true;
    }();
    (void)ready;
    clearValues();
    fuzz::writeFile(L"C:\\Ferrow\\$VeltraRestartLogon", data, size);
    fuzz::LeftoverCheck check;
    ZNTDisarmAutoLogon(kRecord);
    if (recordExists()) {
        // Not taken: nothing of it may have reached the registry.
        if (anyValue())
            fail("a logon record that was not taken changed the registry", readRecord());
        DeleteFileA(kRecord);
        return 0;
    }
    // Arming keeps the values as the record put them back; a record that
    // turned automatic logon on already is not written again.
    if (ZNTArmAutoLogon("fuzz", "secret", kRecord) != ZNTArmed)
        return 0;
    const std::string first = readRecord();
    ZNTDisarmAutoLogon(kRecord);
    if (recordExists())
        fail("a written logon record is not taken back", first);
    if (ZNTArmAutoLogon("fuzz", "secret", kRecord) != ZNTArmed)
        fail("a written logon record does not put back what it holds", first);
    const std::string second = readRecord();
    if (second != first)
        fail("a written logon record does not put back the same values", first + "--\n" + second);
    ZNTDisarmAutoLogon(kRecord);
    return 0;
}
