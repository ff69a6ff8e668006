#pragma once
// Shared set-up of the dialog tests: the host's main window the dialogs are
// parented to, the language library a test picks, and the internal-error
// reports each test expects (every report is a message box of the driver).
#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <string>
#include <vector>

#include "../base/ZntFixture.h"
#include "../base/ZntWindowFixture.h"
#include "ui_records.h"
#include "DialogIds.h"
#include "ZNTDialog.h"

namespace zd {

// The next message box must be an internal-error report naming `expression`.
void expectReport(const std::string& expression);
// Internal-error reports shown so far in this test.
size_t reportCount();
std::vector<std::string> reportTexts();

// Loads Ferrow's language library of that suffix as the resource library.
void useFerrowLibrary(const std::string& suffix);
// Loads the tests' own language library.
void useTestLibrary();

// The dialog records of the driver, in order.
std::vector<winsi::ui::Record> dialogRecords();
// One item's state at the end of a run or at its init.
using testsupport::item;

class DialogTest : public zt::WindowTest {};

} // namespace zd
