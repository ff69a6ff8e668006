/*
 * Tests a settings library from both ends: what its writer puts out, and what its parser and
 * engine accept, refuse or keep. Helpers build a small XML document, a read carries it into an
 * engine, and the checks look at entries, features, flags or the exception's text; in the other
 * direction an engine is filled in code and its output compared as text or read back by a second
 * engine. Modified flags tie the cases together: assignments and inserts set them, and a write or
 * a rollback clears them, so the order of checks and writes matters. The file cases use real
 * folders and have chosen Windows calls fail to see that the old file survives.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Log/Log.h"
#include "Settings/SettingsEngine.h"
#include "StdUtil/StdUtilExc.h"

#include <windows.h>
#include <winsi/standin.h>

#include <iterator>
#include <sstream>
#include <stdexcept>
#include "byte_feed.h"

using ::testing::HasSubstr;

// A value whose text form fails on demand, to break a write in the middle.
struct CBomb {
    // Off by default and after fromText, so entries can be built and inserted without a throw. A
    // test arms the value only when the next write has to fail.
    bool armed = false;
    // Visitors know the three value types only.
    operator int32_t() const { return armed ? 1 : 0; }
};

template <>
struct Settings::Detail::CFeatureValue<CBomb> {
    // An unarmed value writes as empty text, and reading ignores the text, so the bomb never comes
    // back armed from a document.
    static const char* typeName() { return "bomb"; }
    static Settings::utf8string toText(const CBomb& value) {
        if (value.armed)
            throw std::runtime_error("no text form");
        return Settings::utf8string();
    }
    static CBomb fromText(const Settings::utf8string&) { return CBomb(); }
};

namespace {

// Every case runs with the whole text and with one byte per read.
class SettingsParser : public testsupport::FedSuite {};
class SettingsEngine : public testsupport::FedSuite {};

// The macro's first argument is both the C++ type and the feature's name in the document, so the
// names in the test documents must match these letter for letter. The order in the FeatureList
// below gives the index in features and the order of writing.
QLN_SETTINGS_FEATURE(Window_Feat_X, int32_t)
QLN_SETTINGS_FEATURE(Window_Feat_Y, int32_t)
QLN_SETTINGS_FEATURE(Window_Feat_Width, int32_t)
QLN_SETTINGS_FEATURE(Window_Feat_Height, int32_t)
QLN_SETTINGS_FEATURE(Window_Feat_Splitter, std::wstring)
QLN_SETTINGS_FEATURE(Window_Feat_UserData, Settings::CBinaryString)

typedef Settings::CStaticSetting<Settings::FeatureList<Window_Feat_X, Window_Feat_Y, Window_Feat_Width,
                                                       Window_Feat_Height, Window_Feat_Splitter, Window_Feat_UserData>,
                                 1, 1>
    CWindowSetting;
// The pair 1, 1 in the setting type is the format version: it is written as version="1.1", and a
// read refuses a higher minor or another major number.
typedef Settings::CStaticSettingsEngine<CWindowSetting> CEngine;
typedef Settings::utf8string utf8string;

// Copies the bytes one by one without converting an encoding, so a character outside ASCII must be
// given as its UTF-8 bytes.
utf8string u8(const std::string& s) { return utf8string(s.begin(), s.end()); }

// Takes the engine as non-const because a successful write also clears the modified flags. A check
// that needs those flags must come before this call.
std::string written(CEngine& engine) {
    std::ostringstream os;
    engine.write(os);
    return os.str();
}

std::wstring textOf(const Error::CException& e) { return e.getData().message.getText(true); }

// Reads a document into the engine and answers the Parser exception's text,
// or "" when the read succeeds.
std::wstring readError(CEngine& engine, const std::string& document, bool inherited = false) {
    testsupport::FeedStream is(document);
    // The base callback accepts each duplicate name, so documents read through this helper may
    // repeat names.
    Settings::CDuplicateNameCB accept;
    try {
        engine.read(is, inherited, accept);
    } catch (const Settings::TExcParser& e) {
        return textOf(e);
    }
    return L"";
}

// The body goes in as it is, without escaping, so callers pass finished markup with its own line
// ends. Lines end in \n here, while the writer puts out \r\n; the parser has to take both.
std::string fileWith(const std::string& prefsBody, const std::string& version = "1.1",
                     const std::string& format = "WindowPrefs") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<veltra>\n<prefs format=\"" + format + "\" version=\"" +
           version + "\">\n" + prefsBody + "</prefs>\n</veltra>\n";
}

// Fits a setting as well as a set. Every entry built from it is named W, so using it twice in one
// document makes a duplicate on purpose.
const std::string kAttrs = "id=\"0123\" name=\"W\" comment=\"\" rating=\"0\" count=\"0\" lock=\"0\" active=\"1\"";

// The value is not escaped, so a caller can pass a character reference such as &#9; through to the
// parser.
std::string feat(const std::string& type, const std::string& name, const std::string& value) {
    return "<feat type=\"" + type + "\"><name>" + name + "</name><value>" + value + "</value></feat>\n";
}

// A folder of its own on the sandboxed system drive.
std::wstring freshFolder() {
    // Counts through the whole run, so each call gets another name: settings1, settings2 and so
    // on. Cases that list a folder's content rely on not sharing it.
    static int n = 0;
    wchar_t temp[MAX_PATH + 1];
    EXPECT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    // GetTempPathW ends its path with a backslash, so the name can follow directly.
    std::wstring folder = std::wstring(temp) + L"settings" + std::to_wstring(++n);
    // The last error is looked at only when the creation failed, so it still belongs to that call.
    // A folder that is already there is accepted.
    EXPECT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    return folder;
}

std::string readAll(const std::wstring& path) {
    // Binary mode keeps \r\n as two characters, so two results compare byte for byte. A file that
    // cannot be opened gives the text <missing>, which shows up in a failed comparison instead of
    // looking like an empty file.
    FILE* f = _wfsopen(path.c_str(), L"rb", _SH_DENYNO);
    if (!f)
        return "<missing>";
    std::string s;
    char buf[4096];
    size_t n;
    // Appends by count and not as a C string, so zero bytes are kept and a short last block adds
    // only what was read.
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

// The names in a folder, without "." and "..".
std::vector<std::wstring> namesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    // A folder that cannot be searched gives an empty list, which fails the comparisons made with
    // it.
    if (h == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileW has already filled in the first entry, so the body must run once before
    // FindNextFileW overwrites it.
    do {
        if (std::wstring(fd.cFileName) != L"." && std::wstring(fd.cFileName) != L"..")
            names.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    // A search handle has to be closed with FindClose, not with CloseHandle.
    FindClose(h);
    return names;
}

TEST(SettingsModel, NewSettingHasDefaultsAndAGeneratedId) {
    CWindowSetting s(L"About");
    EXPECT_EQ(s.get<Window_Feat_X>().value, 0);
    EXPECT_EQ(s.get<Window_Feat_Height>().value, 0);
    EXPECT_TRUE(s.get<Window_Feat_Splitter>().value.empty());
    EXPECT_TRUE(s.get<Window_Feat_UserData>().value.empty());
    EXPECT_FALSE(s.isContentModified());
    ASSERT_EQ(s.id.size(), 32u);
    // No character outside the set is found, so the 32 characters are all lower-case hex digits.
    EXPECT_EQ(s.id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(CWindowSetting(L"About").id, s.id) << "ids of records made together must differ";
    ASSERT_EQ(s.features.size(), 6u);
    // features is the run-time view in FeatureList order; index 4 is the fifth type in the list.
    EXPECT_EQ(s.features[4]->getName(), L"Window_Feat_Splitter");
}

TEST(SettingsModel, CopyKeepsIdAndOwnFlagButNotFeatureFlags) {
    CWindowSetting s(L"About");
    // The assignment sets the flag of this one feature. The setting's own flag is separate and is
    // set by hand on the next line.
    s.feature<Window_Feat_X>() = 5;
    s.modified = true;
    CWindowSetting copy(s);
    EXPECT_EQ(copy.id, s.id);
    EXPECT_TRUE(copy.modified);
    EXPECT_EQ(copy.get<Window_Feat_X>().value, 5);
    // The copy's own flag was just seen to be true, so isContentModified answers for the features
    // alone; their values are copied but their flags start cleared.
    EXPECT_FALSE(copy.isContentModified());
    EXPECT_EQ(copy.features[0], static_cast<Settings::CDynamicFeature*>(&copy.feature<Window_Feat_X>()))
        << "the copy's run-time view must point at its own features";
}

TEST(SettingsModel, InheritedRecordIsLockedAndNeverWritten) {
    CWindowSetting s("id", L"Old", L"", 0, 0, /*lock*/ false, true, /*inherited*/ true);
    // The constructor got false for lock; being inherited overrides it.
    EXPECT_TRUE(s.lock);
    s.modified = true;
    s.feature<Window_Feat_Y>() = 3;
    std::ostringstream os;
    {
        // The inner block matters: the root's closing tag is written when the element is
        // destroyed, which must happen before the stream's text is compared.
        Settings::CXMLWriter writer(os);
        Settings::CXMLElement root(writer, Settings::tag2Name(Settings::etVeltra));
        s.write(root);
    }
    EXPECT_EQ(os.str(), "<veltra>\r\n</veltra>\r\n");
    // The flags are cleared although the record was skipped; otherwise an engine holding changed
    // inherited entries would count as modified after every save.
    EXPECT_FALSE(s.modified);
    EXPECT_FALSE(s.isContentModified());
}

TEST(SettingsModel, ValueTextForms) {
    using Settings::Detail::CFeatureValue;
    EXPECT_EQ(CFeatureValue<int32_t>::toText(-5), u8("-5"));
    // Reading stops at the first character that is not part of the number, so the tail is dropped.
    // Only a text with no leading number, or one out of range such as 2147483648, one above the
    // int32_t maximum, throws.
    EXPECT_EQ(CFeatureValue<int32_t>::fromText(u8("12ab")), 12);
    EXPECT_THROW(CFeatureValue<int32_t>::fromText(u8("ab")), StdUtil::TExcStreamCast);
    EXPECT_THROW(CFeatureValue<int32_t>::fromText(u8("2147483648")), StdUtil::TExcStreamCast);
    EXPECT_EQ(CFeatureValue<Settings::CBinaryString>::toText({0x0A, 0xFF}), u8("0aff"));

    const struct {
        const char* text;
        std::vector<unsigned char> bytes;
    } reads[] = {
        {"0aff", {0x0A, 0xFF}}, {"0AFF", {0x0A, 0xFF}}, {"0aFf", {0x0A, 0xFF}}, {"123", {0x12}},
        {"12 34", {0x12}},      {"1 2", {}},            {"", {}},
    };
    // Hex digits are taken in pairs, in either case, until a pair is incomplete. "123" gives 0x12
    // and drops the 3, "12 34" stops at the space, and "1 2" fails on its first pair and gives no
    // bytes. None of these throws.
    for (const auto& r : reads)
        EXPECT_EQ(CFeatureValue<Settings::CBinaryString>::fromText(u8(r.text)), Settings::CBinaryString(r.bytes))
            << r.text;
}

TEST(SettingsWriter, WritesTheDocumentedLayout) {
    CEngine engine(L"WindowPrefs");
    Settings::CDuplicateNameCB accept;
    // The id is given here because a generated one would differ from run to run and the output
    // could not be compared as a whole.
    CWindowSetting about("00112233445566778899aabbccddeeff", L"About", L"", 0, 0, false, true, false);
    about.feature<Window_Feat_X>() = 120;
    about.feature<Window_Feat_Y>() = 80;
    about.feature<Window_Feat_Width>() = 400;
    about.feature<Window_Feat_Height>() = 300;
    about.feature<Window_Feat_Splitter>() = std::wstring(L"a<b");
    about.feature<Window_Feat_UserData>() = Settings::CBinaryString{0x0A, 0xFF};
    engine.insertSetting(engine.end(), about);
    // Rating 2, count 1, locked and not active, so each attribute differs from the setting's above
    // and a swapped pair would show in the output.
    engine.getAdder().addSet("ffeeddccbbaa99887766554433221100", L"Dialogs", L"R&D", 2, 1, true, false, {"About"},
                             accept, false);

    std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<veltra>\r\n"
                           "\t<prefs format=\"WindowPrefs\" version=\"1.1\">\r\n"
                           "\t\t<setting id=\"00112233445566778899aabbccddeeff\" name=\"About\" comment=\"\" "
                           "rating=\"0\" count=\"0\" lock=\"0\" active=\"1\">\r\n";
    // Appends to expected by reference, so the calls below must follow the order of the
    // FeatureList. The value has to be passed in its escaped form.
    auto feature = [&expected](const char* type, const char* name, const char* value) {
        expected += std::string("\t\t\t<feat type=\"") + type + "\">\r\n\t\t\t\t<name>" + name +
                    "</name>\r\n\t\t\t\t<value>" + value + "</value>\r\n\t\t\t</feat>\r\n";
    };
    feature("int", "Window_Feat_X", "120");
    feature("int", "Window_Feat_Y", "80");
    feature("int", "Window_Feat_Width", "400");
    feature("int", "Window_Feat_Height", "300");
    feature("string", "Window_Feat_Splitter", "a&lt;b");
    feature("binary", "Window_Feat_UserData", "0aff");
    expected += "\t\t</setting>\r\n"
                "\t\t<set id=\"ffeeddccbbaa99887766554433221100\" name=\"Dialogs\" comment=\"R&amp;D\" "
                "rating=\"2\" count=\"1\" lock=\"1\" active=\"0\">\r\n"
                "\t\t\t<setting>About</setting>\r\n\t\t</set>\r\n\t</prefs>\r\n</veltra>\r\n";
    // Must stand before the write, which clears what is checked here.
    EXPECT_TRUE(engine.isModified());
    EXPECT_EQ(written(engine), expected);
    EXPECT_FALSE(engine.isModified()) << "writing clears every modified flag";
}

TEST(SettingsWriter, EmptyEngineWritesFiveLines) {
    CEngine engine(L"WindowPrefs");
    // The prefs element is written even without entries, with its end tag on a line of its own, so
    // that format and version are there for a later read.
    EXPECT_EQ(written(engine), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<veltra>\r\n"
                               "\t<prefs format=\"WindowPrefs\" version=\"1.1\">\r\n\t</prefs>\r\n</veltra>\r\n");
}

TEST(SettingsWriter, EscapesAndEncodes) {
    // Tab and line ends become character references because an XML parser turns the plain
    // characters into spaces inside an attribute value.
    EXPECT_EQ(Settings::escapeXML(L"a\tb\nc\rd"), L"a&#9;b&#10;c&#13;d");
    // Other control characters are not allowed in XML 1.0, not even as references, so each becomes
    // a space. 0x7F is allowed and stays as it is.
    EXPECT_EQ(Settings::escapeXML(L"\x01x\x1B"), L" x ");
    EXPECT_EQ(Settings::escapeXML(L"\"'&<>\x7F"), L"&quot;&apos;&amp;&lt;&gt;\x7F");
    // These two code points and lone halves of a surrogate pair are no XML characters. Each is
    // replaced by U+FFFD, and the text around it is kept.
    EXPECT_EQ(Settings::escapeXML(std::wstring(L"\xFFFE\xFFFF")), L"\xFFFD\xFFFD");
    EXPECT_EQ(Settings::escapeXML(std::wstring(1, wchar_t(0xD800)) + L"x"), L"\xFFFDx");
    EXPECT_EQ(Settings::escapeXML(std::wstring(1, wchar_t(0xDC00))), L"\xFFFD");
    // A pair held as two units stays a pair, and is written as one four-byte character.
    const std::wstring pair = {wchar_t(0xD83D), wchar_t(0xDE00)};
    // 0xD83D and 0xDE00 together stand for 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, so neither
    // half may be treated as a lone one.
    EXPECT_EQ(Settings::escapeXML(pair), pair);
    EXPECT_EQ(Encoding::convert<utf8string>(Settings::escapeXML(pair)), u8("\xF0\x9F\x98\x80"));

    std::ostringstream os;
    Settings::CXMLWriter writer(os);
    // Here the same character sits in a single wchar_t, which needs a type wider than 16 bits. It
    // must give the same four bytes as the pair above; 0xE9 takes two.
    writer.writeText(Encoding::convert<utf8string>(std::wstring(L"\xE9\x1F600")));
    EXPECT_EQ(os.str(), "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(SettingsWriter, EmptyTextsInheritedTextsAndNumberLimits) {
    std::ostringstream os;
    {
        Settings::CXMLWriter writer(os);
        Settings::CXMLElement root(writer, Settings::tag2Name(Settings::etVeltra));
        // 65535 and 4294967295 are the largest 16-bit and 32-bit unsigned values; a signed
        // conversion on the way out would print them as negative numbers.
        Settings::CStaticSet<CWindowSetting> empty("e", L"Empty", L"", 65535, 4294967295u, true, false, false, {});
        empty.write(root);
        Settings::CStaticFeature<Window_Feat_Splitter> splitter;
        splitter.write(root);
        // The attribute appears only when this text is not empty: the first write of the feature
        // has none, the second shows inherited="base".
        splitter.inherited = "base";
        splitter.write(root);
    }
    EXPECT_EQ(os.str(), "<veltra>\r\n"
                        "\t<set id=\"e\" name=\"Empty\" comment=\"\" rating=\"65535\" count=\"4294967295\" lock=\"1\" "
                        "active=\"0\">\r\n\t</set>\r\n"
                        "\t<feat type=\"string\">\r\n\t\t<name>Window_Feat_Splitter</name>\r\n\t\t<value></value>\r\n"
                        "\t</feat>\r\n"
                        "\t<feat type=\"string\" inherited=\"base\">\r\n\t\t<name>Window_Feat_Splitter</name>\r\n"
                        "\t\t<value></value>\r\n\t</feat>\r\n"
                        "</veltra>\r\n");
}

TEST(SettingsWriter, LookUpTables) {
    // A number without a name gives a placeholder text, not an exception.
    EXPECT_EQ(Settings::tag2Name(8), u8("<invalid tag>"));
    EXPECT_EQ(Settings::att2Name(99), u8("<invalid attribute>"));
    // Tag names are matched with their case, and 0 is the answer for a name that is not known.
    EXPECT_EQ(Settings::name2Tag("Setting"), 0);
    EXPECT_EQ(Settings::name2Tag("feat"), Settings::etFeat);
    EXPECT_EQ(Settings::name2Att("list"), 12);
}

TEST(SettingsFile, RoundTripThroughARealFile) {
    const std::wstring path = freshFolder() + L"\\window.xml";
    Settings::CDuplicateNameCB accept;
    CEngine engine(L"WindowPrefs");
    // This constructor takes no id and generates one, which is why the id read back is compared
    // with main.id below. The comment holds a tab and a non-ASCII letter to exercise escaping and
    // encoding in an attribute.
    CWindowSetting main(L"Main", L"tab\there \xE9", 65535, 4294967295u, true, false);
    main.feature<Window_Feat_X>() = -7;
    main.feature<Window_Feat_Splitter>() = std::wstring(L"<\"&'>");
    // Holds a zero byte and bytes from 0x80 up, which a C string or a signed char would damage.
    main.feature<Window_Feat_UserData>() = Settings::CBinaryString{0, 1, 0x80, 0xFF};
    engine.insertSetting(engine.end(), main);
    engine.insertSetting(engine.end(), CWindowSetting(L"Second"));
    engine.getAdder().addSet("abc", L"Group", L"", 1, 2, false, true, {"Main", "Second"}, accept, false);
    engine.writeFile(path);

    CEngine back(L"WindowPrefs");
    back.readFile(path, false, accept);
    EXPECT_EQ(back.foundVersion.major, 1);
    EXPECT_EQ(back.foundVersion.minor, 1);
    // Filling an engine from a file is no change by the user, so nothing needs saving after it.
    EXPECT_FALSE(back.isModified());
    std::vector<std::wstring> names;
    for (auto& e : back)
        names.push_back(e.isSet() ? e.getSet().name : e.getSetting().name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Main", L"Second", L"Group"}));

    auto it = back.find(L"Main");
    // Stops the test here, since the lines below go through the iterator.
    ASSERT_NE(it, back.end());
    const CWindowSetting& m = it->getSetting();
    EXPECT_EQ(m.id, main.id);
    EXPECT_EQ(m.comment, L"tab\there \xE9");
    EXPECT_EQ(m.rating, 65535);
    EXPECT_EQ(m.count, 4294967295u);
    EXPECT_TRUE(m.lock);
    EXPECT_FALSE(m.active);
    EXPECT_EQ(back.getFeature<Window_Feat_X>(it).value, -7);
    EXPECT_EQ(back.getFeature<Window_Feat_Splitter>(it).value, L"<\"&'>");
    EXPECT_EQ(back.getFeature<Window_Feat_UserData>(it).value, (Settings::CBinaryString{0, 1, 0x80, 0xFF}));
    const auto& set = back.find(L"Group")->getSet();
    EXPECT_EQ(set.members, (std::vector<std::string>{"Main", "Second"}));
    EXPECT_EQ(set.id, "abc");

    // What was read is committed: a rollback after a change restores it.
    back.accessFeature<Window_Feat_X>(it) = 99;
    EXPECT_TRUE(back.isModified());
    back.rollback();
    // The entry is looked up again, because the iterator was taken before the rollback put the
    // committed state back.
    EXPECT_EQ(back.getFeature<Window_Feat_X>(back.find(L"Main")).value, -7);
    EXPECT_FALSE(back.getFeature<Window_Feat_X>(back.find(L"Main")).modified);
}

TEST(SettingsFile, FailedWriteLeavesTheOldFileIntact) {
    const std::wstring folder = freshFolder();
    const std::wstring path = folder + L"\\window.xml";
    CEngine engine(L"WindowPrefs");
    engine.insertSetting(engine.end(), CWindowSetting(L"Kept"));
    engine.writeFile(path);
    const std::string before = readAll(path);

    // The second entry makes the new content differ from the old, so an overwritten file could not
    // pass for the old one.
    engine.insertSetting(engine.end(), CWindowSetting(L"Lost"));
    // Lets the next MoveFileExW fail with this error, the step that puts the finished text in the
    // place of the old file.
    winsi::failNext("MoveFileExW", "", ERROR_ACCESS_DENIED);
    EXPECT_THROW(engine.writeFile(path), Settings::TExcSettings);
    EXPECT_EQ(readAll(path), before);

    // Now the failure comes earlier, when the temporary file's name is asked for, before there is
    // new text on disk.
    winsi::failNext("GetTempFileNameW", "", ERROR_ACCESS_DENIED);
    EXPECT_THROW(engine.writeFile(path), Settings::TExcSettings);
    EXPECT_EQ(readAll(path), before);

    // Nothing but the file itself stays in the folder.
    EXPECT_EQ(namesIn(folder), std::vector<std::wstring>{L"window.xml"});

    // Nothing is made to fail here: writeFile does not create a missing folder, it reports it.
    EXPECT_THROW(engine.writeFile(folder + L"\\missing\\window.xml"), Settings::TExcSettings);
}

// The bomb follows an ordinary feature, so when it fails, part of the same entry has already been
// written.
QLN_SETTINGS_FEATURE(Test_Feat_Bomb, CBomb)
typedef Settings::CStaticSetting<Settings::FeatureList<Window_Feat_X, Test_Feat_Bomb>, 1, 1> CBombSetting;

TEST(SettingsFile, FailureInsideAnEntryClosesTheDocumentAndKeepsTheOldFile) {
    Settings::CStaticSettingsEngine<CBombSetting> engine(L"WindowPrefs");
    for (const wchar_t* name : {L"A", L"B", L"C"})
        engine.insertSetting(engine.end(), CBombSetting(std::string("id"), name, L"", 0, 0, false, true, false));
    auto third = std::next(engine.begin(), 2);
    // Arms the third entry after the inserts, so A and B are written in full and the failure falls
    // inside C. The assignment also marks the feature as modified, which is checked below.
    engine.accessFeature<Test_Feat_Bomb>(third) = CBomb{true};

    std::ostringstream os;
    EXPECT_THROW(engine.write(os), std::runtime_error);
    const std::string text = os.str();
    // Four elements are open when the text form fails: feat, setting, prefs and veltra. Each must
    // still close, innermost first, while the exception passes through.
    const std::string closing = "\t\t\t</feat>\r\n\t\t</setting>\r\n\t</prefs>\r\n</veltra>\r\n";
    // Must be an ASSERT: with a shorter text the subtraction in the next line would wrap around
    // and substr would throw.
    ASSERT_GE(text.size(), closing.size());
    EXPECT_EQ(text.substr(text.size() - closing.size()), closing) << text;
    EXPECT_NE(text.find("name=\"C\""), std::string::npos);
    EXPECT_TRUE(engine.getFeature<Test_Feat_Bomb>(third).modified) << "a feature that was not written stays modified";

    const std::wstring folder = freshFolder();
    // The old file is made by hand, because this engine cannot complete a write while its third
    // entry is armed.
    FILE* f = _wfsopen((folder + L"\\window.xml").c_str(), L"wb", _SH_DENYNO);
    ASSERT_NE(f, nullptr);
    fputs("old", f);
    fclose(f);
    // The exception from toText itself is expected here, not the TExcSettings used when a file
    // operation fails.
    EXPECT_THROW(engine.writeFile(folder + L"\\window.xml"), std::runtime_error);
    EXPECT_EQ(readAll(folder + L"\\window.xml"), "old");
    EXPECT_EQ(namesIn(folder), std::vector<std::wstring>{L"window.xml"}) << "the temporary file is removed";
}

TEST(SettingsFile, ReadOfAMissingFileFails) {
    CEngine engine(L"WindowPrefs");
    Settings::CDuplicateNameCB accept;
    // A failed read is reported as a parser exception, unlike a failed write, which throws
    // TExcSettings.
    EXPECT_THROW(engine.readFile(freshFolder() + L"\\none.xml", false, accept), Settings::TExcParser);
}

TEST_P(SettingsParser, VersionRule) {
    const struct {
        const char* version;
        const char* error; // part of the message, "" when it reads
    } cases[] = {
        {"1.0", ""}, {"1.1", ""}, {"1.1.9", ""}, {"1.1abc", ""}, {"1.2", "unsupported version"},
        {"2.1", "unsupported version"}, {"1", "cannot read version number"}, {"1,1", "cannot read version number"},
        {"x.1", "cannot read version number"},
    };
    // Major must be 1 and minor at most 1. What follows the minor number is ignored, so "1.1.9"
    // and "1.1abc" read as 1.1, while "1" has no minor number and "1,1" no dot. Each case gets a
    // new engine so that no earlier read has an effect.
    for (const auto& c : cases) {
        CEngine engine(L"WindowPrefs");
        const std::wstring error = readError(engine, fileWith("", c.version));
        if (*c.error)
            EXPECT_THAT(error, HasSubstr(Encoding::convert<std::wstring>(std::string(c.error)))) << c.version;
        else
            EXPECT_EQ(error, L"") << c.version;
    }
}

TEST_P(SettingsParser, FormatAndMissingPrefs) {
    CEngine engine(L"WindowPrefs");
    // The format name is compared with its case: only the last letter differs.
    EXPECT_THAT(readError(engine, fileWith("", "1.1", "WindowPrefS")), HasSubstr(L"unknown format"));

    CEngine empty(L"WindowPrefs");
    // The document is well formed, so the failure comes only from the version, which is never met
    // without a prefs element.
    testsupport::FeedStream is("<veltra>\n</veltra>\n");
    Settings::CDuplicateNameCB accept;
    try {
        empty.read(is, false, accept);
        ADD_FAILURE() << "a file without prefs must fail";
    } catch (const Settings::TExcParser& e) {
        EXPECT_THAT(textOf(e), HasSubstr(L"cannot read version number"));
    }
    EXPECT_EQ(empty.foundVersion.major, 0);
}

TEST_P(SettingsParser, TwoPrefsElementsAddBoth) {
    CEngine engine(L"WindowPrefs");
    // Both entries are named W, which the accepting callback allows, and the two prefs elements
    // carry different versions. Afterwards the engine reports minor 1, not the 0 of the first
    // element.
    const std::string doc = "<veltra>\n<prefs format=\"WindowPrefs\" version=\"1.0\">\n<setting " + kAttrs +
                            "></setting>\n</prefs>\n<prefs format=\"WindowPrefs\" version=\"1.1\">\n<set " + kAttrs +
                            "><setting>W</setting></set>\n</prefs>\n</veltra>\n";
    EXPECT_EQ(readError(engine, doc), L"");
    EXPECT_EQ(std::distance(engine.begin(), engine.end()), 2);
    EXPECT_EQ(engine.foundVersion.minor, 1);
}

TEST_P(SettingsParser, StructureErrors) {
    const struct {
        std::string body;
        const wchar_t* error;
    } cases[] = {
        {"<setting id=\"1\" name=\"W\" comment=\"\" rating=\"0\" lock=\"0\" active=\"1\"></setting>\n",
         L"attribute count was not found in tag <setting>"},
        {"<other/>\n", L"XML tag other was not expected"},
        {"<setting " + kAttrs + "><setting " + kAttrs + "></setting></setting>\n", L"XML tag setting was not expected"},
        {"<setting " + kAttrs + "><set " + kAttrs + "></set></setting>\n", L"Duplicate object tag setting exists"},
        {"<feat type=\"int\"><name>Window_Feat_X</name><value>1</value></feat>\n", L"Argument tag setting is missing"},
        {"<setting " + kAttrs + "><feat type=\"int\"><name>Window_Feat_X</name><value>1</value></feat>x</setting>\n",
         L"text x was not expected"},
        {"<setting " + kAttrs + "><feat type=\"list\"><name>Window_Feat_X</name></feat></setting>\n",
         L"attribute list was not found in tag <feat>"},
        {"<set " + kAttrs + "><setting><setting>A</setting></setting></set>\n", L"isInSetting()"},
        {"<set " + kAttrs + "><feat type=\"int\"><name>Window_Feat_X</name><value>1</value></feat></set>\n",
         L"!isSet()"},
    };
    for (const auto& c : cases) {
        CEngine engine(L"WindowPrefs");
        // Some expected texts are conditions, such as isInSetting() and !isSet(): a nested member
        // or a feature in a set is stopped by a check whose expression becomes part of the
        // message.
        EXPECT_THAT(readError(engine, fileWith(c.body)), HasSubstr(c.error)) << c.body;
    }
    CEngine engine(L"WindowPrefs");
    // Built by hand, since fileWith puts its body inside a prefs element and this case needs a
    // setting without one.
    EXPECT_THAT(readError(engine, "<veltra>\n<setting " + kAttrs + "></setting>\n</veltra>\n"),
                HasSubstr(L"Argument tag prefs is missing"));
}

TEST_P(SettingsParser, TruncatedFileIsRefusedWithItsLocation) {
    CEngine engine(L"WindowPrefs");
    std::string doc = fileWith("<setting " + kAttrs + ">\n" + feat("int", "Window_Feat_X", "1"));
    // Cuts after a complete feature, so setting, prefs and veltra are all left open and the input
    // just ends.
    doc = doc.substr(0, doc.find("</prefs>"));
    testsupport::FeedStream is(doc);
    Settings::CDuplicateNameCB accept;
    try {
        engine.read(is, false, accept);
        ADD_FAILURE() << "a truncated file must fail";
    } catch (const Settings::TExcParser& e) {
        EXPECT_THAT(textOf(e), HasSubstr(L"no element found"));
    }
    EXPECT_EQ(engine.foundVersion.major, 0) << "a failed read stores no version";
}

TEST_P(SettingsParser, FeatureMatchingAndAdderErrors) {
    const std::string x1 = feat("int", "Window_Feat_X", "1");
    const struct {
        std::string features;
        const wchar_t* error;
    } cases[] = {
        {x1 + x1, L"not enough features for setting"},
        {x1 + feat("int", "Unknown", "1"), L"not enough features for setting"},
        {feat("string", "Window_Feat_X", "1") + x1, L"invalid type"},
        {"<feat type=\"int\"><name>Window_Feat_X</name></feat>\n", L"missing value"},
        {feat("int", " Window_Feat_X", "1"), L"not enough features for setting"},
    };
    // A feature can be matched only once, so a second X fails like an unknown name. A wrong type
    // is an error at once, even though a correct X follows, and a name is not trimmed, so a
    // leading space makes it unknown.
    for (const auto& c : cases) {
        CEngine engine(L"WindowPrefs");
        EXPECT_THAT(readError(engine, fileWith("<setting " + kAttrs + ">\n" + c.features + "</setting>\n")),
                    HasSubstr(c.error))
            << c.features;
        EXPECT_EQ(engine.begin(), engine.end()) << "a refused entry is not added";
    }

    CEngine engine(L"WindowPrefs");
    // A list of ints offered to a plain int feature: the first value, 4, is taken and the 5 is
    // dropped.
    const std::string twoValues =
        "<feat type=\"list\" list=\"int\"><name>Window_Feat_Y</name><value>4</value><value>5</value></feat>\n";
    EXPECT_EQ(readError(engine, fileWith("<setting " + kAttrs + ">\n" + twoValues + "</setting>\n")), L"");
    ASSERT_NE(engine.begin(), engine.end());
    EXPECT_EQ(engine.getFeature<Window_Feat_Y>(engine.begin()).value, 4);
    // A feature missing from the document is no error; it keeps its default.
    EXPECT_TRUE(engine.getFeature<Window_Feat_Splitter>(engine.begin()).value.empty());
    EXPECT_FALSE(engine.isModified());
}

TEST_P(SettingsParser, AttributeConversions) {
    // The extra attribute is in each of these documents and must be ignored; the first read shows
    // that it does no harm.
    auto with = [](const std::string& rating, const std::string& lock) {
        return fileWith("<setting id=\"1\" name=\"W\" comment=\"\" rating=\"" + rating + "\" count=\"0\" lock=\"" + lock +
                        "\" active=\"1\" extra=\"ignored\"></setting>\n");
    };
    CEngine ok(L"WindowPrefs");
    // A leading space before the number is skipped.
    EXPECT_EQ(readError(ok, with(" 5", "1")), L"");
    EXPECT_EQ(ok.begin()->getSetting().rating, 5);
    CEngine big(L"WindowPrefs");
    // 70000 does not fit the rating, whose largest value is 65535, and is refused instead of being
    // cut down to 4464.
    EXPECT_NE(readError(big, with("70000", "0")), L"");
    CEngine word(L"WindowPrefs");
    EXPECT_NE(readError(word, with("0", "true")), L"");
}

TEST_P(SettingsParser, WhiteSpaceValueReadsEmptyAndMembersAreKept) {
    CEngine engine(L"WindowPrefs");
    // The value is a single tab, which reads as empty text. In the set, a member with an empty
    // name is kept as an entry of its own and not skipped.
    const std::string doc = fileWith("<setting " + kAttrs + ">\n" + feat("string", "Window_Feat_Splitter", "&#9;") +
                                     "</setting>\n<set id=\"2\" name=\"S\" comment=\"\" rating=\"0\" count=\"0\" "
                                     "lock=\"0\" active=\"1\"><setting></setting><setting>W</setting></set>\n");
    EXPECT_EQ(readError(engine, doc), L"");
    EXPECT_TRUE(engine.getFeature<Window_Feat_Splitter>(engine.find(L"W")).value.empty());
    EXPECT_EQ(engine.find(L"S")->getSet().members, (std::vector<std::string>{"", "W"}));
}

TEST_P(SettingsParser, FailureInTheThirdEntryKeepsTheFirstTwoUncommitted) {
    CEngine engine(L"WindowPrefs");
    const std::string doc = fileWith("<setting id=\"1\" name=\"A\" comment=\"\" rating=\"0\" count=\"0\" lock=\"0\" "
                                     "active=\"1\"></setting>\n<setting id=\"2\" name=\"B\" comment=\"\" rating=\"0\" "
                                     "count=\"0\" lock=\"0\" active=\"1\"></setting>\n<setting " +
                                     kAttrs + ">\n" + feat("string", "Window_Feat_X", "1") + "</setting>\n");
    // The third entry gives an int feature the type string. By then A and B are already in the
    // engine, and they stay there after the exception.
    EXPECT_THAT(readError(engine, doc), HasSubstr(L"invalid type"));
    std::vector<std::wstring> names;
    for (auto& e : engine)
        names.push_back(e.getSetting().name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"A", L"B"}));
    EXPECT_EQ(engine.foundVersion.major, 0);
    EXPECT_EQ(engine.foundVersion.minor, 0);
    EXPECT_FALSE(engine.isModified());
    // Goes back to the last commit. A failed read makes none, so this is the empty engine from
    // before it.
    engine.rollback();
    EXPECT_EQ(engine.begin(), engine.end()) << "nothing of a failed read is committed";
}

TEST_P(SettingsParser, ProcessingInstructionIsLoggedAndIgnored) {
    CEngine engine(L"WindowPrefs");
    // Keeps only the module name of each message, enough to show who logged and how often.
    struct CCapture : Log::CTarget {
        std::vector<std::string> modules;
        void write(const char*, int32_t, const char*, const char*, const char*, const char* module, const char*,
                   const char*, const Error::CMessage&) override {
            modules.push_back(module);
        }
    } capture;
    // The list holds a pointer to a local object, so it has to be taken out again before this test
    // ends. readError returns parser errors as text, so the removal below is reached after such an
    // error too.
    Log::targetsSevWarn().push_back(&capture);
    const std::wstring error = readError(engine, fileWith("<?app do this?>\n<setting " + kAttrs + "></setting>\n"));
    Log::targetsSevWarn().pop_back();
    EXPECT_EQ(error, L"");
    EXPECT_EQ(capture.modules, std::vector<std::string>{"Parser"});
    EXPECT_EQ(std::distance(engine.begin(), engine.end()), 1);
}

TEST_P(SettingsEngine, DuplicatesFollowTheCallback) {
    const std::string doc = fileWith("<setting " + kAttrs + ">\n" + feat("int", "Window_Feat_X", "1") +
                                     "</setting>\n<setting " + kAttrs + ">\n" + feat("int", "Window_Feat_X", "2") +
                                     "</setting>\n<set " + kAttrs + "></set>\n");
    CEngine accepting(L"WindowPrefs");
    EXPECT_EQ(readError(accepting, doc), L"");
    EXPECT_EQ(std::distance(accepting.begin(), accepting.end()), 3);
    // Both settings are found under W, with X as 1 and 2, so the value tells which one find
    // returned.
    EXPECT_EQ(accepting.getFeature<Window_Feat_X>(accepting.find(L"W")).value, 1) << "the older entry is found";

    struct CRefuse : Settings::CDuplicateNameCB {
        bool acceptDuplicate(Settings::CDynamicSettingsEngine&, const std::wstring&) override { return false; }
    } refuse;
    CEngine refusing(L"WindowPrefs");
    testsupport::FeedStream is(doc);
    refusing.read(is, false, refuse);
    // Of the three entries named W only the first is kept; the second setting and the set are
    // dropped without an error.
    EXPECT_EQ(std::distance(refusing.begin(), refusing.end()), 1) << "a set shares the settings' names";
    // A new stream over the same text, since the first one has been read to its end.
    testsupport::FeedStream again(doc);
    refusing.read(again, false, refuse);
    EXPECT_EQ(std::distance(refusing.begin(), refusing.end()), 1) << "the entries of an earlier read count";
    refusing.getAdder().addSet("9", L"W", L"", 0, 0, false, true, {}, refuse, false);
    EXPECT_EQ(std::distance(refusing.begin(), refusing.end()), 1) << "and so they do for an add after the read";

    CEngine held(L"WindowPrefs");
    held.insertSetting(held.end(), CWindowSetting(L"W"));
    testsupport::FeedStream third(doc);
    held.read(third, false, refuse);
    ASSERT_EQ(std::distance(held.begin(), held.end()), 1) << "an entry inserted before the read counts";
    // The inserted setting has X at its default 0, while the document holds 1 and 2, so 0 proves
    // that neither replaced it.
    EXPECT_EQ(held.getFeature<Window_Feat_X>(held.begin()).value, 0);

    CEngine cased(L"WindowPrefs");
    cased.insertSetting(cased.end(), CWindowSetting(L"w"));
    EXPECT_EQ(readError(cased, doc), L"");
    EXPECT_EQ(std::distance(cased.begin(), cased.end()), 4) << "names that differ in case are different";
}

TEST_P(SettingsEngine, ModifiedStateCommitAndRollback) {
    CEngine engine(L"WindowPrefs");
    Settings::CDuplicateNameCB accept;
    engine.getAdder().addSetting("1", L"A", L"", 0, 0, false, true, {}, accept, false);
    engine.getAdder().addSetting("2", L"B", L"", 0, 0, false, true, {}, accept, false);
    EXPECT_FALSE(engine.isModified()) << "adding sets no flag";
    // Makes A and B the state that the rollback below returns to; without it they would be lost
    // together with the inserted entry.
    engine.commit();

    // Inserting at the front moves the other entries, and they are marked as well, not only the
    // new one.
    engine.insertSetting(engine.begin(), CWindowSetting(L"New"));
    for (auto& e : engine)
        EXPECT_TRUE(e.isModified()) << "every entry counts as modified after an insert";
    engine.rollback();
    EXPECT_EQ(std::distance(engine.begin(), engine.end()), 2);
    EXPECT_FALSE(engine.isModified());

    engine.accessFeature<Window_Feat_Height>(engine.find(L"B")) = 12;
    EXPECT_TRUE(engine.isModified());
    // Called only for its effect on the flags; the text is not needed.
    written(engine);
    EXPECT_FALSE(engine.isModified());
}

// A save after inserts writes every entry, in order, with its features.
TEST_P(SettingsEngine, ASaveAfterInsertsWritesEveryEntry) {
    const std::string doc = fileWith("<setting " + kAttrs + ">\n" + feat("int", "Window_Feat_X", "5") +
                                     feat("string", "Window_Feat_Splitter", "kept") + "</setting>\n" +
                                     "<set id=\"9\" name=\"S\" comment=\"\" rating=\"0\" count=\"0\" lock=\"0\" "
                                     "active=\"1\"><setting>W</setting></set>\n");
    // Returns nothing, because an ASSERT macro inside a function needs a void return type.
    auto fill = [&](CEngine& engine, bool markAll) {
        ASSERT_EQ(readError(engine, doc), L"");
        if (markAll)
            engine.setModified(true);
        // Starting from W, S the steps give W, S, N0, then N1, W, S, N0, then N1, W, S, N0, N2,
        // the order checked at the end. The ids are fixed, so that two engines filled this way can
        // give the same text.
        for (int i = 0; i < 3; ++i) {
            auto it = engine.insertSetting(i == 1 ? engine.begin() : engine.end(),
                                           CWindowSetting("id" + std::to_string(i), L"N" + std::to_wstring(i), L"",
                                                          0, 0, false, true, false));
            engine.accessFeature<Window_Feat_Y>(it) = i;
        }
        EXPECT_TRUE(engine.isModified());
    };
    CEngine inserted(L"WindowPrefs"), everyMarked(L"WindowPrefs");
    fill(inserted, false);
    fill(everyMarked, true);
    const std::string file = written(inserted);
    // An engine where only the inserts set flags must save the same text as one where everything
    // was marked by hand; an entry left out for being unmarked would show here.
    EXPECT_EQ(file, written(everyMarked));
    EXPECT_FALSE(inserted.isModified());

    CEngine back(L"WindowPrefs");
    ASSERT_EQ(readError(back, file), L"");
    std::vector<std::wstring> names;
    for (auto& e : back)
        names.push_back(e.isSet() ? e.getSet().name : e.getSetting().name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"N1", L"W", L"S", L"N0", L"N2"}));
    EXPECT_EQ(back.getFeature<Window_Feat_X>(back.find(L"W")).value, 5);
    EXPECT_EQ(back.getFeature<Window_Feat_Splitter>(back.find(L"W")).value, L"kept");
    EXPECT_EQ(back.getFeature<Window_Feat_Y>(back.find(L"N2")).value, 2);
}

TEST_P(SettingsEngine, InsertedSettingHasEveryFeatureModified) {
    CEngine engine(L"WindowPrefs");
    CWindowSetting fresh(L"New");
    ASSERT_FALSE(fresh.isContentModified());
    // The engine marks its own copy, own flag and features alike, since even the default values of
    // a new entry have yet to be saved.
    const auto it = engine.insertSetting(engine.end(), fresh);
    const CWindowSetting& inserted = it->getSetting();
    EXPECT_TRUE(inserted.modified);
    EXPECT_TRUE(inserted.isContentModified());
    EXPECT_TRUE(engine.getFeature<Window_Feat_X>(it).modified);
    EXPECT_TRUE(engine.getFeature<Window_Feat_UserData>(it).modified);
    EXPECT_EQ(inserted.id, fresh.id);
    EXPECT_FALSE(fresh.isContentModified()) << "the caller's setting is not touched";
}

TEST_P(SettingsEngine, InheritedEntriesAreLockedAndNotWritten) {
    CEngine engine(L"WindowPrefs");
    // The document says lock="0", but reading it as inherited locks the entry anyway.
    EXPECT_EQ(readError(engine, fileWith("<setting " + kAttrs + "></setting>\n"), /*inherited*/ true), L"");
    EXPECT_TRUE(engine.begin()->getSetting().lock);
    engine.accessFeature<Window_Feat_X>(engine.begin()) = 1;
    // Even a changed feature does not bring an inherited entry into the output, and the write
    // still clears its flag.
    EXPECT_EQ(written(engine).find("<setting"), std::string::npos);
    EXPECT_FALSE(engine.isModified());
}

TEST_P(SettingsEngine, WrongKindAccessIsAnAssertion) {
    CEngine engine(L"WindowPrefs");
    Settings::CDuplicateNameCB accept;
    engine.getAdder().addSet("1", L"S", L"", 0, 0, false, true, {}, accept, false);
    engine.insertSetting(engine.end(), CWindowSetting(L"W"));
    // Asking an entry for the wrong kind throws instead of returning something unusable, so
    // callers have to test isSet() first. getFeature makes the same check on its iterator's entry.
    EXPECT_THROW(engine.find(L"S")->getSetting(), Error::TExcErrorAssert);
    EXPECT_THROW(engine.find(L"W")->getSet(), Error::TExcErrorAssert);
    EXPECT_THROW(engine.getFeature<Window_Feat_X>(engine.find(L"S")), Error::TExcErrorAssert);
}

// Cases defined with TEST_P run only for a suite that is instantiated with parameters, so each
// fixture of that kind needs its line here.
TESTSUPPORT_FEED_SUITE(SettingsParser);
TESTSUPPORT_FEED_SUITE(SettingsEngine);

} // namespace
