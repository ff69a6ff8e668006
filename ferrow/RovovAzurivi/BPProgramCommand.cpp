// The engine's own commands: which command lines they are, and the program
// command's program and result file.
#include "BPCommandExec.h"

#include "BatchProtocol.h"
#include "ZNTWatchFolder.h"
#include "ZNTString.h"

#include <algorithm>

namespace {

std::string text(int32_t id) { return ZNTString::FromResource(id, -1, false); }

} // namespace

bool BPIsBuiltInSlave(const BPCommand& c) { return ZNTString::IsEqualNoCase(c.mSlaveName, text(kTextBuiltInSlave)); }

bool BPIsProgramCommand(const BPCommand& c) {
    return BPIsBuiltInSlave(c) && ZNTString::IsEqualNoCase(c.mCommandName, text(kTextRunWithFile));
}

bool BPIsNoOperationCommand(const BPCommand& c) {
    return BPIsBuiltInSlave(c) && ZNTString::IsEqualNoCase(c.mCommandName, text(kTextRunWithoutParameter));
}

std::string BPProgramResultPath(const std::string& program) { return program + ".ap"; }

BPProgramStart BPRemoveOldProgramResult(const std::string& resultPath) {
    if (resultPath.find_first_of("*?") != std::string::npos)
        return BPProgramStart::OldResultKept;
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA(resultPath.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return BPProgramStart::Started;
    FindClose(find);
    const size_t sep = resultPath.find_last_of('\\');
    const std::string name = sep == std::string::npos ? resultPath : resultPath.substr(sep + 1);
    // Only a plain file of exactly that name goes: not a folder, not a
    // link, not another name that a pattern or a short name matched.
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !ZNTString::IsEqualNoCase(found.cFileName, name) || !DeleteFileA(resultPath.c_str()))
        return BPProgramStart::OldResultKept;
    return BPProgramStart::Started;
}

BPProgramStart BPRunProgram(const std::string& program, DWORD* exitCode, DWORD* error) {
    *exitCode = 0;
    *error = 0;
    const size_t sep = program.find_last_of('\\');
    if (program.empty() || sep == std::string::npos || program.find('"') != std::string::npos) {
        *error = ERROR_INVALID_NAME;
        return BPProgramStart::NotStarted;
    }
    // The program by its full path, no command interpreter, no arguments;
    // its own folder is its current folder and PATH is left alone.
    const std::string folder = ZNTFileSpec::ParentText(program, ZNTFileSpec::DriveRootKept);
    std::string commandLine = "\"" + program + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        folder.c_str(), &startup, &process)) {
        *error = GetLastError();
        return BPProgramStart::NotStarted;
    }
    // The host blocks until the program ends, its semaphores kept live for
    // the hosts of other machines meanwhile.
    DWORD waited;
    do {
        ZNTWatchFolder::RefreshSemaphores();
        waited = WaitForSingleObject(process.hProcess, 1000);
    } while (waited == WAIT_TIMEOUT);
    DWORD code = 0;
    if (waited != WAIT_OBJECT_0 || !GetExitCodeProcess(process.hProcess, &code)) {
        *error = waited == WAIT_OBJECT_0 ? GetLastError() : (waited == WAIT_FAILED ? GetLastError() : waited);
        if (*error == 0)
            *error = ERROR_INVALID_FUNCTION;
    }
    *exitCode = code;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return *error ? BPProgramStart::NotStarted : BPProgramStart::Started;
}

// The message of a result file: its first line from its first character
// that is no blank, tab or line end, up to the next line end.
bool BPReadProgramResult(const std::string& path, std::string& line) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char buffer[4096];
    DWORD got = 0;
    const BOOL read = ReadFile(file, buffer, sizeof buffer, &got, nullptr);
    CloseHandle(file);
    if (!read)
        return false;
    size_t at = 0;
    while (at < got && (buffer[at] == ' ' || buffer[at] == '\t' || buffer[at] == '\n' || buffer[at] == '\r'))
        ++at;
    size_t end = at;
    while (end < got && buffer[end] != '\n' && buffer[end] != '\r' && buffer[end] != '\0')
        ++end;
    line.assign(buffer + at, std::min<size_t>(end - at, BatchProtocol::kTextSlot - 1));
    return true;
}

