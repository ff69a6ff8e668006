/*
 * Writes the log and turns caught exceptions and host error codes into text for the user.
 * reportException sends an exception through describeException and classify, then logs the result
 * and shows it; reportHostError does the same for a bare code, with the log entry optional. All
 * entries go to the path set by openLogFile, and until then they are dropped.
 */
#include "TslLog.h"

#include "PIHeaders.h"

#include "Error/Exception.h"
#include "StringUtility/DateTime.h"

#include <cstdio>
#include <share.h>

namespace Tessel {
namespace {

std::string& logPath() {
    static std::string path;
    return path;
}

void showNote(const std::string& text) {
    try {
        AVAlert(ALERT_NOTE, text.c_str(), "OK", nullptr, nullptr, true);
    } catch (...) {
        // The report of a failure never fails itself.
    }
}

} // namespace

void openLogFile(const char* path) {
    // A null path turns logging off, because writeLogEntry treats an empty path as no log.
    logPath() = path ? path : "";
    const std::string stamp = StringUtility::CDateTime::now().format("DD.MM.YY  hh:mm:ss");
    writeLogEntry("\r\nLogging started: " + stamp, "");
}

void writeLogEntry(const std::string& place, const std::string& detail) {
    const std::string& path = logPath();
    if (path.empty())
        return;
    // Opened and closed for each entry, so a line is on disk even if the host crashes next, and
    // other programs may have the file open meanwhile. Binary mode leaves the "\r\n" added below
    // as it is.
    FILE* file = _fsopen(path.c_str(), "ab", _SH_DENYNO);
    if (!file)
        return;
    std::string line = place;
    if (!place.empty() && !detail.empty())
        line += ": ";
    line += detail;
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

const std::string& getLogFilePath() { return logPath(); }

// Falls back to the number when the host has no text or raises an error, so code 5 gives "Host
// error 5".
std::string hostErrorText(int code) {
    char buffer[512] = {};
    try {
        ASGetErrorString(ASErrorCode(code), buffer, sizeof buffer);
    } catch (...) {
        buffer[0] = 0;
    }
    buffer[sizeof buffer - 1] = 0;
    if (!buffer[0])
        return "Host error " + std::to_string(code);
    return buffer;
}

namespace {
// 0 none, 1 library or host, 2 standard.
int classify(const std::exception_ptr& e, std::string& text) {
    // Rethrowing a null pointer is undefined, so it counts as no exception.
    if (!e)
        return 0;
    try {
        std::rethrow_exception(e);
    } catch (const Error::CException& x) {
        text = x.toString(true);
        return 1;
    } catch (const std::exception& x) {
        text = x.what();
        return 2;
    } catch (const HostError& x) {
        text = hostErrorText(int(x.code));
        return 1;
    } catch (...) {
    }
    return 0;
}
} // namespace

bool exceptionText(const std::exception_ptr& e, std::string& text) { return classify(e, text) != 0; }

bool describeException(const std::exception_ptr& e, std::string& text) {
    std::string own;
    switch (classify(e, own)) {
    case 1:
        text = "Exception caught: " + own;
        return true;
    case 2:
        text = "Unknown exception caught: " + own;
        return true;
    default:
        return false;
    }
}

// Depends on the exception being handled at this moment, so it has to be called directly from a
// catch block.
void reportException(const std::string& place) { reportException(place, std::current_exception()); }

void reportException(const std::string& place, const std::exception_ptr& e) {
    try {
        std::string text;
        if (!describeException(e, text))
            text = "Unknown exception caught: ";
        // Logged before the alert, which waits for the user. Place "PluginInit" gives the line
        // "PluginInit: Exception caught: ..." while the alert shows the text without the place.
        writeLogEntry(place, text);
        showNote(text);
    } catch (...) {
    }
}

void reportHostError(int code, bool alsoLog) {
    try {
        const std::string text = hostErrorText(code);
        if (alsoLog)
            writeLogEntry(text, "");
        AVAlertNote(text.c_str());
    } catch (...) {
    }
}

namespace Detail {
void resetLog() { logPath().clear(); }
} // namespace Detail

} // namespace Tessel
