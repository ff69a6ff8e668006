// Tessel's option file "BatchSequences.cfg" (the option sets of the host's
// batch commands, a host cabinet) and the host's batch sequence files it
// gathers the commands from: the input is written as both, in an embedded
// host with the batch services. The store loads the commands and the option
// file and lists every command's sets; a file that loads is saved again,
// and what is saved must load to the same sets.
#include "CommandStore.h"

#include "host_imports.h"

#include "fuzz_host.h"
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Tessel::CommandStore;

void setUpHost() {
    static const fuzz::HostSetUp setUp{
        .extension = "Tessel",
        .imports = testsupport::kImportsDocuments,
        .settings = [] {
            host::Settings s;
            s.values["host.test-commands"] = "1";
            return s;
        }(),
        .beforePhases = [](host::Host&) { CommandStore::instance().reset(); },
        .afterPhases =
            [](host::Host&) {
                fuzz::makeFolder(L"C:\\Data");
                Tessel::setConfigFolder("C:\\Data");
            },
        .beforeGone = [] { CommandStore::instance().reset(); },
    };
    fuzz::embeddedHost(setUp);
}

ASBool collectKey(ASCab, const char* key, ASInt32, void* keys) {
    if (key)
        static_cast<std::vector<std::string>*>(keys)->push_back(key);
    return true;
}

// Every top-level key's set names, in the store's order.
std::vector<std::vector<std::string>> setNames(CommandStore& store) {
    std::vector<std::string> keys;
    if (ASCab options = store.getOptionsCab()) {
        ASCallback proc = ASCallbackCreateProto(&collectKey);
        ASCabEnum(options, proc, &keys);
        ASCallbackDestroy(proc);
    }
    std::vector<std::vector<std::string>> names;
    for (const std::string& key : keys)
        names.push_back(store.getOptionSetNames(key));
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    setUpHost();
    fuzz::writeFile(L"C:\\Data\\BatchSequences.cfg", data, size);
    fuzz::writeFile(L"C:\\Host\\User\\Sequences\\Fuzz.sequ", data, size);
    CommandStore& store = CommandStore::instance();
    store.loadHostCommands();
    for (const std::string& title : store.getHostCommandNames())
        store.getOptionSetNames(store.findHostCommand(title)->second.storeKey);
    store.DeSerialize();
    const auto before = setNames(store);
    store.Serialize();
    store.DeSerialize();
    if (setNames(store) != before) {
        std::fprintf(stderr, "saved option sets do not load the same\n");
        std::abort();
    }
    // Released as the plug-in's exit does; the next input loads afresh.
    store.Serialize();
    return 0;
}
