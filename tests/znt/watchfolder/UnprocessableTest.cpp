// Unprocessable entries whose move keeps failing: the pick goes on and no
// semaphore is left behind.
#include <gmock/gmock.h>

#include "WatchFixture.h"

namespace {

struct PdfOnly : ZNTWatchFolder {
    PdfOnly() : ZNTWatchFolder(ZNTFileTypeList(ZNTFileTypeAll)) {}
    bool AcceptFile(const ZNTFileSpec& f) override {
        // The size test comes first because the substr would start before the name's beginning for
        // anything shorter; "a.pdf" passes with 5 characters, while a bare ".pdf" is refused.
        std::string n = f.GetFileName();
        return n.size() > 4 && n.substr(n.size() - 4) == ".pdf";
    }
};

class Unprocessable : public wt::HotFolder {};

TEST_F(Unprocessable, FailingMovesNeitherStopAPickNorLeakSemaphores) {
    PdfOnly p;
    p.mInFolder = w.mInFolder;
    p.mResultFolder = w.mResultFolder;
    p.mProcessedFolder = w.mProcessedFolder;
    p.mErrorFolder = w.mErrorFolder;
    p.mFlags = ZNTWatchFolder::Non;
    // SetUp made the fixture's w current; p takes its place so that its AcceptFile decides, which
    // turns x.txt into the unprocessable entry.
    gCurrentWatchFolder = &p;
    wt::writeFile("C:\\Hot\\In\\x.txt", "x");
    for (const char* f : {"a.pdf", "b.pdf", "c.pdf"})
        wt::writeFile(std::string("C:\\Hot\\In\\") + f, f);
    // Every move of x.txt fails: the rename and the copy of the copy road.
    winsi::failNext("MoveFileEx", "*x.txt", ERROR_ACCESS_DENIED, 1000);
    winsi::failNext("CopyFile", "*x.txt", ERROR_ACCESS_DENIED, 1000);
    std::vector<std::string> handed;
    // A pick may come back empty while x.txt is being tried, so up to 20 picks are allowed for the
    // three files.
    for (int i = 0; i < 20 && handed.size() < 3; ++i) {
        std::string f = next();
        if (f.empty())
            continue;
        handed.push_back(f);
        // "C:\Hot\In\" has 10 characters, so substr(10) leaves "a.pdf" and the semaphore looked
        // for is "a.pdf.!_$".
        EXPECT_THAT(wt::listing("C:\\Hot\\In"), ::testing::Contains(f.substr(10) + ".!_$"));
        EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0);
        for (const std::string& name : wt::listing("C:\\Hot\\In"))
            EXPECT_EQ(name.find(".!_$"), std::string::npos) << name << " left behind";
    }
    winsi::clearFaults();
    EXPECT_THAT(handed, ::testing::ElementsAre("C:\\Hot\\In\\a.pdf", "C:\\Hot\\In\\b.pdf", "C:\\Hot\\In\\c.pdf"));
    EXPECT_THAT(wt::listing("C:\\Hot\\In"), ::testing::ElementsAre("x.txt"));
    // p dies with this body, before TearDown runs, so the global must not keep its address.
    gCurrentWatchFolder = nullptr;
}

} // namespace
