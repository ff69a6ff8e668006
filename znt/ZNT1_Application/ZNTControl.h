/*
 * Declares the controls a dialog registers, shows and reads back. ZNTCoreControl sets the common
 * interface, and the kinds below it add their own state and a typed pointer to a native
 * counterpart; list boxes and pop-up lists share ZNTVisibleList, and a radio group extends a radio
 * button. For a bound control, ValueToControl carries the value to the window when the dialog
 * starts, and Validate followed by ControlToValue carries it back when the dialog is asked to
 * close. In between, HandleEvent receives the item hits, and GetState feeds the conditions that
 * enable other items.
 */
#pragma once
// The portable controls of the ZNT dialog layer: one object per template item
// the dialog code handles, named by item id, owned by its dialog and backed by
// a native control that finds the item's window while the dialog is open.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ZNTControlID.h"
#include "ZNTEvent.h"

// Below, these classes appear only as pointers and references, so declarations are enough and
// users of this header do not pull in the native headers through it.
class ZNTDialog;
class ZNTVarBinder;
class ZNT_Native_Dialog;
class ZNT_Native_Control;
class ZNT_Native_Button;
class ZNT_Native_CheckBox;
class ZNT_Native_RadioButton;
class ZNT_Native_EditText;
class ZNT_Native_VisibleList;
class ZNT_Native_ListBox;
class ZNT_Native_PopUpList;

// What a control asks of its parent dialog.
class ZNTCtlParent {
public:
    virtual HWND GetWindow() const = 0;
    virtual ZNT_Native_Dialog* GetNativeDialog() const = 0;
    virtual ZNTDialog* GetDialog() = 0;

protected:
    // Protected, so nobody can delete a parent through this interface: a control refers to its
    // parent but does not own it.
    virtual ~ZNTCtlParent() = default;
};

class ZNTAutoBase {
public:
    // Virtual because the dialog holds its controls through a base pointer; deleting one must run
    // the destructor of its real kind.
    virtual ~ZNTAutoBase() = default;
};

// Control kinds.
enum : int32_t {
    // Kind 0 is also what ZNTDialog::GetControlKind returns for an id that is not registered, so 0
    // alone does not prove that a control exists.
    kZNTControl = 0, kZNTButton = 1, kZNTCheckBox = 2, kZNTRadioButton = 3, kZNTRadioGroup = 4,
    kZNTStaticText = 5, kZNTEditText = 6, kZNTListBox = 8, kZNTPopUpList = 9, kZNTPopUpMenu = 10
};

// List options.
enum : int32_t { ZNTListSorted = 0x4, ZNTListByIndex = 0x10, ZNTListNoDefaultSelection = 0x40 };

class ZNTCoreControl : public ZNTAutoBase {
public:
    ZNTCoreControl(ZNTCtlParent* parent, ZNTControlID id);
    ZNTCoreControl(const ZNTCoreControl& other); // the copy starts with no stored text
    // Deleting it here also removes the implicit assignment of the derived classes, which would
    // otherwise copy their raw mNative pointers from one control to another.
    ZNTCoreControl& operator=(const ZNTCoreControl&) = delete;
    ~ZNTCoreControl() override = default;

    virtual std::string GetText();
    virtual void GetRect(RECT& rect);
    virtual int32_t GetKind() const { return kZNTControl; }
    // The on/off value that ZNTControlID::Evaluate reads for enabling conditions. A kind that can
    // serve as a condition overrides it, for example with its checked state or with having a
    // selection.
    virtual bool GetState();
    // Changes only the string in this object; the window's text goes through SetText.
    virtual void SetStoredText(const std::string& text) { mStoredText = text; }
    virtual std::string GetStoredText() const { return mStoredText; }
    // Layout of dialogs without a template: creates the item window, and
    // the size it needs (characters and lines where the kind uses them).
    virtual void Create(const RECT& rect, const ZNTControlID* id);
    // The dialog's layout uses only the width and height of the result, not its position, and
    // calls this with 0, 0 when it has no wish for characters or lines.
    virtual RECT CalcSize(int32_t characters, int32_t lines);
    virtual bool HasWindow();
    // For a control registered with a condition, the dialog calls this again after Init and after
    // item hits, so a state set by hand lasts only until the next such update.
    virtual void Enable(bool enable);
    virtual void Show(bool show);
    virtual void SetText(const std::string& text);
    virtual void SetFocus();
    virtual void SetRect(const RECT& rect);
    // Runs during Init, after the control has handled the Init event and before the dialog's
    // OnInit.
    virtual void ValueToControl(ZNTVarBinder& binder);
    // Asked of the bound controls before any ControlToValue runs. Returning false keeps the dialog
    // from storing any value, so a check here protects the other controls' variables too.
    virtual bool Validate(ZNTVarBinder& binder);
    virtual void ControlToValue(ZNTVarBinder& binder);
    // The dialog passes an item hit to every registered control, not just the one that was hit, so
    // an override has to compare the event's item itself. The dialog does not use the result.
    virtual bool HandleEvent(const ZNTEvent& event);
    virtual bool IsSpecial() const { return false; }
    virtual ZNT_Native_Control* GetNativeControl() = 0;
    // Returns a new object that the caller owns; registration keeps this copy and not the control
    // it was given. Each concrete class must override it with its own type. If ZNTStaticText did
    // not, the dialog would keep a plain ZNTEditText while recording the static text kind taken
    // from the original.
    virtual ZNTCoreControl* Clone() const = 0;

    ZNTDialog* GetDialog() const;
    ZNTCtlParent* GetParent() const { return mParent; }

    std::string mStoredText;
    ZNTControlID mID;
    // Not owned; it has to stay valid as long as the control uses it.
    ZNTCtlParent* mParent;
    LONG_PTR mUserData = 0;
};

class ZNTControl : public ZNTCoreControl {
public:
    ZNTControl(ZNTCtlParent* parent, ZNTControlID id);
    ZNTControl(const ZNTControl& other);
    ~ZNTControl() override;
    ZNT_Native_Control* GetNativeControl() override;
    ZNTCoreControl* Clone() const override { return new ZNTControl(*this); }

private:
    // A raw pointer, which is why the copy constructor and destructor are declared by hand: a
    // defaulted copy would leave two controls pointing at one native object. The other kinds with
    // an mNative follow the same pattern.
    ZNT_Native_Control* mNative;
};

using ZNTButtonCallback = void (*)(ZNTDialog* dialog, const ZNTEvent& event);

class ZNTButton : public ZNTCoreControl {
public:
    ZNTButton(ZNTCtlParent* parent, ZNTControlID id, ZNTButtonCallback callback = nullptr);
    ZNTButton(const ZNTButton& other);
    ~ZNTButton() override;
    int32_t GetKind() const override { return kZNTButton; }
    bool HandleEvent(const ZNTEvent& event) override;
    ZNT_Native_Control* GetNativeControl() override;
    ZNTCoreControl* Clone() const override { return new ZNTButton(*this); }
    virtual void SetCallback(ZNTButtonCallback callback) { mCallback = callback; }

private:
    ZNT_Native_Button* mNative;
    // Null by default. A plain function pointer carries no state, so the callback gets the dialog
    // and the event as arguments.
    ZNTButtonCallback mCallback;
};

class ZNTCheckBox : public ZNTCoreControl {
public:
    ZNTCheckBox(ZNTCtlParent* parent, ZNTControlID id);
    ZNTCheckBox(const ZNTCheckBox& other);
    ~ZNTCheckBox() override;
    int32_t GetKind() const override { return kZNTCheckBox; }
    bool GetState() override { return IsChecked(); }
    void ValueToControl(ZNTVarBinder& binder) override;
    void ControlToValue(ZNTVarBinder& binder) override;
    bool HandleEvent(const ZNTEvent& event) override;
    ZNT_Native_Control* GetNativeControl() override;
    ZNTCoreControl* Clone() const override { return new ZNTCheckBox(*this); }
    virtual bool IsChecked();
    virtual void SetChecked(bool checked);

private:
    ZNT_Native_CheckBox* mNative;
};

class ZNTRadioButton : public ZNTCoreControl {
public:
    ZNTRadioButton(ZNTCtlParent* parent, ZNTControlID id);
    ZNTRadioButton(const ZNTRadioButton& other);
    ~ZNTRadioButton() override;
    int32_t GetKind() const override { return kZNTRadioButton; }
    bool GetState() override { return IsChecked(); }
    ZNT_Native_Control* GetNativeControl() override;
    ZNTCoreControl* Clone() const override { return new ZNTRadioButton(*this); }
    virtual void SetChecked(bool checked);
    virtual bool IsChecked();

    // Gives the native radio button with its own type, where GetNativeControl gives only the
    // common base.
    ZNT_Native_RadioButton* GetNativeRadio() { return mNative; }

private:
    ZNT_Native_RadioButton* mNative;
};

// A run of radio buttons first … first + count - 1 bound to the index of the
// checked one; the group itself is the control of the first button.
class ZNTRadioButtonGroup : public ZNTRadioButton {
public:
    ZNTRadioButtonGroup(ZNTCtlParent* parent, ZNTControlID first, int32_t count, int32_t option);
    // Defaulting is enough because the group adds only numbers; the native pointer is dealt with
    // by the copy constructor of ZNTRadioButton.
    ZNTRadioButtonGroup(const ZNTRadioButtonGroup& other) = default;
    ~ZNTRadioButtonGroup() override = default;
    // Must differ from the kind of a single radio button: RegisterControl lets a second
    // registration under the same id update the binder and condition only between groups.
    int32_t GetKind() const override { return kZNTRadioGroup; }
    bool GetState() override;
    // The dialog enables only registered objects, and AddRadioButtonGroup registers the whole run
    // as this one object, so the other buttons depend on this override.
    void Enable(bool enable) override;
    void ValueToControl(ZNTVarBinder& binder) override;
    void ControlToValue(ZNTVarBinder& binder) override;
    bool HandleEvent(const ZNTEvent& event) override;
    ZNTCoreControl* Clone() const override { return new ZNTRadioButtonGroup(*this); }

    void SelectButton(ZNTControlID id);
    void SelectIndex(int32_t index);
    ZNTControlID GetCheckedId();
    int32_t GetCheckedIndex();
    bool Contains(ZNTControlID id) const;

private:
    // With mFirst 10 and mCount 3 the run is items 10, 11 and 12.
    int32_t mFirst;
    int32_t mCount;
    int32_t mOption;
};

class ZNTEditText : public ZNTCoreControl {
public:
    // Option 8: a window made without a template takes numbers only.
    ZNTEditText(ZNTCtlParent* parent, ZNTControlID id, uint32_t options = 0);
    ZNTEditText(const ZNTEditText& other);
    ~ZNTEditText() override;
    int32_t GetKind() const override { return kZNTEditText; }
    bool GetState() override;
    void Create(const RECT& rect, const ZNTControlID* id) override;
    ZNT_Native_Control* GetNativeControl() override;
    ZNTCoreControl* Clone() const override { return new ZNTEditText(*this); }
    virtual void SetSelection(int32_t start, int32_t end);
    virtual bool GetSelection(int32_t& start, int32_t& end);
    virtual void ReplaceSelection(const std::string& text);
    virtual std::string GetSelectedText();
    virtual bool HasSelection();

    uint32_t mOptions;

private:
    ZNT_Native_EditText* mNative;
};

// Since it derives from ZNTEditText, a dynamic_cast to ZNTEditText also accepts a static text, and
// GetEditText returns it. Code that must tell the two apart has to look at the kind, as
// StoreValues does to avoid reading labels back into variables.
class ZNTStaticText : public ZNTEditText {
public:
    ZNTStaticText(ZNTCtlParent* parent, ZNTControlID id) : ZNTEditText(parent, id) {}
    ZNTStaticText(const ZNTStaticText& other) = default;
    int32_t GetKind() const override { return kZNTStaticText; }
    ZNTCoreControl* Clone() const override { return new ZNTStaticText(*this); }
};

// The part shared by list boxes and pop-up lists. It stays abstract: a concrete list supplies its
// native side through GetNativeList and holds the pointer itself, so the copy constructor can be
// defaulted at this level.
class ZNTVisibleList : public ZNTCoreControl {
public:
    using Lines = std::vector<std::string>;

    ZNTVisibleList(ZNTCtlParent* parent, ZNTControlID id, const Lines* initial, int32_t options);
    ZNTVisibleList(const ZNTVisibleList& other) = default;
    // As a condition, a list counts as on while at least one line is selected.
    bool GetState() override { return SelCount() > 0; }
    void ValueToControl(ZNTVarBinder& binder) override;
    void ControlToValue(ZNTVarBinder& binder) override;
    bool HandleEvent(const ZNTEvent& event) override;

    virtual void SetLines(const Lines& lines, const std::string* select = nullptr);
    virtual void InsertLines(const Lines& lines, int32_t position);
    virtual void InsertLine(const std::string& line, int32_t position);
    virtual std::string GetLine(int32_t index);
    virtual void DeleteLines(const std::vector<int32_t>& indexes);
    virtual void DeleteLine(int32_t index);
    virtual void Clear();
    virtual void SetLine(int32_t index, const std::string& text);
    virtual void Select(int32_t index, bool select, bool exclusive);
    virtual bool SelectLine(const std::string& text);
    virtual int32_t Count();
    virtual Lines GetLines();
    virtual bool IsSelected(int32_t index);
    virtual int32_t GetFirstSelected();
    virtual std::string GetSelectedLine();
    virtual int32_t SelCount();
    virtual std::vector<int32_t> GetSelection();
    virtual Lines GetSelectedLines();
    virtual void Nothing(int32_t) {}
    virtual Lines& Sort(Lines& lines);
    virtual ZNT_Native_VisibleList* GetNativeList() = 0;

    Lines mInitialLines;
    // Holds the ZNTList flags, which are separate bits and can be combined: sorted and by index
    // together give 0x4 | 0x10 = 0x14.
    int32_t mOptions;

protected:
    void SelectByText(const std::string& text);
};

class ZNTListBox : public ZNTVisibleList {
public:
    ZNTListBox(ZNTCtlParent* parent, ZNTControlID id, const Lines* initial = nullptr, int32_t options = 0);
    ZNTListBox(const ZNTListBox& other);
    ~ZNTListBox() override;
    int32_t GetKind() const override { return kZNTListBox; }
    RECT CalcSize(int32_t characters, int32_t lines) override;
    ZNT_Native_Control* GetNativeControl() override;
    ZNTCoreControl* Clone() const override { return new ZNTListBox(*this); }
    ZNT_Native_VisibleList* GetNativeList() override;

private:
    ZNT_Native_ListBox* mNative;
};

class ZNTPopUpList : public ZNTVisibleList {
public:
    ZNTPopUpList(ZNTCtlParent* parent, ZNTControlID id, const Lines* initial = nullptr, int32_t options = 0);
    ZNTPopUpList(const ZNTPopUpList& other);
    ~ZNTPopUpList() override;
    int32_t GetKind() const override { return kZNTPopUpList; }
    void ValueToControl(ZNTVarBinder& binder) override;
    bool HandleEvent(const ZNTEvent& event) override;
    ZNT_Native_Control* GetNativeControl() override;
    ZNTCoreControl* Clone() const override { return new ZNTPopUpList(*this); }
    ZNT_Native_VisibleList* GetNativeList() override;

private:
    ZNT_Native_PopUpList* mNative;
};

// A pop-up menu control; no control of this system is one.
class ZNTPopUpMenu {
public:
    // Not derived from ZNTCoreControl, so it cannot be registered with a dialog, and
    // ZNTDialog::GetPopUpMenu returns null for every id.
    virtual ~ZNTPopUpMenu() = default;
};
