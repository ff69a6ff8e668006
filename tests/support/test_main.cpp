#include <gtest/gtest.h>

#include <cstdio>
#include <winsi/leak_suppressions.h>
#include <winsi/standin.h>

#include "sandbox.h"
#include "standin_sandbox.h"
#include "ui_records.h"

namespace {

// Before every test: a fresh stand-in whose system drive C: is a new folder
// of the sandbox, with the virtual clock, strict UI and no debugger traps.
class StandInReset : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        auto leftovers = testsupport::resetStandIn();
        if (!leftovers.empty()) {
            leaked_ = true;
            std::fprintf(stderr, "stand-in objects left over by an earlier test:\n");
            for (auto& line : leftovers)
                std::fprintf(stderr, "  %s\n", line.c_str());
        }
    }

    bool leaked() const { return leaked_; }

private:
    bool leaked_ = false;
};

} // namespace

int main(int argc, char** argv) {
    // Create the sandbox before anything reads HOME or TMPDIR.
    testsupport::sandboxDir();
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::failOnUiDriverReports();
    auto* reset = new StandInReset;
    ::testing::UnitTest::GetInstance()->listeners().Append(reset); // owned by GoogleTest
    int status = RUN_ALL_TESTS();
    // Everything the reset checks (handles, memory blocks, COM, children...):
    // a refused reset lists it and changes nothing.
    auto leftovers = winsi::resetForTest(testsupport::standInTestConfig());
    if (!leftovers.empty()) {
        std::fprintf(stderr, "stand-in objects still live at the end of the tests:\n");
        for (auto& line : leftovers)
            std::fprintf(stderr, "  %s\n", line.c_str());
    }
    if (reset->leaked() || !leftovers.empty())
        status = status ? status : 1;
    return status;
}
