#pragma once
// The layer's colour chooser: 48 basic and 16 custom colours in two grids,
// a hue field, a preview, red, green and blue sliders and six read-only
// number fields. Registered with the toolkit under the class name "Color".
#include <wx/cmndata.h>
#include <wx/colourdata.h>
#include <wx/dialog.h>

#include <array>

class wxDC;
class wxSlider;
class wxTextCtrl;

namespace Dialog {

struct CRgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const CRgb&) const = default;
};

// Block (j, i) of the hue field: j 0..59 across, i 0..29 down.
CRgb hueColour(int j, int i);
int luminance(const CRgb& colour);
// What a left click at (x, y) selects: mode 1 basic, 2 custom, 0 nothing.
struct CColourHit {
    int mode = 0;
    int index = 0;
};
CColourHit hitTestColourGrids(int x, int y);
extern const std::array<CRgb, 48> c_BasicColours;

class Color : public wxDialog {
public:
    enum : int { idColourButton = 3000, idRedSlider = 3001, idGreenSlider = 3002, idBlueSlider = 3003 };

    // No window: create() makes and prepares it.
    Color();
    bool create(wxWindow* parent, const wxColourData& data);

    virtual void measureLayout();
    virtual void buildControls();
    virtual void loadColours();
    virtual void drawBasicGrid(wxDC& dc);
    virtual void drawCustomGrid(wxDC& dc);
    virtual void drawPreview(wxDC& dc);
    virtual void drawHueField(wxDC& dc);
    virtual void drawSelectionFrame(wxDC& dc, bool draw);
    virtual void selectBasicColour(int index);
    virtual void selectCustomColour(int index);
    int ShowModal() override;

    void OnAddCustom(wxCommandEvent& event);
    void OnRedSlider(wxCommandEvent& event);
    void OnGreenSlider(wxCommandEvent& event);
    void OnBlueSlider(wxCommandEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnMouseEvent(wxMouseEvent& event);

    const wxColourData& getColourData() const { return colourData; }
    CRgb getPreviewColour() const { return preview; }
    int getSelectionIndex() const { return selIndex; }
    int getSelectionMode() const { return selMode; }
    // The six number fields as shown.
    std::array<std::wstring, 6> getNumberTexts() const;

private:
    void showCurrentColour();
    void onSlider(int component, wxCommandEvent& event);
    void drawCell(wxDC& dc, int x, int y, const CRgb& colour);
    wxPoint cellOrigin(int mode, int index) const;

    void eventAddCustom(wxCommandEvent& event);
    void eventRedSlider(wxCommandEvent& event);
    void eventGreenSlider(wxCommandEvent& event);
    void eventBlueSlider(wxCommandEvent& event);
    void eventPaint(wxPaintEvent& event);
    void eventCloseWindow(wxCloseEvent& event);
    void eventMouse(wxMouseEvent& event);

    wxColourData colourData;
    std::array<CRgb, 48> basic{};
    std::array<CRgb, 16> custom{};
    CRgb preview;
    int selIndex = 0;
    int selMode = 1;
    std::array<wxSlider*, 3> sliders{};
    std::array<wxTextCtrl*, 6> numbers{};

    // Layout (pixels).
    wxPoint basicOrigin, customOrigin, previewOrigin;
    wxSize basicExtent, customExtent, cellSize, previewSize;
    int gap = 0, sliderSpacing = 0, buttonRowY = 0, addButtonX = 0;

    wxDECLARE_DYNAMIC_CLASS(Color);
    wxDECLARE_EVENT_TABLE();
};

} // namespace Dialog
