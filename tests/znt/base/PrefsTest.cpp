// The preferences record: version resource, locale, module paths, the
// language library and the numbered texts fetched through it.
#include <gmock/gmock.h>

#include "ZNTPrefs.h"
#include "ZNTString.h"
#include "ZntFixture.h"

namespace {

using ::testing::ElementsAre;

// Treats the preferences as one published record and private copies of it: a new ZNTPrefs starts
// from the published values, and SetCurrent makes a copy the one that later objects and the static
// getters see. InitForModule publishes its own result, which is why several tests read it through
// a second object at once. install lays out and loads a plug-in, and start then runs the start-up
// order, after which the text fetches use the language library and fall back to the module.
class ZntPrefs : public zt::Test {
protected:
    // A plug-in in C:\Plug with the given language libraries in C:\Plug\Lang.
    HMODULE install(const std::string& module, std::vector<std::string> languages) {
        zt::copyIn(zt::testModule(module), "C:\\Plug\\" + module + ".api");
        // The language libraries are only copied here; finding and loading one is left to
        // LoadLanguageDLL. An empty list gives a plug-in with no library beside it.
        for (auto& l : languages)
            zt::copyIn(zt::testModule("ZntTest_" + l), "C:\\Plug\\Lang\\ZntTest_" + l + ".dll");
        std::string path = "C:\\Plug\\" + module + ".api";
        HMODULE h = LoadLibraryA(path.c_str());
        EXPECT_TRUE(h) << path;
        return h;
    }
    // The plug-in's start-up: filled from the module, names set, library loaded.
    bool start(HMODULE module, const char* folder = "Lang") {
        ZNTPrefs p;
        p.InitForModule(module);
        p.SetCurrent();
        // q is made after p is published, so it starts with the module's path and language. Its
        // library name and folder must be set before LoadLanguageDLL, which builds its candidate
        // paths from them.
        ZNTPrefs q;
        q.mLanguageLibraryName = "ZntTest";
        q.mLanguageLibraryFolder = folder;
        bool ok = q.LoadLanguageDLL();
        // Published even when the load failed, so that later fetches see the empty language handle
        // and not the module's handle left by InitForModule.
        q.SetCurrent();
        return ok;
    }
};

TEST_F(ZntPrefs, PublishedRecordStartsWithTheLibraryDefaults) {
    ZNTPrefs p;
    EXPECT_EQ(p.mLibraryVersion, 0x10000011u);
    EXPECT_EQ(p.mLibraryVersionText, "ZNT 1.0.b11");
    EXPECT_EQ(ZNTPrefs::GetQuestionDialogID(), 30000);
    EXPECT_EQ(ZNTPrefs::GetQuestionDefaultDialogID(), 30500);
    EXPECT_EQ(ZNTPrefs::GetTextEditDialogID(), 30100);
    EXPECT_EQ(p.mBinderTypeBase, 30300);
    EXPECT_EQ(p.mScheduleDialog, 30250);
}

TEST_F(ZntPrefs, SnapshotIsInvisibleUntilPublished) {
    ZNTPrefs a;
    a.SetAppName("Changed");
    EXPECT_EQ(ZNTPrefs::GetAppName(), "ZNT");
    // b is copied before a is published, so it never sees "Changed". Publishing b last puts its
    // own name in place, and the last publisher wins.
    ZNTPrefs b;
    a.SetCurrent();
    b.SetAppName("Second");
    b.SetCurrent();
    EXPECT_EQ(ZNTPrefs::GetAppName(), "Second");
}

TEST_F(ZntPrefs, StartUpReadsVersionProductAndPaths) {
    HMODULE h = install("ZntTestPlugin", {});
    ZNTPrefs p;
    p.InitForModule(h);
    ZNTPrefs q;
    EXPECT_EQ(q.mModuleHandle, h);
    // Until a language library is loaded, the module itself serves as the source of texts.
    EXPECT_EQ(q.mLanguageHandle, h);
    EXPECT_EQ(q.mProductName, "Zentest");
    EXPECT_EQ(q.mAppName, "Zentest");
    EXPECT_EQ(q.mVersionText, "Debug V2.5");
    // Compared without case, as Windows file names are; the path need not come back spelled as it
    // was passed to LoadLibraryA.
    EXPECT_TRUE(ZNTString::IsEqualNoCase(q.mModuleFile.GetPath(), "C:\\Plug\\ZntTestPlugin.api"))
        << q.mModuleFile.GetPath() << " / " << q.mApplicationFile.GetPath();
    EXPECT_TRUE(q.mApplicationFile.FSExists()) << q.mApplicationFile.GetPath();
    EXPECT_EQ(q.mLanguage, ZNTPrefs::LangEnglish);
}

TEST_F(ZntPrefs, VersionResourceLayouts) {
    // Version and product fall back separately: ZntSecondTable has a product but no version in its
    // first table, so only its version becomes the default text. ZntNoVersion gets both defaults.
    struct Row {
        const char* module;
        std::string version, product;
    } rows[] = {
        {"ZntVarFirst", "V3.1", "Varfirst"},                     // found by its key, not its place
        {"ZntSecondTable", "veltra product", "Twotables"},        // only the first table is searched
        {"ZntLongVersion", "V" + std::string(255, '7'), "ZNTWinApplication"},
        {"ZntNoVersion", "veltra product", "ZNTWinApplication"},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.module);
        HMODULE h = install(r.module, {});
        ZNTPrefs p;
        p.InitForModule(h);
        // A temporary object is a fresh copy of the published record, so this reads what
        // InitForModule has just published.
        EXPECT_EQ(ZNTPrefs().mVersionText, r.version);
        EXPECT_EQ(ZNTPrefs().mProductName, r.product);
        FreeLibrary(h);
    }
    // The record published last still carries the handle freed in the loop, so it is reset before
    // the test ends.
    zt::resetPrefs();
}

TEST_F(ZntPrefs, LanguageFromTheLocale) {
    struct Row {
        const char* locale;
        int32_t language;
        const char* first;
    } rows[] = {
        {"de-DE", ZNTPrefs::LangGerman, "_de.dll"},
        {"fr-FR", ZNTPrefs::LangFrench, "_fr.dll"},
        {"es-ES", ZNTPrefs::LangSpanish, "_sp.dll"},
        {"en-US", ZNTPrefs::LangEnglish, "_en.dll"},
    };
    // One loaded module serves all rows: the language is taken from the locale anew at each
    // InitForModule, not from the plug-in.
    HMODULE h = install("ZntTestPlugin", {});
    for (Row& r : rows) {
        SCOPED_TRACE(r.locale);
        winsi::configure(winsi::Config().set("locale", r.locale));
        ZNTPrefs p;
        p.InitForModule(h);
        ZNTPrefs q;
        EXPECT_EQ(q.mLanguage, r.language);
        q.mLanguageLibraryName = "ZntTest";
        // The suffix is the library's own and not always the locale's: es-ES leads to _sp, not
        // _es.
        EXPECT_THAT(q.LanguageDLLCandidates().front(), ::testing::EndsWith(r.first));
    }
}

TEST_F(ZntPrefs, CandidatesComePreferredFirstThenInFixedOrder) {
    winsi::configure(winsi::Config().set("locale", "de-DE"));
    HMODULE h = install("ZntTestPlugin", {});
    ZNTPrefs p;
    p.InitForModule(h);
    ZNTPrefs q;
    q.mLanguageLibraryName = "ZntTest";
    // Only the part after the last backslash is collected, because the folder is checked
    // separately below.
    std::vector<std::string> names;
    for (auto& c : q.LanguageDLLCandidates())
        names.push_back(c.substr(c.rfind('\\') + 1));
    // The preferred library is put in front of the fixed order en, de, fr, sp without being taken
    // out of it. German therefore appears twice and the list has five entries, not four.
    EXPECT_THAT(names, ElementsAre("ZntTest_de.dll", "ZntTest_en.dll", "ZntTest_de.dll", "ZntTest_fr.dll",
                                   "ZntTest_sp.dll"));
    // With no folder name set, the candidates lie directly beside the plug-in.
    EXPECT_TRUE(ZNTString::IsEqualNoCase(q.LanguageDLLCandidates()[0], "C:\\Plug\\ZntTest_de.dll"));
    q.mLanguageLibraryFolder = "Lang";
    EXPECT_TRUE(ZNTString::IsEqualNoCase(q.LanguageDLLCandidates()[0], "C:\\Plug\\Lang\\ZntTest_de.dll"));
}

TEST_F(ZntPrefs, PreferredLibraryGivesTheTexts) {
    winsi::configure(winsi::Config().set("locale", "de-DE"));
    // Stops here if no library loads, because the fetches below would then be answered by the
    // module.
    ASSERT_TRUE(start(install("ZntTestPlugin", {"en", "de", "fr", "sp"})));
    // The text number is the sum of index and base: 7 + 21300 gives 21307. A base of -1 means that
    // the first argument is already the full number, as in the next line.
    EXPECT_EQ(ZNTString::FromResource(7, 21300), "deutsch 21307");
    EXPECT_EQ(ZNTString::FromResource(21307, -1), "deutsch 21307");
    // A text only the module holds comes from the module.
    EXPECT_EQ(ZNTString::FromResource(200, -1), "module only 200");
    EXPECT_TRUE(zt::messageBoxes().empty());
}

TEST_F(ZntPrefs, OnlyTheLastCandidatePresentLoadsSilently) {
    winsi::configure(winsi::Config().set("locale", "de-DE"));
    ASSERT_TRUE(start(install("ZntTestPlugin", {"sp"})));
    // With a German locale the four candidates before _sp.dll are missing here, and none of those
    // misses is reported. The \xF1 is the single ANSI byte for the n with tilde.
    EXPECT_EQ(ZNTString::FromResource(100, -1), "espa\xF1ol 100");
    EXPECT_TRUE(zt::messageBoxes().empty());
}

TEST_F(ZntPrefs, NoLibraryGivesOneAlertAndTextsFromTheModuleOnly) {
    HMODULE h = install("ZntTestPlugin", {});
    ZNTPrefs p;
    p.InitForModule(h);
    winsi::ui::expectMessageBox(IDOK, "Unable to load language DLL.", "Zentest");
    EXPECT_FALSE(start(h));
    ZNTPrefs q;
    // A failed load empties the language handle but leaves the module handle, and the module goes
    // on supplying the texts it holds.
    EXPECT_FALSE(q.mLanguageHandle);
    EXPECT_EQ(q.mModuleHandle, h);
    auto boxes = zt::messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_THAT(boxes[0].text, ::testing::StartsWith("Internal Error: \"0\" (0 Unable to load language DLL.); \rFile: ZNTPrefs.cpp"));

    EXPECT_EQ(ZNTString::FromResource(100, -1), "module text 100");
    // Text 300 exists only in the test executable: an empty handle never reaches it.
    winsi::ui::expectMessageBox(IDOK, "Stringresource not found; Id = ");
    EXPECT_EQ(ZNTString::FromResource(300, -1), "");
    boxes = zt::messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The report carries the message as its expression and the text number as its code, hence 300
    // in the brackets.
    EXPECT_THAT(boxes[1].text, ::testing::StartsWith("Internal Error: \"Stringresource not found; Id = \" (300); "));
    // The quiet fetch reports nothing.
    EXPECT_EQ(ZNTString::FromResource(301, -1, false), "");
    EXPECT_EQ(zt::messageBoxes().size(), 2u);
}

// Without the module's own path there is no folder beside the plug-in: no
// library is taken from the drive's root instead.
TEST_F(ZntPrefs, AnUnknownModulePathLoadsNoLibraryFromTheRoot) {
    // Libraries are placed exactly where a path with an empty plug-in folder would lead:
    // \Lang\ZntTest_en.dll and \ZntTest_en.dll on the current drive. Building such a path would
    // therefore load one and fail the test.
    zt::copyIn(zt::testModule("ZntTest_en"), "C:\\Lang\\ZntTest_en.dll");
    zt::copyIn(zt::testModule("ZntTest_en"), "C:\\ZntTest_en.dll");
    // Rooted paths resolve on the current folder's drive.
    char before[MAX_PATH + 1] = {};
    ASSERT_GT(GetCurrentDirectoryA(sizeof before, before), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    // A failed ASSERT returns from the test at once, so the working folder is restored by a
    // destructor and not by a last statement.
    struct Restore {
        const char* folder;
        ~Restore() { SetCurrentDirectoryA(folder); }
    } restore{before};
    ZNTPrefs q;
    q.mModuleFile = ZNTFileSpec();
    q.mLanguageLibraryName = "ZntTest";
    q.mLanguageLibraryFolder = "Lang";
    EXPECT_THAT(q.LanguageDLLCandidates(), ElementsAre());
    winsi::ui::expectMessageBox(IDOK, "Unable to load language DLL.");
    EXPECT_FALSE(q.LoadLanguageDLL());
    EXPECT_FALSE(q.mLanguageHandle);
    // The second round, without a folder name, covers the copy lying in the root itself.
    q.mLanguageLibraryFolder.clear();
    winsi::ui::expectMessageBox(IDOK, "Unable to load language DLL.");
    EXPECT_FALSE(q.LoadLanguageDLL());
    EXPECT_EQ(zt::messageBoxes().size(), 2u);
}

TEST_F(ZntPrefs, LongTextsAreCutAtACharacter) {
    // Code page 65001 is UTF-8, where this letter takes the two bytes C3 A4. The limit of 1023
    // bytes is odd, so a plain cut would keep the first byte of the 512th letter.
    winsi::configure(winsi::Config().set("codepage", "65001"));
    ASSERT_TRUE(start(install("ZntTestPlugin", {"en"})));
    std::string text = ZNTString::FromResource(400, -1);
    EXPECT_EQ(text.size(), 1022u); // 511 two-byte letters, not 1023 bytes with half a letter
    EXPECT_EQ(text.substr(text.size() - 2), "\xC3\xA4");
}

TEST_F(ZntPrefs, EveryMissingFetchReportsAgain) {
    winsi::ui::expectMessageBox(IDOK, "Id = ");
    winsi::ui::expectMessageBox(IDOK, "Id = ");
    // Starts non-empty to show that a failed fetch clears the string and does not leave the old
    // text. The number reported is 99 + 30000 = 30099.
    std::string out = "old";
    ZNTString::LoadResString(99, out, 30000);
    EXPECT_EQ(out, "");
    ZNTString::LoadResString(99, out, 30000);
    auto boxes = zt::messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_THAT(boxes[0].text, ::testing::HasSubstr("(30099)"));
}

} // namespace
