#pragma once
// The application object of a ZNT plug-in: its menu commands (pending until
// the host binding installs them, then by item number), the documents the
// binding tracks, and the numbered application events with their handlers.
// Only the host binding (ZNTAcrobat3App) creates one.
#include <cstdint>
#include <exception>
#include <list>
#include <map>
#include <string>

#include "ZNTFileSpec.h"
#include "ZNTMenuCommand.h"

class ZNTDocument;

// Answers true when the event is handled; later handlers are then not called.
typedef bool (*ZNTEventHandler)(int32_t event, void* data, void* parameter);

// Application events.
enum : int32_t {
    ZNTEvInit = 0,
    ZNTEvUnload = 1,
    ZNTEvIdle = 2,
    ZNTEvDocOpened = 4,
    ZNTEvDocHostOperation = 5,
    ZNTEvDocSaved = 6,
    ZNTEvDocClosing = 7,
    ZNTEvDocActivated = 8,
    ZNTEvAbout = 10,
    ZNTEvExportHFTs = 11,
    ZNTEvImportReplaceRegister = 12,
};

// Menu positions.
enum : int32_t {
    ZNTMenuFile = 3,
    ZNTMenuEdit = 4,
    ZNTMenuView = 6,
    ZNTMenuExtensions = 7,
    ZNTMenuPrefs = 8,
    ZNTMenuAboutExtensions = 9,
    ZNTMenuWindow = 10,
    ZNTMenuFileAfterPrint = 20,
};

class ZNTApplication {
public:
    class CMenuCommandRecord {
    public:
        CMenuCommandRecord(int32_t menu, const ZNTMenuCommand* command, int32_t value);
        // Copies clone the command. The title is copied too: the installed
        // table is found again by its titles.
        CMenuCommandRecord(const CMenuCommandRecord& other);
        virtual ~CMenuCommandRecord();
        virtual CMenuCommandRecord& operator=(const CMenuCommandRecord& other);

        int32_t mMenu = 0;
        ZNTMenuCommand* mCommand = nullptr;
        int32_t mValue = 0;
        std::string mName;
    };

    struct HandlerEntry {
        ZNTEventHandler handler;
        void* data;
    };

    ZNTApplication();
    ZNTApplication(const ZNTApplication&) = delete;
    ZNTApplication& operator=(const ZNTApplication&) = delete;
    virtual ~ZNTApplication();

    virtual int32_t NewMenu(int32_t position, const std::string& title, int32_t unused);
    virtual bool ReservedQuery(void*) { return true; }
    virtual bool AddMenuCommand(int32_t menu, const ZNTMenuCommand& command, int32_t value);
    virtual bool AddUnimplementedMenuCommand(int32_t menu);
    virtual int32_t ReservedPairQuery(void*, void*) { return 0; }
    virtual bool RegisterEventHandler(int32_t event, ZNTEventHandler handler, void* data);
    // Called after each registration; the binding connects the host source.
    virtual void InstallEventHook(int32_t) {}
    virtual int32_t GetApplicationFolder(ZNTFileSpec& out);
    virtual bool UpdateMenuTitles() { return true; }
    // A host command with at most one pointer argument.
    virtual bool DoCommand(int32_t, void* = nullptr) { return true; }
    virtual void ReservedNotice(void*) {}
    // The error alert of an exception that escaped a handler (null: not a
    // standard exception).
    virtual void HandleUnhandledException(const std::exception* exception);

    // Raises an event; no exception leaves it.
    static bool DispatchEvent(ZNTApplication* application, int32_t event, void* parameter);
    // The default About command: event 10, else the plain About alert.
    static void ShowAbout(int32_t value);
    // The About text (product, version, notice line, web address).
    static std::string AboutText();

    // Registered handlers of an event, in order (for the binding and tests).
    size_t HandlerCount(int32_t event) const { return mEventHandlers.count(event); }

    std::list<ZNTDocument*> mDocuments;
    ZNTDocument* mActiveDocument = nullptr;
    std::list<CMenuCommandRecord> mMenuCommands;
    std::map<int32_t, CMenuCommandRecord> mInstalledCommands;
    std::multimap<int32_t, HandlerEntry> mEventHandlers;
    uint32_t mLastWord = 0;

private:
    bool AddRecord(int32_t menu, const ZNTMenuCommand& command, int32_t value);
};

// The current application (set and cleared by the host binding).
extern ZNTApplication* gZNTApplication;
