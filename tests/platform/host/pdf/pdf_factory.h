#pragma once
// PDFs for the tests, made with qpdf in the test's sandbox.
#include <string>
#include <vector>

namespace pdftest {

// A comment on a page (0-based); texts are UTF-8, written as PDF text strings.
struct Comment {
    int page = 0;
    std::string subtype = "Text";
    std::string author, contents;
};

struct PdfSpec {
    int pages = 1;
    bool transparencyGroup = false;  // a /Group on the first page
    bool iccColourSpace = false;     // an ICC-based /CS in that group
    bool unreferencedObject = false; // an indirect object nothing points to
    bool image = false;              // a 256x256 RGB image (Flate) on page 1
    std::vector<Comment> comments;   // in this order on their pages
    // A form on page 1: "person.name" (text "Ann <&> M\u00fcller"), "agree"
    // (check box, /Yes), "colour" (radio group of two, /Blue), "size"
    // (list choice, "Large & wide"); see kFormFields.
    bool formFields = false;
    std::string userPassword;        // non-empty: encrypted (AES-256)
    std::string ownerPassword;
};

PdfSpec pages(int n);

// The fields of PdfSpec::formFields as (fully qualified name, value as UTF-8 text).
extern const std::vector<std::pair<std::string, std::string>> kFormFields;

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
