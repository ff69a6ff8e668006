// The toolkit's headers come before the Windows ones, whose A/W macros
// (DrawText, ...) would rename the toolkit's members.
#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/image.h>
#include <wx/pen.h>

#undef _T // the Windows headers define their own
#include "Drawing.h"

#undef DrawText

#include <algorithm>
#include <cstdint>

namespace HostPresenter {

namespace {

// The part of the source bitmap the blit took, in its pixels, stretched to
// where the blit put it.
void drawImage(wxDC& dc, const winsi::ui::DrawRecord& op, const wxRect& to) {
    const winsi::ui::Image& image = *op.image;
    const bool stretch = op.op == "StretchBlt";
    // A StretchBlt record needs four values, the source x, y, width and height; a BitBlt needs x
    // and y, its source size being that of the record's rectangle. A shorter record draws nothing.
    if (op.values.size() < (stretch ? 4u : 2u))
        return;
    const int sx = int(op.values[0]), sy = int(op.values[1]);
    const int sw = stretch ? int(op.values[2]) : int(op.rect.right - op.rect.left);
    const int sh = stretch ? int(op.values[3]) : int(op.rect.bottom - op.rect.top);
    // The positive sizes keep the divisions by sw and sh below defined, and the pixel count keeps
    // the copy loop inside the buffer.
    if (sw <= 0 || sh <= 0 || image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < size_t(image.width) * size_t(image.height))
        return;
    const wxRect from = wxRect(sx, sy, sw, sh).Intersect(wxRect(0, 0, image.width, image.height));
    if (from.IsEmpty())
        return;
    // The memory is left uncleared, since the loop writes all three bytes of every pixel.
    wxImage pixels(from.width, from.height, false);
    unsigned char* out = pixels.GetData();
    for (int y = 0; y < from.height; ++y)
        for (int x = 0; x < from.width; ++x) {
            // Red sits in bits 16 to 23 and blue in the lowest byte: 0xFF8000 is written as 255,
            // 128, 0.
            const uint32_t p = image.pixels[size_t(from.y + y) * size_t(image.width) + size_t(from.x + x)];
            *out++ = (p >> 16) & 0xFF;
            *out++ = (p >> 8) & 0xFF;
            *out++ = p & 0xFF;
        }
    // What of the destination the part inside the bitmap covers.
    const int x = to.x + int(int64_t(to.width) * (from.x - sx) / sw);
    const int y = to.y + int(int64_t(to.height) * (from.y - sy) / sh);
    // The far edge is scaled first and x then taken off. With sx -2, sw 8 and to.width 16, source
    // columns 0 to 5 land at to.x + 4, 12 wide.
    const int w = std::max(1, int(int64_t(to.width) * (from.x + from.width - sx) / sw) - (x - to.x));
    const int h = std::max(1, int(int64_t(to.height) * (from.y + from.height - sy) / sh) - (y - to.y));
    if (w != from.width || h != from.height)
        pixels.Rescale(w, h, wxIMAGE_QUALITY_NEAREST);
    dc.DrawBitmap(wxBitmap(pixels), x, y);
}

} // namespace

void drawDisplayList(wxDC& dc, const std::vector<winsi::ui::DrawRecord>& display, double sx, double sy) {
    // Positions and sizes are truncated, but a size stays at least 1, so a thin line survives a
    // small scale.
    auto scaled = [&](const RECT& r) {
        return wxRect(int(r.left * sx), int(r.top * sy), std::max(1, int((r.right - r.left) * sx)),
                      std::max(1, int((r.bottom - r.top) * sy)));
    };
    // Records are drawn in list order, so later ones cover earlier ones.
    for (const auto& op : display) {
        const wxRect r = scaled(op.rect);
        if (op.op == "TextOut" || op.op == "DrawText") {
            dc.DrawText(wxString::FromUTF8(op.text.data(), op.text.size()), r.GetTopLeft());
        } else if (op.op == "FillRect" || op.op == "Rectangle" || op.op == "DrawFrameControl") {
            dc.SetBrush(*wxLIGHT_GREY_BRUSH);
            dc.DrawRectangle(r);
        } else if (op.op == "DrawFocusRect") {
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
            dc.DrawRectangle(r);
            // Black is put back because the rectangle branches draw their outline with whatever
            // pen is current.
            dc.SetPen(*wxBLACK_PEN);
        } else if ((op.op == "StretchBlt" || op.op == "BitBlt") && op.image) {
            drawImage(dc, op, r);
        } else if (op.op == "StretchBlt" || op.op == "BitBlt") { // a bitmap without pixels
            dc.SetBrush(*wxGREY_BRUSH);
            dc.DrawRectangle(r);
        }
    }
}

} // namespace HostPresenter
