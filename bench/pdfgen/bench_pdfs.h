#pragma once
// The PDFs the benchmarks drop into hot folders and hand to qpdf: made the
// same on every run, so figures of two runs compare.
#include <string>
#include <vector>

namespace benchpdfs {

struct Kind {
    const char* name;     // "small", "pages100", "images20mb", "pages2000"
    int pages;            // pages of text
    int images;           // pages with a 1.6 MB image each
    const char* purpose;  // one line for the report
};

// The kinds in the order of the report.
const std::vector<Kind>& kinds();
const Kind* findKind(const std::string& name);

// Writes the PDF of `kind` to linuxPath; throws std::exception on failure.
void write(const Kind& kind, const std::string& linuxPath);

} // namespace benchpdfs
