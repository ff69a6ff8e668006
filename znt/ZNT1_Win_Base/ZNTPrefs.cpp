/*
 * Keeps one published identity record for the process and fills it at start-up from the module's
 * version resource, the user's locale and the module paths. Code works on copies: the default
 * constructor copies the published record, and changes reach others only through SetCurrent.
 * InitForModule has to run first, because it sets the module handle and path from which the
 * language library is later searched. LoadLanguageDLL then changes only its own snapshot, so its
 * caller must publish the new handle. The version reader walks nested blocks by offset and keeps
 * each one inside its parent.
 */
#include "ZNTPrefs.h"

#include <winver.h>

#include <cstring>

#include "ZNTErrors.h"
#include "ZNTFormat.h"

// ---- the published record and snapshots -------------------------------------

ZNTPrefs::ZNTPrefs(Published) {
    // Until InitForModule publishes a plug-in's handle, both handles name the host executable,
    // which is what a null name yields.
    mModuleHandle = ::GetModuleHandleA(nullptr);
    mLanguageHandle = mModuleHandle;
}

ZNTPrefs& ZNTPrefs::Get() {
    // Built on first use through the tagged constructor; the default one calls Get itself and
    // would re-enter this initialisation.
    static ZNTPrefs published{Published{}};
    return published;
}

ZNTPrefs::ZNTPrefs() : ZNTPrefs(Get()) {}

// Copies every field, so a snapshot taken earlier also writes back its old values over anything
// published since. Take the snapshot right before changing it.
void ZNTPrefs::SetCurrent() const { Get() = *this; }

int32_t ZNTPrefs::GetQuestionDialogID() { return ZNTPrefs().mQuestionDialog; }
int32_t ZNTPrefs::GetQuestionDefaultDialogID() { return ZNTPrefs().mQuestionDefaultDialog; }
int32_t ZNTPrefs::GetTextEditDialogID() { return ZNTPrefs().mTextEditDialog; }
std::string ZNTPrefs::GetAppName() { return ZNTPrefs().mAppName; }
HMODULE ZNTPrefs::GetModuleHandle() { return ZNTPrefs().mModuleHandle; }
HMODULE ZNTPrefs::GetResourceHandle() { return ZNTPrefs().mLanguageHandle; }
// Returns the path of the module file, file name included; LanguageDLLCandidates steps up to the
// parent to get the folder.
ZNTFileSpec ZNTPrefs::GetModuleFolder() { return ZNTPrefs().mModuleFile; }
ZNTFileSpec ZNTPrefs::GetApplicationFile() { return ZNTPrefs().mApplicationFile; }

// ---- the version resource ---------------------------------------------------

namespace {

// One block of a version resource: length, value length, type, key (UTF-16),
// value and children, each aligned to 4 bytes from the start of the resource.
struct Block {
    // All positions are offsets from the start of the resource, not from the block, because the
    // 4-byte alignment is counted from there.
    size_t begin = 0, end = 0;
    std::u16string key;
    size_t value = 0;
    uint16_t valueLength = 0;
    uint16_t type = 0;
    size_t children = 0;
};

struct Resource {
    const uint8_t* data = nullptr;
    size_t size = 0;

    // Copied bytewise, so the offset needs no alignment; the caller must have checked that two
    // bytes are left.
    uint16_t word(size_t at) const {
        uint16_t w;
        std::memcpy(&w, data + at, 2);
        return w;
    }
};

// Rounds up to a multiple of 4: 38 becomes 40, and 40 stays 40.
constexpr size_t align4(size_t v) { return (v + 3) & ~size_t(3); }

// Reads the block at `begin`, bounded by `limit` and by its own length.
bool readBlock(const Resource& r, size_t begin, size_t limit, Block& b) {
    if (begin + 6 > limit)
        return false;
    // A length below the 6 header bytes is refused, which also guarantees that the loops stepping
    // from block to block move forward. The upper check keeps a child inside its parent.
    size_t length = r.word(begin);
    if (length < 6 || begin + length > limit)
        return false;
    b.begin = begin;
    b.end = begin + length;
    b.valueLength = r.word(begin + 2);
    b.type = r.word(begin + 4);
    b.key.clear();
    size_t at = begin + 6;
    for (;; at += 2) {
        if (at + 2 > b.end)
            return false;
        char16_t c = char16_t(r.word(at));
        if (c == 0)
            break;
        b.key += c;
    }
    // For the root key VS_VERSION_INFO, 15 characters from offset 6, the terminator is at 36; 38
    // is rounded up to 40 for the value. Its 52 bytes of fixed info put the children at 92.
    b.value = align4(at + 2);
    // Text blocks (type 1) give their value length in UTF-16 units, others in bytes.
    size_t valueBytes = b.type == 1 ? size_t(b.valueLength) * 2 : b.valueLength;
    b.children = align4(b.value + valueBytes);
    // Alignment or a false length can point past the block. Clamped to the end, the value or child
    // list is merely empty, and readBlock on it fails.
    if (b.value > b.end)
        b.value = b.end;
    if (b.children > b.end)
        b.children = b.end;
    return true;
}

// Widens the key byte by byte, so it suits ASCII keys only; the comparison is exact in case and
// length.
bool keyIs(const Block& b, const char* key) {
    std::u16string k;
    for (const char* p = key; *p; ++p)
        k += char16_t(static_cast<unsigned char>(*p));
    return b.key == k;
}

// UTF-16 text of the resource into the code page.
std::string narrow(const std::u16string& text) {
    std::wstring wide;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        wide += wchar_t(c);
    }
    if (wide.empty())
        return {};
    // The first call only measures, since one wide character may take several bytes in the code
    // page.
    int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

bool ZNTReadVersionString(HMODULE module, const char* key, std::string& value, bool* debug) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(VS_VERSION_INFO), RT_VERSION);
    if (!found)
        return false;
    HGLOBAL loaded = LoadResource(module, found);
    Resource r;
    r.data = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    r.size = SizeofResource(module, found);
    if (!r.data)
        return false;
    Block root;
    // The root must hold the whole fixed record before it is copied out; the signature check then
    // confirms what was read.
    if (!readBlock(r, 0, r.size, root) || root.value + sizeof(VS_FIXEDFILEINFO) > root.end)
        return false;
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, r.data + root.value, sizeof fixed);
    if (fixed.dwSignature != VS_FFI_SIGNATURE)
        return false;
    // Set as soon as the signature fits, so it can be filled in even when the key is then not
    // found and the result is false.
    if (debug)
        *debug = (fixed.dwFileFlags & VS_FF_DEBUG) != 0;
    // The string-file block is found by its key, wherever it stands.
    Block strings;
    bool haveStrings = false;
    Block child;
    for (size_t at = root.children; readBlock(r, at, root.end, child); at = align4(child.end)) {
        if (keyIs(child, "StringFileInfo")) {
            strings = child;
            haveStrings = true;
            break;
        }
    }
    Block table;
    // Only the first string table is read; further translations in the resource are not searched.
    if (!haveStrings || !readBlock(r, strings.children, strings.end, table))
        return false;
    Block entry;
    for (size_t at = table.children; readBlock(r, at, table.end, entry); at = align4(entry.end)) {
        if (!keyIs(entry, key))
            continue;
        std::u16string text;
        // The length field is not relied on alone: reading stops at 255 units, at the block's end
        // or at a zero, whichever comes first.
        size_t count = entry.valueLength > 255 ? 255 : entry.valueLength;
        for (size_t i = 0; i < count && entry.value + 2 * i + 2 <= entry.end; ++i) {
            char16_t c = char16_t(r.word(entry.value + 2 * i));
            if (c == 0)
                break;
            text += c;
        }
        value = narrow(text);
        // The 255 units may have grown to more bytes in a multi-byte code page, hence a second
        // cut.
        ZNTCutText(value, 255);
        return true;
    }
    return false;
}

// ---- start-up ---------------------------------------------------------------

namespace {

// A module's full path, or empty when the system cannot give it whole.
std::string moduleFileName(HMODULE module) {
    char buffer[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameA(module, buffer, sizeof buffer);
    if (n == 0 || n >= sizeof buffer) // the system cut it
        return {};
    return std::string(buffer, n);
}

} // namespace

void ZNTPrefs::InitForModule(HINSTANCE instance) {
    mModuleHandle = instance;
    mLanguageHandle = instance;
    // Published early, so that the snapshot on the next line, and any accessor called meanwhile,
    // already gives this module's handle.
    SetCurrent();
    HMODULE module = ZNTPrefs().mModuleHandle;

    mVersionText = "veltra product";
    std::string version;
    bool debug = false;
    if (ZNTReadVersionString(module, "ProductVersion", version, &debug))
        mVersionText = (debug ? "Debug V" : "V") + version;

    // Set beforehand because ZNTReadVersionString leaves the value alone when it fails.
    mProductName = "ZNTWinApplication";
    ZNTReadVersionString(module, "ProductName", mProductName);

    char language[19] = {};
    mLanguage = LangEnglish;
    // Asks for the English name of the user's language, so the comparisons hold on any system
    // language. "German" gives 3; "Italian", or a name too long for the buffer, stays English.
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SENGLANGUAGE, language, sizeof language) > 0) {
        if (std::strcmp(language, "German") == 0)
            mLanguage = LangGerman;
        else if (std::strcmp(language, "French") == 0)
            mLanguage = LangFrench;
        else if (std::strcmp(language, "Spanish") == 0)
            mLanguage = LangSpanish;
    }

    mModuleFile.SetPath(moduleFileName(module));
    mApplicationFile.SetPath(moduleFileName(nullptr));
    mAppName = mProductName;
    SetCurrent();
}

// ---- the language library ---------------------------------------------------

std::vector<std::string> ZNTPrefs::LanguageDLLCandidates() const {
    const char* preferred = "_en.dll";
    switch (mLanguage) {
    case LangFrench: preferred = "_fr.dll"; break;
    case LangGerman: preferred = "_de.dll"; break;
    case LangSpanish: preferred = "_sp.dll"; break;
    default: break;
    }
    // Without the module's path there is no folder beside it; a rooted
    // "\\name_en.dll" would take a library from the drive's root.
    if (!mModuleFile.IsValid())
        return {};
    ZNTFileSpec folder = mModuleFile;
    folder.EnterParentFolder();
    if (!mLanguageLibraryFolder.empty())
        folder.AppendSubPath(mLanguageLibraryFolder);
    std::string base = folder.GetPath() + "\\" + mLanguageLibraryName;
    // The preferred file leads and then all four follow in fixed order, so with German the list is
    // de, en, de, fr, sp. The repeat only costs a second failed try.
    return {base + preferred, base + "_en.dll", base + "_de.dll", base + "_fr.dll", base + "_sp.dll"};
}

bool ZNTPrefs::LoadLanguageDLL() {
    for (const std::string& candidate : LanguageDLLCandidates()) {
        // Only a separately loaded library is released; the module's own handle, set by
        // InitForModule, was not loaded here. Other copies of the record still hold the released
        // handle until this snapshot is published.
        if (mLanguageHandle && mLanguageHandle != mModuleHandle)
            FreeLibrary(mLanguageHandle);
        // Resources only: planting a library beside the plug-in runs no code.
        mLanguageHandle = LoadLibraryExA(candidate.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (mLanguageHandle)
            return true;
    }
    if (mLanguageHandle && mLanguageHandle != mModuleHandle)
        FreeLibrary(mLanguageHandle);
    // Null rather than the module handle: LoadResString skips an empty handle and takes the text
    // from the module instead.
    mLanguageHandle = nullptr; // also when there was no candidate to try
    ZNTReportInternalError("0", 0, "Unable to load language DLL.", __FILE__, __LINE__);
    return false;
}
