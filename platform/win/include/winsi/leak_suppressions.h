#pragma once
// What LeakSanitizer leaves out of its report: the caches that GTK, GLib,
// fontconfig, wxWidgets and libdbus keep for the life of the process once a
// toolkit started (a test under a display, or poppler's rendering of a
// thumbnail). Included by the one main of each program (hoststand's, the
// test main, the fuzz engine), so that every test executable has them, not
// only those that start the toolkit on purpose: a plug-in starts it wherever
// DISPLAY is set. Like the rest of winsi/, for tests and the host only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\n"
           "leak:libfontconfig.so\nleak:libpango\nleak:libcairo.so\nleak:libharfbuzz.so\nleak:libX11.so\n"
           "leak:libatk\nleak:libdbus\nleak:libwx_gtk3u_core\nleak:libwx_baseu\nleak:libgdk_pixbuf\n";
}
