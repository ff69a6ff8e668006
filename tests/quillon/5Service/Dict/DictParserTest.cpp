/*
 * Feeds small XML dictionaries, held as strings, through the dictionary parser and checks which
 * values and include names reach its callbacks, in what order, and what its exceptions say. A
 * helper joins two recorders and a language filter to a new parser for each run, and most tests
 * then compare what was recorded. The one test of duplicates puts a real entry map behind the
 * parser instead. The current language is global state which a parse can change, so the fixture
 * sets it before each test and empties it afterwards. The name tables are checked last, without a
 * parser.
 */
#include "Dict/DictParser.h"

#include "ExcText.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One delivered value, flattened so that whole sequences can be compared at once. The fields stand
// in the order of the callback's arguments, because the tests fill them by position.
struct Value {
    std::string lang, product, group, key, variant;
    std::wstring text;
    bool operator==(const Value& o) const {
        return lang == o.lang && product == o.product && group == o.group && key == o.key &&
               variant == o.variant && text == o.text;
    }
};

// GoogleTest prints values with this when a comparison fails. The wide text goes through
// PrintToString, since a narrow stream cannot print a std::wstring.
std::ostream& operator<<(std::ostream& os, const Value& v) {
    return os << "[" << v.lang << "][" << v.product << "][" << v.group << "][" << v.key << "][" << v.variant
              << "][" << testing::PrintToString(v.text) << "]";
}

// Keeps values in order of arrival. It lives outside the parser, so what came before an exception
// can still be examined.
struct Recording : Dict::CDictParser::CProcessCB {
    std::vector<Value> values;
    bool processData(const std::string& lang, const std::string& product, const std::string& group,
                     const std::string& key, const std::string& variant, const std::wstring& text) override {
        values.push_back({lang, product, group, key, variant, text});
        // With false the parse goes on to the next value, as the tests that expect several values
        // show.
        return false;
    }
};

// Only notes the names and opens nothing, so an include never starts a second parse here.
struct Includes : Dict::CDictParser::CIncludeCB {
    std::vector<std::wstring> names;
    void include(Dict::CDictParser::CProcessCB&, const std::wstring& name,
                 const std::set<std::string>&) override {
        names.push_back(name);
    }
};

struct RefuseGerman : Dict::EntryMap::CLangCallback {
    bool accept(std::string language) override { return language != "GER"; }
};

// One parse of a document given as text.
struct Parse {
    // Both recorders keep their content between runs. A second run on the same object would append
    // to the first, so the tests take a new Parse for each document.
    Recording values;
    Includes includes;
    Dict::EntryMap::CLangCallback acceptAll;

    void run(const std::string& doc, const std::set<std::string>& products = {},
             Dict::EntryMap::CLangCallback* lang = nullptr) {
        // A default argument cannot name the member acceptAll, so null stands for it and is
        // replaced here.
        Dict::CDictParser parser(values, includes, products, lang != nullptr ? *lang : acceptAll);
        std::istringstream is(doc);
        // The path is only a label, as the content comes from the stream. It returns in the "file"
        // parameter of a failure.
        parser.parse(is, L"C:\\dict\\test.xml");
    }

    // The text of the failure of a parse, or empty.
    std::wstring failure(const std::string& doc, const std::set<std::string>& products = {}) {
        // Only parser failures become text. Other exceptions, such as the cancellation by a
        // refused language, are not meant to end up here, and tests for them call run() directly.
        try {
            run(doc, products);
        } catch (const Dict::XExcDictParser& e) {
            return test::textOf(e);
        }
        return L"";
    }
};

std::string wrap(const std::string& keys) {
    return "<veltra>\n<dict version=\"3.0\" lang=\"ENG\">\n<keys>\n" + keys +
           "\n</keys>\n</dict>\n</veltra>\n";
}

class DictParser : public testing::Test {
protected:
    // A language that is already set is not replaced by the first section of a document.
    void SetUp() override { Dict::setLanguage("ENG"); }
    void TearDown() override { Dict::setLanguage(""); }
};

TEST_F(DictParser, DeliversEveryValueWithItsKeys) {
    Parse p;
    // The literal is split after \x9F because a hex escape swallows all hex digits that follow,
    // and the "e" of the word would be one of them.
    p.run("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<veltra>\n"
          "  <targets><product><id>Quillon</id><name>Quillon</name></product></targets>\n"
          "  <dict version=\"3.0\" lang=\"ENG\">\n"
          "    <keys>\n"
          "      <group key=\"MODULE\" other=\"ignored\">\n"
          "        <entry key=\"NAME\"><value>Quillon</value><value var=\"long\" lang=\"x\">Quillon "
          "PDF</value></entry>\n"
          "        <entry key=\"TEXT\"><value>\n"
          "Two\n"
          "\n"
          "lines</value></entry>\n"
          "        <entry key=\"EMPTY\"><value>  </value></entry>\n"
          "        <entry key=\"UTF8\"><value>Gr\xC3\xBC\xC3\x9F"
          "e &amp; &#x20AC;</value></entry>\n"
          "      </group>\n"
          "    </keys>\n"
          "  </dict>\n"
          "  <dict version=\"3.0\" lang=\"GER\"><keys><group key=\"MODULE\"><entry "
          "key=\"NAME\"><value>Quillon</value></entry></group></keys></dict>\n"
          "</veltra>\n");
    // The language is that of the <dict>, not the lang="x" on a value, and the unknown attribute
    // of the group has no effect. In TEXT the leading line feed stays but the empty line goes:
    // "\nTwo\n\nlines" arrives as "\nTwo\nlines". A value of blanks only is still delivered, as an
    // empty text.
    const std::vector<Value> expected = {
        {"ENG", "", "MODULE", "NAME", "", L"Quillon"},
        {"ENG", "", "MODULE", "NAME", "long", L"Quillon PDF"},
        {"ENG", "", "MODULE", "TEXT", "", L"\nTwo\nlines"},
        {"ENG", "", "MODULE", "EMPTY", "", L""},
        {"ENG", "", "MODULE", "UTF8", "", L"Gr\u00fc\u00dfe & \u20ac"},
        {"GER", "", "MODULE", "NAME", "", L"Quillon"},
    };
    EXPECT_EQ(p.values.values, expected);
}

TEST_F(DictParser, ProductsDecideWhichValuesAreDelivered) {
    // ENTRYPRD has its own prd inside a group of another product, which shows that the entry's
    // product wins. GROUPPRD has none and takes over the group's.
    const std::string doc = wrap("<group key=\"G\" prd=\"Tessel\">"
                                 "<entry key=\"GROUPPRD\"><value>t</value></entry>"
                                 "<entry key=\"ENTRYPRD\" prd=\"Quillon\"><value>q</value></entry>"
                                 "</group>"
                                 "<group key=\"H\"><entry key=\"NONE\"><value>n</value></entry></group>");
    struct Case {
        std::set<std::string> products;
        std::vector<std::string> delivered; // key:product
    };
    // Values without a product pass in every case. With {"Quillon"}, GROUPPRD counts as Tessel and
    // is dropped, while ENTRYPRD passes. "ALL" is no product of the document but lets both
    // through, and an empty set lets neither through.
    const Case cases[] = {
        {{}, {"NONE:"}},
        {{"Quillon"}, {"ENTRYPRD:Quillon", "NONE:"}},
        {{"Tessel"}, {"GROUPPRD:Tessel", "NONE:"}},
        {{"ALL"}, {"GROUPPRD:Tessel", "ENTRYPRD:Quillon", "NONE:"}},
    };
    for (const Case& c : cases) {
        Parse p;
        p.run(doc, c.products);
        std::vector<std::string> got;
        for (const Value& v : p.values.values)
            got.push_back(v.key + ":" + v.product);
        EXPECT_EQ(got, c.delivered) << testing::PrintToString(c.products);
    }
}

TEST_F(DictParser, FormatErrors) {
    struct Case {
        std::string doc;
        const wchar_t* message; // part of the failure text
    };
    // The version is compared as text, so "3.00" and "3" fail although they equal 3.0 as numbers.
    // Tag names are case-sensitive. Loose text gives two different failures: before a <value> it
    // is mingled with tags, after one the text itself is reported. For a repeated product ID the
    // message names the product that took it first.
    const Case cases[] = {
        {"<veltra><dict lang=\"ENG\"/></veltra>", L"attribute version was not found in tag <dict>"},
        {"<veltra><dict version=\"3.00\" lang=\"ENG\"/></veltra>", L"version 3.00 was not expected"},
        {"<veltra><dict version=\"3\" lang=\"ENG\"/></veltra>", L"version 3 was not expected"},
        {"<veltra><dict version=\"3.0\"/></veltra>", L"attribute lang was not found in tag <dict>"},
        {"<veltra><dict version=\"3.0\" lang=\"\"/></veltra>",
         L"Argument attribute  is wrong: language identifier  was not expected"},
        {"<dict version=\"3.0\" lang=\"ENG\"/>", L"XML tag dict was not expected"},
        {"<veltra><veltra/></veltra>", L"XML tag veltra was not expected"},
        {wrap("<group key=\"G\"><entry key=\"K\"><Value>x</Value></entry></group>"),
         L"XML tag Value was not expected"},
        {wrap("<group><entry key=\"K\"/></group>"), L"attribute key was not found in tag <group>"},
        {wrap("<group key=\"G\"><entry/></group>"), L"attribute key was not found in tag <entry>"},
        {wrap("<entry key=\"K\"/>"), L"XML tag entry was not expected"},
        {wrap("<group key=\"G\"><entry key=\"K\">loose<value/></entry></group>"),
         L"freely mingling text and tags not supported"},
        {wrap("<group key=\"G\"><entry key=\"K\"><value/>loose</entry></group>"),
         L"text loose was not expected"},
        {"<veltra><dict version=\"3.0\" lang=\"ENG\"><keys/><keys/></dict></veltra>",
         L"XML tag keys was not expected"},
        {"<veltra><targets/><targets/></veltra>", L"XML tag targets was not expected"},
        {"<veltra><targets><product><id>Q</id><name>First</name></product>"
         "<product><id>Q</id></product></targets></veltra>",
         L"Argument Product ID Q is wrong: Already used for product First"},
        {"<veltra><unknown/></veltra>", L"XML tag unknown was not expected"},
    };
    for (const Case& c : cases) {
        Parse p;
        // A document that parses gives an empty text, in which no expected message can be found,
        // so wrongly accepted input fails here too.
        const std::wstring text = p.failure(c.doc);
        EXPECT_NE(text.find(c.message), std::wstring::npos)
            << c.doc << "\n  gave: " << testing::PrintToString(text);
    }
}

TEST_F(DictParser, AKeysSectionPerDictAndTargetsAnywhere) {
    Parse p;
    // Two <keys> are an error inside one <dict>, but here each <dict> has its own. Both use the
    // same language, and <targets> may stand between them.
    p.run("<veltra>\n"
          "<dict version=\"3.0\" lang=\"ENG\"><keys><group key=\"A\"><entry "
          "key=\"K\"><value>1</value></entry></group></keys></dict>\n"
          "<targets><product><id>Q</id><name>Q</name></product></targets>\n"
          "<dict version=\"3.0\" lang=\"ENG\"><keys><group key=\"B\"><entry "
          "key=\"K\"><value>2</value></entry></group></keys></dict>\n"
          "</veltra>\n");
    EXPECT_EQ(p.values.values.size(), 2u);
}

TEST_F(DictParser, FailureNamesLineAndFile) {
    Parse p;
    try {
        p.run("<veltra>\n<dict version=\"3.0\" lang=\"ENG\">\n<keys>\n<group key=\"G\">\n<entry "
              "key=\"K\">text</entry>\n");
        FAIL() << "no exception";
    } catch (const Dict::XExcDictParser& e) {
        EXPECT_EQ(test::param(e, "lineNumber"), L"5");
        EXPECT_EQ(test::param(e, "file"), L"C:\\dict\\test.xml");
        EXPECT_EQ(test::param(e, "line"), L"<entry key=\"K\">text</entry>\n");
    }
    // A syntax error carries the parser's tag as well.
    EXPECT_NE(Parse().failure("<veltra>\n<dict\n"), L"");
}

TEST_F(DictParser, RefusedLanguageCancelsAfterItsLine) {
    Parse p;
    RefuseGerman refuse;
    // The refused section stands complete on one line and the next section on the line after. SAME
    // is therefore still delivered before the cancellation, and LATER is not.
    const std::string doc = "<veltra>\n"
                            "<dict version=\"3.0\" lang=\"GER\"><keys><group key=\"G\"><entry "
                            "key=\"SAME\"><value>s</value></entry></group></keys></dict>\n"
                            "<dict version=\"3.0\" lang=\"ENG\"><keys><group key=\"G\"><entry "
                            "key=\"LATER\"><value>l</value></entry></group></keys></dict>\n"
                            "</veltra>\n";
    EXPECT_THROW(p.run(doc, {}, &refuse), XML::XExcXMLParserCanceled);
    // An assertion that ends the test, because the next line reads the first element.
    ASSERT_EQ(p.values.values.size(), 1u);
    EXPECT_EQ(p.values.values[0].key, "SAME");
}

TEST_F(DictParser, FirstSectionSetsAnEmptyLanguage) {
    // Undoes the fixture's "ENG", as only an empty language is filled by the parse. GER comes
    // first and stays, although an ENG section follows.
    Dict::setLanguage("");
    Parse p;
    p.run("<veltra><dict version=\"3.0\" lang=\"GER\"/><dict version=\"3.0\" lang=\"ENG\"/></veltra>");
    EXPECT_EQ(Dict::getLanguage(), "GER");
}

TEST_F(DictParser, IncludeNamesPassAsWritten) {
    Parse p;
    // An <include> may itself be the root of a document.
    p.run("<include>only.xml</include>");
    EXPECT_EQ(p.includes.names, (std::vector<std::wstring>{L"only.xml"}));
    Parse q;
    q.run("<veltra>\n<include>sub\\a.xml</include>\n<include>\nnext.xml\n</"
          "include>\n<include><include>in.xml</include></include>\n</veltra>\n");
    // Line feeds and backslashes stay in the names. Of the nested pair the inner one ends first,
    // so "in.xml" comes before the empty name of the outer.
    EXPECT_EQ(q.includes.names, (std::vector<std::wstring>{L"sub\\a.xml", L"\nnext.xml\n", L"in.xml", L""}));
}

TEST_F(DictParser, StandardCallbackRefusesDuplicates) {
    Dict::EntryMap map;
    Dict::CDictParser::CStdProcessCB store(&map);
    Includes includes;
    Dict::EntryMap::CLangCallback all;
    Dict::CDictParser parser(store, includes, {}, all);
    // Both entries agree in language, group and key and have neither product nor variant, so the
    // second collides with the first. The message quotes the refused text "two", while the map
    // keeps "one".
    std::istringstream is(wrap("<group key=\"G\"><entry key=\"K\"><value>one</value></entry></group>\n"
                               "<group key=\"G\"><entry key=\"K\"><value>two</value></entry></group>"));
    try {
        parser.parse(is, L"dup.xml");
        FAIL() << "no exception";
    } catch (const Dict::XExcDictParser& e) {
        const std::wstring text = test::textOf(e);
        EXPECT_NE(text.find(L"Duplicate object dictionary entry [ENG][G][K][][][two] exists"),
                  std::wstring::npos)
            << text;
    }
    // What was read before the error stays.
    EXPECT_EQ(map.getText("ENG", "G", "K", "", ""), L"one");
}

TEST(DictTables, NamesAndIds) {
    // Numbers outside the tables give a marker text instead of failing, and unknown names give the
    // invalid constant. The name lookup is case-sensitive, so "Include" is unknown.
    EXPECT_EQ(Dict::tag2Name(Dict::etCompany), "veltra");
    EXPECT_EQ(Dict::tag2Name(Dict::etValue), "value");
    EXPECT_EQ(Dict::tag2Name(99), "<invalid tag>");
    EXPECT_EQ(Dict::att2Name(Dict::eaVar), "var");
    EXPECT_EQ(Dict::att2Name(-1), "<invalid attribute>");
    EXPECT_EQ(Dict::name2Tag("include"), Dict::etInclude);
    EXPECT_EQ(Dict::name2Tag("Include"), Dict::etInvalid);
    EXPECT_EQ(Dict::name2Att("prd"), Dict::eaPrd);
    EXPECT_EQ(Dict::name2Att("nope"), Dict::eaInvalid);
    // The same text that the version attribute has to match in the documents above.
    EXPECT_EQ(Dict::g_formatVersion, "3.0");
}

} // namespace
