/*
 * Keeps the menu commands, documents and event handlers of a plug-in and sends numbered events to
 * the handlers. Commands are cloned into pending records, which the host binding later moves to
 * the installed table. Events run through their handlers in order of registration until one
 * answers true, and exceptions on the way end in an error alert. The About command uses the same
 * path and shows its own text only when no handler takes the event.
 */
#include "ZNTApplication.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "ZNTAlert.h"
#include "ZNTDocument.h"
#include "ZNTErrors.h"
#include "ZNTPrefs.h"

#ifndef ZNT_MAKER_NOTICE
#define ZNT_MAKER_NOTICE "(c) veltra software"
#endif
#ifndef ZNT_MAKER_WEB_ADDRESS
#define ZNT_MAKER_WEB_ADDRESS "https://www.veltra-software.com"
#endif

ZNTApplication* gZNTApplication = nullptr;

// ---- menu-command records ---------------------------------------------------

ZNTApplication::CMenuCommandRecord::CMenuCommandRecord(int32_t menu, const ZNTMenuCommand* command, int32_t value)
    : mMenu(menu), mCommand(command ? command->Clone() : nullptr), mValue(value) {}

ZNTApplication::CMenuCommandRecord::CMenuCommandRecord(const CMenuCommandRecord& other)
    : mMenu(other.mMenu), mCommand(other.mCommand ? other.mCommand->Clone() : nullptr), mValue(other.mValue),
      mName(other.mName) {}

// Each record owns its clone, which is why both copy operations clone rather than share the
// pointer.
ZNTApplication::CMenuCommandRecord::~CMenuCommandRecord() { delete mCommand; }

ZNTApplication::CMenuCommandRecord& ZNTApplication::CMenuCommandRecord::operator=(const CMenuCommandRecord& other) {
    if (this == &other)
        return *this;
    // Cloned before the old command is deleted, so a Clone that throws leaves this record
    // unchanged.
    ZNTMenuCommand* copy = other.mCommand ? other.mCommand->Clone() : nullptr;
    delete mCommand;
    mCommand = copy;
    mMenu = other.mMenu;
    mValue = other.mValue;
    mName = other.mName;
    return *this;
}

// ---- the application --------------------------------------------------------

ZNTApplication::ZNTApplication() = default;

ZNTApplication::~ZNTApplication() {
    while (!mDocuments.empty()) {
        // Taken off the list before deletion, so the list never holds a pointer to a document that
        // is being destroyed.
        ZNTDocument* d = mDocuments.front();
        mDocuments.pop_front();
        delete d;
    }
    mActiveDocument = nullptr;
    mEventHandlers.clear();
    mInstalledCommands.clear();
    mMenuCommands.clear();
}

int32_t ZNTApplication::NewMenu(int32_t, const std::string&, int32_t) { return 0; }

// The record clones the command, so the caller may pass a temporary or a local object.
bool ZNTApplication::AddRecord(int32_t menu, const ZNTMenuCommand& command, int32_t value) {
    mMenuCommands.emplace_back(menu, &command, value);
    return true;
}

bool ZNTApplication::AddMenuCommand(int32_t menu, const ZNTMenuCommand& command, int32_t value) {
    return AddRecord(menu, command, value);
}

bool ZNTApplication::AddUnimplementedMenuCommand(int32_t menu) {
    ZNTReportInternalError("Menu command not implemented!", 0, nullptr, __FILE__, __LINE__);
    ZNTSimpleMenuCommand placeholder("<not implemented>", nullptr);
    return AddRecord(menu, placeholder, 0);
}

// Refuses a handler already registered for this event, even with different data; the same handler
// may serve several events. The host hook is installed only after the entry is in the table, so an
// event raised from then on finds it.
bool ZNTApplication::RegisterEventHandler(int32_t event, ZNTEventHandler handler, void* data) {
    auto range = mEventHandlers.equal_range(event);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.handler == handler)
            return false;
    // A multimap inserts equal keys after the ones it holds.
    mEventHandlers.insert({event, HandlerEntry{handler, data}});
    InstallEventHook(event);
    return true;
}

// Takes the path of the application file and steps up once; the result is that of
// EnterParentFolder.
int32_t ZNTApplication::GetApplicationFolder(ZNTFileSpec& out) {
    out.SetPath(ZNTPrefs::GetApplicationFile().GetPath());
    return out.EnterParentFolder();
}

namespace {

std::string demangled(const char* name) {
    int status = 0;
    // __cxa_demangle allocates with malloc, hence free as the deleter. If it fails, the raw type
    // name is used.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

} // namespace

void ZNTApplication::HandleUnhandledException(const std::exception* exception) {
    if (!exception) {
        ZNTAlert(std::string("Unhandled exception of unknown type"), ZNTAlertError);
        return;
    }
    // typeid on the dereferenced pointer gives the thrown object's real class, not std::exception.
    std::string text = "Unhandled exception: " + demangled(typeid(*exception).name()) + "  " + exception->what();
    ZNTAlert(text, ZNTAlertError);
}

bool ZNTApplication::DispatchEvent(ZNTApplication* application, int32_t event, void* parameter) {
    if (!application)
        return false;
    // Over a snapshot: a handler may register another one meanwhile.
    std::vector<HandlerEntry> handlers;
    auto range = application->mEventHandlers.equal_range(event);
    for (auto it = range.first; it != range.second; ++it)
        handlers.push_back(it->second);
    // A throwing handler ends the dispatch: later handlers are not called and the answer is false.
    // The inner try blocks are needed because showing the alert can throw as well.
    try {
        for (const HandlerEntry& h : handlers)
            if (h.handler(event, h.data, parameter))
                return true;
    } catch (const std::exception& e) {
        try {
            application->HandleUnhandledException(&e);
        } catch (...) {
        }
    } catch (...) {
        try {
            application->HandleUnhandledException(nullptr);
        } catch (...) {
        }
    }
    return false;
}

std::string ZNTApplication::AboutText() {
    ZNTPrefs prefs;
    return prefs.mProductName + ", " + prefs.mVersionText + "\r\n" + ZNT_MAKER_NOTICE + "\r\n\r\n" +
           ZNT_MAKER_WEB_ADDRESS + "\r\n";
}

// A handler that answers true for the About event replaces the built-in alert.
void ZNTApplication::ShowAbout(int32_t) {
    if (DispatchEvent(gZNTApplication, ZNTEvAbout, nullptr))
        return;
    ZNTAlert(AboutText(), ZNTAlertPlain);
}
