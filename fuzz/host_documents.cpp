// The host's opening of a file dropped into a hot folder: a PDF (repaired
// when damaged) or another type converted into one (a JPEG without any
// converter program). The first input byte chooses the name: even
// "C:\Fuzz\In\Doc.pdf", odd "C:\Fuzz\In\Doc.jpg"; the rest is the file. A
// document that opens has its pages and their annotations walked and is
// saved as a linearized copy, and a copy that saves must open again with
// the same number of pages: without repair when the document needed none
// (a repaired one may keep what qpdf only warns about, such as a name with
// a stray '#', and its copy may need the same leniency). The host fails
// only with its own error.
//
// Built with FUZZ_CONVERTER (target host_converted) the whole input is a
// file of a type only a converter program opens ("C:\Fuzz\In\Doc.tif"),
// and the converter hands the input back as its output: what the host
// reads back from a converter meets the same checks.
#include "PIHeaders.h"

#include "documents.h"
#ifdef FUZZ_CONVERTER
#include "convert.h"
#endif
#include "host_imports.h"

#include "fuzz_host.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Enough to reach every kind of page and annotation without a walk of a
// page tree the size of the input's claim.
constexpr int32_t kPagesWalked = 64;
constexpr int32_t kAnnotsWalked = 64;

void setUpHost() {
    static const fuzz::HostSetUp setUp{.imports = testsupport::kImportsAll, .afterPhases = [](host::Host&) {
                                           fuzz::makeFolder(L"C:\\Fuzz\\Out");
#ifdef FUZZ_CONVERTER
                                           hostpdf::setConverter("tif", FUZZ_CONVERTER);
#endif
                                       }};
    fuzz::embeddedHost(setUp);
}

void walkPages(uint32_t pddoc) {
    const int32_t pages = std::min(hostpdf::pdDocNumPages(pddoc), kPagesWalked);
    for (int32_t i = 0; i < pages; ++i) {
        const uint32_t page = hostpdf::pdDocAcquirePage(pddoc, i);
        const int32_t annots = std::min(hostpdf::pdPageNumAnnots(page), kAnnotsWalked);
        for (int32_t a = 0; a < annots; ++a)
            hostpdf::pdAnnotSubtype(hostpdf::pdPageGetAnnot(page, a));
        hostpdf::pdPageRelease(page);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    setUpHost();
#ifdef FUZZ_CONVERTER
    const std::string path = "C:\\Fuzz\\In\\Doc.tif";
    fuzz::writeFile(std::wstring(path.begin(), path.end()), data, size);
#else
    if (size < 1)
        return 0;
    const std::string path = (data[0] % 2) ? "C:\\Fuzz\\In\\Doc.jpg" : "C:\\Fuzz\\In\\Doc.pdf";
    fuzz::writeFile(std::wstring(path.begin(), path.end()), data + 1, size - 1);
#endif
    uint32_t pddoc = 0;
    int32_t pages = 0;
    bool repaired = false;
    try {
        const uint32_t view = hostpdf::avDocOpenFromFile(path);
        pddoc = hostpdf::avDocGetPDDoc(view);
        pages = hostpdf::pdDocNumPages(pddoc);
        repaired = (hostpdf::pdDocGetFlags(pddoc) & hostpdf::kDocRepaired) != 0;
        walkPages(pddoc);
    } catch (const HostError&) {
        hostpdf::closeAllDocuments();
        return 0;
    }
    bool saved = false;
    try {
        hostpdf::SaveRequest save;
        save.flags = hostpdf::kSaveFull | hostpdf::kSaveCopy | hostpdf::kSaveLinearized;
        save.path = host::HostPath::fromUser("C:\\Fuzz\\Out\\Copy.pdf");
        hostpdf::pdDocSave(pddoc, save);
        saved = true;
    } catch (const HostError&) {
    }
    hostpdf::closeAllDocuments();
    if (!saved)
        return 0;
    try {
        const uint32_t copy = hostpdf::pdDocOpen(std::string("C:\\Fuzz\\Out\\Copy.pdf"), repaired);
        if (hostpdf::pdDocNumPages(copy) != pages) {
            std::fprintf(stderr, "a saved copy has %d pages, its document %d\n", hostpdf::pdDocNumPages(copy), pages);
            std::abort();
        }
        walkPages(copy);
        hostpdf::pdDocRelease(copy);
    } catch (const HostError& e) {
        std::fprintf(stderr, "a saved copy does not open: %d %s\n", int(e.code), e.detail.c_str());
        std::abort();
    }
    hostpdf::closeAllDocuments();
    return 0;
}
