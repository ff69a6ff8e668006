// The Windows stand-in over a folder of 10,000 names: case-insensitive
// lookups (exact, other case, missing), the listing through FindFirstFile
// and FindNextFile, and CreateFile with its share check.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <string>
#include <thread>

#include "bench_support.h"

namespace {

const char* const kFolder = "C:\\Big";

struct BigFolder {
    explicit BigFolder(int files) {
        benchsupport::freshStandIn();
        benchsupport::fillFolder(kFolder, files);
        // Until the folder's times are older than a time step of the file
        // system, a look-up reads the folder again: measure what follows.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
    static std::string path(int i) { return std::string(kFolder) + "\\" + benchsupport::fileName("file", i); }
    static std::string upper(std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        return s;
    }
};

void sizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMicrosecond)->Complexity();
}

// 0: the name as stored; 1: the name in other case; 2: a name that is not there.
void BM_PathLookup(benchmark::State& state) {
    const int n = int(state.range(0));
    BigFolder big(n);
    const int form = int(state.range(1));
    std::string name = form == 0   ? BigFolder::path(n / 2)
                       : form == 1 ? BigFolder::upper(BigFolder::path(n / 2))
                                   : std::string(kFolder) + "\\missing.pdf.!_$";
    for (auto _ : state)
        benchmark::DoNotOptimize(GetFileAttributesA(name.c_str()));
    state.SetLabel(form == 0 ? "exact" : form == 1 ? "other case" : "missing");
    state.SetComplexityN(n);
}
BENCHMARK(BM_PathLookup)->ArgsProduct({{100, 1000, 10000}, {0}})->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_PathLookup)->ArgsProduct({{100, 1000, 10000}, {1}})->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_PathLookup)->ArgsProduct({{100, 1000, 10000}, {2}})->Unit(benchmark::kMicrosecond)->Complexity();

// The whole listing of the folder.
void BM_FindFirstNextFile(benchmark::State& state) {
    BigFolder big(int(state.range(0)));
    const std::string pattern = std::string(kFolder) + "\\*";
    for (auto _ : state) {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
        int64_t count = 0;
        if (h != INVALID_HANDLE_VALUE) {
            do
                ++count;
            while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        if (count != state.range(0) + 2) {
            state.SkipWithError("the listing is incomplete");
            break;
        }
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FindFirstNextFile)->Apply(sizes);

// Opening an existing file while another handle holds it with read sharing:
// the share check against the holder, then the close.
void BM_CreateFileShareCheck(benchmark::State& state) {
    BigFolder big(int(state.range(0)));
    const std::string name = BigFolder::path(0);
    HANDLE holder = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    for (auto _ : state) {
        HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            state.SkipWithError("shared open refused");
            break;
        }
        CloseHandle(h);
        // A writer is refused by the holder's sharing.
        HANDLE w = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (w != INVALID_HANDLE_VALUE) {
            CloseHandle(w);
            state.SkipWithError("the share check let a writer in");
            break;
        }
    }
    CloseHandle(holder);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CreateFileShareCheck)->Apply(sizes);

// A new file in the full folder: CREATE_NEW must look for the name in any
// case before it creates it.
void BM_CreateNewFile(benchmark::State& state) {
    BigFolder big(int(state.range(0)));
    const std::string name = std::string(kFolder) + "\\new.pdf";
    for (auto _ : state) {
        HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            state.SkipWithError("CREATE_NEW failed");
            break;
        }
        CloseHandle(h);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CreateNewFile)->Apply(sizes);

// A hot folder shared with another process: between two creates of ours the
// other side renames a file there (behind the stand-in, as another process
// would), and each create is followed by a look-up in another case. The
// folder's index takes the other side's change from its queue of events
// instead of reading the folder again.
void BM_CreateNewFileBesideAnotherWriter(benchmark::State& state) {
    const int n = int(state.range(0));
    BigFolder big(n);
    const std::string name = std::string(kFolder) + "\\new.pdf";
    const std::string other = BigFolder::upper(name);
    const std::string a = benchsupport::linuxPath(BigFolder::path(0)), b = a + ".moved";
    bool moved = false;
    for (auto _ : state) {
        ::rename(moved ? b.c_str() : a.c_str(), moved ? a.c_str() : b.c_str());
        moved = !moved;
        HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            state.SkipWithError("CREATE_NEW failed");
            break;
        }
        CloseHandle(h);
        const bool found = GetFileAttributesA(other.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!DeleteFileA(other.c_str()) || !found) {
            state.SkipWithError("the file is not found in another case");
            break;
        }
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_CreateNewFileBesideAnotherWriter)->Apply(sizes);

} // namespace
