/*
 * Reads, writes and probes files by Windows path for tests that use the sandbox, and makes
 * replacements of the store's file fail on request.
 */
#include "StoredGeometryFiles.h"

#include "TestFiles.h"

#include <winsi/standin.h>

#include <fstream>
#include <sstream>

namespace geometrytest {

// A missing file, or a path that has no translation, gives an empty string and no error.
std::string readFile(const std::wstring& windowsPath) {
    std::ifstream in(winsi::toLinuxPath(windowsPath).value_or(""), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::wstring& windowsPath, const std::string& bytes) {
    test::makeFolder(windowsPath.substr(0, windowsPath.rfind(L'\\')));
    test::writeFile(windowsPath, bytes);
}

bool exists(const std::wstring& windowsPath) { return GetFileAttributesW(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The pattern also matches names that continue after "window.xml", such as the copy kept aside.
void failReplacements(int count) { winsi::failNext("MoveFileExW", "*window.xml*", ERROR_ACCESS_DENIED, count); }

} // namespace geometrytest
