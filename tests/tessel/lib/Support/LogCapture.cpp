/*
 * Registers the capture with the logging singleton under one fixed name for as long as it lives,
 * and stores a copy of each entry passed to write. Searches go through the brief texts in order of
 * arrival.
 */
#include "LogCapture.h"

#include <stdexcept>

namespace tsltest {

// The old minimum severity is read before it is changed. If the name is taken, the throw comes
// before that change, and as no destructor runs, the active capture stays registered.
LogCapture::LogCapture(int minSeverity) : previousMin_(Error::CLogging::instance().getMinSeverity()) {
    if (!Error::CLogging::instance().addTarget("TestCapture", this))
        throw std::logic_error("a log capture is already active");
    Error::CLogging::instance().setMinSeverity(minSeverity);
}

LogCapture::~LogCapture() {
    Error::CLogging::instance().removeTarget("TestCapture");
    Error::CLogging::instance().setMinSeverity(previousMin_);
}

void LogCapture::write(const char* file, int line, const char* func, const char*, const char*,
                       const Error::CMessage& message, Error::ESeverity severity,
                       const Error::CTraceList* trace) {
    // Copies, so that recording leaves the logged message as it was.
    std::unique_ptr<Error::CParameter> brief(message.clone()), full(message.clone());
    entries_.push_back(LogEntry{file, line, func, severity, brief->getText(true), full->getText(false),
                                trace ? trace->size() : 0});
}

std::vector<std::string> LogCapture::texts() const {
    std::vector<std::string> out;
    for (const auto& e : entries_)
        out.push_back(e.brief);
    return out;
}

bool LogCapture::contains(const std::string& fragment) const {
    return indexOf(fragment) >= 0;
}

// A start index past the end simply finds nothing and gives -1.
int LogCapture::indexOf(const std::string& fragment, std::size_t from) const {
    for (std::size_t i = from; i < entries_.size(); ++i)
        if (entries_[i].brief.find(fragment) != std::string::npos)
            return static_cast<int>(i);
    return -1;
}

} // namespace tsltest
