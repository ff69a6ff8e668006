#pragma once
// Test and host interface of the paths, files and modules area of the
// stand-in (path translation between Windows and Linux forms, providers).
// Included by winsi/standin.h.
#include <windows.h>
#include <string>

namespace winsi {
} // namespace winsi
