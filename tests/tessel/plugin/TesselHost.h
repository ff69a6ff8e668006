#pragma once
// An embedded host with the batch services and one test extension standing
// for Tessel, its pieces linked into the test; sequence files and the
// options file are written into the sandbox's C: drive.
#include "CommandStore.h"
#include "host_imports.h"
#include "TslLog.h"

#include "cabinets.h"
#include "commands.h"
#include "documents.h"
#include "host.h"

#include <gtest/gtest.h>
#include <winsi/standin.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace tesseltest {

inline const PIImportRec kImports[] = {
    PI_IMPORT(AcroSupport, 0x50000), PI_IMPORT(Core, 0x40000),   PI_IMPORT(AcroView, 0x50000),
    PI_IMPORT(ASExtra, 0x50000),     PI_IMPORT(PDModel, 0x50000), PI_IMPORT_END,
};

class TesselHost : public ::testing::Test {
protected:
    void SetUp() override { startHost(); }
    void TearDown() override {
        hostpdf::closeAllDocuments();
        Tessel::CommandStore::instance().reset();
        Tessel::Detail::resetLog();
        h.reset();
    }
    void startHost(bool testCommands = true) {
        Tessel::CommandStore::instance().reset();
        drive = *winsi::configValue("drive.C");
        std::filesystem::create_directories(drive + "/Data");
        host::Settings s;
        if (testCommands)
            s.values["host.test-commands"] = "1";
        h = std::make_unique<host::Host>(s);
        ASSERT_TRUE(testsupport::startTestExtension(*h, "Tessel", kImports, &ext));
        h->runPhases();
        Tessel::setConfigFolder("C:\\Data");
        Tessel::openLogFile("C:\\Data\\Tessel.log");
    }
    // A sequence file in the application's (1) or the user's (0) folder.
    void writeSequence(int category, const std::string& name, const host::batch::CabData& cab) {
        const std::string folder = drive + (category == 1 ? "/Host/App/Sequences" : "/Host/User/Sequences");
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/" + name, std::ios::binary) << host::batch::serialize(cab);
    }
    void removeStandardSequence() { std::filesystem::remove(drive + "/Host/App/Sequences/Standard.sequ"); }
    std::string file(const std::string& rel) const {
        std::ifstream in(drive + "/" + rel, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool logHas(const std::string& part) const { return file("Data/Tessel.log").find(part) != std::string::npos; }
    // A note alert is answered; the driver records it.
    void expectAlerts(int n) {
        for (int i = 0; i < n; ++i)
            winsi::ui::expect("host.alert", 1);
    }

    std::unique_ptr<host::Host> h;
    ExtensionID ext = 0;
    std::string drive;
};

} // namespace tesseltest
