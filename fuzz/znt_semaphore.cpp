// The semaphore file beside a hot-folder item ("<item>.!_$"), which another
// host reads to tell a stale semaphore (the marker or a start of it, nobody
// holding it, seen unchanged for the stale age) from one that is held or is
// no semaphore at all. The input is the item's name (as a folder listing
// gives it: up to a NUL, no separator), a line "--", then the semaphore
// file's bytes. At first sight every one is held (its holder may be on
// another machine); once the stale age has passed on the virtual clock a
// stale one is removed and the item can be locked, anything else is kept as
// it was; the item itself is never touched. The same file where a dead owner
// was known to hold one goes on the same terms; a scan of the folder that
// meets it with no item beside it removes only a stale one.
#include <windows.h>

#include "ZNTConstants.h"
#include "ZNTSemaphore.h"
#include "ZNTString.h"
#include "ZNTWatchFolder.h"

#include "fuzz_support.h"
#include "hot_folder.h"

#include <algorithm>
#include <cctype>

namespace {

[[noreturn]] void fail(const char* what, const std::string& name) {
    fuzz::fail(std::string(what) + " (item \"" + name + "\")");
}

// Written and read through the same narrow file calls the hosts use.
bool put(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    const bool ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &put, nullptr) && put == bytes.size();
    CloseHandle(h);
    return ok;
}

bool get(const std::string& path, std::string& bytes) {
    bytes.clear();
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    char buffer[4096];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(h, buffer, sizeof buffer, &got, nullptr)) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(h);
    return ok;
}

// The marker ignoring letter case; with `orStart` also a start of it (a
// writer killed in the middle).
bool startsWithMarker(const std::string& bytes, bool orStart = false) {
    if (bytes.size() < ZNTSemaphoreMarker.size() && !orStart)
        return false;
    for (size_t i = 0; i < std::min(bytes.size(), ZNTSemaphoreMarker.size()); ++i) {
        const unsigned char a = static_cast<unsigned char>(bytes[i]);
        const unsigned char b = static_cast<unsigned char>(ZNTSemaphoreMarker[i]);
        if (a == 0 || std::tolower(a) != std::tolower(b))
            return false;
    }
    return true;
}

// The same semaphore file where a dead owner was known to hold one: it goes
// when it holds the marker or a start of it, else it stays as it was.
void removeAbandoned(const ZNTFileSpec& entry, const std::string& name, const std::string& content) {
    ZNTSemaphore probe(entry);
    const std::string semaphorePath = probe.GetSpec().GetPath();
    if (ZNTString::IsEqualNoCase(semaphorePath, entry.GetPath()) || !put(semaphorePath, content))
        return;
    fuzz::LeftoverCheck check;
    if (RemoveAbandoned(probe))
        fail("an abandoned semaphore was removed at first sight", name);
    winsi::advance(uint64_t(kSemaphoreStaleSeconds) * 1000);
    const bool removed = RemoveAbandoned(probe);
    std::string left;
    const bool there = get(semaphorePath, left);
    if (startsWithMarker(content, true) ? (!removed || there) : (removed || !there || left != content))
        fail("an abandoned semaphore was judged otherwise than by its marker", name);
    (void)DeleteFileA(semaphorePath.c_str());
}

// The same semaphore file as a scan of the folder meets it, with no item
// beside it: a stale one of a name that was not shortened goes, a file
// without the marker stays as it was.
void scanOrphan(const ZNTFileSpec& entry, const std::string& name, const std::string& content) {
    const std::string semaphorePath = ZNTSemaphore(entry).GetSpec().GetPath();
    (void)DeleteFileA(entry.GetPath().c_str());
    if (ZNTString::IsEqualNoCase(semaphorePath, entry.GetPath()) || !put(semaphorePath, content))
        return;
    {
        ZNTWatchFolder folder{ZNTFileTypeList(ZNTFileTypeAll)};
        fuzz::useHotFolder(folder);
        fuzz::LeftoverCheck check;
        fuzz::scanHotFolder(folder);
        winsi::advance(uint64_t(kSemaphoreStaleSeconds) * 1000);
        fuzz::scanHotFolder(folder);
    }
    std::string left;
    const bool there = get(semaphorePath, left);
    if (!startsWithMarker(content, true) && (!there || left != content))
        fail("a scan changed a file without the marker", name);
    if (startsWithMarker(content, true) && name.size() <= 27 && ZNTFileSpec(semaphorePath).FSExists())
        fail("a scan kept a stale semaphore of no item", name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    (void)ZNTFileSpec("C:\\Hot").FSRemove();
    fuzz::makeFolder(L"C:\\Hot\\In");
    const std::vector<std::string> parts = fuzz::split(data, size, "\n--\n", 2);
    // A name from a folder listing ends at its first NUL.
    std::string name = parts.empty() ? std::string() : parts[0].substr(0, parts[0].find('\0'));
    if (name.empty())
        name = "Doc.pdf";
    if (name.find_first_of("\\/") != std::string::npos)
        return 0;
    const std::string content = parts.size() > 1 ? parts[1] : std::string();

    ZNTFileSpec entry("C:\\Hot\\In\\Doc.pdf");
    entry.SetFileName(name);
    if (!entry.IsValid())
        return 0;
    // A scan never takes a semaphore for an item of its own.
    if (ZNTString::IsEqualNoCase(ZNTSemaphore::SemaphoreName(name), name))
        return 0;
    const bool itemMade = put(entry.GetPath(), "item");
    {
        fuzz::LeftoverCheck check;
        ZNTSemaphore probe(entry);
        const std::string semaphorePath = probe.GetSpec().GetPath();
        const bool samePath = ZNTString::IsEqualNoCase(semaphorePath, entry.GetPath());
        const bool made = !samePath && put(semaphorePath, content);
        if (made && LockedByOthers(probe) != 183)
            fail("a semaphore that opens was taken for free at first sight", name);
        winsi::advance(uint64_t(kSemaphoreStaleSeconds) * 1000);
        const ZNTErr answer = LockedByOthers(probe);
        std::string left;
        const bool there = made && get(semaphorePath, left);
        if (made && startsWithMarker(content, true)) {
            if (answer != ZNTNoErr || ZNTFileSpec(semaphorePath).FSExists())
                fail("a stale semaphore was kept", name);
            if (ZNTWatchFolder::Lock(entry) != ZNTNoErr)
                fail("the item of a removed stale semaphore cannot be locked", name);
            ZNTWatchFolder::ReleaseSemaphores();
            if (ZNTFileSpec(semaphorePath).FSExists())
                fail("a released semaphore is still there", name);
        } else if (made) {
            if (answer != 183)
                fail("a file without the marker counts as no semaphore", name);
            if (!there || left != content)
                fail("a file without the marker was changed", name);
        }
        std::string item;
        if (itemMade && (!get(entry.GetPath(), item) || item != "item"))
            fail("the item itself was changed", name);
    }
    ZNTWatchFolder::ReleaseSemaphores();
    removeAbandoned(entry, name, content);
    scanOrphan(entry, name, content);
    (void)ZNTFileSpec("C:\\Hot").FSRemove();
    return 0;
}
