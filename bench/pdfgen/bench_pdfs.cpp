/*
 * Builds synthetic PDFs in memory with qpdf and writes them out with the same bytes on every run.
 * A table of kinds drives it: the caller looks an entry up by name and hands it to the writer,
 * which adds the text pages first and then the image pages in the form the entry's shape selects.
 * Pixels come from a seeded generator and plain formulas, so no input file is needed. A kind with
 * warnings is built as a sound document holding a placeholder, and its finished bytes are patched
 * just before they go to disk.
 */
#include "bench_pdfs.h"

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace benchpdfs {

const std::vector<Kind>& kinds() {
    // Built once, on the first call, and kept until the program ends, so the pointers findKind
    // returns stay valid. Rows that stop after the purpose take noisyRgb and no warnings from the
    // defaults in Kind; the last row spells the shape out just to reach the flag behind it.
    static const std::vector<Kind> all = {
        {"small", 1, 0, "one page of text"},
        {"pages100", 100, 0, "100 pages of text"},
        {"images20mb", 2, 13, "13 pages with a noisy RGB image each, about 20 MB"},
        {"pages2000", 2000, 0, "2,000 pages of text"},
        {"graycmyk", 1, 6, "6 pages of raw 8-bit Gray and CMYK scans, about 5 MB", Images::grayCmyk},
        {"inline", 1, 1, "one large RGB scan inline in the page content, about 2 MB", Images::inlineRgb},
        {"flate6", 20, 4, "20 pages of text and 4 RGB scans, all Flate at level 6", Images::flateRgb},
        {"warnings", 20, 0, "20 pages of text with a duplicated key and an object count that is off",
         Images::noisyRgb, true},
    };
    return all;
}

const Kind* findKind(const std::string& name) {
    // An exact, case-sensitive comparison of the characters; an unknown name gives null, which the
    // caller has to check.
    for (const Kind& k : kinds())
        if (name == k.name)
            return &k;
    return nullptr;
}

namespace {

// Text of a page: 40 lines, so content streams have a realistic size.
std::string pageText(int page) {
    // The ' operator moves down one leading (12 TL) before it shows its string, so no line needs a
    // position of its own: the first baseline is at 748, the fortieth at 760 - 480 = 280, still on
    // the 792-point page.
    std::string s = "BT /F1 10 Tf 56 760 Td 12 TL\n";
    for (int line = 0; line < 40; ++line)
        s += "(Page " + std::to_string(page + 1) + ", line " + std::to_string(line + 1) +
             ": the quick brown fox jumps over the lazy dog) '\n";
    return s + "ET\n";
}

// Noise that Flate cannot shrink much, from a fixed seed.
std::string noise(size_t bytes, uint32_t seed) {
    std::string s(bytes, '\0');
    // A xorshift state of zero would stay zero and give blank output. The seeds used here, 1 and
    // up by image, give a state other than zero.
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// A scan: smooth shapes, paper grain and a little noise, never a blank
// byte (so inline data holds no "EI" a reader could take for its end).
std::string scan(int width, int height, int components, uint32_t seed) {
    std::string s(size_t(width) * height * components, '\0');
    std::string grain = noise(s.size(), seed);
    size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c, ++i) {
                // The grain byte modulo 9, less 4, adds -4 to 4, so a sample runs from 150 - 60 -
                // 4 = 86 to 150 + 60 + 4 = 214. The clamp to 40..235 holds the range should the
                // amplitudes be raised.
                double v = 150 + 60 * std::sin(x / (40.0 + 7 * c + seed)) * std::cos(y / (55.0 + 5 * c)) +
                           (static_cast<unsigned char>(grain[i]) % 9) - 4.0;
                s[i] = static_cast<char>(std::lround(std::fmin(235, std::fmax(40, v))));
            }
    return s;
}

// Flate, as producers write a large inline image.
std::string deflated(const std::string& data) {
    std::string out;
    Pl_String sink("deflated", nullptr, out);
    Pl_Flate flate("flate", &sink, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // The compressor holds data back until finish; without this call the end of the stream would
    // be lacking in `out`.
    flate.finish();
    return out;
}

// The samples must hold exactly width x height x components bytes at 8 bits, which is not checked
// here: 1,000 x 800 Gray and 500 x 400 CMYK both need 800,000.
QPDFObjectHandle imageObject(QPDF& q, std::string samples, int width, int height, const char* space) {
    QPDFObjectHandle image = q.newStream(std::move(samples));
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(space));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    return image;
}

// A null image leaves the XObject resources empty, for pages whose content carries the image
// inline; with a stream, `draw` has to paint it as /Im1.
void addImagePage(QPDF& q, QPDFPageDocumentHelper& pages, QPDFObjectHandle image, const std::string& draw) {
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /XObject << >> >>");
    if (image.isStream()) resources.getKey("/XObject").replaceKey("/Im1", image);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", q.newStream(draw));
    pages.addPage(q.makeIndirectObject(page), false);
}

// Turns placeholders of the same length into the faults: "/Typf" into a
// second /Type, and the trailer's object count into a larger one.
std::string withWarnings(std::string bytes) {
    size_t key = bytes.find("/Typf");
    size_t size = bytes.rfind("/Size ");
    if (key == std::string::npos || size == std::string::npos) throw std::runtime_error("no placeholder to turn");
    // Five bytes replace five, so the offsets in the cross-reference table still hold and qpdf has
    // no cause to rebuild it.
    bytes.replace(key, 5, "/Type");
    // "/Size " is six characters long, so this is the first digit of the count: 44 becomes 94. The
    // search ran from the end because the trailer comes last.
    bytes[size + 6] = '9';
    return bytes;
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
        // The value is the page's real type, so once the key is patched the dictionary holds /Type
        // twice with equal values.
        if (kind.warnings && i == 0) page.replaceKey("/Typf", QPDFObjectHandle::newName("/Page"));
        pages.addPage(q.makeIndirectObject(page), false);
    }
    // Scales the unit square of an image to 540 x 540 points and centres it: (612 - 540) / 2 = 36
    // and (792 - 540) / 2 = 126.
    const std::string draw = "q 540 0 0 540 36 126 cm /Im1 Do Q\n";
    for (int i = 0; i < kind.images; ++i) {
        const auto seed = uint32_t(i + 1);
        switch (kind.shape) {
        case Images::noisyRgb: {
            const int side = 730; // 730 x 730 x 3 bytes: 1.6 MB per image
            addImagePage(q, pages, imageObject(q, noise(size_t(side) * side * 3, seed), side, side, "/DeviceRGB"), draw);
            break;
        }
        case Images::grayCmyk:
            // 1,000 x 800 Gray or 500 x 400 CMYK: 800 KB each
            if (i % 2 == 0)
                addImagePage(q, pages, imageObject(q, scan(1000, 800, 1, seed), 1000, 800, "/DeviceGray"), draw);
            else
                addImagePage(q, pages, imageObject(q, scan(500, 400, 4, seed), 500, 400, "/DeviceCMYK"), draw);
            break;
        case Images::inlineRgb: // 1,000 x 700 x 3 bytes: 2.1 MB before Flate
            addImagePage(q, pages, QPDFObjectHandle::newNull(),
                         "q 540 0 0 378 36 300 cm BI /W 1000 /H 700 /CS /RGB /BPC 8 /F /Fl ID " +
                             deflated(scan(1000, 700, 3, seed)) + "\nEI Q\n");
            break;
        case Images::flateRgb:
            addImagePage(q, pages, imageObject(q, scan(800, 600, 3, seed), 800, 600, "/DeviceRGB"), draw);
            break;
        }
    }
    QPDFWriter w(q);
    w.setOutputMemory();
    w.setStaticID(true); // the same bytes on every run
    // Without object streams the page dictionaries and the trailer stand as plain text in the
    // output, which withWarnings needs to find its two places.
    w.setObjectStreamMode(qpdf_o_disable);
    // The scans stay raw; every other stream is Flate at zlib's default
    // level, 6, as most producers write it.
    w.setCompressStreams(kind.shape != Images::grayCmyk);
    w.write();
    std::shared_ptr<Buffer> buffer = w.getBufferSharedPointer();
    std::string bytes(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    if (kind.warnings) bytes = withWarnings(std::move(bytes));
    std::ofstream out(linuxPath, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // A failed open, a short write and a failed flush all leave the stream in a failed state, so
    // this one check covers the three.
    if (!out.flush()) throw std::runtime_error("cannot write " + linuxPath);
}

} // namespace benchpdfs
