// The required-id lists of resources/RequiredIds against the built language
// libraries: every library of a plug-in the list names holds every id, under
// the library's own language.
#include <gmock/gmock.h>
#include <winsi/standin.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

struct Library {
    std::string plugin, folder;
};
// Where each plug-in's libraries are placed beside it.
const std::map<std::string, std::string> kFolders = {{"Ferrow", "Ferrow"}, {"Pellkit", "Ferrow Pellkit"}};
// The key is the suffix in the library's file name, the value the language its resources must be
// stored under. A new language needs both here, or its libraries go unchecked.
const std::map<std::string, WORD> kLanguages = {
    {"en", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)},
    {"de", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN)},
    {"fr", MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH)},
    {"sp", MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MODERN)},
};

struct Required {
    std::string list, kind;
    unsigned id;
};

// Every list: the plug-ins it names and its ids.
std::map<std::string, std::vector<Required>> readLists() {
    // A list that names two plug-ins adds its ids to both, and several lists for one plug-in are
    // joined.
    std::map<std::string, std::vector<Required>> byPlugin;
    for (auto& entry : std::filesystem::directory_iterator(REQUIRED_IDS_DIR)) {
        if (entry.path().extension() != ".ids")
            continue;
        std::ifstream in(entry.path());
        std::string line;
        std::vector<std::string> plugins;
        std::vector<Required> ids;
        while (std::getline(in, line)) {
            std::istringstream s(line);
            std::string word;
            // A blank line fails the extraction. A comment may be indented, since the first word
            // is looked at, not the first column.
            if (!(s >> word) || word[0] == '#')
                continue;
            // This line may stand anywhere in the list and may be repeated, because the ids are
            // handed to the plug-ins only after the whole file is read.
            if (word == "plugins") {
                while (s >> word)
                    plugins.push_back(word);
                continue;
            }
            Required r{entry.path().filename().string(), word, 0};
            // A missing or unreadable number leaves the id at 0, which the check below reports
            // together with the line.
            s >> r.id;
            EXPECT_TRUE(word == "string" || word == "dialog") << line;
            EXPECT_GT(r.id, 0u) << line;
            ids.push_back(r);
        }
        EXPECT_FALSE(plugins.empty()) << entry.path() << " names no plug-in";
        for (auto& p : plugins)
            byPlugin[p].insert(byPlugin[p].end(), ids.begin(), ids.end());
    }
    return byPlugin;
}

TEST(ZntLanguageLibraries, EveryLibraryHoldsEveryRequiredId) {
    auto lists = readLists();
    ASSERT_FALSE(lists.empty());
    for (auto& [plugin, ids] : lists) {
        // Must come before kFolders.at() below, which throws for a plug-in without a folder.
        ASSERT_TRUE(kFolders.count(plugin)) << plugin;
        for (auto& [suffix, language] : kLanguages) {
            // For example, Pellkit with "de" gives "Ferrow Pellkit/Pellkit_de.dll" below
            // PLUGIN_DIR.
            std::string file = std::string(PLUGIN_DIR) + "/" + kFolders.at(plugin) + "/" + plugin + "_" + suffix + ".dll";
            SCOPED_TRACE(file);
            auto windows = winsi::toWindowsPath(file);
            ASSERT_TRUE(windows.has_value());
            // Mapped as data, the library runs no code of its own, yet its resources can be found.
            HMODULE h = LoadLibraryExW(windows->c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
            ASSERT_TRUE(h);
            for (const Required& r : ids) {
                SCOPED_TRACE(r.list + ": " + r.kind + " " + std::to_string(r.id));
                // Id 30201, for instance, is in block 30201 / 16 + 1 = 1888, at position 9.
                if (r.kind == "string") {
                    // String ids live in blocks of 16; the block must carry the library's language.
                    EXPECT_TRUE(FindResourceExA(h, RT_STRING, MAKEINTRESOURCEA(r.id / 16 + 1), language));
                    // Finding the block is not enough, as it exists as soon as one of its 16
                    // strings does. LoadStringA returns 0 when this id's own slot is empty.
                    char text[1024] = {};
                    EXPECT_GT(LoadStringA(h, r.id, text, sizeof text), 0);
                } else {
                    EXPECT_TRUE(FindResourceExA(h, RT_DIALOG, MAKEINTRESOURCEA(r.id), language));
                }
            }
            FreeLibrary(h);
        }
    }
}

} // namespace
