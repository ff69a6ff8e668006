/*
 * Picks copies of the driver's records by kind and name, and decides through the driver's failure
 * hook whether its reports fail the test or are collected.
 */
#include "ui_records.h"

#include <gtest/gtest.h>

namespace testsupport {

std::vector<winsi::ui::Record> records(const std::string& kind) {
    std::vector<winsi::ui::Record> out;
    for (auto& r : winsi::ui::records())
        if (r.kind == kind)
            out.push_back(r);
    return out;
}

std::vector<std::string> texts(const std::string& kind) {
    std::vector<std::string> out;
    for (auto& r : records(kind))
        out.push_back(r.text);
    return out;
}

std::vector<winsi::ui::Record> dialogRecords(const std::string& name) {
    std::vector<winsi::ui::Record> out;
    for (auto& r : records("dialog"))
        if (r.name == name)
            out.push_back(r);
    return out;
}

// The first item with the id wins. ADD_FAILURE does not end the test, so the caller goes on with
// the empty state.
winsi::ui::ItemState item(const std::vector<winsi::ui::ItemState>& items, int id) {
    for (auto& i : items)
        if (i.id == id)
            return i;
    ADD_FAILURE() << "no item " << id;
    return {};
}

void failOnUiDriverReports() {
    winsi::ui::setFailureHook([](const std::string& what) { ADD_FAILURE() << "UI driver: " << what; });
}

CaptureFailures::CaptureFailures() {
    // The hook holds this object's address, so the destructor has to install another one before
    // seen is gone.
    winsi::ui::setFailureHook([this](const std::string& what) { seen.push_back(what); });
}

CaptureFailures::~CaptureFailures() {
    failOnUiDriverReports();
}

} // namespace testsupport
