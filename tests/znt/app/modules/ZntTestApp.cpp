// The ZNT test plug-in: a ZNT plug-in whose set-up hook hands the test its
// operations (ZntTestControl.h), built once as Ferrow builds the frame and
// once as Pellkit does.
#include <cstring>
#include <string>

#include "PIHeaders.h"
#include "ZNTAcrobat3App.h"
#include "ZNTDocument.h"
#include "ZNTErrorMessage.h"
#include "ZNTPrefs.h"
#include "ZNTString.h"
#include "ZntTestControl.h"

#ifndef ZT_BUILD
#error "ZT_BUILD names the build"
#endif

namespace {

// Cuts the text to fit and always ends it with a zero: "ZntApp" into 5 bytes gives "ZntA". With a
// null buffer or a size below 1 nothing is written.
void copyOut(const std::string& text, char* buffer, int32_t size) {
    if (!buffer || size <= 0)
        return;
    size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Nothing checks the type here: the pointer must be one that document() or currentDocument() gave
// out, not null, and its document must still exist.
const ZNTDocument* asDocument(const void* d) { return static_cast<const ZNTDocument*>(d); }

// The entries are matched to the members of ZntTestApi by position alone. Two neighbours with the
// same signature could be swapped without a compile error, so a new entry goes in the same place
// on both sides. The lambdas capture nothing and read the globals at each call, so the table
// itself stays valid when the application is gone. Entries that go through gZNTApplication need it
// set; applicationPointers() only compares and can be asked after unload.
const ZntTestApi kApi = {
    ZT_BUILD,
    [](int32_t event, ZntTestHandler handler, void* data) {
        return gZNTApplication->RegisterEventHandler(event, handler, data);
    },
    [](int32_t event, void* parameter) { return ZNTApplication::DispatchEvent(gZNTApplication, event, parameter); },
    [](int32_t menu, const char* title, ZntTestCommandFunction function, int32_t key) {
        return gZNTApplication->AddMenuCommand(menu, ZNTSimpleMenuCommand(title, function), key);
    },
    [](int32_t menu) { return gZNTApplication->AddUnimplementedMenuCommand(menu); },
    [](int32_t item, const char* title) {
        // An unknown item number, or an item without a command, answers false and changes nothing.
        auto it = gZNTApplication->mInstalledCommands.find(item);
        if (it == gZNTApplication->mInstalledCommands.end() || !it->second.mCommand)
            return false;
        it->second.mCommand->SetName(title);
        return true;
    },
    [] { return gZNTApplication->UpdateMenuTitles(); },
    [](int32_t position, const char* title) { return gZNTApplication->NewMenu(position, title, 0); },
    [](int32_t command, void* argument) { return gZNTApplication->DoCommand(command, argument); },
    [](const char* path) {
        // The specification lives on the stack and is passed by address, so it is good only while
        // DoCommand runs.
        ZNTFileSpec spec;
        spec.SetPath(path);
        return gZNTApplication->DoCommand(ZNTCmdOpenFile, &spec);
    },
    [] { ZNTApplication::ShowAbout(0); },
    [] { return int32_t(gZNTApplication != nullptr) + int32_t(gZNTAcrobat3App != nullptr); },
    [] { return static_cast<const void*>(gZNTApplication); },
    [] { return static_cast<const void*>(&gZNTErrorMessage()); },
    [] {
        // The record itself lives in the library; its module handle tells the copies apart.
        static HMODULE module;
        // Fetched again at each call, so the address handed out stays the same while the handle
        // behind it is up to date.
        module = ZNTPrefs::GetModuleHandle();
        return static_cast<const void*>(&module);
    },
    [] { return ZNTPrefs().mLanguage; },
    [](int32_t id, char* buffer, int32_t size) {
        char text[256] = {};
        HMODULE library = ZNTPrefs::GetResourceHandle();
        // A resource handle equal to the module's own means that no language library is in use.
        // The text then stays empty instead of coming from the module's own resources.
        int n = library && library != ZNTPrefs::GetModuleHandle() ? LoadStringA(library, UINT(id), text, 256) : 0;
        copyOut(std::string(text, n > 0 ? size_t(n) : 0), buffer, size);
    },
    [](char* buffer, int32_t size) { copyOut(ZNTPrefs::GetAppName(), buffer, size); },
    [] { return int32_t(gZNTApplication->mDocuments.size()); },
    [](int32_t index) -> const void* {
        // Counts the index down along the list. For index 1 the first document sees 1 and lowers
        // it to 0, and the second sees 0 and is returned. A negative index or one past the end
        // gives null.
        for (ZNTDocument* d : gZNTApplication->mDocuments)
            if (index-- == 0)
                return d;
        return nullptr;
    },
    [] { return static_cast<const void*>(gZNTApplication->mActiveDocument); },
    [](const void* d) { return asDocument(d)->GetAVDoc(); },
    [](const void* d, char* buffer, int32_t size) { copyOut(asDocument(d)->GetName(), buffer, size); },
    [](const void* d, char* buffer, int32_t size) { copyOut(asDocument(d)->GetFileSpec().GetPath(), buffer, size); },
    [](const void* d) { return uint32_t(HandleToUlong(const_cast<ZNTDocument*>(asDocument(d))->GetWindowHandle())); },
};

// Names the language library after the build, so that each of the two builds looks for its own,
// and makes the settings current before the test's hook runs. The hook's answer is passed on as it
// is, and false refuses the load.
bool Setup() {
    ZNTPrefs prefs;
    prefs.mLanguageLibraryName = ZT_BUILD;
    prefs.SetCurrent();
    HFT control = ASExtensionMgrGetHFT(ASAtomFromString("ZNTTEST_Control"), 1);
    // Without a test extension that serves the table the plug-in still loads, just without handing
    // over its operations.
    if (!control)
        return true;
    // The table holds untyped entries, so the cast must agree with the signature of the procedure
    // the test put into entry 1.
    return reinterpret_cast<ZntTestSetupProc>(control[1])(&kApi);
}

} // namespace

const ZNTSetupHook gZNTSetupHook = &Setup;
