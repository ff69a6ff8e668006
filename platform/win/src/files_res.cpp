/*
 * Turns the ".winres" section of a 64-bit ELF file into an in-memory resource set and answers
 * lookups on it. Loading walks the section table with bounded reads, then hands the raw bytes to
 * the .res parser, which records type, name, language and data position per entry. Lookups first
 * gather the entries matching type and name, then settle the language; string lookup builds on
 * that and decodes one slot of a 16-string block. Entries hold offsets into the set's own byte
 * buffer, so the two must stay together.
 */
#include "files_res.h"

#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files_paths.h"

namespace winsi::files {

namespace {
constexpr uint16_t kRtString = 6;
constexpr uint32_t kErrNoSection = 1812, kErrNoType = 1813, kErrNoName = 1814, kErrNoLang = 1815;

// Does no bounds check: the caller must already know that o and o + 1 lie inside the buffer.
// Building the value from single bytes keeps it little-endian and free of alignment needs.
uint16_t rd16(const std::vector<uint8_t>& b, size_t o) { return uint16_t(b[o] | (b[o + 1] << 8)); }
uint32_t rd32(const std::vector<uint8_t>& b, size_t o) {
    return uint32_t(b[o]) | (uint32_t(b[o + 1]) << 8) | (uint32_t(b[o + 2]) << 16) | (uint32_t(b[o + 3]) << 24);
}

// Reads an ordinal or a NUL-terminated UTF-16LE name at o (bounded by end).
bool readId(const std::vector<uint8_t>& b, size_t& o, size_t end, ResId& id) {
    if (o + 2 > end)
        return false;
    if (rd16(b, o) == 0xFFFF) {
        if (o + 4 > end)
            return false;
        id.numeric = true;
        id.num = rd16(b, o + 2);
        o += 4;
        return true;
    }
    id.numeric = false;
    std::u16string s;
    while (true) {
        if (o + 2 > end)
            return false;
        uint16_t u = rd16(b, o);
        o += 2;
        if (u == 0)
            break;
        s += char16_t(u);
    }
    // ResId equality is exact, so names are folded here; a name used for a lookup must be folded
    // the same way to match.
    id.name = detail::foldCase(detail::utf16ToWide(s));
    return true;
}

size_t align4(size_t v) { return (v + 3) & ~size_t(3); }
} // namespace

// Entries store offsets, not pointers, so they stay valid when the buffer is moved into the set at
// the end. After a false return, out may hold entries with no bytes behind them and must be
// discarded.
bool parseRes(std::vector<uint8_t> bytes, ResourceSet& out) {
    out = ResourceSet{};
    out.present = true;
    size_t o = 0, n = bytes.size();
    while (o + 8 <= n) {
        uint32_t dataSize = rd32(bytes, o);
        uint32_t headerSize = rd32(bytes, o + 4);
        // 24 bytes are the two size fields plus the 16 fixed bytes after the ids. This minimum
        // also keeps the language read in range and makes every pass move forward.
        if (headerSize < 16 + 8 || o + headerSize > n || o + headerSize + size_t(dataSize) > n)
            return false;
        size_t hEnd = o + headerSize;
        size_t p = o + 8;
        ResEntry e;
        if (!readId(bytes, p, hEnd, e.type) || !readId(bytes, p, hEnd, e.name))
            return false;
        // The language is found from the header's end because the ids before it vary in length: it
        // sits 6 bytes into the 16-byte tail.
        e.lang = rd16(bytes, hEnd - 10);
        e.offset = hEnd;
        e.size = dataSize;
        // The leading empty entry (type 0, name 0) marks the format.
        bool empty = dataSize == 0 && e.type.numeric && e.type.num == 0 && e.name.numeric && e.name.num == 0;
        if (!empty)
            out.entries.push_back(e);
        // Headers start on 4-byte boundaries: data of 5 bytes from offset 32 ends at 37, so the
        // next header is at 40.
        o = align4(hEnd + dataSize);
    }
    out.bytes = std::move(bytes);
    return true;
}

namespace {
// [offset, offset + size) lies inside a file of `fileSize` bytes; no sum can wrap.
bool fits(uint64_t offset, uint64_t size, uint64_t fileSize) {
    // The first test keeps the subtraction from going below zero. With a file of 100 bytes, offset
    // 90 and size 20 fail because only 10 bytes remain.
    return offset <= fileSize && size <= fileSize - offset;
}

ElfCheck readModuleResourcesUnguarded(const std::string& path, ResourceSet& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ElfCheck::NotFound : ElfCheck::IoError;
    // Closes the descriptor on each return below and also when a vector allocation throws.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return ElfCheck::NotElf;
    const uint64_t fileSize = uint64_t(st.st_size);
    Elf64_Ehdr eh;
    if (::pread(fd, &eh, sizeof eh, 0) != ssize_t(sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64)
        return ElfCheck::NotElf;
    if (eh.e_shnum == 0 && eh.e_shoff == 0)
        return ElfCheck::Ok; // no section table at all: a module without resources
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum)
        return ElfCheck::NotElf;
    // At most 65535 entries of 64 bytes: the product cannot overflow.
    const uint64_t shBytes = uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr);
    if (!fits(eh.e_shoff, shBytes, fileSize))
        return ElfCheck::NotElf;
    std::vector<Elf64_Shdr> sh(eh.e_shnum);
    if (::pread(fd, sh.data(), shBytes, off_t(eh.e_shoff)) != ssize_t(shBytes))
        return ElfCheck::IoError;
    const Elf64_Shdr& strSec = sh[eh.e_shstrndx];
    // A NOBITS section takes no space in the file, so its offset and size describe nothing that
    // could be read.
    if (strSec.sh_type == SHT_NOBITS || !fits(strSec.sh_offset, strSec.sh_size, fileSize))
        return ElfCheck::NotElf;
    // The extra zero byte ends the last name even if the table lacks its own terminator, so strcmp
    // stays inside the buffer.
    std::vector<char> names(strSec.sh_size + 1, '\0');
    if (::pread(fd, names.data(), strSec.sh_size, off_t(strSec.sh_offset)) != ssize_t(strSec.sh_size))
        return ElfCheck::IoError;
    for (const auto& s : sh) {
        if (s.sh_name >= strSec.sh_size || std::strcmp(names.data() + s.sh_name, ".winres") != 0)
            continue;
        if (s.sh_type == SHT_NOBITS || !fits(s.sh_offset, s.sh_size, fileSize))
            return ElfCheck::NotElf;
        std::vector<uint8_t> bytes(s.sh_size);
        if (::pread(fd, bytes.data(), s.sh_size, off_t(s.sh_offset)) != ssize_t(s.sh_size))
            return ElfCheck::IoError;
        if (!parseRes(std::move(bytes), out)) {
            // A damaged section reads as none: every lookup then fails.
            out = ResourceSet{};
        }
        return ElfCheck::Ok;
    }
    return ElfCheck::Ok;
}
} // namespace

ElfCheck readModuleResources(const std::string& path, ResourceSet& out) {
    out = ResourceSet{};
    // Sizes are checked against the file, but a large honest section can
    // still exhaust memory: that is a failed load, never an exception.
    try {
        return readModuleResourcesUnguarded(path, out);
    } catch (const std::bad_alloc&) {
        out = ResourceSet{};
        return ElfCheck::NoMemory;
    }
}

namespace {
// The pointers refer into set.entries and hold only while that vector is unchanged. error is
// written only when the result is empty.
std::vector<const ResEntry*> candidates(const ResourceSet& set, const ResId& type, const ResId& name,
                                        uint32_t& error) {
    std::vector<const ResEntry*> out;
    if (!set.present || set.entries.empty()) {
        error = kErrNoSection;
        return out;
    }
    bool typeSeen = false;
    for (const auto& e : set.entries) {
        if (!(e.type == type))
            continue;
        typeSeen = true;
        if (e.name == name)
            out.push_back(&e);
    }
    if (out.empty())
        error = typeSeen ? kErrNoName : kErrNoType;
    return out;
}
} // namespace

const ResEntry* chooseResource(const ResourceSet& set, const ResId& type, const ResId& name, uint16_t userLang,
                               uint32_t& error) {
    auto c = candidates(set, type, name, error);
    if (c.empty())
        return nullptr;
    // The preference is the outer loop, so a better language wins over file order. With entries
    // 0x0409 and 0x0407 and user language 0x0C07, the third test picks 0x0407, as both share
    // primary language 7. The unary plus gives the lambdas one common function pointer type, which
    // the list needs.
    for (auto pred : {+[](uint16_t l, uint16_t) { return l == 0; },
                      +[](uint16_t l, uint16_t u) { return l == u; },
                      +[](uint16_t l, uint16_t u) { return (l & 0x3FF) == (u & 0x3FF); },
                      +[](uint16_t l, uint16_t) { return l == 0x0409; }})
        for (const auto* e : c)
            if (pred(e->lang, userLang))
                return e;
    return c.front();
}

const ResEntry* findResourceLang(const ResourceSet& set, const ResId& type, const ResId& name, uint16_t lang,
                                 uint32_t& error) {
    auto c = candidates(set, type, name, error);
    for (const auto* e : c)
        if (e->lang == lang)
            return e;
    // An empty candidate list has already set its own error, which must not be overwritten.
    if (!c.empty())
        error = kErrNoLang;
    return nullptr;
}

bool loadStringRes(const ResourceSet& set, uint32_t id, uint16_t userLang, std::wstring& out) {
    out.clear();
    // Keeps the block number within 16 bits: id 65535 gives block 4096.
    if (id > 0xFFFF)
        return false;
    uint32_t err = 0;
    ResId type{true, kRtString, {}};
    // Blocks count from 1 and hold 16 strings each: id 1000 is in block 63, slot 8.
    ResId block{true, uint16_t(id / 16 + 1), {}};
    const ResEntry* e = chooseResource(set, type, block, userLang, err);
    if (!e)
        return false;
    size_t o = e->offset, end = e->offset + e->size;
    // Slots have no index; each is a length in UTF-16 units followed by that many units, so
    // earlier slots must be stepped over one by one.
    for (uint32_t i = 0; i < 16; ++i) {
        if (o + 2 > end)
            return false;
        uint16_t len = rd16(set.bytes, o);
        o += 2;
        if (o + size_t(len) * 2 > end)
            return false;
        if (i == id % 16) {
            std::u16string s;
            for (uint16_t k = 0; k < len; ++k)
                s += char16_t(rd16(set.bytes, o + 2 * k));
            out += detail::utf16ToWide(s);
            return len != 0;
        }
        o += size_t(len) * 2;
    }
    return false;
}

} // namespace winsi::files
