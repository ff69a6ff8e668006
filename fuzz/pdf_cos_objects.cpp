// The colour-space and function factories over Cos objects that qpdf reads
// from fuzzed PDF syntax. The input holds up to three parts separated by
// lines "%%": the colour-space object, the function object, and further
// objects ("5 0 obj ... endobj") they may refer to. They become objects 2
// and 3 of a small PDF, reached from the catalog as /QCS and /QFn, which an
// embedded host opens. What the factories build is digested, compared with
// its clone, evaluated (functions) and written back into the document.
#include "ContentsStreamAnalyse/PDFColorSpace.h"
#include "ContentsStreamAnalyse/PDFFunction.h"
#include "Error/Error.h"
#include "MD5/MD5.h"
#include "PIHeaders.h"

#include "documents.h"
#include "host_imports.h"

#include "fuzz_host.h"
#include "fuzz_support.h"

#include <memory>

namespace {

std::string pdfAround(const std::vector<std::string>& parts) {
    const std::string space = parts.size() > 0 ? parts[0] : "/DeviceGray";
    const std::string function = parts.size() > 1 ? parts[1] : "null";
    const std::string more = parts.size() > 2 ? parts[2] : "";
    return "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 4 0 R /QCS 2 0 R /QFn 3 0 R >>\nendobj\n2 0 obj\n" + space +
           "\nendobj\n3 0 obj\n" + function +
           "\nendobj\n4 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n" + more +
           "\ntrailer\n<< /Root 1 0 R /Size 64 >>\n%%EOF\n";
}

void useSpace(CosDoc doc, CosObj obj) {
    std::unique_ptr<CPDFColorSpace> space(GetPDFColorSpaceFromCosObj(nullptr, obj, true));
    if (!space)
        return;
    unsigned char sum[16] = {0};
    MD5::CDigest digest(sum);
    space->AddToDigest(digest);
    space->GetNumComponents();
    space->GetColorantKind();
    std::unique_ptr<CPDFColorSpace> copy(space->Clone());
    if (copy) {
        copy->IsEqual(*space);
        copy->WriteAsCM(doc, true, true);
    }
}

void useFunction(CosDoc doc, CosObj obj) {
    std::unique_ptr<CPDFFunction> function(GetPDFFunctionFromCosObj(nullptr, obj));
    if (!function)
        return;
    unsigned char sum[16] = {0};
    MD5::CDigest digest(sum);
    function->AddToDigest(digest);
    const unsigned inputs = function->GetNumInputs();
    if (inputs <= 32) {
        for (float x : {0.0f, 0.5f, 1.0f, -1e30f})
            function->Compute(std::vector<float>(inputs, x));
    }
    std::unique_ptr<CPDFFunction> copy(function->Clone());
    if (copy) {
        copy->IsEqual(*function);
        copy->WriteAsCM(doc, true, true);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    static const fuzz::HostSetUp setUp{.extension = "Quillon", .imports = testsupport::kImportsAll};
    fuzz::embeddedHost(setUp);
    fuzz::writeFile(L"C:\\Fuzz\\objects.pdf", pdfAround(fuzz::split(data, size, "\n%%\n", 3)));
    PDDoc pd = PDDoc(0);
    try {
        pd = hostpdf::pdDocOpen(std::string("C:\\Fuzz\\objects.pdf"), true);
    } catch (const HostError&) {
        return 0; // not a PDF qpdf can read
    }
    try {
        CosDoc doc = PDDocGetCosDoc(pd);
        CosObj root = CosDocGetRoot(doc);
        CosObj space = CosDictGet(root, ASAtomFromString("QCS"));
        CosObj function = CosDictGet(root, ASAtomFromString("QFn"));
        try {
            useSpace(doc, space);
        } catch (const Error::CException&) {
        }
        try {
            useFunction(doc, function);
        } catch (const Error::CException&) {
        }
    } catch (const HostError&) {
        // A host failure on a damaged object: documented.
    }
    hostpdf::closeAllDocuments();
    return 0;
}
