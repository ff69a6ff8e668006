#pragma once
// The valid parameter names of one of Quillon's commands, built from the
// host each time: command 0 takes an optimizer preset, command 1 a colour
// space (a device space or a colour profile the host knows).
#include "PIHeaders.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Qln {

enum ECommand : int32_t {
    cmdOptimize = 0,
    cmdBlendColorSpace = 1,
};

class CCommandParamList {
public:
    explicit CCommandParamList(int32_t command);
    virtual ~CCommandParamList();
    CCommandParamList(const CCommandParamList&) = delete;
    CCommandParamList& operator=(const CCommandParamList&) = delete;

    // First index of exactly this name, or -1.
    int32_t find(const std::string& name) const;
    // Empty outside 0 .. count - 1.
    std::string getName(int32_t index) const;
    std::vector<std::string> getNames() const { return m_Names; }
    // The host's own UTF-16 text of a name (a profile whose description the
    // code page cannot hold is still reachable through it).
    std::u16string getUnicodeName(int32_t index) const;
    int32_t getCount() const { return m_Count; }

    // Fills the 164-byte optimizer record from the preset at the index
    // (command 0); an index outside the list leaves the record alone.
    void getPresetParams(int32_t index, AVDoc avdoc, void* record) const;

private:
    // The host's preset texts and their array, released together.
    struct CPresetTexts {
        ASText* texts = nullptr;
        int32_t count = 0;
        ~CPresetTexts();
    };

    void buildPresetList();
    void buildColorSpaceList();

    int32_t m_Count = 0;
    CPresetTexts m_Presets;
    std::vector<std::string> m_Names;
    std::vector<std::u16string> m_UnicodeNames;
};

std::vector<std::string> getOptimizerSettingList();
std::vector<std::string> getColorSpaceList();

// The three descriptions of a profile; each may be empty.
struct CProfileDescriptions {
    std::string ascii;
    std::string localized;
    std::u16string unicode;
};
CProfileDescriptions getProfileDescriptions(ACProfile profile);
// The description a profile is listed under: Unicode, else localized, else ASCII.
std::u16string chooseDescription(const CProfileDescriptions& descriptions);

// Append the descriptions of one list code (or of all six) to names (narrow)
// and unicodeNames; answer the number of names held afterwards.
int32_t addICCProfileNames(std::vector<std::string>& names, std::vector<std::u16string>& unicodeNames,
                           ASUns32 listCode);
int32_t addAllICCProfileNames(std::vector<std::string>& names, std::vector<std::u16string>& unicodeNames);

} // namespace Qln
