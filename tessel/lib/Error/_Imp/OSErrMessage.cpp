/*
 * Turns a Windows error code into a message whose text the system supplies. The constructor stores
 * GetLastError() at once, while doLoad() fetches the text only when it is asked for, so the object
 * must be built right after the failed call.
 */
#include <windows.h>

#include "Error/Message.h"

namespace Error {

std::string COSErrMessage::COSMessageLoader::doLoad(std::uint32_t code) const {
    LPSTR buffer = nullptr;
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    std::string text = "Windows error #" + std::to_string(code) + ": \"";
    // If FormatMessageA fails, the quotes stay empty but the code is still shown. Line breaks are
    // dropped to keep the text on one line.
    if (length != 0 && buffer) {
        for (DWORD i = 0; i < length; ++i)
            if (buffer[i] != '\r' && buffer[i] != '\n')
                text += buffer[i];
    }
    if (buffer)
        LocalFree(buffer);
    return text + "\"";
}

const COSErrMessage::COSMessageLoader& COSErrMessage::COSMessageLoader::instance() {
    static const COSMessageLoader loader;
    return loader;
}

COSErrMessage::COSErrMessage() : CMessage(GetLastError(), COSMessageLoader::instance()) {}

CParameter* COSErrMessage::clone() const {
    return new COSErrMessage(*this);
}

} // namespace Error
