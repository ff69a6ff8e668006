// The optimizer's image pass over fuzzed page content: the input is the
// content of a page and of a form the page draws, whose resources name a
// few colour spaces. Inline images become image objects, images are
// recompressed; the document must then write, open again with its one page,
// and every image the conversion made must hold its whole image. No
// exception leaves the pass.
#include "images.h"
#include "optimizer.h"

#include "fuzz_support.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <cstdlib>

namespace {

using Obj = QPDFObjectHandle;

void fail(const char* what) {
    std::fprintf(stderr, "inline images: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    const std::string content(reinterpret_cast<const char*>(data), size);
    QPDF q;
    q.emptyPDF();
    q.setSuppressWarnings(true);
    const std::string spaces =
        "/ColorSpace << /CS0 /DeviceRGB /CS1 /DeviceCMYK /CS2 [/Indexed /DeviceRGB 1 <000000FFFFFF>] >>";
    Obj resources = Obj::parse("<< " + spaces + " /XObject << >> >>");
    Obj form = q.newStream(content);
    form.getDict().replaceKey("/Type", Obj::newName("/XObject"));
    form.getDict().replaceKey("/Subtype", Obj::newName("/Form"));
    form.getDict().replaceKey("/BBox", Obj::parse("[0 0 100 100]"));
    form.getDict().replaceKey("/Resources", Obj::parse("<< " + spaces + " >>"));
    resources.getKey("/XObject").replaceKey("/Fm1", form);
    Obj page = Obj::parse("<< /Type /Page /MediaBox [0 0 100 100] >>");
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", q.newStream(content + "\n/Fm1 Do"));
    QPDFPageDocumentHelper(q).addPage(q.makeIndirectObject(page), false);

    hostpdf::OptimizerRecord rec{};
    rec.size = sizeof rec;
    rec.options = hostpdf::kOptOptimizeImages;
    rec.jpegQuality = 50;
    size_t converted = 0;
    try {
        converted = hostpdf::convertInlineImages(q, rec);
        hostpdf::recompressImages(q, rec);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("an exception left the image pass");
    }
    // Each converted image is drawn by name from the holder's own resources.
    size_t found = 0;
    Obj written = q.getAllPages().at(0);
    Obj drawnForm = written.getKey("/Resources").getKey("/XObject").getKey("/Fm1");
    for (Obj dict : {written, drawnForm.isStream() ? drawnForm.getDict() : Obj::newNull()}) {
        Obj xobjects = dict.isDictionary() ? dict.getKey("/Resources").getKey("/XObject") : Obj::newNull();
        if (!xobjects.isDictionary()) continue;
        for (const std::string& key : xobjects.getKeys()) {
            if (key.rfind("/IIm", 0) != 0) continue;
            Obj image = xobjects.getKey(key);
            if (!image.isStream() || !image.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
                fail("a converted image is no image object");
            ++found;
        }
    }
    if (found != converted) fail("not every converted image is in its holder's resources");
    std::shared_ptr<Buffer> bytes;
    try {
        QPDFWriter w(q);
        w.setOutputMemory();
        w.write();
        bytes = w.getBufferSharedPointer();
        QPDF again;
        again.setSuppressWarnings(true);
        again.processMemoryFile("again", reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
        if (again.getAllPages().size() != 1) fail("the written document lost its page");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("the document does not write or open again");
    }
    return 0;
}
