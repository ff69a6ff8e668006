#pragma once
// The dialog base of the layer: every window event passes one guard before
// it reaches a virtual handler; the dialog lives inside the host (parent,
// host-styled caption, title after the module's long name), lays itself out
// with the sizer grammar, keeps a tab order, stores its geometry when it
// names itself, and repaints fully when it opens and after a resize.
#include "Window/WindowPrefs.h"
#include "Window/WindowSizer.h"
#include "Window/WindowTabManager.h"

#include <wx/bookctrl.h>
#include <wx/dialog.h>
#include <wx/splitter.h>
#include <wx/timer.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Window {

// Style bits of a dialog.
enum : uint32_t {
    styleNative = 0x001,
    styleNoMargin = 0x100,
    styleSplitter = 0x200,
    styleNoTopSizer = 0x400,
    styleSmallFont = 0x800,
};

class OwnWxDialog : public wxDialog {
public:
    OwnWxDialog() = default;
    ~OwnWxDialog() override;

    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    virtual void OnActivate(wxActivateEvent& event) { event.Skip(); }
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnSize(wxSizeEvent& event) { event.Skip(); }
    virtual void OnMove(wxMoveEvent& event) { event.Skip(); }
    virtual void OnMouse(wxMouseEvent& event) { event.Skip(); }
    virtual void OnKeyDown(wxKeyEvent& event) { event.Skip(); }
    virtual void OnKeyUp(wxKeyEvent& event) { event.Skip(); }
    // Two handler slots that no event reaches.
    virtual void OnReserved1(wxEvent& event) { event.Skip(); }
    virtual void OnReserved2(wxEvent& event) { event.Skip(); }
    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnChar(wxKeyEvent& event) { event.Skip(); }
    virtual void OnShow(wxShowEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }
    virtual void OnIdle(wxIdleEvent& event) { event.Skip(); }
    virtual void OnPaintTreeCtrl(wxCommandEvent& event) { event.Skip(); }
    virtual void OnExpandTreeCtrl(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSelectTreeCtrl(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSelectedTreeCtrl(wxCommandEvent& event) { event.Skip(); }
    virtual void OnNotebook(wxBookCtrlEvent& event) { event.Skip(); }
    virtual void OnNotebookWillChange(wxBookCtrlEvent& event) { event.Skip(); }
    virtual void OnMenu(wxCommandEvent& event) { event.Skip(); }

    WindowTabManager& getTabManager() { return tabManager; }

protected:
    WindowTabManager tabManager;
    bool destroying = false;

private:
    void eventInitDialog(wxInitDialogEvent& event);
    void eventActivate(wxActivateEvent& event);
    void eventClose(wxCloseEvent& event);
    void eventSize(wxSizeEvent& event);
    void eventMove(wxMoveEvent& event);
    void eventMouse(wxMouseEvent& event);
    void eventKeyDown(wxKeyEvent& event);
    void eventKeyUp(wxKeyEvent& event);
    void eventChar(wxKeyEvent& event);
    void eventCancel(wxCommandEvent& event);
    void eventShow(wxShowEvent& event);
    void eventOK(wxCommandEvent& event);
    void eventIdle(wxIdleEvent& event);
    void eventPaintTreeCtrl(wxCommandEvent& event);
    void eventExpandTreeCtrl(wxCommandEvent& event);
    void eventSelectTreeCtrl(wxCommandEvent& event);
    void eventSelectedTreeCtrl(wxCommandEvent& event);
    void eventNavKey(wxNavigationKeyEvent& event);
    void eventNotebook(wxBookCtrlEvent& event);
    void eventNotebookWillChange(wxBookCtrlEvent& event);
    void eventMenu(wxCommandEvent& event);
    wxDECLARE_EVENT_TABLE();

    // wxGTK never reports the end of an interactive move or resize: it is
    // posted once the size events have stopped.
    void onEndMoveSizeTimer(wxTimerEvent& event);
    std::unique_ptr<wxTimer> endMoveSizeTimer;
};

class Base : public OwnWxDialog, public Sizer {
public:
    Base(wxWindow* parent, const std::wstring& title, uint32_t style, int x = -1, int y = -1, int width = -1,
         int height = -1, bool resizable = false);
    ~Base() override;

    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnActivate(wxActivateEvent& event) override;
    void OnClose(wxCloseEvent& event) override;
    void OnSize(wxSizeEvent& event) override;
    void OnMouse(wxMouseEvent& event) override;
    void OnOK(wxCommandEvent& event) override;

    virtual std::wstring GetWindowPrefsName();
    virtual std::vector<unsigned char> GetUserData();
    virtual bool SetUserData(std::vector<unsigned char> data);
    virtual void OnNoStoredPlacement();

    // Tab order, ignored while the dialog is being destroyed.
    void registerControl(wxControl* control, int32_t kind);
    void unregisterControl(wxControl* control);
    void controlGotFocus(wxControl* control);
    void controlLostFocus(wxControl* control);

    // Splitters by name; a stored position applies when the window comes.
    void addSplitter(const std::wstring& name, wxSplitterWindow* window);
    void setSplitterString(const std::wstring& text);
    std::wstring getSplitterString() const;
    void SaveWindowPrefs();

    // Objects the dialog deletes when it goes.
    void own(wxObject* object) { ownedObjects.push_back(object); }

    bool isHostStyled() const { return hostStyled; }
    int getRepaintCount() const { return repaints; }
    uint32_t getStyle() const { return style; }
    const std::wstring& getTitleText() const { return title; }
    wxSplitterWindow* getSplitter() const { return splitter; }
    static int getLiveDialogs();

protected:
    // Restores the stored placement and clamps the dialog onto the desktop.
    void restorePlacement();

    struct CSplitterEntry {
        wxSplitterWindow* window = nullptr;
        int32_t position = 0;
    };

    bool redrawPending = true;
    wxRect lastRect{0, 0, 0, 0};
    wxColour background;
    std::wstring title;
    wxSplitterWindow* splitter = nullptr;
    bool baseDestroying = false;
    uint32_t style;
    std::wstring prefsName;
    std::vector<unsigned char> userData;
    std::map<std::wstring, CSplitterEntry> splitters;
    std::vector<wxObject*> ownedObjects;
    bool hostStyled = false;
    int repaints = 0;
};

} // namespace Window
