/*
 * Exercises the FileSys functions that create, remove, copy, move and name files, working on real
 * files in the test's own folder. A case builds its files with the fixture, calls the function
 * with Windows paths from spec(), and then checks the disk through readFile(), tree() or
 * present(). Failures are queued with winsi::failNext before the call that should meet them,
 * chosen by the name of the Windows call and a path pattern. The exception type matters as much as
 * the throw: a missing source gives TExcFileInfo, while a refused or failed removal, copy or move
 * gives TExcFileSysOp.
 */
#include "FsFixture.h"
#include "FileSys/FileSysOperations.h"

#include <filesystem>
#include <memory>
#include <sandbox.h>
#include <sys/stat.h>

namespace {

using FileSys::CFileSpec;
using fstest::FsTest;
using fstest::messageOf;
using Tree = std::vector<std::string>;

class FileOps : public FsTest {};

// ---- folders ----

TEST_F(FileOps, CreateFolderMakesMissingParents) {
    FileSys::createFolder(spec(L"a\\b\\c"));
    EXPECT_EQ(tree(), (Tree{"a/", "a/b/", "a/b/c/"}));
    FileSys::createFolder(spec(L"a\\b\\c")); // exists: nothing to do
    FileSys::createFolder(spec(L"x\\y\\"));  // trailing backslash
    EXPECT_EQ(tree(), (Tree{"a/", "a/b/", "a/b/c/", "x/", "x/y/"}));
}

TEST_F(FileOps, CreateFolderFailsWhenAFileIsInTheWay) {
    writeFile(L"f", "keep");
    EXPECT_THROW(FileSys::createFolder(spec(L"f")), FileSys::TExcFileSpec);
    // The parent f exists but is a file, so nothing can be created below it. The content check
    // afterwards shows that neither attempt replaced the file.
    EXPECT_THROW(FileSys::createFolder(spec(L"f\\sub")), FileSys::TExcFileSpec);
    EXPECT_EQ(readFile(L"f"), "keep");
}

TEST_F(FileOps, CreateFolderOfARelativeNameExplainsTheMissingParent) {
    try {
        // A bare name has no parent folder to fall back on, so dir appears in the message twice:
        // as the folder to create and as the one not found.
        FileSys::createFolder(CFileSpec(L"dir"));
        FAIL() << "no exception";
    } catch (const FileSys::TExcFileSpec& e) {
        EXPECT_EQ(messageOf(e), L"Could not create folder dir: folder dir was not found");
    }
}

TEST_F(FileOps, CreateFolderWrapsAFailedCall) {
    // The pattern confines the fault to a path ending in \new. The test's own folder already
    // exists by now, made by the standard library.
    winsi::failNext("CreateDirectoryW", "*\\new", ERROR_ACCESS_DENIED);
    try {
        FileSys::createFolder(spec(L"new"));
        FAIL() << "no exception";
    } catch (const FileSys::TExcFileSpec& e) {
        const std::wstring text = messageOf(e);
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test. The system's own error text after the last colon is left open.
        EXPECT_EQ(text.rfind(L"Could not create folder " + win(L"new") + L": Error in OS call ::CreateDirectory(" +
                                 win(L"new") + L"): ",
                             0),
                  0u)
            << std::string(text.begin(), text.end());
    }
}

TEST_F(FileOps, RemoveFilesAndTrees) {
    writeFile(L"t\\a.txt", "a");
    writeFile(L"t\\s\\b.txt", "b");
    makeDir(L"t\\s\\e");
    try {
        // Without the recursive flag a folder that still has content is not emptied first. The
        // removal fails in ::RemoveDirectory, and b.txt must still be there afterwards.
        FileSys::remove(spec(L"t"), false);
        FAIL() << "no exception";
    } catch (const FileSys::TExcFileSysOp& e) {
        EXPECT_NE(messageOf(e).find(L"Error in OS call ::RemoveDirectory(" + win(L"t") + L")"), std::wstring::npos);
        // The guarded workers it left: removing the folder, then the whole deletion.
        ASSERT_EQ(e.getTrace().size(), 2u);
        EXPECT_STREQ(e.getTrace()[0].function, "doDeleteFolder");
        EXPECT_STREQ(e.getTrace()[1].function, "doDeleteFolder");
    }
    EXPECT_TRUE(present(L"t\\s\\b.txt"));
    // A single file needs no recursive flag.
    FileSys::remove(spec(L"t\\a.txt"), false);
    EXPECT_FALSE(present(L"t\\a.txt"));
    FileSys::remove(spec(L"t"), true);
    EXPECT_EQ(tree(), Tree{});
}

TEST_F(FileOps, RemoveOfAMissingPathThrowsFileInfo) {
    // The recursive flag does not turn a missing path into a success.
    EXPECT_THROW(FileSys::remove(spec(L"nope"), true), FileSys::TExcFileInfo);
}

TEST_F(FileOps, RemoveTakesLinksNotTheirTargets) {
    writeFile(L"keep\\precious.txt", "p");
    writeFile(L"t\\x.txt", "x");
    // One link points to a folder and one to a file. Following either while deleting t would
    // destroy precious.txt, which lies outside t.
    makeLink(L"t\\dirlink", L"keep");
    makeLink(L"t\\filelink", L"keep\\precious.txt");
    FileSys::remove(spec(L"t"), true);
    EXPECT_FALSE(present(L"t"));
    EXPECT_EQ(readFile(L"keep\\precious.txt"), "p");
    // Here the link is the argument itself rather than an entry found inside a tree, and again
    // only the link may go.
    makeLink(L"top", L"keep");
    FileSys::remove(spec(L"top"), true);
    EXPECT_FALSE(present(L"top"));
    EXPECT_EQ(readFile(L"keep\\precious.txt"), "p");
}

TEST_F(FileOps, RemoveStopsAtTheFirstFailure) {
    writeFile(L"t\\a.txt", "a");
    writeFile(L"t\\b.txt", "b");
    // Only the deletion of b.txt fails. What became of a.txt is not checked, because that depends
    // on the order in which the folder is listed.
    winsi::failNext("DeleteFileW", "*\\b.txt", ERROR_ACCESS_DENIED);
    EXPECT_THROW(FileSys::remove(spec(L"t"), true), FileSys::TExcFileSysOp);
    EXPECT_TRUE(present(L"t\\b.txt"));
}

// ---- copy ----

TEST_F(FileOps, CopyFileWithAndWithoutOverwrite) {
    writeFile(L"src.txt", "new");
    writeFile(L"dst.txt", "old");
    // An existing target is kept without an exception. moveFile() differs here: with the same flag
    // it throws.
    FileSys::copyFile(spec(L"src.txt"), spec(L"dst.txt"), false);
    EXPECT_EQ(readFile(L"dst.txt"), "old");
    FileSys::copyFile(spec(L"src.txt"), spec(L"dst.txt"), true);
    EXPECT_EQ(readFile(L"dst.txt"), "new");
    // The missing folders made and made\by are created on the way.
    FileSys::copyFile(spec(L"src.txt"), spec(L"made\\by\\copy.txt"), false);
    EXPECT_EQ(readFile(L"made\\by\\copy.txt"), "new");
    EXPECT_EQ(readFile(L"src.txt"), "new");
}

TEST_F(FileOps, CopyFolderTree) {
    writeFile(L"s\\a.txt", "a");
    writeFile(L"s\\d\\b.txt", "b");
    // An empty folder has no file that would cause its creation, so it shows that folders are
    // copied in their own right.
    makeDir(L"s\\d\\e");
    writeFile(L"t\\a.txt", "old");
    // Copying onto an existing folder merges the two: t\a.txt keeps its old content, while d,
    // d\b.txt and d\e are added. The next copy, with overwrite, replaces a.txt as well.
    FileSys::copyFile(spec(L"s"), spec(L"t"), false);
    EXPECT_EQ(tree(L"t"), (Tree{"a.txt", "d/", "d/b.txt", "d/e/"}));
    EXPECT_EQ(readFile(L"t\\a.txt"), "old");
    FileSys::copyFile(spec(L"s"), spec(L"t"), true);
    EXPECT_EQ(readFile(L"t\\a.txt"), "a");
    // Two levels above the target are missing and have to be made.
    FileSys::copyFile(spec(L"s"), spec(L"deep\\er\\t2"), false);
    EXPECT_EQ(tree(L"deep\\er\\t2"), (Tree{"a.txt", "d/", "d/b.txt", "d/e/"}));
}

TEST_F(FileOps, CopyOntoItselfSpelledTwoWaysDoesNothing) {
    writeFile(L"Same.txt", "data");
    // Names ignore case on Windows, so SAME.TXT is the file Same.txt. A copy that emptied its
    // target before reading the source would lose the data.
    const std::wstring upper = spec(L"SAME.TXT").getFullPath();
    for (bool overwrite : {false, true}) {
        FileSys::copyFile(spec(L"Same.txt"), CFileSpec(upper), overwrite);
        FileSys::copyFile(spec(L"Same.txt"), spec(L"Same.txt"), overwrite);
        EXPECT_EQ(readFile(L"Same.txt"), "data");
    }
}

TEST_F(FileOps, CopyFolderIntoItselfIsRefused) {
    writeFile(L"s\\a.txt", "a");
    // A copy into s\inner would meet its own output while walking s, so it is refused.
    EXPECT_THROW(FileSys::copyFile(spec(L"s"), spec(L"s\\inner"), true), FileSys::TExcFileSysOp);
    // The capital S shows that the check for a target inside the source must ignore case, and that
    // it covers deeper levels too.
    EXPECT_THROW(FileSys::copyFile(spec(L"s"), spec(L"S\\inner\\deeper"), false), FileSys::TExcFileSysOp);
    // The refusal comes before anything is created: not even the folder inner is left behind.
    EXPECT_EQ(tree(L"s"), (Tree{"a.txt"}));
}

TEST_F(FileOps, CopyOfAMissingSourceThrowsFileInfo) {
    // With overwrite set and no target present, the missing source is the only thing that can go
    // wrong.
    EXPECT_THROW(FileSys::copyFile(spec(L"none"), spec(L"t"), true), FileSys::TExcFileInfo);
}

TEST_F(FileOps, CopyThatCouldNotReadEverythingReportsIt) {
    writeFile(L"s\\a.txt", "a");
    writeFile(L"s\\b.txt", "b");
    writeFile(L"s\\d\\c.txt", "c");
    // Listing s\d fails, so c.txt is never seen, although a.txt and b.txt can still be copied. The
    // gap must surface as an exception, since a caller that deletes the source after copying would
    // otherwise lose c.txt.
    winsi::failNext("FindFirstFileW", "*\\s\\d\\*", ERROR_ACCESS_DENIED);
    EXPECT_THROW(FileSys::copyFile(spec(L"s"), spec(L"t"), false), FileSys::TExcFileSysOp);
}

// ---- move ----

TEST_F(FileOps, MoveFileAndFolder) {
    writeFile(L"a.txt", "a");
    // The target's folder in does not exist yet; the move creates it.
    FileSys::moveFile(spec(L"a.txt"), spec(L"in\\b.txt"), false);
    EXPECT_FALSE(present(L"a.txt"));
    EXPECT_EQ(readFile(L"in\\b.txt"), "a");
    writeFile(L"d\\x.txt", "x");
    FileSys::moveFile(spec(L"d"), spec(L"e"), false);
    // One comparison of the whole tree proves both that e has the content and that d is gone.
    EXPECT_EQ(tree(), (Tree{"e/", "e/x.txt", "in/", "in/b.txt"}));
}

TEST_F(FileOps, MoveOntoAnExistingTarget) {
    writeFile(L"a.txt", "new");
    writeFile(L"b.txt", "old");
    try {
        // Without overwrite an existing target is an error, and the message names the target, not
        // the source.
        FileSys::moveFile(spec(L"a.txt"), spec(L"b.txt"), false);
        FAIL() << "no exception";
    } catch (const FileSys::TExcFileSysOp& e) {
        EXPECT_STREQ(e.getTypeName(), "OSFile");
        EXPECT_EQ(messageOf(e), L"Argument file " + win(L"b.txt") + L" is wrong: already exists");
    }
    // The Windows-call tag also falls under "FileSpec".
    EXPECT_THROW(FileSys::moveFile(spec(L"a.txt"), spec(L"b.txt"), false), FileSys::TExcFileSpec);
    // Two refused moves have gone before; the old content shows that neither touched the target.
    EXPECT_EQ(readFile(L"b.txt"), "old");
    FileSys::moveFile(spec(L"a.txt"), spec(L"b.txt"), true);
    EXPECT_EQ(readFile(L"b.txt"), "new");
    EXPECT_FALSE(present(L"a.txt"));
}

TEST_F(FileOps, MoveNeverDeletesAFolderTarget) {
    writeFile(L"a.txt", "a");
    writeFile(L"dir\\keep.txt", "k");
    // Overwrite allows replacing a file but not a folder. Deleting dir to make room would take
    // keep.txt with it, so the move is refused and both sides stay as they were.
    EXPECT_THROW(FileSys::moveFile(spec(L"a.txt"), spec(L"dir"), true), FileSys::TExcFileSysOp);
    EXPECT_EQ(readFile(L"dir\\keep.txt"), "k");
    EXPECT_EQ(readFile(L"a.txt"), "a");
}

TEST_F(FileOps, MoveOfAMissingSourceLeavesTheTargetAlone) {
    writeFile(L"b.txt", "old");
    // Overwrite permits deleting b.txt, but the source has to be found first. In the reverse order
    // the target would be gone with nothing to replace it.
    EXPECT_THROW(FileSys::moveFile(spec(L"none.txt"), spec(L"b.txt"), true), FileSys::TExcFileInfo);
    EXPECT_EQ(readFile(L"b.txt"), "old");
}

TEST_F(FileOps, MoveOntoItselfSpelledTwoWaysKeepsTheFile) {
    writeFile(L"Same.txt", "data");
    for (bool overwrite : {false, true}) {
        // No exception is expected even without overwrite, because the existing target is the
        // source itself. With overwrite, deleting the target first would destroy the only copy.
        FileSys::moveFile(spec(L"Same.txt"), spec(L"SAME.TXT"), overwrite);
        FileSys::moveFile(spec(L"Same.txt"), spec(L"Same.txt"), overwrite);
        EXPECT_EQ(readFile(L"Same.txt"), "data");
    }
}

TEST_F(FileOps, RefusedMoveFallsBackToCopyAndDelete) {
    writeFile(L"d\\x.txt", "x");
    writeFile(L"d\\s\\y.txt", "y");
    // This makes the plain move fail as it would between two volumes, so the fallback can be
    // tested on one drive.
    winsi::failNext("MoveFileW", "", ERROR_NOT_SAME_DEVICE);
    FileSys::moveFile(spec(L"d"), spec(L"e"), false);
    // The old folder d is missing from the list, so the source was deleted after the copy,
    // including its subfolder.
    EXPECT_EQ(tree(), (Tree{"e/", "e/s/", "e/s/y.txt", "e/x.txt"}));
}

TEST_F(FileOps, FallbackKeepsTheSourceWhenTheCopyIsIncomplete) {
    writeFile(L"d\\x.txt", "x");
    writeFile(L"d\\y.txt", "y");
    winsi::failNext("MoveFileW", "", ERROR_NOT_SAME_DEVICE);
    // Two faults work together: the first forces the fallback, the second keeps its copy step from
    // listing d. Deleting the source after that would lose x.txt and y.txt, so the exception has
    // to come before the deletion.
    winsi::failNext("FindFirstFileW", "*\\d\\*", ERROR_ACCESS_DENIED);
    EXPECT_THROW(FileSys::moveFile(spec(L"d"), spec(L"e"), false), FileSys::TExcFileSysOp);
    EXPECT_EQ(readFile(L"d\\x.txt"), "x");
    EXPECT_EQ(readFile(L"d\\y.txt"), "y");
}

TEST_F(FileOps, MoveAcrossVolumesCompletesByCopyAndDelete) {
    // Drive D: gets a folder of its own, which makes the moves below cross from one volume to
    // another without a queued fault.
    winsi::configure(winsi::Config().set("drive.D", testsupport::freshDir("D")));
    writeFile(L"d\\x.txt", "x");
    writeFile(L"d\\s\\y.txt", "y");
    writeFile(L"f.txt", "f");
    FileSys::moveFile(spec(L"d"), CFileSpec(L"D:\\moved\\d"), false);
    FileSys::moveFile(spec(L"f.txt"), CFileSpec(L"D:\\f.txt"), false);
    // Nothing is left on the source side, neither the files nor the folder d.
    EXPECT_EQ(tree(), Tree{});
    // The fixture's helpers only reach below m_Root on C:, so the results on D: are checked by
    // Linux path.
    const std::string d = winsi::toLinuxPath(L"D:\\").value();
    EXPECT_TRUE(std::filesystem::exists(d + "/moved/d/x.txt"));
    EXPECT_TRUE(std::filesystem::exists(d + "/moved/d/s/y.txt"));
    EXPECT_TRUE(std::filesystem::exists(d + "/f.txt"));
}

TEST_F(FileOps, SameFileThroughAHardLinkIsLeftAlone) {
    writeFile(L"a.txt", "shared");
    // A hard link gives one file two names that differ as text, so comparing paths cannot reveal
    // that source and target are the same.
    std::filesystem::create_hard_link(lx(L"a.txt"), lx(L"b.txt"));
    for (bool overwrite : {false, true}) {
        FileSys::copyFile(spec(L"a.txt"), spec(L"B.TXT"), overwrite);
        // The move too must do nothing: both names have to survive it, and it must not throw when
        // overwrite is off.
        FileSys::moveFile(spec(L"a.txt"), spec(L"b.txt"), overwrite);
        EXPECT_EQ(readFile(L"a.txt"), "shared");
        EXPECT_EQ(readFile(L"b.txt"), "shared");
    }
}

TEST_F(FileOps, SameFileThroughAnotherDriveIsNotDeleted) {
    writeFile(L"one.txt", "precious");
    // The same file seen through Z:, the Linux root.
    std::wstring viaZ = L"Z:";
    // Builds the Windows spelling character by character: /x/one.txt becomes Z:\x\one.txt. The
    // plain cast is enough for ASCII names.
    for (char c : lx(L"one.txt"))
        viaZ += c == '/' ? L'\\' : wchar_t(c);
    for (bool overwrite : {false, true}) {
        try {
            FileSys::copyFile(spec(L"one.txt"), CFileSpec(viaZ), overwrite);
        } catch (const FileSys::TExcFileSys&) {
            // refusing is fine; losing the file is not
        }
        EXPECT_EQ(readFile(L"one.txt"), "precious");
        try {
            FileSys::moveFile(spec(L"one.txt"), CFileSpec(viaZ), overwrite);
        } catch (const FileSys::TExcFileSys&) {
        }
        EXPECT_EQ(readFile(L"one.txt"), "precious");
    }
}

// ---- unique names ----

TEST_F(FileOps, MakeUniqueFileName) {
    writeFile(L"a.txt", "");
    writeFile(L"a_001.txt", "");
    writeFile(L"run_007.log", "");
    writeFile(L"a_12.txt", "");
    writeFile(L"noext", "");
    // The rows run in order in one folder and see each other's files. For a.txt, _001 is taken, so
    // _002 comes next. A number at the end is counted up only if it has exactly the width asked
    // for: run_007 gives run_008 at width 3, but run_007_01 at width 2, and a_12 gives a_12_001.
    // Width 0 means no padding, and a_1 is free although a_001 exists.
    const struct {
        const wchar_t* file;
        unsigned width;
        const wchar_t* result;
    } rows[] = {
        {L"a.txt", 3, L"a_002.txt"},     {L"run_007.log", 3, L"run_008.log"}, {L"a_12.txt", 3, L"a_12_001.txt"},
        {L"noext", 3, L"noext_001"},     {L"a.txt", 0, L"a_1.txt"},           {L"run_007.log", 2, L"run_007_01.log"},
    };
    for (const auto& r : rows) {
        // The argument is both input and output, so each row starts from a fresh one.
        CFileSpec s = spec(r.file);
        ASSERT_TRUE(FileSys::makeUniqueFileName(s, r.width)) << r.width;
        EXPECT_EQ(s.getFullPath(), win(r.result));
        // The name is reserved: the next call takes the next one.
        EXPECT_TRUE(present(r.result));
    }
    CFileSpec missing = spec(L"missing.txt");
    // There must be a file to derive the name from. Otherwise the result is false and the argument
    // keeps its path.
    EXPECT_FALSE(FileSys::makeUniqueFileName(missing, 3));
    EXPECT_EQ(missing.getFullPath(), win(L"missing.txt"));
}

TEST_F(FileOps, MakeUniqueFileNameGoesPast999) {
    // The width is a minimum for the output: 999 counts up to 1000, which takes four digits.
    writeFile(L"log_999.txt", "");
    CFileSpec s = spec(L"log_999.txt");
    ASSERT_TRUE(FileSys::makeUniqueFileName(s, 3));
    EXPECT_EQ(s.getFullPath(), win(L"log_1000.txt"));
}

TEST_F(FileOps, UniqueNameThenMoveWithOverwriteKeepsBoth) {
    writeFile(L"q.log", "current");
    CFileSpec aside = spec(L"q.log");
    ASSERT_TRUE(FileSys::makeUniqueFileName(aside, 3));
    // Overwrite must be true here. makeUniqueFileName() has already created q_001.log to reserve
    // the name, so a move without overwrite would throw because the target exists.
    FileSys::moveFile(spec(L"q.log"), aside, true);
    EXPECT_EQ(readFile(L"q_001.log"), "current");
    EXPECT_FALSE(present(L"q.log"));
}

// ---- temporary files ----

TEST_F(FileOps, TempFolderEndsWithBackslash) {
    const std::wstring t = FileSys::getTempFolder().getFullPath();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back(), L'\\');
    EXPECT_TRUE(CFileSpec(t).isFolder());
}

TEST_F(FileOps, TempFolderFailureAndTheLongestThatFits) {
    winsi::failNext("GetTempPathW", "", ERROR_ACCESS_DENIED);
    try {
        FileSys::getTempFolder();
        FAIL() << "no exception";
    } catch (const FileSys::TExcFileSysOp& e) {
        EXPECT_STREQ(e.getTypeName(), "OSFile");
        // Number 5 is ERROR_ACCESS_DENIED, the error queued above. The quoted system text after it
        // is not compared.
        EXPECT_EQ(messageOf(e).rfind(L"Windows error #5: \"", 0), 0u);
        EXPECT_TRUE(e.getData().message.getParameters().empty());
    }
    // "C:\\Users\\" + user + "\\AppData\\Local\\Temp\\" of 260 characters still fits the buffer.
    const size_t frame = std::wstring(L"C:\\Users\\\\AppData\\Local\\Temp\\").size();
    // The fixed parts of the path have 29 characters, so a user name of 231 brings it to exactly
    // 260.
    winsi::configure(winsi::Config().set("user", std::string(260 - frame, 'u')));
    const std::wstring longest = FileSys::getTempFolder().getFullPath();
    EXPECT_EQ(longest.size(), 260u);
    EXPECT_EQ(longest.back(), L'\\');
}

TEST_F(FileOps, CreateTempFilePlaces) {
    makeDir(L"work");
    // An empty spec means the system's temporary folder and the default prefix ZNT.
    const CFileSpec inTemp = FileSys::createTempFile(CFileSpec());
    // getPath() gives the folder without its closing backslash, while getTempFolder() ends with
    // one, hence the added character.
    EXPECT_EQ(inTemp.getPath() + L"\\", FileSys::getTempFolder().getFullPath());
    EXPECT_EQ(inTemp.getFile().rfind(L"ZNT", 0), 0u);

    // An existing folder is taken as the place, and the prefix stays ZNT.
    const CFileSpec inFolder = FileSys::createTempFile(spec(L"work"));
    EXPECT_EQ(inFolder.getPath(), win(L"work"));
    EXPECT_EQ(inFolder.getFile().rfind(L"ZNT", 0), 0u);

    // work\xyz is not a folder but work is, so the last part becomes the prefix of the new name.
    const CFileSpec prefixed = FileSys::createTempFile(spec(L"work\\xyz"));
    EXPECT_EQ(prefixed.getPath(), win(L"work"));
    EXPECT_EQ(prefixed.getFile().rfind(L"xyz", 0), 0u);

    // Neither nowhere\abc nor its parent exists. The file goes to the temporary folder, yet the
    // prefix abc is kept.
    const CFileSpec fallback = FileSys::createTempFile(spec(L"nowhere\\abc"));
    EXPECT_EQ(fallback.getPath() + L"\\", FileSys::getTempFolder().getFullPath());
    EXPECT_EQ(fallback.getFile().rfind(L"abc", 0), 0u);

    for (const CFileSpec& f : {inTemp, inFolder, prefixed, fallback}) {
        EXPECT_TRUE(f.exists());
        EXPECT_EQ(f.getFileInfo().getSize(), 0u);
        // The mask drops the file type bits; what remains must be read and write for the owner and
        // nothing for anyone else.
        struct stat st;
        ASSERT_EQ(stat(winsi::toLinuxPath(f.getFullPath()).value().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_NE(inTemp.getFullPath(), fallback.getFullPath());
}

TEST_F(FileOps, CreateTempFileFailureThrowsOSFile) {
    winsi::failNext("GetTempFileNameW", "", ERROR_ACCESS_DENIED);
    EXPECT_THROW(FileSys::createTempFile(CFileSpec()), FileSys::TExcFileSysOp);
}

TEST_F(FileOps, TempFileRemovesItself) {
    CFileSpec path;
    {
        // Two owners share one CTempFile. Resetting the first must not delete the file; it goes
        // when second, the last owner, leaves the block.
        auto held = std::make_shared<FileSys::CTempFile>(FileSys::createTempFile(spec()));
        // The path is kept outside the block, because the object that knows it is gone when the
        // deletion is checked.
        path = held->getFileSpec();
        auto second = held;
        held.reset();
        EXPECT_TRUE(path.exists());
    }
    EXPECT_FALSE(path.exists());
    // Already gone, or impossible to remove: the destructor stays quiet.
    { FileSys::CTempFile gone(spec(L"never-there.tmp")); }
    writeFile(L"stuck.tmp", "s");
    // The destructor meets a refused deletion here. An exception leaving a destructor would
    // normally end the program, so the failure has to be swallowed and the file simply stays.
    winsi::failNext("DeleteFileW", "*stuck.tmp", ERROR_ACCESS_DENIED);
    { FileSys::CTempFile stuck(spec(L"stuck.tmp")); }
    EXPECT_TRUE(present(L"stuck.tmp"));
}

} // namespace
