// The names of an in folder as the hot folder's scan lists them. The input
// is the Linux names of the entries of C:\Fuzz\Names, split at "/" (a NUL
// ends a name). Every entry is either listed under a name of one component
// that reaches it, or named as unusable, readably: no control character, no
// separator unescaped. The listing leaves nothing open.
#include <windows.h>

#include "ZNTFileSpec.h"

#include "fuzz_support.h"

#include <winsi/files.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    fuzz::makeFolder(L"C:\\Fuzz\\Names");
    const std::optional<std::string> folder = winsi::toLinuxPath(L"C:\\Fuzz\\Names");
    if (!folder)
        fuzz::fail("the fuzz folder has no Linux path");
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(*folder, ec))
        std::filesystem::remove_all(e.path(), ec);
    std::set<std::string> made;
    for (std::string name : fuzz::split(data, size, "/", 16)) {
        name = name.substr(0, name.find('\0'));
        // The last piece of a split keeps its separators: such a name would
        // make the file of another piece again and count it twice.
        if (name.empty() || name == "." || name == ".." || name.size() > 255 ||
            name.find('/') != std::string::npos)
            continue;
        const int fd = ::open((*folder + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            made.insert(name);
        }
    }
    fuzz::LeftoverCheck check;
    const ZNTFileSpec in("C:\\Fuzz\\Names");
    bool unusable = false;
    std::vector<std::string> named;
    const ZNTFolderEntryList listed = in.FSScanFolderEntriesOfAll(ZNTFileSpec::FoldersAndFiles, unusable, &named);
    std::vector<std::string> alone;
    if (in.FSHasUnusableNames(&alone) != unusable || alone != named)
        fuzz::fail("the two listings disagree on unusable names");
    if (unusable != !named.empty())
        fuzz::fail("unusable names found but none named, or the reverse");
    for (const ZNTFolderEntry& e : listed)
        if (e.name.empty() || e.name.find('\\') != std::string::npos || e.name.find('/') != std::string::npos)
            fuzz::fail("a listed name is not one component: " + e.name);
    for (const std::string& n : named)
        for (char c : n)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                fuzz::fail("a named entry holds a control character");
    if (listed.size() + named.size() < made.size())
        fuzz::fail("an entry is neither listed nor named");
    return 0;
}
