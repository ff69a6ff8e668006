#include "images.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/Pl_DCT.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <zlib.h>

#include "errors.h"
#include "optimizer.h"

namespace hostpdf {
namespace {

using Obj = QPDFObjectHandle;

// The most the pass holds of one image's samples or one page's content: a
// few kilobytes of Flate can claim gigabytes.
constexpr size_t kMaxDecoded = size_t(256) << 20;

// What the JPEG step needs to know of an image.
struct Shape {
    JDIMENSION width = 0, height = 0;
    int components = 0;
    size_t bytes() const { return size_t(width) * height * size_t(components); }
};

struct QualityConfig : Pl_DCT::CompressConfig {
    int quality;
    explicit QualityConfig(int q) : quality(q) {}
    void apply(jpeg_compress_struct* cinfo) override { jpeg_set_quality(cinfo, quality, TRUE); }
};

int componentsOf(Obj cs) {
    if (cs.isNameAndEquals("/DeviceGray")) return 1;
    if (cs.isNameAndEquals("/DeviceRGB")) return 3;
    if (cs.isNameAndEquals("/DeviceCMYK")) return 4;
    if (cs.isArray() && cs.getArrayNItems() == 2 && cs.getArrayItem(0).isNameAndEquals("/ICCBased")) {
        Obj profile = cs.getArrayItem(1);
        Obj n = profile.isStream() ? profile.getDict().getKey("/N") : Obj::newNull();
        if (n.isInteger()) return static_cast<int>(n.getIntValue());
    }
    return 0;
}

std::vector<Obj> filterList(Obj filter) {
    if (filter.isArray()) return filter.getArrayAsVector();
    if (filter.isNull()) return {};
    return {filter};
}

// Filters that qpdf undoes without loss at its specialized level: the
// pass reads such data, never JPEG, JPEG 2000, fax or JBIG2 data.
bool losslessFilters(Obj filter) {
    static const std::set<std::string> known{"/FlateDecode", "/LZWDecode", "/RunLengthDecode", "/ASCIIHexDecode",
                                             "/ASCII85Decode"};
    for (Obj f : filterList(filter))
        if (!f.isName() || !known.count(f.getName())) return false;
    return true;
}

bool onlyFlate(Obj filter) {
    std::vector<Obj> list = filterList(filter);
    return list.size() == 1 && list[0].isNameAndEquals("/FlateDecode");
}

// A positive whole number of pixels that libjpeg takes.
std::optional<JDIMENSION> dimension(Obj v) {
    if (!v.isNumber()) return std::nullopt;
    double d = v.getNumericValue();
    if (!(d >= 1 && d <= 65500) || d != static_cast<double>(static_cast<long long>(d))) return std::nullopt;
    return static_cast<JDIMENSION>(d);
}

// The shape of an image that the record's settings act on, or none.
std::optional<Shape> shapeFor(Obj dict, const OptimizerRecord& rec) {
    if (dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue()) return std::nullopt;
    Obj bpc = dict.getKey("/BitsPerComponent");
    if (!bpc.isInteger() || bpc.getIntValue() != 8) return std::nullopt;
    // A colour key names exact samples as transparent: JPEG's drift would
    // draw some of them and hide others.
    if (dict.getKey("/Mask").isArray()) return std::nullopt;
    if (!losslessFilters(dict.getKey("/Filter"))) return std::nullopt;
    std::optional<JDIMENSION> w = dimension(dict.getKey("/Width")), h = dimension(dict.getKey("/Height"));
    if (!w || !h) return std::nullopt;
    Shape s{*w, *h, componentsOf(dict.getKey("/ColorSpace"))};
    if (s.components != 1 && s.components != 3 && s.components != 4) return std::nullopt;
    if (s.bytes() > kMaxDecoded) return std::nullopt;  // held twice, as samples and as JPEG
    if (static_cast<long long>(s.width) < rec.imageMinWidth || static_cast<long long>(s.height) < rec.imageMinHeight ||
        static_cast<long long>(s.width) * s.height < rec.imageMinArea)
        return std::nullopt;
    return s;
}

// Collects decoded data up to a limit and drops the rest. (Decoding goes on
// to the end, as the writer's would: stopped early, qpdf's Flate warns of
// the stream, and that warning would stand against the whole run.)
class BoundedSink : public Pipeline {
public:
    BoundedSink(std::string& out, size_t limit) : Pipeline("decoded", nullptr), out_(out), limit_(limit) {}
    void write(unsigned char const* data, size_t len) override {
        const size_t room = limit_ > out_.size() ? limit_ - out_.size() : 0;
        out_.append(reinterpret_cast<const char*>(data), std::min(len, room));
        if (len > room) full = true;
    }
    void finish() override {}
    bool full = false;

private:
    std::string& out_;
    size_t limit_;
};

enum class Decoded { failed, whole, cut };

// Appends a stream's data, undone at qpdf's specialized level (never lossy),
// up to `limit` bytes in all; failed when a filter is not undone or the data
// is damaged. qpdf keeps no warning of it: the writer meets such data again
// and judges it there.
Decoded appendDecoded(Obj stream, std::string& out, size_t limit) {
    BoundedSink sink(out, limit);
    bool attempted = false, ok = false;
    try {
        ok = stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok || !attempted) return Decoded::failed;
    return sink.full ? Decoded::cut : Decoded::whole;
}

// The samples of an image, cut to its shape: rows past the height (padding,
// the blank before an inline image's EI) are never drawn. None when the
// data does not decode or is short.
std::optional<std::string> samplesOf(Obj image, const Shape& s) {
    std::string out;
    if (appendDecoded(image, out, s.bytes()) == Decoded::failed || out.size() < s.bytes()) return std::nullopt;
    return out;
}

std::optional<std::string> jpegOf(const std::string& samples, const Shape& s, int quality) {
    std::string jpeg;
    try {
        Pl_String sink("jpeg", nullptr, jpeg);
        QualityConfig cfg(quality);
        J_COLOR_SPACE space = s.components == 1 ? JCS_GRAYSCALE : s.components == 3 ? JCS_RGB : JCS_CMYK;
        Pl_DCT dct("jpeg", &sink, s.width, s.height, s.components, space, &cfg);
        dct.write(reinterpret_cast<const unsigned char*>(samples.data()), samples.size());
        dct.finish();
    } catch (const std::exception& e) {
        logLine(std::string("image left as it is: ") + e.what());
        return std::nullopt;
    }
    return jpeg;
}

// Whether Flate makes the samples `limit` bytes or fewer: the lossless
// form of an image not stored deflated, against its JPEG. zlib's fastest
// level, as the measure only has to tell a JPEG that is worth its loss (the
// writer's own level is higher). Output only grows as input goes in, so the
// run stops once it passes the limit: for most scans the JPEG is far
// smaller, and a fraction of the samples tells.
bool deflatesWithin(const std::string& samples, size_t limit) {
    z_stream z{};
    if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) return samples.size() <= limit;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(samples.data()));
    z.avail_in = static_cast<uInt>(samples.size());  // at most kMaxDecoded
    std::vector<Bytef> out(size_t(16) << 10);
    size_t made = 0;
    int rc = Z_OK;
    while (rc == Z_OK && made <= limit) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        rc = deflate(&z, Z_FINISH);
        made += out.size() - z.avail_out;
    }
    deflateEnd(&z);
    if (rc != Z_STREAM_END && made <= limit) return samples.size() <= limit;  // zlib failed: as stored
    return made <= limit;
}

bool delimiter(char c) {
    switch (c) {
    case ' ': case '\t': case '\r': case '\n': case '\f': case '\0':
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
        return true;
    default:
        return false;
    }
}

// Whether content may hold the operator BI: most content holds none, and
// is then neither tokenized nor rewritten.
bool mayHoldInlineImage(const std::string& s) {
    for (size_t i = s.find("BI"); i != std::string::npos; i = s.find("BI", i + 1))
        if ((i == 0 || delimiter(s[i - 1])) && (i + 2 == s.size() || delimiter(s[i + 2]))) return true;
    return false;
}

std::string fullKey(const std::string& key) {
    static const std::pair<const char*, const char*> names[] = {
        {"/BPC", "/BitsPerComponent"}, {"/CS", "/ColorSpace"}, {"/D", "/Decode"}, {"/DP", "/DecodeParms"},
        {"/F", "/Filter"},  {"/H", "/Height"}, {"/IM", "/ImageMask"}, {"/I", "/Interpolate"}, {"/W", "/Width"}};
    for (auto [abbreviated, full] : names)
        if (key == abbreviated) return full;
    return key;
}

Obj fullFilters(Obj value) {
    static const std::pair<const char*, const char*> names[] = {
        {"/AHx", "/ASCIIHexDecode"},  {"/A85", "/ASCII85Decode"}, {"/LZW", "/LZWDecode"}, {"/Fl", "/FlateDecode"},
        {"/RL", "/RunLengthDecode"}, {"/CCF", "/CCITTFaxDecode"}, {"/DCT", "/DCTDecode"}};
    auto full = [](Obj f) {
        if (f.isName())
            for (auto [abbreviated, name] : names)
                if (f.getName() == abbreviated) return Obj::newName(name);
        return f;
    };
    if (!value.isArray()) return full(value);
    std::vector<Obj> list;
    for (Obj f : value.aitems()) list.push_back(full(f));
    return Obj::newArray(list);
}

// Content of a page or form with the inline images the pass acts on drawn
// as image objects instead; every other token goes through as it stood.
class InlineImages : public Obj::TokenFilter {
public:
    InlineImages(QPDF& q, Obj resources, const OptimizerRecord& rec) : q_(q), resources_(resources), rec_(rec) {
        if (resources.isDictionary() && resources.getKey("/XObject").isDictionary())
            for (const std::string& key : resources.getKey("/XObject").getKeys()) taken_.insert(key);
    }

    void handleToken(QPDFTokenizer::Token const& token) override {
        switch (state_) {
        case State::content:
            if (token.isWord("BI")) {
                state_ = State::dictionary;
                raw_ = token.getRawValue();
                dict_ = "<< ";
            } else {
                writeToken(token);
            }
            return;
        case State::dictionary:
            raw_ += token.getRawValue();
            if (token.isWord("ID"))
                state_ = State::data;
            else
                dict_ += token.getRawValue();
            return;
        case State::data:
            raw_ += token.getRawValue();
            if (token.getType() == QPDFTokenizer::tt_inline_image) {
                data_ = token.getValue();
                state_ = State::end;
            }
            return;
        case State::end:
            if (token.getType() == QPDFTokenizer::tt_space) {
                raw_ += token.getRawValue();
                return;
            }
            state_ = State::content;
            if (token.isWord("EI")) {
                raw_ += token.getRawValue();
                finishImage();
                return;
            }
            write(raw_);  // no EI where one belongs: all of it stays as it stood
            handleToken(token);
            return;
        }
    }

    void handleEOF() override {
        if (state_ != State::content) write(raw_);
        state_ = State::content;
    }

    const std::vector<std::pair<std::string, Obj>>& added() const { return added_; }

private:
    enum class State { content, dictionary, data, end };

    void finishImage() {
        std::optional<Obj> image = makeImage();
        if (!image) {
            write(raw_);
            return;
        }
        std::string name;
        for (int n = static_cast<int>(added_.size()) + 1; name.empty() || taken_.count(name); ++n)
            name = "/IIm" + std::to_string(n);
        taken_.insert(name);
        added_.emplace_back(name, *image);
        write(name + " Do\n");
    }

    // The colour space an inline image names: an abbreviation, a device
    // space, or an entry of the resources' colour spaces.
    std::optional<Obj> colourSpace(Obj value) {
        if (!value.isName()) return value;
        const std::string& n = value.getName();
        if (n == "/G" || n == "/DeviceGray") return Obj::newName("/DeviceGray");
        if (n == "/RGB" || n == "/DeviceRGB") return Obj::newName("/DeviceRGB");
        if (n == "/CMYK" || n == "/DeviceCMYK") return Obj::newName("/DeviceCMYK");
        Obj spaces = resources_.isDictionary() ? resources_.getKey("/ColorSpace") : Obj::newNull();
        if (spaces.isDictionary() && spaces.hasKey(n)) return spaces.getKey(n);
        return std::nullopt;
    }

    std::optional<Obj> makeImage() {
        Obj abbreviated;
        try {
            abbreviated = Obj::parse(dict_ + ">>", "inline image dictionary");
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (!abbreviated.isDictionary()) return std::nullopt;
        Obj dict = Obj::newDictionary();
        dict.replaceKey("/Type", Obj::newName("/XObject"));
        dict.replaceKey("/Subtype", Obj::newName("/Image"));
        for (const std::string& key : abbreviated.getKeys()) {
            std::string full = fullKey(key);
            if (full == "/L" || full == "/Length" || full == "/Type" || full == "/Subtype") continue;
            Obj value = abbreviated.getKey(key);
            if (full == "/ColorSpace") {
                std::optional<Obj> space = colourSpace(value);
                if (!space) return std::nullopt;
                value = *space;
            } else if (full == "/Filter") {
                value = fullFilters(value);
            }
            dict.replaceKey(full, value);
        }
        std::optional<Shape> shape = shapeFor(dict, rec_);
        if (!shape) return std::nullopt;
        Obj image = q_.newStream(data_);
        image.replaceDict(dict);
        // Data that does not decode to the whole image stays inline, where
        // it was before: a reader may find its end elsewhere.
        if (!samplesOf(image, *shape)) return std::nullopt;
        return image;
    }

    QPDF& q_;
    Obj resources_;
    const OptimizerRecord& rec_;
    State state_ = State::content;
    std::string raw_, dict_, data_;
    std::set<std::string> taken_;
    std::vector<std::pair<std::string, Obj>> added_;
};

// The decoded content of a page or form; none when a stream does not decode.
std::optional<std::string> contentOf(QPDFPageObjectHelper& holder) {
    Obj oh = holder.getObjectHandle();
    std::vector<Obj> streams = oh.isFormXObject() ? std::vector<Obj>{oh} : holder.getPageContents();
    std::string text;
    for (Obj s : streams) {
        if (!s.isStream() || appendDecoded(s, text, kMaxDecoded) != Decoded::whole) return std::nullopt;
        text += '\n';
    }
    return text;
}

size_t convertIn(QPDF& q, QPDFPageObjectHelper& holder, const OptimizerRecord& rec) {
    std::optional<std::string> content = contentOf(holder);
    if (!content || !mayHoldInlineImage(*content)) return 0;
    Obj oh = holder.getObjectHandle();
    const bool form = oh.isFormXObject();
    Obj holderDict = form ? oh.getDict() : oh;
    // A form without resources of its own draws with those of the page
    // that draws it: resources made for it would hide them.
    if (form && !holderDict.getKey("/Resources").isDictionary()) return 0;
    InlineImages images(q, form ? holderDict.getKey("/Resources") : holder.getAttribute("/Resources", false), rec);
    std::string rewritten;
    try {
        Pl_String sink("content", nullptr, rewritten);
        holder.filterContents(&images, &sink);
    } catch (const std::exception&) {
        return 0;
    }
    if (images.added().empty()) return 0;
    // The images go into resources of this holder's own: pages or forms
    // that shared its resources keep theirs as they were.
    Obj resources = form ? holderDict.getKey("/Resources") : holder.getAttribute("/Resources", true);
    resources = !resources.isDictionary() ? Obj::newDictionary()
                : resources.isIndirect()  ? resources.shallowCopy()
                                          : resources;
    holderDict.replaceKey("/Resources", resources);
    Obj xobjects = resources.getKey("/XObject");
    xobjects = xobjects.isDictionary() ? xobjects.shallowCopy() : Obj::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    for (const auto& [name, image] : images.added()) xobjects.replaceKey(name, image);
    if (form)
        oh.replaceStreamData(rewritten, Obj::newNull(), Obj::newNull());
    else
        oh.replaceKey("/Contents", q.newStream(rewritten));
    return images.added().size();
}

} // namespace

size_t convertInlineImages(QPDF& q, const OptimizerRecord& rec) {
    size_t converted = 0;
    std::set<QPDFObjGen> seen;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
        std::vector<Obj> forms;
        page.forEachFormXObject(true, [&](Obj& form, Obj&, std::string const&) {
            if (seen.insert(form.getObjGen()).second) forms.push_back(form);
        });
        converted += convertIn(q, page, rec);
        for (Obj& form : forms) {
            QPDFPageObjectHelper holder(form);
            converted += convertIn(q, holder, rec);
        }
    }
    return converted;
}

size_t recompressImages(QPDF& q, const OptimizerRecord& rec) {
    std::vector<Obj> images;
    std::set<QPDFObjGen> masks;  // soft and explicit masks: their edges stay exact
    for (Obj obj : q.getAllObjects()) {
        if (!obj.isStream() || !obj.getDict().getKey("/Subtype").isNameAndEquals("/Image")) continue;
        images.push_back(obj);
        for (const char* key : {"/SMask", "/Mask"})
            if (Obj mask = obj.getDict().getKey(key); mask.isStream()) masks.insert(mask.getObjGen());
    }
    const int quality = rec.jpegQuality > 0 && rec.jpegQuality <= 100 ? rec.jpegQuality : 75;
    size_t done = 0;
    for (Obj& image : images) {
        if (masks.count(image.getObjGen())) continue;
        Obj dict = image.getDict();
        std::optional<Shape> shape = shapeFor(dict, rec);
        if (!shape) continue;
        std::optional<std::string> samples = samplesOf(image, *shape);
        if (!samples) continue;
        // The JPEG first: the lossless form needs measuring only against it.
        std::optional<std::string> jpeg = jpegOf(*samples, *shape, quality);
        if (!jpeg) continue;
        const bool keepLossless = onlyFlate(dict.getKey("/Filter"))
                                         ? image.getRawStreamData()->getSize() <= jpeg->size()
                                         : deflatesWithin(*samples, jpeg->size());
        if (keepLossless) continue;
        image.replaceStreamData(*jpeg, Obj::newName("/DCTDecode"), Obj::newNull());
        ++done;
    }
    return done;
}

ImagePassCounts optimizeImages(QPDF& q, const OptimizerRecord& rec) {
    ImagePassCounts counts;
    if (!(rec.options & kOptKeepInlineImages)) counts.inlineConverted = convertInlineImages(q, rec);
    counts.recompressed = recompressImages(q, rec);
    return counts;
}

} // namespace hostpdf
