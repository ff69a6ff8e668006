/*
 * Scripts the internal-error boxes a test expects, filters the driver's records for reports and
 * dialogs, and publishes the language library that dialogs take their resources from. The loaders
 * do not free that library; the base fixture's tear-down does.
 */
#include "DialogFixture.h"

#include "ZNT_Native_Dialog.h"

// What the host binding provides: its main window.
HWND gHWND{};

namespace zd {

void expectReport(const std::string& expression) {
    winsi::ui::expectMessageBox(IDOK, "Internal Error: \"" + expression + "\"");
}

std::vector<std::string> reportTexts() {
    std::vector<std::string> out;
    for (auto& r : winsi::ui::records())
        if (r.kind == "messagebox" && r.text.find("Internal Error") != std::string::npos)
            out.push_back(r.text);
    return out;
}

size_t reportCount() { return reportTexts().size(); }

void useFerrowLibrary(const std::string& suffix) {
    HMODULE h = nullptr;
    // A fatal assertion leaves just the function it stands in; this wrapper also returns from
    // here, so a failed load is not published.
    ASSERT_NO_FATAL_FAILURE(
        zt::loadDataLibrary(std::string(FERROW_LIBRARY_DIR) + "/Ferrow_" + suffix + ".dll", h));
    ZNTPrefs p;
    p.mLanguageHandle = h;
    p.SetCurrent();
}

void useTestLibrary() {
    HMODULE h = nullptr;
    ASSERT_NO_FATAL_FAILURE(zt::loadDataLibrary(DIALOG_LIBRARY, h));
    ZNTPrefs p;
    p.mLanguageHandle = h;
    p.SetCurrent();
}

std::vector<winsi::ui::Record> dialogRecords() {
    std::vector<winsi::ui::Record> out;
    for (auto& r : winsi::ui::records())
        if (r.kind == "dialog" || r.kind == "modeless")
            out.push_back(r);
    return out;
}

} // namespace zd
