// The test build's replay of one fuzz target: every committed regression
// input and seed of the target, in name order, through the target's entry.
// The test main has set up the sandbox and the stand-in.
#include "fuzz_support.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {
void setUpOnce() {}
} // namespace fuzz

namespace {
namespace fs = std::filesystem;

std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

void replay(const fs::path& file) {
    SCOPED_TRACE(file.string());
    // As under the fuzzer: an unscripted box ends by its default answer.
    winsi::configure(winsi::Config().set("ui.strict", "false"));
    // Named before it runs, so that a crash shows which input it was.
    std::fprintf(stderr, "replaying %s\n", file.c_str());
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(in.bad());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

} // namespace

#ifdef FUZZ_REGRESSION_DIR
// Inputs that once crashed, hung or leaked: each must now end cleanly.
TEST(FUZZ_SUITE, RegressionInputs) {
    const auto files = filesIn(FUZZ_REGRESSION_DIR);
    EXPECT_FALSE(files.empty()) << "no inputs in " << FUZZ_REGRESSION_DIR;
    for (const auto& file : files)
        replay(file);
    fuzz::endSession();
}
#endif

// The seeds stand for valid files: none may fail either.
TEST(FUZZ_SUITE, SeedCorpus) {
    const auto files = filesIn(FUZZ_CORPUS_DIR);
    EXPECT_FALSE(files.empty()) << "no seeds in " << FUZZ_CORPUS_DIR;
    for (const auto& file : files)
        replay(file);
    fuzz::endSession();
}
