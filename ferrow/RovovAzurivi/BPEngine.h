#pragma once
// The engine start: every job file read, a fresh map of the slaves, the job
// list, the check of every enabled job against the folders and slaves that
// are there, no document left open, then the state machine. The engine owns
// the state machine and its plug-in map.
#include "BPJob.h"
#include "BPPluginMap.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class CBPStateMachine;

constexpr int32_t kTextDocumentsOpen = 21105;
constexpr int32_t kTextLoadReportHead = 21112;
constexpr int32_t kTextFileOfCommand = 21114;
constexpr int32_t kTextNotAvailable = 21115;
constexpr int32_t kTextCommandWord = 21116;
// A start while the state machine runs is refused with this alert.
constexpr int32_t kTextEngineRunning = 21117;
constexpr int32_t kTextAnswerCloseDocuments = 21503;
constexpr int32_t kTextAnswerDoNotStart = 21504;

// The job list's item that starts processing, and the report's OK.
constexpr LONG kJobDialogStart = 9;
constexpr LONG kStartupReportOK = 1;

// The tool plug-in of another maker whose hair-line command takes any
// parameter; the German name is in the Windows code page (CP_ACP bytes).
constexpr const char* kOutsideSlaveName = "Quite A Box Of Tricks";
constexpr const char* kOutsideCommandGerman = "Haarlinien verst\xE4rken";
constexpr const char* kOutsideCommandEnglish = "Thicken hair lines";

void BPEngineStart();
// Empties BPJobMap and reads every job file "J*" of BPJobFolder; false when
// one is damaged (the files after it are not read).
bool BPReadJobFiles();
// Checks every enabled job against the engine's plug-in map; shows the load
// report when there are problems. True when the start may go on.
bool BPLoadJobs(std::map<std::string, BPJob>& jobs);
// The same against a given map.
bool BPLoadJobs(std::map<std::string, BPJob>& jobs, const CBPPluginMap& map);
// Checks one command line; its messages (each ending with CR LF) are appended.
bool BPReadJobCommands(const BPCommand& command, const CBPPluginMap& map, std::string& report,
                       bool parameterFlag);

bool BPIsOutsideSlaveExemption(const BPCommand& command);

// The engine's plug-in map, replaced at every start; NULL before the first.
CBPPluginMap* BPEnginePluginMap();
// The running state machine, or NULL.
CBPStateMachine* BPEngineStateMachine();
// The state machine's idle procedure calls this after the step that ended
// the machine (stop, restart) has returned: the engine destroys the machine
// and forgets it, so the next start works. A machine the engine does not
// hold is left alone.
void BPEngineStateMachineEnded(CBPStateMachine* machine);
// Destroys a running machine (unload).
void BPEngineDestroyStateMachine();

// The parts the start runs and that tests replace: the job list (answers the
// item that closed it), the start-up report (answers the item that closed it),
// the making and destroying of the state machine, and whether a held machine
// still processes (one without jobs, or one that ended, does not).
struct BPEngineParts {
    std::function<LONG(CBPPluginMap& map)> runJobDialog;
    std::function<LONG(const std::string& report)> runStartupReport;
    std::function<CBPStateMachine*(std::map<std::string, BPJob>& jobs)> createStateMachine;
    std::function<void(CBPStateMachine* machine)> destroyStateMachine;
    std::function<bool(CBPStateMachine* machine)> isProcessing;
};
BPEngineParts& BPGetEngineParts();
// The parts as Ferrow.api runs them (BPEngineParts.cpp).
BPEngineParts BPDefaultEngineParts();
void BPResetEngineParts();
