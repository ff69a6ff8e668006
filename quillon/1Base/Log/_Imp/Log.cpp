/*
 * Holds the target lists and delivers entries to them. Each target gets a message of its own, made
 * from the caller's template and parameters, before its write is called.
 */
#include "Log/Log.h"

namespace Log {

const char* const targetName = "TgtLogger";

const char* getSeverityName(ESeverity severity) {
    // Without a default branch, compilers can warn when a new severity has no name here.
    switch (severity) {
    case SevDebug:
        return "SevDebug";
    case SevLog:
        return "SevLog";
    case SevInfo:
        return "SevInfo";
    case SevWarn:
        return "SevWarn";
    case SevError:
        return "SevError";
    case SevFatal:
        return "SevFatal";
    }
    return "";
}

// Destroyed at unload; the targets are not theirs.
CTargetList& targetsSevLog() {
    // A local static exists from the first call on, so static objects in other source files can
    // register targets before main starts.
    static CTargetList list;
    return list;
}
CTargetList& targetsSevInfo() {
    static CTargetList list;
    return list;
}
CTargetList& targetsSevWarn() {
    static CTargetList list;
    return list;
}
CTargetList& targetsSevError() {
    static CTargetList list;
    return list;
}
CTargetList& targetsSevFatal() {
    static CTargetList list;
    return list;
}

void writeToTarget(CTarget* target, const char* file, int32_t line, const char* function, const char* date,
                   const char* time, const char* module, const char* targetName, const char* severity,
                   const wchar_t* templ, const Strings::CParameterList<>& parameters) {
    // The caller's list is const and serves the other targets too, so the template is added to a
    // copy.
    Strings::CParameterList<> entry(parameters);
    entry.add("__msg__", templ);
    const Error::CMessage message(Error::msgPlain, entry);
    target->write(file, line, function, date, time, module, targetName, severity, message);
}

void dispatch(CTargetList::const_iterator first, CTargetList::const_iterator last, const char* file,
              int32_t line, const char* function, const char* date, const char* time, const char* module,
              const char* targetName, const char* severity, const wchar_t* templ,
              const Strings::CParameterList<>& parameters) {
    // An exception from a target ends the loop, and the targets after it do not get the entry.
    for (; first != last; ++first)
        writeToTarget(*first, file, line, function, date, time, module, targetName, severity, templ, parameters);
}

} // namespace Log
