#pragma once
// A Windows file or folder path and the operations on it. Operations named FS
// talk to the file system; those that change something answer a Windows
// error code (ZNTNoErr for success). A broken precondition (mostly an empty
// path) raises the internal-error report and the operation answers its
// failure value.
#include <cstdint>
#include <string>
#include <vector>

#include "ZNTFileType.h"
#include "ZNTTypes.h"

// Removes, translates and dispatches every message waiting for the thread.
void ZNTProcessPendingMessages();

class ZNTFileSpec;
typedef std::vector<ZNTFileSpec> ZNTFileSpecList;
struct ZNTFolderEntry;
typedef std::vector<ZNTFolderEntry> ZNTFolderEntryList;

class ZNTFileSpec {
public:
    // What long waits call to keep the user interface alive.
    typedef void (*Callback)();

    // FSGetAttribs answers; FSCanOpen takes a set of the bits.
    enum { AttrReadOnly = 1, AttrWritable = 2, AttrNone = 8 };
    enum { OpenRead = 1, OpenWrite = 2, OpenKeepCreated = 4, OpenCreate = 16 };
    enum SubFolderMode { SubMustExist = 0, SubCreate = 1, SubCreateRecursive = 2 };
    enum ScanFlags { FoldersAndFiles = 0, FilesOnly = 1, FoldersOnly = 2 };

    ZNTFileSpec() = default;
    explicit ZNTFileSpec(const std::string& path);
    ZNTFileSpec(const ZNTFileSpec& other);
    ZNTFileSpec& operator=(const ZNTFileSpec& other);
    // Moves keep lists of specs (listings) from copying every path as they grow.
    ZNTFileSpec(ZNTFileSpec&& other) noexcept;
    ZNTFileSpec& operator=(ZNTFileSpec&& other) noexcept;
    virtual ~ZNTFileSpec() = default;

    bool operator<(const ZNTFileSpec& other) const { return mPath < other.mPath; }
    bool operator!=(const ZNTFileSpec& other) const { return mPath != other.mPath; }
    bool operator==(const ZNTFileSpec& other) const { return mPath == other.mPath; }
    bool IsSamePathNoCase(const ZNTFileSpec& other) const;

    // ---- text operations
    void SetPath(const std::string& path);
    std::string GetPath() const { return mPath; }
    const std::string& GetPathRef() const { return mPath; }
    std::string GetFileName() const;
    void SetFileName(const std::string& name);
    ZNTFileSpec& AppendSubPath(const std::string& name);
    ZNTFileSpec operator+(const std::string& name) const;
    bool GetSubPath(const std::string& prefix, std::string& rest) const;
    bool IsValid() const { return !mPath.empty(); }
    static void RemoveInvalidCharacters(std::string& text, bool withBackslash);
    // Whether a name of one level could name a file: no control character
    // (NUL included) and none of the characters the file system reserves.
    static bool IsValidName(const std::string& name);
    static void ShortenName(std::string& name);
    // Paths as text, for the many places that cut or compare a path without
    // asking the file system. The parent is the text before the last
    // backslash ("C:\In\a.pdf" gives "C:\In", "\\srv\sh\a" gives
    // "\\srv\sh"), "" when there is none. A drive's root is "C:" as a
    // ZNTFileSpec holds it; with DriveRootKept it is "C:\", the form a
    // call to Windows needs to mean the root and not the drive's current
    // folder. Nothing is dropped from the end first: "C:\In\" gives "C:\In".
    enum DriveRoot { DriveLetterOnly, DriveRootKept };
    static std::string ParentText(const std::string& path, DriveRoot root = DriveLetterOnly);
    // Whether `path` lies below `folder` by text: the folder and a backslash
    // begin it, compared without case, and something follows; then `rest` is
    // what follows (otherwise it is left as it was). The folder itself is not
    // below itself. An empty folder is the prefix "\" and so takes rooted
    // and network paths: a caller for which an empty folder is none checks
    // that first.
    static bool RelativeTo(const std::string& path, const std::string& folder, std::string& rest);

    Callback GetCallback() const { return mCallback; }
    void SetCallback(Callback callback) { mCallback = callback; }

    // ---- queries
    int32_t FSGetAttribs() const;
    bool FSExists() const;
    bool FSIsValidFolder() const;
    bool FSParentFolderExists() const;
    bool FSCanOpen(uint32_t bits) const;
    uint64_t FSGetCreationDate() const;
    uint64_t FSGetLastModiDate() const;
    uint32_t FSGetFileSize() const;
    ZNTFileType FSGetFileType() const;
    bool FSIsDiskFull() const;

    // ---- folders and names
    ZNTErr FSCreateFolder() const;
    ZNTErr FSEnterSubFolder(const std::string& name, int32_t mode);
    ZNTErr EnterParentFolder();
    bool FSGetIndexedFileName();
    // The name FSGetIndexedFileName tries for `counter` (0 to 999): the
    // counter in three digits before the extension.
    static std::string IndexedPath(const std::string& path, int counter);

    // ---- file operations
    ZNTErr FSCreateFile() const;
    ZNTErr FSRemove() const;
    ZNTErr FSRename(const std::string& newName, int32_t overwrite);
    ZNTErr FSCopyTo(const ZNTFileSpec& destination, int32_t overwrite) const;
    ZNTErr FSCopyToFolder(const ZNTFileSpec& source, int32_t overwrite) const;
    ZNTFileSpecList FSScanFolder(const char* pattern, const ZNTFileTypeList& types, int32_t flags) const;
    // The same listing with each entry's attributes as the listing found them,
    // for callers that would otherwise ask the file system for them again.
    ZNTFolderEntryList FSScanFolderEntries(const char* pattern, const ZNTFileTypeList& types,
                                           int32_t flags) const;
    // Whether some name in the folder cannot be reached through the narrow
    // calls (not expressible in the system code page, too long there for a
    // path in this folder, or not one the system can hold at all); `names`,
    // when given, gets every such name as ZNTReadableName shows it.
    bool FSHasUnusableNames(std::vector<std::string>* names = nullptr) const;
    // FSScanFolderEntries of every entry ("*", every type) and
    // FSHasUnusableNames, read from one listing instead of two.
    ZNTFolderEntryList FSScanFolderEntriesOfAll(int32_t flags, bool& unusableNames,
                                                std::vector<std::string>* names = nullptr) const;
    static ZNTErr FSCreateTempFolder(const char* prefix, const ZNTFileSpec* baseFolder, ZNTFileSpec& out);

    // ---- the shell
    // Replaces a shell link's path by its target; `wasLink` tells whether it was one.
    ZNTErr FSResolveAlias(bool& wasLink);
    // The open-file dialog for these types; true when a file was chosen (it
    // becomes the path).
    bool FSSelectFile(const ZNTFileTypeList& types);
    // The folder browser with a title or none, starting at the path; true
    // when a folder was chosen (it becomes the path).
    bool FSSelectFolder(const char* title);
    // The folder in which the open-file dialog starts.
    std::string GetFolderPart() const;
    // The same for a path as it stands (a trailing backslash is kept, and
    // counts as its last one): the path itself when it is empty, names an
    // existing folder or holds no backslash, otherwise its ParentText.
    static std::string FolderPartOf(const std::string& path);

private:
    bool Find(WIN32_FIND_DATAA& data) const;
    uint64_t EntryTime(bool creation) const;
    // FSCreateFolder for a folder about to be entered: ERROR_ALREADY_EXISTS
    // when an entry other than a folder holds the path.
    [[nodiscard]] ZNTErr CreateFolderToEnter() const;

    std::string mPath;
    Callback mCallback = &ZNTProcessPendingMessages;
};

// One entry of a folder listing: its path and its attributes
// (FILE_ATTRIBUTE_*) at the time of the listing.
struct ZNTFolderEntry {
    ZNTFileSpec spec;
    std::string name; // the last component of spec
    DWORD attributes = 0;
    bool IsFolder() const { return attributes & FILE_ATTRIBUTE_DIRECTORY; }
    bool IsReparsePoint() const { return attributes & FILE_ATTRIBUTE_REPARSE_POINT; }
};

// A name of the wide listing as a person reads it, in the system code page:
// a character the code page cannot show is written as "\\u" and its code, a
// byte the system cannot hold in a name as "\\x" and its value when it is not
// printable (a line feed, a backslash, a trailing blank, a byte that is no
// text); a printable one, such as a colon, stands as it is.
std::string ZNTReadableName(const wchar_t* name);

// The Windows temporary folder; empty when the system cannot tell.
std::string GetTempFolderPath();
// A name in the folder that no entry has yet, formed by the system from the
// prefix and a counter; empty when the system refuses or every counter of the
// system's 16 bits is taken.
std::string GetUniqueTempFileName(const std::string& folder, const std::string& prefix);

// Replaces a file whole, so that a crash leaves the old file or the new one:
// the bytes go into a new temporary file in the same folder (created by the
// system under a name of its own, readable only by its owner), flushed, then
// renamed over the old file. 0 or the Windows error; on error nothing is left.
DWORD ZNTWriteFileAtomically(const std::string& path, const std::string& bytes);

// The filter text of the open-file dialog for these types: pairs of
// description and pattern, each ended by a NUL, then "All Files (*.*)",
// and a final NUL.
std::string ZNTOpenFileFilter(const ZNTFileTypeList& types);
