// The slave's job queue and reports with a command function of the test,
// through a test router in an embedded host.
#include "QlnPlugin/QlnSlave.h"

#include "batch_test_router.h"
#include "host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include "host_imports.h"

namespace {

using namespace BatchProtocol;

// Drives the slave's job queue from outside: a test router delivers a job, the host's idle ticks
// run it, and the router records what comes back. The command function answers from this list, so
// a test scripts how often a job is repeated and how it ends. A run and its final report fall into
// different idle periods, and the tests look at the state between the two.
std::vector<int32_t> g_statuses; // answered by the command, one per run
int g_runs = 0;
bool g_reportInRun = false;

void testCommand(const SlaveJob* job, SlaveResult* result) {
    ++g_runs;
    // The queue hands over a result that is already set up, with its size and a status of success.
    EXPECT_EQ(result->size, kSlaveResultSize);
    EXPECT_EQ(result->status, BPnoErr);
    EXPECT_STREQ(job->command, "cmd");
    if (g_reportInRun)
        QlnPlugin::reportProducedFile("C:\\out.pdf");
    // Run n takes entry n - 1; runs past the end of the list succeed.
    result->status = g_runs <= int(g_statuses.size()) ? g_statuses[size_t(g_runs - 1)] : BPnoErr;
    copyToSlot(result->message, sizeof result->message, "from the test");
}

int32_t testDescriptor(SlaveInfo*) { return BPnoErr; }

class Slave : public ::testing::Test {
protected:
    void SetUp() override {
        g_statuses.clear();
        g_runs = 0;
        g_reportInRun = false;
        h = std::make_unique<host::Host>(host::Settings{});
        ASSERT_TRUE(testsupport::startTestExtension(*h, "Quillon", testsupport::kImportsBasic));
        h->runPhases();
        router.install();
        QlnPlugin::Detail::resetSlaveState();
        // The function table is exported before the registration, which announces it to the
        // router.
        QlnPlugin::exportSlaveHFT("VELT_Quillon", "Quillon", &testDescriptor, &testCommand);
        QlnPlugin::registerWithRouter();
        ASSERT_TRUE(router.connected());
        ASSERT_TRUE(QlnPlugin::registerJobIdleProc());
        // Drops what the registration left behind, so tests see only their job's messages.
        router.clear();
    }
    // Members are destroyed in reverse order, which would take the router first; the reset ends
    // the host while the router still exists.
    void TearDown() override { h.reset(); }

    void queue() {
        SlaveJob job = bptest::makeJob("cmd", "param", "C:\\in.pdf");
        ASSERT_EQ(router.send(BPEXECUTE, &job), BPnoErr);
    }
    // One idle period of the job procedure.
    void idle() { h->advanceTicks(30); }

    std::unique_ptr<host::Host> h;
    bptest::CTestRouter router;
};

TEST_F(Slave, AJobNotFinishedRunsAgainAtEveryIdle) {
    g_statuses = {BPnotFinished, BPnotFinished, BPnoErr};
    queue();
    for (int i = 1; i <= 3; ++i) {
        idle();
        EXPECT_EQ(g_runs, i);
        // Empty even after the third, successful run, because the report waits for the fourth
        // idle.
        EXPECT_TRUE(router.messages().empty());
    }
    EXPECT_EQ(QlnPlugin::getJobState(), QlnPlugin::jobDonePending);
    idle();
    ASSERT_EQ(router.codes(), std::vector<int32_t>{BPJOBDONE});
    EXPECT_STREQ(router.messages()[0].result.message, "from the test");
    EXPECT_EQ(QlnPlugin::getJobState(), QlnPlugin::jobIdle);
    idle();
    EXPECT_EQ(g_runs, 3) << "nothing runs without a job";
}

// A status other than success or not finished ends the job after one run, and the command's own
// status reaches the router.
TEST_F(Slave, AnyOtherStatusIsReportedAsAFailure) {
    g_statuses = {BPerrUnknownParameter};
    queue();
    idle();
    idle();
    ASSERT_EQ(router.codes(), std::vector<int32_t>{BPJOBFAILED});
    EXPECT_EQ(router.messages()[0].result.status, BPerrUnknownParameter);
}

TEST_F(Slave, ProducedFilesAreReportedOnlyWhileTheJobRuns) {
    g_reportInRun = true;
    queue();
    idle();
    ASSERT_EQ(router.codes(), std::vector<int32_t>{BPRESULTFILE});
    EXPECT_EQ(router.messages()[0].path, "C:\\out.pdf");
    // The run is over but its report is still pending: this file is dropped, as is the one after
    // the report.
    QlnPlugin::reportProducedFile("C:\\late.pdf");
    idle();
    QlnPlugin::reportProducedFile("C:\\later.pdf");
    EXPECT_EQ(router.codes(), (std::vector<int32_t>{BPRESULTFILE, BPJOBDONE}));
}

TEST_F(Slave, TheIdleProcedureIsRegisteredOnce) {
    const size_t procs = h->idleProcCount();
    EXPECT_TRUE(QlnPlugin::registerJobIdleProc());
    // A second procedure would run the job twice in each period.
    EXPECT_EQ(h->idleProcCount(), procs);
}

} // namespace
