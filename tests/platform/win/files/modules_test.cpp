// Modules and resources: the module table, module names and paths, code and
// data-file loading, and resources compiled from .rc scripts, read back
// from the modules' .winres sections.
#include "files_fixture.h"

#include <shlobj.h>

#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <filesystem>

namespace {

// A path without a Windows spelling becomes "?", so the test goes on to fail at its own checks
// instead of reading an empty optional.
std::wstring winPath(const std::string& linux) { return winsi::toWindowsPath(linux).value_or(L"?"); }
// Cuts each character to one byte, so it is right only for ASCII text.
std::string narrow(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }

// Reads byte by byte, low byte first, so p may have any alignment: 34 12 gives 0x1234.
uint16_t word(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// The high word is widened before the shift; as a promoted int, a value from 0x8000 up would
// overflow when shifted by 16.
uint32_t dword(const uint8_t* p) { return uint32_t(word(p)) | (uint32_t(word(p + 2)) << 16); }
// Rounds up to a multiple of 4: 92 stays 92, 93 becomes 96.
size_t align4(size_t v) { return (v + 3) & ~size_t(3); }
// Resource text has 16-bit units while wchar_t has 32 bits on Linux, so it is copied unit by unit.
// The text must end in a zero unit, as no length is checked.
std::wstring text16(const uint8_t* p) {
    std::wstring s;
    for (; word(p); p += 2)
        s += wchar_t(word(p));
    return s;
}

// The walk that system code does over a version block: fixed information at
// 40, the first string table, strings compared exactly.
bool versionString(HMODULE m, const std::wstring& key, std::wstring& value, bool& debug) {
    // Resource 1 of type 16 is the version block, the same one that RT_VERSION names.
    HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));
    if (!r)
        return false;
    HGLOBAL g = LoadResource(m, r);
    auto* base = static_cast<const uint8_t*>(LockResource(g));
    if (!base)
        return false;
    // The first word of the block is its length in bytes; it bounds the walk below.
    size_t total = word(base);
    // The fixed information starts at 40 because the 6-byte header and the 32 bytes of
    // "VS_VERSION_INFO" with its terminator end at 38, rounded up to 4. The value compared is the
    // signature of VS_FIXEDFILEINFO.
    if (dword(base + 40) != 0xFEEF04BD)
        return false;
    // The file flags lie 28 bytes into the fixed information, and bit 0 is VS_FF_DEBUG. It is set
    // before the search, so the caller gets it even when the key is not found.
    debug = dword(base + 40 + 28) & 1;
    // The fixed information is 52 bytes long, so the next block starts at 92.
    size_t sfi = align4(40 + 52);
    // The header and the name "StringFileInfo" take 6 + 30 = 36 bytes, which puts the first string
    // table at 128.
    size_t table = align4(sfi + 36);
    size_t tableEnd = table + word(base + table);
    // A table header is 6 bytes plus 18 for its eight-digit name, so the first string is at 152. A
    // string's length leaves out the padding after it, hence the rounding at each step.
    for (size_t s = align4(table + 24); s < tableEnd && s < total; s = align4(s + word(base + s))) {
        std::wstring k = text16(base + s + 6);
        if (k == key) {
            // The value follows the key's terminator, rounded up to 4. For "ProductVersion" that
            // is 6 + 2 * 15 = 36 bytes after the start of the string.
            value = text16(base + align4(s + 6 + 2 * (k.size() + 1)));
            return true;
        }
        // A length of zero would leave s where it is and the loop would never end.
        if (word(base + s) == 0)
            break;
    }
    return false;
}

class WinModules : public WinFiles {};

TEST_F(WinModules, VersionResourceAndStringTableReadBack) {
    HMODULE m = LoadLibraryExW(winPath(PROBE_MODULE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(m) << GetLastError();
    std::wstring v;
    bool debug = false;
    ASSERT_TRUE(versionString(m, L"ProductVersion", v, debug));
    EXPECT_EQ(v, L"2.5.1");
    EXPECT_TRUE(debug);
    // The module holds two keys that differ only in case, with different values, so a search
    // ignoring case would show up here or in the next check.
    EXPECT_FALSE(versionString(m, L"PRODUCTVERSION", v, debug)) << "keys compare exactly";
    EXPECT_TRUE(versionString(m, L"productversion", v, debug));
    EXPECT_EQ(v, L"wrong case");

    HRSRC r = FindResourceA(m, MAKEINTRESOURCEA(1), RT_VERSION);
    ASSERT_TRUE(r);
    HGLOBAL g = LoadResource(m, r);
    // The size reported for the resource must agree with the length the version block states about
    // itself.
    EXPECT_EQ(SizeofResource(m, r), DWORD(word(static_cast<const uint8_t*>(LockResource(g)))));
    // System code reads the block's 32-bit fields in place, which needs an address divisible by 4.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(LockResource(g)) % 4, 0u);
    EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16)), r) << "one handle per resource";

    wchar_t buf[64];
    // Strings are stored in blocks of 16, block number id / 16 + 1. String 1 is in block 1, string
    // 17 is entry 1 of block 2, and string 300 is entry 12 of block 19.
    EXPECT_EQ(LoadStringW(m, 1, buf, 64), 5);
    EXPECT_STREQ(buf, L"Probe");
    EXPECT_EQ(LoadStringW(m, 17, buf, 64), 9);
    EXPECT_STREQ(buf, L"Seventeen");
    EXPECT_EQ(LoadStringW(m, 300, buf, 64), 6);
    EXPECT_STREQ(buf, L"K\u00e4se \u20ac");
    char narrow[64];
    EXPECT_EQ(LoadStringA(m, 300, narrow, 64), 6);
    // The narrow call converts to code page 1252, where the euro sign is the single byte 0x80, so
    // the count stays at 6.
    EXPECT_STREQ(narrow, "K\xe4se \x80");
    EXPECT_EQ(LoadStringW(m, 1, buf, 4), 3) << "cut to size - 1";
    EXPECT_STREQ(buf, L"Pro");
    // String 2 shares block 1 with string 1, so the block is found and the missing entry itself
    // must be reported.
    EXPECT_EQ(LoadStringW(m, 2, buf, 64), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));

    // The user's language: the neutral table still comes first.
    winsi::configure(winsi::Config().set("locale", "de-DE"));
    EXPECT_EQ(LoadStringW(m, 1, buf, 64), 5);
    EXPECT_STREQ(buf, L"Probe");

    // Exact languages, named resources.
    HRSRC de = FindResourceExW(m, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(1), MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN));
    // Block 1 of the string type (6) exists in German too, so the neutral "Probe" above was a
    // choice between two tables.
    EXPECT_TRUE(de);
    EXPECT_FALSE(FindResourceExW(m, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(1), MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH)));
    // Type and name exist here and only the language is missing, which has an error code of its
    // own.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_LANG_NOT_FOUND));
    HRSRC cfg = FindResourceW(m, L"config", MAKEINTRESOURCEW(10));
    ASSERT_TRUE(cfg);
    EXPECT_EQ(std::memcmp(LockResource(LoadResource(m, cfg)), "abc", 3), 0);
    // The type is looked up before the name: nothing of type 5 exists, so the error is about the
    // type. Below, type 10 exists and the error is about the name.
    EXPECT_FALSE(FindResourceA(m, "CONFIG", MAKEINTRESOURCEA(5)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_FALSE(FindResourceA(m, "OTHER", MAKEINTRESOURCEA(10)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));

    EXPECT_TRUE(FreeLibrary(m));
    // g was taken while the module was loaded; after the last FreeLibrary it must answer null
    // instead of an address in unloaded data.
    EXPECT_FALSE(LockResource(g)) << "resources go with their module";
    EXPECT_FALSE(FreeLibrary(m));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(WinModules, DataFileModulesRunNoCodeAndHaveNoName) {
    HMODULE m = LoadLibraryExA(narrow(winPath(DATA_MODULE)).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(m);
    wchar_t buf[32];
    EXPECT_EQ(LoadStringW(m, 5, buf, 32), 4);
    EXPECT_STREQ(buf, L"cinq");
    // The module is mapped only as data, so there is no code to hand out an address for.
    EXPECT_FALSE(GetProcAddress(m, "PlugInMain"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    wchar_t name[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameW(m, name, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(GetModuleHandleW(L"WinFilesData_fr.dll")) << "data files are not found by name";
    // A second load of the same file gives the same handle and counts one more reference, so two
    // FreeLibrary calls are due.
    HMODULE again = LoadLibraryExW(winPath(DATA_MODULE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_EQ(again, m);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_TRUE(FreeLibrary(m));

    HMODULE bare = LoadLibraryExW(winPath(BARE_MODULE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(FindResourceW(bare, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16)));
    // A module with no resources at all has a different error from one that lacks only the type or
    // the name.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_EQ(LoadStringW(bare, 1, buf, 32), 0);
    EXPECT_TRUE(FreeLibrary(bare));
}

TEST_F(WinModules, DataFileLoadRunsNoConstructor) {
    const std::string marker = onC("constructor-ran");
    // The trap module's constructor leaves a file at this path, so the variable must be set before
    // either load.
    ASSERT_EQ(::setenv("WINSI_TRAP_MARKER", marker.c_str(), 1), 0);
    HMODULE data = LoadLibraryExW(winPath(TRAP_MODULE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(data) << GetLastError();
    wchar_t buf[16];
    EXPECT_EQ(LoadStringW(data, 5, buf, 16), 4) << "its resources are there";
    EXPECT_FALSE(linuxExists(marker)) << "a data-file load ran the module's code";
    EXPECT_TRUE(FreeLibrary(data));
    // The control: loading it as code does run the constructor.
    HMODULE code = LoadLibraryW(winPath(TRAP_MODULE).c_str());
    ASSERT_TRUE(code) << GetLastError();
    // Without this control, a constructor that never wrote its marker would let the check above
    // pass for nothing.
    EXPECT_TRUE(linuxExists(marker));
    EXPECT_TRUE(FreeLibrary(code));
    ::unsetenv("WINSI_TRAP_MARKER");
}

TEST_F(WinModules, CodeModulesExportOnlyTheirEntry) {
    std::wstring path = winPath(PROBE_MODULE);
    HMODULE m = LoadLibraryW(path.c_str());
    ASSERT_TRUE(m) << GetLastError();
    auto entry = reinterpret_cast<int (*)(int)>(GetProcAddress(m, "PlugInMain"));
    ASSERT_TRUE(entry);
    // Calling the entry shows that the address leads to running code, not just to a name in a
    // table.
    EXPECT_EQ(entry(41), 42);
    EXPECT_FALSE(GetProcAddress(m, "probeHidden"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    // MAKEINTRESOURCEA(1) asks for an export by ordinal, which finds nothing here.
    EXPECT_FALSE(GetProcAddress(m, MAKEINTRESOURCEA(1)));

    HMODULE byAddress = nullptr;
    // The flag for an unchanged count matters: a reference taken here would keep the module loaded
    // past the last FreeLibrary below.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(entry), &byAddress));
    EXPECT_EQ(byAddress, m);
    EXPECT_EQ(GetModuleHandleW(L"winfilesprobe.API"), m);
    // The name searched for is WinFilesProbe.dll, while the loaded file ends in .api.
    EXPECT_FALSE(GetModuleHandleA("WinFilesProbe")) << "\".dll\" is added to a bare name";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(GetModuleHandleW(path.c_str()), m);

    wchar_t name[MAX_PATH];
    DWORD n = GetModuleFileNameW(m, name, MAX_PATH);
    EXPECT_EQ(std::wstring(name, n), path);
    // The count goes to 2, back to 1 with the first FreeLibrary, and to 0 with the second. Looking
    // the module up by name in between adds nothing to it.
    HMODULE twice = LoadLibraryW(path.c_str());
    EXPECT_EQ(twice, m);
    EXPECT_TRUE(FreeLibrary(twice));
    EXPECT_TRUE(GetModuleHandleW(L"WinFilesProbe.api")) << "still loaded once";
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_FALSE(GetModuleHandleW(L"WinFilesProbe.api"));
}

TEST_F(WinModules, ModulesLoadedBySomeoneElseAreFoundByName) {
    // Loading with dlopen goes around LoadLibrary, so the module table has to notice the module by
    // itself.
    void* dl = ::dlopen(PROBE_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(dl);
    HMODULE m = GetModuleHandleW(L"WINFILESPROBE.api");
    ASSERT_TRUE(m);
    wchar_t name[MAX_PATH];
    DWORD n = GetModuleFileNameW(m, name, MAX_PATH);
    EXPECT_EQ(std::wstring(name, n), winPath(PROBE_MODULE));
    HMODULE byAddress = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(::dlsym(dl, "PlugInMain")), &byAddress));
    EXPECT_EQ(byAddress, m);
    // Loading it through the stand-in takes a reference of its own.
    HMODULE loaded = LoadLibraryW(winPath(PROBE_MODULE).c_str());
    EXPECT_EQ(loaded, m);
    EXPECT_TRUE(GetProcAddress(loaded, "PlugInMain"));
    // This gives back only the reference LoadLibraryW took; the one from dlopen is returned by
    // dlclose.
    EXPECT_TRUE(FreeLibrary(loaded));
    ::dlclose(dl);
    EXPECT_TRUE(GetModuleHandleA("libwinstandin.so")) << "the stand-in's own library";
}

TEST_F(WinModules, LoadFailures) {
    // MZ opens a real Windows module, but modules are ELF files here, so both ways of loading must
    // refuse it.
    writeLinux(onC("notelf.dll"), "MZ but not ELF");
    EXPECT_FALSE(LoadLibraryW(L"C:\\notelf.dll"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
    EXPECT_FALSE(LoadLibraryExW(L"C:\\notelf.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
    EXPECT_FALSE(LoadLibraryW(L"C:\\missing.dll"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    // A missing folder gives the same error as a missing file, not ERROR_PATH_NOT_FOUND.
    EXPECT_FALSE(LoadLibraryW(L"C:\\nodir\\missing.dll"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    // No load returned this value, so it has to be turned down as a handle rather than followed as
    // a pointer.
    EXPECT_FALSE(FreeLibrary(HMODULE(0x04000001u)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetModuleFileNameW(HMODULE(0x04000001u), nullptr, 0), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// A file that starts like a 64-bit ELF module, with the section table and
// the sections placed as given (offsets and sizes may lie).
std::string junkElf(uint64_t shoff, const std::vector<Elf64_Shdr>& sections, const std::string& names,
                    uint64_t entry = 0, uint64_t phoff = 0, size_t tableCount = 0) {
    // The file is laid out as header, names, section table. A true shoff is therefore 64 plus the
    // length of names; nothing here checks the one given.
    Elf64_Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS64;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_DYN;
    eh.e_machine = EM_X86_64;
    eh.e_entry = entry;
    eh.e_phoff = phoff;
    eh.e_ehsize = sizeof eh;
    eh.e_shentsize = sizeof(Elf64_Shdr);
    eh.e_shoff = shoff;
    // A tableCount above zero replaces the real number, so the header can claim more entries than
    // the file holds.
    eh.e_shnum = uint16_t(tableCount ? tableCount : sections.size());
    // Entry 1 holds the section names when there are at least two entries; otherwise entry 0 has
    // to serve.
    eh.e_shstrndx = sections.size() > 1 ? 1 : 0;
    std::string out(reinterpret_cast<const char*>(&eh), sizeof eh);
    out += names;
    for (const auto& s : sections)
        out.append(reinterpret_cast<const char*>(&s), sizeof s);
    return out;
}

// Fields not set here stay zero. name is an offset into the name string, not an index.
Elf64_Shdr section(uint32_t name, uint32_t type, uint64_t offset, uint64_t size) {
    Elf64_Shdr s{};
    s.sh_name = name;
    s.sh_type = type;
    s.sh_offset = offset;
    s.sh_size = size;
    return s;
}

TEST_F(WinModules, JunkModulesFailToLoadWithBadFormat) {
    // The length is given because the text contains zero bytes. ".shstrtab" starts at offset 1 and
    // ".winres" at 11, the name values used in the cases.
    const std::string names("\0.shstrtab\0.winres\0", 19);
    const uint64_t tableAt = sizeof(Elf64_Ehdr) + names.size();
    // This is 2^64 - 64, so adding the 64 bytes of one section header wraps to exactly 0.
    const uint64_t nearEnd = ~uint64_t(0) - 0x3F;
    const uint64_t fourGiBBeforeWrap = 0 - 0x100000000ull; // + 4 GiB + n wraps to n
    // A check of offset + size <= file size would pass the wrapping rows: 2^64 - 2^32 + 16 plus
    // 2^32 gives 16, and 16 plus 2^64 - 8 gives 8. The cut-off table claims three entries, ending
    // at 83 + 192 = 275, in a file of 83 + 128 = 211 bytes. The other rows simply reach past the
    // end.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        // 66 bytes: the one-entry section table overlaps the header, whose
        // entry point and program-header offset read as the string table's
        // offset and size.
        {"string table of 4 GiB wrapping", junkElf(0, {}, std::string(2, '\0'), fourGiBBeforeWrap + 0x10,
                                                   0x100000000ull, 1)},
        {"string table of 2^64 - 8 bytes", junkElf(0, {}, std::string(2, '\0'), 0x10, ~uint64_t(7), 1)},
        {"section table past the end", junkElf(nearEnd, {}, names, 0, 0, 3)},
        {"section table cut off", junkElf(tableAt, {section(0, 0, 0, 0), section(1, SHT_STRTAB, 64, 19)}, names, 0, 0, 3)},
        {".winres wrapping", junkElf(tableAt,
                                     {section(0, 0, 0, 0), section(1, SHT_STRTAB, 64, 19),
                                      section(11, SHT_PROGBITS, fourGiBBeforeWrap, 0x100000010ull)},
                                     names)},
        {".winres past the end", junkElf(tableAt,
                                         {section(0, 0, 0, 0), section(1, SHT_STRTAB, 64, 19),
                                          section(11, SHT_PROGBITS, 64, 4096)},
                                         names)},
        {"string table past the end", junkElf(tableAt, {section(0, 0, 0, 0), section(1, SHT_STRTAB, 64, 1 << 20)}, names)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same path, so a refused load must leave nothing behind that
        // would answer for the next one.
        writeLinux(onC("Junk.api"), c.bytes);
        for (DWORD flags : {DWORD(0), DWORD(LOAD_LIBRARY_AS_DATAFILE)}) {
            // Clears the code left by the previous round, which would otherwise satisfy the check
            // below.
            SetLastError(0);
            HMODULE m = nullptr;
            // A size taken from the file unchecked could end in a huge allocation that throws; the
            // caller must see a plain null instead.
            EXPECT_NO_THROW(m = LoadLibraryExW(L"C:\\Junk.api", nullptr, flags));
            EXPECT_FALSE(m);
            EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
        }
    }
    // A sound module without resources next to it still loads.
    HMODULE bare = LoadLibraryExW(winPath(BARE_MODULE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_TRUE(bare);
    EXPECT_TRUE(FreeLibrary(bare));
}

TEST_F(WinModules, MainProgram) {
    HMODULE self = GetModuleHandleW(nullptr);
    ASSERT_TRUE(self);
    HMODULE byAddress = nullptr;
    // winPath is a function of this program, so its address lies in the main module. Without the
    // flag for an unchanged count this call takes a reference, and the FreeLibrary below must
    // still leave the program loaded.
    ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                   reinterpret_cast<LPCSTR>(&winPath), &byAddress));
    EXPECT_EQ(byAddress, self);
    EXPECT_TRUE(FreeLibrary(self)) << "the main program cannot be freed";
    EXPECT_EQ(GetModuleHandleW(nullptr), self);

    // /proc/self/exe is a link; resolving it gives the real file, whose path the module name must
    // match.
    std::wstring exe = winPath(std::filesystem::canonical("/proc/self/exe").string());
    wchar_t name[1024];
    DWORD n = GetModuleFileNameW(nullptr, name, 1024);
    EXPECT_EQ(std::wstring(name, n), exe);
    // A name that does not fit: size - 1 characters, answer size, 122.
    n = GetModuleFileNameW(nullptr, name, 5);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::wstring(name), exe.substr(0, 4));

    // The failure is armed under the name without A or W, and the narrow call meets it.
    winsi::failNext("GetModuleFileName", "", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(GetModuleFileNameA(nullptr, reinterpret_cast<char*>(name), 100), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
}

// A module whose Windows path has `length` characters, loaded through a
// short drive that is then unmapped, so that its name reads on C:.
HMODULE loadAtLength(const std::string& cDrive, size_t length, std::wstring& expected) {
    std::string rel;
    // 3 + 5 = 8 characters are fixed; rel has to supply the rest.
    size_t fixed = 3 + std::strlen("m.api"); // "C:\" and the file name
    while (fixed + rel.size() + 101 < length)
        rel += std::string(100, 'd') + "/";
    // For 260, two folders of 101 characters with their slashes make 202, and 260 - 8 - 202 - 1 =
    // 49 letters plus a slash complete the path. For 261 it is 50 letters. Long paths are split
    // this way because Linux limits one name to 255 bytes.
    rel += std::string(length - fixed - rel.size() - 1, 'e') + "/";
    std::filesystem::create_directories(cDrive + "/" + rel);
    std::filesystem::copy_file(PROBE_MODULE, cDrive + "/" + rel + "m.api");
    // Through N: the path to load is only 8 characters long, so the length limit does not get in
    // the way of loading.
    winsi::configure(winsi::Config().set("drive.N", cDrive + "/" + rel));
    HMODULE m = LoadLibraryW(L"N:\\m.api");
    winsi::configure(winsi::Config().set("drive.N", ""));
    expected = L"C:\\" + std::wstring(rel.begin(), rel.end()) + L"m.api";
    for (auto& c : expected)
        if (c == L'/')
            c = L'\\';
    // The reference passes to the caller, who must free it.
    return m;
}

TEST_F(WinModules, ModulePathOf260CharactersFits261Fails) {
    std::wstring expected;
    HMODULE m260 = loadAtLength(cDrive, 260, expected);
    ASSERT_TRUE(m260);
    ASSERT_EQ(expected.size(), 260u);
    wchar_t buf[261];
    // 260 characters and the terminator fill the 261 places exactly, so this is the longest name
    // that is not cut.
    EXPECT_EQ(GetModuleFileNameW(m260, buf, 261), 260u);
    EXPECT_EQ(std::wstring(buf), expected);
    char narrow[261];
    EXPECT_EQ(GetModuleFileNameA(m260, narrow, 261), 260u);
    FreeLibrary(m260);

    std::string other = testsupport::freshDir("C261");
    // A fresh folder becomes C: so that the second module is a different file under its own root.
    winsi::configure(winsi::Config().set("drive.C", other));
    HMODULE m261 = loadAtLength(other, 261, expected);
    ASSERT_TRUE(m261);
    ASSERT_EQ(expected.size(), 261u);
    // The returned length equals the buffer size, though only 260 characters and a terminator were
    // stored.
    EXPECT_EQ(GetModuleFileNameW(m261, buf, 261), 261u) << "a full buffer means the name was cut";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::wstring(buf), expected.substr(0, 260));
    EXPECT_EQ(GetModuleFileNameA(m261, narrow, 261), 261u);
    FreeLibrary(m261);
}

TEST_F(WinModules, SpecialFoldersLieOnTheSystemDrive) {
    wchar_t path[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, path), S_OK);
    EXPECT_STREQ(path, L"C:\\Users\\tester\\AppData\\Roaming");
    EXPECT_TRUE(linuxExists(onC("Users/tester/AppData/Roaming")));
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_DEFAULT, path), S_OK);
    EXPECT_STREQ(path, L"C:\\ProgramData");
    char narrow[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_WINDOWS, nullptr, 0, narrow), S_OK);
    EXPECT_STREQ(narrow, "C:\\Windows");

    // 0x99 names no known folder, which is a bad argument and not a missing folder.
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x99, nullptr, 0, path), E_INVALIDARG);
    // This must run before the call with CSIDL_FLAG_CREATE, which makes the folder and would turn
    // the failure into success.
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, path), E_FAIL) << "not created without the flag";
    EXPECT_FALSE(linuxExists(onC("Users/tester/Documents")));
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
    EXPECT_STREQ(path, L"C:\\Users\\tester\\Documents");
    EXPECT_TRUE(linuxExists(onC("Users/tester/Documents")));

    winsi::failNext("SHGetFolderPath", "", ERROR_ACCESS_DENIED);
    // The injected Win32 error comes back as the matching HRESULT, since this function reports
    // through its result and not through GetLastError.
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, path), E_ACCESSDENIED);
}

} // namespace
