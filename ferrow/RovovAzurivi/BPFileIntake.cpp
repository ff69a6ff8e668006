#include "BPFileIntake.h"

#include <cstring>
#include <vector>

#include "BPJobLog.h"
#include "BPRouter.h"
#include "BatchProtocol.h"
#include "ZNTAlert.h"
#include "ZNTErrors.h"
#include "ZNTFileIdentity.h"
#include "ZNTString.h"
#include "ZNTWatchFolder.h"

using namespace BatchProtocol;

namespace {

std::string text(int32_t id) { return ZNTString::FromResource(id, -1, false); }

std::string hostErrorText(ASErrorCode code) {
    char buffer[256] = {};
    const char* t = ASGetErrorString(code, buffer, sizeof buffer);
    return t ? std::string(t) : std::string();
}

// The engine never asks for a password.
ASBool refuseAuthorization(PDDoc) { return false; }

// A callback for the length of one host call: a host (and a test's next
// embedded host) keeps no callback of the engine's beyond it.
class CHostCallback {
public:
    template <class F>
    explicit CHostCallback(F* proc) : mCallback(ASCallbackCreateProto(proc)) {}
    CHostCallback(const CHostCallback&) = delete;
    CHostCallback& operator=(const CHostCallback&) = delete;
    ~CHostCallback() {
        try {
            ASCallbackDestroy(mCallback);
        } catch (...) {
        }
    }
    operator ASCallback() const { return mCallback; }

private:
    ASCallback mCallback;
};

ASBool collectView(AVDoc view, void* data) {
    static_cast<std::vector<AVDoc>*>(data)->push_back(view);
    return true;
}
ASBool findDocument(PDDoc doc, void* data) {
    auto* wanted = static_cast<std::pair<PDDoc, bool>*>(data);
    if (doc == wanted->first) {
        wanted->second = true;
        return false;
    }
    return true;
}

bool hostBelowVersion6() {
    ASInt16 major = 0, minor = 0;
    AVAppGetVersion(&major, &minor);
    return major < 6;
}

void setLastMessage(const std::string& message) {
    copyToSlot(BPGetEngineValues().lastResult.message, kTextSlot, message.c_str());
}

void clearLastResult() {
    BPJobResult& last = BPGetEngineValues().lastResult;
    last.status = 0;
    std::memset(last.message, 0, sizeof last.message);
    if (last.detail) {
        ASfree(last.detail);
        last.detail = nullptr;
    }
}

ZNTFileSpec errorLogFile() { return BPErrorLog().GetLogFileSpec(); }

// Windows paths name one file whatever the letter case.
bool samePath(const std::string& a, const std::string& b) { return ZNTString::IsEqualNoCase(a, b); }

} // namespace

// ---- small operations

std::string BPDocumentPathText(PDDoc doc) {
    std::string path;
    if (!doc)
        return path;
    DURING
        ASFile file = PDDocGetFile(doc);
        if (file) {
            ASFileSys fs = ASGetDefaultFileSys();
            ASPathName name = ASFileAcquirePathName(file);
            if (name) {
                char* t = ASFileSysDisplayStringFromPath(fs, name);
                if (t) {
                    path = t;
                    ASfree(t);
                }
                ASFileSysReleasePath(fs, name);
            }
        }
    HANDLER
        path.clear();
    END_HANDLER
    return path;
}

ZNTFileSpec BPParentFolderOf(const ZNTFileSpec& spec) {
    ZNTFileSpec parent(spec);
    parent.EnterParentFolder();
    return parent;
}

void BPAppendExtension(ZNTFileSpec& spec, const std::string& extension) {
    if (!extension.empty())
        spec.SetFileName(spec.GetFileName() + "." + extension);
}

bool BPIsJobBagOfAllFiles() {
    const ZNTWatchFolder* w = gCurrentWatchFolder;
    return w && (w->mFlags & ZNTWatchFolder::ProcessAllFiles) && w->mProcessingMode == ZNTWatchFolder::JobBag;
}

std::string BPCurrentJobBagPath() {
    const ZNTWatchFolder* w = gCurrentWatchFolder;
    if (!w)
        return std::string();
    if (w->mJobBagRejected || !w->mCurrentSpec)
        return w->mRejectedJobBag;
    return w->mCurrentSpec->mListedSpec.GetPath();
}

std::string BPErrorReportName(const std::string& fileName, const std::string& fullPath) {
    std::string base = fileName;
    const size_t n = base.size();
    if (n >= 4 && (base.compare(n - 4, 4, ".pdf") == 0 || base.compare(n - 4, 4, ".PDF") == 0))
        base.resize(n - 4);
    const int32_t suffix = int32_t(std::strlen(kErrorReportSuffix));
    const int32_t room = BPPathRoomLeft(fullPath);
    if (room < suffix) {
        // Cut what the suffix would overrun, but never the whole name.
        const size_t cut = size_t(suffix - room);
        base.resize(base.size() > cut ? base.size() - cut : std::min<size_t>(base.size(), 1));
    }
    return base + kErrorReportSuffix;
}

// ---- the intake

CBPFileIntake::~CBPFileIntake() {
    try {
        ReleaseHostPath();
    } catch (...) {
    }
}

void CBPFileIntake::ReleaseHostPath() {
    if (!mHostPath)
        return;
    ASPathName path = mHostPath;
    mHostPath = 0;
    DURING
        ASFileSysReleasePath(ASGetDefaultFileSys(), path);
    HANDLER
    END_HANDLER
}

void CBPFileIntake::DocumentSaved(AVDoc view) {
    if (view && view == mHostDocument) {
        mDocumentNotified = true;
        // Saved in place (processed without a working copy), the original
        // changed by the job itself, not by someone dropping a new one.
        const std::string path = BPDocumentPathText(AVDocGetPDDoc(view));
        if (!path.empty())
            ZNTWatchFolder::NoteOwnChange(ZNTFileSpec(path));
    }
}

void CBPFileIntake::DocumentSavedProc(AVDoc view, ASInt32, void* intake) {
    try {
        if (intake)
            static_cast<CBPFileIntake*>(intake)->DocumentSaved(view);
    } catch (...) {
    }
}

std::string CBPFileIntake::JobFilePath() const {
    std::string path;
    if (mHostDocument) {
        DURING
            path = BPDocumentPathText(AVDocGetPDDoc(mHostDocument));
        HANDLER
            path.clear();
        END_HANDLER
    }
    if (path.empty() && mFileInProgress.IsValid())
        path = mFileInProgress.GetPath();
    return path;
}

bool CBPFileIntake::ReadHeader(std::string& header, DWORD* error) const {
    header.clear();
    HANDLE h = CreateFileA(mFileInProgress.GetPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error)
            *error = GetLastError();
        return false;
    }
    char bytes[kHeaderBytes];
    DWORD got = 0;
    // Up to 255 bytes: a shorter file is no read error.
    BOOL ok = ReadFile(h, bytes, DWORD(sizeof bytes), &got, nullptr);
    if (!ok && error)
        *error = GetLastError();
    CloseHandle(h);
    if (!ok)
        return false;
    header.assign(bytes, got);
    return true;
}

bool CBPFileIntake::CheckVersion(const std::string& header) {
    // Only a PDF header names a version: another file taken for conversion
    // (an image, a text) may hold "1.5" there too and is neither refused
    // nor overwritten.
    if (header.size() < 8 || header.compare(0, 5, "%PDF-") != 0 || header.compare(5, 3, "1.5") != 0 ||
        !hostBelowVersion6())
        return true;
    const std::string name = mFileInProgress.GetFileName();
    const ZNTWatchFolder* w = gCurrentWatchFolder;
    if (!w || !(w->mFlags & ZNTWatchFolder::Convert)) {
        static const char kTooRecent[] = "The version of the PDF file is more recent than the version of Acrobat.";
        BPLogRowAndError("PDF version error in file:", name, kTooRecent, "The file cannot be opened", kRowLightRed);
        setLastMessage(kTooRecent);
        return false;
    }
    HANDLE h = CreateFileA(mFileInProgress.GetPath().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const std::string cause = ZNTOSErrorString(GetLastError());
        BPWriteLogRow(BPFailureCells("Cannot open PDF file:", 0, cause, name, mJobName), kRowLightRed, true);
        return true; // goes on with the file unchanged
    }
    static const char kOlderHeader[] = "%PDF-1.4";
    DWORD put = 0;
    BOOL ok = WriteFile(h, kOlderHeader, 8, &put, nullptr) && put == 8;
    DWORD error = ok ? DWORD(ERROR_SUCCESS) : GetLastError();
    if (!CloseHandle(h) && ok) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) {
        LogFailure("Cannot write to PDF file:", ZNTOSErrorString(error), kRowLightRed);
        return false;
    }
    ZNTWatchFolder::NoteOwnChange(mFileInProgress);
    return true;
}

void CBPFileIntake::LogFailure(const std::string& what, const std::string& cause, int32_t kind) {
    BPWriteLogRow(BPFailureCells(what, 0, cause, mFileInProgress.GetFileName(), mJobName), kind, true);
    setLastMessage(cause);
}

std::string CBPFileIntake::OpenFailureCause(ASErrorCode code, bool isPdf) const {
    std::string cause = hostErrorText(code);
    if (!isPdf)
        cause += " The file has no PDF header.";
    if (code == kHostErrorNoMemory || code == kHostErrorTooLarge) {
        const ZNTFileVersion v = ZNTFileVersionOf(mFileInProgress);
        if (v.mKnown)
            cause += " The file is " + std::to_string(v.mSize) + " bytes long.";
    }
    return cause;
}

void CBPFileIntake::NoteRefusedAsTooLarge() {
    const ZNTFileVersion v = ZNTFileVersionOf(mFileInProgress);
    if (v.mKnown && v.mSize > 0 && (mRefusedSize == 0 || v.mSize < mRefusedSize))
        mRefusedSize = v.mSize;
}

void CBPFileIntake::ApplyRefusedSize(ZNTWatchFolder& w) const {
    // The host keeps its limit for its life: a file at least as large as
    // one it refused is refused too, so it is never copied to be refused.
    if (mRefusedSize == 0)
        return;
    w.LowerLargestFile(mRefusedSize - 1);
}

bool CBPFileIntake::PickNextFile(BPJob& job, const std::string& jobName, const std::function<void()>& taken) {
    mJobName = jobName;
    BPResetErrorLog();
    clearLastResult();
    mPrivateCopy = ZNTFileSpec();
    mConversionSave = ZNTFileSpec();
    if (gCurrentWatchFolder)
        ApplyRefusedSize(*gCurrentWatchFolder);
    const ZNTFileSpec* next = ZNTWatchFolder::GetNextFile();
    mFileInProgress = next ? *next : ZNTFileSpec();
    ZNTWatchFolder* w = gCurrentWatchFolder;
    if (w && w->mJobBagRejected && !job.mInvalidNameLogged) {
        WriteJobBagErrorLog();
        job.mInvalidNameLogged = true;
        mFileInProgress = ZNTFileSpec();
        return false;
    }
    if (w && w->mUnusableNamesFound && !job.mInvalidNameLogged) {
        WriteFileNameErrorLog();
        w->mUnusableNamesFound = false;
        job.mInvalidNameLogged = true;
    }
    NameRefusedEntries(false);
    if (!mFileInProgress.IsValid())
        return false;
    if (taken)
        taken();
    if (w && w->mWorkingCopyError != ZNTNoErr) {
        LogFailure("Cannot copy the file into the working folder:", ZNTOSErrorString(uint32_t(w->mWorkingCopyError)),
                   kRowLightRed);
        BPGetEngineValues().engineState = kEngineCommandFailed;
        return false;
    }
    if (w && w->mFileTooLarge) {
        const ZNTFileVersion v = ZNTFileVersionOf(mFileInProgress);
        const std::string size = "The file is " + std::to_string(v.mSize) + " bytes long";
        // Beyond 32-bit file positions it is the engine's own bound; below,
        // the host refused a file as large already and says why.
        LogFailure("Cannot open PDF file:",
                   v.mSize > kLargestHostFile
                       ? size + "; the host opens files of at most " + std::to_string(kLargestHostFile) + " bytes."
                       : hostErrorText(kHostErrorTooLarge) + " " + size + ".",
                   kRowLightRed);
        BPGetEngineValues().engineState = kEngineCommandFailed;
        return false;
    }
    std::string header;
    DWORD readError = ERROR_SUCCESS;
    if (!ReadHeader(header, &readError)) {
        LogFailure("Cannot read PDF file:", ZNTOSErrorString(readError), kRowLightRed);
        BPGetEngineValues().engineState = kEngineCommandFailed;
        return false;
    }
    if (!CheckVersion(header)) {
        BPGetEngineValues().engineState = kEngineCommandFailed;
        return false;
    }
    if (!ReadHeader(header)) // the fix may have changed it
        header.clear();
    const bool isPdf = header.compare(0, 4, "%PDF") == 0;
    return OpenDocument(isPdf);
}

bool CBPFileIntake::SaveConverted(PDDoc pd) {
    ZNTFileSpec saved(mFileInProgress);
    BPAppendExtension(saved, "pdf"); // scan.ps becomes scan.ps.pdf
    // Processed in place, that name may be another file of the in folder:
    // the save takes a free indexed name (scan.ps000.pdf) instead of it.
    if (saved.FSExists() && !saved.FSGetIndexedFileName()) {
        setLastMessage(ZNTOSErrorString(ERROR_ALREADY_EXISTS));
        return false;
    }
    ZNTFileSpec folder = BPParentFolderOf(mFileInProgress);
    ZNTFileSpec privateFolder = folder + kPrivateCopyFolderName;
    if (privateFolder.FSExists())
        privateFolder.FSRemove();
    folder.FSEnterSubFolder(kPrivateCopyFolderName, ZNTFileSpec::SubCreate);
    ZNTFileSpec privateCopy = privateFolder + saved.GetFileName();
    bool ok = true;
    ASFileSys fs = ASGetDefaultFileSys();
    ASPathName savedPath = 0, privatePath = 0;
    DURING
        savedPath = ASFileSysCreatePathName(fs, ASAtomFromString("Cstring"), saved.GetPath().c_str(), nullptr);
        privatePath = ASFileSysCreatePathName(fs, ASAtomFromString("Cstring"), privateCopy.GetPath().c_str(), nullptr);
        // The first save makes "name.pdf" the document's own file.
        PDDocSave(pd, kSaveFull, savedPath, fs, nullptr, nullptr);
        mConversionSave = saved;
        PDDocSave(pd, kSaveFull | kSaveCopy, privatePath, fs, nullptr, nullptr);
    HANDLER
        setLastMessage(hostErrorText(ERRORCODE));
        ok = false;
    END_HANDLER
    for (ASPathName p : {savedPath, privatePath}) {
        if (!p)
            continue;
        DURING
            ASFileSysReleasePath(fs, p);
        HANDLER
        END_HANDLER
    }
    if (ok)
        mPrivateCopy = privateCopy;
    return ok;
}

bool CBPFileIntake::OpenDocument(bool isPdf) {
    mDocumentNotified = false;
    ReleaseHostPath();
    mHostDocument = 0;
    ASFileSys fs = 0;
    DURING
        fs = ASGetDefaultFileSys();
        mHostPath = ASFileSysCreatePathName(fs, ASAtomFromString("Cstring"), mFileInProgress.GetPath().c_str(), nullptr);
        bool mayOpen = !isPdf;
        if (isPdf) {
            CHostCallback refuse(&refuseAuthorization);
            PDDoc pd = PDDocOpen(mHostPath, fs, refuse, true);
            ASInt32 flags = 0;
            DURING
                PDDocSetFlags(pd, kDocFlagEngine);
                flags = PDDocGetFlags(pd);
            HANDLER
                PDDocRelease(pd);
                ASRaise(ERRORCODE);
            END_HANDLER
            PDDocRelease(pd);
            if (flags & kDocFlagRepaired)
                LogFailure("PDF file is damaged, moving file to ERROR folder",
                           "The host found the file damaged: it opened only after a repair.", kRowRed);
            else
                mayOpen = true;
        }
        if (mayOpen) {
            if (hostBelowVersion6()) {
                mHostDocument = AVDocOpenFromFile(mHostPath, fs, ASText(0));
            } else {
                AVDocOpenParamsRec params{};
                params.size = sizeof params;
                params.useVisible = true;
                params.visible = true;
                mHostDocument = AVDocOpenFromFileWithParams(mHostPath, fs, ASText(0), &params);
            }
        }
    HANDLER
        mHostDocument = 0;
        if (ERRORCODE == kHostErrorPasswordNeeded) {
            SlaveResult result{};
            result.size = kSlaveResultSize;
            result.status = kStatusPasswordNeeded;
            copyToSlot(result.message, kTextSlot, text(kTextPasswordNeeded).c_str());
            MasterCollectResult(&result);
        } else {
            if (ERRORCODE == kHostErrorTooLarge)
                NoteRefusedAsTooLarge();
            setLastMessage(OpenFailureCause(ERRORCODE, isPdf));
        }
    END_HANDLER
    if (!mHostDocument) {
        if (!BPGetEngineValues().lastResult.message[0])
            setLastMessage("The host opened no document for the file.");
        ReleaseHostPath();
        BPGetEngineValues().engineState = kEngineCommandFailed;
        return false;
    }
    bool saved = true;
    DURING
        PDDoc pd = AVDocGetPDDoc(mHostDocument);
        PDDocSetFlags(pd, kDocFlagEngine);
        if (PDDocGetFlags(pd) & (kDocFlagModified | kDocFlagNeedsFullSave)) {
            saved = SaveConverted(pd);
            // The host tells of this save as of any other; it is the engine's
            // own, not a command's, so it makes no result of the document.
            mDocumentNotified = false;
        }
    HANDLER
        setLastMessage(hostErrorText(ERRORCODE));
        saved = false;
    END_HANDLER
    if (!saved) {
        // A document that could not be saved is no file of the engine's:
        // its view goes and the file fails.
        DURING
            AVDocClose(mHostDocument, true);
        HANDLER
        END_HANDLER
        mHostDocument = 0;
        ReleaseHostPath();
        BPGetEngineValues().engineState = kEngineCommandFailed;
        return false;
    }
    return true;
}

bool CBPFileIntake::CloseDocument() {
    bool saved = true;
    std::vector<AVDoc> views;
    AVDoc view = 0;
    DURING
        CHostCallback collect(&collectView);
        AVAppEnumDocs(collect, &views);
        bool ours = false;
        for (AVDoc v : views)
            ours = ours || v == mHostDocument;
        if (ours)
            view = mHostDocument;
        else if (mHostDocument && !views.empty())
            view = AVAppGetActiveDoc(); // a command replaced the document
    HANDLER
        view = 0;
    END_HANDLER
    ZNTWatchFolder* w = gCurrentWatchFolder;
    if (view) {
        PDDoc pd = 0;
        DURING
            pd = AVDocGetPDDoc(view);
            const ASInt32 flags = PDDocGetFlags(pd);
            const std::string path = BPDocumentPathText(pd);
            const bool newName = !samePath(path, mFileInProgress.GetPath()) && !mPrivateCopy.IsValid();
            const bool docChange = w && (w->mFlags & ZNTWatchFolder::DocChange);
            if (!(flags & kDocFlagModified)) {
                if ((mDocumentNotified || newName) && docChange && !(w->mFlags & ZNTWatchFolder::ExtendedResult) &&
                    !path.empty())
                    BPAddResultFile(path);
            } else if (!path.empty() && ZNTWatchFolder::IsReplacedOriginal(ZNTFileSpec(path))) {
                // Processed in place, and someone dropped another file under
                // its name meanwhile: a save would write over that one.
                setLastMessage("The file was replaced while it was processed; the changes to the version taken "
                               "are not saved over the new one.");
                saved = false;
            } else {
                if (docChange && !path.empty())
                    BPAddResultFile(path);
                DURING
                    if (!(flags & kDocFlagNeedsFullSave))
                        PDDocSave(pd, 0, ASPathName(0), ASFileSys(0), nullptr, nullptr);
                    else
                        PDDocSave(pd, kSaveFullCollect, ASPathName(0), ASFileSys(0), nullptr, nullptr);
                    if (!path.empty())
                        ZNTWatchFolder::NoteOwnChange(ZNTFileSpec(path));
                HANDLER
                    setLastMessage(hostErrorText(ERRORCODE));
                    saved = false;
                END_HANDLER
            }
        HANDLER
            setLastMessage(hostErrorText(ERRORCODE));
            saved = false;
        END_HANDLER
        DURING
            AVDocClose(view, true);
        HANDLER
        END_HANDLER
        mHostDocument = 0;
        for (int i = 0; pd && i < kCloseWaitTries; ++i) {
            std::pair<PDDoc, bool> wanted{pd, false};
            DURING
                CHostCallback find(&findDocument);
                PDEnumDocs(find, &wanted);
                if (wanted.second)
                    PDDocRelease(pd);
            HANDLER
                wanted.second = false;
            END_HANDLER
            if (!wanted.second)
                break;
            Sleep(kCloseWaitMilliseconds);
        }
    }
    mHostDocument = 0;
    ReleaseHostPath();
    return saved;
}

namespace {

// What Windows answers for a path on a share whose server or network went away.
bool networkGone(DWORD code) { return code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME; }

// The folder cannot be reached because its share is away.
bool shareAwayAt(const ZNTFileSpec& folder) {
    if (!folder.IsValid() || GetFileAttributesA(folder.GetPath().c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    return networkGone(GetLastError());
}

} // namespace

bool CBPFileIntake::FinishFile() {
    mShareAway = false;
    CloseDocument();
    mFileInProgress = ZNTFileSpec();
    ZNTWatchFolder* w = gCurrentWatchFolder;
    if (!w)
        return false;
    RemoveConversionSave(*w);
    if (mPrivateCopy.IsValid())
        w->mAccompanyingFile = mPrivateCopy;
    const std::string source = w->mCurrentSpec ? w->mCurrentSpec->mListedSpec.GetPath() : std::string();
    const int32_t e = ZNTWatchFolder::FinishCurrentFile();
    if (w->mNewVersionKept)
        BPLogRow("New version kept in IN folder:", source,
                 "The file was replaced while it was processed; the result is that of the version taken, and the "
                 "new version is processed on its own.",
                 "", kRowLightRed);
    if (e == ZNTNoErr) {
        RemovePrivateCopy();
        return true;
    }
    std::string message = "OS error : " + ZNTOSErrorString(uint32_t(e));
    // A full disk is named by the job's folder that lies on it.
    const std::string full = e == ERROR_DISK_FULL ? FullDiskText(*w) : std::string();
    if (!full.empty())
        BPLogLine(full, kRowRed);
    BPLogLine(message, kRowRed);
    if (!full.empty())
        message = full + "\r" + message;
    if (w->mRefusingFolder.IsValid()) {
        // Which folder refused, and where what it refused waits: the next
        // scan of any host delivers it once the folder takes it again.
        std::string where = "The folder \"" + w->mRefusingFolder.GetPath() + "\" did not take the file";
        if (w->mWaitingJournal.IsValid())
            where += "; it waits in \"" + w->mWaitingJournal.GetPath() + "\" to be delivered there";
        where += ".";
        BPLogLine(where, kRowRed);
        message += "\r" + where;
    }
    // The share of the hot folder went away while the file was finished
    // (a failed move answers what it met first, often that the file is not
    // there): what was not moved stays where it was, and the scans find
    // nothing until the share is back, when the file is taken again or its
    // finish is completed from its record.
    mShareAway = networkGone(DWORD(e)) || shareAwayAt(w->mInFolder) || shareAwayAt(w->mRefusingFolder);
    if (mShareAway) {
        const std::string away = "The share of the hot folder \"" + w->mInFolder.GetPath() +
                                 "\" cannot be reached; processing goes on once it is back.";
        BPLogLine(away, kRowRed);
        message += "\r" + away;
    }
    ZNTAlert(message, ZNTAlertError);
    return false;
}

std::string CBPFileIntake::FullDiskText(const ZNTWatchFolder& w) {
    const ZNTFileSpec& failed = w.mRefusingFolder;
    if (!failed.IsValid())
        return std::string();
    const struct {
        const ZNTFileSpec& folder;
        int32_t text;
    } folders[] = {{w.mProcessedFolder, kTextProcessedDiskFull},
                   {w.mErrorFolder, kTextErrorDiskFull},
                   {w.mResultFolder, kTextResultDiskFull},
                   {w.mInFolder, kTextInDiskFull}};
    for (const auto& f : folders)
        if (f.folder.IsValid() && ZNTIsInsideOrSame(failed, f.folder))
            return text(f.text);
    return std::string();
}

void CBPFileIntake::RemoveConversionSave(const ZNTWatchFolder& w) {
    if (!mConversionSave.IsValid())
        return;
    const ZNTFileSpec save = mConversionSave;
    mConversionSave = ZNTFileSpec();
    for (const FileSpecWithName& result : w.mResultFiles)
        if (samePath(result.spec.GetPath(), save.GetPath()))
            return; // finishing moves it
    // Its bytes travel on as the private copy; left in an in folder it would
    // be taken as a new file.
    if (save.FSExists())
        (void)save.FSRemove();
}

void CBPFileIntake::RemovePrivateCopy() {
    if (!mPrivateCopy.IsValid())
        return;
    // Finishing copied it beside the source; processed in place, it would
    // stay in the in folder for good (and be taken as a job bag there).
    const ZNTFileSpec folder = BPParentFolderOf(mPrivateCopy);
    if (mPrivateCopy.FSExists())
        (void)mPrivateCopy.FSRemove();
    if (ZNTString::IsEqualNoCase(folder.GetFileName(), kPrivateCopyFolderName))
        (void)RemoveDirectoryA(folder.GetPath().c_str()); // only when empty
    mPrivateCopy = ZNTFileSpec();
}

void CBPFileIntake::WriteFileErrorReport() {
    ZNTWatchFolder* w = gCurrentWatchFolder;
    if (!w || !(w->mExtraFiles.empty() || w->mProcessingMode == ZNTWatchFolder::JobBag))
        return;
    if (!mFileInProgress.IsValid())
        return;
    // The footer goes in first: the report is a complete page.
    BPErrorLog().Flush();
    ZNTFileSpec log = errorLogFile();
    if (!log.IsValid() || !log.FSExists())
        return;
    ZNTFileSpec report = BPParentFolderOf(log);
    report.AppendSubPath(BPErrorReportName(mFileInProgress.GetFileName(), mFileInProgress.GetPath()));
    // A report of that name that no finish is to move is left from a run
    // this host did not finish (it was killed); the file is run again, and
    // its new report takes the name instead of an indexed one.
    bool listed = false;
    for (const FileSpecWithName& extra : w->mExtraFiles)
        listed = listed || extra.spec.IsSamePathNoCase(report);
    if (!listed && report.FSExists() && !report.FSIsValidFolder())
        (void)report.FSRemove();
    if (!report.FSGetIndexedFileName())
        return;
    if (log.FSRename(report.GetFileName(), 0) != ZNTNoErr)
        return;
    BPAddFurtherFile(report.GetPath());
}

void CBPFileIntake::CopyErrorLogTo(const char* name) {
    ZNTWatchFolder* w = gCurrentWatchFolder;
    BPErrorLog().Flush();
    ZNTFileSpec log = errorLogFile();
    if (w && log.IsValid() && log.FSExists() && w->mErrorFolder.IsValid()) {
        ZNTFileSpec copy = w->mErrorFolder + name;
        if (copy.FSGetIndexedFileName())
            log.FSCopyTo(copy, 1);
    }
    BPResetErrorLog();
}

void CBPFileIntake::WriteJobBagErrorLog() {
    ZNTWatchFolder* w = gCurrentWatchFolder;
    if (!w)
        return;
    BPLogRowAndError("The JobBag contains a file with a name that is not valid on this system.", "JobBagName: ",
                     BPCurrentJobBagPath(), "The JobBag cannot be processed. Please rename the file", kRowLightRed);
    NameRefusedEntries(true);
    CopyErrorLogTo(kJobBagErrorLogName);
}

void CBPFileIntake::WriteFileNameErrorLog() {
    if (!gCurrentWatchFolder)
        return;
    BPLogLineAndError(
        "The IN folder contains a file with a name that is not valid on this system. Please rename the file.",
        kRowLightRed);
    NameRefusedEntries(true);
    CopyErrorLogTo(kFileNameErrorLogName);
}

void CBPFileIntake::NameRefusedEntries(bool alsoErrorLog) {
    ZNTWatchFolder* w = gCurrentWatchFolder;
    if (!w)
        return;
    using Entry = ZNTWatchFolder::RefusedEntry;
    const std::vector<Entry> entries = w->TakeRefusedEntries();
    auto row = alsoErrorLog ? &BPLogRowAndError : &BPLogRow;
    for (const Entry& e : entries) {
        switch (e.mReason) {
        case Entry::UnusableName:
            row("A file with a name that is not valid on this system:", e.mName, "Please rename the file.", "",
                kRowLightRed);
            break;
        case Entry::SymbolicLink:
            row("A symbolic link is never processed:", e.mName, "", "", kRowLightRed);
            break;
        case Entry::Unreadable:
            row("Cannot read file:", e.mName, ZNTOSErrorString(ERROR_ACCESS_DENIED), "", kRowLightRed);
            break;
        default:
            break;
        }
    }
}
