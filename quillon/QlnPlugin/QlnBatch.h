#pragma once
// Quillon's batch commands: the answer to the master's enquiry (command
// names, parameter lists, file types) and the run of one queued job on the
// host's active document.
#include "PIHeaders.h"

#include "BatchProtocol.h"

#include <string>

namespace QlnPlugin {

int32_t CommandDescriptorFn(BatchProtocol::SlaveInfo* info);
void QlnCommandFn(const BatchProtocol::SlaveJob* job, BatchProtocol::SlaveResult* result);
void processJobDocument(int32_t command, const std::string& parameter, const std::string& jobFile,
                        BatchProtocol::SlaveResult& result);

struct CJobFileNames {
    std::wstring source;
    std::wstring result;
    bool encrypted = false;
};
// The active document's file and the result path in Quillon's Temp folder.
CJobFileNames getOrigAndSaveAsFileName(AVDoc avdoc);

// The translated name of a command ("Qln", "Ferrow", "Command_<n>"), cut
// to the 127 characters of its slot.
std::string getCommandName(int32_t command);
// An "Error" text of the dictionary, narrow.
std::string getErrorText(const std::string& key);

} // namespace QlnPlugin
