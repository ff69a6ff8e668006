#include "Qln/QlnOptimizer.h"

#include "PDFEngine/PDFEngineHostAccess.h"

#include "documents.h"
#include "host.h"
#include "optimizer.h"
#include "paths.h"
#include "pdf_factory.h"
#include "sandbox.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <cstring>
#include <memory>
#include "host_imports.h"

namespace {

class Optimizer : public ::testing::Test {
protected:
    void SetUp() override {
        h = std::make_unique<host::Host>(host::Settings{});
        PISetHostValues(h->addTestExtension("Quillon"), h->coreTable(), HINSTANCE(0), h->mainWindow());
        ASSERT_TRUE(PIImportTables(testsupport::kImportsAll));
        PDFEngine::Detail::resetCachedHostValues();
        dir = testsupport::freshDir("opt");
    }
    void TearDown() override {
        hostpdf::closeAllDocuments();
        h.reset();
    }
    AVDoc open(const std::string& name) {
        pdftest::writePdf(dir + "/" + name, pdftest::pages(2));
        return hostpdf::avDocOpenFromFile(hostpdf::toWindowsPath(dir + "/" + name));
    }
    std::wstring target(const std::string& name) const {
        return Encoding::convert<std::wstring>(hostpdf::toWindowsPath(dir + "/" + name));
    }
    std::unique_ptr<host::Host> h;
    std::string dir;
};

TEST_F(Optimizer, PresetListIsTheHostsInItsOrder) {
    Qln::CCommandParamList list(Qln::cmdOptimize);
    std::vector<std::string> expected;
    for (const auto& p : hostpdf::optimizerPresets())
        expected.push_back(p.name);
    EXPECT_EQ(list.getNames(), expected);
    EXPECT_EQ(Qln::getOptimizerSettingList(), expected);
    ASSERT_GT(list.getCount(), 1);
    EXPECT_EQ(list.find(expected[1]), 1);
    EXPECT_EQ(list.find("standard"), -1);
    EXPECT_EQ(list.getName(list.getCount()), "");
    EXPECT_EQ(list.getName(-1), "");
    EXPECT_TRUE(Qln::CCommandParamList(7).getNames().empty());
}

TEST_F(Optimizer, ColourSpacesAreTheDeviceSpacesThenTheProfiles) {
    Qln::CCommandParamList list(Qln::cmdBlendColorSpace);
    const auto names = list.getNames();
    ASSERT_GT(names.size(), 3u) << "the host knows built-in profiles";
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"DeviceCMYK", "DeviceRGB", "DeviceGray"}));
    EXPECT_EQ(list.getCount(), int32_t(names.size()));
    EXPECT_EQ(list.find("devicergb"), -1);
    EXPECT_EQ(list.find("DeviceGray"), 2);
    for (int32_t i = 0; i < list.getCount(); ++i) {
        EXPECT_FALSE(list.getName(i).empty());
        EXPECT_EQ(Encoding::convert<std::string>(PDFEngine::fromUTF16(list.getUnicodeName(i))), list.getName(i));
        EXPECT_EQ(list.find(list.getName(i)) <= i, true) << "find answers the first of equal names";
    }
    EXPECT_EQ(Qln::getColorSpaceList(), names);
}

TEST_F(Optimizer, DescriptionsFallBackFromUnicodeToLocalizedToASCII) {
    Qln::CProfileDescriptions d;
    d.ascii = "sRGB ascii";
    EXPECT_EQ(Qln::chooseDescription(d), u"sRGB ascii");
    d.localized = "sRGB lokal";
    EXPECT_EQ(Qln::chooseDescription(d), u"sRGB lokal");
    d.unicode = u"sRGB \u00fc";
    EXPECT_EQ(Qln::chooseDescription(d), u"sRGB \u00fc");
}

TEST_F(Optimizer, AnIndexOutsideTheListLeavesTheRecordAlone) {
    const AVDoc doc = open("a.pdf");
    Qln::CCommandParamList list(Qln::cmdOptimize);
    for (int32_t index : {-1, list.getCount()}) {
        unsigned char record[Qln::c_OptimizerRecordSize] = {};
        record[0] = 164;
        list.getPresetParams(index, doc, record);
        unsigned char expected[Qln::c_OptimizerRecordSize] = {};
        expected[0] = 164;
        EXPECT_EQ(std::memcmp(record, expected, sizeof record), 0) << index;
    }
}

TEST_F(Optimizer, WritesTheOptimizedDocumentAndReportsHostErrors) {
    const AVDoc doc = open("in.pdf");
    {
        Qln::COptimizer optimizer(Qln::cmdOptimize);
        // No preset behind the index: the host refuses the record.
        EXPECT_FALSE(optimizer.execute(Qln::cmdOptimize, doc, target("none.pdf"), optimizer.getCount(), false));
        EXPECT_FALSE(optimizer.getLastError().empty());
        EXPECT_FALSE(pdftest::fileExists(dir + "/none.pdf"));
        EXPECT_FALSE(optimizer.execute(Qln::cmdBlendColorSpace + 5, doc, target("x.pdf"), 0, false));
    }
    Qln::COptimizer optimizer(Qln::cmdOptimize);
    EXPECT_EQ(optimizer.getLastError(), "");
    const int32_t index = optimizer.findParam("Fast Web View");
    ASSERT_GE(index, 0);
    EXPECT_TRUE(optimizer.execute(Qln::cmdOptimize, doc, target("out.pdf"), index, false)) << optimizer.getLastError();
    EXPECT_EQ(optimizer.getLastError(), "");
    QPDF out;
    out.processFile((dir + "/out.pdf").c_str());
    EXPECT_TRUE(out.isLinearized());
}

TEST(ProgressRecord, TheCountIsLoweredOnlyWhenPositive) {
    const ASInt32 positive[5] = {20, 3, 5, 1, 0};
    const ASInt32 zero[5] = {20, 0, 5, 1, 7};
    EXPECT_EQ(Qln::Detail::adaptProgressValues(positive).values[1], 2);
    EXPECT_EQ(Qln::Detail::adaptProgressValues(zero).values[1], 0);
    EXPECT_EQ(Qln::Detail::adaptProgressValues(zero).values[4], 7);
}

} // namespace
