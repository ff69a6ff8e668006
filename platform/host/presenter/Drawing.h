#pragma once
// How the presenter draws what a window of the model drew (its display
// list) on a toolkit device context: texts, rectangles, focus marks, and
// blitted bitmaps with their own pixels, each scaled from the model's fake
// cell to the real units of the window's dialog. Inside the presenter only.
#include <windows.h>
#include <winsi/standin.h>

#include <vector>

class wxDC;

namespace HostPresenter {

void drawDisplayList(wxDC& dc, const std::vector<winsi::ui::DrawRecord>& display, double sx, double sy);

} // namespace HostPresenter
