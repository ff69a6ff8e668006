#pragma once
// The host's colour profiles over lcms2: built-in profiles and profile
// files of the configured folders, in lists by code. Every entry answers
// a status (0 success) and never raises.
#include <cstdint>
#include <string>
#include <vector>

namespace hostpdf {

using ACErr = uint32_t;  // four-character status codes, 0 = success

constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) | static_cast<uint32_t>(static_cast<unsigned char>(d));
}

constexpr uint32_t kListRgbStandard = fourCC('r', 'S', 't', 'd');
constexpr uint32_t kListRgbInput = fourCC('r', 'I', 'n', 'p');
constexpr uint32_t kListCmykOutput = fourCC('c', 'S', 'I', 'n');
constexpr uint32_t kListCmykOther = fourCC('c', 'I', 'n', 'p');
constexpr uint32_t kListGrayStandard = fourCC('g', 'S', 't', 'd');
constexpr uint32_t kListGrayInput = fourCC('g', 'I', 'n', 'p');

constexpr ACErr kACBadArgument = (fourCC('b', 'P', 'a', 'r'));
constexpr ACErr kACNoList = (fourCC('n', 'L', 's', 't'));
constexpr ACErr kACBadIndex = (fourCC('n', 'I', 'd', 'x'));
constexpr ACErr kACNoProfile = (fourCC('n', 'P', 'r', 'o'));
constexpr ACErr kACBadProfile = (fourCC('b', 'P', 'r', 'f'));
constexpr ACErr kACNoASCII = (fourCC('n', 'o', 'A', ' '));
constexpr ACErr kACNoLocalized = (fourCC('n', 'o', 'L', ' '));
constexpr ACErr kACNoUnicode = (fourCC('n', 'o', 'U', ' '));

// Settings: folders in Windows form (default C:\Host\Color), the built-ins,
// and the host language that picks the localized description.
void setColourProfileFolders(const std::vector<std::string>& windowsFolders);
void setBuiltinColourProfiles(bool on);
void setColourLanguage(const std::string& hostLanguage);
void resetColourSettings();

ACErr acMakeProfileList(uint32_t* outList, uint32_t code);
ACErr acProfileListCount(uint32_t list, uint32_t* outCount);
ACErr acProfileListItemCopy(uint32_t list, uint32_t index, uint32_t* outProfile);
ACErr acUnReferenceProfileList(uint32_t list);
ACErr acProfileDescriptionASCII(uint32_t profile, char* buf, uint32_t bufChars, uint32_t* outLength);
ACErr acProfileDescriptionLocalized(uint32_t profile, char* buf, uint32_t bufChars, uint32_t* outLength);
ACErr acProfileDescriptionUnicode(uint32_t profile, char16_t* buf, uint32_t bufUnits, uint32_t* outLength);
ACErr acUnReferenceProfile(uint32_t profile);
ACErr acMakeString(const char16_t* text, uint32_t* outString);
ACErr acProfileFromDescription(uint32_t string, uint32_t* outProfile);
ACErr acProfileSize(uint32_t profile, uint32_t* outSize);
ACErr acProfileData(uint32_t profile, void* buf);
ACErr acUnReferenceString(uint32_t string);
// Strings still alive (logged at shut-down: nobody releases them).
size_t acLiveStrings();
// Profiles still alive.
size_t acLiveProfiles();

// Test fault injection: the next call of the entry answers the status
// (non-zero) and changes nothing. Cleared by resetColourSettings.
enum class ColourFaultOp { ProfileFromDescription, ProfileSize, ProfileData };
void injectColourFault(ColourFaultOp op, ACErr status);

} // namespace hostpdf
