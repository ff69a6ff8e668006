#pragma once
// The PDF optimizer: presets from the host's preset file (or the built-in
// set), the 164-byte parameter record they fill, and a run that writes an
// optimized copy of a document through qpdf.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPDF;

namespace hostpdf {

enum OptimizerOption : uint32_t {
    kOptCompressStreams = 0x1,
    kOptRecompressFlate = 0x2,
    kOptOptimizeImages = 0x4,
    kOptKeepInlineImages = 0x8,
    kOptLinearize = 0x10,
    kOptRemoveMetadata = 0x20,
    kOptRemoveThumbnails = 0x40,
    kOptRemoveJavaScript = 0x80,
    kOptRemoveEmbeddedFiles = 0x100,
    kOptRemoveBookmarks = 0x200,
    kOptRemoveStructure = 0x400,
    kOptRemovePieceInfo = 0x800,
    kOptCoalesceContents = 0x1000,
    kOptRemovePageLabels = 0x2000,
    kOptGenerateAppearances = 0x4000,
    kOptRemoveUnreferencedResources = 0x8000,
    // "auto": the same pass, run only when pages share resource dictionaries
    // (where unused resources gather); otherwise, as in qpdf's own rewrite,
    // no page contents are parsed.
    kOptRemoveUnreferencedShared = 0x10000,
};

constexpr uint32_t kOptimizerRecordTag = 0x51505231;  // "QPR1"

// Laid out as on 32-bit Windows; the caller owns bytes 0-11.
struct OptimizerRecord {
    uint32_t size;         // 164
    uint32_t destPath;     // ASPathName
    uint32_t destFileSys;  // ASFileSys
    uint32_t tag;          // kOptimizerRecordTag once filled
    uint32_t presetNumber; // 1-based
    uint32_t options;      // OptimizerOption bits
    int32_t objectStreams; // 0 preserve, 1 disable, 2 generate
    int32_t decodeLevel;   // 0 none, 1 generalized, 2 specialized, 3 all
    int32_t compressionLevel;
    int32_t imageMinWidth;
    int32_t imageMinHeight;
    int32_t imageMinArea;
    int32_t jpegQuality;
    int32_t flatten;       // 0 no, 1 all, 2 print, 3 screen
    int16_t minMajor;      // 0.0 = keep
    int16_t minMinor;
    char presetName[64];   // UTF-8, for the journal
    uint8_t reserved[40];
};
static_assert(sizeof(OptimizerRecord) == 164);
static_assert(offsetof(OptimizerRecord, destPath) == 4);
static_assert(offsetof(OptimizerRecord, destFileSys) == 8);
static_assert(offsetof(OptimizerRecord, tag) == 12);
static_assert(offsetof(OptimizerRecord, options) == 20);
static_assert(offsetof(OptimizerRecord, objectStreams) == 24);
static_assert(offsetof(OptimizerRecord, compressionLevel) == 32);
static_assert(offsetof(OptimizerRecord, imageMinArea) == 44);
static_assert(offsetof(OptimizerRecord, jpegQuality) == 48);
static_assert(offsetof(OptimizerRecord, flatten) == 52);
static_assert(offsetof(OptimizerRecord, minMajor) == 56);
static_assert(offsetof(OptimizerRecord, minMinor) == 58);
static_assert(offsetof(OptimizerRecord, presetName) == 60);
static_assert(offsetof(OptimizerRecord, reserved) == 124);

struct Preset {
    std::string name;
    uint32_t options = kOptCompressStreams;
    int32_t objectStreams = 0;
    int32_t decodeLevel = 1;
    int32_t compressionLevel = 0;
    int32_t imageMinWidth = 0, imageMinHeight = 0, imageMinArea = 0;
    int32_t jpegQuality = 75;
    int32_t flatten = 0;
    bool keepVersion = true;
    int16_t minMajor = 0, minMinor = 0;
};

// The preset file (Windows form); the default is the host's settings folder.
void setPresetFile(const std::string& windowsPath);
const std::string& presetFile();
// The presets in the host's order, read anew each time: the built-in set
// when the file is missing; a preset with an unknown key or a bad value is
// dropped with a log line.
std::vector<Preset> optimizerPresets();
std::vector<Preset> parsePresets(const std::string& text);
std::vector<Preset> builtinPresets();

// Fills bytes 12-163 from the named preset (raises 103 for an unknown one);
// pddoc (or 0) supplies the version that "keep" writes.
void fillOptimizerRecord(const std::string& presetName, uint32_t pddoc, OptimizerRecord& rec);

// (pages done, pages in all, phase 1 working / 2 writing / 3 finished)
using OptimizerProgress = std::function<void(int32_t done, int32_t total, int32_t phase)>;
// qpdf's process-wide deflate level (-1: zlib's default). qpdf has no
// getter: the host keeps the level it set, and a run that changes it for a
// preset puts the one in force before it back.
int flateLevel();
void setFlateLevel(int level);

// Writes the optimized document to destination (Windows form); the open
// document is not changed in memory or on disk.
void runOptimizer(uint32_t pddoc, const OptimizerRecord& rec, const std::string& destination,
                  const OptimizerProgress& progress = {});

// The object-level steps of the optimizer alone (removals, appearances,
// flattening, unreferenced resources, per-page clean-up), for the host's
// batch commands; images are optimized only when the record asks.
void runObjectSteps(QPDF& q, const OptimizerRecord& rec);

} // namespace hostpdf
