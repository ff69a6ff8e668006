#pragma once
// The sub-system "DICT": translated texts by language, group, key and
// variant, read from dictionary XML files; references to other entries are
// expanded on first lookup, and a missing text answers its entry name.
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "Boot/SubSystem.h"
#include "Error/Exception.h"

namespace Dict {

struct DictError;
struct DictXMLError;
using TDictError = Error::TExcName<DictError, Error::CException>;
using TDictXMLError = Error::TExcName<DictXMLError, TDictError>;
using XDictXMLError = Error::XExcImpl<TDictXMLError>;

struct CEntryKey {
    std::string group;
    std::string key;
    std::string variant;
};

// Language index to code ("ENG" is 1); 0 stands for no language.
const std::map<std::int32_t, std::string>& getLanguageTable();
// The index of a code compared ignoring case, 0 when none.
std::int32_t lang2enum(const std::string& code);
// The code of an index, empty outside the table.
std::string enum2lang(std::int32_t language);

class EntryMap : public Boot::SubSystem {
public:
    class CEntryMapReader {
    public:
        virtual void read(EntryMap& map, const std::string& product) = 0;
        virtual ~CEntryMapReader();
    };

    static constexpr std::int32_t languageEnglish = 1;

    EntryMap();

    // The factory registered under "DICT"; the object names itself "DICT".
    static Boot::SubSystem* factory(const char* id);

    // The started "DICT" sub-system; the first call starts "CONF" and reads the files.
    static EntryMap& get();

    void setLanguage(std::int32_t language) { language_ = language; }
    std::int32_t getLanguage() const { return language_; }

    void getText(std::string& out, std::int32_t language, const std::string& group, const std::string& key,
                 const std::string& variant);
    void getTextByKey(std::string& out, const CEntryKey& key);
    // The stored text (expanded), or null.
    const std::string* find(std::int32_t language, const std::string& group, const std::string& key,
                            const std::string& variant);
    // Stores a text; true when an entry existed already (and was replaced).
    bool addText(const std::string& text, std::int32_t language, const std::string& group,
                 const std::string& key, const std::string& variant);

    void start() override;
    void stop() override {}
    const char* getDependencies() const override { return "CONF"; }

private:
    using Variants = std::map<std::string, std::string>;
    using Keys = std::map<std::string, Variants>;
    using Groups = std::map<std::string, Keys>;

    std::string* lookup(std::int32_t language, const std::string& group, const std::string& key,
                        const std::string& variant);
    void insertVariables(std::int32_t language, std::string& stored);
    const std::string* findReferenced(std::int32_t language, const std::string& group, const std::string& key,
                                      const std::string& variant);

    std::map<std::int32_t, Groups> entries_;
    std::int32_t language_ = languageEnglish;
    // Texts whose expansion is running: a reference back to one of them
    // stays unexpanded, so self-references end.
    std::set<const std::string*> expanding_;
};

std::string getText(const std::string& group, const std::string& key, const std::string& variant);
std::string getText(const CEntryKey& key);
// An old-style name such as "MODULE_NAME", variant "long".
std::string getOldText(const std::string& name);
std::string getOldText(const char* name);
CEntryKey analyzeEntryName(const std::string& name);

} // namespace Dict
