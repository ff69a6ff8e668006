// Clamping onto the desktop, the overlap test and the splitter text,
// without a display.
#include "Window/WindowPrefs.h"

#include <gtest/gtest.h>

namespace {

using Window::CRect;

struct ClampCase {
    const char* what;
    std::vector<CRect> monitors;
    CRect dialog;
    CRect clamped;
};

TEST(Geometry, DialogsArePulledOntoTheDesktop) {
    const std::vector<CRect> one = {{0, 0, 1920, 1080}};
    // A dialog without enough of it visible is moved fully inside. At the right edge only 20 of
    // 400 pixels show, so x becomes 1920 - 400 = 1520; with two monitors the desktop is 3200 wide
    // and x becomes 3200 - 400 = 2800. At x = -360 there are 40 pixels left and nothing moves. The
    // too wide dialog is cut to 1920 but keeps its x of 100.
    const ClampCase cases[] = {
        {"too wide", one, {100, 100, 3000, 400}, {100, 100, 1920, 400}},
        {"left of the desktop", one, {-500, 100, 400, 300}, {0, 100, 400, 300}},
        {"at the right edge", one, {1900, 100, 400, 300}, {1520, 100, 400, 300}},
        {"above", one, {100, -50, 400, 300}, {100, 0, 400, 300}},
        {"below", one, {100, 1060, 400, 300}, {100, 780, 400, 300}},
        {"40 pixels visible stay", one, {-360, 100, 400, 300}, {-360, 100, 400, 300}},
        {"monitors left of the origin", {{-1920, 0, 1920, 1080}}, {-3000, 10, 400, 300}, {-1920, 10, 400, 300}},
        {"two monitors", {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}, {3170, 10, 400, 300}, {2800, 10, 400, 300}},
    };
    for (const ClampCase& c : cases)
        EXPECT_EQ(Window::clampToDesktop(c.dialog, Window::virtualDesktop(c.monitors)), c.clamped) << c.what;
}

// The result spans the monitors and the point 0,0. A single monitor at 100,100 of 800 x 600
// therefore gives 0,0 with 900 x 700.
TEST(Geometry, TheDesktopAlwaysContainsTheOrigin) {
    EXPECT_EQ(Window::virtualDesktop({{-1920, -100, 1920, 1080}}), (CRect{-1920, -100, 1920, 1080}));
    EXPECT_EQ(Window::virtualDesktop({{100, 100, 800, 600}}), (CRect{0, 0, 900, 700}));
    EXPECT_EQ(Window::virtualDesktop({}), (CRect{0, 0, 0, 0}));
}

// Right and bottom edges are exclusive. A 400 wide dialog at x = -399 still covers column 0, while
// at -400 it ends just before it; 1919 and 1079 are the last column and row.
TEST(Geometry, RectanglesSharingOnePixelOverlap) {
    const CRect desktop{0, 0, 1920, 1080};
    const struct {
        CRect dialog;
        bool overlaps;
    } cases[] = {
        {{100, 100, 400, 300}, true},    {{-399, 100, 400, 300}, true},  {{-400, 100, 400, 300}, false},
        {{1919, 100, 400, 300}, true},   {{1920, 100, 400, 300}, false}, {{100, 1079, 400, 300}, true},
        {{5000, 5000, 400, 300}, false}, {{-100, -100, 3000, 3000}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Window::overlaps(desktop, c.dialog), c.overlaps) << c.dialog.x << "," << c.dialog.y;
}

TEST(Geometry, TheSplitterTextRoundTrips) {
    const std::map<std::wstring, int32_t> positions = {{L"b", 40}, {L"a", 120}};
    const std::wstring text = Window::buildSplitterString(positions);
    // The map is ordered by name, so "a" comes first although "b" was listed first.
    EXPECT_EQ(text, L"a 120 b 40 ");
    const auto pairs = Window::parseSplitterString(text);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], (std::pair<std::wstring, int32_t>{L"a", 120}));
    EXPECT_EQ(pairs[1], (std::pair<std::wstring, int32_t>{L"b", 40}));
    // Only complete pairs count.
    EXPECT_EQ(Window::parseSplitterString(L"a 1 b").size(), 1u);
    // A position that is not a number leaves the result empty; even the complete pair "b 2" after
    // it is not returned.
    EXPECT_EQ(Window::parseSplitterString(L"a x b 2").size(), 0u);
    EXPECT_TRUE(Window::buildSplitterString({}).empty());
}

} // namespace
