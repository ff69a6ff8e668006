/*
 * Turns a job into a text of schedule, watch folder, disabled mark and tab-separated command
 * lines, and parses such a text back into the job map. Writer and parser depend on the same field
 * order and the same language texts, so a change on one side needs its match on the other. Writing
 * and removing first send the job name through BPJobFilePath and report failures through
 * reportWriteError; reading takes a path instead and asks before it deletes a damaged file.
 * BPJobFolder must be valid before a name can become a path. The remaining functions test job
 * names and classify or word command lines.
 */
#include "BPJob.h"

#include <windows.h>

#include <cstring>

#include "BPJobLog.h"
#include "ZNTAlert.h"
#include "ZNTAskDialog.h"
#include "ZNTErrors.h"
#include "ZNTString.h"

ZNTFileSpec BPJobFolder;

namespace {

// BPJobFileText does not add this text itself: the watch folder's Serialize must supply it,
// because the parser cuts the block right after it and fails without it.
constexpr const char* kWatchFolderEnd = "_$_EndString_$_";
// Job "Scan" lies in "JScan" and is written through "~JScan.new", whose first character keeps it
// apart from the "J" names.
constexpr const char* kTemporaryPrefix = "~J";
constexpr const char* kTemporarySuffix = ".new";

std::string text(int32_t id) { return ZNTString::FromResource(id, -1, false); }

// The format has no escaping: a TAB or line end inside a field would split
// it, so each becomes one blank.
std::string field(const std::string& value) {
    std::string out = value;
    for (char& c : out)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return out;
}

// Kind 5 is stored as text 21606. Value 0 gives the base text itself, which the tables in
// parseCommand leave out, so it reads back as 0 through the missing match.
std::string keyword(int32_t base, int32_t value) { return field(text(base + value)); }

// The first matching text decides, and an unknown value gives 0. Empty resource texts are skipped,
// or an empty field would match a text that could not be loaded.
int32_t match(const std::string& value, const std::vector<std::pair<int32_t, int32_t>>& table) {
    for (const auto& [id, code] : table) {
        const std::string candidate = text(id);
        if (!candidate.empty() && ZNTString::IsEqualNoCase(value, candidate))
            return code;
    }
    return 0;
}

// Leading blanks, an optional sign, digits up to the first other character;
// saturates instead of overflowing.
int32_t decimal(const std::string& value) {
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    // The sum is held at 2147483648, one above INT32_MAX, so that "-2147483648" keeps its value;
    // without a minus sign the same digits are cut to 2147483647 below. Text without digits gives
    // 0.
    int64_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        n = n * 10 + (value[i] - '0');
        if (n > int64_t(INT32_MAX) + 1)
            n = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        n = -n;
    if (n > INT32_MAX)
        n = INT32_MAX;
    return int32_t(n);
}

// Takes the field off the front of the line. Once the line is used up each further call gives an
// empty string, so a short command line fills its missing fields with empty texts and zeros.
std::string nextField(std::string& line) {
    const size_t tab = line.find('\t');
    std::string out;
    if (tab == std::string::npos) {
        out.swap(line);
    } else {
        out = line.substr(0, tab);
        line.erase(0, tab + 1);
    }
    return out;
}

// The order of these calls is the file format: it must follow the fields array in BPJobFileText.
// Fields beyond the thirteenth are ignored.
BPCommand parseCommand(std::string line) {
    BPCommand c;
    c.mSlaveHFTName = nextField(line);
    c.mSlaveName = nextField(line);
    c.mCommandName = nextField(line);
    c.mParameter = nextField(line);
    c.mKind = match(nextField(line), {{21602, 1}, {21603, 2}, {21604, 3}, {21606, 5}, {21605, 4}, {21609, 8}, {21610, 9}});
    const std::vector<std::pair<int32_t, int32_t>> operators = {
        {21612, 1}, {21613, 2}, {21614, 3}, {21615, 4}, {21616, 5}};
    c.mOperator1 = match(nextField(line), operators);
    c.mConnective = match(nextField(line), {{21621, 1}, {21622, 2}});
    c.mOperator2 = match(nextField(line), operators);
    c.mValue1 = decimal(nextField(line));
    c.mValue2 = decimal(nextField(line));
    c.mErrorSource = ZNTString::IsEqualNoCase(nextField(line), kDefinedError) ? 1 : 0;
    c.mErrorNumber = decimal(nextField(line));
    c.mErrorText = nextField(line);
    return c;
}

// WriteFile may take less than it was offered, so the loop goes on from what was written. A write
// of zero bytes counts as failure, since it would otherwise loop forever. Empty data succeeds.
bool writeAll(HANDLE file, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        DWORD wrote = 0;
        const DWORD chunk = DWORD(std::min<size_t>(data.size() - done, 1u << 20));
        if (!WriteFile(file, data.data() + done, chunk, &wrote, nullptr) || wrote == 0)
            return false;
        done += wrote;
    }
    return true;
}

// The whole file up to a NUL; false when it cannot be read or exceeds the cap.
bool readAll(const std::string& path, std::string& out, DWORD* error) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    out.clear();
    char buffer[65536];
    bool ok = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            *error = GetLastError();
            ok = false;
            break;
        }
        if (got == 0)
            break;
        // Tested before appending, so the buffer never grows past the cap; a file of exactly
        // 4194304 bytes is still read. ERROR_SUCCESS together with false is how BPReadJobFile
        // tells this case from a system error.
        if (out.size() + got > kMaxJobFileSize) {
            *error = ERROR_SUCCESS; // too large for a job file
            ok = false;
            break;
        }
        out.append(buffer, got);
    }
    CloseHandle(file);
    const size_t nul = out.find('\0');
    if (nul != std::string::npos)
        out.resize(nul);
    return ok;
}

// The row is logged before the callback runs, so the failure is on record even when no callback is
// set.
void reportWriteError(const std::string& message) {
    BPWriteLogRow({message}, kRowRed, false);
    if (BPJobFileWriteError)
        BPJobFileWriteError(message);
}

} // namespace

std::function<bool(const std::string& path)> BPAskRemoveDamagedJobFile = [](const std::string& path) {
    ZNTAlert(text(kTextJobFileDamaged) + "\n" + path, ZNTAlertPlain);
    const std::string question = text(kTextRemoveDamagedJobFile) + " (" + path + ")";
    // Only the explicit second answer removes; closing the question keeps.
    return ZNTAskDialog::Ask(question, text(kTextAnswerKeep), text(kTextAnswerRemove)) == 2;
};

std::function<void(const std::string& message)> BPJobFileWriteError = [](const std::string& message) {
    ZNTAlert(message, ZNTAlertError);
};

// The parser also calls this before it deserializes a block, so a loaded folder starts from the
// same values as a new one. COrg is added to the flags already present; the file type list is
// replaced.
void BPInitJobWatchFolder(ZNTWatchFolder& folder) {
    folder.mFileTypes = ZNTFileTypeList();
    folder.mFlags |= ZNTWatchFolder::COrg;
    folder.mDialogOption = true;
    folder.mWriteOldFiles = true;
    folder.mLargestFile = kLargestHostFile;
}

BPJob::BPJob() : mWatchFolder(ZNTFileTypeList()) {
    BPInitJobWatchFolder(mWatchFolder);
    mScheduler.AddEntry(kStartJobEntry, nullptr);
}

// Members are copied by name here and in the assignment below. A new member must be added to both,
// or copies silently get its default value.
BPJob::BPJob(const BPJob& other)
    : mWatchFolder(other.mWatchFolder), mCommands(other.mCommands), mScheduler(other.mScheduler),
      mDisabled(other.mDisabled), mTriggeredRun(other.mTriggeredRun), mTakenFile(other.mTakenFile),
      mPendingJobBagError(other.mPendingJobBagError), mInvalidNameLogged(other.mInvalidNameLogged) {}

BPJob& BPJob::operator=(const BPJob& other) {
    if (this != &other) {
        mWatchFolder = other.mWatchFolder;
        mCommands = other.mCommands;
        mScheduler = other.mScheduler;
        mDisabled = other.mDisabled;
        mTriggeredRun = other.mTriggeredRun;
        mTakenFile = other.mTakenFile;
        mPendingJobBagError = other.mPendingJobBagError;
        mInvalidNameLogged = other.mInvalidNameLogged;
    }
    return *this;
}

BPJob::~BPJob() = default;

std::map<std::string, BPJob>& BPJobMap() {
    static std::map<std::string, BPJob> map;
    return map;
}

// Blocks are written in the order the parser looks for them. The first command follows the list
// marker directly, without a line end between them.
std::string BPJobFileText(const BPJob& job) {
    std::string out;
    job.mScheduler.Serialize(out);
    out += job.mWatchFolder.Serialize();
    out += "\r\n";
    out += kDisabledMarker;
    // Both words have four characters because the parser compares exactly four after the marker;
    // anything but "true" means enabled.
    out += job.mDisabled ? "true" : "fals";
    out += "\r\n";
    out += kCommandListMarker;
    for (const BPCommand& c : job.mCommands) {
        const std::string fields[] = {
            field(c.mSlaveHFTName), field(c.mSlaveName), field(c.mCommandName), field(c.mParameter),
            keyword(kTextKindBase, c.mKind), keyword(kTextOperatorBase, c.mOperator1),
            keyword(kTextConnectiveBase, c.mConnective), keyword(kTextOperatorBase, c.mOperator2),
            std::to_string(c.mValue1), std::to_string(c.mValue2), c.mErrorSource ? kDefinedError : kLastError,
            std::to_string(c.mErrorNumber), field(c.mErrorText)};
        // The bound is the number of entries in the fields array and has to change with it.
        for (size_t i = 0; i < 13; ++i) {
            if (i)
                out += '\t';
            out += fields[i];
        }
        out += "\r\n";
    }
    return out;
}

// The schedule goes straight into the job, while the watch folder is built apart and assigned
// last. After false the job can therefore hold a new schedule beside its old folder, and callers
// should not use it as loaded.
bool BPParseJobFileText(const std::string& whole, BPJob& job) {
    std::string rest = whole;
    if (!job.mScheduler.DeSerialize(rest))
        return false;
    CBPWatchFolder folder{ZNTFileTypeList()};
    BPInitJobWatchFolder(folder);
    const size_t end = rest.find(kWatchFolderEnd);
    if (end == std::string::npos)
        return false;
    // The end text belongs to the block. It has 15 characters, so found at offset 200 it gives a
    // block of 215 characters, and the search for the disabled marker starts behind that.
    const size_t blockEnd = end + std::strlen(kWatchFolderEnd);
    if (!folder.DeSerialize(rest.substr(0, blockEnd)))
        return false;
    rest.erase(0, blockEnd);
    const size_t disabled = rest.find(kDisabledMarker);
    if (disabled == std::string::npos)
        return false;
    job.mDisabled = rest.compare(disabled + std::strlen(kDisabledMarker), 4, "true") == 0;
    job.mCommands.clear();
    // A text without the list marker is still valid and gives a job without commands.
    const size_t list = rest.find(kCommandListMarker, disabled);
    if (list != std::string::npos) {
        size_t at = list + std::strlen(kCommandListMarker);
        // A last line without a line end is taken up to the end of the text; the position then
        // becomes size + 1 and ends the loop. Empty lines make no command.
        while (at <= rest.size()) {
            size_t lf = rest.find('\n', at);
            if (lf == std::string::npos)
                lf = rest.size();
            std::string line = rest.substr(at, lf - at);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Cutting can drop whole fields at the end of the line, which then read as empty or
            // zero.
            if (line.size() > kMaxCommandLine)
                line.resize(kMaxCommandLine);
            if (!line.empty())
                job.mCommands.push_back(parseCommand(line));
            at = lf + 1;
        }
    }
    job.mWatchFolder = folder;
    return true;
}

// Refuses separators and control characters first, then checks what the path layer made of the
// name: something must remain after the "J", and the folder part must equal that of a plain file
// in BPJobFolder. The path may already be changed when the answer is false.
bool BPJobFilePath(const std::string& name, ZNTFileSpec& path) {
    if (name.empty() || !BPJobFolder.IsValid())
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/')
            return false;
    path = BPJobFolder + ("J" + name);
    // What the path layer drops may leave nothing of the name.
    return path.GetFileName().size() > 1 && path.GetFolderPart() == (BPJobFolder + "x").GetFolderPart();
}

bool BPWriteJobFile(const std::string& name, const BPJob& job) {
    ZNTFileSpec target;
    if (!BPJobFilePath(name, target)) {
        reportWriteError("Job file name refused: " + name);
        return false;
    }
    const std::string data = BPJobFileText(job);
    // Built from the target's file name, so both names carry what the path layer left of the job
    // name; substr(1) drops the "J" that the prefix brings again. Lying in the same folder keeps
    // the rename on one volume.
    const std::string temporary =
        (BPJobFolder + (kTemporaryPrefix + target.GetFileName().substr(1) + kTemporarySuffix)).GetPath();
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reportWriteError("Job file not written: " + target.GetPath());
        return false;
    }
    const bool wrote = writeAll(file, data);
    // The file was opened without sharing, so it has to be closed before it can be renamed. It is
    // closed after a failed write too, so that the temporary file can be deleted.
    const bool closed = CloseHandle(file);
    if (!wrote || !closed ||
        !MoveFileExA(temporary.c_str(), target.GetPath().c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temporary.c_str());
        reportWriteError("Job file not written: " + target.GetPath());
        return false;
    }
    return true;
}

bool BPReadJobFile(const ZNTFileSpec& file) {
    const std::string fileName = file.GetFileName();
    if (fileName.size() < 2)
        return false; // "J" alone names no job
    const std::string name = fileName.substr(1);
    std::string content;
    DWORD readError = ERROR_SUCCESS;
    const bool read = readAll(file.GetPath(), content, &readError);
    // The entry is made before the content is parsed, so the name is in the map even when the file
    // proves damaged.
    BPJob& job = BPJobMap()[name];
    if (read && BPParseJobFileText(content, job))
        return true;
    // Which file, and why: the one who reads the log has to mend or remove it.
    BPWriteLogRow({text(kTextJobFileDamaged), file.GetPath(),
                   read                         ? std::string("Its content is not that of a job file.")
                   : readError != ERROR_SUCCESS ? ZNTOSErrorString(readError)
                                                : std::string("It is larger than a job file can be.")},
                  kRowLightRed, false);
    // Without a callback, or with any answer but true, the file stays. The result is false in
    // either case.
    if (BPAskRemoveDamagedJobFile && BPAskRemoveDamagedJobFile(file.GetPath()))
        DeleteFileA(file.GetPath().c_str());
    return false;
}

namespace {
bool isText(const std::string& value, int32_t id) {
    const std::string t = ZNTString::FromResource(id, -1);
    return !t.empty() && ZNTString::IsEqualNoCase(value, t);
}
} // namespace

bool BPIsUsableJobName(const std::string& name) {
    if (name.empty())
        return true;
    // The empty name was answered above, so back() has a character to look at.
    if (name == "." || name == ".." || name.back() == '.' || name.back() == ' ')
        return false;
    // The bytes are taken as unsigned: as a signed char, 0xE9 would be negative, fall below 0x20
    // and refuse a name with an accented letter.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || std::string("\\/:*?\"<>|").find(char(c)) != std::string::npos)
            return false;
    return true;
}

bool BPIsBuiltinCommand(const BPCommand& command) { return isText(command.mSlaveName, kTextBuiltInSlave); }

bool BPIsFileCommand(const BPCommand& command) {
    return BPIsBuiltinCommand(command) && isText(command.mCommandName, kTextRunWithFile);
}

bool BPIsPlainBuiltinCommand(const BPCommand& command) {
    return BPIsBuiltinCommand(command) && isText(command.mCommandName, kTextRunWithoutParameter);
}

// An If with slave "A", command "B" and parameter "P" gives "IF A->B->P"; an error line for number
// 12 without parameter gives "   ERROR 12". Operators and compared values do not appear in the
// text.
std::string BPCommandBranchText(const BPCommand& c) {
    std::string out;
    switch (c.mKind) {
    case BPCommand::If: out = "IF "; break;
    case BPCommand::Else: out = "ELSE"; break;
    case BPCommand::ErrorInIf:
    case BPCommand::ErrorInElse: out = "   ERROR "; break;
    case BPCommand::End: out = "END"; break;
    case BPCommand::CommandInIf:
    case BPCommand::CommandInElse: out = "   "; break;
    default: break;
    }
    if (c.IsErrorStatement())
        out += c.mErrorSource == 0 ? std::string("last error") : std::to_string(c.mErrorNumber);
    else if (c.mKind != BPCommand::Else && c.mKind != BPCommand::End)
        out += c.mSlaveName + "->" + c.mCommandName;
    if (!c.mParameter.empty())
        out += "->" + c.mParameter;
    return out;
}

// Gives one text per command in the same order, so an index into the result is also an index into
// the commands.
std::vector<std::string> BPCommandListTexts(const std::vector<BPCommand>& commands) {
    std::vector<std::string> out;
    for (const BPCommand& c : commands)
        out.push_back(BPCommandBranchText(c));
    return out;
}

bool BPRemoveJobFile(const std::string& name) {
    ZNTFileSpec target;
    if (!BPJobFilePath(name, target)) {
        reportWriteError("Job file name refused: " + name);
        return false;
    }
    const std::string path = target.GetPath();
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // Errors other than a missing file or path fall through to DeleteFileA, whose own failure is
    // then reported.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return true;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // Never a folder's tree in place of a job file.
        reportWriteError("Job file not removed, a folder has its name: " + path);
        return false;
    }
    if (!DeleteFileA(path.c_str())) {
        const DWORD error = GetLastError();
        // The file can vanish between the attribute test and the deletion; that also counts as
        // removed.
        if (error == ERROR_FILE_NOT_FOUND)
            return true;
        reportWriteError("Job file not removed: " + path);
        return false;
    }
    return true;
}
