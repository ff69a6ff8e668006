/*
 * Connects the ZNT application to the Acrobat viewer in both directions. The handshake creates the
 * one application object, loads preferences and language, and gives the host the callbacks for its
 * later stages. Host notifications, idle calls and replaced view entries become ZNT events; those
 * about documents pass through ManageAcrobatEvent, which keeps the list of open documents in step
 * with the host's views. In the other direction DoCommand carries out requests such as open, save
 * and quit through host calls. Host errors are caught with DURING and HANDLER, and the callbacks'
 * work runs inside Guarded.
 */
#include "ZNTAcrobat3App.h"

#include <cstdint>
#include <new>

#include "PIExcept.h"
#include "ZNTAcrobatGuard.h"
#include "ZNTAlert.h"
#include "ZNTDocument.h"
#include "ZNTErrors.h"
#include "ZNTPrefs.h"

// Pellkit's build (ZNT_PELLKIT_BUILD) differs in three places: event 5 is
// hooked with the plain entry replacement, command 0 always opens the view
// through the older entry, and titles are read in the older character form.
#ifdef ZNT_PELLKIT_BUILD
constexpr bool kPellkitBuild = true;
#else
// A constant instead of further #ifdefs keeps both branches of the later tests compiled in either
// build.
constexpr bool kPellkitBuild = false;
#endif

// Points to the same object as gZNTApplication; the handshake sets the two together and
// DropApplication clears them together.
ZNTAcrobat3App* gZNTAcrobat3App = nullptr;

namespace {

constexpr ASVersion kAcroView6 = 0x60000;

// Replacements of the view operations at 210 and 243, by this application.
ASCallback gSaveReplacer = 0;
// Both callbacks are kept because CALL_REPLACED_PROC needs the installed replacement to find the
// entry that was there before it.
ASCallback gPrintReplacer = 0;

// Decided at run time by the host's table version; it selects the newer calls for opening a view
// and reading its title.
bool NewerAcroView() { return gAcroViewHFTVersion >= kAcroView6; }

// Client data carries the number itself, not a pointer to it.
void* AsClientData(int32_t value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }
// Going through intptr_t in both directions keeps the number intact where pointers are wider than
// 32 bits, negative values included.
int32_t FromClientData(void* data) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(data)); }

using ZNTAcrobatDetail::Guarded;

// What first holds depends on the code: a PDDoc for ZNTDocCodeSaved, an AVDoc for the others. A
// notification that arrives when no application exists is ignored.
void Manage(ASUns32 first, int32_t code) {
    Guarded(0, [&] {
        if (gZNTAcrobat3App)
            gZNTAcrobat3App->ManageAcrobatEvent(first, code);
        return 0;
    });
}

// The application and its language library go with the plug-in's last
// call: unload, or the step that refused the plug-in (no unload follows).
void DropApplication() {
    // Clearing the pointers makes a second call harmless, since deleting null does nothing; the
    // handshake relies on this when no earlier load left anything behind.
    delete gZNTAcrobat3App;
    gZNTAcrobat3App = nullptr;
    gZNTApplication = nullptr;
    ZNTPrefs prefs;
    // A language handle equal to the module handle means that no separate library is loaded, and
    // freeing it would release the plug-in's own module. Setting it back to that value afterwards
    // prevents a second FreeLibrary.
    if (prefs.mLanguageHandle && prefs.mLanguageHandle != prefs.mModuleHandle) {
        FreeLibrary(prefs.mLanguageHandle);
        prefs.mLanguageHandle = prefs.mModuleHandle;
        prefs.SetCurrent();
    }
}

// The answer is worked out before this runs, so the application is deleted after its handlers have
// returned and not beneath them.
ASBool Refusing(ASBool answer) {
    if (!answer)
        DropApplication();
    return answer;
}

// ---- life-cycle callbacks ---------------------------------------------------

ASBool ExportCallback() {
    return Refusing(Guarded<ASBool>(
        false, [] { return !ZNTApplication::DispatchEvent(gZNTApplication, ZNTEvExportHFTs, nullptr); }));
}

// DispatchEvent's result is negated for the host: 0 becomes true and the load goes on, while any
// other code becomes false and drops the application.
ASBool ImportReplaceRegisterCallback() {
    return Refusing(Guarded<ASBool>(false, [] {
        return !ZNTApplication::DispatchEvent(gZNTApplication, ZNTEvImportReplaceRegister, nullptr);
    }));
}

ASBool InitCallback() {
    return Refusing(Guarded<ASBool>(false, [] {
        if (!gZNTAcrobat3App)
            return false;
        ZNTSimpleMenuCommand about(ZNTPrefs::GetAppName() + "...", &ZNTApplication::ShowAbout);
        // The About command has to be added before BuildMenus, and the menus are built before
        // handlers of ZNTEvInit run.
        gZNTAcrobat3App->AddMenuCommand(ZNTMenuAboutExtensions, about, 0);
        gZNTAcrobat3App->BuildMenus();
        return !ZNTApplication::DispatchEvent(gZNTApplication, ZNTEvInit, nullptr);
    }));
}

ASBool UnloadCallback() {
    return Guarded<ASBool>(true, [] {
        // Handlers must run while the application still exists; the next call deletes it.
        ZNTApplication::DispatchEvent(gZNTApplication, ZNTEvUnload, nullptr);
        DropApplication();
        return true;
    });
}

// ---- host sources of events -------------------------------------------------

void IdleProc(void*) {
    Guarded(0, [] { return int(ZNTApplication::DispatchEvent(gZNTApplication, ZNTEvIdle, nullptr)); });
}

void DocDidOpen(AVDoc view, ASInt32 error, void* data) {
    // An open that failed, or one without a view, lists nothing.
    if (error != 0 || view == 0)
        return;
    Manage(view, FromClientData(data));
}

// Serves both the closing and the front-change notification, told apart by the client data. On a
// front change the view can be 0, which ManageAcrobatEvent ignores.
void ViewNotification(AVDoc view, void* data) { Manage(view, FromClientData(data)); }

void PDDocDidSave(PDDoc doc, ASInt32, void* data) { Manage(doc, FromClientData(data)); }

// The view is handed over first; the replaced entry then runs as it would
// have, and its host errors reach the caller as its own.
ASBool ReplacedPerformSave(AVDoc view) {
    Manage(view, ZNTDocCodeHostOperation);
    // Calling AVDocPerformSave directly would land in this replacement again and never end.
    return CALL_REPLACED_PROC(gAcroViewHFT, AVDocPerformSave, gSaveReplacer)(view);
}

// Save and print send the same code, so a handler of ZNTEvDocHostOperation receives the document
// but not which of the two is about to happen.
ASBool ReplacedPerformPrint(AVDoc view) {
    Manage(view, ZNTDocCodeHostOperation);
    return CALL_REPLACED_PROC(gAcroViewHFT, AVDocPerformPrint, gPrintReplacer)(view);
}

void ReplaceViewEntry(ASUns32 selector, ASCallback replacement) {
    if (kPellkitBuild)
        HFTReplaceEntry(gAcroViewHFT, selector, replacement, 1);
    else
        HFTReplaceEntryEx(gAcroViewHFT, selector, replacement, gExtensionID, 1);
}

// A view is marked when the host's test at 247 says so; marked views are never listed.
bool Marked(AVDoc view) { return view != 0 && AVDocIsExternal(view); }

// Returning true lets the enumeration go on and false stops it. With views unmarked, marked,
// unmarked it answers true, then false, and the third is not needed.
ASBool AnyMarkedProc(AVDoc view, void* data) {
    bool* any = static_cast<bool*>(data);
    bool marked = Guarded(true, [&] { return Marked(view); });
    if (!*any && !marked)
        return true;
    *any = true;
    return false;
}

} // namespace

// ---- the handshake ----------------------------------------------------------

ASBool ZNTPluginHandshake(ASUns32 handshakeVersion, PIHandshakeRec* record) {
    // Checked before anything is dropped, so a call with the wrong version or no record leaves an
    // existing application alone.
    if (handshakeVersion != PIHandshakeVersion || !record)
        return false;
    // A load after one that ended without unload starts afresh.
    DropApplication();
    ZNTAcrobat3App* app = new (std::nothrow) ZNTAcrobat3App;
    if (!app) {
        ZNTReportInternalError(0);
        return false;
    }
    // Both pointers are set before the setup hook runs, so the hook can already reach the
    // application.
    gZNTAcrobat3App = app;
    gZNTApplication = app;
    bool ok = Guarded(false, [&] {
        ZNTPrefs prefs;
        prefs.InitForModule(gHINSTANCE);

        // The viewer's language decides which library is tried first.
        char language[5] = {};
        AVAppGetLanguage(language);
        // Cuts the host's code to three letters for the comparison. "DEU" selects German and "FRA"
        // French; another code, such as "ESP", falls back to English.
        language[3] = '\0';
        const std::string code = language;
        prefs.mLanguage = code == "DEU" ? ZNTPrefs::LangGerman : code == "FRA" ? ZNTPrefs::LangFrench
                                                                                  : ZNTPrefs::LangEnglish;
        // Stored before the setup hook is called, so that the hook finds the module and the
        // language in the current preferences.
        prefs.SetCurrent();

        if (!gZNTSetupHook || !gZNTSetupHook())
            return false;

        // Preferences are read anew after the hook; storing the older object again would undo what
        // the hook had changed.
        ZNTPrefs loaded;
        // Equal handles mean that no language library is loaded yet. If the hook has already
        // loaded one, it is kept.
        if (loaded.mLanguageHandle == loaded.mModuleHandle && !loaded.LoadLanguageDLL())
            return false;
        loaded.SetCurrent();

        // The record is filled in after all steps that can refuse the plug-in, and the name is the
        // application's name with "_PlugIn" added.
        record->extensionName = ASAtomFromString((loaded.mAppName + "_PlugIn").c_str());
        record->exportHFTs = ASCallbackCreateProto(&ExportCallback);
        record->importReplaceAndRegister = ASCallbackCreateProto(&ImportReplaceRegisterCallback);
        record->init = ASCallbackCreateProto(&InitCallback);
        record->unload = ASCallbackCreateProto(&UnloadCallback);
        return true;
    });
    if (!ok)
        DropApplication();
    return ok;
}

// ---- the application --------------------------------------------------------

ZNTAcrobat3App::ZNTAcrobat3App() = default;

ZNTAcrobat3App::~ZNTAcrobat3App() { mPluginMenus.clear(); }

// Relies on the handler being counted before the call: a count of 1 installs the host source,
// while at 2 the source already exists and nothing is done.
void ZNTAcrobat3App::InstallEventHook(int32_t event) {
    // One host source per event, made with its first handler.
    if (HandlerCount(event) != 1)
        return;
    // The breaks leave just the switch, so END_HANDLER is still reached. A return from inside the
    // DURING part would leave the host's handler frame in place.
    DURING
        switch (event) {
        case ZNTEvIdle:
            AVAppRegisterIdleProc(ASCallbackCreateProto(&IdleProc), nullptr, 30);
            break;
        case ZNTEvDocOpened:
            AVAppRegisterNotification(AVDocDidOpenNSEL, gExtensionID, ASCallbackCreateProto(&DocDidOpen),
                                      AsClientData(ZNTDocCodeOpened));
            break;
        case ZNTEvDocHostOperation:
            // The callback is stored before the entry is replaced, because the replacement needs
            // it as soon as the host calls it.
            gSaveReplacer = ASCallbackCreateProto(&ReplacedPerformSave);
            ReplaceViewEntry(AVDocPerformSaveSEL, gSaveReplacer);
            gPrintReplacer = ASCallbackCreateProto(&ReplacedPerformPrint);
            ReplaceViewEntry(AVDocPerformPrintSEL, gPrintReplacer);
            break;
        case ZNTEvDocSaved:
            AVAppRegisterNotification(PDDocDidSaveNSEL, gExtensionID, ASCallbackCreateProto(&PDDocDidSave),
                                      AsClientData(ZNTDocCodeSaved));
            break;
        case ZNTEvDocClosing:
            AVAppRegisterNotification(AVDocWillCloseNSEL, gExtensionID, ASCallbackCreateProto(&ViewNotification),
                                      AsClientData(ZNTDocCodeWillClose));
            break;
        case ZNTEvDocActivated:
            AVAppRegisterNotification(AVAppFrontDocDidChangeNSEL, gExtensionID,
                                      ASCallbackCreateProto(&ViewNotification), AsClientData(ZNTDocCodeFrontChanged));
            break;
        default:
            break;
        }
    HANDLER
        ZNTReportInternalError("InstallEventHook", ERRORCODE, "the host refused the event's source", __FILE__, __LINE__);
    END_HANDLER
}

// ---- host commands ----------------------------------------------------------

bool ZNTAcrobat3App::OpenFile(const ZNTFileSpec* spec) {
    if (!spec)
        return false;
    // Declared outside the DURING blocks because later blocks use and release them. If making the
    // path fails, nothing has been acquired yet and the method can return at once.
    ASFileSys fs = 0;
    ASPathName path = 0;
    DURING
        fs = ASGetDefaultFileSys();
        const std::string text = spec->GetPath();
        path = ASFileSysCreatePathName(fs, ASAtomFromString("Cstring"), text.c_str(), nullptr);
    HANDLER
        return false;
    END_HANDLER
    AVDoc view = 0;
    PDDoc doc = 0;
    DURING
        doc = PDDocOpen(path, fs, 0, false);
        if (doc) {
            if (!kPellkitBuild && NewerAcroView())
                view = AVDocOpenFromPDDocWithParams(doc, 0, nullptr);
            else
                view = AVDocOpenFromPDDoc(doc, 0);
        }
    // If PDDocOpen raised, doc is still 0 and there is nothing to close. If opening the view
    // raised, doc is set and the next block closes it.
    HANDLER
        view = 0;
    END_HANDLER
    if (doc && !view) {
        // No view holds it: it is closed again rather than left open.
        DURING
            PDDocClose(doc);
        HANDLER
        END_HANDLER
    }
    // The path is released whether or not the view opened; an error here doesn't change the
    // answer.
    DURING
        ASFileSysReleasePath(fs, path);
    HANDLER
    END_HANDLER
    return view != 0;
}

bool ZNTAcrobat3App::SaveAndClose() {
    AVDoc view = AVAppGetActiveDoc();
    if (!view)
        return false;
    bool saved = false;
    // PDDocSave has no result and reports failure by raising, so saved becomes true only when the
    // call returns normally.
    DURING
        PDDocSave(AVDocGetPDDoc(view), 0, 0, ASGetDefaultFileSys(), nullptr, nullptr);
        saved = true;
    HANDLER
        saved = false;
    END_HANDLER
    // A save that failed keeps the view and its changes.
    if (!saved)
        return false;
    // The true tells the host not to save again or ask the user, as the changes are already on
    // disk.
    return AVDocClose(view, true);
}

bool ZNTAcrobat3App::CloseNoSave() {
    AVDoc view = AVAppGetActiveDoc();
    if (!view)
        return false;
    // Fetched before the close, since the view can't be asked for its document afterwards.
    PDDoc doc = AVDocGetPDDoc(view);
    if (!AVDocClose(view, true))
        return false;
    DURING
        PDDocClose(doc);
    HANDLER
    END_HANDLER
    return true;
}

// The argument's type depends on the command: a ZNTFileSpec to open, or a bool to fill in for
// ZNTCmdNeedsSave and ZNTCmdAnyDocMarked, where null is allowed. For those two the return value
// says whether the question could be answered. An unchanged active document gives true with the
// bool set to false.
bool ZNTAcrobat3App::DoCommand(int32_t command, void* argument) {
    return Guarded(false, [&]() -> bool {
        switch (command) {
        case ZNTCmdOpenFile:
            return OpenFile(static_cast<const ZNTFileSpec*>(argument));
        case ZNTCmdNone:
            return false;
        case ZNTCmdHasActiveDoc:
            return AVAppGetActiveDoc() != 0;
        case ZNTCmdQuit: {
            // Runs the host's own Quit item, so quitting takes the same course as from the menu.
            // An acquired item has to be released again.
            AVMenuItem quit = AVMenubarAcquireMenuItemByName(AVAppGetMenubar(), "Quit");
            if (!quit)
                return false;
            AVMenuItemExecute(quit);
            AVMenuItemRelease(quit);
            return true;
        }
        case ZNTCmdSaveAndClose:
            return SaveAndClose();
        case ZNTCmdNeedsSave: {
            AVDoc view = AVAppGetActiveDoc();
            if (!view)
                return false;
            // The lowest flag bit tells of unsaved changes: flags of 0x5 give true and 0x4 gives
            // false.
            bool needsSave = (PDDocGetFlags(AVDocGetPDDoc(view)) & 0x1) != 0;
            if (argument)
                *static_cast<bool*>(argument) = needsSave;
            return true;
        }
        case ZNTCmdCloseNoSave:
            return CloseNoSave();
        case ZNTCmdAnyDocMarked: {
            bool any = false;
            // The enumeration finishes before the call returns, so the address of a local is valid
            // as its data. With no open views any stays false.
            AVAppEnumDocs(ASCallbackCreateProto(&AnyMarkedProc), &any);
            if (argument)
                *static_cast<bool*>(argument) = any;
            return true;
        }
        default:
            ZNTReportInternalError("Unhandled Command", command, __FILE__, __LINE__);
            return false;
        }
    });
}

// ---- documents --------------------------------------------------------------

std::string GetDocumentTitle(AVDoc view) {
    AVWindow window = AVDocGetAVWindow(view);
    if (kPellkitBuild) {
        // The first call asks for the length alone. A title of 5 characters gets a 6-byte buffer
        // for the terminator, and a negative length is treated as 0, which yields an empty title.
        ASInt32 length = AVWindowGetTitle(window, nullptr, 0);
        if (length < 0)
            length = 0;
        char* buffer = static_cast<char*>(ASmalloc(ASSize_t(length) + 1));
        if (!buffer)
            return {};
        buffer[0] = '\0';
        AVWindowGetTitle(window, buffer, length + 1);
        std::string title(buffer);
        ASfree(buffer);
        return title;
    }
    ASText text = 0;
    if (NewerAcroView()) {
        text = ASTextNew();
        AVWindowGetTitleText(window, text);
    } else {
        // Holds at most 1023 characters and the terminator. The text is then converted to an
        // ASText so that both ways share the code below.
        char buffer[1024] = {};
        AVWindowGetTitle(window, buffer, sizeof buffer);
        text = ASTextFromEncoded(buffer, PDGetHostEncoding());
    }
    std::string title;
    DURING
        const char* encoded = ASTextGetEncoded(text, PDGetHostEncoding());
        // The encoded characters belong to text, so they are copied into title before text is
        // destroyed.
        title = encoded ? encoded : "";
    HANDLER
        ASTextDestroy(text);
        // The text is freed on this way out too, and the same error then goes on to the caller.
        ASRaise(ERRORCODE);
    END_HANDLER
    ASTextDestroy(text);
    return title;
}

// The title is read outside the DURING block, so its errors reach the caller. Errors about the
// file are absorbed, and the document then gets an empty file spec.
void ZNTAcrobat3App::ReadNameAndFile(ZNTDocument& document, AVDoc view) {
    document.SetName(GetDocumentTitle(view));
    ZNTFileSpec spec;
    DURING
        ASFile file = PDDocGetFile(AVDocGetPDDoc(view));
        if (file) {
            ASPathName path = ASFileAcquirePathName(file);
            char* text = ASFileSysDisplayStringFromPath(ASGetDefaultFileSys(), path);
            if (text) {
                spec.SetPath(text);
                ASfree(text);
            }
            ASFileSysReleasePath(ASGetDefaultFileSys(), path);
        }
    HANDLER
        // A view without a file (a converted image) has no path.
    END_HANDLER
    document.SetFileSpec(spec);
}

// Keeps mDocuments, which owns its entries, and mActiveDocument, which points to one of them or is
// null. The list is changed before the matching event goes out, so handlers see the new state.
void ZNTAcrobat3App::ManageAcrobatEvent(ASUns32 first, int32_t code) {
    auto findView = [&](AVDoc view) {
        for (auto it = mDocuments.begin(); it != mDocuments.end(); ++it)
            if ((*it)->GetAVDoc() == view)
                return it;
        return mDocuments.end();
    };
    switch (code) {
    case ZNTDocCodeOpened: {
        AVDoc view = first;
        if (!view || Marked(view))
            return;
        ZNTDocument* document = gZNTDocFactory ? gZNTDocFactory->Create() : nullptr;
        if (!document)
            return;
        // Until push_back the list doesn't own the document, so a failure while filling it must
        // delete it here before the error goes on.
        try {
            ReadNameAndFile(*document, view);
            document->SetAVDoc(view);
            // The platform thing of a view's window is its HWND value.
            HWND window{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(AVWindowGetPlatformThing(AVDocGetAVWindow(view))))};
            document->SetWindowHandle(window);
        } catch (...) {
            delete document;
            throw;
        }
        mDocuments.push_back(document);
        mActiveDocument = document;
        // This event passes the address of a pointer, unlike the closing and saved events, which
        // pass the document itself. It is a local copy, so a handler that writes to it can't
        // change the list.
        ZNTDocument* pointer = document;
        DispatchEvent(this, ZNTEvDocOpened, &pointer);
        return;
    }
    case ZNTDocCodeWillClose:
    case ZNTDocCodeHostOperation: {
        AVDoc view = first;
        if (Marked(view))
            return;
        if (mDocuments.empty()) {
            ZNTReportInternalError("!mDocuments.empty()", "ManageAcrobatEvent: Document list is empty", __FILE__,
                                   __LINE__);
            return;
        }
        auto it = findView(view);
        if (it == mDocuments.end()) {
            ZNTReportInternalError("it != mDocuments.end()", "ManageAcrobatEvent: Document not found", __FILE__,
                                   __LINE__);
            return;
        }
        ZNTDocument* document = *it;
        if (code == ZNTDocCodeHostOperation) {
            DispatchEvent(this, ZNTEvDocHostOperation, document);
            return;
        }
        // The document leaves the list first but is deleted last, so handlers can still read it
        // although it is no longer listed.
        mDocuments.erase(it);
        // Cleared whichever view closes; the next front change sets it again and reports null as
        // the previous document.
        mActiveDocument = nullptr;
        DispatchEvent(this, ZNTEvDocClosing, document);
        delete document;
        return;
    }
    case ZNTDocCodeFrontChanged: {
        AVDoc view = first;
        if (!view || Marked(view) || mDocuments.empty())
            return;
        // Opening already makes a document active, so a front change for that same view sends no
        // second event.
        if (mActiveDocument && mActiveDocument->GetAVDoc() == view)
            return;
        auto it = findView(view);
        if (it == mDocuments.end())
            return;
        ZNTDocument* previous = mActiveDocument;
        ZNTDocument* found = *it;
        mActiveDocument = found;
        // Brings the active document to the front of the list: [A, B, C] with C activated becomes
        // [C, B, A]. The document was read from the iterator beforehand, because the swap changes
        // what it points to.
        std::swap(*it, mDocuments.front());
        // The new document comes first and the former one second; the second is null after a
        // close.
        ZNTDocument* pair[2] = {found, previous};
        DispatchEvent(this, ZNTEvDocActivated, pair);
        return;
    }
    case ZNTDocCodeSaved: {
        PDDoc saved = first;
        if (mDocuments.empty()) {
            ZNTReportInternalError("!mDocuments.empty()", "ManageAcrobatEvent: Document list is empty", __FILE__,
                                   __LINE__);
            return;
        }
        auto it = mDocuments.begin();
        // This notification carries a PDDoc, so each listed view is asked for its document, and
        // the first match is taken.
        for (; it != mDocuments.end(); ++it)
            if (AVDocGetPDDoc((*it)->GetAVDoc()) == saved)
                break;
        if (it == mDocuments.end()) {
            ZNTReportInternalError("it != mDocuments.end()", "ManageAcrobatEvent: Document not found", __FILE__,
                                   __LINE__);
            return;
        }
        ZNTDocument* document = *it;
        if (Marked(document->GetAVDoc()))
            return;
        // Saving under another name can change both title and path, so they are read again before
        // handlers are told.
        ReadNameAndFile(*document, document->GetAVDoc());
        DispatchEvent(this, ZNTEvDocSaved, document);
        return;
    }
    default:
        return;
    }
}
