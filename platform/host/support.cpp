// Process-wide pieces: atoms, host memory, the log, the journal, error texts,
// the service registry.
#include "hostimpl.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_set>

namespace host {

// ---- atoms: the same bytes give the same atom for the life of the process
namespace {
// Both members grow together in atom() and no entry is removed, so a stored text and its number
// stay in step.
struct AtomTable {
    std::deque<std::string> texts; // atom n is texts[n - 1]; deque keeps them in place
    std::unordered_map<std::string, ASAtom> byText;
};
AtomTable& atoms() {
    static AtomTable* t = new AtomTable; // never destroyed: texts live as long as the process
    return *t;
}
} // namespace

ASAtom atom(const char* text) {
    // This test has to come before the conversion below, because building a std::string from a
    // null pointer is undefined.
    if (!text)
        raise(hostErrBadParm, "atom of a null text");
    return atom(std::string(text));
}

// Looks the text up first and adds it only if it is new. Numbers start at 1, as the size is read
// after the push: the first text stored becomes atom 1, and 0 is left to mean no atom.
ASAtom atom(const std::string& text) {
    AtomTable& t = atoms();
    auto it = t.byText.find(text);
    if (it != t.byText.end())
        return it->second;
    // The highest atom is 0xFFFF. With 65535 texts stored, a known text has already returned
    // above, and only a new one raises.
    if (t.texts.size() >= 0xFFFF)
        raise(hostErrNoMemory, "the atom table is full");
    t.texts.push_back(text);
    ASAtom a = ASAtom(t.texts.size());
    t.byText.emplace(text, a);
    return a;
}

// Asks without adding, unlike atom(). A null text gives false before the lookup could turn it into
// a string.
bool atomExists(const char* text) { return text && atoms().byText.count(text) != 0; }

// Valid atoms run from 1 to the number of texts; others raise. The pointer stays good, since
// stored texts are neither changed nor removed.
const char* atomText(ASAtom a) {
    AtomTable& t = atoms();
    if (a == 0 || a > t.texts.size())
        raise(hostErrBadParm, "atom " + std::to_string(a) + " does not exist");
    return t.texts[a - 1].c_str();
}

// ---- host memory: a registry of live blocks tells ASfree's foreign pointers
namespace {
// Holds the address of each block handed out by hostAlloc or hostRealloc and not yet freed. It is
// created on first use and not destroyed, so frees that come late in process exit still find it.
std::unordered_set<void*>& blocks() {
    static auto* b = new std::unordered_set<void*>;
    return *b;
}
// A negative value means no limit. At 0 hostAlloc keeps failing until setAllocFailureAfter is
// called again.
long long mallocBudget = -1; // fault injection: calls left before failing
} // namespace

// With 2, the next two hostAlloc calls go through to malloc and the third returns null.
void setAllocFailureAfter(long long calls) { mallocBudget = calls; }

void* hostAlloc(size_t size) {
    if (mallocBudget == 0)
        return nullptr;
    if (mallocBudget > 0)
        --mallocBudget;
    // malloc(0) may return null, which callers would take for a failure, so a zero size asks for
    // one byte.
    void* p = std::malloc(size ? size : 1);
    if (p)
        blocks().insert(p);
    return p;
}

// Acts as hostAlloc for a null pointer, and only on that path does the failure budget count. For a
// live block the size 0 shrinks it to one byte and does not free it.
void* hostRealloc(void* p, size_t size) {
    if (!p)
        return hostAlloc(size);
    if (!blocks().count(p)) {
        log("ASrealloc of a block the host did not allocate; refused");
        return nullptr;
    }
    // If realloc fails, the old block is still valid. It then stays registered, and the caller
    // still owns it and must free it.
    void* q = std::realloc(p, size ? size : 1);
    if (q) {
        blocks().erase(p);
        blocks().insert(q);
    }
    return q;
}

void hostFree(void* p) {
    if (!p)
        return;
    // erase returns 0 for an address that is not registered. A second free of the same block
    // therefore ends here, unless the address has been handed out again in between.
    if (!blocks().erase(p)) {
        log("ASfree of a block the host did not allocate; ignored");
        return;
    }
    std::free(p);
}

// The caller owns the copy and releases it with hostFree. The length comes from the string object,
// so null bytes inside the text are copied too. It raises where hostAlloc would return null, which
// includes a spent failure budget.
char* hostStrdup(const std::string& text) {
    char* p = static_cast<char*>(hostAlloc(text.size() + 1));
    if (!p)
        raise(hostErrNoMemory);
    std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

// ---- failures
void raise(ASErrorCode code) { throw HostError(code); }

// Logs before throwing, so the detail is on record even if a caller catches the error and drops
// it. The form without a detail throws without logging.
void raise(ASErrorCode code, const std::string& detail) {
    log("host error " + std::to_string(code) + ": " + detail);
    throw HostError(code, detail);
}

// Does not pad: 0x10001 gives "0x10001". The longest result has ten characters and fits the
// buffer.
std::string hex(ASUns32 v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%" PRIX32, v);
    return b;
}

namespace {
// Guards the map in setTexts(); both setErrorText and errorText hold it while they use the map.
std::mutex g_setTextsLock;
std::map<ASErrorCode, std::string>& setTexts() {
    static std::map<ASErrorCode, std::string> texts;
    return texts;
}
} // namespace

// Overrides the text for a code. An empty text removes the override, so errorText goes back to its
// built-in wording.
void setErrorText(ASErrorCode code, const std::string& text) {
    std::lock_guard<std::mutex> lock(g_setTextsLock);
    if (text.empty())
        setTexts().erase(code);
    else
        setTexts()[code] = text;
}

// Looks in three places in turn: the overrides, the built-in list, then a generic message with the
// code in hex. An unknown code thus still gives a usable text.
std::string errorText(ASErrorCode code) {
    {
        // The returned string is copied before the lock is released, so a setErrorText on another
        // thread cannot change it midway.
        std::lock_guard<std::mutex> lock(g_setTextsLock);
        auto set = setTexts().find(code);
        if (set != setTexts().end())
            return set->second;
    }
    static const std::map<ASErrorCode, const char*> texts = {
        {1, "Out of memory."},
        {2, "A host call received an invalid argument."},
        {3, "A host object was used after it was released, or does not exist."},
        {4, "This operation is not available in this host."},
        {5, "Internal error in the host."},
        {6, "The operation was cancelled."},
        {7, "There is no active document."},
        {8, "The host function table entry has no implementation."},
        {9, "This host function table entry cannot be replaced."},
        {20, "The file could not be found."},
        {21, "The folder could not be found."},
        {22, "Access to the file was denied."},
        {23, "The file is in use."},
        {24, "The file could not be read."},
        {25, "The file could not be written."},
        {26, "The disk is full."},
        {27, "The path is not valid."},
        {28, "The path form is not known to this file system."},
        {29, "The file is not open."},
        {31, "The file exists already."},
        {32, "A file input or output error occurred."},
        {33, "The file is larger than the host opens."},
        {39, "The document is protected by a password, and no valid password was given."},
        {40, "The file is not a PDF document."},
        {41, "The document is damaged and could not be repaired."},
        {42, "The file could not be converted to PDF."},
        {43, "The page does not exist."},
        {44, "The document could not be saved."},
        {45, "The document is still shown in a view."},
        {46, "The document has no file."},
        {47, "The document's security settings do not allow this operation."},
        {48, "The document could not be printed."},
        {49, "The page thumbnails could not be created."},
        {50, "The comments or form fields could not be exported."},
        {60, "The PDF object is not a number."},
        {61, "The PDF object is not a name."},
        {62, "The PDF object is not a string."},
        {63, "The PDF object is not an array."},
        {64, "The PDF object is not a dictionary."},
        {65, "The PDF object is not a stream."},
        {66, "The PDF object is not a boolean."},
        {67, "The PDF object belongs to another document."},
        {68, "The array index is out of range."},
        {69, "The stream data could not be decoded."},
        {70, "A stream must be an indirect object."},
        {71, "The number does not fit in a 32-bit integer."},
        {80, "The cabinet entry has another type."},
        {82, "The text cannot be converted to the requested encoding."},
        {100, "The document has no view."},
        {101, "The menu or menu item does not exist."},
        {103, "There is no optimizer preset of this name."},
        {104, "The optimizer parameter record is invalid or holds no settings."},
        {105, "The optimizer could not write the document."},
        {106, "The special folder does not exist."},
    };
    auto it = texts.find(code);
    if (it != texts.end())
        return it->second;
    // The cast shows a negative code as its 32-bit pattern: -1 reads 0xFFFFFFFF.
    char b[64];
    std::snprintf(b, sizeof b, "Unknown host error 0x%08" PRIX32 ".", ASUns32(code));
    return b;
}

const char* tableName(Table t) {
    // The header is expanded into a list of names that is indexed by the Table value. The tables
    // in HostTables.h must therefore stand in the order of the enum, or names would shift.
    static const char* const names[] = {
#define HFT_TABLE(id, name, var) name,
#define HFT_UNUSED_TABLE(id, name, var) name,
#include "HostTables.h"
    };
    return t < Table::Count ? names[size_t(t)] : "?";
}

// ---- the log and the journal
void log(const std::string& line) {
    // Without a current host there is no list or file to write to, so the line goes to stderr
    // alone.
    Host* h = Host::currentOrNull();
    if (!h) {
        std::fprintf(stderr, "host: %s\n", line.c_str());
        return;
    }
    auto& im = h->impl();
    im.logLines.push_back(line);
    // Only the list in memory is bounded: once it is over the limit, the oldest line goes. The log
    // file gets each line.
    if (im.logLines.size() > im.kLogLinesKept)
        im.logLines.pop_front();
    if (im.logFile) {
        std::fprintf(im.logFile.get(), "%s\n", line.c_str());
        // Flushing after each line keeps the file complete up to the last call if the process ends
        // abruptly.
        std::fflush(im.logFile.get());
    }
    if (im.settings.verbose)
        std::fprintf(stderr, "host: %s\n", line.c_str());
}

namespace {
bool journalEnabled = false;
}
void setJournal(bool on) { journalEnabled = on; }
bool journalOn() { return journalEnabled && Host::currentOrNull(); }

// Does not test the switch; journalOn() is the question to ask first. Unlike the log, the list in
// memory has no limit here.
void journal(const std::string& line) {
    Host* h = Host::currentOrNull();
    if (!h)
        return;
    auto& im = h->impl();
    im.journalLines.push_back(line);
    if (im.journalFile) {
        std::fprintf(im.journalFile.get(), "%s\n", line.c_str());
        std::fflush(im.journalFile.get());
    }
}

// Each call stores a new string that is kept for the life of the process. A deque does not move
// its elements on push_back, so pointers returned earlier stay valid. Call it once per entry
// rather than once per call, or memory grows.
const char* journalName(Table t, ASUns32 sel, const char* entry) {
    static auto* names = new std::deque<std::string>;
    names->push_back(std::string(tableName(t)) + " " + std::to_string(sel) + " " + entry);
    return names->back().c_str();
}

// Returns a bit mask, one bit per argument: ASFileWrite gives 1 << 1, that is 2. An entry that is
// not listed gives 0, so nothing is hidden.
unsigned journalHiddenArgs(const char* entry) {
    static const std::map<std::string, unsigned> hidden = {
        {"ASFileWrite", 1u << 1},       {"ASMemStmRdOpen", 1u << 0}, {"ASStmWrite", 1u << 0},
        {"CosNewString", 1u << 2},      {"PDDocAuthorize", 1u << 1}, {"PDDocCreateThumbs", 1u << 8},
    };
    auto it = hidden.find(entry);
    return it == hidden.end() ? 0 : it->second;
}

std::string journalArg(long long v) { return std::to_string(v); }
std::string journalArg(unsigned long long v) { return std::to_string(v); }
std::string journalArg(double v) {
    char b[32];
    // %g keeps six significant digits: 1234567.0 is written as 1.23457e+06.
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}
std::string journalArg(const char* s) {
    if (!s)
        return "NULL";
    // Looks at 81 bytes at most: one past the limit is enough to know that the text is too long.
    // 80 characters are kept whole; 81 or more are cut to 77 plus "...", which makes 80 again.
    std::string t(s, strnlen(s, 81));
    if (t.size() > 80)
        t = t.substr(0, 77) + "...";
    return "\"" + t + "\"";
}
// Tells only null from non-null; an address would differ from run to run.
std::string journalArg(const void* p) { return p ? "ptr" : "NULL"; }
std::string journalArg(CosObj o) {
    char b[32];
    std::snprintf(b, sizeof b, "{%" PRIu32 ",%" PRIu32 "}", o.doc, o.id);
    return b;
}

// ---- services and options
namespace {
// Created on first use, so a service can register from a static initialiser in another source
// file, whatever the order of initialisation.
std::vector<ServiceInfo>& serviceList() {
    static auto* v = new std::vector<ServiceInfo>;
    return *v;
}
} // namespace

// Names are compared as text, and the first one registered wins: a second of the same name is
// refused with false and the list stays as it was.
bool registerService(const ServiceInfo& info) {
    for (auto& s : serviceList())
        if (std::strcmp(s.name, info.name) == 0)
            return false;
    serviceList().push_back(info);
    return true;
}

// This is the live list, not a copy. A later registration can move its elements, so don't keep
// pointers into it across one.
const std::vector<ServiceInfo>& registeredServices() { return serviceList(); }

void ProgramOptions::addSetup(const std::string& name, const std::string& help, SetupFn fn) {
    // An option made here has a setup function and a null action; addAction fills the two the
    // other way round.
    options_.push_back({name, help, std::move(fn), nullptr});
}
void ProgramOptions::addAction(const std::string& name, const std::string& help, ActionFn fn) {
    options_.push_back({name, help, nullptr, std::move(fn)});
}
void ProgramOptions::add(Option option) { options_.push_back(std::move(option)); }

namespace {
// Where the value's name ends in a help text: at the first two spaces.
size_t valueNameEnd(const ProgramOptions::Option& o) {
    // For the help "FILE  write the log" this is 4, so valueName() gives "FILE" and text() gives
    // "write the log". An option that takes nothing, or a help text without two spaces, gives
    // npos: then the name is empty and the text is the whole help.
    return o.takes == ProgramOptions::Takes::Nothing ? std::string::npos : o.help.find("  ");
}
} // namespace

std::string ProgramOptions::Option::valueName() const {
    const size_t end = valueNameEnd(*this);
    return end == std::string::npos ? std::string() : help.substr(0, end);
}
std::string ProgramOptions::Option::text() const {
    const size_t end = valueNameEnd(*this);
    return end == std::string::npos ? help : help.substr(end + 2);
}
// The first option of that name wins, so a duplicate added later is not reached. An unknown name
// gives null.
const ProgramOptions::Option* ProgramOptions::find(const std::string& name) const {
    for (auto& o : options_)
        if (o.name == name)
            return &o;
    return nullptr;
}

} // namespace host
