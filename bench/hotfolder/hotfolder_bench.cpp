// The cost of the hot folder's idle step as the in folder fills: the scan,
// the evaluation of readiness, the sort and one GetNextFile step over 100,
// 1,000 and 10,000 waiting files; semaphores; the latency check.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "bench_support.h"
#include "ZNTPrefs.h"
#include "ZNTSemaphore.h"
#include "ZNTWatchFileSpec.h"
#include "ZNTWatchFolder.h"

#include <winsi/standin.h>

namespace {

using benchsupport::fillFolder;

const char* const kIn = "C:\\Hot\\In";

// A current watch folder over C:\Hot with `files` files waiting in its in
// folder; plain options (no copy to a working folder), sorted by name.
struct HotFolder {
    ZNTWatchFolder w{ZNTFileTypeList(ZNTFileTypeAll)};

    explicit HotFolder(int files, int32_t sortKey = ZNTWatchFolder::FNames) {
        benchsupport::freshStandIn();
        for (const char* f : {"C:\\Hot\\Result", "C:\\Hot\\Processed", "C:\\Hot\\Error", "C:\\Plugins"})
            benchsupport::makeFolder(f);
        fillFolder(kIn, files);
        ZNTPrefs p;
        p.mModuleFile = ZNTFileSpec("C:\\Plugins\\Ferrow.api");
        p.SetCurrent();
        w.mInFolder.SetPath(kIn);
        w.mResultFolder.SetPath("C:\\Hot\\Result");
        w.mProcessedFolder.SetPath("C:\\Hot\\Processed");
        w.mErrorFolder.SetPath("C:\\Hot\\Error");
        w.mFlags = 0;
        w.mSortKey = sortKey;
        gCurrentWatchFolder = &w;
    }
    ~HotFolder() {
        ZNTWatchFolder::ReleaseSemaphores();
        gCurrentWatchFolder = nullptr;
        ZNTPrefs p;
        p.mModuleFile = ZNTFileSpec();
        p.SetCurrent();
    }
    ZNTWatchFileSpecList& list() { return w.mFileList; }
};

// The calling thread's user and system CPU seconds so far.
struct CpuTimes {
    double user = 0, system = 0;
};
CpuTimes threadCpuTimes() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(u.ru_utime), seconds(u.ru_stime)};
}

void scanSizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond)->Complexity();
}

// Listing the in folder into a fresh list.
void BM_ScanFolder(benchmark::State& state) {
    HotFolder hot(int(state.range(0)));
    ZNTFileSpec in(kIn);
    for (auto _ : state) {
        hot.list().Clear();
        hot.list().ScanFolder(in, "In", in);
        benchmark::DoNotOptimize(hot.list().size());
    }
    if (hot.list().size() != size_t(state.range(0)))
        state.SkipWithError("the scan did not list every file");
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ScanFolder)->Apply(scanSizes);

// The readiness of every listed file that is not ready yet: its semaphore,
// an exclusive open and one latency measurement each.
void BM_EvaluateFileList(benchmark::State& state) {
    HotFolder hot(int(state.range(0)));
    ZNTFileSpec in(kIn);
    hot.list().ScanFolder(in, "In", in);
    for (auto _ : state) {
        for (const auto& item : hot.list().mItems) {
            item->mReady = false;
            item->mLatency.mChecked = false;
        }
        hot.list().EvaluateFileList();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EvaluateFileList)->Apply(scanSizes);

// The sort itself on keys read already: CompareItems under std::sort.
void BM_CompareItemsSort(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<ZNTWatchFileSpecList::SortKeys> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // A shuffled order of names and times, the same on every run.
        int j = int((uint32_t(i) * 2654435761u) % uint32_t(n));
        keys[size_t(i)].name = benchsupport::fileName("file", j);
        keys[size_t(i)].time = uint64_t(j) * 10000000u;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto work = keys;
        state.ResumeTiming();
        std::sort(work.begin(), work.end(), [](const auto& a, const auto& b) {
            return ZNTWatchFileSpecList::CompareItems(a, b, ZNTWatchFolder::ModTime, ZNTWatchFolder::acent);
        });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_CompareItemsSort)->RangeMultiplier(10)->Range(100, 10000)->Complexity(benchmark::oNLogN);

// The whole sort of the list by modification time, the keys read from the
// file system once per item.
void BM_SortByModificationTime(benchmark::State& state) {
    HotFolder hot(int(state.range(0)), ZNTWatchFolder::ModTime);
    ZNTFileSpec in(kIn);
    hot.list().ScanFolder(in, "In", in);
    for (auto _ : state)
        hot.list().Sort(ZNTWatchFolder::ModTime, ZNTWatchFolder::descent);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SortByModificationTime)->Apply(scanSizes);

// One idle step of the engine with n files waiting: rescan, evaluation of
// what is not ready, the settle gate, and a pick with its semaphore. The
// pick of the step before is abandoned by the next call, so the folder
// keeps its n files and every step does the work of a steady flow.
void BM_GetNextFileStep(benchmark::State& state) {
    HotFolder hot(int(state.range(0)));
    // Listed, measured and settled before the clock runs: the steps timed
    // are those of a folder the engine has been watching.
    for (int i = 0; i < 3; ++i) {
        winsi::advance(1500);
        ZNTWatchFolder::GetNextFile();
    }
    int64_t picks = 0;
    const CpuTimes before = threadCpuTimes();
    for (auto _ : state) {
        winsi::advance(1500);
        if (ZNTWatchFolder::GetNextFile())
            ++picks;
    }
    const CpuTimes after = threadCpuTimes();
    state.counters["picks"] = benchmark::Counter(double(picks));
    // Where a step's time goes: our code and the libraries (user) against
    // the kernel's work for the file system calls (system).
    const double steps = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["user_ms"] = benchmark::Counter((after.user - before.user) / steps * 1e3);
    state.counters["sys_ms"] = benchmark::Counter((after.system - before.system) / steps * 1e3);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GetNextFileStep)->Apply(scanSizes);

// Semaphore create, check and close beside one file, and beside a file of a
// full in folder, where a case-insensitive miss has the most to look at.
void BM_Semaphore(benchmark::State& state) {
    HotFolder hot(int(state.range(0)));
    ZNTFileSpec entry(std::string(kIn) + "\\" + benchsupport::fileName("file", 0));
    for (auto _ : state) {
        ZNTSemaphore mine(entry);
        if (mine.Create() != ZNTNoErr) {
            state.SkipWithError("semaphore not created");
            break;
        }
        ZNTSemaphore other(entry);
        benchmark::DoNotOptimize(LockedByOthers(other));
        mine.Close();
        ZNTSemaphore after(entry);
        benchmark::DoNotOptimize(LockedByOthers(after));
    }
}
BENCHMARK(BM_Semaphore)->Arg(1)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The latency check of one item: size and time unchanged over one period.
void BM_LatencyOneItem(benchmark::State& state) {
    HotFolder hot(1);
    ZNTFileSpec in(kIn);
    hot.list().ScanFolder(in, "In", in);
    ZNTWatchFileSpec* item = hot.list()[0];
    for (auto _ : state) {
        winsi::advance(1500);
        benchmark::DoNotOptimize(ZNTLatencyMechanismSpec::CheckIntegrity(item));
    }
}
BENCHMARK(BM_LatencyOneItem)->Unit(benchmark::kMicrosecond);

// The latency check of a job bag of 1,000 files, measured as one.
void BM_LatencyJobBag(benchmark::State& state) {
    HotFolder hot(0);
    fillFolder("C:\\Hot\\In\\Bag", int(state.range(0)));
    hot.w.mProcessingMode = ZNTWatchFolder::JobBag;
    ZNTFileSpec bag("C:\\Hot\\In\\Bag");
    ZNTWatchJobBagSpec spec(ZNTWatchFileSpec::KindJobBag, bag, &hot.w, "In", bag, ZNTFileSpec(kIn));
    spec.ComputeSpecValidity();
    spec.ScanContents();
    if (spec.mFiles.size() != size_t(state.range(0)))
        state.SkipWithError("the bag's contents were not listed");
    for (auto _ : state) {
        winsi::advance(1500);
        benchmark::DoNotOptimize(ZNTLatencyMechanismSpec::CheckIntegrity(&spec.mFiles, spec.mLatency));
    }
}
BENCHMARK(BM_LatencyJobBag)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
