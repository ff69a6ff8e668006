#pragma once
// The event record the native dialog builds from a window message and hands
// to the portable dialog and its controls.
#include <cstdint>

#include "ZNTControlID.h"

struct ZNTEvent {
    // Codes.
    enum : int32_t {
        Other = 0, ItemHit = 1, Init = 2, CloseRequest = 3, CloseSeen = 4, Destroyed = 5, Sized = 6,
        SizeLimits = 7, Paint = 8, VScroll = 9, MouseDown = 10, MouseDouble = 11, MouseUp = 12, KeyDown = 13,
        PopUpRequest = 14
    };
    // Details of item hits.
    enum : int32_t {
        Plain = 0, DoubleClick = 21, FocusLost = 22, PopUpPressed = 23, SelectionChanged = 24, Private1 = 25,
        Private2 = 26, Private4 = 27, Private3 = 28, Private5 = 29
    };

    int32_t Code = 0;
    int32_t Detail = 0;
    ZNTControlID Item{0};
    int32_t Modifiers = 0; // 1 Alt, 2 Ctrl, 4 Shift
    int32_t Rect[4] = {0, 0, 0, 0};
    int32_t MouseX = 0, MouseY = 0;
    int32_t Value = 0;
    char Char = 0;
    mutable int32_t Result = 0; // a handler of a const event may answer
};
