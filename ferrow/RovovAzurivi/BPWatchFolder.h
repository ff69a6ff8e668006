#pragma once
// The hot folder of a job: the framework's watch folder with the engine's own
// test of whether an incoming file can be processed (its first bytes before
// its extension), the list of every file type the engine knows, and the
// observer that writes the current hot folder's file movements to the job log.
#include <cstdint>
#include <string>
#include <vector>

#include "ZNTFileSpec.h"
#include "ZNTFileType.h"
#include "ZNTWatchFolder.h"

class CBPWatchFolder : public ZNTWatchFolder {
public:
    explicit CBPWatchFolder(const ZNTFileTypeList& types);
    CBPWatchFolder(const CBPWatchFolder& other) = default;
    CBPWatchFolder& operator=(const CBPWatchFolder& other) = default;
    // Takes the other folder's settings and state and stays a CBPWatchFolder.
    CBPWatchFolder& operator=(const ZNTWatchFolder& other);
    ~CBPWatchFolder() override = default;

    // The watch folder asks this for every file it lists in the in folder.
    bool AcceptFile(const ZNTFileSpec& file) override { return IsProcessableFileType(file); }
    bool IsProcessableFileType(const ZNTFileSpec& file) const;

    // Every type the engine knows, in a fixed order; a job that takes files
    // other than PDF accepts these.
    static ZNTFileTypeList GetKnownFileTypes();

    // How far into a file the signatures are looked for.
    static constexpr size_t kSignatureBytes = 2048;
    // The decision on bytes already read, for the file's own type.
    bool IsProcessableBytes(const std::string& firstBytes, const ZNTFileType& byExtension) const;
};

// Writes every file operation of the hot folder it watches as a job-log row:
// red when the operation failed, light green otherwise. One instance for the
// process, attached to at most one watch folder at a time.
class logCB : public ZNTWatchFolder::CStatusCallback {
public:
    static logCB& Instance();
    void FileOperationDone(int32_t operation, int32_t status, const std::vector<std::string>& texts) override;
    // The row's first text for an operation; empty for an unknown one.
    static std::string OperationLabel(int32_t operation);

private:
    logCB() = default;
};

// The job log's observer moves with the current watch folder; both do
// nothing without a folder.
void BPAttachLogCB(ZNTWatchFolder* folder);
void BPDetachLogCB(ZNTWatchFolder* folder);
