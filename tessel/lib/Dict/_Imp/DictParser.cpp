/*
 * Turns the XML parser's start, text and end callbacks into dictionary entries by means of a stack
 * of open elements. A start tag is checked against its parent on top of the stack and then pushed,
 * text gathers in the top element, and the end tag acts on the gathered text and pops it. A value
 * takes its language, group, entry and variant from what the start tags around it left in lang_
 * and State, so it reaches the map only at its own end tag. Input that breaks the format ends in
 * an XDictParserError.
 */
#include "Dict/DictParser.h"

#include <deque>
#include <map>
#include <stack>

#include "Error/Assertion.h"
#include "Error/Logging.h"
#include "StringUtility/Container.h"
#include "StringUtility/Encoding.h"

namespace Dict {

namespace {

// etInvalid answers for an unknown name and also stands for the missing parent of a root element
// in onStartElement. It never gets onto the stack, because such a start tag throws before the
// push.
enum ETag {
    etInvalid = 0,
    etCompany = 1,
    etDict,
    etInclude,
    etTargets,
    etProduct,
    etId,
    etName,
    etKeys,
    etGroup,
    etEntry,
    etValue,
    etBR,
};

enum EAttribute {
    eaInvalid = 0,
    eaVersion,
    eaLang,
    eaKey,
    eaPrd,
    eaVar,
};

// The single list of element names, which name2Tag searches in reversed form. A new ETag value
// needs its name here before a file can use it. Matching is case sensitive, so "BR" is known and
// "br" is not.
const std::map<int, std::string>& tagNames() {
    static const std::map<int, std::string> names = {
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
        {etBR, "BR"},
    };
    return names;
}

const std::map<int, std::string>& attributeNames() {
    static const std::map<int, std::string> names = {
        {eaInvalid, "<invalid attribute>"},
        {eaVersion, "version"},
        {eaLang, "lang"},
        {eaKey, "key"},
        {eaPrd, "prd"},
        {eaVar, "var"},
    };
    return names;
}

std::map<std::string, int> reverseOf(const std::map<int, std::string>& forward) {
    std::map<std::string, int> reverse;
    StdUtil::Detail::buildReverseMap_(forward, reverse);
    return reverse;
}

// A null name is searched as an empty string, which is not in the table, and so gives etInvalid
// like an unknown one.
int name2Tag(const char* name) {
    static const std::map<std::string, int> reverse = reverseOf(tagNames());
    auto it = reverse.find(name ? name : "");
    return it == reverse.end() || it->second == etInvalid ? etInvalid : it->second;
}

int name2Att(const char* name) {
    static const std::map<std::string, int> reverse = reverseOf(attributeNames());
    auto it = reverse.find(name ? name : "");
    return it == reverse.end() || it->second == eaInvalid ? eaInvalid : it->second;
}

// Takes declared attributes only. The reference points into the static table, so it stays valid
// after the call.
const std::string& att2Name(int att) {
    ERROR_ASSERT(att != eaInvalid, "Dict::att2Name");
    auto it = attributeNames().find(att);
    ERROR_ASSERT(it != attributeNames().end(), "Dict::att2Name");
    return it->second;
}

struct TagEntry {
    int tag;
    std::map<int, std::string> attributes;
    std::string text;

    // Null means the attribute was not given, which differs from a pointer to an empty string for
    // one given without content. The pointer lives only as long as this entry.
    const std::string* attribute(int att) const {
        auto it = attributes.find(att);
        return it == attributes.end() ? nullptr : &it->second;
    }
};

} // namespace

// Holds what must survive between callbacks. Two lifetimes matter: targetsSeen lasts for the whole
// file, while keysSeen is reset at the end of each dict and the skip flags at the end of their
// group or entry.
struct CDictParser::State {
    std::stack<TagEntry, std::deque<TagEntry>> tagStack;
    std::map<std::string, std::string> products;
    std::pair<std::string, std::string> currentProduct;
    std::string currentGroup;
    std::string currentEntry;
    std::string currentVariant;
    bool targetsSeen = false;
    bool keysSeen = false;
    bool skipGroup = false;
    bool skipEntry = false;
};

namespace {

// Being noreturn is part of the contract: onStartElement dereferences attribute pointers right
// after the missing-attribute check and relies on not getting there with null.
[[noreturn]] void fail(const char* func, std::uint32_t msgId, const Error::CParameterList& params) {
    throw XDictParserError(__FILE__, __LINE__, func, __DATE__, __TIME__,
                           Error::catalogueMessage(msgId, params));
}

[[noreturn]] void unexpected(const char* func, const char* type, const std::string& key) {
    fail(func, 1022, Error::CParameterList("type", type)("key", key));
}

[[noreturn]] void missingAttribute(const char* func, int att, const char* element) {
    fail(func, 1025,
         Error::CParameterList("type", "attribute")("key", att2Name(att))("location", std::string("tag <") +
                                                                                          element + ">"));
}

} // namespace

CDictParser::CDictParser(EntryMap& map, CCBInclude& include, const std::string& product)
    : pState_(std::make_unique<State>()), map_(map), include_(include), product_(product) {
    if (product_.empty())
        Error::CLogging::log(ERROR_LOCATION("Dict::CDictParser::CDictParser"),
                             "Created parser for default product.", Error::SevLogging);
    else
        Error::CLogging::log(ERROR_LOCATION("Dict::CDictParser::CDictParser"),
                             "Created parser for product \"@(product_)\".", "product_", product_,
                             Error::SevLogging);
}

// Defined here because the unique_ptr can destroy State only where that type is complete; in the
// header it is just declared.
CDictParser::~CDictParser() = default;

// A processing instruction leaves the parse state alone; it is logged and parsing goes on.
void CDictParser::onProcInstr(const char* pszTarget, const char* pszData) {
    Error::CLogging::log(ERROR_LOCATION("Dict::CDictParser::onProcInstr"),
                         "Processing instruction \"@(pszTarget)\", \"@(pszData)\".",
                         Error::CParameterList("pszTarget", pszTarget)("pszData", pszData),
                         Error::SevWarning);
}

void CDictParser::onStartElement(const char* pszName, const char** attributes) {
    static const char* const func = "Dict::CDictParser::onStartElement";
    State& st = *pState_;
    TagEntry entry{name2Tag(pszName), {}, {}};
    // The array alternates names and values and ends at a null name. Unknown attributes all land
    // under eaInvalid, which no case reads, so they are ignored rather than refused. emplace keeps
    // the first value where a key repeats.
    for (const char** a = attributes; a && a[0]; a += 2)
        entry.attributes.emplace(name2Att(a[0]), a[1] ? a[1] : "");
    // The new element is not pushed yet, so this is its parent. With an empty stack it is
    // etInvalid, which fails each test for a required parent below.
    const int top = st.tagStack.empty() ? etInvalid : st.tagStack.top().tag;
    // lang, key and var pass the ANSI-to-UTF-8 conversion before use.
    auto keyText = [](const std::string& v) { return StringUtility::convertToUTF8(v); };

    switch (entry.tag) {
    // No break is needed, since unexpected() does not return.
    case etInvalid:
        unexpected(func, "XML tag", pszName);
    case etCompany:
        if (!st.tagStack.empty())
            unexpected(func, "XML tag", pszName);
        break;
    case etDict: {
        const std::string* version = entry.attribute(eaVersion);
        if (!version)
            missingAttribute(func, eaVersion, pszName);
        if (*version != "3.0")
            unexpected(func, "version", *version);
        const std::string* lang = entry.attribute(eaLang);
        if (!lang)
            missingAttribute(func, eaLang, pszName);
        const std::string code = keyText(*lang);
        // An unknown code gives 0 and is refused here, so values are not filed under "no
        // language". The index stays in lang_ until the dict closes.
        lang_ = lang2enum(code);
        if (lang_ == 0)
            fail(func, 1003,
                 Error::CParameterList("type", "attribute")("key", code)(
                     "reason", Error::catalogueMessage(
                                   1022, Error::CParameterList("type", "language identifier")("key", code))));
        Error::CLogging::log(ERROR_LOCATION(func), "Found language \"@(enum2lang(lang_))\"",
                             "enum2lang(lang_)", enum2lang(lang_), Error::SevLogging);
        if (top != etCompany)
            unexpected(func, "XML tag", pszName);
        break;
    }
    // Nothing is checked or done yet, because the file name is the element's text and is complete
    // only at the end tag.
    case etInclude:
        break;
    case etTargets:
        // targetsSeen is set when the first block closes, so a second one in the same file is
        // refused.
        if (top != etCompany || st.targetsSeen)
            unexpected(func, "XML tag", pszName);
        break;
    case etProduct:
        if (top != etTargets)
            unexpected(func, "XML tag", pszName);
        break;
    case etId:
    case etName:
        if (top != etProduct)
            unexpected(func, "XML tag", pszName);
        break;
    case etKeys:
        // One keys block is allowed per dict; a following dict may have its own.
        if (top != etDict || st.keysSeen)
            unexpected(func, "XML tag", pszName);
        break;
    case etGroup: {
        if (top != etKeys)
            unexpected(func, "XML tag", pszName);
        ERROR_ASSERT(pState_->currentGroup.empty(), func);
        const std::string* prd = entry.attribute(eaPrd);
        // Without a prd attribute the group applies to every product. With prd="B" and a parser
        // created for "A", the flag only keeps the values from being stored: the elements inside
        // still go through all nesting and attribute checks.
        if (prd && *prd != product_)
            st.skipGroup = true;
        const std::string* key = entry.attribute(eaKey);
        if (!key)
            missingAttribute(func, eaKey, pszName);
        st.currentGroup = keyText(*key);
        break;
    }
    case etEntry: {
        if (top != etGroup)
            unexpected(func, "XML tag", pszName);
        const std::string* prd = entry.attribute(eaPrd);
        // Works like the group's flag but is kept apart, so closing a skipped entry does not lift
        // the skipping of its group.
        if (prd && *prd != product_)
            st.skipEntry = true;
        const std::string* key = entry.attribute(eaKey);
        if (!key)
            missingAttribute(func, eaKey, pszName);
        st.currentEntry = keyText(*key);
        break;
    }
    case etValue: {
        if (top != etEntry)
            unexpected(func, "XML tag", pszName);
        // var is optional, so the variant left by the previous value has to go first; otherwise a
        // plain value would be stored under it.
        st.currentVariant.clear();
        if (const std::string* var = entry.attribute(eaVar))
            st.currentVariant = keyText(*var);
        break;
    }
    case etBR:
        if (st.tagStack.empty())
            unexpected(func, "XML tag", pszName);
        // The line break goes into the parent's text, not the BR's own, so "one<BR/>two" in a
        // value becomes "one\ntwo". The BR is then pushed like other elements so that its end tag
        // finds it.
        st.tagStack.top().text += '\n';
        break;
    }
    // Pushing comes last, after the checks, so that the cases above see the parent on top.
    st.tagStack.push(std::move(entry));
}

// Appends to the element on top rather than assigning, because the text of one element can arrive
// in several calls, for instance before and after a BR. Four elements accept text; in others it is
// an error. The length is given, so no terminating null is expected.
void CDictParser::onCharData(const char* text, int length) {
    static const char* const func = "Dict::CDictParser::onCharData";
    State& st = *pState_;
    const std::string converted =
        StringUtility::convertFromUTF8(std::string(text, static_cast<std::size_t>(length)));
    if (st.tagStack.empty())
        unexpected(func, "XML text", converted);
    switch (st.tagStack.top().tag) {
    case etInclude:
    case etId:
    case etName:
    case etValue:
        st.tagStack.top().text += converted;
        break;
    case etBR:
        fail(func, 1003,
             Error::CParameterList("type", "tag")("key", "<BR>")("reason",
                                                                 "should always be an empty tag (<BR/>)"));
    default:
        unexpected(func, "text", converted);
    }
}

// The end tag must match the element on top. Each case does its work with the collected text,
// pops, and resets the state that belongs to the closed element.
void CDictParser::onEndElement(const char* pszName) {
    static const char* const func = "Dict::CDictParser::onEndElement";
    State& st = *pState_;
    ERROR_ASSERT(!pState_->tagStack.empty(), func);
    ERROR_ASSERT(pState_->tagStack.top().tag == name2Tag(pszName), func);
    // A copy, so the tag and T outlive the pop.
    const TagEntry top = st.tagStack.top();
    const std::string& T = top.text;
    switch (top.tag) {
    case etCompany:
        st.tagStack.pop();
        if (!st.tagStack.empty())
            unexpected(func, "XML tag", pszName);
        Error::CLogging::log(ERROR_LOCATION(func), "Successfully read dictionary file", Error::SevLogging);
        break;
    case etDict:
        st.tagStack.pop();
        ERROR_ASSERT(!pState_->tagStack.empty(), func);
        // The condition is quoted as written.
        // clang-format off
        ERROR_ASSERT(pState_->tagStack.top().tag==etCompany, func);
        // clang-format on
        Error::CLogging::log(ERROR_LOCATION(func),
                             "Successfully read dictionary for language \"@(enum2lang(lang_))\"",
                             "enum2lang(lang_)", enum2lang(lang_), Error::SevLogging);
        // Clears the language and allows a keys block again, so one file can hold several dict
        // elements, each with its own language.
        lang_ = 0;
        st.keysSeen = false;
        break;
    case etInclude:
        // Called in the middle of the parse, before the text after the include is read, with the
        // same map and product as this file.
        include_.include(T, map_, product_);
        st.tagStack.pop();
        break;
    case etTargets:
        st.targetsSeen = true;
        st.tagStack.pop();
        break;
    case etProduct:
        st.products[st.currentProduct.first] = st.currentProduct.second;
        st.tagStack.pop();
        break;
    case etId: {
        st.currentProduct.first = T;
        // Products are recorded when their element closes, so this finds an id used by an earlier
        // product: after a finished product "A", a second id "A" fails. The stored name goes into
        // the message.
        auto it = st.products.find(T);
        if (it != st.products.end())
            fail(func, 1003,
                 Error::CParameterList("type", "Product ID")("key", T)(
                     "reason", "Already used for product " + StringUtility::convertToUTF8(it->second)));
        st.tagStack.pop();
        break;
    }
    case etName:
        st.currentProduct.second = T;
        st.tagStack.pop();
        break;
    case etKeys:
        st.keysSeen = true;
        st.tagStack.pop();
        break;
    case etGroup:
        // The group's start tag asserts that this is empty, so it must be cleared before the next
        // group opens.
        st.currentGroup.clear();
        st.skipGroup = false;
        st.tagStack.pop();
        break;
    case etEntry:
        st.currentEntry.clear();
        st.skipEntry = false;
        st.tagStack.pop();
        break;
    case etValue:
        if (!st.skipGroup && !st.skipEntry) {
            // addText would replace an existing text with just a warning, so duplicates are
            // refused here first. Skipped values are not looked up, which lets two entries with
            // the same key but different prd stand side by side: only the one for this product
            // counts.
            if (map_.find(lang_, st.currentGroup, st.currentEntry, st.currentVariant))
                fail(func, 1015,
                     Error::CParameterList("type", "dictionary entry")(
                         "key", "[" + enum2lang(lang_) + "][" + st.currentGroup + "][" + st.currentEntry +
                                    "][" + st.currentVariant + "][" + StringUtility::convertToUTF8(T) + "]"));
            map_.addText(T, lang_, st.currentGroup, st.currentEntry, st.currentVariant);
        }
        st.tagStack.pop();
        break;
    case etBR:
        st.tagStack.pop();
        break;
    default:
        unexpected(func, "XML tag", pszName);
    }
}

} // namespace Dict
