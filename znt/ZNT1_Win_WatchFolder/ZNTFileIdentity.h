#pragma once
// Whether two paths name one file or folder, and whether a path lies inside
// a folder, decided by the file system's identity (volume serial and file
// index) so that two spellings of one folder (another drive, another case)
// count as one. Paths that do not exist yet fall back to the full path text
// compared without case, with a prefix ending at a separator.
#include <cstdint>
#include <string>

#include "ZNTFileSpec.h"

bool ZNTIsSameEntry(const ZNTFileSpec& a, const ZNTFileSpec& b);
// True when `candidate` is `folder` itself or lies below it.
bool ZNTIsInsideOrSame(const ZNTFileSpec& candidate, const ZNTFileSpec& folder);
// True when `candidate` lies below `folder` (not the folder itself).
bool ZNTIsInside(const ZNTFileSpec& candidate, const ZNTFileSpec& folder);
// As ZNTIsInside, and no level below `folder` on the way to `candidate`
// (`candidate` itself included) is a link: what a path names through a
// link below the folder lies wherever the link points. A link in the
// folder's own path is the folder's business.
bool ZNTIsInsideWithoutLinks(const ZNTFileSpec& candidate, const ZNTFileSpec& folder);

// One version of a file: where it lies (volume and file index), its size and
// its last write time. A file replaced by another under its name, or written
// again in place, is another version; a rename leaves it the same.
struct ZNTFileVersion {
    bool mKnown = false; // the file could be asked at all
    uint32_t mVolume = 0;
    uint64_t mIndex = 0;
    uint64_t mSize = 0;
    uint64_t mWriteTime = 0;
    bool operator==(const ZNTFileVersion& o) const {
        return mKnown == o.mKnown && mVolume == o.mVolume && mIndex == o.mIndex && mSize == o.mSize &&
               mWriteTime == o.mWriteTime;
    }
    bool operator!=(const ZNTFileVersion& o) const { return !(*this == o); }
};
ZNTFileVersion ZNTFileVersionOf(const ZNTFileSpec& spec);
