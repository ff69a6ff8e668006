// The engine-wide values, apart from the machine so that the router and
// master link without it.
#include "BPEngineValues.h"

#include "PIHeaders.h"


BPEngineValues& BPGetEngineValues() {
    static BPEngineValues v;
    return v;
}

void BPResetEngineValues() {
    BPEngineValues& v = BPGetEngineValues();
    if (v.lastResult.detail)
        ASfree(v.lastResult.detail);
    v = BPEngineValues{};
}
