// The PDF services as entries of the host's tables, and the program's
// document and script actions, in this order:
// - what the entries share: calls of other host entries through the served
//   tables, Cos pairs, path names and texts, streams, records locked for a
//   call, saves that report to a plug-in's progress monitor;
// - the entries, table by table: Cos, PDModel (with the files handed out for
//   documents), Forms, AcroView, AcroViewUserInterface (the optimizer), ESHFT;
// - installEntries, which puts every one of them into the host's tables;
// - the documents' events as the host's notifications and the questions
//   they ask through the UI driver (save changes, password, save as);
// - PdfService: the settings it reads when installed, what it closes before
//   the plug-ins unload and what it puts back when the host ends;
// - the program options: the set-up ones (--presets, --profiles, --spool,
//   --convert) and the actions (--open, --script, --eval).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <sys/stat.h>
#include <map>
#include <sstream>

#include <windows.h>
#include <winsi/standin.h>

#include "HFTDecls.h"
#include "colour.h"
#include "convert.h"
#include "cos.h"
#include "documents.h"
#include "host.h"
#include "optimizer.h"
#include "paths.h"
#include "script.h"
#include "service.h"
#include "text.h"
#include "thumbnails.h"
#include "view_windows.h"
#include "file_menu.h"
#include "notes.h"
#include "printing.h"
#include "forms.h"
#include "summary.h"

namespace hostpdf {
namespace {

using host::Table;

// Calls of other host entries go through the served tables, so that
// replaced entries are honoured as for every other caller.
template <class P>
P hostEntry(Table t, ASUns32 sel) {
    // The table is looked up at each call and not kept, so an entry replaced between two calls is
    // found by the second one.
    HFT h = host::Host::current().table(t);
    // A withheld table comes back null. Raising here gives the caller a host error with the
    // table's name, where the indexing below would read through a null pointer.
    if (!h) host::raise(hostErrNotAvailable, std::string("table ") + host::tableName(t) + " is withheld");
    return reinterpret_cast<P>(h[sel]);
}
// The macro pastes two suffixes to the entry's name and yields a function pointer; the arguments
// follow in a second pair of parentheses. HOST_CALL(AcroSupport, ASFileGetPos)(file) becomes
// hostEntry<ASFileGetPosSELPROTO>(Table::AcroSupport, ASFileGetPosSEL)(file).
#define HOST_CALL(table, name) hostEntry<name##SELPROTO>(Table::table, name##SEL)

// CosObj is the form the entries exchange with plug-ins, CosPair the form of the Cos functions.
// Both hold the same document and object id, so pair and cos undo each other and no object is made
// or copied.
CosPair pair(CosObj o) { return {o.doc, o.id}; }
CosObj cos(CosPair p) { return {p.doc, p.id}; }

// The file system argument has no name because it plays no part: the path name alone decides the
// text. A null path name raises, so callers with an optional path must test it first, as
// pdDocSaveE does.
std::string pathText(ASFileSys, ASPathName path) {
    if (!path) host::raise(hostErrBadParm, "no path name");
    return host::pathText(path);
}
// A path name of a host entry: Windows form by the entry's contract.
HostPath pathOf(ASFileSys fs, ASPathName path) { return HostPath::fromWindows(pathText(fs, path)); }

// A missing text counts as an empty one, which lets titles and preset names be left out without a
// test at each entry.
std::u16string textOf(ASText t) { return t ? host::textUnits(t) : std::u16string(); }

// Whoever asks for the text has to end it or hand it on; avGetOptimizerPresets does both,
// depending on how far it gets.
ASText newText(const std::u16string& s) { return host::makeText(s); }

// The rest of a stream from start on, at most length bytes (-1: all).
std::string readStream(ASStm stm, ASInt32 start, ASInt32 length) {
    // The whole stream is read and then cut, so the source is read through even when few bytes are
    // wanted. Of ten bytes, start 4 and length 3 give the bytes 4 to 6.
    std::string all = host::readStream(stm);
    // The start is held between 0 and the size, because substr throws when it begins past the end.
    // With ten bytes, start 25 becomes 10 and gives an empty string; a negative start counts as 0.
    // A length that reaches past the end is cut by substr itself.
    size_t from = start > 0 ? std::min(all.size(), static_cast<size_t>(start)) : 0;
    return length >= 0 ? all.substr(from, static_cast<size_t>(length)) : all.substr(from);
}

// Handle 0 stands for "not given" and yields null, which the callers take as a missing monitor or
// missing data. A locked handle stays locked until unlock is called with it, so the two calls must
// be paired on each way out, raises included.
template <class T>
T* locked(ASUns32 handle) {
    return handle ? static_cast<T*>(GlobalLock(HGLOBAL(handle))) : nullptr;
}
void unlock(ASUns32 handle) {
    if (handle) GlobalUnlock(HGLOBAL(handle));
}

// Progress of a save, reported to a plug-in's monitor record.
std::function<void(int32_t, int32_t)> monitorProgress(const ASProgressMonitorRec* mon, void* data, bool& begun) {
    // Without a monitor the result is an empty function and begun stays false, so saveWithMonitor
    // does not end an operation that was never begun.
    if (!mon) return {};
    if (mon->beginOperation) host::callBackVoid(mon->beginOperation, "progress monitor", data);
    // Set after the call of beginOperation and also when the record has no such procedure: from
    // here on the operation counts as begun, and endOperation is due.
    begun = true;
    // The flag durationSet lives inside the lambda, hence mutable. The total is sent once, with
    // the first report: the reports (0, 8) and (1, 8) give setDuration(8), setCurrValue(0),
    // setCurrValue(1). A total that changes later is not sent. mon and data are kept as plain
    // pointers and must stay valid until the save is over.
    return [mon, data, durationSet = false](int32_t done, int32_t total) mutable {
        if (!durationSet && mon->setDuration) host::callBackVoid(mon->setDuration, "progress monitor", total, data);
        durationSet = true;
        if (mon->setCurrValue) host::callBackVoid(mon->setCurrValue, "progress monitor", done, data);
    };
}

// The request comes by value because the progress function is added to it; the caller's own
// request stays without pointers to the monitor.
void saveWithMonitor(PDDoc doc, SaveRequest req, const ASProgressMonitorRec* mon, void* data) {
    bool begun = false;
    req.progress = monitorProgress(mon, data, begun);
    try {
        pdDocSave(doc, req);
    } catch (...) {
        // A failed save still ends the operation, so the monitor sees its begin and end paired. It
        // is told first, and then the same error goes on to the caller.
        if (begun && mon->endOperation) host::callBackVoid(mon->endOperation, "progress monitor", data);
        throw;
    }
    if (begun && mon->endOperation) host::callBackVoid(mon->endOperation, "progress monitor", data);
}

// Records name the monitor and its data by GMEM_FIXED handles, locked for the call.
void saveWithLockedMonitor(PDDoc d, const SaveRequest& req, ASUns32 monHandle, ASUns32 dataHandle) {
    // Both locks are held for the whole save, since the progress function reads the record and
    // passes the data pointer on with each report.
    const auto* mon = locked<ASProgressMonitorRec>(monHandle);
    void* data = locked<void>(dataHandle);
    try {
        saveWithMonitor(d, req, mon, data);
    } catch (...) {
        // The error goes on only after both locks are given back; otherwise a failed save would
        // leave the plug-in's memory locked.
        unlock(monHandle);
        unlock(dataHandle);
        throw;
    }
    unlock(monHandle);
    unlock(dataHandle);
}

// ---- Cos
ASInt32 cosObjGetType(CosObj o) { return cosType(pair(o)); }
ASBool cosObjIsIndirect(CosObj o) { return cosIsIndirect(pair(o)); }
CosDoc cosObjGetDoc(CosObj o) { return cosGetDoc(pair(o)); }
ASBool cosObjEqual(CosObj a, CosObj b) { return cosEqual(pair(a), pair(b)); }
ASUns32 cosObjHash(CosObj o) { return cosHash(pair(o)); }
// The null object needs no document: document 0 and id 0 stand for it.
CosObj cosNewNull() { return {0, 0}; }
CosObj cosNewIntegerE(CosDoc d, ASBool ind, ASInt32 v) { return cos(cosNewInteger(d, ind, v)); }
CosObj cosNewFloatE(CosDoc d, ASBool ind, float v) { return cos(cosNewReal(d, ind, v)); }
CosObj cosNewBooleanE(CosDoc d, ASBool ind, ASBool v) { return cos(cosNewBoolean(d, ind, v != 0)); }
// Atoms are used only on the plug-in's side. The Cos functions take and give names as text, so
// atomText stands on the way in and host::atom on the way out, here and in the dictionary entries.
CosObj cosNewNameE(CosDoc d, ASBool ind, ASAtom a) { return cos(cosNewName(d, ind, host::atomText(a))); }
CosObj cosNewStringE(CosDoc d, ASBool ind, const char* bytes, ASUns32 len) {
    // A null pointer is accepted only with length 0 and then makes an empty string. The length is
    // passed on explicitly, so zero bytes inside the string are kept.
    if (!bytes && len) host::raise(hostErrBadParm, "string without bytes");
    return cos(cosNewString(d, ind, std::string(bytes ? bytes : "", len)));
}
// The last argument has no name and no effect, here and for dictionaries: whatever number a caller
// gives, the new object is made in the same way.
CosObj cosNewArrayE(CosDoc d, ASBool ind, ASInt32) { return cos(cosNewArray(d, ind)); }
CosObj cosNewDictE(CosDoc d, ASBool ind, ASInt32) { return cos(cosNewDict(d, ind)); }
CosObj cosNewStreamE(CosDoc d, ASBool ind, ASStm stm, ASInt32 start, ASBool encode, CosObj attrs, CosObj parms,
                     ASInt32 length) {
    // PDF allows streams only as indirect objects. The test comes before the source is touched, so
    // a refused call leaves the position of the caller's stream alone.
    if (!ind) host::raise(hostErrDirectStream);
    if (!stm) host::raise(hostErrBadParm, "stream without a source");
    // Read now: the caller closes its source right after this returns.
    std::string data = readStream(stm, start, length);
    return cos(cosNewStream(d, ind, data, encode != 0, pair(attrs), pair(parms)));
}
ASInt32 cosIntegerValueE(CosObj o) { return cosIntegerValue(pair(o)); }
float cosFloatValueE(CosObj o) { return static_cast<float>(cosFloatValue(pair(o))); }
ASBool cosBooleanValueE(CosObj o) { return cosBooleanValue(pair(o)); }
ASAtom cosNameValueE(CosObj o) { return host::atom(cosNameValue(pair(o))); }
// A PDF string may contain zero bytes, so its true length goes out through len. A caller that
// passes null for len can only read up to the first zero byte.
const char* cosStringValueE(CosObj o, ASUns32* len) {
    const std::string& s = cosStringValue(pair(o));
    if (len) *len = static_cast<ASUns32>(s.size());
    return s.c_str();
}
ASInt32 cosArrayLengthE(CosObj a) { return cosArrayLength(pair(a)); }
CosObj cosArrayGetE(CosObj a, ASInt32 i) { return cos(cosArrayGet(pair(a), i)); }
void cosArrayPutE(CosObj a, ASInt32 i, CosObj v) { cosArrayPut(pair(a), i, pair(v)); }
void cosArrayInsertE(CosObj a, ASInt32 i, CosObj v) { cosArrayInsert(pair(a), i, pair(v)); }
void cosArrayRemoveNthE(CosObj a, ASInt32 i) { cosArrayRemoveNth(pair(a), i); }
CosObj cosDictGetE(CosObj d, ASAtom k) { return cos(cosDictGet(pair(d), host::atomText(k))); }
void cosDictPutE(CosObj d, ASAtom k, CosObj v) { cosDictPut(pair(d), host::atomText(k), pair(v)); }
ASBool cosDictKnownE(CosObj d, ASAtom k) { return cosDictKnown(pair(d), host::atomText(k)); }
void cosDictRemoveE(CosObj d, ASAtom k) { cosDictRemove(pair(d), host::atomText(k)); }
// The procedure expects Cos objects for both key and value, so a direct name is made in the
// dictionary's document for each key. A zero answer of the procedure reaches cosDictEnum as false.
ASBool cosDictEnumE(CosObj d, ASCallback proc, void* data) {
    return cosDictEnum(pair(d), [&](const std::string& key, CosPair value) {
        CosObj k = cos(cosNewName(d.doc, false, key));
        return host::callBack<ASBool>(proc, "Cos enumeration", ASBool(false), k, cos(value), data) != 0;
    });
}
CosObj cosStreamDictE(CosObj s) { return cos(cosStreamDict(pair(s))); }
// A mode other than 0 is passed to cosStreamData as true. Without data the answer is stream 0 and
// nothing is opened; otherwise the new stream runs over its own copy of the bytes, apart from the
// Cos object.
ASStm cosStreamOpenStmE(CosObj s, ASInt32 mode) {
    std::optional<std::string> data = cosStreamData(pair(s), mode != 0);
    if (!data) return 0;
    return host::openMemoryStream(std::move(*data));
}
ASInt32 cosStreamLengthE(CosObj s) { return cosStreamLength(pair(s)); }
CosObj cosDocGetRootE(CosDoc d) { return cos(cosDocGetRoot(d)); }
CosDoc cosDocCreateE() { return cosDocCreate(); }
void cosDocCloseE(CosDoc d) { cosDocClose(d); }
// The document is written where the file's position stands, not at its beginning. Parameters may
// be missing altogether, but a record that is given must have the expected size before its header
// field is read.
void cosDocSaveToFile(CosDoc d, ASFile file, ASUns32, const CosDocSaveParamsRec* params) {
    if (params && params->size != sizeof(CosDocSaveParamsRec)) host::raise(hostErrBadParm, "record of a wrong size");
    std::string header = "%PDF-1.7";
    if (params && params->header) {
        // The header text is copied into the string while its handle is locked; after the unlock
        // the pointer may no longer be used. If locking yields nothing, the default header stays.
        if (const char* text = locked<const char>(params->header)) header = text;
        unlock(params->header);
    }
    // The start is used twice: the serializer gets it together with the header, and the new end of
    // the file is counted from it. From position 100, a document of 5000 bytes ends the file at
    // 5100.
    ASUns32 start = HOST_CALL(AcroSupport, ASFileGetPos)(file);
    std::string bytes = cosDocSerialize(d, header, start);
    // A short write raises before the file's end is moved, so the cut below happens only after a
    // complete write.
    if (HOST_CALL(AcroSupport, ASFileWrite)(file, bytes.data(), static_cast<ASUns32>(bytes.size())) != bytes.size())
        host::raise(hostErrWriteError, "the Cos document was not written in full");
    // Whatever stood after it in the file goes.
    HOST_CALL(AcroSupport, ASFileSetEOF)(file, start + static_cast<ASUns32>(bytes.size()));
}
// The modified state is a flag of the PDDoc that owns the Cos document. A Cos document without
// such an owner, for instance one made only to be written out, has no place for the flag, and the
// call does nothing.
void cosDocSetDirty(CosDoc d, ASBool dirty) {
    PDDoc owner = pdDocFromCosDoc(d);
    if (!owner) return;
    if (dirty)
        pdDocSetFlags(owner, kDocModified);
    else
        pdDocClearFlags(owner, kDocModified);
}

// ---- PDModel
ASAtom pdAnnotGetSubtype(PDAnnot a) {
    // An empty subtype is answered with atom 0 and not with an atom for the empty text, so callers
    // can test for zero. pdDocGetSecurityHandlerName keeps the same rule for a document without a
    // handler.
    std::string s = pdAnnotSubtype(pair(a));
    return s.empty() ? 0 : host::atom(s);
}
PDDoc pdDocOpenE(ASPathName path, ASFileSys fs, ASCallback authProc, ASBool doRepair) {
    // The path is converted first, so a missing path name raises before the authorization
    // procedure can be called.
    const HostPath file = pathOf(fs, path);
    AuthorizeProc auth;
    if (authProc)
        auth = [authProc](uint32_t pending) {
            // The procedure receives the handle that pdDocOpen passes while the opening is still
            // under way. Without a procedure auth stays empty, and pdDocOpen can tell that nobody
            // is there to be asked.
            return host::callBack<ASBool>(authProc, "authorization", ASBool(false), PDDoc(pending)) != 0;
        };
    return pdDocOpen(file, doRepair != 0, auth);
}
PDDoc pdDocCreateE() { return pdDocCreate(); }
void pdDocReleaseE(PDDoc d) { pdDocRelease(d); }
void pdEnumDocs(ASCallback proc, void* data) {
    // The procedure may close documents while the list is being walked, so each handle is tested
    // right before it is passed on. A zero answer ends the walk.
    for (PDDoc d : pdDocList())
        if (pdDocValid(d) && !host::callBack<ASBool>(proc, "PDDoc enumeration", ASBool(false), d, data)) break;
}
ASAtom pdDocGetSecurityHandlerName(PDDoc d) {
    std::string name = pdDocSecurityHandler(d);
    return name.empty() ? 0 : host::atom(name);
}
// No password is the same as the empty password.
ASBool pdDocAuthorizeE(PDDoc d, const char* password) { return pdDocAuthorize(d, password ? password : ""); }
// Here the monitor and its data come as plain pointers, so no locking is needed, unlike in the
// entries that take a record. Without a path the request names none, and pdDocSave decides where
// the document goes.
void pdDocSaveE(PDDoc d, ASUns32 flags, ASPathName path, ASFileSys fs, const ASProgressMonitorRec* mon, void* data) {
    SaveRequest req;
    req.flags = flags;
    if (path) req.path = pathOf(fs, path);
    saveWithMonitor(d, req, mon, data);
}
void pdDocCloseE(PDDoc d) { pdDocClose(d); }
ASInt32 pdDocGetFlagsE(PDDoc d) { return pdDocGetFlags(d); }
void pdDocSetFlagsE(PDDoc d, ASInt32 f) { pdDocSetFlags(d, f); }
void pdDocClearFlagsE(PDDoc d, ASInt32 f) { pdDocClearFlags(d, f); }
CosDoc pdDocGetCosDocE(PDDoc d) { return pdDocGetCosDoc(d); }

// Files handed out for documents, by document and path.
std::map<PDDoc, std::pair<std::string, ASFile>>& documentFiles() {
    // One entry for each document, holding the path its file was opened under and the file. The
    // path is kept so that pdDocGetFile can notice when the document has since moved to another
    // one.
    static std::map<PDDoc, std::pair<std::string, ASFile>> files;
    return files;
}
// A document whose file was never asked for has no entry, and the call does nothing. The events
// docGone and docFileChanged both lead here.
void closeDocumentFile(PDDoc d) {
    auto it = documentFiles().find(d);
    if (it == documentFiles().end()) return;
    HOST_CALL(AcroSupport, ASFileClose)(it->second.second);
    documentFiles().erase(it);
}
// This runs from the destructor of PdfService, where the host may already be gone. HOST_CALL needs
// a current host, so in that case the files are not closed through the table and only the map is
// emptied.
void closeDocumentFiles() {
    for (auto& [doc, file] : documentFiles())
        if (host::Host::currentOrNull()) HOST_CALL(AcroSupport, ASFileClose)(file.second);
    documentFiles().clear();
}
// The file belongs to the host: repeated calls give the same one while the path stays the same,
// and it is closed by the document's events. The answer is 0 for a document without a path and for
// a file that cannot be opened.
ASFile pdDocGetFile(PDDoc d) {
    const std::string& path = pdDocPath(d);
    if (path.empty()) return 0;
    auto it = documentFiles().find(d);
    if (it != documentFiles().end() && it->second.first == path) return it->second.second;
    ASFileSys fs = HOST_CALL(AcroSupport, ASGetDefaultFileSys)();
    ASPathName name = host::makePath(path);
    ASFile file = 0;
    // Read and delete sharing: while a plug-in holds it, the file can still be moved or removed.
    ASErrorCode err = host::openFileSharing(name, 1, FILE_SHARE_READ | FILE_SHARE_DELETE, &file);
    // The path name is needed only for the opening. It is released before the error is looked at,
    // so that a failure does not leave it behind.
    HOST_CALL(AcroSupport, ASFileSysReleasePath)(fs, name);
    if (err != 0) {
        // A failure goes to the log, not to the caller as an error. An entry kept for an earlier
        // path stays in the map.
        host::log("the file of " + path + " cannot be opened (" + std::to_string(err) + ")");
        return 0;
    }
    // The file of the earlier path is closed only when the new one is open. It has to happen
    // before the assignment below, which overwrites the entry and with it the only record of the
    // old file.
    if (it != documentFiles().end()) HOST_CALL(AcroSupport, ASFileClose)(it->second.second);
    documentFiles()[d] = {path, file};
    return file;
}
ASInt32 pdDocGetNumPagesE(PDDoc d) { return pdDocNumPages(d); }
// Only the page range counts; the other arguments are in the journal.
void pdDocCreateThumbsE(PDDoc d, ASInt32 first, ASInt32 last, void*, void*, ASAtom, ASInt32, ASInt32, const char*,
                        const ASProgressMonitorRec*, void*, ASCallback, void*) {
    pdDocCreateThumbs(d, first, last);
}
PDPage pdDocAcquirePageE(PDDoc d, ASInt32 i) { return pdDocAcquirePage(d, i); }
void pdPageReleaseE(PDPage p) { pdPageRelease(p); }
CosObj pdPageGetCosObjE(PDPage p) { return cos(pdPageCosObj(p)); }
PDAnnot pdPageGetAnnotE(PDPage p, ASInt32 i) { return cos(pdPageGetAnnot(p, i)); }
// An annotation handle is its Cos object, so it goes back unchanged. pdAnnotGetSubtype and
// pdPageGetAnnotE rely on the same fact when they use pair and cos on annotations.
CosObj pdAnnotGetCosObj(PDAnnot a) { return a; }
ASInt32 pdPageGetNumAnnotsE(PDPage p) { return pdPageNumAnnots(p); }
void pdDocSaveWithParams(PDDoc d, const PDDocSaveParamsRec* rec) {
    // The size tells whether the caller was built with the same record layout; the fields are read
    // only after it matches.
    if (!rec || rec->size != sizeof(PDDocSaveParamsRec)) host::raise(hostErrBadParm, "save record of a wrong size");
    SaveRequest req;
    // Only the low 16 bits are taken as save flags: 0x00030005 becomes 0x0005.
    req.flags = rec->saveFlags & 0xFFFF;
    if (rec->newPath) req.path = pathOf(rec->fileSys, rec->newPath);
    req.minMajor = rec->major;
    req.minMinor = rec->minor;
    saveWithLockedMonitor(d, req, rec->mon, rec->monClientData);
}
ASInt32 pdGetHostEncoding() { return 0; }
// The path and the reserved arguments are in the journal; the caller writes
// the Cos document itself (Cos 41).
CosDoc pdDocExportNotesE(PDDoc d, ASFileSys, ASPathName, void*, void*, ASCallback filter, ASInt32 maxCount) {
    std::function<bool(CosPair)> accept;
    if (filter)
        accept = [filter](CosPair annot) {
            // The filter's second argument is a client data pointer, and this entry has none to
            // give. The cast makes the null a void*, so callBack passes an argument of the right
            // type. Without a filter, accept stays empty.
            return host::callBack<ASBool>(filter, "comment filter", ASBool(false), cos(annot), static_cast<void*>(nullptr)) != 0;
        };
    return pdDocExportNotes(d, accept, maxCount);
}
// ---- Forms: the field list, the two flags and the reserved arguments are
// in the journal; every terminal field is exported.
CosDoc formsExportFieldsFdf(PDDoc d, CosObj, ASInt32, ASInt32, void*, void*, ASPathName) {
    return formsExportFdf(d);
}
void formsExportFieldsHtml(PDDoc d, CosObj, ASInt32, ASInt32, ASFile file) {
    std::string html = formsExportHtml(d);
    ASUns32 start = HOST_CALL(AcroSupport, ASFileGetPos)(file);
    // The count written is compared before the end of the file is set, as in cosDocSaveToFile:
    // after a short write the error is raised and the rest of the file is not cut off.
    if (HOST_CALL(AcroSupport, ASFileWrite)(file, html.data(), static_cast<ASUns32>(html.size())) != html.size())
        host::raise(hostErrWriteError, "the field table was not written in full");
    HOST_CALL(AcroSupport, ASFileSetEOF)(file, start + static_cast<ASUns32>(html.size()));
}

PDDoc pdDocFromCosDocE(CosDoc c) { return pdDocFromCosDoc(c); }
void pdDocSaveCopy(PDDoc d, const PDDocSaveShortRec* rec) {
    if (!rec || rec->size != sizeof(PDDocSaveShortRec)) host::raise(hostErrBadParm, "save record of a wrong size");
    SaveRequest req;
    // The record does not choose the kind of save here: it is a full save made as a copy, whatever
    // the caller fills in. Only the destination and the monitor are taken from the record.
    req.flags = kSaveFull | kSaveCopy;
    if (rec->newPath) req.path = pathOf(rec->fileSys, rec->newPath);
    saveWithLockedMonitor(d, req, rec->mon, rec->monClientData);
}

// ---- AcroView
AVDoc avAppGetActiveDocE() { return avAppGetActiveDoc(); }
void avAppEnumDocs(ASCallback proc, void* data) {
    // The same rule as in pdEnumDocs: a view closed by an earlier call of the procedure is
    // skipped, and a zero answer stops the walk.
    for (AVDoc v : avAppDocs())
        if (avDocValid(v) && !host::callBack<ASBool>(proc, "AVDoc enumeration", ASBool(false), v, data)) break;
}
ASInt32 avAppGetNumDocs() { return static_cast<ASInt32>(avAppDocs().size()); }
// Titles arrive as UTF-16 texts and are kept in the host code page, the form in which
// avWindowGetTitle later copies them out. A missing title becomes an empty one.
std::string titleOf(ASText t) { return toHostCodePage(textOf(t)); }
// A view is hidden only if the record is given, useVisible is set and visible is zero. With
// useVisible 0 and visible 0 the view is shown, since the second field then does not count.
bool visibleOf(const AVDocOpenParamsRec* p) { return !(p && p->useVisible && !p->visible); }
AVDoc avDocOpenFromPDDocWithParams(PDDoc d, const ASText title, const AVDocOpenParamsRec* params) {
    return avDocOpenFromPDDoc(d, titleOf(title), visibleOf(params));
}
// The forms without a record pass null for it, which visibleOf takes as visible.
AVDoc avDocOpenFromPDDocE(PDDoc d, const ASText title) { return avDocOpenFromPDDocWithParams(d, title, nullptr); }
AVDoc avDocOpenFromFileWithParams(ASPathName path, ASFileSys fs, const ASText title, const AVDocOpenParamsRec* params) {
    return avDocOpenFromFile(pathOf(fs, path), titleOf(title), visibleOf(params));
}
AVDoc avDocOpenFromFileE(ASPathName path, ASFileSys fs, const ASText title) {
    return avDocOpenFromFileWithParams(path, fs, title, nullptr);
}
ASBool avDocCloseE(AVDoc v, ASBool noSave) { return avDocClose(v, noSave != 0); }
PDDoc avDocGetPDDocE(AVDoc v) { return avDocGetPDDoc(v); }
AVDoc avDocFromPDDocE(PDDoc d) { return avDocFromPDDoc(d); }
ASBool avDocIsExternalE(AVDoc v) { return avDocIsExternal(v); }
// Each view has one window, named by the view's own id.
AVWindow avDocGetAVWindow(AVDoc v) {
    if (!avDocValid(v)) host::raise(hostErrBadHandle, "no such view");
    return v;
}
ASInt32 avWindowGetTitle(AVWindow w, char* buf, ASInt32 size) {
    // The window is the view's own id, as avDocGetAVWindow hands it out, so it can be used to find
    // the title directly.
    const std::string& title = avDocTitle(w);
    if (buf && size > 0) {
        // One byte is kept for the closing zero. The title "Report" with a size of 5 gives "Repo"
        // and the answer 4. Without a buffer the answer is the full length, 6, and the caller
        // needs one byte more than that.
        size_t n = std::min(title.size(), static_cast<size_t>(size - 1));
        std::memcpy(buf, title.data(), n);
        buf[n] = '\0';
        return static_cast<ASInt32>(n);
    }
    return static_cast<ASInt32>(title.size());
}
ASBool avDocPerformSave(AVDoc v) {
    PDDoc d = avDocGetPDDoc(v);
    if (!d) host::raise(hostErrBadHandle, "no such view");
    // A document that has no file yet is not saved and no question is asked: the answer is false
    // and the caller has to choose a path. A save that fails raises, so true means that pdDocSave
    // came back normally.
    if (pdDocPath(d).empty()) return false;
    SaveRequest req;
    req.flags = kSaveFull;
    pdDocSave(d, req);
    return true;
}
ASInt32 avGetOptimizerPresets(ASText** out) {
    if (!out) host::raise(hostErrBadParm, "no place for the presets");
    std::vector<Preset> presets = optimizerPresets();
    *out = nullptr;
    // No presets is not an error: the count is 0 and the caller's pointer has already been set to
    // null.
    if (presets.empty()) return 0;
    // The texts first, the array last: what was made before a raise is
    // ended before the error passes.
    struct Made {
        std::vector<ASText> texts;
        ~Made() {
            for (ASText t : texts) host::destroyText(t);
        }
    } made;
    // With the space reserved, push_back cannot fail for lack of memory. Otherwise a text could be
    // made and then lost before the list that would end it knows about it.
    made.texts.reserve(presets.size());
    for (const Preset& p : presets) made.texts.push_back(newText(utf8ToUtf16(p.name)));
    // The array comes from the host's allocator because it leaves this module: the array and its
    // texts belong to the caller afterwards.
    auto* array = static_cast<ASText*>(host::hostAlloc(presets.size() * sizeof(ASText)));
    if (!array) host::raise(hostErrNoMemory, "no memory for the preset list");
    std::copy(made.texts.begin(), made.texts.end(), array);
    // From here the array owns the texts. Without clearing the list, the destructor of Made would
    // destroy the very texts the caller is about to receive.
    made.texts.clear();
    *out = array;
    return static_cast<ASInt32>(presets.size());
}
void avGetOptimizerParamsForPreset(ASText preset, AVDoc v, void* record) {
    if (!record) host::raise(hostErrBadParm, "no optimizer record");
    // The caller must point to room for a whole OptimizerRecord. What is filled in here is what
    // avuiRunOptimizer later accepts by its size and tag. The view only serves to find the
    // document.
    fillOptimizerRecord(utf16ToUtf8(textOf(preset)), avDocGetPDDoc(v), *static_cast<OptimizerRecord*>(record));
}

// printView receives this function and not an answer, so the question appears only when printView
// calls it. Anything but OK counts as a refusal.
bool printDialogOk() {
    host::Host& h = host::Host::current();
    return winsi::ui::ask("host.print-dialog", h.modalParent(), L"Print", L"Print the document?",
                          MB_OKCANCEL) == IDOK;
}
void avDocPrintPagesWithParams(AVDoc v, const AVDocPrintParamsRec* rec) {
    if (!rec) host::raise(hostErrBadParm, "no print record");
    printView(v, *rec, &printDialogOk);
}

// ---- AcroViewUserInterface
// host.log.optimizer-times: every optimizer run logs its own milliseconds, so
// a benchmark can take the command's work out of a whole file's time.
bool g_logOptimizerTimes = false;

// Errors are raised, and 0 is the only value returned. The record is checked before its
// destination is read, because the other fields mean nothing until size and tag fit.
ASInt32 avuiRunOptimizer(PDDoc d, void* record, ASCallback progress, void* data, ASInt32, ASBool) {
    if (!record) host::raise(hostErrOptimizerRecord, "no optimizer record");
    const auto& rec = *static_cast<const OptimizerRecord*>(record);
    if (rec.size != sizeof(OptimizerRecord) || rec.tag != kOptimizerRecordTag)
        host::raise(hostErrOptimizerRecord, "the optimizer record holds no preset");
    // A missing destination is a path failure, as an unwritable one (22) is.
    if (!rec.destPath) host::raise(hostErrBadPath, "the optimizer record names no destination");
    std::string destination = pathText(rec.destFileSys, rec.destPath);
    OptimizerProgress report;
    if (progress)
        report = [progress, data](int32_t done, int32_t total, int32_t phase) {
            // The procedure gets a pointer to five numbers. Step 2 of 10 in phase 1 arrives as 20,
            // 2, 10, 1, 0. The array lives only during the call, so a procedure that wants the
            // numbers later must copy them.
            const ASInt32 values[5] = {20, done, total, phase, 0};
            host::callBack<ASInt32>(progress, "optimizer progress", ASInt32(0), values, data);
        };
    const auto start = std::chrono::steady_clock::now();
    runOptimizer(d, rec, destination, report);
    // A run that raises does not reach this point, so the log holds times of completed runs only.
    // The clock is a steady one, so setting the system time during a run does not distort the
    // figure.
    if (g_logOptimizerTimes) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.3f", ms);
        host::log(std::string("optimizer run ") + figure + " ms: " + destination);
    }
    return 0;
}
// The longer form only drops its two last arguments; mode and flag are passed on but have no
// effect in avuiRunOptimizer either.
ASInt32 avuiRunOptimizerEx(PDDoc d, void* record, ASCallback progress, void* data, ASInt32 mode, ASBool flag, ASInt32,
                           ASInt32) {
    return avuiRunOptimizer(d, record, progress, data, mode, flag);
}

// ---- ESHFT
// A method's callback, called so that an escaped exception reaches the
// engine (which reports it as a script error) after being logged.
ScriptMethod methodOf(ASCallback cb) {
    // The method does not go through host::callBack like the other procedures, because the engine
    // has to learn of an exception. The procedure is resolved at each call, not when the class is
    // built, and one that cannot be called now makes the method fail.
    return [cb](uint32_t ctx, const char* name, uint32_t args, uint32_t result) -> bool {
        void* proc = nullptr;
        if (!host::detail::callableNow(cb, "script method", &proc)) return false;
        using Proc = ASBool (*)(ESContext, const char*, ESArgs, ESResult);
        // The depth is counted by an object with a lifetime, so it is put back on the normal way
        // out and also when the throw below leaves the function.
        host::detail::CallbackDepth depth;
        ASBool ok = false;
        try {
            ok = reinterpret_cast<Proc>(proc)(ctx, name, args, result);
        } catch (...) {
            host::detail::escaped(cb, "script method");
            // The caught exception may be of a type the engine does not know. What goes on is a
            // standard exception with a fixed text; details of the first one can only come from
            // the log.
            throw std::runtime_error("an exception escaped from the method");
        }
        return ok != 0;
    };
}
ESObject esContextGetGlobalE(ESContext c) { return esContextGetGlobal(c); }
// The runtime argument is not used here or in the other value entries: there is one heap for the
// process, and a value lives in the arena of the running call.
ESValue esValueNewE(ESRuntime, ASInt32, ESContext) { return esValueNew(); }
ESValue esValueFromNumberE(ESRuntime, ASInt32, double n) { return esValueFromNumber(n); }
ESValue esValueFromStringE(ESRuntime, ASInt32, const char* t) { return esValueFromString(t ? t : ""); }
ESObject esObjectNewOfClassE(ESContext c, ASInt32, ESClass cls) { return esObjectNewOfClass(c, cls); }
ASInt32 esValueGetTypeE(ESValue v) { return esValueGetType(v); }
ASBool esValueGetBoolE(ESValue v) { return esValueGetBool(v); }
const char* esValueGetStringE(ESValue v, ASInt32) { return esValueGetString(v); }
const ASUTF16Val* esValueGetWideStringE(ESValue v, ASInt32) { return esValueGetWideString(v); }
ESObject esValueGetObjectE(ESValue v, ASInt32) { return esValueGetObject(v); }
void esResultSetStringE(ESResult r, const char* t) { esResultSetString(r, t ? t : ""); }
void esResultSetValueE(ESResult r, ESValue v) { esResultSetValue(r, v); }
void esResultSetNullE(ESResult r) { esResultSetNull(r); }
ESClass esClassNewE(ESContext c, ASInt32, const char* name, ASInt32) { return esClassNew(c, name ? name : ""); }
// Both are checked when the method is added, so the mistake shows up in the plug-in's set-up and
// not later, in the middle of a script.
void esClassAddMethodE(ESClass cls, const char* name, ASCallback method) {
    if (!name || !method) host::raise(hostErrBadParm, "a method needs a name and a procedure");
    esClassAddMethod(cls, name, methodOf(method));
}
ASUns32 esObjectGetHostObjectE(ESObject o, const char* kind) { return esObjectGetHostObject(o, kind ? kind : ""); }
ASBool esArgsGetE(ESArgs a, ESValue i, ESValue h) { return esArgsGet(a, i, h); }
void esObjectSetPropertyE(ESObject o, ESValue k, ESValue v) { esObjectSetProperty(o, k, v); }
ASInt32 esArgsCountE(ESArgs a) { return esArgsCount(a); }
ESValue esArrayNewE(ESRuntime, const ESValue* values, ASInt32 count, ASInt32) {
    // A count of 0 is valid with a null pointer and gives an empty array. A negative count raises,
    // as does a positive one without values.
    if (count < 0 || (count > 0 && !values)) host::raise(hostErrBadParm, "array without values");
    return esArrayNew(values, count);
}
ESRuntime esContextGetRuntimeE(ESContext c) { return esContextGetRuntime(c); }
// The data pointer is kept in both functions and used again for each new context, so it must stay
// valid until the procedures are forgotten. A missing procedure leaves its function empty.
void esRegisterContextProcsE(ASCallback init, ASCallback exit, void* data) {
    ContextProc i, e;
    if (init)
        i = [init, data](uint32_t ctx) {
            return host::callBack<ASBool>(init, "script context init", ASBool(false), ESContext(ctx), data) != 0;
        };
    if (exit)
        e = [exit, data](uint32_t ctx) { return host::callBackVoid(exit, "script context exit", ESContext(ctx), data); };
    esRegisterContextProcs(i, e);
}
void esContextDefineClassE(ESContext c, ESClass cls, const char* name) { esContextDefineClass(c, cls, name ? name : ""); }
// The error is only recorded here. The plug-in's method runs on after the call and must still
// return before the script sees the error. The argument list is not needed for that.
ASBool esRaiseErrorE(ESContext c, const char* method, ESArgs, ASInt32 kind, const char* message) {
    return esRaiseError(c, method, kind, message);
}

// An entry needs two things: its function above and its line here. HOST_INSTALL takes the table,
// the entry's name and the function; the function's signature has to match what plug-ins call
// under that name.
void installEntries() {
    installViewWindowEntries();
    HOST_INSTALL(Cos, CosObjGetType, cosObjGetType);
    HOST_INSTALL(Cos, CosObjIsIndirect, cosObjIsIndirect);
    HOST_INSTALL(Cos, CosObjGetDoc, cosObjGetDoc);
    HOST_INSTALL(Cos, CosObjEqual, cosObjEqual);
    HOST_INSTALL(Cos, CosObjHash, cosObjHash);
    HOST_INSTALL(Cos, CosNewNull, cosNewNull);
    HOST_INSTALL(Cos, CosNewInteger, cosNewIntegerE);
    HOST_INSTALL(Cos, CosNewFloat, cosNewFloatE);
    HOST_INSTALL(Cos, CosNewBoolean, cosNewBooleanE);
    HOST_INSTALL(Cos, CosNewName, cosNewNameE);
    HOST_INSTALL(Cos, CosNewString, cosNewStringE);
    HOST_INSTALL(Cos, CosNewArray, cosNewArrayE);
    HOST_INSTALL(Cos, CosNewDict, cosNewDictE);
    HOST_INSTALL(Cos, CosNewStream, cosNewStreamE);
    HOST_INSTALL(Cos, CosIntegerValue, cosIntegerValueE);
    HOST_INSTALL(Cos, CosFloatValue, cosFloatValueE);
    HOST_INSTALL(Cos, CosBooleanValue, cosBooleanValueE);
    HOST_INSTALL(Cos, CosNameValue, cosNameValueE);
    HOST_INSTALL(Cos, CosStringValue, cosStringValueE);
    HOST_INSTALL(Cos, CosArrayLength, cosArrayLengthE);
    HOST_INSTALL(Cos, CosArrayGet, cosArrayGetE);
    HOST_INSTALL(Cos, CosArrayPut, cosArrayPutE);
    HOST_INSTALL(Cos, CosArrayInsert, cosArrayInsertE);
    HOST_INSTALL(Cos, CosArrayRemoveNth, cosArrayRemoveNthE);
    HOST_INSTALL(Cos, CosDictGet, cosDictGetE);
    HOST_INSTALL(Cos, CosDictPut, cosDictPutE);
    HOST_INSTALL(Cos, CosDictKnown, cosDictKnownE);
    HOST_INSTALL(Cos, CosDictRemove, cosDictRemoveE);
    HOST_INSTALL(Cos, CosDictEnum, cosDictEnumE);
    HOST_INSTALL(Cos, CosStreamDict, cosStreamDictE);
    HOST_INSTALL(Cos, CosStreamOpenStm, cosStreamOpenStmE);
    HOST_INSTALL(Cos, CosStreamLength, cosStreamLengthE);
    HOST_INSTALL(Cos, CosDocGetRoot, cosDocGetRootE);
    HOST_INSTALL(Cos, CosDocCreate, cosDocCreateE);
    HOST_INSTALL(Cos, CosDocClose, cosDocCloseE);
    HOST_INSTALL(Cos, CosDocSaveToFile, cosDocSaveToFile);
    HOST_INSTALL(Cos, CosDocSetDirty, cosDocSetDirty);

    HOST_INSTALL(PDModel, PDAnnotGetSubtype, pdAnnotGetSubtype);
    HOST_INSTALL(PDModel, PDDocOpen, pdDocOpenE);
    HOST_INSTALL(PDModel, PDDocCreate, pdDocCreateE);
    HOST_INSTALL(PDModel, PDDocRelease, pdDocReleaseE);
    HOST_INSTALL(PDModel, PDEnumDocs, pdEnumDocs);
    HOST_INSTALL(PDModel, PDDocGetSecurityHandlerName, pdDocGetSecurityHandlerName);
    HOST_INSTALL(PDModel, PDDocAuthorize, pdDocAuthorizeE);
    HOST_INSTALL(PDModel, PDDocSave, pdDocSaveE);
    HOST_INSTALL(PDModel, PDDocClose, pdDocCloseE);
    HOST_INSTALL(PDModel, PDDocGetFlags, pdDocGetFlagsE);
    HOST_INSTALL(PDModel, PDDocSetFlags, pdDocSetFlagsE);
    HOST_INSTALL(PDModel, PDDocClearFlags, pdDocClearFlagsE);
    HOST_INSTALL(PDModel, PDDocGetCosDoc, pdDocGetCosDocE);
    HOST_INSTALL(PDModel, PDDocGetFile, pdDocGetFile);
    HOST_INSTALL(PDModel, PDDocGetNumPages, pdDocGetNumPagesE);
    HOST_INSTALL(PDModel, PDDocAcquirePage, pdDocAcquirePageE);
    HOST_INSTALL(PDModel, PDDocCreateThumbs, pdDocCreateThumbsE);
    HOST_INSTALL(PDModel, PDPageRelease, pdPageReleaseE);
    HOST_INSTALL(PDModel, PDPageGetCosObj, pdPageGetCosObjE);
    HOST_INSTALL(PDModel, PDPageGetAnnot, pdPageGetAnnotE);
    HOST_INSTALL(PDModel, PDAnnotGetCosObj, pdAnnotGetCosObj);
    HOST_INSTALL(PDModel, PDPageGetNumAnnots, pdPageGetNumAnnotsE);
    HOST_INSTALL(PDModel, PDDocSaveWithParams, pdDocSaveWithParams);
    HOST_INSTALL(PDModel, PDGetHostEncoding, pdGetHostEncoding);
    HOST_INSTALL(PDModel, PDDocExportNotes, pdDocExportNotesE);
    HOST_INSTALL(PDModel, PDDocFromCosDoc, pdDocFromCosDocE);
    HOST_INSTALL(PDModel, PDDocSaveCopy, pdDocSaveCopy);

    HOST_INSTALL(Forms, FormsExportFieldsFDF, formsExportFieldsFdf);
    HOST_INSTALL(Forms, FormsExportFieldsHTML, formsExportFieldsHtml);

    HOST_INSTALL(AcroView, AVAppGetActiveDoc, avAppGetActiveDocE);
    HOST_INSTALL(AcroView, AVAppEnumDocs, avAppEnumDocs);
    HOST_INSTALL(AcroView, AVAppGetNumDocs, avAppGetNumDocs);
    HOST_INSTALL(AcroView, AVDocOpenFromPDDoc, avDocOpenFromPDDocE);
    HOST_INSTALL(AcroView, AVDocOpenFromFile, avDocOpenFromFileE);
    HOST_INSTALL(AcroView, AVDocClose, avDocCloseE);
    HOST_INSTALL(AcroView, AVDocGetPDDoc, avDocGetPDDocE);
    HOST_INSTALL(AcroView, AVDocFromPDDoc, avDocFromPDDocE);
    HOST_INSTALL(AcroView, AVDocPerformSave, avDocPerformSave);
    HOST_INSTALL(AcroView, AVDocGetAVWindow, avDocGetAVWindow);
    HOST_INSTALL(AcroView, AVDocPrintPagesWithParams, avDocPrintPagesWithParams);
    HOST_INSTALL(AcroView, AVWindowGetTitle, avWindowGetTitle);
    HOST_INSTALL(AcroView, AVDocIsExternal, avDocIsExternalE);
    HOST_INSTALL(AcroView, AVDocOpenFromPDDocWithParams, avDocOpenFromPDDocWithParams);
    HOST_INSTALL(AcroView, AVDocOpenFromFileWithParams, avDocOpenFromFileWithParams);
    HOST_INSTALL(AcroView, AVGetOptimizerPresets, avGetOptimizerPresets);
    HOST_INSTALL(AcroView, AVGetOptimizerParamsForPreset, avGetOptimizerParamsForPreset);

    HOST_INSTALL(AcroViewUserInterface, AVUIRunOptimizer, avuiRunOptimizer);
    HOST_INSTALL(AcroViewUserInterface, AVUIRunOptimizerEx, avuiRunOptimizerEx);

    // The colour functions already have the signatures of their entries and are installed
    // directly, without wrappers in between.
    HOST_INSTALL(AcroColor, ACMakeProfileList, acMakeProfileList);
    HOST_INSTALL(AcroColor, ACProfileListCount, acProfileListCount);
    HOST_INSTALL(AcroColor, ACProfileListItemCopy, acProfileListItemCopy);
    HOST_INSTALL(AcroColor, ACUnReferenceProfileList, acUnReferenceProfileList);
    HOST_INSTALL(AcroColor, ACProfileDescriptionASCII, acProfileDescriptionASCII);
    HOST_INSTALL(AcroColor, ACProfileDescriptionLocalized, acProfileDescriptionLocalized);
    HOST_INSTALL(AcroColor, ACProfileDescriptionUnicode, acProfileDescriptionUnicode);
    HOST_INSTALL(AcroColor, ACUnReferenceProfile, acUnReferenceProfile);
    HOST_INSTALL(AcroColor, ACMakeString, acMakeString);
    HOST_INSTALL(AcroColor, ACProfileFromDescription, acProfileFromDescription);
    HOST_INSTALL(AcroColor, ACProfileSize, acProfileSize);
    HOST_INSTALL(AcroColor, ACProfileData, acProfileData);
    HOST_INSTALL(AcroColor, ACUnReferenceString, acUnReferenceString);

    HOST_INSTALL(ES, ESContextGetGlobal, esContextGetGlobalE);
    HOST_INSTALL(ES, ESValueNew, esValueNewE);
    HOST_INSTALL(ES, ESValueFromNumber, esValueFromNumberE);
    HOST_INSTALL(ES, ESValueFromString, esValueFromStringE);
    HOST_INSTALL(ES, ESObjectNewOfClass, esObjectNewOfClassE);
    HOST_INSTALL(ES, ESValueGetType, esValueGetTypeE);
    HOST_INSTALL(ES, ESValueGetBool, esValueGetBoolE);
    HOST_INSTALL(ES, ESValueGetString, esValueGetStringE);
    HOST_INSTALL(ES, ESValueGetWideString, esValueGetWideStringE);
    HOST_INSTALL(ES, ESValueGetObject, esValueGetObjectE);
    HOST_INSTALL(ES, ESResultSetString, esResultSetStringE);
    HOST_INSTALL(ES, ESResultSetValue, esResultSetValueE);
    HOST_INSTALL(ES, ESResultSetNull, esResultSetNullE);
    HOST_INSTALL(ES, ESClassNew, esClassNewE);
    HOST_INSTALL(ES, ESClassAddMethod, esClassAddMethodE);
    HOST_INSTALL(ES, ESObjectGetHostObject, esObjectGetHostObjectE);
    HOST_INSTALL(ES, ESArgsGet, esArgsGetE);
    HOST_INSTALL(ES, ESObjectSetProperty, esObjectSetPropertyE);
    HOST_INSTALL(ES, ESArgsCount, esArgsCountE);
    HOST_INSTALL(ES, ESArrayNew, esArrayNewE);
    HOST_INSTALL(ES, ESContextGetRuntime, esContextGetRuntimeE);
    HOST_INSTALL(ES, ESRegisterContextProcs, esRegisterContextProcsE);
    HOST_INSTALL(ES, ESContextDefineClass, esContextDefineClassE);
    HOST_INSTALL(ES, ESRaiseError, esRaiseErrorE);
}

// Each UTF-16 unit becomes one wchar_t, so the result keeps the form Windows expects: a character
// outside the basic plane stays two units.
std::wstring wideText(const std::string& narrow) {
    std::u16string u = fromHostCodePage(narrow);
    return std::wstring(u.begin(), u.end());
}

// The functions keep a plain pointer to the host, so they must not outlive it; the destructor of
// PdfService replaces the whole set with an empty one. Connecting again overwrites the earlier
// functions.
void connectEvents(host::Host& h) {
    DocEvents& e = docEvents();
    host::Host* hp = &h;
    e.viewOpened = [hp](uint32_t av) { hp->notify(AVDocDidOpenNSEL, AVDoc(av), ASInt32(0)); };
    e.frontChanged = [hp](uint32_t av) { hp->notify(AVAppFrontDocDidChangeNSEL, AVDoc(av)); };
    e.viewWillClose = [hp](uint32_t av) { hp->notify(AVDocWillCloseNSEL, AVDoc(av)); };
    e.docDidSave = [hp](uint32_t pd) { hp->notify(PDDocDidSaveNSEL, PDDoc(pd), ASInt32(0)); };
    e.viewDocDidSave = [hp](uint32_t av) { hp->notify(AVDocDidSaveNSEL, AVDoc(av), ASInt32(0)); };
    e.askSaveChanges = [hp](uint32_t av) {
        // The second button, No, is the default one: simply confirming the question discards the
        // changes.
        int a = winsi::ui::ask("host.save-changes", hp->modalParent(), L"Save changes",
                               wideText("Save the changes to \"" + avDocTitle(av) + "\" before closing?"),
                               MB_YESNOCANCEL | MB_DEFBUTTON2);
        // Yes saves and Cancel keeps the view open; any other answer is taken as discard.
        return a == IDYES ? kSaveAnswerSave : a == IDCANCEL ? kSaveAnswerCancel : kSaveAnswerDiscard;
    };
    // Text answers of the UI driver; a password stays in memory (the record
    // shows "(password given)").
    e.askPassword = [hp](const std::string& path) -> std::optional<std::string> {
        return winsi::ui::askText("host.password", hp->modalParent(),
                                  wideText("\"" + windowsFileName(path) + "\" is protected. Enter its password."), true);
    };
    e.askSavePath = [hp](uint32_t av) -> std::optional<std::string> {
        return winsi::ui::askText("host.file-save", hp->modalParent(), wideText("Save \"" + avDocTitle(av) + "\" as"));
    };
    // The file handed out for a document stays open only as long as the document.
    e.docGone = [](uint32_t pd) { closeDocumentFile(pd); };
    // The handle named the file that was there: after a save that replaced
    // it, or bound the document elsewhere, the next PDDocGetFile opens anew.
    e.docFileChanged = [](uint32_t pd) { closeDocumentFile(pd); };
    e.viewGone = [](uint32_t av) { viewWindowGone(av); };
}

// Empty items are left out, so doubled or trailing semicolons do no harm: "A;;B;" gives A and B,
// and an empty text gives an empty list.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string item;
    while (std::getline(s, item, ';'))
        if (!item.empty()) out.push_back(item);
    return out;
}

// The service has no fields of its own. What it sets up lies in places shared by the whole
// process, so the destructor has to undo it by hand, or a later host in the same process would
// start with the settings of the earlier one.
class PdfService : public host::Service {
public:
    void install(host::Host& h) override {
        const host::Settings& s = h.settings();
        // The two switches lean in opposite directions. The times are logged only for exactly
        // "yes"; the built-in profiles are used unless the value is exactly "no".
        g_logOptimizerTimes = s.value("host.log.optimizer-times", "no") == "yes";
        setPresetFile(s.value("host.optimizer.presets", "C:\\Host\\Settings\\OptimizerPresets.ini"));
        setColourProfileFolders(splitList(s.value("host.color.profiles", "C:\\Host\\Color")));
        setBuiltinColourProfiles(s.value("host.color.builtins", "yes") != "no");
        setSpoolFolder(s.value("host.print.spool", "C:\\Host\\Spool"));
        setColourLanguage(s.language);
        // Converters have one key for each file type, so all settings are gone through. The prefix
        // "host.convert." is 13 characters long, and "host.convert.docx" leaves "docx" as the
        // type. If the prefix changes, the 13 must change with it.
        for (const auto& [key, program] : s.values)
            if (key.rfind("host.convert.", 0) == 0) setConverter(key.substr(13), program);
        setConverterTimeout(s.number("host.converter-timeout", kDefaultConverterTimeout));
        setOpenSizeLimit(static_cast<uint64_t>(s.number("host.open-size-limit", double(kDefaultOpenSizeLimit))));
        // Settings give numbers as double, so the limits are cast on the way in and out. The
        // default memory, 256 << 20 = 268435456 bytes, fits a double exactly and comes back
        // unchanged.
        setScriptLimits(static_cast<size_t>(s.number("host.script-memory", double(kDefaultScriptMemory))),
                        s.number("host.script-seconds", kDefaultScriptSeconds));
        ScriptHost& sh = scriptHost();
        // Scripts see the version as text: major 9 and minor 0 give "9.0", which is also the
        // default in ScriptHost.
        sh.version = std::to_string(s.versionMajor) + "." + std::to_string(s.versionMinor);
        sh.language = s.language;
        host::Host* hp = &h;
        // The script only asks the host to quit; the call returns and the script goes on.
        sh.quit = [hp] { hp->requestQuit(); };
        connectEvents(h);
        installEntries();
        installFileMenu(h);
        // Without an active document the item does nothing.
        host::setMenuAction("CreateNotesFile", [] {
            if (AVDoc front = avAppGetActiveDoc()) summarizeComments(front);
        });
    }
    // A view may go away while another one is being closed, hence the test before each close. If
    // the first close is refused, for example because the user cancels, the view is closed again
    // without saving, since the plug-ins are unloaded in any case.
    void beforeUnload(host::Host&) override {
        // Views close as by AVDocClose(view, false): the user is asked about changes.
        for (AVDoc v : avAppDocs())
            if (avDocValid(v) && !avDocClose(v, false)) avDocClose(v, true);
    }
    ~PdfService() override {
        // The handed-out files come first, while their map is still complete and the host's file
        // entries may still be there.
        closeDocumentFiles();
        // The events are cut off before the documents are closed. Otherwise the closing below
        // would send notifications and questions through the host pointer while the host is
        // ending.
        docEvents() = DocEvents{};
        closeAllDocuments();
        cosDocReleaseAll();
        destroyViewWindows();
        resetScriptEngine();
        resetColourSettings();
        clearConverters();
        // The same folder stands as the default in install, as does the preset file below. A
        // changed default has to be changed in both places.
        setSpoolFolder("C:\\Host\\Spool");
        scriptHost() = ScriptHost{};
        setPresetFile("C:\\Host\\Settings\\OptimizerPresets.ini");
    }
};

std::string readText(const std::string& linuxPath, bool& ok) {
    std::ifstream in(linuxPath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    // A file that cannot be opened sets the fail bit of in, and ok becomes false. An empty file
    // sets the fail bit of s only, so it counts as read and gives an empty text.
    ok = static_cast<bool>(in) || in.eof();
    return s.str();
}

// The answer becomes the result of the program action. Only an error is written, to standard
// error; the completion value of the script is not shown.
bool runScriptAction(const std::string& source, const std::string& name) {
    ScriptOutcome out = runScript(source, name);
    if (!out.ok) std::fprintf(stderr, "%s\n", out.errorLine().c_str());
    return out.ok;
}

// The set-up options only write settings. They take effect because PdfService::install reads the
// same keys, so they have to be applied before it runs.
void pdfOptions(host::ProgramOptions& o) {
    o.addSetup("--presets", "FILE  the optimizer's preset file",
               [](host::Settings& s, const std::string& v) { s.set("host.optimizer.presets", v); });
    o.addSetup("--profiles", "DIR  a colour profile folder (repeatable)", [](host::Settings& s, const std::string& v) {
        // Repeated options are joined with the semicolon that splitList cuts at: A and then B give
        // "A;B". Folders already set are kept in front, while the built-in default folder applies
        // only when nothing is set.
        std::string now = s.value("host.color.profiles");
        s.set("host.color.profiles", now.empty() ? v : now + ";" + v);
    });
    o.addSetup("--spool", "DIR  the print spool folder",
               [](host::Settings& s, const std::string& v) { s.set("host.print.spool", v); });
    o.addSetup("--convert", "EXT=PROGRAM  convert files of that type to PDF (program input output)",
               [](host::Settings& s, const std::string& v) {
                   // The text is cut at the first equals sign, so the program part may contain
                   // others. "docx=conv" sets "host.convert.docx" to "conv"; a text without the
                   // sign, or with nothing before or after it, is refused.
                   size_t eq = v.find('=');
                   if (eq == std::string::npos || eq == 0 || eq + 1 == v.size())
                       throw std::invalid_argument("takes EXT=PROGRAM, not " + v);
                   s.set("host.convert." + v.substr(0, eq), v.substr(eq + 1));
               });
    o.addAction("--open", "PATH  open a document as the front view (Linux or Windows path)",
                [](host::Host&, const std::string& path) {
                    try {
                        avDocOpenFromFile(path);
                        return true;
                    } catch (const HostError& e) {
                        // The detail follows in brackets only if there is one. Its temporary
                        // string lives until the end of the whole call, so the pointer stays valid
                        // while fprintf reads it.
                        std::fprintf(stderr, "cannot open %s: %s%s\n", path.c_str(), host::errorText(e.code).c_str(),
                                     e.detail.empty() ? "" : (" (" + e.detail + ")").c_str());
                        return false;
                    }
                });
    o.addAction("--script", "FILE  run a script in a new context", [](host::Host&, const std::string& file) {
        struct stat st {};
        // On Linux a folder can be opened like a file and fails only on reading, and a pipe could
        // block the program, so both are turned away here with a reason. If stat itself fails, the
        // case is left to readText and the general message below.
        if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            std::fprintf(stderr, "cannot read the script %s: %s\n", file.c_str(),
                         S_ISDIR(st.st_mode) ? "it is a folder, not a file" : "it is not a regular file");
            return false;
        }
        bool ok = false;
        std::string text = readText(file, ok);
        if (!ok) {
            std::fprintf(stderr, "cannot read the script %s\n", file.c_str());
            return false;
        }
        // The path serves as the script's name too; a text given with --eval runs under the name
        // "eval".
        return runScriptAction(text, file);
    });
    o.addAction("--eval", "TEXT  run a script text in a new context",
                [](host::Host&, const std::string& text) { return runScriptAction(text, "eval"); });
}

} // namespace
} // namespace hostpdf

using hostpdf::PdfService;
HOST_SERVICE_WITH_OPTIONS(PdfService, hostpdf::pdfOptions);
