// The host's colour-profile folder: its "profiles.lst" (name = list code
// lines) and the ICC files it lists, read through lcms2. The input is the
// list file, then up to six profile files, each after a line "--" (named
// A.icc, b.ICM, c.icc, d.icm, e.icc, f.icc). Every list is walked: each item
// hands back exactly the bytes of its file (or a built-in), each
// description fits the buffer it was given and ends there, every Unicode
// description finds a profile of that description again, and nothing is
// left referenced.
#include "PIHeaders.h"

#include "colour.h"
#include "host_imports.h"

#include "fuzz_host.h"
#include "fuzz_support.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kCodes[] = {hostpdf::kListRgbStandard, hostpdf::kListRgbInput,     hostpdf::kListCmykOutput,
                               hostpdf::kListCmykOther,   hostpdf::kListGrayStandard, hostpdf::kListGrayInput};
const wchar_t* const kFiles[] = {L"A.icc", L"b.ICM", L"c.icc", L"d.icm", L"e.icc", L"f.icc"};
const char* const kLanguages[] = {"ENU", "DEU", "FRA", "ESP"};

void setUpHost() {
    static const fuzz::HostSetUp setUp{.imports = testsupport::kImportsAll, .afterPhases = [](host::Host&) {
                                           hostpdf::setColourProfileFolders({"C:\\Fuzz\\Color"});
                                       }};
    fuzz::embeddedHost(setUp);
}

// A narrow description in a buffer of `chars`: it ends inside the buffer.
void checkNarrow(hostpdf::ACErr (*get)(uint32_t, char*, uint32_t, uint32_t*), uint32_t profile, uint32_t chars) {
    std::vector<char> buf(chars, 'x');
    uint32_t length = 0;
    if (get(profile, buf.data(), chars, &length) != 0)
        return;
    if (length == 0 || length > chars || buf[length - 1] != '\0' || std::strlen(buf.data()) + 1 != length)
        fuzz::fail("a narrow description does not end where its length says, inside its buffer");
}

// The Unicode description in a buffer of `units`; empty when there is none.
std::u16string unicode(uint32_t profile, uint32_t units) {
    std::vector<char16_t> buf(units, u'x');
    uint32_t length = 0;
    if (hostpdf::acProfileDescriptionUnicode(profile, buf.data(), units, &length) != 0)
        return {};
    if (length == 0 || length > units || buf[length - 1] != 0)
        fuzz::fail("a Unicode description does not end where its length says, inside its buffer");
    const char16_t last = length > 1 ? buf[length - 2] : 0;
    if (length == units && last >= 0xD800 && last <= 0xDBFF)
        fuzz::fail("a Unicode description was cut inside a surrogate pair");
    return std::u16string(buf.data(), length - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    setUpHost();
    const std::vector<std::string> parts = fuzz::split(data, size, "\n--\n", 1 + std::size(kFiles));
    fuzz::writeFile(L"C:\\Fuzz\\Color\\profiles.lst", parts.empty() ? std::string() : parts[0]);
    std::vector<std::string> files;
    for (size_t i = 0; i < std::size(kFiles); ++i) {
        files.push_back(i + 1 < parts.size() ? parts[i + 1] : std::string());
        fuzz::writeFile(std::wstring(L"C:\\Fuzz\\Color\\") + kFiles[i], files.back());
    }
    const size_t profilesBefore = hostpdf::acLiveProfiles();
    const size_t stringsBefore = hostpdf::acLiveStrings();
    size_t fromFiles = 0;
    for (uint32_t code : kCodes) {
        uint32_t list = 0, count = 0;
        if (hostpdf::acMakeProfileList(&list, code) != 0 || hostpdf::acProfileListCount(list, &count) != 0)
            fuzz::fail("a profile list cannot be made");
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t profile = 0, bytes = 0;
            if (hostpdf::acProfileListItemCopy(list, i, &profile) != 0 || hostpdf::acProfileSize(profile, &bytes) != 0)
                fuzz::fail("a listed profile cannot be had");
            std::string copy(bytes, '\0');
            if (hostpdf::acProfileData(profile, copy.data()) != 0)
                fuzz::fail("a listed profile's data cannot be had");
            bool isFile = false;
            for (const std::string& f : files)
                isFile = isFile || f == copy;
            fromFiles += isFile ? 1 : 0;
            // The built-ins lead the two standard lists.
            if (!isFile && !(i == 0 && (code == hostpdf::kListRgbStandard || code == hostpdf::kListGrayStandard)))
                fuzz::fail("a listed profile is neither a file of the folder nor a built-in");
            checkNarrow(hostpdf::acProfileDescriptionASCII, profile, 1);
            checkNarrow(hostpdf::acProfileDescriptionASCII, profile, 256);
            for (const char* language : kLanguages) {
                hostpdf::setColourLanguage(language);
                checkNarrow(hostpdf::acProfileDescriptionLocalized, profile, 2);
                checkNarrow(hostpdf::acProfileDescriptionLocalized, profile, 256);
            }
            hostpdf::setColourLanguage("ENU");
            (void)unicode(profile, 1);
            (void)unicode(profile, 3);
            const std::u16string text = unicode(profile, 4096);
            if (!text.empty() && text.size() + 1 < 4096) {
                uint32_t string = 0, found = 0;
                if (hostpdf::acMakeString(text.c_str(), &string) != 0)
                    fuzz::fail("a description cannot be made a string");
                // The first profile of that description, which need not be this one.
                if (hostpdf::acProfileFromDescription(string, &found) != 0)
                    fuzz::fail("a listed profile's description finds no profile");
                if (unicode(found, 4096) != text)
                    fuzz::fail("a description finds a profile of another description");
                hostpdf::acUnReferenceProfile(found);
                hostpdf::acUnReferenceString(string);
            }
            if (hostpdf::acUnReferenceProfile(profile) != 0)
                fuzz::fail("a listed profile cannot be released");
        }
        if (hostpdf::acUnReferenceProfileList(list) != 0)
            fuzz::fail("a profile list cannot be released");
    }
    if (fromFiles > std::size(kFiles))
        fuzz::fail("a profile file is in more than one list");
    if (hostpdf::acLiveProfiles() != profilesBefore || hostpdf::acLiveStrings() != stringsBefore)
        fuzz::fail("a profile or string is left referenced");
    return 0;
}
