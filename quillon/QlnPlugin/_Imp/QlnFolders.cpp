/*
 * Keeps the plug-in's paths in one static record and creates folders as they are asked for.
 * initPluginFolders must run before getTempFolder and getLogFolder, which build on the path it
 * stores, and setModuleInstance before getPlugInFolder, which starts from the module's own path.
 * writeLogHeader sets the log path; each later line opens the file, appends and closes it again,
 * and is dropped while no path is set or the file can't be opened.
 */
#include "QlnPlugin/QlnFolders.h"

#include "PIHeaders.h"

#include "Boot/BootConfiguration.h"
#include "Boot/BootSubSystemManager.h"
#include "Dict/DictEntryMap.h"
#include "Encoding/Encoding.h"
#include "FileSys/FileSysOperations.h"
#include "Log/Log.h"
#include "Modules/ModulesPaths.h"
#include "SysInfo/SysInfo.h"
#include "Time/TimeDateTime.h"

#include <share.h>

#include <cstdio>
#include <cstring>

namespace QlnPlugin {
namespace {

QLN_LOG_FUNCTION(logWarn, "Qln", SevWarn)

struct CFolderState {
    HINSTANCE module{};
    std::wstring userDataFolder;
    std::wstring plugInFolder;
    std::wstring logFile;
};

CFolderState& state() {
    static CFolderState s;
    return s;
}

const DWORD c_FolderPollMilliseconds = 100;
const int32_t c_FolderWaitSeconds = 5;

class CNarrowFile {
public:
    // An empty path or a failed open leaves no file, so callers must test the object before
    // calling line. Sharing is not denied, so others can open the log while it is being written.
    explicit CNarrowFile(const std::wstring& path)
        : m_File(path.empty() ? nullptr : _fsopen(Encoding::convert<std::string>(path).c_str(), "ab", _SH_DENYNO)) {}
    ~CNarrowFile() {
        if (m_File)
            std::fclose(m_File);
    }
    // A copy would close the same file a second time.
    CNarrowFile(const CNarrowFile&) = delete;
    CNarrowFile& operator=(const CNarrowFile&) = delete;

    explicit operator bool() const { return m_File != nullptr; }
    void line(const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), m_File);
        // The file is opened in binary mode, so the carriage return has to be written out.
        std::fwrite("\r\n", 1, 2, m_File);
    }

private:
    FILE* m_File;
};

std::string narrowNow(const wchar_t* pattern) {
    return Encoding::convert<std::string>(Time::CDateTime::nowLocal().format(pattern));
}

// Moves a log file that grew too large aside; a failure keeps the old file.
void rollOver(const FileSys::CFileSpec& path) {
    FileSys::CFileSpec backup = path;
    // Tells the handler below that the backup name was reserved and may have to be removed again.
    bool reserved = false;
    try {
        // The limit is 10485760: a log of exactly that size stays, one byte more moves it.
        if (!path.exists() || path.getFileInfo().getSize() <= c_LogRollOverSize)
            return;
        reserved = FileSys::makeUniqueFileName(backup, 3);
        if (reserved)
            FileSys::moveFile(path, backup, true);
    } catch (const Error::CException& exc) {
        logWarn(QLN_HERE("QlnPlugin::writeLogHeader"), L"Couldn't move the log file \"@(fs)\" aside: @(reason)",
                Strings::chain("fs", path)("reason", exc.getData().message));
        // The comparison protects the log itself: if backup still equals path, removing it would
        // delete the log.
        if (reserved && backup != path) {
            try {
                FileSys::remove(backup, false); // lint-ok: the name reserved for the backup
            } catch (const Error::CException&) {
            }
        }
    }
}

} // namespace

void setModuleInstance(HINSTANCE instance) { state().module = instance; }
HINSTANCE getModuleInstance() { return state().module; }

void initPluginFolders() {
    std::wstring base;
    try {
        base = SysInfo::getUserPreferenceFolder();
    } catch (const Error::CException&) {
        base.clear();
    }
    // An exception and an empty answer both end here.
    if (base.empty()) {
        // Never a tree relative to whatever the current folder is.
        base = FileSys::getTempFolder().getFullPath();
        logWarn(QLN_HERE("QlnPlugin::initPluginFolders"),
                L"No application-data folder; using the temporary folder \"@(fs)\".", Strings::chain("fs", base));
    }
    // Outermost first, so each parent has been created or tried before its child.
    FileSys::CFileSpec folder = buildFolderName(base, L"veltra software");
    folder = buildFolderName(folder, L"Adobe Acrobat");
    folder = buildFolderName(folder, std::wstring(L"Quillon") + L" Plug-In");
    state().userDataFolder = folder.getFullPath();
}

std::wstring getUserDataFolder() { return state().userDataFolder; }

FileSys::CFileSpec buildFolderName(const FileSys::CFileSpec& parent, const std::wstring& name) {
    FileSys::CFileSpec folder = parent;
    folder.append(name);
    if (!folder.exists() && !createFolderChecked(folder))
        logWarn(QLN_HERE("QlnPlugin::buildFolderName"), L"Couldn't create folder \"@(fs)\".",
                Strings::chain("fs", folder));
    return folder;
}

bool createFolderChecked(const FileSys::CFileSpec& folder) {
    FileSys::createFolder(folder);
    // A new folder may not be visible at once; the wait is spent only in that case.
    if (!folder.exists())
        waitForFolder(folder);
    // Asked again because waitForFolder returns the same way whether the folder appeared or the
    // time ran out.
    return folder.exists();
}

void waitForFolder(const FileSys::CFileSpec& folder) {
    const Time::CDateTime start = Time::CDateTime::nowLocal();
    int32_t previous = 0;
    while (!folder.exists()) {
        Sleep(c_FolderPollMilliseconds);
        const int32_t elapsed = Time::CDateTime::nowLocal() - start;
        // Elapsed values of 0 to 5 go on waiting and 6 ends the loop, after at most about 60
        // sleeps of 100 ms.
        if (elapsed > c_FolderWaitSeconds)
            break;
        if (elapsed != previous && folder.exists())
            break;
        previous = elapsed;
    }
}

// Checked on each call, so a Temp folder deleted during the session is created again.
FileSys::CFileSpec getTempFolder() { return buildFolderName(state().userDataFolder, L"Temp"); }

FileSys::CFileSpec getLogFolder() { return buildFolderName(state().userDataFolder, L"Logfiles"); }

FileSys::CFileSpec getPlugInFolder() {
    CFolderState& s = state();
    // Worked out once and then kept, as the module's path does not change while it is loaded.
    if (s.plugInFolder.empty()) {
        FileSys::CFileSpec folder(FileSys::CFileSpec(Modules::getPlugInModulename(s.module)).getPath());
        folder.append(L"Quillon");
        s.plugInFolder = folder.getFullPath();
    }
    return FileSys::CFileSpec(s.plugInFolder);
}

void initBootConfiguration() {
    // A missing ini file is allowed before the configuration is asked for.
    Boot::Configuration::setIniFileRequired(false);
    Boot::Configuration::get();
}

void setDictionaryFile(const FileSys::CFileSpec& path) {
    // File and accepted product are set before the entry map is asked for.
    Boot::Configuration::get()->setValue("DICTFILE", path.getNarrowPath());
    Dict::addAcceptedProduct("Quillon");
    Dict::EntryMap::get();
    char language[4] = {};
    AVAppGetLanguage(language);
    // Comparing four bytes includes the terminator. Only DEU selects the German texts; other
    // languages, such as FRA, get the English ones.
    Dict::setLanguage(std::memcmp(language, "DEU", 4) == 0 ? "GER" : "ENG");
}

void writeLogHeader(const FileSys::CFileSpec& path) {
    // Moved aside before the file is opened, so the header starts a new log when the old one was
    // too large.
    rollOver(path);
    // Stored even if the open below fails, so later lines try the file again.
    state().logFile = path.getFullPath();
    CNarrowFile file(state().logFile);
    if (!file)
        return;
    const HMODULE module(static_cast<uint32_t>(Boot::SubSystemManager::getModuleID()));
    file.line("");
    file.line(std::string(53, '='));
    file.line("Logging started on " + narrowNow(L"YYYY-MM-DD hh:mm:ss"));
    file.line("Machine Name:      " + Encoding::convert<std::string>(SysInfo::getComputerName()));
    file.line("User Name:         " + Encoding::convert<std::string>(SysInfo::getUserName()));
    file.line("Product Version:   " + Encoding::convert<std::string>(SysInfo::getProductVersion(module)));
    file.line("");
}

void writeLogLine(const std::string& text) {
    CNarrowFile file(state().logFile);
    // Lines carry only the time of day; the date stands in the header.
    if (file)
        file.line(narrowNow(L"hh:mm:ss") + "  " + text);
}

void writeLogValue(const std::string& prefix, const std::wstring& value) {
    writeLogLine(prefix + Encoding::convert<std::string>(value));
}

std::wstring getLogFilePath() { return state().logFile; }

namespace Detail {
void resetFolderState() {
    // The module survives the reset, because getPlugInFolder needs it to find the folder again.
    const HINSTANCE module = state().module;
    state() = CFolderState{};
    state().module = module;
}
} // namespace Detail

} // namespace QlnPlugin
