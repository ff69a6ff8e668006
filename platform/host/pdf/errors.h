#pragma once
// Host error codes of the PDF services and the one way they fail.
#include <cstdint>
#include <exception>
#include <string>

namespace hostpdf {

enum ErrorCode : int32_t {
    kErrNoMemory = 1,
    kErrBadArgument = 2,
    kErrBadHandle = 3,
    kErrNotAvailable = 4,
    kErrInternal = 5,
    kErrCancelled = 6,
    kErrNoActiveDoc = 7,
    kErrFileNotFound = 20,
    kErrFolderNotFound = 21,
    kErrAccessDenied = 22,
    kErrReadError = 24,
    kErrWriteError = 25,
    kErrBadPath = 27,
    kErrPasswordNeeded = 39,
    kErrNotPdf = 40,
    kErrDamaged = 41,
    kErrCannotConvert = 42,
    kErrBadPage = 43,
    kErrSaveFailed = 44,
    kErrDocInUse = 45,
    kErrNoFile = 46,
    kErrSecurity = 47,
    kErrExpectedNumber = 60,
    kErrExpectedName = 61,
    kErrExpectedString = 62,
    kErrExpectedArray = 63,
    kErrExpectedDict = 64,
    kErrExpectedStream = 65,
    kErrExpectedBoolean = 66,
    kErrOtherDocument = 67,
    kErrBadIndex = 68,
    kErrCannotDecode = 69,
    kErrDirectStream = 70,
    kErrIntegerRange = 71,
    kErrNoView = 100,
    kErrNoPreset = 103,
    kErrOptimizerRecord = 104,
    kErrOptimizerFailed = 105,
};

// What every service throws. The host entries hand the code on as the host
// error; the detail (paths, qpdf's message) is for the log only, never for
// the error text a plug-in sees.
class Failure : public std::exception {
public:
    Failure(int32_t code, std::string detail) : code_(code), detail_(std::move(detail)) {}
    int32_t code() const noexcept { return code_; }
    const std::string& detail() const noexcept { return detail_; }
    const char* what() const noexcept override { return detail_.c_str(); }

private:
    int32_t code_;
    std::string detail_;
};

[[noreturn]] void raise(int32_t code, const std::string& detail = {});

// Where service details are logged; the host installs its log here.
using LogSink = void (*)(const std::string& line);
void setLogSink(LogSink sink);
void logLine(const std::string& line);

} // namespace hostpdf
