#pragma once
// The library logger: entries go to named targets above a minimum severity.
// Without a target (Tessel's build) every entry is dropped unresolved.
#include <map>
#include <string>

#include "Error/Exception.h"

namespace Error {

class CLogging {
public:
    class CTarget {
    public:
        virtual ~CTarget();
        virtual void write(const char* file, int line, const char* func, const char* date, const char* time,
                           const CMessage& message, ESeverity severity, const CTraceList* trace) = 0;
    };

    // A log entry's message made from a literal text with placeholders.
    class CLogErrMsg : public CMessage {
    public:
        explicit CLogErrMsg(const std::string& text) : CMessage(text) {}
        CParameter* clone() const override { return new CLogErrMsg(*this); }
    };

    static CLogging& instance();

    static void log(const char* file, int line, const char* func, const char* date, const char* time,
                    const CMessage& message, ESeverity severity, const CTraceList* trace);
    static void log(const char* file, int line, const char* func, const char* date, const char* time,
                    const CMessage& message, ESeverity severity) {
        log(file, line, func, date, time, message, severity, nullptr);
    }
    static void log(const char* file, int line, const char* func, const char* date, const char* time,
                    const std::string& text, ESeverity severity);
    static void log(const char* file, int line, const char* func, const char* date, const char* time,
                    const std::string& text, const CParameterList& params, ESeverity severity);
    template <class T>
    static void log(const char* file, int line, const char* func, const char* date, const char* time,
                    const std::string& text, const std::string& name, const T& value, ESeverity severity) {
        if (instance().wants(severity))
            log(file, line, func, date, time, text, CParameterList(name, value), severity);
    }
    static void log(const CExcData& entry);
    static void log(const CExcData& entry, const CTraceList& trace);
    // Writes an exception: its record and its trace.
    static void log(const CException& e) { log(e.getData(), e.getTrace()); }

    // Whether an entry of this severity reaches any target.
    bool wants(int severity) const { return !targets_.empty() && severity >= minSeverity_; }

    // Registration is not part of Tessel's build; tests and tools use it.
    bool addTarget(const std::string& name, CTarget* target);
    bool removeTarget(const std::string& name);
    void setMinSeverity(int severity) { minSeverity_ = severity; }
    int getMinSeverity() const { return minSeverity_; }

private:
    std::map<std::string, CTarget*> targets_;
    int minSeverity_ = 0;
};

} // namespace Error
