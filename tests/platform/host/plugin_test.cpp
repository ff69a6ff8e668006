// Loading real plug-in modules: the handshake, the phases across plug-ins,
// refusals, HFTs served by one plug-in and imported by another, unload.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include <winsi/standin.h>

#include "host.h"
#include "sandbox.h"

namespace {

// Loads built plug-in modules into an embedded host and checks the state, the refusal text and the
// notes each of them leaves. A typical case collects paths with pluginFiles, gives them to
// loadPlugin, calls runPhases, and then may advance the ticks and shut the host down. The modules'
// notes are read back from the UI driver's record, which keeps growing during a case. One case
// does without a host and inspects the module files themselves, through the dynamic loader and
// their ELF section names.
std::vector<std::string> sectionNames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    // A file too short for an ELF header gives an empty list, which then fails the caller's search
    // for a section.
    if (bytes.size() < sizeof(Elf64_Ehdr))
        return names;
    // The header leads to the names: e_shoff locates the section table, e_shstrndx picks the
    // section that holds the name strings, and each sh_name is an offset into those strings.
    auto* eh = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    auto* sh = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + eh->e_shoff);
    const char* strtab = bytes.data() + sh[eh->e_shstrndx].sh_offset;
    for (int i = 0; i < eh->e_shnum; ++i)
        names.emplace_back(strtab + sh[i].sh_name);
    return names;
}

// The test modules report through host alerts; these tests read the UI
// driver's record instead of scripting every note.
std::vector<std::string> uiTexts(host::Host&) {
    // Copies the whole record so far, so a later call repeats the earlier texts, and a text is
    // missing only if it was never shown.
    std::vector<std::string> v;
    for (auto& r : winsi::ui::records())
        v.push_back(r.text);
    return v;
}

// Called before the host is made, so that the setting is in force when the first module raises an
// alert.
void lenientUi() { winsi::configure(winsi::Config().set("ui.strict", "0")); }

// The modules are freed when the host ends, so that each test leaves the
// stand-in's module table as it found it.
host::Settings freeing() {
    host::Settings s;
    s.dlclose = true;
    return s;
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Compares the end of the path, because plug-ins are listed by full path. The size test keeps the
// subtraction from wrapping below zero for a shorter path. The result points into v and is valid
// only as long as v is; it is null if nothing matches.
const host::PluginInfo* byName(const std::vector<host::PluginInfo>& v, const std::string& file) {
    for (auto& p : v)
        if (p.path.size() >= file.size() && p.path.compare(p.path.size() - file.size(), file.size(), file) == 0)
            return &p;
    return nullptr;
}

TEST(PluginModules, ExportOnlyPlugInMainAndCarryResources) {
    auto files = host::Host::pluginFiles(GOOD_PLUGINS, false);
    ASSERT_EQ(files.size(), 2u);
    for (auto& f : files) {
        // RTLD_NOW makes an unresolved symbol fail here rather than at a later call, and
        // RTLD_LOCAL keeps one module's symbols from serving another's lookups.
        void* m = dlopen(f.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m, nullptr) << dlerror();
        EXPECT_NE(dlsym(m, "PlugInMain"), nullptr) << f;
        EXPECT_EQ(dlsym(m, "TestPluginInternal"), nullptr) << f << ": only PlugInMain may be exported";
        dlclose(m);
        auto names = sectionNames(f);
        EXPECT_NE(std::find(names.begin(), names.end(), ".winres"), names.end()) << f;
    }
}

// The parameter goes to pluginFiles: false gives the order by name, true the reverse.
class Phases : public ::testing::TestWithParam<bool> {};

TEST_P(Phases, RunAcrossPluginsInEitherLoadOrder) {
    lenientUi();
    host::Host h(freeing());
    auto files = host::Host::pluginFiles(GOOD_PLUGINS, GetParam());
    for (auto& f : files)
        EXPECT_TRUE(h.loadPlugin(f)) << f;
    h.runPhases();
    for (auto& p : h.plugins())
        EXPECT_EQ(p.state, host::PluginState::Initialised) << p.name << ": " << p.refusal;
    auto texts = uiTexts(h);
    EXPECT_TRUE(has(texts, "Test_Server saw notification 0"));
    EXPECT_TRUE(has(texts, "Test_Client saw notification 0"));
    EXPECT_TRUE(has(texts, "Test_Server caught host error 8"));

    // With a period of 30 ticks nothing is due at 29, the first idle call comes at 30 and the
    // second at 60. A third would need 90.
    h.advanceTicks(29);
    EXPECT_FALSE(has(uiTexts(h), "Test_Client idle 1")) << "first due one period after registration";
    h.advanceTicks(1);
    EXPECT_TRUE(has(uiTexts(h), "Test_Client idle 1"));
    h.advanceTicks(30);
    EXPECT_TRUE(has(uiTexts(h), "Test_Server idle 2"));
    EXPECT_FALSE(has(uiTexts(h), "Test_Server idle 3"));

    h.shutdown();
    // The unload notes appear during shutdown, so the texts must be fetched again.
    texts = uiTexts(h);
    // plugins() is in load order, so entry 0 was loaded first and must be the last to unload.
    auto first = std::find(texts.begin(), texts.end(), std::string(h.plugins()[0].name) + " unloads");
    auto second = std::find(texts.begin(), texts.end(), std::string(h.plugins()[1].name) + " unloads");
    ASSERT_NE(first, texts.end());
    ASSERT_NE(second, texts.end());
    EXPECT_LT(second, first) << "unload runs in reverse load order";
    for (auto& p : h.plugins())
        EXPECT_EQ(p.state, host::PluginState::Unloaded);

    // Loaded through the stand-in: the module is known by its file name.
    HMODULE m = GetModuleHandleA("TestServer.api");
    // The lookup still succeeds after shutdown() because the modules stay loaded until the host
    // object itself ends.
    ASSERT_TRUE(bool(m));
    char name[512];
    ASSERT_GT(GetModuleFileNameA(m, name, sizeof name), 0u);
    EXPECT_EQ(std::string(name).substr(0, 2), "Z:");
}

INSTANTIATE_TEST_SUITE_P(Order, Phases, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Reverse" : "ByName"; });

TEST(Refusal, EachRuleRefusesAndSaysWhy) {
    lenientUi();
    host::Host h(freeing());
    // The results are ignored here, since the table below judges each module. In order by name
    // ZDuplicate.api comes last, when the extension name it claims is already taken.
    for (auto& f : host::Host::pluginFiles(BAD_PLUGINS, false))
        h.loadPlugin(f);
    // A path that cannot be loaded still gets an entry in plugins(), which the None.api row looks
    // up.
    EXPECT_FALSE(h.loadPlugin(testsupport::sandboxDir() + "/no-such-folder/None.api"));
    h.runPhases();
    // Taken after the phases, so that it holds the states the plug-ins ended in; byName returns
    // pointers into this copy.
    auto v = h.plugins();
    struct Case {
        const char* file;
        host::PluginState state;
        const char* why;
    } cases[] = {
        {"OtherClient.api", host::PluginState::Initialised, ""},
        {"OtherServer.api", host::PluginState::Initialised, ""},
        {"BadHandshake.api", host::PluginState::Refused, "handshake answered false"},
        {"BadImport.api", host::PluginState::Refused,
         "set-up procedure answered false; imports that found no table: NoSuchTable 0x10000 (no such table)"},
        {"BadInit.api", host::PluginState::Refused, "init callback answered false or failed"},
        {"ZDuplicate.api", host::PluginState::Refused, "the extension name Test_Server is used already"},
        {"None.api", host::PluginState::Refused, "the module does not load"},
    };
    for (auto& c : cases) {
        const host::PluginInfo* p = byName(v, c.file);
        ASSERT_NE(p, nullptr) << c.file;
        EXPECT_EQ(p->state, c.state) << c.file << ": " << p->refusal;
        EXPECT_NE(p->refusal.find(c.why), std::string::npos) << c.file << ": " << p->refusal;
    }
    auto log = h.logLines();
    // An exception that leaves an init callback stops at the host. It becomes this log line and
    // the refusal of that one plug-in, while the Other modules still reach Initialised.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l == "std::runtime_error (init failed on purpose) escaped from Bad_Init/init";
    }));

    // Thirty ticks are one full idle period, enough for an idle procedure of the refused plug-in
    // to show itself if it were still being called.
    h.advanceTicks(30);
    h.shutdown();
    auto texts = uiTexts(h);
    EXPECT_TRUE(has(texts, "Other_Client unloads"));
    EXPECT_FALSE(has(texts, "Bad_Init unloads")) << "a refused plug-in gets no unload callback";
    EXPECT_FALSE(has(texts, "Bad_Init idle 1"));
}

TEST(Refusal, OldHandshakeVersionIsRefusedByThePlugins) {
    lenientUi();
    host::Settings s = freeing();
    // The modules themselves turn this version down in their handshake, so loadPlugin already
    // fails and no phases are needed.
    s.handshakeVersion = 0x10000;
    host::Host h(s);
    for (auto& f : host::Host::pluginFiles(GOOD_PLUGINS, false))
        EXPECT_FALSE(h.loadPlugin(f));
    for (auto& p : h.plugins())
        EXPECT_NE(p.refusal.find("handshake answered false"), std::string::npos) << p.refusal;
}

TEST(Refusal, SetUpRefusalNamesTheImportsThatFoundNoTable) {
    lenientUi();
    // Versions carry the major number in the upper 16 bits: a host at 4.0 serves 0x40000, which is
    // below the 0x50000 asked for, so both tables are named. The second case withholds AcroView
    // alone, and only that one is named.
    struct Case {
        const char* key;
        const char* value;
        const char* why;
    } cases[] = {
        {"host.version", "4.0", "imports that found no table: AcroSupport 0x50000 (served 0x40000), AcroView 0x50000 (served 0x40000)"},
        {"host.hft.AcroView", "none", "imports that found no table: AcroView 0x50000 (withheld)"},
    };
    for (auto& c : cases) {
        host::Settings s = freeing();
        ASSERT_TRUE(s.set(c.key, c.value));
        host::Host h(s);
        EXPECT_FALSE(h.loadPlugin(std::string(GOOD_PLUGINS) + "/TestServer.api"));
        // A refused plug-in stays in the list; the check also guards the access to entry 0.
        ASSERT_EQ(h.plugins().size(), 1u);
        EXPECT_NE(h.plugins()[0].refusal.find(c.why), std::string::npos) << h.plugins()[0].refusal;
    }
}

TEST(Refusal, ClientWithoutServerIsRefusedAtImport) {
    lenientUi();
    host::Host h(freeing());
    auto files = host::Host::pluginFiles(GOOD_PLUGINS, false);
    auto client = std::find_if(files.begin(), files.end(),
                               [](const std::string& f) { return f.find("TestClient") != std::string::npos; });
    ASSERT_NE(client, files.end());
    // Loading succeeds without the server, because the missing table is noticed only when the
    // phases run.
    ASSERT_TRUE(h.loadPlugin(*client));
    h.runPhases();
    EXPECT_EQ(h.plugins()[0].state, host::PluginState::Refused);
    // refusedAt keeps the state the plug-in had reached, here past its export phase and stopped at
    // import.
    EXPECT_EQ(h.plugins()[0].refusedAt, host::PluginState::Exported);
    // Looked up by its extension name; a name no extension has is not loaded.
    EXPECT_EQ(h.pluginState(h.plugins()[0].name), host::PluginState::Refused);
    EXPECT_EQ(h.pluginState("Test_Server"), host::PluginState::Unloaded);
}

} // namespace
