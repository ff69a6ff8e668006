/*
 * Walks a folder through a chain of search levels, each with its own Windows find handle; the
 * deepest level stands on the current entry. A new level moves to its first accepted entry, and an
 * increment tries to go down into the current folder, then on to the next entry, dropping levels
 * that have run out. Copies of an iterator share one counted chain, so advancing one moves the
 * walk for the others, while their stored paths stay. Errors pass from a dropped level to its
 * parent and reach the iterator at the end.
 */
#include "FileSys/FileSysDirIter.h"
#include "FileSys/_Imp/FileSysErrors.h"

#include <windows.h>

#include <cstring>
#include <memory>

namespace FileSys {
namespace {

// Only the exact names match: "..x" fails at name[2], and the tests stop at the terminator of a
// shorter name.
bool isDotEntry(const wchar_t* name) {
    return (name[0] == L'.' && name[1] == 0) || (name[0] == L'.' && name[1] == L'.' && name[2] == 0);
}

struct SDirInfo {
    WIN32_FIND_DATAW data;
    HANDLE hFind = INVALID_HANDLE_VALUE;

    SDirInfo() { std::memset(&data, 0, sizeof data); }
    ~SDirInfo() { close(); }
    SDirInfo(const SDirInfo&) = delete;
    SDirInfo& operator=(const SDirInfo&) = delete;

    bool isOpen() const { return hFind != INVALID_HANDLE_VALUE; }
    void close() {
        if (isOpen())
            FindClose(hFind); // a failed close changes nothing for the walk
        hFind = INVALID_HANDLE_VALUE;
    }
    std::wstring getFile() const {
        QLN_FS_GUARD_BEGIN
        return isOpen() ? std::wstring(data.cFileName) : std::wstring();
        QLN_FS_GUARD_END("SDirInfo::getFile")
    }
    bool isDirectory() const { return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    // Any reparse point counts as a link, whatever its kind, so the walk enters none of them.
    bool isLink() const { return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
    bool isDot() const { return isDotEntry(data.cFileName); }
};

} // namespace

// One search level; a sub-level searches inside the current entry.
class CDirIterator::Impl_ {
public:
    static Impl_* create(const std::wstring& folder, const std::wstring& pattern, unsigned flags, unsigned recursion);
    ~Impl_() { delete m_Sub; }

    // The walk goes on at the deepest level.
    Impl_& deepest() { return m_Sub ? m_Sub->deepest() : *this; }
    bool isValid() { return deepest().m_Info.isOpen(); }
    CFileSpec getCurrentPath() const {
        return m_Sub ? m_Sub->getCurrentPath() : CFileSpec(m_Folder).append(m_Info.getFile());
    }
    bool advance(bool tryDescend = true);

    // Counts the iterators that share the walk and matters at the top level only; a sub-level
    // belongs to its parent's m_Sub and dies with it.
    unsigned m_RefCount = 1;
    // First search failure met at this level or below; 0 when none.
    DWORD m_Error = 0;

private:
    Impl_(const std::wstring& folder, const std::wstring& pattern, unsigned flags, unsigned recursion)
        : m_Folder(folder), m_Pattern(pattern), m_Flags(flags), m_Recursion(recursion) {}

    bool walksSubFolders() const { return m_Recursion == 1; }
    // An entry that vanished since the search listed it is skipped.
    bool isAccepted() const;
    // Folders are walked into; "." and "..", links and junctions never.
    bool isWalkable() const { return m_Info.isDirectory() && !m_Info.isDot() && !m_Info.isLink(); }
    bool doRecurse_();
    void noteError(DWORD err) {
        if (m_Error == 0)
            m_Error = err;
    }
    // Saves the error before the level is gone. m_Sub is not cleared here, so a caller that passes
    // it must do that.
    void dropSub(Impl_* sub) {
        if (sub)
            noteError(sub->m_Error);
        delete sub;
    }

    std::wstring m_Folder;
    std::wstring m_Pattern;
    SDirInfo m_Info;
    Impl_* m_Sub = nullptr;
    unsigned m_Flags;
    unsigned m_Recursion;
};

CDirIterator::Impl_* CDirIterator::Impl_::create(const std::wstring& folder, const std::wstring& pattern,
                                                 unsigned flags, unsigned recursion) {
    if (!CFileSpec(folder).exists())
        return nullptr;
    std::unique_ptr<Impl_> r(new Impl_(folder, pattern, flags, recursion));
    const CFileSpec search = CFileSpec(folder).append(pattern.empty() ? std::wstring(L"*") : pattern);
    r->m_Info.hFind = FindFirstFileW(search.getFullPath().c_str(), &r->m_Info.data);
    if (!r->m_Info.isOpen()) {
        const DWORD err = GetLastError();
        // Nothing to list, or no folder (any more): not a failure of the walk.
        if (err != ERROR_FILE_NOT_FOUND && err != ERROR_NO_MORE_FILES && err != ERROR_PATH_NOT_FOUND &&
            err != ERROR_DIRECTORY)
            r->noteError(err);
    }
    // When the first entry is unwanted but is a folder, wanted entries below it still count.
    // advance(false) then moves on without trying the same folder again.
    if (r->m_Info.isOpen() && !r->isAccepted()) {
        if (r->walksSubFolders() && r->isWalkable())
            r->doRecurse_();
        if (!r->deepest().isAccepted())
            r->advance(false);
    }
    return r.release();
}

bool CDirIterator::Impl_::isAccepted() const {
    if (!m_Info.isOpen())
        return false;
    if (m_Info.isDot())
        return (m_Flags & eDotEntries) != 0;
    const unsigned wanted = m_Info.isDirectory() ? eFolders : eFiles;
    return (m_Flags & wanted) != 0 &&
           GetFileAttributesW(getCurrentPath().getFullPath().c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Returns true only with a new level attached that stands on an entry. A folder that yields
// nothing leaves the chain as it was, and any error of its search is kept in d.
bool CDirIterator::Impl_::doRecurse_() {
    QLN_FS_GUARD_BEGIN
    Impl_& d = deepest();
    Impl_* sub = create(d.getCurrentPath().getFullPath(), d.m_Pattern, d.m_Flags, d.m_Recursion);
    if (sub && sub->isValid()) {
        d.m_Sub = sub;
        return true;
    }
    d.dropSub(sub);
    return false;
    QLN_FS_GUARD_END("FileSys::CDirIterator::Impl_::doRecurse_")
}

// With files and folders wanted, take a folder listing "a" (holding x.txt) and then b.txt. From
// "a" the walk descends to a\x.txt. The next call finds no folder to enter, the sub-level runs out
// and is dropped, and FindNextFileW here gives b.txt. tryDescend is false for sub-levels because
// the descent was already tried from the deepest level.
bool CDirIterator::Impl_::advance(bool tryDescend) {
    Impl_& d = deepest();
    if (tryDescend && walksSubFolders() && d.isAccepted() && d.isWalkable() && doRecurse_())
        return true;
    if (m_Sub) {
        if (m_Sub->advance(false))
            return true;
        dropSub(m_Sub);
        m_Sub = nullptr;
    }
    do {
        if (!FindNextFileW(m_Info.hFind, &m_Info.data)) {
            // Read before close(), since FindClose can change the last error.
            const DWORD err = GetLastError();
            if (err != ERROR_NO_MORE_FILES)
                noteError(err);
            m_Info.close();
            return false;
        }
        if (!isAccepted() && walksSubFolders() && isWalkable())
            doRecurse_();
    } while (!deepest().isAccepted());
    return true;
}

CDirIterator::CDirIterator(const CFileSpec& folder, unsigned recursion, unsigned flags)
    : m_pImpl(Impl_::create(folder.getFullPath(), std::wstring(), flags, recursion)) {
    update();
}

CDirIterator::CDirIterator(const CDirIterator& other)
    : m_pImpl(other.m_pImpl), m_Current(other.m_Current), m_WalkError(other.m_WalkError) {
    if (m_pImpl)
        ++m_pImpl->m_RefCount;
}

CDirIterator& CDirIterator::operator=(const CDirIterator& other) {
    if (this != &other) {
        if (other.m_pImpl)
            ++other.m_pImpl->m_RefCount;
        release();
        m_pImpl = other.m_pImpl;
        m_Current = other.m_Current;
        m_WalkError = other.m_WalkError;
    }
    return *this;
}

CDirIterator::~CDirIterator() { release(); }

CDirIterator& CDirIterator::operator++() {
    if (m_pImpl) {
        m_pImpl->advance();
        update();
    }
    return *this;
}

// Two ended iterators match by their null m_pImpl; separate walks match when they stand on the
// same path text.
bool CDirIterator::operator==(const CDirIterator& other) const {
    return m_pImpl == other.m_pImpl || m_Current == other.m_Current;
}

void CDirIterator::update() {
    if (m_pImpl && m_pImpl->isValid()) {
        m_Current = m_pImpl->getCurrentPath();
    } else {
        // The error must be copied before release(), which may delete the Impl_. release() leaves
        // m_WalkError alone, so it can still be read after the end.
        if (m_pImpl)
            m_WalkError = m_pImpl->m_Error;
        release();
    }
}

void CDirIterator::release() {
    if (m_pImpl && --m_pImpl->m_RefCount == 0)
        delete m_pImpl;
    m_pImpl = nullptr;
    m_Current = CFileSpec();
}

} // namespace FileSys
