#pragma once
// The layer's private event types: the end of an interactive move or
// resize (a mouse event, which wxGTK never reports itself) and the tree
// notifications that nothing raises yet.
#include <wx/event.h>

namespace Window {

wxDECLARE_EVENT(EVT_END_MOVE_SIZE, wxMouseEvent);
wxDECLARE_EVENT(EVT_PAINT_TREECTRL, wxCommandEvent);
wxDECLARE_EVENT(EVT_SELECTED_TREECTRL, wxCommandEvent);
wxDECLARE_EVENT(EVT_EXPAND_TREECTRL, wxCommandEvent);
wxDECLARE_EVENT(EVT_SELECT_TREECTRL, wxCommandEvent);

} // namespace Window
