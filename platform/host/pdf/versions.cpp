// The libraries of the PDF services, for hoststand --version: each as the
// library itself reports it (a call where it has one, else its header's).
#include "program.h"

#include <duktape.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <poppler-version.h>
#include <qpdf/QPDF.hh>
#include <zlib.h>

#include <string>

namespace hostpdf {
namespace {

#define HOSTPDF_TEXT(x) #x
#define HOSTPDF_TEXT_OF(x) HOSTPDF_TEXT(x)

// A version of the form MMmmpp (duktape) or Mmmm (lcms2) as dotted text.
std::string dotted(long encoded, long major, long minor) {
    std::string text = std::to_string(encoded / major) + "." + std::to_string(encoded % major / minor);
    return minor > 1 ? text + "." + std::to_string(encoded % minor) : text;
}

const bool named[] = {
    host::registerLibraryVersion("qpdf", [] { return QPDF::QPDFVersion(); }),
    host::registerLibraryVersion("lcms2", [] { return dotted(cmsGetEncodedCMMversion(), 1000, 10); }),
    host::registerLibraryVersion("poppler-cpp", [] { return poppler::version_string(); }),
    host::registerLibraryVersion("duktape", [] { return dotted(DUK_VERSION, 10000, 100); }),
#ifdef LIBJPEG_TURBO_VERSION
    host::registerLibraryVersion("libjpeg-turbo", [] { return std::string(HOSTPDF_TEXT_OF(LIBJPEG_TURBO_VERSION)); }),
#else
    host::registerLibraryVersion("libjpeg", [] { return dotted(JPEG_LIB_VERSION, 10, 1); }),
#endif
    host::registerLibraryVersion("zlib", [] { return std::string(zlibVersion()); }),
};

} // namespace
} // namespace hostpdf
