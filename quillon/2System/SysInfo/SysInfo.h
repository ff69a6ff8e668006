#pragma once
// What Windows knows about the user, the machine and a module's version.
#include "Error/ErrorExc.h"

#include <windows.h>

#include <string>

namespace SysInfo {

QLN_EXC_TAG(SysInfo, ::TExcSystem)
QLN_EXC_TAG(SystemPrefs, TExcSysInfo)
QLN_EXC_TAG(PreferenceFolder, TExcSystemPrefs)
QLN_EXC_TAG(Registry, TExcSystemPrefs)

// The user's and the common application-data folders; throw "PreferenceFolder".
std::wstring getUserPreferenceFolder();
std::wstring getCommonPreferenceFolder();

// Empty when Windows does not give them; never throw.
std::wstring getUserName();
std::wstring getComputerName();

// "ProductVersion" of the module's version resource, with "(Debug) " in front
// for a debug build; empty when there is none. Kept per module once found.
std::wstring getProductVersion(const HMODULE& module);

// Reads one string of the module's version resource (first string table of
// "StringFileInfo"), and the debug bit of its fixed file information. False
// when the resource is missing or malformed, or the key is not there (the
// debug bit is still given once the string table is reached; a resource
// without one gives no bit).
bool readVersionString(const HMODULE& module, const std::wstring& key, std::wstring& text, bool& debug);

} // namespace SysInfo

namespace StdUtil {

// The platform's line end "\r\n", one static string per string type.
template <class String>
const String& newLine();
template <>
const std::string& newLine<std::string>();
template <>
const std::basic_string<unsigned char>& newLine<std::basic_string<unsigned char>>();

} // namespace StdUtil
