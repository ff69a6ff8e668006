// What the presenter shows is what the template and the program say: the
// dialog's units are those of the template's font, bitmaps are drawn with
// their own pixels (a bitmap static's, and one a picture blitted and deleted
// right after), and notifying static controls send their clicks to the
// model. Without a display the cases skip.
// The toolkit's headers come before the Windows ones (their A/W macros).
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/utils.h>
#include <wx/stattext.h>
#include <wx/generic/stattextg.h> // after the native one, which it would leave out

#include "PresenterFixture.h"

#include "Drawing.h"

#include <winsi/presenter.h>

#undef GetClassInfo

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace pr = winsi::presenter;

namespace {

std::vector<std::string>& log() {
    static std::vector<std::string> l;
    return l;
}

INT_PTR dialogProc(HWND, UINT m, WPARAM w, LPARAM) {
    if (m == WM_COMMAND)
        log().push_back("cmd " + std::to_string(LOWORD(w)) + " " + std::to_string(HIWORD(w)));
    return m == WM_INITDIALOG;
}

HMODULE& dialogModule() {
    static HMODULE m = nullptr;
    return m;
}

// Blits the template's bitmap over its client area and deletes it at once,
// as the plug-ins' picture control does.
LRESULT blitProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m != WM_PAINT)
        return DefWindowProcA(h, m, w, l);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HDC memory = CreateCompatibleDC(dc);
    auto bitmap = static_cast<HBITMAP>(LoadImageA(dialogModule(), MAKEINTRESOURCEA(300), IMAGE_BITMAP, 0, 0, 0));
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT c;
    GetClientRect(h, &c);
    StretchBlt(dc, 0, 0, c.right, c.bottom, memory, 0, 0, 4, 2, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(h, &ps);
    return 0;
}

// The pixels of colours.bmp, the top row first.
const uint32_t kColours[2][4] = {{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, {0x000000, 0xFFFF00, 0x00FFFF, 0xFF00FF}};

uint32_t pixelAt(const wxImage& image, int x, int y) {
    return uint32_t(image.GetRed(x, y)) << 16 | uint32_t(image.GetGreen(x, y)) << 8 | image.GetBlue(x, y);
}

// What the presenter draws of a window's display list, at a scale, into a
// picture of that size.
wxImage drawn(HWND window, int width, int height, double sx, double sy) {
    wxBitmap target(width, height, 24);
    {
        wxMemoryDC dc(target);
        dc.SetBackground(wxBrush(wxColour(0x80, 0x80, 0x80)));
        dc.Clear();
        HostPresenter::drawDisplayList(dc, pr::view(window)->display, sx, sy);
    }
    return target.ConvertToImage();
}

class Fidelity : public presentertest::PresenterFixture {
protected:
    void SetUp() override {
        PresenterFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        dialogModule() = LoadLibraryExA(DIALOG_MODULE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_TRUE(dialogModule());
        WNDCLASSA wc{};
        wc.style = CS_GLOBALCLASS; // found from the dialog's module
        wc.lpfnWndProc = blitProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "PresenterBlit";
        ASSERT_NE(RegisterClassA(&wc), 0);
        dlg_ = open(101);
        ASSERT_TRUE(dlg_);
        log().clear();
    }
    void TearDown() override {
        for (HWND d : opened_)
            if (IsWindow(d))
                DestroyWindow(d);
        PresenterFixture::TearDown();
        if (dialogModule())
            FreeLibrary(dialogModule());
        dialogModule() = nullptr;
        UnregisterClassA("PresenterBlit", GetModuleHandleA(nullptr));
    }
    HWND open(int id) {
        HWND d = CreateDialogParamA(dialogModule(), MAKEINTRESOURCEA(id), nullptr, dialogProc, 0);
        if (d) {
            opened_.push_back(d);
            ShowWindow(d, SW_SHOWNORMAL);
            settle();
        }
        return d;
    }
    wxWindow* native(int id) { return presenter_->nativeOf(GetDlgItem(dlg_, id)); }
    void mouse(wxWindow* w, wxEventType type, int x, int y) {
        wxMouseEvent e(type);
        e.SetEventObject(w);
        e.SetPosition(wxPoint(x, y));
        w->ProcessWindowEvent(e);
    }

    HWND dlg_ = nullptr;
    std::vector<HWND> opened_;
};

} // namespace

TEST_F(Fidelity, TheTemplatesFontMeasuresTheDialogsUnits) {
    auto* big = dynamic_cast<wxDialog*>(presenter_->nativeOf(dlg_));
    ASSERT_TRUE(big);
    const wxFont font = big->GetFont();
    EXPECT_EQ(font.GetPointSize(), 14);
    EXPECT_EQ(font.GetFaceName(), "DejaVu Serif");
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_ITALIC);
    EXPECT_EQ(big->GetClientSize(), big->ConvertDialogToPixels(wxSize(200, 100)));
    EXPECT_EQ(native(2002)->GetFont().GetPointSize(), 14) << "the items are in the dialog's font";
    // The same units are larger in the 14-point dialog than in an 8-point one.
    auto* small = dynamic_cast<wxDialog*>(presenter_->nativeOf(open(102)));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->GetFont().GetPointSize(), 8);
    const wxSize unitsBig = big->ConvertDialogToPixels(wxSize(100, 100));
    const wxSize unitsSmall = small->ConvertDialogToPixels(wxSize(100, 100));
    EXPECT_GT(unitsBig.x, unitsSmall.x);
    EXPECT_GT(unitsBig.y, unitsSmall.y);
}

TEST_F(Fidelity, BitmapsAreDrawnWithTheirPixels) {
    // A bitmap static takes its bitmap's size and draws it at its top left.
    HWND bitmapStatic = GetDlgItem(dlg_, 2001);
    EXPECT_NE(SendMessageA(bitmapStatic, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    RECT r;
    GetClientRect(bitmapStatic, &r);
    EXPECT_EQ(r.right, 4);
    EXPECT_EQ(r.bottom, 2);
    EXPECT_TRUE(dynamic_cast<wxPanel*>(native(2001))) << "drawn by the presenter";
    for (double scale : {1.0, 3.0}) {
        SCOPED_TRACE(scale);
        const wxImage image = drawn(bitmapStatic, int(4 * scale), int(2 * scale), scale, scale);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(pixelAt(image, int((x + 0.5) * scale), int((y + 0.5) * scale)), kColours[y][x])
                    << "pixel " << x << "," << y;
    }
    // A picture's blit keeps its pixels although the bitmap was deleted after it.
    HWND picture = GetDlgItem(dlg_, 2004);
    GetClientRect(picture, &r);
    ASSERT_GT(r.right, 8);
    ASSERT_GT(r.bottom, 4);
    const wxImage image = drawn(picture, r.right, r.bottom, 1, 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixelAt(image, r.right * (2 * x + 1) / 8, r.bottom * (2 * y + 1) / 4), kColours[y][x])
                << "stretched pixel " << x << "," << y;
}

TEST_F(Fidelity, NotifyingStaticsSendTheirClicks) {
    EXPECT_TRUE(dynamic_cast<wxGenericStaticText*>(native(2002))) << "a text that takes a click";
    EXPECT_TRUE(dynamic_cast<wxStaticText*>(native(2003)));
    // A click is the model's once no double click can follow it any more.
    mouse(native(2002), wxEVT_LEFT_UP, 2, 2);
    for (int i = 0; i < 250 && log().empty(); ++i) {
        wxMilliSleep(20);
        presenter_->pump();
    }
    EXPECT_EQ(log(), (std::vector<std::string>{"cmd 2002 0"})) << "STN_CLICKED";
    // The next press lets a waiting click go at once; a double click is the
    // model's double click (click, STN_DBLCLK, click), its release no click more.
    log().clear();
    mouse(native(2001), wxEVT_LEFT_UP, 1, 1);
    mouse(native(2002), wxEVT_LEFT_UP, 2, 2);
    mouse(native(2002), wxEVT_LEFT_DCLICK, 2, 2);
    mouse(native(2002), wxEVT_LEFT_UP, 2, 2);
    presenter_->pump();
    EXPECT_EQ(log(), (std::vector<std::string>{"cmd 2001 0", "cmd 2002 0", "cmd 2002 1", "cmd 2002 0"}));
    // The clicks went through the person's input: they are in the dialog's record.
    auto recs = winsi::ui::records();
    ASSERT_FALSE(recs.empty());
    const auto& actions = recs.back().actions;
    EXPECT_EQ(std::count_if(actions.begin(), actions.end(), [](const std::string& a) { return a.rfind("clickat", 0) == 0; }),
              2);
    EXPECT_EQ(std::count_if(actions.begin(), actions.end(),
                            [](const std::string& a) { return a.rfind("dblclickat", 0) == 0; }),
              1);
}
