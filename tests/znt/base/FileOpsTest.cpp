// File operations: create, remove, rename, copy, scan, temporary folders.
#include <gmock/gmock.h>

#include <filesystem>

#include "ZNTFileSpec.h"
#include "ZNTString.h"
#include "ZntFixture.h"

namespace {

using ::testing::ElementsAre;

// Keeps the order of the scan, so a test can check that order directly; where the order is not
// fixed, the result goes through sorted() first.
std::vector<std::string> names(const ZNTFileSpecList& list) {
    std::vector<std::string> out;
    for (auto& f : list)
        out.push_back(f.GetFileName());
    return out;
}

// Takes its argument by value, so a temporary from names() can be sorted in place and handed back
// without touching a caller's list.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Fixture of the file operation tests. The link tree it can build is what the remove and copy
// tests need to tell a link apart from the thing it points to.
class ZntFileOps : public zt::Test {
protected:
    // C:\Outside\keep.txt, and C:\Tree with a file, a sub-folder and a link to C:\Outside.
    void makeTreeWithLink() {
        // The target of both links has to exist before they are made, and it lies outside C:\Tree,
        // so that any change to it can only have come through a link.
        zt::makeFolder("C:\\Outside");
        zt::writeFile("C:\\Outside\\keep.txt", "outside");
        zt::makeFolder("C:\\Tree\\sub");
        zt::writeFile("C:\\Tree\\a.txt", "a");
        zt::writeFile("C:\\Tree\\sub\\b.txt", "b");
        // The links are made through the Linux path behind the drive. C:\Tree must be there by
        // now, which making C:\Tree\sub has seen to.
        std::filesystem::create_directory_symlink(zt::linuxPath("C:\\Outside"), zt::linuxPath("C:\\Tree") + "/link");
        std::filesystem::create_symlink(zt::linuxPath("C:\\Outside\\keep.txt"), zt::linuxPath("C:\\Tree") + "/filelink");
    }
};

TEST_F(ZntFileOps, CreateFileKeepsAnExistingOne) {
    zt::makeFolder("C:\\In");
    zt::writeFile("C:\\In\\a.pdf", "content");
    // Creating a file that is already there counts as success and must not truncate it: "content"
    // is still read back below.
    EXPECT_EQ(ZNTFileSpec("C:\\In\\a.pdf").FSCreateFile(), 0);
    EXPECT_EQ(zt::readFile("C:\\In\\a.pdf"), "content");
    EXPECT_EQ(ZNTFileSpec("C:\\In\\new.pdf").FSCreateFile(), 0);
    EXPECT_TRUE(zt::exists("C:\\In\\new.pdf"));
    // Only the file is created, not its folder: with C:\Nowhere missing the answer is 3, the
    // Windows code for a path that is not found.
    EXPECT_EQ(ZNTFileSpec("C:\\Nowhere\\x.pdf").FSCreateFile(), 3);
}

TEST_F(ZntFileOps, RemoveTakesTreesAndStopsAtTheFirstFailure) {
    // A missing path is an error (2, file not found) and not a silent success.
    EXPECT_EQ(ZNTFileSpec("C:\\missing.pdf").FSRemove(), 2);
    zt::makeFolder("C:\\T\\s\\t");
    zt::writeFile("C:\\T\\s\\t\\x", "");
    zt::writeFile("C:\\T\\y", "");
    // One call removes the folder with all levels below it; the files inside need not be deleted
    // first.
    EXPECT_EQ(ZNTFileSpec("C:\\T").FSRemove(), 0);
    EXPECT_FALSE(zt::exists("C:\\T"));

    zt::makeFolder("C:\\R");
    zt::writeFile("C:\\R\\locked.txt", "");
    ASSERT_TRUE(SetFileAttributesA("C:\\R\\locked.txt", FILE_ATTRIBUTE_READONLY));
    // The read-only file cannot be deleted, and its code 5 (access denied) becomes the result of
    // the whole call. The file and so the folder around it are still there afterwards.
    EXPECT_EQ(ZNTFileSpec("C:\\R").FSRemove(), 5);
    EXPECT_TRUE(zt::exists("C:\\R\\locked.txt"));
}

TEST_F(ZntFileOps, RemoveTakesLinksNotTheirTargets) {
    makeTreeWithLink();
    // The tree holds a folder link and a file link. Both have to go, or C:\Tree could not be
    // removed, but following either would delete or empty C:\Outside\keep.txt.
    EXPECT_EQ(ZNTFileSpec("C:\\Tree").FSRemove(), 0);
    EXPECT_FALSE(zt::exists("C:\\Tree"));
    EXPECT_EQ(zt::readFile("C:\\Outside\\keep.txt"), "outside");
}

TEST_F(ZntFileOps, CopyOfATreeSkipsFolderLinks) {
    makeTreeWithLink();
    // Mode 0 copies to a target that does not exist yet. Real files and sub-folders arrive at
    // every level, while the folder link is left out and not copied as a folder with its contents.
    EXPECT_EQ(ZNTFileSpec("C:\\Tree").FSCopyTo(ZNTFileSpec("C:\\Copy"), 0), 0);
    EXPECT_EQ(zt::readFile("C:\\Copy\\a.txt"), "a");
    EXPECT_EQ(zt::readFile("C:\\Copy\\sub\\b.txt"), "b");
    EXPECT_FALSE(zt::exists("C:\\Copy\\link"));
    // C:\Outside still holds just its one file, so nothing was written through the link either.
    EXPECT_THAT(sorted(names(ZNTFileSpec("C:\\Outside").FSScanFolder(nullptr, ZNTFileTypeList(ZNTFileTypeAll), 0))),
                ElementsAre("keep.txt"));
}


// A folder of the tree that cannot be listed fails the copy: an incomplete
// copy never answers 0, and never takes an old target's place.
TEST_F(ZntFileOps, CopyOfATreeFailsWhenAFolderCannotBeListed) {
    zt::makeFolder("C:\\Src\\sub");
    zt::writeFile("C:\\Src\\a.txt", "a");
    zt::writeFile("C:\\Src\\sub\\b.txt", "b");
    zt::makeFolder("C:\\Old");
    zt::writeFile("C:\\Old\\old.txt", "old");

    // The fault is bound to the pattern of the sub-folder, so the listing of C:\Src itself
    // succeeds and the copy is already under way when it fails.
    winsi::failNext("FindFirstFileA", "C:\\Src\\sub\\*", ERROR_ACCESS_DENIED);
    EXPECT_EQ(ZNTFileSpec("C:\\Src").FSCopyTo(ZNTFileSpec("C:\\New"), 0), ERROR_ACCESS_DENIED);

    // The fault is armed again for the second copy, which differs in that its target exists and
    // mode 1 allows replacing it.
    winsi::failNext("FindFirstFileA", "C:\\Src\\sub\\*", ERROR_ACCESS_DENIED);
    EXPECT_EQ(ZNTFileSpec("C:\\Src").FSCopyTo(ZNTFileSpec("C:\\Old"), 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(zt::readFile("C:\\Old\\old.txt"), "old");
    // The old target must not be mixed with the new tree: old.txt is kept and a.txt, which could
    // be copied, has not arrived.
    EXPECT_FALSE(zt::exists("C:\\Old\\a.txt"));
    // A replacing copy is built under a ZNT name beside its target, here in the root of the drive.
    // After the failure that half-built folder has to be gone too.
    EXPECT_THAT(names(ZNTFileSpec("C:\\").FSScanFolder("ZNT*", ZNTFileTypeList(ZNTFileTypeAll), 0)), ElementsAre());
}
TEST_F(ZntFileOps, CopyRefusals) {
    zt::makeFolder("C:\\in");
    zt::writeFile("C:\\in\\a.pdf", "a");
    zt::makeFolder("C:\\Other");
    // One copy per row with the code it has to answer. The codes are Windows error numbers: 87 for
    // an invalid parameter, 183 and 80 for a target that exists, 2 for a missing source.
    struct Row {
        const char* from;
        const char* to;
        int32_t mode;
        ZNTErr code;
    } rows[] = {
        {"C:\\in", "C:\\IN\\copy", 0, 87},       // into itself, whatever the case
        {"C:\\in", "C:\\in\\copy", 0, 87},
        {"C:\\in\\a.pdf", "C:\\in\\a.pdf.bak", 0, 87}, // a text prefix, kept so
        {"C:\\in", "C:\\Other", 0, 183},
        {"C:\\none", "C:\\Other\\x", 0, 2},
        {"C:\\in\\a.pdf", "C:\\Other\\a.pdf", 0, 0},
        {"C:\\in\\a.pdf", "C:\\Other\\a.pdf", 2, 80}, // another mode removes nothing
    };
    // The rows run in order on the same folders. The sixth creates C:\Other\a.pdf, which the
    // seventh then finds in its way, so they cannot be swapped.
    for (Row& r : rows) {
        SCOPED_TRACE(std::string(r.from) + " -> " + r.to);
        EXPECT_EQ(ZNTFileSpec(r.from).FSCopyTo(ZNTFileSpec(r.to), r.mode), r.code);
    }
    // The refusal of a copy into itself comes before anything is created.
    EXPECT_FALSE(zt::exists("C:\\in\\copy"));
    // The expected box has to be registered before the call that shows it. An empty destination is
    // reported to the user and also answers 2.
    winsi::ui::expectMessageBox(IDOK, "FSCopyTo: destination path is empty!");
    EXPECT_EQ(ZNTFileSpec("C:\\in").FSCopyTo(ZNTFileSpec(), 0), 2);
    // The roles are turned round here: the object is the target folder and the argument is the
    // source. The file keeps its name, and mode 1 lets it replace the a.pdf left by the table.
    EXPECT_EQ(ZNTFileSpec("C:\\Other").FSCopyToFolder(ZNTFileSpec("C:\\in\\a.pdf"), 1), 0);
    EXPECT_EQ(zt::readFile("C:\\Other\\a.pdf"), "a");
}

TEST_F(ZntFileOps, ReplacingCopiesAndRenamesKeepTheOldTargetWhenTheyFail) {
    zt::makeFolder("C:\\In");
    zt::writeFile("C:\\In\\new.pdf", "new");
    zt::writeFile("C:\\In\\old.pdf", "old");
    zt::makeFolder("C:\\Dest\\keep");
    zt::writeFile("C:\\Dest\\keep\\k.txt", "k");
    zt::makeFolder("C:\\Src");
    zt::writeFile("C:\\Src\\s.txt", "s");

    winsi::failNext("CopyFile", "", ERROR_DISK_FULL);
    // The code of the failed copy is passed on unchanged, and the old file still has its text, so
    // it was not given up before the new one was complete.
    EXPECT_EQ(ZNTFileSpec("C:\\In\\new.pdf").FSCopyTo(ZNTFileSpec("C:\\In\\old.pdf"), 1), ERROR_DISK_FULL);
    EXPECT_EQ(zt::readFile("C:\\In\\old.pdf"), "old");

    winsi::failNext("MoveFileEx", "", ERROR_ACCESS_DENIED);
    ZNTFileSpec renamed("C:\\In\\new.pdf");
    // A failed rename answers 3 even though the injected error is ERROR_ACCESS_DENIED, so callers
    // cannot read the real cause from the result.
    EXPECT_EQ(renamed.FSRename("old.pdf", 1), 3);
    // The object takes the new name only after a successful rename. The retry further down relies
    // on it still naming new.pdf.
    EXPECT_EQ(renamed.GetPath(), "C:\\In\\new.pdf");
    EXPECT_EQ(zt::readFile("C:\\In\\old.pdf"), "old");

    // A folder target is moved aside, and back when the new one cannot take its place.
    // The copy is built as C:\Dest\ZNT1.TMP; its move into place fails.
    winsi::failNext("MoveFile", "C:\\Dest\\ZNT1.TMP", ERROR_ACCESS_DENIED, 1);
    // Only the failure as such is checked, not its code. What matters is the state of C:\Dest
    // afterwards.
    EXPECT_NE(ZNTFileSpec("C:\\Src").FSCopyTo(ZNTFileSpec("C:\\Dest\\keep"), 1), 0);
    winsi::clearFaults();
    EXPECT_EQ(zt::readFile("C:\\Dest\\keep\\k.txt"), "k");
    // A single entry means that both the half-finished copy and the name used for moving the old
    // folder aside are gone.
    EXPECT_THAT(names(ZNTFileSpec("C:\\Dest").FSScanFolder(nullptr, ZNTFileTypeList(ZNTFileTypeAll), 0)),
                ElementsAre("keep"));
    EXPECT_THAT(sorted(names(ZNTFileSpec("C:\\In").FSScanFolder(nullptr, ZNTFileTypeList(ZNTFileTypeAll), 0))),
                ElementsAre("new.pdf", "old.pdf"));

    // Without faults the replacements happen, leaving nothing behind.
    EXPECT_EQ(ZNTFileSpec("C:\\Src").FSCopyTo(ZNTFileSpec("C:\\Dest\\keep"), 1), 0);
    // The folder is replaced and not merged: k.txt of the old one is no longer there.
    EXPECT_THAT(names(ZNTFileSpec("C:\\Dest\\keep").FSScanFolder(nullptr, ZNTFileTypeList(ZNTFileTypeAll), 0)),
                ElementsAre("s.txt"));
    // The same object is used again; its path was left alone by the failed attempt, so this
    // renames new.pdf over old.pdf.
    EXPECT_EQ(renamed.FSRename("old.pdf", 1), 0);
    EXPECT_EQ(zt::readFile("C:\\In\\old.pdf"), "new");
    EXPECT_THAT(names(ZNTFileSpec("C:\\Dest").FSScanFolder(nullptr, ZNTFileTypeList(ZNTFileTypeAll), 0)),
                ElementsAre("keep"));
}

TEST_F(ZntFileOps, Rename) {
    zt::makeFolder("C:\\In");
    zt::writeFile("C:\\In\\a.pdf", "a");
    zt::writeFile("C:\\In\\b.pdf", "b");
    ZNTFileSpec a("C:\\In\\a.pdf");
    // A name that differs only in case counts as done: the answer is 0 and the object keeps its
    // old spelling.
    EXPECT_EQ(a.FSRename("A.PDF", 0), 0);
    EXPECT_EQ(a.GetPath(), "C:\\In\\a.pdf");
    // Mode 0 refuses a name that is taken (183), whereas mode 1 below replaces that file.
    EXPECT_EQ(a.FSRename("b.pdf", 0), 183);
    // The new name must be a plain name. One with a backslash would move the file to another
    // folder and is refused with 3.
    EXPECT_EQ(a.FSRename("x\\c.pdf", 0), 3);
    EXPECT_EQ(a.FSRename("b.pdf", 1), 0);
    // After success the object follows the file to its new path, so it can go on being used.
    EXPECT_EQ(a.GetPath(), "C:\\In\\b.pdf");
    EXPECT_EQ(zt::readFile("C:\\In\\b.pdf"), "a");
    EXPECT_FALSE(zt::exists("C:\\In\\a.pdf"));
    winsi::ui::expectMessageBox(IDOK, "FSRename: new name is empty!");
    EXPECT_EQ(a.FSRename("", 0), 2);
}

TEST_F(ZntFileOps, ScanListsByTypeInListOrder) {
    // A folder with the ending of a file type shows that types are matched against folder names as
    // well.
    zt::makeFolder("C:\\S\\adir.pdf");
    zt::makeFolder("C:\\S\\zdir");
    for (const char* f : {"a1.txt", "a2.pdf", "b.pdf", "a3.PDF", ".hidden.pdf"})
        zt::writeFile(std::string("C:\\S\\") + f, "");
    ZNTFileSpec s("C:\\S");
    // The order of the sum matters: the scan lists the PDF matches before the TXT matches.
    ZNTFileTypeList pdfTxt = ZNTFileTypePDF + ZNTFileTypeTXT;
    auto list = names(s.FSScanFolder("a*", pdfTxt, ZNTFileSpec::FoldersAndFiles));
    // Stops the test if the count is wrong, because end() - 1 and back() below need a list that is
    // not empty.
    ASSERT_EQ(list.size(), 4u);
    // Within one type the order is not fixed, so the three PDF entries are compared without order.
    // The ending is matched without case, hence a3.PDF.
    EXPECT_THAT(std::vector<std::string>(list.begin(), list.end() - 1),
                ::testing::UnorderedElementsAre("adir.pdf", "a2.pdf", "a3.PDF"));
    EXPECT_EQ(list.back(), "a1.txt");
    // FilesOnly leaves out the folder adir.pdf although its ending fits, and a name with a leading
    // dot is listed like the others.
    EXPECT_THAT(sorted(names(s.FSScanFolder("", ZNTFileTypeList(ZNTFileTypePDF), ZNTFileSpec::FilesOnly))),
                ElementsAre(".hidden.pdf", "a2.pdf", "a3.PDF", "b.pdf"));
    EXPECT_THAT(sorted(names(s.FSScanFolder(nullptr, ZNTFileTypeList(ZNTFileTypeAll), ZNTFileSpec::FoldersOnly))),
                ElementsAre("adir.pdf", "zdir"));
    // An entry matching two types is listed once per type.
    auto twice = names(s.FSScanFolder("b", ZNTFileTypeAll + ZNTFileTypePDF, ZNTFileSpec::FilesOnly));
    EXPECT_THAT(twice, ElementsAre("b.pdf", "b.pdf"));
    // No types means no matches, and a missing folder gives an empty list too. A caller cannot
    // tell the two apart by the result.
    EXPECT_TRUE(s.FSScanFolder(nullptr, ZNTFileTypeList(), 0).empty());
    EXPECT_TRUE(ZNTFileSpec("C:\\none").FSScanFolder(nullptr, ZNTFileTypeList(ZNTFileTypeAll), 0).empty());
    // The entries carry full paths. rfind with position 0 can match only at the start, so a result
    // of 0 means the path begins with the folder.
    EXPECT_EQ(s.FSScanFolder(nullptr, ZNTFileTypeList(ZNTFileTypeAll), 0).front().GetPath().rfind("C:\\S\\", 0), 0u);

    winsi::ui::expectMessageBox(IDOK, "FSScanFolder: ScanFilesFlags is invalid!");
    // A flag outside the known values is reported and lists nothing, instead of falling back to
    // some default.
    EXPECT_TRUE(s.FSScanFolder(nullptr, ZNTFileTypeList(ZNTFileTypeAll), 3).empty());
    winsi::ui::expectMessageBox(IDOK, "FSScanFolder: search pattern is too long!");
    // The 300 characters are refused before any search, with a box and an empty list.
    EXPECT_TRUE(s.FSScanFolder(std::string(300, 'a').c_str(), ZNTFileTypeList(ZNTFileTypeAll), 0).empty());
}

TEST_F(ZntFileOps, TemporaryFolders) {
    std::string temp = GetTempFolderPath();
    // An empty path would make size() - 1 below wrap round.
    ASSERT_FALSE(temp.empty());
    ZNTFileSpec out;
    EXPECT_EQ(ZNTFileSpec::FSCreateTempFolder("log", nullptr, out), 0);
    // EnterParentFolder changes the object it is called on, so it works on a copy and out keeps
    // the full path.
    ZNTFileSpec folder(out);
    ASSERT_EQ(folder.EnterParentFolder(), 0);
    EXPECT_TRUE(folder.FSIsValidFolder());
    EXPECT_THAT(folder.GetFileName(), ::testing::MatchesRegex("ZNT[0-9A-F]+\\.TMP"));
    EXPECT_THAT(out.GetFileName(), ::testing::MatchesRegex("log[0-9A-F]+\\.TMP"));
    // Only the folder is created. out is a free file name inside it, built from the given prefix,
    // and the file itself is left to the caller.
    EXPECT_FALSE(out.FSExists());
    // Compares the temporary path without its last character with as many characters of the new
    // folder's path, which shows that the folder lies below it.
    EXPECT_TRUE(ZNTString::IsEqualNoCase(temp.substr(0, temp.size() - 1), folder.GetPath().substr(0, temp.size() - 1)));

    zt::makeFolder("C:\\Base");
    // Takes the first number, so that the call has to move on to ZNT2.TMP.
    zt::makeFolder("C:\\Base\\ZNT1.TMP");
    ZNTFileSpec base("C:\\Base");
    EXPECT_EQ(ZNTFileSpec::FSCreateTempFolder(nullptr, &base, out), 0);
    EXPECT_EQ(out.GetPath().rfind("C:\\Base\\ZNT2.TMP\\", 0), 0u) << out.GetPath();

    winsi::failNext("GetTempPathA", "", ERROR_ACCESS_DENIED);
    // The system's temporary path is asked for even when a base folder is given, so a failure
    // there fails the call with that code.
    EXPECT_EQ(ZNTFileSpec::FSCreateTempFolder(nullptr, &base, out), ERROR_ACCESS_DENIED);
}

} // namespace
