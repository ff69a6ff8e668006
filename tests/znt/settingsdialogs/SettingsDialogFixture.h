#pragma once
// The dialogs of a hot folder's settings under a test: Ferrow's language
// library of the test's language, the host's main window as their parent,
// the application log, and readers of what the UI driver recorded.
#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <string>
#include <vector>

#include "ZntFixture.h"
#include "ZntWindowFixture.h"
#include "ui_records.h"

namespace sd {

using testsupport::dialogRecords;
using testsupport::item;
// The single record of that template; fails the test unless exactly `index` + 1 exist.
winsi::ui::Record dialogRecord(const std::string& name, size_t index = 0);
inline std::vector<std::string> messageTexts() { return testsupport::texts("messagebox"); }

class Test : public zt::WindowTest {
protected:
    void SetUp() override;
    // Loads Ferrow_<suffix>.dll as the language library.
    void useLanguage(const std::string& suffix);
};

} // namespace sd
