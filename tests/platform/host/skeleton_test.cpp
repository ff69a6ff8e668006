/*
 * Loads a probe plug-in through host::PluginModule, calls its entry point and checks which symbols
 * it exports, then reads the same ELF file directly to confirm that it carries a resource section.
 */
#include <gtest/gtest.h>

#include <elf.h>
#include <fstream>
#include <vector>

#include "loader.h"

namespace {

std::vector<std::string> sectionNames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    if (bytes.size() < sizeof(Elf64_Ehdr))
        return names;
    auto* eh = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    auto* sh = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + eh->e_shoff);
    // Section names are stored as offsets into the string table that e_shstrndx selects, so that
    // table is located before the loop.
    const char* strtab = bytes.data() + sh[eh->e_shstrndx].sh_offset;
    for (int i = 0; i < eh->e_shnum; ++i)
        names.emplace_back(strtab + sh[i].sh_name);
    return names;
}

TEST(HostSkeleton, LoadsModuleAndCallsPlugInMain) {
    host::PluginModule m(PROBE_MODULE);
    // The probe returns its argument plus one, so 42 shows that the argument arrived and the
    // result came back.
    EXPECT_EQ(m.callMain(41), 42);
    EXPECT_TRUE(m.exports("PlugInMain"));
    // The probe's source gives probeInternal default visibility, so the attribute alone does not
    // decide what counts as exported.
    EXPECT_FALSE(m.exports("probeInternal")) << "only PlugInMain may be exported";
}

TEST(HostSkeleton, ModuleCarriesCompiledResources) {
    auto names = sectionNames(PROBE_MODULE);
    EXPECT_NE(std::find(names.begin(), names.end(), ".winres"), names.end());
}

TEST(HostSkeleton, MissingModuleIsAnError) {
    EXPECT_THROW(host::PluginModule("/nonexistent/None.api"), host::LoadError);
}

} // namespace
