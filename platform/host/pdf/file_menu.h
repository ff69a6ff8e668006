#pragma once
// The File menu's host actions ("Open", "Save", "Close", "Print") and the
// host's Print of a view (AcroView 243).
#include "service.h"

namespace host {
class Host;
}

namespace hostpdf {

void installFileMenu(host::Host& h);

} // namespace hostpdf
