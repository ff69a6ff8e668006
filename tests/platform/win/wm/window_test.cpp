// The window model without dialogs: creation messages, classes, pointer
// slots, focus and activation, destruction, the queue, geometry, the UI
// thread rule, recorded drawing, metrics and monitors.
#include "wm_fixture.h"

#include <thread>

using namespace wmtest;

namespace {

// Drives the window manager through plain Win32 calls and checks the messages a window procedure
// received, the returned values and the last error. Windows of class "Logging" write to the shared
// log(), which tests clear just before the step they measure. A nonzero g_createAnswer becomes the
// answer to WM_CREATE, so it has to go back to 0 before the next window is created. Each test that
// uses makeTop registers the class first and destroys its windows before it ends, because the
// fixture's TearDown reports the ones still open.
int g_createAnswer = 0;
// Most messages are logged and then still passed to DefWindowProcA, so that default handling, and
// the messages it sends in turn, take place. WM_PAINT, WM_USER + 7 and a WM_CREATE with a nonzero
// answer return at once.
LRESULT loggingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_NCCREATE: log().push_back("WM_NCCREATE"); break;
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(l);
        // The name is appended unchecked, so a window of this class needs a title that is not
        // null; "" will do.
        log().push_back(std::string("WM_CREATE ") + cs->lpszName);
        if (g_createAnswer)
            return g_createAnswer;
        break;
    }
    case WM_SIZE: log().push_back("WM_SIZE " + std::to_string(LOWORD(l)) + "x" + std::to_string(HIWORD(l))); break;
    // The halves are signed 16-bit coordinates: without the casts, -5 would be logged as 65531.
    case WM_MOVE: log().push_back("WM_MOVE " + std::to_string(short(LOWORD(l))) + "," + std::to_string(short(HIWORD(l)))); break;
    case WM_SHOWWINDOW: log().push_back("WM_SHOWWINDOW " + std::to_string(w)); break;
    case WM_ACTIVATE: log().push_back("WM_ACTIVATE " + std::to_string(LOWORD(w))); break;
    case WM_SETFOCUS: log().push_back("WM_SETFOCUS"); break;
    case WM_KILLFOCUS: log().push_back("WM_KILLFOCUS"); break;
    case WM_DESTROY: log().push_back("WM_DESTROY " + std::to_string(GetDlgCtrlID(h))); break;
    case WM_NCDESTROY: log().push_back("WM_NCDESTROY " + std::to_string(GetDlgCtrlID(h))); break;
    case WM_PAINT: {
        log().push_back("WM_PAINT");
        PAINTSTRUCT ps;
        // BeginPaint validates the update region. Without it WM_PAINT would be generated again and
        // again, and a loop that drains the queue would not end.
        HDC dc = BeginPaint(h, &ps);
        TextOutA(dc, 4, 5, "Hi", 2);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_USER + 7: log().push_back("posted " + std::to_string(w)); return 0;
    default: break;
    }
    return DefWindowProcA(h, m, w, l);
}

// A name can be registered only once while its class exists, so a second call within a test would
// fail the assertion.
void registerLogging() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = loggingProc;
    wc.hInstance = self();
    wc.lpszClassName = "Logging";
    ASSERT_NE(RegisterClassA(&wc), 0);
}

// The geometry expectations in the tests derive from this fixed position (100,100) and size 300 x
// 200. Without WS_VISIBLE in the style, the window is created but neither shown nor activated.
HWND makeTop(const char* text, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
    return CreateWindowExA(0, "Logging", text, style, 100, 100, 300, 200, nullptr, nullptr, self(), nullptr);
}

} // namespace

TEST_F(WmTest, CreateWindowSendsItsMessagesAndAFailedCreateLeavesNothing) {
    registerLogging();
    HWND top = makeTop("Top");
    ASSERT_TRUE(top);
    // Client area: 300 x 200 less the 3-pixel border and the 18-pixel caption.
    EXPECT_EQ(log(), (std::vector<std::string>{"WM_NCCREATE", "WM_CREATE Top", "WM_SIZE 294x176", "WM_MOVE 103,121",
                                                "WM_SHOWWINDOW 1", "WM_ACTIVATE 1", "WM_SETFOCUS"}));
    EXPECT_EQ(GetActiveWindow(), top);
    EXPECT_EQ(GetFocus(), top);
    log().clear();
    // -1 from WM_CREATE makes CreateWindowExA destroy the new window and return null. The child's
    // id 5 then identifies it in the last log line.
    g_createAnswer = -1;
    EXPECT_FALSE(CreateWindowExA(0, "Logging", "Refused", WS_CHILD, 0, 0, 10, 10, top, HMENU(5u), self(), nullptr));
    g_createAnswer = 0;
    EXPECT_EQ(log().back(), "WM_NCDESTROY 5");
    EXPECT_FALSE(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, self(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
    WNDCLASSA again{};
    again.lpfnWndProc = loggingProc;
    again.hInstance = self();
    again.lpszClassName = "logging";
    EXPECT_EQ(RegisterClassA(&again), 0) << "names compare ignoring case";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
    DestroyWindow(top);
    EXPECT_FALSE(GetActiveWindow());
}

TEST_F(WmTest, PointerSlotsKeepFullPointersAndTheNarrowFormsServeOnlyStyles) {
    registerLogging();
    HWND top = makeTop("Slots", WS_OVERLAPPEDWINDOW);
    int anchor = 0;
    LONG_PTR p = reinterpret_cast<LONG_PTR>(&anchor);
    // A stale error is planted so that the 0 read below can only come from the call clearing it.
    SetLastError(5);
    EXPECT_EQ(SetWindowLongPtrA(top, GWLP_USERDATA, p), 0);
    EXPECT_EQ(GetLastError(), 0u) << "a previous value of 0 is told from a failure";
    EXPECT_EQ(GetWindowLongPtrA(top, GWLP_USERDATA), p);
    // -21 is the index of GWLP_USERDATA. A LONG is too narrow for a 64-bit pointer, so the call is
    // refused instead of returning a truncated value.
    EXPECT_EQ(GetWindowLongA(top, -21), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
    EXPECT_EQ(DWORD(GetWindowLongA(top, GWL_STYLE)) & WS_CAPTION, DWORD(WS_CAPTION));
    // A window handle is 4 bytes here while a pointer may be 8, so a pointer must travel in a
    // LONG_PTR slot and not in an HWND.
    static_assert(sizeof(LONG_PTR) == sizeof(void*) && sizeof(HWND) == 4);
    EXPECT_EQ(GetWindowLongPtrA(HWND(0x0A00FFFFu), GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    DestroyWindow(top);
}

TEST_F(WmTest, DestroyingAWindowDestroysItsChildrenAndMovesFocusAndActivation) {
    registerLogging();
    HWND owner = makeTop("Owner");
    HWND popup = CreateWindowExA(0, "Logging", "Popup", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 100, 100, owner,
                                 nullptr, self(), nullptr);
    // The nesting is popup, then a (id 1), then b (id 2). The popup has no control id and logs 0,
    // which lets the destruction order be read from the numbers.
    HWND a = CreateWindowExA(0, "Logging", "a", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, popup, HMENU(1u), self(), nullptr);
    HWND b = CreateWindowExA(0, "Logging", "b", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, a, HMENU(2u), self(), nullptr);
    ASSERT_TRUE(b);
    EXPECT_EQ(GetActiveWindow(), popup);
    EXPECT_EQ(GetParent(popup), owner) << "a pop-up's parent is its owner";
    EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
    // Focus goes to the innermost window, so destroying the popup has to take it from a descendant
    // and hand it to the owner.
    SetFocus(b);
    log().clear();
    DestroyWindow(popup);
    EXPECT_EQ(log(), (std::vector<std::string>{"WM_KILLFOCUS", "WM_ACTIVATE 0", "WM_ACTIVATE 1", "WM_SETFOCUS",
                                                "WM_DESTROY 0", "WM_DESTROY 1", "WM_DESTROY 2",
                                                "WM_NCDESTROY 2", "WM_NCDESTROY 1", "WM_NCDESTROY 0"}))
        << "Windows' order: hidden and deactivated first, then parents' WM_DESTROY first and WM_NCDESTROY "
           "from the leaves";
    EXPECT_FALSE(IsWindow(a));
    EXPECT_FALSE(IsWindow(b));
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_EQ(GetFocus(), owner);
    DestroyWindow(owner);
}

TEST_F(WmTest, TheQueueServesPostedMessagesInOrderThenPaintAndNeverSpins) {
    registerLogging();
    HWND top = makeTop("Queue");
    log().clear();
    PostMessageA(top, WM_USER + 7, 1, 0);
    PostMessageA(top, WM_USER + 7, 2, 0);
    MSG m;
    int served = 0;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
        // Three messages are expected; the bound turns an endless stream of WM_PAINT into a
        // failure instead of a hang.
        ASSERT_LT(++served, 10);
    }
    EXPECT_EQ(log(), (std::vector<std::string>{"posted 1", "posted 2", "WM_PAINT"}));
    auto drawn = winsi::ui::displayList(top);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].op, "TextOut");
    EXPECT_EQ(drawn[0].text, "Hi");
    // The default 8-point cell: 6 x 13 per character.
    EXPECT_EQ(drawn[0].rect.right - drawn[0].rect.left, 12);
    EXPECT_EQ(drawn[0].rect.bottom - drawn[0].rect.top, 13);
    RECT r;
    // The paint in the loop validated the window, so no update area is left and the rectangle
    // comes back empty.
    EXPECT_FALSE(GetUpdateRect(top, &r, FALSE));
    EXPECT_TRUE(IsRectEmpty(&r));
    // A null rectangle invalidates the whole client area, whose width is 300 - 2 * 3 = 294.
    InvalidateRect(top, nullptr, TRUE);
    EXPECT_TRUE(GetUpdateRect(top, &r, FALSE));
    EXPECT_EQ(r.right, 294);
    PostQuitMessage(3);
    // The window still has a paint pending from InvalidateRect, so this also shows that WM_QUIT is
    // served before WM_PAINT.
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE) << "WM_QUIT";
    EXPECT_EQ(m.wParam, 3u);
    DestroyWindow(top);
    // The pending paint went away with its window, and WM_QUIT was delivered once, so the queue is
    // empty.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WmTest, ChildGeometryIsRelativeToTheParentsClientArea) {
    registerLogging();
    HWND top = makeTop("Geometry", WS_OVERLAPPEDWINDOW);
    HWND child = CreateWindowExA(0, "Logging", "", WS_CHILD, 10, 20, 50, 30, top, HMENU(3u), self(), nullptr);
    RECT r;
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, 100 + 3 + 10);
    EXPECT_EQ(r.top, 100 + 3 + 18 + 20);
    POINT p{0, 0};
    ClientToScreen(child, &p);
    // The child has no border or caption, so its client origin is also its window's corner.
    EXPECT_EQ(p.x, r.left);
    MoveWindow(top, 0, 0, 300, 200, FALSE);
    GetWindowRect(child, &r);
    // The parent is now at 0, which leaves 0 + 3 + 10 = 13.
    EXPECT_EQ(r.left, 13) << "children move with their parent";
    POINT q{5, 5};
    // The child sits at (10,20) in the parent's client area, so (5,5) becomes (15,25).
    MapWindowPoints(child, top, &q, 1);
    EXPECT_EQ(q.x, 15);
    EXPECT_EQ(q.y, 25);
    DestroyWindow(top);
}

TEST_F(WmTest, WindowCallsFromAnotherThreadFailWith1444) {
    registerLogging();
    HWND top = makeTop("Main");
    DWORD errors[4] = {};
    bool results[4] = {};
    // The last error belongs to a thread, so it is read inside the worker right after each call.
    // The arrays are examined only after join, when the worker can no longer write to them.
    std::thread other([&] {
        results[0] = GetActiveWindow() == nullptr;
        errors[0] = GetLastError();
        results[1] = CreateWindowExA(0, "Logging", "x", 0, 0, 0, 1, 1, nullptr, nullptr, self(), nullptr) == nullptr;
        errors[1] = GetLastError();
        results[2] = SendMessageA(top, WM_USER + 7, 0, 0) == 0;
        errors[2] = GetLastError();
        results[3] = MessageBoxA(nullptr, "from a worker", "x", MB_OK) == 0;
        errors[3] = GetLastError();
    });
    other.join();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(results[i]);
        EXPECT_EQ(errors[i], DWORD(ERROR_INVALID_THREAD_ID));
    }
    // The refused calls left the main thread's activation as it was.
    EXPECT_EQ(GetActiveWindow(), top);
    DestroyWindow(top);
}

TEST_F(WmTest, AMessageBoxDisablesItsOwnerWhileQueuedMessagesAreServed) {
    registerLogging();
    // These are static because the window procedure below is a lambda without captures, the only
    // kind that converts to a function pointer. Values outlast the test body, hence the clear.
    static HWND owner = nullptr, other = nullptr;
    static std::vector<bool> seen;
    seen.clear();
    owner = makeTop("Owner", WS_OVERLAPPEDWINDOW);
    other = makeTop("Other", WS_OVERLAPPEDWINDOW);
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER + 8) {
            // The states are sampled while the box is up, owner first, so each box adds one pair
            // to seen.
            seen.push_back(IsWindowEnabled(owner) != FALSE);
            seen.push_back(IsWindowEnabled(other) != FALSE);
            return 0;
        }
        return DefWindowProcA(h, m, w, l);
    };
    wc.hInstance = self();
    wc.lpszClassName = "Probe";
    RegisterClassA(&wc);
    HWND probe = CreateWindowExA(0, "Probe", "", 0, 0, 0, 1, 1, nullptr, nullptr, self(), nullptr);
    // The answer has to be lined up before MessageBoxA is called. The message is posted beforehand
    // too, and is dispatched from inside the box's own loop.
    winsi::ui::expectMessageBox(IDOK);
    PostMessageA(probe, WM_USER + 8, 0, 0);
    EXPECT_EQ(MessageBoxA(owner, "Owned", "c", MB_OK), IDOK);
    winsi::ui::expectMessageBox(IDOK);
    PostMessageA(probe, WM_USER + 8, 0, 0);
    // The probe is a top-level window as well, so it is disabled here, yet it still receives its
    // posted message.
    EXPECT_EQ(MessageBoxA(nullptr, "Task-modal", "c", MB_OK | MB_TASKMODAL), IDOK);
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, false}))
        << "the owner only; then every top-level window for a task-modal box without one";
    // Closing the boxes enabled the windows again.
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(IsWindowEnabled(other));
    DestroyWindow(probe);
    DestroyWindow(owner);
    DestroyWindow(other);
}

TEST_F(WmTest, TextIsMeasuredWithTheFakeCellAndMonitorsAreInjectable) {
    HDC dc = GetDC(nullptr);
    SIZE s;
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "abcd", 4, &s));
    EXPECT_EQ(s.cx, 24);
    EXPECT_EQ(s.cy, 13);
    HFONT stamp = CreateFontA(6, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    HGDIOBJ old = SelectObject(dc, stamp);
    ASSERT_TRUE(old);
    GetTextExtentPoint32A(dc, "abcd", 4, &s);
    // A height of 6 gives a cell 3 wide, so four characters measure 12 x 6.
    EXPECT_EQ(s.cx, 12);
    EXPECT_EQ(s.cy, 6);
    // The font must leave the device context before it is deleted, so the old one is selected back
    // first.
    SelectObject(dc, old);
    DeleteObject(stamp);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), 0x00F0F0F0u);
    EXPECT_EQ(LOWORD(GetDialogBaseUnits()), 6);
    winsi::ui::Monitor second;
    // The second screen adjoins the first on the right and starts 100 pixels higher. The virtual
    // screen therefore spans 0 to 2304 and its top is -100.
    second.monitor = RECT{1024, -100, 2304, 924};
    second.work = second.monitor;
    second.primary = false;
    winsi::ui::setMonitors({winsi::ui::Monitor{}, second});
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 2304);
    EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), -100);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(POINT{1500, 0}, MONITOR_DEFAULTTONULL), &mi));
    EXPECT_EQ(mi.rcMonitor.left, 1024);
    EXPECT_EQ(mi.dwFlags, 0u);
    // No monitor holds x = -5000: DEFAULTTONULL answers null, while DEFAULTTOPRIMARY falls back to
    // the primary one.
    EXPECT_FALSE(MonitorFromPoint(POINT{-5000, 0}, MONITOR_DEFAULTTONULL));
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(POINT{-5000, 0}, MONITOR_DEFAULTTOPRIMARY), &mi));
    EXPECT_EQ(mi.dwFlags, DWORD(MONITORINFOF_PRIMARY));
    // The injected pair is dropped here, as the fixture's TearDown does not touch the monitors.
    winsi::ui::setMonitors({});
    RECT u, empty{5, 5, 5, 5}, a{0, 0, 10, 10};
    EXPECT_TRUE(UnionRect(&u, &empty, &a));
    EXPECT_TRUE(EqualRect(&u, &a)) << "an empty rectangle takes no part in a union";
}

TEST_F(WmTest, TheResetRefusesWhileWindowsLiveAndListsThem) {
    registerLogging();
    HWND top = makeTop("Left open", WS_OVERLAPPEDWINDOW);
    // With a window alive the call only returns descriptions of what is left. The wanted line is
    // found by its "window" prefix and the title, not by its position or full text.
    auto leftovers = winsi::resetForTest(winsi::Config(), false);
    bool listed = false;
    for (auto& line : leftovers)
        listed = listed || (line.rfind("window", 0) == 0 && line.find("Left open") != std::string::npos);
    EXPECT_TRUE(listed);
    EXPECT_TRUE(IsWindow(top)) << "nothing was reset";
    DestroyWindow(top);
}

TEST_F(WmTest, BitmapsLoadFromTheModuleAndAnswerTheirHeader) {
    HBITMAP bitmap = (HBITMAP)LoadImageA(module_, MAKEINTRESOURCEA(201), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
    ASSERT_TRUE(bitmap) << GetLastError();
    HDC dc = GetDC(nullptr);
    BITMAPINFO info{};
    // biSize must be set before the call. With no pixel buffer and a biBitCount of 0, GetDIBits
    // only fills in the header.
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    ASSERT_NE(GetDIBits(dc, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(info.bmiHeader.biWidth, 4);
    EXPECT_EQ(info.bmiHeader.biHeight, 2);
    EXPECT_EQ(info.bmiHeader.biBitCount, 4);
    // The raw resource is the packed DIB: 40-byte header, 16 colours, pixels at 104.
    HRSRC r = FindResourceA(module_, MAKEINTRESOURCEA(201), RT_BITMAP);
    auto* raw = static_cast<const uint8_t*>(LockResource(LoadResource(module_, r)));
    ASSERT_TRUE(raw);
    // 40 + 16 * 4 = 104 bytes come before the pixels. A row of four 4-bit pixels takes 2 bytes,
    // padded to 4, so two rows add 8 and make 112.
    EXPECT_EQ(SizeofResource(module_, r), 112u);
    EXPECT_EQ(raw[104], 0x01);
    // A colour entry is stored as blue, green, red and a reserved byte. Entry 15 starts at 40 + 60
    // = 100, so its red is at 102.
    EXPECT_EQ(raw[40 + 4 * 15 + 2], 255) << "the red of colour 15";
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP device = CreateDIBitmap(dc, reinterpret_cast<const BITMAPINFOHEADER*>(raw), CBM_INIT, raw + 104,
                                    reinterpret_cast<const BITMAPINFO*>(raw), DIB_RGB_COLORS);
    ASSERT_TRUE(device);
    HGDIOBJ old = SelectObject(memory, device);
    EXPECT_TRUE(StretchBlt(dc, 0, 0, 8, 4, memory, 0, 0, 4, 2, SRCCOPY));
    // The bitmap is taken out of the memory context before either is deleted, since a bitmap still
    // selected must not be deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, dc);
    EXPECT_TRUE(DeleteObject(device));
    EXPECT_TRUE(DeleteObject(bitmap));
    // The first delete ended the handle, so a second one reports failure.
    EXPECT_FALSE(DeleteObject(bitmap));
    // Pixels read from a resource stay inside it.
    HRSRC cut = FindResourceA(module_, MAKEINTRESOURCEA(202), RT_BITMAP);
    auto* cutData = static_cast<const uint8_t*>(LockResource(LoadResource(module_, cut)));
    ASSERT_TRUE(cutData);
    // The same short resource gives a different error on each path: ERROR_INVALID_PARAMETER from
    // CreateDIBitmap, ERROR_RESOURCE_DATA_NOT_FOUND from LoadImageA.
    EXPECT_FALSE(CreateDIBitmap(nullptr, reinterpret_cast<const BITMAPINFOHEADER*>(cutData), CBM_INIT, cutData + 16,
                                reinterpret_cast<const BITMAPINFO*>(cutData), DIB_RGB_COLORS));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(LoadImageA(module_, MAKEINTRESOURCEA(202), IMAGE_BITMAP, 0, 0, 0)) << "a header larger than its data";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_FALSE(LoadImageA(nullptr, "C:\\pic.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}
