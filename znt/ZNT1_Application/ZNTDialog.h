#pragma once
// The portable dialog: a template of the language library, the controls the
// dialog code registers by item id (each with an optional enabling condition
// and binder), and the hooks a subclass overrides. Values travel into the
// controls at init and back into the caller's variables only when the run
// ends with an item other than Cancel.
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZNTControl.h"
#include "ZNTControlID.h"
#include "ZNTEvent.h"
#include "ZNTVarBinder.h"

class ZNT_Native_Dialog;

class ZNTDialog : public ZNTCtlParent {
public:
    struct Registration {
        std::unique_ptr<ZNTCoreControl> control;
        std::unique_ptr<ZNTControlID> condition;
        std::unique_ptr<ZNTVarBinder> binder;
        int32_t kind = 0;
    };

    // Parent kind 5: a modal run is parented to the host's dialog parent window.
    ZNTDialog(int32_t templateID, int32_t parentKind);
    ZNTDialog(const ZNTDialog&) = delete;
    ZNTDialog& operator=(const ZNTDialog&) = delete;

    HWND GetWindow() const override;
    ZNT_Native_Dialog* GetNativeDialog() const override;
    ZNTDialog* GetDialog() override { return this; }
    ~ZNTDialog() override;
    virtual ZNTControlID DoModal();
    virtual bool DoModeless();
    virtual void EndDialog(ZNTControlID item);
    virtual void EndDialog(bool cancelled);
    virtual bool ControlsToValues();
    virtual bool OnInit();
    virtual bool CanOK();
    virtual bool CanCancel();
    virtual void OnItemHit(const ZNTEvent& event);
    virtual void OnPaint();
    virtual void UpdateEnabling();
    virtual bool HandleEvent(const ZNTEvent& event);
    virtual void PaintStamp();
    virtual void ValuesToControls();
    virtual void StoreValues();
    // Layout of a dialog without a template.
    virtual void LayoutControls();
    virtual RECT CalcLayoutSize();
    virtual void PlaceButtons();

    void SetTitle(const std::string& title);
    const std::string& GetTitle() const { return mTitle; }
    int32_t GetTemplateID() const { return mTemplateID; }

    // Registration; the dialog keeps copies of what it is given.
    void AddControl(ZNTControlID id, const ZNTControlID* condition = nullptr, ZNTVarBinder* binder = nullptr);
    void AddButton(ZNTControlID id, ZNTButtonCallback callback = nullptr, const ZNTControlID* condition = nullptr);
    void AddCheckBox(ZNTControlID id, const ZNTControlID* condition = nullptr, ZNTVarBinder* binder = nullptr);
    void AddRadioButtonGroup(ZNTControlID id, int32_t count, int32_t option, const ZNTControlID* condition = nullptr,
                             ZNTVarBinder* binder = nullptr);
    void AddStaticText(ZNTControlID id, const ZNTControlID* condition = nullptr, ZNTVarBinder* binder = nullptr);
    void AddEditText(ZNTControlID id, const ZNTControlID* condition = nullptr, ZNTVarBinder* binder = nullptr);
    void AddListBox(ZNTControlID id, const std::vector<std::string>* lines, int32_t option,
                    const ZNTControlID* condition = nullptr, ZNTVarBinder* binder = nullptr);
    void AddPopUpList(ZNTControlID id, const std::vector<std::string>* lines, int32_t option,
                      const ZNTControlID* condition = nullptr, ZNTVarBinder* binder = nullptr);
    void RegisterControl(const ZNTCoreControl& control, const ZNTVarBinder* binder, const ZNTControlID* condition);

    // Access by item id.
    ZNTCoreControl* GetControl(ZNTControlID id);
    ZNTCoreControl* FindControl(ZNTControlID id);
    int32_t GetControlKind(ZNTControlID id);
    ZNTButton* GetButton(ZNTControlID id);
    ZNTCheckBox* GetCheckBox(ZNTControlID id);
    ZNTRadioButton* GetRadioButton(ZNTControlID id);
    ZNTEditText* GetEditText(ZNTControlID id);
    ZNTStaticText* GetStaticText(ZNTControlID id);
    ZNTListBox* GetListBox(ZNTControlID id);
    ZNTPopUpList* GetPopUpList(ZNTControlID id);
    ZNTPopUpMenu* GetPopUpMenu(ZNTControlID id);

    const std::map<ZNTControlID, Registration>& Registrations() const { return mControls; }

    std::map<ZNTControlID, Registration> mControls;
    int32_t mTemplateID;
    std::string mTitle;
    bool mShowStamp = true;

private:
    ZNT_Native_Dialog* mNative;
};

// The library's version text, shown in the product stamp.
std::string ZNTGetLibraryVersionText();
