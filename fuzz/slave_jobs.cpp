// The slaves' side of the batch protocol: a job record with arbitrary bytes
// sent to Quillon, Tessel or Pellkit, loaded as modules into an embedded host
// with a small router. The first input byte chooses the slave (its low five
// bits modulo three, in the order they connected) and how the record is
// sent: 0x40 without the job's document open, 0x80 in the largest record
// form (which only a slave of that form takes), 0x20 with a document of the
// input's own instead of a sound one. The rest is split at lines "--" into
// the record's text slots in their order (command, parameter, file, job
// folder, ...), each copied as it stands, unterminated when it fills its
// slot, and after the twelve slots the document. A job the slave takes must
// be reported to its master, done or failed, within a few idle steps, and
// leave the slave ready for the next.
#include "batch_test_router.h"
#include "cabinets.h"
#include "commands.h"
#include "documents.h"
#include "host_imports.h"
#include "pdf_factory.h"

#include <windows.h>
#include <winsi/standin.h>

#include "fuzz_host.h"
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;
using namespace BatchProtocol;

namespace {

constexpr char kDocument[] = "C:\\Fuzz\\Jobs\\Doc.pdf";
constexpr char kMaster[] = "C:\\Fuzz\\Doc.pdf";
// A slave runs its job at one idle step and reports it at the next; each
// step here is longer than the slaves' idle period.
constexpr int kIdleSteps = 8;
constexpr uint64_t kTicksPerStep = 31;
// The text slots of the largest record form.
constexpr size_t kSlots = 12;

std::string linuxOf(const std::string& windowsPath) {
    const auto p = winsi::toLinuxPath(std::wstring(windowsPath.begin(), windowsPath.end()));
    if (!p)
        std::abort();
    return *p;
}

// The router and the slaves that connected to it, in that order; the router
// keeps its state for the process.
struct Session {
    bptest::CTestRouter router;
    std::vector<SlaveIdentity> slaves;
};
Session& session() {
    static Session s;
    return s;
}

// Tessel keeps its data beside its module and Pellkit its texts and temporary
// files: both are loaded from copies in the sandbox; Quillon keeps its own in
// the application data folder.
std::string moduleFolder() {
    static const std::string folder = [] {
        const std::string f = linuxOf("C:\\Fuzz\\Modules");
        fs::create_directories(f + "/Ferrow Pellkit");
        fs::copy_file(TESSEL_MODULE, f + "/Tessel.api", fs::copy_options::overwrite_existing);
        fs::copy_file(TESSEL_DICTIONARY, f + "/Tessel.xml", fs::copy_options::overwrite_existing);
        fs::copy_file(PELLKIT_MODULE, f + "/Pellkit.api", fs::copy_options::overwrite_existing);
        for (const char* lang : {"en", "de", "fr", "sp"})
            fs::copy_file(std::string(PELLKIT_LANGUAGES) + "/Pellkit_" + lang + ".dll",
                          f + "/Ferrow Pellkit/Pellkit_" + lang + ".dll", fs::copy_options::overwrite_existing);
        return f;
    }();
    return folder;
}

// Tessel's option file with stored sets (the option-file target's seed) and
// a host command that fails, offered from the user's sequences.
void storeTesselSets(const std::string& modules) {
    std::ifstream in(TESSEL_OPTIONS_SEED, std::ios::binary);
    const std::string options((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (options.empty())
        std::abort();
    fs::remove_all(modules + "/Tessel");
    fuzz::writeFile(L"C:\\Fuzz\\Modules\\Tessel\\BatchSequences.cfg", options);
    fuzz::writeFile(L"C:\\Host\\User\\Sequences\\Test.sequ",
                    host::batch::serialize(host::batch::sequenceOf({"TestFail"})));
}

host::Host& setUpHost() {
    static const fuzz::HostSetUp setUp{
        .extension = "Router",
        .imports = testsupport::kImportsBasic,
        .settings = [] {
            host::Settings s;
            s.values["host.test-commands"] = "1";
            // The modules' handles go with the host; -z nodelete keeps them mapped.
            s.dlclose = true;
            return s;
        }(),
        .beforePhases =
            [](host::Host& h) {
                const std::string modules = moduleFolder();
                storeTesselSets(modules);
                session().slaves.clear();
                session().router.install();
                if (!h.loadPlugin(QUILLON_MODULE) || !h.loadPlugin(modules + "/Tessel.api") ||
                    !h.loadPlugin(modules + "/Pellkit.api"))
                    std::abort();
            },
        .afterPhases =
            [](host::Host&) {
                Session& s = session();
                for (const bptest::CRouterMessage& m : s.router.messages())
                    if (m.code == BPCONNECT)
                        s.slaves.push_back(m.sender);
                if (s.slaves.size() != 3) {
                    std::fprintf(stderr, "%zu slaves connected, not 3\n", s.slaves.size());
                    std::abort();
                }
                // The master's enquiry comes first: Tessel gathers its commands there.
                for (const SlaveIdentity& slave : s.slaves)
                    for (int32_t form : {kSlaveInfoSize, kSlaveInfoOldSize}) {
                        SlaveInfo info;
                        std::memset(&info, 0, sizeof info);
                        info.size = form;
                        const int32_t answer = s.router.sendTo(slave, BPREGISTER, &info);
                        bptest::takeTextBlock(info.commands);
                        for (int i = 0; i < kMaxCommands; ++i) {
                            bptest::takeTextBlock(info.parameters[i]);
                            bptest::takeCodeBlock(info.fileTypes[i]);
                        }
                        if (answer == BPnoErr)
                            break;
                    }
                // Comments and form fields, so that Pellkit's summary and
                // exports have something to work on.
                pdftest::PdfSpec spec = pdftest::pages(2);
                spec.comments = {{0, "Text", "Ann", "A note"}, {1, "Text", "Bo", "Another"}};
                spec.formFields = true;
                fs::create_directories(linuxOf("C:\\Fuzz"));
                pdftest::writePdf(linuxOf(kMaster), spec);
            },
    };
    return fuzz::embeddedHost(setUp);
}

// The record: its form's size, then the slots from the parts.
SlaveJob record(const std::vector<std::string>& parts, int32_t size) {
    SlaveJob job;
    std::memset(&job, 0, sizeof job);
    job.size = size;
    char* const slots[kSlots] = {job.command,     job.parameter,       job.filePath,    job.jobFolder,
                                 job.reserved2,   job.fileParameter,   job.inFolder,    job.processedFolder,
                                 job.errorFolder, job.resultFolder,    job.inFilePath,  job.workingCopyPath};
    for (size_t i = 0; i < parts.size() && i < kSlots; ++i)
        std::memcpy(slots[i], parts[i].data(), std::min(parts[i].size(), size_t(kTextSlot)));
    return job;
}

// The form of job a slave takes, found by offering each.
int32_t jobForm(host::Host& h, const SlaveIdentity& slave) {
    static std::vector<std::pair<std::string, int32_t>> known;
    const std::string name = slave.hftName;
    for (const auto& [n, size] : known)
        if (n == name)
            return size;
    for (int32_t size : {kSlaveJobShortSize, kSlaveJobMediumSize, kSlaveJobSize}) {
        SlaveJob probe{};
        probe.size = size;
        // A job of the right form is queued and fails at once (no command).
        if (session().router.sendTo(slave, BPEXECUTE, &probe) == BPnoErr) {
            for (int i = 0; i < kIdleSteps; ++i)
                h.advanceTicks(kTicksPerStep);
            session().router.clear();
            known.emplace_back(name, size);
            return size;
        }
    }
    std::fprintf(stderr, "slave %s takes no job form\n", slave.hftName);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    // Headless, as the host program runs by default.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    host::Host& h = setUpHost();
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const SlaveIdentity slave = session().slaves[(mode & 0x1F) % 3];
    const int32_t form = (mode & 0x80) ? kSlaveJobSize : jobForm(h, slave);
    const std::vector<std::string> parts = fuzz::split(data + 1, size - 1, "\n--\n", kSlots + 1);
    const SlaveJob job = record(parts, form);

    fs::remove_all(linuxOf("C:\\Fuzz\\Jobs"));
    fs::create_directories(linuxOf("C:\\Fuzz\\Jobs"));
    if (!(mode & 0x40)) {
        if ((mode & 0x20) && parts.size() > kSlots)
            fuzz::writeFile(L"C:\\Fuzz\\Jobs\\Doc.pdf", parts[kSlots]);
        else
            fs::copy_file(linuxOf(kMaster), linuxOf(kDocument));
        try {
            hostpdf::avDocOpenFromFile(std::string(kDocument));
        } catch (const HostError&) {
            // A document the host refuses: the job finds none open.
        }
    }
    bptest::CTestRouter& router = session().router;
    router.clear();
    SlaveJob sent = job;
    const int32_t taken = router.sendTo(slave, BPEXECUTE, &sent);
    bool reported = false;
    for (int i = 0; i < kIdleSteps && !reported; ++i) {
        h.advanceTicks(kTicksPerStep);
        for (const bptest::CRouterMessage& m : router.messages())
            reported = reported || m.code == BPJOBDONE || m.code == BPJOBFAILED;
    }
    // For writing seeds: what the slave answered.
    if (std::getenv("FUZZ_SLAVE_JOBS_VERBOSE")) {
        std::fprintf(stderr, "%s: job answered %d\n", slave.hftName, taken);
        for (const bptest::CRouterMessage& m : router.messages())
            std::fprintf(stderr, "%s: code %d status %d \"%.256s\"\n", slave.hftName, m.code, m.result.status,
                         m.result.message);
    }
    if (taken == BPnoErr && !reported) {
        std::fprintf(stderr, "slave %s took a job and never reported it\n", slave.hftName);
        std::abort();
    }
    if (taken != BPnoErr && reported) {
        std::fprintf(stderr, "slave %s refused a job (%d) and reported one\n", slave.hftName, taken);
        std::abort();
    }
    hostpdf::closeAllDocuments();
    // The spool of printed documents would grow with every input.
    fs::remove_all(linuxOf("C:\\Host\\Spool"));
    router.clear();
    return 0;
}
