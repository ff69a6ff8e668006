#include "ZNTRestartDialog.h"

#include <windows.h>

#include "ZNTAlert.h"
#include "ZNTRestart.h"
#include "ZNTWinRestart.h"

void ZNTRestartDialog::Show() {
    ZNTRestartDialog dialog;
    dialog.DoModal();
}

ZNTRestartDialog::ZNTRestartDialog() : ZNTDialog(kTemplateID, 5) {
    AddEditText(kUserItem);
    AddEditText(kPasswordItem);
}

bool ZNTRestartDialog::OnInit() {
    ZNTRestart* service = ZNTRestart::GetInstance();
    if (!service)
        return true;
    if (service->GetUserName().empty()) {
        char name[257] = {};
        DWORD size = sizeof name;
        if (GetUserNameA(name, &size))
            service->SetUserName(name); // stays even when the dialog is cancelled
    }
    if (ZNTEditText* user = GetEditText(kUserItem))
        user->SetText(service->GetUserName());
    if (ZNTEditText* password = GetEditText(kPasswordItem)) {
        std::string text = service->GetPassword();
        password->SetText(text);
        ZNTWipe(text);
    }
    return true;
}

bool ZNTRestartDialog::CanOK() {
    ZNTRestart* service = ZNTRestart::GetInstance();
    if (!service)
        return true;
    if (ZNTEditText* user = GetEditText(kUserItem))
        service->SetUserName(user->GetText());
    if (ZNTEditText* password = GetEditText(kPasswordItem))
        service->SetPassword(password->GetText());
    // A computer restart keeps an automatic logon set up before: say whom it
    // logs on, as the user entered here is then not used.
    std::string logsOn;
    if (ZNTAutoLogonUser(logsOn))
        ZNTAlert(ZNTRestartKeptLogonText(logsOn, service->GetUserName()) + ".", ZNTAlertInfo);
    return true;
}
