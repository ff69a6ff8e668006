/*
 * Logs the entry into and the exit from a scope, indented by one dot per level of nesting. The
 * level is the shared g_depth, which the constructor raises and the destructor lowers whether or
 * not debug output is wanted, so the two stay balanced if that setting changes in between.
 */
#include "Error/Tracer.h"

#include "Error/Logging.h"

namespace Error::Detail {

namespace {
unsigned g_depth = 0;
}

unsigned CTracerBase::depth() {
    return g_depth;
}

// The leave text is loaded before the depth goes up, so a failing load leaves the depth unchanged.
CTracerBase::CTracerBase(const char* file, int line, const char* func, const char* date, const char* time,
                         const std::string& name, std::uint32_t enterId, std::uint32_t leaveId,
                         const CParameterList& params)
    : file_(file), line_(line), func_(func), date_(date), time_(time), name_(name),
      leaveText_(CMessage::loadText(CMessage::getDefaultLoader(), leaveId)) {
    ++g_depth;
    CLogging& logging = CLogging::instance();
    if (!logging.wants(SevDebug))
        return;
    CParameterList all(params);
    all("name", name_);
    try {
        // At depth 2, message 107 with the name f gives: .. Entering function 'f'
        CLogging::log(file_, line_, func_, date_, time_,
                      std::string(g_depth, '.') + " " +
                          CMessage::loadText(CMessage::getDefaultLoader(), enterId),
                      all, SevDebug);
    } catch (...) {
        // A tracer that is not built has no destructor to lower the depth.
        --g_depth;
        throw;
    }
}

CTracerBase::~CTracerBase() {
    try {
        if (CLogging::instance().wants(SevDebug))
            CLogging::log(file_, line_, func_, date_, time_, std::string(g_depth, '.') + " " + leaveText_,
                          "name", name_, SevDebug);
    } catch (...) {
        // A failing target must not end the process from a destructor.
    }
    --g_depth;
}

} // namespace Error::Detail
