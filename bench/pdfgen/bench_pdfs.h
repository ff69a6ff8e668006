#pragma once
// The PDFs the benchmarks drop into hot folders and hand to qpdf: made the
// same on every run, so figures of two runs compare.
#include <string>
#include <vector>

namespace benchpdfs {

// How a kind's image pages are made, after its pages of text.
enum class Images {
    noisyRgb,    // a 730 x 730 RGB image of noise each, raw
    grayCmyk,    // a scan-like 8-bit image each, raw, Gray and CMYK by turns
    inlineRgb,   // one large scan-like RGB image inline in the content (Flate)
    flateRgb,    // a scan-like RGB image each, Flate at level 6 like the text
};

struct Kind {
    const char* name;     // "small", "pages100", "images20mb", "pages2000", ...
    int pages;            // pages of text
    int images;           // pages with an image each
    const char* purpose;  // one line for the report
    Images shape = Images::noisyRgb;
    // Written with warnings that qpdf reads past without reconstructing the
    // file: a duplicated key and an object count that is off.
    bool warnings = false;
    bool imageHeavy() const { return images > 0; }
};

// The kinds in the order of the report.
const std::vector<Kind>& kinds();
const Kind* findKind(const std::string& name);

// Writes the PDF of `kind` to linuxPath; throws std::exception on failure.
void write(const Kind& kind, const std::string& linuxPath);

} // namespace benchpdfs
