#pragma once
// The 32-bit .res format that windres writes, read from the ".winres"
// section of an ELF module file. No code of the module runs to find it.
#include <cstdint>
#include <string>
#include <vector>

namespace winsi::files {

struct ResId {
    bool numeric = true;
    uint16_t num = 0;
    std::wstring name; // upper-cased (string ids compare ignoring case)
    bool operator==(const ResId&) const = default;
};

struct ResEntry {
    ResId type, name;
    uint16_t lang = 0;
    size_t offset = 0; // of the data in ResourceSet::bytes
    uint32_t size = 0;
};

struct ResourceSet {
    std::vector<uint8_t> bytes;   // the whole .res image (4-byte aligned data)
    std::vector<ResEntry> entries;
    bool present = false;         // the module had a resource section
};

// Parses a .res image; false when it is malformed.
bool parseRes(std::vector<uint8_t> bytes, ResourceSet& out);

enum class ElfCheck { Ok, NotFound, NotElf, IoError, NoMemory };

// Checks that `path` is an ELF file and reads its ".winres" section (an
// empty set when it has none). A section table or .winres section that does
// not fit inside the file answers NotElf.
ElfCheck readModuleResources(const std::string& path, ResourceSet& out);

// Language choice among entries of one type and name: neutral, the user's
// language, the same primary language, US English, then the first.
const ResEntry* chooseResource(const ResourceSet& set, const ResId& type, const ResId& name,
                               uint16_t userLang, uint32_t& error);
// Exact language.
const ResEntry* findResourceLang(const ResourceSet& set, const ResId& type, const ResId& name,
                                 uint16_t lang, uint32_t& error);

// String `id` from the RT_STRING blocks (UTF-16 converted to UTF-32);
// false when missing or empty.
bool loadStringRes(const ResourceSet& set, uint32_t id, uint16_t userLang, std::wstring& out);

} // namespace winsi::files
