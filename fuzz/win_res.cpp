// The Windows stand-in's resource reader: the input is a .res image, placed
// as the ".winres" section of a small ELF file C:\Fuzz\Res.dll that is
// loaded as a data file. Then strings, the dialogs of a few ids (created
// modeless) and the version block (through ZNT's reader) are looked up.
#include <windows.h>

#include "ZNTPrefs.h"

#include "fuzz_support.h"

#include <elf.h>

#include <cstring>
#include <string>

namespace {

// An ELF64 header, the section names and the resource bytes, then the
// section table: null, .shstrtab, .winres.
std::string elfAround(const uint8_t* data, size_t size) {
    const char names[] = "\0.shstrtab\0.winres";
    std::string file(sizeof(Elf64_Ehdr), '\0');
    const size_t namesAt = file.size();
    file.append(names, sizeof names);
    while (file.size() % 8)
        file.push_back('\0');
    const size_t resAt = file.size();
    file.append(reinterpret_cast<const char*>(data), size);
    while (file.size() % 8)
        file.push_back('\0');
    const size_t tableAt = file.size();
    Elf64_Shdr sections[3] = {};
    sections[1].sh_name = 1;
    sections[1].sh_type = SHT_STRTAB;
    sections[1].sh_offset = namesAt;
    sections[1].sh_size = sizeof names;
    sections[2].sh_name = 11;
    sections[2].sh_type = SHT_PROGBITS;
    sections[2].sh_offset = resAt;
    sections[2].sh_size = size;
    file.append(reinterpret_cast<const char*>(sections), sizeof sections);
    Elf64_Ehdr header = {};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_shoff = tableAt;
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = 3;
    header.e_shstrndx = 1;
    std::memcpy(file.data(), &header, sizeof header);
    return file;
}

INT_PTR CALLBACK dialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    fuzz::writeFile(L"C:\\Fuzz\\Res.dll", elfAround(data, size));
    fuzz::LeftoverCheck check;
    HMODULE module = LoadLibraryExW(L"C:\\Fuzz\\Res.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return 0;
    wchar_t text[64];
    for (UINT id : {0u, 1u, 15u, 16u, 100u, 1000u, 20000u, 65535u})
        LoadStringW(module, id, text, 64);
    for (WORD id : {1, 100, 101, 20000, 30200}) {
        HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(id), nullptr, dialogProc, 0);
        if (dialog)
            DestroyWindow(dialog);
    }
    std::string value;
    bool debug = false;
    ZNTReadVersionString(module, "FileVersion", value, &debug);
    ZNTReadVersionString(module, "ProductName", value, nullptr);
    FreeLibrary(module);
    return 0;
}
