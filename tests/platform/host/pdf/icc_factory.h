#pragma once
// Colour profiles for the tests, made with lcms2.
#include <string>

namespace pdftest {

// A small CMYK output profile (v4, description tag, A2B0 and B2A0 tables);
// german adds a de-DE description.
void writeCmykProfile(const std::string& linuxPath, const char* english, const wchar_t* german = nullptr);

} // namespace pdftest
