// Host access through an embedded host, the way the plug-in calls it.
#include "PDFEngine/PDFEngineHostAccess.h"

#include "documents.h"
#include "host.h"
#include "paths.h"
#include "pdf_factory.h"
#include "sandbox.h"

#include <gtest/gtest.h>

#include <memory>
#include "host_imports.h"

namespace {

// Runs each test against an embedded host that the test starts itself, because the version differs
// between tests.
class HostAccess : public ::testing::Test {
protected:
    void start(ASInt16 major) {
        host::Settings s;
        s.versionMajor = major;
        s.versionMinor = 0;
        h = std::make_unique<host::Host>(s);
        ASSERT_TRUE(testsupport::startTestExtension(*h, "Quillon", testsupport::kImportsDocuments));
        // Version values are cached across hosts, so without the reset a second start would still
        // see the previous version.
        PDFEngine::Detail::resetCachedHostValues();
    }
    // Documents are closed while the host still exists. One test calls this itself, so it also has
    // to work when h is already empty.
    void TearDown() override {
        hostpdf::closeAllDocuments();
        h.reset();
    }
    std::unique_ptr<host::Host> h;
};

TEST_F(HostAccess, PathNamesRoundTripOnNewAndOldHosts) {
    for (ASInt16 major : {7, 8, 10}) {
        SCOPED_TRACE(major);
        start(major);
        EXPECT_EQ(PDFEngine::getAcrobatMajorVersion(), major);
        EXPECT_EQ(PDFEngine::getAcrobatMinorVersion(), 0);
        const ASFileSys fs = PDFEngine::getDefaultFileSys();
        // The first path has characters outside ASCII, the second is plain, and both must come
        // back unchanged on each version.
        for (const std::wstring& path : {std::wstring(L"C:\\Daten\\Größe und €.pdf"), std::wstring(L"C:\\a\\b.pdf")}) {
            const ASPathName name = PDFEngine::createAcrobatPathName(fs, path);
            ASSERT_NE(name, 0u);
            EXPECT_EQ(PDFEngine::getPathNameText(fs, name), path);
            ASFileSysReleasePath(fs, name);
        }
        // Ends this round's host before the next start; the framework calls TearDown once more
        // after the loop.
        TearDown();
    }
}

TEST_F(HostAccess, TextObjectHoldsTheWideStringAsUTF16) {
    start(9);
    {
        // U+1F600 lies beyond 16 bits and becomes a surrogate pair, so the text has four UTF-16
        // units. They are compared while the text object is alive.
        PDFEngine::CTempASText text(L"A\U0001F600b");
        const ASUTF16Val* units = ASTextGetUnicode(text.get());
        ASSERT_NE(units, nullptr);
        EXPECT_EQ(std::u16string(units), std::u16string(u"A\U0001F600b"));
    }
    PDFEngine::CTempASText empty(L"");
    // Even an empty string must give a real text object.
    EXPECT_NE(empty.get(), 0u);
    EXPECT_EQ(PDFEngine::fromUTF16(PDFEngine::toUTF16(L"x\U00010348y")), L"x\U00010348y");
}

TEST_F(HostAccess, DocumentPathAndTheDocumentWithoutAFile) {
    start(9);
    // The space in the file name must survive the path conversion.
    const std::string file = testsupport::freshDir("doc") + "/In Put.pdf";
    pdftest::writePdf(file);
    const uint32_t pddoc = hostpdf::pdDocOpen(hostpdf::toWindowsPath(file), false);
    EXPECT_EQ(PDFEngine::getDocumentFullPath(pddoc), Encoding::convert<std::wstring>(hostpdf::toWindowsPath(file)));
    hostpdf::pdDocRelease(pddoc);

    // A newly created document has no file behind it, so asking for its path must throw.
    const uint32_t bare = hostpdf::pdDocCreate();
    try {
        PDFEngine::getDocumentFullPath(bare);
        ADD_FAILURE() << "no exception";
    } catch (const Error::TExcErrorAssert& e) {
        // The message holds the checked expression after macro expansion, so rewording that call
        // in the source changes this text.
        EXPECT_NE(e.getData().message.getText(true).find(
                      L"(((void)0), *((PDDocGetFileSELPROTO)(gPDModelHFT[PDDocGetFileSEL]))) (pddoc)"),
                  std::wstring::npos);
        EXPECT_STREQ(e.getData().location.function, "`anonymous-namespace'::getAcrobatFileSpecFullPath");
    }
    hostpdf::pdDocRelease(bare);
    // A zero document handle ends in the same exception type.
    EXPECT_THROW(PDFEngine::getDocumentFullPath(0), Error::TExcErrorAssert);
}

} // namespace
