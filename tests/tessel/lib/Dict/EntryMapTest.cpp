/*
 * Tests the dictionary store without files: the language codes, the splitting of old entry names,
 * and an EntryMap filled through addText. Texts are kept by language, group, key and variant. A
 * lookup with find returns a pointer to the text or null, and on first use it replaces the
 * references inside the text and stores the result, so the order of adding and looking up matters.
 */
#include <gtest/gtest.h>

#include "Dict/EntryMap.h"
#include "Error/Assertion.h"
#include "LogCapture.h"

using namespace Dict;

namespace {

TEST(Languages, CodesAndIndexes) {
    EXPECT_EQ(lang2enum("eng"), 1);
    EXPECT_EQ(lang2enum("GER"), 3);
    // Codes are matched without regard to case, and 0 stands for an unknown one.
    EXPECT_EQ(lang2enum("Sve"), 17);
    EXPECT_EQ(lang2enum("XYZ"), 0);
    EXPECT_EQ(lang2enum(""), 0);
    EXPECT_EQ(enum2lang(4), "JAP");
    // The indexes have gaps: the table has 11 languages, but the numbers reach at least 17. An
    // unused number gives an empty code.
    EXPECT_EQ(enum2lang(5), "");
    EXPECT_EQ(enum2lang(0), "");
    EXPECT_EQ(getLanguageTable().size(), 11u);
}

struct NameCase {
    const char* name;
    const char* group;
    const char* key;
    // Whether the name is expected to be logged as one that cannot be grouped.
    bool logged;
};

class EntryNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(EntryNames, Split) {
    tsltest::LogCapture log;
    CEntryKey k = analyzeEntryName(GetParam().name);
    EXPECT_EQ(k.group, GetParam().group);
    EXPECT_EQ(k.key, GetParam().key);
    EXPECT_EQ(k.variant, "");
    EXPECT_EQ(log.contains("Cannot group entry name: \"" + std::string(GetParam().name) + "\""),
              GetParam().logged);
}

// The group ends at the first underscore or at the first digit after a letter: CMD2_OK gives CMD
// and 2_OK, but 12_X gives 12 and X. A leading dIDS is dropped with its underscore. A name that
// cannot be split becomes the group with an empty key, and is logged unless it is empty.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryNames,
    ::testing::Values(NameCase{"MODULE_NAME", "MODULE", "NAME", false},
                      NameCase{"CMD2_OK", "CMD", "2_OK", false}, NameCase{"12_X", "12", "X", false},
                      NameCase{"dIDS_CMD_OK", "CMD", "OK", false}, NameCase{"A_B_C", "A", "B_C", false},
                      NameCase{"A1", "A", "1", false}, NameCase{"TITLE", "TITLE", "", true},
                      NameCase{"dIDS", "", "", true}, NameCase{"", "", "", false}));

class StoreTest : public ::testing::Test {
protected:
    EntryMap map;
};

TEST_F(StoreTest, LookupIsPerLanguageWithoutFallback) {
    map.addText("Hallo", 3, "G", "K", "");
    EXPECT_EQ(*map.find(3, "G", "K", ""), "Hallo");
    EXPECT_EQ(map.find(1, "G", "K", ""), nullptr);
    tsltest::LogCapture log;
    std::string out;
    // Unlike find, this always fills the output, here with the joined name, and logs a warning.
    map.getText(out, 1, "G", "K", "");
    EXPECT_EQ(out, "G_K");
    EXPECT_EQ(log.texts().back(), "dictionary entry \"G_K\" was not found in ENG");
    EXPECT_EQ(log.entries().back().severity, Error::SevWarning);
    // Index 5 has no language code, so the message ends after "in ".
    map.getText(out, 5, "G", "K", "long");
    EXPECT_EQ(out, "G_K_long");
    EXPECT_EQ(log.texts().back(), "dictionary entry \"G_K_long\" was not found in ");
}

TEST_F(StoreTest, AddingAgainWarnsAndReplaces) {
    tsltest::LogCapture log;
    EXPECT_FALSE(map.addText("one", 1, "G", "K", "v"));
    // The result says whether an earlier text was replaced. The store only warns about this, while
    // the parser treats a repeated entry as an error.
    EXPECT_TRUE(map.addText("two", 1, "G", "K", "v"));
    EXPECT_EQ(*map.find(1, "G", "K", "v"), "two");
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"Duplicate object dictionary entry \"ENG, G, K, v\" exists"}));
    EXPECT_EQ(map.addText("", 1, "E", "K", ""), false);
    EXPECT_EQ(*map.find(1, "E", "K", ""), "");
}

TEST_F(StoreTest, ReferencesAreExpandedOnceOnFirstLookup) {
    // X exists only as the variant "long", which a reference accepts when there is no text without
    // a variant.
    map.addText("Global X", 1, "GLOBAL", "X", "long");
    map.addText("A[@NO_TRANSLATION(Dict_GLOBAL_X)]", 1, "G", "ref", "");
    // A reference that cannot be resolved stays in the text in the shortened form @(name), so it
    // is not tried again.
    map.addText("B[@NO_TRANSLATION(Dict_GLOBAL_MISSING)]", 1, "G", "miss", "");
    map.addText("C[@NO_TRANSLATION(Other_X)] @@ @(name) mail@host", 1, "G", "other", "");
    // Without a closing parenthesis the text stays as it is. The next two end with the marker or
    // within it, where the scan must not run past the end of the string.
    map.addText("D[@NO_TRANSLATION(Dict_GLOBAL_X]", 1, "G", "open", "");
    map.addText("E @NO_TRANSLATION", 1, "G", "end", "");
    map.addText("F @NO_TRANSLATIO", 1, "G", "short", "");
    EXPECT_EQ(*map.find(1, "G", "ref", ""), "A[Global X]");
    EXPECT_EQ(*map.find(1, "G", "miss", ""), "B[@(Dict_GLOBAL_MISSING)]");
    EXPECT_EQ(*map.find(1, "G", "other", ""), "C[@(Other_X)] @@ @(name) mail@host");
    EXPECT_EQ(*map.find(1, "G", "open", ""), "D[@NO_TRANSLATION(Dict_GLOBAL_X]");
    EXPECT_EQ(*map.find(1, "G", "end", ""), "E @NO_TRANSLATION");
    EXPECT_EQ(*map.find(1, "G", "short", ""), "F @NO_TRANSLATIO");

    // The empty variant is preferred over "long"; the expanded form stays.
    map.addText("plain", 1, "GLOBAL", "Y", "");
    map.addText("long", 1, "GLOBAL", "Y", "long");
    map.addText("<@NO_TRANSLATION(dict_GLOBAL_Y)>", 1, "G", "pref", "");
    EXPECT_EQ(*map.find(1, "G", "pref", ""), "<plain>");
    // The expanded text has replaced the reference in the store, so a later change of its target
    // no longer shows.
    map.addText("changed", 1, "GLOBAL", "Y", "");
    EXPECT_EQ(*map.find(1, "G", "pref", ""), "<plain>");
}

TEST_F(StoreTest, ReferenceChainsAndCyclesEnd) {
    map.addText("1@NO_TRANSLATION(Dict_C_B)", 1, "C", "A", "");
    map.addText("2@NO_TRANSLATION(Dict_C_C)", 1, "C", "B", "");
    map.addText("3", 1, "C", "C", "");
    // Expansion is recursive: A gives "1" and B, B gives "2" and C, and C gives "3".
    EXPECT_EQ(*map.find(1, "C", "A", ""), "123");
    map.addText("self @NO_TRANSLATION(Dict_S_SELF)", 1, "S", "SELF", "");
    // A text that is still being expanded counts as unresolved, which ends the recursion.
    EXPECT_EQ(*map.find(1, "S", "SELF", ""), "self @(Dict_S_SELF)");
    map.addText("p @NO_TRANSLATION(Dict_S_Q)", 1, "S", "P", "");
    map.addText("q @NO_TRANSLATION(Dict_S_P)", 1, "S", "Q", "");
    EXPECT_EQ(*map.find(1, "S", "P", ""), "p q @(Dict_S_P)");
    // Q was expanded and stored while P was being looked up, so it keeps the point where that
    // cycle was cut. Asking for Q first would have cut it elsewhere.
    EXPECT_EQ(*map.find(1, "S", "Q", ""), "q @(Dict_S_P)");
    // A long chain is cut, not followed until the stack runs out.
    for (int i = 0; i < 200; ++i)
        map.addText("@NO_TRANSLATION(Dict_L_" + std::to_string(i + 1) + ")", 1, "L", std::to_string(i), "");
    map.addText("end", 1, "L", "200", "");
    const std::string* head = map.find(1, "L", "0", "");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->find('\0'), std::string::npos);
    // A shortened reference within the result marks the place where the chain of 200 links was
    // cut.
    EXPECT_NE(head->find("@(Dict_L_"), std::string::npos);
}

TEST_F(StoreTest, AReferenceWithoutParenthesisIsTheAssertion) {
    map.addText("x @NO_TRANSLATION[oops]", 1, "G", "bad", "");
    try {
        map.find(1, "G", "bad", "");
        // Reached only if the lookup returns normally, which would mean that the bracket was
        // accepted in place of a parenthesis.
        FAIL();
    } catch (Error::TAssertionFailed& e) {
        EXPECT_NE(e.getData().message().getText(true).find("\"*itLParan=='('\""), std::string::npos);
    }
}

} // namespace
