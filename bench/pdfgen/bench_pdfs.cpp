#include "bench_pdfs.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdint>

namespace benchpdfs {

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"small", 1, 0, "one page of text"},
        {"pages100", 100, 0, "100 pages of text"},
        {"images20mb", 2, 13, "13 pages with a noisy RGB image each, about 20 MB"},
        {"pages2000", 2000, 0, "2,000 pages of text"},
    };
    return all;
}

const Kind* findKind(const std::string& name) {
    for (const Kind& k : kinds())
        if (name == k.name)
            return &k;
    return nullptr;
}

namespace {

// Text of a page: 40 lines, so content streams have a realistic size.
std::string pageText(int page) {
    std::string s = "BT /F1 10 Tf 56 760 Td 12 TL\n";
    for (int line = 0; line < 40; ++line)
        s += "(Page " + std::to_string(page + 1) + ", line " + std::to_string(line + 1) +
             ": the quick brown fox jumps over the lazy dog) '\n";
    return s + "ET\n";
}

// Noise that Flate cannot shrink much, from a fixed seed.
std::string noise(size_t bytes, uint32_t seed) {
    std::string s(bytes, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

} // namespace

void write(const Kind& kind, const std::string& linuxPath) {
    QPDF q;
    q.emptyPDF();
    QPDFPageDocumentHelper pages(q);
    QPDFObjectHandle font = q.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    for (int i = 0; i < kind.pages; ++i) {
        QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
        QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /Font << >> >>");
        resources.getKey("/Font").replaceKey("/F1", font);
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", q.newStream(pageText(i)));
        pages.addPage(q.makeIndirectObject(page), false);
    }
    const int side = 730; // 730 x 730 x 3 bytes: 1.6 MB per image
    for (int i = 0; i < kind.images; ++i) {
        QPDFObjectHandle image = q.newStream(noise(size_t(side) * side * 3, uint32_t(i + 1)));
        QPDFObjectHandle dict = image.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(side));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(side));
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
        QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /XObject << >> >>");
        resources.getKey("/XObject").replaceKey("/Im1", image);
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", q.newStream(std::string("q 540 0 0 540 36 126 cm /Im1 Do Q\n")));
        pages.addPage(q.makeIndirectObject(page), false);
    }
    QPDFWriter w(q, linuxPath.c_str());
    w.setStaticID(true); // the same bytes on every run
    w.setObjectStreamMode(qpdf_o_disable);
    w.write();
}

} // namespace benchpdfs
