// A plug-in module for the host's tests; what it does is chosen when it is
// built (TP_ROLE and friends), so the host sees real, separately loaded modules.
#include <stdexcept>
#include <string>

#include "PIHeaders.h"

#ifndef TP_NAME
#error "TP_NAME must name the extension"
#endif

namespace {

int idleCalls = 0;

void idleProc(void*) {
    ++idleCalls;
    AVAlertNote((std::string(TP_NAME) + " idle " + std::to_string(idleCalls)).c_str());
#ifdef TP_IDLE_HANGS
    for (;;) // a procedure that never returns: only the end of the process stops it
        Sleep(50);
#endif
}

void didInitialize(void*) { AVAlertNote(TP_NAME " saw notification 0"); }

#ifdef TP_SERVER
ASInt32 echoTwice(ASInt32 v) { return 2 * v; }

HFT provide(HFTServer server, ASVersion version, void*) {
    static HFT table = nullptr;
    if (version != 1)
        return nullptr;
    if (!table) {
        table = HFTNew(server, 1);
        HFTReplaceEntry(table, 1, ASCallbackCreateProto(&echoTwice), 0);
    }
    return table;
}
#endif

ASBool exportHFTs() {
#ifdef TP_SERVER
    return HFTServerNew("TEST_Echo", ASCallbackCreateProto(&provide), 0, nullptr) != 0;
#else
    return true;
#endif
}

ASBool importReplaceAndRegister() {
#ifdef TP_CLIENT
    HFT echo = ASExtensionMgrGetHFT(ASAtomFromString("TEST_Echo"), 1);
    if (!echo)
        return false;
    ASInt32 r = reinterpret_cast<ASInt32 (*)(ASInt32)>(echo[1])(21);
    if (r != 42)
        return false;
#endif
    return true;
}

ASBool init() {
#ifdef TP_INIT_THROWS
    throw std::runtime_error("init failed on purpose");
#endif
    // A host error raised in the host is caught here, in a module loaded
    // RTLD_LOCAL: one type for both sides.
    ASErrorCode code = 0;
    DURING
        reinterpret_cast<void (*)()>(gAcroViewHFT[3])(); // a selector without an entry
    HANDLER
        code = ERRORCODE;
    END_HANDLER
    AVAlertNote((std::string(TP_NAME) + " caught host error " + std::to_string(code)).c_str());
    AVAppRegisterIdleProc(ASCallbackCreateProto(&idleProc), nullptr, 30);
    AVAppRegisterNotification(AVAppDidInitializeNSEL, gExtensionID, ASCallbackCreateProto(&didInitialize), nullptr);
#ifdef TP_MENU_ITEMS
    // One item in the Plug-ins menu, one in a submenu of Help.
    const struct {
        const char* menu;
        const char* title;
        const char* name;
    } items[] = {{"Extensions", "&Greet...", "TEST:Greet"}, {"AboutExtensions", "About Menu Adder...", "TEST:About"}};
    for (const auto& i : items) {
        AVMenu menu = AVMenubarAcquireMenuByName(AVAppGetMenubar(), i.menu);
        AVMenuItem item = AVMenuItemNew(i.title, i.name, 0, false, 0, 0, nullptr, gExtensionID);
        AVMenuAddMenuItem(menu, item, 9999);
        AVMenuItemRelease(item);
        AVMenuRelease(menu);
    }
#endif
    return true;
}

ASBool unload() {
    AVAlertNote(TP_NAME " unloads");
    return true;
}

} // namespace

const PIImportRec gPIImports[] = {
    PI_IMPORT(Core, 0x40000),
    PI_IMPORT(AcroSupport, 0x50000),
    PI_IMPORT(AcroView, 0x50000),
#ifdef TP_REQUIRE_MISSING
    {"NoSuchTable", nullptr, 0x10000, nullptr, true},
#endif
    PI_IMPORT_END,
};

ASBool PIHandshake(ASUns32 handshakeVersion, PIHandshakeRec* rec) {
    if (handshakeVersion != PIHandshakeVersion)
        return false;
#ifdef TP_HANDSHAKE_FALSE
    return false;
#endif
    rec->extensionName = ASAtomFromString(TP_NAME);
    rec->exportHFTs = ASCallbackCreateProto(&exportHFTs);
    rec->importReplaceAndRegister = ASCallbackCreateProto(&importReplaceAndRegister);
    rec->init = ASCallbackCreateProto(&init);
    rec->unload = ASCallbackCreateProto(&unload);
    return true;
}

// Not part of the module's interface: the version script must keep it hidden.
extern "C" __attribute__((visibility("default"))) int TestPluginInternal() { return 42; }
