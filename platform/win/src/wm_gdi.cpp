// Drawing without a display: device contexts and GDI objects are handles,
// every drawing call is recorded into its window's display list, text is
// measured with the fixed cell of the fake metrics. Also the monitors, the
// system metrics and colours, and the rectangle helpers.
#include "wm_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace winsi::files {
// Returns true when `data` points into a loaded resource and then stores in `left` how many bytes
// remain to its end. CreateDIBitmap takes false to mean ordinary caller memory, whose length
// cannot be checked.
bool resourceBytesLeft(const void* data, size_t* left); // files_modules.cpp
} // namespace winsi::files

namespace winsi::wm {

namespace {

// Base of the objects DeleteObject can be asked to remove. `stock` marks the shared ones handed
// out by GetStockObject and GetSysColorBrush: DeleteObject reports success for them but leaves
// them in the handle table.
struct GdiObject : detail::HandleObject {
    bool stock = false;
    bool permanent() const override { return stock; }
};

// A font is only a face name and a fixed cell. All measuring multiplies `width` by the character
// count, and the defaults give the 6 x 13 cell used for the stock fonts and for contexts with no
// font.
struct FontObj : GdiObject {
    std::wstring face;
    int height = 13; // character cell height in pixels
    int width = 6;
    std::string describe() const override { return "font " + detail::wideToUtf8(face); }
};

struct BrushObj : GdiObject {
    COLORREF color = 0;
    bool null = false;
    std::string describe() const override { return "brush"; }
};

struct PenObj : GdiObject {
    COLORREF color = 0;
    std::string describe() const override { return "pen"; }
};

struct PaletteObj : GdiObject {
    std::vector<PALETTEENTRY> entries;
    std::string describe() const override { return "palette of " + std::to_string(entries.size()) + " colours"; }
};

// `height` is stored positive and the sign of the DIB header's height goes into `topDown`. `bits`
// stays empty when the bitmap was created without initial pixels, and `colors` is empty when there
// is no colour table or it could not be read.
struct BitmapObj : GdiObject {
    LONG width = 0, height = 0;
    WORD bitCount = 0;
    DWORD compression = BI_RGB;
    std::vector<RGBQUAD> colors;
    std::vector<uint8_t> bits; // scan lines, each padded to 4 bytes, bottom-up unless topDown
    bool topDown = false;
    std::string describe() const override {
        return "bitmap " + std::to_string(width) + " x " + std::to_string(height);
    }
};

// The state of one device context. It refers to its window and to the selected objects by handle
// value, so each use looks the handle up again and must cope with a lookup that fails.
struct DcObj : detail::HandleObject {
    uint32_t window = 0;
    bool paint = false;
    bool memory = false;
    // Zero means nothing has been selected yet. SelectObject turns a zero font, brush or pen into
    // the matching stock object when it reports the previous one.
    uint32_t font = 0, brush = 0, pen = 0, bitmap = 0, palette = 0;
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    COLORREF textColor = 0, bkColor = 0xFFFFFF;
    std::string describe() const override {
        return memory ? "memory device context" : "device context of window " + std::to_string(window);
    }
};

// Caches of shared handles, filled on first request: `objects` is indexed by the GetStockObject
// index and `sysBrushes` by the GetSysColor index. The array sizes must match the bounds checked
// in GetStockObject and GetSysColorBrush.
struct Stock {
    uint32_t objects[20] = {};
    uint32_t sysBrushes[31] = {};
};
// Allocated once and not destroyed, so the cache stays usable while other static objects are torn
// down at exit.
Stock& stock() {
    static auto* s = new Stock;
    return *s;
}

std::shared_ptr<DcObj> dcOf(HDC dc) { return detail::handleGetAs<DcObj>(HandleToUlong(dc), detail::Kind::DeviceContext); }

detail::Kind gdiKind(uint32_t v) { return detail::kindOf(v); }

// The kinds that SelectObject and DeleteObject accept. A device context is left out, so it has to
// go through DeleteDC or ReleaseDC. A kind added here also needs its own slot in SelectObject,
// where the last branch takes whatever is left as a palette.
bool isGdiKind(detail::Kind k) {
    return k == detail::Kind::Font || k == detail::Kind::Brush || k == detail::Kind::Pen ||
           k == detail::Kind::Palette || k == detail::Kind::Bitmap;
}

// Does not return null: a zero or dead font handle yields the static default font, so measuring
// works on a context that never had a font selected.
const FontObj* fontOf(uint32_t h) {
    static FontObj systemFont;
    auto f = detail::handleGetAs<FontObj>(h, detail::Kind::Font);
    return f ? f.get() : &systemFont;
}

// Creates the object for one stock index and returns its handle, or 0 for an index with no object
// here, which GetStockObject passes on as null.
uint32_t makeStock(int index) {
    std::shared_ptr<GdiObject> obj;
    detail::Kind kind;
    switch (index) {
    case WHITE_BRUSH:
    case LTGRAY_BRUSH:
    case GRAY_BRUSH:
    case DKGRAY_BRUSH:
    case BLACK_BRUSH:
    case NULL_BRUSH: {
        auto b = std::make_shared<BrushObj>();
        // Indexed directly by the stock index, which works because WHITE_BRUSH to NULL_BRUSH are
        // the values 0 to 5 in this order. The last entry only fills the slot for the null brush,
        // which is told apart by its `null` flag.
        const COLORREF colors[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000, 0};
        b->color = colors[index];
        b->null = index == NULL_BRUSH;
        obj = b;
        kind = detail::Kind::Brush;
        break;
    }
    case WHITE_PEN:
    case BLACK_PEN:
    case NULL_PEN: {
        auto p = std::make_shared<PenObj>();
        p->color = index == WHITE_PEN ? 0xFFFFFF : 0;
        obj = p;
        kind = detail::Kind::Pen;
        break;
    }
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: {
        auto f = std::make_shared<FontObj>();
        f->face = index == SYSTEM_FONT ? L"System" : L"MS Shell Dlg";
        obj = f;
        kind = detail::Kind::Font;
        break;
    }
    default: return 0;
    }
    // Must be set before the handle is given out, since this flag is what makes DeleteObject leave
    // the object in place.
    obj->stock = true;
    return detail::handleAdd(kind, obj);
}

// The common end of the drawing calls made through a context. The operation is appended to the
// window's display list, or dropped when the window no longer exists; the drawing function still
// reports success in that case.
void record(const std::shared_ptr<DcObj>& dc, DrawOp op) {
    if (dc->memory)
        return; // drawing into a memory bitmap reaches no window
    if (auto w = windowOf(dc->window))
        w->display.push_back(std::move(op));
}

HFONT createFont(int height, int width, int weight, const std::wstring& face) {
    auto f = std::make_shared<FontObj>();
    f->face = face;
    // A negative height asks for a character height and a positive one for a cell height. Both are
    // taken here as the cell height, and 0 selects the default of 13.
    int h = std::abs(height);
    f->height = h ? h : 13;
    // Without a given width the 6 to 13 proportion of the default cell is kept: height 26 gives
    // 12, height 11 gives 5.08, rounded to 5. Height 1 would round to 0, so the result is held at
    // 1 or more.
    f->width = width ? std::abs(width) : std::max(1, int(std::lround(f->height * 6.0 / 13.0)));
    (void)weight;
    return HFONT(detail::handleAdd(detail::Kind::Font, f));
}

// Size of a single line of `chars` characters. Zero characters still give the full cell height, so
// an empty text has a height but no width.
SIZE extent(const std::shared_ptr<DcObj>& dc, size_t chars) {
    const FontObj* f = fontOf(dc->font);
    return SIZE{LONG(chars) * f->width, f->height};
}

// A negative count means the text ends at its terminator; otherwise exactly `count` bytes are
// read, terminator or not. The count is in bytes, so it is applied before the conversion to wide
// characters.
std::wstring wideText(const char* text, int count) {
    if (!text)
        return {};
    std::string s = count < 0 ? std::string(text) : std::string(text, size_t(count));
    return detail::acpToWide(s);
}

std::wstring wideText(const wchar_t* text, int count) {
    if (!text)
        return {};
    return count < 0 ? std::wstring(text) : std::wstring(text, size_t(count));
}

// Measures the text and, unless DT_CALCRECT is set, records it. For L"ab\ncde" in the default 6 x
// 13 font there are 2 lines and the longest has 3 characters, which gives a width of 18 and a
// returned height of 26.
int drawText(HDC h, const std::wstring& text, LPRECT r, UINT format) {
    auto dc = dcOf(h);
    if (!dc || !r)
        return 0;
    // Each newline starts another line, so empty text counts as one line and a trailing newline
    // adds an empty one.
    int lines = 1 + int(std::count(text.begin(), text.end(), L'\n'));
    size_t longest = 0, cur = 0;
    for (wchar_t c : text) {
        if (c == L'\n') {
            longest = std::max(longest, cur);
            cur = 0;
        } else if (c != L'\r') {
            ++cur;
        }
    }
    // The last line has no newline after it, so its length has to be taken in here.
    longest = std::max(longest, cur);
    SIZE one = extent(dc, longest);
    int height = lines * one.cy;
    // The calculating form only moves the right and bottom edges of the caller's rectangle. It
    // must return before the record call, or measuring would leave text in the display list.
    if (format & DT_CALCRECT) {
        r->right = r->left + one.cx;
        r->bottom = r->top + height;
        return height;
    }
    record(dc, DrawOp{"DrawText", text, *r, {LONG(format)}});
    return height;
}

BOOL textOut(HDC h, int x, int y, const std::wstring& text) {
    auto dc = dcOf(h);
    if (!dc)
        return FALSE;
    SIZE s = extent(dc, text.size());
    RECT r{x, y, x + s.cx, y + s.cy};
    // `y` is the top of the cell unless the TA_BOTTOM bit is set, when the box moves up by one
    // cell: y = 100 with height 13 gives 87 to 100. Horizontal alignment does not move the box;
    // the full flags are recorded with it.
    if (dc->textAlign & TA_BOTTOM)
        OffsetRect(&r, 0, -s.cy);
    record(dc, DrawOp{"TextOut", text, r, {LONG(dc->textAlign), LONG(dc->textColor), dc->bkMode}});
    return TRUE;
}

// Bytes per scan line, rounded up to a multiple of 4. Ten pixels of 24 bits are 240 bits: (240 +
// 31) / 32 = 8 words, so 32 bytes. The 64-bit arithmetic keeps a large width from overflowing.
uint64_t strideOf(LONG width, WORD bitCount) { return ((uint64_t(width) * bitCount + 31) / 32) * 4; }

// A packed DIB (header, colour table, pixels) whose every part lies inside
// `size` bytes; null when it does not.
std::shared_ptr<BitmapObj> parsePackedDib(const uint8_t* p, size_t size) {
    if (!p || size < sizeof(BITMAPINFOHEADER))
        return nullptr;
    BITMAPINFOHEADER h;
    // Copied out because the bytes may not be aligned for the structure.
    std::memcpy(&h, p, sizeof h);
    // INT32_MIN is refused because its absolute value does not fit the LONG height kept in the
    // bitmap. Only uncompressed data passes, which is what allows the pixel size to be computed
    // from width, height and depth.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == INT32_MIN || h.biPlanes != 1 || h.biCompression != BI_RGB)
        return nullptr;
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return nullptr;
    }
    // A zero biClrUsed means a full table for depths up to 8, such as 256 entries for 8 bits, and
    // none for deeper pixels. A table given with a deeper format is still counted, because the
    // pixels start after it.
    uint64_t colors = h.biClrUsed ? h.biClrUsed : (h.biBitCount <= 8 ? (1u << h.biBitCount) : 0);
    if (h.biBitCount <= 8 && colors > (1u << h.biBitCount))
        return nullptr;
    uint64_t tableEnd = uint64_t(h.biSize) + colors * 4;
    uint64_t height = uint64_t(std::abs(int64_t(h.biHeight)));
    // Cannot overflow: with both dimensions below 2^31 and at most 4 bytes a pixel, the product
    // stays below 2^64.
    uint64_t pixels = strideOf(h.biWidth, h.biBitCount) * height;
    // The order matters: once tableEnd is known to be within `size`, the subtraction cannot wrap.
    // For a 10 x 2 bitmap of 8 bits with a 40-byte header the table ends at 40 + 1024 = 1064 and
    // the pixels take 12 * 2 = 24, so 1088 bytes are needed.
    if (tableEnd > size || pixels > size - tableEnd)
        return nullptr;
    auto b = std::make_shared<BitmapObj>();
    b->width = h.biWidth;
    b->height = LONG(height);
    b->bitCount = h.biBitCount;
    b->colors.resize(size_t(colors));
    if (colors)
        std::memcpy(b->colors.data(), p + h.biSize, size_t(colors) * 4);
    b->bits.assign(p + tableEnd, p + tableEnd + pixels);
    b->topDown = h.biHeight < 0;
    return b;
}

// What a bitmap shows, for a presenter that draws it: null for one without
// pixels or too large to copy at each paint.
std::shared_ptr<const winsi::ui::Image> imageOf(uint32_t bitmap) {
    auto b = detail::handleGetAs<BitmapObj>(bitmap, detail::Kind::Bitmap);
    // The limit is 2^24 pixels, for example 4096 x 4096. The product is taken in 64 bits so that
    // large dimensions cannot slip under it.
    if (!b || b->width <= 0 || b->height <= 0 || uint64_t(b->width) * uint64_t(b->height) > (uint64_t(1) << 24))
        return nullptr;
    const WORD bits = b->bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return nullptr;
    const uint64_t stride = strideOf(b->width, bits);
    // Turns away bitmaps created without initial pixels, whose `bits` is empty, and guarantees
    // that the row reads below stay inside the vector.
    if (b->bits.size() < stride * uint64_t(b->height))
        return nullptr;
    auto image = std::make_shared<winsi::ui::Image>();
    image->width = int(b->width);
    image->height = int(b->height);
    image->pixels.resize(size_t(b->width) * size_t(b->height));
    // Packs red into the high byte and blue into the low one, the reverse of a COLORREF.
    auto rgb = [](unsigned r, unsigned g, unsigned bl) { return uint32_t(r << 16 | g << 8 | bl); };
    // The highest index a pixel of this depth can hold, used both as the bit mask and as the
    // divisor for grey levels: 1, 15 or 255.
    const unsigned levels = bits <= 8 ? (1u << bits) - 1 : 0;
    for (LONG y = 0; y < b->height; ++y) {
        // The image runs from the top down, so a bottom-up bitmap is read from its last stored
        // row: with height 3, output row 0 comes from stored row 2.
        const uint8_t* row = b->bits.data() + stride * uint64_t(b->topDown ? y : b->height - 1 - y);
        uint32_t* out = image->pixels.data() + size_t(y) * size_t(b->width);
        for (LONG x = 0; x < b->width; ++x) {
            if (bits <= 8) {
                const uint64_t bit = uint64_t(x) * bits;
                // The leftmost pixel is in the highest bits of a byte. With 4 bits and x = 3 the
                // bit offset is 12, so byte 1 is shifted by 8 - 4 - 4 = 0 and its low half is
                // taken; x = 2 shifts by 4 and takes the high half.
                const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & levels;
                // The table may be shorter than the depth allows, so an index past its end falls
                // to the grey branch instead of reading outside it.
                if (index < b->colors.size()) {
                    const RGBQUAD& q = b->colors[index];
                    out[x] = rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
                } else { // no colour table: grey levels, a monochrome bitmap's 0 black
                    const unsigned v = index * 255 / levels;
                    out[x] = rgb(v, v, v);
                }
            } else if (bits == 16) { // 5-5-5
                // The two bytes are stored low byte first. Each 5-bit channel is then scaled so
                // that 31 becomes 255; a value of 16 becomes 131.
                const unsigned v = unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
                out[x] = rgb((v >> 10 & 31) * 255 / 31, (v >> 5 & 31) * 255 / 31, (v & 31) * 255 / 31);
            } else {
                // Pixels of 24 and 32 bits are stored as blue, green, red; the fourth byte of a
                // 32-bit pixel is ignored.
                const uint8_t* p = row + size_t(x) * (bits / 8);
                out[x] = rgb(p[2], p[1], p[0]);
            }
        }
    }
    return image;
}

// Loads bitmaps from resources only. `name` is passed on untouched and is a narrow or wide string
// according to `wide`, or an integer id in pointer form, so it must not be read as text here.
HANDLE loadImage(HINSTANCE instance, const void* name, bool wide, UINT type, UINT flags) {
    if (type != IMAGE_BITMAP || (flags & LR_LOADFROMFILE) || !name) {
        detail::setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // RT_BITMAP is a small integer id held in a pointer, so the cast changes only its type and not
    // what it refers to.
    HRSRC r = wide ? FindResourceW(instance, static_cast<LPCWSTR>(name), reinterpret_cast<LPCWSTR>(RT_BITMAP))
                   : FindResourceA(instance, static_cast<LPCSTR>(name), RT_BITMAP);
    if (!r)
        return nullptr;
    HGLOBAL g = LoadResource(instance, r);
    const void* data = g ? LockResource(g) : nullptr;
    if (!data)
        return nullptr;
    // A bitmap resource starts directly with the info header, without the file header of a .bmp
    // file, so it can be parsed as it is. The parser copies what it needs, and the new object
    // keeps no pointer into the resource.
    auto b = parsePackedDib(static_cast<const uint8_t*>(data), SizeofResource(instance, r));
    if (!b) {
        detail::setLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return HANDLE(detail::handleAdd(detail::Kind::Bitmap, b));
}

} // namespace

// Makes the context for GetDC and for painting. It starts with the window's own font, taken from
// the dialog data when the window has any, so text is measured with it before the program selects
// one. A window that is not found leaves the font at 0.
HDC newPaintDC(uint32_t window, bool paint) {
    auto dc = std::make_shared<DcObj>();
    dc->window = window;
    dc->paint = paint;
    if (auto w = windowOf(window)) {
        dc->font = HandleToUlong(w->dlg ? w->dlg->font : w->font);
    }
    return HDC(detail::handleAdd(detail::Kind::DeviceContext, dc));
}

// Leaves `size` untouched when the handle is not a live bitmap. The height is positive for
// top-down bitmaps too.
bool bitmapSize(HBITMAP bitmap, SIZE* size) {
    auto b = detail::handleGetAs<BitmapObj>(HandleToUlong(bitmap), detail::Kind::Bitmap);
    if (!b)
        return false;
    *size = SIZE{b->width, b->height};
    return true;
}

// Adds an operation to a window's list without a device context, for drawing that does not come
// from a GDI call.
void recordDraw(uint32_t window, DrawOp op) {
    if (auto w = windowOf(window))
        w->display.push_back(std::move(op));
}

} // namespace winsi::wm

using namespace winsi::wm;
namespace detail = winsi::detail;

namespace {

// Holds a copy of the monitor's data, so a handle describes the monitor as it was when the handles
// were built. setMonitors therefore has to drop the old handles.
struct MonitorObj : detail::HandleObject {
    winsi::ui::Monitor info;
    bool permanent() const override { return true; }
};

// Starts with one default monitor, and setMonitors does not let the list become empty;
// GetSystemMetrics relies on that when it takes the front element. `handles` is either empty or
// parallel to `list`.
struct Monitors {
    std::vector<winsi::ui::Monitor> list{winsi::ui::Monitor{}};
    std::vector<uint32_t> handles;
};
Monitors& monitors() {
    static auto* m = new Monitors;
    return *m;
}

const std::vector<uint32_t>& monitorHandles() {
    auto& m = monitors();
    // Handles are built on first use. Comparing sizes is enough only because setMonitors clears
    // the handles: replacing two monitors by two others leaves 0 against 2 and so still causes a
    // rebuild.
    if (m.handles.size() != m.list.size()) {
        for (uint32_t h : m.handles)
            detail::handleRemove(h, detail::Kind::Monitor);
        m.handles.clear();
        for (auto& info : m.list) {
            auto obj = std::make_shared<MonitorObj>();
            obj->info = info;
            m.handles.push_back(detail::handleAdd(detail::Kind::Monitor, obj));
        }
    }
    return m.handles;
}

// Bounding box of the monitors. Starting from an empty rectangle does not draw the origin into the
// result, because UnionRect ignores an empty operand.
RECT virtualScreen() {
    RECT all{};
    for (auto& m : monitors().list)
        UnionRect(&all, &all, &m.monitor);
    return all;
}

// Picks the monitor that shares the largest area with `r`; on a tie the earlier one in the list
// stays, since only a larger area replaces it.
HMONITOR monitorAt(const RECT& r, DWORD flags) {
    auto& hs = monitorHandles();
    auto& list = monitors().list;
    size_t best = 0;
    // Starts below any real area, so a value still negative after the loop means that no monitor
    // was touched.
    LONG bestArea = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        RECT x;
        if (IntersectRect(&x, &r, &list[i].monitor)) {
            LONG area = (x.right - x.left) * (x.bottom - x.top);
            if (area > bestArea) {
                bestArea = area;
                best = i;
            }
        }
    }
    if (bestArea < 0) {
        if (flags == MONITOR_DEFAULTTONULL)
            return nullptr;
        // Any flag other than MONITOR_DEFAULTTONULL ends at the primary monitor, or at the first
        // in the list when none is marked primary.
        best = 0;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].primary)
                best = i;
    }
    return hs.empty() ? nullptr : HMONITOR(hs[best]);
}

} // namespace

namespace winsi::ui {

// Replaces the monitors and removes the old handles, so a handle a program kept from before no
// longer resolves. An empty list is replaced by one default monitor.
void setMonitors(const std::vector<Monitor>& list) {
    std::lock_guard lock(detail::tableMutex());
    monitors().list = list.empty() ? std::vector<Monitor>{Monitor{}} : list;
    for (uint32_t h : monitors().handles)
        detail::handleRemove(h, detail::Kind::Monitor);
    monitors().handles.clear();
}

std::vector<Monitor> currentMonitors() {
    std::lock_guard lock(detail::tableMutex());
    return monitors().list;
}

// Returns a copy of the list with texts in UTF-8, so later drawing does not change what the caller
// holds. An unknown window gives an empty list.
std::vector<DrawRecord> displayList(HWND window) {
    std::vector<DrawRecord> out;
    if (auto w = windowOf(window))
        for (auto& op : w->display)
            out.push_back(DrawRecord{op.op, detail::wideToUtf8(op.text), op.rect, op.values, op.image});
    return out;
}

} // namespace winsi::ui

extern "C" {

HDC GetDC(HWND h) {
    if (!onUiThread())
        return nullptr;
    // A null window asks for the whole screen. Such a context belongs to window 0 and is still
    // good for measuring text.
    if (!h)
        return newPaintDC(0, false);
    auto w = checkWindow(h);
    return w ? newPaintDC(w->self, false) : nullptr;
}

// The context is removed first, and a failure there ends the call. Then the presenter is told that
// the window was painted, so the operations recorded through this context can be shown. Off the UI
// thread that notice is left out, but the release still succeeds.
int ReleaseDC(HWND h, HDC dc) {
    if (!DeleteDC(dc))
        return 0;
    if (auto w = onUiThread() ? windowOf(h) : nullptr)
        tell(winsi::presenter::Change::Painted, *w);
    return 1;
}

// The reference context is not used, since every context here measures in the same way. Drawing
// into the result is not recorded; it serves to hold a bitmap as the source for BitBlt and
// StretchBlt.
HDC CreateCompatibleDC(HDC) {
    auto dc = std::make_shared<DcObj>();
    dc->memory = true;
    return HDC(detail::handleAdd(detail::Kind::DeviceContext, dc));
}

BOOL DeleteDC(HDC dc) {
    if (!detail::handleRemove(HandleToUlong(dc), detail::Kind::DeviceContext)) {
        detail::setLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HFONT CreateFontA(int height, int width, int, int, int weight, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  LPCSTR face) {
    return createFont(height, width, weight, face ? detail::acpToWide(face) : std::wstring());
}

HFONT CreateFontW(int height, int width, int, int, int weight, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  LPCWSTR face) {
    return createFont(height, width, weight, face ? std::wstring(face) : std::wstring());
}

HFONT CreateFontIndirectA(const LOGFONTA* f) {
    if (!f) {
        detail::setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The face name fills a fixed array and may have no terminator when it uses all LF_FACESIZE
    // characters, so the length is bounded.
    std::string face(f->lfFaceName, strnlen(f->lfFaceName, LF_FACESIZE));
    return createFont(f->lfHeight, f->lfWidth, f->lfWeight, detail::acpToWide(face));
}

HFONT CreateFontIndirectW(const LOGFONTW* f) {
    if (!f) {
        detail::setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::wstring face(f->lfFaceName, wcsnlen(f->lfFaceName, LF_FACESIZE));
    return createFont(f->lfHeight, f->lfWidth, f->lfWeight, face);
}

HGDIOBJ GetStockObject(int index) {
    if (index < 0 || index >= 20)
        return nullptr;
    // Held over both the check and the creation, so two threads asking for the same index get one
    // object.
    std::lock_guard lock(detail::tableMutex());
    auto& s = stock();
    // A cached handle is checked again before use and the object is created anew when the table no
    // longer knows it.
    if (!s.objects[index] || !detail::handleGet(s.objects[index], detail::kindOf(s.objects[index])))
        s.objects[index] = makeStock(index);
    return HGDIOBJ(s.objects[index]);
}

// Stores the handle in the slot for its kind and returns the previous one, so a program can put it
// back later. The object is not owned by the context.
HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
    auto dc = dcOf(h);
    uint32_t v = HandleToUlong(object);
    detail::Kind k = gdiKind(v);
    if (!dc || !isGdiKind(k) || !detail::handleGet(v, k)) {
        detail::setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    uint32_t* slot = k == detail::Kind::Font      ? &dc->font
                     : k == detail::Kind::Brush   ? &dc->brush
                     : k == detail::Kind::Pen     ? &dc->pen
                     : k == detail::Kind::Bitmap  ? &dc->bitmap
                                                  : &dc->palette;
    uint32_t old = *slot;
    *slot = v;
    if (!old) {
        // The context's defaults: the system font, a white brush, a black pen.
        int stockIndex = k == detail::Kind::Font ? SYSTEM_FONT : k == detail::Kind::Brush ? WHITE_BRUSH : BLACK_PEN;
        // Bitmaps and palettes have no default here, so the first selection of either returns null
        // although it succeeded.
        if (k != detail::Kind::Bitmap && k != detail::Kind::Palette)
            old = HandleToUlong(GetStockObject(stockIndex));
    }
    return HGDIOBJ(old);
}

BOOL DeleteObject(HGDIOBJ object) {
    uint32_t v = HandleToUlong(object);
    detail::Kind k = gdiKind(v);
    if (!isGdiKind(k)) {
        detail::setLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto obj = detail::handleGet(v, k);
    if (!obj) {
        detail::setLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Covers the cached system colour brushes as well, which carry the same flag; removing one
    // would invalidate a handle other callers share.
    if (auto g = std::dynamic_pointer_cast<GdiObject>(obj); g && g->stock)
        return TRUE; // stock objects stay
    detail::handleRemove(v, k);
    return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto b = std::make_shared<BrushObj>();
    b->color = color;
    return HBRUSH(detail::handleAdd(detail::Kind::Brush, b));
}

HPEN CreatePen(int, int, COLORREF color) {
    auto p = std::make_shared<PenObj>();
    p->color = color;
    return HPEN(detail::handleAdd(detail::Kind::Pen, p));
}

// Returns 0 on failure. That cannot be confused with an old mode, because only TRANSPARENT and
// OPAQUE are ever stored and both are nonzero.
int SetBkMode(HDC h, int mode) {
    auto dc = dcOf(h);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

UINT SetTextAlign(HDC h, UINT align) {
    auto dc = dcOf(h);
    if (!dc)
        return GDI_ERROR;
    UINT old = dc->textAlign;
    dc->textAlign = align;
    return old;
}

COLORREF SetTextColor(HDC h, COLORREF color) {
    auto dc = dcOf(h);
    if (!dc)
        return CLR_INVALID;
    COLORREF old = dc->textColor;
    dc->textColor = color; // kept as given, all 32 bits
    return old;
}

COLORREF SetBkColor(HDC h, COLORREF color) {
    auto dc = dcOf(h);
    if (!dc)
        return CLR_INVALID;
    COLORREF old = dc->bkColor;
    dc->bkColor = color;
    return old;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) { return textOut(dc, x, y, wideText(text, count)); }
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) { return textOut(dc, x, y, wideText(text, count)); }

// Unlike TextOutA, a negative count is refused here. A count of 0 is accepted even with null text
// and gives width 0 with the full cell height.
BOOL GetTextExtentPoint32A(HDC h, LPCSTR text, int count, LPSIZE size) {
    auto dc = dcOf(h);
    if (!dc || !size || count < 0 || (count && !text)) {
        detail::setLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *size = extent(dc, wideText(text, count).size());
    return TRUE;
}

// The width depends only on the count, so the characters themselves are not read.
BOOL GetTextExtentPoint32W(HDC h, LPCWSTR text, int count, LPSIZE size) {
    auto dc = dcOf(h);
    if (!dc || !size || count < 0 || (count && !text)) {
        detail::setLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *size = extent(dc, size_t(count));
    return TRUE;
}

int DrawTextA(HDC dc, LPCSTR text, int count, LPRECT r, UINT format) {
    return drawText(dc, wideText(text, count), r, format);
}
int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT r, UINT format) {
    return drawText(dc, wideText(text, count), r, format);
}

BOOL DrawFrameControl(HDC h, LPRECT r, UINT type, UINT state) {
    auto dc = dcOf(h);
    if (!dc || !r)
        return FALSE;
    record(dc, DrawOp{"DrawFrameControl", L"", *r, {LONG(type), LONG(state)}});
    return TRUE;
}

BOOL DrawFocusRect(HDC h, const RECT* r) {
    auto dc = dcOf(h);
    if (!dc || !r)
        return FALSE;
    record(dc, DrawOp{"DrawFocusRect", L"", *r, {}});
    return TRUE;
}

// The brush is recorded as the value passed in and is not looked up, so whoever reads the display
// list has to resolve it.
int FillRect(HDC h, const RECT* r, HBRUSH brush) {
    auto dc = dcOf(h);
    if (!dc || !r)
        return 0;
    record(dc, DrawOp{"FillRect", L"", *r, {LONG(HandleToUlong(brush))}});
    return 1;
}

// Records the points as x, y pairs followed by the selected brush and pen handles. A triangle
// gives 8 values, of which the last two are the handles; a reader finds the point count as (size -
// 2) / 2.
BOOL Polygon(HDC h, const POINT* points, int count) {
    auto dc = dcOf(h);
    if (!dc || !points || count < 2)
        return FALSE;
    DrawOp op{"Polygon", L"", RECT{}, {}};
    // Bounding box of the points. It starts at the first point and not at zero, so a shape away
    // from the origin does not stretch to it. Its right and bottom are the largest coordinates
    // themselves, not one past them.
    RECT box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (int i = 0; i < count; ++i) {
        op.values.push_back(points[i].x);
        op.values.push_back(points[i].y);
        box.left = std::min(box.left, points[i].x);
        box.top = std::min(box.top, points[i].y);
        box.right = std::max(box.right, points[i].x);
        box.bottom = std::max(box.bottom, points[i].y);
    }
    op.rect = box;
    op.values.push_back(LONG(dc->brush));
    op.values.push_back(LONG(dc->pen));
    record(dc, std::move(op));
    return TRUE;
}

BOOL Rectangle(HDC h, int left, int top, int right, int bottom) {
    auto dc = dcOf(h);
    if (!dc)
        return FALSE;
    record(dc, DrawOp{"Rectangle", L"", RECT{left, top, right, bottom}, {}});
    return TRUE;
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palVersion != 0x300 || palette->palNumEntries == 0) {
        detail::setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_shared<PaletteObj>();
    // The entries follow the structure in memory, so the caller must supply as many as
    // palNumEntries says.
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return HPALETTE(detail::handleAdd(detail::Kind::Palette, p));
}

// The change is also recorded, with the handle and the background flag, so that a reader of the
// display list knows which palette applied to the operations after it.
HPALETTE SelectPalette(HDC h, HPALETTE palette, BOOL background) {
    auto dc = dcOf(h);
    if (!dc || !detail::handleGet(HandleToUlong(palette), detail::Kind::Palette)) {
        detail::setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    uint32_t old = dc->palette;
    dc->palette = HandleToUlong(palette);
    record(dc, DrawOp{"SelectPalette", L"", RECT{}, {LONG(dc->palette), background ? 1 : 0}});
    return HPALETTE(old);
}

// Returns the number of entries in the selected palette, or 0 when none is selected. Nothing is
// mapped to a real device.
UINT RealizePalette(HDC h) {
    auto dc = dcOf(h);
    if (!dc)
        return GDI_ERROR;
    auto p = detail::handleGetAs<PaletteObj>(dc->palette, detail::Kind::Palette);
    return p ? UINT(p->entries.size()) : 0;
}

// The bitmap's size and depth come from `header`, while the colour table comes from `info`.
// Without CBM_INIT, or without pixels or info, the result has dimensions but no pixels, and
// imageOf then gives no image for it.
HBITMAP CreateDIBitmap(HDC, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT) {
    if (!header || header->biSize < sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 || header->biHeight == 0) {
        detail::setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = std::make_shared<BitmapObj>();
    b->width = header->biWidth;
    b->height = std::abs(header->biHeight);
    b->bitCount = header->biBitCount;
    b->topDown = header->biHeight < 0;
    if ((init & CBM_INIT) && bits && info) {
        uint64_t total = strideOf(b->width, header->biBitCount) * uint64_t(b->height);
        // Pixels taken from a resource must lie inside it (a cut-off RT_BITMAP).
        size_t left = 0;
        // Caps the copy at 64 MiB for any source. The remaining length is checked only when the
        // pixels lie in a resource; for other memory the caller must supply `total` bytes.
        if (total > (64u << 20) || (winsi::files::resourceBytesLeft(bits, &left) && total > left)) {
            detail::setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        b->bits.assign(static_cast<const uint8_t*>(bits), static_cast<const uint8_t*>(bits) + total);
        // The colour table follows the header; inside the resource when the header is one's.
        const BITMAPINFOHEADER& ih = info->bmiHeader;
        if (ih.biBitCount <= 8 && ih.biSize >= sizeof(BITMAPINFOHEADER)) {
            // Zero biClrUsed means the full table, and a larger count is cut to what the depth can
            // address: 4 bits give at most 16 colours, or 64 bytes.
            const uint64_t colors = std::min<uint64_t>(ih.biClrUsed ? ih.biClrUsed : 1u << ih.biBitCount,
                                                       1u << ih.biBitCount);
            const auto* table = reinterpret_cast<const uint8_t*>(info) + ih.biSize;
            size_t room = 0;
            // A table that would run past the end of its resource is left out and the bitmap is
            // still created; imageOf then shows its indexes as grey levels.
            if (!winsi::files::resourceBytesLeft(info, &room) || ih.biSize + colors * 4 <= room) {
                b->colors.resize(size_t(colors));
                std::memcpy(b->colors.data(), table, size_t(colors) * 4);
            }
        }
    }
    return HBITMAP(detail::handleAdd(detail::Kind::Bitmap, b));
}

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int, int, UINT flags) {
    return loadImage(instance, name, false, type, flags);
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int, int, UINT flags) {
    return loadImage(instance, name, true, type, flags);
}

// Works in two steps: a call with null `bits` fills the header with size, depth and colour count,
// and a second call copies the lines. The lines come in the bitmap's own depth and stored order,
// so the buffer must hold the line count times the stride.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage) {
    auto b = detail::handleGetAs<BitmapObj>(HandleToUlong(bitmap), detail::Kind::Bitmap);
    if (!b || !dcOf(dc) || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS) {
        detail::setLastError(b ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    uint64_t stride = strideOf(b->width, b->bitCount);
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (!bits) {
        h.biWidth = b->width;
        h.biHeight = b->height;
        h.biPlanes = 1;
        h.biBitCount = b->bitCount;
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD(stride * uint64_t(b->height));
        h.biClrUsed = DWORD(b->colors.size());
        return 1;
    }
    if (start >= UINT(b->height))
        return 0;
    // Limits the request to the lines that exist: height 100, start 90 and 20 lines give 10. The
    // check above keeps the subtraction from wrapping.
    UINT n = std::min<UINT>(lines, UINT(b->height) - start);
    if (b->bits.size() >= (start + n) * stride)
        std::memcpy(bits, b->bits.data() + size_t(start * stride), size_t(n * stride));
    // `info` must have room for the whole colour table; the call with null `bits` reports its
    // length in biClrUsed.
    if (!b->colors.empty())
        std::memcpy(info->bmiColors, b->colors.data(), b->colors.size() * sizeof(RGBQUAD));
    return int(n);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
    auto d = dcOf(dest);
    auto s = dcOf(src);
    if (!d || !s)
        return FALSE;
    // The values are the source rectangle, the raster operation and the source bitmap's handle.
    // BitBlt records the same without the source size, so the two lists have to be read by
    // operation name.
    DrawOp op{"StretchBlt", L"", RECT{x, y, x + width, y + height}, {sx, sy, sw, sh, LONG(rop), LONG(s->bitmap)}};
    // The pixels are converted now, so the recorded image does not change if the bitmap is deleted
    // later. For a memory target the operation is dropped by record, and the conversion would be
    // wasted.
    if (!d->memory)
        op.image = imageOf(s->bitmap);
    record(d, std::move(op));
    return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
    auto d = dcOf(dest);
    auto s = dcOf(src);
    if (!d || !s)
        return FALSE;
    DrawOp op{"BitBlt", L"", RECT{x, y, x + width, y + height}, {sx, sy, LONG(rop), LONG(s->bitmap)}};
    if (!d->memory)
        op.image = imageOf(s->bitmap);
    record(d, std::move(op));
    return TRUE;
}

int GetSystemMetrics(int index) {
    RECT v = virtualScreen();
    // The first monitor stands in when none is marked primary. The front element exists because
    // the list is never empty.
    RECT primary = monitors().list.front().monitor;
    for (auto& m : monitors().list)
        if (m.primary)
            primary = m.monitor;
    switch (index) {
    case SM_CXSCREEN: return primary.right - primary.left;
    case SM_CYSCREEN: return primary.bottom - primary.top;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CXFRAME:
    case SM_CYFRAME: return kBorder;
    case SM_XVIRTUALSCREEN: return v.left;
    case SM_YVIRTUALSCREEN: return v.top;
    case SM_CXVIRTUALSCREEN: return v.right - v.left;
    case SM_CYVIRTUALSCREEN: return v.bottom - v.top;
    case SM_CMONITORS: return int(monitors().list.size());
    default: return 0;
    }
}

// The colours are COLORREF values. The table has 31 entries, the same number as GetSysColorBrush's
// bound and Stock::sysBrushes, so the three must change together. An index outside it returns 0,
// which is also the value for black.
DWORD GetSysColor(int index) {
    static const DWORD colors[] = {
        0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000,
        0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D,
        0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600,
        0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};
    if (index < 0 || index >= int(sizeof colors / sizeof colors[0]))
        return 0;
    return colors[index];
}

// Each colour has one shared brush, made on first request and marked as stock so that a program
// calling DeleteObject on it does not take it from the others.
HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= 31)
        return nullptr;
    std::lock_guard lock(detail::tableMutex());
    auto& s = stock();
    if (!s.sysBrushes[index] || !detail::handleGet(s.sysBrushes[index], detail::Kind::Brush)) {
        auto b = std::make_shared<BrushObj>();
        b->color = GetSysColor(index);
        b->stock = true;
        s.sysBrushes[index] = detail::handleAdd(detail::Kind::Brush, b);
    }
    return HBRUSH(s.sysBrushes[index]);
}

BOOL EnumDisplayMonitors(HDC, LPCRECT clip, MONITORENUMPROC proc, LPARAM data) {
    if (!proc)
        return FALSE;
    // Both lists are copied because the callback is program code and may lead to a change of
    // monitors during the loop. The handles are fetched first, which brings them in step with the
    // list, so one index serves both.
    auto handles = monitorHandles();
    auto list = monitors().list;
    for (size_t i = 0; i < list.size(); ++i) {
        RECT r = list[i].monitor;
        // With a clip rectangle the callback gets only the part of the monitor inside it, and
        // monitors outside are skipped. Writing the result over `r` works because IntersectRect
        // computes it fully before storing.
        if (clip && !IntersectRect(&r, &r, clip))
            continue;
        if (!proc(HMONITOR(handles[i]), nullptr, &r, data))
            break;
    }
    return TRUE;
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
    auto m = detail::handleGetAs<MonitorObj>(HandleToUlong(monitor), detail::Kind::Monitor);
    // A larger cbSize, as in the extended structure, is accepted, but only the basic fields are
    // filled in.
    if (!m || !info || info->cbSize < sizeof(MONITORINFO)) {
        detail::setLastError(m ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    info->rcMonitor = m->info.monitor;
    info->rcWork = m->info.work;
    info->dwFlags = m->info.primary ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

// No text field is written, so the wide version serves both.
BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info) { return GetMonitorInfoW(monitor, info); }

HMONITOR MonitorFromWindow(HWND h, DWORD flags) {
    auto w = windowOf(h);
    // This rectangle is empty and meets no monitor, so monitorAt goes straight to its fallback.
    if (!w)
        return monitorAt(RECT{-1, -1, -1, -1}, flags == MONITOR_DEFAULTTONULL ? MONITOR_DEFAULTTOPRIMARY : flags);
    return monitorAt(w->rect, flags);
}

// The point becomes a 1 x 1 rectangle, since an empty one would intersect nothing. Right and
// bottom edges are exclusive, so x = 1920 belongs to the monitor that starts there and not to the
// one that ends there.
HMONITOR MonitorFromPoint(POINT p, DWORD flags) { return monitorAt(RECT{p.x, p.y, p.x + 1, p.y + 1}, flags); }

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom) {
    if (!r)
        return FALSE;
    *r = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT to, const RECT* from) {
    if (!to || !from)
        return FALSE;
    *to = *from;
    return TRUE;
}

// A null pointer counts as empty, and so does a rectangle whose edges are reversed.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }

BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL OffsetRect(LPRECT r, int dx, int dy) {
    if (!r)
        return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}

// Negative amounts shrink the rectangle. The edges may then cross, which IsRectEmpty reports as
// empty.
BOOL InflateRect(LPRECT r, int dx, int dy) {
    if (!r)
        return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}

// Left and top edges are inside, right and bottom are not, so two rectangles side by side never
// both contain a point on their common edge.
BOOL PtInRect(const RECT* r, POINT p) {
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

// An empty operand is ignored whatever its position, so the result is then the other rectangle
// unchanged. `out` may be the same object as `a` or `b`, as in virtualScreen.
BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b) {
    if (!out || !a || !b)
        return FALSE;
    bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
    if (ea && eb) {
        *out = RECT{};
        return FALSE;
    }
    if (ea) {
        *out = *b;
        return TRUE;
    }
    if (eb) {
        *out = *a;
        return TRUE;
    }
    *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
    return TRUE;
}

// Rectangles that only touch have no common area: 0 to 10 and 10 to 20 give left 10 and right 10,
// which is empty. In that case `out` is set to zeros and the result is FALSE.
BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
    if (!out || !a || !b)
        return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *out = RECT{};
        return FALSE;
    }
    *out = r;
    return TRUE;
}

} // extern "C"
