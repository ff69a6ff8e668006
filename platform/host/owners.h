#pragma once
// Owners of the C library's handles the host opens: closed however the scope
// is left, so that no constructor or walk needs clean-up code of its own.
#include <dirent.h>

#include <cstdio>
#include <memory>

namespace host {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

} // namespace host
