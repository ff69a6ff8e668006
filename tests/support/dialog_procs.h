#pragma once
// A dialog procedure for the tests whose dialog only has to open and close:
// it takes the focus as offered and ends the dialog with OK or Cancel,
// whichever is pressed.
#include <windows.h>

namespace testsupport {

inline INT_PTR endOnOkOrCancel(HWND dialog, UINT message, WPARAM w, LPARAM) {
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(w));
        return TRUE;
    }
    return FALSE;
}

} // namespace testsupport
