// Pellkit's pieces without a host: output names and the global-memory lists
// of the enquiry record.
#include "PkSlave.h"
#include "PkTools.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <cstring>

namespace {

using namespace BatchProtocol;

// The stem runs up to and including the last dot of the file name, so "/C/my.jobs/a.b.pdf" gives
// "a.b." and an extension can follow it directly.
TEST(PellkitNames, TheStemComesFromTheFileNameAlone) {
    struct Case {
        const char* diPath;
        const char* stem;
        const char* name;
    } cases[] = {
        {"/C/Jobs/report.pdf", "report.", "report.pdf"},
        {"/C/Jobs/report", "report.", "report"},        // no dot: the name and a dot
        {"/C/my.jobs/report", "report.", "report"},     // a dot in a folder does not count
        {"/C/my.jobs/a.b.pdf", "a.b.", "a.b.pdf"},
        {"report.pdf", "report.", "report.pdf"},
        {"/C/Jobs/name.jpg.pdf", "name.jpg.", "name.jpg.pdf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pellkit::outputStem(c.diPath), c.stem) << c.diPath;
        EXPECT_EQ(Pellkit::diFileName(c.diPath), c.name) << c.diPath;
    }
}

// Cuts the used part of a block into pieces of width bytes. The explicit length keeps padding NULs
// in each string, so they can be compared. With 64 bytes used and a width of 32 the pieces start
// at 0 and 32; a remainder shorter than width is dropped.
std::vector<std::string> slots(const GlobalBlock& block, size_t width) {
    std::vector<std::string> out;
    const char* base = static_cast<const char*>(GlobalLock(block.handle));
    for (int32_t at = 0; at + int32_t(width) <= block.used; at += int32_t(width))
        out.emplace_back(base + at, width);
    GlobalUnlock(block.handle);
    return out;
}

// A name slot has 32 bytes and ends in a NUL, so 40 characters shrink to 31. A code slot has four
// bytes and reserves none for a terminator: "TIFFX" fills it as "TIFF", while "PDF" is padded with
// one NUL.
TEST(PellkitBlocks, NamesAreCutTo31CharactersAndCodesKeepFour) {
    GlobalBlock names{};
    ASSERT_TRUE(Pellkit::appendNameEntry(names, "Save Document"));
    ASSERT_TRUE(Pellkit::appendNameEntry(names, std::string(40, 'x')));
    EXPECT_EQ(names.used, 64);
    std::vector<std::string> n = slots(names, 32);
    EXPECT_EQ(n[0], std::string("Save Document") + std::string(19, '\0'));
    EXPECT_EQ(n[1], std::string(31, 'x') + '\0');
    GlobalBlock codes{};
    ASSERT_TRUE(Pellkit::appendCodeEntry(codes, "PDF"));
    ASSERT_TRUE(Pellkit::appendCodeEntry(codes, "TIFFX"));
    EXPECT_EQ(codes.used, 8);
    std::vector<std::string> c = slots(codes, 4);
    // Without the length 4 the expected string would stop at its first NUL and hold three bytes.
    EXPECT_EQ(c[0], std::string("PDF\0", 4));
    EXPECT_EQ(c[1], "TIFF");
    GlobalFree(names.handle);
    GlobalFree(codes.handle);
}

TEST(PellkitBlocks, AFailedGrowthFreesTheOldBlockAndEmptiesIt) {
    GlobalBlock names{};
    ASSERT_TRUE(Pellkit::appendNameEntry(names, "first"));
    // The second append has to enlarge a block that already holds an entry, so the failure is
    // armed on GlobalReAlloc.
    winsi::failNext("GlobalReAlloc", "", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(Pellkit::appendNameEntry(names, "second"));
    EXPECT_EQ(names.handle, nullptr);
    EXPECT_EQ(names.used, 0);
    // The block is empty again, so this append has to allocate rather than grow, and the failure
    // is armed on GlobalAlloc.
    winsi::failNext("GlobalAlloc", "", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(Pellkit::appendCodeEntry(names, "PDF"));
    EXPECT_EQ(names.handle, nullptr);
    // The next append starts afresh. The test main's leak check sees the
    // first block gone.
    ASSERT_TRUE(Pellkit::appendNameEntry(names, "again"));
    EXPECT_EQ(names.used, 32);
    GlobalFree(names.handle);
}

TEST(PellkitPrint, TheDefaultRecordHasItsFieldsAtTheirOffsets) {
    AVDocPrintParamsRec rec = Pellkit::defaultPrintParams();
    const auto* bytes = reinterpret_cast<const unsigned char*>(&rec);
    // The value is copied out with memcpy, so any offset can be read without breaking alignment or
    // aliasing rules.
    auto i32 = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, bytes + at, 4);
        return v;
    };
    auto i16 = [&](size_t at) {
        int16_t v;
        std::memcpy(&v, bytes + at, 2);
        return int32_t(v);
    };
    EXPECT_EQ(i32(0), 92);
    EXPECT_EQ(i32(8), -1);
    EXPECT_EQ(i32(16), 1);
    EXPECT_EQ(i16(20), 1);
    EXPECT_EQ(i16(56), 1);
    EXPECT_EQ(i16(64), 2);
    EXPECT_EQ(i32(88), -3);
    // Everything else is zero.
    for (size_t at : {size_t(4), size_t(12), size_t(22), size_t(68), size_t(80)})
        EXPECT_EQ(i16(at), 0) << at;
}

// The master reads the offered command and parameter from 32-byte slots:
// every language keeps them whole.
TEST(PellkitTexts, TheOfferedTextsFitTheirSlotsInEveryLanguage) {
    for (const char* lang : {"en", "de", "fr", "sp"}) {
        const std::string path = std::string(PELLKIT_LANGUAGES) + "/Pellkit_" + lang + ".dll";
        // Loading as a data file gives access to the string resources without running the
        // library's code.
        HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(library, nullptr) << path;
        for (UINT id : {24210u, 24211u}) {
            // The buffer is far larger than a slot, so an overlong text reports its real length,
            // up to 255, instead of being cut to fit. The count leaves out the NUL, so 31 is the
            // longest text that still fits 32 bytes with its terminator.
            char text[256] = {};
            int n = LoadStringA(library, id, text, sizeof text);
            EXPECT_GT(n, 0) << lang << " " << id;
            EXPECT_LT(n, 32) << lang << " " << id << ": " << text;
        }
        FreeLibrary(library);
    }
}

} // namespace
