#pragma once
// Tessel's log file "Tessel.log" and the error report every callback of the
// plug-in gives for a caught exception: a log entry and a note alert.
#include <exception>
#include <string>

namespace Tessel {

// Remembers the log's path and writes the start line with the local time.
void openLogFile(const char* path);
// One line: place, ": " when both are non-empty, detail. Nothing before
// openLogFile; a log that cannot be opened loses the entry.
void writeLogEntry(const std::string& place, const std::string& detail);
const std::string& getLogFilePath();

// The report text of a caught exception: "Exception caught: " and the
// library exception's text, "Unknown exception caught: " and a standard
// exception's description, or for a host error "Exception caught: " and the
// host's error text. False for anything else.
bool describeException(const std::exception_ptr& e, std::string& text);
// The exception's own text, without the report's prefix.
bool exceptionText(const std::exception_ptr& e, std::string& text);
// Inside a catch block: logs (place, report text) and shows the text in a
// note alert with the single button "OK". Never throws.
void reportException(const std::string& place);
void reportException(const std::string& place, const std::exception_ptr& e);

// Writes the host's error text of code into a log entry (place text only)
// and a note alert (AVAlertNote). Never throws.
void reportHostError(int code, bool alsoLog);
std::string hostErrorText(int code);

namespace Detail {
void resetLog();
} // namespace Detail

} // namespace Tessel
