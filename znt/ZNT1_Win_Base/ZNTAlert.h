#pragma once
// Alerts: a task-modal message box over the active window, captioned with
// the application name, and the same text in the plug-in's log file.
#include <cstdarg>
#include <cstdint>
#include <string>

#include "ZNTTypes.h"

typedef int32_t ZNTAlertKind;
constexpr ZNTAlertKind ZNTAlertPlain = 1;
constexpr ZNTAlertKind ZNTAlertInfo = 2;
constexpr ZNTAlertKind ZNTAlertWarning = 3;
constexpr ZNTAlertKind ZNTAlertError = 4;

// The longest text an alert shows; longer ones are cut.
constexpr size_t ZNTMaxAlertText = 1023;

// From a format and its values (a ready text goes to the text form).
void ZNTAlert(const char* format, ZNTAlertKind kind, ...) ZNT_PRINTF_FORMAT(1, 3);
void ZNTAlertV(const char* format, ZNTAlertKind kind, va_list args) ZNT_PRINTF_FORMAT(1, 0);
// A ready text, shown as it stands.
void ZNTAlert(const std::string& text, ZNTAlertKind kind);
// String resource index + base (-1: no base).
void ZNTAlert(int32_t index, int32_t base, ZNTAlertKind kind);

// An OK/Cancel question; true for OK.
bool ZNTQuestionAlert(const std::string& question);

// Writes to the application log file when it is active and ready (never
// from inside such a write).
void ZNTAlertLogWrite(int32_t level, const std::string& text);
