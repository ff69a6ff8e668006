// What the host's tools read from a document's content, on a damaged PDF
// (opened with repair, as a dropped file is): the form's field tree (its
// fields, the FDF and HTML exports), the comments (their FDF export and the
// summary, written as a document of its own) and, when the first input byte
// is odd, the first page's thumbnail. The rest of the input is the PDF. The
// host fails only with its own error; what it writes opens again.
#include "PIHeaders.h"

#include "cos.h"
#include "documents.h"
#include "forms.h"
#include "host_imports.h"
#include "notes.h"
#include "summary.h"
#include "thumbnails.h"

#include "fuzz_host.h"
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int32_t kNotesExported = 256;

// Each tool on its own: one that fails leaves the others their turn.
template <class F>
void tool(F&& run) {
    try {
        run();
    } catch (const HostError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    static const fuzz::HostSetUp setUp{.imports = testsupport::kImportsAll};
    fuzz::embeddedHost(setUp);
    if (size < 1)
        return 0;
    const bool thumbnails = data[0] % 2;
    fuzz::writeFile(L"C:\\Fuzz\\In\\Doc.pdf", data + 1, size - 1);
    uint32_t view = 0;
    try {
        view = hostpdf::avDocOpenFromFile(std::string("C:\\Fuzz\\In\\Doc.pdf"));
    } catch (const HostError&) {
        hostpdf::closeAllDocuments();
        return 0;
    }
    const uint32_t pddoc = hostpdf::avDocGetPDDoc(view);
    tool([&] { hostpdf::formFields(pddoc); });
    tool([&] { hostpdf::formsExportHtml(pddoc); });
    tool([&] {
        if (const uint32_t fdf = hostpdf::formsExportFdf(pddoc))
            hostpdf::cosDocClose(fdf);
    });
    tool([&] {
        if (const uint32_t fdf = hostpdf::pdDocExportNotes(pddoc, [](hostpdf::CosPair) { return true; }, kNotesExported))
            hostpdf::cosDocClose(fdf);
    });
    tool([&] { hostpdf::summaryLines(pddoc, "Fuzz"); });
    tool([&] {
        const uint32_t summary = hostpdf::summarizeComments(view);
        // The summary is a document of the host's own making: it must save.
        hostpdf::SaveRequest save;
        save.flags = hostpdf::kSaveFull;
        save.path = host::HostPath::fromUser("C:\\Fuzz\\Out\\Summary.pdf");
        fuzz::makeFolder(L"C:\\Fuzz\\Out");
        try {
            hostpdf::pdDocSave(hostpdf::avDocGetPDDoc(summary), save);
        } catch (const HostError& e) {
            std::fprintf(stderr, "the comment summary does not save: %d %s\n", int(e.code), e.detail.c_str());
            std::abort();
        }
    });
    if (thumbnails && hostpdf::pdDocNumPages(pddoc) > 0)
        tool([&] { hostpdf::pdDocCreateThumbs(pddoc, 0, 0); });
    hostpdf::closeAllDocuments();
    return 0;
}
