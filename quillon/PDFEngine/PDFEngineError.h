#pragma once
// The one exception of the PDF layer and the check that throws it. The code
// has the host's layout: bits 28-31 severity, 16-23 system, 0-15 error.
#include "Error/ErrorExc.h"

#include <cstdint>

class PDFAPI_EXCEPTION : public Error::XExc<TExcPDFEngineErr> {
public:
    PDFAPI_EXCEPTION(const Error::CSourceLocation& location, const Error::CMessage& message, uint32_t errorCode)
        : Error::XExc<TExcPDFEngineErr>(location, message), m_ErrorCode(errorCode) {}
    PDFAPI_EXCEPTION(const PDFAPI_EXCEPTION&) = default;

    uint32_t getErrorCode() const { return m_ErrorCode; }

private:
    uint32_t m_ErrorCode;
};

// Returns when the condition holds; otherwise throws PDFAPI_EXCEPTION.
void PDFEngineCheck(const char* file, int line, const char* function, const char* date, const char* time,
                    bool condition, uint32_t errorCode);

#define PDF_ENGINE_CHECK(condition, code, function) PDFEngineCheck(QLN_HERE(function), (condition), (code))
