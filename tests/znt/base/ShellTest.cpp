// Shell links and what the file chooser is given.
#include <gmock/gmock.h>

#include <objbase.h>
#include <shobjidl.h>

#include <filesystem>

#include "ZNTFileSpec.h"
#include "ZntFixture.h"

namespace {

class ZntShell : public zt::Test {
protected:
    // Writes a shell link at `link` (a Windows path) to `target`, or one without a path.
    static void makeLink(const std::string& link, const char* target) {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        IShellLinkA* shell = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&shell)),
                  S_OK);
        if (target)
            EXPECT_EQ(shell->SetPath(target), S_OK);
        IPersistFile* file = nullptr;
        ASSERT_EQ(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
        std::wstring wide(link.begin(), link.end());
        EXPECT_EQ(file->Save(wide.c_str(), TRUE), S_OK);
        file->Release();
        shell->Release();
        CoUninitialize();
    }
};

TEST_F(ZntShell, ResolvingLinks) {
    zt::makeFolder("C:\\In");
    zt::writeFile("C:\\In\\plain.pdf", "x");
    makeLink("C:\\In\\to x.lnk", "C:\\Data\\x.pdf"); // the target need not exist
    makeLink("C:\\In\\nothing.lnk", nullptr);
    struct Row {
        const char* path;
        ZNTErr code;
        bool wasLink;
        const char* after;
    } rows[] = {
        {"C:\\In\\plain.pdf", 0, false, "C:\\In\\plain.pdf"},
        {"C:\\In\\to x.lnk", 0, true, "C:\\Data\\x.pdf"},
        {"C:\\In\\nothing.lnk", 1057, true, "C:\\In\\nothing.lnk"},
        {"C:\\In\\missing.lnk", 21, false, "C:\\In\\missing.lnk"},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.path);
        ZNTFileSpec f(r.path);
        bool wasLink = !r.wasLink;
        EXPECT_EQ(f.FSResolveAlias(wasLink), r.code);
        EXPECT_EQ(wasLink, r.wasLink);
        EXPECT_EQ(f.GetPath(), r.after);
    }
    winsi::ui::expectMessageBox(IDOK, "FSResolveAlias: path is empty!");
    bool wasLink = false;
    ZNTFileSpec empty;
    EXPECT_EQ(empty.FSResolveAlias(wasLink), 2);
    EXPECT_TRUE(winsi::journal("com").empty());
}

TEST_F(ZntShell, ResolvingLeavesAnotherThreadingModelAlone) {
    zt::makeFolder("C:\\In");
    makeLink("C:\\In\\to x.lnk", "C:\\Data\\x.pdf");
    // This thread already runs the other model: the resolver's own
    // initialisation is refused, so it must not uninitialise either.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ZNTFileSpec f("C:\\In\\to x.lnk");
    bool wasLink = false;
    EXPECT_EQ(f.FSResolveAlias(wasLink), 0);
    EXPECT_EQ(f.GetPath(), "C:\\Data\\x.pdf");
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE); // still initialised
    CoUninitialize();
    CoUninitialize();
    EXPECT_TRUE(winsi::journal("com").empty());
}

TEST_F(ZntShell, LinkPathsLongerThanThePlatformLimitAreNotLoaded) {
    std::string folder = "C:\\" + std::string(120, 'a') + "\\" + std::string(120, 'b');
    zt::makeFolder(folder);
    std::string link = folder + "\\" + std::string(30, 'c') + ".lnk";
    ASSERT_GT(link.size(), size_t(MAX_PATH));
    makeLink("C:\\short.lnk", "C:\\Data\\x.pdf");
    std::filesystem::rename(zt::linuxPath("C:\\short.lnk"), zt::linuxPath(folder) + "/" + std::string(30, 'c') + ".lnk");
    ZNTFileSpec f(link);
    bool wasLink = false;
    ZNTErr e = f.FSResolveAlias(wasLink);
    // The shell may already refuse the path; either way nothing is resolved.
    EXPECT_TRUE(e == 110 || e == 21) << e;
    EXPECT_EQ(f.GetPath(), link);
}

TEST_F(ZntShell, ChooserStartFolderAndFilter) {
    zt::makeFolder("C:\\In\\Sub");
    EXPECT_EQ(ZNTFileSpec("C:\\In\\a.pdf").GetFolderPart(), "C:\\In");
    EXPECT_EQ(ZNTFileSpec("C:\\In\\Sub").GetFolderPart(), "C:\\In\\Sub");
    EXPECT_EQ(ZNTFileSpec("a.pdf").GetFolderPart(), "a.pdf");
    EXPECT_EQ(ZNTFileSpec().GetFolderPart(), "");
    using namespace std::string_literals;
    EXPECT_EQ(ZNTOpenFileFilter(ZNTFileType("pdf", 0) + ZNTFileType("txt", 0)),
              "pdf Files (*.pdf)\0*.pdf\0txt Files (*.txt)\0*.txt\0All Files (*.*)\0*.*\0\0"s);
    EXPECT_EQ(ZNTOpenFileFilter(ZNTFileTypeList()), "All Files (*.*)\0*.*\0\0"s);
}

} // namespace
