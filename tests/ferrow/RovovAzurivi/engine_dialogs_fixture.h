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

namespace ed {

std::vector<winsi::ui::Record> dialogRecords(const std::string& name);
winsi::ui::Record dialogRecord(const std::string& name, size_t index = 0);
winsi::ui::ItemState item(const std::vector<winsi::ui::ItemState>& items, int id);
std::vector<std::string> texts(const std::string& kind); // message boxes, host alerts ...
using ferrowtest::linuxPath;
using ferrowtest::makeFolder;

BPCommand command(const std::string& slave, const std::string& name, const std::string& parameter,
                  int32_t kind = BPCommand::Command);
BPCommand marker(int32_t kind);
std::vector<int32_t> kinds(const std::vector<BPCommand>& commands);

class Test : public ferrowtest::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Connects the two test slaves (or none, for an empty map).
    void addSlaves();
    // A job whose four folders exist.
    BPJob jobWithFolders();
};

} // namespace ed
