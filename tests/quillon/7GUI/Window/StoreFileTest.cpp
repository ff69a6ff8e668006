// The store's file without a display: what could not be read is never lost
// to the next save.
#include "Window/WindowPrefs.h"

#include "LogCapture.h"
#include "StoredGeometryFiles.h"

#include <winsi/standin.h>

#include <gtest/gtest.h>

namespace {

const wchar_t* const c_File = L"C:\\Prefs\\window.xml";
// The name under which the store sets a file aside: the original one with ".damaged" appended.
const wchar_t* const c_Kept = L"C:\\Prefs\\window.xml.damaged";

Window::CPlacement at(int32_t x) {
    Window::CPlacement p;
    p.x = x;
    p.width = 400;
    p.height = 300;
    return p;
}

// A sound file with two placements, then cut off inside the second.
std::string twoPlacementsCut() {
    {
        // The inner scope ends this store before the file is read back.
        Window::CWindowPrefs prefs(c_File);
        prefs.store(L"Optimize", at(10));
        prefs.store(L"Blend", at(20));
        prefs.save();
    }
    const std::string whole = geometrytest::readFile(c_File);
    const size_t blend = whole.find("Blend");
    EXPECT_NE(blend, std::string::npos);
    // Keeps the name "Blend" and the five bytes after it. Only the returned text is cut; the file
    // on disk stays whole, and callers rely on that.
    return whole.substr(0, blend + 10);
}

TEST(WindowStoreFile, AFileNotReadWholeIsKeptAsideByTheFirstSave) {
    struct Case {
        const char* what;
        bool damaged;  // else sound, but its opening fails
        const wchar_t* logged;
    } cases[] = {
        {"damaged", true, L"Preferences not read successfully from \"C:\\Prefs\\window.xml\""},
        {"held by another", false, L"Preferences NOT read. (Cannot open \"C:\\Prefs\\window.xml\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the copy of the previous case, which could otherwise pass for this one's.
        DeleteFileW(c_Kept);
        const std::string cut = twoPlacementsCut();
        // In the second case the file on disk is still the whole one, so nothing is wrong with its
        // content; only the opening will fail.
        const std::string before = c.damaged ? cut : geometrytest::readFile(c_File);
        geometrytest::writeFile(c_File, before);
        test::LogCapture errors(Log::targetsSevError());
        {
            // Exactly one opening fails, the one made by the constructor below. The later saves
            // can open the file again.
            if (!c.damaged)
                winsi::failNext("_wfsopen", "*window.xml", ERROR_SHARING_VIOLATION, 1);
            Window::CWindowPrefs prefs(c_File);
            EXPECT_EQ(errors.count("Window", c.logged), 1);
            prefs.store(L"Other", at(30));
            prefs.save();
            // The first save moves the unread file aside before it writes. The copy must equal the
            // old bytes exactly.
            EXPECT_EQ(geometrytest::readFile(c_Kept), before) << "what was not read is still there";
            EXPECT_EQ(errors.count("Window", L"Preferences that were not read are kept in \"C:\\Prefs\\window.xml.damaged\""), 1);
            prefs.store(L"Other", at(40));
            // A second move would replace the kept bytes with the file just written, and the old
            // placements would be lost. The check after this block compares the copy once more.
            prefs.save(); // the file is sound now: no second move aside
        }
        EXPECT_EQ(geometrytest::readFile(c_Kept), before);
        Window::CWindowPrefs again(c_File);
        Window::CPlacement p;
        ASSERT_TRUE(again.find(L"Other", p)) << "the file written in its place is sound";
        EXPECT_EQ(p.x, 40);
    }
}

TEST(WindowStoreFile, WhenTheDamagedFileCannotBeKeptNothingIsWritten) {
    const std::string damaged = twoPlacementsCut();
    geometrytest::writeFile(c_File, damaged);
    test::LogCapture errors(Log::targetsSevError());
    Window::CWindowPrefs prefs(c_File);
    prefs.store(L"Other", at(30));
    // Set only now, so that the single failure meets the attempt to keep the file aside. The save
    // must then give up before it touches the damaged file.
    geometrytest::failReplacements(1);
    prefs.save();
    EXPECT_EQ(errors.count("Window", L"Preferences NOT written. (\"C:\\Prefs\\window.xml\" was not read whole"), 1);
    EXPECT_EQ(geometrytest::readFile(c_File), damaged);
    EXPECT_FALSE(geometrytest::exists(c_Kept));
    // The failure is used up, yet the store still remembers that its file was not read whole, so
    // the copy is made now.
    prefs.save(); // the next save keeps it aside and writes
    EXPECT_EQ(geometrytest::readFile(c_Kept), damaged);
    Window::CPlacement p;
    EXPECT_TRUE(Window::CWindowPrefs(c_File).find(L"Other", p));
}

TEST(WindowStoreFile, ASoundOrMissingFileIsReplacedWithoutACopy) {
    for (bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "sound" : "missing");
        if (sound)
            twoPlacementsCut();
        else
            DeleteFileW(c_File);
        Window::CWindowPrefs prefs(c_File);
        prefs.store(L"Other", at(30));
        prefs.save();
        EXPECT_FALSE(geometrytest::exists(c_Kept));
        Window::CPlacement p;
        // "Optimize" was in the sound file and must survive the save of "Other"; with a missing
        // file there was nothing to carry over.
        EXPECT_EQ(Window::CWindowPrefs(c_File).find(L"Optimize", p), sound);
    }
}

} // namespace
