#pragma once
// The framework's question dialog (two or three buttons with the caller's
// captions) and its one-line text editor, both modal over the host.
#include <windows.h>

#include <string>

#include "ZNTDialog.h"

class ZNTAskDialog : public ZNTDialog {
public:
    // The item of the button that ended the dialog: 1 or 2.
    static LONG Ask(const std::string& message, const std::string& first, const std::string& second);
    // 1, 2 or 3.
    static LONG AskThreeButtons(const std::string& message, const std::string& first, const std::string& second,
                                const std::string& third);

    ZNTAskDialog(int32_t templateID, const std::string& message, const std::string& first, const std::string& second,
                 const std::string* third);
    ~ZNTAskDialog() override;

    bool OnInit() override;
    void OnItemHit(const ZNTEvent& event) override;

private:
    const std::string& mMessage;
    const std::string& mFirst;
    std::string mSecond;
    const std::string* mThird;
};

class ZNTTextEditDialogClass : public ZNTDialog {
public:
    // True when the user confirmed with OK; `value` then holds the edited
    // text, else it is unchanged.
    static bool Edit(const std::string& prompt, std::string& value);

    ZNTTextEditDialogClass(const std::string& prompt, std::string& value);
    bool OnInit() override;

private:
    const std::string& mPrompt;
};
