#pragma once
// The dictionary file format, checked element by element while the XML
// event parser reads a file; every accepted text goes to a process
// callback.
#include "Dict/DictEntryMap.h"

#include "XML/XMLParser.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace Dict {

enum ETag {
    etInvalid = 0,
    etCompany, // the root element "veltra"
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
};

enum EAttribute {
    eaInvalid = 0,
    eaVersion,
    eaLang,
    eaKey,
    eaPrd,
    eaVar,
};

// The only accepted "version" of a dict section.
extern const std::string g_formatVersion;

const std::string& tag2Name(int tag);
const std::string& att2Name(int att);
ETag name2Tag(const std::string& name);
EAttribute name2Att(const std::string& name);

class CDictParser : public XML::CParser {
public:
    class CProcessCB {
    public:
        virtual bool processData(const std::string& language, const std::string& product,
                                 const std::string& group, const std::string& key, const std::string& variant,
                                 const std::wstring& text) = 0;
        virtual ~CProcessCB();
    };

    struct CIncludeCB {
        // Reads the named file completely, through the same process callback.
        virtual void include(CProcessCB& processCB, const std::wstring& fileName,
                             const std::set<std::string>& products) = 0;
        virtual ~CIncludeCB();
    };

    // Stores into the entry map; a text that exists already is an error.
    class CStdProcessCB : public CProcessCB {
    public:
        explicit CStdProcessCB(EntryMap* map);
        bool processData(const std::string& language, const std::string& product, const std::string& group,
                         const std::string& key, const std::string& variant,
                         const std::wstring& text) override;

    private:
        EntryMap* map_;
    };

    CDictParser(CProcessCB& processCB, CIncludeCB& includeCB, const std::set<std::string>& products,
                EntryMap::CLangCallback& langCB);
    ~CDictParser() override;

protected:
    void onProcInstr(const char* target, const char* data) override;
    void onStartElement(const char* name, const char** attributes) override;
    void onEndElement(const char* name) override;
    void onCharData(const char* text, int length) override;
    void throwError(const Error::CSourceLocation& location, const Error::CMessage& message,
                    const Strings::CParameterList<>& parameters) override;

private:
    struct CState_;

    std::unique_ptr<CState_> pState_;
    CProcessCB& processCB_;
    CIncludeCB& includeCB_;
    EntryMap::CLangCallback& langCB_;
    std::set<std::string> products_;
    std::string lang_;
    bool allProducts_;
};

} // namespace Dict
