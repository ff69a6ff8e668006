#pragma once
// How a reader under test receives its text: the whole text at once, or one
// byte per read of the stream, so that no reader depends on how its input
// arrives in pieces. Suites take the feed as their parameter:
//     class XMLParser : public testsupport::FedSuite {};
//     TEST_P(XMLParser, ...) { testsupport::FeedStream is(doc); ... }
//     TESTSUPPORT_FEED_SUITE(XMLParser);
#include <gtest/gtest.h>

#include <istream>
#include <streambuf>
#include <string>
#include <utility>

namespace testsupport {

enum class Feed { Whole, OneByte };

// The feed of the running test (Whole outside fed suites).
inline Feed& currentFeed() {
    static Feed feed = Feed::Whole;
    return feed;
}

class FeedBuf : public std::streambuf {
public:
    FeedBuf(std::string text, Feed feed) : text_(std::move(text)) {
        char* b = text_.data();
        setg(b, b, feed == Feed::Whole ? b + text_.size() : b);
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        char* end = text_.data() + text_.size();
        if (egptr() >= end)
            return traits_type::eof();
        setg(eback(), egptr(), egptr() + 1); // one more byte, no more
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string text_;
};

// An input stream over the text, fed as the running suite's parameter says.
class FeedStream : public std::istream {
public:
    explicit FeedStream(std::string text, Feed feed = currentFeed())
        : std::istream(nullptr), buf_(std::move(text), feed) {
        rdbuf(&buf_);
    }

private:
    FeedBuf buf_;
};

// The base of a suite that runs every case with each feed.
class FedSuite : public ::testing::TestWithParam<Feed> {
protected:
    void SetUp() override { currentFeed() = GetParam(); }
    void TearDown() override { currentFeed() = Feed::Whole; }
};

inline std::string feedName(const ::testing::TestParamInfo<Feed>& info) {
    return info.param == Feed::Whole ? "Whole" : "OneByte";
}

} // namespace testsupport

#define TESTSUPPORT_FEED_SUITE(Suite)                                                                        \
    INSTANTIATE_TEST_SUITE_P(Feeds, Suite,                                                                  \
                             ::testing::Values(::testsupport::Feed::Whole, ::testsupport::Feed::OneByte), \
                             ::testsupport::feedName)
