// The file-backed registry: the administrator switch, values in both
// character forms, the hive files and the journal of writes.
#include "system_fixture.h"

#include <gmock/gmock.h>

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <unistd.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Drives the Win32 registry calls against a registry kept in text files, one hive file per user,
// and checks both the return codes and what lands on disk. A typical test creates a key, writes
// and reads values through it, then calls restart so that the next open has to rely on the saved
// hive. Tests that look at earlier files again pass true as restart's second argument. Besides the
// API results they inspect file modes, inodes, raw hive text, the journal of writes and the list
// of live handles. Open keys count as live handles, so the tests close what they open.
constexpr const char* kWinlogon = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";

// The size passed on includes the terminating NUL, as REG_SZ expects: "1" is stored as two bytes.
// The return code goes back unchecked so that callers can also expect a refusal.
LONG setSz(HKEY k, const char* name, const char* text) {
    return RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(std::strlen(text) + 1));
}

// An empty result means either a failed query or an empty value; pass rc to tell them apart, as
// the test for failed writes does. A value longer than 256 bytes with its NUL does not fit the
// buffer and so counts as a failure.
std::string getSz(HKEY k, const char* name, LONG* rc = nullptr) {
    // Zero-filled, so a shorter value stored without its NUL still ends properly when it becomes a
    // std::string.
    char buf[256] = "";
    DWORD size = sizeof buf, type = 0;
    LONG e = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    if (rc)
        *rc = e;
    return e == 0 ? std::string(buf) : std::string();
}

// Lists the names in a folder, leaving out those that start with a dot, which covers "." and "..".
// A folder that cannot be opened gives an empty list.
std::vector<std::string> folder(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        ::closedir(d);
    }
    // readdir promises no order, so the names are sorted to make comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(WinSystem, MachineKeysNeedTheAdministratorToWrite) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kWinlogon, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_ACCESS_DENIED);
    // The refused create must leave no key behind, so even a read-only open finds nothing.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kWinlogon, 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    // The root handle itself is also closed to writes, not just the keys below it.
    EXPECT_EQ(setSz(HKEY_LOCAL_MACHINE, "x", "y"), ERROR_ACCESS_DENIED);

    restart(winsi::Config().set("admin", "true"), true);
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kWinlogon, 0, nullptr, 0, KEY_WRITE, nullptr, &k, &disposition), 0);
    // The disposition confirms that the earlier refused attempt did not create the key after all.
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    EXPECT_EQ(setSz(k, "AutoAdminLogon", "1"), 0);
    EXPECT_EQ(RegCloseKey(k), 0);

    // The same machine without administrator rights: reading works, writing not.
    restart({}, true);
    // The right is checked when the key is opened. KEY_WRITE is a bundle of rights and
    // KEY_SET_VALUE is one of them; asking for that one alone is refused too.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kWinlogon, 0, KEY_WRITE, &k), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kWinlogon, 0, KEY_SET_VALUE, &k), ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kWinlogon, 0, KEY_READ, &k), 0);
    EXPECT_EQ(getSz(k, "AutoAdminLogon"), "1");
    // The handle was opened with KEY_READ, so the write fails on the handle as well.
    EXPECT_EQ(setSz(k, "AutoAdminLogon", "0"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(k), 0);
    // The user's own hive is always writable.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0, nullptr,
                              0, KEY_WRITE, nullptr, &k, nullptr),
              0);
    // Quotes and backslashes inside the data must be accepted as they are.
    EXPECT_EQ(setSz(k, "Acrobat", "\"Z:\\opt\\host\\hoststand\""), 0);
    EXPECT_EQ(RegCloseKey(k), 0);
}

TEST_F(WinSystem, ValuesInBothCharacterForms) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              0);
    // A narrow string reads back wide and the other way round.
    EXPECT_EQ(setSz(k, "Name", "M\xe4rz"), 0);
    wchar_t wbuf[16];
    DWORD size = sizeof wbuf, type = 0;
    // The value was written as "Name" and is asked for as "NAME": lookups ignore case.
    ASSERT_EQ(RegQueryValueExW(k, L"NAME", nullptr, &type, reinterpret_cast<BYTE*>(wbuf), &size), 0);
    EXPECT_EQ(type, DWORD(REG_SZ));
    // Sizes are in bytes, not characters: four letters and the NUL make five wchar_t.
    EXPECT_EQ(size, DWORD(5 * sizeof(wchar_t)));
    EXPECT_STREQ(wbuf, L"M\u00e4rz");
    const wchar_t wide[] = L"\u00c9t\u00e9";
    ASSERT_EQ(RegSetValueExW(k, L"Season", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide), sizeof wide), 0);
    EXPECT_EQ(getSz(k, "season"), "\xc9t\xe9");

    // An asymmetric number shows the byte order: 0x12345678 must come back as 78 56 34 12 in the
    // table below.
    DWORD d = 0x12345678;
    ASSERT_EQ(RegSetValueExA(k, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), sizeof d), 0);
    // The array holds nine bytes: "one" and "two" with a NUL each, plus the NUL the compiler adds,
    // which serves as the end of the list. Hence sizeof and not strlen.
    const char multi[] = "one\0two\0";
    ASSERT_EQ(RegSetValueExA(k, "List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi), 0);
    const BYTE blob[] = {0, 1, 2, 0xFF};
    ASSERT_EQ(RegSetValueExA(k, "Blob", 0, REG_BINARY, blob, sizeof blob), 0);

    // The bytes are std::string objects built with explicit lengths, because the data contains
    // NULs that would otherwise cut them short.
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {"Count", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
        {"List", REG_MULTI_SZ, std::string(multi, sizeof multi)},
        {"Blob", REG_BINARY, std::string("\0\1\2\xFF", 4)},
        {"Name", REG_SZ, std::string("M\xe4rz\0", 5)},
    };
    // Each value goes through the usual three calls: ask for the size with no buffer, try a buffer
    // that is too small, then read with the right size.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD t = 0, need = 0;
        ASSERT_EQ(RegQueryValueExA(k, c.name, nullptr, &t, nullptr, &need), 0) << "size query";
        EXPECT_EQ(t, c.type);
        EXPECT_EQ(need, DWORD(c.bytes.size()));
        std::string buf(need, '?');
        // One byte short, for example 3 for the four-byte Count. The call must refuse and write
        // the full size back into small, so a caller can retry with it.
        DWORD small = need - 1;
        EXPECT_EQ(RegQueryValueExA(k, c.name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf.data()), &small),
                  ERROR_MORE_DATA);
        EXPECT_EQ(small, need);
        ASSERT_EQ(RegQueryValueExA(k, c.name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf.data()), &need), 0);
        EXPECT_EQ(buf, c.bytes);
    }
    EXPECT_EQ(RegQueryValueExA(k, "missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

    // Enumeration in the order of creation, names cut refused.
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[32];
        // Set anew on each pass, because the call takes the buffer size in and gives the name's
        // length out, without the NUL.
        DWORD chars = sizeof name;
        LONG e = RegEnumValueA(k, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(e, 0);
        EXPECT_EQ(chars, DWORD(std::strlen(name)));
        names.push_back(name);
    }
    EXPECT_THAT(names, ElementsAre("Name", "Season", "Count", "List", "Blob"));
    // "Name" has four letters and needs five bytes with its NUL, so a buffer of four is just too
    // small.
    char shortName[4];
    DWORD chars = sizeof shortName;
    EXPECT_EQ(RegEnumValueA(k, 0, shortName, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    // A handle without the right to set values.
    HKEY reader = nullptr;
    // Opened with other capitals than it was created with, while k stays open; the rights belong
    // to each handle and not to the key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\TEST", 0, KEY_READ, &reader), 0);
    EXPECT_EQ(setSz(reader, "x", "y"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(reader, "Name"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(reader), 0);
    EXPECT_EQ(RegDeleteValueA(k, "name"), 0);
    // The second delete fails, which proves that the first, given in lower case, really removed
    // "Name".
    EXPECT_EQ(RegDeleteValueA(k, "name"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(k), 0);
}

TEST_F(WinSystem, HiveFilesArePrivateRewrittenWholeAndReadAgain) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\A\\B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              0);
    const std::string hive = onC("StandIn/Registry/HKCU-tester.reg");
    EXPECT_EQ(modeOf(hive), mode_t(0600));
    EXPECT_EQ(modeOf(onC("StandIn/Registry")), mode_t(0700));
    // The inode identifies the file itself. A save that writes a new file and renames it over the
    // old one changes the inode, while the path stays the same.
    ino_t before = inodeOf(hive);
    // Quotes, brackets and a backslash all have a meaning in the hive's own syntax, so this text
    // would damage the file if it were written raw.
    ASSERT_EQ(setSz(k, "Path", "C:\\x \"quoted\" [odd]"), 0);
    EXPECT_NE(inodeOf(hive), before) << "replaced by a new file, never rewritten in place";
    EXPECT_EQ(modeOf(hive), mode_t(0600));
    EXPECT_EQ(folder(onC("StandIn/Registry")), std::vector<std::string>{"HKCU-tester.reg"}) << "no temporary left";
    // A volatile key works like any other while the session lasts but must be gone after the
    // restart below.
    HKEY v = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Volatile", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &v, nullptr),
              0);
    EXPECT_EQ(setSz(v, "gone", "after the restart"), 0);
    EXPECT_EQ(RegCloseKey(v), 0);
    EXPECT_EQ(RegCloseKey(k), 0);
    std::ifstream in(hive);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A key is a bracketed path on its own line, followed by its values as name, type number and
    // data; 1 is REG_SZ.
    EXPECT_THAT(text, HasSubstr("[Software\\A\\B]\n\"Path\"=1:"));

    restart({}, true);
    // The path is given in other capitals, so case must also be ignored for keys read from the
    // file.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\a\\b", 0, KEY_READ, &k), 0);
    EXPECT_EQ(getSz(k, "path"), "C:\\x \"quoted\" [odd]");
    EXPECT_EQ(RegCloseKey(k), 0);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Volatile", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    // Another user has a hive of his own.
    restart(winsi::Config().set("user", "other"), true);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\A\\B", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

TEST_F(WinSystem, HiveLinesNamingWhatTheRegistryCannotHoldAreSkippedWithTheirValues) {
    // Each damaged key comes with a value; the good key after it must keep its own.
    std::string tooDeep = "[Software";
    for (int level = 1; level < 513; ++level)
        tooDeep += "\\k";
    // Percent escapes stand for bytes in hex: %00 is a NUL and %5C a backslash, neither of which
    // may be part of a key name. The others fail on length, with a name of 256 characters, and on
    // depth.
    const std::string damagedKeys[] = {"[Software\\Bad%00Nul]", "[Software\\Bad%5CSlash]", "[Software\\Bad%5C]",
                                       "[Software\\" + std::string(256, 'n') + "]", tooDeep + "]"};
    std::string text = "; registry hive HKCU of the Windows stand-in\n";
    for (const std::string& key : damagedKeys)
        text += key + "\n\"lost\"=1:78\n";
    // The data is hex as well: 6F6B is "ok", the text expected further down. The first value has a
    // NUL in its name and must be dropped without taking "kept" with it.
    text += "[Software\\Good]\n\"with%00nul\"=1:78\n\"kept\"=1:6F6B\n";
    ::mkdir(onC("StandIn").c_str(), 0700);
    ::mkdir(onC("StandIn/Registry").c_str(), 0700);
    std::ofstream(onC("StandIn/Registry/HKCU-tester.reg")) << text;
    // The hive was written behind the registry's back, so a restart is needed to have it read.
    restart({}, true);

    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &software), 0);
    std::vector<std::string> keys;
    char name[512];
    for (DWORD i = 0;; ++i) {
        DWORD chars = sizeof name;
        if (RegEnumKeyExA(software, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != 0)
            break;
        // Built from the reported length, so a NUL inside a name would show up in the comparison
        // instead of cutting the name short.
        keys.push_back(std::string(name, chars));
    }
    EXPECT_THAT(keys, ElementsAre("Good")) << "only the key the registry can hold";
    HKEY good = nullptr;
    ASSERT_EQ(RegOpenKeyExA(software, "Good", 0, KEY_READ, &good), 0);
    EXPECT_EQ(getSz(good, "kept"), "ok");
    std::vector<std::string> values;
    for (DWORD i = 0;; ++i) {
        DWORD chars = sizeof name;
        if (RegEnumValueA(good, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != 0)
            break;
        values.push_back(std::string(name, chars));
    }
    EXPECT_THAT(values, ElementsAre("kept")) << "the value whose name holds a NUL is skipped";
    EXPECT_EQ(RegCloseKey(good), 0);
    EXPECT_EQ(RegCloseKey(software), 0);
}

TEST_F(WinSystem, KeysNestAtMost512LevelsDeep) {
    std::string path = "Software";
    // "Software" and 511 times "\k" make exactly 512 levels, the deepest path allowed.
    for (int level = 1; level < 512; ++level)
        path += "\\k";
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
    HKEY deeper = nullptr;
    // Relative to k this is a single name, but the depth counts from the root: it would be level
    // 513.
    EXPECT_EQ(RegCreateKeyExA(k, "one more", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deeper, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(setSz(k, "deepest", "kept"), 0);
    EXPECT_EQ(RegCloseKey(k), 0);
    // The limit must be the same for reading the file as for creating keys, or the deepest key
    // would be lost here.
    restart({}, true);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k), 0);
    EXPECT_EQ(getSz(k, "deepest"), "kept");
    EXPECT_EQ(RegCloseKey(k), 0);
}

TEST_F(WinSystem, AWriteThatCannotReachTheHiveFileChangesNothing) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Keep", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              0);
    ASSERT_EQ(setSz(k, "old", "1"), 0);
    // The hive file's name now belongs to a folder: every rename onto it fails.
    const std::string hive = onC("StandIn/Registry/HKCU-tester.reg");
    // The file has to go first, since mkdir fails on an existing name. Keys and values stay
    // readable through k, because they are also held in memory.
    ASSERT_EQ(::unlink(hive.c_str()), 0);
    ASSERT_EQ(::mkdir(hive.c_str(), 0700), 0);
    // Creating the key and setting "old" were journaled; clearing them lets the check at the end
    // expect an empty journal.
    winsi::clearJournal();
    EXPECT_NE(setSz(k, "new", "2"), 0);
    EXPECT_NE(setSz(k, "old", "changed"), 0);
    EXPECT_NE(RegDeleteValueA(k, "old"), 0);
    HKEY sub = nullptr;
    // This would create two keys at once. When saving fails both must be taken back, which is why
    // "Sub" is looked up again below.
    EXPECT_NE(RegCreateKeyExA(k, "Sub\\Deeper", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), 0);
    EXPECT_NE(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Keep"), 0);
    // Both the overwrite and the delete failed, so the old data must still be there.
    EXPECT_EQ(getSz(k, "old"), "1");
    LONG rc = 0;
    // Only the return code matters here, since an empty string alone would not prove that the
    // value is missing.
    getSz(k, "new", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(k, "Sub", 0, KEY_READ, &sub), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(journalTexts("registry").empty()) << "nothing happened, so nothing is journaled";
    EXPECT_EQ(RegCloseKey(k), 0);
    ::rmdir(hive.c_str());
}

TEST_F(WinSystem, EveryWriteIsJournaledInOrder) {
    restart(winsi::Config().set("admin", "true"));
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kWinlogon, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), 0);
    EXPECT_EQ(setSz(k, "DefaultUserName", "abc"), 0);
    DWORD one = 1;
    EXPECT_EQ(RegSetValueExA(k, "AutoLogonCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), 0);
    EXPECT_EQ(RegDeleteValueA(k, "DefaultUserName"), 0);
    EXPECT_EQ(RegCloseKey(k), 0);
    const std::string key = std::string("HKLM\\") + kWinlogon;
    // The list is exact and in order. Creating a nested key gives one entry for the full path,
    // numbers are written in decimal, and closing the key leaves no entry.
    EXPECT_THAT(journalTexts("registry"),
                ElementsAre(key + ": created", key + ": set \"DefaultUserName\" REG_SZ \"abc\"",
                            key + ": set \"AutoLogonCount\" REG_DWORD 1", key + ": deleted value \"DefaultUserName\""));
}

TEST_F(WinSystem, KeysAreDeletedLeafFirstAndStaleHandlesFail) {
    HKEY a = nullptr, b = nullptr;
    // Despite the names, b is the leaf T\A\B and a is the top key T; deletes below are relative to
    // a.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "T\\A\\B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &b, nullptr), 0);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "T", 0, KEY_ALL_ACCESS, &a), 0);
    char name[16];
    DWORD chars = sizeof name;
    ASSERT_EQ(RegEnumKeyExA(a, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(name, "A");
    // The previous call replaced the buffer size with the length of "A", so it must be restored.
    chars = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(a, 1, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegDeleteKeyA(a, "A"), ERROR_ACCESS_DENIED) << "it still has a subkey";
    EXPECT_EQ(RegDeleteKeyA(a, "A\\B"), 0);
    // The handle b stays open after its key is deleted: using it gives its own error, unlike a
    // lookup by path, which finds nothing.
    EXPECT_EQ(setSz(b, "x", "y"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKeyA(a, "A\\B"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(a, "a"), 0);
    // The stale handle outlives its key and that key's parent.
    auto live = winsi::liveHandles();
    EXPECT_THAT(live, ::testing::Contains(HasSubstr("HKCU\\T\\A\\B")));
    // A stale handle must still be closed, and closing it succeeds.
    EXPECT_EQ(RegCloseKey(b), 0);

    // Roots and handles that are not keys.
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "x", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    // A number that belongs to no key is told apart from a valid root without that subkey, as in
    // the line before.
    EXPECT_EQ(RegOpenKeyExA(HKEY(0x14FF7FFFu), "x", 0, KEY_READ, &k), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY(0x14FF7FFFu)), ERROR_INVALID_HANDLE);
    // Closing a predefined root succeeds, and it never counts as a live handle.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), 0);
    // An open key is a live handle: the reset refuses while it is open.
    auto left = winsi::resetForTest(testsupport::standInTestConfig());
    // Only a is still open: b was closed and the failed opens left nothing. The entry names the
    // kind of handle and its path.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_THAT(left[0], HasSubstr("registry key"));
    EXPECT_THAT(left[0], HasSubstr("HKCU\\T"));
    EXPECT_EQ(RegCloseKey(a), 0);
}

} // namespace
