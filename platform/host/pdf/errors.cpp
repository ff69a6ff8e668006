#include "errors.h"

#include <cstdio>

namespace hostpdf {
namespace {
LogSink g_sink = nullptr;
}

void raise(int32_t code, const std::string& detail) {
    if (!detail.empty()) logLine("host error " + std::to_string(code) + ": " + detail);
    throw Failure(code, detail);
}

void setLogSink(LogSink sink) { g_sink = sink; }

void logLine(const std::string& line) {
    if (g_sink) g_sink(line);
}

} // namespace hostpdf
