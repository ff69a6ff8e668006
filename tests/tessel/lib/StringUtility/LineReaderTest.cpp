/*
 * Covers reading a stream line by line with any of the usual line ends, and splitting a text at
 * separators. Both are driven by loops that show the calling order: readLine reports the end
 * through the stream's fail bit, the tokenizer through atEnd.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "StringUtility/LineReader.h"

using namespace StringUtility;

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::istringstream is(text);
    std::vector<std::string> out;
    std::string line;
    // The test is on fail and not on eof, since a last line without a line end already sets eof
    // and would be lost.
    for (readLine(is, line, "\r\n"); !is.fail(); readLine(is, line, "\r\n"))
        out.push_back(line);
    return out;
}

TEST(ReadLine, LineEndsAndLastLine) {
    using V = std::vector<std::string>;
    EXPECT_EQ(lines("a\r\nb\r\n"), (V{"a", "b"}));
    EXPECT_EQ(lines("a\nb\n"), (V{"a", "b"}));
    EXPECT_EQ(lines("a\rb\r"), (V{"a", "b"}));
    EXPECT_EQ(lines("a\n\rb"), (V{"a", "b"}));
    // Equal line-end characters in a row end two lines.
    EXPECT_EQ(lines("a\n\nb"), (V{"a", "", "b"}));
    EXPECT_EQ(lines("a\r\n\r\nb"), (V{"a", "", "b"}));
    // The first CR ends "a"; the CR and LF after it form one pair that ends an empty line.
    EXPECT_EQ(lines("a\r\r\nb"), (V{"a", "", "b"}));
    EXPECT_EQ(lines("last"), (V{"last"}));
    EXPECT_EQ(lines(""), V{});
    EXPECT_EQ(lines("\n"), (V{""}));
}

TEST(ReadLine, LastLineKeepsOnlyTheEndOfFileBit) {
    std::istringstream is("x\ny");
    std::string line;
    readLine(is, line, "\r\n");
    EXPECT_TRUE(is.good());
    readLine(is, line, "\r\n");
    EXPECT_EQ(line, "y");
    EXPECT_TRUE(is.eof());
    EXPECT_FALSE(is.fail());
    readLine(is, line, "\r\n");
    EXPECT_TRUE(is.fail());
    EXPECT_TRUE(line.empty());
}

TEST(StringTokenizer, RunsOfSeparatorsGiveNoEmptyTokens) {
    auto tokens = [](const std::string& text) {
        std::vector<std::string> out;
        // The tokenizer stands on its first token once constructed, so atEnd is asked before any
        // call of next.
        for (StringTokenizer t(text, ","); !t.atEnd(); t.next())
            out.push_back(t.token());
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(tokens(",,CONF,, X ,CONF,"), (V{"CONF", " X ", "CONF"}));
    EXPECT_EQ(tokens(""), V{});
    EXPECT_EQ(tokens(",,,"), V{});
    EXPECT_EQ(tokens("one"), (V{"one"}));
}

} // namespace
