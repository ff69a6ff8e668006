// The host's own entries of Core, AcroSupport (memory, errors, servers and
// tables), AcroView (version, language, alerts, modal phases, idle
// procedures, notifications) and Win.
#include "hostimpl.h"

#include <cstring>
#include <winsi/standin.h>

namespace host {

// Supplies the host's basic entries: errors and exception frames, atoms, callbacks, memory,
// alerts, modal windows, idle procedures, notifications and window handles. installCoreEntries
// puts the functions into their tables, through which plug-ins reach them. Callback numbers tie
// the parts together: creation hands one out, registration checks that it is live, and the idle
// and notification lists hold it with its data until that pair is unregistered. Frame depth,
// callbacks, registrations and the modal stack all live in the state behind impl().
bool atomExists(const char* text);
void* hostRealloc(void* p, size_t size);
void hostFree(void* p);
HFTServer hftServerNew(const char*, ASCallback, ASCallback, void*);
void hftServerDestroy(HFTServer);
HFT hftNew(HFTServer, ASUns32);
void hftDestroy(HFT);
void hftReplaceEntry(HFT, ASUns32, ASCallback, ASUns32);
void hftReplaceEntryEx(HFT, ASUns32, ASCallback, ExtensionID, ASUns32);
void* hftGetReplacedEntry(HFT, ASUns32, ASCallback);
ASBool hftIsValid(HFT);
ASVersion hftGetVersion(HFT);

namespace {

// ---- Core

void asRaise(ASErrorCode code) {
    // The depth is only a diagnosis here: without a frame the raise is logged and still thrown.
    if (impl().frameDepth == 0)
        log("raise outside any frame: " + std::to_string(code));
    throw HostError(code);
}

// Neither argument is used: a frame is just a count, raised by a push and lowered by a pop.
void asPushExceptionFrame(void*, void*) { ++impl().frameDepth; }

// The count stops at zero, so an unmatched pop cannot spoil the balance of later frames.
void asPopExceptionFrame() {
    auto& im = impl();
    if (im.frameDepth > 0)
        --im.frameDepth;
    else
        log("ASPopExceptionFrame without a frame");
}

ASErrorCode asGetExceptionErrorCode() { return HostErrorLastRaised(); }

ASAtom asAtomFromString(const char* text) { return atom(text); }
ASBool asAtomExistsForString(const char* text) { return atomExists(text); }
const char* asAtomGetString(ASAtom a) { return atomText(a); }

ASCallback asCallbackCreate(ExtensionID owner, void* proc) {
    auto& im = impl();
    if (!proc)
        raise(hostErrBadParm, "ASCallbackCreate with a null procedure");
    // Owner 0 skips the check. Any other owner must be a known extension that is neither refused
    // nor unloaded.
    if (owner != 0) {
        ExtRec* e = im.ext(owner);
        if (!e || e->info.state == PluginState::Refused || e->info.state == PluginState::Unloaded)
            raise(hostErrBadParm, "ASCallbackCreate for extension " + std::to_string(owner) + ", which is not live");
    }
    // The number is the index plus one: the first callback gets 1, and 0 stays free to mean none.
    // The same procedure gets a new number on each call.
    im.callbacks.push_back({proc, owner, true});
    return ASCallback(im.callbacks.size());
}

void asCallbackDestroy(ASCallback cb) {
    auto& im = impl();
    if (cb == 0 || cb > im.callbacks.size() || !im.callbacks[cb - 1].alive) {
        log("ASCallbackDestroy of an unknown callback " + std::to_string(cb));
        return;
    }
    // The slot stays in the vector, since erasing it would shift the numbers of all later
    // callbacks. Idle and notification records holding the number are not touched here.
    im.callbacks[cb - 1].alive = false;
}

HFT asExtensionMgrGetHFT(ASAtom name, ASVersion version) { return impl().import(name, version); }

// ---- AcroSupport: memory and errors

void* asMalloc(ASSize_t size) { return hostAlloc(size); }
void asFree(void* p) { hostFree(p); }
void* asRealloc(void* p, ASSize_t size) { return hostRealloc(p, size); }

char* asGetErrorString(ASErrorCode code, char* buffer, ASUns32 size) {
    // A zero size must leave here, because size - 1 below would wrap to a huge length.
    if (!buffer || size == 0)
        return buffer;
    std::string t = errorText(code);
    // One byte is kept for the terminator: with size 4 the text abcdef comes out as abc.
    size_t n = std::min<size_t>(t.size(), size - 1);
    std::memcpy(buffer, t.data(), n);
    buffer[n] = '\0';
    return buffer;
}

// ---- AcroView

std::wstring wide(const char* narrow) {
    if (!narrow || !*narrow)
        return {};
    // With length -1 the count includes the terminating zero, so OK gives 3. The second call fills
    // that many characters and the resize to 2 drops the zero.
    int n = MultiByteToWideChar(CP_ACP, 0, narrow, -1, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, narrow, -1, w.data(), n);
    w.resize(size_t(n - 1));
    return w;
}

// Asked as a message box with as many buttons: one OK; two OK, Cancel;
// three Yes, No, Cancel. The answer is the button's number, 1 to 3.
ASInt32 avAlert(ASInt32 icon, const char* msg, const char* b1, const char* b2, const char* b3, ASBool beep) {
    Host& h = Host::current();
    // The last button given decides: b3 without b2 still makes three, and the missing name shows
    // as empty brackets in the caption.
    int count = b3 ? 3 : b2 ? 2 : 1;
    UINT type = count == 3 ? MB_YESNOCANCEL : count == 2 ? MB_OKCANCEL : MB_OK;
    // Numbers 0 to 4 index this array, 4 adding no icon; any other number leaves the type without
    // one.
    static const UINT icons[] = {MB_ICONERROR, MB_ICONWARNING, MB_ICONINFORMATION, MB_ICONQUESTION, 0};
    if (icon >= 0 && icon <= 4)
        type |= icons[icon];
    std::wstring caption = L"Host";
    // A message box has fixed button labels, so the caller's names go into the caption: Save and
    // Drop give "Host [Save] [Drop]".
    const char* names[3] = {b1 ? b1 : "OK", b2, b3};
    for (int i = 0; i < count; ++i)
        caption += std::wstring(L" [") + wide(names[i] ? names[i] : "") + L"]";
    log(std::string("alert: ") + (msg ? msg : "") + (beep ? " (beep)" : ""));
    int a = winsi::ui::ask("host.alert", h.modalParent(), caption, wide(msg), type);
    // IDNO is the middle button of three. IDCANCEL is the last one, 3 of three or 2 of two. OK,
    // Yes and anything unexpected answer 1.
    switch (a) {
    case IDNO: return 2;
    case IDCANCEL: return count == 3 ? 3 : 2;
    default: return 1;
    }
}

// Through the table: a replaced alert sees notes too.
void avAlertNote(const char* msg) { alert(ALERT_NOTE, msg ? msg : "", "OK"); }

void avAppGetVersion(ASInt16* major, ASInt16* minor) {
    auto& s = impl().settings;
    // Either pointer may be null when the caller wants only the other number.
    if (major)
        *major = s.versionMajor;
    if (minor)
        *minor = s.versionMinor;
}

void avAppGetLanguage(char* buffer4) {
    if (!buffer4)
        raise(hostErrBadParm, "AVAppGetLanguage with a null buffer");
    const std::string& l = impl().settings.language;
    // Exactly four bytes are written, so the buffer must hold four. A three-letter language is
    // followed by a zero, while one of four or more letters fills the buffer and has no
    // terminator.
    std::memset(buffer4, 0, 4);
    std::memcpy(buffer4, l.data(), std::min<size_t>(l.size(), 4));
}

// Phases nest as a stack. A null window is replaced by the main window, so each begin pushes an
// entry and its end has one to pop.
void avAppBeginModal(HWND window) {
    auto& im = impl();
    im.modal.push_back(ASUns32(window) ? window : im.mainWindow.hwnd);
}

void avAppEndModal() {
    auto& im = impl();
    if (im.modal.empty()) {
        log("AVAppEndModal without AVAppBeginModal");
        return;
    }
    im.modal.pop_back();
}

// The zero test must come first, as cb - 1 would wrap for 0. Destroyed callbacks keep their slot
// and fail on alive.
bool validCallback(ASCallback cb) {
    auto& im = impl();
    return cb != 0 && cb <= im.callbacks.size() && im.callbacks[cb - 1].alive;
}

void avAppRegisterIdleProc(ASCallback proc, void* data, ASUns32 period) {
    auto& im = impl();
    if (!validCallback(proc))
        raise(hostErrBadParm, "AVAppRegisterIdleProc with an invalid callback");
    auto r = std::make_shared<IdleReg>();
    r->cb = proc;
    r->data = data;
    r->period = period;
    // Starting at the current tick count keeps the time before the registration from counting as
    // elapsed.
    r->last = im.ticks;
    // Duplicates are not looked for: a pair registered twice has two entries, and one unregister
    // removes both.
    im.idle.push_back(r);
}

// Drops every registration of (procedure, data); a snapshot being walked
// sees it inactive.
template <class Reg>
void unregister(std::vector<std::shared_ptr<Reg>>& v, ASCallback proc, void* data) {
    for (auto it = v.begin(); it != v.end();) {
        // The flag is cleared before the erase, which may free the record if no snapshot shares
        // it. erase returns the following element, so the iterator is not advanced in this branch.
        if ((*it)->cb == proc && (*it)->data == data) {
            (*it)->active = false;
            it = v.erase(it);
        } else {
            ++it;
        }
    }
}

void avAppUnregisterIdleProc(ASCallback proc, void* data) { unregister(impl().idle, proc, data); }

void avAppRegisterNotification(ASInt32 nsel, ExtensionID owner, ASCallback proc, void* data) {
    auto& im = impl();
    if (!validCallback(proc))
        raise(hostErrBadParm, "AVAppRegisterNotification with an invalid callback");
    auto r = std::make_shared<NotifyReg>();
    r->cb = proc;
    r->data = data;
    r->owner = owner;
    im.notifications[nsel].push_back(r);
}

// The extension is not compared: procedure and data alone pick the registrations under nsel.
void avAppUnregisterNotification(ASInt32 nsel, ExtensionID, ASCallback proc, void* data) {
    unregister(impl().notifications[nsel], proc, data);
}

// ---- Win

HWND winAppGetModalParent(AVDoc) { return Host::current().modalParent(); }
// The same window as above, where the document argument is ignored.
HWND winAppGetCurrentModalParent() { return Host::current().modalParent(); }
HWND winAppGetMainWindow() { return impl().mainWindow.hwnd; }

} // namespace

// Looks the entry up on each call instead of calling avAlert, so the table must be filled before
// the first alert. The beep is always asked for.
ASInt32 alert(ASInt32 icon, const std::string& message, const char* b1, const char* b2, const char* b3) {
    HFT t = Host::current().table(Table::AcroView);
    return reinterpret_cast<AVAlertSELPROTO>(t[AVAlertSEL])(icon, message.c_str(), b1, b2, b3, true);
}

void installCoreEntries() {
    HOST_INSTALL(Core, ASRaise, asRaise);
    HOST_INSTALL(Core, ASPushExceptionFrame, asPushExceptionFrame);
    HOST_INSTALL(Core, ASPopExceptionFrame, asPopExceptionFrame);
    HOST_INSTALL(Core, ASGetExceptionErrorCode, asGetExceptionErrorCode);
    HOST_INSTALL(Core, ASAtomFromString, asAtomFromString);
    HOST_INSTALL(Core, ASAtomExistsForString, asAtomExistsForString);
    HOST_INSTALL(Core, ASAtomGetString, asAtomGetString);
    HOST_INSTALL(Core, ASCallbackCreate, asCallbackCreate);
    HOST_INSTALL(Core, ASCallbackDestroy, asCallbackDestroy);
    HOST_INSTALL(Core, ASExtensionMgrGetHFT, asExtensionMgrGetHFT);

    HOST_INSTALL(AcroSupport, ASmalloc, asMalloc);
    HOST_INSTALL(AcroSupport, ASfree, asFree);
    HOST_INSTALL(AcroSupport, ASrealloc, asRealloc);
    HOST_INSTALL(AcroSupport, ASGetErrorString, asGetErrorString);
    // The table functions declared at the head of the file go in directly, without a wrapper.
    HOST_INSTALL(AcroSupport, HFTServerNew, hftServerNew);
    HOST_INSTALL(AcroSupport, HFTServerDestroy, hftServerDestroy);
    HOST_INSTALL(AcroSupport, HFTNew, hftNew);
    HOST_INSTALL(AcroSupport, HFTDestroy, hftDestroy);
    HOST_INSTALL(AcroSupport, HFTReplaceEntry, hftReplaceEntry);
    HOST_INSTALL(AcroSupport, HFTGetReplacedEntry, hftGetReplacedEntry);
    HOST_INSTALL(AcroSupport, HFTIsValid, hftIsValid);
    HOST_INSTALL(AcroSupport, HFTGetVersion, hftGetVersion);
    HOST_INSTALL(AcroSupport, HFTReplaceEntryEx, hftReplaceEntryEx);

    HOST_INSTALL(AcroView, AVAlert, avAlert);
    HOST_INSTALL(AcroView, AVAlertNote, avAlertNote);
    HOST_INSTALL(AcroView, AVAppGetVersion, avAppGetVersion);
    HOST_INSTALL(AcroView, AVAppGetLanguage, avAppGetLanguage);
    HOST_INSTALL(AcroView, AVAppBeginModal, avAppBeginModal);
    HOST_INSTALL(AcroView, AVAppEndModal, avAppEndModal);
    HOST_INSTALL(AcroView, AVAppRegisterIdleProc, avAppRegisterIdleProc);
    HOST_INSTALL(AcroView, AVAppUnregisterIdleProc, avAppUnregisterIdleProc);
    HOST_INSTALL(AcroView, AVAppRegisterNotification, avAppRegisterNotification);
    HOST_INSTALL(AcroView, AVAppUnregisterNotification, avAppUnregisterNotification);

    HOST_INSTALL(Win, WinAppGetModalParent, winAppGetModalParent);
    HOST_INSTALL(Win, WinAppGetCurrentModalParent, winAppGetCurrentModalParent);
    HOST_INSTALL(Win, WinAppGetMainWindow, winAppGetMainWindow);
}

} // namespace host
