/*
 * Builds the texts for internal errors and Windows error codes and shows them through ZNTAlert,
 * the former as errors, the latter as warnings. The shorter report overloads fill in what they
 * lack and end in the five-argument one, so the layout is decided in one place. Nothing here
 * throws or exits on purpose, so callers must handle the failure themselves after reporting it.
 */
#include "ZNTErrors.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include <windows.h>

#include "ZNTAlert.h"
#include "ZNTFormat.h"

namespace {
// Where the host binding reports that it could not create the application.
constexpr const char* kHostBindingFile = "ZNTAcrobat3App.cpp";
constexpr int32_t kHostBindingLine = 1;
} // namespace

void ZNTReportInternalError(const char* expression, int32_t code, const char* message, const char* sourceFile,
                            int32_t line) {
    // g++ names sources with slashes, the platform's compiler with backslashes.
    std::string file = sourceFile ? sourceFile : "";
    size_t sep = file.find_last_of("\\/");
    if (sep != std::string::npos)
        file.erase(0, sep + 1);
    ZNTCutText(file, 259);
    std::string messagePart;
    if (message) {
        // The blank belongs to the message, so a report without one shows just the code, as in
        // (2).
        messagePart = std::string(" ") + message;
        ZNTCutText(messagePart, 255);
    }
    std::string text = ZNTFormat("Internal Error: \"%s\" (%ld%s); \rFile: %s, \rLine %d",
                                 expression ? expression : "Case Invalid", static_cast<long>(code),
                                 messagePart.c_str(), file.c_str(), static_cast<int>(line));
    ZNTAlert(text, ZNTAlertError);
}

void ZNTReportInternalError(const char* expression, const char* sourceFile, int32_t line) {
    ZNTReportInternalError(expression, 0, nullptr, sourceFile, line);
}

// A literal 0 as second argument selects this overload, not the one taking a message.
void ZNTReportInternalError(const char* expression, int32_t code, const char* sourceFile, int32_t line) {
    ZNTReportInternalError(expression, code, nullptr, sourceFile, line);
}

void ZNTReportInternalError(const char* expression, const char* message, const char* sourceFile, int32_t line) {
    ZNTReportInternalError(expression, 0, message, sourceFile, line);
}

// The null expression appears as "Case Invalid" in the report.
void ZNTReportInternalError(int32_t code) {
    ZNTReportInternalError(nullptr, code, nullptr, kHostBindingFile, kHostBindingLine);
}

// The fallback text is added only if out is still empty, so start with an empty string, as
// ZNTOSErrorString does.
void ZNTGetOSErrorText(std::string& out, uint32_t code) {
    char buffer[256] = {};
    // System messages can contain placeholders such as %1; no arguments are passed for them, so
    // they must be left unexpanded.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, 255, nullptr);
    // System messages usually end in a line break; dropping control characters keeps the error
    // number on the same line.
    for (DWORD i = 0; i < n && buffer[i]; ++i)
        if (!std::iscntrl(static_cast<unsigned char>(buffer[i])))
            out += buffer[i];
    if (out.empty())
        out = "Unknown Errorcode";
    char number[32];
    std::snprintf(number, sizeof number, " (Error %u).", static_cast<unsigned>(code));
    out += number;
}

std::string ZNTOSErrorString(uint32_t code) {
    std::string text;
    ZNTGetOSErrorText(text, code);
    return text;
}

void ZNTAlertOSError(uint32_t code) { ZNTAlert(ZNTOSErrorString(code), ZNTAlertWarning); }

std::string ZNTGetDateText() {
    char buffer[255] = {};
    // The null time means the current local date.
    if (GetDateFormatA(LOCALE_USER_DEFAULT, 0, nullptr, "yyyy-MM-dd", buffer, 254) == 0)
        return {};
    return buffer;
}
