#pragma once
// Records every library log entry while it lives (brief and full text,
// severity, location), so tests can see what the library logged.
#include <string>
#include <vector>

#include "Error/Logging.h"

namespace tsltest {

struct LogEntry {
    std::string file;
    int line;
    std::string function;
    Error::ESeverity severity;
    std::string brief;
    std::string full;
    std::size_t traceSize;
};

class LogCapture : public Error::CLogging::CTarget {
public:
    explicit LogCapture(int minSeverity = 0);
    ~LogCapture() override;

    void write(const char* file, int line, const char* func, const char* date, const char* time,
               const Error::CMessage& message, Error::ESeverity severity,
               const Error::CTraceList* trace) override;

    const std::vector<LogEntry>& entries() const { return entries_; }
    // Brief texts of the entries, in order.
    std::vector<std::string> texts() const;
    // Whether some entry's brief text contains the fragment.
    bool contains(const std::string& fragment) const;
    // Index of the first entry at or after 'from' whose text contains it, or -1.
    int indexOf(const std::string& fragment, std::size_t from = 0) const;
    void clear() { entries_.clear(); }

private:
    std::vector<LogEntry> entries_;
    int previousMin_;
};

} // namespace tsltest
