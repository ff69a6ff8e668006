#include <windows.h>

#include "ZNTFileSpec.h"

void ZNTProcessPendingMessages() {
    // Only this thread's queue; the host's idle procedures never run from here.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
