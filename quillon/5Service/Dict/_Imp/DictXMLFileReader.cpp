/*
 * Finds the dictionary file, parses it into the entry map and follows its includes. Reading
 * recurses: parse_ runs a CDictParser with this object as include callback, and each include comes
 * back through include() into parse_. The chain of open files stops circular includes, while a
 * depth limit and a file count bound the whole read. The folder of each parsed file joins the
 * search list, so its own relative includes can be found.
 */
#include "Dict/_Imp/DictXMLFileReader.h"

#include "Boot/BootConfiguration.h"
#include "Boot/BootSubSystemManager.h"

#include "XML/StreamsFileStreamW.h"

#include "Error/Error.h"
#include "Log/Log.h"

#include <windows.h>

#include <cwctype>

namespace Dict {

namespace {

QLN_LOG_FUNCTION(logLog, "XMLFileReader", SevLog)
QLN_LOG_FUNCTION(logDictFileError, "DictEntryMap", SevError)

bool samePath(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size())
        return false;
    for (std::wstring::size_type i = 0; i < a.size(); ++i)
        if (std::towupper(a[i]) != std::towupper(b[i]))
            return false;
    return true;
}

// The full path without "." and ".." components, so that every spelling of
// one file compares equal (case aside, which samePath ignores).
std::wstring normalisedPath(const std::wstring& path) {
    // The first call returns the size with the terminating zero, the second the length without it:
    // for "C:\a.xml" 9, then 8. On failure the path is returned unchanged.
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return path;
    full.resize(length);
    return full;
}

FileSys::CFileSpec moduleFolder() {
    return FileSys::CFileSpec(Boot::SubSystemManager::getExecutableFilename()).getFolder();
}

} // namespace

CEntryMapReader::~CEntryMapReader() = default;

CXMLFileReader::CXMLFileReader(const FileSys::CFileSpec& fileName_, EntryMap::CLangCallback& langCallback_)
    : fileName(fileName_), langCallback(langCallback_) {
    // Relative includes are looked for beside the including files and
    // beside the module, never in the process's current folder.
    addFolder(moduleFolder().getFullPath());
    // Added last and therefore searched first, as addFolder puts new folders in front.
    addFolder(fileName.getPath());
}

CXMLFileReader::~CXMLFileReader() = default;

// A folder already in the list keeps its place and is not moved to the front. Folders stay in the
// list after their file is done.
void CXMLFileReader::addFolder(const std::wstring& folder) {
    if (folder.empty())
        return;
    for (const std::wstring& known : folders)
        if (FileSys::CFileSpec(known) == FileSys::CFileSpec(folder))
            return;
    folders.push_front(folder);
}

// An absolute name is returned without a look at the disk; parse_ tests whether it exists. For a
// relative one the first folder that has the file wins.
FileSys::CFileSpec CXMLFileReader::resolveInclude(const std::wstring& name) const {
    if (Boot::Detail::isAbsolutePath(name))
        return FileSys::CFileSpec(name);
    for (const std::wstring& folder : folders) {
        const FileSys::CFileSpec candidate = FileSys::CFileSpec(folder) + name;
        if (candidate.exists())
            return candidate;
    }
    // Reported as missing beside the file that asked for it.
    return folders.empty() ? FileSys::CFileSpec(name) : FileSys::CFileSpec(folders.front()) + name;
}

void CXMLFileReader::read(EntryMap& map, const std::set<std::string>& products) {
    CDictParser::CStdProcessCB processCB(&map);
    // The count belongs to one read. The chain needs no reset, because each parse_ removes its own
    // file even when an exception passes through.
    filesRead_ = 0;
    parse_(fileName, processCB, products);
}

void CXMLFileReader::include(CDictParser::CProcessCB& processCB, const std::wstring& name,
                             const std::set<std::string>& products) {
    parse_(resolveInclude(name), processCB, products);
}

// All refusals come before the file enters the chain, so a refused file leaves the chain as it
// was.
void CXMLFileReader::parse_(const FileSys::CFileSpec& file, CDictParser::CProcessCB& processCB,
                            const std::set<std::string>& products) {
    static const char* const cFunction = "Dict::CXMLFileReader::parse_";
    QLN_GUARD_BEGIN
    // Never a name relative to the process's current folder.
    if (!Boot::Detail::isAbsolutePath(file.getFullPath()) || !file.exists())
        throw XExcDictXML(QLN_HERE(cFunction), Error::msgNotFound,
                          Strings::chain("type", "file")("key", file));
    const std::wstring fullPath = normalisedPath(file.getFullPath());
    // Only files still open are in the chain. A includes B includes A is refused, while including
    // B twice in a row passes this test.
    for (const std::wstring& open : chain_)
        if (samePath(open, fullPath))
            throw XExcDictXML(QLN_HERE(cFunction), Error::msgArgumentWrong,
                              Strings::chain("type", "file")("key", file)("reason", "included by itself"));
    // With 32 files open, the next would be the 33rd level and is refused.
    if (chain_.size() >= static_cast<std::size_t>(cMaxIncludeDepth)) {
        const int depth = static_cast<int>(chain_.size()) + 1;
        const int max = cMaxIncludeDepth;
        throw XExcDictXML(QLN_HERE(cFunction), Error::msgTooLarge,
                          Strings::chain("value", depth)("type", "include depth")("max", max));
    }
    if (filesRead_ >= cMaxIncludedFiles) {
        const int count = filesRead_ + 1;
        const int max = cMaxIncludedFiles;
        throw XExcDictXML(QLN_HERE(cFunction), Error::msgTooLarge,
                          Strings::chain("value", count)("type", "included files")("max", max));
    }
    // Counted before the file is opened, so one that then fails to open counts as well.
    ++filesRead_;
    // Has to come before parsing, since includes are resolved while the parser runs.
    addFolder(file.getPath());
    const FileSys::CFileSpec& fs = file;
    logLog(QLN_HERE(cFunction), L"Parsing \"@(fs)\".", Strings::chain(QLN_P(fs)));
    CDictParser parser(processCB, *this, products, langCallback);
    Streams::Detail::basic_ifstreamW<char> is(file.getFullPath(), std::ios_base::in);
    if (!is.is_open() || !is.good())
        throw XExcDictXML(QLN_HERE(cFunction), Error::msgArgumentWrong,
                          Strings::chain("type", "filename")("key", file)(
                              "reason", Error::CMessage(Error::msgBadInputStream)));
    chain_.push_back(fullPath);
    // Only once the file is in the chain, so the guard never pops another.
    struct InChain {
        std::vector<std::wstring>& chain;
        ~InChain() { chain.pop_back(); }
    } inChain{chain_};
    parser.parse(is, file.getFullPath());
    QLN_GUARD_END(cFunction)
}

// The executable's path with the extension "xml", so "tool.exe" has "tool.xml" beside it. Whether
// it exists is not tested.
FileSys::CFileSpec getDefaultDictFileName() {
    FileSys::CFileSpec spec(Boot::SubSystemManager::getExecutableFilename());
    spec.setFileExtension(L"xml", true);
    return spec;
}

// An unset or missing "DICTFILE" leads to the default file without a log entry. If it names a
// folder, the default file name is looked for inside; only a miss there is logged.
FileSys::CFileSpec getDictFileName() {
    const std::string value = Boot::Configuration::get()->getValue("DICTFILE");
    // A relative name is taken beside the module.
    const std::wstring path =
        Boot::Detail::resolveAgainst(moduleFolder(), Encoding::convert<std::wstring>(value));
    FileSys::CFileSpec fsDict(path);
    if (path.empty() || !fsDict.exists())
        return getDefaultDictFileName();
    if (fsDict.isFolder())
        fsDict.append(getDefaultDictFileName().getFile());
    if (fsDict.exists())
        return fsDict;
    logDictFileError(QLN_HERE("Dict::getDictFileName"),
                     L"Dict file \"@(fsDict.getFullName())\" was not found",
                     Strings::chain("fsDict.getFullName()", fsDict));
    return getDefaultDictFileName();
}

} // namespace Dict
