#pragma once
// The Windows half of the portable controls: each finds its item's window in
// the open dialog (by item id, anew on every call) and speaks the standard
// controls' messages. Failures are internal-error reports, after which the
// operation answers its neutral value.
#include <windows.h>

#include <cstdint>
#include <string>

class ZNTCoreControl;
class ZNTControlID;

class ZNT_Native_Control {
public:
    explicit ZNT_Native_Control(ZNTCoreControl* control) : mControl(control) {}
    ZNT_Native_Control(const ZNT_Native_Control&) = delete;
    ZNT_Native_Control& operator=(const ZNT_Native_Control&) = delete;
    virtual ~ZNT_Native_Control() = default;

    virtual bool HasWindow() { return mHwnd != nullptr; }
    virtual void Create(const RECT& rect, const ZNTControlID* id);
    virtual RECT GetPreferredRect();
    virtual void GetRect(RECT& rect);
    virtual void SetRect(const RECT& rect);
    virtual LONG GetTextExtent(const std::string& text, LONG* width, LONG* height);
    virtual std::string GetText();
    virtual void SetText(const std::string& text);
    virtual void Enable(bool enable);
    virtual void Show(bool show);
    virtual bool IsShown() { return mShown; }
    virtual void SetFocus();
    virtual bool IsSpecial() { return false; }

    // The item's window: the one made by Create for a dialog without a
    // template, else the template item with the control's id.
    HWND ControlHwnd();

protected:
    HWND ParentWindow();
    LRESULT Send(UINT message, WPARAM w, LPARAM l) { return SendMessageA(ControlHwnd(), message, w, l); }

    ZNTCoreControl* mControl;
    HWND mHwnd{};
    bool mShown = false;
};

class ZNT_Native_Button : public ZNT_Native_Control {
public:
    using ZNT_Native_Control::ZNT_Native_Control;
};

class ZNT_Native_EditText : public ZNT_Native_Control {
public:
    using ZNT_Native_Control::ZNT_Native_Control;
    virtual void SetSelection(int32_t start, int32_t end);
    virtual bool GetSelection(int32_t& start, int32_t& end);
    virtual void ReplaceSelection(const std::string& text);
    virtual bool GetState();
    virtual std::string GetSelectedText();
};

class ZNT_Native_VisibleList : public ZNT_Native_Control {
public:
    using ZNT_Native_Control::ZNT_Native_Control;
    bool IsSpecial() override { return true; }
    virtual void InsertLine(int32_t line, const std::string& text) = 0;
    virtual void DeleteLine(int32_t line) = 0;
    virtual void Clear() = 0;
    virtual void SetLine(int32_t line, const std::string& text);
    virtual void Select(int32_t line, bool on) = 0;
    virtual int32_t Count() = 0;
    virtual std::string GetLine(int32_t pos) = 0;
    virtual bool IsSelected(int32_t line) = 0;
    virtual void Nothing() {}
};

class ZNT_Native_ListBox : public ZNT_Native_VisibleList {
public:
    using ZNT_Native_VisibleList::ZNT_Native_VisibleList;
    void InsertLine(int32_t line, const std::string& text) override;
    void DeleteLine(int32_t line) override;
    void Clear() override;
    void Select(int32_t line, bool on) override;
    int32_t Count() override;
    std::string GetLine(int32_t pos) override;
    bool IsSelected(int32_t line) override;
};

class ZNT_Native_PopUpList : public ZNT_Native_VisibleList {
public:
    using ZNT_Native_VisibleList::ZNT_Native_VisibleList;
    void InsertLine(int32_t line, const std::string& text) override;
    void DeleteLine(int32_t line) override;
    void Clear() override;
    void Select(int32_t line, bool on) override;
    int32_t Count() override;
    std::string GetLine(int32_t pos) override;
    bool IsSelected(int32_t line) override;
};

class ZNT_Native_CheckBox : public ZNT_Native_Control {
public:
    using ZNT_Native_Control::ZNT_Native_Control;
    virtual void SetChecked(bool checked);
    virtual bool IsChecked();
    // The window toggles itself (an automatic check box).
    virtual bool IsAutoCheck();
};

class ZNT_Native_RadioButton : public ZNT_Native_Control {
public:
    using ZNT_Native_Control::ZNT_Native_Control;
    virtual void SetChecked(bool checked);
    virtual bool IsChecked();
    // The window checks itself (an automatic radio button).
    virtual bool IsAutoCheck();
};

// Registers "ZNT_Win_Picture" for the plug-in's module unless it has it.
void ZNTRegisterPictureClass();
