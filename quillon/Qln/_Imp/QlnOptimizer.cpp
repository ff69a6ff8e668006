/*
 * Runs a command on an open document and judges whether it worked. For the optimizer, a record is
 * filled from the chosen preset, completed with the destination and passed to one of two host
 * entries, picked by the host's major version. A progress callback exists only for the length of
 * that call. The run counts as successful only if the host answers 0 and the destination file is
 * there; otherwise optimize notes the reason in m_LastError.
 */
#include "Qln/QlnOptimizer.h"

#include "PDFEngine/PDFEngineHostAccess.h"

#include "FileSys/FileSysFileSpec.h"

#include <cstring>

namespace Qln {
namespace {

// The host's progress procedure: a record of five values and the client data.
typedef ASInt32 (*CProgressProc)(const ASInt32* record, void* clientData);

// The host passes back a single client pointer, so the real callback and its own data travel
// together behind it.
struct CProgressPair {
    CProgressProc callback;
    void* clientData;
};

ASInt32 ignoreProgress(const ASInt32*, void*) { return 0; }

ASInt32 adaptProgressRecord(const ASInt32* record, void* pairData) {
    // This is called from inside the host, so no exception may leave it. A failure answers 0, as
    // does a missing pair, callback or record.
    try {
        const CProgressPair* pair = static_cast<const CProgressPair*>(pairData);
        if (!pair || !pair->callback || !record)
            return 0;
        Detail::CProgressRecord copy = Detail::adaptProgressValues(record);
        return pair->callback(copy.values, pair->clientData);
    } catch (...) {
        return 0;
    }
}

// A host callback of this plug-in for the length of one run.
class CTempCallback {
public:
    explicit CTempCallback(CProgressProc proc) : m_Callback(ASCallbackCreateProto(proc)) {}
    ~CTempCallback() {
        if (m_Callback)
            ASCallbackDestroy(m_Callback);
    }
    CTempCallback(const CTempCallback&) = delete;
    CTempCallback& operator=(const CTempCallback&) = delete;
    ASCallback get() const { return m_Callback; }

private:
    ASCallback m_Callback;
};

ASInt32 callHostOptimizer8(PDDoc pddoc, void* record, CProgressProc progress, void* clientData, ASInt32 mode,
                           ASBool flag) {
    // The callback is destroyed when this function returns, after the host's run has ended.
    CTempCallback callback(progress);
    return AVUIRunOptimizer(pddoc, record, callback.get(), clientData, mode, flag);
}

ASInt32 callHostOptimizer9(PDDoc pddoc, void* record, CProgressProc progress, void* clientData, ASInt32 mode,
                           ASBool flag, ASInt32 reserved1, ASInt32 reserved2) {
    // The pair lives on this stack frame and the host gets its address, so it is valid only while
    // the call below is running.
    CProgressPair pair{progress, clientData};
    CTempCallback callback(&adaptProgressRecord);
    return AVUIRunOptimizerEx(pddoc, record, callback.get(), &pair, mode, flag, reserved1, reserved2);
}

std::string hostErrorText(ASErrorCode code) {
    char buffer[500] = {};
    ASGetErrorString(code, buffer, sizeof buffer);
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

} // namespace

namespace Detail {
CProgressRecord adaptProgressValues(const ASInt32* values) {
    CProgressRecord copy;
    // Works on a copy, so the host's own record is not altered. A second value of 5 becomes 4 and
    // 1 becomes 0, while 0 and negative values stay as they are.
    std::memcpy(copy.values, values, sizeof copy.values);
    if (copy.values[1] > 0)
        --copy.values[1];
    return copy;
}
} // namespace Detail

ASInt16 cachedAcrobatMajorVersion() { return PDFEngine::getAcrobatMajorVersion(); }

bool COptimizer::execute(int32_t command, AVDoc avdoc, const std::wstring& resultPath, int32_t paramIndex,
                         bool flag) {
    // The index refers to the list built at construction, so the object must have been made for
    // the same command that is passed here. The flag reaches only the optimizer.
    if (command == cmdOptimize)
        return optimize(avdoc, resultPath, paramIndex, flag);
    if (command == cmdBlendColorSpace)
        return setBlendColorSpace(avdoc, resultPath, paramIndex);
    return false;
}

bool COptimizer::optimize(AVDoc avdoc, const std::wstring& resultPath, int32_t presetIndex, bool flag) {
    m_LastError.clear();
    // The table of host functions is missing when this is null, so it is tested before the
    // optimizer is called through it.
    if (!gAcroViewUserInterfaceHFT) {
        m_LastError = "The host's optimizer (AcroViewUserInterface) is not available";
        return false;
    }
    ASInt32 answer = 0;
    DURING
        unsigned char record[c_OptimizerRecordSize];
        // Bytes that neither the preset nor the lines below fill are zero, not leftovers from the
        // stack. An index without a preset leaves everything but the size at zero until the
        // destination is added.
        std::memset(record, 0, sizeof record);
        const ASUns32 size = c_OptimizerRecordSize;
        std::memcpy(record, &size, sizeof size);
        getPresetParams(presetIndex, avdoc, record);

        PDFEngine::CPathNameHolder destination{PDFEngine::getDefaultFileSys(), 0};
        destination.path = PDFEngine::createAcrobatPathName(destination.fileSys, resultPath);
        // Written after the preset, so that filling from the preset cannot replace the
        // destination. The offsets fit handles of four bytes: size in 0 to 3, path in 4 to 7, file
        // system in 8 to 11.
        std::memcpy(record + 4, &destination.path, sizeof destination.path);
        std::memcpy(record + 8, &destination.fileSys, sizeof destination.fileSys);

        const PDDoc pddoc = AVDocGetPDDoc(avdoc);
        // The test is for exactly 9: a host of major version 8 and one of 10 both take the other
        // entry, which passes progress values on unadjusted.
        if (cachedAcrobatMajorVersion() == 9)
            answer = callHostOptimizer9(pddoc, record, &ignoreProgress, nullptr, 1, flag, 0, 0);
        else
            answer = callHostOptimizer8(pddoc, record, &ignoreProgress, nullptr, 1, flag);
    HANDLER
        m_LastError = hostErrorText(ERRORCODE);
        return false;
    END_HANDLER
    if (answer != 0) {
        // An answer other than 0 is treated as a host error code and turned into its text.
        m_LastError = hostErrorText(answer);
        return false;
    }
    if (!FileSys::CFileSpec(resultPath).exists()) {
        m_LastError = "The optimizer wrote no file " + FileSys::CFileSpec(resultPath).getNarrowPath();
        return false;
    }
    return true;
}

} // namespace Qln
