/*
 * Fills an in-memory table of texts from the first ini file found and answers key lookups from it.
 * A static registrar makes "CONF" known while the module loads; the first Configuration::get() has
 * the manager create the object and run start(). That call builds the candidate paths, drops those
 * that are not absolute, takes the first that exists and parses it into values_. From then on
 * getValue and setValue work on the table alone, and nothing is written back to the file.
 */
#include "Boot/BootConfiguration.h"
#include "Boot/BootSubSystemManager.h"

#include "XML/StdUtilLineReader.h"
#include "XML/StreamsFileStreamW.h"

#include "Error/Error.h"
#include "Log/Log.h"
#include "SysInfo/SysInfo.h"

#include <windows.h>

#include <sstream>
#include <typeinfo>

namespace Boot {

namespace {

QLN_LOG_FUNCTION(logLog, "BootConfiguration", SevLog)
QLN_LOG_FUNCTION(logWarn, "BootConfiguration", SevWarn)

bool g_iniFileRequired = true;

// GetWindowsDirectoryW returns the length without the terminator on success, 0 on failure, and the
// size it needs when the buffer is too small. A result of 261 or more therefore means that the
// buffer holds no usable path, and both failures give an empty string.
std::wstring readWindowsFolder() {
    wchar_t buffer[261] = {};
    const UINT n = GetWindowsDirectoryW(buffer, 261);
    if (n == 0 || n >= 261)
        return std::wstring();
    return std::wstring(buffer, n);
}

// Read during the module's static initialisation.
const std::wstring g_windowsFolder = readWindowsFolder();

// The string is allocated once and not released, so references handed out by getValue stay valid
// even while static objects are being destroyed.
const std::string& emptyValue() {
    static const std::string* empty = new std::string;
    return *empty;
}

Boot::SubSystem* createConfiguration(const char* id) {
    return new Configuration(id);
}

// Only the factory is stored at this point; the Configuration itself is built on the first request
// for "CONF".
const SubSystemRegistrar g_registrar("CONF", &createConfiguration);

} // namespace

namespace Detail {

// The size tests come first so that the indexing stays in range. "C:\" passes, while "C:", "C:x"
// and "C:/x" do not, since only the backslash counts as a separator.
bool isAbsolutePath(const std::wstring& path) {
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\')
        return true;
    return path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
}

std::wstring resolveAgainst(const FileSys::CFileSpec& folder, const std::wstring& name) {
    if (name.empty() || isAbsolutePath(name))
        return name;
    // This test has to follow the absolute one, because a share path also begins with a backslash.
    // What is left here is "\x", which depends on the current drive, and "C:x", which depends on
    // that drive's current folder.
    if (name[0] == L'\\' || (name.size() >= 2 && name[1] == L':'))
        return std::wstring();
    const std::wstring& base = folder.getFullPath();
    // A bare "C:" is too short for isAbsolutePath, so it is let through separately; without this,
    // names could not be resolved against the root of a drive.
    const bool driveRoot = base.size() == 2 && base[1] == L':'; // the folder of "C:\\file"
    if (!driveRoot && !isAbsolutePath(base))
        return std::wstring();
    return (folder + name).getFullPath();
}

FileSys::CFileSpec getDefaultFolder() {
    return FileSys::CFileSpec(g_windowsFolder);
}

// The order of the list is the order of the search: a file beside the executable wins over one in
// the given folder. The executable name is the first program argument as it was passed, so it may
// be relative; getFullIniFilename does the filtering.
std::vector<FileSys::CFileSpec> getIniCandidates(const FileSys::CFileSpec& folder) {
    const FileSys::CFileSpec exe(SubSystemManager::getExecutableFilename());
    std::vector<FileSys::CFileSpec> list;
    FileSys::CFileSpec beside(exe);
    beside.setFileExtension(L"ini", true);
    list.push_back(beside);
    FileSys::CFileSpec inFolder(folder);
    inFolder.append(exe.getFileName());
    inFolder.setFileExtension(L"ini", true);
    list.push_back(inFolder);
    return list;
}

FileSys::CFileSpec getFullIniFilename(const FileSys::CFileSpec& folder) {
    const std::vector<FileSys::CFileSpec> fsList = getIniCandidates(folder);
    QLN_ASSERT(!fsList.empty(), "Boot::Configuration::getFullIniFilename");
    for (const FileSys::CFileSpec& candidate : fsList) {
        // A candidate without a folder of its own would be looked for in
        // the process's current folder.
        if (candidate.getPath().empty() || !isAbsolutePath(candidate.getFullPath()))
            continue;
        if (candidate.exists())
            return candidate;
    }
    // An empty file spec means that no candidate qualified; start() recognises it by its empty
    // full path.
    return FileSys::CFileSpec();
}

// Parses one "name=value" pair per line, cutting at the first "=", so "A=b=c" stores "b=c" under
// "A". Nothing is trimmed: "A = b" stores " b" under "A ". The stream is tested after each read,
// so the next line is fetched at the end of the loop body.
void readIniFile(std::istream& is, std::map<std::string, std::string>& values) {
    // The assertion texts name the checks as the reader has always made them.
    static const char* const cFunction = "Boot::Configuration::readIniFile";
    std::string line;
    StdUtil::getLine(is, line, StdUtil::newLine<std::string>());
    bool first = true;
    while (!is.fail()) {
        // A UTF-8 byte order mark can only stand at the start of the file. Left in place, it would
        // become part of the first key, or hide a "#" there.
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        first = false;
        if (!line.empty() && line.find_first_not_of(" \t") != std::string::npos) {
            std::istringstream iss(line);
            std::string name;
            if (!std::getline(iss, name, '='))
                Error::assertionFailed(QLN_HERE(cFunction), true,
                                       "static_cast<void*>(std::getline(iss,name,'='))");
            // A line such as "=x" has an empty name and is skipped. The "#" counts only in the
            // first column; after a blank it is part of a name.
            if (!name.empty() && name[0] != '#') {
                std::string value;
                // "KEY=" holds the empty value; a line without "=" is refused.
                const bool hasSeparator = line.size() > name.size() && line[name.size()] == '=';
                // For "KEY=" the name has 3 characters and line[3] is "=", but nothing follows, so
                // the read that would fail is bypassed and the value stays empty. For "KEY" there
                // is no separator, the read is attempted at the end of the text and fails, and the
                // assertion reports it.
                if ((!hasSeparator || iss.peek() != std::char_traits<char>::eof()) &&
                    !std::getline(iss, value))
                    Error::assertionFailed(QLN_HERE(cFunction), true,
                                           "static_cast<void*>(std::getline(iss,value))");
                // emplace keeps an existing entry, so the first of several lines with the same
                // name wins, unlike setValue, which overwrites.
                values.emplace(name, value);
            }
        }
        StdUtil::getLine(is, line, StdUtil::newLine<std::string>());
    }
}

} // namespace Detail

Configuration::Configuration(const char* name) : SubSystem(name) {}

Configuration::~Configuration() = default;

Configuration* Configuration::get() {
    return &dynamic_cast<Configuration&>(*SubSystemManager::get("CONF", 1));
}

void Configuration::setIniFileRequired(bool required) {
    g_iniFileRequired = required;
}

// An unknown key gives the shared empty string, so callers can't tell it from a key stored with an
// empty value. The key must not be null, as a std::string is built from it for the search.
const std::string& Configuration::getValue(const char* key) const {
    const auto found = values_.find(key);
    return found != values_.end() ? found->second : emptyValue();
}

void Configuration::setValue(const std::string& key, const std::string& value) {
    values_[key] = value;
}

void Configuration::stop() {}

void Configuration::start() {
    const FileSys::CFileSpec folder = Detail::getDefaultFolder();
    const FileSys::CFileSpec ini = Detail::getFullIniFilename(folder);
    if (ini.getFullPath().empty()) {
        logWarn(QLN_HERE("Boot::Configuration::start"),
                L"Couldn't find ini file in \"@(getDefaultFolder())\"!",
                Strings::chain("getDefaultFolder()", folder));
        // When the file is optional, the sub-system still counts as started, with an empty table.
        // When it is required, the throw makes the start fail, and the manager then refuses later
        // requests for "CONF" too.
        if (g_iniFileRequired)
            throw XExcBoot(QLN_HERE("Boot::Configuration::start"), Error::msgNotFoundIn,
                           Strings::chain("type", "ini file")("key", "???")("location", folder));
        return;
    }
    // A file that was found but can't be opened is an error even when the ini file is optional.
    Streams::Detail::basic_ifstreamW<char> is(ini.getFullPath(), std::ios_base::in);
    if (!is.is_open() || !is.good())
        throw XExcBoot(QLN_HERE("Boot::Configuration::start"), Error::msgNotFound,
                       Strings::chain("type", "ini file (start CONF)")("key", ini));
    Detail::readIniFile(is, values_);
    const FileSys::CFileSpec& iniFilename = ini;
    logLog(QLN_HERE("Boot::Configuration::start"), L"Ini file \"@(iniFilename)\" loaded.",
           Strings::chain(QLN_P(iniFilename)));
    is.close();
}

} // namespace Boot
