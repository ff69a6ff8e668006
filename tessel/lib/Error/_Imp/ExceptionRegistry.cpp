/*
 * Keeps pointers to the registered exceptions in a fixed array and tells the observers when one is
 * added or removed. The filled part runs from entries_[0] to entries_[count_ - 1] in order of
 * arrival, and a vacated last slot is set to null. Both add() and remove() change the array before
 * they notify, so observers see the new state. An observer that throws is reported to the debugger
 * output, and the remaining ones are still told.
 */
#include <windows.h>

#include <algorithm>
#include <string>

#include "Error/Registry.h"

namespace Error {

namespace Detail {
CExceptionRegistry& exceptionRegistry() {
    static CExceptionRegistry registry;
    return registry;
}
} // namespace Detail

namespace {
void reportObserverFailure(const char* operation, const char* what) {
    std::string text =
        std::string("'") + operation + " (" + __FILE__ + ")': Uncaught exception. " + what + "\n";
    OutputDebugStringA(text.c_str());
}
} // namespace

void CExceptionRegistry::add(CException* e, const CExcData* data) {
    // A full array loses the entry at dropIndex: those before it keep their places and those
    // behind it move down by one, which frees the last slot. A later remove() of the dropped
    // exception returns false.
    if (count_ >= maxCount) {
        std::copy(entries_ + dropIndex + 1, entries_ + count_, entries_ + dropIndex);
        --count_;
        entries_[count_] = nullptr;
    }
    entries_[count_++] = e;
    // The inner handler shields the other observers from one that throws; the outer one takes what
    // the report itself throws, such as a failed string allocation.
    try {
        for (CExcObserver* o : observers_) {
            try {
                o->added(*e, data);
            } catch (...) {
                reportObserverFailure("_CExcReg::add()", "Output to observer canceled.");
            }
        }
    } catch (...) {
        reportObserverFailure("_CExcReg::add()", "Output to all remaining observers canceled.");
    }
}

bool CExceptionRegistry::remove(CException* e) { // lint-ok: registry member
    CException** end = entries_ + count_;
    CException** it = std::find(entries_, end, e);
    if (it == end)
        return false;
    std::copy(it + 1, end, it);
    --count_;
    entries_[count_] = nullptr;
    try {
        for (CExcObserver* o : observers_) {
            try {
                o->removed(*e);
            } catch (...) {
                reportObserverFailure("_CExcReg::remove()", "Output to observer canceled.");
            }
        }
    } catch (...) {
        reportObserverFailure("_CExcReg::remove()", "Output to all remaining observers canceled.");
    }
    return true;
}

void CExceptionRegistry::addObserver(CExcObserver* o) {
    if (o && std::find(observers_.begin(), observers_.end(), o) == observers_.end())
        observers_.push_back(o);
}

void CExceptionRegistry::removeObserver(CExcObserver* o) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

} // namespace Error
