// Bitmaps as a presenter draws them: a bitmap static of a template loads its
// bitmap from the dialog's module, takes its size (or keeps its own and
// stretches it), and its paint and a program's blits record the bitmap's
// pixels, kept after the bitmap is deleted; the static frees what it loaded.
#include "wm_fixture.h"

#include <algorithm>
#include <cstdint>

using namespace wmtest;

namespace {

INT_PTR plainProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

// bitmap 201 (pic16.bmp, 16 colours), the top row first, as 0x00RRGGBB.
const std::vector<uint32_t> kPic16 = {0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                      0x000000, 0x800000, 0x008000, 0x808000};

void serve() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
}

size_t bitmaps() {
    auto live = winsi::liveHandles();
    return size_t(std::count_if(live.begin(), live.end(), [](const std::string& l) { return l.rfind("bitmap", 0) == 0; }));
}

const winsi::ui::DrawRecord* blit(HWND window) {
    static std::vector<winsi::ui::DrawRecord> drawn;
    drawn = winsi::ui::displayList(window);
    for (auto& op : drawn)
        if (op.op == "BitBlt" || op.op == "StretchBlt")
            return &op;
    return nullptr;
}

} // namespace

TEST_F(WmTest, BitmapStaticsShowTheirTemplatesBitmapWithItsPixels) {
    const size_t before = bitmaps();
    HWND d = CreateDialogIndirectParamA(module_, static_cast<LPCDLGTEMPLATEA>(tmpl(106)), nullptr, plainProc, 0);
    ASSERT_TRUE(d);
    ShowWindow(d, SW_SHOWNORMAL);
    serve();
    HWND sized = GetDlgItem(d, 3001), stretched = GetDlgItem(d, 3002);
    EXPECT_NE(SendMessageA(sized, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    EXPECT_EQ(bitmaps(), before + 2);
    RECT r;
    GetClientRect(sized, &r);
    EXPECT_EQ(r.right, 4) << "takes its bitmap's size";
    EXPECT_EQ(r.bottom, 2);
    const winsi::ui::DrawRecord* op = blit(sized);
    ASSERT_TRUE(op);
    EXPECT_EQ(op->op, "BitBlt");
    ASSERT_TRUE(op->image);
    EXPECT_EQ(op->image->width, 4);
    EXPECT_EQ(op->image->height, 2);
    EXPECT_EQ(op->image->pixels, kPic16);

    GetClientRect(stretched, &r);
    EXPECT_EQ(r.right, 60) << "SS_REALSIZECONTROL keeps the template's size";
    EXPECT_EQ(r.bottom, 32);
    op = blit(stretched);
    ASSERT_TRUE(op);
    EXPECT_EQ(op->op, "StretchBlt");
    EXPECT_EQ(op->rect.right, 60);
    EXPECT_EQ(op->rect.bottom, 32);
    ASSERT_TRUE(op->image);
    EXPECT_EQ(op->image->pixels, kPic16);

    // A program's bitmap replaces the template's, which the static frees; the
    // program's own comes back to it.
    auto mine = static_cast<HBITMAP>(LoadImageA(module_, MAKEINTRESOURCEA(201), IMAGE_BITMAP, 0, 0, 0));
    ASSERT_TRUE(mine);
    EXPECT_EQ(SendMessageA(stretched, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(HandleToUlong(mine))), 0);
    EXPECT_EQ(bitmaps(), before + 2);
    EXPECT_EQ(SendMessageA(stretched, STM_SETIMAGE, IMAGE_BITMAP, 0), LRESULT(HandleToUlong(mine)));
    DeleteObject(mine);
    EXPECT_EQ(SendMessageA(stretched, STM_SETIMAGE, IMAGE_ICON, 0), 0) << "a bitmap static takes bitmaps only";
    DestroyWindow(d);
    EXPECT_EQ(bitmaps(), before) << "the template's bitmaps go with their statics";
}

TEST_F(WmTest, ABlitKeepsItsPixelsAfterTheBitmapIsDeleted) {
    HWND w = CreateWindowExA(0, "ZNT_Win_Picture", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 20, nullptr, nullptr, self(), nullptr);
    ASSERT_TRUE(w);
    serve();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    HDC memory = CreateCompatibleDC(dc);
    auto bitmap = static_cast<HBITMAP>(LoadImageA(module_, MAKEINTRESOURCEA(201), IMAGE_BITMAP, 0, 0, 0));
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, 5, 6, 4, 2, memory, 0, 0, SRCCOPY);
    BitBlt(memory, 0, 0, 4, 2, memory, 0, 0, SRCCOPY); // into a memory bitmap: no window's drawing
    SelectObject(memory, old);
    DeleteObject(bitmap);
    // A bitmap made from the packed resource keeps the colour table after its header.
    HRSRC r = FindResourceA(module_, MAKEINTRESOURCEA(201), RT_BITMAP);
    ASSERT_TRUE(r);
    const auto* packed = static_cast<const uint8_t*>(LockResource(LoadResource(module_, r)));
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(packed);
    bitmap = CreateDIBitmap(dc, header, CBM_INIT, packed + header->biSize + 16 * sizeof(RGBQUAD),
                            reinterpret_cast<const BITMAPINFO*>(packed), DIB_RGB_COLORS);
    ASSERT_TRUE(bitmap);
    old = SelectObject(memory, bitmap);
    StretchBlt(dc, 0, 0, 8, 4, memory, 0, 0, 4, 2, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(w, &ps);
    auto drawn = winsi::ui::displayList(w);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].rect.left, 5);
    for (auto& op : drawn) {
        SCOPED_TRACE(op.op);
        ASSERT_TRUE(op.image);
        EXPECT_EQ(op.image->pixels, kPic16);
    }
    DestroyWindow(w);
}
