/*
 * Keeps handle tables for documents, acquired pages and views, and carries a document from a
 * file's bytes through qpdf to a saved file. An open reads the file once, has qpdf parse it and
 * hands the result to the Cos layer; a protected file stays pending until pdDocAuthorize gets the
 * right password. Documents are reference counted and a view holds one reference; the last release
 * drops the record together with its pages and its Cos document. A save is written to a temporary
 * file that then replaces the target. Listeners set in docEvents() are told of these steps as they
 * happen.
 */
#include "documents.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include "convert.h"
#include "handles.h"
#include "paths.h"

namespace hostpdf {
namespace {

// cosDoc stays 0 until the bytes have been parsed, and doc() refuses a record in that state. Code
// that must also reach a pending document goes through docs() directly.
struct DocRec {
    uint32_t cosDoc = 0;
    HostPath path;  // empty without a file
    int32_t flags = 0;
    // Starts at 1 for whoever opened or created the document; dropDoc runs when it reaches 0.
    int32_t refs = 1;
    std::string password;  // memory only
    // Taken from g_openCounter, so that pdDocList can sort by it.
    uint64_t openOrder = 0;
    // While an authorization procedure runs: the bytes waiting for a password.
    std::shared_ptr<const std::string> pending;
    std::string pendingLabel;
    // The open's repair permission, kept so that pdDocAuthorize parses under the same terms as the
    // first try.
    bool repairing = false;
    bool dropEncryption = false;  // the next save is written without it
};

// Holds no reference to its document: dropDoc removes the page records that belong to the document
// it drops.
struct PageRec {
    uint32_t pddoc;
    CosPair obj;
};

// Stands for one reference to the document, taken in avDocOpenFromPDDoc and given back in
// avDocClose.
struct ViewRec {
    uint32_t pddoc;
    std::string title;
    bool external = false;
    bool visible = true;
};

HandleTable<DocRec>& docs() {
    static HandleTable<DocRec> t(host::kTagDocs);
    return t;
}
HandleTable<PageRec>& pages() {
    static HandleTable<PageRec> t(host::kTagPages);
    return t;
}
HandleTable<ViewRec>& views() {
    static HandleTable<ViewRec> t(host::kTagViews);
    return t;
}
// View handles with the front one first. Code here looks up its entries in views() without testing
// for null, so a view has to leave both together, as avDocClose does.
std::vector<uint32_t>& frontToBack() {
    static std::vector<uint32_t> list;
    return list;
}
uint64_t g_openCounter = 0;
int g_untitled = 0;
// Holds at most one waiting code per operation; takeFault uses it up.
std::map<FaultOp, int32_t> g_faults;
uint64_t g_openSizeLimit = kDefaultOpenSizeLimit;

DocRec& doc(uint32_t pddoc) {
    DocRec& d = docs().get(pddoc);
    if (d.cosDoc == 0) raise(hostErrBadHandle, "document is waiting for its password");
    return d;
}

QPDF& qpdfOf(uint32_t pddoc) { return cosDocQpdf(doc(pddoc).cosDoc); }

std::string readWholeFile(const HostPath& path) {
    const std::string& linux = path.linux;
    const std::string& windowsPath = path.windows;
    struct stat st {};
    if (::stat(linux.c_str(), &st) != 0) {
        // The folder keeps its slash: /a/b.pdf gives /a/. Without a slash, npos + 1 wraps to 0,
        // the folder is empty and its check is skipped.
        std::string folder = linux.substr(0, linux.find_last_of('/') + 1);
        struct stat fst {};
        if (!folder.empty() && ::stat(folder.c_str(), &fst) != 0) raise(hostErrFolderNotFound, windowsPath);
        raise(hostErrFileNotFound, windowsPath);
    }
    if (S_ISDIR(st.st_mode)) raise(hostErrAccessDenied, windowsPath + " is a folder");
    // A FIFO would block and a device may never end: only regular files are read.
    if (!S_ISREG(st.st_mode)) raise(hostErrAccessDenied, windowsPath + " is not a regular file");
    // Tested before the buffer is allocated, so an oversized file costs no memory. A file of
    // exactly the limit still opens.
    if (static_cast<uint64_t>(st.st_size) > g_openSizeLimit)
        raise(hostErrTooLarge, windowsPath + " is larger than the open size limit (host.open-size-limit, " +
                                   std::to_string(g_openSizeLimit) + " bytes)");
    std::ifstream in(linux, std::ios::binary);
    if (!in) raise(hostErrAccessDenied, windowsPath);
    std::string all(static_cast<size_t>(st.st_size), '\0');
    in.read(all.data(), static_cast<std::streamsize>(all.size()));
    // A file that shrank after the stat gives a short read and fails here; bytes added since then
    // are not read.
    if (in.bad() || static_cast<size_t>(in.gcount()) != all.size()) raise(hostErrReadError, windowsPath);
    return all;
}

// The header may stand after other bytes, as long as it lies within the first 1024. A shorter file
// is searched whole.
bool looksLikePdf(const std::string& bytes) { return bytes.substr(0, 1024).find("%PDF") != std::string::npos; }

bool extensionIsPdf(const std::string& windowsPath) {
    std::string name = windowsFileName(windowsPath);
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    // The cast matters: tolower is undefined for a negative char, which a non-ASCII byte can be.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".pdf";
}

// Opens bytes with a password: the QPDF, or none when the password is wrong.
// qpdf may recover either way: whether the open may repair decides only over
// a file whose cross-reference table qpdf had to rebuild (`repaired`).
std::shared_ptr<QPDF> tryOpen(const std::shared_ptr<const std::string>& bytes, const std::string& label,
                              bool repair, const std::string& password, bool& repaired) {
    auto q = std::make_shared<QPDF>();
    q->setSuppressWarnings(true);
    try {
        // qpdf keeps the pointer and copies nothing, so the bytes must outlive the QPDF. That is
        // why finishOpen hands both to cosDocAdopt.
        q->processMemoryFile(label.c_str(), bytes->data(), bytes->size(), password.c_str());
        // Walking the page tree now lets damage show at open.
        q->getAllPages();
        // So does reading every object: qpdf rebuilds the table only when it
        // meets an object that is not where the table says, which may be any
        // object, and the repair mark is the open's to set, once.
        q->getObjectCount();
        // Done inside the try, so that a trailer qpdf cannot handle is reported as damage too.
        settleTrailer(*q);
    } catch (const QPDFExc& e) {
        // A wrong password is the one failure answered with null, which lets the caller ask for
        // another; the rest raise.
        if (e.getErrorCode() == qpdf_e_password) return nullptr;
        raise(hostErrDamaged, label + ": " + e.what());
    } catch (const std::exception& e) {
        raise(hostErrDamaged, label + ": " + e.what());
    }
    // Taken after the walks above, so the warnings they caused are included.
    QpdfWarnings said = takeQpdfWarnings(*q, label);
    repaired = said.reconstructed;
    if (repaired && !repair)
        raise(hostErrDamaged, label + ": damaged (" + said.cause + "), and the open may not repair it");
    return q;
}

void bindCos(uint32_t pddoc, DocRec& d) {
    // The callback holds the handle, not the record, and looks it up at each write: a record that
    // has gone is then simply not found.
    cosDocBind(d.cosDoc, pddoc, [pddoc] {
        if (DocRec* r = docs().find(pddoc)) r->flags |= kDocModified;
    });
}

// Turns a pending record into an open one, for both the direct open and pdDocAuthorize. The bytes
// pass to the Cos layer before pending lets go of them, and bindCos comes last because it needs
// the new cosDoc.
void finishOpen(uint32_t pddoc, DocRec& d, std::shared_ptr<QPDF> q, bool repaired) {
    d.cosDoc = cosDocAdopt(std::move(q), d.pending);
    d.pending.reset();
    if (repaired) d.flags |= kDocRepaired;
    bindCos(pddoc, d);
}

void dropDoc(uint32_t pddoc) {
    // The record leaves the table first, so a docGone listener that looks the handle up or
    // releases it again finds nothing, and the drop cannot run twice.
    std::unique_ptr<DocRec> d = docs().remove(pddoc);
    if (!d) return;
    if (docEvents().docGone) docEvents().docGone(pddoc);
    for (uint32_t p : pages().ids())
        if (pages().find(p)->pddoc == pddoc) pages().remove(p);
    if (d->cosDoc) cosDocRelease(d->cosDoc);
}

int viewCount(uint32_t pddoc) {
    int n = 0;
    for (uint32_t v : views().ids())
        if (views().find(v)->pddoc == pddoc) ++n;
    return n;
}

// A listener that was not set is skipped.
void notify(const std::function<void(uint32_t)>& f, uint32_t arg) {
    if (f) f(arg);
}

// Moves a view to the front and keeps the order of the others: with 1, 2, 3, bringing 3 forward
// gives 3, 1, 2. The listener runs after the list is settled, and not at all when the view was in
// front already.
void makeFront(uint32_t avdoc) {
    auto& list = frontToBack();
    bool wasFront = !list.empty() && list.front() == avdoc;
    list.erase(std::remove(list.begin(), list.end(), avdoc), list.end());
    list.insert(list.begin(), avdoc);
    if (!wasFront) notify(docEvents().frontChanged, avdoc);
}

std::string folderOf(const std::string& linuxPath) {
    size_t cut = linuxPath.find_last_of('/');
    // /a/b.pdf gives /a. For a file in the root folder the cut is 0 and would leave an empty text,
    // hence the special case.
    return cut == 0 ? "/" : linuxPath.substr(0, cut);
}

} // namespace

// Mends those trailer entries that would spoil a later save, and leaves sound ones alone. tryOpen
// runs it on each file it parses.
void settleTrailer(QPDF& q) {
    // qpdf writes the trailer's /Size (with the right count) only where
    // the trailer has one; a damaged trailer may lack it, and every file
    // saved from the document would then need repair to open again.
    QPDFObjectHandle trailer = q.getTrailer();
    if (trailer.isDictionary() && !trailer.hasKey("/Size"))
        trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(0));
    // qpdf's writer reads the first /ID entry as a string and throws on
    // anything else, so a damaged one would fail every save: it goes, and
    // the writer makes a new one. An encrypted file keeps its own, which
    // its key is made from.
    if (trailer.isDictionary() && trailer.hasKey("/ID") && !q.isEncrypted()) {
        QPDFObjectHandle id = trailer.getKey("/ID");
        if (!(id.isArray() && id.getArrayNItems() == 2 && id.getArrayItem(0).isString() &&
              id.getArrayItem(1).isString()))
            trailer.removeKey("/ID");
    }
}

namespace {
// A qpdf message without the file name, which the caller's text holds.
std::string withoutFile(const QPDFExc& e) {
    std::string where = e.getObject();
    // qpdf's helpers put the file into the object's description as well.
    const std::string& file = e.getFilename();
    // The ", " after the name goes with it: "C:\a.pdf, object 5 0" becomes "object 5 0". With an
    // offset of 120 the text then reads "object 5 0, offset 120: " and the message.
    if (!file.empty() && where.compare(0, file.size(), file) == 0)
        where.erase(0, where.size() > file.size() + 1 && where.compare(file.size(), 2, ", ") == 0 ? file.size() + 2
                                                                                                  : file.size());
    if (e.getFilePosition() > 0)
        where += (where.empty() ? "" : ", ") + std::string("offset ") + std::to_string(e.getFilePosition());
    return where.empty() ? e.getMessageDetail() : where + ": " + e.getMessageDetail();
}
} // namespace

QpdfWarnings takeQpdfWarnings(QPDF& q, const std::string& what, bool log) {
    // qpdf's one sign of a rebuilt table is the warning it gives as it
    // starts, right after the failure that made it rebuild.
    static const std::string kRebuilding = "Attempting to reconstruct cross-reference table";
    QpdfWarnings out;
    // getWarnings also empties qpdf's list, so a warning is handed out once; a later call here
    // sees newer ones only.
    std::vector<QPDFExc> warnings = q.getWarnings();
    for (size_t i = 0; i < warnings.size(); ++i) {
        out.texts.push_back(withoutFile(warnings[i]));
        // The first rebuild decides the cause; later ones leave it as it is.
        if (warnings[i].getMessageDetail() == kRebuilding && !out.reconstructed) {
            out.reconstructed = true;
            // The failure stands just before the notice: if warning 2 is the notice, the cause is
            // the text of warning 1. A notice at index 0 has nothing before it and gets a general
            // text.
            out.cause = i > 0 ? out.texts[i - 1] : std::string("the cross-reference table cannot be read");
        }
    }
    if (!log) return out;
    // The log is cut to this many lines plus a count of the rest, while the caller still gets all
    // the texts.
    const size_t shown = std::min(out.texts.size(), kQpdfWarningsLogged);
    for (size_t i = 0; i < shown; ++i) logLine("qpdf warning: " + what + ": " + out.texts[i]);
    if (shown < out.texts.size())
        logLine("qpdf warning: " + what + ": " + std::to_string(out.texts.size() - shown) + " more");
    if (out.reconstructed) logLine("qpdf rebuilt the cross-reference table of " + what + ": " + out.cause);
    return out;
}

DocEvents& docEvents() {
    static DocEvents events;
    return events;
}

// A second fault for the same operation replaces the first if that has not struck yet.
void injectFault(FaultOp op, int32_t code) { g_faults[op] = code; }

void setOpenSizeLimit(uint64_t bytes) {
    g_openSizeLimit = bytes;
    // Plug-ins see the code only: its text is where they learn the limit.
    host::setErrorText(hostErrTooLarge, "The file is larger than the host opens: its open size limit "
                                        "(host.open-size-limit) is " + std::to_string(bytes) + " bytes.");
}

// Removes the fault as it answers, so it strikes once and the next call works normally. 0 means
// there is none.
int32_t takeFault(FaultOp op) {
    auto it = g_faults.find(op);
    if (it == g_faults.end()) return 0;
    int32_t code = it->second;
    g_faults.erase(it);
    return code;
}

namespace {
// The document of a file's bytes, read once by the caller.
uint32_t openPdfBytes(const HostPath& path, std::shared_ptr<const std::string> bytes, bool doRepair,
                      const AuthorizeProc& authorize) {
    const std::string& windowsPath = path.windows;
    if (!looksLikePdf(*bytes)) raise(hostErrNotPDF, windowsPath);

    bool repaired = false;
    // The empty password comes first: it opens unprotected files, and also those encrypted with an
    // owner password alone.
    std::shared_ptr<QPDF> q = tryOpen(bytes, windowsPath, doRepair, "", repaired);
    auto rec = std::make_unique<DocRec>();
    rec->path = path;
    rec->openOrder = ++g_openCounter;
    // Set even when qpdf has already opened the file, because finishOpen takes the bytes from
    // here.
    rec->pending = bytes;
    rec->pendingLabel = windowsPath;
    rec->repairing = doRepair;
    // Added before any password is known, since the authorization procedure needs a handle to pass
    // to pdDocAuthorize.
    uint32_t pddoc = docs().add(std::move(rec));
    DocRec& d = docs().get(pddoc);
    if (q) {
        finishOpen(pddoc, d, std::move(q), repaired);
        return pddoc;
    }
    // Protected: the pending document waits for a password.
    bool refused = false;
    try {
        if (authorize) {
            // The procedure has to call pdDocAuthorize itself; its answer alone does not open the
            // document.
            refused = !authorize(pddoc);
        } else if (docEvents().askPassword) {
            if (std::optional<std::string> pw = docEvents().askPassword(windowsPath)) pdDocAuthorize(pddoc, *pw);
        }
    } catch (...) {
        // Without this, a procedure that throws would leave the pending record in the table with
        // nobody holding its handle.
        dropDoc(pddoc);
        throw;
    }
    // The procedure's answer counts as well: false refuses the open.
    if (refused || docs().get(pddoc).cosDoc == 0) {
        dropDoc(pddoc);
        raise(hostErrPasswordNeeded, windowsPath);
    }
    return pddoc;
}

} // namespace

uint32_t pdDocOpen(const HostPath& path, bool doRepair, const AuthorizeProc& authorize) {
    // Comes before the file is touched, so an injected fault does not depend on the path.
    if (int32_t code = takeFault(FaultOp::Open)) raise(code, "injected open fault");
    return openPdfBytes(path, std::make_shared<const std::string>(readWholeFile(path)), doRepair, authorize);
}

uint32_t pdDocOpen(const std::string& userPath, bool doRepair, const AuthorizeProc& authorize) {
    return pdDocOpen(HostPath::fromUser(userPath), doRepair, authorize);
}

// Answers true for a document that is already open, whatever the password. A wrong password
// answers false and leaves the bytes pending, so the caller may try again; a damaged file raises
// instead.
bool pdDocAuthorize(uint32_t pddoc, const std::string& password) {
    DocRec& d = docs().get(pddoc);
    if (d.cosDoc != 0) return true;
    if (!d.pending) return false;
    bool repaired = false;
    std::shared_ptr<QPDF> q = tryOpen(d.pending, d.pendingLabel, d.repairing, password, repaired);
    if (!q) return false;
    // Stored once it has opened the file, so pdDocPassword does not hand out a refused one.
    d.password = password;
    finishOpen(pddoc, d, std::move(q), repaired);
    return true;
}

namespace {
// A document without a file: new, or converted from another file type.
uint32_t adoptNew(std::shared_ptr<QPDF> q, std::shared_ptr<const std::string> source) {
    auto rec = std::make_unique<DocRec>();
    // Marked modified from the start, so that closing its view asks about saving although nothing
    // has been edited.
    rec->flags = kDocModified | kDocNeedsFullSave;
    rec->openOrder = ++g_openCounter;
    // Set before the record enters the table, so the document does not pass through the pending
    // state.
    rec->cosDoc = cosDocAdopt(std::move(q), std::move(source));
    uint32_t pddoc = docs().add(std::move(rec));
    // Has to follow add(), because the write callback needs the document's handle.
    bindCos(pddoc, docs().get(pddoc));
    return pddoc;
}
} // namespace

uint32_t pdDocCreate() {
    auto q = std::make_shared<QPDF>();
    q->emptyPDF();
    return adoptNew(std::move(q), nullptr);
}

// A document waiting for its password has a handle but does not count as valid.
bool pdDocValid(uint32_t pddoc) {
    DocRec* d = docs().find(pddoc);
    return d && d->cosDoc != 0;
}

void pdDocAddRef(uint32_t pddoc) { ++doc(pddoc).refs; }

// A handle that has gone is logged and not raised. The lookup goes past doc(), so a pending
// document can be released too.
void pdDocRelease(uint32_t pddoc) {
    DocRec* d = docs().find(pddoc);
    if (!d) {
        logLine("release of a document that is gone (" + std::to_string(pddoc) + ")");
        return;
    }
    if (--d->refs <= 0) dropDoc(pddoc);
}

void pdDocClose(uint32_t pddoc) {
    if (!docs().find(pddoc)) {
        logLine("close of a document that is gone (" + std::to_string(pddoc) + ")");
        return;
    }
    // A view depends on its reference, so the document cannot be closed under it; avDocClose has
    // to come first.
    if (viewCount(pddoc) > 0) raise(hostErrDocInUse);
    pdDocRelease(pddoc);
}

// Lists documents by the order they were opened in, leaving out those that wait for a password.
std::vector<uint32_t> pdDocList() {
    std::vector<uint32_t> out;
    for (uint32_t id : docs().ids())
        if (docs().find(id)->cosDoc != 0) out.push_back(id);
    std::sort(out.begin(), out.end(),
              [](uint32_t a, uint32_t b) { return docs().find(a)->openOrder < docs().find(b)->openOrder; });
    return out;
}

int32_t pdDocGetFlags(uint32_t pddoc) { return doc(pddoc).flags; }
// Adds to the flags already set and clears none: 1 with 4 gives 5. Clearing goes through
// pdDocClearFlags.
void pdDocSetFlags(uint32_t pddoc, int32_t flags) { doc(pddoc).flags |= flags; }
void pdDocClearFlags(uint32_t pddoc, int32_t flags) { doc(pddoc).flags &= ~flags; }
uint32_t pdDocGetCosDoc(uint32_t pddoc) { return doc(pddoc).cosDoc; }

// Answers 0 for a Cos document that no PDF document owns, and raises for a handle that is not
// valid.
uint32_t pdDocFromCosDoc(uint32_t cosdoc) {
    if (!cosDocValid(cosdoc)) raise(hostErrBadHandle);
    return cosDocOwner(cosdoc);
}

// Empty for a document without a file. The reference points into the record, and a save under
// another name changes the text behind it.
const std::string& pdDocPath(uint32_t pddoc) { return doc(pddoc).path.windows; }
const std::string& pdDocPassword(uint32_t pddoc) { return doc(pddoc).password; }

// Changes nothing in the document yet: pdDocSave reads the mark when it sets up its writer. The
// modified flag makes closing the view offer that save.
void pdDocRemoveSecurityAtNextSave(uint32_t pddoc) {
    DocRec& d = doc(pddoc);
    d.dropEncryption = true;
    d.flags |= kDocModified;
}

// qpdf opens encrypted files of the standard handler alone, so being encrypted is enough to name
// it.
std::string pdDocSecurityHandler(uint32_t pddoc) { return qpdfOf(pddoc).isEncrypted() ? "Standard" : ""; }

std::string pdDocPdfVersion(uint32_t pddoc) { return qpdfOf(pddoc).getPDFVersion(); }

// The reference is to qpdf's own list, so copy what must outlast a change to the pages.
const std::vector<QPDFObjectHandle>& pdDocPages(uint32_t pddoc) {
    DocRec& d = doc(pddoc);
    // qpdf keeps the list once it holds a page; an empty one is walked anew
    // at every call, over whatever Cos calls made of the tree.
    return failingAs(hostErrDamaged, d.path.windows + ": the page tree cannot be read",
                     [&]() -> const std::vector<QPDFObjectHandle>& { return cosDocQpdf(d.cosDoc).getAllPages(); });
}

int32_t pdDocNumPages(uint32_t pddoc) { return static_cast<int32_t>(pdDocPages(pddoc).size()); }

// Indexes count from 0: a document of three pages takes 0 to 2. Acquiring a page twice gives two
// handles, to be released separately, over the same Cos object.
uint32_t pdDocAcquirePage(uint32_t pddoc, int32_t index) {
    DocRec& d = doc(pddoc);
    const std::vector<QPDFObjectHandle>& all = pdDocPages(pddoc);
    if (index < 0 || static_cast<size_t>(index) >= all.size()) raise(hostErrBadPage);
    return pages().add(std::make_unique<PageRec>(PageRec{pddoc, cosWrap(d.cosDoc, all[index])}));
}

void pdPageRelease(uint32_t page) {
    if (!pages().remove(page)) logLine("release of a page that is gone");
}

CosPair pdPageCosObj(uint32_t page) { return pages().get(page).obj; }
uint32_t pdPageDoc(uint32_t page) { return pages().get(page).pddoc; }

namespace {
// A damaged file's page or annotation may be no dictionary at all; qpdf
// throws when asked for a key of one without its document.
QPDFObjectHandle keyOf(QPDFObjectHandle o, const char* key) {
    return o.isDictionary() ? o.getKey(key) : QPDFObjectHandle::newNull();
}
} // namespace

// Counts dictionary entries alone, the same rule pdPageGetAnnot follows, so an index below this
// count finds an annotation there.
int32_t pdPageNumAnnots(uint32_t page) {
    QPDFObjectHandle annots = keyOf(cosUnwrap(pages().get(page).obj), "/Annots");
    if (!annots.isArray()) return 0;
    int32_t n = 0;
    for (QPDFObjectHandle a : annots.aitems())
        if (a.isDictionary()) ++n;
    return n;
}

CosPair pdPageGetAnnot(uint32_t page, int32_t index) {
    PageRec& p = pages().get(page);
    QPDFObjectHandle annots = keyOf(cosUnwrap(p.obj), "/Annots");
    if (annots.isArray()) {
        int32_t n = 0;
        for (QPDFObjectHandle a : annots.aitems()) {
            if (!a.isDictionary()) continue;
            // n counts the dictionaries passed so far: in an array of dictionary, null,
            // dictionary, index 1 is the third entry. A negative index matches nothing and ends in
            // the raise below.
            if (n++ == index) return cosWrap(p.obj.doc, a);
        }
    }
    raise(hostErrBadIndex);
}

// Gives the name without its slash, or an empty text when the entry is absent or not a name.
std::string pdAnnotSubtype(CosPair annot) {
    QPDFObjectHandle sub = keyOf(cosUnwrap(annot), "/Subtype");
    return sub.isName() ? sub.getName().substr(1) : std::string();
}

void writeThroughTemp(const std::string& linuxTarget, int32_t failCode,
                      const std::function<void(const std::string& tempPath)>& write, FaultOp faultOp) {
    // The temporary file sits in the target's own folder, which keeps the replacement within one
    // file system. Until the move the target is untouched, and a failure on the way removes the
    // temporary file.
    std::string folder = folderOf(linuxTarget);
    std::string name = linuxTarget.substr(linuxTarget.find_last_of('/') + 1);
    std::string temp = folder + "/." + name + ".XXXXXX";
    // mkstemp replaces the X's in place and creates the file, readable by its owner alone, which
    // is why the mode is set later. The descriptor is closed at once because write opens the file
    // by its path.
    int fd = ::mkstemp(temp.data());
    if (fd < 0) raise(failCode, "cannot create a temporary file in " + folder + ": " + std::strerror(errno));
    ::close(fd);
    try {
        write(temp);
        // Strikes after a complete write, which leaves the old target in place and a finished
        // temporary file to clean up.
        if (int32_t code = takeFault(faultOp)) raise(code, "injected fault before the rename");
        // The new file gets the mode of the one it replaces (or the usual one).
        struct stat st {};
        ::chmod(temp.c_str(), ::stat(linuxTarget.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
        // Through the stand-in, so that a holder that keeps the target open
        // without delete sharing refuses the replacement (ERROR_SHARING_VIOLATION).
        const std::wstring from = host::widenAcp(HostPath::fromLinux(temp).windows);
        const std::wstring to = host::widenAcp(HostPath::fromLinux(linuxTarget).windows);
        if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
            raise(failCode, "cannot replace " + linuxTarget + ": Windows error " + std::to_string(GetLastError()));
    } catch (const HostError&) {
        ::unlink(temp.c_str());
        // A HostError keeps its own code; other exceptions get failCode below.
        throw;
    } catch (const std::exception& e) {
        ::unlink(temp.c_str());
        raise(failCode, linuxTarget + ": " + e.what());
    }
}

namespace {
// qpdf's output into a file, whose write-back to the disk the kernel starts
// for every few megabytes as they are written: the fsync after the last
// byte then waits for the tail only, not for the whole file.
class WriteBackFile : public Pipeline {
public:
    explicit WriteBackFile(FILE* f) : Pipeline("file", nullptr), f_(f) {}
    void write(unsigned char const* data, size_t len) override {
        if (len != 0 && std::fwrite(data, 1, len, f_) != len)
            throw std::runtime_error(std::string("write failed: ") + std::strerror(errno));
        written_ += len;
        // The flush comes first because sync_file_range acts on what the kernel already has. After
        // writes of 3 and 2 MiB the total passes 4 MiB, so 0 to 5 MiB is started and the next
        // range begins at 5. The call's result is not needed: the final fsync decides whether the
        // save worked.
        if (written_ - started_ >= kChunk && std::fflush(f_) == 0) {
            ::sync_file_range(::fileno(f_), static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                              SYNC_FILE_RANGE_WRITE);
            started_ = written_;
        }
    }
    // Empty because writeQpdfFile flushes, syncs and closes the file itself.
    void finish() override {}

private:
    static constexpr size_t kChunk = size_t(4) << 20;
    FILE* f_;
    size_t written_ = 0, started_ = 0;
};
} // namespace

// Reports failures as std::runtime_error, which writeThroughTemp turns into its failCode. It
// returns after fsync has succeeded, so the rename that follows does not put unfinished data in
// place.
void writeQpdfFile(QPDFWriter& w, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    WriteBackFile sink(f);
    w.setOutputPipeline(&sink);
    try {
        w.write();
    } catch (...) {
        std::fclose(f);
        throw;
    }
    // The order matters: the C buffer goes to the kernel, then the stream's error flag is read,
    // then the kernel's data goes to the disk.
    bool ok = std::fflush(f) == 0 && !std::ferror(f) && ::fsync(::fileno(f)) == 0;
    // Saved now, because fclose may overwrite errno. A failing fclose counts only when nothing
    // failed before it, so the first error is the one reported.
    int err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) throw std::runtime_error("cannot write " + path + ": " + std::strerror(err));
}

void pdDocSave(uint32_t pddoc, const SaveRequest& request) {
    DocRec& d = doc(pddoc);
    if (!request.path && d.path.empty()) raise(hostErrNoFile);
    // A copy, since d.path is assigned from it after the write.
    const HostPath target = request.path ? *request.path : d.path;
    const std::string& linuxTarget = target.linux;
    // Worked out before the write, because a save that is not a copy replaces d.path.
    const bool ownFile = !d.path.empty() && sameWindowsPath(target.windows, d.path.windows);
    QPDF& q = cosDocQpdf(d.cosDoc);
    // A monitor or notification procedure may release the document while
    // it is written: it stays until the save is over.
    ++d.refs;
    // Gives back the extra reference on every way out, including a throw. The catch is needed
    // because an exception leaving a destructor would end the process.
    struct Hold {
        uint32_t id;
        ~Hold() {
            try {
                pdDocRelease(id);
            } catch (...) {
                logLine("a document saved and released meanwhile did not close cleanly");
            }
        }
    } hold{pddoc};
    writeThroughTemp(
        linuxTarget, hostErrSaveFailed,
        [&](const std::string& temp) {
            // qpdf reads the original from the bytes held in memory, so the document's own file
            // can be the target.
            QPDFWriter w(q);
            w.setLinearization((request.flags & kSaveLinearized) != 0);
            if (d.dropEncryption) w.setPreserveEncryption(false);
            if (request.minMajor > 0)
                w.setMinimumPDFVersion(std::to_string(request.minMajor) + "." + std::to_string(request.minMinor));
            if (request.progress) {
                auto total = static_cast<int32_t>(q.getObjectCount());
                auto progress = request.progress;
                struct Reporter : QPDFWriter::ProgressReporter {
                    std::function<void(int32_t, int32_t)> f;
                    int32_t total = 0, last = -1;
                    void reportProgress(int pct) override {
                        // Reports once per ten percent. last starts at -1 so that 0 percent is
                        // reported too. With 200 objects, 30 percent reports 60 of 200, and 31 to
                        // 39 report nothing more.
                        int32_t tenth = pct / 10;
                        if (tenth == last) return;
                        last = tenth;
                        f(total * pct / 100, total);
                    }
                };
                auto r = std::make_shared<Reporter>();
                r->f = progress;
                r->total = total;
                w.registerProgressReporter(r);
            }
            writeQpdfFile(w, temp);
        },
        FaultOp::Save);
    // A copy leaves the document with its old path and still modified. Otherwise it belongs to the
    // target from now on.
    if (!(request.flags & kSaveCopy)) {
        DocRec& after = doc(pddoc);
        after.path = target;
        after.flags &= ~(kDocModified | kDocNeedsFullSave);
    }
    // Cleared after a copy as well, since the request is for one save. A failed save throws before
    // this line and keeps it.
    doc(pddoc).dropEncryption = false;
    // A copy written over the document's own file changes that file too, so it is announced as
    // well.
    if (ownFile || !(request.flags & kSaveCopy)) notify(docEvents().docFileChanged, pddoc);
    notify(docEvents().docDidSave, pddoc);
    // avAppDocs() returns a copy, so a listener that reorders the views does not disturb this
    // walk.
    for (uint32_t v : avAppDocs())
        if (views().find(v)->pddoc == pddoc) notify(docEvents().viewDocDidSave, v);
}

uint32_t avDocOpenFromPDDoc(uint32_t pddoc, const std::string& title, bool visible) {
    DocRec& d = doc(pddoc);
    // The view's own reference; the caller keeps the one it had.
    ++d.refs;
    std::string t = title;
    // The counter moves on only when such a title is needed: the first is Untitled-1, and closing
    // the document does not free its number.
    if (t.empty()) t = d.path.empty() ? "Untitled-" + std::to_string(++g_untitled) : windowsFileName(d.path.windows);
    uint32_t av = views().add(std::make_unique<ViewRec>(ViewRec{pddoc, t, false, visible}));
    frontToBack().insert(frontToBack().begin(), av);
    // The view is in the table and at the front of the list before either listener runs, so both
    // can look it up.
    notify(docEvents().viewOpened, av);
    notify(docEvents().frontChanged, av);
    return av;
}

uint32_t avDocOpenFromFile(const HostPath& path, const std::string& tempTitle, bool visible) {
    for (uint32_t v : avAppDocs()) {
        // A file that is already open comes to the front instead of being opened twice; the title
        // and visibility asked for are then not used.
        if (sameWindowsPath(doc(views().find(v)->pddoc).path.windows, path.windows)) {
            makeFront(v);
            return v;
        }
    }
    // Needed here as well, because this path calls openPdfBytes directly and does not pass through
    // pdDocOpen.
    if (int32_t code = takeFault(FaultOp::Open)) raise(code, "injected open fault");
    // Read once, for telling the file type and for the parse or conversion alike.
    auto bytes = std::make_shared<const std::string>(readWholeFile(path));
    uint32_t pddoc;
    if (looksLikePdf(*bytes)) {
        // Repair is allowed, and with no procedure given the password comes from the askPassword
        // listener.
        pddoc = openPdfBytes(path, bytes, true, {});
    } else if (extensionIsPdf(path.windows)) {
        // Named a PDF but without its header: a damaged PDF, not another
        // type. qpdf can rebuild some such files; only then does it open.
        bool repaired = false;
        std::shared_ptr<QPDF> q;
        try {
            q = tryOpen(bytes, path.windows, true, "", repaired);
        } catch (const HostError&) {
        }
        // Null stands for two cases here: tryOpen raised, or the file wants a password. Both end
        // in the same error.
        if (!q)
            raise(hostErrDamaged, path.windows + " is a damaged PDF: it has no PDF header and could not be recovered");
        auto rec = std::make_unique<DocRec>();
        rec->path = path;
        rec->openOrder = ++g_openCounter;
        rec->pending = bytes;
        rec->pendingLabel = path.windows;
        rec->repairing = true;
        pddoc = docs().add(std::move(rec));
        // Marked as repaired even if qpdf rebuilt nothing, since the missing header alone makes
        // the file damaged.
        finishOpen(pddoc, docs().get(pddoc), std::move(q), true);
    } else {
        // Another file type: converted into a new document without a file.
        std::shared_ptr<const std::string> source;
        // source comes back from convertToPdf and goes on to the Cos layer with the QPDF, as the
        // bytes of an opened file do.
        std::shared_ptr<QPDF> q = convertToPdf(path.linux, *bytes, source);
        pddoc = adoptNew(std::move(q), std::move(source));
    }
    std::string title = tempTitle.empty() ? windowsFileName(path.windows) : tempTitle;
    uint32_t av = avDocOpenFromPDDoc(pddoc, title, visible);
    // The open gave 1 and the view made it 2, so this brings it to 1 and avDocClose can drop the
    // document.
    --doc(pddoc).refs;  // the view's reference is the only one
    return av;
}

uint32_t avDocOpenFromFile(const std::string& userPath, const std::string& tempTitle, bool visible) {
    return avDocOpenFromFile(HostPath::fromUser(userPath), tempTitle, visible);
}

// Answers false, with the view still open, when the close is cancelled. A save that fails raises
// before the view is touched, so the changes are not lost.
bool avDocClose(uint32_t avdoc, bool noSave) {
    ViewRec* v = views().find(avdoc);
    if (!v) raise(hostErrBadHandle);
    // Copied out, because the record is gone by the time the document is released.
    uint32_t pddoc = v->pddoc;
    if (takeFault(FaultOp::Close)) return false;
    if (!noSave && (doc(pddoc).flags & kDocModified)) {
        // With no listener to ask, the changes are discarded.
        SaveAnswer answer = docEvents().askSaveChanges ? docEvents().askSaveChanges(avdoc) : kSaveAnswerDiscard;
        if (answer == kSaveAnswerCancel) return false;
        if (answer == kSaveAnswerSave) {
            SaveRequest req;
            req.flags = kSaveFull;
            if (doc(pddoc).path.empty()) {
                std::optional<std::string> p =
                    docEvents().askSavePath ? docEvents().askSavePath(avdoc) : std::optional<std::string>();
                // Giving no path cancels the whole close, not just the save.
                if (!p) return false;
                req.path = HostPath::fromUser(*p);
            }
            pdDocSave(pddoc, req);
        }
    }
    // viewWillClose runs while the view can still be looked up; viewGone runs after it has left
    // both the list and the table.
    notify(docEvents().viewWillClose, avdoc);
    auto& list = frontToBack();
    bool wasFront = !list.empty() && list.front() == avdoc;
    list.erase(std::remove(list.begin(), list.end(), avdoc), list.end());
    views().remove(avdoc);
    notify(docEvents().viewGone, avdoc);
    // Follows the view's removal, and drops the document unless somebody else holds a reference.
    pdDocRelease(pddoc);
    if (wasFront && !list.empty()) notify(docEvents().frontChanged, list.front());
    return true;
}

uint32_t avDocGetPDDoc(uint32_t avdoc) {
    ViewRec* v = views().find(avdoc);
    return v ? v->pddoc : 0;
}

// With several views on one document, answers the first in the table's order, which need not be
// the front one. 0 means there is none.
uint32_t avDocFromPDDoc(uint32_t pddoc) {
    for (uint32_t v : views().ids())
        if (views().find(v)->pddoc == pddoc) return v;
    return 0;
}

bool avDocValid(uint32_t avdoc) { return views().find(avdoc) != nullptr; }
const std::string& avDocTitle(uint32_t avdoc) { return views().get(avdoc).title; }

void avDocBringToFront(uint32_t avdoc) {
    views().get(avdoc);
    makeFront(avdoc);
}

bool avDocIsExternal(uint32_t avdoc) { return views().get(avdoc).external; }
void avDocSetExternal(uint32_t avdoc, bool external) { views().get(avdoc).external = external; }

uint32_t avAppGetActiveDoc() { return frontToBack().empty() ? 0 : frontToBack().front(); }
std::vector<uint32_t> avAppDocs() { return frontToBack(); }

// Views close first, without saving, so that their listeners hear of it; documents still left are
// then dropped whatever their reference count. An injected close fault holds up one round only, as
// takeFault removes it.
void closeAllDocuments() {
    while (!frontToBack().empty()) avDocClose(frontToBack().front(), true);
    for (uint32_t id : docs().ids()) dropDoc(id);
    g_faults.clear();
    // Goes through the setter so that the error text names the default limit again.
    setOpenSizeLimit(kDefaultOpenSizeLimit);
}

} // namespace hostpdf
