/*
 * Runs documents through XML::CParser with a subclass that turns each callback into a short
 * string, then compares the list of strings. Failures are checked through the exception's brief
 * and full text and through the log. Together the cases fix how line ends and blank text are
 * treated, which events arrive and in what order.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "LogCapture.h"
#include "Xml/Parser.h"
#include "byte_feed.h"

namespace {

// Every case runs with the whole text and with one byte per read.
class Parser : public testsupport::FedSuite {};

class Recorder : public XML::CParser {
public:
    void onProcInstr(const char* target, const char* data) override {
        events.push_back(std::string("pi:") + target + "|" + data);
    }
    // The attributes come as name and value in turn, closed by a null pointer, hence the step of
    // two. The event is stored before the throw, so the list includes the element that failed.
    void onStartElement(const char* name, const char** atts) override {
        std::string e = std::string("<") + name;
        for (const char** a = atts; *a; a += 2)
            e += std::string(" ") + a[0] + "=" + a[1];
        events.push_back(e);
        if (throwAt == name)
            throw std::runtime_error("handler says no");
    }
    void onEndElement(const char* name) override { events.push_back(std::string("</") + name); }
    // The length sets the end of the text; no terminating NUL is relied on.
    void onCharData(const char* text, int length) override {
        events.push_back("text:" + std::string(text, static_cast<std::size_t>(length)));
    }
    std::vector<std::string> events;
    std::string throwAt;
};

// If parsing throws, the recorder and its events are lost, so a test that needs them afterwards
// keeps its own Recorder.
std::vector<std::string> parse(const std::string& doc) {
    Recorder r;
    testsupport::FeedStream is(doc);
    r.parse(is);
    return r.events;
}

using V = std::vector<std::string>;

TEST_P(Parser, EventsInDocumentOrderWithoutLineEnds) {
    // Line ends vanish but the blanks that start the next line stay, so "   world" arrives as a
    // text of its own.
    const V expected{"<a x=1", "text:Hello", "text:   world", "<b", "</b", "</a"};
    EXPECT_EQ(parse("<a x=\"1\">Hello\r\n   world<b/></a>\r\n"), expected);
    EXPECT_EQ(parse("<a x=\"1\">Hello\n   world<b/></a>"), expected);
    EXPECT_EQ(parse("<a x=\"1\">Hello\r   world<b/></a>\r"), expected);
    EXPECT_EQ(parse("\n\n<a x=\"1\">Hello\n\n   world<b/>\n</a>\n\n"), expected);
}

TEST_P(Parser, BlankChunksNeverArrive) {
    EXPECT_EQ(parse("<a>\n   \n\t<b> </b>\n</a>"), (V{"<a", "<b", "</b", "</a"}));
    // Bytes above 127 are never blank.
    EXPECT_EQ(parse("<a>\xC2\xA0</a>"), (V{"<a", "text:\xC2\xA0", "</a"}));
}

TEST_P(Parser, ProcessingInstructionsButNotTheDeclaration) {
    // The second instruction's name also begins with xml, so a mere prefix test for the
    // declaration would drop it.
    EXPECT_EQ(parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?xml-stylesheet href=\"s.css\"?>\n<r/>"),
              (V{"pi:xml-stylesheet|href=\"s.css\"", "<r", "</r"}));
}

TEST_P(Parser, EmptyStreamFailsWithNoElementFound) {
    tsltest::LogCapture log;
    try {
        parse("");
        FAIL();
    } catch (XML::TParserError& e) {
        EXPECT_EQ(e.getData().message().getText(true), "Could not read xml \"file\": no element found");
        EXPECT_EQ(e.getData().function, "XML::CParser::parse");
        std::string full = e.getData().message().getText(false);
        EXPECT_NE(full.find("line: \"\""), std::string::npos) << full;
        EXPECT_NE(full.find("xmlerror: \"3\""), std::string::npos) << full;
    }
    EXPECT_GE(log.indexOf("Started parsing."), 0);
    int failure = log.indexOf("Parsing failed with error code 3 (\"no element found\").");
    // The start message was found at 0 or later, so a greater index proves both that the failure
    // was logged and that it came afterwards.
    EXPECT_GT(failure, log.indexOf("Started parsing."));
    EXPECT_EQ(log.entries()[failure].severity, Error::SevLogging);
}

TEST_P(Parser, MarkupJoinedAcrossLinesIsAnExpatError) {
    try {
        // The line end is dropped with nothing put in its place, so expat sees the name itemkey
        // followed by an equals sign.
        parse("<root><item\nkey=\"v\"/></root>");
        FAIL();
    } catch (XML::TParserError& e) {
        std::string full = e.getData().message().getText(false);
        EXPECT_EQ(full.rfind("Could not read xml \"file\": ", 0), 0u) << full;
        // The error quotes the line being read at the failure, not the joined markup.
        EXPECT_NE(full.find("line: \"key=\"v\"/></root>\""), std::string::npos) << full;
    }
    EXPECT_THROW(parse("<a><b></a>"), XML::TParserError);
    EXPECT_THROW(parse("<a>"), XML::TParserError);
}

TEST_P(Parser, HandlerExceptionPassesUnchanged) {
    tsltest::LogCapture log;
    Recorder r;
    r.throwAt = "b";
    testsupport::FeedStream is("<a>\n<b/>\n<c/>\n</a>");
    // The inner catch checks the text and rethrows, so that EXPECT_THROW can check the type as
    // well.
    EXPECT_THROW(
        try { r.parse(is); } catch (std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "handler says no");
            throw;
        },
        std::runtime_error);
    // Nothing follows the throwing handler: neither the end of b nor the start of c.
    EXPECT_EQ(r.events, (V{"<a", "<b"}));
    EXPECT_FALSE(log.contains("Successfully finished parsing."));
    EXPECT_FALSE(log.contains("Parsing failed"));
}

TEST_P(Parser, SuccessIsLoggedAndTheVersionOnlyOnce) {
    tsltest::LogCapture log;
    parse("<a/>");
    EXPECT_TRUE(log.contains("Successfully finished parsing."));
    // Both 0 and -1 pass, because an earlier parse in the same process may already have logged the
    // version.
    EXPECT_LE(log.indexOf("expat version: "), 0);
    log.clear();
    parse("<b/>");
    EXPECT_FALSE(log.contains("expat version"));
}

// The istream catches what its buffer throws and sets its bad bit, so the parser meets a broken
// stream rather than this exception.
class FailingBuffer : public std::streambuf {
protected:
    int_type underflow() override { throw std::ios_base::failure("disk gone"); }
};

TEST_P(Parser, ABrokenStreamIsMessage1005) {
    FailingBuffer buffer;
    std::istream is(&buffer);
    Recorder r;
    try {
        r.parse(is);
        FAIL();
    } catch (XML::TParserError& e) {
        EXPECT_EQ(e.getData().message().getText(true), "Bad input stream");
        EXPECT_NE(e.getData().message().getText(false).find("isXML.rdstate()"), std::string::npos);
    }
}

TESTSUPPORT_FEED_SUITE(Parser);

} // namespace
