/*
 * Carries text and file paths between the plug-in's wide strings and the host's own types. Text
 * crosses as UTF-16, while a path name is turned into a platform path whose form depends on the
 * host's major version. The version and the path atoms are fetched from the host on first use and
 * then kept in function-local statics until resetCachedHostValues empties them. Platform paths
 * acquired here are given back to the file system they came from, after their text has been read.
 */
#include "PDFEngine/PDFEngineHostAccess.h"

#include "Encoding/Encoding.h"
#include "FileSys/FileSysFileSpec.h"

#include <cwchar>

namespace PDFEngine {
namespace {

struct CHostVersion {
    bool known = false;
    ASInt16 major = 0;
    ASInt16 minor = 0;
};

CHostVersion& versionStore() {
    static CHostVersion version;
    return version;
}

const CHostVersion& hostVersion() {
    CHostVersion& version = versionStore();
    // A separate flag marks the cache as filled, so a version of 0.0 from the host would still
    // count as an answer and not be asked for again.
    if (!version.known) {
        AVAppGetVersion(&version.major, &version.minor);
        version.known = true;
    }
    return version;
}

struct CPathAtoms {
    ASAtom cString = 0;
    ASAtom posixPath = 0;
    ASAtom asTextPath = 0;
};

CPathAtoms& atomStore() {
    static CPathAtoms atoms;
    return atoms;
}

const CPathAtoms& pathAtoms() {
    CPathAtoms& atoms = atomStore();
    // Zero means not yet looked up. Each atom is tested on its own, so after a reset the next call
    // fills all three again.
    if (!atoms.cString)
        atoms.cString = ASAtomFromString("Cstring");
    if (!atoms.posixPath)
        atoms.posixPath = ASAtomFromString("POSIXPath");
    if (!atoms.asTextPath)
        atoms.asTextPath = ASAtomFromString("ASTextPath");
    return atoms;
}

// Hosts before 8 know no wide platform path: their narrow form is rewritten.
std::wstring getNarrowPathNameText(ASFileSys fileSys, ASPathName pathName, ASInt16 major, ASInt16 minor) {
    ASPlatformPath platformPath = 0;
    std::string narrow;
    // The call must answer 0 and also deliver a path. Otherwise narrow stays empty and the empty
    // text goes through the separator conversion like any other.
    if (ASFileSysAcquirePlatformPath(fileSys, pathName, ASAtomFromString("Cstring"), &platformPath) == 0 &&
        platformPath) {
        // The characters are copied into narrow here because the data belongs to the platform
        // path, which is released right after.
        if (const void* data = ASPlatformPathGetData(platformPath))
            narrow = static_cast<const char*>(data);
        ASFileSysReleasePlatformPath(fileSys, platformPath);
    }
    return FileSys::convertPathSeparators(narrow, major, minor);
}

std::wstring getAcrobatFileSpecFullPath(PDDoc pddoc) {
    static const char* const function = "`anonymous-namespace'::getAcrobatFileSpecFullPath";
    PDF_ASSERT_NOT_NULL(pddoc, "pddoc", function);
    ASFile asFile = PDF_ASSERT_NOT_NULL(
        PDDocGetFile(pddoc), "(((void)0), *((PDDocGetFileSELPROTO)(gPDModelHFT[PDDocGetFileSEL]))) (pddoc)", function);
    const ASFileSys fileSys = getDefaultFileSys();
    ASPathName pathName = PDF_ASSERT_NOT_NULL(
        ASFileAcquirePathName(asFile),
        "((((void)0),((void)0)),*((ASFileAcquirePathNameSELPROTO)(gAcroSupportHFT[ASFileAcquirePathNameSEL])))(asFile)",
        function);
    const PDFEngine::CPathNameHolder release{fileSys, pathName};
    return getPathNameText(fileSys, pathName);
}

} // namespace

std::u16string toUTF16(const std::wstring& text) {
    std::u16string units;
    units.reserve(text.size());
    for (wchar_t c : text) {
        char32_t cp = static_cast<char32_t>(c);
        // A code point beyond 16 bits becomes two units: 0x1F600 less 0x10000 is 0xF600, whose
        // upper part 0x3D gives 0xD83D and whose low ten bits 0x200 give 0xDE00. Where wchar_t has
        // 16 bits this branch is not reached, and surrogates already in the text pass through
        // unchanged.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            units.push_back(char16_t(0xD800 + (cp >> 10)));
            units.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(char16_t(cp));
        }
    }
    return units;
}

std::wstring fromUTF16(const std::u16string& units) {
    std::wstring text;
    text.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const char32_t u = units[i];
        // The bound is tested before the next unit is read, so a high surrogate at the very end,
        // or one with no low surrogate after it, is passed on alone.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            text.push_back(wchar_t(0x10000 + ((u - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00)));
            ++i;
        } else {
            text.push_back(wchar_t(u));
        }
    }
    return text;
}

ASInt16 getAcrobatMajorVersion() { return hostVersion().major; }
ASInt16 getAcrobatMinorVersion() { return hostVersion().minor; }

ASFileSys getDefaultFileSys() { return ASGetDefaultFileSys(); }

CTempASText::CTempASText(const std::wstring& text) {
    const std::u16string units = toUTF16(text);
    // The length is given in bytes, two for each UTF-16 unit: three units are passed as 6.
    m_Text = ASTextFromSizedUnicode(reinterpret_cast<const ASUTF16Val*>(units.data()), 1,
                                    ASInt32(2 * units.size()));
}

CTempASText::~CTempASText() {
    if (m_Text)
        ASTextDestroy(m_Text);
}

CPlatformPath::CPlatformPath(ASFileSys fileSys, ASPathName pathName) : m_FileSys(fileSys) {
    // The platform path is held for the object's whole life and given back in the destructor. If
    // the host refuses the form or has no data for it, m_Path is left as it was.
    if (ASFileSysAcquirePlatformPath(fileSys, pathName, ASAtomFromString("WinUnicodePath"), &m_PlatformPath) == 0 &&
        m_PlatformPath) {
        if (const void* data = ASPlatformPathGetData(m_PlatformPath))
            m_Path = static_cast<const wchar_t*>(data);
    }
}

CPlatformPath::~CPlatformPath() {
    if (m_PlatformPath)
        ASFileSysReleasePlatformPath(m_FileSys, m_PlatformPath);
}

ASPathName createAcrobatPathName(ASFileSys fileSys, const std::wstring& path) {
    const ASAtom form = pathAtoms().asTextPath;
    // The text object has to outlive the create call, which receives the address of its handle.
    // The path name returned is not released here; that falls to the caller.
    CTempASText text(path);
    const ASText handle = text.get();
    return ASFileSysCreatePathName(fileSys, form, &handle, nullptr);
}

std::wstring getPathNameText(ASFileSys fileSys, ASPathName pathName) {
    const CHostVersion& version = hostVersion();
    // The temporary lives until the result string has been made, so the text is taken before its
    // platform path goes back to the host.
    if (version.major >= 8)
        return CPlatformPath(fileSys, pathName).getPath();
    return getNarrowPathNameText(fileSys, pathName, version.major, version.minor);
}

std::wstring getDocumentFullPath(PDDoc pddoc) { return getAcrobatFileSpecFullPath(pddoc); }

namespace Detail {
// The next request asks the host again. References handed out earlier still point at the same two
// objects, and read zeros until then.
void resetCachedHostValues() {
    versionStore() = CHostVersion{};
    atomStore() = CPathAtoms{};
}
} // namespace Detail

} // namespace PDFEngine
