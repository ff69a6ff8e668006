// The folder browser and the open-file dialog through the driver, and one
// answers file that drives message boxes, dialogs and choosers.
#include "wm_fixture.h"

#include <commdlg.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "dialog_procs.h"
#include "sandbox.h"

using namespace wmtest;

namespace {

// Queues scripted answers for the folder browser and the open-file dialog, calls the real API
// entry points, and checks both what they hand back and what the driver recorded. browse() passes
// a BrowseSeen through lParam to browseCallback, which counts the initialisation and keeps the
// window handle, so a test can see afterwards that the window is gone. openRecord() builds a fresh
// record around the caller's buffer. The last test loads its answers from a file and uses them up
// with a message box, two dialogs, a folder browser, a file dialog and a password question.
struct BrowseSeen {
    HWND window = nullptr;
    int initialized = 0;
};

// The data argument is the lParam that browse() put into the BROWSEINFOA, so the callback needs no
// globals; the BrowseSeen must outlive the SHBrowseForFolderA call.
int browseCallback(HWND h, UINT msg, LPARAM, LPARAM data) {
    auto* seen = reinterpret_cast<BrowseSeen*>(data);
    if (msg == BFFM_INITIALIZED) {
        ++seen->initialized;
        seen->window = h;
        // wParam TRUE says that lParam is a path string and not an item list. The start folder has
        // no effect on the scripted answer; it shows up in the "ui" journal, where the first test
        // looks for it.
        SendMessageA(h, BFFM_SETSELECTIONA, TRUE, LPARAM("C:\\Start"));
    }
    return 0;
}

// Returns the chosen path, or "(cancel)" when the browser gave no item list, so a refused folder
// and a cancel look alike to the caller. `display` must hold MAX_PATH characters, because the API
// takes no size for it.
std::string browse(HWND owner, BrowseSeen* seen, char* display) {
    BROWSEINFOA bi{};
    bi.hwndOwner = owner;
    bi.pszDisplayName = display;
    bi.lpszTitle = "Choose the hot folder";
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    bi.lpfn = browseCallback;
    bi.lParam = LPARAM(seen);
    PIDLIST_ABSOLUTE list = SHBrowseForFolderA(&bi);
    if (!list)
        return "(cancel)";
    char path[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDListA(list, path));
    // The item list belongs to the caller and came from the COM task allocator, so it is freed
    // here once the path has been copied out of it.
    CoTaskMemFree(list);
    return path;
}

OPENFILENAMEA openRecord(char* file, DWORD size) {
    OPENFILENAMEA ofn{};
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    // The filter is pairs of description and pattern, each ended by a null, with an empty string
    // to close the list.
    ofn.lpstrFilter = "pdf Files (*.pdf)\0*.pdf\0All Files (*.*)\0*.*\0\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = size;
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // The buffer also carries the initial file name into the dialog, so it has to be an empty
    // string and not whatever the stack or an earlier call left there.
    file[0] = 0;
    return ofn;
}

} // namespace

TEST_F(WmTest, TheFolderBrowserCallsItsCallbackAndAnswersTheScriptedFolder) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Hot", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Hot\\In", nullptr));
    BrowseSeen seen;
    char display[MAX_PATH] = "?";
    // The script spells the folder in lower case with a trailing backslash; the answer comes back
    // as the directory was created, "C:\Hot\In", and the display name is its last part.
    winsi::ui::expectFolder("C:\\hot\\in\\");
    EXPECT_EQ(browse(nullptr, &seen, display), "C:\\Hot\\In");
    EXPECT_EQ(seen.initialized, 1);
    EXPECT_TRUE(seen.window);
    EXPECT_FALSE(IsWindow(seen.window)) << "the browser's window is gone afterwards";
    EXPECT_STREQ(display, "In");
    auto recs = winsi::ui::records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].kind, "folder");
    EXPECT_EQ(recs[0].caption, "Choose the hot folder");
    bool started = false;
    for (auto& j : winsi::journal("ui"))
        started = started || j.text.find("started at \"C:\\Start\"") != std::string::npos;
    EXPECT_TRUE(started);

    winsi::ui::expectFolder("cancel");
    EXPECT_EQ(browse(nullptr, &seen, display), "(cancel)");
    CaptureFailures failures;
    // The browser still opens for a refused folder, but it ends as a cancel and one failure is
    // reported, which `failures` collects for the count below.
    winsi::ui::expectFolder("C:\\Nowhere");
    EXPECT_EQ(browse(nullptr, &seen, display), "(cancel)") << "a folder that does not exist is refused";
    EXPECT_EQ(failures.seen.size(), 1u);
}

TEST_F(WmTest, TheOpenFileDialogChecksItsRecordAndTheScriptedFile) {
    char file[MAX_PATH];
    OPENFILENAMEA ofn = openRecord(file, MAX_PATH);
    ofn.lStructSize = 76; // the 32-bit size is not this build's
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));

    FILE* f = _fsopen("C:\\doc.pdf", "wb", 0x40);
    ASSERT_TRUE(f);
    fclose(f);
    ofn = openRecord(file, MAX_PATH);
    winsi::ui::expectOpenFile("C:\\doc.pdf");
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_STREQ(file, "C:\\doc.pdf");
    // Both offsets count characters from the start of "C:\doc.pdf": the name begins at index 3 and
    // the extension, after the dot, at index 7.
    EXPECT_EQ(ofn.nFileOffset, 3);
    EXPECT_EQ(ofn.nFileExtension, 7);

    {
        CaptureFailures failures;
        winsi::ui::expectOpenFile("C:\\missing.pdf");
        EXPECT_FALSE(GetOpenFileNameA(&ofn));
        EXPECT_EQ(CommDlgExtendedError(), 0u) << "refused like a cancel";
        EXPECT_EQ(failures.seen.size(), 1u) << "strict mode fails on a path the dialog would refuse";
    }
    // Six bytes cannot hold the ten characters of "C:\doc.pdf" and their null.
    char small[6];
    ofn = openRecord(small, sizeof small);
    winsi::ui::expectOpenFile("C:\\doc.pdf");
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));
    // On FNERR_BUFFERTOOSMALL the first two bytes of the buffer hold the size needed and not text:
    // 10 characters plus the null make 11. They are copied out because a char array need not be
    // aligned for a WORD.
    WORD need;
    std::memcpy(&need, small, 2);
    EXPECT_EQ(need, 11);
    ofn = openRecord(file, MAX_PATH);
    winsi::ui::expectOpenFile("cancel");
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(WmTest, OneAnswersFileDrivesMessageBoxesDialogsAndChoosers) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Hot", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Hot\\My In", nullptr));
    std::string file = testsupport::freshDir("answers") + "/ui.answers";
    {
        FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_TRUE(f);
        // Six lines are steps and the first is a comment, hence the 6 pending steps below. The
        // lines mix CRLF and LF endings, and quotes keep blanks inside one value, as in "C:\Hot\My
        // In".
        std::fputs("# one format for both stand-ins\r\n"
                   "messagebox IDYES Overwrite\n"
                   "dialog 101 set 2004 \"42\"; check 2009; click 1\n"
                   "dialog \"Inner\" escape\n"
                   "folder \"C:\\Hot\\My In\"\n"
                   "openfile cancel\n"
                   "host.password \"two words\"\n",
                   f);
        std::fclose(f);
    }
    std::string error;
    ASSERT_TRUE(winsi::ui::loadScript(file, &error)) << error;
    EXPECT_EQ(winsi::ui::pendingSteps(), 6u);
    EXPECT_EQ(MessageBoxA(nullptr, "Overwrite the file?", "Ferrow", MB_YESNO), IDYES);
    const DLGPROC proc = testsupport::endOnOkOrCancel;
    // Dialog 101 is picked by its number and ends by the click on 1; the next one, 102, is picked
    // by its caption "Inner" and ends by Escape.
    EXPECT_EQ(DialogBoxIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(101)), nullptr, proc, 0), IDOK);
    EXPECT_EQ(DialogBoxIndirectParamA(self(), static_cast<LPCDLGTEMPLATEA>(tmpl(102)), nullptr, proc, 0), IDCANCEL);
    BrowseSeen seen;
    char display[MAX_PATH];
    EXPECT_EQ(browse(nullptr, &seen, display), "C:\\Hot\\My In");
    char path[MAX_PATH];
    OPENFILENAMEA ofn = openRecord(path, MAX_PATH);
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    auto password = winsi::ui::askText("host.password", nullptr, L"Password", true);
    ASSERT_TRUE(password);
    EXPECT_EQ(*password, "two words");
    EXPECT_EQ(winsi::ui::pendingSteps(), 0u);
    auto recs = winsi::ui::records();
    ASSERT_EQ(recs.size(), 6u);
    auto closed = recs[1].closed;
    auto edit = std::find_if(closed.begin(), closed.end(), [](auto& s) { return s.id == 2004; });
    ASSERT_NE(edit, closed.end());
    EXPECT_EQ(edit->text, "42");
    // Record 5 is the password question, the sixth step used. The value reaches the caller in
    // clear, while the record and the journal only say that one was given.
    EXPECT_EQ(recs[5].path, "(password given)");
    for (auto& j : winsi::journal())
        EXPECT_EQ(j.text.find("two words"), std::string::npos) << j.text;

    // A broken line names itself and loads nothing.
    FILE* f = std::fopen(file.c_str(), "w");
    std::fputs("messagebox IDOK\ndialog 101 click 1; frobnicate 3\n", f);
    std::fclose(f);
    EXPECT_FALSE(winsi::ui::loadScript(file, &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_EQ(winsi::ui::pendingSteps(), 0u);
}
