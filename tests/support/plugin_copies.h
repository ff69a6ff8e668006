#pragma once
// Plug-ins of the build copied into a test's own folder with what each keeps
// beside its module, so that a host loads them from the sandbox as from an
// installation. A loaded module stays mapped: a test program copies a
// plug-in once and every test loads that copy.
#include <string>

namespace testsupport {

// The languages the plug-ins ship a library for.
inline constexpr const char* kPluginLanguages[] = {"en", "de", "fr", "sp"};

// Copies module (a file name, "Ferrow.api") from the folder `from` into the
// folder `to` with what that plug-in keeps beside it in `from`: Ferrow its
// language libraries in "Ferrow", Pellkit its own in "Ferrow Pellkit",
// Quillon "Quillon/Quillon.xml", Tessel its dictionary "Tessel.xml". Any
// other module goes alone. Throws, as
// std::filesystem does, when a file is missing or already there.
void copyPlugin(const std::string& from, const std::string& to, const std::string& module);

} // namespace testsupport
