#pragma once
// The binary shell-link format of ".lnk" files: a 76-byte header, an
// optional item-id list, an optional link-info block (the local base path
// or a network share and a path suffix), optional UTF-16 or code-page
// strings and extra-data blocks. Reader and writer; the reader checks every
// size and offset against the data it was given.
#include <cstdint>
#include <string>
#include <vector>

namespace winsi::shell {

struct LinkData {
    uint32_t attributes = 0;            // of the target, as stored
    uint64_t creation = 0, access = 0, write = 0; // FILETIME ticks
    uint32_t fileSize = 0;
    int32_t iconIndex = 0;
    uint32_t showCommand = 1;           // SW_SHOWNORMAL
    bool hasIdList = false;             // an item-id list is present (kept only as a flag)
    std::wstring localBasePath;         // "C:\dir\file" (empty when none)
    std::wstring netName;               // "\\server\share" (empty when none)
    std::wstring commonPathSuffix;      // joined to either
    std::wstring description, relativePath, workingDir, arguments, iconLocation;

    bool hasLocal() const { return !localBasePath.empty(); }
    bool hasNetwork() const { return !netName.empty(); }
    // The target in the local or network form (empty when the link has none).
    std::wstring localTarget() const;
    std::wstring networkTarget() const;
};

// False for anything that is not a well-formed shell link (short, wrong
// header size or class, a block running past its container). Unknown flags
// and extra-data blocks are skipped.
bool parseLink(const uint8_t* data, size_t size, LinkData& out);

// A link with a link-info block for the target (network form for
// "\\server\share\..." targets, local otherwise) and the strings that are
// set, as UTF-16. Names not representable in `codePage` get the Unicode
// link-info fields as well.
std::vector<uint8_t> writeLink(const LinkData& link);

} // namespace winsi::shell
