/*
 * Runs each test against a fresh embedded host and links the test to the plug-ins it loads.
 * start() makes the host, starts a test extension in it and registers the "ZNTTEST_Control"
 * server, then loads the modules and runs the phases. During its set-up a module asks for that
 * table and calls entry 1, which files the module's operations in gApis and runs gSetup. A test
 * therefore sets gSetup before start(), and uses api(), state() and the log only until TearDown()
 * drops the host.
 */
#include "ZntAppFixture.h"
#include "host_imports.h"

#include <algorithm>
#include <filesystem>

#include "documents.h"
#include "sandbox.h"

namespace fs = std::filesystem;

namespace zntapp {

std::function<bool(const ZntTestApi*)> gSetup;
std::map<std::string, const ZntTestApi*> gApis;

namespace {

HFT gControlTable = nullptr;

// Files the table before it runs the hook, so a test can use api() even when its hook answers
// false. Without a hook the load goes on.
bool controlSetup(const ZntTestApi* api) {
    gApis[api->build] = api;
    return gSetup ? gSetup(api) : true;
}

// Builds the table at the first request and hands the same one to later callers, such as a second
// plug-in. A version other than 1 gets null.
HFT provide(HFTServer server, ASVersion version, void*) {
    if (version != 1)
        return nullptr;
    if (!gControlTable) {
        gControlTable = HFTNew(server, 1);
        HFTReplaceEntry(gControlTable, 1, ASCallbackCreateProto(&controlSetup), 0);
    }
    return gControlTable;
}

const PIImportRec kImports[] = {
    PI_IMPORT(Core, 0x40000),    PI_IMPORT(AcroSupport, 0x50000), PI_IMPORT(AcroView, 0x50000),
    PI_IMPORT(ASExtra, 0x50000), PI_IMPORT(PDModel, 0x50000),     PI_IMPORT_END,
};

} // namespace

std::string moduleFolder() { return ZNT_APP_MODULES; }

std::string bareModuleFolder(const std::string& build) {
    const std::string folder = testsupport::freshDir("bare");
    fs::copy_file(moduleFolder() + "/" + build + ".api", folder + "/" + build + ".api");
    return folder;
}

void AppTest::start(host::Settings s, const std::vector<std::string>& builds, const std::string& folder) {
    gApis.clear();
    // The old table was made for a server of the previous host, so provide() has to build a new
    // one.
    gControlTable = nullptr;
    s.values["host.journal"] = "memory";
    s.dlclose = true; // the module handle is freed; -z nodelete keeps it mapped
    h = std::make_unique<host::Host>(s);
    ASSERT_TRUE(testsupport::startTestExtension(*h, "Control", kImports, &ext));
    // The server must stand before the first plug-in is loaded, or the set-up would find no table
    // and pass without calling gSetup.
    ASSERT_NE(HFTServerNew("ZNTTEST_Control", ASCallbackCreateProto(&provide), 0, nullptr), 0u);
    for (const std::string& b : builds)
        h->loadPlugin(folder + "/" + b + ".api");
    h->runPhases();
}

void AppTest::TearDown() {
    hostpdf::closeAllDocuments();
    if (h)
        h->shutdown();
    h.reset();
    gSetup = nullptr;
    gApis.clear();
}

// For an unknown build the test is marked as failed but goes on, with a table whose entries are
// all null. Calling through one of them would crash, so tests check state() or gApis first.
const ZntTestApi& AppTest::api(const std::string& build) const {
    auto it = gApis.find(build);
    if (it == gApis.end()) {
        ADD_FAILURE() << build << " handed over nothing";
        static const ZntTestApi none{};
        return none;
    }
    return *it->second;
}

// Looks for the file name within the path. A plug-in the host does not list reads as Unloaded.
host::PluginState AppTest::state(const std::string& build) const {
    for (const auto& p : h->plugins())
        if (p.path.find(build + ".api") != std::string::npos)
            return p.state;
    return host::PluginState::Unloaded;
}

size_t AppTest::journalCount(const std::string& start) const {
    auto lines = h->journalLines();
    return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

std::vector<std::string> AppTest::fileMenuTitles() const {
    std::vector<std::string> titles;
    AVMenu file = AVMenubarAcquireMenuByName(AVAppGetMenubar(), "File");
    for (ASInt32 i = 0; i < AVMenuGetNumMenuItems(file); ++i) {
        AVMenuItem item = AVMenuAcquireMenuItemByIndex(file, i);
        char title[256] = {};
        AVMenuItemGetTitle(item, title, 255);
        titles.push_back(title);
        AVMenuItemRelease(item);
    }
    AVMenuRelease(file);
    return titles;
}

bool AppTest::logged(const std::string& part) const {
    auto lines = h->logLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

} // namespace zntapp
