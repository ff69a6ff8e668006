/*
 * Tests CFileSpec as plain text: taking a path apart, changing its extension, joining, comparing
 * and converting it, without touching a file. Most tests run a table of inputs and expected
 * results through the same few calls, so a new case is one more row. Splitting looks at the
 * backslash alone; a forward slash counts as part of a name. The last test covers
 * convertPathSeparators, whose treatment of slashes depends on the two version numbers passed in.
 */
#include "FileSys/FileSysFileSpec.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using FileSys::CFileSpec;

// path is the input, the other four are the expected parts. file is name and ext together, with
// the dot between them where there is one.
struct PathRow {
    const wchar_t* path;
    const wchar_t* file;
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* ext;
};

TEST(FileSpecText, PartsOfPaths) {
    // The split is at the last backslash, and the extension starts after the last dot of the file
    // part, so the dot in "C:\dir.d\file" doesn't count. The folder loses its closing backslash
    // ("C:\" gives "C:"), except that a path with its one backslash in front keeps "\" as its
    // folder.
    const PathRow rows[] = {
        {L"", L"", L"", L"", L""},
        {L"file.txt", L"file.txt", L"", L"file", L"txt"},
        {L"\\file", L"file", L"\\", L"file", L""},
        {L"\\", L"", L"\\", L"", L""},
        {L"C:", L"C:", L"", L"C:", L""},
        {L"C:\\", L"", L"C:", L"", L""},
        {L"C:\\file", L"file", L"C:", L"file", L""},
        {L"C:\\dir\\file", L"file", L"C:\\dir", L"file", L""},
        {L"C:\\dir\\", L"", L"C:\\dir", L"", L""},
        {L"C:\\dir.d\\file", L"file", L"C:\\dir.d", L"file", L""},
        {L"C:\\dir.d\\", L"", L"C:\\dir.d", L"", L""},
        {L"archive.tar.gz", L"archive.tar.gz", L"", L"archive.tar", L"gz"},
        {L"file.", L"file.", L"", L"file", L""},
        {L".profile", L".profile", L"", L"", L"profile"},
        {L"C:\\a/b.c", L"a/b.c", L"C:", L"a/b", L"c"},
        {L"\\\\server\\share", L"share", L"\\\\server", L"share", L""},
        {L"\\\\server\\share\\doc.pdf", L"doc.pdf", L"\\\\server\\share", L"doc", L"pdf"},
        {L"\\\\server", L"server", L"\\", L"server", L""},
    };
    for (const auto& r : rows) {
        CFileSpec s(r.path);
        SCOPED_TRACE(testing::Message() << "path \"" << std::wstring(r.path).size() << " chars\"");
        EXPECT_EQ(s.getFile(), r.file);
        EXPECT_EQ(s.getPath(), r.folder);
        EXPECT_EQ(s.getFolder().getFullPath(), r.folder);
        EXPECT_EQ(s.getFileName(), r.name);
        EXPECT_EQ(s.getFileExtension(), r.ext);
        // Asking for the parts must leave the path as it was given, including a backslash at the
        // end.
        EXPECT_EQ(s.getFullPath(), r.path);
    }
}

TEST(FileSpecText, SetFileExtension) {
    const struct {
        const wchar_t* path;
        const wchar_t* ext;
        // If false, a dot and ext are added to whatever is there, so "a" with an empty ext becomes
        // "a.". If true, the old extension goes first along with its dot, and an empty ext adds no
        // new dot: "a.txt" becomes "a".
        bool replace;
        const wchar_t* result;
    } rows[] = {
        {L"a.txt", L"pdf", false, L"a.txt.pdf"},
        {L"a", L"", false, L"a."},
        {L"a.txt", L"pdf", true, L"a.pdf"},
        {L"a.txt", L"", true, L"a"},
        {L"a", L"", true, L"a"},
        {L"a", L"pdf", true, L"a.pdf"},
        {L"C:\\dir.d\\file", L"txt", true, L"C:\\dir.d\\file.txt"},
        {L"C:\\dir.d\\", L"txt", true, L"C:\\dir.d\\.txt"},
        {L"file.", L"ini", true, L"file.ini"},
        {L"x.tar.gz", L"zip", true, L"x.tar.zip"},
        {L"", L"ini", true, L".ini"},
        {L"", L"", true, L""},
    };
    for (const auto& r : rows) {
        CFileSpec s(r.path);
        // A dot in a folder name is no extension: "C:\dir.d\" with "txt" becomes "C:\dir.d\.txt"
        // and the folder stays whole.
        s.setFileExtension(r.ext, r.replace);
        EXPECT_EQ(s.getFullPath(), r.result) << r.replace;
    }
}

TEST(FileSpecText, AppendAdjustsOnlyTheSeam) {
    // One backslash is put at the seam unless a side brings it, and if both do, one is dropped.
    // Further ones are kept: two at the end and two at the start leave three. If either side is
    // empty the other is taken unchanged, so "" and "\x" give "\x".
    const struct {
        const wchar_t* path;
        const wchar_t* comp;
        const wchar_t* result;
    } rows[] = {
        {L"C:\\dir", L"file", L"C:\\dir\\file"},
        {L"C:\\dir\\", L"file", L"C:\\dir\\file"},
        {L"C:\\dir", L"\\file", L"C:\\dir\\file"},
        {L"C:\\dir\\", L"\\file", L"C:\\dir\\file"},
        {L"", L"x", L"x"},
        {L"", L"\\x", L"\\x"},
        {L"C:\\dir", L"", L"C:\\dir"},
        {L"C:", L"x", L"C:\\x"},
        {L"C:\\", L"\\x", L"C:\\x"},
        {L"C:\\dir\\\\", L"\\\\x", L"C:\\dir\\\\\\x"},
        {L"\\\\server\\share", L"a\\b.pdf", L"\\\\server\\share\\a\\b.pdf"},
    };
    for (const auto& r : rows) {
        CFileSpec s(r.path);
        CFileSpec& self = s.append(r.comp);
        // append changes the object and returns it, so calls can be chained.
        EXPECT_EQ(&self, &s);
        EXPECT_EQ(s.getFullPath(), r.result);
        // Both forms of + have to agree with append in each row, as the seam rule is the same.
        EXPECT_EQ((CFileSpec(r.path) + CFileSpec(r.comp)).getFullPath(), r.result);
        EXPECT_EQ((CFileSpec(r.path) + std::wstring(r.comp)).getFullPath(), r.result);
    }
}

TEST(FileSpecText, EqualityIsExactText) {
    EXPECT_TRUE(CFileSpec(L"C:\\a") == CFileSpec(L"C:\\a"));
    // Windows would treat these as the same folder, but == compares characters: case and a closing
    // backslash make a difference.
    EXPECT_FALSE(CFileSpec(L"C:\\a") == CFileSpec(L"C:\\A"));
    EXPECT_FALSE(CFileSpec(L"C:\\dir") == CFileSpec(L"C:\\dir\\"));
    EXPECT_TRUE(CFileSpec() == CFileSpec(L""));
}

TEST(FileSpecText, NarrowPathsInTheDefaultCodePage) {
    const CFileSpec s("C:\\caf\xE9\\r\xE9sum\xE9.txt"); // Windows-1252
    EXPECT_EQ(s.getFullPath(), L"C:\\caf\u00e9\\r\u00e9sum\u00e9.txt");
    EXPECT_EQ(s.getNarrowPath(), "C:\\caf\xE9\\r\xE9sum\xE9.txt");
    // The euro sign is byte 0x80 in this code page. Cutting U+20AC down to its low byte would give
    // 0xAC, so a real conversion is needed.
    EXPECT_EQ(CFileSpec(L"C:\\\u20ac.pdf").getNarrowPath(), "C:\\\x80.pdf");
}

TEST(FileSpecText, StreamsAsItsPath) {
    std::wostringstream os;
    os << CFileSpec(L"C:\\dir\\x.pdf");
    EXPECT_EQ(os.str(), L"C:\\dir\\x.pdf");
}

TEST(FileSpecText, ConvertPathSeparators) {
    // With 5.5 a forward slash becomes a backslash; with 5.1 and 8.1 it stays. A backslash before
    // a slash is dropped and keeps that slash as it is, even with 5.5: "a\/b" gives "a/b".
    const struct {
        const char* in;
        int major, minor;
        const wchar_t* out;
    } rows[] = {
        {"c:\\dir", 8, 1, L"c:\\dir"},
        {"\\\\server\\share", 8, 1, L"\\\\server\\share"},
        {"\\\\\\\\server\\share", 8, 1, L"\\server\\share"},
        {"dir/file", 8, 1, L"dir/file"},
        {"dir/file", 5, 5, L"dir\\file"},
        {"dir/file", 5, 1, L"dir/file"},
        {"a\\/b", 8, 1, L"a/b"},
        {"a\\/b", 5, 5, L"a/b"},
        {"/c/dir/file", 8, 1, L"c:\\dir\\file"},
        {"/c/dir/file", 5, 5, L"c:\\dir\\file"},
        {"", 8, 1, L""},
        {"\\", 8, 1, L"\\\\"},
        {"\\c\\dir", 8, 1, L"c:\\dir"},
        {"\\x", 8, 1, L"\\\\x"},
        {"ab", 8, 1, L"ab"},
        {"a\\\\\\b", 8, 1, L"a\\\\b"},
        {"\\server\\share", 8, 1, L"\\\\server\\share"},
    };
    // A single leading separator is read in two ways. If one letter and another separator follow,
    // it is a drive, so "\c\dir" gives "c:\dir". Otherwise a leading backslash is doubled as for a
    // server name: "\server\share" gives "\\server\share", and "\x", with nothing behind the
    // letter, gives "\\x".
    for (const auto& r : rows)
        EXPECT_EQ(FileSys::convertPathSeparators(r.in, r.major, r.minor), r.out) << r.in << " " << r.major << "." << r.minor;
}

} // namespace
