/*
 * Runs a menu command through a plain function pointer and duplicates it on request.
 */
#include "ZNTMenuCommand.h"

#include "ZNTErrors.h"

std::string& ZNTSimpleMenuCommand::GetName(std::string& out, int32_t) const {
    out = mName;
    return out;
}

void ZNTSimpleMenuCommand::Execute(int32_t value) {
    if (!mExecuteFunction) {
        ZNTReportInternalError("NULL != mExecuteFunction", __FILE__, __LINE__);
        return;
    }
    mExecuteFunction(value);
}

ZNTMenuCommand* ZNTSimpleMenuCommand::Clone() const {
    auto* copy = new ZNTSimpleMenuCommand(mName, mExecuteFunction);
    // The constructor takes only name and function, so mExtra is carried over separately.
    copy->mExtra = mExtra;
    return copy;
}
