// Placeholder resolution of Tessel's messages. The input's first line is the
// template, every further line a parameter "name=value"; a value that starts
// with "!" is a message of its own (the rest of the line, with the
// parameters before it), as messages are passed as parameters.
#include "Error/Exception.h"
#include "Error/Message.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpOnce();
    const auto lines = fuzz::split(data, size, "\n", 64);
    Error::CParameterList params;
    for (size_t i = 1; i < lines.size(); ++i) {
        const auto eq = lines[i].find('=');
        const std::string name = lines[i].substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : lines[i].substr(eq + 1);
        if (!value.empty() && value[0] == '!') {
            Error::CMessage inner(value.substr(1));
            inner.addParameters(params);
            params(name, inner);
        } else {
            params(name, value);
        }
    }
    try {
        Error::CMessage message(lines[0]);
        message.addParameters(params);
        message.getText(false);
        Error::CMessage brief(lines[0]);
        brief.addParameters(params);
        brief.getText(true);
    } catch (const Error::CException&) {
        // A documented failure.
    }
    return 0;
}
