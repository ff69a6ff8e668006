#pragma once
// Tessel's texts are narrow (the host's code page); the toolkit's are wide.
#include <wx/string.h>

#include <string>

namespace Tessel {

// Through MultiByteToWideChar(CP_ACP, ...).
wxString toWx(const std::string& narrow);
// Through WideCharToMultiByte(CP_ACP, ...); characters the code page lacks
// become its default character.
std::string fromWx(const wxString& text);

} // namespace Tessel
