/*
 * Keeps settings and sets in one ordered list in memory, fills that list from parsed records and
 * writes it out as XML elements. Parsed records enter through addSetting and addSet, where
 * CFeatureAdder hands each value to the feature of the same name; the bracket of beginAdding and
 * endAdding speeds up the duplicate check. Writing runs from the engine through each record down
 * to its features and clears the modified flags on the way. The engine holds a current and a
 * committed state, and commit and rollback copy one over the other. Copying a feature resets its
 * flag, so flags that must survive are set on the entry already in the list.
 */
#pragma once
// Typed settings: features (one typed value with a name), settings (one
// feature of each kind its type lists, plus descriptive data) and sets (a
// named list of setting names), held by engines that read and write the
// settings file. A setting type is a compile-time list of feature tags, so
// a feature is reached by its tag without any look-up; the run-time view
// through the abstract bases serves the file writer and reader.
//
//     QLN_SETTINGS_FEATURE(Window_Feat_X, int32_t)
//     typedef Settings::CStaticSetting<Settings::FeatureList<Window_Feat_X, ...>, 1, 1> CWindowSetting;
//     Settings::CStaticSettingsEngine<CWindowSetting> engine(L"WindowPrefs");
#include "Settings/SettingsFileFormat.h"

#include "Error/ErrorAssert.h"
#include "StdUtil/StdUtilStreamCast.h"

#include <cstdint>
#include <list>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace TemplMeta {

// One node of a compile-time object list: the head object, then the rest.
template <class Head, class Tail>
struct CObjList {
    typedef Head head_type;
    typedef Tail tail_type;
    Head head;
    Tail tail;
};

} // namespace TemplMeta

namespace Settings {

QLN_EXC_TAG(SettingsAdder, TExcSettings)
QLN_EXC_TAG(Type, TExcSettingsAdder)
QLN_EXC_TAG(Size, TExcSettingsAdder)
QLN_EXC_TAG(Parser, TExcSettings)

// A byte sequence as a feature value.
class CBinaryString : public std::vector<unsigned char> {
public:
    using std::vector<unsigned char>::vector;
    // The inherited constructors leave out the one that copies the base class, so a plain byte
    // vector needs this one. Being explicit, it keeps bytes from turning into a feature value
    // unasked.
    explicit CBinaryString(const std::vector<unsigned char>& bytes) : std::vector<unsigned char>(bytes) {}
};

// A feature tag: an empty type naming the feature and its value type.
#define QLN_SETTINGS_FEATURE(Tag, ValueType)                                                                       \
    struct Tag {                                                                                                   \
        typedef ValueType value_type;                                                                              \
        static const wchar_t* name() { return L"" #Tag; }                                                          \
    };

class CDynamicFeature;

// Gives run-time code the typed value behind a CDynamicFeature. CStaticFeature::accept picks the
// overload from its value type at compile time, so a new value type needs an overload here as well
// as a CFeatureValue specialization.
class CFeatureVisitor {
public:
    virtual ~CFeatureVisitor() = default;
    virtual void visit(CDynamicFeature& feature, const CBinaryString& value) = 0;
    virtual void visit(CDynamicFeature& feature, const std::wstring& value) = 0;
    virtual void visit(CDynamicFeature& feature, int32_t value) = 0;
};

namespace Detail {

// The text form of each value type in the file, and its type name.
template <class V>
struct CFeatureValue;

// The general template has no body, so a feature of a value type without a specialization does not
// compile. The type name goes into the file and is compared on reading; changing it makes existing
// files fail with "invalid type".
template <>
struct CFeatureValue<int32_t> {
    static const char* typeName() { return "int"; }
    static utf8string toText(int32_t value) { return StdUtil::streamCast<utf8string>(value); }
    static int32_t fromText(const utf8string& text) { return StdUtil::streamCast<int32_t>(text); }
};

template <>
struct CFeatureValue<std::wstring> {
    static const char* typeName() { return "string"; }
    static utf8string toText(const std::wstring& value) { return Encoding::convert<utf8string>(value); }
    static std::wstring fromText(const utf8string& text) { return Encoding::convert<std::wstring>(text); }
};

utf8string binaryToText(const CBinaryString& value);
CBinaryString binaryFromText(const utf8string& text);

template <>
struct CFeatureValue<CBinaryString> {
    static const char* typeName() { return "binary"; }
    static utf8string toText(const CBinaryString& value) { return binaryToText(value); }
    static CBinaryString fromText(const utf8string& text) { return binaryFromText(text); }
};

// 32 lower-case hexadecimal digits, unique per record.
std::string generateId();

} // namespace Detail

// The run-time face of a feature, for code that does not know its tag. Copying is protected, so a
// feature cannot be copied through this base and lose its value.
class CDynamicFeature {
public:
    virtual ~CDynamicFeature() = default;
    virtual std::wstring getName() const = 0;
    virtual void write(CXMLElement& element) = 0;
    virtual void accept(CFeatureVisitor& visitor) = 0;

    std::string inherited; // local code page; empty when the value is the feature's own

protected:
    CDynamicFeature() = default;
    CDynamicFeature(const CDynamicFeature&) = default;
    CDynamicFeature& operator=(const CDynamicFeature&) = default;
};

template <class Tag>
class CStaticFeature : public CDynamicFeature {
public:
    typedef typename Tag::value_type value_type;
    typedef Detail::CFeatureValue<value_type> traits_type;

    // The value is value-initialized, so a feature that no record fills holds 0 or an empty string
    // or byte sequence.
    CStaticFeature() : value() {}
    explicit CStaticFeature(const value_type& v) : value(v) {}
    // A copy starts unmodified.
    CStaticFeature(const CStaticFeature& other) : CDynamicFeature(other), modified(false), value(other.value) {}
    // Assignment marks the feature modified.
    CStaticFeature& operator=(const CStaticFeature& other) {
        inherited = other.inherited;
        value = other.value;
        modified = true;
        return *this;
    }
    CStaticFeature& operator=(const value_type& v) {
        value = v;
        modified = true;
        return *this;
    }

    std::wstring getName() const override { return Tag::name(); }

    void write(CXMLElement& element) override {
        CXMLAttributeList attributes;
        // The cast only adapts the character type, as utf8string is built from unsigned
        // characters; the type names are plain ASCII and therefore valid UTF-8 as they stand.
        attributes.push_back(makeAttribute(eaType, utf8string(reinterpret_cast<const unsigned char*>(
                                                       traits_type::typeName()))));
        if (!inherited.empty())
            attributes.push_back(makeAttribute(eaInherited, inherited));
        Detail::writeFeatureElement(element, attributes, Tag::name(), traits_type::toText(value));
        modified = false; // only once the element is written
    }

    // The static type of the value selects the visit overload. The value goes in as a constant or
    // a copy, so a visitor cannot change it through that argument.
    void accept(CFeatureVisitor& visitor) override { visitor.visit(*this, value); }

    // Set by both assignment operators but not by writing to `value` directly. CFeatureAdder
    // relies on this to load a value without marking it as changed.
    bool modified = false;
    value_type value;
};

namespace D_ {
// The element type of feature lists.
template <class Tag>
struct CSF : CStaticFeature<Tag> {
    using CStaticFeature<Tag>::CStaticFeature;
    using CStaticFeature<Tag>::operator=;
};
} // namespace D_

namespace Detail {

// Turns a list of tags into nested nodes by recursion: the tags A, B become a node with the
// feature of A, whose tail is a node with the feature of B, whose tail is CNil.
template <class... Tags>
struct CMakeFeatureList;
template <>
struct CMakeFeatureList<> {
    // An empty list is just CNil, which ends the recursion here and in the loops below.
    typedef TemplMeta::CNil type;
};
template <class Tag, class... Rest>
struct CMakeFeatureList<Tag, Rest...> {
    typedef TemplMeta::CObjList<D_::CSF<Tag>, typename CMakeFeatureList<Rest...>::type> type;
};

// Compile-time loops over a feature list.
template <class F>
void forEachFeature(TemplMeta::CNil&, F&&) {}
template <class H, class T, class F>
void forEachFeature(TemplMeta::CObjList<H, T>& list, F&& f) {
    // Head before tail means that features are visited in the order of their tags, which is also
    // their order in the file. The same function object is passed down the list, so its state
    // carries over from one feature to the next.
    f(list.head);
    forEachFeature(list.tail, f);
}
template <class F>
void forEachFeature(const TemplMeta::CNil&, F&&) {}
template <class H, class T, class F>
void forEachFeature(const TemplMeta::CObjList<H, T>& list, F&& f) {
    f(list.head);
    forEachFeature(list.tail, f);
}

// The feature of a tag, resolved at compile time.
template <class Tag, class H, class T>
auto& featureOf(TemplMeta::CObjList<H, T>& list) {
    // The branch not taken is discarded, which lets one function return a different type for each
    // tag. A tag that is not in the list leads on to CNil, for which there is no overload, so the
    // mistake shows at compile time.
    if constexpr (std::is_same_v<H, D_::CSF<Tag>>)
        return list.head;
    else
        return featureOf<Tag>(list.tail);
}
template <class Tag, class H, class T>
const auto& featureOf(const TemplMeta::CObjList<H, T>& list) {
    if constexpr (std::is_same_v<H, D_::CSF<Tag>>)
        return list.head;
    else
        return featureOf<Tag>(list.tail);
}

// The feature tuple of a setting type.
template <class List>
struct CStaticSettingBase {
    // Held by value inside the setting, so the addresses stay the same for the setting's lifetime
    // and CDynamicSetting::features can point here.
    List m_Features;
};

} // namespace Detail

template <class... Tags>
using FeatureList = typename Detail::CMakeFeatureList<Tags...>::type;

class CDynamicSettingData {
public:
    virtual ~CDynamicSettingData() = default;

    // Inherited records are never written; writing clears their flags all the same.
    virtual void write(CXMLElement& element) {
        // The flags are cleared after the element is written, so a throw from writeElement leaves
        // this record marked as modified.
        if (!inherited)
            writeElement(element);
        modified = false;
        setContentModified(false);
    }
    virtual bool isContentModified() const = 0;
    virtual void setContentModified(bool flag) = 0;
    virtual void writeElement(CXMLElement& element) = 0;

    std::string id; // local code page
    // Look-ups and the duplicate check compare this text exactly, including case, and settings and
    // sets share one range of names.
    std::wstring name;
    std::wstring comment;
    uint16_t rating = 0;
    uint32_t count = 0;
    bool lock = false;
    bool active = true;
    bool modified = false;
    // Both constructors also turn `lock` on for an inherited record, whatever the caller passed
    // for it.
    bool inherited = false;

protected:
    // A new record gets a generated id.
    CDynamicSettingData(const std::wstring& name_, const std::wstring& comment_, uint16_t rating_,
                        uint32_t count_, bool lock_, bool active_, bool inherited_)
        : CDynamicSettingData(Detail::generateId(), name_, comment_, rating_, count_, lock_, active_, inherited_) {}
    // A record read from a file keeps its id.
    CDynamicSettingData(const std::string& id_, const std::wstring& name_, const std::wstring& comment_,
                        uint16_t rating_, uint32_t count_, bool lock_, bool active_, bool inherited_)
        : id(id_), name(name_), comment(comment_), rating(rating_), count(count_), lock(lock_ || inherited_),
          active(active_), inherited(inherited_) {}
    CDynamicSettingData(const CDynamicSettingData&) = default;
    CDynamicSettingData& operator=(const CDynamicSettingData&) = default;

    CXMLAttributeList recordAttributes() const;
};

namespace Detail {
CXMLAttributeList getRecordAttributes(const CDynamicSettingData& record);
}

inline CXMLAttributeList CDynamicSettingData::recordAttributes() const { return Detail::getRecordAttributes(*this); }

class CDynamicSetting : public CDynamicSettingData {
public:
    std::vector<CDynamicFeature*> features; // into the static setting's own tuple

protected:
    using CDynamicSettingData::CDynamicSettingData;
    // Leaves `features` empty on purpose. Copied pointers would lead into the tuple of the source
    // and dangle once that is gone; the copy constructor of CStaticSetting fills in its own.
    CDynamicSetting(const CDynamicSetting& other) : CDynamicSettingData(other) {}
};

// Joins the descriptive data with the feature tuple. The tuple is the second base and is
// constructed after CDynamicSetting, so the pointers to it can only be collected in the
// constructor bodies; a further constructor must call linkFeatures too.
template <class List, uint16_t Major, uint16_t Minor>
class CStaticSetting : public CDynamicSetting, public Detail::CStaticSettingBase<List> {
public:
    typedef List feature_list;
    static constexpr uint16_t majorVersion = Major;
    static constexpr uint16_t minorVersion = Minor;

    CStaticSetting(const std::wstring& name_, const std::wstring& comment_ = std::wstring(), uint16_t rating_ = 0,
                   uint32_t count_ = 0, bool lock_ = false, bool active_ = true, bool inherited_ = false)
        : CDynamicSetting(name_, comment_, rating_, count_, lock_, active_, inherited_) {
        linkFeatures();
    }
    CStaticSetting(const std::string& id_, const std::wstring& name_, const std::wstring& comment_,
                   uint16_t rating_, uint32_t count_, bool lock_, bool active_, bool inherited_)
        : CDynamicSetting(id_, name_, comment_, rating_, count_, lock_, active_, inherited_) {
        linkFeatures();
    }
    // Features are copy-constructed (unmodified); the pointers are rebuilt.
    CStaticSetting(const CStaticSetting& other) : CDynamicSetting(other), Detail::CStaticSettingBase<List>(other) {
        linkFeatures();
    }
    CStaticSetting& operator=(const CStaticSetting&) = delete;

    bool isContentModified() const override {
        bool any = false;
        // Visits every feature without stopping early; a setting with an empty feature list is
        // never content-modified.
        Detail::forEachFeature(this->m_Features, [&any](const auto& f) { any = any || f.modified; });
        return any;
    }
    void setContentModified(bool flag) override {
        // Applies to all features alike, so a true flag also marks those whose value did not
        // change.
        Detail::forEachFeature(this->m_Features, [flag](auto& f) { f.modified = flag; });
    }
    void writeElement(CXMLElement& element) override {
        CXMLElement setting(element, tag2Name(etSetting), recordAttributes(), true);
        // The features are written into the new setting element, not into the one passed in, and
        // each clears its own flag once written.
        Detail::forEachFeature(this->m_Features, [&setting](auto& f) { f.write(setting); });
    }

    template <class Tag>
    const CStaticFeature<Tag>& get() const {
        return Detail::featureOf<Tag>(this->m_Features);
    }
    // Gives write access without marking anything by itself. Assigning to the result marks that
    // one feature, which is enough for the entry to count as modified, while the setting's own
    // flag stays as it was.
    template <class Tag>
    CStaticFeature<Tag>& feature() {
        return Detail::featureOf<Tag>(this->m_Features);
    }

private:
    void linkFeatures() {
        // Emptied first, so that a repeated call cannot list a feature twice. The pointers follow
        // the order of the tags.
        features.clear();
        Detail::forEachFeature(this->m_Features, [this](auto& f) { features.push_back(&f); });
    }
};

// The Setting parameter is not used inside; it only gives the sets of each setting type a type of
// their own.
template <class Setting>
class CStaticSet : public CDynamicSettingData {
public:
    CStaticSet(const std::wstring& name_, const std::wstring& comment_ = std::wstring(), uint16_t rating_ = 0,
               uint32_t count_ = 0, bool lock_ = false, bool active_ = true, bool inherited_ = false)
        : CDynamicSettingData(name_, comment_, rating_, count_, lock_, active_, inherited_) {}
    CStaticSet(const std::string& id_, const std::wstring& name_, const std::wstring& comment_, uint16_t rating_,
               uint32_t count_, bool lock_, bool active_, bool inherited_, const std::vector<std::string>& members_)
        : CDynamicSettingData(id_, name_, comment_, rating_, count_, lock_, active_, inherited_),
          members(members_) {}
    CStaticSet(const CStaticSet&) = default;
    CStaticSet& operator=(const CStaticSet&) = delete;

    bool isContentModified() const override { return changed; }
    // Does nothing, so the base class's write() leaves `changed` as it is. The engine clears it
    // with setModified after all entries are written.
    void setContentModified(bool) override {}
    void writeElement(CXMLElement& element) override {
        CXMLElement set(element, tag2Name(etSet), recordAttributes(), true);
        Detail::writeMembers(set, members);
    }

    std::vector<std::string> members; // local code page
    // The counterpart of the feature flags for a set. Editing `members` does not raise it.
    bool changed = false;
};

class CDynamicSettingsEngine;

// Decides whether an entry whose name is taken is added all the same; the
// default accepts it.
class CDuplicateNameCB {
public:
    virtual ~CDuplicateNameCB() = default;
    // Asked only when the name is already taken. A false result drops the new entry without an
    // exception, and the read goes on with the next one.
    virtual bool acceptDuplicate(CDynamicSettingsEngine& engine, const std::wstring& name);
};

namespace Detail {

// One parsed "feat" element.
struct CFeatureData {
    utf8string type;
    utf8string name;
    // The adder takes the first value alone and throws if there is none.
    std::vector<utf8string> values;
};

// Lets a reader hand over records without knowing the setting type. Features arrive as text and
// are converted by the implementation, which does know the types.
class CSettingsAdder {
public:
    virtual ~CSettingsAdder() = default;
    virtual void addSetting(const std::string& id, const std::wstring& name, const std::wstring& comment,
                            uint16_t rating, uint32_t count, bool lock, bool active,
                            const std::vector<CFeatureData>& features, CDuplicateNameCB& callback,
                            bool inherited) = 0;
    virtual void addSet(const std::string& id, const std::wstring& name, const std::wstring& comment,
                        uint16_t rating, uint32_t count, bool lock, bool active,
                        const std::vector<std::string>& members, CDuplicateNameCB& callback, bool inherited) = 0;
    // Around the adds of one read: an adder may keep what it needs for the
    // duplicate check of many adds in a row.
    virtual void beginAdding() {}
    virtual void endAdding() {}
};

// beginAdding and endAdding around a scope, also when the read throws.
class CAddingScope {
public:
    explicit CAddingScope(CSettingsAdder& adder) : m_Adder(adder) { m_Adder.beginAdding(); }
    ~CAddingScope() { m_Adder.endAdding(); }
    // A copy would call endAdding a second time and break the balance with beginAdding.
    CAddingScope(const CAddingScope&) = delete;
    CAddingScope& operator=(const CAddingScope&) = delete;

private:
    CSettingsAdder& m_Adder;
};

[[noreturn]] void throwFeatureTypeError(const char* reason, const utf8string& foundName, const wchar_t* expectedName,
                                        const char* expectedType, const utf8string& foundType);
[[noreturn]] void throwFeaturesRemaining(const CFeatureData& first);

// Moves parsed feature values into a static setting, matching by name.
class CFeatureAdder {
public:
    // Works on its own list, because each match removes a record from it.
    explicit CFeatureAdder(std::vector<CFeatureData> records) : m_Remaining(std::move(records)) {}

    template <class Tag>
    void operator()(CStaticFeature<Tag>& feature) {
        typedef typename CStaticFeature<Tag>::traits_type traits;
        const std::wstring expected = Tag::name();
        // The first record with the feature's name wins. A feature without a record is no error
        // and keeps the value it had.
        for (auto it = m_Remaining.begin(); it != m_Remaining.end(); ++it) {
            if (Encoding::convert<std::wstring>(it->name) != expected)
                continue;
            if (Encoding::convert<std::wstring>(it->type) !=
                Encoding::convert<std::wstring>(std::string(traits::typeName())))
                throwFeatureTypeError("invalid type", it->name, Tag::name(), traits::typeName(), it->type);
            // Has to come before the conversion, as front() of an empty list is undefined.
            if (it->values.empty())
                throwFeatureTypeError("missing value", it->name, Tag::name(), traits::typeName(), it->type);
            // Written to the member directly, since an assignment to the feature would mark it as
            // modified.
            feature.value = traits::fromText(it->values.front());
            feature.modified = false;
            // What is left after all features have been visited is unknown or repeated. The erase
            // invalidates the iterator, hence the immediate return.
            m_Remaining.erase(it);
            return;
        }
    }

    // Call it only after the adder has visited every feature. With the tags X and Y, the records
    // X, X, Y leave one X behind, which then throws.
    void throwIfFeaturesRemaining() const {
        if (!m_Remaining.empty())
            throwFeaturesRemaining(m_Remaining.front());
    }

private:
    std::vector<CFeatureData> m_Remaining;
};

} // namespace Detail

class CDynamicSettingsEngine {
public:
    struct CVersion {
        uint16_t major = 0;
        uint16_t minor = 0;
    };

    virtual ~CDynamicSettingsEngine() = default;
    virtual uint16_t getMajorVersion() const = 0;
    virtual uint16_t getMinorVersion() const = 0;
    virtual std::wstring getFormat() const = 0;
    virtual bool isModified() const = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual void setModified(bool flag) = 0;
    virtual void writeSettings(CXMLElement& element) = 0;
    virtual Detail::CSettingsAdder& getAdder() = 0;

    // The whole settings file of this engine. The writer leaves the stream's
    // state to the caller.
    COutStream& write(COutStream& stream);
    // Appends the file's entries; every failure is an exception ("Parser").
    CInStream& read(CInStream& stream, bool inherited, CDuplicateNameCB& callback);
    // "major.minor".
    std::wstring getVersionText() const;

    // The file forms: writing goes to a temporary file beside the target,
    // checked after flush and close, which then replaces the target in one
    // step, so the old file survives any failure; a failure is an exception.
    void writeFile(const std::wstring& path);
    void readFile(const std::wstring& path, bool inherited, CDuplicateNameCB& callback);

    CVersion foundVersion;
};

namespace Detail {
// The found version of a parsed file, stored only after a successful parse.
CDynamicSettingsEngine::CVersion readVersion(const std::wstring& text);
uint16_t readVersionNum(std::wistream& is, const std::wstring& text);
bool isVersionSupported(const utf8string& expected, const utf8string& found);
} // namespace Detail

template <class Setting>
class CStaticSettingsEngine : public CDynamicSettingsEngine, public Detail::CSettingsAdder {
public:
    typedef Setting setting_type;
    typedef CStaticSet<Setting> set_type;

    // Holds a setting and a set side by side, of which isSet_ names the one in use. The other is a
    // placeholder with the same id, name and comment, because neither type has a default
    // constructor.
    class CListEntry {
    public:
        // Copies the setting, so its features start unmodified while the setting's own flag is
        // taken over. The placeholder set reuses the id, which spares generating a new one.
        CListEntry(const Setting& s)
            : setting(s), set(s.id, s.name, s.comment, 0, 0, false, true, false, {}), isSet_(false) {}
        CListEntry(const set_type& s)
            : setting(s.id, s.name, s.comment, 0, 0, false, true, false), set(s), isSet_(true) {}
        CListEntry(const CListEntry&) = default;
        CListEntry& operator=(const CListEntry&) = delete;

        bool isSetting() const { return !isSet_; }
        bool isSet() const { return isSet_; }

        const Setting& getSetting() const {
            QLN_ASSERT(isSetting(), "Settings::CStaticSettingsEngine::CListEntry::getSetting");
            return setting;
        }
        // Marks the setting and all its features as modified before the caller has changed
        // anything. Use getSetting for reading, or the engine will report changes that did not
        // happen.
        Setting& accessSetting() {
            QLN_ASSERT(isSetting(), "Settings::CStaticSettingsEngine::CListEntry::accessSetting");
            setting.modified = true;
            setting.setContentModified(true);
            return setting;
        }
        const set_type& getSet() const {
            QLN_ASSERT(isSet(), "Settings::CStaticSettingsEngine::CListEntry::getSet");
            return set;
        }
        set_type& accessSet() {
            QLN_ASSERT(isSet(), "Settings::CStaticSettingsEngine::CListEntry::accessSet");
            return set;
        }
        bool hasName(const std::wstring& name) const { return (isSet_ ? set.name : setting.name) == name; }

        // The cast gives both branches the common base type, without which the conditional
        // expression would not compile.
        CDynamicSettingData& record() { return isSet_ ? static_cast<CDynamicSettingData&>(set) : setting; }
        bool isModified() const {
            return isSet_ ? (set.modified || set.changed) : (setting.modified || setting.isContentModified());
        }

    private:
        friend class CStaticSettingsEngine;
        Setting setting;
        set_type set;
        bool isSet_;
    };

    // A linked list keeps iterators and references to entries valid when others are inserted.
    // Replacing the whole list, as rollback does, ends them all.
    typedef std::list<CListEntry> entry_list;
    typedef typename entry_list::iterator iterator;
    typedef typename entry_list::const_iterator const_iterator;

    explicit CStaticSettingsEngine(const std::wstring& format) : m_Format(format) {}

    uint16_t getMajorVersion() const override { return Setting::majorVersion; }
    uint16_t getMinorVersion() const override { return Setting::minorVersion; }
    std::wstring getFormat() const override { return m_Format; }

    bool isModified() const override {
        if (m_Current.modified)
            return true;
        // The engine's own flag is tested first, and the entries are searched only when it is
        // clear.
        for (const CListEntry& e : m_Current.entries)
            if (e.isModified())
                return true;
        return false;
    }
    void setModified(bool flag) override {
        // Reaches down to every entry and feature, in both directions: true marks all of them,
        // false clears the change marks of settings and the `changed` flag of sets.
        m_Current.modified = flag;
        for (CListEntry& e : m_Current.entries) {
            if (e.isSet_) {
                e.set.changed = flag;
            } else {
                e.setting.modified = flag;
                e.setting.setContentModified(flag);
            }
        }
    }
    // Takes a snapshot and leaves the current state and its flags untouched.
    void commit() override { m_Committed = copyOf(m_Current); }
    void rollback() override {
        // Before the first commit the committed state is empty, so a rollback then removes all
        // entries. Iterators obtained earlier are no longer valid.
        m_Current = copyOf(m_Committed);
        // A rollback can happen in the middle of a read, for instance from the duplicate callback,
        // which receives the engine. The names collected so far then belong to entries that are
        // gone.
        if (m_Adding > 0)
            indexNames();
    }
    void writeSettings(CXMLElement& element) override {
        for (CListEntry& e : m_Current.entries)
            e.record().write(element);
        // Comes last, as it also clears the engine's own flag and the `changed` flags of sets,
        // which the records' write() does not touch.
        setModified(false);
    }
    Detail::CSettingsAdder& getAdder() override { return *this; }

    iterator begin() { return m_Current.entries.begin(); }
    iterator end() { return m_Current.entries.end(); }
    const_iterator begin() const { return m_Current.entries.begin(); }
    const_iterator end() const { return m_Current.entries.end(); }

    // Searches from the front and returns the first match, so of two accepted entries with the
    // same name the later one is not found here.
    iterator find(const std::wstring& name) {
        for (auto it = begin(); it != end(); ++it)
            if (it->hasName(name))
                return it;
        return end();
    }

    // Inserts a modified copy before `position`; every entry counts as
    // modified afterwards.
    iterator insertSetting(iterator position, const Setting& setting) {
        // Runs before the insertion and therefore misses the new entry, which is marked separately
        // below.
        setModified(true);
        // Marked in place: a copy into the entry would start its features
        // unmodified again.
        const iterator inserted = m_Current.entries.insert(position, CListEntry(setting));
        noteName(setting.name);
        inserted->setting.modified = true;
        inserted->setting.setContentModified(true);
        return inserted;
    }

    // Reads a feature without touching any flag. The iterator must point to a setting, not to a
    // set or to end().
    template <class Tag>
    const CStaticFeature<Tag>& getFeature(const_iterator which) const {
        QLN_ASSERT(which->isSetting(), "Settings::CStaticSettingsEngine::getFeature");
        return which->getSetting().template get<Tag>();
    }
    template <class Tag>
    CStaticFeature<Tag>& accessFeature(iterator which) {
        QLN_ASSERT(which->isSetting(), "Settings::CStaticSettingsEngine::accessFeature");
        // Goes through accessSetting, so all features of the setting are marked as modified and
        // not only the one of this tag.
        return which->accessSetting().template feature<Tag>();
    }

    void addSetting(const std::string& id, const std::wstring& name, const std::wstring& comment, uint16_t rating,
                    uint32_t count, bool lock, bool active, const std::vector<Detail::CFeatureData>& features,
                    CDuplicateNameCB& callback, bool inherited) override {
        // Tested before the features are looked at, so a rejected entry is skipped even if its
        // features would not have fitted.
        if (nameTaken(name) && !callback.acceptDuplicate(*this, name))
            return;
        // Filled as a local object and appended only when every feature record has found its
        // place. A throw on the way leaves the list unchanged.
        Setting setting(id, name, comment, rating, count, lock, active, inherited);
        Detail::CFeatureAdder adder(features);
        Detail::forEachFeature(setting.m_Features, [&adder](auto& f) { adder(f); });
        adder.throwIfFeaturesRemaining();
        // Appending does not raise the engine's modified flag, so reading alone does not make the
        // engine modified.
        m_Current.entries.push_back(CListEntry(setting));
        noteName(name);
    }
    void addSet(const std::string& id, const std::wstring& name, const std::wstring& comment, uint16_t rating,
                uint32_t count, bool lock, bool active, const std::vector<std::string>& members,
                CDuplicateNameCB& callback, bool inherited) override {
        if (nameTaken(name) && !callback.acceptDuplicate(*this, name))
            return;
        m_Current.entries.push_back(
            CListEntry(set_type(id, name, comment, rating, count, lock, active, inherited, members)));
        noteName(name);
    }
    // A read of n entries checks each name against a set, not the list.
    void beginAdding() override {
        // Only the outermost read builds the name set. Two nested reads count 0, 1, 2, 1, 0: the
        // set is built at the first step and cleared at the last.
        if (m_Adding++ == 0)
            indexNames();
    }
    void endAdding() override {
        // The first test keeps an unmatched call from taking the count below zero.
        if (m_Adding > 0 && --m_Adding == 0)
            m_AddedNames.clear();
    }

private:
    struct CState {
        entry_list entries;
        bool modified = false;
    };
    // Copies whole states; copied features start unmodified.
    static CState copyOf(const CState& from) {
        CState to;
        // Built from a range and then moved in, since assigning one list to another would need
        // assignable entries, and CListEntry deletes its assignment.
        to.entries = entry_list(from.entries.begin(), from.entries.end());
        to.modified = from.modified;
        return to;
    }

    void indexNames() {
        m_AddedNames.clear();
        for (const CListEntry& e : m_Current.entries)
            m_AddedNames.insert(e.isSet_ ? e.set.name : e.setting.name);
    }
    bool nameTaken(const std::wstring& name) {
        // Both ways compare the name of the part in use, setting or set. Outside a read there is
        // no name set, and the list is searched instead.
        return m_Adding > 0 ? m_AddedNames.count(name) != 0 : find(name) != end();
    }
    void noteName(const std::wstring& name) {
        // Every path that adds an entry has to call this, or a later record of the same read could
        // repeat the name without the callback being asked.
        if (m_Adding > 0)
            m_AddedNames.insert(name);
    }

    std::wstring m_Format;
    CState m_Current;
    CState m_Committed;
    // The names of m_Current's entries while a read adds to it (reads may nest).
    std::unordered_set<std::wstring> m_AddedNames;
    // Nesting depth of the reads; above zero, m_AddedNames is in use.
    int m_Adding = 0;
};

} // namespace Settings
