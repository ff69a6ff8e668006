/*
 * Takes an entry from a component's log function to the targets listed for its severity. The
 * generated function selects the list and returns at once if it is empty; otherwise dispatch walks
 * the list and writeToTarget builds the message that each target's write receives. The lists are
 * shared by the whole program and have no lock, so changes to them must not overlap with logging.
 */
#pragma once
// The library logging core: per-severity target lists; each component logs
// through its own log functions, which fix its module name and severity.
//
// Declaring a component's log function (usually in an unnamed namespace):
//     QLN_LOG_FUNCTION(logWarn, "BootConfiguration", SevWarn)
// gives logWarn(QLN_HERE("f"), L"text @(x)", list | chain | nothing).
#include "Error/ErrorMessage.h"
#include "Log/LogSeverity.h"

#include <cstdint>
#include <vector>

namespace Log {

// Entries from the generated log functions all carry this one text, whichever CTarget receives
// them, so it cannot serve to tell targets apart.
extern const char* const targetName; // "TgtLogger"

class CTarget {
public:
    // Lets an owner delete a target through this interface; the lists themselves delete nothing.
    virtual ~CTarget() = default;
    // The message lives only during the call; a target copies what it keeps.
    virtual void write(const char* file, int32_t line, const char* function, const char* date, const char* time,
                       const char* module, const char* target, const char* severity,
                       const Error::CMessage& message) = 0;
};

// Targets are written to in list order, and one that is entered twice gets the entry twice.
// Entries must not be null, and a target has to be taken out of its lists before it is destroyed.
typedef std::vector<CTarget*> CTargetList;

// One list per severity, created empty on first use; they own no target.
// "SevDebug" has none.
CTargetList& targetsSevLog();
CTargetList& targetsSevInfo();
CTargetList& targetsSevWarn();
CTargetList& targetsSevError();
CTargetList& targetsSevFatal();

void writeToTarget(CTarget* target, const char* file, int32_t line, const char* function, const char* date,
                   const char* time, const char* module, const char* targetName, const char* severity,
                   const wchar_t* templ, const Strings::CParameterList<>& parameters);
// Serves the half-open range from first up to, but not including, last. The iterators must stay
// valid throughout, so a target's write must not add to or remove from the list being walked.
void dispatch(CTargetList::const_iterator first, CTargetList::const_iterator last, const char* file,
              int32_t line, const char* function, const char* date, const char* time, const char* module,
              const char* targetName, const char* severity, const wchar_t* templ,
              const Strings::CParameterList<>& parameters);

namespace Detail {

// The caller has already built the parameter list here, so an empty target list saves only the
// dispatch; the chain overload below saves building the list as well.
inline void log(const CTargetList& targets, const char* module, const char* severity, const char* file,
                int32_t line, const char* function, const char* date, const char* time, const wchar_t* templ,
                const Strings::CParameterList<>& parameters) {
    if (targets.empty())
        return;
    dispatch(targets.begin(), targets.end(), file, line, function, date, time, module, targetName, severity,
             templ, parameters);
}

// Without targets the chain is never turned into a list.
template <class P, class V>
void log(const CTargetList& targets, const char* module, const char* severity, const char* file, int32_t line,
         const char* function, const char* date, const char* time, const wchar_t* templ,
         const Strings::CParamChain<P, V>& chain) {
    if (targets.empty())
        return;
    // Built once and then shared by all the targets of this entry.
    const Strings::CParameterList<> parameters(chain);
    dispatch(targets.begin(), targets.end(), file, line, function, date, time, module, targetName, severity,
             templ, parameters);
}

} // namespace Detail
} // namespace Log

// Defines three overloads: for a parameter list, for a chain and for no parameters. The severity
// argument is used as a token twice: SevWarn is pasted into the call targetsSevWarn() and turned
// into the text "SevWarn". It must therefore be the literal name of a severity that has a list;
// SevDebug does not compile. The overload without parameters creates its empty list only when a
// target exists. The maybe_unused marks avoid warnings in a component that calls only some of the
// overloads.
#define QLN_LOG_FUNCTION(name, module, severity)                                                                   \
    [[maybe_unused]] inline void name(const char* file, int32_t line, const char* function, const char* date,    \
                                      const char* time, const wchar_t* templ,                                      \
                                      const ::Strings::CParameterList<>& parameters) {                             \
        ::Log::Detail::log(::Log::targets##severity(), module, #severity, file, line, function, date, time,       \
                           templ, parameters);                                                                     \
    }                                                                                                              \
    template <class P, class V>                                                                                    \
    inline void name(const char* file, int32_t line, const char* function, const char* date, const char* time,   \
                     const wchar_t* templ, const ::Strings::CParamChain<P, V>& chain) {                            \
        ::Log::Detail::log(::Log::targets##severity(), module, #severity, file, line, function, date, time,       \
                           templ, chain);                                                                          \
    }                                                                                                              \
    [[maybe_unused]] inline void name(const char* file, int32_t line, const char* function, const char* date,    \
                                      const char* time, const wchar_t* templ) {                                    \
        const ::Log::CTargetList& targets = ::Log::targets##severity();                                            \
        if (!targets.empty())                                                                                      \
            ::Log::dispatch(targets.begin(), targets.end(), file, line, function, date, time, module,             \
                            ::Log::targetName, #severity, templ, ::Strings::CParameterList<>());                   \
    }
