/*
 * Composes command lines for a job file, puts them into a job read from disk in place of its own
 * list, and creates the folders of a hot folder.
 */
#include "job_files.h"

#include "program_run.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace testsupport {

std::string jobCommandLine(const std::string& hft, const std::string& slave, const std::string& command,
                           const std::string& parameter) {
    return hft + "\t" + slave + "\t" + command + "\t" + parameter +
           "\tCommand\tequal\tnone\tequal\t0\t0\tlastError\t0\t\r\n";
}

std::string withCommandList(const std::string& jobFile, const std::string& lines) {
    std::string job = readTextFile(jobFile);
    const std::string marker = "_$_begin_command_list_$_";
    const size_t list = job.find(marker);
    if (list == std::string::npos) {
        ADD_FAILURE() << jobFile << " has no command list";
        return {};
    }
    // The cut falls right behind the marker: whatever followed it, a line end included, is gone,
    // and lines joins on directly.
    job.resize(list + marker.size());
    return job + lines;
}

void makeHotFolderTree(const std::string& root) {
    for (const char* sub : {"In", "Result", "Processed", "Error"})
        std::filesystem::create_directories(root + "/" + sub);
}

} // namespace testsupport
