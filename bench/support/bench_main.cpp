// The sandbox exists before anything reads HOME or TMPDIR, and the stand-in
// starts as in a test: no benchmark touches the real home folder or machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <winsi/standin.h>

#include "bench_support.h"
#include "sandbox.h"

int main(int argc, char** argv) {
    testsupport::sandboxDir();
    // Nothing answers a dialog here: an unscripted one takes its default and
    // is said, since a benchmark that shows one measures the wrong road.
    winsi::ui::setFailureHook(
        [](const std::string& what) { std::fprintf(stderr, "UI driver: %s\n", what.c_str()); });
    benchsupport::freshStandIn();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
