// Whether a path lies inside a folder: by the file system's identity where
// the folder exists, by the path's text where it does not.
#include <gmock/gmock.h>

#include "WatchFixture.h"
#include "ZNTFileIdentity.h"

namespace {

// The tests pass pairs of paths to ZNTIsInside and ZNTIsInsideOrSame: the first creates its main
// folders beforehand, the second names folders it never creates, so that only the text can decide.
class Inside : public wt::Test {};

TEST_F(Inside, TwoSpellingsOfOneExistingFolderAreOne) {
    wt::makeFolder("C:\\In\\Sub");
    wt::writeFile("C:\\In\\Sub\\a.pdf", "x");
    EXPECT_TRUE(ZNTIsInside(ZNTFileSpec("c:\\in\\SUB\\a.pdf"), ZNTFileSpec("C:\\In")));
    // Neither later nor b.pdf is created here, so the answer has to come from Sub, the nearest
    // level that was.
    EXPECT_TRUE(ZNTIsInside(ZNTFileSpec("C:\\In\\Sub\\later\\b.pdf"), ZNTFileSpec("C:\\In")))
        << "levels that do not exist yet lead to their parent";
    EXPECT_TRUE(ZNTIsInsideOrSame(ZNTFileSpec("C:\\In"), ZNTFileSpec("c:\\IN")));
    // The strict form excludes the folder itself, which ZNTIsInsideOrSame accepts above.
    EXPECT_FALSE(ZNTIsInside(ZNTFileSpec("C:\\In"), ZNTFileSpec("C:\\In")));
    // C:\Input begins with the text C:\In, so a bare prefix match would wrongly accept it.
    EXPECT_FALSE(ZNTIsInsideOrSame(ZNTFileSpec("C:\\Input\\a.pdf"), ZNTFileSpec("C:\\In")));
    EXPECT_FALSE(ZNTIsInsideOrSame(ZNTFileSpec("C:\\In"), ZNTFileSpec("C:\\In\\Sub")));
    EXPECT_TRUE(ZNTIsInsideOrSame(ZNTFileSpec("C:\\In\\Sub\\a.pdf"), ZNTFileSpec("C:\\")))
        << "the walk reaches the drive's root";
}

TEST_F(Inside, AFolderThatDoesNotExistIsComparedByText) {
    struct Row {
        const char* candidate;
        const char* folder;
        bool insideOrSame;
    } rows[] = {
        {"C:\\Gone\\a.pdf", "C:\\Gone", true},
        {"c:\\GONE\\x\\a.pdf", "C:\\Gone", true},
        {"C:\\Gone", "c:\\gone", true},
        {"C:\\Gone\\", "C:\\Gone", true},
        {"C:\\Goner\\a.pdf", "C:\\Gone", false},
        {"C:\\a.pdf", "C:\\Gone", false},
        {"Q:\\a.pdf", "Q:\\", true},
        {"Q:\\x\\a.pdf", "Q:\\", true},
        {"R:\\a.pdf", "Q:\\", false},
    };
    for (const Row& r : rows) {
        // EXPECT_EQ lets the loop go on after a mismatch, so the trace tells which row failed.
        SCOPED_TRACE(std::string(r.candidate) + " in " + r.folder);
        EXPECT_EQ(ZNTIsInsideOrSame(ZNTFileSpec(r.candidate), ZNTFileSpec(r.folder)), r.insideOrSame);
    }
}

} // namespace
