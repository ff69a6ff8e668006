#pragma once
// Reading the texts and parameters of the library's exceptions in tests.
#include "Error/Error.h"

#include <string>

namespace test {

// The message text with its placeholders resolved.
inline std::wstring textOf(const Error::CException& e) {
    return e.getData().message.getText(true);
}

inline bool hasParam(const Error::CException& e, const char* name) {
    for (const Strings::CParameter& p : e.getData().message.getParameters())
        if (p.name == name)
            return true;
    return false;
}

// The first parameter of that name, "(none)" when there is none.
inline std::wstring param(const Error::CException& e, const char* name) {
    for (const Strings::CParameter& p : e.getData().message.getParameters())
        if (p.name == name)
            return p.value;
    return L"(none)";
}

} // namespace test
