/*
 * Follows the newest HTML log in a folder and prints a line as a file is taken and as it ends.
 * Each poll reads the bytes added since the last one, cuts them into table rows, turns each row
 * into plain text cells and feeds these to a small state machine that tracks one open file at a
 * time. An incomplete row and the read offset carry over between polls. Polling runs on the
 * follower's own thread or the caller's, so one mutex covers the reading state and the counters.
 * Stopping joins the thread first, then reads once more and prints the totals.
 */
#include "progress.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace host {

namespace {

constexpr const char* kLogPrefix = "Ferrow Log ";
// Stands for a <BR> until the cell's text is decoded into lines.
constexpr char kLineBreak = '\x01';
constexpr const char* kLogSuffix = ".html";

// The size test comes first because the unsigned subtraction would wrap for a string shorter than
// the tail.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The newest day's log of the folder: the names carry the date, so the
// greatest name is today's.
std::string newestLog(const std::string& folder) {
    std::string best;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.rfind(kLogPrefix, 0) == 0 && endsWith(name, kLogSuffix) && name > best)
                best = name;
        }
        ::closedir(d);
    }
    // Empty when the folder cannot be opened or holds no matching name; callers take that as no
    // log yet.
    return best.empty() ? best : folder + "/" + best;
}

// A file that cannot be examined counts as 0 bytes long.
unsigned long long sizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (unsigned long long)st.st_size : 0;
}

// A code point as UTF-8, the terminal's encoding.
void appendUtf8(std::string& out, unsigned long c) {
    // Zero and anything past the Unicode range become the replacement character, which also covers
    // a number strtoul found too large.
    if (c == 0 || c > 0x10FFFF)
        c = 0xFFFD;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        // For 252 (0xFC) the two bytes are 0xC3 and 0xBC.
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// HTML text to plain text: entities decoded, runs of blanks made one.
std::string decoded(const std::string& html) {
    std::string out;
    for (size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (c == '&') {
            const size_t semi = html.find(';', i);
            // At most nine characters may stand between & and the semicolon, so a lone ampersand
            // in running text does not swallow what follows up to a distant semicolon.
            if (semi != std::string::npos && semi - i <= 10) {
                const std::string entity = html.substr(i + 1, semi - i - 1);
                bool known = true;
                if (entity.size() > 1 && entity[0] == '#') {
                    const bool hex = entity[1] == 'x' || entity[1] == 'X';
                    char* end = nullptr;
                    const unsigned long code =
                        std::strtoul(entity.c_str() + (hex ? 2 : 1), &end, hex ? 16 : 10);
                    // The number must have at least one digit and nothing after its digits; "&#x;"
                    // and "&#12a;" fail here and stay in the text as written.
                    if (*end == '\0' && end != entity.c_str() + (hex ? 2 : 1))
                        appendUtf8(out, code);
                    else
                        known = false;
                } else if (entity == "amp") {
                    out += '&';
                } else if (entity == "lt") {
                    out += '<';
                } else if (entity == "gt") {
                    out += '>';
                } else if (entity == "quot") {
                    out += '"';
                } else if (entity == "apos") {
                    out += '\'';
                } else if (entity == "nbsp") {
                    out += ' ';
                } else {
                    known = false;
                }
                // An unknown entity falls through instead, so its & is copied like an ordinary
                // character and the rest follows in later turns.
                if (known) {
                    i = semi;
                    continue;
                }
            }
        }
        // A line break of the cell (<BR>) stays; other blanks become one.
        if (c == kLineBreak) {
            // Blanks before a break are removed here, and those after it are skipped below because
            // the text then ends in a newline.
            while (!out.empty() && out.back() == ' ')
                out.pop_back();
            out += '\n';
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!out.empty() && out.back() != ' ' && out.back() != '\n')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n'))
        out.pop_back();
    return out;
}

// Matches "<TD>" and "<td width=...", but not "</TD>" or a longer tag name that merely begins with
// TD.
bool cellTag(const std::string& row, size_t at) {
    return at + 3 <= row.size() && row[at] == '<' && (row[at + 1] == 'T' || row[at + 1] == 't') &&
           (row[at + 2] == 'D' || row[at + 2] == 'd') &&
           (at + 3 == row.size() || row[at + 3] == '>' || row[at + 3] == ' ');
}

} // namespace

std::vector<std::string> logRowCells(const std::string& row) {
    std::vector<std::string> cells;
    // Null until the first cell opens, so text ahead of it, such as the page's head, is dropped.
    // It points into the vector and is set again after each emplace_back, which may move the
    // strings.
    std::string* cell = nullptr;
    for (size_t i = 0; i < row.size();) {
        if (row[i] != '<') {
            if (cell)
                *cell += row[i];
            ++i;
            continue;
        }
        const size_t close = row.find('>', i);
        if (close == std::string::npos)
            break;
        if (cellTag(row, i)) {
            cells.emplace_back();
            cell = &cells.back();
        } else if (cell) {
            // A tag inside a cell parts words at most; <BR> parts lines.
            const bool lineBreak = close - i >= 3 && (row[i + 1] == 'B' || row[i + 1] == 'b') &&
                                   (row[i + 2] == 'R' || row[i + 2] == 'r') &&
                                   (row[i + 3] == '>' || row[i + 3] == ' ' || row[i + 3] == '/');
            *cell += lineBreak ? kLineBreak : ' ';
        }
        i = close + 1;
    }
    // Decoding waits until the tags are gone; otherwise a "&lt;" in a file name would become a "<"
    // and be read as a tag.
    for (auto& c : cells)
        c = decoded(c);
    return cells;
}

JobLogFollower::JobLogFollower(std::string folder, Print print)
    : folder_(std::move(folder)), print_(std::move(print)) {
    // Starting at the present end of the log skips its earlier rows. With no log yet, file_ stays
    // empty and the first one to appear is read from its start.
    file_ = newestLog(folder_);
    if (!file_.empty())
        offset_ = sizeOf(file_);
}

// Joins because destroying a joinable std::thread ends the process. Unlike stop(), it neither
// reads the remaining rows nor prints a summary.
JobLogFollower::~JobLogFollower() {
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

void JobLogFollower::poll() {
    // Held while print_ runs too, so the print function must not call poll() or summary() on this
    // object.
    std::lock_guard<std::mutex> hold(lock_);
    // The folder is listed before the old log is read, so rows written there before the new log
    // appeared are still picked up.
    const std::string newest = newestLog(folder_);
    if (!file_.empty())
        readRows();
    if (!newest.empty() && newest != file_) {
        // A new day (or the first log): read from its start, after the old
        // day's last rows.
        file_ = newest;
        offset_ = 0;
        // A leftover of the old log must not be joined to the first row of the new one.
        pending_.clear();
        readRows();
    }
}

// The caller holds lock_. A log that cannot be opened leaves the state unchanged for the next
// poll.
void JobLogFollower::readRows() {
    std::FILE* f = std::fopen(file_.c_str(), "rb");
    if (!f)
        return;
    if (sizeOf(file_) < offset_) {
        // Made anew: read it from the start.
        offset_ = 0;
        pending_.clear();
    }
    // The leftover goes in front, so a row, or even its closing tag, split between two reads is
    // whole again.
    std::string text = pending_;
    if (::fseeko(f, off_t(offset_), SEEK_SET) == 0) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            text.append(buf, n);
            offset_ += n;
        }
    }
    std::fclose(f);
    // Complete rows end with </TR>; the rest waits for the next read.
    size_t from = 0;
    for (;;) {
        size_t end = std::string::npos;
        // In "</TD></TR>" the match at 0 is passed over and the one at 5 ends the row; the next
        // row starts at 10.
        for (size_t at = text.find("</", from); at != std::string::npos; at = text.find("</", at + 2))
            if (at + 5 <= text.size() && (text[at + 2] == 'T' || text[at + 2] == 't') &&
                (text[at + 3] == 'R' || text[at + 3] == 'r') && text[at + 4] == '>') {
                end = at;
                break;
            }
        if (end == std::string::npos)
            break;
        row(logRowCells(text.substr(from, end - from)));
        from = end + 5;
    }
    pending_ = text.substr(from);
}

namespace {

// Line breaks become blanks so that keywords compare and messages print as one line.
std::string oneLine(std::string s) {
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

std::string baseName(const std::string& windowsPath) {
    const size_t slash = windowsPath.find_last_of('\\');
    return slash == std::string::npos ? windowsPath : windowsPath.substr(slash + 1);
}

} // namespace

// A file opens with a copy or "File/Folder:" row and closes with "Success" or "Error"; rows
// between them fill in the details. The caller holds lock_.
void JobLogFollower::row(const std::vector<std::string>& raw) {
    // A row starts with its time (and, as the log's settings have it, the
    // date and the free memory); then the statement, in one or more cells.
    std::vector<std::string> cells;
    for (const std::string& c : raw)
        cells.push_back(oneLine(c));
    // "Action:" has no branch below; listing it keeps such a row from being stored as the note on
    // a failure.
    static const char* const kKeys[] = {
        "File copied to Folder", "Job:", "File/Folder:", "Moved to:", "Success", "Error", "Action:"};
    // The cell count stands for "not found". A key must fill a whole cell among the first four, so
    // a message that only contains "Error" does not match.
    size_t at = cells.size();
    for (size_t i = 0; i < cells.size() && i < 4 && at == cells.size(); ++i)
        for (const char* key : kKeys)
            if (cells[i] == key)
                at = i;
    auto rest = [&](size_t first) {
        std::string s;
        for (size_t i = first; i < cells.size(); ++i)
            if (!cells[i].empty())
                s += (s.empty() ? "" : " ") + cells[i];
        return s;
    };
    if (at == cells.size()) {
        // What the engine said about the file on its way (a damaged file, an
        // alert): the reason of a failure that follows.
        if (inFile_ && cells.size() > statement_)
            note_ = rest(statement_);
        return;
    }
    // Forgets the previous file's details and remembers the statement's column for keyless rows.
    // If another file was still open, it stays in the count as unfinished.
    auto take = [&](const std::string& path) {
        statement_ = at;
        name_ = baseName(path);
        movedTo_.clear();
        note_.clear();
        inFile_ = true;
        ++taken_;
        print_("hoststand: taken " + path);
    };
    const std::string& what = cells[at];
    if (what == "File copied to Folder") {
        // The engine's private copy of a file it takes: the first news of
        // it, also of one that fails before the job's rows.
        const std::string& paths = at + 1 < raw.size() ? raw[at + 1] : std::string();
        // Uses the raw cell, where the break still parts the paths: "C:\in\a.pdf", a newline and a
        // second path give "C:\in\a.pdf".
        const std::string source = paths.substr(0, paths.find('\n'));
        // A further copy row for the open file is ignored, so the file is counted once.
        if (!source.empty() && (!inFile_ || baseName(source) != name_)) {
            // The job known so far belongs to an earlier file, and a failure before the next
            // "Job:" row must not name it.
            job_.clear();
            take(source);
        }
    } else if (what == "Job:") {
        job_ = at + 1 < cells.size() ? cells[at + 1] : std::string();
        inFolder_ = at + 2 < cells.size() ? cells[at + 2] : std::string();
    } else if (what == "File/Folder:") {
        const std::string name = rest(at + 1);
        // Usually the copy row has already taken this name; then the row changes nothing and the
        // file keeps its note.
        if (!inFile_ || name != name_)
            take(inFolder_.empty() ? name : inFolder_ + "\\" + name);
    } else if (!inFile_) {
        // Results without an open file are ignored, so done and failed together never exceed
        // taken.
        return;
    } else if (what == "Moved to:") {
        movedTo_ = rest(at + 1);
    } else if (what == "Success" || what == "Error") {
        const bool ok = what == "Success";
        std::string line = "hoststand: " + name_ + (job_.empty() ? "" : " (job " + job_ + ")") +
                           (ok ? ": done" : ": failed") + (movedTo_.empty() ? "" : ", moved to " + movedTo_);
        if (!ok) {
            std::string reason = rest(at + 1);
            // The note is put before the reason unless the reason already contains it: "damaged"
            // and "cannot open" give "damaged; cannot open".
            if (!note_.empty() && reason.find(note_) == std::string::npos)
                reason = reason.empty() ? note_ : note_ + "; " + reason;
            if (!reason.empty())
                line += ": " + reason;
        }
        (ok ? done_ : failed_)++;
        // Closing the file makes a later result or "Moved to:" row without a new file count for
        // nothing.
        inFile_ = false;
        print_(line);
    }
}

std::string JobLogFollower::summary() const {
    // Takes the lock itself, so it must be called without it, as stop() does after poll() has
    // returned.
    std::lock_guard<std::mutex> hold(lock_);
    const int unfinished = taken_ - done_ - failed_;
    return std::to_string(taken_) + (taken_ == 1 ? " file" : " files") + " taken: " + std::to_string(done_) +
           " done, " + std::to_string(failed_) + " failed, " + std::to_string(unfinished) + " unfinished";
}

// Call it at most once while a thread is running: assigning over a joinable std::thread ends the
// process.
void JobLogFollower::start() {
    thread_ = std::thread([this] {
        while (!stopping_) {
            poll();
            // Five naps of 50 ms make the 250 ms pause, so a stop request is noticed within about
            // one nap.
            for (int i = 0; i < 5 && !stopping_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
}

void JobLogFollower::stop() {
    // A second call prints no second summary. The flag is not atomic, so calls must not overlap.
    if (stopped_)
        return;
    stopped_ = true;
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    // With the thread joined, this last read catches rows logged since its final poll, so the
    // summary includes them.
    poll();
    print_("hoststand: " + summary());
}

} // namespace host
