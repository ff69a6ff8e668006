/*
 * Lets the user pick a colour from two grids or mix one with three sliders, and keeps the result
 * in colourData. A grid click or slider move writes the colour there first; showCurrentColour then
 * reads it back into the preview, the sliders and the number fields. Drawing happens in the paint
 * handler from the stored colours and selection, so changes only request a repaint. The grid
 * geometry exists twice, in measureLayout for drawing and in hitTestColourGrids for clicks, and
 * both must agree.
 */
#include "Dialog/DialogColor.h"
#include "Dialog/DialogMessageStyle.h"

#include "ExceptionHandler/ExcHandler.h"
#include "Window/WindowEvents.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace Dialog {

// Stored row by row, eight to a row: index 8 starts the second row. Reordering entries changes
// what a given selection index means.
const std::array<CRgb, 48> c_BasicColours = {{
    {255, 127, 127}, {255, 255, 127}, {127, 255, 127}, {0, 255, 127}, {127, 255, 255}, {0, 127, 255}, {255, 127, 191}, {255, 127, 255},
    {255, 0, 0},     {255, 255, 0},   {127, 255, 0},   {0, 255, 63},  {0, 255, 255},   {0, 127, 191}, {127, 127, 191}, {255, 0, 255},
    {127, 63, 63},   {255, 127, 63},  {0, 255, 0},     {0, 127, 127}, {0, 63, 127},    {127, 127, 255}, {127, 0, 63},  {255, 0, 127},
    {127, 0, 0},     {255, 127, 0},   {0, 127, 0},     {0, 127, 63},  {0, 0, 255},     {0, 0, 159},   {127, 0, 127},   {127, 0, 255},
    {63, 0, 0},      {127, 63, 0},    {0, 63, 0},      {0, 63, 63},   {0, 0, 127},     {0, 0, 63},    {63, 0, 63},     {63, 0, 127},
    {0, 0, 0},       {127, 127, 0},   {127, 127, 63},  {127, 127, 127}, {63, 127, 127}, {191, 191, 191}, {63, 0, 63},   {255, 255, 255},
}};

// Runs through the hues in six stretches of ten columns, 25.5 per column, then fades each
// component towards 128 going down. Red and blue change every second row because i / 2 is an
// integer division, green on each row. Column 5 starts as (255, 127, 0); column 0 goes from (255,
// 0, 0) at the top to (143, 119, 112) in row 29.
CRgb hueColour(int j, int i) {
    const double t = 0.1 * 255;
    CRgb c;
    if (j <= 10)
        c = {255, int(j * t), 0};
    else if (j <= 20)
        c = {int((20 - j) * t), 255, 0};
    else if (j <= 30)
        c = {0, 255, int((j - 20) * t)};
    else if (j <= 40)
        c = {0, int((40 - j) * t), 255};
    else if (j <= 50)
        c = {int((j - 40) * t), 0, 255};
    else
        c = {255, 0, int((60 - j) * t)};
    return CRgb{int(c.red + (i / 2) * (128 - c.red) * 0.0625), c.green + i * (128 - c.green) / 31,
                int(c.blue + (i / 2) * (128 - c.blue) * 0.0625)};
}

// The weighted sum is cut to a whole number, not rounded: pure red gives 54.23 and so 54.
int luminance(const CRgb& c) { return int(0.212671 * c.red + 0.71516 * c.green + 0.072169 * c.blue); }

// The steps of 25 and 22 are cell plus gap, so a click in a gap counts for the cell left of it or
// above it. For example, (60, 70) gives column 50 / 25 = 2 and row 45 / 22 = 2, index 18. The
// outer limits keep the index at 47 or below in the basic grid and 15 or below in the custom one.
CColourHit hitTestColourGrids(int x, int y) {
    if (x >= 10 && x <= 205 && y >= 25 && y <= 152)
        return {1, (x - 10) / 25 + ((y - 25) / 22) * 8};
    if (x >= 10 && x <= 205 && y >= 191 && y <= 230)
        return {2, (x - 10) / 25 + ((y - 191) / 22) * 8};
    return {};
}

wxIMPLEMENT_DYNAMIC_CLASS(Color, wxDialog);

// The end of a move or resize also arrives at eventMouse, where it selects nothing unless it
// reports a left press.
wxBEGIN_EVENT_TABLE(Color, wxDialog)
    EVT_BUTTON(Color::idColourButton, Color::eventAddCustom)
    EVT_SLIDER(Color::idRedSlider, Color::eventRedSlider)
    EVT_SLIDER(Color::idGreenSlider, Color::eventGreenSlider)
    EVT_SLIDER(Color::idBlueSlider, Color::eventBlueSlider)
    EVT_PAINT(Color::eventPaint)
    EVT_CLOSE(Color::eventCloseWindow)
    EVT_MOUSE_EVENTS(Color::eventMouse)
    wx__DECLARE_EVT0(Window::EVT_END_MOVE_SIZE, wxMouseEventHandler(Color::eventMouse))
wxEND_EVENT_TABLE()

Color::Color() = default;

// The order matters: buildControls places controls by the measured layout, and showCurrentColour
// fills the controls just built. If the window can't be made, the caller's data isn't taken over.
bool Color::create(wxWindow* parent, const wxColourData& data) {
    if (!Create(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE))
        return false;
    colourData = data;
    measureLayout();
    buildControls();
    loadColours();
    showCurrentColour();
    return true;
}

void Color::measureLayout() {
    basicOrigin = wxPoint(10, 25);
    // Eight cells of 20 with seven gaps of 5 make 195; six rows of 17 with five gaps make 127.
    basicExtent = wxSize(195, 127);
    customOrigin = wxPoint(10, 191);
    customExtent = wxSize(195, 39);
    cellSize = wxSize(20, 17);
    gap = 5;
    previewOrigin = wxPoint(229, 201);
    previewSize = wxSize(60, 42);
    sliderSpacing = 150;
    buttonRowY = 269;
    addButtonX = 229;
}

void Color::buildControls() {
    wxBusyCursor busy;
    auto text = [](const char* group, const char* key) { return Detail::dictText(group, key, ""); };
    // Shares its id with the add button below, but being disabled it sends no click, so
    // eventAddCustom answers the add button alone.
    auto* define = new wxButton(this, idColourButton, text("COLORDIALOG", "DEFINE_COLORS"), wxPoint(7, 243), wxSize(207, 23));
    define->Disable();
    auto* ok = new wxButton(this, resultOK, text("CMD", "OK"), wxPoint(7, buttonRowY), wxSize(66, 23));
    new wxButton(this, resultCancel, text("CMD", "CANCEL"), wxPoint(79, buttonRowY), wxSize(66, 23));
    new wxButton(this, idColourButton, text("COLORDIALOG", "ADD_COLOR"), wxPoint(addButtonX, buttonRowY), wxSize(213, 23));
    new wxStaticText(this, wxID_ANY, text("COLORDIALOG", "BASIC_COLORS"), wxPoint(8, 7));
    new wxStaticText(this, wxID_ANY, text("COLORDIALOG", "CUSTOM_COLORS"), wxPoint(8, 172));
    new wxStaticText(this, wxID_ANY, text("COLORDIALOG", "SOLID"), wxPoint(227, 243));
    // The first three places are the right-hand column and take red, green and blue from top to
    // bottom; the sixth, at the bottom left, takes the luminance.
    const wxPoint fields[6] = {{407, 197}, {407, 219}, {407, 241}, {350, 197}, {350, 219}, {350, 241}};
    for (int n = 0; n < 6; ++n) {
        // Without a frame GTK's entry leaves room for three digits in 27 pixels.
        numbers[n] = new wxTextCtrl(this, wxID_ANY, wxEmptyString, fields[n], wxSize(27, 20),
                                    wxTE_READONLY | wxTE_CENTRE | wxBORDER_NONE);
        numbers[n]->Disable();
    }
    // With the measured layout this is 229 + 60 + 150 = 439, so the sliders stand at 439, 484 and
    // 529. Their ids count up from idRedSlider and must stay consecutive to match the event table.
    const int sliderX = previewOrigin.x + previewSize.x + sliderSpacing;
    for (int n = 0; n < 3; ++n)
        sliders[n] = new wxSlider(this, idRedSlider + n, 0, 0, 255, wxPoint(sliderX + 45 * n, 10), wxSize(-1, 160),
                                  // Minimum and maximum labels of neighbouring sliders
                                  // would overlap at this spacing on GTK.
                                  wxSL_VERTICAL | wxSL_VALUE_LABEL);
    SetClientSize(574, 299);
    ok->SetDefault();
    Centre(wxBOTH);
}

void Color::loadColours() {
    basic = c_BasicColours;
    for (int n = 0; n < 16; ++n) {
        const wxColour c = colourData.GetCustomColour(n);
        // A custom slot without a valid colour is shown as white.
        custom[n] = c.IsOk() ? CRgb{c.Red(), c.Green(), c.Blue()} : CRgb{255, 255, 255};
    }
}

// Counterpart of hitTestColourGrids: basic index 18 is column 2, row 2, and so starts at (60, 69).
wxPoint Color::cellOrigin(int mode, int index) const {
    const wxPoint origin = mode == 2 ? customOrigin : basicOrigin;
    return wxPoint(origin.x + (index % 8) * (cellSize.x + gap), origin.y + (index / 8) * (cellSize.y + gap));
}

void Color::drawCell(wxDC& dc, int x, int y, const CRgb& c) {
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(wxColour(c.red, c.green, c.blue)));
    dc.DrawRectangle(x + 1, y + 1, cellSize.x - 2, cellSize.y - 2);
    const int r = x + cellSize.x - 1, b = y + cellSize.y - 1;
    dc.SetPen(wxPen(wxColour(127, 127, 127)));
    dc.DrawLine(x, y, r, y);
    dc.DrawLine(x, y, x, b);
    dc.SetPen(*wxWHITE_PEN);
    // DrawLine leaves out its end point, hence the + 1 to fill the lower right corner.
    dc.DrawLine(r, y, r, b + 1);
    dc.DrawLine(x, b, r + 1, b);
    dc.SetPen(wxPen(wxColour(208, 208, 208)));
    dc.DrawLine(r - 1, y + 1, r - 1, b);
    dc.DrawLine(x + 1, b - 1, r, b - 1);
}

void Color::drawBasicGrid(wxDC& dc) {
    for (int n = 0; n < 48; ++n) {
        const wxPoint at = cellOrigin(1, n);
        drawCell(dc, at.x, at.y, basic[n]);
    }
}

void Color::drawCustomGrid(wxDC& dc) {
    for (int n = 0; n < 16; ++n) {
        const wxPoint at = cellOrigin(2, n);
        drawCell(dc, at.x, at.y, custom[n]);
    }
}

void Color::drawPreview(wxDC& dc) {
    dc.SetPen(wxPen(wxColour(127, 127, 127)));
    dc.SetBrush(wxBrush(wxColour(preview.red, preview.green, preview.blue)));
    dc.DrawRectangle(previewOrigin, previewSize);
    dc.SetPen(*wxWHITE_PEN);
    // These two lines lie just outside the rectangle, which is why showCurrentColour refreshes an
    // area slightly larger than the preview.
    const int r = previewOrigin.x + previewSize.x, b = previewOrigin.y + previewSize.y;
    dc.DrawLine(r, previewOrigin.y, r, b + 1);
    dc.DrawLine(previewOrigin.x, b, r + 1, b);
}

void Color::drawHueField(wxDC& dc) {
    // With a pen each 3 by 6 block would get an outline that hides its colour. The 60 by 30 blocks
    // fill 180 by 180 pixels inside the border drawn afterwards.
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 60; ++j) {
            const CRgb c = hueColour(j, i);
            dc.SetBrush(wxBrush(wxColour(c.red, c.green, c.blue)));
            dc.DrawRectangle(230 + 3 * j, 7 + 6 * i, 3, 6);
        }
    dc.SetPen(wxPen(wxColour(127, 127, 127)));
    dc.DrawLine(229, 6, 229, 187);
    dc.DrawLine(229, 6, 410, 6);
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawLine(410, 6, 410, 188);
    dc.DrawLine(229, 187, 411, 187);
}

void Color::drawSelectionFrame(wxDC& dc, bool draw) {
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxPoint at = cellOrigin(selMode, selIndex);
    // The transparent brush keeps the cell inside visible. The frames lie one and three pixels
    // outside the 20 by 17 cell, within the gap of 5.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(draw ? *wxBLACK_PEN : wxPen(face));
    dc.DrawRectangle(at.x - 1, at.y - 1, 22, 19);
    dc.SetPen(draw ? wxPen(wxColour(127, 127, 127), 1, wxPENSTYLE_DOT) : wxPen(face));
    dc.DrawRectangle(at.x - 3, at.y - 3, 26, 23);
}

// The toolkit draws only while it paints: a changed selection repaints the
// dialog, whose paint draws the frame at its new place.
void Color::selectBasicColour(int index) {
    selIndex = index;
    selMode = 1;
    // The index isn't checked here, so callers must pass 0 to 47.
    const CRgb& c = basic[index];
    colourData.SetColour(wxColour(c.red, c.green, c.blue));
    Refresh(false);
    showCurrentColour();
}

void Color::selectCustomColour(int index) {
    selIndex = index;
    selMode = 2;
    // Valid indexes are 0 to 15.
    const CRgb& c = custom[index];
    colourData.SetColour(wxColour(c.red, c.green, c.blue));
    Refresh(false);
    showCurrentColour();
}

void Color::showCurrentColour() {
    const wxColour c = colourData.GetColour();
    // An invalid colour is shown as black.
    preview = c.IsOk() ? CRgb{c.Red(), c.Green(), c.Blue()} : CRgb{};
    const int values[6] = {preview.red, preview.green, preview.blue, 0, 0, luminance(preview)};
    for (int n = 0; n < 3; ++n)
        if (sliders[n])
            sliders[n]->SetValue(values[n]);
    for (int n = 0; n < 6; ++n)
        if (numbers[n])
            numbers[n]->ChangeValue(std::to_wstring(values[n]));
    if (GetHandle())
        RefreshRect(wxRect(previewOrigin, previewSize + wxSize(2, 2)), false);
}

std::array<std::wstring, 6> Color::getNumberTexts() const {
    std::array<std::wstring, 6> texts;
    for (int n = 0; n < 6; ++n)
        texts[n] = numbers[n] ? numbers[n]->GetValue().ToStdWstring() : std::wstring();
    return texts;
}

int Color::ShowModal() { return wxDialog::ShowModal(); }

// Replaces one component and keeps the other two: blue moved to 64 turns (255, 127, 0) into (255,
// 127, 64). The grid selection stays where it was.
void Color::onSlider(int component, wxCommandEvent& event) {
    const wxColour c = colourData.GetColour().IsOk() ? colourData.GetColour() : *wxBLACK;
    int rgb[3] = {c.Red(), c.Green(), c.Blue()};
    rgb[component] = event.GetInt();
    colourData.SetColour(wxColour(rgb[0], rgb[1], rgb[2]));
    showCurrentColour();
}

void Color::OnRedSlider(wxCommandEvent& event) { onSlider(0, event); }
void Color::OnGreenSlider(wxCommandEvent& event) { onSlider(1, event); }
void Color::OnBlueSlider(wxCommandEvent& event) { onSlider(2, event); }

void Color::OnAddCustom(wxCommandEvent&) {
    // With a basic colour selected, the first custom slot is overwritten; otherwise the selected
    // slot is. The selection then stays there, so adding again replaces the same slot.
    if (selMode != 2) {
        selIndex = 0;
        selMode = 2;
    }
    custom[selIndex] = preview;
    const wxColour c(preview.red, preview.green, preview.blue);
    colourData.SetColour(c);
    // The grid draws from custom while callers read colourData, so both need the new colour.
    colourData.SetCustomColour(selIndex, c);
    Refresh(false);
}

void Color::OnPaint(wxPaintEvent&) {
    // Windows repeats the paint request until a paint DC has been created for it.
    wxPaintDC dc(this);
    drawBasicGrid(dc);
    drawCustomGrid(dc);
    drawPreview(dc);
    drawHueField(dc);
    drawSelectionFrame(dc, true);
}

void Color::OnCloseWindow(wxCloseEvent&) {
    // A modeless dialog has no modal loop to end.
    if (IsModal())
        EndModal(resultCancel);
    else
        Destroy();
}

void Color::OnMouseEvent(wxMouseEvent& event) {
    if (event.LeftDown()) {
        const CColourHit hit = hitTestColourGrids(event.GetX(), event.GetY());
        if (hit.mode == 1)
            selectBasicColour(hit.index);
        else if (hit.mode == 2)
            selectCustomColour(hit.index);
    }
    // Skipping lets the toolkit go on with its own mouse handling.
    event.Skip();
}

void Color::eventAddCustom(wxCommandEvent& e) { QLN_GUI_GUARD("Dialog::Color::OnAddCustom", OnAddCustom(e)); }
void Color::eventRedSlider(wxCommandEvent& e) { QLN_GUI_GUARD("Dialog::Color::OnRedSlider", OnRedSlider(e)); }
void Color::eventGreenSlider(wxCommandEvent& e) { QLN_GUI_GUARD("Dialog::Color::OnGreenSlider", OnGreenSlider(e)); }
void Color::eventBlueSlider(wxCommandEvent& e) { QLN_GUI_GUARD("Dialog::Color::OnBlueSlider", OnBlueSlider(e)); }
void Color::eventPaint(wxPaintEvent& e) { QLN_GUI_GUARD("Dialog::Color::OnPaint", OnPaint(e)); }
void Color::eventCloseWindow(wxCloseEvent& e) { QLN_GUI_GUARD("Dialog::Color::OnCloseWindow", OnCloseWindow(e)); }
void Color::eventMouse(wxMouseEvent& e) { QLN_GUI_GUARD("Dialog::Color::OnMouseEvent", OnMouseEvent(e)); }

} // namespace Dialog
