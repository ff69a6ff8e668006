/*
 * Fetches the preference folders and the user and computer names from Windows, and reads strings
 * from a module's version resource. For the latter, readVersionString descends through nested
 * CVersionBlock views, from the root to "StringFileInfo", its first table and the entries, and
 * getProductVersion puts the result together and remembers it per module handle. The folder
 * functions throw, while the names and the version come back empty on failure.
 */
#include "SysInfo/SysInfo.h"

#include <shlobj.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace SysInfo {
namespace {

const DWORD cdwNameBufLen = 1024;

std::wstring getSpecialFolder(int csidl) {
    wchar_t buffer[MAX_PATH + 1] = {};
    const HRESULT hr = SHGetFolderPathW(nullptr, csidl, nullptr, 0, buffer);
    // Anything but S_OK is refused, including S_FALSE, which is not an error code but means that
    // the folder does not exist.
    if (hr != 0)
        throw XExcPreferenceFolder(QLN_HERE("SysInfo::getSpecialFolder"), Error::msgOSCall,
                                   Strings::chain("function", L"SHGetFolderPath")("error", int32_t(hr)));
    return buffer;
}

// A version resource is a tree of blocks: 16-bit length, value length and
// type, a zero-terminated UTF-16LE key, the value and the children, each
// part aligned to 4 bytes from the resource start.
class CVersionBlock {
public:
    // Offsets count from the resource start, and limit is the parent's end, so a block that passes
    // lies wholly inside its parent. m_End stays 0 for a bad block, and then only isValid() may be
    // asked: the other methods read header bytes that may lie outside the data.
    CVersionBlock(const unsigned char* base, size_t begin, size_t limit) : m_Base(base), m_Begin(begin), m_End(0) {
        if (begin + 6 > limit)
            return;
        const size_t length = word(begin);
        // Shorter than its own header, or beyond its parent: not a block.
        if (length < 6 || begin + length > limit)
            return;
        m_End = begin + length;
        size_t p = begin + 6;
        while (p + 2 <= m_End && word(p) != 0) {
            m_Key += wchar_t(word(p));
            p += 2;
        }
        // The key ran to the block's end without its terminating zero, so there is no place where
        // a value could start.
        if (p + 2 > m_End) {
            m_End = 0;
            return;
        }
        // For a block at 0 with a key of 15 characters the zero ends at 6 + 30 + 2 = 38, and the
        // value starts at 40.
        m_Value = align(p + 2);
    }

    bool isValid() const { return m_End != 0; }
    const std::wstring& key() const { return m_Key; }
    size_t end() const { return m_End; }
    size_t valueLength() const { return word(m_Begin + 2); }
    size_t value() const { return m_Value; }
    bool isText() const { return word(m_Begin + 4) == 1; }

    // Children follow the value; a text value counts 16-bit units.
    size_t firstChild() const { return align(m_Value + valueLength() * (isText() ? 2 : 1)); }
    CVersionBlock child(size_t at) const { return CVersionBlock(m_Base, at, m_End); }
    // A valid block is at least 6 bytes long, so this moves forward each time and the loops over
    // siblings end.
    size_t next() const { return align(m_End); }

    // The zero-terminated text value, within the block.
    std::wstring text() const {
        // Goes by the terminating zero and the block's end, not by the stated value length.
        std::u16string units;
        for (size_t p = m_Value; p + 2 <= m_End && word(p) != 0; p += 2)
            units += char16_t(word(p));
        return fromUtf16(units);
    }

    // Checks no range; the caller makes sure that four bytes are there.
    uint32_t dword(size_t at) const { return uint32_t(word(at)) | uint32_t(word(at + 2)) << 16; }

private:
    static size_t align(size_t v) { return (v + 3) & ~size_t(3); }
    // Put together from single bytes, low one first, so the address needs no alignment.
    uint16_t word(size_t at) const { return uint16_t(m_Base[at] | m_Base[at + 1] << 8); }
    static std::wstring fromUtf16(const std::u16string& u) {
        std::wstring w;
        for (size_t i = 0; i < u.size(); ++i) {
            char32_t c = u[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00);
            w += wchar_t(c);
        }
        return w;
    }

    const unsigned char* m_Base;
    size_t m_Begin;
    size_t m_End;
    size_t m_Value = 0;
    std::wstring m_Key;
};

// Product versions found so far, per module.
std::vector<std::pair<HMODULE, std::wstring>>& versionCache() {
    // Holds only non-empty versions. The reference stays valid for the whole run, but adding an
    // entry may move the others.
    static std::vector<std::pair<HMODULE, std::wstring>> cache;
    return cache;
}

} // namespace

std::wstring getUserPreferenceFolder() { return getSpecialFolder(CSIDL_APPDATA); }

std::wstring getCommonPreferenceFolder() { return getSpecialFolder(CSIDL_COMMON_APPDATA); }

std::wstring getUserName() {
    wchar_t buffer[cdwNameBufLen];
    DWORD size = cdwNameBufLen;
    // GetUserNameW counts the terminating zero in size, hence the size - 1 below, which a size of
    // 0 would make wrap around.
    if (!GetUserNameW(buffer, &size) || size == 0 || size > cdwNameBufLen)
        return std::wstring();
    return std::wstring(buffer, size - 1);
}

std::wstring getComputerName() {
    wchar_t buffer[cdwNameBufLen];
    DWORD size = cdwNameBufLen;
    // Unlike GetUserNameW, this call leaves the terminating zero out of size, so size is the
    // length itself.
    if (!GetComputerNameW(buffer, &size) || size >= cdwNameBufLen)
        return std::wstring();
    return std::wstring(buffer, size);
}

bool readVersionString(const HMODULE& module, const std::wstring& key, std::wstring& text, bool& debug) {
    text.clear();
    debug = false;
    // Type 16 is RT_VERSION, and 1 is the fixed name of a module's version resource.
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));
    if (!info)
        return false;
    HGLOBAL loaded = LoadResource(module, info);
    if (!loaded)
        return false;
    // The memory belongs to the loaded module: it needs no release, and it must not be used after
    // the module is unloaded.
    const unsigned char* data = static_cast<const unsigned char*>(LockResource(loaded));
    if (!data)
        return false;
    const size_t size = SizeofResource(module, info);

    const CVersionBlock root(data, 0, size);
    if (!root.isValid())
        return false;
    // The fixed file information: flags 28 bytes in, the debug bit 0x1. A
    // resource too short to hold a string table gives no bit either.
    const bool debugBit =
        root.valueLength() >= 52 && root.value() + 52 <= root.end() && (root.dword(root.value() + 28) & 0x1) != 0;

    for (size_t at = root.firstChild(); at < root.end();) {
        const CVersionBlock block = root.child(at);
        if (!block.isValid())
            return false;
        if (block.key() == L"StringFileInfo") {
            const CVersionBlock table = block.child(block.firstChild());
            if (!table.isValid())
                return false;
            // Set before the key is looked for, so the caller learns of a debug build even when
            // the key is not found.
            debug = debugBit;
            for (size_t s = table.firstChild(); s < table.end();) {
                const CVersionBlock entry = table.child(s);
                if (!entry.isValid())
                    return false;
                if (entry.key() == key) {
                    text = entry.text();
                    return true;
                }
                s = entry.next();
            }
            return false;
        }
        at = block.next();
    }
    return false;
}

// The result of readVersionString is not needed: on failure text is empty. A debug module without
// the string gives just "(Debug) ", which is kept as well; an empty result is not kept, so the
// next call reads the resource again.
std::wstring getProductVersion(const HMODULE& module) {
    auto& cache = versionCache();
    for (const auto& entry : cache)
        if (entry.first == module)
            return entry.second;
    std::wstring text;
    bool debug = false;
    readVersionString(module, L"ProductVersion", text, debug);
    const std::wstring version = debug ? L"(Debug) " + text : text;
    if (!version.empty())
        cache.emplace_back(module, version);
    return version;
}

} // namespace SysInfo

namespace StdUtil {

template <>
const std::string& newLine<std::string>() {
    static const std::string line("\r\n");
    return line;
}

template <>
const std::basic_string<unsigned char>& newLine<std::basic_string<unsigned char>>() {
    // Built from single characters, as a "\r\n" literal is made of char and does not convert to
    // unsigned char.
    static const std::basic_string<unsigned char> line{'\r', '\n'};
    return line;
}

} // namespace StdUtil
