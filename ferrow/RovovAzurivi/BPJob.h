#pragma once
// A job: one hot folder with its schedule and its command lines, kept in
// memory in BPJobMap and on disk as one text file "J<name>" in BPJobFolder.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ZNTFileSpec.h"
#include "ZNTScheduler.h"
#include "BPWatchFolder.h"

// Ferrow's "Preferences" folder; the plug-in frame sets it before any job
// file is read or written.
extern ZNTFileSpec BPJobFolder;

// Texts of the language library that job files store.
constexpr int32_t kTextParameterPlaceholder = 21305;
constexpr int32_t kTextBuiltInSlave = 21306;
constexpr int32_t kTextRunWithFile = 21307;
constexpr int32_t kTextRunWithoutParameter = 21308;
constexpr int32_t kTextKindBase = 21601;       // + kind
constexpr int32_t kTextOperatorBase = 21611;   // + operator
constexpr int32_t kTextConnectiveBase = 21620; // + connective
constexpr int32_t kTextJobFileDamaged = 21005;
constexpr int32_t kTextRemoveDamagedJobFile = 21103;
constexpr int32_t kTextAnswerRemove = 21501;
constexpr int32_t kTextAnswerKeep = 21502;

constexpr const char* kDisabledMarker = "_$_job_disabled_$_";
constexpr const char* kCommandListMarker = "_$_begin_command_list_$_";
constexpr const char* kDefinedError = "definedError";
constexpr const char* kLastError = "lastError";
constexpr const char* kStartJobEntry = "Start Job";
// Longest command line the reader takes; the rest of a longer one is dropped.
constexpr size_t kMaxCommandLine = 1023;
// Job files are small; a larger file is taken as damaged rather than read.
constexpr size_t kMaxJobFileSize = 4u << 20;

struct BPCommand {
    enum : int32_t {
        Command = 0, If = 1, Else = 2, ErrorInIf = 3, End = 4, ErrorInElse = 5, CommandInIf = 8, CommandInElse = 9
    };
    std::string mSlaveHFTName;
    std::string mSlaveName;
    std::string mCommandName;
    std::string mParameter;
    int32_t mKind = 0;
    int32_t mOperator1 = 0;
    int32_t mConnective = 0;
    int32_t mOperator2 = 0;
    int32_t mValue1 = 0;
    int32_t mValue2 = 0;
    int32_t mErrorSource = 0;
    int32_t mErrorNumber = 0;
    std::string mErrorText;

    bool IsErrorStatement() const { return mKind == ErrorInIf || mKind == ErrorInElse; }
};

class BPJob {
public:
    BPJob();
    BPJob(const BPJob& other);
    BPJob& operator=(const BPJob& other);
    ~BPJob();

    CBPWatchFolder mWatchFolder;
    std::vector<BPCommand> mCommands;
    ZNTScheduler mScheduler;
    bool mDisabled = false;
    bool mTriggeredRun = false;
    bool mTakenFile = false;
    bool mPendingJobBagError = false;
    bool mInvalidNameLogged = false;
};

// Keyed by name, compared byte by byte.
std::map<std::string, BPJob>& BPJobMap();

// The watch folder of a new job: no file types, COrg, both switches on.
void BPInitJobWatchFolder(ZNTWatchFolder& folder);
// The largest file the host can open: its files are addressed with 32-bit
// positions. A larger file fails where it lies, never copied first.
constexpr uint64_t kLargestHostFile = 0xFFFFFFFFull;

// The job file's text (schedule block, watch-folder block, disabled line,
// command list) and the reverse; false when a block or the disabled marker
// cannot be read.
std::string BPJobFileText(const BPJob& job);
bool BPParseJobFileText(const std::string& text, BPJob& job);

// Where the job file of `name` lies; false when the name would leave the
// job folder.
bool BPJobFilePath(const std::string& name, ZNTFileSpec& path);

// Writes through a temporary file in the job folder renamed over the old
// file: a failure keeps the old file, shows an error alert and logs it.
// True when the file was replaced.
bool BPWriteJobFile(const std::string& name, const BPJob& job);
// Reads one job file into BPJobMap; false when it is damaged.
bool BPReadJobFile(const ZNTFileSpec& file);

// What happens with a damaged job file: the alert and the question, true to
// remove the file. Replaceable for tests.
extern std::function<bool(const std::string& path)> BPAskRemoveDamagedJobFile;
// The error alert of a failed write. Replaceable for tests.
extern std::function<void(const std::string& message)> BPJobFileWriteError;

// Whether a job's name can name its job file: none of \ / : * ? " < > |,
// no control character, not "." or "..", no trailing dot or blank (the path
// layer would drop or misread them). Emptiness and length are tested apart.
bool BPIsUsableJobName(const std::string& name);

// The engine's own commands, told by their texts without regard to case:
// the one with a file (its parameter a path) and the one without parameter.
bool BPIsBuiltinCommand(const BPCommand& command);
bool BPIsFileCommand(const BPCommand& command);
bool BPIsPlainBuiltinCommand(const BPCommand& command);

std::string BPCommandBranchText(const BPCommand& command);
std::vector<std::string> BPCommandListTexts(const std::vector<BPCommand>& commands);

// Removes the job file of `name`; a missing file is no error. A name whose
// file would lie outside the job folder, or whose path is not a plain file,
// removes nothing. Failures are alerted and logged as the writer's are.
bool BPRemoveJobFile(const std::string& name);
