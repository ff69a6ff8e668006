/*
 * Runs one batch job on the active document. runJob clears the result, matches the command and
 * parameter against the resource texts, checks that the job names the active file, and calls the
 * tool. A tool works inside DURING/HANDLER, so a host error becomes a failed job, and ends through
 * finish or fail, which write message, status and state. Tools that produce a file put it in the
 * shared temp folder, which must be set first, and report its path before they finish.
 */
#include "PkTools.h"

#include "PIExcept.h"
#include "PkSlave.h"
#include "ZNTString.h"

#include <cstddef>
#include <cstring>

namespace Pellkit {

using namespace BatchProtocol;

// The host reads this record by position, so padding that moved a field must stop the build.
static_assert(offsetof(AVDocPrintParamsRec, firstPage) == 8 && offsetof(AVDocPrintParamsRec, copies) == 16 &&
              offsetof(AVDocPrintParamsRec, field20) == 20);

namespace {

ZNTFileSpec& tempSpec() {
    static ZNTFileSpec spec;
    return spec;
}

// Result-file extensions by form-field variant; the comment export takes 0.
const char* const kExtensions[2] = {"fdf", "htm"};

// A command or parameter is offered in a 32-byte slot: the master may send
// either the text or its first 31 characters.
bool matches(const char* slot, int32_t id) {
    const std::string got = BatchSlave::slotText(slot);
    const std::string want = text(id);
    // A text of 40 characters also matches its first 31; one of 31 or fewer fits the slot whole
    // and must match exactly.
    return got == want || (want.size() >= kNameSlot && got == want.substr(0, kNameSlot - 1));
}

// Message and status are filled in before the state changes, because the new state is what makes
// the idle procedure report the result.
void finish(EJobState state, int32_t messageId) {
    SlaveResult& r = jobResult();
    BatchSlave::setMessage(r, text(messageId));
    r.status = state == jobFailed ? BPerrCommandFailed : BPnoErr;
    setJobState(state);
}

void fail(int32_t messageId = kIdToolFailed) { finish(jobFailed, messageId); }

AVDoc activeView() { return AVAppGetActiveDoc(); }
PDDoc activeDoc() {
    AVDoc v = activeView();
    // With no open document this gives 0, which acquireDocPath passes on as a null path.
    return v ? AVDocGetPDDoc(v) : PDDoc(0);
}

// Host texts the host allocated (ASfree frees them).
std::string takeHostText(char* t) {
    if (!t)
        return {};
    // The text is copied before the host's memory is freed.
    std::string s = t;
    ASfree(t);
    return s;
}

// The document's file path as a path name the caller releases, or 0.
ASPathName acquireDocPath(PDDoc doc) {
    ASFile file = doc ? PDDocGetFile(doc) : ASFile(0);
    return file ? ASFileAcquirePathName(file) : ASPathName(0);
}

// The device-independent form separates folders with '/', which diFileName relies on;
// windowsPathOf gives the display form that is compared with the job.
std::string diPathOf(ASPathName path) {
    return takeHostText(ASFileSysDIPathFromPath(ASGetDefaultFileSys(), path, 0));
}

std::string windowsPathOf(ASPathName path) {
    return takeHostText(ASFileSysDisplayStringFromPath(ASGetDefaultFileSys(), path));
}

ASPathName makeHostPath(const std::string& windowsPath) {
    return ASFileSysCreatePathName(ASGetDefaultFileSys(), ASAtomFromString("Cstring"), windowsPath.c_str(), nullptr);
}

// A release while a host error unwinds must not raise a second one.
template <class F>
void quietly(F&& f) {
    // Destructors call this, and an exception that leaves a destructor ends the program.
    try {
        f();
    } catch (...) {
    }
}

// Everything acquired is released on every way out.
template <class Handle, void (*Release)(Handle)>
struct CGuard {
    // Zero means nothing is held. The value is assigned after construction, so an acquire that
    // raises leaves nothing to release.
    Handle value = 0;
    ~CGuard() {
        if (value)
            quietly([&] { Release(value); });
    }
};
// The guard needs its release as a function with one handle argument and no result; these wrappers
// provide that form.
void releasePath(ASPathName path) { ASFileSysReleasePath(ASGetDefaultFileSys(), path); }
void closeFile(ASFile file) { ASFileClose(file); }
void releasePage(PDPage page) { PDPageRelease(page); }
void closeCosDoc(CosDoc doc) { CosDocClose(doc); }
using CPathGuard = CGuard<ASPathName, releasePath>;
using CFileGuard = CGuard<ASFile, closeFile>;
using CPageGuard = CGuard<PDPage, releasePage>;
using CCosDocGuard = CGuard<CosDoc, closeCosDoc>;

struct CHeaderBlock {
    HGLOBAL handle = nullptr;
    // The block is freed even when the save raises.
    ~CHeaderBlock() {
        if (handle)
            GlobalFree(handle);
    }
};

int16_t hostMajor() {
    ASInt16 major = 0, minor = 0;
    AVAppGetVersion(&major, &minor);
    return major;
}

// The job names the file of the active view, compared without regard to case.
bool jobIsActiveDoc(const SlaveJob& job) {
    const std::string want = BatchSlave::slotText(job.filePath);
    // An empty path can't name a document, so the host isn't asked.
    if (want.empty())
        return false;
    bool same = false;
    DURING
        CPathGuard path;
        path.value = acquireDocPath(activeDoc());
        if (path.value)
            same = ZNTString::IsEqualNoCase(windowsPathOf(path.value), want);
    // A path that can't be read counts as a different document, and the job is refused.
    HANDLER
        same = false;
    END_HANDLER
    return same;
}

// The Cos document written into the open file as FDF.
void saveFdf(CosDoc doc, ASFile file) {
    CHeaderBlock header;
    // The array holds 8 characters and the NUL, so 9 bytes are allocated and copied.
    const char kHeader[] = "%FDF-1.2";
    header.handle = GlobalAlloc(GMEM_FIXED, sizeof kHeader);
    // Raised as a host error so that the handler in exportTo turns it into a failed job.
    if (!header.handle)
        ASRaise(ASUns32(2));
    std::memcpy(GlobalLock(header.handle), kHeader, sizeof kHeader);
    GlobalUnlock(header.handle);
    CosDocSaveParamsRec params;
    // Fields not set below must be zero for the host.
    std::memset(&params, 0, sizeof params);
    params.size = sizeof params;
    params.header = static_cast<ASUns32>(header.handle);
    CosDocSaveToFile(doc, file, 2, &params);
}

enum class EExport { Notes, FormsFdf, FormsHtml };

// Shared path of the three exports: build the output name, open the file, let the host export,
// then save the returned Cos document if there is one. Only `done`, set after the last step, leads
// to a success report.
void exportTo(EExport kind) {
    if (!tempFolder().FSIsValidFolder())
        return fail();
    bool done = false;
    // Declared outside the protected block because the report after it needs the path.
    std::string outPath;
    DURING
        PDDoc doc = activeDoc();
        CPathGuard docPath;
        docPath.value = acquireDocPath(doc);
        // For a document report.pdf the stem is "report.", which gives Notes_report.fdf,
        // Forms_report.fdf or Forms_report.htm.
        std::string stem = docPath.value ? outputStem(diPathOf(docPath.value)) : std::string();
        const char* prefix = kind == EExport::Notes ? "Notes_" : "Forms_";
        const char* ext = kExtensions[kind == EExport::FormsHtml ? 1 : 0];
        outPath = (tempFolder() + (prefix + stem + ext)).GetPath();
        CPathGuard out;
        out.value = makeHostPath(outPath);
        // Form fields can only be exported through the "Forms" table; notes can also be exported
        // without it from host version 5 on.
        const bool possible = kind == EExport::Notes ? (hostMajor() > 4 || formsTable()) : formsTable() != nullptr;
        // Guards release in reverse order: the Cos document closes first, then the file, then the
        // paths.
        CFileGuard file;
        // The tests stop at the first failure, so no file is created when the document, path or
        // export function is absent.
        if (doc && out.value && possible &&
            ASFileSysOpenFile(ASGetDefaultFileSys(), out.value, kind == EExport::Notes ? 6 : 7, &file.value) == 0 &&
            file.value) {
            CCosDocGuard cos;
            switch (kind) {
            case EExport::Notes:
                cos.value = PDDocExportNotes(doc, ASGetDefaultFileSys(), out.value, nullptr, nullptr,
                                           ASCallbackCreateProto(&acceptEveryAnnot), 30000);
                break;
            case EExport::FormsFdf:
                cos.value = FormsExportFieldsFDF(doc, CosNewNull(), 1, 1, nullptr, nullptr, out.value);
                break;
            case EExport::FormsHtml:
                // The HTML export writes straight into the open file and leaves cos.value at 0, so
                // the FDF save below is skipped.
                FormsExportFieldsHTML(doc, CosNewNull(), 1, 1, file.value);
                break;
            }
            if (cos.value)
                saveFdf(cos.value, file.value);
            done = true;
        }
    HANDLER
        done = false;
    END_HANDLER
    if (!done)
        return fail();
    // Has to come before finish, since a result file is only sent while the job is still queued.
    reportResultFile(outPath);
    finish(jobDone, kind == EExport::Notes ? kIdNotes : kIdForms);
}

} // namespace

std::string text(int32_t id) {
    // The base doubles as the resource table: 24214 is entry 14 of 24200, 24302 is entry 2 of
    // 24300, and 21407 is entry 7 of 21400. The higher bases must be tested first.
    const int32_t base = id >= 24300 ? 24300 : id >= 24200 ? 24200 : 21400;
    return ZNTString::FromResource(id - base, base, true);
}

void setTempFolder(const ZNTFileSpec& folder) { tempSpec() = folder; }
const ZNTFileSpec& tempFolder() { return tempSpec(); }

std::string diFileName(const std::string& diPath) {
    // A path without a slash is already a file name.
    const size_t slash = diPath.rfind('/');
    return slash == std::string::npos ? diPath : diPath.substr(slash + 1);
}

std::string outputStem(const std::string& diPath) {
    // Searching only the last component keeps a dot in a folder name from cutting the path. The
    // last dot counts: "a.b.pdf" gives "a.b.".
    const std::string name = diFileName(diPath);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name + "." : name.substr(0, dot + 1);
}

AVDocPrintParamsRec defaultPrintParams() {
    AVDocPrintParamsRec rec;
    // Every field not named below goes to the host as zero.
    std::memset(&rec, 0, sizeof rec);
    rec.size = sizeof rec;
    rec.firstPage = -1;
    rec.copies = 1;
    rec.field20 = 1;
    rec.field56 = 1;
    rec.field64 = 2;
    rec.field88 = -3;
    return rec;
}

// Answering true for each annotation exports them all, without a filter.
ASBool acceptEveryAnnot(CosObj, void*) { return true; }

void printActiveDoc(const AVDocPrintParamsRec& params) {
    bool done = false;
    DURING
        AVDocPrintPagesWithParams(activeView(), &params);
        // Reached only when the host call returned without raising.
        done = true;
    HANDLER
        done = false;
    END_HANDLER
    finish(done ? jobDone : jobFailed, done ? kIdPrinted : kIdPrintFailed);
}

void createThumbnails() {
    bool done = false;
    DURING
        PDDocCreateThumbs(activeDoc(), 0, -2, nullptr, nullptr, ASAtomFromString("DeviceRGB"), 8, 0, nullptr, nullptr,
                          nullptr, 0, nullptr);
        done = true;
    HANDLER
        done = false;
    END_HANDLER
    if (!done)
        return fail();
    finish(jobDone, kIdThumbs);
}

void saveActiveDoc() {
    if (!tempFolder().FSIsValidFolder())
        return fail();
    bool done = false;
    DURING
        PDDoc doc = activeDoc();
        // The path is taken before the save replaces the file and released after.
        CPathGuard path;
        path.value = acquireDocPath(doc);
        // A document with no file path can't be saved in place, so the job fails.
        if (path.value) {
            // Writes the document back to the path it was opened from.
            PDDocSave(doc, 53, path.value, ASGetDefaultFileSys(), nullptr, nullptr);
            PDDocClearFlags(doc, 1);
            done = true;
        }
    HANDLER
        done = false;
    END_HANDLER
    if (!done)
        return fail();
    finish(jobDone, kIdSave);
}

void exportNotesFDF() { exportTo(EExport::Notes); }

// Any variant other than 1 gives FDF.
void exportFormFields(int variant) { exportTo(variant == 1 ? EExport::FormsHtml : EExport::FormsFdf); }

// Has three outcomes: no text comment counts as done with its own message, a summary that was
// saved is reported as a file, and anything else fails. The summary itself is made by the host's
// own menu command, which opens it as a new document.
void summarizeNotes() {
    AVDoc view = activeView();
    if (!view)
        return finish(jobDone, kIdNoTextComment);
    if (!tempFolder().FSIsValidFolder())
        return fail();
    bool found = false, done = false;
    std::string outPath;
    DURING
        PDDoc doc = AVDocGetPDDoc(view);
        const ASAtom textAtom = ASAtomFromString("Text");
        const ASInt32 pages = PDDocGetNumPages(doc);
        // One text comment is enough, so both loops stop at the first.
        for (ASInt32 p = 0; p < pages && !found; ++p) {
            // Declared inside the loop, so each page is released before the next is acquired.
            CPageGuard page;
            page.value = PDDocAcquirePage(doc, p);
            const ASInt32 annots = PDPageGetNumAnnots(page.value);
            for (ASInt32 i = 0; i < annots && !found; ++i)
                found = PDAnnotGetSubtype(PDPageGetAnnot(page.value, i)) == textAtom;
        }
        if (found) {
            std::string name;
            {
                // This scope releases the path before the menu command runs.
                CPathGuard docPath;
                docPath.value = acquireDocPath(doc);
                if (docPath.value)
                    name = diFileName(diPathOf(docPath.value));
            }
            AVMenuItem item = AVMenubarAcquireMenuItemByName(AVAppGetMenubar(), "CreateNotesFile");
            if (item) {
                // Releases the menu item at the end of this block, also when executing it raises.
                struct CItemGuard {
                    AVMenuItem item;
                    ~CItemGuard() { quietly([&] { AVMenuItemRelease(item); }); }
                } itemGuard{item};
                // The command may change which document is in front, which is why the active view
                // is read again below.
                AVMenuItemExecute(item);
            }
            // Only a new front document is the summary; never save or close another.
            AVDoc summary = activeView();
            if (item && summary && summary != view && !name.empty()) {
                // The name keeps its own extension here, so report.pdf gives Notes_report.pdf.
                outPath = (tempFolder() + ("Notes_" + name)).GetPath();
                CPathGuard out;
                out.value = makeHostPath(outPath);
                PDDocSave(AVDocGetPDDoc(summary), 21, out.value, ASGetDefaultFileSys(), nullptr, nullptr);
                // Closed only after the save returned; an error in the save goes to the handler
                // first.
                AVDocClose(summary, 1);
                done = true;
            }
        }
    HANDLER
        done = false;
        // An error during the search leaves found false, which would be reported as "no text
        // comment"; setting it makes the job fail instead.
        found = true;
    END_HANDLER
    if (!found)
        return finish(jobDone, kIdNoTextComment);
    if (!done)
        return fail();
    reportResultFile(outPath);
    finish(jobDone, kIdNotes);
}

void runJob(const SlaveJob& job) {
    SlaveResult& r = jobResult();
    // Nothing of the previous job's message or status may reach the next report.
    std::memset(&r, 0, sizeof r);
    r.size = kSlaveResultOldSize;
    r.status = BPnoErr;
    AVDocPrintParamsRec print = defaultPrintParams();

    enum ETool { None, Print, Thumbs, Save, NotesFdf, Summary, FormsFdf, FormsHtml } tool = None;
    const char* cmd = job.command;
    const char* par = job.parameter;
    // A known command with an unknown parameter leaves the tool at None. The first print command
    // varies fields 22 and 68, so its fourth set turns on both; the second always sets field 80
    // and varies 68.
    if (matches(cmd, kIdPrint1)) {
        if (matches(par, kIdPrintSet1))
            tool = Print;
        else if (matches(par, kIdPrintSet2))
            tool = Print, print.field68 = 1;
        else if (matches(par, kIdPrintSet3))
            tool = Print, print.field22 = 1;
        else if (matches(par, kIdPrintSet4))
            tool = Print, print.field22 = 1, print.field68 = 1;
    } else if (matches(cmd, kIdPrint2)) {
        if (matches(par, kIdPrintSet5))
            tool = Print, print.field80 = 1;
        else if (matches(par, kIdPrintSet6))
            tool = Print, print.field80 = 1, print.field68 = 1;
    } else if (matches(cmd, kIdThumbs)) {
        // Thumbnails have no parameter, so whatever the job sends there is ignored.
        tool = Thumbs;
    } else if (matches(cmd, kIdSave)) {
        if (matches(par, kIdSaveParam))
            tool = Save;
    } else if (matches(cmd, kIdNotes)) {
        if (matches(par, kIdNotesFdf))
            tool = NotesFdf;
        else if (matches(par, kIdNotesSummary))
            tool = Summary;
    } else if (matches(cmd, kIdForms)) {
        if (matches(par, kIdFormsFdf))
            tool = FormsFdf;
        else if (matches(par, kIdFormsHtml))
            tool = FormsHtml;
    }
    // Written out here because finish would give the status of a failed command, not of an unknown
    // one.
    if (tool == None) {
        BatchSlave::setMessage(r, text(kIdNoMatch));
        r.status = BPerrUnknownCommand;
        setJobState(jobFailed);
        return;
    }
    // Checked after the choice of tool, so an unknown command is reported as such even when the
    // document is wrong too.
    if (!jobIsActiveDoc(job))
        return fail();
    switch (tool) {
    case Print: printActiveDoc(print); break;
    case Thumbs: createThumbnails(); break;
    case Save: saveActiveDoc(); break;
    case NotesFdf: exportNotesFDF(); break;
    case Summary: summarizeNotes(); break;
    case FormsFdf: exportFormFields(0); break;
    case FormsHtml: exportFormFields(1); break;
    case None: break;
    }
}

} // namespace Pellkit
