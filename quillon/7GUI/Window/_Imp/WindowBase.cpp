/*
 * Routes a dialog's window events through guarded thunks to virtual handlers, and adds placement,
 * splitters, focus order and repainting on top. OwnWxDialog owns the event table and a timer that
 * reports the end of a resize as a mouse event. Base restores the stored geometry in OnInitDialog,
 * gathers user data on size and close events, and saves on close and again on destruction.
 * restorePlacement fills prefsName, without which nothing is saved. The count of live Base dialogs
 * decides when the shared preference store is released.
 */
#include "Window/WindowBase.h"
#include "Window/WindowEvents.h"
#include "Window/WindowHost.h"

#include "Control/ControlEditText.h"
#include "Dialog/DialogMessageStyle.h"
#include "ExceptionHandler/ExcHandler.h"

#include "Error/ErrorAssert.h"

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/settings.h>

namespace Window {

// These are the single definitions behind the declarations in WindowEvents.h; each gives its event
// type a unique id at start-up.
wxDEFINE_EVENT(EVT_END_MOVE_SIZE, wxMouseEvent);
wxDEFINE_EVENT(EVT_PAINT_TREECTRL, wxCommandEvent);
wxDEFINE_EVENT(EVT_SELECTED_TREECTRL, wxCommandEvent);
wxDEFINE_EVENT(EVT_EXPAND_TREECTRL, wxCommandEvent);
wxDEFINE_EVENT(EVT_SELECT_TREECTRL, wxCommandEvent);

namespace Detail {
// GetGeometry covers the whole monitor, task bars included, in desktop coordinates, so a monitor
// left of the primary one has a negative x.
std::vector<CRect> toolkitMonitors() {
    std::vector<CRect> monitors;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxRect r = wxDisplay(i).GetGeometry();
        monitors.push_back(CRect{r.x, r.y, r.width, r.height});
    }
    return monitors;
}
} // namespace Detail

namespace {
// Raised in Base's constructor and lowered in its destructor; at zero the preference store goes.
int g_LiveDialogs = 0;
// Quiet time after the last size event that counts as the end of a resize.
const int c_EndMoveSizeDelay = 150;

// Walks the whole window tree, so text fields inside nested panels are reached too.
void validateFields(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
        if (auto* field = dynamic_cast<Control::EditTextBase*>(child))
            field->validateNow();
        validateFields(child);
    }
}
} // namespace

// ---- OwnWxDialog

wxBEGIN_EVENT_TABLE(OwnWxDialog, wxDialog)
    EVT_INIT_DIALOG(OwnWxDialog::eventInitDialog)
    EVT_ACTIVATE(OwnWxDialog::eventActivate)
    EVT_CLOSE(OwnWxDialog::eventClose)
    EVT_SIZE(OwnWxDialog::eventSize)
    EVT_MOVE(OwnWxDialog::eventMove)
    EVT_MOUSE_EVENTS(OwnWxDialog::eventMouse)
    wx__DECLARE_EVT0(EVT_END_MOVE_SIZE, wxMouseEventHandler(OwnWxDialog::eventMouse))
    EVT_KEY_DOWN(OwnWxDialog::eventKeyDown)
    EVT_KEY_UP(OwnWxDialog::eventKeyUp)
    EVT_CHAR_HOOK(OwnWxDialog::eventChar)
    EVT_BUTTON(wxID_CANCEL, OwnWxDialog::eventCancel)
    EVT_SHOW(OwnWxDialog::eventShow)
    EVT_BUTTON(wxID_OK, OwnWxDialog::eventOK)
    EVT_IDLE(OwnWxDialog::eventIdle)
    wx__DECLARE_EVT0(EVT_PAINT_TREECTRL, wxCommandEventHandler(OwnWxDialog::eventPaintTreeCtrl))
    wx__DECLARE_EVT0(EVT_EXPAND_TREECTRL, wxCommandEventHandler(OwnWxDialog::eventExpandTreeCtrl))
    wx__DECLARE_EVT0(EVT_SELECT_TREECTRL, wxCommandEventHandler(OwnWxDialog::eventSelectTreeCtrl))
    wx__DECLARE_EVT0(EVT_SELECTED_TREECTRL, wxCommandEventHandler(OwnWxDialog::eventSelectedTreeCtrl))
    EVT_NAVIGATION_KEY(OwnWxDialog::eventNavKey)
    EVT_NOTEBOOK_PAGE_CHANGED(wxID_ANY, OwnWxDialog::eventNotebook)
    EVT_NOTEBOOK_PAGE_CHANGING(wxID_ANY, OwnWxDialog::eventNotebookWillChange)
    EVT_MENU(wxID_ANY, OwnWxDialog::eventMenu)
wxEND_EVENT_TABLE()

OwnWxDialog::~OwnWxDialog() {
    // Set before the clean-up, so a late size event returns early and cannot start the timer
    // again.
    destroying = true;
    if (endMoveSizeTimer)
        endMoveSizeTimer->Stop();
    tabManager.clear();
}

// Handler is virtual, so a derived dialog's override runs inside the guard; #Thunk puts the
// thunk's name into the report.
#define QLN_DIALOG_THUNK(Thunk, Handler, EventType)                                                                \
    void OwnWxDialog::Thunk(EventType& event) { QLN_GUI_GUARD("Window::OwnWxDialog::" #Thunk, Handler(event)); }

QLN_DIALOG_THUNK(eventInitDialog, OnInitDialog, wxInitDialogEvent)
QLN_DIALOG_THUNK(eventActivate, OnActivate, wxActivateEvent)
QLN_DIALOG_THUNK(eventClose, OnClose, wxCloseEvent)
QLN_DIALOG_THUNK(eventMove, OnMove, wxMoveEvent)
QLN_DIALOG_THUNK(eventMouse, OnMouse, wxMouseEvent)
QLN_DIALOG_THUNK(eventKeyDown, OnKeyDown, wxKeyEvent)
QLN_DIALOG_THUNK(eventKeyUp, OnKeyUp, wxKeyEvent)
QLN_DIALOG_THUNK(eventCancel, OnCancel, wxCommandEvent)
QLN_DIALOG_THUNK(eventShow, OnShow, wxShowEvent)
QLN_DIALOG_THUNK(eventOK, OnOK, wxCommandEvent)
QLN_DIALOG_THUNK(eventIdle, OnIdle, wxIdleEvent)
QLN_DIALOG_THUNK(eventPaintTreeCtrl, OnPaintTreeCtrl, wxCommandEvent)
QLN_DIALOG_THUNK(eventExpandTreeCtrl, OnExpandTreeCtrl, wxCommandEvent)
QLN_DIALOG_THUNK(eventSelectTreeCtrl, OnSelectTreeCtrl, wxCommandEvent)
QLN_DIALOG_THUNK(eventSelectedTreeCtrl, OnSelectedTreeCtrl, wxCommandEvent)
QLN_DIALOG_THUNK(eventNotebook, OnNotebook, wxBookCtrlEvent)
QLN_DIALOG_THUNK(eventNotebookWillChange, OnNotebookWillChange, wxBookCtrlEvent)
QLN_DIALOG_THUNK(eventMenu, OnMenu, wxCommandEvent)

void OwnWxDialog::eventSize(wxSizeEvent& event) {
    // The guard absorbs an exception from OnSize, so the timer below is started even when the
    // handler fails.
    QLN_GUI_GUARD("Window::OwnWxDialog::eventSize", OnSize(event));
    if (destroying)
        return;
    // Created at the first size event and bound once under its own id; later events reuse it.
    if (!endMoveSizeTimer) {
        endMoveSizeTimer = std::make_unique<wxTimer>(this, wxWindow::NewControlId());
        Bind(wxEVT_TIMER, &OwnWxDialog::onEndMoveSizeTimer, this, endMoveSizeTimer->GetId());
    }
    // Starting a running timer restarts it. Size events at 0, 100 and 200 ms thus give a single
    // end event at about 350 ms.
    endMoveSizeTimer->StartOnce(c_EndMoveSizeDelay);
}

void OwnWxDialog::onEndMoveSizeTimer(wxTimerEvent&) {
    wxMouseEvent end(EVT_END_MOVE_SIZE);
    end.SetEventObject(this);
    // Calling the thunk directly gives the made-up event the same guard and handler as one that
    // arrives through the event table.
    eventMouse(end);
}

void OwnWxDialog::eventNavKey(wxNavigationKeyEvent& event) {
    // The event is not skipped, so the toolkit's own traversal does not move the focus a second
    // time.
    QLN_GUI_GUARD("Window::OwnWxDialog::eventNavKey", tabManager.moveFocus(event.GetDirection()));
}

void OwnWxDialog::eventChar(wxKeyEvent& event) {
    QLN_GUI_GUARD("Window::OwnWxDialog::eventChar", {
        const int key = event.GetKeyCode();
        if (key == WXK_TAB) {
            // Tab is handled here, before the focused control sees it: Tab moves forward,
            // Shift+Tab backward. Other keys reach OnChar, whose default skips them on to the
            // control.
            wxNavigationKeyEvent navigation;
            navigation.SetFromTab(true);
            navigation.SetDirection(!event.ShiftDown());
            navigation.SetEventObject(this);
            eventNavKey(navigation);
        } else if ((key == WXK_UP || key == WXK_DOWN) && tabManager.getFocusKind() == 8) {
            // Swallowed while a multi-state control has the focus.
        } else {
            OnChar(event);
        }
    });
}

// ---- Base

int Base::getLiveDialogs() { return g_LiveDialogs; }

// The no-margin bit is tested first: it gives border 0 even for a native dialog, which otherwise
// gets 3; the rest get 5.
Base::Base(wxWindow* parent, const std::wstring& title_, uint32_t style_, int x, int y, int width, int height,
           bool resizable)
    : Sizer((style_ & styleNoMargin) ? 0 : (style_ & styleNative) ? 3 : 5, style_ & styleSmallFont), title(title_),
      style(style_) {
    std::wstring caption = Dialog::Detail::dictText("MODULE", "NAME", "long");
    if (!title.empty())
        caption += L": " + title;
    // The modal bit of the older style words means "no parent" here and is
    // left out; caption and system menu stand for the host's styles.
    long native = (style & styleNative)
                      ? (wxCAPTION | wxCLIP_CHILDREN | wxTAB_TRAVERSAL | wxSYSTEM_MENU | wxFRAME_TOOL_WINDOW)
                      : (wxCAPTION | wxRAISED_BORDER | wxTAB_TRAVERSAL | wxSYSTEM_MENU | wxFRAME_TOOL_WINDOW);
    if (resizable)
        native |= wxRESIZE_BORDER;
    hostStyled = getHostWindow() != 0;
    // OwnWxDialog's default constructor makes no native window, so it is created here, once
    // caption and style bits are complete.
    Create(parent ? parent : getDefaultParent(), wxID_ANY, caption, wxPoint(x, y), wxSize(width, height), native);
    // The Sizer half has a null window until now; it has to be set before SetTopSizer starts the
    // layout.
    m_pWindow = this;
    ++g_LiveDialogs;
    background = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    SetBackgroundColour(background);
    // Lets Validate and TransferDataFromWindow in OnOK descend into nested panels instead of
    // stopping at direct children.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    if (style & styleSplitter)
        splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                        wxSP_3DSASH | wxSP_BORDER | wxSP_LIVE_UPDATE | wxCLIP_CHILDREN, L"splitter");
    else
        SetTopSizer(style);
}

Base::~Base() {
    --g_LiveDialogs;
    // From here on, controls that report focus changes or their own removal are ignored.
    baseDestroying = true;
    for (wxObject* object : ownedObjects)
        delete object;
    ownedObjects.clear();
    if (GetHandle()) {
        // Nothing may leave a destructor: a failure is logged, not shown.
        try {
            // The derived part is already gone, so GetUserData's override cannot be called; the
            // copy kept in userData by OnClose or OnSize is saved.
            SaveWindowPrefs();
        } catch (...) {
            ExcHandler::handleException(__FILE__, __LINE__, "Window::Base::~Base", __DATE__, __TIME__, false);
        }
    }
    // Must follow the save, because getWindowPrefs would create the store again after its release.
    if (g_LiveDialogs == 0)
        releaseWindowPrefs();
    // The controls go while the tab manager and the sizer still exist.
    DestroyChildren();
}

std::wstring Base::GetWindowPrefsName() { return std::wstring(); }
std::vector<unsigned char> Base::GetUserData() { return {}; }
// Returning false from an override makes restorePlacement leave the stored position and size
// unused.
bool Base::SetUserData(std::vector<unsigned char>) { return true; }
void Base::OnNoStoredPlacement() {}

void Base::registerControl(wxControl* control, int32_t kind) {
    if (!baseDestroying)
        tabManager.addEntry(control, kind);
}

void Base::unregisterControl(wxControl* control) {
    if (!baseDestroying && tabManager.contains(control))
        tabManager.isBeingDestroyed(control);
}

void Base::controlGotFocus(wxControl* control) {
    // Controls outside the tab order (check boxes, lists ...) tell the
    // dialog as well; only registered ones are marked.
    if (!baseDestroying && tabManager.contains(control))
        tabManager.setFocus(control);
}

void Base::controlLostFocus(wxControl* control) {
    if (!baseDestroying)
        tabManager.killFocus(control);
}

void Base::restorePlacement() {
    prefsName = GetWindowPrefsName();
    const wxRect current = GetRect();
    if (!prefsName.empty()) {
        CPlacement stored;
        if (!getWindowPrefs().find(prefsName, stored)) {
            OnNoStoredPlacement();
        } else {
            const bool resizable = HasFlag(wxRESIZE_BORDER);
            // A dialog with a fixed size takes only its position from the store: 400 by 300 stored
            // at (100, 50) opens a 320 by 200 dialog at (100, 50), still 320 by 200.
            const int width = resizable ? stored.width : current.width;
            const int height = resizable ? stored.height : current.height;
            // Splitter positions are restored before SetUserData is asked, so they apply even when
            // it refuses.
            setSplitterString(stored.splitter);
            if (SetUserData(stored.userData))
                SetSize(stored.x, stored.y, width, height, wxSIZE_ALLOW_MINUS_ONE);
        }
    }
    // Read again after the restore. The clamp also covers dialogs without a stored placement, and
    // the size flag makes -1 a real coordinate rather than "keep the current value".
    const wxRect now = GetRect();
    const CRect clamped = clampToDesktop(CRect{now.x, now.y, now.width, now.height}, virtualDesktop(getMonitors()));
    SetSize(clamped.x, clamped.y, clamped.width, clamped.height, wxSIZE_ALLOW_MINUS_ONE);
}

void Base::OnInitDialog(wxInitDialogEvent& event) {
    restorePlacement();
    // redrawPending starts out true, so this made-up end event causes the full repaint at opening.
    wxMouseEvent end(EVT_END_MOVE_SIZE);
    end.SetEventObject(this);
    OnMouse(end);
    event.Skip();
}

void Base::OnActivate(wxActivateEvent& event) {
    // Focus returns to the entry marked in the tab order. The event is not skipped, so the
    // toolkit's own activation handling does not follow.
    if (event.GetActive())
        tabManager.restoreFocus();
}

void Base::OnClose(wxCloseEvent& event) {
    // Fetched while the derived object is still whole; the destructor depends on this copy.
    userData = GetUserData();
    SaveWindowPrefs();
    event.Skip();
}

void Base::OnSize(wxSizeEvent& event) {
    if (IsShown()) {
        const wxRect rect = GetRect();
        // Only a changed rectangle asks for a repaint, so repeated size events with the same
        // geometry cost nothing.
        if (rect != lastRect)
            redrawPending = true;
        lastRect = rect;
    }
    userData = GetUserData();
    event.Skip();
}

void Base::OnMouse(wxMouseEvent& event) {
    // A resize with many size events ends in one repaint. Refresh only marks the area; Update
    // paints it at once.
    if (event.GetEventType() == EVT_END_MOVE_SIZE && redrawPending) {
        Refresh(true);
        Update();
        ++repaints;
        redrawPending = false;
    }
    event.Skip();
}

void Base::OnOK(wxCommandEvent&) {
    // Text that came without a key release (pasted, composed) is checked
    // before it is transferred.
    validateFields(this);
    // A failed check or transfer leaves the dialog open for correction.
    if (!Validate() || !TransferDataFromWindow())
        return;
    if (IsModal()) {
        EndModal(wxID_OK);
    } else {
        // No modal loop is there to receive the code, so it is stored for a later reader and the
        // dialog is hidden, not destroyed.
        SetReturnCode(wxID_OK);
        Show(false);
    }
}

void Base::addSplitter(const std::wstring& name, wxSplitterWindow* window) {
    auto found = splitters.find(name);
    // A new name takes over the sash position the window has now. A known name may come from the
    // stored text: if that held "main" at 200, registering "main" moves its sash to 200.
    if (found == splitters.end()) {
        splitters[name] = CSplitterEntry{window, window ? window->GetSashPosition() : 0};
        return;
    }
    found->second.window = window;
    if (window)
        window->SetSashPosition(found->second.position, true);
}

void Base::setSplitterString(const std::wstring& text) {
    for (const auto& [name, position] : parseSplitterString(text)) {
        auto found = splitters.find(name);
        if (found == splitters.end()) {
            // The window is not registered yet, so the position waits here for addSplitter.
            splitters[name] = CSplitterEntry{nullptr, position};
            continue;
        }
        // A known name must have its window by now; a second text for a splitter that was never
        // registered trips this.
        QLN_ASSERT(( *found).second.window, "Window::Base::setSplitterString");
        found->second.window->SetSashPosition(position, true);
    }
}

// Entries still without a window hand back their stored position, so saving does not lose them.
std::wstring Base::getSplitterString() const {
    std::map<std::wstring, int32_t> positions;
    // A registered splitter tells where its sash is now.
    for (const auto& [name, entry] : splitters)
        positions[name] = entry.window ? entry.window->GetSashPosition() : entry.position;
    return buildSplitterString(positions);
}

void Base::SaveWindowPrefs() {
    if (prefsName.empty())
        return;
    const wxRect r = GetRect();
    const CRect rect{r.x, r.y, r.width, r.height};
    // A dialog wholly outside the desktop is not saved, which keeps its last visible placement in
    // the store.
    if (!overlaps(virtualDesktop(getMonitors()), rect))
        return;
    CWindowPrefs& store = getWindowPrefs();
    // The store in memory is updated even without a file, so a dialog opened while the store lives
    // finds this placement.
    store.store(prefsName, CPlacement{rect.x, rect.y, rect.width, rect.height, getSplitterString(), userData});
    // Without a preference folder there is no file to write.
    if (!store.getPath().empty())
        store.save();
}

} // namespace Window
