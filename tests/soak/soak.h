#pragma once
// The soak of several hosts on one hot folder: the inputs it drops (each
// known by its content digest), and the check of where everything ended up.
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace soak {

// SHA-256 of the bytes, in lower-case hex.
std::string digest(const std::string& bytes);
std::string digestOfFile(const std::string& linuxPath);

// A small valid PDF whose text names `id`, so no two inputs are alike.
std::string makePdf(const std::string& id, int pages);
// Bytes with a PDF name and header that no reader can open.
std::string makeDamaged(const std::string& id, std::mt19937& random);

enum class Kind { Good, Slow, Damaged, BagMember };
const char* kindName(Kind kind);

struct Input {
    std::string name; // the file name, or the bag's folder name for a member
    std::string member; // a bag member's own file name, empty otherwise
    Kind kind = Kind::Good;
    std::string digest;
    // What the hosts must make of it: a result and the original processed,
    // or the original in the error folder.
    bool damaged() const { return kind == Kind::Damaged; }
    std::string label() const { return member.empty() ? name : name + "/" + member; }
};

// The shared hot folder (Linux paths) and the hosts' own folders.
struct Layout {
    std::string in, result, processed, error;
    std::vector<std::string> workingRoots; // each host's "WatchFolder temp"
    std::vector<std::string> jobLogFolders;
    bool noKills = false; // no host was killed: an input taken twice is a fault
};

struct Figures {
    int filesIn = 0, results = 0, errors = 0, kills = 0, chosenKills = 0, duplicates = 0, lost = 0, leftoverSemaphores = 0,
        leftoverWorking = 0, leftoverInFolder = 0, badResults = 0, misplaced = 0, failedOperations = 0, pending = 0;
    double seconds = 0;
};

struct Outcome {
    Figures figures;
    // One line per fault: which input (or file) and in what state.
    std::vector<std::string> problems;
    bool passed() const { return problems.empty(); }
};

// Checks where every input ended: each original in exactly one of the
// processed and error folders (by digest; a good one processed, a damaged one
// in error), one result per good input and none for a damaged one, every
// result accepted by `qpdf --check` (qpdfProgram; empty skips that), nothing
// but the failed-operation folder left in the in folder, no semaphore file,
// no working folder, and a failed-operation list of whole entries, each once,
// from the in folder into a hot folder and for no file still waiting there
// (the hosts reach the folder that holds the hot folders as "<drive>:\Hot").
// With `timedOut`, an input still waiting in the in folder is pending, not
// lost, and its missing result is no fault.
Outcome check(const Layout& layout, const std::vector<Input>& inputs, const std::string& qpdfProgram,
              bool timedOut = false);

// The figures as the soak prints them, one "name: value" per line.
std::string report(const Figures& figures);

// Every regular file below a folder (Linux paths), sorted.
std::vector<std::string> filesBelow(const std::string& folder);

} // namespace soak
