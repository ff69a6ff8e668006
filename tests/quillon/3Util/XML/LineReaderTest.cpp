#include "XML/StdUtilLineReader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string cEnds = "\r\n";

// Every line the reader gives before the stream fails, and the state after
// the last line that counted.
struct Read {
    std::vector<std::string> lines;
    bool eofAfterLast = false;
};

Read readAll(const std::string& text) {
    std::istringstream is(text);
    Read r;
    std::string line;
    while (StdUtil::getLine(is, line, cEnds)) {
        r.lines.push_back(line);
        r.eofAfterLast = is.eof();
    }
    return r;
}

struct Case {
    const char* input;
    std::vector<std::string> lines;
};

TEST(LineReader, SplitsAtEachKindOfLineEnd) {
    const Case cases[] = {
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\rb", {"a", "b"}},     // LF CR is one line end
        {"a\r\rb", {"a", "", "b"}}, // CR CR are two
        {"a\n\nb", {"a", "", "b"}}, // LF LF are two
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\r\n\nb", {"a", "", "b"}}, // CR LF, then LF
        {"", {""}},                   // an empty stream gives one empty last line
        {"\n", {""}},
        {"last", {"last"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readAll(c.input).lines, c.lines) << "input: " << testing::PrintToString(c.input);
}

TEST(LineReader, LastLineWithoutEndLeavesOnlyEndOfFile) {
    std::istringstream is("one\ntwo");
    std::string line;
    StdUtil::getLine(is, line, cEnds);
    EXPECT_EQ(line, "one");
    EXPECT_TRUE(is.good());
    StdUtil::getLine(is, line, cEnds);
    EXPECT_EQ(line, "two");
    EXPECT_TRUE(is.eof());
    EXPECT_FALSE(is.fail());
    // A further call reads nothing and fails the stream.
    StdUtil::getLine(is, line, cEnds);
    EXPECT_EQ(line, "");
    EXPECT_TRUE(is.fail());
}

TEST(LineReader, LineEndAtEndOfStreamSetsEndOfFileWithoutFailing) {
    std::istringstream is("one\r\n");
    std::string line;
    StdUtil::getLine(is, line, cEnds);
    EXPECT_EQ(line, "one");
    EXPECT_TRUE(is.eof());
    EXPECT_FALSE(is.fail());
}

// A buffer that fails after a number of bytes, like a read error.
class FailingBuf : public std::streambuf {
public:
    FailingBuf(std::string text, std::size_t failAt) : text_(std::move(text)), failAt_(failAt) {}

protected:
    int_type underflow() override {
        if (pos_ >= failAt_)
            throw std::ios_base::failure("read error");
        if (pos_ >= text_.size())
            return traits_type::eof();
        return traits_type::to_int_type(text_[pos_]);
    }
    int_type uflow() override {
        const int_type c = underflow();
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            ++pos_;
        return c;
    }

private:
    std::string text_;
    std::size_t failAt_;
    std::size_t pos_ = 0;
};

TEST(LineReader, ReadErrorMakesTheStreamBad) {
    FailingBuf buf("abc\ndef\n", 5);
    std::istream is(&buf);
    std::string line;
    StdUtil::getLine(is, line, cEnds);
    EXPECT_EQ(line, "abc");
    EXPECT_TRUE(is.good());
    StdUtil::getLine(is, line, cEnds);
    EXPECT_TRUE(is.bad());
    EXPECT_FALSE(is.eof());
}

} // namespace
