/*
 * Carries the plug-in through the host's load sequence: the handshake clears what an earlier
 * session left and hands out four callbacks, which export the table, import others, initialise and
 * unload. Host versions below the minimum pass through the first steps without connecting to
 * anything and are turned away in PluginInit, where the user is told. The real set-up is in
 * initPluginEnvironment, which must succeed before the job idle procedure is registered. The
 * imported ES handle is shared state: set during import, tested again in PluginInit. The callbacks
 * that do work swallow exceptions, because none may cross into the host.
 */
#include "QlnPlugin/QlnPlugin.h"

#include "QlnPlugin/QlnBatch.h"
#include "QlnPlugin/QlnFolders.h"
#include "QlnPlugin/QlnSlave.h"
#include "QlnPlugin/QlnToolkit.h"

#include "PDFEngine/PDFEngineHostAccess.h"
#include "QlnJavaScript/QlnJavaScript.h"

#include "Boot/BootSubSystemManager.h"
#include "Encoding/Encoding.h"
#include "FileSys/FileSysOperations.h"
#include "Modules/ModulesPaths.h"

#include <cstring>
#include <string>

namespace QlnPlugin {
namespace {

// The module path as the sub-system manager's argv, filled once per process.
const wchar_t* const* argumentVector(const std::wstring& modulePath) {
    // Static storage keeps the text and the pointer array valid after the caller's string is gone.
    // Later calls return the first path, whatever they pass.
    static std::wstring path;
    static const wchar_t* argv[2] = {nullptr, nullptr};
    if (!argv[0]) {
        path = modulePath;
        argv[0] = path.c_str();
    }
    return argv;
}

// Made by the first initPluginEnvironment and reused by later runs, so the sub-systems keep a
// living handle.
Boot::SubSystemManager* g_SubSystemManager = nullptr;

const wchar_t* const c_UnsupportedHostGerman =
    L"Quillon benötigt Adobe Acrobat Professional 8.1 oder neuer. Sie verwenden eine ältere Acrobat-Version. "
    L"Führen Sie das Update aus, um Quillon verwenden zu können.";
const wchar_t* const c_UnsupportedHostEnglish =
    L"Quillon requires Adobe Acrobat Professional 8.1 or newer. You are using an older version of Acrobat. "
    L"Please update Acrobat in order to use Quillon.";

} // namespace

// The minor number counts only for major 8: 8.0 is refused, 8.1 is accepted, and 9.0 is accepted
// although its minor is 0.
bool isHostVersionSupported() {
    ASInt16 major = 0;
    ASInt16 minor = 0;
    AVAppGetVersion(&major, &minor);
    return major > 8 || (major == 8 && minor >= 1);
}

// The kept handle is the table every ES call of this plug-in goes through.
bool importESHFT() {
    if (!gESHFT) {
        // A failed request leaves the handle null, so the next call asks the host again; a
        // successful one is never repeated until the handshake clears it.
        gESHFT = ASExtensionMgrGetHFT(ASAtomFromString("ESHFT"), 0x100);
        gESHFTVersion = gESHFT ? HFTGetVersion(gESHFT) : 0;
    }
    return gESHFT != nullptr;
}

HFT getESHFT() { return gESHFT; }

ASBool PluginHandshake(ASUns32 handshakeVersion, PIHandshakeRec* rec) {
    try {
        // A refusal happens before any state is reset and leaves the record untouched.
        if (handshakeVersion != PIHandshakeVersion || !rec)
            return false;
        // A new load: nothing of an earlier host session may be reused.
        PDFEngine::Detail::resetCachedHostValues();
        Detail::resetSlaveState();
        Detail::resetFolderState();
        // Clearing the handle makes importESHFT ask the new session for its table.
        gESHFT = nullptr;
        gESHFTVersion = 0;
        QlnJavaScript::Detail::resetScriptState();
        // initPluginEnvironment later derives the module path from this instance.
        setModuleInstance(gHINSTANCE);
        rec->extensionName = ASAtomFromString((std::string("Quillon") + "_PlugIn").c_str());
        rec->exportHFTs = ASCallbackCreateProto(&PluginExportHFTs);
        rec->importReplaceAndRegister = ASCallbackCreateProto(&PluginImportReplaceAndRegister);
        rec->init = ASCallbackCreateProto(&PluginInit);
        rec->unload = ASCallbackCreateProto(&PluginUnload);
        return true;
    } catch (...) {
        return false;
    }
}

// Reports success even for an unsupported host or after an exception, so that loading goes on to
// PluginInit, which can show the reason.
ASBool PluginExportHFTs() {
    try {
        if (isHostVersionSupported())
            exportQlnHFT();
    } catch (...) {
    }
    return true;
}

ASBool PluginImportReplaceAndRegister() {
    try {
        // The result is not needed here: PluginInit tests the handle itself before it registers
        // the script objects.
        importESHFT();
        // Kept as found; the optimizer run checks for it.
        static const PIImportRec optimizerTable[] = {
            PI_IMPORT_OPTIONAL(AcroViewUserInterface, 0x60000),
            PI_IMPORT_END,
        };
        PIImportTables(optimizerTable);
        if (isHostVersionSupported())
            connectToRouter();
    } catch (...) {
    }
    return true;
}

ASBool PluginInit() {
    try {
        if (!isHostVersionSupported()) {
            char language[4] = {};
            AVAppGetLanguage(language);
            // Four bytes include the terminating null, so only exactly "DEU" selects the German
            // text; any other language gets English.
            const bool german = std::memcmp(language, "DEU", 4) == 0;
            const std::string text =
                Encoding::convert<std::string>(std::wstring(german ? c_UnsupportedHostGerman : c_UnsupportedHostEnglish));
            AVAlert(ALERT_ERROR, text.c_str(), "OK", nullptr, nullptr, true);
            return false;
        }
        if (!initPluginEnvironment())
            return false;
        if (!startJobIdleProc())
            return false;
        // Script objects are an extra: without a valid ES table the plug-in still loads.
        if (gESHFT && HFTIsValid(gESHFT))
            QlnJavaScript::registerJavaScriptObjects();
        return true;
    } catch (...) {
        return false;
    }
}

ASBool PluginUnload() { return true; }

bool initPluginEnvironment() {
    try {
        const std::wstring modulePath = Modules::getPlugInModulename(getModuleInstance());
        const wchar_t* const* argv = argumentVector(modulePath);
        if (!g_SubSystemManager)
            g_SubSystemManager = new Boot::SubSystemManager(1, argv);
        // The log, dictionary and temporary folders are asked for only after this call.
        initPluginFolders();
        Boot::SubSystemManager::m_ModuleID = static_cast<std::uintptr_t>(static_cast<uint32_t>(getModuleInstance()));
        initBootConfiguration();
        writeLogHeader(getLogFolder() + L"Quillon.log");
        setDictionaryFile(getPlugInFolder() + L"Quillon.xml");
        const FileSys::CFileSpec temp = getTempFolder();
        // Leftovers go before PluginInit registers the job idle procedure, so no job run from
        // there loses its files.
        if (temp.exists())
            FileSys::remove(temp, true); // lint-ok: Quillon's own temporary folder
        createWxApplication(getModuleInstance());
        return true;
    } catch (...) {
        return false;
    }
}

// The instance argument is unused; the toolkit gets the host window instead. The outcome of the
// start is dropped, so a missing toolkit does not fail the initialisation.
void createWxApplication(HINSTANCE) { Detail::startToolkit(static_cast<uint32_t>(gHWND)); }

} // namespace QlnPlugin
