/*
 * Feeds text to expat line by line and passes its events on to the virtual operations of CParser.
 * Each expat callback enters through a static thunk and runs inside guard, which holds back
 * exceptions until XML_Parse has returned; parse_ and finish_ then raise them through
 * rethrowStored. Character data gathers in one string between tags, so a subclass sees an
 * element's text just before its end. The handlers are installed before the first feed, and
 * finish_ comes last, because only the final feed tells expat that the document is complete.
 */
#include "XML/XMLParser.h"

#include "Error/Error.h"
#include "Log/Log.h"

#include <expat.h>

#include <exception>
#include <memory>
#include <string>

static_assert(sizeof(XML_Char) == sizeof(char), "expat must report UTF-8");

namespace XML {

namespace {

QLN_LOG_FUNCTION(logError, "XMLParser", SevError)

bool isWhite(char c) {
    // The range covers tab, line feed, vertical tab, form feed and carriage return. Bytes of
    // multi-byte UTF-8 characters fall outside it, whether char is signed or not.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isBlank(const char* begin, const char* end) {
    for (; begin != end; ++begin)
        if (!isWhite(*begin))
            return false;
    return true;
}

// The tail is cut first, so that the index first stays valid: "  a b " has first 2 and last 5,
// becomes "  a b" and then "a b". With blank text last stops at first and nothing remains.
void trimBlanks(std::string& text) {
    std::string::size_type first = 0;
    while (first < text.size() && isWhite(text[first]))
        ++first;
    std::string::size_type last = text.size();
    while (last > first && isWhite(text[last - 1]))
        --last;
    text.erase(last);
    text.erase(0, first);
}

// Lets rethrowStored leave alone a line, number or file that the handler has already put into its
// message.
bool hasParameter(const Error::CMessage& message, const char* name) {
    for (const Strings::CParameter& p : message.getParameters())
        if (p.name == name)
            return true;
    return false;
}

// Logs a caught exception at its own place with its text.
void logException(const Error::CException& e) {
    // Without a target for errors the message text is not even built.
    if (Log::targetsSevError().empty())
        return;
    const Error::CSourceLocation& at = e.getData().location;
    const std::wstring text = e.getData().message.getText(true);
    logError(at.file, at.line, at.function, at.date, at.time, text.c_str());
}

} // namespace

// Owns the expat parser.
template <class Derived>
class CExpatImpl {
public:
    // The null arguments mean the encoding the document declares (or expat's default), the
    // standard allocator, and no namespace processing, so names arrive with their prefix as
    // written. The result is null when memory runs out; the CParser constructor checks that.
    CExpatImpl() : parser_(XML_ParserCreate_MM(nullptr, nullptr, nullptr)) {}
    ~CExpatImpl() {
        if (parser_ != nullptr)
            XML_ParserFree(parser_);
    }
    CExpatImpl(const CExpatImpl&) = delete;
    CExpatImpl& operator=(const CExpatImpl&) = delete;

    XML_Parser handle() const { return parser_; }

private:
    XML_Parser parser_;
};

class CParser::Impl_ : public CExpatImpl<CParser::Impl_> {
public:
    Impl_(CParser& owner, bool trimText) : trimText_(trimText), owner_(owner) {}

    // Kept apart from the constructor because the handle must be checked for null first. The user
    // data set here is the pointer that each thunk casts back.
    void install() {
        XML_Parser p = handle();
        XML_SetProcessingInstructionHandler(p, &Impl_::procInstrThunk);
        XML_SetStartElementHandler(p, &Impl_::startThunk);
        XML_SetEndElementHandler(p, &Impl_::endThunk);
        XML_SetCharacterDataHandler(p, &Impl_::charDataThunk);
        XML_SetUserData(p, this);
    }

    void OnProcessingInstruction(const char* target, const char* data) { owner_.onProcInstr(target, data); }

    void OnStartElement(const char* name, const char** attributes) {
        // Text left here stands before a child element. "<a> <b>" passes and the blank is dropped,
        // "<a>x<b>" is refused; text after a child, as in "<a><b/>x</a>", is accepted and
        // delivered at the end of a.
        if (!text_.empty()) {
            if (!isBlank(text_.data(), text_.data() + text_.size())) {
                const std::wstring key = Encoding::convert<std::wstring>(
                    Encoding::utf8string(reinterpret_cast<const unsigned char*>(name)));
                throw XExcXMLParser(QLN_HERE("XML::CParser::Impl_::OnStartElement"), Error::msgArgumentWrong,
                                    Strings::chain("reason", "freely mingling text and tags not supported")(
                                        "type", "tag")("key", key));
            }
            text_.clear();
        }
        owner_.onStartElement(name, attributes);
    }

    void OnEndElement(const char* name) {
        if (!text_.empty()) {
            try {
                // Blank text is not reported at all, even with trimming off.
                if (!isBlank(text_.data(), text_.data() + text_.size())) {
                    if (trimText_)
                        trimBlanks(text_);
                    owner_.onCharData(text_.data(), static_cast<int>(text_.size()));
                }
            } catch (...) {
                // The rest of the feed is still parsed after a library exception, so text kept
                // here would run into the enclosing element. The end of this element is not
                // reported in that case.
                text_.clear();
                throw;
            }
            text_.clear();
        }
        owner_.onEndElement(name);
    }

    void OnCharacterData(const char* text, int length) {
        if (trimText_ && isBlank(text, text + length))
            return;
        // expat may deliver one run of text in several calls and without a terminating null, so
        // the pieces are joined by length.
        text_.append(text, static_cast<std::string::size_type>(length));
    }

    // The first library exception of the handlers is kept, retagged; later
    // ones are only logged.
    void storeException(const Error::CException& e) {
        logException(e);
        if (!stored_)
            stored_.reset(new XExcXMLParser(e.getData().location, e));
    }

    void rethrowStored(const char* buffer, int length, const std::wstring& fileName, int lineNumber) {
        // A foreign exception goes first and bypasses throwError. It is taken out of the member
        // before it is raised, since guard runs no handler while foreign_ is set.
        if (foreign_) {
            const std::exception_ptr foreign = foreign_;
            foreign_ = nullptr;
            std::rethrow_exception(foreign);
        }
        if (!stored_)
            return;
        Error::CMessage message(stored_->getData().message);
        // finish_ passes no buffer, so an exception raised from there gets no line, number or file
        // added.
        if (buffer != nullptr && length != 0) {
            Strings::CParameterList<> extra;
            if (!hasParameter(message, "line"))
                extra.add("line", std::string(buffer, static_cast<std::string::size_type>(length)));
            if (!hasParameter(message, "lineNumber"))
                extra.add("lineNumber", lineNumber);
            if (!hasParameter(message, "file"))
                extra.add("file", fileName);
            message.setParameters(extra);
        }
        owner_.throwError(stored_->getData().location, message, Strings::CParameterList<>());
    }

    // Runs one handler body. Nothing unwinds into expat: library exceptions
    // are stored and raised after the current feed, with the rest of the
    // feed still parsed; anything else stops expat and is raised unchanged
    // when the feed returns.
    template <class Body>
    void guard(const char* function, Body body) {
        // expat may still make a few callbacks after XML_StopParser; they must not reach the
        // subclass once a foreign exception is waiting.
        if (foreign_)
            return;
        try {
            const int firstLine = __LINE__;
            try {
                body();
            } catch (...) {
                Error::Detail::convertCurrentException(__FILE__, firstLine, __LINE__, function, __DATE__,
                                                       __TIME__);
            }
        } catch (const Error::CException& e) {
            try {
                storeException(e);
            } catch (...) {
                // Storing can itself fail, for instance when memory runs out; that exception then
                // takes the foreign route instead of escaping into expat's C code.
                stopWith(std::current_exception());
            }
        } catch (...) {
            stopWith(std::current_exception());
        }
    }

    XML_Parser parser() const { return handle(); }

    bool trimText_;

private:
    void stopWith(std::exception_ptr e) {
        foreign_ = e;
        // XML_FALSE makes the stop final rather than a pause, so the running XML_Parse returns an
        // error.
        XML_StopParser(handle(), XML_FALSE);
    }

    static void XMLCALL procInstrThunk(void* user, const XML_Char* target, const XML_Char* data) {
        Impl_* self = static_cast<Impl_*>(user);
        self->guard("XML::CParser::Impl_::OnProcessingInstruction",
                    [&] { self->OnProcessingInstruction(target, data); });
    }
    static void XMLCALL startThunk(void* user, const XML_Char* name, const XML_Char** attributes) {
        Impl_* self = static_cast<Impl_*>(user);
        self->guard("XML::CParser::Impl_::OnStartElement", [&] { self->OnStartElement(name, attributes); });
    }
    static void XMLCALL endThunk(void* user, const XML_Char* name) {
        Impl_* self = static_cast<Impl_*>(user);
        self->guard("XML::CParser::Impl_::OnEndElement", [&] { self->OnEndElement(name); });
    }
    static void XMLCALL charDataThunk(void* user, const XML_Char* text, int length) {
        Impl_* self = static_cast<Impl_*>(user);
        self->guard("XML::CParser::Impl_::OnCharacterData", [&] { self->OnCharacterData(text, length); });
    }

    CParser& owner_;
    std::string text_; // reused for the whole document
    std::unique_ptr<Error::CException> stored_;
    std::exception_ptr foreign_;
};

CParser::CParser(bool trimText) : pImpl_(nullptr), continue_(true) {
    // The destructor does not run when a constructor throws, so the unique_ptr owns the object
    // until the handle has been checked and the handlers are in place.
    std::unique_ptr<Impl_> impl(new Impl_(*this, trimText));
    if (impl->parser() == nullptr)
        throw XExcXMLParser(QLN_HERE("XML::CParser::CParser"), Error::msgResourceExhausted,
                            Strings::chain("resource", "memory")("needed", "an XML parser")("available", 0));
    impl->install();
    pImpl_ = impl.release();
}

CParser::~CParser() {
    delete pImpl_;
}

void CParser::setTrimText(bool trimText) {
    pImpl_->trimText_ = trimText;
}

void CParser::cancel() {
    continue_ = false;
}

void CParser::onProcInstr(const char*, const char*) {}
void CParser::onStartElement(const char*, const char**) {}
void CParser::onEndElement(const char*) {}
void CParser::onCharData(const char*, int) {}

// A subclass may override this to raise its own exception type or add parameters. Cancellation and
// foreign exceptions do not pass through here.
void CParser::throwError(const Error::CSourceLocation& location, const Error::CMessage& message,
                         const Strings::CParameterList<>& parameters) {
    throw XExcXMLParser(location, Strings::withParameter(message, parameters));
}

// A negative length means that the buffer ends with a null character. The result is false when
// expat rejects the text.
bool CParser::parse_(const char* buffer, int length, const std::wstring& fileName, int lineNumber) {
    QLN_GUARD_BEGIN
    if (length < 0)
        length = static_cast<int>(std::char_traits<char>::length(buffer));
    const bool ok = XML_Parse(pImpl_->parser(), buffer, length, XML_FALSE) == XML_STATUS_OK;
    // Must come before ok is returned: a handler that stopped expat also makes XML_Parse fail, and
    // the caller would then report expat's abort in place of the real cause.
    pImpl_->rethrowStored(buffer, length, fileName, lineNumber);
    return ok;
    QLN_GUARD_END("XML::CParser::parse_")
}

void CParser::reportStreamError_(const Error::CSourceLocation& location, int state) {
    throwError(location, Error::CMessage(Error::msgBadInputStream, Strings::chain("state", state)),
               Strings::CParameterList<>());
}

void CParser::finish_(const Error::CSourceLocation& location) {
    pImpl_->rethrowStored(nullptr, 0, std::wstring(), 1);
    // After cancel the document is incomplete on purpose, so the final feed is skipped and
    // reportError_ raises the cancellation. Otherwise this feed is where an element left open, as
    // in "<a>" alone, is found.
    if (continue_) {
        // The empty final feed; a document without an element is "no
        // element found" here.
        const bool ok = XML_Parse(pImpl_->parser(), nullptr, 0, XML_TRUE) == XML_STATUS_OK;
        pImpl_->rethrowStored(nullptr, 0, std::wstring(), 1);
        if (ok)
            return;
    }
    reportError_(location, std::wstring(), std::string(), 1);
}

void CParser::reportError_(const Error::CSourceLocation& location, const std::wstring& fileName,
                           const std::string& line, int lineNumber) {
    // Tested first, because a cancelled parse need not have an expat error to describe.
    if (!continue_)
        throw XExcXMLParserCanceled(
            QLN_HERE("XML::CParser::reportError_"), Error::msgCouldNot,
            Strings::chain("reason", "Parsing canceled")("process", "read")("type", "xml")("key", "file"));
    const XML_Error code = XML_GetErrorCode(pImpl_->parser());
    const XML_LChar* text = XML_ErrorString(code);
    // XML_ErrorString returns null for a code without a text, and a std::string must not be built
    // from null.
    const std::string expatText = text != nullptr ? text : "";
    const int codeNumber = static_cast<int>(code);
    logError(location.file, location.line, location.function, location.date, location.time,
             L"Parsing failed with error code @(xmlerror) (\"@(xmlmessage)\").",
             Strings::chain("line", line)("xmlerror", codeNumber)("xmlmessage", expatText));
    Strings::CParameterList<> p;
    // The caller's count, not expat's: parse counts empty lines but does not feed them, so expat's
    // own number would fall behind.
    p.add("lineNumber", lineNumber);
    p.add("line", line);
    p.add("xmlerror", codeNumber);
    p.add("reason", expatText);
    p.add("key", "file");
    p.add("process", "read");
    p.add("type", "xml");
    // finish_ has no file name to give; the parameter is then left out rather than added empty.
    if (!fileName.empty())
        p.add("file", fileName);
    throwError(location, Error::CMessage(Error::msgCouldNot, p), Strings::CParameterList<>());
}

} // namespace XML
