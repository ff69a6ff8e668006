/*
 * Feeds XML text to CDictParser and checks which entries land in an EntryMap, or which brief error
 * text comes out. An include calls back into MemoryIncludes, which parses a string held in memory
 * with a new parser on the same map, so outer and inner files fill one store. The map lives as
 * long as one test: a second read in that test adds to the first and can collide with its entries.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "Dict/DictParser.h"
#include "LogCapture.h"

using namespace Dict;

namespace {

// Included "files" come from memory, each read by its own parser.
class MemoryIncludes : public CDictParser::CCBInclude {
public:
    void include(const std::string& name, EntryMap& map, const std::string& product) override {
        // Noted before parsing, so an outer include is listed ahead of those nested in it. A name
        // that is not in files makes at() throw std::out_of_range.
        included.push_back(name);
        // Handing on this object lets an included text include others, and handing on the product
        // keeps the same filter in force for them.
        CDictParser parser(map, *this, product);
        std::istringstream is(files.at(name));
        parser.parse(is);
    }
    std::map<std::string, std::string> files;
    std::vector<std::string> included;
};

class DictParserTest : public ::testing::Test {
protected:
    // Each call uses a new parser but the same map and include record.
    void read(const std::string& xml, const std::string& product = "") {
        CDictParser parser(map, includes, product);
        std::istringstream is(xml);
        parser.parse(is);
    }
    // The brief text of the exception that reading raises, or "".
    std::string failure(const std::string& xml, const std::string& product = "") {
        try {
            read(xml, product);
        } catch (TDictParserError& e) {
            return e.getData().message().getText(true);
        } catch (Error::CException& e) {
            // The prefix makes a comparison fail when the text is right but the exception is not a
            // TDictParserError.
            return "other: " + e.getData().message().getText(true);
        }
        return "";
    }
    std::string text(int lang, const char* group, const char* key, const char* var = "") {
        const std::string* t = map.find(lang, group, key, var);
        return t ? *t : "<none>";
    }
    // Pastes the body in as it is, without escaping, so it may hold markup of its own.
    static std::string dict(const std::string& body, const std::string& lang = "ENG") {
        return "<dict version=\"3.0\" lang=\"" + lang + "\">" + body + "</dict>";
    }
    static std::string doc(const std::string& body) { return "<veltra>" + body + "</veltra>"; }

    EntryMap map;
    MemoryIncludes includes;
};

TEST_F(DictParserTest, ATypicalFileWithTwoLanguages) {
    tsltest::LogCapture log;
    // Also covers a comment attribute that has no effect, white space between the elements, and a
    // language code in lower case.
    read("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
         doc("<targets><product><id>P1</id><name>Tessel</name></product></targets>\n" +
             dict("<keys><group key=\"MODULE\">\n  <entry key=\"NAME\" comment=\"ignored\">\n"
                  "    <value>Tessel</value>\n    <value var=\"long\">Tessel \xC3\xA9"
                  "dition</value>\n"
                  "  </entry>\n</group></keys>") +
             dict("<keys><group key=\"MODULE\"><entry key=\"NAME\"><value>Tessel "
                  "DE</value></entry></group></keys>",
                  "ger")));
    EXPECT_EQ(text(1, "MODULE", "NAME"), "Tessel");
    // The two UTF-8 bytes C3 A9 become the single byte E9. The literal is split after the escape
    // because a hex escape takes in all hex digits that follow, and the "d" of "dition" is one.
    EXPECT_EQ(text(1, "MODULE", "NAME", "long"), "Tessel \xE9"
                                                 "dition")
        << "stored in the ANSI code page";
    EXPECT_EQ(text(3, "MODULE", "NAME"), "Tessel DE");
    EXPECT_TRUE(log.contains("Created parser for default product."));
    // The file says "ger", but the log shows the code in upper case.
    EXPECT_TRUE(log.contains("Found language \"GER\""));
    EXPECT_TRUE(log.contains("Successfully read dictionary for language \"ENG\""));
    EXPECT_TRUE(log.contains("Successfully read dictionary file"));
}

TEST_F(DictParserTest, LineBreaksOnlyFromBR) {
    // A raw line break inside a value does not survive: "second\n line" is stored as "second
    // line", while <BR/> gives a real line break. The <BR/> after the keys lies outside any value
    // and is accepted without effect.
    read(doc(dict("<keys><group key=\"G\"><entry key=\"K\"><value>first line<BR/>second\n line</value>"
                  "<value var=\"e\"></value></entry></group></keys><BR/>")));
    EXPECT_EQ(text(1, "G", "K"), "first line\nsecond line");
    EXPECT_EQ(text(1, "G", "K", "e"), "");
    EXPECT_EQ(failure(doc(dict("<keys><group key=\"G\"><entry key=\"K\"><value>a<BR>x</BR></value></entry>"
                               "</group></keys>"))),
              "Argument tag \"<BR>\" is wrong: should always be an empty tag (<BR/>)");
}

TEST_F(DictParserTest, ProductsFilterGroupsAndEntries) {
    // The same body is read twice, once for the default product and once for P, so that each prd
    // form is seen from both sides.
    const std::string body =
        dict("<keys><group key=\"SKIP\" prd=\"Other\"><entry key=\"A\"><value>no</value></entry></group>"
             "<group key=\"G\"><entry key=\"MINE\" prd=\"P\"><value>p</value></entry>"
             "<entry key=\"EMPTY\" prd=\"\"><value>e</value></entry>"
             "<entry key=\"ANY\"><value>any</value></entry></group></keys>");
    read(doc(body));
    // A group that is filtered out takes its entries with it, although entry A has no prd of its
    // own.
    EXPECT_EQ(text(1, "SKIP", "A"), "<none>");
    EXPECT_EQ(text(1, "G", "MINE"), "<none>");
    EXPECT_EQ(text(1, "G", "EMPTY"), "e");
    EXPECT_EQ(text(1, "G", "ANY"), "any");
    // A fresh map is needed because ANY is accepted in both readings and would be a duplicate in
    // the first map.
    EntryMap other;
    CDictParser parser(other, includes, "P");
    std::istringstream is(doc(body));
    parser.parse(is);
    EXPECT_EQ(*other.find(1, "G", "MINE", ""), "p");
    // The mirror of MINE: this entry is read for the default product and skipped for P, while ANY,
    // which has no prd, is read for both.
    EXPECT_EQ(other.find(1, "G", "EMPTY", ""), nullptr);
    EXPECT_EQ(*other.find(1, "G", "ANY", ""), "any");
}

struct FailCase {
    // Printed only when the case fails, to tell the rows of the table apart.
    const char* what;
    std::string xml;
    const char* brief;
};

// The parameter interface is added separately because the fixture derives from the plain Test
// class, and its helpers are wanted here too.
class DictParserFailures : public DictParserTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(DictParserFailures, Brief) {
    EXPECT_EQ(failure(GetParam().xml), GetParam().brief) << GetParam().what;
}

const std::string keys = "<keys/>";
// Each row is a complete document and runs with a fresh fixture, so a duplicate can only come from
// within its own row. The duplicate message lists language, group, key, variant and the new text:
// the second value of K gives [ENG][G][K][][b], where the empty brackets are the missing variant.
INSTANTIATE_TEST_SUITE_P(
    Table, DictParserFailures,
    ::testing::Values(
        FailCase{"unknown element", "<veltra><bogus/></veltra>", "XML tag \"bogus\" was not expected"},
        FailCase{"second root inside", "<veltra><veltra/></veltra>", "XML tag \"veltra\" was not expected"},
        FailCase{"version", "<veltra><dict version=\"2.0\" lang=\"ENG\"/></veltra>",
                 "version \"2.0\" was not expected"},
        FailCase{"no version", "<veltra><dict lang=\"ENG\"/></veltra>",
                 "attribute \"version\" was not found in tag <dict>"},
        FailCase{"no lang", "<veltra><dict version=\"3.0\"/></veltra>",
                 "attribute \"lang\" was not found in tag <dict>"},
        FailCase{"unknown lang", "<veltra><dict version=\"3.0\" lang=\"KLI\"/></veltra>",
                 "Argument attribute \"KLI\" is wrong: language identifier \"KLI\" was not expected"},
        FailCase{"dict outside root", "<dict version=\"3.0\" lang=\"ENG\"/>",
                 "XML tag \"dict\" was not expected"},
        FailCase{"second targets",
                 "<veltra><targets/><dict version=\"3.0\" lang=\"ENG\"/><targets/></veltra>",
                 "XML tag \"targets\" was not expected"},
        FailCase{"second keys", "<veltra><dict version=\"3.0\" lang=\"ENG\"><keys/><keys/></dict></veltra>",
                 "XML tag \"keys\" was not expected"},
        FailCase{"group without key",
                 "<veltra><dict version=\"3.0\" lang=\"ENG\"><keys><group/></keys></dict></veltra>",
                 "attribute \"key\" was not found in tag <group>"},
        FailCase{"entry outside group",
                 "<veltra><dict version=\"3.0\" lang=\"ENG\"><keys><entry key=\"x\"/></keys>"
                 "</dict></veltra>",
                 "XML tag \"entry\" was not expected"},
        FailCase{
            "text in group",
            "<veltra><dict version=\"3.0\" lang=\"ENG\"><keys><group key=\"G\"> stray </group></keys></dict>"
            "</veltra>",
            "text \" stray \" was not expected"},
        FailCase{"duplicate value",
                 "<veltra><dict version=\"3.0\" lang=\"ENG\"><keys><group key=\"G\"><entry "
                 "key=\"K\"><value>a</value>"
                 "<value>b</value></entry></group></keys></dict></veltra>",
                 "Duplicate object dictionary entry \"[ENG][G][K][][b]\" exists"},
        FailCase{
            "duplicate product",
            "<veltra><targets><product><id>P</id><name>First</name></product><product><id>P</id></product>"
            "</targets></veltra>",
            "Argument Product ID \"P\" is wrong: Already used for product First"}));

TEST_F(DictParserTest, AcceptedOrders) {
    // The targets may follow a dict. It is the second targets element that the table above sees
    // refused, not its position.
    EXPECT_EQ(failure(doc(dict(keys) + "<targets/>")), "");
    // Several dict elements may share one file. The rule of a single keys element applies within
    // each dict.
    EXPECT_EQ(failure(doc(dict(keys) + dict(keys, "FRE"))), "");
    // White space directly inside a group is ignored, whereas other text there, such as " stray ",
    // is an error.
    EXPECT_EQ(failure(doc(dict("<keys><group key=\"G\">\n \t</group></keys>"))), "");
    // A product without an id stores its name under the previous id.
    EXPECT_EQ(
        failure(doc("<targets><product><id>A</id><name>x</name></product><product><name>y</name></product>"
                    "</targets>")),
        "");
    // Two values of one entry with different variants.
    read(doc(
        dict("<keys><group key=\"V\"><entry key=\"K\"><value>a</value><value var=\"long\">b</value></entry>"
             "</group></keys>")));
    EXPECT_EQ(text(1, "V", "K", "long"), "b");
}

TEST_F(DictParserTest, IncludesAddToTheSameStore) {
    // An included text is a whole document with its own root and language, not a fragment of the
    // outer one.
    includes.files["inner.xml"] =
        doc(dict("<keys><group key=\"IN\"><entry key=\"K\"><value>inner</value></entry>"
                 "</group></keys>"));
    includes.files["root.xml"] = doc(dict("<keys><group key=\"G\"><entry key=\"K\"><value>x</value></entry>"
                                          "</group></keys>"));
    // A file whose root is an include: nothing else is checked.
    read("<include>inner.xml</include>");
    EXPECT_EQ(text(1, "IN", "K"), "inner");
    // Here the include stands inside the root, and the parser accepts both places.
    read(doc("<include>root.xml</include>"));
    // The record spans both reads, because the include object belongs to the fixture.
    EXPECT_EQ(includes.included, (std::vector<std::string>{"inner.xml", "root.xml"}));
    EXPECT_EQ(text(1, "G", "K"), "x");
    // Defined again by an including file: a duplicate, whichever comes second.
    EXPECT_EQ(failure(doc(dict("<keys><group key=\"IN\"><entry key=\"K\"><value>again</value></entry></group>"
                               "</keys>"))),
              "Duplicate object dictionary entry \"[ENG][IN][K][][again]\" exists");
}

TEST_F(DictParserTest, ProcessingInstructionsAreLoggedOnly) {
    tsltest::LogCapture log;
    read("<?xml-stylesheet href=\"d.css\"?>\n" + doc(""));
    // The instruction is split at the first space into its name and the rest, and the rest is
    // logged with its own quotes unchanged.
    int i = log.indexOf("Processing instruction \"xml-stylesheet\", \"href=\"d.css\"\".");
    // Stops the test here, since a negative index must not reach the lookup in the next line.
    ASSERT_GE(i, 0);
    EXPECT_EQ(log.entries()[i].severity, Error::SevWarning);
}

} // namespace
