/*
 * Builds small PDF and JPEG files on disk, partly from qpdf objects and partly by editing finished
 * bytes. writePdf adds the pages first, then the form, then the comments, and only then hands the
 * document to QPDFWriter. The orphan object comes last of all because it is appended to the file
 * just written. Byte-level edits go through readFile and writeFile, which throw on failure, so a
 * test stops instead of working with a missing file.
 */
#include "pdf_factory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include <qpdf/Pl_DCT.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace pdftest {

namespace {
// The 132 bytes are the 128-byte ICC header plus a tag count of zero. The size field is big-endian
// in bytes 0 to 3, so 132 fits in byte 3 alone; the colour space signature sits at offset 16 and
// the "acsp" mark at 36.
std::string fakeIcc() {
    // Enough of a profile header for a colour space; nobody parses it here.
    std::string bytes(132, '\0');
    bytes[3] = static_cast<char>(132);
    bytes.replace(36, 4, "acsp");
    bytes.replace(16, 4, "RGB ");
    return bytes;
}
// Returns a direct dictionary. Callers add their keys and then make it indirect, because the same
// widget has to be listed both in the page's /Annots and in the field tree; a direct object would
// be written out separately in each place.
QPDFObjectHandle widget(QPDFObjectHandle page, const char* rect) {
    QPDFObjectHandle w = QPDFObjectHandle::parse(std::string("<< /Type /Annot /Subtype /Widget /Rect ") + rect + " >>");
    w.replaceKey("/P", page);
    return w;
}

// Expects a page that already belongs to q. Each widget goes into /Annots, while /Fields takes
// only the top-level fields: person rather than its child name, and colour rather than its two
// widgets. The values of name and size come from kFormFields by index, but agree and colour have
// theirs written here, so a change to the table must be matched in this function.
void addForm(QPDF& q, QPDFObjectHandle page) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) {
        annots = QPDFObjectHandle::newArray();
        page.replaceKey("/Annots", annots);
    }
    QPDFObjectHandle fields = QPDFObjectHandle::newArray();
    // A text field below a non-terminal parent.
    QPDFObjectHandle person = q.makeIndirectObject(QPDFObjectHandle::parse("<< /T (person) /Kids [] >>"));
    QPDFObjectHandle name = widget(page, "[72 600 300 620]");
    name.replaceKey("/T", QPDFObjectHandle::newString("name"));
    name.replaceKey("/FT", QPDFObjectHandle::newName("/Tx"));
    name.replaceKey("/V", QPDFObjectHandle::newUnicodeString(kFormFields[0].second));
    // The child holds only the partial name; its full name, person.name, comes from joining the
    // names along /Parent. Both directions, /Parent and /Kids, have to be set.
    name.replaceKey("/Parent", person);
    name = q.makeIndirectObject(name);
    person.getKey("/Kids").appendItem(name);
    annots.appendItem(name);
    fields.appendItem(person);
    // A check box: field and widget in one.
    QPDFObjectHandle agree = widget(page, "[72 560 90 578]");
    agree.replaceKey("/T", QPDFObjectHandle::newString("agree"));
    agree.replaceKey("/FT", QPDFObjectHandle::newName("/Btn"));
    agree.replaceKey("/V", QPDFObjectHandle::newName("/Yes"));
    agree.replaceKey("/AS", QPDFObjectHandle::newName("/Yes"));
    agree = q.makeIndirectObject(agree);
    annots.appendItem(agree);
    fields.appendItem(agree);
    // A radio group: one field, two widgets without names of their own.
    QPDFObjectHandle colour = q.makeIndirectObject(
        QPDFObjectHandle::parse("<< /T (colour) /FT /Btn /Ff 49152 /V /Blue /Kids [] >>"));
    for (const char* state : {"Red", "Blue"}) {
        QPDFObjectHandle w = widget(page, "[72 520 90 538]");
        w.replaceKey("/Parent", colour);
        // state is a char pointer, so one side is made a std::string to compare text rather than
        // addresses. The group's /V is /Blue, hence the second widget shows /Blue and the first
        // /Off.
        w.replaceKey("/AS", QPDFObjectHandle::newName(std::string("/") + (state == std::string("Blue") ? "Blue" : "Off")));
        w = q.makeIndirectObject(w);
        colour.getKey("/Kids").appendItem(w);
        annots.appendItem(w);
    }
    fields.appendItem(colour);
    QPDFObjectHandle size = widget(page, "[72 480 200 500]");
    size.replaceKey("/T", QPDFObjectHandle::newString("size"));
    size.replaceKey("/FT", QPDFObjectHandle::newName("/Ch"));
    size.replaceKey("/Opt", QPDFObjectHandle::parse("[(Small) (Large & wide)]"));
    size.replaceKey("/V", QPDFObjectHandle::newString(kFormFields[3].second));
    size = q.makeIndirectObject(size);
    annots.appendItem(size);
    fields.appendItem(size);
    QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
    form.replaceKey("/Fields", fields);
    q.getRoot().replaceKey("/AcroForm", q.makeIndirectObject(form));
}

// Runs after addForm, so comments follow the form widgets in /Annots and keep their order from the
// list. A page index outside the document makes at() throw; a negative one does too, as the cast
// turns it into a huge number. Empty texts leave their key out instead of writing an empty string.
void addComments(QPDF& q, const std::vector<QPDFPageObjectHelper>& pages, const std::vector<Comment>& comments) {
    for (const Comment& c : comments) {
        QPDFObjectHandle page = pages.at(static_cast<size_t>(c.page)).getObjectHandle();
        QPDFObjectHandle a = QPDFObjectHandle::parse("<< /Type /Annot /Rect [100 700 120 720] >>");
        a.replaceKey("/Subtype", QPDFObjectHandle::newName("/" + c.subtype));
        if (!c.author.empty()) a.replaceKey("/T", QPDFObjectHandle::newUnicodeString(c.author));
        if (!c.contents.empty()) a.replaceKey("/Contents", QPDFObjectHandle::newUnicodeString(c.contents));
        a.replaceKey("/P", page);
        if (!page.getKey("/Annots").isArray()) page.replaceKey("/Annots", QPDFObjectHandle::newArray());
        page.getKey("/Annots").appendItem(q.makeIndirectObject(a));
    }
}
} // namespace

// The order matters: addForm reads entries 0 and 3 by index. The name value is UTF-8 spelt in
// bytes, and the escape \xbc ends before "ller" because l is not a hex digit.
const std::vector<std::pair<std::string, std::string>> kFormFields = {
    {"person.name", "Ann <&> M\xc3\xbcller"},
    {"agree", "Yes"},
    {"colour", "Blue"},
    {"size", "Large & wide"},
};

void writePdf(const std::string& linuxPath, const PdfSpec& spec) {
    QPDF q;
    q.emptyPDF();
    QPDFPageDocumentHelper pdh(q);
    for (int i = 0; i < spec.pages; ++i) {
        QPDFObjectHandle page = QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 612 792] /Resources << >> >>");
        std::string text = "BT /F1 12 Tf 72 720 Td (page " + std::to_string(i + 1) + ") Tj ET\n";
        page.replaceKey("/Contents", q.newStream(text));
        page = q.makeIndirectObject(page);
        if (i == 0 && spec.transparencyGroup) {
            QPDFObjectHandle group = QPDFObjectHandle::parse("<< /Type /Group /S /Transparency /CS /DeviceRGB >>");
            // The ICC profile only takes effect together with transparencyGroup, since it replaces
            // the /DeviceRGB entry of that group. /N is 3 to agree with the RGB signature in the
            // profile.
            if (spec.iccColourSpace) {
                QPDFObjectHandle icc = q.newStream(fakeIcc());
                icc.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
                QPDFObjectHandle cs = QPDFObjectHandle::newArray();
                cs.appendItem(QPDFObjectHandle::newName("/ICCBased"));
                cs.appendItem(icc);
                group.replaceKey("/CS", q.makeIndirectObject(cs));
            }
            page.replaceKey("/Group", group);
        }
        if (i == 0 && spec.image) {
            // Three bytes per pixel give 256 * 256 * 3 = 196608 bytes, which must agree with the
            // width, height and bit depth set below. Blue wraps: at x = y = 255 the product 65025
            // leaves 1.
            std::string pixels;
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) {
                    pixels += static_cast<char>(x);
                    pixels += static_cast<char>(y);
                    pixels += static_cast<char>((x * y) & 0xFF);
                }
            QPDFObjectHandle img = q.newStream(pixels);
            QPDFObjectHandle d = img.getDict();
            d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
            d.replaceKey("/Width", QPDFObjectHandle::newInteger(256));
            d.replaceKey("/Height", QPDFObjectHandle::newInteger(256));
            d.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
            d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
            // The handle shares the page's own dictionary, so adding to res changes the page
            // without putting it back.
            QPDFObjectHandle res = page.getKey("/Resources");
            res.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
            res.getKey("/XObject").replaceKey("/Im1", img);
            // This takes the place of the "page 1" text stream, so a first page with an image
            // carries no text.
            page.getKey("/Contents").replaceStreamData("q 256 0 0 256 72 400 cm /Im1 Do Q\n",
                                                       QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        }
        pdh.addPage(page, false);
    }
    // Fetched only after the loop so that the list holds the finished pages. With zero pages,
    // at(0) throws as soon as a form is requested.
    std::vector<QPDFPageObjectHelper> all = pdh.getAllPages();
    if (spec.formFields) addForm(q, all.at(0).getObjectHandle());
    addComments(q, all, spec.comments);
    if (spec.unreferencedObject) {
        // Reachable only through the cross-reference table.
        q.makeIndirectObject(QPDFObjectHandle::parse("<< /Orphan (left behind) >>"));
    }
    QPDFWriter w(q, linuxPath.c_str());
    w.setStaticID(true);
    // Without object streams qpdf writes a plain cross-reference table and a "trailer" keyword,
    // which the update step further down searches for.
    w.setObjectStreamMode(qpdf_o_disable);
    if (!spec.userPassword.empty()) {
        // A missing owner password is derived from the user password, for example "abc" gives
        // "abc-owner", so the two differ. The parameters grant all permissions and encrypt the
        // metadata as well.
        std::string owner = spec.ownerPassword.empty() ? spec.userPassword + "-owner" : spec.ownerPassword;
        w.setStaticID(false);
        w.setR6EncryptionParameters(spec.userPassword.c_str(), owner.c_str(), true, true, true, true, true, true,
                                    qpdf_r3p_full, true);
    }
    w.write();
    if (spec.unreferencedObject) {
        // qpdf never writes an orphan itself: append one as an update.
        std::string bytes = readFile(linuxPath);
        size_t sx = bytes.rfind("startxref");
        // The last startxref is the valid one, hence rfind. Adding 10 skips its nine letters and
        // the line break to reach the offset, which becomes /Prev of the update.
        long prev = std::stol(bytes.substr(sx + 10));
        size_t trailerAt = bytes.rfind("trailer");
        std::string trailer = bytes.substr(trailerAt, sx - trailerAt);
        size_t sizeAt = trailer.find("/Size ");
        int size = std::stoi(trailer.substr(sizeAt + 6));
        size_t rootAt = trailer.find("/Root ");
        // Cuts out the whole reference, such as "/Root 1 0 R"; the 2 keeps the closing " R". The
        // new trailer needs it because readers start from the newest trailer.
        std::string root = trailer.substr(rootAt, trailer.find(" R", rootAt) + 2 - rootAt);
        std::ostringstream add;
        // Object numbers run from 0 to size - 1, so size is the next free one: with /Size 8 the
        // orphan becomes object 8 and the new /Size is 9. Its offset is the old file length, and
        // xrefAt has to be taken before the table text is added to the stream.
        size_t objAt = bytes.size();
        add << size << " 0 obj\n<< /Orphan (left behind) >>\nendobj\n";
        size_t xrefAt = objAt + add.str().size();
        char line[32];
        // A table entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, n, a
        // space and the line feed.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", objAt);
        add << "xref\n" << size << " 1\n" << line << "trailer\n<< /Size " << size + 1 << " " << root
            << " /Prev " << prev << " >>\nstartxref\n" << xrefAt << "\n%%EOF\n";
        writeFile(linuxPath, bytes + add.str());
    }
}

PdfSpec pages(int n) {
    PdfSpec spec;
    spec.pages = n;
    return spec;
}

void writeRepairablePdf(const std::string& linuxPath) {
    writePdf(linuxPath, pages(2));
    std::string bytes = readFile(linuxPath);
    size_t sx = bytes.rfind("startxref");
    // Objects, table and trailer stay as they were; only the final pointer is replaced by 17, so a
    // reader has to find the objects by scanning.
    bytes = bytes.substr(0, sx) + "startxref\n17\n%%EOF\n";
    writeFile(linuxPath, bytes);
}

void writeBadStreamPdf(const std::string& linuxPath) {
    QPDF q;
    q.emptyPDF();
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources << >> >>");
    QPDFObjectHandle content = q.newStream();
    content.replaceStreamData(std::string("this is not flate data"), QPDFObjectHandle::newName("/FlateDecode"),
                              QPDFObjectHandle::newNull());
    page.replaceKey("/Contents", content);
    QPDFPageDocumentHelper(q).addPage(q.makeIndirectObject(page), false);
    QPDFWriter w(q, linuxPath.c_str());
    // Both settings keep the writer from decoding or recompressing the stream, so the raw text and
    // its /FlateDecode label reach the file unchanged.
    w.setCompressStreams(false);
    w.setDecodeLevel(qpdf_dl_none);
    w.write();
}

void writeHopelessPdf(const std::string& linuxPath) { writeFile(linuxPath, "%PDF-1.4\nthis is no document\n"); }

// Pixels flow through dct into sink, which fills jpeg. The encoder needs exactly width * height *
// components bytes, and only finish() completes the image, so jpeg must not be used earlier. The
// sample bytes repeat modulo 256: index 37 gives 259, stored as 3.
void writeJpeg(const std::string& linuxPath, int width, int height, int components) {
    std::string jpeg;
    Pl_String sink("jpeg", nullptr, jpeg);
    J_COLOR_SPACE space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    Pl_DCT dct("jpeg", &sink, static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(height), components, space);
    std::string pixels(static_cast<size_t>(width * height * components), '\0');
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>(i * 7);
    dct.write(reinterpret_cast<const unsigned char*>(pixels.data()), pixels.size());
    dct.finish();
    writeFile(linuxPath, jpeg);
}

std::string readFile(const std::string& linuxPath) {
    std::ifstream in(linuxPath, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + linuxPath);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& linuxPath, const std::string& bytes) {
    std::ofstream out(linuxPath, std::ios::binary | std::ios::trunc);
    out << bytes;
    // One check after the output also covers a failed open, since the stream keeps its error
    // state.
    if (!out) throw std::runtime_error("cannot write " + linuxPath);
}

bool fileExists(const std::string& linuxPath) {
    struct stat st {};
    return ::stat(linuxPath.c_str(), &st) == 0;
}

// The set sorts the names because readdir promises no order: "b" and "a" come back as "a b".
// Subfolders are listed too, and a folder that cannot be opened gives an empty string, just like
// an empty one.
std::string listFolder(const std::string& linuxFolder) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(linuxFolder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(n);
        }
        ::closedir(d);
    }
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
}

} // namespace pdftest
