// Path normalisation, drive mapping and the reverse mapping, without disk
// access except where the resolver is exercised on a scratch folder.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "files_paths.h"
#include "sandbox.h"

using namespace winsi::files;

namespace {

// Checks how Windows path text becomes a WinPath, how that is mapped onto Linux folders and back,
// and how names on disk are found whatever their case. The parsing and mount tests work on text
// alone: parsePath gives the parts, mountRoot picks the folder, lexicalLinuxPath joins the two,
// and windowsFromLinux goes the other way. The Resolver tests mount a scratch folder as C: and go
// through resolvePath or findEntryFold against real files. The numbers compared are Win32 error
// codes, 0 meaning success.
WinPath cwdOf(const std::wstring& s) {
    WinPath w;
    EXPECT_EQ(parsePath(s, nullptr, w), 0u) << std::string(s.begin(), s.end());
    return w;
}

// One row of the table: `cwd` is null when no current directory is handed to the parser, and `out`
// is null for rows that must fail.
struct NormCase {
    const wchar_t* in;
    const wchar_t* cwd;
    uint32_t err;
    const wchar_t* out;
};

TEST(PathParse, NormalisesAsWindowsDoes) {
    const NormCase cases[] = {
        {L"C:\\dir\\file.txt", nullptr, 0, L"C:\\dir\\file.txt"},
        {L"c:/dir//file.txt", nullptr, 0, L"C:\\dir\\file.txt"},
        {L"C:\\dir\\", nullptr, 0, L"C:\\dir"},
        {L"C:", nullptr, 0, L"C:\\"},
        {L"C:\\", nullptr, 0, L"C:\\"},
        {L"C:\\a\\.\\b\\..\\c", nullptr, 0, L"C:\\a\\c"},
        {L"C:\\..\\..\\x", nullptr, 0, L"C:\\x"},
        {L"C:\\file. ", nullptr, 0, L"C:\\file"},
        {L"C:\\dir \\x", nullptr, 0, L"C:\\dir\\x"},
        {L"\\\\Srv\\Share\\a\\..\\..\\b", nullptr, 0, L"\\\\Srv\\Share\\b"},
        {L"\\\\Srv\\Share", nullptr, 0, L"\\\\Srv\\Share"},
        {L"rel\\f", L"Z:\\home\\me", 0, L"Z:\\home\\me\\rel\\f"},
        {L"..\\f", L"Z:\\home\\me", 0, L"Z:\\home\\f"},
        {L"\\top", L"C:\\a\\b", 0, L"C:\\top"},
        {L"\\top", L"\\\\s\\h\\a", 0, L"\\\\s\\h\\top"},
        {L"C:rel", L"C:\\a", 0, L"C:\\a\\rel"},
        {L"D:rel", L"C:\\a", 0, L"D:\\rel"},
        {L"C:\\dir\\nul", nullptr, 0, L"C:\\dir\\nul"},
        {L"\\\\?\\C:\\a\\b.", nullptr, 0, L"\\\\?\\C:\\a\\b."},
        {L"\\\\?\\c:", nullptr, 0, L"\\\\?\\C:\\"},
        {L"\\\\?\\UNC\\s\\h\\x", nullptr, 0, L"\\\\?\\UNC\\s\\h\\x"},
        // failures
        {L"", nullptr, 3, nullptr},
        {L"rel", nullptr, 3, nullptr},
        {L"\\\\", nullptr, 123, nullptr},
        {L"\\\\server", nullptr, 123, nullptr},
        {L"\\\\.\\PhysicalDrive0", nullptr, 50, nullptr},
        {L"C:\\a<b", nullptr, 123, nullptr},
        {L"C:\\a\\b:stream", nullptr, 123, nullptr},
        {L"C:\\a\x01", nullptr, 123, nullptr},
        {L"C:\\*\\x", nullptr, 123, nullptr},
        {L"C:\\x\\a*", nullptr, 123, nullptr},
        {L"C:\\dir\\CON", nullptr, 123, nullptr},
        {L"C:\\dir\\com1.txt", nullptr, 123, nullptr},
        {L"C:\\dir\\Lpt9 .log", nullptr, 123, nullptr},
        {L"\\\\?\\C:\\a\\..\\b", nullptr, 123, nullptr},
    };
    for (const auto& c : cases) {
        WinPath cwd;
        if (c.cwd)
            cwd = cwdOf(c.cwd);
        WinPath out;
        // A null current directory is a case of its own: `rel` then fails with 3, while drive and
        // share paths parse without one.
        uint32_t e = parsePath(c.in, c.cwd ? &cwd : nullptr, out);
        std::string label(c.in, c.in + wcslen(c.in));
        EXPECT_EQ(e, c.err) << label;
        // The text is compared only after a success, so a wrong error code isn't reported a second
        // time as wrong text.
        if (c.out && e == 0) {
            EXPECT_EQ(out.str(), std::wstring(c.out)) << label;
        }
    }
}

TEST(PathParse, WhatStrGivesParsesAsTheSamePath) {
    for (const wchar_t* in : {L"\\\\?\\C:\\a\\b.", L"\\\\?\\C:\\dir \\x. ", L"\\\\?\\UNC\\srv\\sh\\f.", L"\\\\?\\D:\\",
                              L"C:\\a\\b", L"\\\\srv\\sh\\x"}) {
        SCOPED_TRACE(std::string(in, in + wcslen(in)));
        WinPath first, again;
        ASSERT_EQ(parsePath(in, nullptr, first), 0u);
        ASSERT_EQ(parsePath(first.str(), nullptr, again), 0u);
        EXPECT_EQ(again.str(), first.str());
        // Equal text alone would not show that both parses split it alike, so the parts and both
        // flags are compared too.
        EXPECT_EQ(again.parts, first.parts);
        EXPECT_EQ(again.extended, first.extended);
        EXPECT_EQ(again.unc, first.unc);
    }
}

// COM and com0 are ordinary names, while com1.txt in the table above is refused with 123. CONsole
// shows that a reserved name must match as a whole, not as a prefix.
TEST(PathParse, ComPortNamesNeedADigit) {
    WinPath out;
    EXPECT_EQ(parsePath(L"C:\\COM", nullptr, out), 0u);
    EXPECT_EQ(parsePath(L"C:\\com0", nullptr, out), 0u);
    EXPECT_EQ(parsePath(L"C:\\CONsole", nullptr, out), 0u);
    EXPECT_EQ(parsePath(L"C:\\NUL.txt", nullptr, out), 0u);
    // `out` holds the last parse, NUL.txt: an extension doesn't stop the name from meaning the
    // null device. It parses without error and is marked, unlike CON, which fails.
    EXPECT_TRUE(out.nulDevice);
}

// Wildcards need the kAllowWildcards flag; without it C:\x\a* fails with 123 in the table above.
TEST(PathParse, WildcardsOnlyInTheLastComponentOfAPattern) {
    WinPath out;
    EXPECT_EQ(parsePath(L"C:\\dir\\*.*", nullptr, out, kAllowWildcards), 0u);
    EXPECT_EQ(out.parts.back(), L"*.*");
    EXPECT_EQ(parsePath(L"C:\\dir\\*.", nullptr, out, kAllowWildcards), 0u);
    EXPECT_EQ(out.parts.back(), L"*.") << "a pattern keeps its trailing dot";
    // The flag does not open the folders on the way: a `?` in any component before the last still
    // fails.
    EXPECT_EQ(parsePath(L"C:\\d?r\\*", nullptr, out, kAllowWildcards), 123u);
}

TEST(PathParse, LengthLimitCountsTheWindowsForm) {
    // "C:\" + name: 259 characters pass, 260 fail.
    std::wstring dir = L"C:\\" + std::wstring(200, L'd') + L"\\";
    // `dir` is 3 + 200 + 1 = 204 characters, so 55 are added to reach 259. Both components stay
    // below 255, which leaves the total length as the only limit that can be hit.
    std::wstring ok = dir + std::wstring(259 - dir.size(), L'f');
    std::wstring tooLong = ok + L"g";
    ASSERT_EQ(ok.size(), 259u);
    WinPath out;
    EXPECT_EQ(parsePath(ok, nullptr, out), 0u);
    EXPECT_EQ(parsePath(tooLong, nullptr, out), 206u);
    // A component over 255 characters.
    EXPECT_EQ(parsePath(L"C:\\" + std::wstring(256, L'x'), nullptr, out), 206u);
    // The extended prefix lifts the path limit but not the component limit.
    std::wstring deep = L"\\\\?\\C:";
    for (int i = 0; i < 5; ++i)
        deep += L"\\" + std::wstring(100, L'a' + i);
    EXPECT_EQ(parsePath(deep, nullptr, out), 0u);
}

// A drive's slot is its letter minus 'A'. Z: is left unset here and still maps to the Linux root,
// whereas the equally unset Q: fails with 3.
TEST(PathMounts, DrivesAndSharesMapToTheirFolders) {
    Mounts m;
    m.drives['C' - 'A'] = "/sys/c";
    m.drives['D' - 'A'] = "/data/d";
    // Server and share are matched without regard to case, so \\SERVER\jobs finds this entry. A
    // known server with an unknown share gives 67, an unknown server 53.
    m.shares.push_back({L"Server", L"Jobs", "/srv/jobs", {}});
    struct Case {
        const wchar_t* in;
        uint32_t err;
        const char* linux;
    } cases[] = {
        {L"Z:\\home\\me\\in", 0, "/home/me/in"},
        {L"z:\\", 0, "/"},
        {L"C:\\Windows", 0, "/sys/c/Windows"},
        {L"d:\\x\\y", 0, "/data/d/x/y"},
        {L"\\\\SERVER\\jobs\\a.pdf", 0, "/srv/jobs/a.pdf"},
        {L"\\\\server\\other\\a", 67, nullptr},
        {L"\\\\nobody\\jobs\\a", 53, nullptr},
        {L"Q:\\x", 3, nullptr},
        {L"C:\\\u00e4\u20ac", 0, "/sys/c/\xc3\xa4\xe2\x82\xac"},
    };
    for (const auto& c : cases) {
        WinPath p;
        ASSERT_EQ(parsePath(c.in, nullptr, p), 0u);
        std::string root;
        // mountRoot yields only the folder the drive or share stands for; the parts of the path
        // are added afterwards. Rows that fail have no Linux path, so `root` is not looked at for
        // them.
        EXPECT_EQ(mountRoot(p, m, root), c.err);
        if (c.linux) {
            // The join works on text alone, and names leave as UTF-8: the two characters U+00E4
            // and U+20AC become the five bytes c3 a4 e2 82 ac.
            EXPECT_EQ(lexicalLinuxPath(root, p), c.linux);
        }
    }
}

// A mount matches only at a component boundary: /sbx/cc/x begins with the text /sbx/c but belongs
// to Z:. Names that would not survive the way back, such as `trail.` or `a:b`, fail with 123
// instead of being changed, and so do bytes that are not UTF-8.
TEST(PathMounts, ReverseMappingPrefersTheLongestMount) {
    Mounts m;
    m.drives['C' - 'A'] = "/sbx/c";
    m.drives['D' - 'A'] = "/sbx/c/deep";
    m.drives['E' - 'A'] = "/sbx/c/deep";
    m.shares.push_back({L"s", L"h", "/sbx/c/deep", {}});
    m.shares.push_back({L"s", L"x", "/sbx/share", {}});
    struct Case {
        const char* in;
        uint32_t err;
        const wchar_t* out;
    } cases[] = {
        {"/home/me/in", 0, L"Z:\\home\\me\\in"},
        {"/", 0, L"Z:\\"},
        {"/sbx/c", 0, L"C:\\"},
        {"/sbx/c/Windows/", 0, L"C:\\Windows"},
        {"/sbx/cc/x", 0, L"Z:\\sbx\\cc\\x"},
        {"/sbx/c/deep/f", 0, L"D:\\f"},       // drive beats share, earlier letter wins
        {"/sbx/share/./a/../b", 0, L"\\\\s\\x\\b"},
        {"/sbx/c/a:b", 123, nullptr},
        {"/sbx/c/trail.", 123, nullptr},
        {"/sbx/c/back\\slash", 123, nullptr},
        {"/sbx/c/\xff\xfe", 123, nullptr},
    };
    for (const auto& c : cases) {
        std::wstring out;
        EXPECT_EQ(windowsFromLinux(c.in, "/", m, out), c.err) << c.in;
        if (c.out) {
            EXPECT_EQ(out, std::wstring(c.out)) << c.in;
        }
    }
    std::wstring out;
    // The second argument is the folder a relative path starts from: rel/x under /sbx/c becomes
    // /sbx/c/rel/x, which lies on C:.
    EXPECT_EQ(windowsFromLinux("rel/x", "/sbx/c", m, out), 0u);
    EXPECT_EQ(out, L"C:\\rel\\x");
}

// A mount can be known by two Linux names, the configured one and the one with links resolved.
// Both must lead back to C:, or a path that has already been resolved would come out under Z:
// instead. The two are set by hand, so no folder has to exist.
TEST(PathMounts, AFolderReachedThroughLinksIsStillItsMount) {
    Mounts m;
    m.drives['C' - 'A'] = "/link/c";
    m.realDrives['C' - 'A'] = "/real/place/c";
    std::wstring out;
    EXPECT_EQ(windowsFromLinux("/real/place/c/Windows", "/", m, out), 0u);
    EXPECT_EQ(out, L"C:\\Windows");
    EXPECT_EQ(windowsFromLinux("/link/c/Windows", "/", m, out), 0u);
    EXPECT_EQ(out, L"C:\\Windows");
}

// The function judges a single component, which is why both kinds of slash are refused. A leading
// dot is fine, a trailing dot or blank is not, and device names are refused in any case and with
// an extension.
TEST(PathNames, WhatWindowsCanHold) {
    EXPECT_TRUE(nameWindowsCanHold(L"report.pdf"));
    EXPECT_TRUE(nameWindowsCanHold(L".profile"));
    for (const wchar_t* bad : {L"a:b", L"a*", L"q?", L"x\"y", L"<", L">", L"a|b", L"a\\b", L"a/b",
                               L"dot.", L"blank ", L"con", L"AUX.txt", L"\x1f"})
        EXPECT_FALSE(nameWindowsCanHold(bad)) << std::string(bad, bad + wcslen(bad));
    // 256 is the first length past the component limit of 255.
    EXPECT_FALSE(nameWindowsCanHold(std::wstring(256, L'n')));
}

// Gives each test a scratch folder mounted as C:, holding Data/Sub/Report.PDF and Data/file. The
// names mix upper and lower case so that a look-up in another case has to find the spelling on
// disk.
class Resolver : public ::testing::Test {
protected:
    std::string root;
    PathContext ctx;
    void SetUp() override {
        root = testsupport::freshDir("resolve");
        ctx.mounts.drives['C' - 'A'] = root;
        ::mkdir((root + "/Data").c_str(), 0755);
        ::mkdir((root + "/Data/Sub").c_str(), 0755);
        // The stream is a temporary, so it is closed at the end of the statement and the file is
        // complete before a test looks for it.
        std::ofstream(root + "/Data/Sub/Report.PDF") << "x";
        std::ofstream(root + "/Data/file") << "y";
    }
};

TEST_F(Resolver, FindsComponentsIgnoringCaseAndKeepsTheirSpelling) {
    Resolved r;
    ASSERT_EQ(resolvePath(ctx, L"c:\\DATA\\sub\\report.pdf", r), 0u);
    EXPECT_TRUE(r.exists);
    EXPECT_EQ(r.linux, root + "/Data/Sub/Report.PDF");
    // diskParts begins below the mount, so the scratch folder's own path is not part of it.
    EXPECT_EQ(r.diskParts, (std::vector<std::wstring>{L"Data", L"Sub", L"Report.PDF"}));
}

// A caller about to create a file needs the place where it would go. So a missing last component
// succeeds with `exists` false, the parent in its disk spelling and the new name as it was asked
// for. Any component before the last must be an existing folder, or the result is 3.
TEST_F(Resolver, MissingLastComponentIsNotAnErrorButAMissingFolderIs) {
    Resolved r;
    ASSERT_EQ(resolvePath(ctx, L"C:\\data\\New.txt", r), 0u);
    EXPECT_FALSE(r.exists);
    EXPECT_EQ(r.linux, root + "/Data/New.txt");
    EXPECT_EQ(r.parentLinux, root + "/Data");
    EXPECT_EQ(resolvePath(ctx, L"C:\\nope\\New.txt", r), 3u);
    EXPECT_EQ(resolvePath(ctx, L"C:\\data\\file\\below", r), 3u) << "a file is not a folder";
    EXPECT_EQ(resolvePath(ctx, L"C:\\Data\\file\\below", r), 3u) << "not in its exact spelling either";
}

// Needs a file system that tells upper from lower case, since b and B have to exist side by side.
TEST_F(Resolver, ExactNameWinsThenByteOrder) {
    std::ofstream(root + "/Data/b") << "1";
    std::ofstream(root + "/Data/B") << "2";
    bool amb = false;
    EXPECT_EQ(findEntryFold(root + "/Data", L"b", &amb), "b");
    EXPECT_EQ(findEntryFold(root + "/Data", L"B", &amb), "B");
    std::ofstream(root + "/Data/cc") << "1";
    std::ofstream(root + "/Data/Cc") << "2";
    // Neither file is spelled CC, so both match only by folding. 'C' (0x43) sorts before 'c'
    // (0x63), hence Cc wins, and the flag reports that there was more than one candidate.
    EXPECT_EQ(findEntryFold(root + "/Data", L"CC", &amb), "Cc");
    EXPECT_TRUE(amb);
}

// A miss reads the folder's names once and keeps them while the folder is
// unchanged; every change of the folder must show at the next look-up, with
// the folder watched and with the time check alone (other file systems).
class FoldIndex : public Resolver, public ::testing::WithParamInterface<bool> {};

// Runs once per parameter value, with the folder watch on and off, and expects the same answers
// from both.
TEST_P(FoldIndex, LookupsInAnyCaseFollowEveryChangeOfTheFolder) {
    winsi::configure(winsi::Config().set("files.fold-watch", GetParam() ? "yes" : "no"));
    const std::string big = root + "/Big";
    ::mkdir(big.c_str(), 0755);
    for (int i = 0; i < 200; ++i)
        std::ofstream(big + "/f" + std::to_string(i) + ".pdf") << "x";
    // An empty `found` means that no entry may match.
    struct Step {
        const char* what;
        std::function<void()> change; // on the Linux side, as another process would
        const wchar_t* lookFor;
        const char* found;
        bool ambiguous = false;
    };
    // The steps build on each other and must stay in this order. The rename leaves New.Pdf, the
    // next step adds NEW.pdf beside it, and the look-up then has two candidates: 'E' sorts before
    // 'e', so NEW.pdf is expected and marked ambiguous.
    const std::vector<Step> steps = {
        {"a miss", [] {}, L"NEW.PDF", ""},
        {"created", [&] { std::ofstream(big + "/new.pdf") << "x"; }, L"NEW.PDF", "new.pdf"},
        {"renamed to another case", [&] { ::rename((big + "/new.pdf").c_str(), (big + "/New.Pdf").c_str()); },
         L"NEW.PDF", "New.Pdf"},
        {"a second spelling", [&] { std::ofstream(big + "/NEW.pdf") << "x"; }, L"new.PDF", "NEW.pdf", true},
        {"removed", [&] {
             ::unlink((big + "/New.Pdf").c_str());
             ::unlink((big + "/NEW.pdf").c_str());
         },
         L"new.pdf", ""},
        {"a folder in its place", [&] { ::mkdir((big + "/NEW.PDF").c_str(), 0755); }, L"new.pdf", "NEW.PDF"},
    };
    // Once right after each change (inside the file system's time step), once
    // when the folder's times lie further back than a step.
    for (bool settled : {false, true}) {
        ::rmdir((big + "/NEW.PDF").c_str());
        // The last step leaves a folder called NEW.PDF, which the first step of the next round
        // would find. That is why it is removed beforehand; in the first round there is nothing to
        // remove and the failure is ignored.
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.what) + (settled ? ", settled" : ", at once"));
            step.change();
            if (settled)
                ::usleep(120000);
            // Starts as the opposite of what is expected, so a look-up that leaves the flag
            // unwritten fails the test.
            bool amb = !step.ambiguous;
            EXPECT_EQ(findEntryFold(big, step.lookFor, &amb), step.found);
            EXPECT_EQ(amb, step.ambiguous);
            EXPECT_EQ(findEntryFold(big, L"F7.PDF", &amb), "f7.pdf") << "the other names stay found";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WatchedOrNot, FoldIndex, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Watched" : "TimesOnly"; });

// More folders than the index keeps: the least used ones give up their
// index (and its watch) and are read again when asked next.
TEST_F(Resolver, FolderIndexesPastTheirLimitAreReadAgain) {
    std::vector<std::string> folders;
    for (int i = 0; i < 40; ++i) {
        folders.push_back(root + "/Many" + std::to_string(i));
        ::mkdir(folders.back().c_str(), 0755);
        std::ofstream(folders.back() + "/Name.txt") << "x";
    }
    bool amb = false;
    // Going round in the same order asks for a folder again only after the 39 others, which is the
    // hardest order for a rule that drops the least used.
    for (int round = 0; round < 2; ++round)
        for (const std::string& f : folders) {
            SCOPED_TRACE(f);
            EXPECT_EQ(findEntryFold(f, L"NAME.TXT", &amb), "Name.txt");
        }
    ::rename((folders[0] + "/Name.txt").c_str(), (folders[0] + "/Other.txt").c_str());
    // An index kept from before the rename would still find the old name and miss the new one, so
    // both are asked for.
    EXPECT_EQ(findEntryFold(folders[0], L"NAME.TXT", &amb), "");
    EXPECT_EQ(findEntryFold(folders[0], L"other.TXT", &amb), "Other.txt");
}

// Link leads to Data/Sub. The path returned keeps the link's own name and is not replaced by its
// target, while the file behind it is still found in any case.
TEST_F(Resolver, IntermediateLinksAreFollowed) {
    ASSERT_EQ(::symlink((root + "/Data/Sub").c_str(), (root + "/Link").c_str()), 0);
    Resolved r;
    ASSERT_EQ(resolvePath(ctx, L"C:\\link\\REPORT.pdf", r), 0u);
    EXPECT_TRUE(r.exists);
    EXPECT_EQ(r.linux, root + "/Link/Report.PDF");
    ASSERT_EQ(resolvePath(ctx, L"C:\\Link", r), 0u);
    EXPECT_TRUE(r.isLink()) << "the final link itself is looked at with lstat";
    // The same in the exact spelling, where one look-up of the whole path serves.
    ASSERT_EQ(resolvePath(ctx, L"C:\\Link\\Report.PDF", r), 0u);
    EXPECT_TRUE(r.exists);
    EXPECT_EQ(r.linux, root + "/Link/Report.PDF");
    EXPECT_EQ(r.parentLinux, root + "/Link");
    EXPECT_EQ(r.diskParts, (std::vector<std::wstring>{L"Link", L"Report.PDF"}));
    // Makes two links that point at each other. Loop is created first, then Link is removed,
    // because symlink fails on an existing name, and made again with Loop as its target.
    ASSERT_EQ(::symlink((root + "/Link").c_str(), (root + "/Loop").c_str()), 0);
    ASSERT_EQ(::unlink((root + "/Link").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/Loop").c_str(), (root + "/Link").c_str()), 0);
    // A cycle has an error of its own and must not pass for a missing folder, which would be 3.
    EXPECT_EQ(resolvePath(ctx, L"C:\\Link\\Report.PDF", r), uint32_t(ERROR_CANT_RESOLVE_FILENAME))
        << "a cycle of links";
}

// The drive is mapped but its folder is gone. That counts as a missing folder, so x is not treated
// as a missing last component.
TEST_F(Resolver, MissingDriveFolderIsAMissingPath) {
    ctx.mounts.drives['M' - 'A'] = root + "/not-there";
    Resolved r;
    EXPECT_EQ(resolvePath(ctx, L"M:\\x", r), 3u);
}

} // namespace
