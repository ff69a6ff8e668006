#pragma once
// Collects the library log entries of one severity while it lives.
#include "Log/Log.h"

#include <algorithm>
#include <string>
#include <vector>

namespace test {

struct LogEntry {
    std::string module;
    std::string severity;
    std::wstring text;
};

class LogCapture : public Log::CTarget {
public:
    explicit LogCapture(Log::CTargetList& list) : list_(list) { list_.push_back(this); }
    ~LogCapture() override { list_.erase(std::remove(list_.begin(), list_.end(), this), list_.end()); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void write(const char*, int32_t, const char*, const char*, const char*, const char* module, const char*,
               const char* severity, const Error::CMessage& message) override {
        entries.push_back({module, severity, message.getText(true)});
    }

    // Entries of one module whose text contains the given part.
    int count(const std::string& module, const std::wstring& part) const {
        int n = 0;
        for (const LogEntry& e : entries)
            if (e.module == module && e.text.find(part) != std::wstring::npos)
                ++n;
        return n;
    }

    std::vector<LogEntry> entries;

private:
    Log::CTargetList& list_;
};

} // namespace test
