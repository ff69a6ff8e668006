// Every benchmark PDF passes qpdf's check with the pages, images and size
// its kind promises, and is the same file on every run.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench_pdfs.h"
#include "program_run.h"
#include "sandbox.h"

namespace {

// Binary mode keeps line ends untranslated, so that comparing two results compares the files'
// bytes.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(BenchPdfs, EveryKindIsAValidFileOfItsSize) {
    struct Expect {
        const char* kind;
        int pages, images;  // images: image objects (an inline image is none)
        uintmax_t minBytes, maxBytes;
        // Rows that leave this out expect a check without warnings.
        bool warnings = false;  // qpdf warns, and reads it without reconstruction
    };
    // The byte bounds are inclusive and leave room around the size: images20mb may have 19922944
    // to 25165824 bytes.
    const Expect expected[] = {
        {"small", 1, 0, 200, 20000},
        {"pages100", 100, 0, 10000, 1 << 20},
        {"images20mb", 15, 13, 19u << 20, 24u << 20},
        {"pages2000", 2000, 0, 200000, 8u << 20},
        {"graycmyk", 7, 6, 4500000, 5500000},
        {"inline", 2, 0, 200000, 2300000},
        {"flate6", 24, 4, 1u << 20, 5u << 20},
        {"warnings", 20, 0, 5000, 1 << 20, true},
    };
    // A kind added to the generator without a row here fails at this line.
    ASSERT_EQ(benchpdfs::kinds().size(), std::size(expected));
    const std::string dir = testsupport::freshDir("pdfs");
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.kind);
        const benchpdfs::Kind* kind = benchpdfs::findKind(e.kind);
        // Stops the test, since the pointer is dereferenced below.
        ASSERT_NE(kind, nullptr);
        const std::string file = dir + "/" + e.kind + ".pdf";
        benchpdfs::write(*kind, file);
        const uintmax_t size = std::filesystem::file_size(file);
        EXPECT_GE(size, e.minBytes);
        EXPECT_LE(size, e.maxBytes);

        const testsupport::ProgramRun check =
            testsupport::runProgram({"/usr/bin/qpdf", "--check", file}, file + ".out", file + ".err");
        // qpdf exits with 0 when it finds nothing and with 3 when it has only warnings, so an
        // error fails either sort of row.
        EXPECT_EQ(check.status, e.warnings ? 3 : 0) << check.out << check.err;
        if (e.warnings) {
            EXPECT_NE(check.err.find("dictionary has duplicated key /Type"), std::string::npos) << check.err;
            EXPECT_NE(check.err.find("is not one plus the highest object number"), std::string::npos) << check.err;
            // A mention of reconstruction would mean that qpdf had to rebuild the cross-reference
            // table, more damage than this kind is meant to have.
            EXPECT_EQ(check.err.find("reconstruct"), std::string::npos) << check.err;
        }

        QPDF q;
        q.processFile(file.c_str());
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(q).getAllPages();
        EXPECT_EQ(int(pages.size()), e.pages);
        int images = 0;
        // Images are counted page by page, so one shared by two pages would count twice.
        for (QPDFPageObjectHelper& page : pages)
            images += int(page.getImages().size());
        EXPECT_EQ(images, e.images);

        // The second copy gets its own name, so the first is still there to compare with.
        const std::string again = file + ".again";
        benchpdfs::write(*kind, again);
        EXPECT_EQ(readAll(file), readAll(again)) << "the same bytes on every run";
    }
    // An unknown name gives null, which is what makes the check on findKind in the loop
    // meaningful.
    EXPECT_EQ(benchpdfs::findKind("nothing"), nullptr);
}

} // namespace
