#pragma once
// An embedded host with one test extension that imports the host tables the
// way a plug-in's glue does.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "PIHeaders.h"
#include "host.h"

namespace hosttest {

inline const PIImportRec kImports[] = {
    {"AcroSupport", &gAcroSupportHFT, 0x50000, &gAcroSupportHFTVersion, true},
    {"Core", &gCoreHFT, 0x40000, &gCoreHFTVersion, true},
    {"AcroView", &gAcroViewHFT, 0x50000, &gAcroViewHFTVersion, true},
    {"ASExtra", &gASExtraHFT, 0x50000, &gASExtraHFTVersion, true},
    {"Win", &gWinHFT, 0x50000, &gWinHFTVersion, true},
    {"PDFEditRead", &gPDFEditReadHFT, 0x50000, nullptr, true},
    {nullptr, nullptr, 0, nullptr, false},
};

class HostTest : public ::testing::Test {
protected:
    void start(host::Settings s = {}, bool mustImport = true) {
        s.values["host.journal"] = "memory";
        h = std::make_unique<host::Host>(s);
        ext = h->addTestExtension("Test");
        PISetHostValues(ext, h->coreTable(), HINSTANCE(0), h->mainWindow());
        bool imported = PIImportTables(kImports);
        if (mustImport) {
            ASSERT_TRUE(imported);
        }
    }
    void TearDown() override { h.reset(); }

    bool logged(const std::string& part) const {
        auto lines = h->logLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

    std::unique_ptr<host::Host> h;
    ExtensionID ext = 0;
};

} // namespace hosttest
