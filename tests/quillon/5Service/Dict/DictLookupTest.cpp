/*
 * Exercises text lookup on a store filled by hand, and the splitting of entry names, without a
 * dictionary file. Each fixture object owns an empty map; add() and text() pass to addText and
 * getText with the language first. A lookup tries the exact key in the language asked for, then in
 * "ENG", and at last answers the entry name itself. References in a found text are expanded and
 * the result is stored back, so the order of lookups within a test matters. The EntryName tests
 * cover the way from one joined name to group, key and variant, and back.
 */
#include "Dict/DictEntryMap.h"
#include "Dict/_Imp/DictOldEntries.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Lookup : public testing::Test {
protected:
    Dict::EntryMap map;

    void add(const std::string& lang, const std::string& group, const std::string& key,
             const std::string& variant, const std::wstring& text, const std::string& product = "") {
        // addText takes the text first, unlike this helper. Its answer, whether the entry existed
        // before, is dropped here.
        map.addText(text, lang, group, key, variant, product);
    }
    std::wstring text(const std::string& lang, const std::string& group, const std::string& key,
                      const std::string& variant = "", const std::string& product = "") {
        return map.getText(lang, group, key, variant, product);
    }
};

TEST_F(Lookup, AddTextReplacesAndTellsWhetherTheEntryExisted) {
    EXPECT_FALSE(map.addText(L"one", "ENG", "G", "K", "", ""));
    EXPECT_TRUE(map.addText(L"two", "ENG", "G", "K", "", ""));
    EXPECT_EQ(text("ENG", "G", "K"), L"two");
    // Another product is another entry.
    EXPECT_FALSE(map.addText(L"quillon", "ENG", "G", "K", "", "Quillon"));
    // The product is part of the key: both texts stay side by side and neither replaces the other.
    EXPECT_EQ(text("ENG", "G", "K", "", "Quillon"), L"quillon");
    EXPECT_EQ(text("ENG", "G", "K"), L"two");
}

TEST_F(Lookup, KeysMatchExactlyAndOnlyTheLanguageFallsBack) {
    add("ENG", "CMD", "RUN", "", L"Run");
    add("ENG", "CMD", "RUN", "long", L"Run the command");
    add("GER", "CMD", "RUN", "", L"Ausf\u00fchren");

    EXPECT_EQ(text("GER", "CMD", "RUN"), L"Ausf\u00fchren");
    EXPECT_EQ(text("GER", "CMD", "RUN", "long"), L"Run the command"); // from "ENG"
    EXPECT_EQ(text("", "CMD", "RUN"), L"Run");                        // no language yet
    EXPECT_EQ(text("CMD", "CMD", "RUN"), L"Run");                     // a group in the language place
    // No fall-back from a variant, a product, a group, a key or a case.
    EXPECT_EQ(text("ENG", "CMD", "RUN", "short"), L"CMD_RUN_short");
    // A text without a product does not stand in when a product is asked for.
    EXPECT_EQ(text("ENG", "CMD", "RUN", "", "Quillon"), L"CMD_RUN");
    EXPECT_EQ(text("ENG", "cmd", "RUN"), L"cmd_RUN");
    EXPECT_EQ(text("eng", "CMD", "RUN"), L"Run"); // unknown language: "ENG"
    EXPECT_EQ(text("ENG", "CMD", ""), L"CMD");
    // The empty key keeps its place between two underscores. With a single one, "CMD_short" would
    // look like group CMD with key "short".
    EXPECT_EQ(text("ENG", "CMD", "", "short"), L"CMD__short");
    // For the same key getText() gave the English text above, while this call to find() stays
    // within German.
    EXPECT_EQ(map.find("GER", "CMD", "RUN", "long", "", false), nullptr);
}

TEST_F(Lookup, AMissIsLoggedAndAnswersTheEntryName) {
    test::LogCapture errors(Log::targetsSevError());
    add("ENG", "CMD", "RUN", "", L"Run");
    EXPECT_EQ(text("GER", "CMD", "RUN", "short"), L"CMD_RUN_short");
    // One miss gives one line, although two languages were tried. ASSERT protects the access to
    // entries[0] below.
    ASSERT_EQ(errors.entries.size(), 1u);
    EXPECT_EQ(errors.entries[0].module, "EntryMap");
    // The language asked for, not the "ENG" of the fall-back.
    EXPECT_EQ(errors.entries[0].text, L"Dict entry \"CMD_RUN_short\" was not found in language \"GER\"");
    // A hit logs nothing.
    EXPECT_EQ(text("GER", "CMD", "RUN"), L"Run");
    EXPECT_EQ(errors.entries.size(), 1u);
}

TEST_F(Lookup, ReferencesAreExpandedOnceInTheirOwnLanguage) {
    add("ENG", "MODULE", "NAME", "", L"Quillon");
    add("ENG", "MODULE", "NAME", "long", L"Quillon PDF Optimizer");
    add("ENG", "CMD", "ABOUT", "", L"About @NO_TRANSLATION(Dict.MODULE_NAME_long)");
    add("GER", "CMD", "INFO", "", L"\u00dcber @NO_TRANSLATION(Dict.MODULE_NAME)");

    // The German lookup falls back to the English entry, and its reference is then resolved in
    // "ENG", the language of the text found, not in the "GER" asked for.
    EXPECT_EQ(text("GER", "CMD", "ABOUT"), L"About Quillon PDF Optimizer");
    // "MODULE_NAME" exists only in "ENG": no fall-back inside an expansion.
    EXPECT_EQ(text("GER", "CMD", "INFO"), L"\u00dcber @(Dict.MODULE_NAME)");
    // Expanded for good: the stored text has lost its mark.
    const std::wstring* stored = map.find("ENG", "CMD", "ABOUT", "", "", false);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, L"About Quillon PDF Optimizer");
}

TEST_F(Lookup, ExpansionTable) {
    add("ENG", "X", "LONGONLY", "long", L"the long one");
    add("ENG", "X", "PLAIN", "", L"plain");
    struct Case {
        const wchar_t* stored;
        const wchar_t* expanded;
    };
    // A doubled "@" does not start a reference, and neither does a mark without "(" or without its
    // closing ")"; such texts stay unchanged. Brackets are counted in pairs, so "other(nested)x"
    // is taken as one name.
    const Case cases[] = {
        {L"no references", L"no references"},
        {L"a @@ b @(param) c", L"a @@ b @(param) c"},
        {L"@@NO_TRANSLATION(Dict.X_PLAIN)", L"@@NO_TRANSLATION(Dict.X_PLAIN)"},
        {L"[@NO_TRANSLATION(Dict.X_PLAIN)]", L"[plain]"},
        // "short" missing: the "long" text stands in inside a reference.
        {L"@NO_TRANSLATION(Dict.X_LONGONLY_short)", L"the long one"},
        {L"@NO_TRANSLATION(Dict.X_MISSING)", L"@(Dict.X_MISSING)"},
        {L"@NO_TRANSLATION(other(nested)x) end", L"@(other(nested)x) end"},
        {L"@NO_TRANSLATION(Dict.X_PLAIN", L"@NO_TRANSLATION(Dict.X_PLAIN"},
        {L"ends with @NO_TRANSLATION", L"ends with @NO_TRANSLATION"},
        {L"@NO_TRANSLATION[Dict.X_PLAIN]", L"@NO_TRANSLATION[Dict.X_PLAIN]"},
        {L"@NO_TRANSLATION(Dict)", L"@(Dict)"},
        {L"@NO_TRANSLATION(Dict.)", L"@(Dict.)"},
        {L"@ alone @", L"@ alone @"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A key of its own for each case, so that an expanded text stored for one case cannot
        // answer for another.
        const std::string key = "K" + std::to_string(n++);
        add("ENG", "T", key, "", c.stored);
        EXPECT_EQ(text("ENG", "T", key), c.expanded)
            << "stored: " << testing::PrintToString(std::wstring(c.stored));
    }
    // A direct lookup of the missing "short" variant gives the entry name.
    EXPECT_EQ(text("ENG", "X", "LONGONLY", "short"), L"X_LONGONLY_short");
}

TEST_F(Lookup, ReferenceCyclesStayAsWritten) {
    add("ENG", "C", "SELF", "", L"me: @NO_TRANSLATION(Dict.C_SELF)");
    add("ENG", "C", "A", "", L"A(@NO_TRANSLATION(Dict.C_B))");
    add("ENG", "C", "B", "", L"B(@NO_TRANSLATION(Dict.C_A))");
    EXPECT_EQ(text("ENG", "C", "SELF"), L"me: @NO_TRANSLATION(Dict.C_SELF)");
    // A expands B inside itself; B then meets A, which is still being expanded, and leaves that
    // reference as written, mark included.
    EXPECT_EQ(text("ENG", "C", "A"), L"A(B(@NO_TRANSLATION(Dict.C_A)))");
    // B was finished during the lookup of A and is not expanded a second time, although A is
    // complete by now. Expanding it afresh would have put A's text inside it.
    EXPECT_EQ(text("ENG", "C", "B"), L"B(@NO_TRANSLATION(Dict.C_A))");
}

TEST(EntryName, AnalysisTable) {
    struct Case {
        const char* name;
        const char* group;
        const char* key;
        const char* variant;
    };
    // The variant is taken only from the last part: "GROUP_KEY_short_long" keeps "short" in the
    // key, and in "GROUP_short_X" it is no variant at all. A group also ends where digits begin,
    // so "MSG12_X" gives MSG and "12_X". The last name is written as two literals because "\xE41"
    // would be read as one longer hex escape.
    const Case cases[] = {
        {"GROUP_KEY", "GROUP", "KEY", ""},
        {"GROUP_KEY_short", "GROUP", "KEY", "short"},
        {"dIDS_GROUP_KEY_long", "GROUP", "KEY", "long"},
        {"GROUP_A_B", "GROUP", "A_B", ""},
        {"GROUP_short_X", "GROUP", "short_X", ""},
        {"GROUP_KEY_short_long", "GROUP", "KEY_short", "long"},
        {"MSG12_X", "MSG", "12_X", ""},
        {"A1", "A", "1", ""},
        {"12345", "12", "345", ""},
        {"GROUP__short", "GROUP", "", "short"},
        {"_X_Y", "X", "Y", ""},
        {"GROUP", "GROUP", "", ""},
        {"", "", "", ""},
        {"G\xE4"
         "1_K",
         "G\xE4", "1_K", ""},
    };
    for (const Case& c : cases) {
        const Dict::CEntryKey k = Dict::analyzeEntryName(c.name);
        EXPECT_EQ(k.group, c.group) << c.name;
        EXPECT_EQ(k.key, c.key) << c.name;
        EXPECT_EQ(k.variant, c.variant) << c.name;
    }
    // A name without a group part is only logged.
    test::LogCapture errors(Log::targetsSevError());
    // The result is not looked at; the case is about the log line. The capture is opened after the
    // table, so names from there do not count.
    Dict::analyzeEntryName("ALONE");
    EXPECT_EQ(errors.count("DictAnalyzeEntryName", L"Cannot group entry name: \"ALONE\""), 1);
}

TEST(EntryName, SplitKeepsPartsAndSeparatorsAlternating) {
    // A separator is inserted between letters and digits although the name has none there. Parts
    // stand at even positions and separators at odd ones, and empty parts are kept so that this
    // holds for "A__B" and "G_" too.
    EXPECT_EQ(Dict::splitEntryName("MSG12_X"), (std::vector<std::string>{"MSG", "_", "12", "_", "X"}));
    EXPECT_EQ(Dict::splitEntryName("A__B"), (std::vector<std::string>{"A", "_", "", "_", "B"}));
    EXPECT_EQ(Dict::splitEntryName("G_"), (std::vector<std::string>{"G", "_", ""}));
}

TEST(EntryName, KeyTextAndRoundTrip) {
    EXPECT_EQ(Dict::CEntryKey("G", "K", "V").getKey(), "G_K_V");
    EXPECT_EQ(Dict::CEntryKey("G", "K", "").getKey(), "G_K");
    EXPECT_EQ(Dict::CEntryKey("G", "", "short").getKey(), "G__short");
    EXPECT_EQ(Dict::CEntryKey("G", "", "").getKey(), "G");
    // These names come back unchanged because nothing is dropped or inserted when they are split.
    // "MSG12_X" would not: it splits into MSG and "12_X" and would be joined as "MSG_12_X".
    for (const char* name : {"MODULE_NAME_long", "CMD_RUN", "G__short", "ERR_OPEN_FILE_short"})
        EXPECT_EQ(Dict::CEntryKey(std::string(name)).getKey(), name);
}

} // namespace
