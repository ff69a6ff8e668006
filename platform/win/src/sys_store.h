#pragma once
// Files of the stand-in's own stores under C:\StandIn (registry hives,
// secrets, keys): read whole, and replaced atomically (a temporary file in
// the same folder, written, flushed to disk, renamed over the old one).
#include <optional>
#include <string>
#include <sys/types.h>

namespace winsi::detail {

// The whole file, or nullopt when it does not exist (or cannot be read:
// `error` then holds errno).
std::optional<std::string> readStoreFile(const std::string& linuxPath, int* error = nullptr);

// Replaces the file with `bytes` at `mode`; 0 or errno. The old file stays
// whole when anything fails.
int writeStoreFile(const std::string& linuxPath, const std::string& bytes, mode_t mode = 0600);

// Creates the file with `bytes` only when it does not exist yet (another
// process may race us: the first one wins); 0, EEXIST or errno.
int createStoreFile(const std::string& linuxPath, const std::string& bytes, mode_t mode = 0600);

// Hex of bytes (upper case) and back.
std::string toHex(const std::string& bytes);
std::optional<std::string> fromHex(const std::string& hex);

} // namespace winsi::detail
