#pragma once
// Files for the tests of the boot, dictionary and XML services, made
// through the Windows stand-in by their Windows-form paths.
#include <windows.h>
#include <share.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace test {

inline void writeFile(const std::wstring& path, const std::string& bytes) {
    std::FILE* f = _wfsopen(path.c_str(), L"wb", _SH_DENYNO);
    if (f == nullptr)
        throw std::runtime_error("cannot create test file (Windows error " + std::to_string(GetLastError()) +
                                 ")");
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    if (!ok)
        throw std::runtime_error("cannot write test file");
}

// Creates the folder and its missing parents.
inline void makeFolder(const std::wstring& path) {
    for (std::wstring::size_type i = 3; i <= path.size(); ++i)
        if (i == path.size() || path[i] == L'\\')
            CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
}

inline void removeFile(const std::wstring& path) {
    DeleteFileW(path.c_str());
}

// A committed data file of the tests (Linux path below tests/data).
inline std::string dataFile(const std::string& relative) {
    std::ifstream is(std::string(S2_TEST_DATA_DIR) + "/" + relative, std::ios::binary);
    if (!is)
        throw std::runtime_error("missing test data " + relative);
    return std::string(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
}

} // namespace test
