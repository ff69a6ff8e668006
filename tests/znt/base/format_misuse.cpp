// Compiled by the tests only: a finished text passed as the format of a
// format form must fail to build; a literal format must not.
#include <string>

#include "ZNTAlert.h"
#include "ZNTErrorMessage.h"

void misuse(const std::string& text) {
#if defined(FORM_alert)
    ZNTAlert(text.c_str(), ZNTAlertInfo);
#elif defined(FORM_warning)
    gZNTErrorMessage().Warning(text.c_str());
#elif defined(FORM_error)
    gZNTErrorMessage().Error(text.c_str());
#else
    ZNTAlert("%s", ZNTAlertInfo, text.c_str());
    gZNTErrorMessage().Warning("%s", text.c_str());
#endif
}
