// Entries of the in folder that are never taken, and named once: symbolic
// links (never opened, copied or changed through; with Non moved themselves),
// names no narrow call reaches, files this host may not read; and a file
// whose working copy cannot be made, which fails instead of starving the rest.
#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "WatchFixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Refused = ZNTWatchFolder::RefusedEntry;

class Refusing : public wt::HotFolder {
protected:
    // Picks and finishes for `calls` steps; the files handed out.
    std::vector<std::string> run(int calls) {
        std::vector<std::string> handed;
        for (int i = 0; i < calls; ++i) {
            std::string f = next();
            if (f.empty())
                continue;
            handed.push_back(f);
            errors.push_back(w.mWorkingCopyError);
            EXPECT_EQ(ZNTWatchFolder::FinishCurrentFile(), 0) << f;
            w.mFailed = false; // as the engine's next command does
        }
        return handed;
    }
    // What the folder noted for `reason`, in the order noted; taken from it.
    std::vector<std::string> noted(int32_t reason) {
        std::vector<std::string> names;
        for (const Refused& r : w.mRefusedEntries)
            if (r.mReason == reason)
                names.push_back(r.mName);
        return names;
    }
    static mode_t modeOf(const std::string& windowsPath) {
        struct stat st {};
        ::stat(wt::linuxPath(windowsPath).c_str(), &st);
        return st.st_mode & 07777;
    }
    static bool isLink(const std::string& windowsPath) {
        return std::filesystem::is_symlink(wt::linuxPath(windowsPath));
    }
    static void link(const std::string& target, const std::string& windowsLink) {
        std::filesystem::path to = wt::linuxPath(target);
        if (std::filesystem::is_directory(to))
            std::filesystem::create_directory_symlink(to, wt::linuxPath(windowsLink));
        else
            std::filesystem::create_symlink(to, wt::linuxPath(windowsLink));
    }
    std::vector<ZNTErr> errors;
};

// Links to an outside PDF, to a file nobody may read and to an outside folder
// beside a plain PDF, in every mode that takes plain files, with and without
// Non and with working copies: only the PDF is taken, the targets keep their
// content and mode, each link is named once, and Non moves the links
// themselves (a copy would have followed them).
TEST_F(Refusing, SymbolicLinksAreNeverTakenOpenedOrChangedThrough) {
    struct Case {
        const char* name;
        int32_t mode;
        uint32_t flags;
        bool folderLinkMoves; // the link to a folder is an entry of its own there
    } cases[] = {
        {"File", ZNTWatchFolder::File, 0, false},
        {"File, Non, CTr", ZNTWatchFolder::File, ZNTWatchFolder::Non | ZNTWatchFolder::CTr, false},
        {"Hie, Non", ZNTWatchFolder::Hie, ZNTWatchFolder::Non, false},
        {"JobBag with files", ZNTWatchFolder::JobBag, ZNTWatchFolder::JAndF | ZNTWatchFolder::CTr, true},
        {"JobBag with files, Non", ZNTWatchFolder::JobBag, ZNTWatchFolder::JAndF | ZNTWatchFolder::Non, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"C:\\Hot\\In", "C:\\Hot\\Error", "C:\\Hot\\Processed", "C:\\Outside"})
            std::filesystem::remove_all(wt::linuxPath(f));
        for (const char* f : {"C:\\Hot\\In", "C:\\Hot\\Error", "C:\\Hot\\Processed", "C:\\Outside\\Folder"})
            wt::makeFolder(f);
        wt::writeFile("C:\\Outside\\o.pdf", "%PDF-1.4 outside");
        wt::writeFile("C:\\Outside\\secret", "root:x:0:0");
        wt::writeFile("C:\\Outside\\Folder\\f.pdf", "%PDF-1.4 folder");
        ::chmod(wt::linuxPath("C:\\Outside\\o.pdf").c_str(), 0444);
        ::chmod(wt::linuxPath("C:\\Outside\\secret").c_str(), 0);
        wt::writeFile("C:\\Hot\\In\\real.pdf", "%PDF-1.4 real");
        link("C:\\Outside\\o.pdf", "C:\\Hot\\In\\out.pdf");
        link("C:\\Outside\\secret", "C:\\Hot\\In\\passwd.pdf");
        link("C:\\Outside\\Folder", "C:\\Hot\\In\\folder");
        w.mProcessingMode = c.mode;
        w.mFlags = c.flags;
        w.mRefusedEntries.clear();
        w.mRefusedEntriesNoted.clear();

        EXPECT_THAT(run(8), ElementsAre(c.flags & ZNTWatchFolder::CTr ? StartsWith("C:\\Plugins\\WatchFolder temp\\")
                                                                      : StartsWith("C:\\Hot\\In\\real.pdf")));
        EXPECT_THAT(noted(Refused::SymbolicLink),
                    ::testing::UnorderedElementsAre("C:\\Hot\\In\\out.pdf", "C:\\Hot\\In\\passwd.pdf",
                                                    "C:\\Hot\\In\\folder"))
            << "each once";
        EXPECT_EQ(modeOf("C:\\Outside\\o.pdf"), mode_t(0444));
        EXPECT_EQ(modeOf("C:\\Outside\\secret"), mode_t(0));
        ::chmod(wt::linuxPath("C:\\Outside\\secret").c_str(), 0600);
        EXPECT_EQ(wt::readFile("C:\\Outside\\secret"), "root:x:0:0");
        EXPECT_EQ(wt::readFile("C:\\Outside\\o.pdf"), "%PDF-1.4 outside");
        EXPECT_THAT(tree("C:\\Outside"), ElementsAre("Folder/", "Folder/f.pdf", "o.pdf", "secret"));
        EXPECT_THAT(tree("C:\\Plugins\\WatchFolder temp"), IsEmpty());
        if (c.flags & ZNTWatchFolder::Non) {
            EXPECT_TRUE(isLink("C:\\Hot\\Error\\out.pdf")) << "the link itself, not a copy of its target";
            EXPECT_TRUE(isLink("C:\\Hot\\Error\\passwd.pdf"));
            EXPECT_EQ(isLink("C:\\Hot\\Error\\folder"), c.folderLinkMoves);
            EXPECT_FALSE(wt::exists("C:\\Hot\\In\\out.pdf"));
        } else {
            EXPECT_TRUE(isLink("C:\\Hot\\In\\out.pdf"));
            EXPECT_TRUE(isLink("C:\\Hot\\In\\passwd.pdf"));
            EXPECT_THAT(tree("C:\\Hot\\Error"), IsEmpty());
        }
        EXPECT_TRUE(isLink("C:\\Hot\\In\\folder") || c.folderLinkMoves);
        w.mRefusedEntries.clear();
        run(3);
        EXPECT_THAT(w.mRefusedEntries, IsEmpty()) << "named once";
    }
}

// A job bag holding a link is not taken: it would be copied and moved
// through the link. The bag is refused, its link named.
TEST_F(Refusing, AJobBagHoldingALinkIsRefused) {
    wt::makeFolder("C:\\Outside");
    wt::writeFile("C:\\Outside\\o.pdf", "%PDF-1.4 outside");
    wt::makeFolder("C:\\Hot\\In\\Bag");
    wt::writeFile("C:\\Hot\\In\\Bag\\good.pdf", "%PDF-1.4 good");
    link("C:\\Outside\\o.pdf", "C:\\Hot\\In\\Bag\\evil.pdf");
    w.mProcessingMode = ZNTWatchFolder::JobBag;
    w.mFlags = ZNTWatchFolder::CTr;
    EXPECT_THAT(run(6), IsEmpty());
    EXPECT_TRUE(w.mJobBagRejected);
    EXPECT_THAT(noted(Refused::SymbolicLink), ElementsAre("C:\\Hot\\In\\Bag\\evil.pdf"));
    EXPECT_THAT(tree("C:\\Plugins\\WatchFolder temp"), IsEmpty());
    EXPECT_TRUE(isLink("C:\\Hot\\In\\Bag\\evil.pdf"));
    EXPECT_TRUE(wt::exists("C:\\Hot\\In\\Bag\\good.pdf"));
}

// A shell link inside the in folder is taken as ever, but not one whose
// target lies behind a symbolic link below the in folder.
TEST_F(Refusing, AShellLinkIsNotFollowedThroughASymbolicLink) {
    wt::makeFolder("C:\\Outside");
    wt::writeFile("C:\\Outside\\o.pdf", "%PDF-1.4 outside");
    wt::makeFolder("C:\\Hot\\In\\Store");
    wt::writeFile("C:\\Hot\\In\\Store\\t.pdf", "%PDF-1.4 inside");
    link("C:\\Outside\\o.pdf", "C:\\Hot\\In\\Store\\evil.pdf");
    link("C:\\Outside", "C:\\Hot\\In\\Store\\away");
    wt::makeShellLink("C:\\Hot\\In\\a.lnk", "C:\\Hot\\In\\Store\\evil.pdf");
    wt::makeShellLink("C:\\Hot\\In\\b.lnk", "C:\\Hot\\In\\Store\\away\\o.pdf");
    wt::makeShellLink("C:\\Hot\\In\\c.lnk", "C:\\Hot\\In\\Store\\t.pdf");
    EXPECT_THAT(run(8), ElementsAre("C:\\Hot\\In\\Store\\t.pdf"));
    EXPECT_EQ(wt::readFile("C:\\Outside\\o.pdf"), "%PDF-1.4 outside");
    EXPECT_TRUE(wt::exists("C:\\Hot\\In\\a.lnk"));
    EXPECT_TRUE(wt::exists("C:\\Hot\\In\\b.lnk"));
}

// Names that no narrow call reaches, each named once in a form a person
// reads: what the code page cannot show escaped, and the bytes a name cannot
// hold. Dot names and semaphore files stay unnamed; the file beside them goes.
TEST_F(Refusing, NamesNoNarrowCallReachesAreNamedOnce) {
    const std::string longName = std::string(246, 'x') + ".pdf"; // fits in the folder, not in a path there
    struct Case {
        std::string linux;
        std::string shown; // below C:\Hot\In, "" for never named
    } cases[] = {
        {"con.pdf", "con.pdf"},
        {"NUL.pdf", "NUL.pdf"},
        {"a:b.pdf", "a:b.pdf"},
        {"q?m*k.pdf", "q?m*k.pdf"},
        {"lt<gt>pipe|quote\".pdf", "lt<gt>pipe|quote\".pdf"},
        {"dot.", "dot."},
        {"blank ", "blank\\x20"},
        {"back\\slash.pdf", "back\\x5Cslash.pdf"},
        {"bad\xff.pdf", "bad\\xFF.pdf"},
        {"new\nline.pdf", "new\\x0Aline.pdf"},
        {"\xce\xa9.pdf", "\\u03A9.pdf"},
        {longName, longName},
        {".a:b.pdf", ""},
        {"a:b.pdf.!_$", ""},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        std::ofstream(wt::linuxPath("C:\\Hot\\In") + "/" + c.linux) << "%PDF-1.4";
        if (!c.shown.empty())
            expected.push_back("C:\\Hot\\In\\" + c.shown);
    }
    wt::writeFile("C:\\Hot\\In\\ok.pdf", "%PDF-1.4 ok");
    EXPECT_THAT(run(6), ElementsAre("C:\\Hot\\In\\ok.pdf"));
    EXPECT_TRUE(w.mUnusableNamesFound);
    std::vector<std::string> named = noted(Refused::UnusableName);
    std::sort(named.begin(), named.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(named, expected);
    w.mRefusedEntries.clear();
    run(3);
    EXPECT_THAT(w.mRefusedEntries, IsEmpty()) << "named once";
    EXPECT_EQ(wt::listing("C:\\Hot\\In").size(), std::size(cases)) << "none of them taken";
}

// A file this host may not open stays not ready, and is named once the
// refusal has lasted three latency periods; a file held by its writer is
// only not ready, never named.
TEST_F(Refusing, AFileThatStaysUnreadableIsNamedAfterAWhile) {
    wt::writeFile("C:\\Hot\\In\\locked.pdf", "x");
    wt::writeFile("C:\\Hot\\In\\held.pdf", "x");
    wt::Helper writer({"C:\\Hot\\In\\held.pdf"});
    winsi::failNext("CreateFile", "*locked.pdf", ERROR_ACCESS_DENIED, 1000);
    EXPECT_THAT(run(3), IsEmpty());
    EXPECT_THAT(w.mRefusedEntries, IsEmpty()) << "4.5 seconds: not yet";
    EXPECT_THAT(run(3), IsEmpty());
    EXPECT_THAT(noted(Refused::Unreadable), ElementsAre("C:\\Hot\\In\\locked.pdf"));
    EXPECT_EQ(w.mRefusedEntries.size(), 1u);
    w.mRefusedEntries.clear();
    EXPECT_THAT(run(4), IsEmpty());
    EXPECT_THAT(w.mRefusedEntries, IsEmpty());
    winsi::clearFaults();
    writer.release();
    EXPECT_EQ(run(6).size(), 2u) << "both are taken once they can be";
}

// Names that fit in the in folder but not in the working folder: each fails
// into Error with the system's reason, and the file after them is taken.
TEST_F(Refusing, AFileWhoseWorkingCopyCannotBeMadeFailsAndHoldsBackNoOne) {
    w.mFlags = ZNTWatchFolder::CTr;
    const std::string a = std::string(226, 'a') + ".pdf", b = std::string(226, 'b') + ".pdf";
    for (const std::string& n : {a, b, std::string("c.pdf")})
        wt::writeFile("C:\\Hot\\In\\" + n, "%PDF-1.4 " + n.substr(0, 1));
    std::vector<std::string> handed = run(10);
    ASSERT_EQ(handed.size(), 3u);
    EXPECT_EQ(handed[0], "C:\\Hot\\In\\" + a) << "handed out as it lies, to fail";
    EXPECT_EQ(handed[1], "C:\\Hot\\In\\" + b);
    EXPECT_THAT(handed[2], StartsWith("C:\\Plugins\\WatchFolder temp\\"));
    EXPECT_THAT(errors, ElementsAre(ZNTErr(ERROR_FILENAME_EXCED_RANGE), ZNTErr(ERROR_FILENAME_EXCED_RANGE), 0));
    EXPECT_THAT(tree("C:\\Hot\\Error"), ElementsAre(a, b));
    EXPECT_THAT(tree("C:\\Hot\\Processed"), ElementsAre("c.pdf"));
    EXPECT_THAT(tree("C:\\Hot\\In"), IsEmpty());
    EXPECT_THAT(tree("C:\\Plugins\\WatchFolder temp"), IsEmpty());
}

} // namespace
