#pragma once
// The windows of the views (AcroView 190 and 483).
#include <cstdint>

#include "service.h"

namespace hostpdf {

// The view's window, a child of the main window titled like the view; made
// on first use, raises 3 for a view that is gone.
HWND viewWindow(uint32_t avdoc);
// Destroys the window of a view that has closed (nothing when it has none).
void viewWindowGone(uint32_t avdoc);
void destroyViewWindows();
void installViewWindowEntries();

} // namespace hostpdf
