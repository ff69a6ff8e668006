// Shell links through COM as system code uses them, the per-thread COM
// counts with their leak report, and the shell's file attributes.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <winsi/standin.h>

#include <cstring>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "sandbox.h"
#include "standin_sandbox.h"

namespace {

class WinShell : public ::testing::Test {
protected:
    // The Linux folder behind drive C:, read from the configuration after the reset. Tests use it
    // to place files without going through the Windows calls.
    std::string cDrive;
    void SetUp() override {
        testsupport::resetStandIn();
        cDrive = winsi::configValue("drive.C").value_or("");
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on paths built
        // from an empty drive folder.
        ASSERT_FALSE(cDrive.empty());
        ASSERT_TRUE(CreateDirectoryW(L"C:\\Docs", nullptr));
        ASSERT_TRUE(CreateDirectoryW(L"C:\\Links", nullptr));
    }
    void TearDown() override {
        auto left = winsi::liveHandles();
        // The message after << is evaluated on failure alone, so front() is not called on an empty
        // list.
        EXPECT_TRUE(left.empty()) << "handles left open: " << left.front();
    }
    // Takes a path with forward slashes and the exact case of the file on disk, since the result
    // goes straight to Linux calls.
    std::string onC(const std::string& rel) const { return cDrive + "/" + rel; }
    static void writeLinux(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    static void writeLinux(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
};

// Releases an interface at scope end.
template <class I>
struct Ref {
    // Stays null when the creating call fails, and the destructor then has nothing to release.
    I* p = nullptr;
    ~Ref() {
        if (p)
            p->Release();
    }
    // Hands out the address of p without releasing what p already holds, so use it once per Ref.
    void** out() { return reinterpret_cast<void**>(&p); }
    I* operator->() const { return p; }
};

// Holds a CoInitialize for the scope.
struct ComScope {
    // S_FALSE, the answer when the thread was already initialized, counts as success too and is
    // balanced in the destructor. Declare a ComScope before the Refs of a test: destructors run in
    // reverse order, so the interfaces go first and the COM count last.
    HRESULT hr = CoInitialize(nullptr);
    ~ComScope() {
        if (SUCCEEDED(hr))
            CoUninitialize();
    }
};

// Writes a shell link to target at linkPath and returns the first HRESULT that fails. The calling
// thread must have COM initialized, otherwise the creation is refused. The Refs release both
// interfaces on the early returns as well.
HRESULT saveLink(const char* target, const wchar_t* linkPath) {
    Ref<IShellLinkA> link;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.out());
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = link->SetPath(target)))
        return hr;
    Ref<IPersistFile> file;
    if (FAILED(hr = link->QueryInterface(IID_IPersistFile, file.out())))
        return hr;
    return file->Save(linkPath, TRUE);
}

// What the link resolution of system code does: attributes, COM, load, path.
struct Resolved {
    HRESULT hr = E_FAIL;
    std::string path;
};
// Takes the steps in order and stops at the first failure with its code in hr. The path then stays
// empty, so a caller must look at hr to tell a failed load from a link that has no path.
Resolved resolve(const wchar_t* linkPath, DWORD flags = SLGP_UNCPRIORITY) {
    Resolved r;
    Ref<IShellLinkA> link;
    if (FAILED(r.hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.out())))
        return r;
    Ref<IPersistFile> file;
    if (FAILED(r.hr = link->QueryInterface(IID_IPersistFile, file.out())))
        return r;
    if (FAILED(r.hr = file->Load(linkPath, STGM_READ)))
        return r;
    // Filled beforehand so that an empty path in the result proves GetPath cleared the buffer; the
    // printer link below depends on this.
    char buf[MAX_PATH] = "junk";
    WIN32_FIND_DATAA fd;
    r.hr = link->GetPath(buf, MAX_PATH, &fd, flags);
    // Copied whatever GetPath answered, because S_FALSE is a success code that comes with an empty
    // path.
    r.path = buf;
    return r;
}

// Returns the attributes, or 0xFFFFFFFF when the call fails; the tables below use that value for
// an expected failure. The call's own return value goes to result if the caller asks for it.
DWORD shellAttributes(const char* path, DWORD_PTR* result = nullptr) {
    SHFILEINFOA info;
    // A pattern other than zero makes an attribute field that the call left unwritten show up as a
    // wrong value.
    std::memset(&info, 0xAB, sizeof info);
    DWORD_PTR ok = SHGetFileInfoA(path, 0, &info, sizeof info, SHGFI_ATTRIBUTES);
    if (result)
        *result = ok;
    return ok ? info.dwAttributes : 0xFFFFFFFF;
}

TEST_F(WinShell, ComCountsPerThreadAndRefusesEarlyOrForeignCreation) {
    // Starts as a non-null value so that the check after the refused creation proves the out
    // pointer was cleared.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &p),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    // The refused change of mode adds nothing to the count. S_OK and S_FALSE each added one, which
    // is why two CoUninitialize calls end this test.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);

    // Another thread has counts of its own.
    HRESULT onOther = S_OK, otherInit = S_OK;
    // The new thread is refused creation although this one is initialized, and may then choose the
    // multithreaded mode although this one is apartment threaded. It balances its own count before
    // it ends.
    std::thread([&] {
        void* q = nullptr;
        onOther = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &q);
        otherInit = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CoUninitialize();
    }).join();
    EXPECT_EQ(onOther, CO_E_NOTINITIALIZED);
    EXPECT_EQ(otherInit, S_OK);

    // A GUID that serves twice in the table: as a class that is not registered and as an interface
    // the link object lacks.
    const CLSID other = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    struct Case {
        const char* what;
        const CLSID* cls;
        bool aggregate;
        DWORD context;
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {"unknown class", &other, false, CLSCTX_INPROC_SERVER, &IID_IShellLinkA, REGDB_E_CLASSNOTREG},
        {"out of process only", &CLSID_ShellLink, false, CLSCTX_LOCAL_SERVER, &IID_IShellLinkA, REGDB_E_CLASSNOTREG},
        {"aggregation", &CLSID_ShellLink, true, CLSCTX_INPROC_SERVER, &IID_IShellLinkA, CLASS_E_NOAGGREGATION},
        {"interface it lacks", &CLSID_ShellLink, false, CLSCTX_INPROC_SERVER, &other, E_NOINTERFACE},
        {"persist file directly", &CLSID_ShellLink, false, CLSCTX_ALL, &IID_IPersistFile, S_OK},
    };
    // Merely a non-null outer pointer. It points at no real object, so the refusal has to come
    // before the pointer is used.
    IUnknown* outer = reinterpret_cast<IUnknown*>(&p);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Non-null again for each row, so that a failing row must clear it and a succeeding row
        // must replace it with an interface that is released below.
        void* obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(CoCreateInstance(*c.cls, c.aggregate ? outer : nullptr, c.context, *c.iid, &obj), c.expected);
        EXPECT_EQ(obj == nullptr, FAILED(c.expected));
        if (obj)
            static_cast<IUnknown*>(obj)->Release();
    }
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &p),
              CO_E_NOTINITIALIZED);
}

TEST_F(WinShell, InterfacesShareOneObjectAndItsCount) {
    ComScope com;
    Ref<IShellLinkA> link;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.out()), S_OK);
    // AddRef answers the new count: one from the creation and one from this call. The Release
    // after it brings the count back to one.
    EXPECT_EQ(link->AddRef(), 2u);
    EXPECT_EQ(link->Release(), 1u);
    Ref<IPersistFile> file;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, file.out()), S_OK);
    // COM identity is decided by IUnknown: asked through either interface, the object has to give
    // the same pointer.
    Ref<IUnknown> a, b;
    ASSERT_EQ(link->QueryInterface(IID_IUnknown, a.out()), S_OK);
    ASSERT_EQ(file->QueryInterface(IID_IUnknown, b.out()), S_OK);
    EXPECT_EQ(a.p, b.p) << "one identity";
    // Four holders and this extra reference make five. The Release below takes the extra one back,
    // so the Refs bring the count to zero at the end.
    EXPECT_EQ(link->AddRef(), 5u) << "link, file, a and b hold it";
    link->Release();
    CLSID cls{};
    EXPECT_EQ(file->GetClassID(&cls), S_OK);
    EXPECT_TRUE(cls == CLSID_ShellLink);
    // A new object has no unsaved changes, which IsDirty reports as S_FALSE; setting a text field
    // turns the answer to S_OK.
    EXPECT_EQ(file->IsDirty(), S_FALSE);
    EXPECT_EQ(link->SetDescription("x"), S_OK);
    EXPECT_EQ(file->IsDirty(), S_OK);
    void* none = reinterpret_cast<void*>(1);
    // The query works in both directions: the file interface leads back to the link interface.
    // This reference is held by no Ref and is released by hand.
    EXPECT_EQ(file->QueryInterface(IID_IShellLinkA, &none), S_OK);
    static_cast<IUnknown*>(none)->Release();
}

TEST_F(WinShell, ResetRefusesWhileComCountsOrObjectsAreLive) {
    // Tries a reset and tells whether one of the leftover lines contains needle. A refused reset
    // has to leave the state alone, since the steps below go on using COM and the link after it.
    auto refused = [](const std::string& needle) {
        auto left = winsi::resetForTest(testsupport::standInTestConfig());
        for (auto& line : left)
            if (line.find(needle) != std::string::npos)
                return true;
        ADD_FAILURE() << "no leftover mentions " << needle << " (" << left.size() << " lines)";
        return false;
    };
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_TRUE(refused("without CoUninitialize"));
    IShellLinkA* link = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    // The object outlives the COM count here, so the next refusal has to come from the unreleased
    // object.
    CoUninitialize();
    EXPECT_TRUE(refused("ShellLink object"));
    link->Release();
    // The link is gone by now, which leaves this block as the one reason for the next refusal.
    void* block = CoTaskMemAlloc(16);
    EXPECT_TRUE(refused("task memory"));
    CoTaskMemFree(block);
    // An empty list means the reset went through, so nothing from the refused attempts was left
    // behind.
    EXPECT_TRUE(winsi::resetForTest(testsupport::standInTestConfig()).empty());
}

TEST_F(WinShell, LinkWrittenThroughTheObjectIsALinkAndReadsBack) {
    ComScope com;
    writeLinux(onC("Docs/report.pdf"), "pdf");
    // The target is stored in normal form: c:\docs\..\Docs\report.pdf folds to C:\Docs\report.pdf,
    // which the loop below expects. The link is saved as Report.LNK and then found as report.lnk,
    // since names ignore case.
    ASSERT_EQ(saveLink("c:\\docs\\..\\Docs\\report.pdf", L"C:\\Links\\Report.LNK"), S_OK);
    DWORD_PTR ok = 0;
    EXPECT_EQ(shellAttributes("C:\\Links\\report.lnk", &ok), DWORD(SFGAO_LINK | SFGAO_FILESYSTEM));
    EXPECT_EQ(ok, DWORD_PTR(1));
    // For a target on a local drive the three flags make no difference.
    for (DWORD flags : {DWORD(SLGP_UNCPRIORITY), DWORD(0), DWORD(SLGP_RAWPATH)}) {
        Resolved r = resolve(L"C:\\Links\\report.lnk", flags);
        EXPECT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.path, "C:\\Docs\\report.pdf");
    }

    // A network target keeps its network form; the target need not exist.
    ASSERT_EQ(saveLink("\\\\Srv\\Share\\In\\gone.pdf", L"C:\\Links\\net.lnk"), S_OK);
    Resolved r = resolve(L"C:\\Links\\net.lnk");
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.path, "\\\\Srv\\Share\\In\\gone.pdf");

    // Text fields survive the file, in the narrow code page.
    Ref<IShellLinkA> link;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.out()), S_OK);
    Ref<IPersistFile> file;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, file.out()), S_OK);
    EXPECT_EQ(link->SetPath("C:\\Docs\\report.pdf"), S_OK);
    // The bytes fc and e4 are single characters of the narrow code page. They have to come back
    // unchanged after the save and the load.
    EXPECT_EQ(link->SetDescription("Bericht f\xfcr M\xe4rz"), S_OK);
    EXPECT_EQ(link->SetArguments("/p \"x y\""), S_OK);
    EXPECT_EQ(link->SetWorkingDirectory("C:\\Docs"), S_OK);
    EXPECT_EQ(file->Save(L"C:\\Links\\full.lnk", TRUE), S_OK);
    // A save that makes the file the current one also clears the dirty state the setters caused.
    EXPECT_EQ(file->IsDirty(), S_FALSE);
    Ref<IShellLinkA> again;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, again.out()), S_OK);
    Ref<IPersistFile> againFile;
    ASSERT_EQ(again->QueryInterface(IID_IPersistFile, againFile.out()), S_OK);
    ASSERT_EQ(againFile->Load(L"C:\\LINKS\\FULL.lnk", STGM_READ), S_OK);
    char text[64];
    EXPECT_EQ(again->GetDescription(text, sizeof text), S_OK);
    EXPECT_STREQ(text, "Bericht f\xfcr M\xe4rz");
    // Eight bytes hold the seven letters of "Bericht" and the terminator. A description is cut and
    // still answers S_OK, while GetPath refuses a buffer that is too small.
    EXPECT_EQ(again->GetDescription(text, 8), S_OK);
    EXPECT_STREQ(text, "Bericht") << "cut to the buffer";
    EXPECT_EQ(again->GetArguments(text, sizeof text), S_OK);
    EXPECT_STREQ(text, "/p \"x y\"");
    EXPECT_EQ(again->GetWorkingDirectory(text, sizeof text), S_OK);
    EXPECT_STREQ(text, "C:\\Docs");
    WIN32_FIND_DATAA fd;
    char path[MAX_PATH];
    // The find data comes along with the path: the file name without its folder, and the three
    // bytes written as "pdf" at the top of the test.
    ASSERT_EQ(again->GetPath(path, MAX_PATH, &fd, 0), S_OK);
    EXPECT_STREQ(fd.cFileName, "report.pdf");
    EXPECT_EQ(fd.nFileSizeLow, 3u) << "the target's size when the link was made";
    EXPECT_FALSE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    LPOLESTR cur = nullptr;
    EXPECT_EQ(againFile->GetCurFile(&cur), S_OK);
    // The name comes back in the spelling given to Load, not in that of the file on disk. The
    // string is task memory owned by the caller, so it is freed below; a reset would report it
    // otherwise.
    EXPECT_STREQ(cur, L"C:\\LINKS\\FULL.lnk");
    CoTaskMemFree(cur);
}

TEST_F(WinShell, MappedDriveLinkPrefersTheShareOnlyWhenAsked) {
    // Written by the stand-in for a network path, then its base path is a
    // drive too: build one by hand as Windows writes it for a mapped drive.
    std::vector<uint8_t> link = {0x4C, 0, 0, 0, 0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    // Appends a number in little-endian order: 0x82 becomes the bytes 82 00 00 00.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            link.push_back(uint8_t(v >> (8 * i)));
    };
    u32(0x2 | 0x80); // link info, unicode
    // The header is 20 bytes so far, then 4 for the flags and 13 * 4 = 52 zero bytes here, which
    // gives the 76 bytes that its first field, 0x4C, announces.
    for (int i = 0; i < 13; ++i)
        u32(0);
    ASSERT_EQ(link.size(), 76u);
    const std::string base = "H:\\", net = "\\\\SRV\\Docs", suffix = "q1.pdf";
    // Offsets count from the start of the link info. Its seven numbers take 0x1C = 28 bytes and
    // the volume block 0x11 = 17, so the base path starts at 45. "H:\" with its terminator takes
    // 4, which puts the network block at 49.
    const uint32_t volumeAt = 0x1C, baseAt = volumeAt + 0x11, cnrlAt = baseAt + uint32_t(base.size() + 1);
    // Five numbers (20 bytes) and the 11 bytes of the share name give 31, so the suffix starts at
    // 49 + 31 = 80. With the 7 bytes of the suffix the whole block is 87 long.
    const uint32_t cnrlSize = 0x14 + uint32_t(net.size() + 1), suffixAt = cnrlAt + cnrlSize;
    u32(suffixAt + uint32_t(suffix.size() + 1));
    for (uint32_t v : {0x1Cu, 0x3u, volumeAt, baseAt, cnrlAt, suffixAt})
        u32(v);
    // The volume block: four numbers and the zero byte after them make the 0x11 bytes announced in
    // the first.
    for (uint32_t v : {0x11u, 4u, 0u, 0x10u})
        u32(v);
    link.push_back(0);
    link.insert(link.end(), base.begin(), base.end() + 0);
    link.push_back(0);
    for (uint32_t v : {cnrlSize, 2u, 0x14u, 0u, 0x20000u})
        u32(v);
    link.insert(link.end(), net.begin(), net.end());
    link.push_back(0);
    link.insert(link.end(), suffix.begin(), suffix.end());
    link.push_back(0);
    u32(0);
    writeLinux(onC("Links/mapped.lnk"), link);

    ComScope com;
    Resolved r = resolve(L"C:\\Links\\mapped.lnk", SLGP_UNCPRIORITY);
    EXPECT_EQ(r.hr, S_OK);
    // The share name has no backslash at its end and the base path has one, so the join adds a
    // separator here and none for H:\q1.pdf below.
    EXPECT_EQ(r.path, "\\\\SRV\\Docs\\q1.pdf");
    r = resolve(L"C:\\Links\\mapped.lnk", 0);
    EXPECT_EQ(r.path, "H:\\q1.pdf");
}

TEST_F(WinShell, LinksWithoutAFilePathOrThatDoNotLoad) {
    ComScope com;
    // An item-id list only (a printer): S_FALSE and an empty buffer.
    std::vector<uint8_t> idOnly = {0x4C, 0, 0, 0, 0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46, 0x01};
    // The zeros fill the header up to its fixed 76 bytes; the item-id list starts right after it.
    idOnly.resize(76, 0);
    // The list announces 6 bytes: an item of 4, its own size field included, and a 2-byte end
    // mark. Four more zero bytes follow it.
    for (uint8_t b : {6, 0, 4, 0, 0x2E, 0, 0, 0, 0, 0, 0, 0})
        idOnly.push_back(b);
    writeLinux(onC("Links/printer.lnk"), idOnly);
    Resolved r = resolve(L"C:\\Links\\printer.lnk");
    // S_FALSE is no failure, so resolve goes on to copy the buffer, and the empty path shows that
    // "junk" was overwritten.
    EXPECT_EQ(r.hr, S_FALSE);
    EXPECT_EQ(r.path, "");

    writeLinux(onC("Links/text.lnk"), "not a link at all, just text");
    // Cut at 80 bytes: the header and the list's length are there, but just 2 of the 6 bytes it
    // announces.
    writeLinux(onC("Links/cut.lnk"), std::vector<uint8_t>(idOnly.begin(), idOnly.begin() + 80));
    ::mkdir(onC("Links/folder.lnk").c_str(), 0755);
    // A missing file and a missing folder have different codes, and a folder with a link's name is
    // refused as access denied. A file that opens but holds no complete link gives E_FAIL.
    struct Case {
        const wchar_t* path;
        HRESULT expected;
    } cases[] = {
        {L"C:\\Links\\missing.lnk", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {L"C:\\NoSuch\\x.lnk", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {L"C:\\Links\\text.lnk", E_FAIL},
        {L"C:\\Links\\cut.lnk", E_FAIL},
        {L"C:\\Links\\folder.lnk", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + wcslen(c.path)));
        EXPECT_EQ(resolve(c.path).hr, c.expected);
    }

    // A file held exclusively cannot be read.
    ASSERT_EQ(saveLink("C:\\Docs\\x.pdf", L"C:\\Links\\held.lnk"), S_OK);
    // Share mode 0 shuts out other opens while h is held, so the load meets a sharing violation.
    // The handle has to be closed before teardown counts the open ones.
    HANDLE h = CreateFileW(L"C:\\Links\\held.lnk", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(resolve(L"C:\\Links\\held.lnk").hr, HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    CloseHandle(h);

    // A target that does not fit the buffer is refused, never cut.
    Ref<IShellLinkA> link;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.out()), S_OK);
    ASSERT_EQ(link->SetPath("C:\\Docs\\x.pdf"), S_OK);
    // The path has 13 characters and needs 14 bytes with its terminator, so 8 are too few. The
    // buffer is emptied, so "junk" cannot pass for a path.
    char small[8] = "junk";
    EXPECT_EQ(link->GetPath(small, sizeof small, nullptr, 0), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_STREQ(small, "");
    // A wildcard and a forbidden character are told apart: the first is a bad argument, the second
    // a bad file name.
    EXPECT_EQ(link->SetPath("C:\\Docs\\*.pdf"), E_INVALIDARG);
    EXPECT_EQ(link->SetPath("C:\\Docs\\a<b"), HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
}

TEST_F(WinShell, FileInfoMarksLinksByNameAndFollowsSymbolicLinks) {
    writeLinux(onC("Docs/plain.pdf"), "x");
    writeLinux(onC("Docs/named.lnk"), "whatever it holds");
    // The aliases are made with Linux calls, target first. Attributes come from what an alias
    // points to, so the one for a folder is a folder.
    ASSERT_EQ(::symlink(onC("Docs/plain.pdf").c_str(), onC("Docs/alias").c_str()), 0);
    ASSERT_EQ(::symlink(onC("Links").c_str(), onC("Docs/folderalias").c_str()), 0);
    ASSERT_EQ(::symlink(onC("Docs/named.lnk").c_str(), onC("Docs/toLink").c_str()), 0);
    // The link mark depends on the name asked for, not on the content: named.lnk holds plain text
    // and is marked, while toLink leads to that same file and is not, since its own name lacks the
    // ending.
    struct Case {
        const char* path;
        DWORD attributes; // 0xFFFFFFFF: the call fails
    } cases[] = {
        {"C:\\Docs\\plain.pdf", SFGAO_FILESYSTEM},
        {"C:\\docs\\NAMED.LNK", SFGAO_FILESYSTEM | SFGAO_LINK},
        {"C:\\Docs", SFGAO_FILESYSTEM | SFGAO_FOLDER},
        {"C:\\Docs\\alias", SFGAO_FILESYSTEM},
        {"C:\\Docs\\folderalias", SFGAO_FILESYSTEM | SFGAO_FOLDER},
        {"C:\\Docs\\toLink", SFGAO_FILESYSTEM},
        {"C:\\Docs\\missing.lnk", 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(shellAttributes(c.path), c.attributes);
    }
    SHFILEINFOA info;
    // A flag beyond SHGFI_ATTRIBUTES makes the whole call fail with an invalid parameter, even for
    // a folder that exists.
    EXPECT_EQ(SHGetFileInfoA("C:\\Docs", 0, &info, sizeof info, SHGFI_ATTRIBUTES | 0x1), DWORD_PTR(0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // A null info pointer is refused as well, whatever size is passed with it.
    EXPECT_EQ(SHGetFileInfoA("C:\\Docs", 0, nullptr, sizeof info, SHGFI_ATTRIBUTES), DWORD_PTR(0));
}

} // namespace
