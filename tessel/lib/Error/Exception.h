#pragma once
// The library's exceptions: one type per tag, tags arranged in a tree below
// Error::CException; each exception carries where it was raised, a severity,
// a message and the places it passed through.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Error/Message.h"

// The source location of the current place, as the library passes it.
#define ERROR_LOCATION(func) __FILE__, __LINE__, func, __DATE__, __TIME__

// Guards a function body: library exceptions get the function's trace point,
// standard-library exceptions become library exceptions.
#define ERROR_GUARD_BEGIN                                                                                    \
    {                                                                                                        \
        const int errGuardFirstLine_ = __LINE__;                                                             \
        try {
#define ERROR_GUARD_END(func)                                                                                \
    }                                                                                                        \
    catch (...) {                                                                                            \
        ::Error::Detail::convertCurrentException(__FILE__, errGuardFirstLine_, __LINE__, func, __DATE__,     \
                                                 __TIME__);                                                  \
    }                                                                                                        \
    }

namespace Error {

enum ESeverity {
    SevNone = 0,
    SevDebug = 1,
    SevLogging = 2,
    SevWarning = 4,
    SevError = 6,
    SevFatal = 8,
};

// "<none>", "debug", ... or "<n>" for a value outside the table.
std::string severityName(int severity);

class CExcData {
public:
    CExcData(const char* file, int line, const char* func, const char* date, const char* time,
             ESeverity severity, const CMessage& message);
    CExcData(const CExcData& o);
    CExcData& operator=(const CExcData& o);
    ~CExcData();

    std::string file;
    int line;
    std::string function;
    std::string compileDate;
    std::string compileTime;
    ESeverity severity;

    const CMessage& message() const { return *message_; }

private:
    std::unique_ptr<CMessage> message_;
};

struct CTracePoint {
    std::string file;
    int firstLine;
    int lastLine;
    std::string function;
    std::string compileDate;
    std::string compileTime;
};

using CTraceList = std::vector<CTracePoint>;

class CException {
public:
    class CRegistry;

    virtual ~CException();
    virtual const CExcData& getData() const = 0;
    virtual const CTraceList& getTrace() const = 0;
    virtual void print(std::ostream& os, bool brief) const = 0;
    virtual CTraceList& getTrace() = 0;

    static void addTrace(CException& e, const char* file, int firstLine, int lastLine, const char* func,
                         const char* date, const char* time);
    static CRegistry& getRegistry();

    // The brief (or full) written form as a text.
    std::string toString(bool brief) const;

protected:
    CException();
    explicit CException(const CExcData& data);
    CException(const CException& o);
    CException& operator=(const CException&) { return *this; }
};

// Holds the record and the trace; used only through XExcImpl.
class CExcImplementation : public virtual CException {
public:
    const CExcData& getData() const override { return data_; }
    const CTraceList& getTrace() const override { return trace_; }
    CTraceList& getTrace() override { return trace_; }
    void print(std::ostream& os, bool brief) const override;
    ~CExcImplementation() override = 0;

protected:
    explicit CExcImplementation(const CExcData& data) : data_(data) {}
    CExcImplementation(const CExcImplementation& o) = default;

private:
    CExcData data_;
    CTraceList trace_;
};

// Tag types. Every level derives virtually, so a tag reached along several
// paths is one base and its handler still catches.
template <class Tag, class Base>
class TExcName : public virtual Base {};

template <class Tag, class Base1, class Base2>
class TTwoExcName : public virtual Base1, public virtual Base2 {};

template <class Tag, class Base1, class Base2, class Base3>
class TThreeExcName : public virtual Base1, public virtual Base2, public virtual Base3 {};

namespace Detail {
CExcData makeExcData(const char* file, int line, const char* func, const char* date, const char* time,
                     const CMessage& message);
CExcData makeExcData(const char* file, int line, const char* func, const char* date, const char* time,
                     const CMessage& message, const CParameterList& extra);

// Called inside a catch-all handler only: rethrows the handled exception,
// a library one with a new trace point, a standard one as XStdLib.
[[noreturn]] void convertCurrentException(const char* file, int firstLine, int lastLine, const char* func,
                                          const char* date, const char* time);
} // namespace Detail

// The thrown type of a tag type.
template <class TagType, class Impl = CExcImplementation>
class XExcImpl : public virtual TagType, public Impl {
public:
    XExcImpl(const char* file, int line, const char* func, const char* date, const char* time,
             const CMessage& message)
        : XExcImpl(Detail::makeExcData(file, line, func, date, time, message)) {}
    XExcImpl(const char* file, int line, const char* func, const char* date, const char* time,
             const CMessage& message, const CParameterList& extra)
        : XExcImpl(Detail::makeExcData(file, line, func, date, time, message, extra)) {}
    XExcImpl(const XExcImpl&) = default;
    ~XExcImpl() override {}

protected:
    explicit XExcImpl(const CExcData& data) : CException(data), Impl(data) {}
};

struct CAssertionFailed;
struct CStdLibException;
using TAssertionFailed = TExcName<CAssertionFailed, CException>;
using XAssertionFailed = XExcImpl<TAssertionFailed>;
using TStdLibException = TExcName<CStdLibException, CException>;

// A standard-library exception caught by a library handler (message 100).
class XStdLib : public XExcImpl<TStdLibException> {
public:
    XStdLib(const char* file, int line, const char* func, const char* date, const char* time,
            const CMessage& message)
        : XStdLib(Detail::makeExcData(file, line, func, date, time, message)) {}
    XStdLib(const char* file, int line, const char* func, const char* date, const char* time,
            const CMessage& message, const CParameterList& extra)
        : XStdLib(Detail::makeExcData(file, line, func, date, time, message, extra)) {}

private:
    // The most derived class builds the virtual root, so it registers with
    // the record (inherited constructors would build it without one).
    explicit XStdLib(const CExcData& data) : CException(data), XExcImpl<TStdLibException>(data) {}
};

// Builds the message from a catalogue number and parameters (default loader).
inline CMessage catalogueMessage(std::uint32_t msgId, const CParameterList& params = CParameterList()) {
    return CMessage(msgId, params, CMessage::getDefaultLoader());
}

} // namespace Error
