/*
 * Writes files through the wide-path streams, reads them back and compares the bytes, and checks
 * how an open mode maps to a stdio mode string. The tests share only folder(), which makes the
 * working folder, and readBack(), which returns a file's raw content. Writers sit in inner blocks
 * so that their destructors flush and close the file before it is opened again.
 */
#include "XML/StdUtilLineReader.h"
#include "XML/StreamsFileStreamW.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using Streams::Detail::basic_ifstreamW;
using Streams::Detail::basic_ofstreamW;
using Streams::Detail::stdioMode;

// Every test has a fresh system drive.
std::wstring folder() {
    const std::wstring path = L"C:\\StreamTest";
    // The call fails when the folder exists, and that result is ignored because one test may call
    // folder() several times.
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

std::string readBack(const std::wstring& path) {
    // Binary mode keeps CR LF as two bytes. A file that does not open gives an empty text, since
    // the first get() already fails.
    basic_ifstreamW<char> is(path, std::ios_base::in | std::ios_base::binary);
    std::string text;
    char c;
    while (is.get(c))
        text.push_back(c);
    return text;
}

TEST(FileStreamW, ModeTableFollowsTheStandardOpenModes) {
    using std::ios_base;
    struct Row {
        ios_base::openmode mode;
        const wchar_t* expected; // null: no stdio mode
    };
    // The ate flag leaves the string unchanged, and binary puts its b last: in, out and binary
    // together give "r+b".
    const Row rows[] = {
        {ios_base::in, L"r"},
        {ios_base::in | ios_base::ate, L"r"},
        {ios_base::out, L"w"},
        {ios_base::out | ios_base::trunc, L"w"},
        {ios_base::app, L"a"},
        {ios_base::out | ios_base::app, L"a"},
        {ios_base::in | ios_base::out, L"r+"},
        {ios_base::in | ios_base::out | ios_base::trunc, L"w+"},
        {ios_base::in | ios_base::app, L"a+"},
        {ios_base::in | ios_base::binary, L"rb"},
        {ios_base::out | ios_base::binary, L"wb"},
        {ios_base::in | ios_base::out | ios_base::binary, L"r+b"},
        {ios_base::in | ios_base::out | ios_base::app | ios_base::binary, L"a+b"},
        {ios_base::in | ios_base::trunc, nullptr},
        {ios_base::trunc, nullptr},
        {ios_base::out | ios_base::app | ios_base::trunc, nullptr},
        {ios_base::binary, nullptr},
    };
    for (const Row& row : rows) {
        const wchar_t* got = stdioMode(row.mode);
        // Null is compared as a pointer, other results by their characters. "(none)" stands in for
        // an unexpected null, from which no wstring may be built.
        if (row.expected == nullptr)
            EXPECT_EQ(got, nullptr) << "mode " << row.mode;
        else
            EXPECT_EQ(std::wstring(got != nullptr ? got : L"(none)"), row.expected) << "mode " << row.mode;
    }
}

TEST(FileStreamW, WritesAndReadsBytesUnchanged) {
    const std::wstring path = folder() + L"\\bytes.txt";
    const std::string text = std::string("one\r\ntwo\rthree\n\xA1\x00end", 20);
    {
        // No binary flag is passed, so a stream that turned LF into CR LF here would show up as
        // extra bytes in readBack().
        basic_ofstreamW<char> os(path);
        ASSERT_TRUE(os.is_open());
        os.write(text.data(), static_cast<std::streamsize>(text.size()));
        ASSERT_TRUE(os.good());
    }
    EXPECT_EQ(readBack(path), text);

    // Appending keeps what is there.
    {
        basic_ofstreamW<char> os(path, std::ios_base::app);
        os << "+more";
    }
    EXPECT_EQ(readBack(path), text + "+more");
}

TEST(FileStreamW, LargeFileIsReadLineByLine) {
    const std::wstring path = folder() + L"\\large.txt";
    std::string expected;
    {
        basic_ofstreamW<char> os(path, std::ios_base::out | std::ios_base::binary);
        for (int i = 0; i < 3000; ++i) {
            const std::string line = "line " + std::to_string(i);
            os << line << "\r\n";
        }
    }
    basic_ifstreamW<char> is(path);
    ASSERT_TRUE(is.is_open());
    std::string line;
    int count = 0;
    while (StdUtil::getLine(is, line, std::string("\r\n")) && !line.empty()) {
        ASSERT_EQ(line, "line " + std::to_string(count));
        ++count;
    }
    EXPECT_EQ(count, 3000);
}

TEST(FileStreamW, OpenFailures) {
    // An empty path, a missing file and a folder do not open; neither does
    // a mode without a stdio form.
    EXPECT_FALSE(basic_ifstreamW<char>(L"").is_open());
    EXPECT_FALSE(basic_ifstreamW<char>(folder() + L"\\missing.txt").is_open());
    EXPECT_FALSE(basic_ifstreamW<char>(folder()).is_open());
    basic_ifstreamW<char> bad(folder() + L"\\bytes.txt", std::ios_base::in | std::ios_base::trunc);
    EXPECT_FALSE(bad.is_open());
    EXPECT_TRUE(bad.fail());
}

// Two reads leave the position at 2, even if the buffer has read further ahead. The put must
// therefore replace 'c' and turn "abcdef" into "abXdef". stdio wants a repositioning between
// reading and writing, and the test makes none itself, so the buffer has to take care of it.
TEST(FileStreamW, ReadingThenWritingKeepsThePosition) {
    const std::wstring path = folder() + L"\\update.txt";
    {
        basic_ofstreamW<char> os(path);
        os << "abcdef";
    }
    Streams::Detail::basic_filebufW<char> buf;
    ASSERT_NE(buf.open(path, std::ios_base::in | std::ios_base::out), nullptr);
    std::iostream io(&buf);
    char c = 0;
    io.get(c);
    io.get(c);
    EXPECT_EQ(c, 'b');
    io.put('X');
    io.flush();
    buf.close();
    EXPECT_EQ(readBack(path), "abXdef");
}

} // namespace
