#pragma once
// What the window layer knows of the host application: its main window and
// whether a toolkit runs in the process.
#include <cstdint>

class wxWindow;

namespace Window {

// The host's main window handle (its 32-bit value); zero until set. With a
// host window set, dialogs of the layer are host-styled and the toolkit does
// not end its loop when its last top-level window closes.
void setHostWindow(uint32_t hostWindow);
uint32_t getHostWindow();

// True when the process has a toolkit application object (started by this
// plug-in or found from another one).
bool isToolkitRunning();

// The toolkit window that stands for the host window: the parent of
// dialogs created without one. Null without a host window or toolkit.
wxWindow* getDefaultParent();

} // namespace Window
