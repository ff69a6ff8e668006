/*
 * Keeps a log as an HTML page or as plain text. Write and BeginRow pass through CheckDay, which
 * has StartFile begin a file on first use, or on a new day when that option is set; an existing
 * log is moved aside first. The file is opened for each append and closed again, so flags carry
 * the state: mReady says the destination was checked, mStarted that the header is written,
 * mRowOpen that a table cell is unfinished. Close ends a started file with its footer.
 */
#include "ZNTLogFile.h"

#include <windows.h>

#include <share.h>

#include "ZNTConstants.h"
#include "ZNTDateTime.h"
#include "ZNTPrefs.h"
#include "ZNTString.h"

#ifndef ZNT_MAKER_WEB_ADDRESS
#define ZNT_MAKER_WEB_ADDRESS "https://www.veltra-software.com"
#endif

namespace {

constexpr const char* kEol = "\r\n";
bool gBuildingApplicationLog = false;

void put(FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

std::string escaped(std::string text) {
    ZNTString::ToHTML(text);
    return text;
}

std::string stars(size_t n) { return std::string(n, '*'); }

// The name FSGetIndexedFileName gives for that counter.
ZNTFileSpec indexedCopy(const ZNTFileSpec& file, const char* counter) {
    // Must form names as IndexedPath does, or RotateOldFiles would not find the copies StartFile
    // made: "C:\L\x.log" with "001" gives "C:\L\x001.log".
    std::string path = file.GetPath();
    size_t dot = path.rfind('.');
    size_t sep = path.rfind('\\');
    bool hasExtension = dot != std::string::npos && sep != std::string::npos && dot > sep;
    return ZNTFileSpec(hasExtension ? path.substr(0, dot) + counter + path.substr(dot) : path + counter);
}

} // namespace

ZNTLogFile& ZNTLogFile::GetLogFile() {
    // Built on first use. Asking for it again while its constructor runs would enter this
    // initialisation twice; GetLogFileSafe answers null during that time.
    static ZNTLogFile log{Application{}};
    return log;
}

ZNTLogFile* ZNTLogFile::GetLogFileSafe() { return gBuildingApplicationLog ? nullptr : &GetLogFile(); }

ZNTLogFile::ZNTLogFile() { Init(); }

ZNTLogFile::ZNTLogFile(Application) {
    gBuildingApplicationLog = true;
    Init();
    gBuildingApplicationLog = false;
}

// The log lies two folders below the application's own: a common log folder, then one named after
// the product.
void ZNTLogFile::Init() {
    ZNTPrefs prefs;
    ZNTFileSpec file = ZNTPrefs::GetApplicationFile();
    if (file.IsValid())
        file.EnterParentFolder();
    file.AppendSubPath("veltra software logfiles");
    file.AppendSubPath(prefs.mProductName);
    file.AppendSubPath(prefs.mProductName + ".log");
    SetLogFile(file, true);
    mDate = ZNTDateTime::GetCurrentDateText();
}

void ZNTLogFile::LogAlways(const std::string& text) {
    ZNTLogFile* log = GetLogFileSafe();
    if (log && log->mActive && log->mReady)
        log->Write(Always, text);
}

std::string ZNTLogFile::GetDatePlaceholder() { return std::string(ZNTLogDatePlaceholder); }

void ZNTLogFile::SetLogFile(const ZNTFileSpec& file, bool prepare) {
    // Must come before mLogFile changes: the footer and the end of an open row belong to the old
    // file.
    Close();
    mLogFile = file;
    mReady = false;
    if (prepare)
        Open();
}

void ZNTLogFile::SetOptions(uint32_t options, bool prepare) {
    mOptions = options;
    // Open returns at once while mReady is set, so it is cleared to have the destination checked
    // under the new options.
    mReady = false;
    if (prepare)
        Open();
    ComputeLayout();
}

bool ZNTLogFile::Open() {
    if (mReady)
        return true;
    // The empty name leaves "C:\L\p\" of "C:\L\p\x.log". Below, root is held as "C:", GetSubPath
    // yields "L\p\" and the recursive mode creates the missing folders.
    ZNTFileSpec folder = mLogFile;
    folder.SetFileName("");
    std::string folderPath = folder.GetPath();
    if (mOptions & CreateDestinationFolder) {
        size_t sep = folderPath.find('\\');
        ZNTFileSpec root;
        root.SetPath(sep == std::string::npos ? folderPath : folderPath.substr(0, sep + 1));
        std::string rest;
        if (folder.GetSubPath(root.GetPath() + "\\", rest))
            root.FSEnterSubFolder(rest, ZNTFileSpec::SubCreateRecursive);
    }
    ZNTFileSpec dir(folderPath);
    mReady = dir.FSIsValidFolder();
    // A path that names a folder is no log file: starting one would move the
    // folder aside, and the rotation of old copies would remove it.
    if (mReady && mLogFile.FSIsValidFolder())
        mReady = false;
    if (mReady && (mOptions & WriteOnlyIfFileExists))
        mReady = mLogFile.FSExists();
    return mReady;
}

void ZNTLogFile::AddColumn(int32_t width) { mColumnWidths.push_back(width); }

void ZNTLogFile::ComputeLayout() {
    mFixedWidths.assign(1, 10);
    if (mOptions & CurrentDateEachLine)
        mFixedWidths.push_back(10);
    if (mOptions & LogFreeMem)
        mFixedWidths.push_back(10);
    // Percent of the table's width. Each fixed column takes 10, so with time and date 80 remain.
    // The column widths share that, rounded down: 1 and 2 become 26 and 53.
    int32_t remaining = 100;
    for (int32_t w : mFixedWidths)
        remaining -= w;
    mLayoutWidths = mFixedWidths;
    int64_t sum = 0;
    for (int32_t w : mColumnWidths)
        sum += w;
    mScaledWidths.clear();
    // Widths that sum to nothing count as none (they would divide by zero).
    if (mColumnWidths.empty() || sum <= 0) {
        mScaledWidths.push_back(remaining);
        return;
    }
    for (int32_t w : mColumnWidths)
        mScaledWidths.push_back(int32_t(int64_t(w) * remaining / sum));
}

int32_t ZNTLogFile::ContentColumns() const {
    return mScaledWidths.empty() ? 1 : int32_t(mScaledWidths.size());
}

// Leaves the table open for the rows that follow. The fixed columns come first, in step with the
// cells of RowStart.
std::string ZNTLogFile::TableStart() const {
    std::string s = "<TABLE><COLGROUP>";
    auto col = [&](int32_t w) {
        s += "<COL";
        if (w > 0)
            s += " WIDTH=\"" + ZNTString::FromLong(w) + "%\"";
        s += ">";
    };
    for (int32_t w : mLayoutWidths)
        col(w);
    for (int32_t w : mScaledWidths)
        col(w);
    return s + "</COLGROUP>" + kEol;
}

// The order date, time, memory must match the heads in WriteHeader. An HTML row is left open for
// the caller's content cells.
std::string ZNTLogFile::RowStart() const {
    std::string s;
    std::string date = (mOptions & CurrentDateEachLine) ? ZNTDateTime::GetCurrentDateText() : std::string();
    std::string time = ZNTDateTime::GetCurrentTimeText();
    if (Html()) {
        s = "<TR VALIGN = \"TOP\">";
        if (mOptions & CurrentDateEachLine)
            s += "<TD>" + escaped(date) + "</TD>";
        s += "<TD>" + escaped(time) + "</TD>";
        if (mOptions & LogFreeMem)
            s += "<TD>" + escaped("<memory>") + "</TD>";
    } else {
        if (mOptions & CurrentDateEachLine)
            s += date + " ";
        s += time + " ";
        if (mOptions & LogFreeMem)
            s += "<memory> ";
    }
    return s;
}

FILE* ZNTLogFile::OpenForAppend() const {
    if (!mLogFile.IsValid())
        return nullptr;
    // The sharing mode lets other programs read and write the log while it is open here. Binary
    // mode keeps "\r\n" from becoming "\r\r\n".
    return _fsopen(mLogFile.GetPath().c_str(), "ab", _SH_DENYNO);
}

// Decides which file takes the next record. The new date is stored before StartFile, because that
// calls Write, which comes back here and must not see another change.
bool ZNTLogFile::CheckDay() {
    bool changed = false;
    if (mOptions & CreateNewFileEachDay) {
        std::string today = ZNTDateTime::GetCurrentDateText();
        if (today != mDate) {
            mDate = today;
            changed = true;
        }
    }
    if (!mStarted || changed) {
        // A row still open belongs to the old day's file.
        if (changed && mRowOpen)
            EndRow();
        StartFile();
    }
    return mReady;
}

void ZNTLogFile::StartFile() {
    if (!mActive || !mReady || mStarting)
        return;
    // StartFile writes its first line through Write, which calls CheckDay and would start a file
    // again if the header had failed; the flag stops that loop.
    mStarting = true;
    if (mLogFile.FSExists()) {
        if (mStarted) {
            Close();
            mStarted = false;
        }
        if (mOptions & KeepLast3FilesOnly)
            RotateOldFiles();
        if (mLogFile.FSExists()) {
            // Takes the first free name. With KeepLast3FilesOnly, x.log goes to x000.log, next
            // time to x001.log; after that the rotation frees 001 each time, so the log and two
            // copies remain.
            ZNTFileSpec indexed = mLogFile;
            if (indexed.FSGetIndexedFileName() && indexed != mLogFile) {
                // The rename runs on a copy, so mLogFile keeps the name under which the new file
                // is created.
                ZNTFileSpec moving = mLogFile;
                moving.FSRename(indexed.GetFileName(), 1);
            }
        }
    }
    mLogFile.FSCreateFile();
    if (mLogFile.FSExists()) {
        ComputeLayout();
        WriteHeaderToFile();
        Write(Always, "Logging started...");
    }
    mStarting = false;
}

// Does nothing until copy 001 exists. Then 000 is removed first, so that its name is free for 001
// to take.
void ZNTLogFile::RotateOldFiles() {
    ZNTFileSpec copy0 = indexedCopy(mLogFile, "000");
    ZNTFileSpec copy1 = indexedCopy(mLogFile, "001");
    if (!copy1.FSExists())
        return;
    if (copy0.FSExists())
        copy0.FSRemove();
    copy1.FSRename(copy0.GetFileName(), 0);
}

void ZNTLogFile::WriteHeaderToFile() {
    if (!mActive || !mReady || mStarted)
        return;
    if (FILE* out = OpenForAppend()) {
        WriteHeader(out);
        std::fclose(out);
        // Set only when the file could be opened, so a failure is tried again with the next
        // record.
        mStarted = true;
    }
}

// The footer goes only into a file that has its header. mReady stays set, so a later Write can
// start a new file.
void ZNTLogFile::Close() {
    if (mActive && mReady && mStarted) {
        EndRow(); // an open row belongs to this file, not to the next one
        if (FILE* out = OpenForAppend()) {
            WriteFooter(out);
            std::fclose(out);
        }
    }
    mStarted = false;
    mRowOpen = false;
}

void ZNTLogFile::Flush() {
    if (!mActive || !mReady)
        return;
    // If the file was deleted meanwhile, closing it would create it again with nothing but the end
    // of a log, so only mStarted is reset.
    if (mLogFile.FSExists() && mStarted)
        Close();
    mStarted = false;
}

void ZNTLogFile::Write(int32_t level, const std::string& text, const std::vector<ZNTLogCell>* cells) {
    // The order matters: CheckDay comes last because it may create a file, which a record that is
    // filtered out must not do.
    if (!mActive || level > mLevel || !CheckDay())
        return;
    EndRow();
    bool separator = text == "-";
    FILE* out = OpenForAppend();
    if (!out)
        return;
    std::string s = RowStart();
    std::string n = ZNTString::FromLong(ContentColumns());
    if (Html()) {
        if (separator) {
            s += "<TD COLSPAN=\"" + n + "\"><HR></TD>";
        } else if (!cells || cells->empty()) {
            s += "<TD COLSPAN=\"" + n + "\">" + escaped(text) + "</TD>";
        } else {
            // The last cell covers the columns left over: with 4 columns and 2 cells the span is
            // 3. At 1 or less no COLSPAN is written.
            int32_t span = ContentColumns() - int32_t(cells->size()) + 1;
            for (size_t i = 0; i < cells->size(); ++i) {
                const ZNTLogCell& c = (*cells)[i];
                s += "<TD ";
                if (i + 1 == cells->size() && span > 1)
                    s += "COLSPAN=\"" + ZNTString::FromLong(span) + "\" ";
                s += c.attributes + ">";
                if (c.bold)
                    s += "<B>";
                s += escaped(c.text);
                if (c.bold)
                    s += "</B>";
                s += "</TD>";
            }
        }
        s += "</TR>";
    } else {
        s += separator ? stars(52) : text;
    }
    s += kEol;
    put(out, s);
    std::fflush(out);
    std::fclose(out);
}

void ZNTLogFile::WriteCells(const std::vector<ZNTLogCell>& cells) { Write(Always, std::string(), &cells); }

// Starts a row in a table of its own and leaves its cell open for WriteCell, in HTML mode only.
// The text is written without escaping, so it can carry markup.
void ZNTLogFile::BeginRow(const std::string& text) {
    if (!CheckDay() || mRowOpen || !mActive || !Html())
        return;
    FILE* out = OpenForAppend();
    if (!out)
        return;
    put(out, "</TABLE>" + TableStart() + RowStart() + "<TD COLSPAN=\"" + ZNTString::FromLong(ContentColumns()) +
                 "\">" + text);
    std::fclose(out);
    mRowOpen = true;
    mRowLength = int32_t(text.size());
}

void ZNTLogFile::WriteCell(const std::string& text) {
    if (!mRowOpen)
        return;
    FILE* out = OpenForAppend();
    if (!out)
        return;
    put(out, text);
    // Counts from the last blank, with the text of BeginRow included: 6 characters there and a
    // piece of 4 reach 10.
    mRowLength += int32_t(text.size());
    // A blank now and then lets the browser break long runs.
    if (mRowLength >= 10) {
        put(out, " ");
        mRowLength = 0;
    }
    std::fclose(out);
}

void ZNTLogFile::EndRow() {
    if (!mRowOpen)
        return;
    if (FILE* out = OpenForAppend()) {
        // Opens the next table at once, since Write adds bare rows and expects a table around
        // them.
        put(out, std::string("</TD></TR>") + kEol + "</TABLE>" + TableStart());
        std::fclose(out);
    }
    mRowOpen = false;
}

// The HTML form leaves a table open after its heading row; the records, and finally WriteFooter,
// rely on that.
void ZNTLogFile::WriteHeader(FILE* out) {
    ZNTPrefs prefs;
    std::string date = ZNTDateTime::GetCurrentDateText();
    std::string time = ZNTDateTime::GetCurrentTimeText();
    std::string s;
    auto line = [&](const std::string& l) { s += l + kEol; };
    if (Html()) {
        line("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\" "
             "\"http://www.w3.org/TR/REC-html40/loose.dtd\">");
        line("<HTML>");
        line("<HEAD>");
        line("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=iso-8859-1\">");
        line("<TITLE>" + escaped(mLogFile.GetFileName() + " (" + date + " " + time + ")") + "</TITLE>");
        line("</HEAD>");
        line("<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\" LINK=\"#0000FF\" VLINK=\"#CC00CC\" ALINK=\"#FF0000\">");
        line("<SMALL>");
        line(std::string("<A HREF=\"") + ZNT_MAKER_WEB_ADDRESS + "\">" + ZNT_MAKER_WEB_ADDRESS + "</A>");
        line("</SMALL>");
        line("<HR>");
        line("<TABLE>");
        line("<TR><TD>Adobe Acrobat PlugIn<TD>:</TD><TD>" + escaped(prefs.mProductName) + "</TD></TR>");
        line("<TR><TD>Platform</TD><TD>:</TD><TD>Windows</TD></TR>");
        line("<TR><TD>Version</TD><TD>:</TD><TD>" + escaped(prefs.mVersionText) + "</TD></TR>");
        line("<TR><TD>Date</TD><TD>:</TD><TD>" + escaped(date) + "</TD></TR>");
        line("<TR><TD>Time</TD><TD>:</TD><TD>" + escaped(time) + "</TD></TR>");
        line("</TABLE>");
        line("<HR>");
        s += TableStart();
        std::string heads = "<TR >";
        if (mOptions & CurrentDateEachLine)
            heads += std::string(ZNTLogCellHead) + "<B>Date</B></TD>";
        heads += std::string(ZNTLogCellHead) + "<B>Time</B></TD>";
        if (mOptions & LogFreeMem)
            heads += std::string(ZNTLogCellHead) + "<B>Free Memory</B></TD>";
        heads += ZNTLogCellHeadSpan() + "<B>Log Statement</B></TD></TR>";
        line(heads);
    } else {
        line(stars(74));
        line("* Adobe Acrobat PlugIn : " + prefs.mProductName);
        line("* Platform   : Windows");
        line("* Version    : " + prefs.mVersionText);
        line("* Date       : " + date);
        line("* Time       : " + time);
        line(stars(74));
    }
    put(out, s);
}

// Closes the table that the header or EndRow left open and, in HTML, the page itself, so it has to
// be the last thing appended.
void ZNTLogFile::WriteFooter(FILE* out) {
    std::string date = ZNTDateTime::GetCurrentDateText();
    std::string time = ZNTDateTime::GetCurrentTimeText();
    if (Html()) {
        put(out, "</TABLE><HR><TABLE><TR><TD>Log file closed<TR><TD>Date<TD>:<TD>" + escaped(date) +
                     "<TR><TD>Time<TD>:<TD>" + escaped(time) + "</TABLE><HR></BODY></HTML>");
    } else {
        put(out, stars(74) + kEol + "* Log file closed" + kEol + "* Date       : " + date + kEol +
                     "* Time       : " + time + kEol + stars(74) + kEol);
    }
}
