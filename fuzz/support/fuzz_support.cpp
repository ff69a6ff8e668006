#include "fuzz_support.h"

#include <winsi/standin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

namespace fuzz {
namespace fs = std::filesystem;

namespace {

std::string linuxPath(const std::wstring& windowsPath) {
    if (windowsPath.size() < 3 || (windowsPath[0] != L'C' && windowsPath[0] != L'c') || windowsPath[1] != L':' ||
        windowsPath[2] != L'\\')
        throw std::invalid_argument("fuzz inputs live below C:\\");
    const auto drive = winsi::configValue("drive.C");
    if (!drive)
        throw std::logic_error("the stand-in has no drive C:");
    std::string path = *drive;
    // Starts after the colon, so the first backslash becomes the slash that joins the drive's
    // folder: with drive.C at /tmp/c, C:\Data\a gives /tmp/c/Data/a.
    for (size_t i = 2; i < windowsPath.size(); ++i) {
        const wchar_t c = windowsPath[i];
        if (c == L'\\')
            path += '/';
        else if (c < 0x80)
            path += static_cast<char>(c);
        else
            throw std::invalid_argument("fuzz input paths are ASCII");
    }
    return path;
}

std::vector<std::string> newLines(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    std::vector<std::string> added;
    for (const auto& line : after)
        if (std::find(before.begin(), before.end(), line) == before.end())
            added.push_back(line);
    return added;
}

} // namespace

namespace {
struct Session {
    int number = 0;
    std::map<const void*, int> made;
    std::vector<std::function<void()>> tearDowns;
};
Session& session() {
    static Session s;
    return s;
}
} // namespace

void perSession(const void* key, const std::function<void()>& setUp, const std::function<void()>& tearDown) {
    Session& s = session();
    auto it = s.made.find(key);
    // Entries outlive their session, so the number decides: a key made in session 0 is set up
    // again once endSession has raised the number to 1.
    if (it != s.made.end() && it->second == s.number)
        return;
    setUp();
    // Recorded only after setUp returned; if it throws, the next call tries again and no tear-down
    // is queued.
    s.made[key] = s.number;
    s.tearDowns.push_back(tearDown);
}

void endSession() {
    Session& s = session();
    // Newest first, because a later set-up may rest on an earlier one.
    for (auto it = s.tearDowns.rbegin(); it != s.tearDowns.rend(); ++it)
        (*it)();
    s.tearDowns.clear();
    ++s.number;
}

std::wstring writeFile(const std::wstring& windowsPath, const uint8_t* data, size_t size) {
    const fs::path path = linuxPath(windowsPath);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // A failed open is caught here too, as writing to an unopened file sets the stream's error
    // state.
    if (!out)
        throw std::runtime_error("cannot write the fuzz input " + path.string());
    return windowsPath;
}

std::wstring writeFile(const std::wstring& windowsPath, const std::string& text) {
    return writeFile(windowsPath, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void makeFolder(const std::wstring& windowsPath) { fs::create_directories(linuxPath(windowsPath)); }

// Unsigned bytes keep their value: 0xE9 becomes code point 0xE9, with no sign extension.
std::wstring widen(const uint8_t* data, size_t size) { return std::wstring(data, data + size); }

std::wstring widen(const std::string& text) {
    return widen(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

LeftoverCheck::LeftoverCheck() : handles_(winsi::liveHandles()), blocks_(winsi::liveGlobalBlocks()) {}

// Objects declared after the check in the same scope are destroyed before this runs, so they don't
// count as leftovers.
LeftoverCheck::~LeftoverCheck() {
    const auto handles = newLines(handles_, winsi::liveHandles());
    const auto blocks = newLines(blocks_, winsi::liveGlobalBlocks());
    if (handles.empty() && blocks.empty())
        return;
    std::fprintf(stderr, "the input left stand-in objects behind:\n");
    for (const auto& line : handles)
        std::fprintf(stderr, "  handle %s\n", line.c_str());
    for (const auto& line : blocks)
        std::fprintf(stderr, "  block %s\n", line.c_str());
    std::abort();
}

void fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
}

std::vector<std::string> split(const uint8_t* data, size_t size, const std::string& separator, size_t maxParts) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t start = 0;
    // One part is held back for the rest: a,b,c with maxParts 2 gives "a" and "b,c". With 0 or 1
    // the whole input is the single part.
    while (parts.size() + 1 < maxParts) {
        const size_t at = all.find(separator, start);
        if (at == std::string::npos)
            break;
        parts.push_back(all.substr(start, at - start));
        start = at + separator.size();
    }
    parts.push_back(all.substr(start));
    return parts;
}

} // namespace fuzz
