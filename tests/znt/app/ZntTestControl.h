#pragma once
// Between the ZNT test plug-in and the test that loads it: the test serves
// the table "ZNTTEST_Control" (entry 1: the set-up procedure below), the
// plug-in's set-up hook calls it with the operations it offers. Plain C
// types only: the two sides are separate modules.
#include <cstdint>

#include "HostTypes.h"

typedef bool (*ZntTestHandler)(int32_t event, void* data, void* parameter);
typedef void (*ZntTestCommandFunction)(int32_t value);

struct ZntTestApi {
    const char* build; // "ZntApp" or "ZntPell" (the Pellkit build)
    bool (*registerHandler)(int32_t event, ZntTestHandler handler, void* data);
    bool (*dispatch)(int32_t event, void* parameter);
    bool (*addCommand)(int32_t menu, const char* title, ZntTestCommandFunction function, int32_t key);
    bool (*addUnimplemented)(int32_t menu);
    // Renames the command of installed item n (its title for UpdateMenuTitles).
    bool (*renameCommand)(int32_t item, const char* title);
    bool (*updateMenuTitles)();
    int32_t (*newMenu)(int32_t position, const char* title);
    bool (*doCommand)(int32_t command, void* argument);
    bool (*openFile)(const char* windowsPath); // command 0 with a file specification
    void (*showAbout)();
    // Both application pointers: 2 set, 0 cleared (1 would be a fault).
    int32_t (*applicationPointers)();
    const void* (*applicationAddress)();
    const void* (*errorMessageAddress)();
    const void* (*prefsAddress)();
    int32_t (*language)();
    // A string of the language library in use ("" when none).
    void (*resourceText)(int32_t id, char* buffer, int32_t size);
    void (*appName)(char* buffer, int32_t size);
    // The listed documents, front of the list first, and the current one.
    int32_t (*documentCount)();
    const void* (*document)(int32_t index);
    const void* (*currentDocument)();
    AVDoc (*documentView)(const void* document);
    void (*documentName)(const void* document, char* buffer, int32_t size);
    void (*documentPath)(const void* document, char* buffer, int32_t size);
    uint32_t (*documentWindow)(const void* document);
};

typedef bool (*ZntTestSetupProc)(const ZntTestApi* api);
