/*
 * Checks how getPlugInModulename() turns a module handle into a file path, and that both ways of
 * failing, a refused system call and a path too long for the buffer, end in TExcPluginPath with
 * different texts. The main program serves as the ordinary case. For the length limit,
 * LongPathModule loads a real module from a path of an exact length.
 */
#include "Modules/ModulesPaths.h"

#include <gtest/gtest.h>
#include <sandbox.h>
#include <winsi/standin.h>

#include <filesystem>

namespace {

std::wstring messageOf(const Error::CException& e) { return e.getData().message.getText(true); }

TEST(ModulesPath, MainProgramPath) {
    // A null name makes GetModuleHandleW return the handle of the running program.
    const std::wstring name = Modules::getPlugInModulename(GetModuleHandleW(nullptr));
    const auto lxPath = winsi::toLinuxPath(name);
    ASSERT_TRUE(lxPath);
    // equivalent() compares the files rather than the path texts, so links and spelling do not
    // matter.
    EXPECT_TRUE(std::filesystem::equivalent(*lxPath, "/proc/self/exe"));
}

TEST(ModulesPath, FailedCallThrowsPluginPathWithMessage45) {
    try {
        // The number is meant as a handle that belongs to no loaded module, so the system call
        // fails.
        Modules::getPlugInModulename(HMODULE(0x7777));
        FAIL() << "no exception";
    } catch (const Modules::TExcPluginPath& e) {
        EXPECT_STREQ(e.getTypeName(), "PluginPath");
        EXPECT_EQ(messageOf(e).rfind(L"Error in OS call GetModuleFileName: ", 0), 0u);
    }
    // The same failure must also reach handlers for the wider exception types.
    EXPECT_THROW(Modules::getPlugInModulename(HMODULE(0x7777)), Modules::TExcModules);
    EXPECT_THROW(Modules::getPlugInModulename(HMODULE(0x7777)), TExcSystem);
}

// Loads a copy of a module from a folder deep enough that its Windows path
// has exactly `length` characters.
class LongPathModule {
public:
    explicit LongPathModule(size_t length) {
        const std::wstring file = L"\\probe.dll";
        std::wstring folder = L"C:\\m";
        // Segments of at most 50 characters, the last one filling up exactly.
        while (folder.size() + file.size() < length) {
            const size_t left = length - folder.size() - file.size();
            // Each step adds a backslash and some letters. At length 260, 246 characters are
            // missing: four steps of 51 leave 42 for the last. If a step of 51 would leave a
            // single character, too few for a backslash and a letter, 49 is taken: 52 becomes 49
            // and 3.
            const size_t take = left > 51 ? (left - 51 >= 2 ? 51 : 49) : left;
            folder += L"\\" + std::wstring(take - 1, L'd');
        }
        m_Path = folder + file;
        // Beyond what Windows-form paths may have: build the Linux path from the drive's folder.
        std::string lxPath = winsi::toLinuxPath(L"C:\\").value();
        // Skipping the first two characters drops the drive, so the rest starts with a separator.
        for (wchar_t c : m_Path.substr(2))
            lxPath += c == L'\\' ? '/' : char(c);
        std::filesystem::create_directories(std::filesystem::path(lxPath).parent_path());
        std::filesystem::copy_file(PROBE_MODULE, lxPath);
        // The prefix lifts the usual Windows limit on path length, without which the longer path
        // could not be loaded.
        m_Module = LoadLibraryW((L"\\\\?\\" + m_Path).c_str());
    }
    ~LongPathModule() {
        if (m_Module)
            FreeLibrary(m_Module);
    }
    const std::wstring& path() const { return m_Path; }
    const HMODULE& get() const { return m_Module; }

private:
    std::wstring m_Path;
    HMODULE m_Module{};
};

TEST(ModulesPath, NameOf260CharactersFitsAndLongerIsCut) {
    {
        LongPathModule m(260);
        ASSERT_EQ(m.path().size(), 260u);
        ASSERT_TRUE(m.get());
        EXPECT_EQ(Modules::getPlugInModulename(m.get()), m.path());
    }
    // One character more no longer fits, since the buffer of 261 also has to hold the closing
    // null. The message then shows the 260 characters that did fit.
    LongPathModule m(261);
    ASSERT_EQ(m.path().size(), 261u);
    ASSERT_TRUE(m.get());
    try {
        Modules::getPlugInModulename(m.get());
        FAIL() << "no exception";
    } catch (const Modules::TExcPluginPath& e) {
        EXPECT_EQ(messageOf(e), m.path().substr(0, 260) + L" too large for buffer (max. 261)");
    }
}

} // namespace
