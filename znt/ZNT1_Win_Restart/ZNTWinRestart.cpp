/*
 * Restarts Windows and brings the host program back, with an optional one-time automatic logon.
 * Arming first saves the logon values it will change to a record file, then sets them and stores
 * the password as an LSA secret; disarming plays the record back, removes the secret and deletes
 * the record. Separate functions register the host to run at the next logon, enable the shutdown
 * privilege and request the restart, which needs that privilege. For a relaunch without a reboot,
 * a helper program is decoded from hex text, written, checked and started. Results are returned as
 * codes or flags, not thrown.
 */
#include "ZNTWinRestart.h"

#include <ntsecapi.h>
#include <wincrypt.h>

#include <cstring>
#include <vector>

#include "ZNTErrors.h"
#include "ZNTHex.h"

namespace {

constexpr char kWinlogonKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
constexpr char kRunOnceKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr char kRunOnceValue[] = "Acrobat";
constexpr wchar_t kSecretName[] = L"DefaultPassword";
// The values arming changes, in the order the record keeps them.
const char* const kArmedValues[] = {"DefaultUserName", "AutoAdminLogon", "DontDisplayLastUserName", "AutoLogonCount"};
// Includes the terminating zero, so a command line may have 259 characters.
constexpr size_t kCommandLineBuffer = 260;

// Points into the given text without copying it, so that string must outlive the result and stay
// unchanged. Lengths are in bytes without a terminator and 16 bits wide, which limits the text to
// 32767 characters.
LSA_UNICODE_STRING lsaString(std::wstring& text) {
    LSA_UNICODE_STRING s;
    s.Buffer = text.data();
    s.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    s.MaximumLength = s.Length;
    return s;
}

// The secret is handed over as wide characters, one for each byte of the
// password; the buffer is wiped afterwards.
bool storeSecret(const std::string* password) {
    LSA_OBJECT_ATTRIBUTES attributes = {};
    attributes.Length = sizeof attributes;
    LSA_HANDLE policy{};
    if (LsaOpenPolicy(nullptr, &attributes, POLICY_CREATE_SECRET, &policy) != STATUS_SUCCESS)
        return false;
    std::wstring name(kSecretName);
    LSA_UNICODE_STRING key = lsaString(name);
    NTSTATUS status;
    if (password) {
        std::wstring wide(password->size(), L'\0');
        // The cast stops sign extension: byte 0xF6 becomes 0x00F6, not 0xFFF6.
        for (size_t i = 0; i < password->size(); ++i)
            wide[i] = static_cast<unsigned char>((*password)[i]);
        LSA_UNICODE_STRING data = lsaString(wide);
        status = LsaStorePrivateData(policy, &key, &data);
        SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
    } else {
        status = LsaStorePrivateData(policy, &key, nullptr);
    }
    LsaClose(policy);
    return status == STATUS_SUCCESS;
}

struct Value {
    bool present = false;
    DWORD type = REG_SZ;
    std::string bytes;
};

// Asks for the size first, then for the data. A value that cannot be read, or that grew between
// the two calls, is reported as not present. The bytes are kept raw, with the terminator if one is
// stored.
Value readValue(HKEY key, const char* name) {
    Value v;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return v;
    std::string bytes(size, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) != ERROR_SUCCESS)
        return v;
    // The second call may deliver fewer bytes than the first one announced.
    bytes.resize(size);
    v.present = true;
    v.type = type;
    v.bytes = bytes;
    return v;
}

bool autoLogonOn(HKEY key) {
    Value v = readValue(key, "AutoAdminLogon");
    // Compares up to the first zero, so a stored terminator does not matter. Only the text "1"
    // counts; a numeric 1 starts with byte 01 and does not match.
    return v.present && std::strcmp(v.bytes.c_str(), "1") == 0;
}

LONG setText(HKEY key, const char* name, const std::string& text) {
    // The size includes the terminating zero, as REG_SZ data should.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

// One line a value: its name, 0 or 1 for present, its type and its bytes in hex.
std::string recordText(HKEY key) {
    std::string out;
    for (const char* name : kArmedValues) {
        // The type is recorded with the bytes, so a value that was a number before goes back as a
        // number and not as text.
        Value v = readValue(key, name);
        out += name;
        out += v.present ? " 1 " : " 0 ";
        ZNTSerializeHexInt(static_cast<int32_t>(v.type), out);
        out += ' ';
        ZNTSerializeHex(v.bytes.data(), v.bytes.size(), out);
        out += '\n';
    }
    return out;
}

// All or nothing for the caller: a false result may leave some values in the list, which must then
// not be used. Text after the last expected line is not looked at.
bool parseRecord(const std::string& text, std::vector<std::pair<std::string, Value>>& values) {
    size_t at = 0;
    for (const char* name : kArmedValues) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            return false;
        std::string line = text.substr(at, end - at);
        at = end + 1;
        std::string head = std::string(name) + " ";
        // The shortest tail is 11 characters: flag, blank, 8 hex digits for the type, blank. This
        // check also makes the fixed positions read below valid.
        if (line.compare(0, head.size(), head) != 0 || line.size() < head.size() + 11)
            return false;
        Value v;
        char flag = line[head.size()];
        if ((flag != '0' && flag != '1') || line[head.size() + 1] != ' ')
            return false;
        v.present = flag == '1';
        std::string rest = line.substr(head.size() + 2);
        int32_t type = 0;
        // What is left is a blank and two digits for each byte, so its length must be odd. The
        // bytes 30 00 leave " 3000", 5 characters, which give 2 bytes; a value without data leaves
        // the blank alone.
        if (!ZNTConsumeHexInt(rest, type) || rest.empty() || rest[0] != ' ' || rest.size() % 2 != 1)
            return false;
        rest.erase(0, 1);
        v.type = static_cast<DWORD>(type);
        v.bytes.resize(rest.size() / 2);
        if (!ZNTDeserializeHex(rest, v.bytes.data(), v.bytes.size()))
            return false;
        values.emplace_back(name, v);
    }
    return true;
}

} // namespace

// SecureZeroMemory is used because a plain memset before clear could be optimised away. It has to
// run first, as clear sets the size to 0.
void ZNTWipe(std::string& text) {
    if (!text.empty())
        SecureZeroMemory(text.data(), text.size());
    text.clear();
}

// Encrypts with the Windows data protection API under the current user's key, so another account
// cannot normally decrypt the result. On failure the output is empty.
bool ZNTProtectForUser(const std::string& plain, std::string& protectedBytes) {
    protectedBytes.clear();
    // The blob needs a writable pointer, hence the copy; it holds the plain text and is wiped
    // before the result is even tested.
    std::string copy = plain;
    DATA_BLOB in{static_cast<DWORD>(copy.size()), reinterpret_cast<BYTE*>(copy.data())};
    DATA_BLOB out{};
    // With the UI forbidden, the call fails instead of showing a prompt.
    BOOL ok = CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    ZNTWipe(copy);
    if (!ok)
        return false;
    protectedBytes.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return true;
}

bool ZNTUnprotectForUser(const std::string& protectedBytes, std::string& plain) {
    // Old contents are wiped first, so a failure leaves an empty text. The two arguments must
    // therefore be different strings.
    ZNTWipe(plain);
    if (protectedBytes.empty())
        return false;
    std::string copy = protectedBytes;
    DATA_BLOB in{static_cast<DWORD>(copy.size()), reinterpret_cast<BYTE*>(copy.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    plain.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // The system's buffer holds the plain text too and is cleared before it goes back to the heap.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

// Returns 0 or the Windows error. After a read error the bytes read so far remain in the output,
// so check the result before using them.
DWORD ZNTReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    DWORD error = 0;
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            error = GetLastError();
            break;
        }
        // A successful read of 0 bytes marks the end of the file.
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    CloseHandle(file);
    return error;
}

ZNTArmResult ZNTArmAutoLogon(const std::string& user, const std::string& password, const std::string& recordPath) {
    HKEY key = nullptr;
    // Write access is asked for at once, so a caller without the rights gets ZNTArmNotWritable
    // before a record is written or a value changed.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kWinlogonKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
        return ZNTArmNotWritable;
    // An automatic logon that is already on is left alone and not recorded; otherwise a second
    // arming would overwrite the record of the original values with the armed ones.
    if (autoLogonOn(key)) {
        RegCloseKey(key);
        return ZNTArmedBefore;
    }
    // Without the record nothing could be put back: arm nothing.
    if (ZNTWriteFileAtomically(recordPath, recordText(key)) != 0) {
        RegCloseKey(key);
        return ZNTArmNoRecord;
    }
    setText(key, "DefaultUserName", user);
    storeSecret(&password);
    setText(key, "AutoAdminLogon", "1");
    setText(key, "DontDisplayLastUserName", "0");
    // Windows counts this down at each automatic logon and switches the feature off at 0, so 1
    // allows a single logon.
    DWORD count = 1;
    RegSetValueExA(key, "AutoLogonCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
    RegCloseKey(key);
    return ZNTArmed;
}

// Puts back what ZNTArmAutoLogon recorded. The record is read and checked in full before the
// registry is opened, so a missing or damaged one changes nothing.
void ZNTDisarmAutoLogon(const std::string& recordPath) {
    std::string text;
    if (ZNTReadWholeFile(recordPath, text) != 0)
        return;
    std::vector<std::pair<std::string, Value>> values;
    if (!parseRecord(text, values))
        return; // not ours to guess at
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kWinlogonKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return; // the record stays for a later try
    for (const auto& [name, v] : values) {
        if (v.present)
            RegSetValueExA(key, name.c_str(), 0, v.type, reinterpret_cast<const BYTE*>(v.bytes.data()),
                           static_cast<DWORD>(v.bytes.size()));
        else
            RegDeleteValueA(key, name.c_str());
    }
    // The record holds no password, so the secret is deleted, not put back.
    storeSecret(nullptr);
    RegCloseKey(key);
    DeleteFileA(recordPath.c_str());
}

// Tells whether automatic logon is on and for whom. The user is empty when it is off, but can also
// be empty with a true result if no name is stored.
bool ZNTAutoLogonUser(std::string& user) {
    user.clear();
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kWinlogonKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    bool on = autoLogonOn(key);
    // Going through c_str drops the stored terminator, which would otherwise become part of the
    // name.
    if (on)
        user = readValue(key, "DefaultUserName").bytes.c_str();
    RegCloseKey(key);
    return on;
}

// Registers the program for the next logon of the current user only; Windows removes a RunOnce
// entry itself when it runs it. The value name is fixed, so a second call replaces the first path.
bool ZNTSetRunOnce(const std::string& hostPath) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kRunOnceKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // Quoted, so a path with blanks names one program.
    LONG e = setText(key, kRunOnceValue, "\"" + hostPath + "\"");
    RegCloseKey(key);
    return e == ERROR_SUCCESS;
}

// Withdraws the entry of ZNTSetRunOnce; a missing key or value is simply ignored.
void ZNTRemoveRunOnce() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kRunOnceKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, kRunOnceValue);
    RegCloseKey(key);
}

bool ZNTEnableShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
    TOKEN_PRIVILEGES privileges = {};
    bool ok = LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid);
    if (ok) {
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        // AdjustTokenPrivileges also reports success when the account does not hold the privilege
        // and says so only through the last error, so that is cleared before and tested after.
        SetLastError(0);
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        ok = GetLastError() == 0;
    }
    CloseHandle(token);
    return ok;
}

// Call ZNTEnableShutdownPrivilege first, since Windows refuses the request without it. Returns 0
// once the shutdown is under way.
DWORD ZNTRequestRestart() {
    // The message is in the system code page: 0xF6 is the o with diaeresis.
    char message[] = "Selbstzerst\xF6rung in 10 Sekunden";
    // Ten seconds of notice, then programs are closed by force, even with unsaved work, and the
    // machine restarts.
    if (InitiateSystemShutdownA(nullptr, message, 10, TRUE, TRUE))
        return 0;
    DWORD e = GetLastError();
    // 0 means success here, so a failure without an error code is given a general one.
    return e ? e : ERROR_GEN_FAILURE;
}

const std::string& ZNTRelauncherImage() {
    // Joined once on the first call; the returned reference stays valid until the program ends.
    static const std::string image = [] {
        static const char* const parts[] = {
#include "RelauncherImage.inc"
        };
        std::string joined;
        for (const char* p : parts)
            joined += p;
        return joined;
    }();
    return image;
}

// Decodes the hex text, writes it to a new file and reads it back for comparison. True means the
// file on disk matched; after a failure in writing or checking, the file is deleted and the error
// reported.
bool ZNTWriteRelauncherFile(const std::string& path, const std::string& hexImage) {
    size_t n = hexImage.size() / 2;
    std::vector<unsigned char> bytes(n);
    // Two digits make a byte, so an odd length is refused, and so is an empty image.
    if (hexImage.size() % 2 != 0 || n == 0 || !ZNTDeserializeHex(hexImage, bytes.data(), n)) {
        ZNTReportInternalError(nullptr, "Unable to decode string", "ZNT_Win_Restart", __LINE__);
        return false;
    }
    // DeleteFile removes a link itself, never its target; CREATE_NEW then
    // refuses anything that appeared at the name meanwhile.
    DeleteFileA(path.c_str());
    // Opened without sharing, so no other process can open the file while it is written and
    // compared.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ZNTReportInternalError("file", ZNTErr(GetLastError()), "Unable to open file", "ZNT_Win_Restart", __LINE__);
        return false;
    }
    bool ok = true;
    size_t at = 0;
    while (ok && at < n) {
        // At most 1 MiB at a time: 2500000 bytes go out as 1048576, 1048576 and 402848.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(n - at, 1 << 20));
        DWORD written = 0;
        ok = WriteFile(file, bytes.data() + at, chunk, &written, nullptr) && written == chunk;
        at += written;
    }
    if (ok)
        ok = FlushFileBuffers(file) && GetFileSize(file, nullptr) == n;
    if (ok) {
        ok = SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0;
        std::vector<unsigned char> back(n);
        DWORD got = 0, total = 0;
        while (ok && total < n) {
            // A read of 0 bytes counts as a failure; without that test a file that ends early
            // would keep the loop running forever.
            ok = ReadFile(file, back.data() + total, static_cast<DWORD>(n - total), &got, nullptr) && got > 0;
            total += got;
        }
        ok = ok && back == bytes;
    }
    // Fetched before CloseHandle, which may overwrite the last error.
    DWORD error = ok ? 0 : GetLastError();
    if (!CloseHandle(file) && ok) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) {
        // Possible only now that the handle is closed, because it was opened without delete
        // sharing.
        DeleteFileA(path.c_str());
        ZNTReportInternalError("file", ZNTErr(error), "Unable to write file", "ZNT_Win_Restart", __LINE__);
    }
    return ok;
}

// On success the caller owns the process and thread handles in `process` and has to close both; on
// failure they are null.
bool ZNTLaunchRelauncher(const std::string& relauncherPath, const std::string& relaunchPath,
                         PROCESS_INFORMATION& process) {
    std::string command = "Relauncher.exe \"" + relaunchPath + "\"";
    // The fixed text and the two quotes take 17 characters, so the longest path that passes has
    // 242: 259 in all, plus the terminator.
    if (command.size() >= kCommandLineBuffer) {
        ZNTReportInternalError("command line", "Relaunch path too long", "ZNT_Win_Restart", __LINE__);
        return false;
    }
    char buffer[kCommandLineBuffer] = {};
    std::memcpy(buffer, command.c_str(), command.size() + 1);
    STARTUPINFOA startup = {};
    GetStartupInfoA(&startup);
    process = PROCESS_INFORMATION{};
    // The program to run comes from the first argument; the name at the start of the command line
    // only fills the child's first argument.
    return CreateProcessA(relauncherPath.c_str(), buffer, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &process) != FALSE;
}
