/*
 * Implements the life of a library exception. Its record takes a private clone of the message, the
 * CException base enters the object in the registry and removes it on destruction, and each
 * guarded function it passes through adds a trace point. Standard exceptions are turned into
 * XStdLib at the first guard they meet, and print() writes record and trace as text.
 */
#include "Error/Exception.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <iomanip>
#include <sstream>
#include <typeinfo>

#include "Error/Registry.h"

namespace Error {

namespace Detail {
CExceptionRegistry& exceptionRegistry();

std::string typeName(const std::type_info& ti) {
    int status = 0;
    // The demangled name is a malloc buffer owned by the caller, so it is copied into a string and
    // then freed. If demangling fails, the raw name is used.
    char* demangled = abi::__cxa_demangle(ti.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : ti.name();
    std::free(demangled);
    return name;
}
} // namespace Detail

std::string severityName(int severity) {
    switch (severity) {
    case SevNone:
        return "<none>";
    case SevDebug:
        return "debug";
    case SevLogging:
        return "logging";
    case SevWarning:
        return "warning";
    case SevError:
        return "error";
    case SevFatal:
        return "fatal";
    // The severities have gaps, so 3 for instance gives "<3>".
    default:
        return "<" + std::to_string(severity) + ">";
    }
}

// Null strings become empty ones. The cast of the clone holds only if every message class
// overrides clone() to return a CMessage.
CExcData::CExcData(const char* file_, int line_, const char* func, const char* date_, const char* time_,
                   ESeverity severity_, const CMessage& message)
    : file(file_ ? file_ : ""), line(line_), function(func ? func : ""), compileDate(date_ ? date_ : ""),
      compileTime(time_ ? time_ : ""), severity(severity_),
      message_(static_cast<CMessage*>(message.clone())) {}

CExcData::CExcData(const CExcData& o)
    : file(o.file), line(o.line), function(o.function), compileDate(o.compileDate),
      compileTime(o.compileTime), severity(o.severity),
      message_(static_cast<CMessage*>(o.message_->clone())) {}

CExcData& CExcData::operator=(const CExcData& o) {
    if (this != &o) {
        // Cloned first: if that throws, no field has been changed yet.
        std::unique_ptr<CMessage> m(static_cast<CMessage*>(o.message_->clone()));
        file = o.file;
        line = o.line;
        function = o.function;
        compileDate = o.compileDate;
        compileTime = o.compileTime;
        severity = o.severity;
        message_ = std::move(m);
    }
    return *this;
}

CExcData::~CExcData() = default;

CException::CException() {
    Detail::exceptionRegistry().add(this, nullptr);
}

// The virtual base is built before the object's own record exists, so the registry is given the
// constructor argument instead.
CException::CException(const CExcData& data) {
    Detail::exceptionRegistry().add(this, &data);
}

CException::CException(const CException& o) {
    // The record comes from the source, since this object's own getData() cannot be used before
    // its derived parts are built.
    Detail::exceptionRegistry().add(this, &o.getData());
}

CException::~CException() {
    // The result is not needed: a full registry may have dropped this entry earlier.
    Detail::exceptionRegistry().remove(this);
}

CException::CRegistry& CException::getRegistry() {
    return Detail::exceptionRegistry();
}

void CException::addTrace(CException& e, const char* file, int firstLine, int lastLine, const char* func,
                          const char* date, const char* time) {
    // Appended while unwinding, so the innermost function comes first.
    e.getTrace().push_back(CTracePoint{file ? file : "", firstLine, lastLine, func ? func : "",
                                       date ? date : "", time ? time : ""});
}

std::string CException::toString(bool brief) const {
    std::ostringstream os;
    print(os, brief);
    return os.str();
}

CExcImplementation::~CExcImplementation() = default;

void CExcImplementation::print(std::ostream& os, bool brief) const {
    const CExcData& d = getData();
    // typeid sees the dynamic type, so the full form names the type actually thrown.
    if (!brief)
        os << "'" << Detail::typeName(typeid(*this)) << "': [Severity: '" << severityName(d.severity)
           << "'] ";
    // Line numbers are padded to three places: 7 is written as "#  7", while 1234 stays whole.
    os << d.file << " #" << std::setw(3) << std::setfill(' ') << d.line << std::setw(0);
    if (!brief)
        os << ", '" << d.function << "()', (" << d.compileDate << ", " << d.compileTime << ")";
    os << ": ";
    d.message().write(os, brief);
    if (brief)
        return;
    os << " ";
    for (const CTracePoint& t : getTrace())
        os << t.file << " [#" << t.firstLine << "...#" << t.lastLine << "], '" << t.function << "()', ("
           << t.compileDate << ", " << t.compileTime << ") ";
}

namespace Detail {

CExcData makeExcData(const char* file, int line, const char* func, const char* date, const char* time,
                     const CMessage& message) {
    return CExcData(file, line, func, date, time, SevError, message);
}

CExcData makeExcData(const char* file, int line, const char* func, const char* date, const char* time,
                     const CMessage& message, const CParameterList& extra) {
    // The combined message is a plain CMessage, whatever derived type was passed in.
    return CExcData(file, line, func, date, time, SevError, CMessage(message, extra));
}

void convertCurrentException(const char* file, int firstLine, int lastLine, const char* func,
                             const char* date, const char* time) {
    try {
        // Rethrowing lets the handlers below sort the exception by type; without a current
        // exception this would end in std::terminate. A type that matches neither handler, such as
        // a thrown int, leaves unchanged and without a trace point.
        throw;
    } catch (CException& e) {
        // e refers to the exception in flight, so the bare throw passes on the same object, with
        // its type and the new trace point.
        CException::addTrace(e, file, firstLine, lastLine, func, date, time);
        throw;
    } catch (std::exception& e) {
        // The place of the original throw is unknown here, so the record gets the guard's last
        // line.
        throw XStdLib(file, lastLine, func, date, time,
                      catalogueMessage(100, CParameterList("CStdLibExceptionType", typeName(typeid(e)))(
                                                "CStdLibExceptionWhat", std::string(e.what()))));
    }
}

} // namespace Detail
} // namespace Error
