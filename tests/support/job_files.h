#pragma once
// Job files and hot folders for the tests that run Ferrow through the host
// program: the demo's job given another command list, and the four folders
// of a hot folder on the system drive. Paths here are Linux paths.
#include <string>

namespace testsupport {

// A line of a job file's command list: a plain command of the slave served
// as hft (shown as slave) with the default condition fields.
std::string jobCommandLine(const std::string& hft, const std::string& slave, const std::string& command,
                           const std::string& parameter);

// The job file's text with its command list replaced by `lines` (job
// command lines); a test failure and "" when it has no command list.
std::string withCommandList(const std::string& jobFile, const std::string& lines);

// In, Result, Processed and Error below root, made with the folders above.
void makeHotFolderTree(const std::string& root);

} // namespace testsupport
