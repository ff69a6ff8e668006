/*
 * Hands log entries to the named targets held by the one CLogging instance. The overloads for text
 * and for CExcData pass a message on to the CMessage overload of log(), which is where the targets
 * are written. That overload tests the severity with wants(), and the text overloads test it
 * beforehand too, so that no message is built in vain.
 */
#include "Error/Logging.h"

namespace Error {

CLogging::CTarget::~CTarget() = default;

CLogging& CLogging::instance() {
    static CLogging logging;
    return logging;
}

void CLogging::log(const char* file, int line, const char* func, const char* date, const char* time,
                   const CMessage& message, ESeverity severity, const CTraceList* trace) {
    CLogging& self = instance();
    if (!self.wants(severity))
        return;
    // Replaces a missing trace, so a target gets a valid pointer to a default-built list instead
    // of null.
    static const CTraceList none;
    for (auto& [name, target] : self.targets_)
        target->write(file, line, func, date, time, message, severity, trace ? trace : &none);
}

void CLogging::log(const char* file, int line, const char* func, const char* date, const char* time,
                   const std::string& text, ESeverity severity) {
    if (instance().wants(severity))
        log(file, line, func, date, time, CLogErrMsg(text), severity, nullptr);
}

void CLogging::log(const char* file, int line, const char* func, const char* date, const char* time,
                   const std::string& text, const CParameterList& params, ESeverity severity) {
    if (!instance().wants(severity))
        return;
    CLogErrMsg message(text);
    message.addParameters(params);
    log(file, line, func, date, time, message, severity, nullptr);
}

void CLogging::log(const CExcData& entry) {
    log(entry.file.c_str(), entry.line, entry.function.c_str(), entry.compileDate.c_str(),
        entry.compileTime.c_str(), entry.message(), entry.severity, nullptr);
}

void CLogging::log(const CExcData& entry, const CTraceList& trace) {
    log(entry.file.c_str(), entry.line, entry.function.c_str(), entry.compileDate.c_str(),
        entry.compileTime.c_str(), entry.message(), entry.severity, &trace);
}

bool CLogging::addTarget(const std::string& name, CTarget* target) {
    // A null target and a name already taken both give false; the earlier target under that name
    // stays.
    return target && targets_.emplace(name, target).second;
}

bool CLogging::removeTarget(const std::string& name) {
    return targets_.erase(name) == 1;
}

} // namespace Error
