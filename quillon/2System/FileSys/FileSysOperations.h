#pragma once
// Operations that change the file system. Every failure is an exception;
// a failed Windows file call raises the tag "OSFile" (under "FileSysOp" and
// "FileSpec"), folder creation the tag "FileSpec".
#include "FileSys/FileSysFileSpec.h"

namespace FileSys {

// The per-user temporary folder, ending with a backslash.
CFileSpec getTempFolder();

// Creates a new empty file with a unique name and returns its path. An
// existing folder names the place; otherwise the folder part names it (the
// temporary folder when that is not a folder) and the file part the prefix.
CFileSpec createTempFile(const CFileSpec& spec);

// Makes sure the folder exists, creating missing parents first; fails when a
// file of that name is in the way.
void createFolder(const CFileSpec& spec);

// Deletes a file, or a folder (its contents first when withContents is set,
// else it must be empty). A link or junction is removed itself, never its target.
void remove(const CFileSpec& spec, bool withContents); // lint-ok: not the C library's

// Copies a file or a folder tree. Without overwrite an existing target file
// stays as it is. Copying a file onto itself (however spelled) does nothing;
// copying a folder into itself is refused.
void copyFile(const CFileSpec& source, const CFileSpec& target, bool overwrite);

// Moves a file or a folder, falling back to copy and delete; the source is
// deleted only after a complete copy. An existing target fails without
// overwrite; with overwrite a file target is replaced, a folder target never.
void moveFile(const CFileSpec& source, const CFileSpec& target, bool overwrite);

// For an existing spec: rewrites it to the first free "name_NNN.ext" (counter
// of at least width digits, continuing an existing counter) and reserves that
// name by creating it as an empty file. False, spec unchanged, when spec does
// not exist.
bool makeUniqueFileName(CFileSpec& spec, unsigned width);

// A temporary file (or folder) that is removed when the object dies.
class CTempFile {
public:
    explicit CTempFile(const CFileSpec& spec) : m_Spec(spec) {}
    ~CTempFile();
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;

    const CFileSpec& getFileSpec() const { return m_Spec; }

private:
    CFileSpec m_Spec;
};

} // namespace FileSys
