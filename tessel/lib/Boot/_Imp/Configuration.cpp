/*
 * Implements the "CONF" sub-system, which loads name and value pairs from an ini file when it is
 * first asked for a value. The start builds two candidate paths from the module's name, takes the
 * first that exists and parses it line by line into the map that getValue searches. Since the
 * module's name comes from the manager's stored arguments, a SubSystemManager must be alive before
 * any lookup. Failures surface as exceptions unless the ini file was declared optional.
 */
#include "Boot/Configuration.h"

#include <windows.h>

#include <list>
#include <typeinfo>

#include "Error/Assertion.h"
#include "Error/Logging.h"
#include "FileUtility/FileSpec.h"
#include "FileUtility/InputFile.h"
#include "StringUtility/LineReader.h"

namespace Boot {

namespace {

bool g_iniFileRequired = true;

// Runs during static construction, before any manager exists; registering needs no live handle,
// only starting does.
const SubSystemRegistrar registrar("CONF", Configuration::factory);

// Read once; the Windows folder does not change while the process runs.
const std::string& getDefaultFolder() {
    // The call returns 0 on failure and the needed size when the buffer is too small, so only a
    // length between those limits is a real path. Otherwise the folder is empty.
    static const std::string folder = [] {
        char buffer[261] = {};
        UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
        return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
    }();
    return folder;
}

// The order is the priority. For module C:\App\Tool.api and folder C:\Windows, the list is
// C:\Windows\Tool.ini, then C:\App\Tool.ini.
std::list<FileUtility::CFileSpec> getIniFileCandidates(const std::string& defaultFolder) {
    const FileUtility::CFileSpec module(SubSystemManager::getExecutableFilename());
    std::list<FileUtility::CFileSpec> candidates;
    FileUtility::CFileSpec inFolder(defaultFolder);
    inFolder.append(module.getFile());
    inFolder.setFileExtension("ini", true);
    candidates.push_back(inFolder);
    FileUtility::CFileSpec beside(module);
    beside.setFileExtension("ini", true);
    candidates.push_back(beside);
    return candidates;
}

FileUtility::CFileSpec getFullIniFilename(const std::string& defaultFolder) {
    const std::list<FileUtility::CFileSpec> fsList = getIniFileCandidates(defaultFolder);
    ERROR_ASSERT(!fsList.empty(), "Boot::getFullIniFilename");
    for (auto it = fsList.begin(); it != fsList.end(); ++it) {
        Error::CLogging::log(ERROR_LOCATION("Boot::getFullIniFilename"),
                             "Searching for ini file at \"@(it->getFullName())\".", "it->getFullName()",
                             it->getFullName(), Error::SevLogging);
        if (it->exists())
            return *it;
    }
    // Names only the first candidate; the log lines written above show every path that was tried.
    throw Exception<1024>(ERROR_LOCATION("Boot::getFullIniFilename"),
                          Error::CParameterList("type", "ini file")("key", fsList.front().getFullName()));
}

void readIniFile(std::istream& is, std::map<std::string, std::string>& values,
                 const FileUtility::CFileSpec& file) {
    std::string line;
    int lineNo = 1;
    // The line number advances in the loop header, so it stays right when a blank, keyless or
    // comment line is skipped with continue.
    for (StringUtility::readLine(is, line, "\r\n"); !is.fail() && !is.bad();
         StringUtility::readLine(is, line, "\r\n"), ++lineNo) {
        if (line.empty())
            continue;
        StringUtility::StringTokenizer tokens(line, "=");
        if (tokens.atEnd()) {
            Error::CLogging::log(ERROR_LOCATION("Boot::readIniFile"), "@(fn)(@(lineNo)): No key found.",
                                 Error::CParameterList("fn", file.getFullName())("lineNo", lineNo),
                                 Error::SevError);
            continue;
        }
        const std::string name = tokens.token();
        // The test is on the first character of the name, so a # later in a line does not start a
        // comment. Comment lines are copied to the log.
        if (name[0] == '#') {
            Error::CLogging::log(
                ERROR_LOCATION("Boot::readIniFile"), "@(fn)(@(lineNo)): @(name)",
                Error::CParameterList("fn", file.getFullName())("lineNo", lineNo)("name", name),
                Error::SevLogging);
            continue;
        }
        tokens.next();
        // emplace does not overwrite: when a name occurs twice, as in MODE=a and then MODE=b, the
        // first value, a, stays.
        values.emplace(name, tokens.token());
    }
}

} // namespace

SubSystem* Configuration::factory(const char* id) {
    return new Configuration(id ? id : "CONF");
}

// Asking with 1 starts "CONF" on demand, so the first call can throw whatever the start throws.
// The cast to a reference throws if another type was registered under this id.
Configuration& Configuration::get() {
    return dynamic_cast<Configuration&>(*SubSystemManager::get("CONF", 1));
}

const std::string& Configuration::getValue(const char* name) {
    // The static text gives the not-found case something that outlives the call, as a reference is
    // returned. A found value lives only as long as the sub-system object.
    static const std::string empty;
    const auto& values = get().values_;
    auto it = values.find(name ? name : "");
    return it == values.end() ? empty : it->second;
}

void Configuration::setIniFileRequired(bool required) {
    g_iniFileRequired = required;
}

void Configuration::start() {
    try {
        const FileUtility::CFileSpec file = getFullIniFilename(getDefaultFolder());
        FileUtility::CInputFile input(file.getFullName());
        // The file was seen to exist, but it can still be locked or unreadable; that counts as the
        // same failure as a missing file.
        if (!input.isOpen())
            throw Exception<1024>(
                ERROR_LOCATION("Boot::Configuration::start"),
                Error::CParameterList("type", "ini file (start CONF)")("key", file.getFullName()));
        readIniFile(input.stream(), values_, file);
        Error::CLogging::log(ERROR_LOCATION("Boot::Configuration::start"),
                             "Ini file \"@(iniFilename)\" loaded.", "iniFilename", file.getFullName(),
                             Error::SevLogging);
    } catch (Error::CException& e) {
        // The flag is read only once something has failed. If the file is optional, the error is
        // logged and the sub-system counts as started, so lookups of unread names give empty
        // texts.
        if (g_iniFileRequired)
            throw;
        Error::CLogging::log(e);
        Error::CLogging::log(ERROR_LOCATION("Boot::Configuration::start"), "Ini file not read!",
                             Error::SevLogging);
    }
}

} // namespace Boot
