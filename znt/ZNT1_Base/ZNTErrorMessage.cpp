/*
 * Sends each warning or error one of two ways: with alerts on it goes to the alert functions and
 * is not stored here; with alerts off it is collected in the one shared reporter. A caller that
 * wants to read messages therefore switches alerts off and clears old entries before the work.
 */
#include "ZNTErrorMessage.h"

#include "ZNTAlert.h"
#include "ZNTFormat.h"
#include "ZNTString.h"

namespace {
// The final class that the one instance is; the base's destructor stays protected.
struct Reporter final : ZNTErrorMessage {};
constexpr int32_t kDebugLevel = 2;
} // namespace

ZNTErrorMessage& gZNTErrorMessage() {
    // Built at the first call, so code running during start-up can already report.
    static Reporter reporter;
    return reporter;
}

void ZNTErrorMessage::Warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Exactly one branch uses args, because a va_list cannot be walked twice without a copy.
    if (mShowAlerts)
        ZNTAlertV(format, ZNTAlertWarning, args);
    else
        AddFormatted(format, true, args);
    va_end(args);
}

void ZNTErrorMessage::Warning(const std::string& text) {
    if (mShowAlerts)
        ZNTAlert(text, ZNTAlertWarning);
    else
        AddMessage(text, true);
}

void ZNTErrorMessage::Warning(int32_t index, int32_t base) {
    if (mShowAlerts)
        ZNTAlert(index, base, ZNTAlertWarning);
    else
        AddMessage(ZNTString::FromResource(index, base), true);
}

void ZNTErrorMessage::Error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (mShowAlerts)
        ZNTAlertV(format, ZNTAlertError, args);
    else
        AddFormatted(format, false, args);
    va_end(args);
}

void ZNTErrorMessage::Error(const std::string& text) {
    if (mShowAlerts)
        ZNTAlert(text, ZNTAlertError);
    else
        AddMessage(text, false);
}

void ZNTErrorMessage::Error(int32_t index, int32_t base) {
    if (mShowAlerts)
        ZNTAlert(index, base, ZNTAlertError);
    else
        AddMessage(ZNTString::FromResource(index, base), false);
}

void ZNTErrorMessage::SetShowAlerts(bool show) { mShowAlerts = show; }
bool ZNTErrorMessage::IsEmpty() const { return mFirstMessage.empty(); }

void ZNTErrorMessage::Clear() {
    mFirstMessage.clear();
    mMessages.clear();
}

std::string ZNTErrorMessage::GetFirstMessage() const { return mFirstMessage; }
std::string ZNTErrorMessage::GetMessages() const { return mMessages; }

void ZNTErrorMessage::AddFormatted(const char* format, bool warning, va_list args) {
    AddMessage(ZNTFormatV(format, args), warning);
}

void ZNTErrorMessage::AddMessage(const std::string& text, bool warning) {
    ZNTAlertLogWrite(kDebugLevel, text); // the log drops it unless its level is Debug
    std::string entry = (warning ? "Warning: " : "Error: ") + text;
    // Kept apart from the list so that trimming cannot lose it; the prefix makes it non-empty even
    // for an empty text, which IsEmpty relies on.
    if (mFirstMessage.empty())
        mFirstMessage = entry;
    if (!mMessages.empty())
        mMessages += "\r\n";
    mMessages += entry;
    // Drops the oldest bytes, perhaps cutting an entry midway: at 65540 bytes the first 5 go.
    if (mMessages.size() > kMaxMessages)
        mMessages.erase(0, mMessages.size() - kMaxMessages);
}
