#pragma once
// Walks the entries of a folder, optionally its sub-folders too, giving each
// entry's full path. A walk never reports an error: a folder that is missing
// or cannot be searched yields nothing. Links and junctions are returned but
// never walked into.
#include "FileSys/FileSysFileSpec.h"

namespace FileSys {

class CDirIterator {
public:
    enum EFlags : unsigned {
        eFiles = 0x1,      // entries without the directory attribute
        eFolders = 0x2,    // folders other than "." and ".."
        eDotEntries = 0x4, // "." and ".."
    };

    // The end iterator.
    CDirIterator() = default;
    // recursion 1 walks sub-folders (pre-order); any other value does not.
    CDirIterator(const CFileSpec& folder, unsigned recursion, unsigned flags);
    CDirIterator(const CDirIterator& other);
    CDirIterator& operator=(const CDirIterator& other);
    ~CDirIterator();

    const CFileSpec& operator*() const { return m_Current; }
    const CFileSpec* operator->() const { return &m_Current; }
    // Incrementing the end iterator leaves it at the end.
    CDirIterator& operator++();

    // After the end: whether a search failed on the way (so the walk may have
    // missed entries), and its Windows error. A missing folder is no failure.
    bool walkFailed() const { return m_WalkError != 0; }
    unsigned long walkError() const { return m_WalkError; }

    bool operator==(const CDirIterator& other) const;
    bool operator!=(const CDirIterator& other) const { return !(*this == other); }

    class Impl_;

private:
    void update();
    void release();

    Impl_* m_pImpl = nullptr;
    CFileSpec m_Current;
    unsigned long m_WalkError = 0;
};

} // namespace FileSys
