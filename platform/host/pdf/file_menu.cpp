// The File menu's host actions and the view operations they run: "Save" and
// "Print" call AcroView 210 and 243 on the front view through the served
// table (a plug-in's replacement sees them), "Close" closes it as the user
// does, "Open" asks the UI driver for a path and opens it.
#include "file_menu.h"

#include <winsi/standin.h>

#include "HFTDecls.h"
#include "documents.h"
#include "host.h"

namespace hostpdf {

namespace {

template <class Proto>
Proto served(host::Host& h, ASUns32 sel) {
    return reinterpret_cast<Proto>(h.table(host::Table::AcroView)[sel]);
}

// A menu action ends on a host error with a log line, as a failed command
// of the viewer ends with its alert.
template <class F>
void logged(const char* what, F&& f) {
    try {
        f();
    } catch (const HostError& e) {
        host::log(std::string("File menu \"") + what + "\" failed with host error " + std::to_string(e.code) +
                  (e.detail.empty() ? "" : ": " + e.detail));
    }
}

ASBool avDocPerformPrint(AVDoc v) {
    if (!avDocValid(v)) host::raise(hostErrBadHandle, "no such view");
    AVDocPrintParamsRec rec{};
    rec.size = sizeof rec;
    rec.interactive = 0;
    rec.firstPage = -1; // every page
    rec.lastPage = -1;
    rec.copies = 1;
    served<AVDocPrintPagesWithParamsSELPROTO>(host::Host::current(), AVDocPrintPagesWithParamsSEL)(v, &rec);
    return true;
}

} // namespace

void installFileMenu(host::Host& h) {
    HOST_INSTALL(AcroView, AVDocPerformPrint, avDocPerformPrint);
    host::Host* hp = &h;
    host::setMenuAction("Save", [hp] {
        logged("Save", [hp] {
            if (uint32_t front = avAppGetActiveDoc())
                served<AVDocPerformSaveSELPROTO>(*hp, AVDocPerformSaveSEL)(AVDoc(front));
        });
    });
    host::setMenuAction("Print", [hp] {
        logged("Print", [hp] {
            if (uint32_t front = avAppGetActiveDoc())
                served<AVDocPerformPrintSELPROTO>(*hp, AVDocPerformPrintSEL)(AVDoc(front));
        });
    });
    host::setMenuAction("Close", [hp] {
        logged("Close", [hp] {
            if (uint32_t front = avAppGetActiveDoc())
                served<AVDocCloseSELPROTO>(*hp, AVDocCloseSEL)(AVDoc(front), false);
        });
    });
    host::setMenuAction("Open", [hp] {
        logged("Open", [hp] {
            std::optional<std::string> path = winsi::ui::askText("host.file-open", hp->modalParent(), L"Open");
            if (path)
                avDocOpenFromFile(*path);
        });
    });
}

} // namespace hostpdf
