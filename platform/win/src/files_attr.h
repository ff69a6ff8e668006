#pragma once
// File attributes over Linux metadata: mode bits, a leading dot, and the
// stored attribute (extended attribute "user.winsi.attrib", or an in-process
// table where the file system has no user attributes).
#include <cstdint>
#include <string>
#include <sys/stat.h>

#include "files_paths.h"

namespace winsi::files {

// Attributes of an entry whose lstat is `lst` (a link reports its target's
// attributes plus REPARSE_POINT). `name` is the entry's own name.
uint32_t attributesOf(const std::string& linuxPath, const struct stat& lst, const std::wstring& name);
// The same for the entry `entry` of the Linux folder `folder`, whose path is
// formed only when the file must be read.
uint32_t attributesOf(const std::string& folder, const std::string& entry, const struct stat& lst,
                      const std::wstring& name);
uint32_t attributesOf(const Resolved& r);

// Applies SetFileAttributes semantics; 0 or an error code.
uint32_t applyAttributes(const std::string& linuxPath, uint32_t attrs);

// Copies the stored attribute of one file to another.
void copyStoredAttributes(const std::string& from, const std::string& to);

// Mode of a file created through the layer: 0666, or 0777 for a ".exe"
// name, so that a program written here can be started (Windows has no
// exec bit).
mode_t creationModeFor(const std::string& linuxPath);

// 100-ns ticks since 1601 of a Linux time.
uint64_t fileTimeOf(const struct timespec& ts);
struct timespec timespecOf(uint64_t fileTime);

struct EntryTimes {
    uint64_t created = 0, accessed = 0, written = 0;
};
// Birth time when the file system has one, else the modification time.
EntryTimes timesOf(const std::string& linuxPath, const struct stat& st, bool followLinks);

// The lstat of `name` in the folder open as `dirFd` (or of a whole path
// with AT_FDCWD), its target's stat when `follow`, and its times as
// timesOf gives them: one call where lstat and timesOf made two.
bool statEntry(int dirFd, const std::string& name, bool follow, struct stat& st, EntryTimes& times);

} // namespace winsi::files
