#pragma once
// The engine's logs: the day's job log in Ferrow's "Logfiles" folder and the
// error log that collects the rows of the file in progress, which becomes
// that file's error report. Rows are coloured by their kind.
#include "ZNTFileSpec.h"
#include "ZNTLogFile.h"

#include <cstdint>
#include <string>
#include <vector>

// Ferrow's "Logfiles" folder; the plug-in frame sets it before BPJobLog.
extern ZNTFileSpec BPLogFolder;

enum BPRowKind : int32_t {
    kRowDarkGrey = 1,
    kRowLightGrey = 2,
    kRowRed = 3,
    kRowLightRed = 4,
    kRowGreen = 5,
    kRowLightGreen = 6,
    kRowBlue = 7,
    kRowLightBlue = 8,
};

constexpr const char* kJobLogName = "Ferrow Log ";
constexpr const char* kErrorLogName = "FerrowErrorLog";
constexpr const char* kLogSettingsName = "FerrowLog.cfg";
constexpr uint32_t kJobLogOptions =
    ZNTLogFile::CreateNewFileEachDay | ZNTLogFile::CreateDestinationFolder | ZNTLogFile::HTMLOutput;
constexpr uint32_t kErrorLogOptions = ZNTLogFile::HTMLOutput;

// Sets up both logs once at load.
void BPJobLog();
ZNTLogFile& BPErrorLog();
// The cell attribute of a row kind; empty outside 1 to 8.
std::string BPRowAttribute(int32_t kind);

void BPWriteLogRow(const std::vector<std::string>& cells, int32_t kind, bool alsoErrorLog);
// The cells of a failure's row: what failed, its status when it has one
// ("(error N)"), the cause (the status's own text when none was given), and
// the file and the job it befell.
std::vector<std::string> BPFailureCells(const std::string& what, int32_t status, const std::string& cause,
                                        const std::string& file, const std::string& job);
// The texts from the first up to, not including, the first empty one.
void BPLogRow(const std::string& t1, const std::string& t2, const std::string& t3, const std::string& t4,
              int32_t kind);
void BPLogRowAndError(const std::string& t1, const std::string& t2, const std::string& t3, const std::string& t4,
                      int32_t kind);
void BPLogLine(const std::string& text, int32_t kind);
void BPLogLineAndError(const std::string& text, int32_t kind);
void BPLogWaitingBegin();
void BPLogWaitingDot();
void BPLogWaitingEnd();
// Flushes the error log and removes its file, so the next file's log starts empty.
void BPResetErrorLog();
// 260 minus the path's length: room left below the platform's path limit.
int32_t BPPathRoomLeft(const std::string& path);
