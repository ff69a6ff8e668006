#pragma once
// Page thumbnails: each page rendered by poppler from the document's current
// state, 106 pixels on its longer side, kept as the page's /Thumb image.
#include <cstdint>

namespace hostpdf {

// Pages first .. last (0-based; last -2 = the last page). Raises 49 for a
// document without pages, 43 for a range outside the document.
void pdDocCreateThumbs(uint32_t pddoc, int32_t first, int32_t last);

} // namespace hostpdf
