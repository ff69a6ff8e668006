/*
 * Copies a module and then, chosen by its exact file name, the files it keeps beside it. The
 * module goes first, so a second copy into the same folder throws there, before a companion is
 * touched.
 */
#include "plugin_copies.h"

#include <filesystem>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// With folder and prefix both "Ferrow", the language "de" gives "/Ferrow/Ferrow_de.dll" below both
// from and to.
void copyLanguages(const std::string& from, const std::string& to, const std::string& folder,
                   const std::string& prefix) {
    fs::create_directories(to + "/" + folder);
    for (const char* lang : kPluginLanguages) {
        const std::string library = "/" + folder + "/" + prefix + "_" + lang + ".dll";
        fs::copy_file(from + library, to + library);
    }
}

} // namespace

void copyPlugin(const std::string& from, const std::string& to, const std::string& module) {
    fs::copy_file(from + "/" + module, to + "/" + module);
    if (module == "Ferrow.api") {
        copyLanguages(from, to, "Ferrow", "Ferrow");
    } else if (module == "Pellkit.api") {
        copyLanguages(from, to, "Ferrow Pellkit", "Pellkit");
    } else if (module == "Quillon.api") {
        fs::create_directories(to + "/Quillon");
        fs::copy_file(from + "/Quillon/Quillon.xml", to + "/Quillon/Quillon.xml");
    } else if (module == "Tessel.api") {
        fs::copy_file(from + "/Tessel.xml", to + "/Tessel.xml");
    }
}

} // namespace testsupport
