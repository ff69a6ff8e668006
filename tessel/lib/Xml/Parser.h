#pragma once
// Event-driven XML reading over expat: a narrow stream is fed line by line
// (line ends removed) and expat's events reach five virtual handlers.
// Names and texts are UTF-8 as expat reports them.
#include <istream>

#include "Error/Exception.h"

namespace XML {

class CParser {
public:
    class Impl_;

    CParser();
    virtual ~CParser();
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;

    // Parses the whole stream; any failure, and any exception of a handler,
    // reaches the caller.
    void parse(std::istream& isXML);

    virtual void onProcInstr(const char* pszTarget, const char* pszData);
    virtual void onStartElement(const char* pszName, const char** attributes);
    virtual void onEndElement(const char* pszName);
    // Not NUL-terminated; chunks made only of blanks never arrive.
    virtual void onCharData(const char* text, int length);

private:
    void finish_(const char* file, int line, const char* func, const char* date, const char* time);
    [[noreturn]] void reportError_(const char* file, int line, const char* func, const char* date,
                                   const char* time, const std::string& lineText);

    Impl_* pImpl_;
};

using TParserError = Error::TExcName<CParser, Error::CException>;
using XParserError = Error::XExcImpl<TParserError>;

} // namespace XML
