#pragma once
// Internal-error reports (a broken precondition is shown and logged, and the
// caller goes on) and the texts of system error codes.
#include <cstdint>
#include <string>

#include "ZNTTypes.h"

void ZNTReportInternalError(const char* expression, int32_t code, const char* message, const char* sourceFile,
                            int32_t line);
void ZNTReportInternalError(const char* expression, const char* sourceFile, int32_t line);
void ZNTReportInternalError(const char* expression, int32_t code, const char* sourceFile, int32_t line);
void ZNTReportInternalError(const char* expression, const char* message, const char* sourceFile, int32_t line);
// The host binding's form, when it cannot create the application object.
void ZNTReportInternalError(int32_t code);

// Reports with this source file and line.
#define ZNT_REPORT(expression, code, message) \
    ZNTReportInternalError((expression), ZNTErr(code), (message), __FILE__, __LINE__)

// Appends the description of a system error code and " (Error n).".
void ZNTGetOSErrorText(std::string& out, uint32_t code);
std::string ZNTOSErrorString(uint32_t code);
// The description shown as a warning alert.
void ZNTAlertOSError(uint32_t code);

// Today's date as yyyy-MM-dd; empty when the system refuses.
std::string ZNTGetDateText();
