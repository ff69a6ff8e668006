/*
 * Serves ICC colour profiles through numbered handles for lists, profiles and strings. Each new
 * list scans the configured folders again, sorts the files by a four-character list code taken
 * from profiles.lst or else from the file's header, and puts a matching built-in profile first.
 * Lists and profile handles share the same immutable data, so a profile copied from a list
 * outlives it. lcms2 validates the files and reads their descriptions, while size and data calls
 * use the stored bytes. Folders, built-in switch, language and pending injected statuses are
 * process-wide, and the ac functions report failure by status code.
 */
#include "colour.h"

#include "owners.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include <lcms2.h>

#include "errors.h"
#include "handles.h"
#include "paths.h"
#include "text.h"

namespace hostpdf {
namespace {

// Not changed once made: lists and profile handles hold it through shared pointers to const.
struct ProfileData {
    std::string name;   // file name, or the built-in's description
    std::string bytes;  // the ICC data
};

// A snapshot from when the list was made; later changes to folders or settings do not reach it.
struct ListRec {
    std::vector<std::shared_ptr<const ProfileData>> items;
};
struct ProfileRec {
    std::shared_ptr<const ProfileData> data;
};
struct StringRec {
    std::u16string text;
};

HandleTable<ListRec>& lists() {
    static HandleTable<ListRec> t(host::kTagProfileLists);
    return t;
}
HandleTable<ProfileRec>& profiles() {
    static HandleTable<ProfileRec> t(host::kTagProfiles);
    return t;
}
HandleTable<StringRec>& strings() {
    static HandleTable<StringRec> t(host::kTagProfileStrings);
    return t;
}

std::vector<std::string> g_folders{"C:\\Host\\Color"};
bool g_builtins = true;
// Used for localized descriptions only; a code that acProfileDescriptionLocalized does not know is
// treated as US English.
std::string g_language = "ENU";

// Both the set of codes acMakeProfileList accepts and the order in which acProfileFromDescription
// searches the lists.
const uint32_t kCodes[] = {kListRgbStandard, kListRgbInput,     kListCmykOutput,
                           kListCmykOther,   kListGrayStandard, kListGrayInput};

// lcms2 handles, closed on every way out.
struct Profile {
    cmsHPROFILE h;
    // The handle is null when lcms2 rejects the bytes, so users test h first.
    explicit Profile(const std::string& bytes)
        : h(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()))) {}
    ~Profile() {
        if (h) cmsCloseProfile(h);
    }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
};

// Takes over the handle and closes it on success and failure alike. The first call, with no
// buffer, asks for the size; a failure gives an empty string.
std::string saveToMemory(cmsHPROFILE h) {
    cmsUInt32Number size = 0;
    std::string bytes;
    if (cmsSaveProfileToMem(h, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(h, bytes.data(), &size)) bytes.clear();
    }
    cmsCloseProfile(h);
    return bytes;
}

void describe(cmsHPROFILE h, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    // lcms2 stores its own copy of the tag, so the text can be freed right after. This has to
    // happen before saveToMemory, which closes the profile.
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
}

const ProfileData& builtinRgb() {
    // Built once, on first use, and kept, so the pointers buildList makes to it stay valid.
    static const ProfileData data = [] {
        cmsHPROFILE h = cmsCreate_sRGBProfile();
        describe(h, "sRGB (built-in)");
        return ProfileData{"sRGB (built-in)", saveToMemory(h)};
    }();
    return data;
}

const ProfileData& builtinGray() {
    static const ProfileData data = [] {
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
        cmsHPROFILE h = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
        cmsFreeToneCurve(gamma);
        describe(h, "Gray Gamma 2.2 (built-in)");
        return ProfileData{"Gray Gamma 2.2 (built-in)", saveToMemory(h)};
    }();
    return data;
}

// The big-endian 32-bit field of an ICC file at `at`, 0 past its end.
uint32_t field(const std::string& bytes, uint64_t at) {
    // The position is 64 bits wide, so adding to an offset read from a 32-bit field cannot wrap
    // around and pass the test.
    if (at + 4 > bytes.size()) return 0;
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// The list code of a profile from its header, 0 for none.
uint32_t classify(const std::string& bytes) {
    Profile p(bytes);
    // An ICC header takes 128 bytes, with the device class at 12 and the colour space at 16.
    if (!p.h || bytes.size() < 128) return 0;
    // The header's colour space is whatever 32-bit value the file holds
    // (lcms2 checks only the device class), most of them none of lcms2's
    // enumerators: both fields are read as the big-endian integers they are,
    // never into lcms2's enum types.
    const uint32_t cls = field(bytes, 12), space = field(bytes, 16);
    bool standard = cls == cmsSigDisplayClass || cls == cmsSigColorSpaceClass;
    // Input and output classes share one list for RGB and for gray. Only CMYK gives output
    // profiles a list of their own: an RGB printer profile gets kListRgbInput, a CMYK one
    // kListCmykOutput.
    bool inout = cls == cmsSigInputClass || cls == cmsSigOutputClass;
    if (space == cmsSigRgbData) return standard ? kListRgbStandard : inout ? kListRgbInput : 0;
    if (space == cmsSigGrayData) return standard ? kListGrayStandard : inout ? kListGrayInput : 0;
    if (space == cmsSigCmykData) {
        if (cls == cmsSigOutputClass) return kListCmykOutput;
        return standard || cls == cmsSigInputClass ? kListCmykOther : 0;
    }
    return 0;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string readAll(const std::string& linuxPath, bool& ok) {
    std::ifstream in(linuxPath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    // False when the file could not be opened. An empty file counts as read and is dropped later
    // by the size test in scanFolders.
    ok = static_cast<bool>(in) || in.eof();
    return s.str();
}

// "name = code" lines of a folder's profiles.lst.
std::map<std::string, uint32_t> overrides(const std::string& folder) {
    std::map<std::string, uint32_t> out;
    std::ifstream in(folder + "/profiles.lst");
    std::string line;
    while (std::getline(in, line)) {
        // Lines ending in CR LF leave the CR behind, which would otherwise become part of the
        // code.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        auto trim = [](std::string s) {
            size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
            return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
        };
        std::string name = trim(line.substr(0, eq)), code = trim(line.substr(eq + 1));
        // Lines without a name or with a code over four characters are ignored. Shorter codes are
        // padded with blanks, so "ab" is read as "ab" and two blanks.
        if (name.empty() || code.size() > 4) continue;
        code.resize(4, ' ');
        // Keys are lower case to match the folded file names in scanFolders; of two lines for one
        // name, the later wins.
        out[lower(name)] = fourCC(code[0], code[1], code[2], code[3]);
    }
    return out;
}

struct FileProfile {
    std::string key;  // case-folded file name, the order of the lists
    uint32_t code;
    std::shared_ptr<const ProfileData> data;
};

// Reads each usable folder afresh. A folder whose path cannot be converted is logged, one that
// cannot be opened is passed over silently, and neither stops the scan.
std::vector<FileProfile> scanFolders() {
    std::vector<FileProfile> found;
    for (const std::string& w : g_folders) {
        std::string folder;
        try {
            folder = HostPath::fromUser(w).linux;
        } catch (const HostError&) {
            logLine("colour profile folder not usable: " + w);
            continue;
        }
        host::DirPtr d{::opendir(folder.c_str())};
        if (!d) continue;
        std::map<std::string, uint32_t> codes = overrides(folder);
        while (dirent* e = ::readdir(d.get())) {
            std::string name = e->d_name;
            std::string l = lower(name);
            // At least one character must precede the extension; the length test also keeps size
            // minus 4 from wrapping.
            if (l.size() < 5 || (l.compare(l.size() - 4, 4, ".icc") != 0 && l.compare(l.size() - 4, 4, ".icm") != 0))
                continue;
            bool ok = false;
            std::string bytes = readAll(folder + "/" + name, ok);
            // The order matters: the size test ensures that offset 36, where an ICC header has its
            // "acsp" signature, exists before it is compared. lcms2 is asked last, as the
            // costliest test.
            if (!ok || bytes.size() < 128 || bytes.compare(36, 4, "acsp") != 0 || !Profile(bytes).h) {
                logLine("colour profile skipped (unreadable or no valid header): " + folder + "/" + name);
                continue;
            }
            auto it = codes.find(l);
            // A line in profiles.lst overrides the header, which is examined only when there is
            // none.
            uint32_t code = it != codes.end() ? it->second : classify(bytes);
            found.push_back({l, code, std::make_shared<ProfileData>(ProfileData{name, std::move(bytes)})});
        }
    }
    // Directory order is arbitrary, so sorting makes list indexes repeatable. Being stable, it
    // keeps files of the same name in folder order: with a.icc in two folders, the one from the
    // first folder comes first.
    std::stable_sort(found.begin(), found.end(), [](const FileProfile& a, const FileProfile& b) { return a.key < b.key; });
    return found;
}

std::vector<std::shared_ptr<const ProfileData>> buildList(uint32_t code, const std::vector<FileProfile>& files) {
    std::vector<std::shared_ptr<const ProfileData>> out;
    if (g_builtins) {
        // Shared, never freed: the built-ins live for the process.
        static const std::shared_ptr<const ProfileData> rgb(&builtinRgb(), [](const ProfileData*) {});
        static const std::shared_ptr<const ProfileData> gray(&builtinGray(), [](const ProfileData*) {});
        // Built-ins go in before the files, so they have index 0 in their lists and win a search
        // by description there.
        if (code == kListRgbStandard) out.push_back(rgb);
        if (code == kListGrayStandard) out.push_back(gray);
    }
    for (const FileProfile& f : files)
        if (f.code == code) out.push_back(f.data);
    return out;
}

// lcms2 makes room for every record a multi-localized text says it holds
// before it reads the first: a profile of a few hundred bytes whose
// description claims 2^25 records cost 400 MB and seconds at each read. A
// description whose records cannot fit in its tag is none, as lcms2 finds
// too once it runs out of bytes, and is never handed to lcms2.
bool descriptionFits(const std::string& bytes) {
    // lcms2 refuses a profile of more than 100 tags.
    const uint64_t tags = std::min<uint64_t>(field(bytes, 128), 100);
    // The tag count is at 128 and entries of 12 bytes follow from 132: signature, offset, size.
    // Two tags have entries at 132 and 144 and end at 156.
    for (uint64_t entry = 132; entry < 132 + 12 * tags && entry + 12 <= bytes.size(); entry += 12) {
        const uint64_t offset = field(bytes, entry + 4);
        // Only a description of type "mluc" carries a record count to check. The bounds test must
        // come before the comparison, which throws for a start past the end.
        if (field(bytes, entry) != cmsSigProfileDescriptionTag || offset + 16 > bytes.size() ||
            bytes.compare(offset, 4, "mluc") != 0)
            continue;
        // The tag's own size is not enough: the room also ends where the file does.
        const uint64_t room = std::min<uint64_t>(field(bytes, entry + 8), bytes.size() - offset);
        // An "mluc" tag has 16 bytes of header, with the record count at 8, and 12 bytes for each
        // record. Two records need 40 bytes, so a room of 39 is refused.
        if (16 + 12 * uint64_t{field(bytes, offset + 8)} > room) return false;
    }
    return true;
}

std::u16string fromWide(const wchar_t* w, size_t n) {
    std::wstring text;
    for (size_t i = 0; i < n && w[i]; ++i) text += w[i];
    return utf16FromWide(text);
}

// Gives the US English description, or nothing when lcms2 finds none. acProfileDescriptionUnicode
// and acProfileFromDescription both use it, so a description handed out uncut can be used to find
// its profile again.
std::optional<std::u16string> unicodeDescription(const ProfileData& data) {
    Profile p(data.bytes);
    if (!p.h || !descriptionFits(data.bytes)) return std::nullopt;
    cmsUInt32Number bytes = cmsGetProfileInfo(p.h, cmsInfoDescription, "en", "US", nullptr, 0);
    if (bytes == 0) return std::nullopt;
    // lcms2 counts in bytes, not characters. The extra zero element ends the text: with a wchar_t
    // of 4 bytes, 40 bytes make 11 elements.
    std::vector<wchar_t> w(bytes / sizeof(wchar_t) + 1, 0);
    cmsGetProfileInfo(p.h, cmsInfoDescription, "en", "US", w.data(), bytes);
    return fromWide(w.data(), w.size());
}

// Text that does not fit is cut without an error, and the length includes the terminator: "sRGB"
// in a buffer of 3 gives "sR" and a length of 3.
ACErr putNarrow(const std::string& text, char* buf, uint32_t bufChars, uint32_t* outLength) {
    if (!buf || bufChars == 0 || !outLength) return kACBadArgument;
    size_t n = std::min<size_t>(text.size(), bufChars - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    *outLength = static_cast<uint32_t>(n + 1);
    return 0;
}

// Null for an unknown handle. The pointer is borrowed, so it is used only within the call.
const ProfileData* profileData(uint32_t profile) {
    ProfileRec* p = profiles().find(profile);
    return p ? p->data.get() : nullptr;
}

uint32_t newProfile(std::shared_ptr<const ProfileData> data) {
    return profiles().add(std::make_unique<ProfileRec>(ProfileRec{std::move(data)}));
}

} // namespace

// Takes effect at the next scan; lists already made keep their items.
void setColourProfileFolders(const std::vector<std::string>& windowsFolders) { g_folders = windowsFolders; }
void setBuiltinColourProfiles(bool on) { g_builtins = on; }
void setColourLanguage(const std::string& hostLanguage) { g_language = hostLanguage; }
namespace {
// Pending injected statuses, by entry.
std::map<ColourFaultOp, ACErr>& colourFaults() {
    static std::map<ColourFaultOp, ACErr> faults;
    return faults;
}

// A fault fires once: it is erased as it is returned, and the next call of that entry runs
// normally.
ACErr takeColourFault(ColourFaultOp op) {
    auto it = colourFaults().find(op);
    if (it == colourFaults().end()) return 0;
    ACErr status = it->second;
    colourFaults().erase(it);
    return status;
}
} // namespace

void injectColourFault(ColourFaultOp op, ACErr status) {
    // A status of 0 would mean success and is not stored. A second injection for an entry replaces
    // one still pending.
    if (status != 0) colourFaults()[op] = status;
}

// Repeats the initial values given where the variables are defined, so both places must change
// together. Open handles are not touched.
void resetColourSettings() {
    colourFaults().clear();
    g_folders = {"C:\\Host\\Color"};
    g_builtins = true;
    g_language = "ENU";
}

ACErr acMakeProfileList(uint32_t* outList, uint32_t code) {
    if (!outList) return kACBadArgument;
    *outList = 0;
    // An unknown code is refused with the output already set to 0. A known code with no profiles
    // is a success and gives an empty list.
    if (std::find(std::begin(kCodes), std::end(kCodes), code) == std::end(kCodes)) return kACNoList;
    auto rec = std::make_unique<ListRec>();
    rec->items = buildList(code, scanFolders());
    *outList = lists().add(std::move(rec));
    return 0;
}

ACErr acProfileListCount(uint32_t list, uint32_t* outCount) {
    ListRec* l = lists().find(list);
    if (!l || !outCount) return kACBadArgument;
    *outCount = static_cast<uint32_t>(l->items.size());
    return 0;
}

ACErr acProfileListItemCopy(uint32_t list, uint32_t index, uint32_t* outProfile) {
    ListRec* l = lists().find(list);
    if (!l || !outProfile) return kACBadArgument;
    if (index >= l->items.size()) return kACBadIndex;
    *outProfile = newProfile(l->items[index]);
    return 0;
}

ACErr acUnReferenceProfileList(uint32_t list) { return lists().remove(list) ? 0 : kACBadArgument; }

ACErr acProfileDescriptionASCII(uint32_t profile, char* buf, uint32_t bufChars, uint32_t* outLength) {
    const ProfileData* d = profileData(profile);
    if (!d) return kACBadArgument;
    Profile p(d->bytes);
    if (!p.h) return kACBadProfile;
    if (!descriptionFits(d->bytes)) return kACNoASCII;
    cmsUInt32Number size = cmsGetProfileInfoASCII(p.h, cmsInfoDescription, "en", "US", nullptr, 0);
    // The size includes the terminator, so 1 means an empty text.
    if (size <= 1) return kACNoASCII;
    std::string text(size, '\0');
    cmsGetProfileInfoASCII(p.h, cmsInfoDescription, "en", "US", text.data(), size);
    // Drops the terminator, which putNarrow adds itself and must not count as text.
    text.resize(std::strlen(text.c_str()));
    if (text.empty()) return kACNoASCII;
    return putNarrow(text, buf, bufChars, outLength);
}

ACErr acProfileDescriptionLocalized(uint32_t profile, char* buf, uint32_t bufChars, uint32_t* outLength) {
    const ProfileData* d = profileData(profile);
    if (!d) return kACBadArgument;
    Profile p(d->bytes);
    if (!p.h) return kACBadProfile;
    static const std::map<std::string, std::pair<const char*, const char*>> languages{
        {"DEU", {"de", "DE"}}, {"FRA", {"fr", "FR"}}, {"ESP", {"es", "ES"}}};
    auto it = languages.find(g_language);
    const char* lang = it != languages.end() ? it->second.first : "en";
    const char* country = it != languages.end() ? it->second.second : "US";
    if (!descriptionFits(d->bytes)) return kACNoLocalized;
    // The text belongs to the profile, so it is not freed here and is valid only while p is open.
    auto* mlu = static_cast<cmsMLU*>(cmsReadTag(p.h, cmsSigProfileDescriptionTag));
    if (!mlu) return kACNoLocalized;
    char gotLang[3] = {0}, gotCountry[3] = {0};
    // lcms2 falls back to another translation when the wanted one is absent. Comparing what it
    // returned turns that into kACNoLocalized: a German host and a profile with only English text
    // get the status, not the English text.
    if (!cmsMLUgetTranslation(mlu, lang, country, gotLang, gotCountry) || std::strcmp(gotLang, lang) != 0 ||
        std::strcmp(gotCountry, country) != 0)
        return kACNoLocalized;
    cmsUInt32Number bytes = cmsMLUgetWide(mlu, lang, country, nullptr, 0);
    if (bytes == 0) return kACNoLocalized;
    std::vector<wchar_t> w(bytes / sizeof(wchar_t) + 1, 0);
    cmsMLUgetWide(mlu, lang, country, w.data(), bytes);
    std::string text = toHostCodePage(fromWide(w.data(), w.size()));
    if (text.empty()) return kACNoLocalized;
    return putNarrow(text, buf, bufChars, outLength);
}

ACErr acProfileDescriptionUnicode(uint32_t profile, char16_t* buf, uint32_t bufUnits, uint32_t* outLength) {
    const ProfileData* d = profileData(profile);
    if (!d) return kACBadArgument;
    if (!Profile(d->bytes).h) return kACBadProfile;
    std::optional<std::u16string> text = unicodeDescription(*d);
    // The description is judged before the buffer, so a profile without one gives kACNoUnicode
    // even when the buffer arguments are bad.
    if (!text || text->empty()) return kACNoUnicode;
    if (!buf || bufUnits == 0 || !outLength) return kACBadArgument;
    // Lengths are in UTF-16 units with the terminator. A letter followed by a surrogate pair is 3
    // units; in a buffer of 3, n starts at 2, drops to 1 so as not to split the pair, and the
    // length is 2.
    size_t n = std::min<size_t>(text->size(), bufUnits - 1);
    // Never cut between the halves of a surrogate pair.
    if (n > 0 && n < text->size() && (*text)[n - 1] >= 0xD800 && (*text)[n - 1] <= 0xDBFF) --n;
    std::copy(text->begin(), text->begin() + static_cast<long>(n), buf);
    buf[n] = 0;
    *outLength = static_cast<uint32_t>(n + 1);
    return 0;
}

ACErr acUnReferenceProfile(uint32_t profile) { return profiles().remove(profile) ? 0 : kACBadArgument; }

ACErr acMakeString(const char16_t* text, uint32_t* outString) {
    if (!text || !outString) return kACBadArgument;
    *outString = strings().add(std::make_unique<StringRec>(StringRec{std::u16string(text)}));
    return 0;
}

ACErr acProfileFromDescription(uint32_t string, uint32_t* outProfile) {
    StringRec* s = strings().find(string);
    if (!s || !outProfile) return kACBadArgument;
    // Handles and pointers are checked first, so a bad call does not use up a pending fault. The
    // size and data calls keep the same order.
    if (ACErr fault = takeColourFault(ColourFaultOp::ProfileFromDescription)) return fault;
    // One scan serves all the codes, so the folders are not read again for each list.
    std::vector<FileProfile> files = scanFolders();
    for (uint32_t code : kCodes) {
        for (const auto& data : buildList(code, files)) {
            std::optional<std::u16string> text = unicodeDescription(*data);
            // The match is exact, case included. Where several profiles share a description, the
            // first by code order and then list order is taken.
            if (text && *text == s->text) {
                *outProfile = newProfile(data);
                return 0;
            }
        }
    }
    return kACNoProfile;
}

ACErr acProfileSize(uint32_t profile, uint32_t* outSize) {
    const ProfileData* d = profileData(profile);
    if (!d || !outSize) return kACBadArgument;
    if (ACErr fault = takeColourFault(ColourFaultOp::ProfileSize)) return fault;
    *outSize = static_cast<uint32_t>(d->bytes.size());
    return 0;
}

// No buffer size is passed: the caller must provide at least the number of bytes acProfileSize
// reports for the same handle.
ACErr acProfileData(uint32_t profile, void* buf) {
    const ProfileData* d = profileData(profile);
    if (!d || !buf) return kACBadArgument;
    if (ACErr fault = takeColourFault(ColourFaultOp::ProfileData)) return fault;
    std::memcpy(buf, d->bytes.data(), d->bytes.size());
    return 0;
}

ACErr acUnReferenceString(uint32_t string) { return strings().remove(string) ? 0 : kACBadArgument; }

// Counts the handles not yet released, as acLiveProfiles does for profiles.
size_t acLiveStrings() { return strings().ids().size(); }

size_t acLiveProfiles() { return profiles().ids().size(); }

} // namespace hostpdf
