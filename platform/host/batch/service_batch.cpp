// The batch service: cabinets, batch commands, the special folders of the
// batch sequences, the standard sequence file and the program's tools.
#include "cabinets.h"
#include "commands.h"

#include "host.h"

#include "pdf/paths.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace host::batch {
namespace {

// Connects the batch commands to the host and to the command line. On install the service
// registers the cabinet entries, then the command entries, and last puts a standard sequence file
// into the application's sequences folder if none is there; before unload it has leftover commands
// and cabinets logged. The options store their choices in the settings, while the two actions
// print a cabinet file or write a sequence file. Both ways of writing a sequence pass handler
// names to sequenceOf, its cabinet through serialize, and the bytes to writeFile.
bool readFile(const std::string& linuxPath, std::string& out) {
    std::ifstream in(linuxPath, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// A failed open leaves the stream in a failed state, so the output is skipped and the final test
// reports it. An existing file loses its old contents.
bool writeFile(const std::string& linuxPath, const std::string& bytes) {
    std::ofstream out(linuxPath, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

// The handlers a standard sequence names: all but the test ones, in table order.
std::vector<std::string> standardHandlers() {
    std::vector<std::string> names;
    for (const Handler& h : handlers())
        if (!h.testOnly)
            names.push_back(h.name);
    return names;
}

// A failure here costs a log line, not the install: a HostError is caught, and a folder that could
// not be created shows when writeFile fails.
void writeStandardSequence(Host& h) {
    try {
        const std::string folder = hostpdf::toLinuxPath(sequencesFolder(h.settings(), 1));
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        const std::string file = folder + "/Standard.sequ";
        // An existing file is kept even if the handler table has changed since; it has to be
        // deleted to get a new one at the next start.
        if (std::filesystem::exists(file, ec))
            return;
        if (!writeFile(file, serialize(sequenceOf(standardHandlers()))))
            log("cannot write " + file);
    } catch (const HostError& e) {
        log("no standard sequence file: " + errorText(e.code));
    }
}

class BatchService : public Service {
public:
    void install(Host& h) override {
        installCabinetEntries();
        installCommandEntries(h);
        writeStandardSequence(h);
    }
    // What is still alive when the host quits is counted in its log.
    void beforeUnload(Host&) override {
        logLeftoverCommands();
        logLeftoverCabinets();
    }
};

// Maps C:\x and \\server\x to Linux; other text, such as dir/a.sequ, passes unchanged.
std::string localPath(const std::string& path) {
    if (path.size() >= 2 && (path[1] == ':' || (path[0] == '\\' && path[1] == '\\')))
        return hostpdf::toLinuxPath(path);
    return path;
}

void batchOptions(ProgramOptions& o) {
    // Any value but 0 is stored as 1.
    o.addSetup("--test-commands", "1  also serve the batch commands TestFail and TestCancel",
               [](Settings& s, const std::string& v) { s.set("host.test-commands", v == "0" ? "0" : "1"); });
    o.addSetup("--sequences-app", "DIR  the application's batch sequences folder (Windows form)",
               [](Settings& s, const std::string& v) { s.set("host.sequences.app", v); });
    o.addSetup("--sequences-user", "DIR  the user's batch sequences folder (Windows form)",
               [](Settings& s, const std::string& v) { s.set("host.sequences.user", v); });
    o.addAction("--dump-cab", "FILE  print a cabinet file as indented text", [](Host&, const std::string& file) {
        std::string bytes;
        if (!readFile(localPath(file), bytes)) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return false;
        }
        std::optional<CabData> cab = deserialize(bytes);
        if (!cab) {
            std::fprintf(stderr, "%s is not a cabinet file\n", file.c_str());
            return false;
        }
        std::fputs(dumpText(*cab).c_str(), stdout);
        std::fflush(stdout);
        return true;
    });
    o.addAction("--write-sequence", "FILE=HANDLER[,HANDLER...]  write a batch sequence file",
                [](Host&, const std::string& value) {
                    // The last = splits the value, so the file name may contain one: a=b.sequ=X
                    // gives the file a=b.sequ and the handler X.
                    const size_t eq = value.rfind('=');
                    if (eq == std::string::npos || eq == 0) {
                        std::fprintf(stderr, "--write-sequence needs FILE=HANDLER[,HANDLER...]\n");
                        return false;
                    }
                    std::vector<std::string> names;
                    std::stringstream list(value.substr(eq + 1));
                    // Test handlers are accepted here even without --test-commands. Names are
                    // checked before the file is opened, so an unknown one leaves an existing file
                    // untouched.
                    for (std::string name; std::getline(list, name, ',');) {
                        if (!findHandler(name, true)) {
                            std::fprintf(stderr, "unknown batch command handler %s\n", name.c_str());
                            return false;
                        }
                        names.push_back(name);
                    }
                    // FILE= has an empty list, for which the loop runs zero times.
                    if (names.empty()) {
                        std::fprintf(stderr, "--write-sequence names no handler\n");
                        return false;
                    }
                    const std::string file = localPath(value.substr(0, eq));
                    if (!writeFile(file, serialize(sequenceOf(names)))) {
                        std::fprintf(stderr, "cannot write %s\n", file.c_str());
                        return false;
                    }
                    return true;
                });
}

} // namespace
} // namespace host::batch

using host::batch::BatchService;
HOST_SERVICE_WITH_OPTIONS(BatchService, host::batch::batchOptions);
