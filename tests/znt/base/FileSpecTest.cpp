// File specifications: text operations, queries, navigation and names.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <program_run.h>
#include <sandbox.h>

#include "ZNTFileSpec.h"
#include "ZntFixture.h"

namespace {

using ::testing::ElementsAre;

class ZntFileSpec : public zt::Test {};

TEST_F(ZntFileSpec, PathTextOperations) {
    // Each row holds a function and not a finished value, so the path object is built inside the
    // loop, where a failure is traced to the row's name.
    struct Row {
        const char* name;
        std::function<std::string()> run;
        std::string expected;
    } rows[] = {
        {"SetPath drops one trailing backslash", [] { return ZNTFileSpec("C:\\Data\\").GetPath(); }, "C:\\Data"},
        {"SetPath of a root", [] { return ZNTFileSpec("C:\\").GetPath(); }, "C:"},
        {"SetPath drops only one", [] { return ZNTFileSpec("C:\\Data\\\\").GetPath(); }, "C:\\Data\\"},
        {"AppendSubPath cleans the name",
         [] { return ZNTFileSpec("C:\\In").AppendSubPath("\\a<b>|c").GetPath(); }, "C:\\In\\abc"},
        {"AppendSubPath of nothing", [] { return ZNTFileSpec("C:\\In").AppendSubPath("").GetPath(); }, "C:\\In"},
        {"AppendSubPath of backslashes only",
         [] { return ZNTFileSpec("C:\\In").AppendSubPath("\\\\\\").GetPath(); }, "C:\\In"},
        {"AppendSubPath of two levels", [] { return (ZNTFileSpec("C:\\In") + "x\\y").GetPath(); }, "C:\\In\\x\\y"},
        {"SetFileName", [] { ZNTFileSpec f("C:\\In\\old.pdf"); f.SetFileName("new.pdf"); return f.GetPath(); },
         "C:\\In\\new.pdf"},
        {"SetFileName without backslash",
         [] { ZNTFileSpec f("old.pdf"); f.SetFileName("new.pdf"); return f.GetPath(); }, "new.pdf"},
        {"SetFileName empty keeps the backslash",
         [] { ZNTFileSpec f("C:\\In\\old.pdf"); f.SetFileName(""); return f.GetPath(); }, "C:\\In\\"},
        {"GetFileName", [] { return ZNTFileSpec("C:\\In\\a.pdf").GetFileName(); }, "a.pdf"},
        {"GetSubPath is a text prefix",
         [] { std::string r; bool ok = ZNTFileSpec("C:\\Input\\a.pdf").GetSubPath("C:\\In", r); return (ok ? "true " : "false ") + r; },
         "true put\\a.pdf"},
        {"GetSubPath is case-sensitive",
         [] { std::string r = "x"; bool ok = ZNTFileSpec("C:\\In\\a").GetSubPath("c:\\in", r); return (ok ? "true " : "false ") + r; },
         "false "},
        {"file type after the last dot", [] { return std::string(ZNTFileSpec("C:\\In\\photo.tiff").FSGetFileType().GetExtension()); }, "tif"},
        {"dot before the last backslash", [] { return std::string(ZNTFileSpec("C:\\Folder.old\\file").FSGetFileType().GetExtension()); }, ""},
        {"no backslash at all", [] { return std::string(ZNTFileSpec("file.pdf").FSGetFileType().GetExtension()); }, ""},
    };
    // A few results surprise. GetSubPath cuts plain text, so "C:\In" taken off "C:\Input\a.pdf"
    // leaves "put\a.pdf", and on a mismatch it empties the result it was given. The file type
    // needs a backslash before the last dot: "file.pdf" alone has none, and tiff is answered as
    // tif.
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.run(), r.expected);
    }
    // A type taken from a path carries only an extension; its type code stays 0 even for a PDF.
    EXPECT_EQ(ZNTFileSpec("C:\\In\\a.pdf").FSGetFileType().GetTypeCode(), 0u);
    EXPECT_TRUE(ZNTFileSpec("C:\\In\\A.pdf").IsSamePathNoCase(ZNTFileSpec("c:\\in\\a.PDF")));
    // A copy goes through SetPath, an assignment copies the text as it is.
    ZNTFileSpec folder("C:\\In\\x");
    // An empty file name is the way to get a path that ends in a backslash, since the constructor
    // would drop it.
    folder.SetFileName("");
    ZNTFileSpec assigned;
    assigned = folder;
    // Copying therefore changes the text from "C:\In\" to "C:\In", while the assigned object below
    // keeps the backslash. Passing such a path by value is not neutral.
    EXPECT_EQ(ZNTFileSpec(folder).GetPath(), "C:\\In");
    EXPECT_EQ(assigned.GetPath(), "C:\\In\\");
}

// The parent by text serves callers that keep a drive's root as "C:" (as a
// ZNTFileSpec holds it) and callers that pass it to Windows as "C:\".
TEST_F(ZntFileSpec, ParentTextCutsAtTheLastBackslash) {
    // Two expected parents per path: the plain one, and the one with DriveRootKept. They differ
    // only where the parent is the root of a drive.
    struct Row {
        const char* path;
        std::string parent;
        std::string parentKeepingRoot;
    } rows[] = {
        {"C:\\In\\a.pdf", "C:\\In", "C:\\In"},
        {"C:\\a.pdf", "C:", "C:\\"},
        {"C:\\", "C:", "C:\\"},
        {"C:", "", ""},
        {"a.pdf", "", ""},
        {"", "", ""},
        {"C:\\In\\", "C:\\In", "C:\\In"},
        {"C:\\In\\\\", "C:\\In\\", "C:\\In\\"},
        {"\\a.pdf", "", ""},
        {"\\\\srv\\share\\a.pdf", "\\\\srv\\share", "\\\\srv\\share"},
        {"\\\\srv\\share", "\\\\srv", "\\\\srv"},
        {"\\\\srv", "\\", "\\"},
        {"ab\\c", "ab", "ab"},
        {"a:\\b\\c", "a:\\b", "a:\\b"},
        {"ab:\\c", "ab:", "ab:"},
    };
    // The text before the last backslash is the answer, without looking at the disk. "C:\a.pdf"
    // gives "C:", or "C:\" when the root is kept; "ab:\c" gives "ab:" both ways, because only one
    // letter and a colon make a drive. Without a backslash, or with the only one in front, the
    // parent is empty. A server name gets no special care: "\\srv" is cut to "\".
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(ZNTFileSpec::ParentText(r.path), r.parent);
        EXPECT_EQ(ZNTFileSpec::ParentText(r.path, ZNTFileSpec::DriveRootKept), r.parentKeepingRoot);
    }
}

TEST_F(ZntFileSpec, RelativeToTakesWhatLiesBelowAFolderWithoutCase) {
    // A path, the folder it is held against, whether it lies below, and the remaining text.
    struct Row {
        const char* path;
        const char* folder;
        bool below;
        std::string rest; // "kept" when the rest is left as it was
    } rows[] = {
        {"C:\\In\\a.pdf", "C:\\In", true, "a.pdf"},
        {"c:\\IN\\Sub\\a.pdf", "C:\\in", true, "Sub\\a.pdf"},
        {"C:\\Input\\a.pdf", "C:\\In", false, "kept"},
        {"C:\\In", "C:\\In", false, "kept"},
        {"C:\\In\\", "C:\\In", false, "kept"},
        {"C:\\In\\\\a", "C:\\In", true, "\\a"},
        {"C:\\Out\\a.pdf", "C:\\In", false, "kept"},
        {"C:\\a.pdf", "C:", true, "a.pdf"},
        {"\\\\srv\\share\\a.pdf", "\\\\SRV\\share", true, "a.pdf"},
        // An empty folder is the prefix "\": callers that mean "no folder"
        // check for it before they ask.
        {"\\\\srv\\share\\a.pdf", "", true, "\\srv\\share\\a.pdf"},
        {"\\a.pdf", "", true, "a.pdf"},
        {"C:\\a.pdf", "", false, "kept"},
        {"", "", false, "kept"},
    };
    // The path has to start with the folder and a backslash, in any case, and something must
    // follow. "C:\Input\a.pdf" fails for "C:\In" because a "p" stands where the backslash should
    // be, and "C:\In\" fails because nothing is left. Only one backslash is taken off, so
    // "C:\In\\a" leaves "\a". The rest keeps the spelling of the path.
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.path) + " below " + r.folder);
        // Preset to a marker, so a call that answers false but still writes to its result is
        // caught. This differs from GetSubPath, which empties the result on a mismatch.
        std::string rest = "kept";
        EXPECT_EQ(ZNTFileSpec::RelativeTo(r.path, r.folder, rest), r.below);
        EXPECT_EQ(rest, r.rest);
    }
}

TEST_F(ZntFileSpec, ShortenNameKeepsAtMost27Characters) {
    // 26 letters, 10 digits and 4 more letters make 40 characters, each different, so the result
    // shows exactly which ones were dropped.
    std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    std::string t = forty;
    ZNTFileSpec::ShortenName(t);
    // Characters 2 to 32, then the ones at 16 to 19 of that cut are gone.
    EXPECT_EQ(t, forty.substr(1, 15) + forty.substr(20, 12));
    // The cut of 31 characters loses 4 in the middle: 15 from the front part and 12 from the end
    // part remain, "bcdefghijklmnop" and "uvwxyz012345".
    EXPECT_EQ(t.size(), 27u);
    std::string t29 = forty.substr(0, 29);
    ZNTFileSpec::ShortenName(t29);
    // With 29 characters nothing is cut at the ends. Only the two surplus ones in the middle, "p"
    // and "q", go, which again leaves 15 + 12 = 27.
    EXPECT_EQ(t29, forty.substr(0, 15) + forty.substr(17, 12));
    std::string t27 = forty.substr(0, 27);
    ZNTFileSpec::ShortenName(t27);
    // 27 is the limit itself, and a name of that length is left as it is.
    EXPECT_EQ(t27, forty.substr(0, 27));
}

TEST_F(ZntFileSpec, EmptyPathsAreReportedAndAnswerTheFailureValue) {
    // Shared by the rows through a reference. Rows whose call could change the path use an object
    // of their own, so one row cannot spoil the next.
    ZNTFileSpec empty;
    // The box a call has to show for an empty path, and a function that tells whether it also
    // answered its failure value.
    struct Row {
        const char* message;
        std::function<bool()> answersFailure;
    } rows[] = {
        {"GetFileName: name is empty!", [&] { return empty.GetFileName().empty(); }},
        {"FSExists: path is empty!", [&] { return !empty.FSExists(); }},
        {"FSIsValidFolder: path is empty!", [&] { return !empty.FSIsValidFolder(); }},
        {"FSGetAttribs: path is empty!", [&] { return empty.FSGetAttribs() == ZNTFileSpec::AttrNone; }},
        {"FSGetLastModiDate: path is empty!", [&] { return empty.FSGetCreationDate() == 0; }},
        {"FSGetFileType: path is empty!", [&] { return empty.FSGetFileType() == ZNTFileType(); }},
        {"FSCreateFolder: path is empty!", [&] { return empty.FSCreateFolder() == 2; }},
        {"EnterParentFolder: path is empty!", [&] { ZNTFileSpec e; return e.EnterParentFolder() == 2; }},
        {"FSGetIndexedFileName: path is empty!", [&] { ZNTFileSpec e; return !e.FSGetIndexedFileName(); }},
        {"FSEnterSubFolder: path is empty!", [&] { ZNTFileSpec e; return e.FSEnterSubFolder("a", 1) == 2; }},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.message);
        // Forgets the boxes of the row before, so that the count below belongs to this row alone.
        winsi::ui::clear();
        winsi::ui::expectMessageBox(IDOK, r.message);
        EXPECT_TRUE(r.answersFailure());
        // Exactly one box: a call that goes through other checked methods must not report the same
        // empty path twice.
        EXPECT_EQ(zt::messageBoxes().size(), 1u);
    }
    // Size and disk space have no box in this test; an empty path simply gives 0 and false.
    EXPECT_EQ(empty.FSGetFileSize(), 0u);
    EXPECT_FALSE(empty.FSIsDiskFull());
}

TEST_F(ZntFileSpec, AttributesTimesAndSize) {
    // The zone and the clock are fixed first, because the file dates are answered in local time
    // and would otherwise depend on the machine.
    winsi::setZoneRule(winsi::centralEuropeanRule());
    winsi::setNow(2024, 1, 15, 12, 0, 0);
    zt::makeFolder("C:\\In");
    zt::writeFile("C:\\In\\a.pdf", "12345");
    ZNTFileSpec a("C:\\In\\a.pdf");
    ZNTFileSpec f(a);
    f.SetFileName("a.pdf");
    FILETIME written{};
    // Opened for writing, which setting the times needs, and without sharing, so it has to be
    // closed again before the checks.
    HANDLE h = CreateFileA("C:\\In\\a.pdf", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The third field is the day of the week, which SystemTimeToFileTime ignores, so 0 does no
    // harm. The fourth is the day of the month.
    SYSTEMTIME utc{2024, 1, 0, 15, 12, 0, 0, 0};
    SystemTimeToFileTime(&utc, &written);
    // Sets the creation and the write time; the null pointer in between leaves the access time
    // alone.
    ASSERT_TRUE(SetFileTime(h, &written, nullptr, &written));
    CloseHandle(h);
    // 12:00 UTC in winter is 13:00 local time.
    SYSTEMTIME local{2024, 1, 0, 15, 13, 0, 0, 0};
    FILETIME expected;
    SystemTimeToFileTime(&local, &expected);
    // Joins the two 32-bit halves into the single number in which the dates are answered.
    uint64_t want = (uint64_t(expected.dwHighDateTime) << 32) | expected.dwLowDateTime;
    EXPECT_EQ(a.FSGetLastModiDate(), want);
    EXPECT_NE(a.FSGetCreationDate(), 0u);
    EXPECT_EQ(a.FSGetFileSize(), 5u);
    // A missing file gives 0 for date and size without an error code, so a size of 0 can also mean
    // an empty file.
    EXPECT_EQ(ZNTFileSpec("C:\\In\\none").FSGetLastModiDate(), 0u);
    EXPECT_EQ(ZNTFileSpec("C:\\In\\none").FSGetFileSize(), 0u);

    EXPECT_EQ(a.FSGetAttribs(), ZNTFileSpec::AttrWritable);
    // A folder has the same attributes as a file that can be written, so FSGetAttribs does not
    // tell the two apart; FSIsValidFolder does.
    EXPECT_EQ(ZNTFileSpec("C:\\In").FSGetAttribs(), ZNTFileSpec::AttrWritable);
    EXPECT_EQ(ZNTFileSpec("C:\\In\\none").FSGetAttribs(), ZNTFileSpec::AttrNone);
    // From here on the file is read-only, which has to come after the check for a writable one.
    ASSERT_TRUE(SetFileAttributesA("C:\\In\\a.pdf", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(a.FSGetAttribs(), ZNTFileSpec::AttrReadOnly);
    EXPECT_TRUE(a.FSExists());
    EXPECT_FALSE(a.FSIsValidFolder());
    EXPECT_TRUE(ZNTFileSpec("C:\\In").FSIsValidFolder());
    EXPECT_TRUE(a.FSParentFolderExists());
    // Looks at the folder around the path and not at the path itself: C:\Out was never made.
    EXPECT_FALSE(ZNTFileSpec("C:\\Out\\a.pdf").FSParentFolderExists());
    // A server name alone has no folder above it that could exist.
    EXPECT_FALSE(ZNTFileSpec("\\\\server").FSParentFolderExists());
}

TEST_F(ZntFileSpec, NavigationAndFolderCreation) {
    zt::makeFolder("C:\\In");
    // A file with the plain name "file" stands in the way of the later rows that try to enter or
    // create a folder there.
    zt::writeFile("C:\\In\\file", "");
    // Where the object starts, what it should enter and how, then the code, the path it is left
    // with, and a part of the box if one is shown.
    struct Row {
        const char* start;
        const char* name;
        int32_t mode;
        ZNTErr code;
        const char* path;
        const char* report; // expected box text part, or nullptr
    } rows[] = {
        {"C:\\In", "\\sub\\", ZNTFileSpec::SubCreate, 0, "C:\\In\\sub", nullptr},
        {"C:\\In", "a\\b", ZNTFileSpec::SubCreate, 0, "C:\\In\\a", nullptr},
        {"C:\\In", "missing", ZNTFileSpec::SubMustExist, 3, "C:\\In", nullptr},
        {"C:\\In", "sub", ZNTFileSpec::SubMustExist, 0, "C:\\In\\sub", nullptr},
        {"C:\\In", "", ZNTFileSpec::SubCreate, 87, "C:\\In", "Subfolderpathname is empty!"},
        {"C:\\In", "\\\\", ZNTFileSpec::SubCreate, 87, "C:\\In", "( pos != ZNT_STD_STRING::npos)"},
        {"C:\\In", "x", 5, 87, "C:\\In", "Subfolderflag is invalid!"},
        {"C:\\Gone", "x", ZNTFileSpec::SubCreate, 3, "C:\\Gone", "The system cannot find the path specified."},
        {"", "C:\\x\\y\\z", ZNTFileSpec::SubCreateRecursive, 0, "C:\\x\\y\\z", nullptr},
        {"C:\\In", "C:\\x", ZNTFileSpec::SubCreateRecursive, 87, "C:\\In", "initialisiert"},
        {"", "x\\y", ZNTFileSpec::SubCreateRecursive, 87, "", "Laufwerk angegeben"},
        {"C:\\In", "\\deep\\er", ZNTFileSpec::SubCreateRecursive, 0, "C:\\In\\deep\\er", nullptr},
        // A file holds the name, or a level of it: nothing to enter, and nothing is created.
        {"C:\\In\\file", "q", ZNTFileSpec::SubCreateRecursive, ERROR_ALREADY_EXISTS, "C:\\In\\file", nullptr},
        {"C:\\In", "file", ZNTFileSpec::SubCreate, ERROR_ALREADY_EXISTS, "C:\\In", nullptr},
        {"C:\\In", "file", ZNTFileSpec::SubMustExist, 3, "C:\\In", nullptr},
        {"C:\\In", "\\file", ZNTFileSpec::SubCreateRecursive, ERROR_ALREADY_EXISTS, "C:\\In\\file", nullptr},
        {"", "C:\\In\\file", ZNTFileSpec::SubCreateRecursive, ERROR_ALREADY_EXISTS, "C:\\In\\file", nullptr},
        {"\\\\server", "", ZNTFileSpec::SubCreateRecursive, 0, "\\\\server", nullptr},
    };
    // The rows build on each other: "sub" is created by the first and only entered by the fourth.
    // SubCreate takes a single level, so "a\b" ends in C:\In\a, while SubCreateRecursive makes
    // every level and, from an empty start, accepts a full path with its drive. A single-level
    // mode that fails leaves the path at its start. The recursive mode can leave it on the level
    // where a file was in the way.
    for (Row& r : rows) {
        SCOPED_TRACE(std::string(r.start) + " + " + r.name);
        winsi::ui::clear();
        // The box has to be expected before the call. Rows without a report must show none, which
        // the count at the end of the loop checks.
        if (r.report)
            winsi::ui::expectMessageBox(IDOK, r.report);
        ZNTFileSpec f(r.start);
        EXPECT_EQ(f.FSEnterSubFolder(r.name, r.mode), r.code);
        EXPECT_EQ(f.GetPath(), r.path);
        EXPECT_EQ(zt::messageBoxes().size(), r.report ? 1u : 0u);
    }
    EXPECT_TRUE(ZNTFileSpec("C:\\x\\y\\z").FSIsValidFolder());
    EXPECT_TRUE(ZNTFileSpec("C:\\In\\sub").FSIsValidFolder());
    // The second level of "a\b" was dropped and not created behind the caller's back.
    EXPECT_FALSE(ZNTFileSpec("C:\\In\\a\\b").FSExists());

    ZNTFileSpec up("C:\\a");
    zt::makeFolder("C:\\a");
    EXPECT_EQ(up.EnterParentFolder(), 0);
    // The root is held as "C:" without its backslash, which is why a further step up finds no
    // parent and answers 3.
    EXPECT_EQ(up.GetPath(), "C:");
    EXPECT_EQ(up.EnterParentFolder(), 3);
    // A name that is already taken answers 0 even when a file holds it, so a 0 here does not prove
    // that there is a folder.
    EXPECT_EQ(ZNTFileSpec("C:\\In\\file").FSCreateFolder(), 0);
    // A missing parent is not made along the way; that is left to the recursive mode of
    // FSEnterSubFolder.
    EXPECT_EQ(ZNTFileSpec("C:\\No\\New").FSCreateFolder(), 3);
}

TEST_F(ZntFileSpec, IndexedNames) {
    zt::makeFolder("C:\\Out");
    zt::writeFile("C:\\Out\\a.pdf", "");
    zt::writeFile("C:\\Out\\A000.PDF", ""); // differs only in case: taken all the same
    ZNTFileSpec f("C:\\Out\\a.pdf");
    EXPECT_TRUE(f.FSGetIndexedFileName());
    // a.pdf is taken and so is index 000, by a name in other case, so 001 is the first free one.
    EXPECT_EQ(f.GetPath(), "C:\\Out\\a001.pdf");
    ZNTFileSpec fresh("C:\\Out\\new.pdf");
    EXPECT_TRUE(fresh.FSGetIndexedFileName());
    // A free name is kept without an index, and the answer is true as well. True means that the
    // path may now be used, not that it was changed.
    EXPECT_EQ(fresh.GetPath(), "C:\\Out\\new.pdf");
    zt::writeFile("C:\\Out\\Readme", "");
    ZNTFileSpec plain("C:\\Out\\Readme");
    EXPECT_TRUE(plain.FSGetIndexedFileName());
    // Without an extension the index goes to the end of the name.
    EXPECT_EQ(plain.GetPath(), "C:\\Out\\Readme000");
    zt::makeFolder("C:\\Full");
    zt::writeFile("C:\\Full\\r.log", "");
    // Takes every three-digit index from 000 to 999, in addition to the plain name, so no free one
    // is left.
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "C:\\Full\\r%03d.log", i);
        zt::writeFile(name, "");
    }
    ZNTFileSpec full("C:\\Full\\r.log");
    EXPECT_FALSE(full.FSGetIndexedFileName());
    // On failure the path goes back to the plain name and is not left on the last index tried.
    EXPECT_EQ(full.GetPath(), "C:\\Full\\r.log");
}

TEST_F(ZntFileSpec, OpenProbe) {
    zt::makeFolder("C:\\In");
    zt::writeFile("C:\\In\\there.pdf", "keep");
    // The file to probe, the kind of access, the expected answer, and whether the file exists once
    // the probe is over.
    struct Row {
        const char* file;
        uint32_t bits;
        bool answer;
        bool existsAfter;
    } rows[] = {
        {"C:\\In\\missing.pdf", ZNTFileSpec::OpenRead, false, false},
        {"C:\\In\\made.pdf", ZNTFileSpec::OpenCreate | ZNTFileSpec::OpenRead, true, false},
        {"C:\\In\\kept.pdf", ZNTFileSpec::OpenCreate | ZNTFileSpec::OpenKeepCreated, true, true},
        // The probe did not create it, so it stays.
        {"C:\\In\\there.pdf", ZNTFileSpec::OpenCreate | ZNTFileSpec::OpenRead, true, true},
        {"C:\\In\\there.pdf", ZNTFileSpec::OpenRead | ZNTFileSpec::OpenWrite, true, true},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(std::string(r.file) + " " + std::to_string(r.bits));
        // The probe really opens the file. With OpenCreate it may have to create it and then
        // removes it again, as with made.pdf, unless OpenKeepCreated is set, as with kept.pdf.
        EXPECT_EQ(ZNTFileSpec(r.file).FSCanOpen(r.bits), r.answer);
        EXPECT_EQ(zt::exists(r.file), r.existsAfter);
    }
    // Neither OpenCreate nor OpenWrite may empty a file that was there before.
    EXPECT_EQ(zt::readFile("C:\\In\\there.pdf"), "keep");
    winsi::ui::expectMessageBox(IDOK, "FSCanOpen: file attributes are \"AttrNone\"!");
    // Without any access bit there is nothing to try: the call is reported and answers false even
    // though the file exists.
    EXPECT_FALSE(ZNTFileSpec("C:\\In\\there.pdf").FSCanOpen(0));
}

TEST_F(ZntFileSpec, OpenProbeSeesAFileHeldInThisProcess) {
    zt::makeFolder("C:\\In");
    zt::writeFile("C:\\In\\held.pdf", "x");
    // The holder shares both reading and writing, so the refusal below comes from the probe, which
    // does not put up with another open handle.
    HANDLE h = CreateFileA("C:\\In\\held.pdf", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ZNTFileSpec("C:\\In\\held.pdf").FSCanOpen(ZNTFileSpec::OpenRead));
    // Read directly after the probe, as any further call could overwrite it. The probe leaves the
    // cause of the refusal in place for its caller.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // Once the handle is closed the same probe succeeds, so the handle alone was the reason.
    CloseHandle(h);
    EXPECT_TRUE(ZNTFileSpec("C:\\In\\held.pdf").FSCanOpen(ZNTFileSpec::OpenRead));
}

TEST_F(ZntFileSpec, OpenProbeSeesAFileHeldByAnotherProcess) {
    zt::makeFolder("C:\\In");
    zt::writeFile("C:\\In\\held.pdf", "x");
    // The child process gets this test's setting for drive C, so that "C:\In\held.pdf" leads both
    // of them to the same file.
    testsupport::PipedProgram holder(
        {HOLDER_PROGRAM, "C:\\In\\held.pdf"},
        {testsupport::childConfigEntry("drive.C=" + winsi::configValue("drive.C").value_or("") + "\n")});
    ASSERT_TRUE(holder.started());
    // Waits until the child says that it holds the file. Without this the probe could run first
    // and find the file free.
    ASSERT_EQ(holder.readLine(), "held");

    EXPECT_FALSE(ZNTFileSpec("C:\\In\\held.pdf").FSCanOpen(ZNTFileSpec::OpenRead));

    // The hold must be over when this returns, since the next probe follows at once.
    holder.release();
    EXPECT_TRUE(ZNTFileSpec("C:\\In\\held.pdf").FSCanOpen(ZNTFileSpec::OpenRead));
}

TEST_F(ZntFileSpec, DiskFull) {
    zt::makeFolder("C:\\In");
    // No space left out of 1 MiB counts as full; half of it free, as set below, does not.
    ASSERT_TRUE(winsi::setVolumeSpace(L"C:", 0, 1 << 20));
    EXPECT_TRUE(ZNTFileSpec("C:\\In\\a.pdf").FSIsDiskFull());
    ASSERT_TRUE(winsi::setVolumeSpace(L"C:", 1 << 19, 1 << 20));
    EXPECT_FALSE(ZNTFileSpec("C:\\In\\a.pdf").FSIsDiskFull());
    // Short texts and a server without share never look outside the text.
    for (const char* p : {"\\\\server", "\\", "C", "\\\\"})
        EXPECT_FALSE(ZNTFileSpec(p).FSIsDiskFull()) << p;
}

} // namespace
