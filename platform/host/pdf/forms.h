#pragma once
// The form fields of a document exported as FDF (Forms 17) or as an HTML
// table (Forms 18).
#include <cstdint>
#include <string>
#include <vector>

namespace hostpdf {

struct FormField {
    std::string name;   // fully qualified, PDF text as UTF-8
    std::string value;  // as UTF-8 text: strings, names without the slash, choices joined with ", "
};

// Terminal fields in the order of the form's field tree; none without a form.
std::vector<FormField> formFields(uint32_t pddoc);

// A new Cos document << /FDF << /F (file name) /Fields [ << /T .. /V .. >> ... ] >> >>,
// the values as the document holds them (button states are names).
uint32_t formsExportFdf(uint32_t pddoc);

// The fields as an HTML page with one table, UTF-8, every text escaped.
std::string formsExportHtml(uint32_t pddoc);

} // namespace hostpdf
