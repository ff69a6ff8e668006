#pragma once
// Comments of a document exported into a new Cos document of FDF form.
#include <cstdint>
#include <functional>

#include "cos.h"

namespace hostpdf {

// Every page in order, every annotation in order except pop-ups, links and
// widgets, as far as accept says so and at most maxCount (<= 0: all). The
// new Cos document, or 0 when none was taken.
uint32_t pdDocExportNotes(uint32_t pddoc, const std::function<bool(CosPair annot)>& accept, int32_t maxCount);

} // namespace hostpdf
