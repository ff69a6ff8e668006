/*
 * Walks a small folder tree with CDirIterator and checks which entries come back, in what order,
 * and how the walk ends. The fixture builds the tree anew before each test, and its walk helper
 * collects paths relative to the test folder. Later tests change the tree or make a Windows call
 * fail through winsi, to show that lost entries, links and folders that cannot be searched don't
 * break off the walk.
 */
#include "FsFixture.h"
#include "FileSys/FileSysDirIter.h"

#include <algorithm>

namespace {

using FileSys::CDirIterator;
using fstest::FsTest;

class DirIter : public FsTest {
protected:
    void SetUp() override {
        FsTest::SetUp();
        writeFile(L"a.txt", "a");
        writeFile(L"b.pdf", "b");
        writeFile(L"sub\\c.txt", "c");
        writeFile(L"sub\\deep\\d.txt", "d");
        makeDir(L"sub\\empty");
        makeDir(L"zempty");
    }

    // Entries relative to the test folder, in walk order.
    std::vector<std::wstring> walk(const std::wstring& folder, unsigned recursion, unsigned flags) {
        // A recursion of 0 stays in the given folder and 1 goes down into sub-folders. The flags
        // add up: 1 returns files, 2 folders, 4 the "." and ".." entries. A default-built iterator
        // serves as the end.
        std::vector<std::wstring> out;
        const std::wstring prefix = win() + L"\\";
        for (CDirIterator it(FileSys::CFileSpec(folder), recursion, flags), end; it != end; ++it) {
            std::wstring p = it->getFullPath();
            // An ASSERT needs a function returning void, so a path outside the folder is reported
            // here and the loop goes on.
            EXPECT_EQ(p.rfind(prefix, 0), 0u) << "outside: " << std::string(p.begin(), p.end());
            out.push_back(p.substr(prefix.size()));
        }
        return out;
    }
    // The order within one folder is up to the file system, so tests compare sorted lists. The
    // parameter is a copy, which leaves the caller's walk order intact.
    static std::vector<std::wstring> sorted(std::vector<std::wstring> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(DirIter, MissingEmptyAndFileGiveTheEndAtOnce) {
    makeDir(L"nothing");
    // Flags 3 ask for files and folders, so an empty result cannot come from the filter. A missing
    // folder or a file as the start is no failure either.
    for (const std::wstring rel : {L"missing", L"nothing", L"a.txt"}) {
        CDirIterator it(spec(rel), 0, 3);
        EXPECT_TRUE(it == CDirIterator());
        EXPECT_FALSE(it.walkFailed());
    }
}

TEST_F(DirIter, FlatFilesAndFolders) {
    EXPECT_EQ(sorted(walk(win(), 0, 3)), (std::vector<std::wstring>{L"a.txt", L"b.pdf", L"sub", L"zempty"}));
    EXPECT_EQ(sorted(walk(win(), 0, 1)), (std::vector<std::wstring>{L"a.txt", L"b.pdf"}));
    EXPECT_EQ(sorted(walk(win(), 0, 2)), (std::vector<std::wstring>{L"sub", L"zempty"}));
}

TEST_F(DirIter, TrailingBackslashGivesTheSamePaths) {
    // A doubled separator would stay in the relative path, since the prefix holds one backslash,
    // and the lists would differ.
    EXPECT_EQ(sorted(walk(win() + L"\\", 0, 3)), sorted(walk(win(), 0, 3)));
    EXPECT_EQ(sorted(walk(win() + L"\\", 1, 3)), sorted(walk(win(), 1, 3)));
}

TEST_F(DirIter, RecursiveFilesOnlyStillWalksFolders) {
    // The flags choose what is returned, not what is entered: sub and deep are missing from the
    // result, but their files are there.
    EXPECT_EQ(sorted(walk(win(), 1, 1)),
              (std::vector<std::wstring>{L"a.txt", L"b.pdf", L"sub\\c.txt", L"sub\\deep\\d.txt"}));
}

TEST_F(DirIter, RecursiveFoldersComeBeforeTheirContents) {
    const auto order = walk(win(), 1, 3);
    EXPECT_EQ(sorted(order), (std::vector<std::wstring>{L"a.txt", L"b.pdf", L"sub", L"sub\\c.txt", L"sub\\deep",
                                                        L"sub\\deep\\d.txt", L"sub\\empty", L"zempty"}));
    // A path that was not returned gets the position order.size(), behind everything else.
    auto pos = [&](const wchar_t* p) { return std::find(order.begin(), order.end(), p) - order.begin(); };
    EXPECT_LT(pos(L"sub"), pos(L"sub\\c.txt"));
    EXPECT_LT(pos(L"sub"), pos(L"sub\\deep"));
    EXPECT_LT(pos(L"sub\\deep"), pos(L"sub\\deep\\d.txt"));
    // A folder's contents are walked completely before its parent's next entry.
    const auto subBegin = pos(L"sub");
    // sub and the four entries below it take up five places in a row, so each lies at most 4
    // behind sub. An entry from the parent in between would push one of them to 5.
    for (const wchar_t* inside : {L"sub\\c.txt", L"sub\\deep", L"sub\\deep\\d.txt", L"sub\\empty"})
        EXPECT_LT(pos(inside) - subBegin, 5) << std::wstring(inside).size();
}

TEST_F(DirIter, DotEntriesAreReturnedButNeverDescended) {
    // Flag 4 alone leaves out ordinary names, so each path has to end in a dot; the folders are
    // entered all the same.
    const auto dots = walk(win(), 1, 4);
    // "." and ".." of the folder and of each sub-folder walked into.
    EXPECT_EQ(std::count_if(dots.begin(), dots.end(),
                            [](const std::wstring& p) { return p.size() >= 1 && p.back() == L'.'; }),
              long(dots.size()));
    EXPECT_NE(std::find(dots.begin(), dots.end(), L"."), dots.end());
    EXPECT_NE(std::find(dots.begin(), dots.end(), L".."), dots.end());
    EXPECT_NE(std::find(dots.begin(), dots.end(), L"sub\\deep\\.."), dots.end());
    EXPECT_EQ(dots.size(), 2u * 5); // the folder, sub, sub\deep, sub\empty, zempty

    // 1 + 2 + 4 = 7 returns each kind of entry at once.
    const auto all = walk(win(), 0, 7);
    EXPECT_EQ(sorted(all), (std::vector<std::wstring>{L".", L"..", L"a.txt", L"b.pdf", L"sub", L"zempty"}));
}

TEST_F(DirIter, DeletingTheCurrentEntryContinuesWithTheNext) {
    std::vector<std::wstring> seen;
    for (CDirIterator it(spec(), 0, 1), end; it != end; ++it) {
        seen.push_back(it->getFile());
        // The file goes while the iterator still stands on it, so stepping on must not need the
        // current entry to exist.
        ASSERT_TRUE(DeleteFileW(it->getFullPath().c_str()));
    }
    EXPECT_EQ(sorted(seen), (std::vector<std::wstring>{L"a.txt", L"b.pdf"}));
}

TEST_F(DirIter, AnEntryThatVanishedIsSkippedNotTheEnd) {
    // The search still lists b.pdf, but it is gone when the walk reaches it.
    winsi::failNext("GetFileAttributesW", "*\\b.pdf", ERROR_FILE_NOT_FOUND, 100);
    EXPECT_EQ(sorted(walk(win(), 0, 3)), (std::vector<std::wstring>{L"a.txt", L"sub", L"zempty"}));
}

TEST_F(DirIter, LinksAreReturnedButNotWalkedInto) {
    // Following this link would lead back to the start of the walk again and again.
    makeLink(L"sub\\loop", L"");          // back up to the test folder
    makeLink(L"linked", L"sub\\deep");
    const auto all = sorted(walk(win(), 1, 3));
    EXPECT_NE(std::find(all.begin(), all.end(), L"sub\\loop"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), L"linked"), all.end());
    // The link itself may be listed, but no path may lead through it.
    for (const auto& p : all)
        EXPECT_EQ(p.find(L"loop\\"), std::wstring::npos);
    EXPECT_EQ(std::find(all.begin(), all.end(), L"linked\\d.txt"), all.end());
}

TEST_F(DirIter, CopiesShareTheWalk) {
    CDirIterator a(spec(), 0, 1);
    // Two files mean two steps from the first entry to the end, taken on the copy.
    CDirIterator b = a;
    EXPECT_TRUE(a == b);
    ++b;
    ++b;
    EXPECT_TRUE(b == CDirIterator());
    CDirIterator end;
    ++end; // stays the end
    EXPECT_TRUE(end == CDirIterator());
}

TEST_F(DirIter, FailedSearchIsReportedAfterTheEnd) {
    // A sub-folder that cannot be searched: the walk goes on without it and says so at the end.
    winsi::failNext("FindFirstFileW", "*\\sub\\deep\\*", ERROR_ACCESS_DENIED);
    CDirIterator it(spec(), 1, 1), end;
    std::vector<std::wstring> seen;
    for (; it != end; ++it)
        seen.push_back(it->getFile());
    EXPECT_EQ(sorted(seen), (std::vector<std::wstring>{L"a.txt", L"b.pdf", L"c.txt"}));
    // A walk with a failure still compares equal to the end, so the error has to be asked from the
    // iterator that did the walking. That is why it is declared outside the loop.
    EXPECT_TRUE(it.walkFailed());
    EXPECT_EQ(it.walkError(), static_cast<unsigned long>(ERROR_ACCESS_DENIED));

    // The error belongs to one walk: a fresh iterator over the same tree starts without it.
    CDirIterator clean(spec(), 1, 1);
    while (clean != end)
        ++clean;
    EXPECT_FALSE(clean.walkFailed());
}

} // namespace
