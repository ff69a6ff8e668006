// Every dialog template of the plug-ins' resources, opened as the plug-ins
// open them and shown by the presenter: each item is a native control of
// the kind the model says, where its template puts it in real dialog units
// of the template's font, enabled and shown as the model says. Without a
// display the case skips.
// The toolkit's headers come before the Windows ones (their A/W macros).
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/generic/stattextg.h>

#include "PresenterFixture.h"

#include <winsi/presenter.h>

#include "wm_template.h"

#undef GetClassInfo

#include <string>
#include <vector>

namespace pr = winsi::presenter;

namespace {

// Names a template by its library and resource id, which is all the test needs to load it, parse
// it and open the dialog.
struct PluginDialog {
    const char* module; // a language library of a plug-in
    int id;
};
// One row for each DIALOG and DIALOGEX of each resource script of resources/.
const PluginDialog kDialogs[] = {
#include "plugin_dialogs.inc"
};

// True for WM_INITDIALOG and false for the rest, so default handling applies and the items keep
// the state their template gave them.
INT_PTR plainProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

// The native control a model window of this kind and style is shown as.
std::string expectedKind(const pr::WindowView& v) {
    // Button types are values in the low bits, not separate flags: BS_AUTOCHECKBOX is 3, which
    // contains the bit of BS_DEFPUSHBUTTON (1). The style is therefore masked and compared whole.
    if (v.kind == "button") {
        switch (v.style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: return "check box";
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return "radio button";
        case BS_GROUPBOX: return "group box";
        case BS_OWNERDRAW: return "drawn";
        default: return "button";
        }
    }
    if (v.kind == "static") {
        switch (v.style & SS_TYPEMASK) {
        case SS_ICON:
        case SS_BITMAP:
        case SS_OWNERDRAW: return "drawn";
        // SS_NOTIFY lies outside the type mask and matters for text alone; an icon that has it is
        // still "drawn".
        default: return (v.style & SS_NOTIFY) ? "clickable text" : "text";
        }
    }
    if (v.kind == "edit")
        return "edit";
    if (v.kind == "listbox")
        return "list box";
    // The low two bits hold the combo type: 1 simple, 2 drop-down, 3 drop-down list. The first two
    // have an edit field and count as "combo box".
    if (v.kind == "combobox")
        return (v.style & 3) == CBS_DROPDOWNLIST ? "drop-down list" : "combo box";
    if (v.kind == "scrollbar")
        return "scroll bar";
    return "drawn";
}

// The words returned must match those of expectedKind exactly, as the test compares the strings.
// "unknown" is not among them, so a window of an unlisted class fails the comparison.
std::string nativeKind(wxWindow* w) {
    if (dynamic_cast<wxCheckBox*>(w))
        return "check box";
    if (dynamic_cast<wxRadioButton*>(w))
        return "radio button";
    if (dynamic_cast<wxStaticBox*>(w))
        return "group box";
    if (dynamic_cast<wxButton*>(w))
        return "button";
    if (dynamic_cast<wxGenericStaticText*>(w))
        return "clickable text";
    if (dynamic_cast<wxStaticText*>(w))
        return "text";
    if (dynamic_cast<wxTextCtrl*>(w))
        return "edit";
    if (dynamic_cast<wxListBox*>(w))
        return "list box";
    if (dynamic_cast<wxChoice*>(w))
        return "drop-down list";
    if (dynamic_cast<wxComboBox*>(w))
        return "combo box";
    if (dynamic_cast<wxScrollBar*>(w))
        return "scroll bar";
    if (dynamic_cast<wxPanel*>(w))
        return "drawn";
    return "unknown";
}

using PluginDialogs = presentertest::PresenterFixture;

} // namespace

TEST_F(PluginDialogs, EveryItemOfEveryTemplateIsOnScreenWhereItsTemplatePutsIt) {
    // With an empty table the loop below would pass without checking anything.
    ASSERT_GT(std::size(kDialogs), 0u);
    for (const auto& row : kDialogs) {
        SCOPED_TRACE(std::string(row.module) + " dialog " + std::to_string(row.id));
        HMODULE module = LoadLibraryExA(row.module, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_TRUE(module);
        HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(row.id), RT_DIALOG);
        ASSERT_TRUE(r);
        // The resource is parsed here on its own to give the expected values, while
        // CreateDialogParamA builds the dialog from the same resource.
        winsi::wm::DialogTemplate t;
        DWORD error = 0;
        ASSERT_TRUE(winsi::wm::parseDialogTemplate(LockResource(LoadResource(module, r)), SizeofResource(module, r), t,
                                                   &error));
        HWND dlg = CreateDialogParamA(module, MAKEINTRESOURCEA(row.id), nullptr, plainProc, 0);
        ASSERT_TRUE(dlg);
        ShowWindow(dlg, SW_SHOWNORMAL);
        settle();
        auto* top = dynamic_cast<wxDialog*>(presenter_->nativeOf(dlg));
        ASSERT_TRUE(top);
        EXPECT_TRUE(top->IsShown());
        EXPECT_EQ(top->GetTitle(), wxString(t.title));
        if (t.hasFont) {
            EXPECT_EQ(top->GetFont().GetPointSize(), t.pointSize) << "the template's font measures its units";
            EXPECT_EQ(top->GetFont().GetFaceName(), wxString(t.face));
        }
        EXPECT_EQ(top->GetClientSize(), top->ConvertDialogToPixels(wxSize(t.cx, t.cy)));
        const std::vector<HWND> items = pr::children(dlg);
        // Fatal, since the loop uses one index for both lists.
        ASSERT_EQ(items.size(), t.items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const auto& item = t.items[i];
            SCOPED_TRACE("item " + std::to_string(i) + " id " + std::to_string(int(item.id)));
            auto v = pr::view(items[i]);
            ASSERT_TRUE(v);
            EXPECT_EQ(v->id, int(item.id)) << "the items in template order";
            wxWindow* w = presenter_->nativeOf(items[i]);
            ASSERT_TRUE(w);
            EXPECT_EQ(w->GetParent(), top);
            EXPECT_EQ(nativeKind(w), expectedKind(*v)) << v->kind << " style 0x" << std::hex << v->style;
            // A simple combo box shows its list permanently, so its full template height is
            // checked; the other two combo types are one line high when closed.
            presentertest::expectAtUnits(top, w, item.x, item.y, item.cx, item.cy,
                                         v->kind == "combobox" && (v->style & 3) != CBS_SIMPLE);
            EXPECT_EQ(w->IsEnabled(), v->enabled);
            EXPECT_EQ(w->IsShown(), v->visible);
            // IsShown is the control's own flag, while IsShownOnScreen and IsWindowVisible also
            // depend on the parents being shown.
            EXPECT_EQ(w->IsShownOnScreen(), bool(IsWindowVisible(items[i])));
        }
        // The dialog is destroyed and its events settled before the library that holds its
        // template is freed, and the presenter must have dropped the handle before the next row
        // opens.
        DestroyWindow(dlg);
        settle();
        EXPECT_FALSE(presenter_->nativeOf(dlg));
        FreeLibrary(module);
    }
}
