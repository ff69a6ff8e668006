/*
 * Reads a settings file as a stream of XML events and hands each finished entry to a settings
 * adder. Start tags build a small chain of open objects, veltra, prefs, entry and feature, in
 * which each level holds at most one open child, so a misplaced element shows up as a missing or
 * duplicate level. Text gathers in the tag stack until the end tag moves it into the chain, and
 * the end tag of an entry converts the collected strings and calls the adder.
 * CDynamicSettingsEngine::read() drives the parse and commits only when it has run through without
 * an exception.
 */
#include "Settings/_Imp/SettingsParser.h"

#include "Log/Log.h"

#include <map>
#include <memory>
#include <sstream>

namespace Settings {
namespace {

QLN_LOG_FUNCTION(logLog, "Parser", SevLog)
QLN_LOG_FUNCTION(logWarn, "Parser", SevWarn)

utf8string bytes(const char* text) {
    // The null test is needed because building a string from a null pointer is undefined; null
    // becomes an empty text.
    return text ? utf8string(reinterpret_cast<const unsigned char*>(text)) : utf8string();
}
std::wstring wide(const utf8string& text) { return Encoding::convert<std::wstring>(text); }

[[noreturn]] void throwMissing(const char* function, const char* level) {
    throw XExcParser(QLN_HERE(function), ::Error::msgArgumentMissing,
                     Strings::chain("type", std::string("tag ") + level));
}
[[noreturn]] void throwDuplicate(const char* function, const char* level) {
    throw XExcParser(QLN_HERE(function), ::Error::msgDuplicateOf, Strings::chain("type", "tag")("key", level));
}
[[noreturn]] void throwUnexpectedTag(const char* function, const utf8string& name) {
    throw XExcParser(QLN_HERE(function), ::Error::msgNotExpected,
                     Strings::chain("type", "XML tag")("key", wide(name)));
}

// One level of the data tree: at most one open child of kind Child.
template <class Child>
struct CData {
    // Null means that no element of this level is open at the moment.
    std::unique_ptr<Child> child;

    Child& assertChild(const char* function) {
        if (!child)
            throwMissing(function, Child::elementName());
        return *child;
    }
    void assertNoChild(const char* function) const {
        if (child)
            throwDuplicate(function, Child::elementName());
    }
    // A duplicate is a second child while the first is still open. Siblings that follow one
    // another pass, because the end tag of the first has emptied the slot.
    Child& attach(std::unique_ptr<Child> c, const char* function) {
        assertNoChild(function);
        child = std::move(c);
        return *child;
    }
    // Throws if the child is absent or still has an open child of its own, so levels can only be
    // closed from the inside out. References to the child are dead afterwards.
    void releaseChild(const char* function) {
        assertChild(function).assertNoChild(function);
        child.reset();
    }
};

struct CFeatureData : Detail::CFeatureData {
    static const char* elementName() { return "feat"; }
    // A feature has no levels below it. The empty method lets releaseChild() of the entry treat it
    // like the other levels.
    void assertNoChild(const char*) const {}
};

// Serves both for a "setting" and for a "set"; isSet tells them apart, features belongs to the
// former and members to the latter. Error messages name this level "setting" in both cases.
struct CSettingData : CData<CFeatureData> {
    static const char* elementName() { return "setting"; }

    bool isSet = false;
    // Kept as the text found in the file; the conversion to numbers and flags waits for the end
    // tag.
    utf8string id, name, comment, rating, count, lock, active;
    std::vector<Detail::CFeatureData> features;
    // True between the start and end tag of a member inside a set, which is when text is accepted
    // there.
    bool inSetting = false;
    std::vector<std::string> members;
};

struct CPrefsData : CData<CSettingData> {
    static const char* elementName() { return "prefs"; }
};

struct CVeltraData : CData<CPrefsData> {
    static const char* elementName() { return "veltra"; }
};

const char* const kStart = "Settings::CSettingsParser::onStartElement";
const char* const kEnd = "Settings::CSettingsParser::onEndElement";
const char* const kText = "Settings::CSettingsParser::onCharData";

} // namespace

struct CSettingsParser::CTagInfo {
    int tag = etInvalid;
    utf8string name;
    // Keyed by attribute number. Names that are not known share the key 0, which no code here asks
    // for, so unknown attributes are ignored.
    std::map<int, utf8string> attributes;
    utf8string text;

    // There is no default for an absent attribute: each one asked for is thereby required. The
    // function name only feeds the error location.
    utf8string getAttribute(EAtt att, const char* function) const {
        auto it = attributes.find(att);
        if (it == attributes.end())
            throw XExcParser(QLN_HERE(function), ::Error::msgNotFoundIn,
                             Strings::chain("location", L"tag <" + wide(name) + L">")("type", "attribute")(
                                 "key", wide(att2Name(att))));
        return it->second;
    }
};

class CSettingsParser::CState_ : public CData<CVeltraData> {
public:
    CState_(const std::wstring& format_, const std::wstring& version_, Detail::CSettingsAdder& adder_,
            CDuplicateNameCB& duplicateCB_, bool inherited_)
        : format(Encoding::convert<utf8string>(format_)), version(Encoding::convert<utf8string>(version_)),
          adder(adder_), duplicateCB(duplicateCB_), inherited(inherited_) {}

    // These three walk down from the root and throw at the first level that is not open, so a
    // "setting" outside "prefs" is reported as a missing tag.
    CPrefsData& prefs(const char* function) { return assertChild(function).assertChild(function); }
    CSettingData& entry(const char* function) { return prefs(function).assertChild(function); }
    CFeatureData& feature(const char* function) { return entry(function).assertChild(function); }

    // One entry per open element, the innermost last; each collects its own text.
    std::vector<CTagInfo> tagStack;
    utf8string format;
    utf8string version;
    // Empty until a "prefs" start tag has been read.
    utf8string vFound;
    // The adder and the callback are held by reference and must outlive the parser.
    Detail::CSettingsAdder& adder;
    CDuplicateNameCB& duplicateCB;
    bool inherited;
};

CSettingsParser::CSettingsParser(const std::wstring& format, const std::wstring& version,
                                 Detail::CSettingsAdder& adder, CDuplicateNameCB& duplicateCB, bool inherited)
    : XML::CParser(true), pState_(new CState_(format, version, adder, duplicateCB, inherited)) {
    // Spaces at the ends of a value belong to it, so the text has to arrive untrimmed.
    setTrimText(false);
}

CSettingsParser::~CSettingsParser() { delete pState_; }

// The reference points into the parser's state and ends with it, so read() takes a copy.
const utf8string& CSettingsParser::getFoundVersion() const { return pState_->vFound; }

// Processing instructions are logged and otherwise have no effect.
void CSettingsParser::onProcInstr(const char* target, const char* data) {
    logWarn(QLN_HERE("Settings::CSettingsParser::onProcInstr"), L"Processing instruction \"@(pszTarget)\", \"@(pszData)\".",
            Strings::chain("pszTarget", wide(bytes(target)))("pszData", wide(bytes(data))));
}

void CSettingsParser::onStartElement(const char* name, const char** attributes) {
    CState_& s = *pState_;
    CTagInfo info;
    info.name = bytes(name);
    info.tag = name2Tag(name);
    // The array alternates names and values and ends with a null name, hence the step of two.
    for (const char** a = attributes; a && a[0]; a += 2)
        info.attributes.emplace(name2Att(a[0]), bytes(a[1])); // the first of each number stays
    s.tagStack.push_back(info);
    // Safe to hold as a reference for the rest of the method, as nothing more is pushed before it
    // returns.
    const CTagInfo& top = s.tagStack.back();
    // The seven attributes of an entry, all required, read in this order.
    auto readEntry = [&top](bool isSet) {
        auto data = std::make_unique<CSettingData>();
        data->isSet = isSet;
        data->id = top.getAttribute(eaId, kStart);
        data->name = top.getAttribute(eaName, kStart);
        data->comment = top.getAttribute(eaComment, kStart);
        data->rating = top.getAttribute(eaRating, kStart);
        data->count = top.getAttribute(eaCount, kStart);
        data->lock = top.getAttribute(eaLock, kStart);
        data->active = top.getAttribute(eaActive, kStart);
        return data;
    };

    switch (top.tag) {
    case etVeltra:
        s.attach(std::make_unique<CVeltraData>(), kStart);
        break;
    case etPrefs: {
        CVeltraData& root = s.assertChild(kStart);
        root.attach(std::make_unique<CPrefsData>(), kStart);
        const utf8string format = top.getAttribute(eaFormat, kStart);
        s.vFound = top.getAttribute(eaVersion, kStart);
        // The format must equal the engine's exactly. This and the version test run at the start
        // tag, before any entry inside has reached the adder.
        if (format != s.format)
            throw XExcParser(QLN_HERE(kStart), ::Error::msgArgumentWrong,
                             Strings::chain("type", "format")("key", wide(format))("reason", "unknown format"));
        if (!Detail::isVersionSupported(s.version, s.vFound))
            throw XExcParser(QLN_HERE(kStart), ::Error::msgArgumentWrong,
                             Strings::chain("type", "version")("key", wide(s.vFound))("reason", "unsupported version"));
        logLog(QLN_HERE(kStart), L"Reading \"@(format)\" settings version @(pState_->vFound).",
               Strings::chain("format", wide(format))("pState_->vFound", wide(s.vFound)));
        break;
    }
    // The same tag has two meanings. Inside an open set it is a member, whose attributes are not
    // looked at; otherwise it opens an entry of its own. Inside an open plain setting it is
    // refused.
    case etSetting: {
        CPrefsData& prefs = s.prefs(kStart);
        if (prefs.child) {
            if (!prefs.child->isSet)
                throwUnexpectedTag(kStart, top.name);
            prefs.child->inSetting = true;
            break;
        }
        prefs.attach(readEntry(false), kStart);
        break;
    }
    case etSet: {
        // The attributes are read before the place is checked, so a misplaced set that also lacks
        // an attribute is reported for the attribute.
        auto data = readEntry(true);
        s.prefs(kStart).attach(std::move(data), kStart);
        break;
    }
    case etFeat: {
        const utf8string type = top.getAttribute(eaType, kStart);
        CSettingData& entry = s.entry(kStart);
        CFeatureData& feature = entry.attach(std::make_unique<CFeatureData>(), kStart);
        static const utf8string list = bytes("list");
        // For a list the type of its items is stored, not the word "list": type="list" with
        // list="x" gives the type "x". The "list" attribute is required only in that case.
        feature.type = type == list ? top.getAttribute(eaList, kStart) : type;
        break;
    }
    // Nothing to prepare: the text collects in the tag stack. A name or value outside a feature is
    // noticed at its end tag, where feature() throws.
    case etName:
    case etValue:
        break;
    default:
        throwUnexpectedTag(kStart, top.name);
    }
}

// Text is taken inside a name, a value or a member of a set; anywhere else it is an error. The
// text is given by its length and need not end in a null.
void CSettingsParser::onCharData(const char* text, int length) {
    CState_& s = *pState_;
    const utf8string piece(reinterpret_cast<const unsigned char*>(text), static_cast<size_t>(length));
    CTagInfo& top = s.tagStack.back();
    bool takesText = top.tag == etName || top.tag == etValue;
    // Each level is tested before it is followed, because at this point the chain may be open only
    // in part.
    if (!takesText && top.tag == etSetting && s.child && s.child->child && s.child->child->child) {
        const CSettingData& entry = *s.child->child->child;
        takesText = entry.isSet && entry.inSetting;
    }
    if (!takesText)
        throw XExcParser(QLN_HERE(kText), ::Error::msgNotExpected,
                         Strings::chain("current tag", wide(tag2Name(top.tag)))("type", "text")("key", wide(piece)));
    // Appended, not assigned, since a parser may deliver the text of one element in several
    // pieces, for example around a character reference.
    top.text += piece;
}

void CSettingsParser::onEndElement(const char* name) {
    CState_& s = *pState_;
    QLN_ASSERT(!pState_->tagStack.empty(), kEnd);
    if (pState_->tagStack.back().tag != name2Tag(name))
        ::Error::assertionFailed(QLN_HERE(kEnd), true, "pState_->tagStack.top().tag == name2Tag(pszName)");
    // The entry stays on the stack until the end of the method, because top refers to it in all
    // the cases below.
    const CTagInfo& top = s.tagStack.back();

    switch (top.tag) {
    case etVeltra:
        s.releaseChild(kEnd);
        break;
    case etPrefs:
        s.assertChild(kEnd).releaseChild(kEnd);
        break;
    // For a member of a set only its text is stored, and the set stays open. For a plain setting
    // the collected entry goes to the adder now, since its features come after the start tag.
    case etSetting: {
        CSettingData& entry = s.entry(kEnd);
        if (entry.isSet) {
            // A member closes only what it opened: a "setting" nested in a member is refused.
            if (!entry.inSetting)
                ::Error::assertionFailed(QLN_HERE(kEnd), true, "isInSetting()");
            entry.members.push_back(Encoding::convert<std::string>(top.text));
            entry.inSetting = false;
            break;
        }
        // The conversions stand before the try block, so only errors from the adder are wrapped
        // below.
        const std::string id = Encoding::convert<std::string>(entry.id);
        const std::wstring entryName = wide(entry.name);
        const std::wstring comment = wide(entry.comment);
        const uint16_t rating = StdUtil::streamCast<uint16_t>(entry.rating);
        const uint32_t count = StdUtil::streamCast<uint32_t>(entry.count);
        const bool lock = StdUtil::streamCast<bool>(entry.lock);
        const bool active = StdUtil::streamCast<bool>(entry.active);
        try {
            s.adder.addSetting(id, entryName, comment, rating, count, lock, active, entry.features, s.duplicateCB,
                               s.inherited);
        } catch (const TExcSettingsAdder& caught) {
            s.prefs(kEnd).releaseChild(kEnd);
            throw XExcParser(caught.getData().location, caught);
        }
        // entry refers to the object destroyed here and must not be used after this line.
        s.prefs(kEnd).releaseChild(kEnd);
        break;
    }
    case etSet: {
        CSettingData& entry = s.entry(kEnd);
        CSettingData* pSettingData = &entry;
        if (!pSettingData->isSet)
            ::Error::assertionFailed(QLN_HERE(kEnd), true, "pSettingData->isSet()");
        const std::wstring comment = wide(entry.comment);
        const std::wstring entryName = wide(entry.name);
        const std::string id = Encoding::convert<std::string>(entry.id);
        const bool active = StdUtil::streamCast<bool>(entry.active);
        const bool lock = StdUtil::streamCast<bool>(entry.lock);
        const uint32_t count = StdUtil::streamCast<uint32_t>(entry.count);
        const uint16_t rating = StdUtil::streamCast<uint16_t>(entry.rating);
        // Works as for a plain setting, but passes the member texts in place of features.
        s.adder.addSet(id, entryName, comment, rating, count, lock, active, entry.members, s.duplicateCB,
                       s.inherited);
        s.prefs(kEnd).releaseChild(kEnd);
        break;
    }
    case etFeat: {
        CFeatureData& feature = s.feature(kEnd);
        CSettingData& entry = s.entry(kEnd);
        if (entry.isSet)
            ::Error::assertionFailed(QLN_HERE(kEnd), true, "!isSet()");
        // Copies the type, name and values into the entry before the next line destroys the open
        // feature. The order of features in the file is kept.
        entry.features.push_back(feature);
        entry.releaseChild(kEnd);
        break;
    }
    case etName:
        // If a feature has several names, the last one stays.
        s.feature(kEnd).name = top.text;
        break;
    case etValue:
        // Values add up in file order, which is how a list gets more than one; an empty element
        // adds an empty value.
        s.feature(kEnd).values.push_back(top.text);
        break;
    default:
        throwUnexpectedTag(kEnd, top.name);
    }
    s.tagStack.pop_back();
}

// Adds the given parameters to the message and keeps the location, so such errors have the same
// exception type as those thrown in this file.
void CSettingsParser::throwError(const Error::CSourceLocation& location, const Error::CMessage& message,
                                 const Strings::CParameterList<>& parameters) {
    throw XExcParser(location, Strings::withParameter(message, parameters));
}

namespace Detail {

uint16_t readVersionNum(std::wistream& is, const std::wstring&) {
    // A number that does not fit 16 bits, such as 70000, sets the fail state and is refused, as is
    // an empty text.
    uint16_t n = 0;
    is >> n;
    if (is.fail())
        throw XExcParser(QLN_HERE("Settings::Detail::readVersionNum"), ::Error::msgArgumentWrong,
                         Strings::chain("type", "version number")("reason", "cannot read version number"));
    return n;
}

// "3.12" gives major 3 and minor 12; the minor is a whole number, so 3.12 is newer than 3.2. The
// dot must follow the major directly, because get() does not skip spaces. Text behind the minor is
// not looked at.
CDynamicSettingsEngine::CVersion readVersion(const std::wstring& text) {
    std::wistringstream is(text);
    CDynamicSettingsEngine::CVersion v;
    v.major = readVersionNum(is, text);
    wchar_t dot = 0;
    if (!is.get(dot) || dot != L'.')
        throw XExcParser(QLN_HERE("Settings::Detail::readVersion"), ::Error::msgArgumentWrong,
                         Strings::chain("type", "version number")("reason", "cannot read version number"));
    v.minor = readVersionNum(is, text);
    return v;
}

bool isVersionSupported(const utf8string& expected, const utf8string& found) {
    try {
        const CDynamicSettingsEngine::CVersion e = readVersion(wide(expected));
        const CDynamicSettingsEngine::CVersion f = readVersion(wide(found));
        // Files of the same major version and an equal or older minor are accepted: an engine at
        // 3.4 reads 3.0 to 3.4, but neither 3.5 nor 2.4.
        return e.major == f.major && e.minor >= f.minor;
    } catch (const TExcParser& caught) {
        // Rethrown with the version found in the file added to the message, since readVersion()
        // does not say which text it failed on.
        throw XExcParser(caught.getData().location,
                         Strings::withParameter(caught.getData().message, Strings::chain("key", wide(found))));
    }
}

} // namespace Detail

CInStream& CDynamicSettingsEngine::read(CInStream& stream, bool inherited, CDuplicateNameCB& callback) {
    const std::wstring version = getVersionText();
    const std::wstring format = getFormat();
    utf8string found;
    {
        // Declared before the parser, so it is still in place while the parser is destroyed, and
        // it ends before the commit below.
        Detail::CAddingScope adding(getAdder());
        CSettingsParser parser(format, version, getAdder(), callback, inherited);
        parser.parse(stream, std::wstring());
        found = parser.getFoundVersion();
    }
    // Without a "prefs" element found is empty and readVersion() throws, so such a file is not
    // committed.
    foundVersion = Detail::readVersion(wide(found));
    // What has just been read counts as unmodified. An exception above skips this step and the
    // commit.
    setModified(false);
    commit();
    return stream;
}

} // namespace Settings
