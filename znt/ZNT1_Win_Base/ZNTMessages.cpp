#include <windows.h>

#include "ZNTFileSpec.h"

void ZNTProcessPendingMessages() {
    // Until the window manager serves a message queue there is nothing to drain.
}
