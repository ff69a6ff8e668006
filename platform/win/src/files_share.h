#pragma once
// Windows share modes on Linux: flock on every open with data access
// (LOCK_EX for share mode 0, LOCK_SH otherwise), byte-range marks of each
// open's accesses and denials that other processes' opens test, and the exact
// share-mode check between the open handles of this process.
#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace winsi::files {

enum AccessBits : unsigned { kAccRead = 1, kAccWrite = 2, kAccDelete = 4 };
// Share bits have the FILE_SHARE_* values: read 1, write 2, delete 4.

// Takes the lock for an open of `fd` and records it; 0 or 32. `id`
// receives the record to release (0 when nothing was taken).
uint32_t acquireShare(int fd, const struct stat& st, unsigned access, unsigned share, uint64_t& id);
void releaseShare(uint64_t id);

// Runs `op` (an unlink, rename or truncation of the file at `linuxPath`)
// while holding an exclusive probe lock, so that it fails with 32 while
// another holder without delete sharing has the file open.
uint32_t withDeleteProbe(const std::string& linuxPath, const std::function<uint32_t()>& op);

} // namespace winsi::files
