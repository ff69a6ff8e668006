#pragma once
// Optimizer tests: the built-in presets (the preset file lies in the test's
// folder and is missing until a test writes it) and a filled record.
#include <cstring>

#include "optimizer.h"
#include "pdf_test_util.h"

namespace pdftest {

class OptimizerFixture : public PdfTest {
protected:
    void SetUp() override {
        PdfTest::SetUp();
        hostpdf::setPresetFile(windows("presets.ini"));  // missing: the built-in set
    }
    void TearDown() override {
        hostpdf::setPresetFile("C:\\Host\\Settings\\OptimizerPresets.ini");
        PdfTest::TearDown();
    }
    hostpdf::OptimizerRecord recordFor(const std::string& preset, uint32_t pddoc) {
        hostpdf::OptimizerRecord rec;
        std::memset(&rec, 0, sizeof rec);
        rec.size = sizeof rec;
        hostpdf::fillOptimizerRecord(preset, pddoc, rec);
        return rec;
    }
};

} // namespace pdftest
