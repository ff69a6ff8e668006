#pragma once
// The reader of settings files: an event parser that checks the nesting,
// the format and the version, and hands every completed entry to the
// engine's adder.
#include "Settings/SettingsEngine.h"

#include "XML/XMLParser.h"

namespace Settings {

class CSettingsParser : public XML::CParser {
public:
    CSettingsParser(const std::wstring& format, const std::wstring& version, Detail::CSettingsAdder& adder,
                    CDuplicateNameCB& duplicateCB, bool inherited);
    ~CSettingsParser() override;

    // The version text of the last "prefs" element read; empty before one.
    const utf8string& getFoundVersion() const;

    class CState_;
    struct CTagInfo;

protected:
    void onProcInstr(const char* target, const char* data) override;
    void onStartElement(const char* name, const char** attributes) override;
    void onEndElement(const char* name) override;
    void onCharData(const char* text, int length) override;
    void throwError(const Error::CSourceLocation& location, const Error::CMessage& message,
                    const Strings::CParameterList<>& parameters) override;

private:
    CState_* pState_;
};

} // namespace Settings
