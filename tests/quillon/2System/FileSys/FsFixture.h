#pragma once
// A fresh folder on the sandboxed system drive per test, and ways to set up
// and inspect files there that do not go through the code under test.
#include "FileSys/FileSysFileSpec.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <string>
#include <vector>

namespace fstest {

class FsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Windows path below this test's folder ("" for the folder itself).
    std::wstring win(const std::wstring& rel = L"") const;
    FileSys::CFileSpec spec(const std::wstring& rel = L"") const { return FileSys::CFileSpec(win(rel)); }
    std::string lx(const std::wstring& rel = L"") const;

    void writeFile(const std::wstring& rel, const std::string& content) const;
    std::string readFile(const std::wstring& rel) const;
    void makeDir(const std::wstring& rel) const;
    void makeLink(const std::wstring& rel, const std::wstring& targetRel) const;
    bool present(const std::wstring& rel) const;
    // Every path below the folder, relative, sorted, folders ending with "/".
    std::vector<std::string> tree(const std::wstring& rel = L"") const;

    std::wstring m_Root;
};

// The resolved text of an exception's message.
std::wstring messageOf(const Error::CException& e);

} // namespace fstest
