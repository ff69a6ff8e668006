/*
 * Draws a range of pages in small size and stores each picture, compressed, as an image stream on
 * its page. createThumbs checks the range, writes a stripped copy of the document for poppler to
 * draw from, then goes page by page: render makes the picture, and grey stands in where that
 * fails. The copy serves drawing alone; the streams go into the document itself. A page index must
 * therefore mean the same page in both.
 */
#include "thumbnails.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFWriter.hh>

#include "cos.h"
#include "documents.h"
#include "errors.h"

namespace hostpdf {
namespace {

constexpr int kLongSide = 106;

// A width of 0 means that nothing was drawn. Otherwise pixels holds exactly width * height * 3
// bytes with no padding between rows, as the image stream needs.
struct Rgb {
    int width = 0, height = 0;
    std::string pixels;  // 8-bit RGB rows
};

// Each early return leaves the width at 0, which sends the caller to grey.
Rgb render(const poppler::document& doc, int index) {
    Rgb out;
    // create_page hands over ownership of the page.
    std::unique_ptr<poppler::page> page(doc.create_page(index));
    if (!page) return out;
    poppler::rectf box = page->page_rect(poppler::media_box);
    double longer = std::max(box.width(), box.height());
    if (longer <= 0) return out;
    // Page sizes are in 1/72 inch, so this resolution brings the longer side to 106 pixels.
    // Example: 612 by 792 gives 72 * 106 / 792, about 9.64 dpi, and a width of about 82 pixels.
    double dpi = 72.0 * kLongSide / longer;
    poppler::page_renderer renderer;
    // The loop below relies on this format for its four bytes per pixel.
    renderer.set_image_format(poppler::image::format_argb32);
    poppler::image img = renderer.render_page(page.get(), dpi, dpi);
    if (!img.is_valid() || img.width() <= 0 || img.height() <= 0) return out;
    out.width = img.width();
    out.height = img.height();
    out.pixels.reserve(static_cast<size_t>(out.width * out.height * 3));
    for (int y = 0; y < out.height; ++y) {
        // Rows may be padded, so each start comes from bytes_per_row and not from width * 4.
        const auto* row = reinterpret_cast<const unsigned char*>(img.const_data() + y * img.bytes_per_row());
        for (int x = 0; x < out.width; ++x) {
            // argb32 is kept as one native-endian word: B, G, R, A in memory here.
            out.pixels += static_cast<char>(row[x * 4 + 2]);
            out.pixels += static_cast<char>(row[x * 4 + 1]);
            out.pixels += static_cast<char>(row[x * 4]);
        }
    }
    return out;
}

// A flat light-grey image of the page's proportions, for pages poppler cannot draw.
Rgb grey(QPDFObjectHandle page) {
    // US-Letter is assumed if the page has no usable /MediaBox of its own.
    double w = 612, h = 792;
    QPDFObjectHandle box = page.getKey("/MediaBox");
    if (box.isRectangle()) {
        QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
        w = std::fabs(r.urx - r.llx);
        h = std::fabs(r.ury - r.lly);
    }
    // The 1.0 keeps an empty box from dividing by zero.
    double scale = kLongSide / std::max({w, h, 1.0});
    Rgb out;
    // Example: 612 by 792 gives 82 by 106. A very narrow page keeps at least one pixel, so the
    // width is never the 0 that means failure.
    out.width = std::max(1, static_cast<int>(std::lround(w * scale)));
    out.height = std::max(1, static_cast<int>(std::lround(h * scale)));
    out.pixels.assign(static_cast<size_t>(out.width * out.height * 3), static_cast<char>(0xD3));
    return out;
}

} // namespace

namespace {
// The checks come first, so a bad range raises before the document is marked or changed.
void createThumbs(uint32_t pddoc, int32_t first, int32_t last) {
    QPDF& q = cosDocQpdf(pdDocGetCosDoc(pddoc));
    std::vector<QPDFObjectHandle> pages = pdDocPages(pddoc);
    auto count = static_cast<int32_t>(pages.size());
    if (count == 0) raise(hostErrThumbsFailed, "the document has no pages");
    // Resolved before the range test, which would refuse -2.
    if (last == -2) last = count - 1;
    if (first < 0 || first >= count || last < first || last >= count)
        raise(hostErrBadPage, "thumbnail range " + std::to_string(first) + ".." + std::to_string(last));

    // Thumbnails show the pages' content alone: poppler lays out the text of
    // form fields itself, and some damaged field strings make it loop for
    // ever. A copy that qpdf cannot make (of the current state, which is what
    // poppler reads, or without the form) leaves every thumbnail grey.
    std::unique_ptr<poppler::document> doc;
    try {
        // Going through bytes in memory makes bare a separate document, so the removals below do
        // not touch q.
        QPDFWriter w(q);
        w.setOutputMemory();
        w.write();
        std::shared_ptr<Buffer> bytes = w.getBufferSharedPointer();
        QPDF bare;
        bare.setSuppressWarnings(true);
        // QPDFWriter keeps a document's encryption by default, so the copy may need the same
        // password to open.
        bare.processMemoryFile("thumbnails", reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize(),
                               pdDocPassword(pddoc).c_str());
        // The widgets of form fields are annotations too, so both the /Annots of the pages and the
        // form in the catalog have to go.
        for (QPDFObjectHandle page : bare.getAllPages())
            if (page.isDictionary()) page.removeKey("/Annots");
        if (bare.getRoot().isDictionary()) bare.getRoot().removeKey("/AcroForm");
        QPDFWriter plain(bare);
        plain.setOutputMemory();
        plain.write();
        bytes = plain.getBufferSharedPointer();
        doc.reset(poppler::document::load_from_raw_data(reinterpret_cast<const char*>(bytes->getBuffer()),
                                                        static_cast<int>(bytes->getSize()), pdDocPassword(pddoc),
                                                        pdDocPassword(pddoc)));
    } catch (const std::exception& e) {
        // Logged and not passed on: doc stays empty, and the loop still gives each page a
        // thumbnail.
        logLine(std::string("thumbnails: ") + e.what());
    }

    // Set before the loop, so the document already counts as modified if a later page raises after
    // earlier ones got their thumbnails.
    pdDocSetFlags(pddoc, kDocModified);
    for (int32_t i = first; i <= last; ++i) {
        // An empty Rgb has width 0 and so takes the same path as a page that failed to draw.
        Rgb image = doc ? render(*doc, i) : Rgb{};
        if (image.width == 0) {
            logLine("page " + std::to_string(i + 1) + " could not be rendered; its thumbnail is grey");
            // The proportions come from the document's own page, so this works without the copy.
            image = grey(pages[static_cast<size_t>(i)]);
        }
        std::string packed;
        Pl_String sink("thumbnail", nullptr, packed);
        Pl_Flate deflate("thumbnail", &sink, Pl_Flate::a_deflate);
        deflate.write(reinterpret_cast<const unsigned char*>(image.pixels.data()), image.pixels.size());
        // Deflate holds data back until it is finished; packed is complete only after this.
        deflate.finish();
        QPDFObjectHandle thumb = q.newStream();
        // The data is compressed already, so the filter is named along with it; the null says that
        // it has no decode parameters.
        thumb.replaceStreamData(packed, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
        QPDFObjectHandle d = thumb.getDict();
        // These entries must match the pixel layout: three 8-bit components per pixel, rows
        // without padding.
        d.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
        d.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
        d.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
        d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        // Replaces a thumbnail the page already had.
        pages[static_cast<size_t>(i)].replaceKey("/Thumb", thumb);
    }
}
} // namespace

void pdDocCreateThumbs(uint32_t pddoc, int32_t first, int32_t last) {
    failingAs(hostErrThumbsFailed, "thumbnails of " + pdDocPath(pddoc), [&] { createThumbs(pddoc, first, last); });
}

} // namespace hostpdf
