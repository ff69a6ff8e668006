#pragma once
// Ferrow's job dialogs under an embedded host: the router with two test
// slaves (Alpha: Run with p1 and p2, Stop with q1; Beta: Go with fast and
// slow), Ferrow's English library, the host's main window as the parent,
// and readers of what the UI driver recorded.
#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <memory>
#include <string>
#include <vector>

#include "BPJob.h"
#include "engine_fixture.h"
#include "ui_records.h"

namespace ed {

using testsupport::dialogRecords;
using testsupport::item;
using testsupport::texts; // message boxes, host alerts ...
// The run `index` of that template; a test failure when there are fewer.
winsi::ui::Record dialogRecord(const std::string& name, size_t index = 0);
using ferrowtest::linuxPath;
using ferrowtest::makeFolder;

BPCommand command(const std::string& slave, const std::string& name, const std::string& parameter,
                  int32_t kind = BPCommand::Command);
using ferrowtest::marker;
std::vector<int32_t> kinds(const std::vector<BPCommand>& commands);

class Test : public ferrowtest::EngineTest {
protected:
    Test();
    void SetUp() override;
    void TearDown() override;
    // Connects the two test slaves (or none, for an empty map).
    void addSlaves();
    // A job whose four folders exist.
    BPJob jobWithFolders();
};

} // namespace ed
