#pragma once
// "DICT": the translated texts of the plug-in, stored by language, group,
// key, variant and product, loaded from the dictionary XML files on the
// first lookup.
#include "Boot/BootSubSystem.h"
#include "Dict/DictTags.h"

#include <map>
#include <set>
#include <string>

namespace Dict {

// Group, key and variant of an entry.
struct CEntryKey {
    CEntryKey(const std::string& group, const std::string& key, const std::string& variant);
    // From an old-style entry name such as "GROUP_KEY_short".
    explicit CEntryKey(const std::string& entryName);

    // The entry name: group_key_variant, group_key, group__variant or group.
    std::string getKey() const;

    std::string group;
    std::string key;
    std::string variant;
};

class EntryMap : public Boot::SubSystem {
public:
    struct CLangCallback {
        virtual ~CLangCallback();
        // Asked for every dictionary section; the default accepts all.
        virtual bool accept(std::string language);
    };

    EntryMap();
    ~EntryMap() override;

    static EntryMap& get();

    void start() override;
    void stop() override;
    const char* getDependencies() override;

    // Stores the text under the five keys, replacing what is there; true
    // when a text existed under exactly these keys.
    bool addText(const std::wstring& text, const std::string& language, const std::string& group,
                 const std::string& key, const std::string& variant, const std::string& product);

    // The stored text, expanded on its first retrieval, or null. With the
    // fall-back flag a miss is looked up again in "ENG".
    const std::wstring* find(const std::string& language, const std::string& group, const std::string& key,
                             const std::string& variant, const std::string& product, bool fallback);

    // The text, or the entry name when there is none (the miss is logged).
    std::wstring getText(const std::string& language, const std::string& group, const std::string& key,
                         const std::string& variant, const std::string& product);
    std::wstring getTextByKey(const std::string& language, const CEntryKey& key, const std::string& product);

private:
    using ProductMap = std::map<std::string, std::wstring>;
    using VariantMap = std::map<std::string, ProductMap>;
    using KeyMap = std::map<std::string, VariantMap>;
    using GroupMap = std::map<std::string, KeyMap>;
    using LanguageMap = std::map<std::string, GroupMap>;

    std::wstring* lookup_(const std::string& language, const std::string& group, const std::string& key,
                          const std::string& variant, const std::string& product);
    void insertVariables(const std::string& language, std::wstring& text);

    LanguageMap texts;
    // Texts whose references are being expanded: a reference back to one
    // of them is a cycle and stays as written.
    std::set<const std::wstring*> expanding_;
};

// The products whose texts are accepted besides those without a product.
extern std::set<std::string> g_acceptedProducts;
void addAcceptedProduct(const std::string& product);

extern std::string g_language;
std::string getLanguage();
void setLanguage(const std::string& language);

std::wstring getText(const CEntryKey& key);
std::wstring getTextForLanguage(const std::string& language, const CEntryKey& key);
std::wstring getText(const std::string& language, const std::string& group, const std::string& key,
                     const std::string& variant);

} // namespace Dict
