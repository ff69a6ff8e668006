#pragma once
// The event XML reader of the base layers, over expat. A subclass
// overrides the on... operations; this class collects character data per
// element and delivers it once, at the end tag, refuses text before a
// child element, reads a document line by line with its own line count,
// and turns every failure into a library exception naming the line, its
// number and the file.
#include "XML/StdUtilLineReader.h"
#include "XML/XMLTags.h"

#include "Error/ErrorExc.h"
#include "SysInfo/SysInfo.h"

#include <ios>
#include <string>

namespace XML {

class CParser {
public:
    explicit CParser(bool trimText);
    virtual ~CParser();

    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;

    void setTrimText(bool trimText);

    // Reads and parses the whole document. The file name only names the
    // document in errors. Every failure is an exception.
    template <class Stream>
    bool parse(Stream& is, const std::wstring& fileName);

protected:
    // From a handler: the current line is still parsed, no further line
    // is read, and the parse ends with XMLParserCanceled.
    void cancel();

    virtual void onProcInstr(const char* target, const char* data);
    virtual void onStartElement(const char* name, const char** attributes);
    virtual void onEndElement(const char* name);
    virtual void onCharData(const char* text, int length);
    virtual void throwError(const Error::CSourceLocation& location, const Error::CMessage& message,
                            const Strings::CParameterList<>& parameters);

private:
    class Impl_;
    friend class Impl_;

    bool parse_(const char* buffer, int length, const std::wstring& fileName, int lineNumber);
    void reportError_(const Error::CSourceLocation& location, const std::wstring& fileName,
                      const std::string& line, int lineNumber);
    void reportStreamError_(const Error::CSourceLocation& location, int state);
    void finish_(const Error::CSourceLocation& location);

    Impl_* pImpl_;
    bool continue_;
};

template <class Stream>
bool CParser::parse(Stream& is, const std::wstring& fileName) {
    const Error::CSourceLocation location = QLN_LOCATION("XML::CParser::parse");
    int lineNumber = 1;
    std::string line;
    while (continue_ && is.good()) {
        StdUtil::getLine(is, line, StdUtil::newLine<std::string>());
        const std::ios_base::iostate state = is.rdstate();
        if ((state & (std::ios_base::failbit | std::ios_base::badbit)) && !(state & std::ios_base::eofbit))
            reportStreamError_(location, static_cast<int>(state));
        if (!line.empty()) {
            line += '\n';
            if (!parse_(line.data(), static_cast<int>(line.size()), fileName, lineNumber))
                reportError_(location, fileName, line, lineNumber);
        }
        ++lineNumber;
    }
    finish_(location);
    return true;
}

} // namespace XML
