#pragma once
// Host error codes of the PDF services and the one way they fail: the host
// error (HostError), with details for the host log only.
#include <exception>
#include <new>
#include <string>

#include "HostErrors.h"

namespace hostpdf {

[[noreturn]] void raise(ASErrorCode code, const std::string& detail = {});
void logLine(const std::string& line);

// Runs f. What qpdf or the standard library throws over a damaged object
// (QPDFExc, std::logic_error, std::runtime_error) becomes the call's own
// failure `code`, with the library's text in the detail; left to the entry
// wrapper it would be the internal error 5. Host errors and std::bad_alloc
// (no memory, 1) pass as they are.
template <class F>
decltype(auto) failingAs(ASErrorCode code, const std::string& what, F&& f) {
    try {
        return f();
    } catch (const HostError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        raise(code, what + ": " + e.what());
    }
}

} // namespace hostpdf
