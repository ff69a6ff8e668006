/*
 * Collects the names a command accepts by asking the host at construction, and answers lookups
 * from that snapshot. Every entry is held twice, as narrow text for matching and as the UTF-16
 * original, and an index must mean the same entry in both vectors. For presets it must also match
 * the host's text array, which is kept because getPresetParams hands those texts back. Colour
 * spaces are the three device names followed by the profiles of each list code. An unknown command
 * leaves the list empty.
 */
#include "Qln/QlnCommandParamList.h"

#include "PDFEngine/PDFEngineHostAccess.h"

#include "Encoding/Encoding.h"

#include <cstring>

namespace Qln {
namespace {

// The order here is the order in the finished list. Nothing removes duplicates, so a profile found
// under two codes is listed twice, and find answers the first.
const ASUns32 c_ProfileListCodes[] = {
    HOST_FOURCC('r', 'S', 't', 'd'), HOST_FOURCC('r', 'I', 'n', 'p'), HOST_FOURCC('c', 'S', 'I', 'n'),
    HOST_FOURCC('c', 'I', 'n', 'p'), HOST_FOURCC('g', 'S', 't', 'd'), HOST_FOURCC('g', 'I', 'n', 'p'),
};

// Counted in characters, terminator included, so a description can hold at most 254.
const ASUns32 c_DescriptionBufferChars = 255;

// A description length counts its terminating NUL; anything outside the
// buffer is no description at all.
bool usableLength(ASUns32 length) { return length >= 1 && length <= c_DescriptionBufferChars; }

std::string narrow(const std::u16string& units) { return Encoding::convert<std::string>(PDFEngine::fromUTF16(units)); }

// One reference to the list, given back when the holder leaves scope; zero means that none was
// obtained.
struct CProfileListHolder {
    ACProfileList list = 0;
    ~CProfileListHolder() {
        if (list)
            ACUnReferenceProfileList(list);
    }
};

struct CProfileHolder {
    ACProfile profile = 0;
    ~CProfileHolder() {
        if (profile)
            ACUnReferenceProfile(profile);
    }
};

} // namespace

CCommandParamList::CPresetTexts::~CPresetTexts() {
    if (!texts)
        return;
    // The texts go first because the array holds the only pointers to them; the array itself is
    // freed last.
    for (int32_t i = 0; i < count; ++i)
        if (texts[i])
            ASTextDestroy(texts[i]);
    ASfree(texts);
}

CCommandParamList::CCommandParamList(int32_t command) {
    if (command == cmdOptimize)
        buildPresetList();
    else if (command == cmdBlendColorSpace)
        buildColorSpaceList();
}

CCommandParamList::~CCommandParamList() = default;

void CCommandParamList::buildPresetList() {
    ASText* texts = nullptr;
    const ASInt32 count = AVGetOptimizerPresets(&texts);
    // Stored in the member before any name is converted: if a later step throws, the member's
    // destructor still releases the host's texts.
    m_Presets.texts = texts;
    // A null array or a negative count becomes 0, so neither the loop below nor the destructor
    // touches an entry that is not there.
    m_Presets.count = texts && count > 0 ? count : 0;
    for (int32_t i = 0; i < m_Presets.count; ++i) {
        const ASUTF16Val* units = ASTextGetUnicode(m_Presets.texts[i]);
        // A preset without Unicode text is listed under an empty name and not skipped, since
        // skipping it would shift every later index away from its entry in the host's array.
        const std::u16string text = units ? std::u16string(units) : std::u16string();
        m_Names.push_back(narrow(text));
        m_UnicodeNames.push_back(text);
    }
    m_Count = int32_t(m_Names.size());
}

void CCommandParamList::buildColorSpaceList() {
    for (const char* device : {"DeviceCMYK", "DeviceRGB", "DeviceGray"}) {
        m_Names.push_back(device);
        m_UnicodeNames.push_back(PDFEngine::toUTF16(Encoding::convert<std::wstring>(std::string(device))));
    }
    // The answer is the size of the whole vector, device names included: 3 device spaces and 10
    // profiles give a count of 13.
    m_Count = addAllICCProfileNames(m_Names, m_UnicodeNames);
}

int32_t CCommandParamList::find(const std::string& name) const {
    // The comparison is exact, including case. For a name that occurs more than once, later
    // entries can be reached only by index.
    for (int32_t i = 0; i < m_Count; ++i)
        if (m_Names[size_t(i)] == name)
            return i;
    return -1;
}

std::string CCommandParamList::getName(int32_t index) const {
    if (index < 0 || index >= m_Count)
        return std::string();
    return m_Names[size_t(index)];
}

std::u16string CCommandParamList::getUnicodeName(int32_t index) const {
    if (index < 0 || index >= m_Count)
        return std::u16string();
    return m_UnicodeNames[size_t(index)];
}

void CCommandParamList::getPresetParams(int32_t index, AVDoc avdoc, void* record) const {
    // The third test matters for a colour space list: index 0 is within m_Count there, but the
    // preset count is 0, so no text is read from the missing array.
    if (index < 0 || index >= m_Count || index >= m_Presets.count)
        return;
    AVGetOptimizerParamsForPreset(m_Presets.texts[index], avdoc, record);
}

// The list is a temporary, but getNames returns a copy, so the names outlive the host texts they
// were made from.
std::vector<std::string> getOptimizerSettingList() { return CCommandParamList(cmdOptimize).getNames(); }

std::vector<std::string> getColorSpaceList() { return CCommandParamList(cmdBlendColorSpace).getNames(); }

CProfileDescriptions getProfileDescriptions(ACProfile profile) {
    // The three queries are independent, so one that fails leaves only its own field empty. A
    // reported length of 5 gives 4 characters, the last being the terminator; 0 or anything above
    // 255 is ignored.
    CProfileDescriptions result;
    {
        ASUTF16Val buffer[c_DescriptionBufferChars] = {};
        ASUns32 length = 0;
        if (ACProfileDescriptionUnicode(profile, buffer, c_DescriptionBufferChars, &length) == 0 &&
            usableLength(length))
            result.unicode.assign(buffer, length - 1);
    }
    {
        char buffer[c_DescriptionBufferChars] = {};
        ASUns32 length = 0;
        if (ACProfileDescriptionLocalized(profile, buffer, c_DescriptionBufferChars, &length) == 0 &&
            usableLength(length))
            result.localized.assign(buffer, length - 1);
    }
    {
        char buffer[c_DescriptionBufferChars] = {};
        ASUns32 length = 0;
        if (ACProfileDescriptionASCII(profile, buffer, c_DescriptionBufferChars, &length) == 0 &&
            usableLength(length))
            result.ascii.assign(buffer, length - 1);
    }
    return result;
}

std::u16string chooseDescription(const CProfileDescriptions& descriptions) {
    if (!descriptions.unicode.empty())
        return descriptions.unicode;
    // Reached only without a Unicode description. The narrow text is converted so that callers get
    // UTF-16 either way; if all three are empty the result is empty too.
    const std::string& narrowText = !descriptions.localized.empty() ? descriptions.localized : descriptions.ascii;
    return PDFEngine::toUTF16(Encoding::convert<std::wstring>(narrowText));
}

int32_t addICCProfileNames(std::vector<std::string>& names, std::vector<std::u16string>& unicodeNames,
                           ASUns32 listCode) {
    // A host without a colour engine lists the device spaces alone.
    if (!gAcroColorHFT)
        return int32_t(names.size());
    DURING
        CProfileListHolder list;
        if (ACMakeProfileList(&list.list, listCode) == 0 && list.list) {
            ASUns32 count = 0;
            if (ACProfileListCount(list.list, &count) == 0) {
                for (ASUns32 i = 0; i < count; ++i) {
                    // Declared inside the loop, so each profile is released before the next is
                    // fetched.
                    CProfileHolder profile;
                    // An item that cannot be copied is passed over without leaving a gap, so a
                    // position in the names is not the engine's item index.
                    if (ACProfileListItemCopy(list.list, i, &profile.profile) != 0 || !profile.profile)
                        continue;
                    const std::u16string description = chooseDescription(getProfileDescriptions(profile.profile));
                    // The narrow form is made before either vector grows, so a failed conversion
                    // leaves both at the same length.
                    names.push_back(narrow(description));
                    unicodeNames.push_back(description);
                }
            }
        }
    HANDLER
        // What was read before the host failed stays listed.
    END_HANDLER
    return int32_t(names.size());
}

int32_t addAllICCProfileNames(std::vector<std::string>& names, std::vector<std::u16string>& unicodeNames) {
    // Each call appends to the same two vectors, and a code that yields nothing does not stop the
    // ones after it.
    for (ASUns32 code : c_ProfileListCodes)
        addICCProfileNames(names, unicodeNames, code);
    return int32_t(names.size());
}

} // namespace Qln
