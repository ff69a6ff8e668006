#pragma once
// What every fuzz target shares: the sandbox, input files on the stand-in's
// drive C:, and the check that a read leaves no stand-in object behind.
// The same target source runs under libFuzzer (fuzz build) and as a replay
// test over its committed inputs (test build).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fuzz {

// Once per process: the private sandbox and a fresh stand-in whose drive C:
// lies inside it (the replay test's main has done this already).
void setUpOnce();

// A target's own set-up (an embedded host, a language library): made when
// the first input arrives and kept for the whole fuzzing process; in the
// replay test `tearDown` runs at the end of each test, whose stand-in must
// be left clean, and the next test makes it again. `key` tells the set-ups
// of a target apart (the address of a static of its own).
void perSession(const void* key, const std::function<void()>& setUp, const std::function<void()>& tearDown);
// Ends the session (the replay test only): every tearDown, newest first.
void endSession();

// Writes the bytes to a file given as a Windows path below C: (folders are
// made as needed) and answers the path.
std::wstring writeFile(const std::wstring& windowsPath, const uint8_t* data, size_t size);
std::wstring writeFile(const std::wstring& windowsPath, const std::string& text);
// Makes a folder given as a Windows path below C:, with its parents.
void makeFolder(const std::wstring& windowsPath);

// Bytes widened one to one (every byte becomes the code point of its value).
std::wstring widen(const uint8_t* data, size_t size);
std::wstring widen(const std::string& text);

// The stand-in's live handles and global blocks, to compare before and
// after one input: anything new is reported and the run aborts.
class LeftoverCheck {
public:
    LeftoverCheck();
    ~LeftoverCheck();
    LeftoverCheck(const LeftoverCheck&) = delete;
    LeftoverCheck& operator=(const LeftoverCheck&) = delete;

private:
    std::vector<std::string> handles_;
    std::vector<std::string> blocks_;
};

// A broken expectation: the message on stderr, then the run ends (a finding).
[[noreturn]] void fail(const std::string& message);

// Splits the input at every occurrence of `separator` (at most `maxParts`
// parts; the last keeps the rest).
std::vector<std::string> split(const uint8_t* data, size_t size, const std::string& separator,
                               size_t maxParts);

} // namespace fuzz
