// The host's PDF optimizer over a damaged document, with presets from the
// host's preset file: the input is the preset file's text, a line "%%", and
// the PDF (opened with repair, as a dropped file is). Every preset that
// reads is run (at most three); an optimized copy that is written must open
// again without repair and keep the document's pages. The host fails only
// with its own error.
#include "PIHeaders.h"

#include "documents.h"
#include "host_imports.h"
#include "optimizer.h"

#include "fuzz_host.h"
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t kPresetsRun = 3;

void setUpHost() {
    static const fuzz::HostSetUp setUp{.imports = testsupport::kImportsAll, .afterPhases = [](host::Host&) {
                                           fuzz::makeFolder(L"C:\\Fuzz\\Out");
                                           hostpdf::setPresetFile("C:\\Fuzz\\presets.ini");
                                       }};
    fuzz::embeddedHost(setUp);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    setUpHost();
    const std::vector<std::string> parts = fuzz::split(data, size, "\n%%\n", 2);
    if (parts.size() < 2)
        return 0;
    fuzz::writeFile(L"C:\\Fuzz\\presets.ini", parts[0]);
    fuzz::writeFile(L"C:\\Fuzz\\In\\Doc.pdf", parts[1]);
    uint32_t pddoc = 0;
    int32_t pages = 0;
    try {
        pddoc = hostpdf::pdDocOpen(std::string("C:\\Fuzz\\In\\Doc.pdf"), true);
        pages = hostpdf::pdDocNumPages(pddoc);
    } catch (const HostError&) {
        hostpdf::closeAllDocuments();
        return 0;
    }
    const std::vector<hostpdf::Preset> presets = hostpdf::optimizerPresets();
    for (size_t i = 0; i < presets.size() && i < kPresetsRun; ++i) {
        bool written = false;
        try {
            hostpdf::OptimizerRecord rec{};
            rec.size = sizeof rec;
            hostpdf::fillOptimizerRecord(presets[i].name, pddoc, rec);
            hostpdf::runOptimizer(pddoc, rec, "C:\\Fuzz\\Out\\Optimized.pdf");
            written = true;
        } catch (const HostError&) {
        }
        if (!written)
            continue;
        try {
            const uint32_t copy = hostpdf::pdDocOpen(std::string("C:\\Fuzz\\Out\\Optimized.pdf"), false);
            const int32_t copyPages = hostpdf::pdDocNumPages(copy);
            hostpdf::pdDocRelease(copy);
            if (copyPages != pages) {
                std::fprintf(stderr, "preset \"%s\" made %d pages of %d\n", presets[i].name.c_str(), copyPages,
                             pages);
                std::abort();
            }
        } catch (const HostError& e) {
            std::fprintf(stderr, "the copy of preset \"%s\" does not open: %d %s\n", presets[i].name.c_str(),
                         int(e.code), e.detail.c_str());
            std::abort();
        }
    }
    hostpdf::closeAllDocuments();
    return 0;
}
