/*
 * Shows message boxes and records their text in the log file. The alert forms turn a format, a
 * ready text or a string resource into one string and pass it to show, which cuts it, logs it and
 * then blocks until the user answers.
 */
#include "ZNTAlert.h"

#include <windows.h>

#include "ZNTFormat.h"
#include "ZNTLogFile.h"
#include "ZNTPrefs.h"
#include "ZNTString.h"

namespace {

// Level of the alert entries in the log file (Extended).
constexpr int32_t kAlertLogLevel = 1;

const char* prefixOf(ZNTAlertKind kind) {
    switch (kind) {
    case ZNTAlertInfo: return "### Info Alert: ";
    case ZNTAlertWarning: return "### Warning Alert: ";
    case ZNTAlertError: return "### Error Alert: ";
    default: return "### Alert: ";
    }
}

UINT iconOf(ZNTAlertKind kind) {
    switch (kind) {
    case ZNTAlertInfo: return MB_ICONINFORMATION;
    case ZNTAlertWarning: return MB_ICONEXCLAMATION;
    case ZNTAlertError: return MB_ICONHAND;
    default: return 0;
    }
}

void show(std::string text, ZNTAlertKind kind) {
    // Cut before logging, so the log entry and the box carry the same text.
    ZNTCutText(text, ZNTMaxAlertText);
    ZNTAlertLogWrite(kAlertLogLevel, prefixOf(kind) + text);
    std::string caption = ZNTPrefs::GetAppName();
    MessageBoxA(GetActiveWindow(), text.c_str(), caption.c_str(), iconOf(kind) | MB_TASKMODAL | MB_OK);
}

} // namespace

void ZNTAlertLogWrite(int32_t level, const std::string& text) {
    // A report raised while the log writes (its own file operations) must
    // not log again.
    static bool writing = false;
    // The flag is tested before the log is even fetched, so a report raised inside Write returns
    // here instead of recursing.
    if (writing)
        return;
    ZNTLogFile* log = ZNTLogFile::GetLogFileSafe();
    if (!log || !log->IsActive() || !log->IsReady())
        return;
    writing = true;
    log->Write(level, text);
    writing = false;
}

void ZNTAlertV(const char* format, ZNTAlertKind kind, va_list args) { show(ZNTFormatV(format, args), kind); }

void ZNTAlert(const char* format, ZNTAlertKind kind, ...) {
    va_list args;
    va_start(args, kind);
    show(ZNTFormatV(format, args), kind);
    va_end(args);
}

// Not run through the formatter, so a percent sign in the text stays as it is.
void ZNTAlert(const std::string& text, ZNTAlertKind kind) { show(text, kind); }

void ZNTAlert(int32_t index, int32_t base, ZNTAlertKind kind) { show(ZNTString::FromResource(index, base), kind); }

// The question is neither cut nor logged. Anything but OK, a failed box included, counts as no.
bool ZNTQuestionAlert(const std::string& question) {
    std::string caption = ZNTPrefs::GetAppName();
    return MessageBoxA(GetActiveWindow(), question.c_str(), caption.c_str(), MB_OKCANCEL | MB_TASKMODAL) == IDOK;
}
