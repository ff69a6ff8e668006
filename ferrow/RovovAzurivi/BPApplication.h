#pragma once
// Ferrow's application layer on the ZNT framework: its names and menu
// command, the handlers of the host's life-cycle events (the router and
// master HFTs, the alert replacement, the connection to the router, the
// unload), its data folders and the engine globals released at unload.
#include "PIHeaders.h"

#include <cstdint>
#include <string>

#include "ZNTFileSpec.h"
#include "ZNTMenuCommand.h"
#include "ZNTTypes.h"

constexpr const char* kFerrowProductName = "Ferrow";
constexpr const char* kFerrowMenuCommand = "Ferrow...";
// The framework names the host item "VELT:" + command + running number.
constexpr const char* kFerrowMenuItem = "VELT:Ferrow...1";
constexpr const char* kPreferencesFolderName = "Preferences";
constexpr const char* kLogfilesFolderName = "Logfiles";
constexpr const char* kTempFolderName = "tmp";

// Ferrow's "tmp" folder; empty until the data folders are built.
extern ZNTFileSpec BPTempFolder;
// True only when the data folders were built through "tmp", so BPTempFolder
// names Ferrow's own temporary folder and may be emptied.
bool BPTempFolderReady();

// BPDeletedJobNames, BPCurrentJobName and BPOriginalJobName, the names the
// job dialogs share with the engine start.
#include "BPGlobals.h"

// Ferrow's menu command: always enabled, never marked.
class CBPMenuCmd : public ZNTSimpleMenuCommand {
public:
    CBPMenuCmd(const std::string& name, ExecuteFunction function) : ZNTSimpleMenuCommand(name, function) {}
    ZNTMenuCommand* Clone() const override;
    bool IsDisabled(int32_t) const override { return false; }
};

// The framework's set-up hook: names, menu, restart service, handlers,
// data folders and the job log. Always true.
bool BPInitApplication();

// Life-cycle handlers; false lets the host call succeed.
bool BPExportHFTs(int32_t event, void* data, void* parameter);
bool BPImportReplaceAndRegister(int32_t event, void* data, void* parameter);
bool BPUnloadApplication(int32_t event, void* data, void* parameter);

// Stands in for the host's alert entry: while the state machine routes
// alerts (a slave without the extended handshake runs a command) the message
// becomes a job-log row and the first button is answered.
ASInt32 AVAlertReplacement(ASInt32 iconType, const char* message, const char* button1, const char* button2,
                           const char* button3, ASBool beep);

// Builds "Ferrow" beside the module with "Preferences", "Logfiles" and
// "tmp"; 0 or the first failing file-system error (reported; the later
// folders stay unset).
[[nodiscard]] ZNTErr GetPrefAndLogFolder();

void BPStartFromMenu(int32_t value);
// Releases the engine globals; released ones are empty, so a second call
// releases nothing twice.
void BPReleaseGlobals();

namespace BPDetail {
// The callback that replaced the alert entry (0 before event 12).
ASCallback AlertReplacementCallback();
} // namespace BPDetail
