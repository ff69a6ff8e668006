// Shell links and what the file chooser is given.
#include <gmock/gmock.h>

#include <objbase.h>

#include <filesystem>

#include "ZNTFileSpec.h"
#include "ZntFixture.h"
#include "windows_files.h"

namespace {

// Exercises the places where ZNTFileSpec meets the Windows shell: following links, offering
// choosers and pumping waiting messages. Link files are made on disk first, and chooser answers
// are queued before the call that asks for them. A spec takes a new path only when the link
// resolved or the user chose something; otherwise it keeps the old one.
class ZntShell : public zt::Test {};

TEST_F(ZntShell, ResolvingLinks) {
    zt::makeFolder("C:\\In");
    zt::writeFile("C:\\In\\plain.pdf", "x");
    testsupport::makeShellLink("C:\\In\\to x.lnk", "C:\\Data\\x.pdf"); // the target need not exist
    testsupport::makeShellLink("C:\\In\\nothing.lnk", nullptr);
    // A link without a target still counts as a link, so wasLink is true beside the code 1057. A
    // missing file is not one, whatever its extension.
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
        // Starts as the opposite of the expected value, so a call that leaves the flag unset fails
        // the row.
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
    testsupport::makeShellLink("C:\\In\\to x.lnk", "C:\\Data\\x.pdf");
    // This thread already runs the other model: the resolver's own
    // initialisation is refused, so it must not uninitialise either.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ZNTFileSpec f("C:\\In\\to x.lnk");
    bool wasLink = false;
    EXPECT_EQ(f.FSResolveAlias(wasLink), 0);
    EXPECT_EQ(f.GetPath(), "C:\\Data\\x.pdf");
    // S_FALSE means that COM was still running on this thread. Had the resolver uninitialised it,
    // the count would have dropped to zero and the answer would be S_OK.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE); // still initialised
    // Two calls, because the S_FALSE answer above also counts as an initialisation and needs its
    // own release.
    CoUninitialize();
    CoUninitialize();
    EXPECT_TRUE(winsi::journal("com").empty());
}

TEST_F(ZntShell, LinkPathsLongerThanThePlatformLimitAreNotLoaded) {
    // The folder has 3 + 120 + 1 + 120 = 244 characters; a backslash, 30 letters and ".lnk" bring
    // the link to 279, above MAX_PATH with its 260.
    std::string folder = "C:\\" + std::string(120, 'a') + "\\" + std::string(120, 'b');
    zt::makeFolder(folder);
    std::string link = folder + "\\" + std::string(30, 'c') + ".lnk";
    ASSERT_GT(link.size(), size_t(MAX_PATH));
    testsupport::makeShellLink("C:\\short.lnk", "C:\\Data\\x.pdf");
    // The link is made under a short name and then moved through the host file system, so that
    // making it does not run into the same limit.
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
    // The last part is cut off unless the whole path is an existing folder, as in the next line.
    // Without a backslash there is nothing to cut and the text comes back whole.
    EXPECT_EQ(ZNTFileSpec("C:\\In\\a.pdf").GetFolderPart(), "C:\\In");
    EXPECT_EQ(ZNTFileSpec("C:\\In\\Sub").GetFolderPart(), "C:\\In\\Sub");
    EXPECT_EQ(ZNTFileSpec("a.pdf").GetFolderPart(), "a.pdf");
    EXPECT_EQ(ZNTFileSpec().GetFolderPart(), "");
    // A path as it stands: the trailing backslash stays and is the last one.
    EXPECT_EQ(ZNTFileSpec::FolderPartOf("C:\\In\\Sub\\"), "C:\\In\\Sub\\");
    EXPECT_EQ(ZNTFileSpec::FolderPartOf("C:\\In\\None\\"), "C:\\In\\None");
    // The spec has already dropped the trailing backslash, so the cut removes "None". FolderPartOf
    // on the same text finds that backslash last and keeps "None".
    EXPECT_EQ(ZNTFileSpec(std::string("C:\\In\\None\\")).GetFolderPart(), "C:\\In");
    EXPECT_EQ(ZNTFileSpec::FolderPartOf("\\\\srv\\share\\a.pdf"), "\\\\srv\\share");
    EXPECT_EQ(ZNTFileSpec::FolderPartOf("a.pdf"), "a.pdf");
    EXPECT_EQ(ZNTFileSpec::FolderPartOf(""), "");
    using namespace std::string_literals;
    // Each type gives a label and a pattern, each closed by a null, and one more null ends the
    // list. "All Files" comes last even when no type is given.
    EXPECT_EQ(ZNTOpenFileFilter(ZNTFileType("pdf", 0) + ZNTFileType("txt", 0)),
              "pdf Files (*.pdf)\0*.pdf\0txt Files (*.txt)\0*.txt\0All Files (*.*)\0*.*\0\0"s);
    EXPECT_EQ(ZNTOpenFileFilter(ZNTFileTypeList()), "All Files (*.*)\0*.*\0\0"s);
}

TEST_F(ZntShell, ChoosingAFile) {
    zt::makeFolder("C:\\In");
    zt::writeFile("C:\\In\\a.pdf", "x");
    zt::writeFile("C:\\In\\b.pdf", "y");
    ZNTFileSpec f("C:\\In\\a.pdf");
    winsi::ui::expectOpenFile("C:\\In\\b.pdf");
    EXPECT_TRUE(f.FSSelectFile(ZNTFileTypeList(ZNTFileTypePDF)));
    EXPECT_EQ(f.GetPath(), "C:\\In\\b.pdf");
    winsi::ui::expectOpenFile("cancel");
    // Cancelling answers false and leaves the path chosen before.
    EXPECT_FALSE(f.FSSelectFile(ZNTFileTypeList()));
    EXPECT_EQ(f.GetPath(), "C:\\In\\b.pdf");
}

TEST_F(ZntShell, ChoosingAFolderStartsAtThePath) {
    zt::makeFolder("C:\\In");
    zt::makeFolder("C:\\Out");
    ZNTFileSpec f("C:\\In");
    // The chosen folder comes with a trailing backslash, which the spec drops.
    winsi::ui::expectFolder("C:\\Out\\");
    EXPECT_TRUE(f.FSSelectFolder("Pick the out folder"));
    EXPECT_EQ(f.GetPath(), "C:\\Out");
    auto started = winsi::journal("ui");
    ASSERT_FALSE(started.empty());
    // Where the browser opened cannot be seen from the result, so it is looked up in the recorded
    // journal.
    bool atIn = false;
    for (auto& r : started)
        atIn = atIn || r.text.find("folder browser started at \"C:\\In\"") != std::string::npos;
    EXPECT_TRUE(atIn);
    auto choosers = winsi::ui::records();
    ASSERT_FALSE(choosers.empty());
    EXPECT_EQ(choosers.back().kind, "folder");

    winsi::ui::expectFolder("cancel");
    EXPECT_FALSE(f.FSSelectFolder(nullptr));
    EXPECT_EQ(f.GetPath(), "C:\\Out");
    // With no path to start from, the choice must still work and fill the spec.
    ZNTFileSpec empty;
    winsi::ui::expectFolder("C:\\In");
    EXPECT_TRUE(empty.FSSelectFolder(nullptr));
    EXPECT_EQ(empty.GetPath(), "C:\\In");
}

// Counts the messages that reach the test window.
int gDelivered = 0;
// Only the posted test message is counted. Creating and destroying the window sends others, which
// go to the default handling and leave the count alone.
LRESULT countingProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_USER + 7)
        ++gDelivered;
    return DefWindowProcA(window, message, w, l);
}

TEST_F(ZntShell, PendingMessagesAreAllDispatched) {
    WNDCLASSA cls{};
    cls.lpfnWndProc = &countingProc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "ZntPendingTest";
    ASSERT_TRUE(RegisterClassA(&cls));
    HWND window = CreateWindowExA(0, "ZntPendingTest", "pending", 0, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(window);
    gDelivered = 0;
    // Posted messages wait in the thread's queue until something pumps it, so the count stays 0 up
    // to the callback.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(PostMessageA(window, WM_USER + 7, 0, 0));
    ZNTFileSpec f;
    // GetCallback returns something callable, and the second pair of brackets runs it.
    f.GetCallback()();
    EXPECT_EQ(gDelivered, 5);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    ZNTProcessPendingMessages(); // nothing waiting: returns at once
    EXPECT_EQ(gDelivered, 5);
    // The window goes first, since a class cannot be unregistered while a window of it exists. The
    // pump in between clears whatever the destruction left in the queue.
    DestroyWindow(window);
    ZNTProcessPendingMessages();
    UnregisterClassA("ZntPendingTest", GetModuleHandleA(nullptr));
}

} // namespace
