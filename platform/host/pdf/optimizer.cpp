#include "optimizer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <sys/stat.h>

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "cos.h"
#include "documents.h"
#include "host.h"
#include "errors.h"
#include "images.h"
#include "paths.h"

namespace hostpdf {
namespace {

const char* const kBuiltinPresets = R"(
[Standard]
object-streams   = generate
compress-streams = yes
recompress-flate = yes
compression-level = 6
decode-level     = generalized
remove-unreferenced-resources = yes
min-pdf-version  = 1.5

[Smallest File]
object-streams   = generate
recompress-flate = yes
compression-level = 9
decode-level     = generalized
remove-unreferenced-resources = yes
optimize-images  = yes
jpeg-quality     = 60
image-min-width  = 64
image-min-height = 64
image-min-area   = 16384
remove-metadata  = yes
remove-thumbnails = yes
remove-piece-info = yes
coalesce-contents = yes
min-pdf-version  = 1.5

[Fast Web View]
object-streams   = disable
linearize        = yes
remove-unreferenced-resources = auto

[Archive Copy]
object-streams   = disable
decode-level     = none
remove-javascript = yes
remove-embedded-files = no
min-pdf-version  = keep
)";

std::string g_presetFile = "C:\\Host\\Settings\\OptimizerPresets.ini";

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

const std::map<std::string, uint32_t>& flagKeys() {
    static const std::map<std::string, uint32_t> keys{
        {"compress-streams", kOptCompressStreams},
        {"recompress-flate", kOptRecompressFlate},
        {"optimize-images", kOptOptimizeImages},
        {"keep-inline-images", kOptKeepInlineImages},
        {"linearize", kOptLinearize},
        {"remove-metadata", kOptRemoveMetadata},
        {"remove-thumbnails", kOptRemoveThumbnails},
        {"remove-javascript", kOptRemoveJavaScript},
        {"remove-embedded-files", kOptRemoveEmbeddedFiles},
        {"remove-bookmarks", kOptRemoveBookmarks},
        {"remove-structure", kOptRemoveStructure},
        {"remove-piece-info", kOptRemovePieceInfo},
        {"coalesce-contents", kOptCoalesceContents},
        {"remove-page-labels", kOptRemovePageLabels},
        {"generate-appearances", kOptGenerateAppearances},
        {"remove-unreferenced-resources", kOptRemoveUnreferencedResources},
    };
    return keys;
}

bool choice(const std::string& v, std::initializer_list<const char*> names, int32_t& out) {
    int32_t i = 0;
    for (const char* n : names) {
        if (v == n) {
            out = i;
            return true;
        }
        ++i;
    }
    return false;
}

bool number(const std::string& v, int32_t lo, int32_t hi, int32_t& out) {
    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) return false;
    int32_t n = std::stoi(v);
    if (n < lo || n > hi) return false;
    out = n;
    return true;
}

// Applies one key; false for an unknown key or a bad value.
bool applyKey(Preset& p, const std::string& key, const std::string& v) {
    if (key == "remove-unreferenced-resources" && v == "auto") {
        p.options = (p.options & ~uint32_t(kOptRemoveUnreferencedResources)) | kOptRemoveUnreferencedShared;
        return true;
    }
    if (key == "remove-unreferenced-resources") p.options &= ~uint32_t(kOptRemoveUnreferencedShared);
    if (auto it = flagKeys().find(key); it != flagKeys().end()) {
        if (v == "yes") {
            p.options |= it->second;
        } else if (v == "no") {
            p.options &= ~it->second;
        } else {
            return false;
        }
        return true;
    }
    if (key == "object-streams") return choice(v, {"preserve", "disable", "generate"}, p.objectStreams);
    if (key == "decode-level") return choice(v, {"none", "generalized", "specialized", "all"}, p.decodeLevel);
    if (key == "flatten-annotations") return choice(v, {"no", "all", "print", "screen"}, p.flatten);
    if (key == "compression-level") return number(v, 0, 9, p.compressionLevel);
    if (key == "jpeg-quality") return number(v, 1, 100, p.jpegQuality);
    if (key == "image-min-width") return number(v, 0, 1 << 30, p.imageMinWidth);
    if (key == "image-min-height") return number(v, 0, 1 << 30, p.imageMinHeight);
    if (key == "image-min-area") return number(v, 0, 1 << 30, p.imageMinArea);
    if (key == "min-pdf-version") {
        if (v == "keep") {
            p.keepVersion = true;
            return true;
        }
        int32_t major = 0, minor = 0;
        size_t dot = v.find('.');
        if (dot == std::string::npos || !number(v.substr(0, dot), 1, 2, major) ||
            !number(v.substr(dot + 1), 0, 9, minor))
            return false;
        p.keepVersion = false;
        p.minMajor = static_cast<int16_t>(major);
        p.minMinor = static_cast<int16_t>(minor);
        return true;
    }
    return false;
}

// Copies UTF-8 text into a NUL-terminated field, cut at a character boundary.
void copyName(const std::string& name, char* out, size_t size) {
    size_t n = std::min(name.size(), size - 1);
    while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    std::memcpy(out, name.data(), n);
    std::memset(out + n, 0, size - n);
}

void removeFromNames(QPDFObjectHandle root, const char* tree) {
    QPDFObjectHandle names = root.getKey("/Names");
    if (names.isDictionary()) names.removeKey(tree);
}

bool isJavaScriptAction(QPDFObjectHandle a) {
    return a.isDictionary() && a.getKey("/S").isNameAndEquals("/JavaScript");
}

// Whether two pages, or a page and a form on it, share a resource
// dictionary or its XObject dictionary. Reads only dictionaries, never
// page contents.
bool pagesShareResources(std::vector<QPDFPageObjectHelper>& pages) {
    std::set<QPDFObjGen> shared;  // indirect dictionaries met once already
    std::set<QPDFObjGen> visited; // forms walked, against cycles
    auto meet = [&shared](QPDFObjectHandle h) { return h.isIndirect() && !shared.insert(h.getObjGen()).second; };
    for (QPDFPageObjectHelper& page : pages) {
        std::vector<QPDFObjectHandle> holders{page.getObjectHandle()};
        while (!holders.empty()) {
            QPDFObjectHandle holder = holders.back();
            holders.pop_back();
            QPDFObjectHandle dict = holder.isStream() ? holder.getDict() : holder;
            QPDFObjectHandle resources = dict.getKey("/Resources");
            if (meet(resources)) return true;
            if (!resources.isDictionary()) continue;
            QPDFObjectHandle xobjects = resources.getKey("/XObject");
            if (meet(xobjects)) return true;
            if (!xobjects.isDictionary()) continue;
            for (const std::string& key : xobjects.getKeys()) {
                QPDFObjectHandle x = xobjects.getKey(key);
                if (x.isFormXObject() && visited.insert(x.getObjGen()).second) holders.push_back(x);
            }
        }
    }
    return false;
}

// Whether a name token `name` ("/F1") stands in content bytes: followed by
// a delimiter, white space or the end, so "/F1" is not found in "/F10".
bool namesToken(const std::string& contents, const std::string& name) {
    static const char* const kEnds = " \t\r\n\f/[]()<>{}%";
    for (size_t at = contents.find(name); at != std::string::npos; at = contents.find(name, at + 1)) {
        const size_t end = at + name.size();
        if (end == contents.size() || contents[end] == '\0' || std::strchr(kEnds, contents[end])) return true;
    }
    return false;
}

// Whether qpdf's removal of unreferenced resources may find a font or image
// to remove on this page. qpdf tokenizes every content stream for it, which
// costs more than the rest of a run on a page of text; a page whose contents
// name every entry of its /Font and /XObject dictionaries (a name standing
// only inside a string still counts, so such a resource is kept) and that
// uses no form, whose own resources qpdf would filter too, is left alone.
bool mayListUnusedResources(QPDFPageObjectHelper& page) {
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    if (!resources.isDictionary()) return false;
    std::vector<std::string> names;
    for (const char* type : {"/Font", "/XObject"}) {
        QPDFObjectHandle dict = resources.getKey(type);
        if (!dict.isDictionary()) continue;
        for (const std::string& key : dict.getKeys()) {
            if (dict.getKey(key).isFormXObject()) return true;
            names.push_back(key);
        }
    }
    if (names.empty()) return false;
    std::string contents;
    try {
        Pl_String sink("page contents", nullptr, contents);
        page.pipeContents(&sink);
    } catch (const std::exception&) {
        return true;  // qpdf's own pass says what is wrong with them
    }
    for (const std::string& name : names)
        if (!namesToken(contents, name)) return true;
    return false;
}

void removeUnreferencedResources(std::vector<QPDFPageObjectHelper>& pages) {
    for (QPDFPageObjectHelper& page : pages)
        if (mayListUnusedResources(page)) page.removeUnreferencedResources();
}

void objectSteps(QPDF& q, const OptimizerRecord& rec, const OptimizerProgress& progress) {
    uint32_t o = rec.options;
    QPDFObjectHandle root = q.getRoot();
    QPDFPageDocumentHelper pdh(q);
    std::vector<QPDFPageObjectHelper> pages = pdh.getAllPages();
    if (o & kOptRemoveMetadata) root.removeKey("/Metadata");
    if (o & kOptRemoveJavaScript) {
        removeFromNames(root, "/JavaScript");
        if (isJavaScriptAction(root.getKey("/OpenAction"))) root.removeKey("/OpenAction");
        root.removeKey("/AA");
    }
    if (o & kOptRemoveEmbeddedFiles) removeFromNames(root, "/EmbeddedFiles");
    if (o & kOptRemoveBookmarks) {
        root.removeKey("/Outlines");
        if (root.getKey("/PageMode").isNameAndEquals("/UseOutlines"))
            root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseNone"));
    }
    if (o & kOptRemoveStructure) {
        root.removeKey("/StructTreeRoot");
        root.removeKey("/MarkInfo");
    }
    if (o & kOptRemovePieceInfo) root.removeKey("/PieceInfo");
    if (o & kOptRemovePageLabels) root.removeKey("/PageLabels");
    if (o & kOptGenerateAppearances) QPDFAcroFormDocumentHelper(q).generateAppearancesIfNeeded();
    if (rec.flatten != 0) {
        int required = 0, forbidden = an_invisible | an_hidden;
        if (rec.flatten == 2) required = an_print;
        if (rec.flatten == 3) forbidden |= an_no_view;
        pdh.flattenAnnotations(required, forbidden);
    }
    if ((o & kOptRemoveUnreferencedResources) || ((o & kOptRemoveUnreferencedShared) && pagesShareResources(pages)))
        removeUnreferencedResources(pages);

    auto total = static_cast<int32_t>(pages.size());
    int32_t done = 0;
    for (QPDFPageObjectHelper& page : pages) {
        QPDFObjectHandle p = page.getObjectHandle();
        if (o & kOptRemoveThumbnails) p.removeKey("/Thumb");
        if (o & kOptRemoveJavaScript) p.removeKey("/AA");
        if (o & kOptRemoveStructure) p.removeKey("/StructParents");
        if (o & kOptRemovePieceInfo) p.removeKey("/PieceInfo");
        if (o & kOptRemoveEmbeddedFiles) {
            QPDFObjectHandle annots = p.getKey("/Annots");
            if (annots.isArray()) {
                for (int i = annots.getArrayNItems() - 1; i >= 0; --i) {
                    QPDFObjectHandle a = annots.getArrayItem(i);
                    if (a.isDictionary() && a.getKey("/Subtype").isNameAndEquals("/FileAttachment"))
                        annots.eraseItem(i);
                }
            }
        }
        if (o & kOptCoalesceContents) page.coalesceContentStreams();
        if (progress) progress(++done, total, 1);
    }
    if (o & kOptOptimizeImages) optimizeImages(q, rec);
}

// Whether a value of one document equals one of another that numbers its
// objects alike: direct objects compared through, a reference by its
// number. A stream's data counts as the same when neither's was replaced and
// both were read at the same offset of the same bytes.
bool sameValue(QPDFObjectHandle a, QPDFObjectHandle b, bool top, int depth) {
    if (depth > 100) return false;  // deeper than qpdf reads: take it as changed
    if (!top && (a.isIndirect() || b.isIndirect()))
        return a.isIndirect() && b.isIndirect() && a.getObjGen() == b.getObjGen();
    const qpdf_object_type_e type = a.getTypeCode();
    if (type != b.getTypeCode()) return false;
    switch (type) {
    case ::ot_null:
        return true;
    case ::ot_boolean:
        return a.getBoolValue() == b.getBoolValue();
    case ::ot_integer:
        return a.getIntValue() == b.getIntValue();
    case ::ot_real:
        return a.getRealValue() == b.getRealValue();
    case ::ot_name:
        return a.getName() == b.getName();
    case ::ot_string:
        return a.getStringValue() == b.getStringValue();
    case ::ot_array: {
        const int n = a.getArrayNItems();
        if (n != b.getArrayNItems()) return false;
        for (int i = 0; i < n; ++i)
            if (!sameValue(a.getArrayItem(i), b.getArrayItem(i), false, depth + 1)) return false;
        return true;
    }
    case ::ot_dictionary: {
        const std::set<std::string> keys = a.getKeys();
        if (keys != b.getKeys()) return false;
        for (const std::string& k : keys)
            if (!sameValue(a.getKey(k), b.getKey(k), false, depth + 1)) return false;
        return true;
    }
    case ::ot_stream:
        return !a.isDataModified() && !b.isDataModified() && a.getParsedOffset() == b.getParsedOffset() &&
               a.getParsedOffset() >= 0 && sameValue(a.getDict(), b.getDict(), false, depth + 1);
    default:
        return false;
    }
}

// Whether `copy`, read from the bytes `open` was read from, holds what
// `open` holds now, object for object.
bool holdsTheSame(QPDF& open, QPDF& copy) {
    if (open.getObjectCount() != copy.getObjectCount()) return false;
    if (!sameValue(open.getTrailer(), copy.getTrailer(), true, 0)) return false;
    for (QPDFObjectHandle a : open.getAllObjects())
        if (!sameValue(a, copy.getObject(a.getObjGen()), true, 0)) return false;
    return true;
}

// The document the optimizer changes and writes, with the bytes it reads
// from (qpdf reads them as it goes, so they live as long as it).
struct WorkingCopy {
    std::shared_ptr<const std::string> bytes;
    std::shared_ptr<Buffer> written;
    QPDF q;
};

// The steps change the working copy, never the open document, which later
// calls and the close work on. The copy is the document read again from its
// own bytes, as qpdf reads a file, when it holds just what the open
// document holds; only a document changed since (or repaired at its open)
// is written out as it stands, its streams as stored, and read back.
std::unique_ptr<WorkingCopy> workingCopy(uint32_t pddoc, QPDF& open, const std::string& label) {
    std::shared_ptr<const std::string> source = cosDocSource(pdDocGetCosDoc(pddoc));
    if (source && !(pdDocGetFlags(pddoc) & kDocRepaired)) {
        // Bytes that do not read as a PDF (a converted file's, an image) hold
        // no copy of the document: it is written out as when it changed.
        try {
            auto work = std::make_unique<WorkingCopy>();
            work->bytes = source;
            work->q.setSuppressWarnings(true);
            work->q.processMemoryFile(label.c_str(), source->data(), source->size());
            work->q.getAllPages();
            settleTrailer(work->q);
            const bool same = holdsTheSame(open, work->q);
            // The open document's reading said it all already.
            const QpdfWarnings again = takeQpdfWarnings(work->q, label, false);
            takeQpdfWarnings(open, label);
            if (same && !again.reconstructed) return work;
        } catch (const std::exception&) {
        }
        logLine("optimizer: " + label + " changed since it was read; its copy is written out and read back");
    }
    auto work = std::make_unique<WorkingCopy>();
    QPDFWriter w(open);
    w.setOutputMemory();
    w.setDecodeLevel(qpdf_dl_none);
    w.setCompressStreams(false);
    w.write();
    takeQpdfWarnings(open, label);
    work->written = w.getBufferSharedPointer();
    work->q.setSuppressWarnings(true);
    work->q.processMemoryFile(label.c_str(), reinterpret_cast<const char*>(work->written->getBuffer()),
                              work->written->getSize());
    return work;
}

int g_flateLevel = -1;

// Puts the deflate level in force before the run back whatever happens.
struct FlateLevel {
    explicit FlateLevel(int level) : previous(g_flateLevel) {
        if (level > 0) setFlateLevel(level);
    }
    ~FlateLevel() { setFlateLevel(previous); }
    int previous;
};

// Whether the preset's writer settings aim at a smaller file, with nothing
// (linearization) that makes it larger on purpose.
bool compactingPreset(const OptimizerRecord& rec) {
    return !(rec.options & kOptLinearize) && (rec.objectStreams == 2 || (rec.options & kOptRecompressFlate));
}

uint64_t fileSize(const std::string& linuxPath) {
    struct stat st {};
    return ::stat(linuxPath.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// compact: the preset's object streams and Flate recompression; without,
// the objects keep their layout and Flate data stays as it is.
void writeOptimized(QPDF& work, const OptimizerRecord& rec, const std::string& path, bool compact) {
    QPDFWriter w(work);
    static const qpdf_object_stream_e streams[] = {qpdf_o_preserve, qpdf_o_disable, qpdf_o_generate};
    static const qpdf_stream_decode_level_e levels[] = {qpdf_dl_none, qpdf_dl_generalized, qpdf_dl_specialized,
                                                         qpdf_dl_all};
    int32_t objectStreams = rec.objectStreams >= 0 && rec.objectStreams <= 2 ? rec.objectStreams : 0;
    if (!compact && objectStreams == 2) objectStreams = 0;
    w.setObjectStreamMode(streams[objectStreams]);
    w.setCompressStreams((rec.options & kOptCompressStreams) != 0);
    w.setDecodeLevel(levels[rec.decodeLevel >= 0 && rec.decodeLevel <= 3 ? rec.decodeLevel : 1]);
    w.setRecompressFlate(compact && (rec.options & kOptRecompressFlate) != 0);
    w.setLinearization((rec.options & kOptLinearize) != 0);
    if (rec.minMajor > 0) w.setMinimumPDFVersion(std::to_string(rec.minMajor) + "." + std::to_string(rec.minMinor));
    writeQpdfFile(w, path);
}

} // namespace

void runObjectSteps(QPDF& q, const OptimizerRecord& rec) { objectSteps(q, rec, {}); }

void setPresetFile(const std::string& windowsPath) { g_presetFile = windowsPath; }

int flateLevel() { return g_flateLevel; }

void setFlateLevel(int level) {
    Pl_Flate::setCompressionLevel(level);
    g_flateLevel = level;
}
const std::string& presetFile() { return g_presetFile; }

std::vector<Preset> parsePresets(const std::string& text) {
    std::vector<Preset> out;
    std::set<std::string> seen;
    std::optional<Preset> current;
    bool broken = false;
    std::string why;  // the first bad entry of the current preset
    auto finish = [&] {
        if (!current) return;
        if (broken) {
            // The user sees this on standard error too, once: otherwise only a
            // later "not found" would tell that the preset is gone.
            std::string message = "optimizer preset \"" + current->name + "\" dropped: " +
                                  (why.empty() ? std::string("it has no name") : why);
            logLine(message);
            // (without a host, the log line itself goes to standard error)
            static std::set<std::string> told;
            if (host::Host::currentOrNull() && told.insert(message).second)
                std::fprintf(stderr, "host: %s\n", message.c_str());
        } else if (!seen.insert(current->name).second) {
            logLine("optimizer preset \"" + current->name + "\" given twice; the first one holds");
        } else {
            out.push_back(*current);
        }
        current.reset();
    };
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        line = trim(line);
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            finish();
            current = Preset{};
            current->name = trim(line.substr(1, line.size() - 2));
            broken = current->name.empty();
            why.clear();
            continue;
        }
        size_t eq = line.find('=');
        if (!current || eq == std::string::npos) {
            logLine("optimizer presets, line " + std::to_string(number) + ": ignored");
            continue;
        }
        std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        if (!applyKey(*current, key, value)) {
            logLine("optimizer presets, line " + std::to_string(number) + ": bad entry \"" + key + "\"");
            if (!broken)
                why = "line " + std::to_string(number) + ": the entry " + key + " = " + value + " is not valid";
            broken = true;
        }
    }
    finish();
    return out;
}

std::vector<Preset> builtinPresets() { return parsePresets(kBuiltinPresets); }

std::vector<Preset> optimizerPresets() {
    std::string linux;
    try {
        linux = HostPath::fromUser(g_presetFile).linux;
    } catch (const HostError&) {
        return builtinPresets();
    }
    std::ifstream in(linux, std::ios::binary);
    if (!in) return builtinPresets();
    std::ostringstream text;
    text << in.rdbuf();
    return parsePresets(text.str());
}

void fillOptimizerRecord(const std::string& presetName, uint32_t pddoc, OptimizerRecord& rec) {
    std::vector<Preset> all = optimizerPresets();
    for (size_t i = 0; i < all.size(); ++i) {
        const Preset& p = all[i];
        if (p.name != presetName) continue;
        // Bytes 0-11 belong to the caller.
        std::memset(reinterpret_cast<char*>(&rec) + 12, 0, sizeof rec - 12);
        rec.tag = kOptimizerRecordTag;
        rec.presetNumber = static_cast<uint32_t>(i + 1);
        rec.options = p.options;
        rec.objectStreams = p.objectStreams;
        rec.decodeLevel = p.decodeLevel;
        rec.compressionLevel = p.compressionLevel;
        rec.imageMinWidth = p.imageMinWidth;
        rec.imageMinHeight = p.imageMinHeight;
        rec.imageMinArea = p.imageMinArea;
        rec.jpegQuality = p.jpegQuality;
        rec.flatten = p.flatten;
        rec.minMajor = p.minMajor;
        rec.minMinor = p.minMinor;
        if (p.keepVersion && pddoc != 0) {
            std::string v = pdDocPdfVersion(pddoc);
            size_t dot = v.find('.');
            if (dot != std::string::npos) {
                rec.minMajor = static_cast<int16_t>(std::atoi(v.c_str()));
                rec.minMinor = static_cast<int16_t>(std::atoi(v.c_str() + dot + 1));
            }
        }
        copyName(p.name, rec.presetName, sizeof rec.presetName);
        return;
    }
    raise(hostErrNoPreset, "no optimizer preset \"" + presetName + "\"");
}

void runOptimizer(uint32_t pddoc, const OptimizerRecord& rec, const std::string& destination,
                  const OptimizerProgress& progress) {
    if (rec.size != sizeof(OptimizerRecord) || rec.tag != kOptimizerRecordTag) raise(hostErrOptimizerRecord);
    QPDF& open = cosDocQpdf(pdDocGetCosDoc(pddoc));
    if (open.isEncrypted())
        raise(hostErrSecurity, "the optimizer does not run on an encrypted document (" + pdDocPath(pddoc) + ")");
    std::string linuxDest = toLinuxPath(destination);
    std::string folder = linuxDest.substr(0, linuxDest.find_last_of('/'));
    struct stat st {};
    if (::stat(folder.empty() ? "/" : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        raise(hostErrAccessDenied, "the optimizer's destination folder does not exist: " + destination);
    if (int32_t code = takeFault(FaultOp::Optimize)) raise(code, "injected optimizer fault");

    const std::string label = pdDocPath(pddoc);
    // What other calls left qpdf to say about the document is theirs, logged now.
    takeQpdfWarnings(open, label);
    std::unique_ptr<WorkingCopy> work;
    try {
        work = workingCopy(pddoc, open, label);
        objectSteps(work->q, rec, progress);
    } catch (const HostError&) {
        throw;
    } catch (const std::exception& e) {
        raise(hostErrOptimizerFailed, label + ": " + e.what());
    }

    auto total = static_cast<int32_t>(work->q.getAllPages().size());
    if (progress) progress(total, total, 2);
    const uint64_t inputSize = pdDocPath(pddoc).empty() ? 0 : fileSize(toLinuxPath(pdDocPath(pddoc)));
    FlateLevel level(rec.compressionLevel);
    writeThroughTemp(
        linuxDest, hostErrOptimizerFailed,
        [&](const std::string& temp) {
            writeOptimized(work->q, rec, temp, true);
            // Object streams and Flate at a higher level make nearly every file
            // smaller; a small one, or one its producer compressed better, can
            // come out larger. It is written again with its objects laid out and
            // its Flate data as they came.
            if (compactingPreset(rec) && inputSize > 0 && fileSize(temp) > inputSize)
                writeOptimized(work->q, rec, temp, false);
        },
        FaultOp::Optimize);
    // qpdf writes what it cannot decode (or re-encode) as it is stored, and
    // says so: the document read, so its warnings are only logged.
    takeQpdfWarnings(work->q, label);
    if (progress) progress(total, total, 3);
}

} // namespace hostpdf
