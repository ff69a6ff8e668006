#pragma once
// The layout half of every dialog: a small grammar of boxes, controls,
// spacers, labels and buttons, refitted after each step. All buttons come
// out the same size and all labels begun in one box the same width.
#include "Dict/DictEntryMap.h"

#include <wx/bitmap.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/validate.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Control {
class Base;
class Bitmap;
class Button;
class StaticText;
template <class T>
class EditTextTemplate;
} // namespace Control

namespace Window {

class Sizer {
public:
    // Which box receives the next item.
    enum ECurrent { curElement = 0, curHorizontal, curVertical, curGrid, curPushButtons, curDefaultButtons };
    // Places of AddButton.
    enum { placePushButtons = 0, placeDefaultButtons = 1, placeCurrent = 2 };

    Sizer(int16_t border, bool smallFont);
    virtual ~Sizer();

    wxSizer* GetTopBoxSizer();
    void SetTopSizer(uint32_t dialogStyle);
    void EnableBottomButtons();
    void AdjustWindowSize();

    void BeginAlignment(wxSizer* sizer, int proportion, int flag, int border);
    wxSizer* beginHorizontal(int proportion = 0, int flag = 0, int border = 0, int tag = 0, wxStaticBox* box = nullptr);
    wxSizer* beginVertical(int proportion = 0, int flag = 0, int border = 0, int tag = 0, wxStaticBox* box = nullptr);
    void EndAlignment(int orient);
    void endHorizontal();
    void endVertical();
    void endLabel();

    void AddSpace(int width, int height);
    void AddOwn(wxWindow* window, int proportion, int flag, int border, bool append = true);
    // Flag bits: 1 stretches, 2 stops the label's own resizing, 4 centres
    // vertically, 8 horizontally.
    Control::StaticText* addStaticText(const std::wstring& text, int flags, wxWindowID id, uint32_t lineLimit);
    Control::StaticText* addLabel(const std::wstring& text, int flags, wxWindowID id, uint32_t lineLimit);
    Control::Bitmap* addBitmap(const wxBitmap& image, bool bordered, wxWindowID id);
    Control::Bitmap* addBitmap(const char* const* xpm, bool bordered, wxWindowID id);
    Control::Button* AddButton(const std::wstring& text, int place, wxWindowID id, bool notEqualSized = false);
    Control::Button* AddButton(const Dict::CEntryKey& text, int place, wxWindowID id, bool notEqualSized = false);
    Control::EditTextTemplate<std::wstring>* addEditText(int16_t controlStyle, wxWindowID id, int width, int height,
                                                         const wxValidator& validator = wxDefaultValidator);
    Control::StaticText* BeginLabel(const std::wstring& text, bool proportional);

    void SetControlMinSize(wxWindow* window, int width, int height);
    void equalizeButtonSizes();
    void CallLastFitForWin();

    wxWindow* getLayoutWindow() const { return m_pWindow; }

protected:
    // The box chosen by m_eCurrent (asserting it exists).
    wxSizer* currentBox();
    // The parent of new controls: the dialog, or the static box around the
    // innermost open static-box sizer.
    wxWindow* controlParent() const;
    wxSizer* innermost() const { return m_BoxSizerVector.empty() ? nullptr : m_BoxSizerVector.back(); }

    std::list<std::pair<Control::Base*, wxSizer*>> m_ControlList;
    std::vector<Control::Button*> m_ButtonVector;
    std::multimap<wxSizer*, Control::StaticText*> m_LabelMap;
    wxWindow* m_pWindow = nullptr;
    bool m_bSmallFont;
    int16_t m_Border;
    bool m_bBottomButtons = false;
    wxSizer* m_pDefaultButtonBS = nullptr;
    wxSizer* m_pPushButtonBS = nullptr;
    wxSizer* m_pHorizontalBS = nullptr;
    wxSizer* m_pVerticalBS = nullptr;
    wxSizer* m_pElementBS = nullptr;
    wxSizer* m_pTopBS = nullptr;
    wxSizer* m_pGridBS = nullptr;
    std::vector<wxSizer*> m_BoxSizerVector;
    int m_eCurrent = curElement;
};

// Flags the toolkit accepts for an item of the box: no alignment with
// expand, none along the box's own direction.
int sizerFlagsFor(wxSizer* box, int flags);

} // namespace Window
