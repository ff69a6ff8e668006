#pragma once
// The settings dialog of the computer-restart entry: the Windows user and
// the password of the automatic logon (item 4 a password field). It edits
// the service's fields; the next save writes them.
#include "ZNTDialog.h"

class ZNTRestartDialog : public ZNTDialog {
public:
    static constexpr int32_t kTemplateID = 30200;
    static constexpr int32_t kUserItem = 3;
    static constexpr int32_t kPasswordItem = 4;

    // Runs the dialog modally; the computer entry's dialog procedure.
    static void Show();

    ZNTRestartDialog();
    bool OnInit() override;
    bool CanOK() override;
};
