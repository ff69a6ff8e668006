/*
 * Feeds a stream to expat line by line and passes the resulting events to a CParser's virtual
 * handlers. An event goes from expat to a static thunk, through guarded to Impl_, and from there
 * to the owner. Handler exceptions are stored on the way and thrown again once expat has returned,
 * ahead of any expat error. The expat parser is made in the constructor and ended by finish_,
 * after which expat accepts no more input, so one CParser reads one document.
 */
#include "Xml/Parser.h"

#include <expat.h>

#include <exception>
#include <string>

#include "Error/Logging.h"
#include "StringUtility/LineReader.h"

namespace XML {

namespace {

// Shared by all CParser objects, so the expat version is logged for the first one only.
bool g_versionLogged = false;

void logExpatVersion(int major, int minor, int micro) {
    Error::CLogging::log(ERROR_LOCATION("XML::logExpatVersion"), "expat version: @(major).@(minor).@(micro)",
                         Error::CParameterList("major", major)("minor", minor)("micro", micro),
                         Error::SevDebug);
}

// Owns one expat parser and routes its callbacks to T. A C++ exception
// must not unwind through expat's C frames: a callback keeps it, stops the
// parser, and the parse call rethrows it once expat has returned.
template <class T>
class CExpatImpl {
public:
    virtual ~CExpatImpl() { destroy(); }

    // An earlier parser is freed first, so create can be called again. An empty encoding counts as
    // none, which leaves the choice to the document's own declaration.
    bool create(const char* encoding, const char* separator) {
        destroy();
        if (encoding && !*encoding)
            encoding = nullptr;
        XML_Char sep = separator && *separator ? static_cast<XML_Char>(*separator) : 0;
        // A separator pointer switches on expat's namespace processing, so a missing separator
        // must be passed as null. Names then arrive as written in the document, prefix included.
        parser_ = XML_ParserCreate_MM(encoding, nullptr, sep ? &sep : nullptr);
        if (!parser_)
            return false;
        enableHandlers();
        // The pointer is stored as T* because guarded casts the void pointer straight back to T*;
        // storing the base pointer would not match that cast.
        XML_SetUserData(parser_, static_cast<T*>(this));
        return true;
    }

    void destroy() {
        if (parser_)
            XML_ParserFree(parser_);
        parser_ = nullptr;
    }

    bool parse(const char* buffer, int length, bool isFinal) {
        // A negative length means NUL-terminated text, and a null buffer then counts as empty.
        if (length < 0)
            length = buffer ? static_cast<int>(std::char_traits<char>::length(buffer)) : 0;
        bool ok = XML_Parse(parser_, buffer, length, isFinal) != XML_STATUS_ERROR;
        // This must come before the result is returned: stopping the parser also makes XML_Parse
        // report an error, which would otherwise hide the handler's exception.
        rethrowPending();
        return ok;
    }

    XML_Parser handle() const { return parser_; }

    static void version(int& major, int& minor, int& micro) {
        XML_Expat_Version v = XML_ExpatVersionInfo();
        major = v.major;
        minor = v.minor;
        micro = v.micro;
    }

protected:
    template <class F>
    static void guarded(void* userData, F f) {
        T* self = static_cast<T*>(userData);
        // Expat may still deliver some events after a stop, such as the end of an empty element
        // whose start handler threw. They are dropped, and the first exception is kept.
        if (self->pending_)
            return;
        try {
            f(*self);
        } catch (...) {
            self->pending_ = std::current_exception();
            // XML_FALSE makes the stop final, so this parser cannot be resumed.
            XML_StopParser(self->parser_, XML_FALSE);
        }
    }

private:
    void enableHandlers() {
        XML_SetProcessingInstructionHandler(parser_, &onProcInstrThunk);
        XML_SetStartElementHandler(parser_, &onStartThunk);
        XML_SetEndElementHandler(parser_, &onEndThunk);
        XML_SetCharacterDataHandler(parser_, &onCharThunk);
    }

    void rethrowPending() {
        if (pending_) {
            std::exception_ptr e = pending_;
            // Cleared before the throw, so that a later parse call does not raise the same
            // exception again.
            pending_ = nullptr;
            std::rethrow_exception(e);
        }
    }

    static void XMLCALL onProcInstrThunk(void* u, const XML_Char* target, const XML_Char* data) {
        guarded(u, [&](T& t) { t.onProcInstr(target, data); });
    }
    static void XMLCALL onStartThunk(void* u, const XML_Char* name, const XML_Char** atts) {
        guarded(u, [&](T& t) { t.onStartElement(name, atts); });
    }
    static void XMLCALL onEndThunk(void* u, const XML_Char* name) {
        guarded(u, [&](T& t) { t.onEndElement(name); });
    }
    static void XMLCALL onCharThunk(void* u, const XML_Char* s, int len) {
        guarded(u, [&](T& t) { t.onCharacterData(s, len); });
    }

    XML_Parser parser_ = nullptr;
    std::exception_ptr pending_;
};

bool isBlank(const char* s, int len) {
    for (int i = 0; i < len; ++i) {
        switch (s[i]) {
        case ' ':
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

// Passing itself as the template argument lets the base call these handlers without virtual
// functions. Expat therefore knows only Impl_, and the owner's virtual calls happen here.
class CParser::Impl_ : public CExpatImpl<CParser::Impl_> {
public:
    explicit Impl_(CParser* owner) : owner_(owner) {}

    void onProcInstr(const char* target, const char* data) { owner_->onProcInstr(target, data); }
    void onStartElement(const char* name, const char** atts) { owner_->onStartElement(name, atts); }
    void onEndElement(const char* name) { owner_->onEndElement(name); }
    void onCharacterData(const char* s, int len) {
        // Expat may split one text into several chunks and the test sees each alone, so a blank
        // chunk between two words is dropped too.
        if (len > 0 && !isBlank(s, len))
            owner_->onCharData(s, len);
    }

private:
    // Not owned: the CParser deletes this object in its destructor.
    CParser* owner_;
};

CParser::CParser() : pImpl_(new Impl_(this)) {
    // A failed creation is not reported here; it leaves a null handle, which parse tests before
    // reading.
    pImpl_->create(nullptr, nullptr);
    int major = 0, minor = 0, micro = 0;
    Impl_::version(major, minor, micro);
    if (!g_versionLogged) {
        g_versionLogged = true;
        logExpatVersion(major, minor, micro);
    }
}

CParser::~CParser() {
    delete pImpl_;
}

// The default handlers do nothing, so a derived class overrides just the events it needs.
void CParser::onProcInstr(const char*, const char*) {}
void CParser::onStartElement(const char*, const char**) {}
void CParser::onEndElement(const char*) {}
void CParser::onCharData(const char*, int) {}

void CParser::parse(std::istream& isXML) {
    Error::CLogging::log(ERROR_LOCATION("XML::CParser::parse"), "Started parsing.", Error::SevDebug);
    if (!pImpl_->handle())
        throw XParserError(ERROR_LOCATION("XML::CParser::parse"),
                           Error::catalogueMessage(1019, Error::CParameterList("error", "no expat parser")));
    std::string line;
    while (isXML.good()) {
        StringUtility::readLine(isXML, line, "\r\n");
        // At the end of the stream readLine sets both the fail and end bits, which is the normal
        // way out. Failure without the end bit is a read error.
        if (isXML.fail() && !isXML.eof())
            throw XParserError(
                ERROR_LOCATION("XML::CParser::parse"),
                Error::catalogueMessage(
                    1005, Error::CParameterList("isXML.rdstate()", static_cast<int>(isXML.rdstate()))));
        if (line.empty())
            continue;
        // The line goes along for the report because expat receives no line ends and so cannot
        // count the lines itself.
        if (!pImpl_->parse(line.data(), static_cast<int>(line.size()), false))
            reportError_(ERROR_LOCATION("XML::CParser::parse"), line);
    }
    finish_(ERROR_LOCATION("XML::CParser::parse"));
}

void CParser::finish_(const char* file, int line, const char* func, const char* date, const char* time) {
    // The empty final chunk tells expat that the document is complete. Errors such as an element
    // left open show up only now, when there is no current line to report.
    if (pImpl_->parse(nullptr, 0, true))
        Error::CLogging::log(file, line, func, date, time, "Successfully finished parsing.", Error::SevDebug);
    else
        reportError_(file, line, func, date, time, std::string());
}

void CParser::reportError_(const char* file, int line, const char* func, const char* date, const char* time,
                           const std::string& lineText) {
    XML_Error code = XML_GetErrorCode(pImpl_->handle());
    const char* text = XML_ErrorString(code);
    // XML_ErrorString can return null, from which a std::string must not be built.
    const std::string message = text ? text : "";
    Error::CLogging::log(
        file, line, func, date, time, "Parsing failed with error code @(xmlerror) (\"@(xmlmessage)\").",
        Error::CParameterList("xmlerror", static_cast<int>(code))("xmlmessage", message)("line", lineText),
        Error::SevLogging);
    throw XParserError(
        file, line, func, date, time,
        Error::catalogueMessage(
            1009, Error::CParameterList("process", "read")("type", "xml")("key", "file")("reason", message)(
                      "xmlerror", static_cast<int>(code))("line", lineText)));
}

} // namespace XML
