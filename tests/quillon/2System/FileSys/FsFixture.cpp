/*
 * Gives each test a folder of its own on drive C: and the means to fill and inspect it. win() puts
 * a name below m_Root as a Windows path for the code under test, and lx() turns the same name into
 * the Linux path that the helpers pass to the standard library. SetUp() must have run before
 * either is used, since both build on m_Root.
 */
#include "FsFixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace fstest {

void FsTest::SetUp() {
    // The count lasts for the whole process, so a test that runs twice still gets a new folder,
    // such as C:\fs1_X and then C:\fs2_X.
    static int counter = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::wstring name;
    for (const char* p = info->name(); *p; ++p)
        name += wchar_t(*p);
    m_Root = L"C:\\fs" + std::to_wstring(++counter) + L"_" + name;
    fs::create_directories(lx());
}

void FsTest::TearDown() {
    // A fault that a test queued but never met would otherwise hit a later test.
    winsi::clearFaults();
    // With an error code, a failed cleanup does not throw out of TearDown().
    std::error_code ec;
    fs::remove_all(lx(), ec);
}

std::wstring FsTest::win(const std::wstring& rel) const { return rel.empty() ? m_Root : m_Root + L"\\" + rel; }

std::string FsTest::lx(const std::wstring& rel) const { return winsi::toLinuxPath(win(rel)).value(); }

void FsTest::writeFile(const std::wstring& rel, const std::string& content) const {
    // Missing parents are made here, so a test can write t\s\b.txt in one step.
    fs::create_directories(fs::path(lx(rel)).parent_path());
    std::ofstream(lx(rel), std::ios::binary) << content;
}

std::string FsTest::readFile(const std::wstring& rel) const {
    std::ifstream in(lx(rel), std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

void FsTest::makeDir(const std::wstring& rel) const { fs::create_directories(lx(rel)); }

void FsTest::makeLink(const std::wstring& rel, const std::wstring& targetRel) const {
    fs::create_symlink(lx(targetRel), lx(rel));
}

bool FsTest::present(const std::wstring& rel) const {
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link still counts as present.
    return fs::symlink_status(lx(rel), ec).type() != fs::file_type::not_found;
}

std::vector<std::string> FsTest::tree(const std::wstring& rel) const {
    std::vector<std::string> out;
    const fs::path base = lx(rel);
    std::error_code ec;
    // A base that cannot be opened yields the end iterator, and so an empty list.
    for (auto it = fs::recursive_directory_iterator(base, ec); it != fs::recursive_directory_iterator(); ++it) {
        std::string r = fs::relative(it->path(), base).generic_string();
        // is_directory() follows links; the second condition keeps a linked folder from getting
        // the slash.
        if (it->is_directory() && !it->is_symlink())
            r += "/";
        out.push_back(r);
    }
    // Directory order is unspecified, and the tests compare with fixed lists.
    std::sort(out.begin(), out.end());
    return out;
}

std::wstring messageOf(const Error::CException& e) { return e.getData().message.getText(true); }

} // namespace fstest
