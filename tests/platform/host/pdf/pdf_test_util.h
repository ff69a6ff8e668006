/*
 * Gives document tests a common fixture with a scratch folder, plus a helper for save requests.
 * Tests create files under the linux() name and can pass the host the windows() name of the same
 * file.
 */
#pragma once
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "documents.h"
#include "errors.h"
#include "host_errors.h"
#include "pdf_factory.h"
#include "sandbox.h"
#include "paths.h"

namespace pdftest {

using testsupport::raisedCode;

inline hostpdf::SaveRequest saveRequest(uint32_t flags, std::optional<std::string> path = {}) {
    hostpdf::SaveRequest r;
    r.flags = flags;
    if (path) r.path = hostpdf::HostPath::fromUser(*path);
    return r;
}

// A fresh folder per test; every document is closed afterwards.
class PdfTest : public ::testing::Test {
protected:
    void SetUp() override { dir = testsupport::freshDir("pdf"); }
    void TearDown() override { hostpdf::closeAllDocuments(); }
    std::string linux(const std::string& name) const { return dir + "/" + name; }
    std::string windows(const std::string& name) const {
        // An empty name yields the folder itself, without a trailing backslash.
        return hostpdf::toWindowsPath(dir) + (name.empty() ? "" : "\\" + name);
    }
    std::string dir;
};

} // namespace pdftest
