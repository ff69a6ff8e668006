/*
 * Prints a view by copying its chosen pages into a new PDF in the spool folder and logging the job
 * there. The checks on record, view, dialog and page range come first, so a refused job creates no
 * folder or file. The log doubles as the job counter: its lines give the next number, which starts
 * the PDF's name, and the job's own line is added last.
 */
#include "printing.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "cos.h"
#include "documents.h"
#include "errors.h"
#include "paths.h"

namespace hostpdf {
namespace {

// Kept in Windows form and mapped anew by each printView call, so a changed folder applies from
// the next print.
std::string g_spool = "C:\\Host\\Spool";

bool makeFolders(const std::string& linux) {
    std::string path;
    std::stringstream parts(linux);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        path += "/" + part;
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    // mkdir reports EEXIST for a plain file as well, so only this check proves that the full path
    // is a folder.
    struct stat st {};
    return ::stat(linux.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string fileNamePart(const std::string& title) {
    std::string out;
    for (char c : title) out += std::string("\\/:*?\"<>|").find(c) != std::string::npos || c < 0x20 ? '_' : c;
    return out.empty() ? "Untitled" : out;
}

// Counts the non-empty lines and adds one: 12 logged jobs give 13, and a missing log gives 1.
int nextSequence(const std::string& log) {
    std::ifstream in(log);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        if (!line.empty()) ++n;
    return n + 1;
}

} // namespace

void setSpoolFolder(const std::string& windowsFolder) { g_spool = windowsFolder; }
const std::string& spoolFolder() { return g_spool; }

void printView(uint32_t avdoc, const AVDocPrintParamsRec& rec, bool (*interactiveOk)()) {
    if (rec.size != sizeof(AVDocPrintParamsRec)) raise(hostErrBadParm, "print record of a wrong size");
    if (!avDocValid(avdoc)) raise(hostErrNoActiveDoc, "printing without a view");
    if (rec.interactive && interactiveOk && !interactiveOk()) raise(hostErrCancelled, "print dialog cancelled");
    uint32_t pddoc = avDocGetPDDoc(avdoc);
    const std::vector<QPDFObjectHandle>& pages = pdDocPages(pddoc);
    auto count = static_cast<int32_t>(pages.size());
    int32_t first = 0, last = count - 1;
    // Page numbers are zero-based, and -1 as firstPage selects the whole document. A lastPage
    // below firstPage is raised to it, so 3 and 1 print page index 3 alone.
    if (rec.firstPage != -1) {
        first = rec.firstPage;
        last = std::max(rec.firstPage, rec.lastPage);
        if (first < 0 || last >= count) raise(hostErrBadPage, "print range outside the document");
    }

    std::string folder;
    try {
        folder = HostPath::fromUser(g_spool).linux;
    } catch (const HostError&) {
        raise(hostErrPrintFailed, "the spool folder cannot be mapped: " + g_spool);
    }
    if (!makeFolders(folder)) raise(hostErrPrintFailed, "the spool folder cannot be made: " + folder);
    std::string log = folder + "/spool.log";
    int seq = nextSequence(log);
    char number[16];
    std::snprintf(number, sizeof number, "%04d", seq);
    std::string target = folder + "/" + number + "-" + fileNamePart(avDocTitle(avdoc)) + ".pdf";

    QPDF out;
    out.setSuppressWarnings(true);
    out.emptyPDF();
    // Copying a page takes whatever it reaches, damaged objects included.
    failingAs(hostErrPrintFailed, "the pages of " + pdDocPath(pddoc) + " cannot be copied", [&] {
        QPDFPageDocumentHelper outPages(out);
        for (int32_t i = first; i <= last && i < count; ++i)
            outPages.addPage(QPDFPageObjectHelper(pages[static_cast<size_t>(i)]), false);
    });
    writeThroughTemp(
        target, hostErrPrintFailed,
        [&](const std::string& temp) {
            QPDFWriter w(out);
            writeQpdfFile(w, temp);
        },
        FaultOp::Print);

    // Appended only once the PDF is written: an error raised earlier leaves no line, and the next
    // job takes the same number. Each job must stay one line, or nextSequence miscounts.
    std::ofstream line(log, std::ios::app);
    // Tab-separated: paths may hold blanks.
    line << seq << '\t' << pdDocPath(pddoc);
    const long long fields[] = {rec.size,    rec.interactive, rec.firstPage, rec.lastPage,
                                rec.copies,  rec.field20,     rec.field22,   rec.field56,
                                rec.field64, rec.field68,     rec.field80,   rec.field88};
    for (long long f : fields) line << '\t' << f;
    line << '\n';
    // Also catches a log that could not be opened; the PDF is already written by then.
    if (!line) raise(hostErrPrintFailed, "spool.log cannot be written");
}

} // namespace hostpdf
