/*
 * Ties trace output to the lifetime of a local object: the tracer templates hand location, name,
 * message numbers and parameters to a common base. Scope tracers let the caller choose the two
 * message numbers, function tracers fix them.
 */
#pragma once
// Scope and function tracers: an entry and a leave line, indented by the
// nesting depth of the live tracers.
#include <cstdint>
#include <string>

#include "Error/Message.h"

namespace Error {

namespace Detail {
class CTracerBase {
public:
    static unsigned depth();

protected:
    CTracerBase(const char* file, int line, const char* func, const char* date, const char* time,
                const std::string& name, std::uint32_t enterId, std::uint32_t leaveId,
                const CParameterList& params);
    ~CTracerBase();
    // One object stands for one entry and leave pair, so a copy would upset the pairing and the
    // depth.
    CTracerBase(const CTracerBase&) = delete;
    CTracerBase& operator=(const CTracerBase&) = delete;

private:
    // Plain pointers, not copies: the strings must outlive the tracer, as the literals from
    // ERROR_LOCATION do.
    const char* file_;
    int line_;
    const char* func_;
    const char* date_;
    const char* time_;
    std::string name_;
    // The parameter list is not kept as a member; the leave line has only this text.
    std::string leaveText_;
};
} // namespace Detail

// Level serves only to make distinct tracer types.
template <int Level>
class CScopeTracerTempl : public Detail::CTracerBase {
public:
    CScopeTracerTempl(const char* file, int line, const char* func, const char* date, const char* time,
                      const std::string& name, std::uint32_t enterId, std::uint32_t leaveId,
                      const CParameterList& params = CParameterList())
        : CTracerBase(file, line, func, date, time, name, enterId, leaveId, params) {}
    virtual ~CScopeTracerTempl() {}
};

template <int Level>
class CFunctionTracerTempl : public CScopeTracerTempl<Level> {
public:
    static constexpr std::uint32_t enterMsgId = 107;
    static constexpr std::uint32_t leaveMsgId = 108;
    CFunctionTracerTempl(const char* file, int line, const char* func, const char* date, const char* time,
                         const std::string& name, const CParameterList& params = CParameterList())
        : CScopeTracerTempl<Level>(file, line, func, date, time, name, enterMsgId, leaveMsgId, params) {}
};

using CScopeTracer = CScopeTracerTempl<1>;
using CFunctionTracer = CFunctionTracerTempl<1>;

} // namespace Error
