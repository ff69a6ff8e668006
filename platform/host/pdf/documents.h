#pragma once
// The host's documents: PDF documents over qpdf (held in memory, so no file
// stays open), their views, pages and saving.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cos.h"
#include "paths.h"

class QPDFWriter;

namespace hostpdf {

enum DocFlag : int32_t {
    kDocModified = 0x01,
    kDocNeedsFullSave = 0x02,
    kDocRepaired = 0x10,
};

enum SaveFlag : uint32_t {
    kSaveFull = 0x01,
    kSaveCopy = 0x02,
    kSaveLinearized = 0x04,
    // 0x10 and 0x20 are accepted; qpdf always writes a full, clean file.
};

enum SaveAnswer { kSaveAnswerSave, kSaveAnswerDiscard, kSaveAnswerCancel };

// What the host core connects: notifications and questions to the user.
struct DocEvents {
    std::function<void(uint32_t avdoc)> viewOpened;      // a view did open
    std::function<void(uint32_t avdoc)> frontChanged;    // the front view changed
    std::function<void(uint32_t avdoc)> viewWillClose;   // a view will close
    std::function<void(uint32_t pddoc)> docDidSave;      // a document did save
    // A save replaced the document's own file, or bound the document to
    // another one; told before docDidSave.
    std::function<void(uint32_t pddoc)> docFileChanged;
    std::function<void(uint32_t avdoc)> viewDocDidSave;  // the document of a view did save
    std::function<void(uint32_t pddoc)> docGone;         // the last reference went
    std::function<void(uint32_t avdoc)> viewGone;        // a view has closed
    // The password for a protected file, or none (cancel).
    std::function<std::optional<std::string>(const std::string& windowsPath)> askPassword;
    // Save, discard or cancel for a modified document being closed.
    std::function<SaveAnswer(uint32_t avdoc)> askSaveChanges;
    // A path for a document without a file, or none (cancel).
    std::function<std::optional<std::string>(uint32_t avdoc)> askSavePath;
};
DocEvents& docEvents();

// Test fault injection: the next operation of the kind raises the code.
// Close: the next AVDocClose refuses (answers false) and changes nothing.
enum class FaultOp { Open, Save, Optimize, Print, Close };
void injectFault(FaultOp op, int32_t code);
// Answers and clears a pending fault (0 when none).
int32_t takeFault(FaultOp op);

// Opens read regular files only, and none larger than this (setting
// "host.open-size-limit", bytes); others fail with 22 or 33, whose text
// names the limit.
constexpr uint64_t kDefaultOpenSizeLimit = uint64_t(2) << 30;
void setOpenSizeLimit(uint64_t bytes);

// PDF documents --------------------------------------------------------
using AuthorizeProc = std::function<bool(uint32_t pddoc)>;
// One reference for the caller. A protected file: the procedure may call
// pdDocAuthorize; without one the user is asked (docEvents().askPassword).
uint32_t pdDocOpen(const HostPath& path, bool doRepair, const AuthorizeProc& authorize = {});
// A path as a user types it (HostPath::fromUser).
uint32_t pdDocOpen(const std::string& userPath, bool doRepair, const AuthorizeProc& authorize = {});
bool pdDocAuthorize(uint32_t pddoc, const std::string& password);
uint32_t pdDocCreate();
bool pdDocValid(uint32_t pddoc);
void pdDocAddRef(uint32_t pddoc);
void pdDocRelease(uint32_t pddoc);  // stale handles: logged, nothing else
void pdDocClose(uint32_t pddoc);    // raises 45 while a view shows it
std::vector<uint32_t> pdDocList();  // documents with references, in opening order
int32_t pdDocGetFlags(uint32_t pddoc);
void pdDocSetFlags(uint32_t pddoc, int32_t flags);
void pdDocClearFlags(uint32_t pddoc, int32_t flags);
uint32_t pdDocGetCosDoc(uint32_t pddoc);
uint32_t pdDocFromCosDoc(uint32_t cosdoc);  // 0 for a bare Cos document
const std::string& pdDocPath(uint32_t pddoc);  // Windows form; empty without a file
std::string pdDocSecurityHandler(uint32_t pddoc);  // "Standard" or empty
// The next save of the document is written without encryption.
void pdDocRemoveSecurityAtNextSave(uint32_t pddoc);
const std::string& pdDocPassword(uint32_t pddoc);
std::string pdDocPdfVersion(uint32_t pddoc);
int32_t pdDocNumPages(uint32_t pddoc);
// The pages in order; raises 41 when the page tree cannot be read (a
// document whose pages were never walked, or no longer are: none, or a tree
// that Cos calls have broken).
const std::vector<QPDFObjectHandle>& pdDocPages(uint32_t pddoc);

// Pages ----------------------------------------------------------------
uint32_t pdDocAcquirePage(uint32_t pddoc, int32_t index);  // raises 43 out of range
void pdPageRelease(uint32_t page);
CosPair pdPageCosObj(uint32_t page);
uint32_t pdPageDoc(uint32_t page);
int32_t pdPageNumAnnots(uint32_t page);
CosPair pdPageGetAnnot(uint32_t page, int32_t index);
std::string pdAnnotSubtype(CosPair annot);

// Saving ---------------------------------------------------------------
struct SaveRequest {
    uint32_t flags = 0;
    std::optional<HostPath> path;  // none = the document's own file
    int16_t minMajor = 0, minMinor = 0;  // 0.0 = keep the version
    // Called with (objects done, objects in all) every tenth and at the end.
    std::function<void(int32_t done, int32_t total)> progress;
};
void pdDocSave(uint32_t pddoc, const SaveRequest& request);

// Writes q to linuxTarget through a temporary file in the same folder and
// a rename; the target is untouched when anything fails (raises failCode).
void writeThroughTemp(const std::string& linuxTarget, int32_t failCode,
                      const std::function<void(const std::string& tempPath)>& write, FaultOp faultOp);
// Runs w.write() into the file at path; raises when any byte failed to reach
// the file (qpdf itself lets errors of its last flush pass).
void writeQpdfFile(QPDFWriter& w, const std::string& path);

// Where a qpdf warning ends and damage begins. qpdf reads on past what it
// can mend as it reads (a duplicated key, a wrong object count, stray
// whitespace, a bad stream length, data that does not decode) and warns;
// such a document is sound for the host, and each warning is only logged.
// A document is damaged when qpdf cannot read it, or can read it only by
// rebuilding its cross-reference table from the bytes
// ("reconstructed"), its objects then being wherever a scan found them.
struct QpdfWarnings {
    std::vector<std::string> texts;  // as qpdf words them, in order
    bool reconstructed = false;
    std::string cause;  // when reconstructed: what made qpdf rebuild the table
};
// Takes what qpdf warned about since the last call (getWarnings clears its
// list) and logs it (unless told not to), naming `what` (the document); a
// run of warnings is logged up to this many lines.
constexpr size_t kQpdfWarningsLogged = 20;
QpdfWarnings takeQpdfWarnings(QPDF& q, const std::string& what, bool log = true);
// Mends the two trailer entries that would make every save of a document
// fail or need repair to open (a missing /Size, an /ID that is no pair of
// strings); the open does it, and so does every reading of the same bytes.
void settleTrailer(QPDF& q);

// Views ----------------------------------------------------------------
uint32_t avDocOpenFromPDDoc(uint32_t pddoc, const std::string& title = {}, bool visible = true);
// The file is read once: a PDF opens, another type is converted.
uint32_t avDocOpenFromFile(const HostPath& path, const std::string& tempTitle = {}, bool visible = true);
uint32_t avDocOpenFromFile(const std::string& userPath, const std::string& tempTitle = {}, bool visible = true);
bool avDocClose(uint32_t avdoc, bool noSave);
uint32_t avDocGetPDDoc(uint32_t avdoc);  // 0 for 0 or a stale view
uint32_t avDocFromPDDoc(uint32_t pddoc);  // first view, or 0
bool avDocValid(uint32_t avdoc);
const std::string& avDocTitle(uint32_t avdoc);
void avDocBringToFront(uint32_t avdoc);
bool avDocIsExternal(uint32_t avdoc);
void avDocSetExternal(uint32_t avdoc, bool external);
uint32_t avAppGetActiveDoc();
std::vector<uint32_t> avAppDocs();  // front to back

// Closes every view and document (host shut-down, tests).
void closeAllDocuments();

} // namespace hostpdf
