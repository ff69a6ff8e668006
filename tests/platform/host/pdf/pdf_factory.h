#pragma once
// PDFs for the tests, made with qpdf in the test's sandbox.
#include <string>

namespace pdftest {

struct PdfSpec {
    int pages = 1;
    bool transparencyGroup = false;  // a /Group on the first page
    bool iccColourSpace = false;     // an ICC-based /CS in that group
    bool unreferencedObject = false; // an indirect object nothing points to
    bool image = false;              // a 256x256 RGB image (Flate) on page 1
    std::string userPassword;        // non-empty: encrypted (AES-256)
    std::string ownerPassword;
};

PdfSpec pages(int n);

// Writes the PDF to linuxPath.
void writePdf(const std::string& linuxPath, const PdfSpec& spec = {});
// A PDF whose cross-reference offsets are wrong (qpdf can reconstruct it).
void writeRepairablePdf(const std::string& linuxPath);
// Sound structure, but its page content claims /FlateDecode and is not.
void writeBadStreamPdf(const std::string& linuxPath);
// Starts like a PDF but holds no document at all.
void writeHopelessPdf(const std::string& linuxPath);
// A JPEG image (components 1, 3 or 4) made with libjpeg through qpdf.
void writeJpeg(const std::string& linuxPath, int width, int height, int components);
std::string readFile(const std::string& linuxPath);
void writeFile(const std::string& linuxPath, const std::string& bytes);
bool fileExists(const std::string& linuxPath);
// Names of the files in a folder (no "." and "..").
std::string listFolder(const std::string& linuxFolder);

} // namespace pdftest
