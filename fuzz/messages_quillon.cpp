// Placeholder resolution of Quillon's messages. The input's first line is the
// template, every further line a parameter "name=value"; a value that starts
// with "!" is a message of its own (the rest of the line, with the
// parameters before it), as messages are passed as parameters.
#include "Strings/StringsMessage.h"

#include "Error/Error.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    const auto lines = fuzz::split(data, size, "\n", 64);
    Strings::CParameterList<> params;
    for (size_t i = 1; i < lines.size(); ++i) {
        const auto eq = lines[i].find('=');
        const std::string name = lines[i].substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : lines[i].substr(eq + 1);
        if (!value.empty() && value[0] == '!') {
            const Strings::CMessage<> inner(fuzz::widen(value.substr(1)), params);
            params.add(name, inner);
        } else {
            params.add(name, fuzz::widen(value));
        }
    }
    try {
        const Strings::CMessage<> message(fuzz::widen(lines[0]), params);
        message.getText(true);
        const Strings::CMessage<> again(fuzz::widen(lines[0]), params);
        again.resolve(true);
        again.getNarrowText(false);
    } catch (const Error::CException&) {
        // A documented failure (a text the code page cannot hold).
    }
    return 0;
}
