#pragma once
// The library's reporter of warnings and errors: each message is shown at
// once as an alert or collected for the caller to read afterwards.
#include <cstdarg>
#include <cstdint>
#include <string>

#include "ZNTTypes.h"

class ZNTErrorMessage {
public:
    ZNTErrorMessage() = default;
    ZNTErrorMessage(const ZNTErrorMessage&) = delete;
    ZNTErrorMessage& operator=(const ZNTErrorMessage&) = delete;

    virtual void Warning(const char* format, ...) ZNT_PRINTF_FORMAT(2, 3);
    virtual void Warning(const std::string& text);
    virtual void Warning(int32_t index, int32_t base);
    virtual void Error(const char* format, ...) ZNT_PRINTF_FORMAT(2, 3);
    virtual void Error(const std::string& text);
    virtual void Error(int32_t index, int32_t base);
    virtual void SetShowAlerts(bool show);
    virtual bool IsEmpty() const;
    virtual void Clear();
    virtual std::string GetFirstMessage() const;
    virtual std::string GetMessages() const;

    static constexpr size_t kMaxMessages = 65535;

protected:
    ~ZNTErrorMessage() = default; // the one instance is never deleted through a pointer

    void AddFormatted(const char* format, bool warning, va_list args) ZNT_PRINTF_FORMAT(2, 0);
    void AddMessage(const std::string& text, bool warning);

private:
    bool mShowAlerts = true;
    std::string mFirstMessage;
    std::string mMessages;

    friend ZNTErrorMessage& gZNTErrorMessage();
};

// The plug-in's one reporter: alerts on, nothing collected, until unload.
ZNTErrorMessage& gZNTErrorMessage();
