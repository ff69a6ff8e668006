// The host's PDF optimizer over a damaged document, with presets from the
// host's preset file: the input is the preset file's text, a line "%%", and
// the PDF (opened with repair, as a dropped file is). Every preset that
// reads is run (at most three); an optimized copy that is written must open
// again without repair and keep the document's pages. The host fails only
// with its own error.
#include "PIHeaders.h"

#include "documents.h"
#include "host.h"
#include "optimizer.h"

#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace {

const PIImportRec kImports[] = {
    {"Core", &gCoreHFT, 0x40000, &gCoreHFTVersion, true},
    {"AcroSupport", &gAcroSupportHFT, 0x50000, &gAcroSupportHFTVersion, true},
    {"AcroView", &gAcroViewHFT, 0x50000, &gAcroViewHFTVersion, true},
    {"PDModel", &gPDModelHFT, 0x50000, &gPDModelHFTVersion, true},
    {nullptr, nullptr, 0, nullptr, false},
};
constexpr size_t kPresetsRun = 3;

void setUpHost() {
    static host::Host* embedded = nullptr;
    fuzz::perSession(
        &embedded,
        [] {
            embedded = new host::Host(host::Settings{});
            PISetHostValues(embedded->addTestExtension("Fuzz"), embedded->coreTable(), HINSTANCE(0),
                            embedded->mainWindow());
            if (!PIImportTables(kImports))
                std::abort();
            embedded->runPhases();
            fuzz::makeFolder(L"C:\\Fuzz\\Out");
            hostpdf::setPresetFile("C:\\Fuzz\\presets.ini");
        },
        [] {
            hostpdf::closeAllDocuments();
            delete embedded;
            embedded = nullptr;
        });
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
