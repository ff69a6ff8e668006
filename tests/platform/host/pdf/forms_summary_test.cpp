// The form-field exports (Forms 17, 18) and the comment summary of the menu
// item "CreateNotesFile", through an embedded host.
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>
#include <qpdf/QPDF.hh>

#include "PIExcept.h"
#include "PIHeaders.h"
#include "cos.h"
#include "documents.h"
#include "host.h"
#include "host_imports.h"
#include "paths.h"
#include "pdf_factory.h"
#include "sandbox.h"
#include "summary.h"

namespace {

// The table handed to startTestExtension: each entry pairs one function table with the version the
// test extension asks for, and PI_IMPORT_END closes the list. A test that calls into a further
// table needs its entry here first.
const PIImportRec kImports[] = {
    PI_IMPORT(Core, 0x40000),    PI_IMPORT(AcroSupport, 0x60000), PI_IMPORT(AcroView, 0x60000),
    PI_IMPORT(PDModel, 0x60000), PI_IMPORT(Cos, 0x60000),         PI_IMPORT(Forms, 0x10001),
    PI_IMPORT_END,
};

class FormsSummaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::freshDir("forms");
        host::Settings s;
        s.values["host.journal"] = "memory";
        h = std::make_unique<host::Host>(s);
        // A fatal failure here makes gtest skip the test body but still run TearDown. On success
        // ext identifies the extension, which the tests need to register notifications.
        ASSERT_TRUE(testsupport::startTestExtension(*h, "Test", kImports, &ext));
    }
    void TearDown() override {
        // Summaries are modified documents without a file: closed unsaved.
        for (AVDoc v : hostpdf::avAppDocs()) hostpdf::avDocClose(v, true);
        h.reset();
    }
    std::string linux(const std::string& name) const { return dir + "/" + name; }
    std::string windows(const std::string& name) const { return hostpdf::toWindowsPath(linux(name)); }
    AVDoc openView(const std::string& name, const pdftest::PdfSpec& spec) {
        pdftest::writePdf(linux(name), spec);
        return hostpdf::avDocOpenFromFile(windows(name));
    }
    // The bytes an open file of mode 7 holds after the call wrote into it at offset 3.
    template <class F>
    std::string writtenAfterPrefix(const std::string& name, F write) {
        // The three letters show whether a writer leaves the bytes before its start alone. The
        // 5000 fillers are meant to reach past what is written, so a file that was not cut at the
        // end would show leftover x's.
        pdftest::writeFile(linux(name), "abc" + std::string(5000, 'x'));
        ASFileSys fs = ASGetDefaultFileSys();
        std::string w = windows(name);
        ASPathName path = ASFileSysCreatePathName(fs, ASAtomFromString("Cstring"), w.c_str(), nullptr);
        ASFile file = 0;
        // An EXPECT, since gtest's ASSERT macros return without a value and do not compile in a
        // function that returns a string.
        EXPECT_EQ(ASFileSysOpenFile(fs, path, 7, &file), 0);
        ASFileSetPos(file, 3);
        write(file);
        ASFileClose(file);
        ASFileSysReleasePath(fs, path);
        return pdftest::readFile(linux(name));
    }
    std::string dir;
    std::unique_ptr<host::Host> h;
    ExtensionID ext = 0;
};

QPDFObjectHandle fdfBody(CosDoc cd) {
    return hostpdf::cosUnwrap(hostpdf::cosDocGetRoot(cd)).getKey("/FDF");
}

TEST_F(FormsSummaryTest, TheFdfExportHoldsEveryTerminalFieldInOrder) {
    pdftest::PdfSpec spec;
    spec.formFields = true;
    AVDoc view = openView("form.pdf", spec);
    PDDoc doc = AVDocGetPDDoc(view);
    CosDoc cd = FormsExportFieldsFDF(doc, CosNewNull(), 1, 1, nullptr, nullptr, ASPathName(0));
    ASSERT_NE(cd, 0u);
    QPDFObjectHandle body = fdfBody(cd);
    EXPECT_EQ(body.getKey("/F").getStringValue(), "form.pdf");
    QPDFObjectHandle fields = body.getKey("/Fields");
    ASSERT_EQ(fields.getArrayNItems(), static_cast<int>(pdftest::kFormFields.size()));
    // Walks both lists by the same index, so a swapped pair fails as well as a missing one.
    for (size_t i = 0; i < pdftest::kFormFields.size(); ++i) {
        QPDFObjectHandle f = fields.getArrayItem(static_cast<int>(i));
        EXPECT_EQ(f.getKey("/T").getUTF8Value(), pdftest::kFormFields[i].first);
        QPDFObjectHandle v = f.getKey("/V");
        // qpdf returns a name with its slash, so /Yes becomes Yes before it is compared with the
        // plain text of the table.
        std::string text = v.isName() ? v.getName().substr(1) : v.getUTF8Value();
        EXPECT_EQ(text, pdftest::kFormFields[i].second);
    }
    // Button states stay names; the text stays a string.
    EXPECT_TRUE(fields.getArrayItem(1).getKey("/V").isName());
    EXPECT_TRUE(fields.getArrayItem(2).getKey("/V").isName());
    EXPECT_TRUE(fields.getArrayItem(0).getKey("/V").isString());

    // Written as FDF through Cos 41, it reads back with qpdf.
    HGLOBAL header = GlobalAlloc(GMEM_FIXED, 16);
    std::strcpy(static_cast<char*>(GlobalLock(header)), "%FDF-1.2");
    GlobalUnlock(header);
    CosDocSaveParamsRec params{};
    params.size = sizeof params;
    // The record carries the memory handle as a 32-bit number and not the text itself, so the
    // block is freed after the save has run.
    params.header = static_cast<ASUns32>(header);
    std::string bytes = writtenAfterPrefix("form.fdf", [&](ASFile f) { CosDocSaveToFile(cd, f, 2, &params); });
    GlobalFree(header);
    // The exported document is apart from the view's, and TearDown closes views, so the test
    // closes this one itself.
    CosDocClose(cd);
    // Eleven characters: the three of the prefix and the eight of the header, with nothing between
    // them.
    ASSERT_EQ(bytes.substr(0, 11), "abc%FDF-1.2");
    bytes = bytes.substr(3);
    QPDF back;
    // qpdf reads from this buffer without copying it, so bytes has to outlive back; being declared
    // earlier, it is destroyed later.
    back.processMemoryFile("fdf", bytes.data(), bytes.size());
    EXPECT_EQ(back.getTrailer().getKey("/Root").getKey("/FDF").getKey("/Fields").getArrayNItems(), 4);
    EXPECT_EQ(PDDocGetFlags(doc) & 0x01, 0);  // the source is only read
}

TEST_F(FormsSummaryTest, TheHtmlTableIsEscapedUtf8WrittenAtThePosition) {
    pdftest::PdfSpec spec;
    spec.formFields = true;
    PDDoc doc = AVDocGetPDDoc(openView("form.pdf", spec));
    std::string bytes = writtenAfterPrefix("form.htm", [&](ASFile f) { FormsExportFieldsHTML(doc, CosNewNull(), 1, 1, f); });
    EXPECT_EQ(bytes.substr(0, 3), "abc");
    EXPECT_EQ(bytes.find("xxx"), std::string::npos);  // the end of file set where the table stops
    EXPECT_NE(bytes.find("<meta charset=\"utf-8\">"), std::string::npos);
    // The value holds markup characters and a two-byte letter: the first three become entities,
    // the letter stays as raw UTF-8.
    EXPECT_NE(bytes.find("<tr><td>person.name</td><td>Ann &lt;&amp;&gt; M\xc3\xbcller</td></tr>"), std::string::npos);
    EXPECT_NE(bytes.find("<tr><td>agree</td><td>Yes</td></tr>"), std::string::npos);
    EXPECT_NE(bytes.find("<tr><td>colour</td><td>Blue</td></tr>"), std::string::npos);
    EXPECT_NE(bytes.find("<tr><td>size</td><td>Large &amp; wide</td></tr>"), std::string::npos);
    // Both texts were found above, so this compares two real positions and not npos.
    EXPECT_LT(bytes.find("person.name"), bytes.find("size</td>"));
    EXPECT_EQ(bytes.find("<&>"), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 8), "</html>\n");
}

TEST_F(FormsSummaryTest, ADocumentWithoutFieldsGivesAnEmptyListAndAnEmptyTable) {
    PDDoc doc = AVDocGetPDDoc(openView("plain.pdf", pdftest::pages(2)));
    CosDoc cd = FormsExportFieldsFDF(doc, CosNewNull(), 1, 1, nullptr, nullptr, ASPathName(0));
    ASSERT_NE(cd, 0u);
    QPDFObjectHandle fields = fdfBody(cd).getKey("/Fields");
    ASSERT_TRUE(fields.isArray());
    EXPECT_EQ(fields.getArrayNItems(), 0);
    CosDocClose(cd);
    std::string html = writtenAfterPrefix("plain.htm", [&](ASFile f) { FormsExportFieldsHTML(doc, CosNewNull(), 1, 1, f); });
    // The heading row runs straight into the closing tag, so no row of any kind stands between
    // them.
    EXPECT_NE(html.find("<tr><th>Name</th><th>Value</th></tr>\n</table>"), std::string::npos);
    EXPECT_EQ(html.find("<td>"), std::string::npos);
}

// Plain globals, because the callbacks are free functions whose data argument goes unused. They
// keep their values from one test to the next, so a test resets them before it registers.
int opened = 0, fronts = 0;
void didOpen(AVDoc, ASInt32, void*) { ++opened; }
void frontChanged(AVDoc, void*) { ++fronts; }

// The text poppler reads from each page of the document.
std::vector<std::string> pageTexts(PDDoc doc) {
    // Serialized in memory, since a summary has no file to open. The bytes stay alive as long as
    // pd, which poppler reads from without copying.
    std::string bytes = hostpdf::cosDocSerialize(PDDocGetCosDoc(doc), "%PDF-1.7");
    std::unique_ptr<poppler::document> pd(poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    std::vector<std::string> out;
    // A document poppler cannot load gives an empty list, which the callers catch by asserting on
    // the size.
    if (!pd) return out;
    for (int i = 0; i < pd->pages(); ++i) {
        std::unique_ptr<poppler::page> p(pd->create_page(i));
        poppler::byte_array utf8 = p->text().to_utf8();
        out.emplace_back(utf8.begin(), utf8.end());
    }
    return out;
}

TEST_F(FormsSummaryTest, TheSummaryListsEveryMarkupCommentInANewFrontView) {
    pdftest::PdfSpec spec = pdftest::pages(3);
    spec.formFields = true;  // widgets are no comments
    // Page indexes count from 0 here and from 1 in the summary: index 2 is listed as Page 3.
    spec.comments = {{0, "Text", "Anna", "Check the total"},
                     {0, "Link", "", ""},
                     {0, "Popup", "", ""},
                     {2, "Highlight", "Bj\xc3\xb8rn", "Caf\xc3\xa9 \xe2\x82\xac \xe4\xb8\xad"},
                     {2, "FreeText", "Chen", std::string(400, 'w') + " end"}};
    AVDoc view = openView("report.pdf", spec);
    opened = fronts = 0;
    // Registered after report.pdf is open, so the counts of 1 below belong to the summary alone.
    AVAppRegisterNotification(AVDocDidOpenNSEL, ext, ASCallbackCreateProto(&didOpen), nullptr);
    AVAppRegisterNotification(AVAppFrontDocDidChangeNSEL, ext, ASCallbackCreateProto(&frontChanged), nullptr);
    ASSERT_TRUE(h->executeMenuItem("CreateNotesFile"));

    AVDoc summary = AVAppGetActiveDoc();
    ASSERT_NE(summary, view);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(fronts, 1);
    EXPECT_EQ(hostpdf::avDocTitle(summary), "Summary of report.pdf");
    PDDoc sd = AVDocGetPDDoc(summary);
    EXPECT_EQ(PDDocGetFlags(sd) & 0x03, 0x03);
    EXPECT_EQ(hostpdf::pdDocPath(sd), "");
    std::vector<std::string> texts = pageTexts(sd);
    ASSERT_FALSE(texts.empty());
    std::string all;
    for (const auto& t : texts) all += t + "\n";
    EXPECT_NE(all.find("Summary of comments: report.pdf"), std::string::npos);
    EXPECT_NE(all.find("Page 1 \xc2\xb7 Text \xc2\xb7 Anna \xc2\xb7 Check the total"), std::string::npos);
    // WinAnsi holds the accented letters and the euro sign; '?' stands for the rest.
    EXPECT_NE(all.find("Page 3 \xc2\xb7 Highlight \xc2\xb7 Bj\xc3\xb8rn \xc2\xb7 Caf\xc3\xa9 \xe2\x82\xac ?"), std::string::npos);
    EXPECT_NE(all.find("Page 3 \xc2\xb7 FreeText \xc2\xb7 Chen"), std::string::npos);
    EXPECT_EQ(all.find("Link"), std::string::npos);
    EXPECT_EQ(all.find("Popup"), std::string::npos);
    EXPECT_EQ(all.find("Widget"), std::string::npos);
    EXPECT_NE(all.find(" end"), std::string::npos);  // the long line wrapped, nothing lost
    // Every line fits the page: the long comment took several lines.
    EXPECT_EQ(hostpdf::summaryLines(AVDocGetPDDoc(view), "report.pdf").size(), 4u);
}

TEST_F(FormsSummaryTest, ManyCommentsFillNewPagesAndNoneGiveNoComments) {
    pdftest::PdfSpec spec;
    // Enough lines to overflow one page. The numbers are not padded, so the text note 0 matches
    // the first comment and not note 10 or note 100.
    for (int i = 0; i < 120; ++i) spec.comments.push_back({0, "Square", "A", "note " + std::to_string(i)});
    openView("many.pdf", spec);
    ASSERT_TRUE(h->executeMenuItem("CreateNotesFile"));
    std::vector<std::string> texts = pageTexts(AVDocGetPDDoc(AVAppGetActiveDoc()));
    // At least two pages, so front and back below are different ones and together show that the
    // order is kept.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_NE(texts.back().find("note 119"), std::string::npos);
    EXPECT_NE(texts.front().find("note 0"), std::string::npos);

    AVDoc bare = openView("bare.pdf", pdftest::pages(1));
    ASSERT_TRUE(h->executeMenuItem("CreateNotesFile"));
    AVDoc summary = AVAppGetActiveDoc();
    ASSERT_NE(summary, bare);
    texts = pageTexts(AVDocGetPDDoc(summary));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("No comments"), std::string::npos);
}

TEST_F(FormsSummaryTest, TheHeadingNamesATitleOutsideAscii) {
    AVDoc view = openView("caf\xc3\xa9.pdf", pdftest::pages(1));
    ASSERT_TRUE(h->executeMenuItem("CreateNotesFile"));
    AVDoc summary = AVAppGetActiveDoc();
    ASSERT_NE(summary, view);
    EXPECT_EQ(hostpdf::avDocTitle(summary), "Summary of " + hostpdf::avDocTitle(view));
    std::vector<std::string> texts = pageTexts(AVDocGetPDDoc(summary));
    ASSERT_EQ(texts.size(), 1u);
    // The letter has to survive from the title through the page's font encoding and back to UTF-8;
    // on failure the text found is printed.
    EXPECT_NE(texts[0].find("Summary of comments: caf\xc3\xa9.pdf"), std::string::npos) << texts[0];
}

TEST_F(FormsSummaryTest, WithoutAnActiveDocumentTheItemDoesNothing) {
    opened = 0;
    AVAppRegisterNotification(AVDocDidOpenNSEL, ext, ASCallbackCreateProto(&didOpen), nullptr);
    // The item counts as executed even with nothing to summarize; the zeros after it show that no
    // document came of it.
    ASSERT_TRUE(h->executeMenuItem("CreateNotesFile"));
    EXPECT_EQ(AVAppGetActiveDoc(), 0u);
    EXPECT_EQ(AVAppGetNumDocs(), 0);
    EXPECT_EQ(opened, 0);
}

TEST(SummaryWrap, LinesStayWithinTheWidthAndKeepEveryWord) {
    // The expected number of lines at size 10. Empty text still gives one line, and trailing
    // spaces add none.
    struct Case {
        std::string text;
        double width;
        size_t lines;
    } cases[] = {
        {"", 100, 1},
        {"short", 100, 1},
        {"aaaa bbbb cccc dddd", 60, 2},
        {std::string(50, 'W'), 100, 5},  // a word wider than a line is cut
        {"end with spaces      ", 200, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = hostpdf::wrapWinAnsi(c.text, 10, c.width);
        EXPECT_EQ(lines.size(), c.lines) << c.text;
        std::string joined;
        for (const auto& l : lines) joined += l;
        // Spaces may go missing where a line breaks, so both sides are compared without them: aaaa
        // bbbb cccc dddd becomes aaaabbbbccccdddd. A lost, doubled or moved letter still fails.
        std::string expect = c.text;
        expect.erase(std::remove(expect.begin(), expect.end(), ' '), expect.end());
        joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
        EXPECT_EQ(joined, expect) << c.text;
    }
}

} // namespace
