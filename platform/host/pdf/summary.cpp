/*
 * Gathers the markup annotations of a document's pages as lines of text and sets them in a new PDF
 * that opens in a view of its own. summarizeComments drives the work: summaryLines reads the
 * source, wrapWinAnsi breaks each line to the text width, and finishPage turns the operators
 * gathered so far into a page. Breaking relies on a table of glyph widths, so the font and
 * encoding written into the new document must stay the ones the table describes.
 */
#include "summary.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QUtil.hh>

#include "cos.h"
#include "documents.h"
#include "text.h"

namespace hostpdf {
namespace {

// In points. The page size stands a second time in the /MediaBox text of finishPage, so the two
// must change together.
constexpr double kPageWidth = 612, kPageHeight = 792, kMargin = 72;
constexpr double kHeadingSize = 14, kBodySize = 10, kLeading = 1.25;

// Helvetica's advance widths (1/1000 em) for WinAnsi 32..126; the rest of the
// code page is taken at the widest glyph so that a line never overruns.
constexpr int kAsciiWidths[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, 556, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667, 611, 778,
    722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278,
    278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};

// Answers 1/1000 em. The 1015 for bytes outside the table is its widest entry, that of '@': a
// guess too wide only breaks a line early.
double glyphWidth(unsigned char c) {
    if (c >= 32 && c <= 126) return kAsciiWidths[c - 32];
    if (c == 0xB7) return 278;  // the middle dot of the comment lines
    return 1015;
}

// Example: "No" at size 10 is (722 + 556) * 10 / 1000 = 12.78 points.
double textWidth(const std::string& winAnsi, double size) {
    double w = 0;
    for (unsigned char c : winAnsi) w += glyphWidth(c);
    return w * size / 1000;
}

// Makes a PDF literal string. Parentheses and backslashes would end or alter the string, so they
// are escaped; a line end becomes a space, as the text is shown on one line.
std::string pdfString(const std::string& bytes) {
    std::string out = "(";
    for (char c : bytes) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        if (c == '\r' || c == '\n') c = ' ';
        out += c;
    }
    return out + ")";
}

// A missing or non-string entry gives empty text, so the comment keeps its line with that part
// blank.
std::string textOf(QPDFObjectHandle h) { return h.isString() ? h.getUTF8Value() : std::string(); }

bool markup(const std::string& subtype) { return subtype != "/Popup" && subtype != "/Link" && subtype != "/Widget"; }

} // namespace

std::vector<std::string> wrapWinAnsi(const std::string& utf8, double size, double width) {
    // Converting first makes every glyph one byte, so measuring and cutting below can go byte by
    // byte.
    std::string text = QUtil::utf8_to_win_ansi(utf8, '?');
    // Line ends and tabs inside a comment become ordinary break points; they do not force a new
    // line.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        // The next word with the spaces before it.
        size_t start = i;
        while (i < text.size() && text[i] == ' ') ++i;
        while (i < text.size() && text[i] != ' ') ++i;
        std::string piece = text.substr(start, i - start);
        // The piece carries its leading spaces, so the gap between words is measured too.
        if (textWidth(line + piece, size) <= width) {
            line += piece;
            continue;
        }
        size_t first = piece.find_first_not_of(' ');
        if (first == std::string::npos) continue;  // trailing spaces that do not fit
        // A word that starts a new line loses the spaces before it.
        std::string word = piece.substr(first);
        if (!line.empty()) lines.push_back(line);
        line.clear();
        // A word wider than the line is cut where it has to be.
        for (char c : word) {
            // The test for an empty line lets one character through even when it is wider than the
            // line, so no empty lines arise here. Example: 468 points at size 10 hold 84 letters
            // "a" (467.04 points); the 85th starts a new line.
            if (!line.empty() && textWidth(line + c, size) > width) {
                lines.push_back(line);
                line.clear();
            }
            line += c;
        }
    }
    // Empty text still gives one empty line.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> summaryLines(uint32_t pddoc, const std::string& title) {
    std::vector<std::string> out{"Summary of comments: " + title};
    const char* dot = "\xC2\xB7";  // U+00B7 as UTF-8
    std::vector<QPDFObjectHandle> pages = pdDocPages(pddoc);
    for (size_t p = 0; p < pages.size(); ++p) {
        // A page without annotations yields null here, which the array test skips.
        QPDFObjectHandle annots = pages[p].getKey("/Annots");
        if (!annots.isArray()) continue;
        for (QPDFObjectHandle a : annots.aitems()) {
            if (!a.isDictionary()) continue;
            QPDFObjectHandle sub = a.getKey("/Subtype");
            if (!sub.isName() || !markup(sub.getName())) continue;
            // Pages count from 1 for the reader, and substr(1) drops the slash of the name: "Page
            // 3 · Text · author · contents".
            out.push_back("Page " + std::to_string(p + 1) + " " + dot + " " + sub.getName().substr(1) + " " + dot +
                          " " + textOf(a.getKey("/T")) + " " + dot + " " + textOf(a.getKey("/Contents")));
        }
    }
    // Only the heading is there, so no markup comment was found.
    if (out.size() == 1) out.push_back("No comments");
    return out;
}

uint32_t summarizeComments(uint32_t avdoc) {
    uint32_t source = avDocGetPDDoc(avdoc);
    if (!source) return 0;
    // The view's title is in the host code page; the page text is made from UTF-8.
    const std::string title = avDocTitle(avdoc);
    std::vector<std::string> lines = summaryLines(source, utf16ToUtf8(fromHostCodePage(title)));

    uint32_t pd = pdDocCreate();
    QPDF& q = cosDocQpdf(pdDocGetCosDoc(pd));
    // One indirect font object serves all pages.
    QPDFObjectHandle font = q.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFPageDocumentHelper pdh(q);
    const double width = kPageWidth - 2 * kMargin;
    std::string content;
    double y = 0;
    // Does nothing while no text is gathered, so the first call from the loop adds no blank page.
    // Clearing the content afterwards is what marks the next page as not yet begun.
    auto finishPage = [&] {
        if (content.empty()) return;
        QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
        QPDFObjectHandle res = QPDFObjectHandle::newDictionary();
        res.replaceKey("/Font", QPDFObjectHandle::newDictionary());
        res.getKey("/Font").replaceKey("/F1", font);
        page.replaceKey("/Resources", res);
        page.replaceKey("/Contents", q.newStream(content));
        pdh.addPage(q.makeIndirectObject(page), false);
        content.clear();
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        double size = i == 0 ? kHeadingSize : kBodySize;
        for (const std::string& l : wrapWinAnsi(lines[i], size, width)) {
            // Empty content starts the first page; after that, a page ends when the next baseline
            // would fall below the bottom margin. Baselines run down from 720 in steps of 12.5 for
            // body text, so a page without the heading takes 51 lines, the last at 82.5.
            if (content.empty() || y - size * kLeading < kMargin) {
                finishPage();
                y = kPageHeight - kMargin;
            }
            y -= size * kLeading;
            // Each line is a text object of its own, so Td counts from the page's origin and not
            // from the line before.
            content += "BT /F1 " + cosRealText(size) + " Tf " + cosRealText(kMargin) + " " + cosRealText(y) +
                       " Td " + pdfString(l) + " Tj ET\n";
        }
        if (i == 0) y -= kBodySize;  // a gap under the heading
    }
    // The last page is still only gathered text when the loop ends.
    finishPage();
    pdDocSetFlags(pd, kDocModified | kDocNeedsFullSave);
    uint32_t view = 0;
    try {
        // The title goes in as avDocTitle gave it, in the host code page, unlike the heading on
        // the page.
        view = avDocOpenFromPDDoc(pd, "Summary of " + title);
    } catch (...) {
        // Without a view, the reference taken by pdDocCreate is given back here before the error
        // goes on.
        pdDocRelease(pd);
        throw;
    }
    pdDocRelease(pd);  // the view holds it now
    return view;
}

} // namespace hostpdf
