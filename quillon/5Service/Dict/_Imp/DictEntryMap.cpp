/*
 * Stores translated texts in nested maps and expands the references inside a text when it is first
 * retrieved. start() fills the maps through the XML reader, and addText puts a mark character in
 * front of each text to show that it is still unexpanded. find() sees the mark and has
 * insertVariables rewrite the stored text in place, which can call find() again for the texts it
 * refers to. The set expanding_ breaks cycles in that recursion. The free functions at the end
 * fetch the "DICT" sub-system, so the first of them to be called triggers the loading.
 */
#include "Dict/DictEntryMap.h"
#include "Dict/_Imp/DictOldEntries.h"
#include "Dict/_Imp/DictXMLFileReader.h"

#include "Boot/BootConfiguration.h"
#include "Boot/BootSubSystemManager.h"

#include "Error/Error.h"
#include "Log/Log.h"

namespace Dict {

// start() reads this set once, so a product has to be added before "DICT" is first requested.
std::set<std::string> g_acceptedProducts;
std::string g_language;

namespace {

QLN_LOG_FUNCTION(logError, "EntryMap", SevError)

const wchar_t cMark = L'\0';

// The id is ignored because the constructor passes "DICT" to the base class itself.
Boot::SubSystem* createEntryMap(const char*) {
    return new EntryMap;
}

const Boot::SubSystemRegistrar g_registrar("DICT", &createEntryMap);

// The parenthesis that closes the one at `open`, nested pairs counted.
std::wstring::size_type matchingParenthesis(const std::wstring& text, std::wstring::size_type open) {
    // In "(a(b)c)" with open at 0, the depth rises to 2 at index 2, falls to 1 at index 4 and
    // reaches 0 at index 6, which is returned. Text that ends before the depth is back at 0 gives
    // npos.
    int depth = 0;
    for (std::wstring::size_type i = open; i < text.size(); ++i) {
        if (text[i] == L'(')
            ++depth;
        else if (text[i] == L')' && --depth == 0)
            return i;
    }
    return std::wstring::npos;
}

} // namespace

EntryMap::CLangCallback::~CLangCallback() = default;

bool EntryMap::CLangCallback::accept(std::string) {
    return true;
}

EntryMap::EntryMap() : Boot::SubSystem("DICT") {}

EntryMap::~EntryMap() = default;

EntryMap& EntryMap::get() {
    QLN_GUARD_BEGIN
    return dynamic_cast<EntryMap&>(*Boot::SubSystemManager::get("DICT", 1));
    QLN_GUARD_END("Dict::EntryMap::get")
}

// The configuration is up before start() runs, so code called from there can read its values.
const char* EntryMap::getDependencies() {
    return "CONF";
}

void EntryMap::stop() {}

// An exception from here leaves the sub-system marked as not started, and later requests for
// "DICT" then throw without reading the files again.
void EntryMap::start() {
    const FileSys::CFileSpec file = getDictFileName();
    if (!file.exists())
        throw XExcEntryMap(QLN_HERE("Dict::EntryMap::start"), Error::msgArgumentWrong,
                           Strings::chain("type", "dictfile")("key", file)("reason", "file does not exist"));
    CLangCallback acceptAll;
    CXMLFileReader reader(file, acceptAll);
    reader.read(*this, g_acceptedProducts);
}

// Searches with find at each level, because operator[] would create empty maps for keys that are
// merely asked about. The returned pointer stays valid while other texts are added, as std::map
// does not move its elements.
std::wstring* EntryMap::lookup_(const std::string& language, const std::string& group, const std::string& key,
                                const std::string& variant, const std::string& product) {
    const auto l = texts.find(language);
    if (l == texts.end())
        return nullptr;
    const auto g = l->second.find(group);
    if (g == l->second.end())
        return nullptr;
    const auto k = g->second.find(key);
    if (k == g->second.end())
        return nullptr;
    const auto v = k->second.find(variant);
    if (v == k->second.end())
        return nullptr;
    const auto p = v->second.find(product);
    if (p == v->second.end())
        return nullptr;
    return &p->second;
}

bool EntryMap::addText(const std::wstring& text, const std::string& language, const std::string& group,
                       const std::string& key, const std::string& variant, const std::string& product) {
    // This must be asked before the next statement, which creates the entry if it is missing.
    const bool existed = lookup_(language, group, key, variant, product) != nullptr;
    std::wstring& stored = texts[language][group][key][variant][product];
    // The mark makes the next find() expand the text, also when it replaces one that was expanded
    // before. An empty text is stored as the mark alone and becomes empty on retrieval.
    stored.assign(1, cMark);
    stored += text;
    return existed;
}

const std::wstring* EntryMap::find(const std::string& language, const std::string& group,
                                   const std::string& key, const std::string& variant,
                                   const std::string& product, bool fallback) {
    std::wstring* text = lookup_(language, group, key, variant, product);
    if (text != nullptr) {
        // A text that is already being expanded still carries its mark but must not be entered
        // again.
        if (!text->empty() && (*text)[0] == cMark && expanding_.count(text) == 0)
            insertVariables(language, *text);
        return text;
    }
    if (fallback && language != "ENG")
        return find("ENG", group, key, variant, product, false);
    return nullptr;
}

// Copies the text to a new string, replacing each "@NO_TRANSLATION(...)" whose content names
// another entry by that entry's expanded text. The stored text changes only in the final swap, so
// an exception on the way leaves it marked and the next find() starts over.
void EntryMap::insertVariables(const std::string& language, std::wstring& text) {
    static const std::wstring marker = L"NO_TRANSLATION";
    struct Expanding {
        std::set<const std::wstring*>& set;
        const std::wstring* text;
        // The destructor takes the text out of the set on an exception too; otherwise later
        // references to it would be mistaken for cycles.
        ~Expanding() { set.erase(text); }
    } expanding{expanding_, &text};
    expanding_.insert(&text);
    std::wstring out;
    std::wstring::size_type i = (!text.empty() && text[0] == cMark) ? 1 : 0;
    while (i < text.size()) {
        const wchar_t c = text[i];
        if (c != L'@') {
            out += c;
            ++i;
            continue;
        }
        // Both characters of a doubled "@" are kept and skipped together, so that the second can't
        // be read as the start of a reference.
        if (i + 1 < text.size() && text[i + 1] == L'@') {
            out += L"@@";
            i += 2;
            continue;
        }
        // The marker has 14 characters, so with "@" at index 1 the parenthesis is expected at
        // index 16. A wrong marker, a missing parenthesis or an unclosed one makes the "@"
        // ordinary text, and the scan goes on with the next character.
        const std::wstring::size_type open = i + 1 + marker.size();
        if (text.compare(i + 1, marker.size(), marker) != 0 || open >= text.size()) {
            out += c;
            ++i;
            continue;
        }
        const std::wstring::size_type close =
            text[open] == L'(' ? matchingParenthesis(text, open) : std::wstring::npos;
        if (close == std::wstring::npos) {
            out += c;
            ++i;
            continue;
        }
        const std::wstring content = text.substr(open + 1, close - open - 1);
        const std::string narrow = Encoding::convert<std::string>(content);
        // "Dict" and one separator character, normally a full stop.
        const std::string entryName =
            narrow.compare(0, 4, "Dict") == 0 && narrow.size() > 5 ? narrow.substr(5) : std::string();
        // Content that doesn't name an entry, or names one that isn't stored, keeps its
        // parentheses but loses the marker word: "@NO_TRANSLATION(x)" becomes "@(x)".
        const std::wstring placeholder = L"@(" + content + L")";
        if (entryName.empty()) {
            out += placeholder;
        } else {
            // "Dict.GROUP_KEY" arrives here as "GROUP_KEY". The variant from the name is tried
            // first and then "long", both without a product and in the language of the surrounding
            // text, with no fall-back to "ENG".
            const CEntryKey ref = analyzeEntryName(entryName);
            std::string variant = ref.variant;
            std::wstring* target = lookup_(language, ref.group, ref.key, variant, std::string());
            if (target == nullptr) {
                variant = "long";
                target = lookup_(language, ref.group, ref.key, variant, std::string());
            }
            if (target == nullptr)
                out += placeholder;
            else if (expanding_.count(target) != 0)
                out.append(text, i, close + 1 - i); // a cycle: left as written
            else
                out += *find(language, ref.group, ref.key, variant, std::string(), false);
        }
        i = close + 1;
    }
    text.swap(out);
}

std::wstring EntryMap::getText(const std::string& language, const std::string& group, const std::string& key,
                               const std::string& variant, const std::string& product) {
    // The fall-back is on, so the entry name is logged and returned only after both the given
    // language and "ENG" have missed.
    const std::wstring* text = find(language, group, key, variant, product, true);
    if (text != nullptr)
        return *text;
    const CEntryKey e(group, key, variant);
    const std::string& lang = language;
    logError(QLN_HERE("Dict::EntryMap::getText"),
             L"Dict entry \"@(e.getKey())\" was not found in language \"@(lang)\"",
             Strings::chain(QLN_P(e.getKey()))(QLN_P(lang)));
    return Encoding::convert<std::wstring>(e.getKey());
}

std::wstring EntryMap::getTextByKey(const std::string& language, const CEntryKey& key,
                                    const std::string& product) {
    return getText(language, key.group, key.key, key.variant, product);
}

void addAcceptedProduct(const std::string& product) {
    g_acceptedProducts.insert(product);
}

std::string getLanguage() {
    return g_language;
}

void setLanguage(const std::string& language) {
    g_language = language;
}

// The language is read at each call, so setLanguage takes effect with the next text fetched this
// way.
std::wstring getText(const CEntryKey& key) {
    const std::string language = getLanguage();
    return EntryMap::get().getTextByKey(language, key, std::string());
}

std::wstring getTextForLanguage(const std::string& language, const CEntryKey& key) {
    return EntryMap::get().getTextByKey(language, key, std::string());
}

std::wstring getText(const std::string& language, const std::string& group, const std::string& key,
                     const std::string& variant) {
    return EntryMap::get().getText(language, group, key, variant, std::string());
}

} // namespace Dict
