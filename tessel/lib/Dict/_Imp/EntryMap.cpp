/*
 * Keeps the texts in nested maps, from language through group and key to variant, and answers
 * lookups from them. Starting the sub-system picks the dictionary file and has it parsed, which
 * fills the maps through addText. A text is stored with a mark in front; the first find on it
 * resolves its references, through further lookups where needed, and overwrites it with the
 * result. The free functions go through EntryMap::get and the current language, and they hand back
 * an entry name where no text is found.
 */
#include "Dict/EntryMap.h"

#include <typeinfo>
#include <vector>

#include "Boot/Configuration.h"
#include "Dict/DictParser.h"
#include "Error/Assertion.h"
#include "Error/Logging.h"
#include "FileUtility/FileSpec.h"
#include "StringUtility/Encoding.h"

namespace Dict {

namespace {

// Its constructor runs during static initialisation, before main asks for the sub-system by name.
const Boot::SubSystemRegistrar registrar("DICT", EntryMap::factory);

// Put in front of a stored text until its references are expanded: "abc" is held as a null
// character plus "abc". XML text cannot contain this character, so it does not collide with
// content.
const char unexpandedMark = '\0';

// Chains of references deeper than this stay unexpanded.
const std::size_t maxExpansionDepth = 64;

// Takes the executable's path and changes the extension, so tool.exe leads to tool.xml in the same
// folder.
FileUtility::CFileSpec getDefaultDictFileName() {
    FileUtility::CFileSpec fs(Boot::SubSystemManager::getExecutableFilename());
    fs.setFileExtension("xml", true);
    return fs;
}

// DICTFILE may name a file or a folder. For a folder the default file name is appended, so "conf"
// with tool.exe gives "conf/tool.xml"; if that is absent, a warning is logged and the file beside
// the executable is used. A DICTFILE that does not exist falls back without a warning. The
// fallback itself is not checked for existence.
FileUtility::CFileSpec getDictFileName() {
    FileUtility::CFileSpec fs(Boot::Configuration::getValue("DICTFILE"));
    const FileUtility::CFileSpec fallback = getDefaultDictFileName();
    if (!fs.exists())
        return fallback;
    if (fs.getFileInfo().isFolder())
        fs.append(fallback.getFile());
    if (fs.exists())
        return fs;
    Error::CLogging::log(ERROR_LOCATION("Dict::getDictFileName"),
                         Error::catalogueMessage(
                             1024, Error::CParameterList("type", "dictionary file")("key", fs.getFullName())),
                         Error::SevWarning);
    return fallback;
}

struct Part {
    std::string text;
    bool separator;
};

// The result alternates text and separator, so texts sit at even indices and there is always at
// least one. Each underscore splits. Before the first split, a digit also does, if it is at index
// 2 or later, or at index 1 after a non-digit; the digit stays in the next text. "AB12" gives
// "AB", "_", "12", while "A_B2" gives "A", "_", "B2".
std::vector<Part> splitEntryName(const std::string& name) {
    std::vector<Part> parts;
    std::size_t begin = 0;
    bool closed = false;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '_') {
            parts.push_back({name.substr(begin, i - begin), false});
            parts.push_back({"_", true});
            begin = i + 1;
            closed = true;
        } else if (isDigit(name[i]) && !closed && (i >= 2 || (i == 1 && !isDigit(name[0])))) {
            parts.push_back({name.substr(begin, i - begin), false});
            parts.push_back({"_", true});
            begin = i;
            closed = true;
        }
    }
    parts.push_back({name.substr(begin), false});
    return parts;
}

// Language 0 means the current one. A missing text is logged and answered with the name as given,
// so the caller still has something to show; an empty name gives an empty result without a log
// entry.
std::string doGetOldText(EntryMap& dict, const std::string& name, const std::string& variant,
                         std::int32_t language) {
    if (name.empty())
        return std::string();
    if (language == 0)
        language = dict.getLanguage();
    const CEntryKey k = analyzeEntryName(name);
    if (const std::string* text = dict.find(language, k.group, k.key, variant))
        return *text;
    Error::CLogging::log(ERROR_LOCATION("Dict::doGetOldText"),
                         Error::catalogueMessage(1025, Error::CParameterList("type", "dictionary entry")(
                                                           "key", name)("location", enum2lang(language))),
                         Error::SevWarning);
    return name;
}

} // namespace

const std::map<std::int32_t, std::string>& getLanguageTable() {
    static const std::map<std::int32_t, std::string> table = {
        {0, ""},    {1, "ENG"},  {2, "FRE"},  {3, "GER"},  {4, "JAP"},  {8, "DAN"},
        {9, "ESP"}, {11, "ITA"}, {13, "NLD"}, {15, "PTB"}, {17, "SVE"},
    };
    return table;
}

// Walks the whole table because the comparison ignores case: "eng" gives 1.
std::int32_t lang2enum(const std::string& code) {
    for (const auto& [index, name] : getLanguageTable())
        if (StringUtility::compareNoCase(name, code) == 0)
            return index;
    return 0;
}

std::string enum2lang(std::int32_t language) {
    const auto& table = getLanguageTable();
    auto it = table.find(language);
    return it == table.end() ? std::string() : it->second;
}

EntryMap::CEntryMapReader::~CEntryMapReader() = default;

EntryMap::EntryMap() : Boot::SubSystem("DICT") {}

Boot::SubSystem* EntryMap::factory(const char*) {
    return new EntryMap;
}

// The cast is to a reference, so an object of another type raises std::bad_cast instead of giving
// null.
EntryMap& EntryMap::get() {
    ERROR_GUARD_BEGIN
    return dynamic_cast<EntryMap&>(*Boot::SubSystemManager::get("DICT", 1));
    ERROR_GUARD_END("Dict::EntryMap::get")
}

// The empty product is what CDictParser logs as the default product; with it, a group or entry
// whose prd names a product is skipped.
void EntryMap::start() {
    const FileUtility::CFileSpec file = getDictFileName();
    CXMLFileReader reader(file.getFullName());
    reader.parse_(file.getFullName(), *this, std::string());
}

// Uses find at each level, since operator[] would create empty entries for every miss. The text
// returned may still carry the mark. Map nodes do not move, so the address stays good while other
// entries are added; expanding_ depends on that.
std::string* EntryMap::lookup(std::int32_t language, const std::string& group, const std::string& key,
                              const std::string& variant) {
    auto l = entries_.find(language);
    if (l == entries_.end())
        return nullptr;
    auto g = l->second.find(group);
    if (g == l->second.end())
        return nullptr;
    auto k = g->second.find(key);
    if (k == g->second.end())
        return nullptr;
    auto v = k->second.find(variant);
    return v == k->second.end() ? nullptr : &v->second;
}

// Expansion happens in place, so it is paid once per text and the pointer returned is to the
// stored string. A later addText for the same entry changes what it points to.
const std::string* EntryMap::find(std::int32_t language, const std::string& group, const std::string& key,
                                  const std::string& variant) {
    std::string* text = lookup(language, group, key, variant);
    if (text && !text->empty() && (*text)[0] == unexpandedMark)
        insertVariables(language, *text);
    return text;
}

// Tests before calling find, because a text being expanded still carries its mark and find would
// start on it again. If A refers to B and B back to A, B gets null for A and keeps that reference
// as text.
const std::string* EntryMap::findReferenced(std::int32_t language, const std::string& group,
                                            const std::string& key, const std::string& variant) {
    std::string* text = lookup(language, group, key, variant);
    if (!text || expanding_.count(text) || expanding_.size() >= maxExpansionDepth)
        return nullptr;
    return find(language, group, key, variant);
}

// For "Open @NO_TRANSLATION(Dict_MODULE_NAME)!" the inner name splits into group "Dict" and key
// "MODULE_NAME", and the key again into "MODULE" and "NAME". The text of that entry replaces
// everything from '@' to the closing parenthesis. The stored string is written only at the end, so
// it keeps its mark while nested lookups run.
void EntryMap::insertVariables(std::int32_t language, std::string& stored) {
    static const std::string tag = "NO_TRANSLATION";
    const std::string src = stored.substr(1);
    expanding_.insert(&stored);
    std::string result;
    try {
        std::size_t i = 0;
        while (i < src.size()) {
            if (src[i] != '@' || src.compare(i + 1, tag.size(), tag) != 0 ||
                i + 1 + tag.size() >= src.size()) {
                result += src[i++];
                continue;
            }
            const std::size_t open = i + 1 + tag.size();
            auto itLParan = src.begin() + static_cast<std::ptrdiff_t>(open);
            // The condition is quoted as written.
            // clang-format off
            ERROR_ASSERT(*itLParan=='(', "Dict::EntryMap::insertVariables");
            // clang-format on
            std::size_t close = std::string::npos;
            // Counts nested parentheses so that the reference ends at its own one: for "(a(b)c)"
            // the inner name is "a(b)c".
            for (std::size_t j = open + 1, depth = 0; j < src.size(); ++j) {
                if (src[j] == '(') {
                    ++depth;
                } else if (src[j] == ')') {
                    if (depth == 0) {
                        close = j;
                        break;
                    }
                    --depth;
                }
            }
            // Without a closing parenthesis the '@' is copied as plain text and scanning goes on
            // behind it.
            if (close == std::string::npos) {
                result += src[i++];
                continue;
            }
            const std::string inner = src.substr(open + 1, close - open - 1);
            const CEntryKey ref = analyzeEntryName(inner);
            const std::string* found = nullptr;
            // Only names in the group "Dict", in any case, are looked up, first without a variant
            // and then as "long". Others, and those not found, are written back as "@(name)".
            if (StringUtility::compareNoCase(ref.group, "Dict") == 0) {
                const CEntryKey target = analyzeEntryName(ref.key);
                found = findReferenced(language, target.group, target.key, std::string());
                if (!found)
                    found = findReferenced(language, target.group, target.key, "long");
            }
            result += found ? *found : "@(" + inner + ")";
            i = close + 1;
        }
    } catch (...) {
        // Must happen on failure too, or later references to this text would be taken for a cycle.
        // The mark is still in place, so the next find tries again.
        expanding_.erase(&stored);
        throw;
    }
    expanding_.erase(&stored);
    // The mark is gone now, so a reference left as text is not tried again.
    stored = result;
}

// Replacing does not reach texts that were already expanded with the old wording; they keep their
// copy.
bool EntryMap::addText(const std::string& text, std::int32_t language, const std::string& group,
                       const std::string& key, const std::string& variant) {
    const bool existed = find(language, group, key, variant) != nullptr;
    if (existed)
        Error::CLogging::log(
            ERROR_LOCATION("Dict::EntryMap::addText"),
            Error::catalogueMessage(1015, Error::CParameterList("type", "dictionary entry")(
                                              "key", enum2lang(language) + ", " + group + ", " + key + ", " +
                                                         variant)("new value", text)),
            Error::SevWarning);
    // Built with a count because the null character would end a C string at once. operator[]
    // creates the levels still missing.
    entries_[language][group][key][variant] = std::string(1, unexpandedMark) + text;
    return existed;
}

// Always sets out. For a missing text that is the joined name, such as "MODULE_NAME_long", with
// the variant left off when empty.
void EntryMap::getText(std::string& out, std::int32_t language, const std::string& group,
                       const std::string& key, const std::string& variant) {
    if (const std::string* text = find(language, group, key, variant)) {
        out = *text;
        return;
    }
    std::string name = group + "_" + key;
    if (!variant.empty())
        name += "_" + variant;
    Error::CLogging::log(ERROR_LOCATION("Dict::EntryMap::getText"),
                         Error::catalogueMessage(1025, Error::CParameterList("type", "dictionary entry")(
                                                           "key", name)("location", enum2lang(language))),
                         Error::SevWarning);
    out = name;
}

void EntryMap::getTextByKey(std::string& out, const CEntryKey& key) {
    getText(out, language_, key.group, key.key, key.variant);
}

std::string getText(const std::string& group, const std::string& key, const std::string& variant) {
    EntryMap& dict = EntryMap::get();
    std::string out;
    dict.getText(out, dict.getLanguage(), group, key, variant);
    return out;
}

std::string getText(const CEntryKey& key) {
    return getText(key.group, key.key, key.variant);
}

std::string getOldText(const std::string& name) {
    return doGetOldText(EntryMap::get(), name, "long", 0);
}

std::string getOldText(const char* name) {
    return getOldText(std::string(name ? name : ""));
}

// Splits "MODULE_NAME" into group "MODULE" and key "NAME"; the variant is left empty for the
// caller to choose. A name with one part only, such as "MODULE", logs an error and returns that
// part as the group with an empty key.
CEntryKey analyzeEntryName(const std::string& name) {
    CEntryKey result;
    if (name.empty())
        return result;
    const std::vector<Part> parts = splitEntryName(name);
    std::size_t i = 0;
    // Steps over leading "dIDS" parts, two at a time to pass the separator as well, so
    // "dIDS_MODULE_NAME" reads like "MODULE_NAME". The size test keeps i on an existing part when
    // nothing follows.
    while (parts[i].text == "dIDS" && i + 2 < parts.size())
        i += 2;
    if (parts[i].text != "dIDS")
        result.group = parts[i].text;
    if (i + 1 >= parts.size()) {
        Error::CLogging::log(ERROR_LOCATION("Dict::analyzeEntryName"), "Cannot group entry name: \"@(name)\"",
                             "name", name, Error::SevError);
        return result;
    }
    // Starts behind the separator that follows the group and keeps later separators, so "A_B_C"
    // has the key "B_C".
    for (std::size_t j = i + 2; j < parts.size(); ++j)
        result.key += parts[j].text;
    return result;
}

} // namespace Dict
