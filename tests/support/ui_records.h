#pragma once
// What the stand-in's UI driver recorded, read by kind, by dialog template
// and by item, so a test checks what was shown without walking the records;
// and what the driver reports as a failure (a dialog no step answers in
// strict mode, a step left over ...), which fails the running test.
#include <winsi/standin.h>

#include <string>
#include <vector>

namespace testsupport {

// The records of one kind ("messagebox", "host.alert", ...), in order.
std::vector<winsi::ui::Record> records(const std::string& kind);
// Their texts.
std::vector<std::string> texts(const std::string& kind);
// The recorded runs of the dialog template `name`, in order.
std::vector<winsi::ui::Record> dialogRecords(const std::string& name);
// The item `id` of a recorded dialog's items; a test failure and an empty
// state when it has none.
winsi::ui::ItemState item(const std::vector<winsi::ui::ItemState>& items, int id);

// Every report of the driver fails the running test: the hook each test
// program starts with.
void failOnUiDriverReports();

// While it lives, the driver's reports are collected instead of failing
// the test; afterwards they fail it again.
struct CaptureFailures {
    std::vector<std::string> seen;
    CaptureFailures();
    ~CaptureFailures();
    CaptureFailures(const CaptureFailures&) = delete;
    CaptureFailures& operator=(const CaptureFailures&) = delete;
};

} // namespace testsupport
