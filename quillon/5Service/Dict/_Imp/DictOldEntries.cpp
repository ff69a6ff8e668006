/*
 * Takes old-style entry names apart into group, key and variant, and joins the three into a name
 * again. The name is first cut into parts and separators, then the group is picked and the rest
 * folded into key and variant. The one-argument CEntryKey constructor runs through this analysis,
 * which in turn builds its result with the three-argument one. A name without anything after its
 * group is logged as an error but still yields a CEntryKey.
 */
#include "Dict/_Imp/DictOldEntries.h"

#include "Log/Log.h"

namespace Dict {

namespace {

QLN_LOG_FUNCTION(logError, "DictAnalyzeEntryName", SevError)

// Bytes from 0x80 up are no digits.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::vector<std::string> splitEntryName(const std::string& name) {
    std::vector<std::string> list;
    std::string part;
    bool cut = false;
    for (std::string::size_type i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '_') {
            list.push_back(part);
            list.emplace_back("_");
            part.clear();
            cut = true;
            continue;
        }
        // "MSG12" is cut before its digits; a name that begins with two
        // digits keeps them together.
        if (!cut && isDigit(c) && (i >= 2 || (i == 1 && !isDigit(name[0])))) {
            list.push_back(part);
            list.emplace_back("_");
            part.clear();
            cut = true;
        }
        part.push_back(c);
    }
    list.push_back(part);
    return list;
}

CEntryKey analyzeEntryName(const std::string& name) {
    if (name.empty())
        return CEntryKey(std::string(), std::string(), std::string());
    const std::vector<std::string> list = splitEntryName(name);
    std::string group;
    std::vector<std::string>::size_type last = 0;
    // Parts sit at even indexes, hence the step of two. Empty parts and "dIDS" are passed over, so
    // "dIDS_MSG_12" has the group "MSG".
    for (std::vector<std::string>::size_type i = 0; i < list.size() && group.empty(); i += 2) {
        last = i;
        if (list[i] != "dIDS")
            group = list[i];
    }
    if (last + 1 >= list.size()) {
        const std::string& key = name;
        logError(QLN_HERE("Dict::analyzeEntryName"), L"Cannot group entry name: \"@(key)\"",
                 Strings::chain(QLN_P(key)));
        return CEntryKey(group, std::string(), std::string());
    }
    std::string key;
    std::string variant;
    // "short" or "long" is the variant only as the last element; if anything follows, it goes back
    // into the key. "MSG_12_short" gives key "12" and variant "short", but "MSG_short_12" gives
    // key "short_12" and no variant.
    for (std::vector<std::string>::size_type i = last + 2; i < list.size(); ++i) {
        const std::string& element = list[i];
        if (element == "short" || element == "long") {
            variant = element;
            continue;
        }
        key += variant;
        variant.clear();
        key += element;
    }
    if (!key.empty() && !variant.empty() && key.back() == '_')
        key.pop_back();
    return CEntryKey(group, key, variant);
}

CEntryKey::CEntryKey(const std::string& group_, const std::string& key_, const std::string& variant_)
    : group(group_), key(key_), variant(variant_) {}

CEntryKey::CEntryKey(const std::string& entryName) : CEntryKey(analyzeEntryName(entryName)) {}

std::string CEntryKey::getKey() const {
    std::string name = group;
    if (!key.empty())
        name += "_" + key;
    // The doubled "_" marks an empty key, so variant "short" gives "MSG__short" and stays distinct
    // from the key "short", which gives "MSG_short".
    if (!variant.empty())
        name += (key.empty() ? "__" : "_") + variant;
    return name;
}

} // namespace Dict
