#pragma once
// Error entries of the window layer, module "Window".
#include "Strings/StringsMessage.h"

#include <cstdint>

namespace Window {

// Records the message at "SevError" when that severity has targets.
void logError(const char* file, int32_t line, const char* function, const char* date, const char* time,
              const wchar_t* message, const Strings::CParameterList<>& parameters);

} // namespace Window
