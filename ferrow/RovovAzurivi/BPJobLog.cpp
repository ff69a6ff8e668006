/*
 * Sets up the job log and the error log and turns texts into coloured table rows in them. BPJobLog
 * needs BPLogFolder to be set, and rows are dropped until the job log is active and ready. The row
 * functions all end in BPWriteLogRow, which writes to the job log and, on request, repeats the
 * same cells in the error log. BPFailureCells prepares the texts of a failure row but writes
 * nothing itself.
 */
#include "BPJobLog.h"

#include "BPEngineValues.h"
#include "ZNTString.h"

ZNTFileSpec BPLogFolder;

namespace {

// Joined as text: appending a name would drop the placeholder's "<" and ">"
// as characters no file name may hold.
ZNTFileSpec jobLogDefaultFile() {
    return ZNTFileSpec(BPLogFolder.GetPath() + "\\" + kJobLogName + ZNTLogFile::GetDatePlaceholder() + ".html");
}
ZNTFileSpec errorLogFile() { return BPLogFolder + (std::string(kErrorLogName) + ".html"); }

// An empty text ends the row even if later ones are filled: "a", "", "c", "" gives the single cell
// "a".
std::vector<std::string> leadingTexts(const std::string& t1, const std::string& t2, const std::string& t3,
                                      const std::string& t4) {
    std::vector<std::string> cells;
    for (const std::string* t : {&t1, &t2, &t3, &t4}) {
        if (t->empty())
            break;
        cells.push_back(*t);
    }
    return cells;
}

// This gate looks at the job log only, yet it decides for both logs: without a writable job log
// the error log gets no row either.
bool jobLogWritable() {
    ZNTLogFile& log = ZNTLogFile::GetLogFile();
    return log.IsActive() && log.IsReady();
}

} // namespace

ZNTLogFile& BPErrorLog() {
    // Created at the first call, so it does not depend on the order in which global objects are
    // constructed.
    static ZNTLogFile log;
    return log;
}

// Defaults come first, then the settings file may override them for the job log, and only then are
// the logs opened. The error log takes no part in the settings.
void BPJobLog() {
    ZNTLogFile& log = ZNTLogFile::GetLogFile();
    log.SetLogFile(jobLogDefaultFile(), false);
    log.SetOptions(kJobLogOptions, true);
    ZNTLogFile& errors = BPErrorLog();
    errors.SetLogFile(errorLogFile(), false);
    errors.SetOptions(kErrorLogOptions, true);
    log.SetLevel(ZNTLogFile::Always);
    errors.SetLevel(ZNTLogFile::Always);

    const ZNTFileSpec settings = BPLogFolder + kLogSettingsName;
    // On a first run the defaults are written out, so the read that follows has a file to work
    // with.
    if (!settings.FSExists())
        log.WriteSettings(settings);
    log.ReadSettings(settings);
    // A copy is moved to the parent folder; the log's own path stays as it is.
    ZNTFileSpec folder = log.GetLogFileSpec();
    if (folder.EnterParentFolder() != ZNTNoErr || !folder.FSIsValidFolder()) {
        // The settings moved the log where no folder is: back to the default.
        log.SetLogFile(jobLogDefaultFile(), false);
        // Stored again so that the unusable folder is not read back here or at the next start.
        log.WriteSettings(settings);
        log.ReadSettings(settings);
    }
    log.Open();
    errors.Open();
    // The logs live as long as the process: their columns are given once.
    static bool columnsGiven = false;
    // The four columns match the four texts a row can take; without the flag a second call would
    // add four more.
    if (!columnsGiven) {
        for (int32_t width : {10, 30, 30, 30}) {
            log.AddColumn(width);
            errors.AddColumn(width);
        }
        columnsGiven = true;
    }
}

std::string BPRowAttribute(int32_t kind) {
    static const char* const colours[] = {"#A0A0A0", "#D0D0D0", "#FF0000", "#FFA0A0",
                                          "#00FF00", "#A0FFA0", "#0000FF", "#A0A0FF"};
    // Guards the table index: kind 3 reads colours[2] and gives BGCOLOR="#FF0000", while 0 or 9
    // gives no attribute and so an uncoloured row.
    if (kind < 1 || kind > 8)
        return std::string();
    return std::string("BGCOLOR=\"") + colours[kind - 1] + "\"";
}

void BPWriteLogRow(const std::vector<std::string>& texts, int32_t kind, bool alsoErrorLog) {
    if (!jobLogWritable())
        return;
    const std::string attribute = BPRowAttribute(kind);
    std::vector<ZNTLogCell> cells;
    for (const std::string& text : texts) {
        ZNTLogCell cell;
        cell.text = text;
        cell.attributes = attribute;
        cell.bold = false;
        cells.push_back(cell);
    }
    ZNTLogFile::GetLogFile().Write(ZNTLogFile::Always, std::string(), &cells);
    if (alsoErrorLog)
        BPErrorLog().Write(ZNTLogFile::Always, std::string(), &cells);
}

void BPLogRow(const std::string& t1, const std::string& t2, const std::string& t3, const std::string& t4,
              int32_t kind) {
    BPWriteLogRow(leadingTexts(t1, t2, t3, t4), kind, false);
}

void BPLogRowAndError(const std::string& t1, const std::string& t2, const std::string& t3, const std::string& t4,
                      int32_t kind) {
    BPWriteLogRow(leadingTexts(t1, t2, t3, t4), kind, true);
}

void BPLogLine(const std::string& text, int32_t kind) { BPWriteLogRow(leadingTexts(text, "", "", ""), kind, false); }

void BPLogLineAndError(const std::string& text, int32_t kind) {
    BPWriteLogRow(leadingTexts(text, "", "", ""), kind, true);
}

// The waiting row is built in steps: begin opens it, each dot adds a cell and end closes it, so
// the calls must come in that order.
void BPLogWaitingBegin() {
    if (jobLogWritable())
        ZNTLogFile::GetLogFile().BeginRow("Waiting for Job");
}

void BPLogWaitingDot() {
    if (jobLogWritable())
        ZNTLogFile::GetLogFile().WriteCell(".");
}

void BPLogWaitingEnd() {
    if (jobLogWritable())
        ZNTLogFile::GetLogFile().EndRow();
}

void BPResetErrorLog() {
    BPErrorLog().Flush();
    const ZNTFileSpec file = errorLogFile();
    if (file.FSExists())
        file.FSRemove();
}

// The length is cast before subtracting so that the result can go negative: 250 characters leave
// 10, 270 give -10.
int32_t BPPathRoomLeft(const std::string& path) { return 260 - int32_t(path.size()); }

std::vector<std::string> BPFailureCells(const std::string& what, int32_t status, const std::string& cause,
                                        const std::string& file, const std::string& job) {
    std::vector<std::string> cells{what};
    if (status != 0)
        cells.push_back("(error " + std::to_string(status) + ")");
    std::string reason = cause;
    // The reason falls back in steps, from the given cause to a resource text to a built sentence
    // such as "Protocol status 5", so its cell is never empty.
    if (reason.empty())
        reason = ZNTString::FromResource(status != 0 ? kTextProtocolStatusBase + status : kTextStateBase + kEngineCommandFailed, -1, false);
    if (reason.empty())
        reason = status != 0 ? "Protocol status " + std::to_string(status) : "Command failed";
    cells.push_back(reason);
    std::string where = file;
    // File "a.pdf" with job "J" gives "a.pdf (Job: J)", and without a file "Job: J". With neither,
    // the cell is left out, so a row has two to four cells.
    if (!job.empty())
        where += (where.empty() ? "Job: " : " (Job: ") + job + (where.empty() ? "" : ")");
    if (!where.empty())
        cells.push_back(where);
    return cells;
}
