#pragma once
// Reads a dictionary file and the files it includes into the entry map.
#include "Dict/DictParser.h"

#include "FileSys/FileSysFileSpec.h"

#include <list>
#include <set>
#include <string>
#include <vector>

namespace Dict {

struct CEntryMapReader {
    virtual void read(EntryMap& map, const std::set<std::string>& products) = 0;
    virtual ~CEntryMapReader();
};

class CXMLFileReader : public CEntryMapReader, public CDictParser::CIncludeCB {
public:
    CXMLFileReader(const FileSys::CFileSpec& fileName, EntryMap::CLangCallback& langCallback);
    ~CXMLFileReader() override;

    void read(EntryMap& map, const std::set<std::string>& products) override;
    void include(CDictParser::CProcessCB& processCB, const std::wstring& fileName,
                 const std::set<std::string>& products) override;

    // Deepest chain of files including each other that is read.
    static const int cMaxIncludeDepth = 32;
    // Most files one read parses, the main file and every include counted:
    // a file that includes another twice at every level would otherwise
    // parse 2^depth files.
    static const int cMaxIncludedFiles = 256;

    // Folders searched for included files, newest first.
    const std::list<std::wstring>& getFolders() const { return folders; }
    FileSys::CFileSpec resolveInclude(const std::wstring& name) const;

private:
    void parse_(const FileSys::CFileSpec& file, CDictParser::CProcessCB& processCB,
                const std::set<std::string>& products);
    void addFolder(const std::wstring& folder);

    std::list<std::wstring> folders;
    FileSys::CFileSpec fileName;
    EntryMap::CLangCallback& langCallback;
    // The files being read, outermost first, as normalised full paths.
    std::vector<std::wstring> chain_;
    // Files parsed by the current read.
    int filesRead_ = 0;
};

// The dictionary file chosen through "DICTFILE" or beside the module.
FileSys::CFileSpec getDictFileName();
FileSys::CFileSpec getDefaultDictFileName();

} // namespace Dict
