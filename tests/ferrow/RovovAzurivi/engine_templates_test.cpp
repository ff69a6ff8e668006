// The engine dialogs' templates in every language library: each item the
// code drives is there with its class and the style the code relies on
// (automatic check boxes and radio buttons, single-selection lists,
// drop-down lists).
#include <gmock/gmock.h>

#include <filesystem>

#include "ZNTDialog.h"
#include "ZNTPrefs.h"
#include "engine_dialogs_fixture.h"

namespace {

// Checks the dialogs of four language libraries against one table of expected items. Each library
// in turn is copied, loaded and made the current language in the preferences; the dialogs are then
// opened from it, and their items are looked up by number and compared by window class and style
// bits. The table is shared by all languages, so an item lost or changed in one translation fails
// under that language and dialog number. The current language outlives a single dialog, so the
// earlier handle is put back before the library is freed.
enum Kind { Push, Group, Check, Radio, Edit, Static, List, Combo };

struct Item {
    int id;
    Kind kind;
};

std::vector<Item> items(Kind kind, std::initializer_list<int> ids) {
    std::vector<Item> out;
    for (int id : ids)
        out.push_back({id, kind});
    return out;
}
std::vector<Item> join(std::initializer_list<std::vector<Item>> parts) {
    std::vector<Item> out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string describe(HWND item) {
    char cls[64] = {};
    GetClassNameA(item, cls, sizeof cls);
    const LONG style = GetWindowLongA(item, GWL_STYLE);
    // Only the low 16 bits are printed: they hold the styles that belong to the window class,
    // while the upper half holds general ones such as WS_CHILD.
    return std::string(cls) + " style " + std::to_string(style & 0xFFFF);
}

// The button type is a number in the low four bits, not a set of flags, so it is masked and
// compared whole. A plain BS_CHECKBOX (2) is refused where BS_AUTOCHECKBOX (3) is expected,
// although the two share a bit.
bool matches(HWND item, Kind kind) {
    char cls[64] = {};
    GetClassNameA(item, cls, sizeof cls);
    const std::string c = cls;
    const LONG style = GetWindowLongA(item, GWL_STYLE);
    switch (kind) {
    case Push: return c == "Button" && ((style & 0xF) == BS_PUSHBUTTON || (style & 0xF) == BS_DEFPUSHBUTTON);
    case Group: return c == "Button" && (style & 0xF) == BS_GROUPBOX;
    case Check: return c == "Button" && (style & 0xF) == BS_AUTOCHECKBOX;
    case Radio: return c == "Button" && (style & 0xF) == BS_AUTORADIOBUTTON;
    case Edit: return c == "Edit";
    case Static: return c == "Static";
    // Without LBS_NOTIFY the dialog would get no message when the selection changes.
    case List: return c == "ListBox" && !(style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) && (style & LBS_NOTIFY);
    // The low two bits hold the combo type: CBS_DROPDOWN (2), which lets the user type, fails
    // against CBS_DROPDOWNLIST (3).
    case Combo: return c == "ComboBox" && (style & 0x3) == CBS_DROPDOWNLIST;
    }
    return false;
}

class EngineTemplates : public ed::Test {};

TEST_F(EngineTemplates, EveryLanguageHasEveryItemWithItsClassAndStyle) {
    const std::vector<std::pair<int, std::vector<Item>>> templates = {
        {30300, join({items(Static, {3, 4, 6, 7, 9, 10, 12, 13}), items(Push, {1, 2, 5, 8, 11, 14, 24}),
                      items(Group, {15, 19}), items(Radio, {16, 17, 18, 20, 21, 22}), items(Check, {23})})},
        {30400, join({items(Check, {4, 7, 9, 10, 16, 17, 18, 19, 22}), items(Radio, {13, 14, 20, 21}),
                      items(Combo, {12}), items(Static, {23}), items(Push, {1, 2})})},
        {30250, join({items(Edit, {3, 4, 8, 29, 40, 41, 42}), items(Push, {1, 2, 5, 30, 36, 37, 38}),
                      items(List, {6, 31}), items(Combo, {32}),
                      items(Check, {7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                    33, 34, 35, 39})})},
        {20100, join({items(Edit, {4, 7, 10, 13, 39}), items(List, {26}), items(Static, {14}),
                      items(Push, {1, 2, 32, 33, 34, 35, 36, 37, 41, 42}), items(Check, {43})})},
        {20300, join({items(Combo, {5, 7, 9}), items(Push, {1, 2})})},
        {20600, join({items(Combo, {5, 7, 9, 11, 12, 13}), items(Edit, {14, 15}), items(Push, {1, 2})})},
        {20400, items(Push, {2, 3, 4, 5, 6, 7})},
        {20700, join({items(Radio, {3, 4}), items(Edit, {5, 6}), items(Push, {1, 2})})},
    };
    for (const char* language : {"en", "de", "fr", "sp"}) {
        const std::string lib = std::string(FERROW_PLUGIN_DIR) + "/Ferrow/Ferrow_" + language + ".dll";
        // Beside the fixture's own copy, which stays mapped.
        const std::string target = std::string("C:\\Languages\\Ferrow_") + language + ".dll";
        ed::makeFolder("C:\\Languages");
        std::filesystem::copy_file(lib, ed::linuxPath(target), std::filesystem::copy_options::overwrite_existing);
        HMODULE h = LoadLibraryA(target.c_str());
        ASSERT_TRUE(h) << language;
        ZNTPrefs prefs;
        HMODULE before = prefs.mLanguageHandle;
        prefs.mLanguageHandle = h;
        prefs.SetCurrent();
        for (const auto& [id, expected] : templates) {
            SCOPED_TRACE(testing::Message() << language << " " << id);
            ZNTDialog dialog(id, 1);
            // Modeless, so that control returns here and the items can be inspected while the
            // window exists.
            ASSERT_TRUE(dialog.DoModeless());
            for (const Item& item : expected) {
                HWND w = GetDlgItem(dialog.GetWindow(), item.id);
                // A missing item ends the whole test, as there is no window to examine; a wrong
                // class or style is only recorded and the remaining items are still checked.
                ASSERT_TRUE(w) << "item " << item.id;
                EXPECT_TRUE(matches(w, item.kind)) << "item " << item.id << ": " << describe(w);
            }
            dialog.EndDialog(ZNTControlID(2));
        }
        // The old handle must be current again before FreeLibrary, or the preferences would name a
        // library that is no longer loaded.
        ZNTPrefs restore;
        restore.mLanguageHandle = before;
        restore.SetCurrent();
        FreeLibrary(h);
    }
}

} // namespace
