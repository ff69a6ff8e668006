// The optimizer's image pass, seen from its output: which images a preset
// recompresses, how the output renders against the input (poppler, the
// renderer of pdftoppm), and that pages, text and size hold.
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include <lcms2.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_RunLength.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "images.h"
#include "optimizer_fixture.h"

using namespace hostpdf;

namespace {

using Obj = QPDFObjectHandle;

// The colour space an ImageCase declares for its image. Both indexed and gray store one component
// per pixel; iccRgb stores three, as rgb does.
enum class Space { gray, rgb, cmyk, iccRgb, indexed };
// flatePadded: Flate data that goes on for megabytes past the last row.
enum class Storage { raw, flate, flatePadded, lzw, runLength, asciiHex, inlineRaw, inlineFlate, inlineNamedSpace };

int componentsOf(Space s) { return s == Space::gray || s == Space::indexed ? 1 : s == Space::cmyk ? 4 : 3; }

// A smooth picture with some texture, as scans and photographs are: the
// kind of image JPEG is for. Every component differs; no sample is a
// blank, so inline data holds no "EI" a reader could take for its end.
std::string picture(int width, int height, int components) {
    std::string s;
    s.reserve(size_t(width) * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                // The waves add up to at most 90 around 128, so values run from 38 to 218 and in
                // effect just the lower clamp at 40 is reached. That keeps the bytes above the
                // blank, 32. Each component has its own divisors, 9 and 11 for the first, 12 and
                // 13 for the second.
                double v = 128 + 70 * std::sin(x / (9.0 + 3 * c)) * std::cos(y / (11.0 + 2 * c)) +
                           20 * std::sin((x + y) / 3.0 + c);
                s += static_cast<char>(std::lround(std::fmin(230, std::fmax(40, v))));
            }
    return s;
}

void through(Pipeline& encoder, const std::string& data) {
    encoder.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // finish flushes what the encoder still holds; without it the end of the data would be missing
    // from the sink's string.
    encoder.finish();
}

std::string flate(const std::string& data) {
    std::string out;
    Pl_String sink("flate", nullptr, out);
    Pl_Flate deflate("deflate", &sink, Pl_Flate::a_deflate);
    through(deflate, data);
    return out;
}

std::string runLength(const std::string& data) {
    std::string out;
    Pl_String sink("run length", nullptr, out);
    Pl_RunLength encode("run length", &sink, Pl_RunLength::a_encode);
    through(encode, data);
    return out;
}

std::string asciiHex(const std::string& data) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that c >> 4 of a byte such as 0xAB gives 10 and not a negative index.
    for (unsigned char c : data) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    // The closing mark of the filter. The palette of an indexed image cuts it off again and
    // supplies its own.
    return out + ">";
}

// LZW as PDF readers decode it (early change 1); qpdf decodes only.
std::string lzw(const std::string& data) {
    // Keeps in w the longest run already in the table. When the next byte makes an unknown run, it
    // emits the code of w, stores the longer run under the next free code and goes on from that
    // byte. Code 256 clears the table and 257 ends the data.
    std::string out;
    uint32_t buffer = 0;
    int bits = 0, width = 9;
    auto emit = [&](int code) {
        // Old bits fall off the top after they have been written out: at most 7 wait from before
        // and a code adds up to 12, so 32 bits are ample.
        buffer = (buffer << width) | uint32_t(code);
        bits += width;
        while (bits >= 8) {
            out += static_cast<char>((buffer >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
    };
    std::map<std::string, int> table;
    auto reset = [&] {
        table.clear();
        for (int i = 0; i < 256; ++i) table[std::string(1, char(i))] = i;
        width = 9;
    };
    // Codes 0 to 255 are the single bytes, 256 and 257 the clear and end marks, so the first new
    // run gets 258.
    int next = 258;
    reset();
    emit(256);
    std::string w;
    for (char c : data) {
        std::string wc = w + c;
        if (table.count(wc)) {
            w = wc;
            continue;
        }
        emit(table[w]);
        table[wc] = next++;
        // The reader's table runs one entry behind. Once code 511 is given out, next is 512 and
        // 513 > 512 makes the following code 10 bits wide, which to the reader is one code early.
        if (next + 1 > (1 << width) && width < 12) ++width;
        if (next >= 4094) {
            // The clear code goes out in the old width, and reset then returns to 9 bits; the
            // other way round, the reader would misread it. At 4094 no code has outgrown 12 bits.
            emit(256);
            reset();
            next = 258;
        }
        w = std::string(1, c);
    }
    if (!w.empty()) emit(table[w]);
    if (next + 1 > (1 << width) && width < 12) ++width;
    emit(257);
    // The last bits are moved to the top of their byte and filled up with zeros.
    if (bits > 0) out += static_cast<char>((buffer << (8 - bits)) & 0xFF);
    return out;
}

std::string srgbProfile() {
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    // A first call without a buffer yields the size, a second fills a string of that size.
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

// One picture, how it is stored and what the preset should do with it. The tables fill the fields
// by position, so a new field belongs at the end. The name is printed inside a PDF string, so it
// may not hold an unpaired parenthesis or a backslash.
struct ImageCase {
    const char* name;
    Space space;
    Storage storage;
    int width = 160, height = 120;
    int bitsPerComponent = 8;
    bool recompressed = true;  // under "Smallest File"
    bool flat = false;         // one grey level all over: Flate beats any JPEG
};

const char* deviceName(Space s) {
    return s == Space::gray ? "/DeviceGray" : s == Space::cmyk ? "/DeviceCMYK" : "/DeviceRGB";
}

// One page per case: a line of text and the image drawn large.
void writeImagesPdf(const std::string& linuxPath, const std::vector<ImageCase>& cases) {
    QPDF q;
    q.emptyPDF();
    Obj font = q.makeIndirectObject(Obj::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    // One profile stream shared by the pages; /N gives its number of components, which must agree
    // with the three of the pictures.
    Obj icc = q.newStream(srgbProfile());
    icc.getDict().replaceKey("/N", Obj::newInteger(3));
    int number = 0;
    for (const ImageCase& c : cases) {
        ++number;
        // Flat data is one byte per component, so flat cases stay at 8 bits. For 16 bits the
        // doubled width supplies the two bytes of each sample: 160 pixels of three components take
        // 960 bytes a row.
        std::string pixels = c.flat                    ? std::string(size_t(c.width) * c.height * componentsOf(c.space), 'x')
                             : c.bitsPerComponent == 16 ? picture(c.width * 2, c.height, componentsOf(c.space))
                                                       : picture(c.width, c.height, componentsOf(c.space));
        // The palette has 256 entries of three bytes, 1536 hex digits; substr keeps those and
        // drops the closing mark of asciiHex, since the literal brings its own.
        Obj space = c.space == Space::iccRgb ? Obj::newArray({Obj::newName("/ICCBased"), icc})
                    : c.space == Space::indexed
                        ? Obj::parse("[/Indexed /DeviceRGB 255 <" + asciiHex(picture(256, 1, 3)).substr(0, 1536) + ">]")
                        : Obj::newName(deviceName(c.space));
        Obj page = Obj::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
        Obj resources = Obj::parse("<< /Font << >> /XObject << >> /ColorSpace << >> >>");
        resources.getKey("/Font").replaceKey("/F1", font);
        resources.getKey("/ColorSpace").replaceKey("/CS0", space);
        std::string text = "BT /F1 14 Tf 72 720 Td (Page " + std::to_string(number) + ": " + c.name + ") Tj ET\n";
        // An image fills the unit square, so the matrix draws it 480 by 360 points large. A
        // picture of 160 by 120 keeps its 4:3 shape.
        std::string draw = "q 480 0 0 360 66 300 cm ";
        const bool inlined = c.storage == Storage::inlineRaw || c.storage == Storage::inlineFlate ||
                             c.storage == Storage::inlineNamedSpace;
        if (inlined) {
            std::string dict = "/W " + std::to_string(c.width) + " /H " + std::to_string(c.height) + " /BPC " +
                               std::to_string(c.bitsPerComponent) + " /CS ";
            // Inline images may use short names for the device spaces. Another name is looked up
            // in the page's /ColorSpace resources, where /CS0 stands.
            dict += c.storage == Storage::inlineNamedSpace ? "/CS0"
                    : c.space == Space::gray               ? "/G"
                    : c.space == Space::cmyk               ? "/CMYK"
                                                           : "/RGB";
            std::string data = pixels;
            if (c.storage == Storage::inlineFlate) {
                dict += " /F /Fl";
                data = flate(pixels);
            }
            // The newline parts the data from EI, which a reader looks for to find the end, since
            // the inline dictionary here states no length.
            draw += "BI " + dict + " ID " + data + "\nEI Q\n";
        } else {
            // The padding is 8 MiB of zeros behind the last row. It deflates to little, so the
            // file stays small while a decoder that read to the end would produce megabytes no row
            // uses.
            std::string data = c.storage == Storage::flate         ? flate(pixels)
                               : c.storage == Storage::flatePadded ? flate(pixels + std::string(size_t(8) << 20, '\0'))
                               : c.storage == Storage::lzw       ? lzw(pixels)
                               : c.storage == Storage::runLength ? runLength(pixels)
                               : c.storage == Storage::asciiHex  ? asciiHex(pixels)
                                                                 : pixels;
            Obj image = q.newStream(data);
            image.replaceDict(Obj::parse("<< /Type /XObject /Subtype /Image /Width " + std::to_string(c.width) +
                                         " /Height " + std::to_string(c.height) + " /BitsPerComponent " +
                                         std::to_string(c.bitsPerComponent) + " >>"));
            Obj d = image.getDict();
            d.replaceKey("/ColorSpace", space);
            const char* filter = c.storage == Storage::flate || c.storage == Storage::flatePadded ? "/FlateDecode"
                                 : c.storage == Storage::lzw       ? "/LZWDecode"
                                 : c.storage == Storage::runLength ? "/RunLengthDecode"
                                 : c.storage == Storage::asciiHex  ? "/ASCIIHexDecode"
                                                                   : nullptr;
            // Set after the data is encoded; it tells readers how to undo that. Raw data gets no
            // filter.
            if (filter) d.replaceKey("/Filter", Obj::newName(filter));
            resources.getKey("/XObject").replaceKey("/Im1", image);
            draw += "/Im1 Do Q\n";
        }
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", q.newStream(text + draw));
        QPDFPageDocumentHelper(q).addPage(q.makeIndirectObject(page), false);
    }
    QPDFWriter w(q, linuxPath.c_str());
    w.setCompressStreams(false);  // the images as they are made above
    // Without this qpdf would undo the LZW, run-length or hex coding on writing, and the optimizer
    // would not meet the storage the case names.
    w.setDecodeLevel(qpdf_dl_none);
    w.write();
}

// Pixels of one page, three bytes each, rows packed without padding so that two renderings can be
// compared byte by byte.
struct Rendering {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

struct Rendered {
    std::vector<Rendering> pages;
    std::vector<std::string> texts;
};

Rendered render(const std::string& linuxPath) {
    Rendered out;
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(linuxPath));
    if (!doc) throw std::runtime_error("poppler cannot open " + linuxPath);
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_rgb24);
    for (int i = 0; i < doc->pages(); ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        out.texts.push_back(page->text().to_latin1());
        // At 50 dots per inch a page of 612 by 792 points becomes 425 by 550 pixels, enough to see
        // a change in colour and quick to compare.
        poppler::image img = renderer.render_page(page.get(), 50, 50);
        Rendering r;
        r.width = img.width();
        r.height = img.height();
        for (int y = 0; y < r.height; ++y) {
            // A row in poppler's image can be longer than its pixels, so the start comes from
            // bytes_per_row and the copy stops at 3 * width.
            const unsigned char* row = reinterpret_cast<const unsigned char*>(img.const_data()) + y * img.bytes_per_row();
            r.rgb.insert(r.rgb.end(), row, row + 3 * r.width);
        }
        out.pages.push_back(std::move(r));
    }
    return out;
}

// The mean absolute difference of two renderings, in levels of 255.
double meanDifference(const Rendering& a, const Rendering& b) {
    // Sizes that differ count as the largest possible difference, which no tolerance here accepts.
    if (a.width != b.width || a.height != b.height) return 255;
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return a.rgb.empty() ? 0 : sum / double(a.rgb.size());
}

// What a JPEG quality lets a smooth picture drift by, on average: one level
// at 100, a few at the qualities presets use.
double tolerance(int jpegQuality) { return 1.0 + (100 - jpegQuality) / 20.0; }

// Takes the first stream in key order on the first page, without looking at its subtype. An inline
// image is not a resource, so a page whose image was left inline gives null.
Obj firstImage(QPDF& q) {
    Obj page = q.getAllPages().at(0);
    Obj xobjects = page.getKey("/Resources").getKey("/XObject");
    for (const std::string& key : xobjects.getKeys())
        if (xobjects.getKey(key).isStream()) return xobjects.getKey(key);
    return Obj::newNull();
}

std::string pageContent(QPDF& q) {
    QPDFPageObjectHelper page(q.getAllPages().at(0));
    std::string out;
    Pl_String sink("content", nullptr, out);
    page.pipeContents(&sink);
    return out;
}

class ImagesTest : public pdftest::OptimizerFixture {
protected:
    // Optimizes in.pdf into out.pdf with the preset.
    void optimize(const std::string& preset, const std::string& in = "in.pdf", const std::string& out = "out.pdf") {
        uint32_t d = pdDocOpen(windows(in), false);
        runOptimizer(d, recordFor(preset, d), windows(out));
        pdDocRelease(d);
    }
    int qualityOf(const std::string& preset) {
        // A name without a preset gives 0, for which tolerance allows a drift of 6.
        for (const Preset& p : optimizerPresets())
            if (p.name == preset) return p.jpegQuality;
        return 0;
    }
};

TEST_F(ImagesTest, SmallestFileRecompressesEveryImageKindItNamesWithinItsQuality) {
    // Left out, recompressed is true. The limit cases stand close to the default of 160 by 120,
    // 19200 pixels, which is converted: 120 by 120 has 14400, and 60 by 300 has 18000 but is
    // narrow.
    const std::vector<ImageCase> cases = {
        {"gray raw", Space::gray, Storage::raw},
        {"gray flate", Space::gray, Storage::flate},
        {"gray lzw", Space::gray, Storage::lzw},
        {"gray run length", Space::gray, Storage::runLength},
        {"rgb raw", Space::rgb, Storage::raw},
        {"rgb flate", Space::rgb, Storage::flate},
        {"rgb flate, megabytes past the last row", Space::rgb, Storage::flatePadded},
        {"rgb lzw", Space::rgb, Storage::lzw},
        {"rgb run length", Space::rgb, Storage::runLength},
        {"rgb ascii hex", Space::rgb, Storage::asciiHex},
        {"cmyk raw", Space::cmyk, Storage::raw},
        {"cmyk flate", Space::cmyk, Storage::flate},
        {"cmyk lzw", Space::cmyk, Storage::lzw},
        {"cmyk run length", Space::cmyk, Storage::runLength},
        {"icc rgb flate", Space::iccRgb, Storage::flate},
        {"inline gray", Space::gray, Storage::inlineRaw},
        {"inline rgb flate", Space::rgb, Storage::inlineFlate},
        {"inline cmyk", Space::cmyk, Storage::inlineRaw},
        {"inline named icc", Space::iccRgb, Storage::inlineNamedSpace},
        // What the preset does not name stays as it is.
        {"indexed", Space::indexed, Storage::flate, 160, 120, 8, false},
        {"rgb 16 bit", Space::rgb, Storage::flate, 160, 120, 16, false},
        {"below the minimum area", Space::rgb, Storage::raw, 120, 120, 8, false},
        {"inline below the minimum width", Space::rgb, Storage::inlineRaw, 60, 300, 8, false},
        // Lossless where its Flate is smaller than the JPEG: measured against
        // the JPEG for data stored otherwise, as stored for Flate data.
        {"flat gray raw", Space::gray, Storage::raw, 400, 300, 8, false, true},
        {"flat cmyk lzw", Space::cmyk, Storage::lzw, 400, 300, 8, false, true},
        {"flat rgb flate", Space::rgb, Storage::flate, 400, 300, 8, false, true},
    };
    const int quality = qualityOf("Smallest File");
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeImagesPdf(linux("in.pdf"), {c});
        optimize("Smallest File");
        QPDF out;
        out.processFile(linux("out.pdf").c_str());
        Obj image = firstImage(out);
        const bool inlined = c.storage == Storage::inlineRaw || c.storage == Storage::inlineFlate ||
                             c.storage == Storage::inlineNamedSpace;
        std::string content = pageContent(out);
        if (c.recompressed) {
            ASSERT_TRUE(image.isStream());
            EXPECT_TRUE(image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
            // The case names in the page text are lower case, so a BI left in the content would
            // come from an inline image.
            if (inlined) {
                EXPECT_EQ(content.find("BI"), std::string::npos) << content.substr(0, 200);
            }
        } else if (inlined) {
            // firstImage found nothing, so the picture was not moved to the resources.
            EXPECT_FALSE(image.isStream());
            EXPECT_NE(content.find("BI"), std::string::npos);
        } else {
            ASSERT_TRUE(image.isStream());
            EXPECT_FALSE(image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
        }
        Rendered before = render(linux("in.pdf")), after = render(linux("out.pdf"));
        ASSERT_EQ(after.pages.size(), 1u);
        EXPECT_EQ(after.texts, before.texts);
        // An image left alone has to render without a single changed level; a recompressed one may
        // drift within the tolerance of its quality.
        const double drift = meanDifference(before.pages[0], after.pages[0]);
        if (c.recompressed)
            EXPECT_LE(drift, tolerance(quality));
        else
            EXPECT_EQ(drift, 0);
        // Holds for the images that get no JPEG too; there the saving can come from the rest of
        // the file, such as page content written uncompressed.
        EXPECT_LT(pdftest::readFile(linux("out.pdf")).size(), pdftest::readFile(linux("in.pdf")).size());
    }
}

// An image drawn from a form, shared by two pages, and masked: the form's
// inline image becomes an object of the form's own; the soft mask stays
// lossless.
TEST_F(ImagesTest, InlineImagesInFormsAndSoftMasks) {
    QPDF q;
    q.emptyPDF();
    const std::string pixels = picture(160, 120, 3);
    Obj form = q.newStream("q 160 0 0 120 0 0 cm BI /W 160 /H 120 /CS /RGB /BPC 8 ID " + pixels + "\nEI Q");
    form.getDict().replaceKey("/Type", Obj::newName("/XObject"));
    form.getDict().replaceKey("/Subtype", Obj::newName("/Form"));
    form.getDict().replaceKey("/BBox", Obj::parse("[0 0 160 120]"));
    // An empty dictionary of its own gives the converted image a place; a form without one is left
    // alone, as a later test shows.
    form.getDict().replaceKey("/Resources", Obj::newDictionary());
    Obj mask = q.newStream(picture(160, 120, 1));
    mask.replaceDict(Obj::parse("<< /Type /XObject /Subtype /Image /Width 160 /Height 120 /ColorSpace /DeviceGray "
                                "/BitsPerComponent 8 >>"));
    Obj masked = q.newStream(picture(160, 120, 3));
    masked.replaceDict(Obj::parse("<< /Type /XObject /Subtype /Image /Width 160 /Height 120 /ColorSpace /DeviceRGB "
                                  "/BitsPerComponent 8 >>"));
    // The mask is the same kind as the gray raw picture that the preset recompresses elsewhere, so
    // it stays lossless because it is a mask and not for its size or space.
    masked.getDict().replaceKey("/SMask", mask);
    Obj shared = q.makeIndirectObject(Obj::parse("<< /XObject << >> >>"));
    shared.getKey("/XObject").replaceKey("/Fm1", form);
    shared.getKey("/XObject").replaceKey("/Im1", masked);
    for (int i = 0; i < 2; ++i) {
        Obj page = Obj::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
        page.replaceKey("/Resources", shared);
        page.replaceKey("/Contents", q.newStream(std::string("q 2 0 0 2 50 400 cm /Fm1 Do Q q 320 0 0 240 50 50 cm /Im1 Do Q")));
        QPDFPageDocumentHelper(q).addPage(q.makeIndirectObject(page), false);
    }
    const std::string in = linux("in.pdf");
    QPDFWriter w(q, in.c_str());
    w.write();

    optimize("Smallest File");
    QPDF out;
    out.processFile(linux("out.pdf").c_str());
    for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(out).getAllPages()) {
        Obj xobjects = page.getObjectHandle().getKey("/Resources").getKey("/XObject");
        Obj f = xobjects.getKey("/Fm1");
        ASSERT_TRUE(f.isStream());
        std::string formContent(reinterpret_cast<const char*>(f.getStreamData()->getBuffer()),
                                f.getStreamData()->getSize());
        EXPECT_EQ(formContent.find("BI"), std::string::npos);
        // The name comes from the conversion and is looked up in the form's resources, not the
        // page's, because the form's content refers to it there.
        Obj converted = f.getDict().getKey("/Resources").getKey("/XObject").getKey("/IIm1");
        ASSERT_TRUE(converted.isStream());
        EXPECT_TRUE(converted.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
        Obj im = xobjects.getKey("/Im1");
        EXPECT_TRUE(im.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
        EXPECT_FALSE(im.getDict().getKey("/SMask").getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
    }
    Rendered before = render(linux("in.pdf")), after = render(linux("out.pdf"));
    ASSERT_EQ(after.pages.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_LE(meanDifference(before.pages[i], after.pages[i]), tolerance(qualityOf("Smallest File")));
}

// Content the inline-image conversion cannot read as an image goes through
// untouched, byte for byte.
TEST_F(ImagesTest, InlineImagesItCannotReadStayAsTheyStood) {
    // 30000 bytes; the short case below keeps 20000 of them.
    const std::string pixels = picture(100, 100, 3);
    const std::vector<std::string> contents = {
        "q 100 0 0 100 0 0 cm BI /W 100 /H 100 /CS /RGB /BPC 8 ID " + pixels.substr(0, 20000) + "\nEI Q",  // short
        "q BI /W 100 /H 100 /CS /Unknown /BPC 8 ID " + pixels + "\nEI Q",  // a colour space nowhere
        "q BI /W 100 /H 100 /CS /RGB /BPC 8 /F /Fl ID " + pixels + "\nEI Q",  // not Flate data
        "q BI /W 100 /H 100 /CS /RGB /BPC 8 ID " + pixels,                    // no EI
        "q BI /W 100 /H ID " + pixels + "\nEI Q",                              // no dictionary
        "BT (BI) Tj ET /BI 1 def",                                             // a BI that is no operator
    };
    // Filled by hand rather than from a preset, with the remaining fields zero, so the cases
    // depend on the reading of the content and not on a preset's limits.
    OptimizerRecord rec{};
    rec.size = sizeof rec;
    rec.options = kOptOptimizeImages;
    for (const std::string& content : contents) {
        SCOPED_TRACE(content.substr(0, 50));
        QPDF q;
        q.emptyPDF();
        Obj page = Obj::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources << >> >>");
        page.replaceKey("/Contents", q.newStream(content));
        QPDFPageDocumentHelper(q).addPage(q.makeIndirectObject(page), false);
        EXPECT_EQ(convertInlineImages(q, rec), 0u);
        EXPECT_EQ(pageContent(q), content);
        // qpdf collects what its parsers complain about; bad content has to be passed over without
        // adding to that.
        EXPECT_TRUE(q.getWarnings().empty());
    }
}

// What JPEG's drift would change in meaning stays as it is: an image
// masked by a colour key (its exact samples say which pixels are drawn),
// and a form that has no resources of its own (it draws with those of the
// page that draws it; resources made for it would hide them).
TEST_F(ImagesTest, ColourKeyMasksAndFormsWithoutResourcesStayAsTheyStood) {
    OptimizerRecord rec{};
    rec.size = sizeof rec;
    rec.options = kOptOptimizeImages;
    QPDF q;
    q.emptyPDF();
    const std::string pixels = picture(160, 120, 3);
    auto image = [&](const char* extra) {
        Obj im = q.newStream(pixels);
        im.replaceDict(Obj::parse(std::string("<< /Type /XObject /Subtype /Image /Width 160 /Height 120 "
                                              "/ColorSpace /DeviceRGB /BitsPerComponent 8 ") + extra + " >>"));
        return im;
    };
    // A pixel is left undrawn when its three samples all lie between 40 and 90. A sample of 89
    // that JPEG moved to 92 would make it appear.
    Obj keyed = image("/Mask [40 90 40 90 40 90]"), plain = image("");
    // /F1 is not the form's own: it resolves through the page. A /Resources added for the image
    // would take over and leave the text without its font.
    Obj form = q.newStream("BT /F1 12 Tf (form) Tj ET q 160 0 0 120 0 0 cm BI /W 160 /H 120 /CS /RGB /BPC 8 ID " +
                           pixels + "\nEI Q");
    form.getDict().replaceKey("/Type", Obj::newName("/XObject"));
    form.getDict().replaceKey("/Subtype", Obj::newName("/Form"));
    form.getDict().replaceKey("/BBox", Obj::parse("[0 0 160 120]"));
    Obj resources = Obj::parse("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
    resources.replaceKey("/XObject", Obj::newDictionary());
    resources.getKey("/XObject").replaceKey("/Keyed", keyed);
    resources.getKey("/XObject").replaceKey("/Plain", plain);
    resources.getKey("/XObject").replaceKey("/Fm1", form);
    Obj page = Obj::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", q.newStream(std::string("/Keyed Do /Plain Do /Fm1 Do")));
    QPDFPageDocumentHelper(q).addPage(q.makeIndirectObject(page), false);

    EXPECT_EQ(convertInlineImages(q, rec), 0u);
    EXPECT_FALSE(form.getDict().hasKey("/Resources"));
    std::string formContent(reinterpret_cast<const char*>(form.getStreamData()->getBuffer()),
                            form.getStreamData()->getSize());
    EXPECT_NE(formContent.find("BI"), std::string::npos);
    EXPECT_EQ(recompressImages(q, rec), 1u);  // the plain image only
    EXPECT_TRUE(plain.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
    EXPECT_FALSE(keyed.getDict().hasKey("/Filter"));
    // All 57600 bytes are still there, 160 * 120 * 3.
    EXPECT_EQ(keyed.getRawStreamData()->getSize(), pixels.size());
}

// An image JPEG cannot beat stays lossless, and the whole output is never
// larger than its input, also for input that is already optimized.
TEST_F(ImagesTest, SmallestFileIsNeverLargerThanItsInput) {
    pdftest::writePdf(linux("text.pdf"), pdftest::pages(3));
    // Flat areas deflate to almost nothing: JPEG would be larger.
    QPDF q;
    q.emptyPDF();
    Obj flat = q.newStream(std::string(size_t(300) * 300 * 3, '\x80'));
    flat.replaceDict(Obj::parse("<< /Type /XObject /Subtype /Image /Width 300 /Height 300 /ColorSpace /DeviceRGB "
                                "/BitsPerComponent 8 >>"));
    Obj page = Obj::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources << /XObject << >> >> >>");
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Im1", flat);
    page.replaceKey("/Contents", q.newStream(std::string("q 300 0 0 300 0 0 cm /Im1 Do Q")));
    QPDFPageDocumentHelper(q).addPage(q.makeIndirectObject(page), false);
    const std::string flatPath = linux("flat.pdf");
    QPDFWriter w(q, flatPath.c_str());
    w.write();
    writeImagesPdf(linux("pictures.pdf"), {{"rgb", Space::rgb, Storage::flate}, {"cmyk", Space::cmyk, Storage::raw},
                                           {"inline gray", Space::gray, Storage::inlineRaw}});

    for (const char* name : {"text.pdf", "flat.pdf", "pictures.pdf"}) {
        SCOPED_TRACE(name);
        optimize("Smallest File", name, "once.pdf");
        // twice.pdf is made from once.pdf, and each is held against its own input; equal size is
        // allowed, as a second run may find nothing to save.
        optimize("Smallest File", "once.pdf", "twice.pdf");
        const size_t input = pdftest::readFile(linux(name)).size();
        const size_t once = pdftest::readFile(linux("once.pdf")).size();
        EXPECT_LE(once, input);
        EXPECT_LE(pdftest::readFile(linux("twice.pdf")).size(), once);
    }
    QPDF out;
    out.processFile(linux("flat.pdf").c_str());
    // Run again because once.pdf holds the output of pictures.pdf, the last name in the loop.
    optimize("Smallest File", "flat.pdf", "once.pdf");
    QPDF once;
    once.processFile(linux("once.pdf").c_str());
    EXPECT_FALSE(firstImage(once).getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
}

// The presets without image settings are lossless: their output renders
// exactly as the input, with the same pages and text.
TEST_F(ImagesTest, LosslessPresetsRenderIdentically) {
    writeImagesPdf(linux("in.pdf"), {{"gray lzw", Space::gray, Storage::lzw},
                                     {"rgb flate", Space::rgb, Storage::flate},
                                     {"cmyk run length", Space::cmyk, Storage::runLength},
                                     {"inline rgb", Space::rgb, Storage::inlineRaw},
                                     {"icc", Space::iccRgb, Storage::raw}});
    Rendered before = render(linux("in.pdf"));
    for (const Preset& p : optimizerPresets()) {
        // The options decide, not a list of names, so a new preset without image recompression is
        // covered at once.
        if (p.options & kOptOptimizeImages) continue;
        SCOPED_TRACE(p.name);
        optimize(p.name);
        Rendered after = render(linux("out.pdf"));
        // Asserted first, because the loop below indexes both lists.
        ASSERT_EQ(after.pages.size(), before.pages.size());
        EXPECT_EQ(after.texts, before.texts);
        // Exact bytes and no tolerance: a lossless preset may not shift one level.
        for (size_t i = 0; i < before.pages.size(); ++i) EXPECT_EQ(after.pages[i].rgb, before.pages[i].rgb) << "page " << i + 1;
    }
}

} // namespace
