/*
 * Builds a window's layout step by step from nested wxWidgets sizers and creates the controls that
 * go into them. GetTopBoxSizer() or SetTopSizer() has to run first; after that, begin and end
 * calls push and pop boxes on m_BoxSizerVector, while m_eCurrent says which box receives the next
 * control. AddOwn() places the controls made here and notes those that hold a value. Buttons can
 * go to a separate bottom row, made on first use. CallLastFitForWin() finishes the work by evening
 * out button sizes, fitting the window and loading the values.
 */
#include "Window/WindowSizer.h"

#include "Control/ControlButton.h"
#include "Control/ControlEditText.h"
#include "Control/ControlStaticText.h"
#include "Dialog/DialogMessageStyle.h"

#include "Error/ErrorAssert.h"

#include <wx/window.h>

#include <algorithm>

namespace Window {
namespace {

// Static box sizers derive from wxBoxSizer and report their own direction. Other sizers give
// wxBOTH, which EndAlignment() treats as a grid.
int getOrientation(wxSizer* sizer) {
    QLN_ASSERT(sizer, "Window::getOrientation");
    if (auto* box = dynamic_cast<wxBoxSizer*>(sizer))
        return box->GetOrientation();
    return wxBOTH;
}

const int c_AlignmentFlags = wxALIGN_RIGHT | wxALIGN_BOTTOM | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;

} // namespace

// Removes alignment flags that wxWidgets does not accept together: all of them beside wxEXPAND,
// otherwise those along the box's own direction. In a horizontal box, wxALIGN_RIGHT | wxALL
// becomes wxALL. A null box or a grid keeps its flags unless wxEXPAND is set.
int sizerFlagsFor(wxSizer* box, int flags) {
    if (flags & wxEXPAND)
        return flags & ~c_AlignmentFlags;
    const int orientation = box ? getOrientation(box) : wxBOTH;
    if (orientation == wxHORIZONTAL)
        flags &= ~(wxALIGN_RIGHT | wxALIGN_CENTER_HORIZONTAL);
    else if (orientation == wxVERTICAL)
        flags &= ~(wxALIGN_BOTTOM | wxALIGN_CENTER_VERTICAL);
    return flags;
}

Sizer::Sizer(int16_t border, bool smallFont) : m_bSmallFont(smallFont), m_Border(border) {}
Sizer::~Sizer() = default;

// May run only once per Sizer. The element box takes all spare height, which keeps a button row
// added later at the bottom.
wxSizer* Sizer::GetTopBoxSizer() {
    QLN_ASSERT(!m_pTopBS, "Window::Sizer::GetTopBoxSizer");
    m_pTopBS = new wxBoxSizer(wxVERTICAL);
    m_pElementBS = new wxBoxSizer(wxVERTICAL);
    m_pTopBS->Add(m_pElementBS, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, m_Border);
    m_eCurrent = curElement;
    if (m_pWindow)
        m_pWindow->SetAutoLayout(true);
    return m_pTopBS;
}

void Sizer::SetTopSizer(uint32_t dialogStyle) {
    wxSizer* top = GetTopBoxSizer();
    // With bit 0x400 set the sizers are still built, but attaching them to the window is left to
    // others.
    if (!(dialogStyle & 0x400) && m_pWindow)
        m_pWindow->SetSizer(top);
}

// Adds the row below the elements, with push buttons on the left and default buttons on the right.
// Further calls do nothing.
void Sizer::EnableBottomButtons() {
    QLN_ASSERT(m_pTopBS, "Window::Sizer::EnableBottomButtons");
    if (m_bBottomButtons)
        return;
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    m_pPushButtonBS = new wxBoxSizer(wxHORIZONTAL);
    m_pDefaultButtonBS = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_pPushButtonBS, 1, wxEXPAND, 0);
    // Right-aligned by what stretches before it: a box may not align along
    // its own direction.
    row->AddStretchSpacer();
    row->Add(m_pDefaultButtonBS, 0, 0, 0);
    m_pTopBS->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 2 * m_Border);
    m_bBottomButtons = true;
}

// Runs after nearly every addition, so the window follows its contents, and the fitted size also
// becomes its minimum.
void Sizer::AdjustWindowSize() {
    QLN_ASSERT(m_pTopBS, "Window::Sizer::AdjustWindowSize");
    m_pTopBS->Fit(m_pWindow);
    m_pTopBS->SetSizeHints(m_pWindow);
}

// Adds a box to its enclosing one: the element box if none is open, else the one innermost()
// gives. It does not open the box; the callers push it. Since wxEXPAND is always added, alignment
// bits in flag have no effect.
void Sizer::BeginAlignment(wxSizer* sizer, int proportion, int flag, int border) {
    QLN_ASSERT(sizer, "Window::Sizer::BeginAlignment");
    wxSizer* target = innermost();
    if (!m_BoxSizerVector.empty())
        QLN_ASSERT(m_BoxSizerVector.back(), "Window::Sizer::BeginAlignment");
    else {
        QLN_ASSERT(m_pElementBS, "Window::Sizer::BeginAlignment");
        target = m_pElementBS;
    }
    target->Add(sizer, proportion, sizerFlagsFor(target, flag | wxEXPAND), border);
}

wxSizer* Sizer::beginHorizontal(int proportion, int flag, int border, int, wxStaticBox* box) {
    wxSizer* sizer = box ? static_cast<wxSizer*>(new wxStaticBoxSizer(box, wxHORIZONTAL))
                         : static_cast<wxSizer*>(new wxBoxSizer(wxHORIZONTAL));
    // Must come before the push: the target is chosen by which boxes were open before this one.
    // The same order holds in beginVertical().
    BeginAlignment(sizer, proportion, flag, border);
    m_BoxSizerVector.push_back(sizer);
    m_pHorizontalBS = sizer;
    m_eCurrent = curHorizontal;
    return sizer;
}

wxSizer* Sizer::beginVertical(int proportion, int flag, int border, int, wxStaticBox* box) {
    wxSizer* sizer = box ? static_cast<wxSizer*>(new wxStaticBoxSizer(box, wxVERTICAL))
                         : static_cast<wxSizer*>(new wxBoxSizer(wxVERTICAL));
    BeginAlignment(sizer, proportion, flag, border);
    m_BoxSizerVector.push_back(sizer);
    m_pVerticalBS = sizer;
    m_eCurrent = curVertical;
    return sizer;
}

// Closes the innermost box, whose direction must match orient, so begin and end calls have to nest
// properly.
void Sizer::EndAlignment(int orient) {
    QLN_ASSERT(!m_BoxSizerVector.empty(), "Window::Sizer::EndAlignment");
    QLN_ASSERT(orient == getOrientation( m_BoxSizerVector.back()), "Window::Sizer::EndAlignment");
    m_BoxSizerVector.pop_back();
    if (m_BoxSizerVector.empty()) {
        m_eCurrent = curElement;
    } else {
        // A nested box of the same direction has overwritten the pointer. After closing horizontal
        // B inside horizontal A, m_pHorizontalBS must point to A again, or the next control would
        // land in B.
        wxSizer* now = m_BoxSizerVector.back();
        switch (getOrientation(now)) {
        case wxHORIZONTAL:
            m_pHorizontalBS = now;
            m_eCurrent = curHorizontal;
            break;
        case wxVERTICAL:
            m_pVerticalBS = now;
            m_eCurrent = curVertical;
            break;
        default:
            m_pGridBS = now;
            m_eCurrent = curGrid;
            break;
        }
    }
    AdjustWindowSize();
}

void Sizer::endHorizontal() { EndAlignment(wxHORIZONTAL); }
void Sizer::endVertical() { EndAlignment(wxVERTICAL); }
// Closes what BeginLabel() left open, in reverse order: the field column, then the row.
void Sizer::endLabel() {
    endVertical();
    endHorizontal();
}

wxSizer* Sizer::currentBox() {
    switch (m_eCurrent) {
    case curHorizontal: QLN_ASSERT(m_pHorizontalBS, "Window::Sizer::currentBox"); return m_pHorizontalBS;
    case curVertical: QLN_ASSERT(m_pVerticalBS, "Window::Sizer::currentBox"); return m_pVerticalBS;
    case curGrid: QLN_ASSERT(m_pGridBS, "Window::Sizer::currentBox"); return m_pGridBS;
    case curPushButtons: QLN_ASSERT(m_pPushButtonBS, "Window::Sizer::currentBox"); return m_pPushButtonBS;
    case curDefaultButtons: QLN_ASSERT(m_pDefaultButtonBS, "Window::Sizer::currentBox"); return m_pDefaultButtonBS;
    default: QLN_ASSERT(m_pElementBS, "Window::Sizer::currentBox"); return m_pElementBS;
    }
}

// Controls inside a static box sizer should be children of its box. The search runs from the
// innermost box outwards, so plain boxes in between do not hide it.
wxWindow* Sizer::controlParent() const {
    for (auto it = m_BoxSizerVector.rbegin(); it != m_BoxSizerVector.rend(); ++it)
        if (auto* boxed = dynamic_cast<wxStaticBoxSizer*>(*it))
            return boxed->GetStaticBox();
    return m_pWindow;
}

void Sizer::AddSpace(int width, int height) { currentBox()->Add(width, height, 0, 0, 0); }

// Puts a window into the current box, at the end or, without append, at the front.
void Sizer::AddOwn(wxWindow* window, int proportion, int flag, int border, bool append) {
    wxSizer* box = currentBox();
    if (m_bSmallFont) {
        wxFont font = window->GetFont();
        font.SetPointSize(8);
        window->SetFont(font);
    }
    const int flags = sizerFlagsFor(box, flag);
    if (append)
        box->Add(window, proportion, flags, border);
    else
        box->Insert(0, window, proportion, flags, border);
    // Only these have a value to load in CallLastFitForWin(); other windows are just laid out.
    if (auto* control = dynamic_cast<Control::Base*>(window)) {
        if (!m_BoxSizerVector.empty())
            QLN_ASSERT(m_BoxSizerVector.back(), "Window::Sizer::AddOwn");
        m_ControlList.emplace_back(control, innermost());
    }
}

// In flags, 1 lets the text stretch, 2 sets control style 0x40, 4 centres vertically and 8
// horizontally. Centring along the box's own direction is dropped in AddOwn(): flags 12 in a
// horizontal box leaves only the vertical centring.
Control::StaticText* Sizer::addStaticText(const std::wstring& text, int flags, wxWindowID id, uint32_t lineLimit) {
    auto* label = new Control::StaticText(controlParent(), id, text, (flags & 2) ? 0x40 : 0, lineLimit);
    int sizerFlags = wxALL;
    if (flags & 4)
        sizerFlags |= wxALIGN_CENTER_VERTICAL;
    if (flags & 8)
        sizerFlags |= wxALIGN_CENTER_HORIZONTAL;
    AddOwn(label, flags & 1, sizerFlags, m_Border);
    AdjustWindowSize();
    return label;
}

// Wraps the text in two boxes to set it 4 pixels lower. Both are closed again, so the next control
// goes to the enclosing box.
Control::StaticText* Sizer::addLabel(const std::wstring& text, int flags, wxWindowID id, uint32_t lineLimit) {
    beginVertical(flags & 1);
    AddSpace(0, 4);
    beginHorizontal(flags & 1);
    Control::StaticText* label = addStaticText(text, flags, id, lineLimit);
    endHorizontal();
    endVertical();
    return label;
}

Control::Bitmap* Sizer::addBitmap(const wxBitmap& image, bool bordered, wxWindowID id) {
    auto* bitmap = new Control::Bitmap(controlParent(), id, image);
    AddOwn(bitmap, 0, bordered ? wxALL : 0, bordered ? m_Border : 0);
    AdjustWindowSize();
    return bitmap;
}

Control::Bitmap* Sizer::addBitmap(const char* const* xpm, bool bordered, wxWindowID id) {
    return addBitmap(xpm ? wxBitmap(xpm) : wxBitmap(), bordered, id);
}

// Bottom buttons are children of the window itself, since their row lies outside any static box.
// For them m_eCurrent is switched just for this call, and later controls continue in the open box.
Control::Button* Sizer::AddButton(const std::wstring& text, int place, wxWindowID id, bool notEqualSized) {
    const int before = m_eCurrent;
    if (place == placePushButtons || place == placeDefaultButtons) {
        EnableBottomButtons();
        m_eCurrent = place == placePushButtons ? curPushButtons : curDefaultButtons;
    }
    wxWindow* parent = (place == placePushButtons || place == placeDefaultButtons) ? m_pWindow : controlParent();
    auto* button = new Control::Button(parent, id, text, 0);
    AddOwn(button, 0, wxALL, m_Border);
    m_eCurrent = before;
    // Listed buttons are brought to a common size by equalizeButtonSizes().
    if (!notEqualSized)
        m_ButtonVector.push_back(button);
    AdjustWindowSize();
    return button;
}

Control::Button* Sizer::AddButton(const Dict::CEntryKey& text, int place, wxWindowID id, bool notEqualSized) {
    return AddButton(Dialog::Detail::dictText(text.group, text.key, text.variant), place, id, notEqualSized);
}

Control::EditTextTemplate<std::wstring>* Sizer::addEditText(int16_t controlStyle, wxWindowID id, int width,
                                                            int height, const wxValidator& validator) {
    auto* field = new Control::EditTextTemplate<std::wstring>(controlParent(), id, controlStyle, nullptr,
                                                             std::wstring(), width, height, validator);
    // In a horizontal box, proportion 1 lets the field take the free width. In a vertical one
    // wxEXPAND already does that, and a proportion would stretch its height.
    const bool stretch = m_eCurrent == curHorizontal && !(controlStyle & 0x0040);
    AddOwn(field, stretch ? 1 : 0, wxEXPAND | wxALL, m_Border);
    AdjustWindowSize();
    return field;
}

// Starts a row with a label and leaves a vertical box open for the fields beside it; endLabel()
// closes both. Labels begun in the same enclosing box are kept equally wide so that their fields
// line up.
Control::StaticText* Sizer::BeginLabel(const std::wstring& text, bool proportional) {
    // Taken before the row is opened, because it is the key shared by all labels of this enclosing
    // box.
    wxSizer* remembered = innermost();
    beginHorizontal(proportional ? 1 : 0);
    Control::StaticText* label = addLabel(text, 0, wxID_ANY, 0);
    beginVertical(1);
    QLN_ASSERT(m_BoxSizerVector.back(), "Window::Sizer::BeginLabel");
    auto range = m_LabelMap.equal_range(remembered);
    if (range.first != range.second) {
        // Earlier labels already share one width, so the first speaks for all. If they are 80
        // wide, a new label of 100 widens them to 100, while one of 60 is itself widened to 80.
        const int W = range.first->second->GetSize().x;
        const int N = label->GetSize().x;
        if (W < N) {
            for (auto it = range.first; it != range.second; ++it)
                SetControlMinSize(it->second, N, it->second->GetSize().y);
        } else {
            SetControlMinSize(label, W, label->GetSize().y);
        }
    }
    m_LabelMap.emplace(remembered, label);
    return label;
}

void Sizer::SetControlMinSize(wxWindow* window, int width, int height) {
    QLN_ASSERT(m_pTopBS, "Window::Sizer::SetControlMinSize");
    window->SetMinSize(wxSize(width, height));
    // Resized at once as well, because BeginLabel() and equalizeButtonSizes() compare current
    // sizes through GetSize().
    window->SetSize(wxSize(width, height));
    m_pTopBS->SetItemMinSize(window, width, height);
}

// Finds the largest width and height first, then applies them to every listed button: 75x23 and
// 90x25 both become 90x25.
void Sizer::equalizeButtonSizes() {
    int width = 0, height = 0;
    for (Control::Button* b : m_ButtonVector) {
        width = std::max({width, b->GetSize().x, b->GetBestSize().x});
        height = std::max({height, b->GetSize().y, b->GetBestSize().y});
    }
    for (Control::Button* b : m_ButtonVector)
        SetControlMinSize(b, width, height);
    AdjustWindowSize();
}

// Call this once all controls have been added. The controls in m_ControlList must still exist, as
// loadValue() is called on each.
void Sizer::CallLastFitForWin() {
    equalizeButtonSizes();
    const wxSize size = m_pWindow->GetSize();
    // The 2 extra pixels are temporary: they change the window's size, and Fit() then sets it anew
    // from the contents.
    m_pWindow->SetSize(wxSize(size.x + 2, size.y));
    QLN_ASSERT(m_pTopBS, "Window::Sizer::CallLastFitForWin");
    m_pTopBS->Fit(m_pWindow);
    for (auto& entry : m_ControlList)
        entry.first->loadValue();
}

} // namespace Window
