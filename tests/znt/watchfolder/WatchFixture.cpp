/*
 * Sets up the hot folder tests: it builds the folders and preferences a test needs, moves the
 * virtual clock, lists what lies on disk and runs helper programs in other processes.
 * HotFolder::SetUp makes the fixture's w current, and next() then advances the clock and asks for
 * a file through that global. A Helper gets a configuration file with this process's drive
 * mappings before it starts, so both processes see the same folders. Commands and answers then
 * pass line by line through its pipes.
 */
#include "WatchFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sandbox.h"
#include "ZNTErrors.h"

namespace wt {

std::vector<std::string> listing(const std::string& windowsPath) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code a folder that can't be opened gives an empty list instead of an
    // exception.
    for (auto& e : std::filesystem::directory_iterator(linuxPath(windowsPath), ec))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// GoogleTest finds this through argument-dependent lookup, so it must stay in Row's namespace. A
// row with operation 3, status 0 and the text a prints as {op 3, status 0, "a"}.
void PrintTo(const Row& row, std::ostream* os) {
    *os << "{op " << row.operation << ", status " << row.status;
    for (auto& t : row.texts)
        *os << ", \"" << t << "\"";
    *os << "}";
}

uint64_t ticks() { return GetTickCount64(); }

std::string osText(uint32_t code) { return ZNTOSErrorString(code); }

namespace {
std::string configFileForChildren(bool virtualClock, const std::vector<std::string>& settings) {
    static std::string file;
    std::string cfg = testsupport::freshDir("helpercfg") + "/config.ini";
    std::ofstream out(cfg);
    out << "drive.C=" << winsi::configValue("drive.C").value_or("") << "\n";
    if (virtualClock)
        out << "clock=virtual\n";
    for (const std::string& line : settings)
        out << line << "\n";
    // C is written above even when it has no mapping; these letters get a line only if they are
    // mapped.
    for (char d = 'D'; d <= 'Y'; ++d) {
        std::string key = std::string("drive.") + d;
        if (auto v = winsi::configValue(key))
            out << key << "=" << *v << "\n";
    }
    file = cfg;
    return file;
}
} // namespace

Helper::Helper(const std::vector<std::string>& args) {
    start(HELPER_PROGRAM, args, false);
    // The modes named here never say "held", so readLine stands last in the chain: run for them,
    // it would take a line that output() should return.
    if (started() && !args.empty() && args[0] != "--delete" && args[0] != "--move" && args[0].rfind("--try-", 0) != 0 &&
        program_->readLine() != "held") {
        ADD_FAILURE() << "the helper did not hold " << args.back();
        kill();
    }
}

Helper::Helper(const std::string& program, const std::vector<std::string>& args, const std::string& greeting,
               const std::vector<std::string>& settings) {
    start(program, args, true, settings);
    if (started() && !greeting.empty() && program_->readLine() != greeting) {
        ADD_FAILURE() << program << " did not start";
        kill();
    }
}

void Helper::start(const std::string& program, const std::vector<std::string>& args, bool virtualClock,
                   const std::vector<std::string>& settings) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    // The configuration is written while these arguments are evaluated, so it is complete before
    // the program starts.
    program_ = std::make_unique<testsupport::PipedProgram>(
        all, std::vector<std::string>{"WINSTANDIN_CONFIG=" + configFileForChildren(virtualClock, settings),
                                      "ASAN_OPTIONS=detect_leaks=0"});
}

std::string Helper::say(const std::string& command) {
    if (!program_->writeLine(command))
        return {};
    return program_->readLine();
}

std::string helperSays(const std::vector<std::string>& args) {
    Helper h(args);
    // The output is read to its end before release(), so this suits only modes that finish by
    // themselves.
    std::string out = h.output();
    h.release();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace wt

#include "ZNTPrefs.h"

namespace wt {

void HotFolder::SetUp() {
    for (const char* f : {"C:\\Hot\\In", "C:\\Hot\\Result", "C:\\Hot\\Processed", "C:\\Hot\\Error", "C:\\Plugins"})
        makeFolder(f);
    writeFile("C:\\Plugins\\Ferrow.api", "module");
    ZNTPrefs p;
    p.mModuleFile = ZNTFileSpec("C:\\Plugins\\Ferrow.api");
    p.SetCurrent();
    w.mInFolder.SetPath("C:\\Hot\\In");
    w.mResultFolder.SetPath("C:\\Hot\\Result");
    w.mProcessedFolder.SetPath("C:\\Hot\\Processed");
    w.mErrorFolder.SetPath("C:\\Hot\\Error");
    w.mFlags = 0;
    w.AddStatusCallback(&rec);
    gCurrentWatchFolder = &w;
}

// The module path is cleared so that no later test finds it in the preferences. The base class
// then releases the semaphores before it resets the current folder.
void HotFolder::TearDown() {
    ZNTPrefs p;
    p.mModuleFile = ZNTFileSpec();
    p.SetCurrent();
    Test::TearDown();
}

std::string HotFolder::next(uint64_t tenths) {
    // The clock counts milliseconds: the default of 15 tenths moves it by 1500.
    winsi::advance(tenths * 100);
    const ZNTFileSpec* f = ZNTWatchFolder::GetNextFile();
    return f ? f->GetPath() : std::string();
}

std::string HotFolder::nextWithin(int calls, uint64_t tenths) {
    // The clock moves before each call, so 4 calls at the default step cover up to 6 virtual
    // seconds.
    for (int i = 0; i < calls; ++i) {
        std::string f = next(tenths);
        if (!f.empty())
            return f;
    }
    return {};
}

std::vector<std::string> HotFolder::tree(const std::string& windowsFolder) {
    std::vector<std::string> out;
    std::error_code ec;
    std::filesystem::path root = linuxPath(windowsFolder);
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::string rel = std::filesystem::relative(it->path(), root).string();
        // A link to a folder gets no slash and is not descended into, so it appears as a single
        // entry.
        if (it->is_directory() && !it->is_symlink())
            rel += "/";
        out.push_back(rel);
    }
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace wt
