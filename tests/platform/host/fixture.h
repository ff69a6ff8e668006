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
#include "host_imports.h"

namespace hosttest {

// The host's own tests import an unused table too, and AcroSupport before Core.
inline const PIImportRec kImports[] = {
    PI_IMPORT(AcroSupport, 0x50000), PI_IMPORT(Core, 0x40000), PI_IMPORT(AcroView, 0x50000),
    PI_IMPORT(ASExtra, 0x50000),     PI_IMPORT(Win, 0x50000),  PI_IMPORT(PDFEditRead, 0x50000),
    PI_IMPORT_END,
};

class HostTest : public ::testing::Test {
protected:
    void start(host::Settings s = {}, bool mustImport = true) {
        s.values["host.journal"] = "memory";
        h = std::make_unique<host::Host>(s);
        const bool imported = testsupport::startTestExtension(*h, "Test", kImports, &ext);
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
