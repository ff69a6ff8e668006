#pragma once
// The Windows half of every ZNT dialog: finds the template (language library
// first, then the plug-in module), creates the window modally or modelessly,
// turns each window message into a ZNTEvent for the portable dialog, ends the
// window and paints the product stamp.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ZNTControlID.h"

class ZNTDialog;

// From the host binding: the host's main window and the parents it offers.
extern HWND gHWND;
HWND GetDialogParentWindow();
HWND GetModalParentWindow();

class ZNT_Native_Dialog {
public:
    ZNT_Native_Dialog(ZNTDialog* dialog, int32_t parentKind);
    ZNT_Native_Dialog(const ZNT_Native_Dialog&) = delete;
    ZNT_Native_Dialog& operator=(const ZNT_Native_Dialog&) = delete;

    virtual ~ZNT_Native_Dialog();
    virtual HWND GetWindow() const { return mDlgHwnd; }
    virtual ZNTControlID RunModal();
    // The client area in screen coordinates; unchanged without a window.
    virtual void GetClientRect(RECT& rect);
    virtual void SetClientRect(const RECT& rect, bool centre);
    virtual bool RunModeless();
    virtual void End(ZNTControlID item);
    virtual void SetTitle(const std::string& title);

    bool IsOpen() const { return mDlgHwnd != nullptr; }
    void PaintStamp();
    HFONT GetFont() const { return mFont; }
    bool IsModeless() const { return mModeless; }

    // The stamp's area as last painted, shared by all dialogs.
    static RECT StampRect();

    static INT_PTR DialogProc(HWND window, UINT message, WPARAM w, LPARAM l);

private:
    // The dialog template and where it came from; null when there is none.
    const void* FindTemplate(bool* loadFailed);
    // The template a run creates from: FindTemplate's for a dialog with a
    // template id, else an empty one of the run's kind built into `memory`.
    const void* ChooseTemplate(bool modal, std::vector<WORD>& memory, bool* loadFailed);
    INT_PTR Handle(HWND window, UINT message, WPARAM w, LPARAM l);
    INT_PTR Command(HWND window, WPARAM w, LPARAM l);
    // The close box and WM_CLOSE: item 2 (Cancel) to the dialog, ended when
    // the dialog does not take the event itself.
    void CloseAsCancel();
    void DrawPopUpButton(HWND window, const DRAWITEMSTRUCT& item);

    ZNTDialog* mDialog;
    int32_t mParentKind;
    HWND mDlgHwnd{};
    HFONT mFont{};
    bool mModeless = false;
    // The run's window was ended or destroyed: what it still sends on its
    // way out is not the dialog's to hear.
    bool mEnded = false;
};
