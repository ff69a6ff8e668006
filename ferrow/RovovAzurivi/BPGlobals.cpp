/*
 * Keeps names in function-local statics, so callers share one object regardless of initialization
 * order.
 */
#include "BPGlobals.h"

std::set<std::string>& BPDeletedJobNames() {
    static std::set<std::string> names;
    return names;
}

std::string& BPCurrentJobName() {
    static std::string name;
    return name;
}

std::string& BPOriginalJobName() {
    static std::string name;
    return name;
}
