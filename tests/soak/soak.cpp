/*
 * Makes the inputs for a soak run of hosts that share hot folders, then judges from the folders
 * and job logs what became of them. Inputs are known by their content digest, so check() can find
 * an original under whatever name or folder it ended in; results have new bytes and are matched
 * back by file name instead. check() first places the originals, then counts results and log rows,
 * then looks for leftovers, and these later steps rely on the originals and pending sets filled by
 * the first. Faults become lines in Outcome::problems while counters go into Figures, which
 * report() prints. It is meant to run once the hosts have stopped writing, as it walks the same
 * folders several times.
 */
#include "soak.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

// POSIX leaves this declaration to the program; qpdfAccepts() hands it to the child so that qpdf
// runs with the same environment.
extern char** environ;

namespace soak {

namespace fs = std::filesystem;

// EVP_Digest sets n to the digest length, 32 for SHA-256, so the result has 64 characters. Input
// digests and file digests are compared as strings, so both have to come from here.
std::string digest(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        // High half first: the byte 0xA7 gives index 10, then 7, and so "a7".
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

// Reads the whole file into memory in binary mode. A file that cannot be opened gives the digest
// of zero bytes, not an error.
std::string digestOfFile(const std::string& linuxPath) {
    std::ifstream in(linuxPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return digest(s.str());
}

// The id goes into a PDF literal string as it stands, so it must hold no backslash or unbalanced
// parenthesis.
std::string makePdf(const std::string& id, int pages) {
    // Objects: 1 catalog, 2 pages, 3 font, then a page and its content each.
    std::vector<std::string> objects;
    std::string kids;
    // Page p is object 4 + 2p and its content 5 + 2p. Two pages give the kids "4 0 R 6 0 R" with
    // contents 5 and 7, seven objects in total.
    for (int p = 0; p < pages; ++p)
        kids += std::to_string(4 + 2 * p) + " 0 R ";
    // The position in the vector decides the object number (index + 1), so the order of these
    // pushes must agree with the references written in the text.
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int p = 0; p < pages; ++p) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(5 + 2 * p) +
                          " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        std::string text;
        // The baseline falls by 18 from 760 to 760 - 39 * 18 = 58, so the 40 lines stay within the
        // page height of 792.
        for (int line = 0; line < 40; ++line)
            text += "BT /F1 10 Tf 40 " + std::to_string(760 - line * 18) + " Td (" + id + " page " +
                    std::to_string(p + 1) + " line " + std::to_string(line + 1) + ") Tj ET\n";
        // Length counts the stream bytes up to "endstream"; text already ends in a newline, so no
        // other byte comes between them.
        objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "endstream");
    }
    // The four bytes above 127 in the second line mark the file as binary, by PDF convention, for
    // tools that guess the type from the first bytes.
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, because the cross-reference table
        // needs the byte where "N 0 obj" begins. Anything put in front of the objects has to be in
        // pdf by now.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // The table also counts the free entry 0, hence one more than the objects: seven objects give
    // "0 8", and the same 8 as Size in the trailer.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        // An entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, "n", and a
        // two-byte line end made of space and newline. Dropping the trailing space would shift the
        // entries after it for a reader that seeks by number.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// The bytes come from the caller's generator and advance it, so the same seed repeats an input
// only if the calls before it are the same too. The id in the header keeps two inputs apart.
std::string makeDamaged(const std::string& id, std::mt19937& random) {
    std::string bytes = "%PDF-1.4\n% damaged input " + id + "\n";
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 3000; ++i) {
        char c = char(byte(random));
        // No keyword a repairing reader could rebuild objects from.
        bytes += std::isalpha(static_cast<unsigned char>(c)) ? '#' : c;
    }
    return bytes;
}

const char* kindName(Kind kind) {
    // Having no default lets the compiler warn when a new Kind has no name here; the "?" below is
    // for a value outside the enum.
    switch (kind) {
    case Kind::Good:
        return "good";
    case Kind::Slow:
        return "written slowly";
    case Kind::Damaged:
        return "damaged";
    case Kind::BagMember:
        return "job-bag member";
    }
    return "?";
}

// A missing folder counts as an empty one. Errors go to ec and not into exceptions, and an error
// while walking ends the walk with what was found so far.
std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return out;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec))
            out.push_back(it->path().string());
    // Directory order is unspecified; sorting keeps the order of the problem lines the same for
    // the same folder contents.
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// Cuts at the last dot only: "f00003.err.html" becomes "f00003.err".
std::string stemOf(const std::string& fileName) {
    size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

// A result belongs to the input whose file stem begins its own stem and is
// not followed by a digit: the ids are all of one width, so an indexed name
// ("f00003_1.pdf", "f00003 (2).pdf") still counts for its input.
bool resultOf(const std::string& resultName, const std::string& inputName) {
    // If the result stem is the shorter one, compare() is already unequal and the character after
    // the prefix is not looked at. With input "f00003", "f00003_1" matches, but "f000031" does not
    // because a digit follows.
    const std::string r = stemOf(resultName), i = stemOf(inputName);
    return r.compare(0, i.size(), i) == 0 && (r.size() == i.size() || !std::isdigit(static_cast<unsigned char>(r[i.size()])));
}

// The root must come without a trailing slash, since one character more than its length is cut:
// "/hot/in/a.pdf" below "/hot/in" gives "a.pdf". A path that does not start with the root comes
// back unchanged.
std::string relative(const std::string& path, const std::string& root) {
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 ? path.substr(root.size() + 1) : path;
}

// Runs the program with --check, waits for it, and judges by the exit status alone.
bool qpdfAccepts(const std::string& program, const std::string& file) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Standard output and error are discarded, so the child's messages do not mix with the soak's
    // own output.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{program, "--check", file};
    // The pointers refer to the strings in args, so args must stay alive and unchanged until the
    // spawn; argv needs the null at its end.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // posix_spawnp returns an error number when no child was started, and there is then nothing to
    // wait for. The file counts as not accepted.
    if (rc != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 3: warnings only, the file is still usable.
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3);
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The hosts reach the folder that holds the four hot folders as
// "<drive>:\\Hot", whatever the drive: the Linux path of a path they wrote.
std::string linuxOfHostPath(const Layout& layout, const std::string& windows) {
    static const std::string hot = "\\hot\\";
    // The path needs at least the drive letter, the colon and "\hot\", seven characters, before
    // these positions may be read. An empty return means "not a path below Hot", which
    // insideFolder() then refuses.
    if (windows.size() < 2 + hot.size() || windows[1] != ':')
        return std::string();
    // Only this part is compared without regard to case. The rest keeps its spelling, as it has to
    // name a real entry on the Linux side.
    std::string lower = windows.substr(2, hot.size());
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower != hot)
        return std::string();
    std::string rest = windows.substr(2 + hot.size());
    std::replace(rest.begin(), rest.end(), '\\', '/');
    // With layout.in as "/srv/hot/In", the host path "C:\Hot\In\a.pdf" becomes
    // "/srv/hot/In/a.pdf".
    return fs::path(layout.in).parent_path().string() + "/" + rest;
}

// A comparison of text only, so "/../" is refused: it could lead out of the folder again. The
// slash test keeps "/hot/inbox/a" from passing as inside "/hot/in", and the folder itself does not
// count as inside.
bool insideFolder(const std::string& path, const std::string& folder) {
    return !path.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/' && path.find("/../") == std::string::npos;
}

// The hosts' shared list of failed operations holds whole entries of four
// lines, each once, each moving a file of the in folder into a hot folder,
// and none for a file still there to retry; beside it lie only its note, its
// lock and what killed writers left for the next rewrite.
void checkFailedOperations(const Layout& layout, Figures& f, const std::function<void(const std::string&)>& problem) {
    // Figures::failedOperations is raised once per fault found in this function, not per entry of
    // the list; a list of sound entries leaves it at 0.
    const std::string data = layout.in + "/$WatchFolderData$";
    std::error_code ec;
    for (auto it = fs::directory_iterator(data, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A writer killed before its rename leaves its temporary file, which
        // the next rewrite of the list removes.
        const bool temporary = name.rfind("ZNT", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
        if (name != "WatchFolderOldFiles" && name != "OldFiles.txt" && name != "WatchFolderOldFiles.lock" && !temporary) {
            ++f.failedOperations;
            problem("stray file beside the failed-operation list: $WatchFolderData$/" + name);
        }
    }
    // No list at all reads as empty text, which gives zero lines and no fault.
    const std::string text = readAll(data + "/WatchFolderOldFiles");
    std::vector<std::string> lines;
    size_t at = 0;
    // Afterwards at stands behind the last complete line end. For "a\r\nb" that is 3 of 4
    // characters, so a part of a line is left over.
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    if (at != text.size() || lines.size() % 4 != 0) {
        ++f.failedOperations;
        problem("failed-operation list torn: " + std::to_string(lines.size()) + " whole lines" +
                (at != text.size() ? " and a part of one" : ""));
        // Once the line count is off, groups of four can no longer be trusted to start at a source
        // line, so no single entry is judged.
        return;
    }
    std::set<std::string> seen;
    for (size_t n = 0; n < lines.size(); n += 4) {
        const std::string &source = lines[n], &destination = lines[n + 1], &operation = lines[n + 2];
        const std::string entry = source + " (" + operation + (destination.empty() ? "" : " to " + destination) + ")";
        auto fault = [&](const std::string& what) {
            ++f.failedOperations;
            problem(what + entry);
        };
        // A delete has no destination, and a move or copy must have one; the last part of the next
        // condition checks both. The fourth line must be digits only.
        const bool isDelete = operation == "Delete";
        if ((operation != "Move" && operation != "Copy" && !isDelete) || lines[n + 3].empty() ||
            lines[n + 3].find_first_not_of("0123456789") != std::string::npos || isDelete != destination.empty()) {
            fault("failed-operation list torn at line " + std::to_string(n + 1) + ": ");
            // An entry stops at its first fault up to here, so it is reported once and the later
            // tests can rely on its form.
            continue;
        }
        // Windows paths ignore case, so two entries that differ only in case are the same
        // operation.
        std::string key = entry;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (!seen.insert(key).second) {
            fault("failed operation listed twice: ");
            continue;
        }
        const std::string from = linuxOfHostPath(layout, source), to = linuxOfHostPath(layout, destination);
        if (!insideFolder(from, layout.in)) {
            fault("failed operation of a file outside the in folder: ");
            continue;
        }
        if (!isDelete && !insideFolder(to, layout.result) && !insideFolder(to, layout.processed) &&
            !insideFolder(to, layout.error)) {
            fault("failed operation into no hot folder: ");
            continue;
        }
        // A listed file that is gone is dropped by the next retry; one still
        // in the in folder is stuck.
        if (fs::exists(from, ec))
            fault("failed operation still listed for a file in the in folder: ");
    }
}

} // namespace

Outcome check(const Layout& layout, const std::vector<Input>& inputs, const std::string& qpdfProgram,
              bool timedOut) {
    Outcome out;
    Figures& f = out.figures;
    f.filesIn = int(inputs.size());
    // Outcome::passed() looks at these lines alone. Some faults, such as a missing report or a
    // stray result, add a line without raising a figure.
    auto problem = [&out](const std::string& line) { out.problems.push_back(line); };

    // Where each digest lies.
    std::map<std::string, std::vector<std::string>> where;
    struct Place {
        // Processed comes before error, so for an original in both folders the processed copy is
        // the first one found below.
        const char* name;
        const std::string* folder;
    } places[] = {{"processed", &layout.processed}, {"error", &layout.error}, {"in", &layout.in}, {"result", &layout.result}};
    std::map<std::string, std::vector<std::string>> filesIn;
    for (const Place& place : places)
        for (const std::string& file : filesBelow(*place.folder)) {
            // The list per folder is kept so that the results can be walked later without a second
            // scan. The places recorded next have the form "processed:sub/a.pdf", and the code
            // below tells folders apart by that prefix.
            filesIn[place.name].push_back(file);
            where[digestOfFile(file)].push_back(std::string(place.name) + ":" + relative(file, *place.folder));
        }

    std::set<std::string> originals; // files that are inputs, in every folder
    std::set<std::string> pending;   // still waiting when the time was up
    for (const Input& input : inputs) {
        // Only processed and error count as an end for an input. This needs a different digest for
        // each input: two with the same bytes would see each other's file and be called
        // duplicates.
        std::vector<std::string> found;
        for (const std::string& at : where[input.digest]) {
            if (at.rfind("processed:", 0) == 0 || at.rfind("error:", 0) == 0)
                found.push_back(at);
            originals.insert(at);
        }
        const std::string what = input.label() + " (" + kindName(input.kind) + ")";
        const bool waiting = std::any_of(where[input.digest].begin(), where[input.digest].end(),
                                         [](const std::string& at) { return at.rfind("in:", 0) == 0; });
        // An input that also reached processed or error is not pending, even if a copy is still in
        // the in folder.
        if (found.empty() && timedOut && waiting) {
            ++f.pending;
            pending.insert(input.label());
            continue;
        }
        if (found.empty()) {
            ++f.lost;
            std::string seen;
            for (const std::string& at : where[input.digest])
                seen += " " + at;
            problem("lost: " + what + " is in neither the processed nor the error folder" +
                    (seen.empty() ? std::string(" nor anywhere else") : "; seen at" + seen));
            continue;
        }
        // Goes on after this report, so a damaged input found in both folders is reported as a
        // duplicate and, since the processed copy comes first, as misplaced too.
        if (found.size() > 1) {
            ++f.duplicates;
            std::string all;
            for (const std::string& at : found)
                all += " " + at;
            problem("duplicate: " + what + " is there " + std::to_string(found.size()) + " times:" + all);
        }
        const bool inError = found.front().rfind("error:", 0) == 0;
        f.errors += inError;
        if (inError && input.damaged()) {
            // The engine's report lies beside the original: ".err.html" for ".pdf".
            const fs::path original = layout.error + "/" + found.front().substr(6);
            const fs::path report = original.parent_path() / (original.stem().string() + ".err.html");
            if (!fs::exists(report))
                problem("no report: " + what + " is in the error folder without " + report.filename().string());
        }
        // Catches both directions: a good input in the error folder and a damaged one in the
        // processed folder.
        if (inError != input.damaged()) {
            ++f.misplaced;
            problem("misplaced: " + what + " ended as " + found.front());
        }
    }

    // Results: one per good input, none for a damaged one, each readable.
    std::map<std::string, int> resultsOf;
    for (const std::string& file : filesIn["result"]) {
        const std::string rel = relative(file, layout.result);
        // An original put into the result folder unchanged is not a result. It is skipped before
        // counting, so its input is still reported as having none unless there is another.
        if (originals.count("result:" + rel)) {
            problem("unchanged: result " + rel + " has the bytes of an input");
            continue;
        }
        ++f.results;
        const std::string name = fs::path(file).filename().string();
        // A bag member is matched by its own file name, not by its folder. If several inputs
        // match, the last one in the list owns the result.
        const Input* owner = nullptr;
        for (const Input& input : inputs)
            if (resultOf(name, input.member.empty() ? input.name : input.member))
                owner = &input;
        if (!owner) {
            problem("stray: result " + rel + " belongs to no input");
            continue;
        }
        ++resultsOf[owner->label()];
        if (!qpdfProgram.empty() && !qpdfAccepts(qpdfProgram, file)) {
            ++f.badResults;
            problem("unreadable: result " + rel + " of " + owner->label() + " fails qpdf --check");
        }
    }
    // The job logs of every host: one row of a result put into the result
    // folder per input.
    std::map<std::string, int> loggedResults, takes;
    for (const std::string& folder : layout.jobLogFolders)
        for (const std::string& log : filesBelow(folder)) {
            // Other files in the log folders are passed over by name, so their rows cannot be
            // counted.
            if (fs::path(log).filename().string().rfind("Ferrow Log ", 0) != 0)
                continue;
            std::istringstream rows(readAll(log));
            std::string row;
            while (std::getline(rows, row)) {
                // A take: the original copied from the in folder into the host's working folder.
                if (row.find("copied to Folder</TD>") != std::string::npos) {
                    // The source is the text between the ">" that closes the COLSPAN tag and the
                    // next "<BR>". A failed search hands npos on to the next step, so one test at
                    // the end covers all three.
                    const size_t cell = row.find("COLSPAN");
                    const size_t from = cell == std::string::npos ? cell : row.find('>', cell);
                    const size_t to = from == std::string::npos ? from : row.find("<BR>", from);
                    if (to != std::string::npos) {
                        const std::string source = row.substr(from + 1, to - from - 1);
                        // Counted by bare file name: "C:\Hot\In\a.pdf" raises takes["a.pdf"].
                        if (source.find(":\\Hot\\In\\") != std::string::npos)
                            ++takes[source.substr(source.rfind('\\') + 1)];
                    }
                    continue;
                }
                if (row.find("moved to</TD>") == std::string::npos && row.find("copied to</TD>") == std::string::npos)
                    continue;
                // Here the destination comes last in the row, so the search runs backwards: from
                // the last "</TD>" to the "<BR>" before it, whose 4 characters are skipped.
                const size_t end = row.rfind("</TD>");
                const size_t start = row.rfind("<BR>", end);
                if (end == std::string::npos || start == std::string::npos)
                    continue;
                const std::string destination = row.substr(start + 4, end - start - 4);
                if (destination.find(":\\Hot\\Result\\") == std::string::npos)
                    continue;
                const std::string name = destination.substr(destination.rfind('\\') + 1);
                for (const Input& input : inputs)
                    if (resultOf(name, input.member.empty() ? input.name : input.member))
                        ++loggedResults[input.label()];
            }
        }
    for (const Input& input : inputs) {
        // Without kills nothing is taken again: a second take is a host that
        // took a file another host held, even when its finish failed and left
        // no second result.
        const int taken = input.member.empty() ? takes[input.name] : 0;
        if (layout.noKills && taken > 1) {
            ++f.duplicates;
            problem("taken twice without kills: the job logs copy " + input.label() + " " + std::to_string(taken) +
                    " times from the in folder");
        }
        // The logs can show a second result that replaced the first under the same name, which the
        // count of files in the result folder cannot.
        const int logged = loggedResults[input.label()];
        if (!layout.jobLogFolders.empty() && logged > 1) {
            ++f.duplicates;
            problem("processed twice: the job logs put " + std::to_string(logged) + " results of " + input.label() +
                    " into the result folder");
        }
        // Pending inputs are left out only from here on; the log tests above still apply to them.
        // One input can raise duplicates several times, by its originals, takes, log rows and
        // results.
        const int n = resultsOf[input.label()];
        if (pending.count(input.label()))
            continue;
        if (input.damaged() && n > 0)
            problem("result of a damaged input: " + input.label() + " has " + std::to_string(n));
        else if (!input.damaged() && n == 0)
            problem("no result: " + input.label() + " (" + kindName(input.kind) + ")");
        else if (!input.damaged() && n > 1) {
            ++f.duplicates;
            problem("processed twice: " + input.label() + " has " + std::to_string(n) + " results");
        }
    }
    std::error_code ec;

    // What is left: semaphores, other entries of the in folder, working folders.
    for (auto it = fs::recursive_directory_iterator(layout.in, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string rel = relative(it->path().string(), layout.in);
        if (rel.rfind("$WatchFolderData$", 0) == 0) {
            // The record of a finish that a killed host left half done is
            // completed and removed by the next scan of any host.
            if (it.depth() == 1 && name.rfind("Finishing ", 0) == 0) {
                ++f.leftoverInFolder;
                problem("finish left half done: " + rel);
            }
            continue;
        }
        // Semaphores are looked for at any depth, while other entries count only at the top level,
        // so a folder left behind is one problem however much it holds.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".!_$") == 0) {
            ++f.leftoverSemaphores;
            problem("semaphore left: " + rel);
        } else if (it.depth() == 0 && !pending.count(name)) {
            ++f.leftoverInFolder;
            problem("left in the in folder: " + rel);
        }
    }
    // The copy in a working folder is recognised by its bytes, so the pending labels are turned
    // back into digests.
    std::set<std::string> pendingDigests;
    for (const Input& input : inputs)
        if (pending.count(input.label()))
            pendingDigests.insert(input.digest);
    for (const std::string& root : layout.workingRoots)
        for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            // A host stopped at the time bound in the middle of a file that
            // is still waiting leaves its copy; its next start sweeps it.
            const std::vector<std::string> inside = filesBelow(it->path().string());
            // An empty folder is excluded first, because all_of is true for an empty list and
            // would excuse it. One file that is not a pending input is enough to report the
            // folder.
            if (timedOut && !inside.empty() && std::all_of(inside.begin(), inside.end(), [&](const std::string& file) {
                    return pendingDigests.count(digestOfFile(file)) > 0;
                }))
                continue;
            ++f.leftoverWorking;
            problem("working folder left: " + it->path().string());
        }

    checkFailedOperations(layout, f, problem);
    return out;
}

// Adding 0.5 before the cast rounds the time to the nearest second: 59.6 prints as 60 and 59.4 as
// 59.
std::string report(const Figures& f) {
    std::ostringstream s;
    s << "files in: " << f.filesIn << "\nresults: " << f.results << "\nerrors: " << f.errors << "\nkills: " << f.kills << " (" << f.chosenKills << " at a chosen step of a save or move)"
      << "\nduplicates: " << f.duplicates << "\nlost: " << f.lost << "\nleftover semaphores: " << f.leftoverSemaphores
      << "\nleftover working folders: " << f.leftoverWorking << "\nleft in the in folder: " << f.leftoverInFolder
      << "\npending at the time bound: " << f.pending << "\nmisplaced: " << f.misplaced << "\nunreadable results: " << f.badResults
      << "\nfailed operations listed: " << f.failedOperations << "\ntime: " << int(f.seconds + 0.5) << " s\n";
    return s.str();
}

} // namespace soak
