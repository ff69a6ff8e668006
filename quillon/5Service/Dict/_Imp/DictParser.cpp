/*
 * Turns the start, text and end events of a dictionary's XML into calls that deliver one text
 * value each. Start events check an element's place and attributes and push it on a stack, text
 * events collect in the top element, and end events act on the finished element and pop it.
 * Language, group, key, variant and product are remembered on the way down, so that the end of a
 * value can hand them all to the process callback. An include is passed to the include callback at
 * its end tag. Violations of the format are thrown as XExcDictParser.
 */
#include "Dict/DictParser.h"

#include "Error/Error.h"
#include "Log/Log.h"

#include <map>
#include <stack>

namespace Dict {

// Compared as text, not as a number: a dictionary marked "3" or "3.00" is refused.
const std::string g_formatVersion = "3.0";

namespace {

QLN_LOG_FUNCTION(logLog, "DictParser", SevLog)
QLN_LOG_FUNCTION(logInfo, "DictParser", SevInfo)
QLN_LOG_FUNCTION(logWarn, "DictParser", SevWarn)

using UString = std::basic_string<unsigned char>;

// Copies the bytes, so the result outlives the parser's buffer. The text needs no terminating zero
// here.
UString bytes(const char* text, std::size_t length) {
    return UString(reinterpret_cast<const unsigned char*>(text), length);
}

// The text must be zero-terminated and not null, since its length is measured first.
UString bytes(const char* text) {
    return bytes(text, std::char_traits<char>::length(text));
}

std::string narrow(const UString& text) {
    return Encoding::convert<std::string>(text);
}

std::wstring wide(const UString& text) {
    return Encoding::convert<std::wstring>(text);
}

std::wstring wide(const char* utf8) {
    return wide(bytes(utf8));
}

// Turns a number-to-name table round. Two numbers with the same name would make the insertion
// fail, which the assertion checks; names in the tables below therefore have to be unique.
template <class Key>
std::map<std::string, Key> reverse(const std::map<int, std::string>& forward) {
    std::map<std::string, Key> m;
    for (const auto& entry : forward) {
        using value_type = typename std::map<std::string, Key>::value_type;
        const std::string& k = entry.second;
        const Key v = static_cast<Key>(entry.first);
        QLN_ASSERT(m.insert(value_type(k, v)).second, "Dict::reverse");
    }
    return m;
}

const std::map<int, std::string>& tagTable() {
    static const std::map<int, std::string> table = {
        {etInvalid, "<invalid tag>"},
        {etCompany, "veltra"},
        {etDict, "dict"},
        {etInclude, "include"},
        {etTargets, "targets"},
        {etProduct, "product"},
        {etId, "id"},
        {etName, "name"},
        {etKeys, "keys"},
        {etGroup, "group"},
        {etEntry, "entry"},
        {etValue, "value"},
    };
    return table;
}

const std::map<int, std::string>& attTable() {
    static const std::map<int, std::string> table = {
        {eaInvalid, "<invalid attribute>"},
        {eaVersion, "version"},
        {eaLang, "lang"},
        {eaKey, "key"},
        {eaPrd, "prd"},
        {eaVar, "var"},
    };
    return table;
}

} // namespace

// Numbers outside the table give the "<invalid tag>" text. The reference points into a static
// table and stays valid after the call.
const std::string& tag2Name(int tag) {
    const auto& table = tagTable();
    const auto found = table.find(tag);
    return found != table.end() ? found->second : table.at(etInvalid);
}

const std::string& att2Name(int att) {
    const auto& table = attTable();
    auto found = table.find(att);
    if (found == table.end()) {
        found = table.find(eaInvalid);
        if (found == table.end())
            Error::assertionFailed(QLN_HERE("Dict::att2Name"), true, "att != eaInvalid");
    }
    return found->second;
}

// The lookup is case-sensitive, so "Dict" is not "dict". An unknown name gives etInvalid, which
// onStartElement refuses; an unknown attribute name, in contrast, is just skipped there.
ETag name2Tag(const std::string& name) {
    static const std::map<std::string, ETag> m = reverse<ETag>(tagTable());
    const auto found = m.find(name);
    return found != m.end() ? found->second : etInvalid;
}

EAttribute name2Att(const std::string& name) {
    static const std::map<std::string, EAttribute> m = reverse<EAttribute>(attTable());
    const auto found = m.find(name);
    return found != m.end() ? found->second : eaInvalid;
}

// An element that has been opened but not yet closed. The text stays in raw bytes until the end
// tag, so a multi-byte character divided between two text events is still converted whole.
struct CElement {
    int tag = etInvalid;
    std::map<int, UString> attributes;
    UString text;
};

// What is remembered between events of one document. The group and entry fields are filled at the
// start tag and cleared at the end tag, because values further down read them. Each parser has its
// own copy, so an included file starts without the group, key or products of the file that
// includes it.
struct CDictParser::CState_ {
    struct CProductInfo {
        std::string id;
        std::wstring name;
    };

    std::stack<CElement> tagStack;
    std::map<std::string, std::wstring> products;
    // Collects id and name of the current product until its end tag stores them in products.
    CProductInfo pi;
    std::string currentGroup;
    std::string currentKey;
    std::string currentVariant;
    std::string groupProduct;
    std::string entryProduct;
    bool targetsSeen = false;
    bool keysSeen = false;
};

CDictParser::CProcessCB::~CProcessCB() = default;
CDictParser::CIncludeCB::~CIncludeCB() = default;

CDictParser::CStdProcessCB::CStdProcessCB(EntryMap* map) : map_(map) {}

// Adds the text only if the lookup finds no entry for the same language, group, key, variant and
// product. A second one is thrown as a duplicate, with all its parts in the message, and the first
// one stays in the map.
bool CDictParser::CStdProcessCB::processData(const std::string& language, const std::string& product,
                                             const std::string& group, const std::string& key,
                                             const std::string& variant, const std::wstring& text) {
    if (map_->find(language, group, key, variant, product, false) == nullptr)
        return map_->addText(text, language, group, key, variant, product);
    const std::wstring entry =
        L"[" + Encoding::convert<std::wstring>(language) + L"][" + Encoding::convert<std::wstring>(group) +
        L"][" + Encoding::convert<std::wstring>(key) + L"][" + Encoding::convert<std::wstring>(variant) +
        L"][" + Encoding::convert<std::wstring>(product) + L"][" + text + L"]";
    throw XExcDictParser(QLN_HERE("Dict::CDictParser::CStdProcessCB::processData"), Error::msgDuplicateOf,
                         Strings::chain("type", "dictionary entry")("key", entry));
}

// The product set decides which values get through: with an empty set only those without a
// product, with "ALL" in it every value. The set is examined once here, and onEndElement applies
// the result.
CDictParser::CDictParser(CProcessCB& processCB, CIncludeCB& includeCB, const std::set<std::string>& products,
                         EntryMap::CLangCallback& langCB)
    : XML::CParser(false), pState_(new CState_), processCB_(processCB), includeCB_(includeCB),
      langCB_(langCB), products_(products), allProducts_(products.count("ALL") != 0) {
    if (products_.empty()) {
        logInfo(QLN_HERE("Dict::CDictParser::CDictParser"), L"        Created parser for default product.");
    } else {
        std::string tmp;
        for (const std::string& id : products_) {
            if (!tmp.empty())
                tmp += ", ";
            tmp += "\"" + id + "\"";
        }
        logInfo(QLN_HERE("Dict::CDictParser::CDictParser"), L"        Created parser for product @(tmp).",
                Strings::chain(QLN_P(tmp)));
    }
}

CDictParser::~CDictParser() = default;

// Processing instructions are logged and have no other effect; parsing goes on.
void CDictParser::onProcInstr(const char* target, const char* data) {
    logWarn(QLN_HERE("Dict::CDictParser::onProcInstr"),
            L"Processing instruction \"@(pszTarget)\", \"@(pszData)\".",
            Strings::chain("pszTarget", wide(target))("pszData", wide(data)));
}

// E1: an element in the wrong place, a second "targets" or "keys", or a
// name outside the format.
#define DICT_UNEXPECTED_TAG(name_)                                                                           \
    throw XExcDictParser(QLN_HERE(cFunction), Error::msgNotExpected,                                         \
                         Strings::chain("type", "XML tag")("key", wide(name_)))

// E2: a required attribute is missing.
#define DICT_MISSING_ATTRIBUTE(att_, name_)                                                                  \
    throw XExcDictParser(                                                                                    \
        QLN_HERE(cFunction), Error::msgNotFoundIn,                                                           \
        Strings::chain("type", "attribute")("key", att_)("location", L"tag <" + wide(name_) + L">"))

// Checks the element against its parent and remembers its attributes for the values below it. The
// element is pushed only after all checks have passed, so the stack holds nothing but accepted
// elements and onEndElement need not test their places again.
void CDictParser::onStartElement(const char* name, const char** attributes) {
    // The two macros above take the error location from a local of this name, so a function that
    // uses them has to declare it.
    static const char* const cFunction = "Dict::CDictParser::onStartElement";
    CState_& s = *pState_;
    CElement element;
    element.tag = name2Tag(name);
    // Attributes come as name and value pointers in turn, ended by a null pointer. Unknown names
    // are dropped without an error.
    for (const char** a = attributes; a != nullptr && a[0] != nullptr && a[1] != nullptr; a += 2) {
        const EAttribute id = name2Att(a[0]);
        if (id != eaInvalid)
            element.attributes.emplace(id, bytes(a[1]));
    }
    const auto attribute = [&](EAttribute id) -> const UString* {
        const auto found = element.attributes.find(id);
        return found != element.attributes.end() ? &found->second : nullptr;
    };
    // With -1 for "no parent", an element that needs a parent is refused at the top level by the
    // same comparison as one in the wrong place.
    const int parent = s.tagStack.empty() ? -1 : s.tagStack.top().tag;

    switch (element.tag) {
    case etCompany:
        if (!s.tagStack.empty())
            DICT_UNEXPECTED_TAG(name);
        break;
    case etDict: {
        // Version and language are tested before the place of the element, so a misplaced "dict"
        // of another version is reported for its version.
        const UString* version = attribute(eaVersion);
        if (version == nullptr)
            DICT_MISSING_ATTRIBUTE("version", name);
        if (narrow(*version) != g_formatVersion)
            throw XExcDictParser(QLN_HERE(cFunction), Error::msgNotExpected,
                                 Strings::chain("type", "version")("key", wide(*version)));
        const UString* lang = attribute(eaLang);
        if (lang == nullptr)
            DICT_MISSING_ATTRIBUTE("lang", name);
        lang_ = narrow(*lang);
        if (lang_.empty()) {
            Strings::CParameterList<> reason;
            reason.add("type", "language identifier");
            reason.add("key", lang_);
            throw XExcDictParser(QLN_HERE(cFunction), Error::msgArgumentWrong,
                                 Strings::chain("type", "attribute")("key", lang_)(
                                     "reason", Error::CMessage(Error::msgNotExpected, reason)));
        }
        // The first dictionary sets the parser's language; later ones in the same document find it
        // set and change only lang_.
        if (getLanguage().empty())
            setLanguage(lang_);
        // Refusing the language does not leave this method: after cancel() the place is still
        // checked and the element pushed, which keeps the stack in step with the tags.
        if (!langCB_.accept(lang_))
            cancel();
        logLog(QLN_HERE(cFunction), L"Found dictionary for language \"@(lang_)\"",
               Strings::chain(QLN_P(lang_)));
        if (parent != etCompany)
            DICT_UNEXPECTED_TAG(name);
        break;
    }
    // No parent is asked for, so an include is accepted under any element.
    case etInclude:
        break;
    case etTargets:
        // The flag is set at the end tag. That is enough, because a "targets" nested in an open
        // one already fails the parent test.
        if (parent != etCompany || s.targetsSeen)
            DICT_UNEXPECTED_TAG(name);
        break;
    case etProduct:
        if (parent != etTargets)
            DICT_UNEXPECTED_TAG(name);
        break;
    case etId:
    case etName:
        if (parent != etProduct)
            DICT_UNEXPECTED_TAG(name);
        break;
    case etKeys:
        if (parent != etDict || s.keysSeen)
            DICT_UNEXPECTED_TAG(name);
        break;
    case etGroup: {
        if (parent != etKeys)
            DICT_UNEXPECTED_TAG(name);
        // Groups cannot nest, as their parent must be "keys", and the end tag clears the name. A
        // name still set here would mean that the clearing was missed.
        QLN_ASSERT(pState_->currentGroup.empty(), cFunction);
        if (const UString* prd = attribute(eaPrd))
            s.groupProduct = narrow(*prd);
        const UString* key = attribute(eaKey);
        if (key == nullptr)
            DICT_MISSING_ATTRIBUTE("key", name);
        s.currentGroup = narrow(*key);
        break;
    }
    case etEntry: {
        if (parent != etGroup)
            DICT_UNEXPECTED_TAG(name);
        if (const UString* prd = attribute(eaPrd))
            s.entryProduct = narrow(*prd);
        const UString* key = attribute(eaKey);
        if (key == nullptr)
            DICT_MISSING_ATTRIBUTE("key", name);
        s.currentKey = narrow(*key);
        break;
    }
    case etValue:
        if (parent != etEntry)
            DICT_UNEXPECTED_TAG(name);
        // The variant is not cleared at the end tag, so without this a value lacking "var" would
        // take over the variant of the value before it.
        s.currentVariant.clear();
        if (const UString* var = attribute(eaVar))
            s.currentVariant = narrow(*var);
        break;
    default:
        DICT_UNEXPECTED_TAG(name);
    }
    s.tagStack.push(std::move(element));
}

// Appends, so text that arrives in several calls is joined in order. Only include, id, name and
// value may carry text; under any other element, or outside all of them, it is an error.
void CDictParser::onCharData(const char* text, int length) {
    static const char* const cFunction = "Dict::CDictParser::onCharData";
    CState_& s = *pState_;
    const UString piece = bytes(text, static_cast<std::size_t>(length));
    if (s.tagStack.empty())
        throw XExcDictParser(QLN_HERE(cFunction), Error::msgNotExpected,
                             Strings::chain("type", "XML text")("key", wide(piece)));
    CElement& top = s.tagStack.top();
    switch (top.tag) {
    case etInclude:
    case etId:
    case etName:
    case etValue:
        top.text += piece;
        break;
    default:
        throw XExcDictParser(QLN_HERE(cFunction), Error::msgNotExpected,
                             Strings::chain("type", "text")("key", wide(piece)));
    }
}

// Acts on the closed element while it is still on top of the stack. Most cases break and share the
// pop at the bottom; "veltra" and "dict" pop first, to look at what lies beneath, and return so
// that nothing is popped twice.
void CDictParser::onEndElement(const char* pszName) {
    static const char* const cFunction = "Dict::CDictParser::onEndElement";
    CState_& s = *pState_;
    QLN_ASSERT(!pState_->tagStack.empty(), cFunction);
    QLN_ASSERT(pState_->tagStack.top().tag == name2Tag(pszName), cFunction);
    // This reference dies with the pop, so a case that needs the text must use it before popping.
    const CElement& top = s.tagStack.top();
    switch (top.tag) {
    case etCompany:
        s.tagStack.pop();
        if (!s.tagStack.empty())
            DICT_UNEXPECTED_TAG(pszName);
        logLog(QLN_HERE(cFunction), L"Successfully read dictionary file");
        return;
    case etDict:
        s.tagStack.pop();
        if (s.tagStack.empty() || s.tagStack.top().tag != etCompany)
            Error::assertionFailed(QLN_HERE(cFunction), true, "pState_->tagStack.top().tag==etCompany");
        logLog(QLN_HERE(cFunction), L"        Successfully read dictionary for language \"@(lang_)\"",
               Strings::chain(QLN_P(lang_)));
        // Makes room for the next dictionary in the same document, which may have a "keys" of its
        // own. The targets flag is not reset, so "targets" is allowed once per document.
        lang_.clear();
        s.keysSeen = false;
        return;
    case etInclude:
        // The included file is handled completely before this returns. Its values go to the same
        // process callback and pass the same product filter.
        includeCB_.include(processCB_, wide(top.text), products_);
        break;
    case etTargets:
        s.targetsSeen = true;
        break;
    case etProduct:
        s.products[s.pi.id] = s.pi.name;
        break;
    case etId: {
        s.pi.id = narrow(top.text);
        // Compares with products already closed, since a product enters the map at its own end
        // tag. The message names the product that holds the id.
        const auto used = s.products.find(s.pi.id);
        if (used != s.products.end())
            throw XExcDictParser(QLN_HERE(cFunction), Error::msgArgumentWrong,
                                 Strings::chain("type", "Product ID")("key", s.pi.id)(
                                     "reason", L"Already used for product " + used->second));
        break;
    }
    case etName:
        s.pi.name = wide(top.text);
        break;
    case etKeys:
        s.keysSeen = true;
        break;
    case etGroup:
        s.currentGroup.clear();
        s.groupProduct.clear();
        break;
    case etEntry:
        s.currentKey.clear();
        s.entryProduct.clear();
        break;
    case etValue: {
        // The entry's product wins over the group's. With group "A" and no product at the entry,
        // the value belongs to "A"; a parser for "B" alone drops it. An empty "prd" at the entry
        // counts as none and falls back to the group too.
        const std::string& product = !s.entryProduct.empty() ? s.entryProduct : s.groupProduct;
        // Called once for each value, so an entry with a plain and a "short" text makes two calls
        // that differ in variant and text. The product passed on is the value's own, not the
        // parser's selection.
        if (product.empty() || products_.count(product) != 0 || allProducts_)
            processCB_.processData(lang_, product, s.currentGroup, s.currentKey, s.currentVariant,
                                   wide(top.text));
        break;
    }
    default:
        DICT_UNEXPECTED_TAG(pszName);
    }
    s.tagStack.pop();
}

// Gives errors raised through this hook the same exception type as the format errors above.
void CDictParser::throwError(const Error::CSourceLocation& location, const Error::CMessage& message,
                             const Strings::CParameterList<>& parameters) {
    throw XExcDictParser(location, Strings::withParameter(message, parameters));
}

} // namespace Dict
