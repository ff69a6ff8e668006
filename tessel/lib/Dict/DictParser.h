#pragma once
// Reads one dictionary XML file (root "veltra", format "3.0") into the
// dictionary store, checking the nesting of every element and skipping what
// belongs to another product; included files go to a callback.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Dict/EntryMap.h"
#include "Xml/Parser.h"

namespace Dict {

class CDictParser : public XML::CParser {
public:
    class CCBInclude {
    public:
        virtual void include(const std::string& fileName, EntryMap& map, const std::string& product) = 0;

    protected:
        ~CCBInclude() = default;
    };

    struct State;

    CDictParser(EntryMap& map, CCBInclude& include, const std::string& product);
    ~CDictParser() override;

    void onProcInstr(const char* pszTarget, const char* pszData) override;
    void onStartElement(const char* pszName, const char** attributes) override;
    void onEndElement(const char* pszName) override;
    void onCharData(const char* text, int length) override;

private:
    std::unique_ptr<State> pState_;
    EntryMap& map_;
    CCBInclude& include_;
    std::string product_;
    std::int32_t lang_ = 0;
};

using TDictParserError = Error::TExcName<CDictParser, Error::CException>;
using XDictParserError = Error::XExcImpl<TDictParserError>;

// Reads the main dictionary file and, through the include callback, the
// files it includes, looking for them beside every file read so far.
class CXMLFileReader : public EntryMap::CEntryMapReader, public CDictParser::CCBInclude {
public:
    explicit CXMLFileReader(const std::string& file);

    void read(EntryMap& map, const std::string& product) override;
    void include(const std::string& fileName, EntryMap& map, const std::string& product) override;
    void parse_(const std::string& file, EntryMap& map, const std::string& product);

    // Include nesting deeper than this is refused.
    static constexpr std::size_t maxIncludeDepth = 32;
    // Most files one read parses, the main file and every include counted,
    // so a file that includes another twice at every level stays bounded.
    static constexpr std::size_t maxIncludedFiles = 256;

private:
    std::string resolveInclude(const std::string& name) const;

    std::list<std::string> folders_;
    std::string file_;
    // The files being read, outermost first: a file that includes itself,
    // directly or not, is an error instead of an endless recursion. Held
    // as normalised full paths.
    std::vector<std::string> reading_;
    // Files parsed by the current read.
    std::size_t filesRead_ = 0;
};

} // namespace Dict
