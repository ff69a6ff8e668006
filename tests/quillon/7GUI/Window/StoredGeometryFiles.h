#pragma once
// Files of the stored-geometry tests, through the Windows stand-in (kept
// out of the toolkit's translation units).
#include <string>

namespace geometrytest {

std::string readFile(const std::wstring& windowsPath);
void writeFile(const std::wstring& windowsPath, const std::string& bytes);
bool exists(const std::wstring& windowsPath);
// The next replacements of "window.xml" fail as a locked file does.
void failReplacements(int count);

} // namespace geometrytest
