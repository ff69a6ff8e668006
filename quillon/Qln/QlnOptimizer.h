#pragma once
// The object through which one of Quillon's commands runs on one open
// document; it keeps the text of its last failure.
#include "Qln/QlnCommandParamList.h"

#include <string>

namespace Qln {

// The host's optimizer parameter record: size, destination path and file
// system are ours, the rest the host fills from a preset.
constexpr size_t c_OptimizerRecordSize = 164;

class COptimizer : public CCommandParamList {
public:
    explicit COptimizer(int32_t command) : CCommandParamList(command) {}

    int32_t findParam(const std::string& name) const { return find(name); }
    std::string getLastError() const { return m_LastError; }

    // Command 0 runs the optimizer with a preset into resultPath, command 1
    // sets the blending colour space and saves into resultPath; every other
    // command answers false.
    bool execute(int32_t command, AVDoc avdoc, const std::wstring& resultPath, int32_t paramIndex, bool flag);
    // True only when the host's optimizer ran and the destination file exists.
    bool optimize(AVDoc avdoc, const std::wstring& resultPath, int32_t presetIndex, bool flag);
    // Puts the colour space at the index into the transparency group of every
    // page (a page without one gets a new isolated group) and saves the
    // document to resultPath. False with the host's text for a host error or
    // a failed save; a PDF-layer failure or an object that is neither a page
    // nor a form is thrown.
    bool setBlendColorSpace(AVDoc avdoc, const std::wstring& resultPath, int32_t paramIndex);

private:
    std::string m_LastError;
};

// The host's major version, asked once per load.
ASInt16 cachedAcrobatMajorVersion();

namespace Detail {
// The five values of the host's progress record, the second lowered by one
// when it is positive (the host-9 entry counts from one).
struct CProgressRecord {
    ASInt32 values[5];
};
CProgressRecord adaptProgressValues(const ASInt32* values);
} // namespace Detail

} // namespace Qln
