/*
 * Builds the list of commands found in the host's sequence files and keeps the option sets for
 * them in one cabinet, stored as BatchSequences.cfg in the configuration folder. loadHostCommands
 * walks two host folders and maps each command title to its handler name and to the store key
 * under which its option sets lie. DeSerialize reads the cabinet or makes a new one, and
 * getOptionSetNames lists what it holds for a command. Serialize writes it out and then drops it
 * from memory, so DeSerialize has to run again before the sets can be used. The folder must be set
 * before either file operation.
 */
#include "CommandStore.h"

#include "TslLog.h"

#include "FileUtility/FileSpec.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace Tessel {

// This name is special in three places: encodeKey leaves it as it is, getOptionSetNames puts it
// first in every list, and HandleCommand runs it without setting parameters.
const char* const c_DefaultSetName = "default";
const char* const c_OptionsFileName = "BatchSequences.cfg";
const char* const c_VersionKey = "VeltraAcrobat5CommandOptionsVersion";

namespace {

// Sequence entries with one of these handler names are passed over, so such commands are not
// offered. The comparison is exact and respects case.
const char* const c_SkippedHandlers[] = {"VirusCheck", "CreateAllThumbs", "Print", "DocSecurity"};
constexpr ASInt32 c_CabValueCab = 8;

// X is left out because it starts an escape in encoded keys. A plain X in a name is itself
// escaped, as "X58", which keeps decoding unambiguous.
bool isKeptChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z' && c != 'X') || (c >= 'a' && c <= 'z');
}

// Accepts both cases although encodeKey writes lower-case digits only; -1 marks a character that
// is no hex digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Closes what a walk or a read opened, on every way out.
struct CFolderWalk {
    ASFolderIterator it = 0;
    ~CFolderWalk() {
        if (it) {
            try {
                ASFileSysDestroyFolderIterator(ASGetDefaultFileSys(), it);
            } catch (...) {
            }
        }
    }
};

// Owns an open file and the stream on it. The destructor calls close() too, so an early return or
// a raised error leaves nothing open.
struct COpenFile {
    ASFile file = 0;
    ASStm stm = 0;
    ~COpenFile() { close(); }
    // Not 0 when the stream or the file did not close cleanly (-1 for a
    // raised error): what was written may be incomplete.
    ASErrorCode close() {
        // The first error wins: a failure of the stream is kept even if the file then closes well.
        // The stream goes first because it works on the file. Both handles are zeroed, so a second
        // call, such as the destructor's after an explicit close, does nothing and returns 0.
        ASErrorCode code = 0;
        try {
            if (stm)
                ASStmClose(stm);
        } catch (...) {
            code = -1;
        }
        stm = 0;
        try {
            if (file) {
                ASErrorCode closed = ASFileClose(file);
                code = code ? code : closed;
            }
        } catch (...) {
            code = code ? code : -1;
        }
        file = 0;
        return code;
    }
};

// Owns one host path. release() also empties it, so the same object can take the next path during
// a folder walk.
struct CPath {
    ASPathName path = 0;
    ~CPath() { release(); }
    void release() {
        try {
            if (path)
                ASFileSysReleasePath(ASGetDefaultFileSys(), path);
        } catch (...) {
        }
        path = 0;
    }
};

struct CCab {
    ASCab cab = 0;
    ~CCab() {
        try {
            if (cab)
                ASCabDestroy(cab);
        } catch (...) {
        }
    }
};

// The caller has to release the returned path; the callers here hand it to a CPath at once.
ASPathName hostPath(const std::string& text) {
    return ASFileSysCreatePathName(ASGetDefaultFileSys(), ASAtomFromString("Cstring"), text.c_str(), nullptr);
}

// The title of a host command, "" when the host gives none.
std::string commandTitle(AVCommand cmd) {
    CCab props;
    props.cab = ASCabNew();
    // The null entry names the property that is wanted, so the host fills in just the title.
    ASCabPutNull(props.cab, "GenericTitle", 0);
    AVCommandGetProps(cmd, props.cab);
    ASText title = ASCabGetText(props.cab, "GenericTitle");
    if (!title)
        return "";
    // The text belongs to the cabinet, which is destroyed on return; the conversion to std::string
    // copies it before that.
    const char* text = ASTextGetEncoded(title, 0);
    return text ? text : "";
}

// Enumeration callback: clientData is the vector that cabinetKeys passes in. Entries of other
// value types are passed over, and returning true keeps the enumeration going.
ASBool collectCabKey(ASCab, const char* key, ASInt32 type, void* clientData) {
    if (type == c_CabValueCab && key)
        static_cast<std::vector<std::string>*>(clientData)->push_back(key);
    return true;
}

} // namespace

std::vector<std::string> CommandStore::cabinetKeys(ASCab cab) {
    std::vector<std::string> keys;
    // The callback object has to be destroyed on both ways out, so an error from the enumeration
    // is caught, cleaned up after and thrown on to the caller.
    ASCallback proc = ASCallbackCreateProto(&collectCabKey);
    try {
        ASCabEnum(cab, proc, &keys);
    } catch (...) {
        ASCallbackDestroy(proc);
        throw;
    }
    ASCallbackDestroy(proc);
    return keys;
}

CommandStore& CommandStore::instance() {
    // Allocated once and not deleted, so no destructor runs at process exit, when the host's
    // functions may already be gone.
    static CommandStore* store = new CommandStore();
    return *store;
}

void setConfigFolder(const std::string& folder) { CommandStore::instance().setConfigFolder(folder); }

void CommandStore::reset() {
    commands_.clear();
    // The cabinet is forgotten, not destroyed: reset() runs at a new handshake, when the host that
    // owned it no longer exists.
    options_ = 0;
    folder_.clear();
}

// Drops everything but ASCII letters and digits, so "AB:Cd-1" becomes "ABCd1". This cannot be
// reversed, which is why the map entry keeps the full handler name next to the key.
std::string CommandStore::storeKeyOf(const std::string& handlerName) {
    std::string key;
    for (unsigned char c : handlerName)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            key += char(c);
    return key;
}

// Rewrites a set name into its cabinet key: letters and digits stay, every other byte and X become
// X and two hex digits, so "My Set" turns into "MyX20Set". With a cabinet given, true means that
// the key is already taken there, and name is then left unencoded. "default" also returns true
// unchanged. In the remaining cases name holds the key and the result is false.
bool CommandStore::encodeKey(std::string& name, ASCab cab) {
    if (name == c_DefaultSetName)
        return true;
    std::string key;
    static const char hex[] = "0123456789abcdef";
    for (unsigned char c : name) {
        if (isKeptChar(c)) {
            key += char(c);
        } else {
            key += 'X';
            key += hex[c >> 4];
            key += hex[c & 0xF];
        }
    }
    if (cab && !name.empty() && ASCabGetCab(cab, key.c_str()))
        return true;
    name = key;
    return false;
}

// Reverses encodeKey and tolerates damaged keys: "MyX20Set" gives "My Set", "AXzz" gives "A_"
// because zz is not hex, and a cut-off "AX4" gives "A4".
std::string CommandStore::decodeKey(const std::string& key) {
    std::string name;
    for (size_t i = 0; i < key.size(); ++i) {
        if (key[i] != 'X') {
            name += key[i];
            continue;
        }
        if (i + 2 >= key.size()) // an X without two characters after it is dropped, what follows it is kept
            continue;
        const int hi = hexValue(key[i + 1]);
        const int lo = hexValue(key[i + 2]);
        name += (hi < 0 || lo < 0) ? '_' : char(hi * 16 + lo);
        i += 2;
    }
    return name;
}

void CommandStore::loadHostCommands() {
    commands_.clear();
    // Category 0 comes second on purpose or not at all harmlessly: when both folders hold a
    // command with the same title, the entry read last replaces the earlier one.
    for (ASInt32 category : {1, 0}) {
        ASFileSys fs = 0;
        CPath folder;
        if (AVAcquireSpecialFolderPathName(category, 3, false, &fs, &folder.path) == 0 && folder.path)
            collectHostCommands(folder.path);
    }
}

void CommandStore::collectHostCommands(ASPathName folder) {
    CFolderWalk walk;
    // Declared after the walk, so the current path is released before the iterator is destroyed.
    CPath item;
    DURING
        walk.it = ASFileSysFirstFolderItem(ASGetDefaultFileSys(), folder, nullptr, &item.path);
    HANDLER
        reportHostError(ERRORCODE, false);
        return;
    END_HANDLER
    if (!walk.it)
        return;
    for (;;) {
        {
            // A block of its own for each file: the cabinet and the file are gone before the walk
            // moves on. A file that raises an error is reported and the loop goes on with the next
            // one.
            COpenFile file;
            CCab sequence;
            DURING
                if (ASFileSysOpenFile(ASGetDefaultFileSys(), item.path, ASUns16(1), &file.file) == 0 && file.file) {
                    file.stm = ASFileStmRdOpen(file.file, 0);
                    sequence.cab = ASCabReadFromStream(file.stm);
                    ASCab commands = sequence.cab ? ASCabGetCab(sequence.cab, "Commands") : 0;
                    // Commands are stored under the keys "0", "1", "2" and so on; the first number
                    // without an entry ends the list.
                    for (int n = 0; commands; ++n) {
                        ASCab entry = ASCabGetCab(commands, std::to_string(n).c_str());
                        if (!entry)
                            break;
                        const ASAtom handlerAtom = ASCabGetAtom(entry, "HandlerName", ASAtomFromString(""));
                        const std::string handler = ASAtomGetString(handlerAtom);
                        bool skipped = false;
                        for (const char* s : c_SkippedHandlers)
                            skipped = skipped || handler == s;
                        if (skipped)
                            continue;
                        CCommand cmd;
                        cmd.cmd = AVCommandNew(handlerAtom);
                        if (!cmd.cmd)
                            continue;
                        // Users pick commands by title and the map is keyed by it, so a command
                        // without one is left out.
                        const std::string title = commandTitle(cmd.cmd);
                        if (title.empty())
                            continue;
                        commands_[title] = HostCommandEntry{storeKeyOf(handler), handler};
                    }
                }
            HANDLER
                reportHostError(ERRORCODE, false);
            END_HANDLER
        }
        // The next call writes a new path into the same variable, so the old one has to be
        // released first.
        item.release();
        bool more = false;
        DURING
            more = ASFileSysNextFolderItem(ASGetDefaultFileSys(), walk.it, nullptr, &item.path);
        HANDLER
            reportHostError(ERRORCODE, false);
            more = false;
        END_HANDLER
        if (!more)
            break;
    }
}

HostCommandMap::const_iterator CommandStore::findHostCommand(const std::string& title) const {
    return commands_.find(title);
}

std::vector<std::string> CommandStore::getHostCommandNames() const {
    std::vector<std::string> names;
    for (const auto& [title, entry] : commands_)
        names.push_back(title);
    return names;
}

std::vector<std::string> CommandStore::getOptionSetNames(const std::string& storeKey) {
    std::vector<std::string> keys;
    DURING
        ASCab command = options_ ? ASCabGetCab(options_, storeKey.c_str()) : 0;
        if (command)
            keys = cabinetKeys(command);
    HANDLER
        reportHostError(ERRORCODE, true);
    END_HANDLER
    std::vector<std::string> names{c_DefaultSetName};
    for (const std::string& k : keys)
        names.push_back(decodeKey(k));
    return names;
}

std::string CommandStore::optionsFile() const {
    return FileUtility::CFileSpec(folder_).append(c_OptionsFileName).getFullName();
}

void CommandStore::Serialize() {
    const std::string file = optionsFile();
    // Written beside the old file and renamed over it: a crash or a failed
    // write keeps the option sets that were there.
    const std::string temporary = file + ".new";
    auto failed = [](const std::string& text) {
        AVAlertNote(text.c_str());
        writeLogEntry(text, "");
    };
    bool written = false;
    DURING
        COpenFile out;
        ASErrorCode code = 0;
        {
            CPath path;
            path.path = hostPath(temporary);
            code = ASFileSysOpenFile(ASGetDefaultFileSys(), path.path, ASUns16(6), &out.file);
        }
        if (code != 0 || !out.file) {
            failed("Serialize: File write error " + std::to_string(code));
        } else {
            out.stm = ASFileStmWrOpen(out.file, 0);
            ASCabWriteToStream(options_, out.stm);
            // Closed explicitly before the rename: an error can still show up here, and Windows
            // may refuse to move a file that is open.
            const ASErrorCode closed = out.close();
            written = closed == 0;
            if (!written)
                failed("Serialize: File write error " + std::to_string(closed));
        }
    HANDLER
        reportHostError(ERRORCODE, true);
    END_HANDLER
    if (written && !MoveFileExA(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        failed("Serialize: File write error " + std::to_string(GetLastError()));
        written = false;
    }
    // On failure the partial file is removed and the cabinet stays in memory, so the sets are not
    // lost and saving can be tried again.
    if (!written) {
        DeleteFileA(temporary.c_str());
        return;
    }
    ASCab old = options_;
    // Cleared before the destroy call, so an error raised there cannot leave a pointer to a dead
    // cabinet.
    options_ = 0;
    ASCabDestroy(old);
}

void CommandStore::DeSerialize() {
    if (options_) {
        ASCab old = options_;
        options_ = 0;
        DURING
            ASCabDestroy(old);
        HANDLER
            reportHostError(ERRORCODE, false);
        END_HANDLER
    }
    const std::string file = optionsFile();
    ASErrorCode code = 0;
    // A missing file is not treated as an error: code stays 0 and the log entry below then says
    // "Error = 0".
    if (FileUtility::CFileSpec(file).exists()) {
        DURING
            COpenFile in;
            {
                CPath path;
                path.path = hostPath(file);
                code = ASFileSysOpenFile(ASGetDefaultFileSys(), path.path, ASUns16(1), &in.file);
            }
            if (code == 0 && in.file) {
                in.stm = ASFileStmRdOpen(in.file, 0);
                options_ = ASCabReadFromStream(in.stm);
            }
        HANDLER
            reportHostError(ERRORCODE, false);
        END_HANDLER
    }
    if (options_)
        return;
    writeLogEntry("DeSerialize: No options found. Error = " + std::to_string(code), "");
    DURING
        ASCab cab = ASCabNew();
        // Stored before the version is added, so the cabinet is kept even if that step raises an
        // error.
        options_ = cab;
        const char* version = "Version 1.0";
        // The cabinet takes over the string it is given and frees it later, so it needs a copy
        // from the host's allocator, not the literal.
        char* copy = static_cast<char*>(ASmalloc(std::strlen(version) + 1));
        std::memcpy(copy, version, std::strlen(version) + 1);
        ASCabPutString(cab, c_VersionKey, copy);
    HANDLER
        reportHostError(ERRORCODE, false);
    END_HANDLER
}

} // namespace Tessel
