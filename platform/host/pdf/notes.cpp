/*
 * Builds a new FDF document from a source document's annotations in two phases. Selection walks
 * the pages and records handles with page indexes; only then is the target created and filled. One
 * Copier serves the whole export, so an object that several annotations refer to arrives in the
 * target once. Reply links are set in a separate loop after the copying, when each taken
 * annotation has its counterpart.
 */
#include "notes.h"

#include <map>
#include <utility>

#include "documents.h"
#include "errors.h"
#include "paths.h"

namespace hostpdf {
namespace {

// Deep copies from one QPDF into another; each indirect object once.
class Copier {
public:
    explicit Copier(QPDF& to) : to_(to) {}

    // An indirect object is entered in done_ before its contents are copied, so a cycle ends at
    // the entry instead of recursing without end. In [5 0 R 5 0 R] the second item gets the copy
    // made for the first.
    QPDFObjectHandle copy(QPDFObjectHandle h) {
        if (h.isIndirect()) {
            auto it = done_.find(h.getObjGen());
            if (it != done_.end()) return it->second;
            if (h.isStream()) {
                QPDFObjectHandle s = to_.newStream();
                done_[h.getObjGen()] = s;
                QPDFObjectHandle dict = copyDirect(h.getDict());
                std::shared_ptr<Buffer> raw = h.getRawStreamData();
                s.replaceDict(dict);
                // The raw bytes are still encoded, so the copied filter and its parameters must go
                // with them.
                s.replaceStreamData(std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()),
                                    dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
                return s;
            }
            // The null reserves an object number that references met during the descent can
            // already point to; replaceObject then puts the real value under that number.
            QPDFObjectHandle placeholder = to_.makeIndirectObject(QPDFObjectHandle::newNull());
            done_[h.getObjGen()] = placeholder;
            QPDFObjectHandle copied = copyDirect(h);
            to_.replaceObject(placeholder.getObjGen(), copied);
            return to_.getObject(placeholder.getObjGen());
        }
        return copyDirect(h);
    }

private:
    // Ignores whether h itself is indirect, which lets copy() pass an indirect object here for its
    // contents; children go back through copy() and its done_ lookup.
    QPDFObjectHandle copyDirect(QPDFObjectHandle h) {
        if (h.isArray()) {
            QPDFObjectHandle a = QPDFObjectHandle::newArray();
            for (QPDFObjectHandle item : h.aitems()) a.appendItem(copy(item));
            return a;
        }
        if (h.isDictionary()) {
            QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
            for (const std::string& k : h.getKeys()) d.replaceKey(k, copy(h.getKey(k)));
            return d;
        }
        return h.shallowCopy();
    }

    QPDF& to_;
    std::map<QPDFObjGen, QPDFObjectHandle> done_;
};

// An annotation without a /Subtype counts as exported.
bool exported(QPDFObjectHandle annot) {
    QPDFObjectHandle sub = annot.getKey("/Subtype");
    return !(sub.isNameAndEquals("/Popup") || sub.isNameAndEquals("/Link") || sub.isNameAndEquals("/Widget"));
}

// Drops a Cos document being made unless it is handed out.
struct MadeCosDoc {
    uint32_t doc = 0;
    ~MadeCosDoc() {
        if (doc) cosDocRelease(doc);
    }
    // Zeroing doc makes the destructor skip the release, so ownership passes to the caller.
    uint32_t release() { return std::exchange(doc, 0); }
};

uint32_t exportNotes(uint32_t pddoc, std::vector<QPDFObjectHandle>& pages,
                     const std::function<bool(CosPair)>& accept, int32_t maxCount) {
    uint32_t source = pdDocGetCosDoc(pddoc);
    // The accepted annotations with their page index, chosen first: the
    // filter sees the document as it is.
    std::vector<std::pair<QPDFObjectHandle, int>> taken;
    for (size_t p = 0; p < pages.size(); ++p) {
        QPDFObjectHandle annots = pages[p].getKey("/Annots");
        if (!annots.isArray()) continue;
        for (QPDFObjectHandle a : annots.aitems()) {
            // Tested before accept, so the filter is not called once the limit is reached. The
            // break leaves one page's loop; later pages stop here too.
            if (maxCount > 0 && static_cast<int32_t>(taken.size()) >= maxCount) break;
            if (!a.isDictionary() || !exported(a)) continue;
            if (accept && !accept(cosWrap(source, a))) continue;
            taken.emplace_back(a, static_cast<int>(p));
        }
    }
    // Returns before a Cos document is created, so a result of 0 leaves nothing to release.
    if (taken.empty()) return 0;

    MadeCosDoc made{cosDocCreate()};
    const uint32_t fdf = made.doc;
    QPDF& to = cosDocQpdf(fdf);
    Copier copier(to);
    std::map<QPDFObjGen, QPDFObjectHandle> copies;  // source annotation -> its copy
    QPDFObjectHandle list = QPDFObjectHandle::newArray();
    for (auto& [annot, page] : taken) {
        // The page and pop-up links stay behind; /IRT is mended below.
        QPDFObjectHandle own = QPDFObjectHandle::newDictionary();
        // The copier follows each reference it is given, so /P would pull the page, and what it
        // refers to, into the export.
        for (const std::string& k : annot.getKeys())
            if (k != "/P" && k != "/Popup" && k != "/IRT") own.replaceKey(k, copier.copy(annot.getKey(k)));
        // Zero-based: an annotation on the first page gets 0.
        own.replaceKey("/Page", QPDFObjectHandle::newInteger(page));
        QPDFObjectHandle copy = to.makeIndirectObject(own);
        if (annot.isIndirect()) copies[annot.getObjGen()] = copy;
        list.appendItem(copy);
    }
    // Needs the finished map, as a reply may precede its target in the list. A reply whose target
    // was not taken ends up without /IRT.
    for (auto& [annot, page] : taken) {
        QPDFObjectHandle irt = annot.getKey("/IRT");
        if (!irt.isIndirect() || !annot.isIndirect()) continue;
        auto target = copies.find(irt.getObjGen());
        if (target != copies.end()) copies[annot.getObjGen()].replaceKey("/IRT", target->second);
    }
    QPDFObjectHandle body = QPDFObjectHandle::newDictionary();
    body.replaceKey("/F", QPDFObjectHandle::newString(windowsFileName(pdDocPath(pddoc))));
    body.replaceKey("/Annots", list);
    QPDFObjectHandle root = QPDFObjectHandle::newDictionary();
    root.replaceKey("/FDF", body);
    cosDocSetRoot(fdf, cosWrap(fdf, to.makeIndirectObject(root)));
    return made.release();
}

} // namespace

uint32_t pdDocExportNotes(uint32_t pddoc, const std::function<bool(CosPair)>& accept, int32_t maxCount) {
    // Fetched outside failingAs, so an error raised here is not covered by the export's error
    // code.
    std::vector<QPDFObjectHandle> pages = pdDocPages(pddoc);
    return failingAs(hostErrExportFailed, "comments of " + pdDocPath(pddoc),
                     [&] { return exportNotes(pddoc, pages, accept, maxCount); });
}

} // namespace hostpdf
