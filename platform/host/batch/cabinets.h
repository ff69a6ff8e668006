#pragma once
// The host's cabinets (ASCab): typed key-value trees with ownership rules,
// their served ASExtra entries and the versioned binary serialisation:
//
//   file    := "HCAB" · version u16 = 1 · reserved u16 = 0 · cab
//   cab     := count u32 · entry{count}
//   entry   := keyLen u16 · key · type u8 · payload
//   payload := null: - · bool: u8 · int: i32 · atom: len u16 + bytes · double: 8 bytes
//            · string, binary: len u32 + bytes · text: units u32 + UTF-16LE · cab: cab
//
// little-endian, entries in ascending byte order of their keys. The reader
// checks every length, type, depth and count and answers no cabinet for
// anything malformed.
#include "service.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host::batch {

enum CabType : ASInt32 {
    cabNull = 0,
    cabBool = 1,
    cabInt = 2,
    cabAtom = 3,
    cabDouble = 4,
    cabString = 5,
    cabText = 6,
    cabBinary = 7,
    cabCab = 8,
};
constexpr size_t kMaxKeyBytes = 1024;
constexpr int kMaxDepth = 64;

// A cabinet as plain data, for the host's own code (sequence files, commands)
// and for the serialisation.
struct CabValue;
using CabData = std::map<std::string, CabValue>;
struct CabValue {
    CabType type = cabNull;
    bool b = false;
    int32_t i = 0;
    double d = 0;
    std::string bytes;    // atom name, string, binary
    std::u16string units; // text
    std::shared_ptr<CabData> cab;
};

// Bytes of a cabinet file; the reader answers nothing for a malformed one.
std::string serialize(const CabData& cab);
std::optional<CabData> deserialize(const std::string& bytes);
// One line per key, indented by depth: key, type, value.
std::string dumpText(const CabData& cab);
const char* typeName(CabType t);

// Live cabinets of the current host.
ASCab cabNew(CabData data = {});
CabData cabData(ASCab cab);
// Replaces the whole content (the cabinet keeps its id).
void cabAssign(ASCab cab, const CabData& data);
size_t liveCabinets();

// Installs the ASExtra cabinet entries; called by the batch service.
void installCabinetEntries();
// The count of cabinets still alive, for the log at shut-down.
void logLeftoverCabinets();

} // namespace host::batch
