#pragma once
// The vocabulary of the settings file and a small streaming XML writer: no
// document tree, only the stack of open elements. Everything written is
// UTF-8; lines end in "\r\n".
#include "Encoding/Encoding.h"
#include "Error/ErrorExc.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace Settings {

typedef Encoding::utf8string utf8string;

// Settings files are UTF-8 bytes; they travel through char streams because
// the standard library has no usable streams over unsigned char.
typedef std::ostream COutStream;
typedef std::istream CInStream;

QLN_EXC_TAG(Settings, ::TExcUtil)

enum ETag {
    etInvalid = 0,
    etVeltra = 1,
    etPrefs = 2,
    etSetting = 3,
    etSet = 4,
    etFeat = 5,
    etName = 6,
    etValue = 7,
};

enum EAtt {
    eaInvalid = 0,
    eaName = 1,
    eaId = 2,
    eaComment = 3,
    eaRating = 4,
    eaCount = 5,
    eaLock = 6,
    eaActive = 7,
    eaFormat = 8,
    eaVersion = 9,
    eaType = 10,
    eaInherited = 11,
    eaList = 12,
};

// Numbers to names ("<invalid tag>", "<invalid attribute>" for unknown ones)
// and back (0 for unknown names; exact, case-sensitive).
const utf8string& tag2Name(int tag);
const utf8string& att2Name(int att);
int name2Tag(const unsigned char* name);
int name2Att(const unsigned char* name);
inline int name2Tag(const char* name) { return name2Tag(reinterpret_cast<const unsigned char*>(name)); }
inline int name2Att(const char* name) { return name2Att(reinterpret_cast<const unsigned char*>(name)); }

struct CXMLAttribute {
    utf8string name;
    utf8string value;
};
typedef std::vector<CXMLAttribute> CXMLAttributeList;

// Attribute builders; the name is att2Name of the number.
CXMLAttribute makeAttribute(EAtt att, const utf8string& value);
CXMLAttribute makeAttribute(EAtt att, const std::string& localText);
CXMLAttribute makeAttribute(EAtt att, const std::wstring& text);
CXMLAttribute makeAttribute(EAtt att, uint16_t value);
CXMLAttribute makeAttribute(EAtt att, uint32_t value);
CXMLAttribute makeAttribute(EAtt att, bool value);

// Escapes text and attribute values alike. Characters that XML cannot
// carry at all (U+FFFE, U+FFFF, unpaired surrogates) become U+FFFD, so a
// written file always reads back.
std::wstring escapeXML(const std::wstring& text);

class CXMLWriter {
public:
    explicit CXMLWriter(COutStream& stream);
    ~CXMLWriter();
    CXMLWriter(const CXMLWriter&) = delete;
    CXMLWriter& operator=(const CXMLWriter&) = delete;

    // Writes the end tags of the innermost elements until `depth` are open.
    void closeTo(size_t depth);
    void push(const utf8string& name, size_t depth, bool hasChildren);
    void writeRaw(const utf8string& bytes);
    void writeRaw(const char* ascii);
    void writeText(const utf8string& text);
    size_t getDepth() const { return m_Open.size(); }

private:
    COutStream& m_Stream;
    std::vector<std::pair<utf8string, bool>> m_Open; // name, hasChildren
};

class CXMLElement {
public:
    // The root element.
    CXMLElement(CXMLWriter& writer, const utf8string& name);
    CXMLElement(CXMLElement& parent, const utf8string& name, const CXMLAttributeList& attributes,
                bool hasChildren);
    CXMLElement(CXMLElement& parent, const utf8string& name, bool hasChildren);
    ~CXMLElement();
    CXMLElement(const CXMLElement&) = delete;
    CXMLElement& operator=(const CXMLElement&) = delete;

    // One line: <name>text</name>.
    void addTextChild(const utf8string& name, const utf8string& text);

private:
    void writeStartTag(const CXMLAttributeList& attributes, bool hasChildren);

    CXMLWriter& m_Writer;
    utf8string m_Name;
    size_t m_Depth;
};

void writeXMLHeader(CXMLWriter& writer, bool standalone = false);

namespace Detail {

void writeFeatureElement(CXMLElement& parent, const CXMLAttributeList& attributes, const std::wstring& name,
                         const utf8string& valueText);
void writeMembers(CXMLElement& set, const std::vector<std::string>& members);

} // namespace Detail
} // namespace Settings
