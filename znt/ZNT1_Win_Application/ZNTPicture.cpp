// The picture control "ZNT_Win_Picture": a template item that shows the
// plug-in's bitmap resource whose id is the item id. Options in the item
// text: "/c<n>" a 16-colour bitmap drawn through a palette of n entries;
// "/l", "/t", "/r", "/b" keep the natural size at that edge, "/h", "/v"
// centre it; without them the bitmap is stretched over the item.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZNTErrors.h"
#include "ZNTPrefs.h"
#include "ZNT_Native_Control.h"

namespace {

const char kPictureClass[] = "ZNT_Win_Picture";

// State of one control window: made by create, kept as a pointer in the window's user data and
// freed by destroy. With colours at 0, paint loads the bitmap the plain way and palette stays
// null.
struct ZNTPictureData {
    HWND window{};
    int32_t item = 0;
    int32_t colours = 0;
    bool left = false, top = false, right = false, bottom = false, vcentre = false, hcentre = false;
    HPALETTE palette{};
};

#define ZNT_PIC_REPORT(expression) ZNTReportInternalError((expression), 0, nullptr, "ZNT_Win_Picture", __LINE__)

// The packed DIB of a bitmap resource: header, the number of colour-table
// entries the header gives, and where the pixels start; false when the
// resource is too small for what its header says.
struct PackedDib {
    // These pointers refer straight into the locked resource, so nothing here is freed and they
    // hold only while the module stays loaded.
    const BITMAPINFOHEADER* header = nullptr;
    const RGBQUAD* table = nullptr;
    size_t tableEntries = 0;
    const uint8_t* pixels = nullptr;
};

bool packedDib(HMODULE module, int32_t id, PackedDib& out) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), RT_BITMAP);
    if (!found)
        return false;
    DWORD size = SizeofResource(module, found);
    HGLOBAL data = LoadResource(module, found);
    const uint8_t* bytes = data ? static_cast<const uint8_t*>(LockResource(data)) : nullptr;
    if (!bytes || size < sizeof(BITMAPINFOHEADER))
        return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, bytes, sizeof h);
    // A negative height is let through, since it marks a bitmap stored top row first; the row
    // count below therefore uses the absolute value.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size || h.biWidth <= 0 || h.biHeight == 0)
        return false;
    size_t entries = h.biClrUsed;
    // A count of 0 in the header means a full table for the bit depth: 4 bits per pixel give 16
    // entries.
    if (entries == 0 && h.biBitCount <= 8)
        entries = size_t(1) << h.biBitCount;
    // With bit fields, three 4-byte colour masks stand before the pixels, each as large as an
    // RGBQUAD.
    size_t masks = h.biCompression == 3 /* bit fields */ ? 3 : 0;
    size_t offset = h.biSize + (entries + masks) * sizeof(RGBQUAD);
    // Rows are padded to whole 32-bit units: 10 pixels of 4 bits are 40 bits, (40 + 31) / 32 = 2
    // units, so 8 bytes.
    uint64_t stride = (uint64_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    uint64_t rows = uint64_t(std::llabs(int64_t(h.biHeight)));
    // The offset is tested first, as size - offset would wrap around if the offset were larger.
    if (offset > size || stride * rows > size - offset)
        return false;
    out.header = reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
    out.table = reinterpret_cast<const RGBQUAD*>(bytes + h.biSize);
    out.tableEntries = entries;
    out.pixels = bytes + offset;
    return true;
}

// Matches anywhere in the text, so the options may come in any order and need no separator.
bool hasOption(const std::string& text, const char* option) { return text.find(option) != std::string::npos; }

void create(HWND window) {
    auto* data = new ZNTPictureData;
    data->window = window;
    data->item = GetDlgCtrlID(window);
    // Item text beyond 253 characters is cut off, and options there are not seen.
    char buffer[254] = {};
    GetWindowTextA(window, buffer, sizeof buffer);
    std::string text = buffer;
    size_t c = text.find("/c");
    // "/c16" gives 16. A missing or negative number ends as 0, which selects the plain path
    // without a palette.
    if (c != std::string::npos)
        data->colours = std::max(0, std::atoi(text.c_str() + c + 2));
    data->left = hasOption(text, "/l");
    data->top = hasOption(text, "/t");
    data->right = hasOption(text, "/r");
    data->bottom = hasOption(text, "/b");
    data->vcentre = hasOption(text, "/v");
    data->hcentre = hasOption(text, "/h");
    if (data->colours != 0) {
        // As many entries as asked (one to 256); the first of them, up to
        // 16 and as far as the bitmap's table goes, from the bitmap.
        size_t entries = size_t(std::clamp(data->colours, 1, 256)); // a logical palette holds at most 256
        // Zero-filled, so entries that the bitmap does not supply stay black: "/c32" with a
        // 16-entry table fills 0 to 15 and leaves 16 to 31 black. If the resource cannot be read,
        // the whole palette is black.
        std::vector<uint8_t> storage(sizeof(LOGPALETTE) + entries * sizeof(PALETTEENTRY), 0);
        auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
        palette->palVersion = 0x300;
        palette->palNumEntries = WORD(std::min<size_t>(entries, 0xFFFF));
        PackedDib dib;
        if (packedDib(ZNTPrefs::GetModuleHandle(), data->item, dib)) {
            size_t take = std::min({entries, size_t(16), dib.tableEntries});
            for (size_t i = 0; i < take; ++i) {
                palette->palPalEntry[i].peRed = dib.table[i].rgbRed;
                palette->palPalEntry[i].peGreen = dib.table[i].rgbGreen;
                palette->palPalEntry[i].peBlue = dib.table[i].rgbBlue;
                palette->palPalEntry[i].peFlags = 0;
            }
        }
        data->palette = CreatePalette(palette);
    }
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
}

void destroy(HWND window) {
    auto* data = reinterpret_cast<ZNTPictureData*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!data)
        return;
    // The pointer is cleared before the delete, so a message that still reaches the window finds
    // null instead of freed memory.
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    if (data->palette)
        DeleteObject(data->palette);
    delete data;
}

void paint(HWND window) {
    auto* data = reinterpret_cast<ZNTPictureData*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(window, &ps);
    // BeginPaint needs its EndPaint on each way out, including these early returns.
    if (!data || !dc) {
        EndPaint(window, &ps);
        return;
    }
    RECT client{};
    GetClientRect(window, &client);
    HDC memory = CreateCompatibleDC(dc);
    if (!memory) {
        EndPaint(window, &ps);
        return;
    }
    HMODULE module = ZNTPrefs::GetModuleHandle();
    HBITMAP bitmap{};
    LONG bw = 0, bh = 0;
    if (data->colours == 0) {
        bitmap = static_cast<HBITMAP>(LoadImageA(module, MAKEINTRESOURCEA(data->item), IMAGE_BITMAP, 0, 0, 0));
        if (bitmap) {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            // Without a pixel buffer and with a bit count of 0, GetDIBits only fills in the
            // header, which is how the natural size is found.
            GetDIBits(memory, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS);
            bw = info.bmiHeader.biWidth;
            bh = std::abs(info.bmiHeader.biHeight);
        }
    } else {
        PackedDib dib;
        if (packedDib(module, data->item, dib)) {
            if (data->palette) {
                // The palette has to be selected and realized before CreateDIBitmap, which
                // converts the pixels to the colours of this device context.
                SelectPalette(dc, data->palette, TRUE);
                RealizePalette(dc);
            }
            bitmap = CreateDIBitmap(dc, dib.header, CBM_INIT, dib.pixels,
                                    reinterpret_cast<const BITMAPINFO*>(dib.header), DIB_RGB_COLORS);
            bw = dib.header->biWidth;
            bh = std::abs(dib.header->biHeight);
        } else {
            ZNT_PIC_REPORT("bitmap resource");
        }
    }
    if (bitmap) {
        const LONG cw = client.right - client.left, ch = client.bottom - client.top;
        // Starts as a stretch over the whole item; the options then change each direction on its
        // own, so "/l" alone keeps the width but still stretches the height. In an item 100 wide,
        // a bitmap 40 wide lands at x = 60 with "/r" and, by halving that, at x = 30 with "/h";
        // "/h" wins if both are given.
        LONG x = 0, y = 0, w = cw, h = ch;
        if (data->right || data->hcentre)
            x = cw - bw;
        if (data->hcentre)
            x = x / 2;
        if (data->left || data->right || data->hcentre)
            w = bw;
        if (data->bottom || data->vcentre)
            y = ch - bh;
        if (data->vcentre)
            y = y / 2;
        if (data->top || data->bottom || data->vcentre)
            h = bh;
        HGDIOBJ old = SelectObject(memory, bitmap);
        StretchBlt(dc, x, y, w, h, memory, 0, 0, bw, bh, SRCCOPY);
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    EndPaint(window, &ps);
}

LRESULT PictureProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_CREATE: create(window); break;
    case WM_DESTROY: destroy(window); break;
    // Painting is complete here and returns at once, while creation and destruction also go on to
    // the default procedure.
    case WM_PAINT: paint(window); return 0;
    default: break;
    }
    return DefWindowProcA(window, message, w, l);
}

} // namespace

// May be called repeatedly, since a class already registered for the module is left alone. It has
// to run before a dialog whose template names this class is created, or Windows cannot make the
// item.
void ZNTRegisterPictureClass() {
    HMODULE module = ZNTPrefs::GetModuleHandle();
    WNDCLASSA existing{};
    if (GetClassInfoA(module, kPictureClass, &existing))
        return;
    WNDCLASSA cls{};
    // A change of size repaints the whole item, because stretching, centring and the right and
    // bottom edges all depend on the client size.
    cls.style = CS_HREDRAW | CS_VREDRAW;
    cls.lpfnWndProc = PictureProc;
    cls.hInstance = module;
    cls.lpszClassName = kPictureClass;
    RegisterClassA(&cls);
}
