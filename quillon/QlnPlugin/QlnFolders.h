#pragma once
// Quillon's working folders in the user's application-data folder, the
// ini configuration and dictionary set-up, and its plain-text log file.
#include "FileSys/FileSysFileSpec.h"

#include <windows.h>

#include <string>

namespace QlnPlugin {

// The plug-in's own module (set by the frame at start).
void setModuleInstance(HINSTANCE instance);
HINSTANCE getModuleInstance();

// The user data folder: application data + "veltra software" +
// "Adobe Acrobat" + "Quillon Plug-In" (created).
void initPluginFolders();
std::wstring getUserDataFolder();

// parent + name, created when missing; a folder that stays invisible after
// a reported creation is logged as a warning and answered anyway.
FileSys::CFileSpec buildFolderName(const FileSys::CFileSpec& parent, const std::wstring& name);
bool createFolderChecked(const FileSys::CFileSpec& folder);
// Waits, sleeping between checks, until the folder shows up (at most about six seconds).
void waitForFolder(const FileSys::CFileSpec& folder);

FileSys::CFileSpec getTempFolder();
FileSys::CFileSpec getLogFolder();
// The folder "Quillon" beside the module (not created).
FileSys::CFileSpec getPlugInFolder();

void initBootConfiguration();
void setDictionaryFile(const FileSys::CFileSpec& path);

// Log files larger than this are moved aside at start.
constexpr unsigned long long c_LogRollOverSize = 0xA00000;
void writeLogHeader(const FileSys::CFileSpec& path);
void writeLogLine(const std::string& text);
void writeLogValue(const std::string& prefix, const std::wstring& value);
std::wstring getLogFilePath();

namespace Detail {
// Forgets the folders and the log path of an earlier load.
void resetFolderState();
} // namespace Detail

} // namespace QlnPlugin
