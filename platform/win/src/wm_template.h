#pragma once
// Dialog templates in the packed binary forms that windres writes (DIALOG and
// DIALOGEX). Every read is checked against the size of the data; a template
// that does not fit is refused, never read past.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace winsi::wm {

// A name or ordinal field of a template (menu, class, title).
struct NameOrOrdinal {
    bool present = false; // 0x0000 means none
    bool ordinal = false;
    uint16_t number = 0;
    std::wstring name;
};

struct DialogItemTemplate {
    DWORD helpId = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t id = 0; // 16 bits in DIALOG, 32 in DIALOGEX
    NameOrOrdinal cls;
    NameOrOrdinal title;
    std::vector<uint8_t> creationData;
};

struct DialogTemplate {
    bool extended = false;
    DWORD helpId = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu;
    NameOrOrdinal cls;
    std::wstring title;
    bool hasFont = false;
    uint16_t pointSize = 0;
    uint16_t weight = 0;
    uint8_t italic = 0;
    uint8_t charset = 0;
    std::wstring face;
    std::vector<DialogItemTemplate> items;
};

// Parses the template at `data`, of which `size` bytes may be read (the
// resource's size; SIZE_MAX for a template built in memory, whose size is
// not known). False with *error = ERROR_RESOURCE_DATA_NOT_FOUND when a field
// lies beyond the data or a string is not terminated inside it.
bool parseDialogTemplate(const void* data, size_t size, DialogTemplate& out, DWORD* error);

// The predefined class names of the ordinals 0x80-0x85 ("Button" ...), or
// empty for another number.
std::wstring predefinedClassName(uint16_t ordinal);

} // namespace winsi::wm
