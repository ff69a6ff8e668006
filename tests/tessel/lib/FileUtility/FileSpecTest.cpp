/*
 * Checks that a file specification splits, extends and joins Windows paths purely as text, without
 * touching a disk. The last backslash separates folder from file, and the last dot after it starts
 * the extension. The tables list a path with its expected parts or result, one row for each
 * special case.
 */
#include <gtest/gtest.h>

#include "FileUtility/FileSpec.h"

using FileUtility::CFileSpec;

namespace {

// The file is what follows the last backslash, the folder what precedes it, and the name is the
// file without its last extension.
struct PartCase {
    const char* path;
    const char* file;
    const char* folder;
    const char* name;
};

class Parts : public ::testing::TestWithParam<PartCase> {};

TEST_P(Parts, FilePathAndName) {
    CFileSpec fs(GetParam().path);
    EXPECT_EQ(fs.getFile(), GetParam().file);
    EXPECT_EQ(fs.getPath(), GetParam().folder);
    EXPECT_EQ(fs.getFileName(), GetParam().name);
}

// Only the last dot counts, so "archive.tar.gz" has the name "archive.tar". The dot in
// "C:\\a.b\\c" belongs to the folder and leaves "c" whole.
INSTANTIATE_TEST_SUITE_P(
    Table, Parts,
    ::testing::Values(PartCase{"C:\\dir\\", "", "C:\\dir", ""}, PartCase{"file.txt", "file.txt", "", "file"},
                      PartCase{"C:\\a.b\\c", "c", "C:\\a.b", "c"},
                      PartCase{"C:\\x\\archive.tar.gz", "archive.tar.gz", "C:\\x", "archive.tar"},
                      PartCase{"C:\\x\\README", "README", "C:\\x", "README"},
                      // A forward slash is an ordinary character.
                      PartCase{"C:\\x/y.z", "x/y.z", "C:", "x/y"}, PartCase{"", "", "", ""}));

// With replace set, an existing extension is exchanged; otherwise the new one is added behind it.
struct ExtCase {
    const char* path;
    const char* ext;
    bool replace;
    const char* result;
};

class Extension : public ::testing::TestWithParam<ExtCase> {};

TEST_P(Extension, Set) {
    CFileSpec fs(GetParam().path);
    fs.setFileExtension(GetParam().ext, GetParam().replace);
    EXPECT_EQ(fs.getFullName(), GetParam().result);
}

// An empty extension removes the old one together with its dot when replacing, but leaves a bare
// dot when adding: "y.txt" becomes "y.txt.". A path ending in a backslash has an empty file name,
// so the extension stands alone after it.
INSTANTIATE_TEST_SUITE_P(Table, Extension,
                         ::testing::Values(ExtCase{"C:\\x\\y.txt", "pdf", true, "C:\\x\\y.pdf"},
                                           ExtCase{"C:\\x\\y.txt", "", true, "C:\\x\\y"},
                                           ExtCase{"C:\\x\\y", "pdf", true, "C:\\x\\y.pdf"},
                                           ExtCase{"C:\\x\\y", "", true, "C:\\x\\y"},
                                           ExtCase{"y.txt", "pdf", false, "y.txt.pdf"},
                                           ExtCase{"y.txt", "", false, "y.txt."},
                                           ExtCase{"C:\\dir\\", "xml", true, "C:\\dir\\.xml"},
                                           ExtCase{"C:\\a.b\\file", "ini", true, "C:\\a.b\\file.ini"}));

TEST(Append, ExactlyOneBackslashBetween) {
    // The lambda returns the string by value, so the result outlives the temporary specification.
    auto join = [](const char* a, const char* b) { return CFileSpec(a).append(b).getFullName(); };
    EXPECT_EQ(join("C:\\a", "b"), "C:\\a\\b");
    EXPECT_EQ(join("C:\\a\\", "\\b"), "C:\\a\\b");
    EXPECT_EQ(join("C:\\a\\", "b"), "C:\\a\\b");
    EXPECT_EQ(join("C:\\a", "\\b"), "C:\\a\\b");
    // An empty side adds no backslash, so "b" stays relative and "C:\\a" gets no trailing one.
    EXPECT_EQ(join("", "b"), "b");
    EXPECT_EQ(join("C:\\a", ""), "C:\\a");
    EXPECT_EQ(join("\\", "\\b"), "\\b");
}

// A specification can be passed directly as a message parameter and is written as its full path.
TEST(FileSpec, IsItsPathAsAParameter) {
    Error::CMessage m("at @(fs)");
    m.addParameter("fs", CFileSpec("C:\\x\\y"));
    EXPECT_EQ(m.getText(true), "at C:\\x\\y");
}

TEST(InvalidCharacters, ControlBytesThenTheReservedOnes) {
    const std::string& s = FileUtility::invalidFileNameCharacters;
    // The first character is a zero byte, so the size has to come from the string object. Read as
    // a C string, it would seem empty.
    ASSERT_EQ(s.size(), 32u + 9u);
    for (int c = 0; c < 32; ++c)
        EXPECT_EQ(s[static_cast<std::size_t>(c)], static_cast<char>(c));
    EXPECT_EQ(s.substr(32), "\\*?<>:/|\"");
}

} // namespace
