/*
 * Runs small documents through XML::CParser and checks which events reach a subclass and which
 * error ends a parse. Recorder turns each handler call into a string, and its hooks, set before
 * parse(), make a chosen start tag throw or cancel. parseOk() returns the events of a document
 * that must succeed, while failure() returns the library error of one that must not. Many
 * expectations rest on the parser working line by line: a handler error or a cancellation takes
 * effect only after the current line is finished.
 */
#include "XML/XMLParser.h"

#include "ExcText.h"
#include "LogCapture.h"

#include <expat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include "byte_feed.h"

namespace {

// Every case runs with the whole text and with one byte per read.
class XMLParser : public testsupport::FedSuite {};

// Records every event as text; optional hooks throw or cancel.
class Recorder : public XML::CParser {
public:
    // The flag goes straight to the base class; setTrimText() can still change it before the
    // parse.
    explicit Recorder(bool trim = false) : XML::CParser(trim) {}

    std::vector<std::string> events;
    std::string throwAtStart;    // element whose start tag throws a library error
    std::string cancelAtStart;   // element whose start tag cancels
    std::string throwForeignAt;  // element whose start tag throws an int
    std::string throwStdAt;      // element whose start tag throws std::runtime_error
    std::string throwWithLineAt; // element whose start tag throws with its own "line"

    using XML::CParser::cancel;

protected:
    void onProcInstr(const char* target, const char* data) override {
        events.push_back(std::string("pi:") + target + ":" + data);
    }
    // expat passes the attributes as name and value pointers in turn, ended by a null, hence the
    // step of two.
    void onStartElement(const char* name, const char** attributes) override {
        std::string e = std::string("start:") + name;
        for (const char** a = attributes; *a != nullptr; a += 2)
            e += std::string(" ") + a[0] + "=" + a[1];
        // Recorded before the hooks run, so a start tag that throws or cancels still appears in
        // the events.
        events.push_back(e);
        const std::string n = name;
        if (n == throwAtStart)
            throw XML::XExcXMLParser(QLN_HERE("Recorder::onStartElement"), Error::msgNotFound,
                                     Strings::chain("type", "element")("key", n));
        if (n == throwWithLineAt)
            throw XML::XExcXMLParser(QLN_HERE("Recorder::onStartElement"), Error::msgNotFound,
                                     Strings::chain("type", "element")("key", n)("line", "my own line"));
        if (n == cancelAtStart)
            cancel();
        if (n == throwForeignAt)
            throw 42;
        if (n == throwStdAt)
            throw std::runtime_error("standard failure");
    }
    void onEndElement(const char* name) override { events.push_back(std::string("end:") + name); }
    // The text is taken by its length and not up to a terminating null.
    void onCharData(const char* text, int length) override {
        events.push_back("text:" + std::string(text, static_cast<std::size_t>(length)));
    }
};

// The library error that ends a parse.
XML::XExcXMLParser failure(Recorder& r, const std::string& doc, const std::wstring& file) {
    // The parse result is not looked at: only a thrown library error counts, and exceptions of
    // other types pass through to the test.
    testsupport::FeedStream is(doc);
    try {
        r.parse(is, file);
    } catch (const XML::XExcXMLParser& e) {
        return e;
    }
    // FAIL() needs a function returning void, so a parse that succeeds is reported by an
    // exception, which fails the calling test.
    throw std::runtime_error("the parse did not fail");
}

// A false result is recorded as a failure but does not stop the test; the events are returned
// either way, so the caller's comparison shows what was delivered.
std::vector<std::string> parseOk(const std::string& doc, bool trim = false) {
    Recorder r(trim);
    testsupport::FeedStream is(doc);
    EXPECT_TRUE(r.parse(is, L"doc.xml"));
    return r.events;
}

// expat may hand over one text in several pieces, for instance around a reference or a CDATA
// section. The expected lists demand a single text event, placed just before the end tag of its
// element.
TEST_P(XMLParser, TextReachesItsElementOnceAtTheEndTag) {
    struct Case {
        const char* doc;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"<a>x</a>", {"start:a", "text:x", "end:a"}},
        {"<a k=\"1\" m=\"2\"/>", {"start:a k=1 m=2", "end:a"}},
        // White space alone is never delivered.
        {"<a>\n  <b>  </b>\n</a>", {"start:a", "start:b", "end:b", "end:a"}},
        // Text after the last child goes to the parent at its end tag.
        {"<a><b/>x</a>", {"start:a", "start:b", "end:b", "text:x", "end:a"}},
        // References and CDATA arrive as one text.
        {"<a>1 &amp; <![CDATA[<2>]]>&#65;</a>", {"start:a", "text:1 & <2>A", "end:a"}},
        {"<?xml version=\"1.0\"?>\n<!-- c -->\n<?tool run?>\n<a/>", {"pi:tool:run", "start:a", "end:a"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseOk(c.doc), c.events) << c.doc;
}

TEST_P(XMLParser, TrimFlagDropsLineBreakPiecesOnly) {
    const std::string doc = "<r><e>a\n  b</e></r>";
    // The line break arrives as a piece of its own and is dropped. The two blanks before b belong
    // to a piece with other text and stay, which gives "a  b" and not "a b".
    EXPECT_EQ(parseOk(doc, true),
              (std::vector<std::string>{"start:r", "start:e", "text:a  b", "end:e", "end:r"}));
    EXPECT_EQ(parseOk(doc, false),
              (std::vector<std::string>{"start:r", "start:e", "text:a\n  b", "end:e", "end:r"}));
    // Trimming removes white space around a text.
    EXPECT_EQ(parseOk("<e>  x y \t</e>", true), (std::vector<std::string>{"start:e", "text:x y", "end:e"}));
    // Built trimming, then switched off before the parse, as the settings reader does.
    Recorder r(true);
    r.setTrimText(false);
    testsupport::FeedStream is(doc);
    r.parse(is, L"");
    // Events 0 and 1 are the start tags of r and e, so the text is at index 2.
    EXPECT_EQ(r.events[2], "text:a\n  b");
}

TEST_P(XMLParser, LineEndsAndEmptyLinesOfTheFile) {
    // CR LF, LF and CR files give the same events; empty lines are lost
    // from a text that spans lines.
    const std::vector<std::string> expected = {"start:a", "text:one\ntwo\n", "end:a"};
    EXPECT_EQ(parseOk("<a>one\n\ntwo\n</a>"), expected);
    EXPECT_EQ(parseOk("<a>one\r\n\r\ntwo\r\n</a>"), expected);
    // The reader splits this into "<a>one", an empty line, "two" and "</a>". The empty line is not
    // fed and the others get an LF, which gives "one\ntwo\n".
    EXPECT_EQ(parseOk("<a>one\r\rtwo\r</a>"), expected);
}

TEST_P(XMLParser, TextBeforeAChildIsRefused) {
    Recorder r;
    const XML::XExcXMLParser e = failure(r, "<a>\nx<b/>\n</a>", L"mix.xml");
    const std::wstring text = test::textOf(e);
    EXPECT_NE(text.find(L"freely mingling text and tags not supported"), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"tag b"), std::wstring::npos) << text;
    EXPECT_EQ(test::param(e, "lineNumber"), L"2");
    // The parameter holds the line as it was fed, with its LF.
    EXPECT_EQ(test::param(e, "line"), L"x<b/>\n");
    EXPECT_EQ(test::param(e, "file"), L"mix.xml");
    // The subclass never saw the start of b; the rest of the line still
    // produced events.
    EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "start:b"), 0);
    EXPECT_EQ(r.events.front(), "start:a");
}

TEST_P(XMLParser, EmptyStreamFailsWithNoElementFound) {
    Recorder r;
    // An empty stream still gives one empty line, so the error carries line number 1 and an empty
    // line text. The file name is not attached here, although one is passed in.
    const XML::XExcXMLParser e = failure(r, "", L"empty.xml");
    EXPECT_EQ(test::param(e, "reason"), L"no element found");
    EXPECT_EQ(test::param(e, "xmlerror"), std::to_wstring(XML_ERROR_NO_ELEMENTS));
    EXPECT_EQ(test::param(e, "lineNumber"), L"1");
    EXPECT_EQ(test::param(e, "line"), L"");
    EXPECT_FALSE(test::hasParam(e, "file"));
    EXPECT_EQ(test::textOf(e), L"Could not read xml file: no element found");
}

TEST_P(XMLParser, SyntaxErrorNamesTheReadersLine) {
    // The capture must exist before the parse starts, because the error is logged while parsing.
    test::LogCapture errors(Log::targetsSevError());
    // Blank lines count although they are not fed.
    Recorder r;
    const XML::XExcXMLParser e = failure(r, "<a>\n\n\n<b></c>\n</a>\n", L"C:\\dict\\bad.xml");
    EXPECT_EQ(test::param(e, "lineNumber"), L"4");
    EXPECT_EQ(test::param(e, "line"), L"<b></c>\n");
    EXPECT_EQ(test::param(e, "file"), L"C:\\dict\\bad.xml");
    EXPECT_EQ(test::param(e, "xmlerror"), std::to_wstring(XML_ERROR_TAG_MISMATCH));
    EXPECT_EQ(test::param(e, "reason"), L"mismatched tag");
    // 7 is the numeric value of XML_ERROR_TAG_MISMATCH.
    EXPECT_EQ(errors.count("XMLParser", L"Parsing failed with error code 7 (\"mismatched tag\")."), 1);
}

TEST_P(XMLParser, FirstHandlerErrorOfALineIsRaisedAfterTheLine) {
    test::LogCapture errors(Log::targetsSevError());
    Recorder r;
    r.throwAtStart = "bad";
    const XML::XExcXMLParser e =
        failure(r, "<r>\n<ok/>\n<x/>\n<y/>\n<bad/><more/><bad/>\n<never/>\n</r>\n", L"h.xml");
    // The handler threw with a type and a key only; line number, line and file are added on the
    // way out of parse().
    EXPECT_EQ(test::param(e, "lineNumber"), L"5");
    EXPECT_EQ(test::param(e, "line"), L"<bad/><more/><bad/>\n");
    EXPECT_EQ(test::param(e, "file"), L"h.xml");
    const std::wstring text = test::textOf(e);
    EXPECT_NE(text.find(L"element bad was not found"), std::wstring::npos) << text;
    // The rest of line 5 was still parsed; line 6 was never read.
    EXPECT_EQ(r.events.back(), "end:bad");
    EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "start:more"), 1);
    EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "start:never"), 0);
    // Both errors of line 5 were logged at once.
    EXPECT_EQ(errors.count("XMLParser", L"element bad was not found"), 2);
}

// A "line" parameter set by the handler is not overwritten, while the missing line number and file
// are still filled in.
TEST_P(XMLParser, HandlerErrorKeepsItsOwnLineParameter) {
    Recorder r;
    r.throwWithLineAt = "x";
    const XML::XExcXMLParser e = failure(r, "<r>\n<x/>\n</r>", L"own.xml");
    EXPECT_EQ(test::param(e, "line"), L"my own line");
    EXPECT_EQ(test::param(e, "lineNumber"), L"2");
    EXPECT_EQ(test::param(e, "file"), L"own.xml");
}

// The what() text of a standard exception is carried over into the library error, which gets a
// line number like any other handler error.
TEST_P(XMLParser, StandardExceptionInAHandlerBecomesALibraryError) {
    Recorder r;
    r.throwStdAt = "x";
    const XML::XExcXMLParser e = failure(r, "<r><x/></r>", L"std.xml");
    const std::wstring text = test::textOf(e);
    EXPECT_NE(text.find(L"standard failure"), std::wstring::npos) << text;
    EXPECT_EQ(test::param(e, "lineNumber"), L"1");
}

// An exception that is neither a library nor a standard one ends delivery at once, unlike a
// library error, which lets the rest of its line go on. Even the end of the empty element x is
// missing from the events.
TEST_P(XMLParser, ForeignExceptionStopsExpatAndPassesUnchanged) {
    Recorder r;
    r.throwForeignAt = "x";
    testsupport::FeedStream is("<r><x/><y/>\n<z/></r>");
    try {
        r.parse(is, L"f.xml");
        FAIL() << "no exception";
    } catch (int value) {
        EXPECT_EQ(value, 42);
    }
    // Nothing after the throwing handler was delivered.
    EXPECT_EQ(r.events, (std::vector<std::string>{"start:r", "start:x"}));
}

TEST_P(XMLParser, CancelFinishesTheLineAndReadsNoMore) {
    Recorder r;
    r.cancelAtStart = "first";
    testsupport::FeedStream is("<r><first/><second/>\n<third/>\n</r>\n");
    try {
        r.parse(is, L"c.xml");
        FAIL() << "no exception";
    } catch (const XML::XExcXMLParserCanceled& e) {
        EXPECT_EQ(test::textOf(e), L"Could not read xml file: Parsing canceled");
    }
    EXPECT_EQ(r.events, (std::vector<std::string>{"start:r", "start:first", "end:first", "start:second",
                                                  "end:second"}));
}

// The mismatched end tag makes expat fail on the line that was cancelled, and the cancellation
// takes precedence over that error.
TEST_P(XMLParser, CancelBeforeASyntaxErrorOnTheSameLineIsACancellation) {
    Recorder r;
    r.cancelAtStart = "first";
    testsupport::FeedStream is("<r><first/></oops>\n</r>");
    EXPECT_THROW(r.parse(is, L"c.xml"), XML::XExcXMLParserCanceled);
}

// A buffer that fails in the middle of a file.
class FailingBuf : public std::streambuf {
public:
    explicit FailingBuf(std::string text) : text_(std::move(text)) {}

protected:
    // Peeks without moving on. Running out of text throws and never returns end of file, so the
    // input looks broken and not finished.
    int_type underflow() override {
        if (pos_ >= text_.size())
            throw std::ios_base::failure("disk gone");
        return traits_type::to_int_type(text_[pos_]);
    }
    // No get area is set, so each byte is consumed here. When underflow() throws, the position
    // stays where it was.
    int_type uflow() override {
        const int_type c = underflow();
        ++pos_;
        return c;
    }

private:
    std::string text_;
    std::size_t pos_ = 0;
};

TEST_P(XMLParser, BadStreamIsReportedWithItsState) {
    FailingBuf buf("<r>\n<a/>\n<b");
    std::istream is(&buf);
    Recorder r;
    try {
        r.parse(is, L"s.xml");
        FAIL() << "no exception";
    } catch (const XML::XExcXMLParser& e) {
        EXPECT_EQ(test::textOf(e), L"Bad input stream");
        EXPECT_EQ(test::param(e, "state"), std::to_wstring(static_cast<int>(std::ios_base::badbit)));
    }
}

// The closing tag ends the stream without a line end; were that line lost, the parse would fail
// with an unclosed element.
TEST_P(XMLParser, LastLineWithoutLineEndIsParsed) {
    EXPECT_EQ(parseOk("<a>\n<b/>\n</a>"), (std::vector<std::string>{"start:a", "start:b", "end:b", "end:a"}));
}

TEST_P(XMLParser, EntityExpansionStaysLimited) {
    // A billion-laughs document is refused by expat's amplification limit.
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE l [\n<!ENTITY l0 \"laughing\">\n";
    // Each entity refers to the previous one ten times, so l10 stands for 10^10 copies of
    // "laughing", about 80 billion bytes from a very short document.
    for (int i = 1; i <= 10; ++i)
        doc += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
            std::string s;
            for (int k = 0; k < 10; ++k)
                s += "&l" + std::to_string(i - 1) + ";";
            return s;
        }() + "\">\n";
    doc += "]>\n<l>&l10;</l>\n";
    Recorder r;
    const XML::XExcXMLParser e = failure(r, doc, L"laughs.xml");
    EXPECT_EQ(test::param(e, "xmlerror"), std::to_wstring(XML_ERROR_AMPLIFICATION_LIMIT_BREACH));
}

TEST_P(XMLParser, ExternalEntitiesAreNotLoaded) {
    // No external-entity handler: the reference is skipped, no file is read.
    const std::string doc =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY ext SYSTEM \"/etc/hostname\">\n]>\n"
        "<r>&ext;</r>\n";
    // Loaded content would appear as a text event between these two.
    EXPECT_EQ(parseOk(doc), (std::vector<std::string>{"start:r", "end:r"}));
}

// A parser object serves one document. The second stream is new and well-formed, so the failure
// comes from the used object and not from its input.
TEST_P(XMLParser, ASecondParseOfTheSameObjectFails) {
    Recorder r;
    testsupport::FeedStream first("<a/>");
    EXPECT_TRUE(r.parse(first, L""));
    testsupport::FeedStream second("<a/>");
    EXPECT_THROW(r.parse(second, L""), XML::XExcXMLParser);
}

// TEST_P only defines the cases; this line supplies the ways of feeding them.
TESTSUPPORT_FEED_SUITE(XMLParser);

} // namespace
