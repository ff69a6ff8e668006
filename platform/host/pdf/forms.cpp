#include "forms.h"

#include <functional>
#include <set>

#include <qpdf/QPDFFormFieldObjectHelper.hh>

#include "documents.h"
#include "errors.h"
#include "paths.h"

namespace hostpdf {
namespace {

// A field whose kids are all widgets (no /T of their own) is terminal: a
// radio group's buttons or a field with several appearances.
bool terminal(QPDFObjectHandle field) {
    QPDFObjectHandle kids = field.getKey("/Kids");
    if (!kids.isArray()) return true;
    for (QPDFObjectHandle k : kids.aitems())
        if (k.isDictionary() && k.hasKey("/T")) return false;
    return true;
}

// Terminal fields in tree order; each object once, so a cycle in a damaged
// tree ends the walk instead of looping.
void walkFields(QPDF& q, const std::function<void(QPDFObjectHandle)>& visit) {
    QPDFObjectHandle form = q.getRoot().getKey("/AcroForm");
    if (!form.isDictionary()) return;
    QPDFObjectHandle fields = form.getKey("/Fields");
    if (!fields.isArray()) return;
    std::set<QPDFObjGen> seen;
    std::function<void(QPDFObjectHandle)> walk = [&](QPDFObjectHandle f) {
        if (!f.isDictionary()) return;
        if (f.isIndirect() && !seen.insert(f.getObjGen()).second) return;
        if (terminal(f)) {
            visit(f);
            return;
        }
        for (QPDFObjectHandle k : f.getKey("/Kids").aitems()) walk(k);
    };
    for (QPDFObjectHandle f : fields.aitems()) walk(f);
}

std::string valueText(QPDFObjectHandle v) {
    if (v.isString()) return v.getUTF8Value();
    if (v.isName()) return v.getName().substr(1);
    if (v.isInteger()) return std::to_string(v.getIntValue());
    if (v.isArray()) {
        std::string out;
        for (QPDFObjectHandle item : v.aitems()) {
            if (!out.empty()) out += ", ";
            out += valueText(item);
        }
        return out;
    }
    return {};
}

std::string escapeHtml(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

std::vector<FormField> formFields(uint32_t pddoc) {
    return failingAs(hostErrExportFailed, "form fields of " + pdDocPath(pddoc), [&] {
        std::vector<FormField> out;
        walkFields(cosDocQpdf(pdDocGetCosDoc(pddoc)), [&](QPDFObjectHandle f) {
            QPDFFormFieldObjectHelper h(f);
            out.push_back({h.getFullyQualifiedName(), valueText(h.getValue())});
        });
        return out;
    });
}

namespace {
// The list is made first (direct objects of no document): what the walk
// throws leaves no Cos document behind.
uint32_t exportFdf(uint32_t pddoc) {
    QPDF& source = cosDocQpdf(pdDocGetCosDoc(pddoc));
    QPDFObjectHandle list = QPDFObjectHandle::newArray();
    walkFields(source, [&](QPDFObjectHandle f) {
        QPDFFormFieldObjectHelper h(f);
        QPDFObjectHandle entry = QPDFObjectHandle::newDictionary();
        entry.replaceKey("/T", QPDFObjectHandle::newUnicodeString(h.getFullyQualifiedName()));
        QPDFObjectHandle v = h.getValue();
        // Values are strings, names or arrays of strings: direct copies carry
        // no reference back into the source document.
        if (v.isString() || v.isName() || v.isInteger())
            entry.replaceKey("/V", v.shallowCopy());
        else if (v.isArray()) {
            QPDFObjectHandle a = QPDFObjectHandle::newArray();
            for (QPDFObjectHandle item : v.aitems())
                if (item.isString() || item.isName()) a.appendItem(item.shallowCopy());
            entry.replaceKey("/V", a);
        }
        list.appendItem(entry);
    });
    QPDFObjectHandle body = QPDFObjectHandle::newDictionary();
    body.replaceKey("/F", QPDFObjectHandle::newString(windowsFileName(pdDocPath(pddoc))));
    body.replaceKey("/Fields", list);
    QPDFObjectHandle root = QPDFObjectHandle::newDictionary();
    root.replaceKey("/FDF", body);
    const uint32_t fdf = cosDocCreate();
    QPDF& to = cosDocQpdf(fdf);
    cosDocSetRoot(fdf, cosWrap(fdf, to.makeIndirectObject(root)));
    return fdf;
}
} // namespace

uint32_t formsExportFdf(uint32_t pddoc) {
    return failingAs(hostErrExportFailed, "form fields of " + pdDocPath(pddoc), [&] { return exportFdf(pddoc); });
}

std::string formsExportHtml(uint32_t pddoc) {
    std::string out =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Form fields</title>\n</head>\n<body>\n"
        "<table>\n<tr><th>Name</th><th>Value</th></tr>\n";
    for (const FormField& f : formFields(pddoc))
        out += "<tr><td>" + escapeHtml(f.name) + "</td><td>" + escapeHtml(f.value) + "</td></tr>\n";
    out += "</table>\n</body>\n</html>\n";
    return out;
}

} // namespace hostpdf
