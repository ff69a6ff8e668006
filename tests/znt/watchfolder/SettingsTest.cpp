// The settings block and the checks of the four folders.
#include <gmock/gmock.h>

#include "WatchFixture.h"
#include "ZNTPrefs.h"
#include "ZNTString.h"
#include "sandbox.h"

namespace {

// The key stands directly before the value with no separator, and again after the end mark, so
// itemOf("Flag", "CTr") gives "_$_Begin_$_FlagCTr_$_End_$_Flag". A list is the same item with its
// inner items, joined without anything between them, as the value.
std::string itemOf(const std::string& key, const std::string& value) {
    return "_$_Begin_$_" + key + value + "_$_End_$_" + key;
}

// The order of the items counts, because the tests compare whole blocks byte for byte.
// "_$_Empty_$_" stands where a folder or pattern has no value. The tests also build their altered
// and malformed blocks from this text, so a change here reaches their search strings too.
std::string exampleBlock() {
    return "_$_BeginString_$_" + itemOf("InFolder", "C:\\Hot\\In") + itemOf("ResultFolder", "C:\\Hot\\Out") +
           itemOf("ErrorFolder", "C:\\Hot\\Error") + itemOf("ProcessedFolder", "_$_Empty_$_") +
           itemOf("FileTypeList", itemOf("FTWin", "PDF") + itemOf("FTMac", "PDF")) +
           itemOf("FlagList", itemOf("Flag", "JAndF") + itemOf("Flag", "CTr") + itemOf("Flag", "DocChange") +
                                  itemOf("Flag", "Convert")) +
           itemOf("PMode", "File") + itemOf("OrgBehav", "Del") + itemOf("Sort", "FNames") +
           itemOf("SortOrder", "acent") + itemOf("NamePat", "_$_Empty_$_") + "_$_EndString_$_";
}

class SettingsBlock : public wt::Test {};

// Only the folders, the file type and Del are set here; mode, sorting and flags in the expected
// block come from a new object's defaults. The second half reads into an object with an empty type
// list, so the type it ends up with can only come from the block.
TEST_F(SettingsBlock, TheExampleRoundTripsByteForByte) {
    ZNTWatchFolder w{ZNTFileTypeList(ZNTFileType("PDF", 'P' | 'D' << 8 | 'F' << 16))};
    w.mInFolder.SetPath("C:\\Hot\\In");
    w.mResultFolder.SetPath("C:\\Hot\\Out");
    w.mErrorFolder.SetPath("C:\\Hot\\Error");
    w.mOriginalBehaviour = ZNTWatchFolder::Del;
    EXPECT_EQ(w.Serialize(), exampleBlock());

    ZNTWatchFolder r{ZNTFileTypeList()};
    ASSERT_TRUE(r.DeSerialize(exampleBlock()));
    EXPECT_EQ(r.Serialize(), exampleBlock());
    // One bit for each of the four flags in the block: 0x4000, 0x400, 0x80 and 0x4.
    EXPECT_EQ(r.mFlags, 0x4484u);
    ASSERT_EQ(r.mFileTypes.Count(), 1u);
    EXPECT_EQ(r.mFileTypes[0].GetTypeCode(), uint32_t('P' | 'D' << 8 | 'F' << 16));
    // 'PDF ' lies in memory as blank, F, D, P.
    ZNTWatchFolder c{ZNTFileTypeList(ZNTFileType("PDF", 0x50444620))};
    EXPECT_NE(c.Serialize().find(itemOf("FTMac", " FDP")), std::string::npos);
}

// The three codes put the NUL first, last, and both first and third in memory. Comparing the
// number as well as the second block catches a NUL that is dropped or moved on the way.
TEST_F(SettingsBlock, ATypeCodeWithANulByteReadsBack) {
    // A slave's three-letter code "PDF" lies in memory as NUL, F, D, P.
    const uint32_t codes[] = {0x50444600, 0x00464450, 0x50004400};
    for (uint32_t code : codes) {
        SCOPED_TRACE(code);
        ZNTWatchFolder w{ZNTFileTypeList(ZNTFileType("PDF", code))};
        ZNTWatchFolder r{ZNTFileTypeList()};
        ASSERT_TRUE(r.DeSerialize(w.Serialize()));
        ASSERT_EQ(r.mFileTypes.Count(), 1u);
        EXPECT_EQ(r.mFileTypes[0].GetTypeCode(), code);
        EXPECT_EQ(r.Serialize(), w.Serialize());
    }
}

// The first path is given with two backslashes at its end and held with one. If reading passed the
// stored text through the same trimming again, that one would go too, and the folder read back
// would differ from the one saved.
TEST_F(SettingsBlock, AFolderEndingInABackslashReadsBackAsItIsHeld) {
    // Only one trailing backslash goes when a path is set, so a folder given
    // with two or more still ends in one.
    for (const char* given : {"C:\\Hot\\Out\\\\", "C:\\Hot\\Out\\\\\\\\\\", "\\\\", "\\\\server\\share\\\\"}) {
        SCOPED_TRACE(given);
        ZNTWatchFolder w{ZNTFileTypeList(ZNTFileTypeAll)};
        w.mInFolder.SetPath("C:\\Hot\\In");
        w.mResultFolder.SetPath(given);
        ASSERT_EQ(w.mResultFolder.GetPath().back(), '\\');
        const std::string block = w.Serialize();
        ZNTWatchFolder r{ZNTFileTypeList(ZNTFileTypeAll)};
        ASSERT_TRUE(r.DeSerialize(block));
        EXPECT_EQ(r.mResultFolder.GetPath(), w.mResultFolder.GetPath());
        EXPECT_EQ(r.Serialize(), block);
    }
}

TEST_F(SettingsBlock, FlagsEmptyMarkersAndCase) {
    ZNTWatchFolder all{ZNTFileTypeList()};
    all.mFlags = 0xFFFFFFFF;
    ZNTWatchFolder back{ZNTFileTypeList()};
    ASSERT_TRUE(back.DeSerialize(all.Serialize()));
    // 0xFFFFFFFF comes back as 0x76FF because only bits that have a flag name can be written as
    // text. With 0x800 alone no name is left, so the list is written as the empty marker.
    EXPECT_EQ(back.mFlags, 0x76FFu) << "0x100, 0x800 and the high bits never stored";
    all.mFlags = 0x800;
    EXPECT_NE(all.Serialize().find(itemOf("FlagList", "_$_Empty_$_")), std::string::npos);

    // Earlier values stay for "_$_Empty_$_"; case rules per item.
    std::string block = exampleBlock();
    // The text to replace must occur in the block: otherwise find gives npos and replace throws
    // std::out_of_range. Only the first occurrence is changed, and each call starts from the
    // untouched block.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string b = block;
        b.replace(b.find(from), from.size(), to);
        return b;
    };
    ZNTWatchFolder w{ZNTFileTypeList(ZNTFileTypeAll)};
    w.mProcessedFolder.SetPath("C:\\Kept");
    ASSERT_TRUE(w.DeSerialize(replace(itemOf("FileTypeList", itemOf("FTWin", "PDF") + itemOf("FTMac", "PDF")),
                                      itemOf("FileTypeList", "_$_Empty_$_"))));
    EXPECT_EQ(w.mProcessedFolder.GetPath(), "C:\\Kept");
    EXPECT_EQ(w.mFileTypes[0].GetExtension(), std::string("*"));

    // In another case the marker is taken as an ordinary path here and replaces "C:\Kept".
    ASSERT_TRUE(w.DeSerialize(replace(itemOf("ProcessedFolder", "_$_Empty_$_"), itemOf("ProcessedFolder", "_$_empty_$_"))));
    EXPECT_EQ(w.mProcessedFolder.GetPath(), "_$_empty_$_") << "a folder value is compared case-sensitively";
    // The flag list accepts the marker in any case tried here and, unlike the folders and the type
    // list, does not keep the earlier value: 0x4484 from the read before becomes 0.
    ASSERT_TRUE(w.DeSerialize(replace(itemOf("FlagList", itemOf("Flag", "JAndF") + itemOf("Flag", "CTr") +
                                                              itemOf("Flag", "DocChange") + itemOf("Flag", "Convert")),
                                      itemOf("FlagList", "_$_empty_$_"))));
    EXPECT_EQ(w.mFlags, 0u);
    ASSERT_TRUE(w.DeSerialize(replace(itemOf("PMode", "File"), itemOf("PMode", "hie"))));
    EXPECT_EQ(w.mProcessingMode, ZNTWatchFolder::Hie);
    // Names match without regard to case, and an unknown one is passed over without failing the
    // read. Without JAndF (0x4) and with cach (0x1), 0x4484 becomes 0x4481; the old flags are
    // replaced, not added to.
    ASSERT_TRUE(w.DeSerialize(replace(itemOf("Flag", "JAndF"), itemOf("Flag", "cach") + itemOf("Flag", "Bogus"))));
    EXPECT_EQ(w.mFlags, 0x4481u);
    // The closing mark of the whole block may be absent, whereas the end mark of a single item may
    // not, as the last bad block below shows.
    ASSERT_TRUE(w.DeSerialize(replace("_$_EndString_$_", "")));

    // Refused are a blank between two items, a blank before the block, a type with an empty
    // extension, and an item without its end mark.
    for (const std::string& bad : {replace("_$_End_$_InFolder_$_Begin_$_", "_$_End_$_InFolder _$_Begin_$_"),
                                   " " + block, replace(itemOf("FTWin", "PDF"), itemOf("FTWin", "")),
                                   replace("_$_End_$_NamePat", "")})
        EXPECT_FALSE(w.DeSerialize(bad)) << bad;
}

// Ferrow's English texts as the language library.
class FolderChecks : public wt::Test {
protected:
    void SetUp() override {
        std::string dll = std::string(FERROW_LANGUAGE_DIR) + "/Ferrow_en.dll";
        std::string windows = "Z:" + dll;
        for (char& c : windows)
            if (c == '/')
                c = '\\';
        // The build gives the directory with forward slashes, so the path is put under drive Z:
        // and turned to backslashes before loading.
        library = LoadLibraryA(windows.c_str());
        ASSERT_NE(library, nullptr) << windows;
        ZNTPrefs p;
        saved = p.mLanguageHandle;
        p.mLanguageHandle = library;
        p.SetCurrent();
    }
    // The earlier handle is made current again before the library is freed, so the settings never
    // point at an unloaded module. This also runs when the load in SetUp failed, hence the null
    // check.
    void TearDown() override {
        ZNTPrefs p;
        p.mLanguageHandle = saved;
        p.SetCurrent();
        if (library)
            FreeLibrary(library);
        wt::Test::TearDown();
    }
    HMODULE library = nullptr;
    HMODULE saved = nullptr;
};

// Lines are counted by their "\r\n", stepping two characters past each one found. With Del the
// processed folder is not used, and the report shrinks from ten lines to six.
TEST_F(FolderChecks, TheSilentCheckOfFourEmptyFolders) {
    ZNTWatchFolder w{ZNTFileTypeList()};
    std::string report;
    EXPECT_FALSE(w.VerifyFolders(report));
    size_t lines = 0;
    for (size_t at = 0; (at = report.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    EXPECT_EQ(lines, 10u) << report;
    EXPECT_EQ(report.substr(0, report.find("\r\n")),
              ZNTString::FromResource(72, 30000) + ZNTString::FromResource(70, 30000));
    // A folder's path follows its text after a blank, so an empty path leaves the blank right
    // before the line end.
    EXPECT_NE(report.find(ZNTString::FromResource(14, 30000) + " \r\n"), std::string::npos);
    EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
    w.mOriginalBehaviour = ZNTWatchFolder::Del;
    report.clear();
    EXPECT_FALSE(w.VerifyFolders(report));
    lines = 0;
    for (size_t at = 0; (at = report.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    EXPECT_EQ(lines, 6u) << report;
}

// Each refusal expected needs its own answer queued by expectMessageBox beforehand; the passing
// check has none, as no box should appear.
TEST_F(FolderChecks, TheInteractiveCheckShowsTheFirstProblemOnly) {
    ZNTWatchFolder w{ZNTFileTypeList()};
    w.mOriginalBehaviour = ZNTWatchFolder::Del;
    winsi::ui::expectMessageBox(IDOK);
    EXPECT_FALSE(w.CheckFolders());
    auto boxes = winsi::ui::records();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, ZNTString::FromResource(6, 30000));

    for (const char* f : {"C:\\In", "C:\\Out", "C:\\Err"})
        wt::makeFolder(f);
    // The link leads to an existing folder, yet the link file itself is not accepted as a result
    // folder.
    wt::makeShellLink("C:\\Link.lnk", "C:\\Out");
    w.mInFolder.SetPath("C:\\In");
    w.mResultFolder.SetPath("C:\\Link.lnk");
    w.mErrorFolder.SetPath("C:\\Err");
    winsi::ui::expectMessageBox(IDOK);
    EXPECT_FALSE(w.CheckFolders());
    EXPECT_EQ(winsi::ui::records().back().text, ZNTString::FromResource(3, 30000));
    w.mResultFolder.SetPath("C:\\OUT");
    EXPECT_TRUE(w.CheckFolders()) << "the processed folder is not used with Del";
    // "C:\out" and the result folder "C:\OUT" differ only in case and count as the same folder.
    w.mErrorFolder.SetPath("C:\\out");
    winsi::ui::expectMessageBox(IDOK);
    EXPECT_FALSE(w.CheckFolders());
    EXPECT_EQ(winsi::ui::records().back().text, ZNTString::FromResource(16, 30000));
}

TEST_F(FolderChecks, AnOutputInsideTheInFolderIsRefusedWhereSubFoldersAreScanned) {
    for (const char* f : {"C:\\Hot\\In\\Result", "C:\\Hot\\Error", "C:\\Hot\\Processed", "C:\\Hot\\Result"})
        wt::makeFolder(f);
    ZNTWatchFolder w{ZNTFileTypeList()};
    w.mInFolder.SetPath("C:\\Hot\\In");
    w.mResultFolder.SetPath("C:\\Hot\\In\\Result");
    w.mErrorFolder.SetPath("C:\\Hot\\Error");
    w.mProcessedFolder.SetPath("C:\\Hot\\Processed");
    std::string report;
    EXPECT_TRUE(w.VerifyFolders(report)) << "mode File scans no sub-folders: " << report;
    // Only the mode changes: the result folder inside the in folder passed a moment ago and is now
    // refused, with the in folder named in the report.
    w.mProcessingMode = ZNTWatchFolder::Hie;
    EXPECT_FALSE(w.VerifyFolders(report));
    EXPECT_NE(report.find(" C:\\Hot\\In\r\n"), std::string::npos);

    // The same folder spelt through another drive.
    winsi::configure(winsi::Config().set("drive.H", wt::linuxPath("C:\\Hot")));
    w.mProcessingMode = ZNTWatchFolder::File;
    w.mResultFolder.SetPath("C:\\Hot\\Result");
    w.mProcessedFolder.SetPath("H:\\Result");
    report.clear();
    EXPECT_FALSE(w.VerifyFolders(report)) << "C:\\Hot\\Result and H:\\Result are one folder";
    EXPECT_NE(report.find(" H:\\Result\r\n"), std::string::npos) << report;
}

} // namespace
