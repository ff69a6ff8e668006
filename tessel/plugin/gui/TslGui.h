#pragma once
// Tessel's dialog layer in the plug-in: the toolkit start that creates or
// finds the process's one application object, and the list dialog run from
// the menu command.
#include "PIHeaders.h"

namespace Tessel {

// Hands the frame its dialog hooks.
void installGui();
// Creates the toolkit's application object and starts the toolkit, or finds
// the one another plug-in started; false when no display is available.
bool startToolkit(HMODULE module);
void runCommandListDialog();
// Whether this module created the application object.
bool ownsToolkit();

} // namespace Tessel
