#pragma once
// The GUI toolkit inside the plug-in: one application object per process,
// with a hidden frame standing for the host's main window as its top window.
#include <cstdint>

namespace QlnPlugin {
namespace Detail {

// Starts the toolkit, or finds the one another plug-in started; answers
// whether one runs afterwards. Without a display the start fails quietly.
bool startToolkit(uint32_t hostWindow);

} // namespace Detail
} // namespace QlnPlugin
