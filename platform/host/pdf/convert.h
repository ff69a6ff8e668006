#pragma once
// Files that are not PDF, made into PDF documents when a view opens them:
// JPEG images built in, other types through a configured program.
#include <memory>
#include <string>

#include <qpdf/QPDF.hh>

namespace hostpdf {

// program for a file extension (lower case, no dot); empty removes it.
void setConverter(const std::string& extension, const std::string& linuxProgram);
void clearConverters();  // also puts the time limit back
// How long a converter may run (setting "host.converter-timeout", seconds)
// before it is ended and the open fails with 42.
constexpr double kDefaultConverterTimeout = 60;
void setConverterTimeout(double seconds);

// The document the bytes of linuxPath convert to; raises 42 when nothing
// can convert them.
std::shared_ptr<QPDF> convertToPdf(const std::string& linuxPath, const std::string& bytes,
                                   std::shared_ptr<const std::string>& source);

} // namespace hostpdf
