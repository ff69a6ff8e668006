#pragma once
// The exception family: one exception type per tag, tags forming a tree
// (a tag may have several parents) so a handler catches a whole family.
// Every exception carries the location of its throw, a message, a severity
// and the trace of the guarded operations it has left.
//
// Declaring a tag (in the tag's namespace):
//     QLN_EXC_TAG(FileSpec, FileSys::TExcFileSys)
// gives the name holder CTag_Name_FileSpec, the tag type TExcFileSpec (catch
// it to catch the family) and the thrown type XExcFileSpec.
#include "Error/ErrorMessage.h"
#include "Error/ErrorRegistry.h"
#include "Log/LogSeverity.h"

#include <cstdint>
#include <ostream>
#include <type_traits>
#include <vector>

namespace TemplMeta {

// Fills the unused places of a tag's list of parents.
struct CNil {};

// Turns a tag name holder into a tag type argument.
template <template <class> class Holder>
struct CTag {
    static const char* name() { return Holder<const char*>::text; }
};

} // namespace TemplMeta

namespace Error {

struct CSourceLocation {
    const char* file;
    int32_t line;
    const char* function;
    const char* date;
    const char* time;

    void write(std::ostream& os, bool verbose) const;
    void write(std::wostream& os, bool verbose) const;
};

struct CExcData {
    CSourceLocation location;
    CMessage message;
    int32_t severity; // a Log::ESeverity

    // Resolves the message in place (with the leftover list when verbose).
    void write(std::ostream& os, bool verbose) const;
    void write(std::wostream& os, bool verbose) const;
};

// One passage through the catch-all handler of a guarded operation.
struct CTracePoint {
    const char* file;
    int32_t firstLine; // where the guarded block begins
    int32_t lastLine;  // its catch-all handler
    const char* function;
    const char* date;
    const char* time;

    void write(std::ostream& os, bool verbose) const;
    void write(std::wostream& os, bool verbose) const;
};

class CException {
public:
    virtual ~CException() = default;
    virtual const char* getTypeName() const = 0;
    virtual const CExcData& getData() const = 0;
    virtual std::vector<CTracePoint>& getTrace() = 0;
    virtual const std::vector<CTracePoint>& getTrace() const = 0;

    // Short form: the data alone. Verbose: tag name, data with the leftover
    // parameters, and every trace point.
    void write(std::ostream& os, bool verbose) const;
    void write(std::wostream& os, bool verbose) const;
};

// The short form.
std::ostream& operator<<(std::ostream& os, const CException& exc);
std::wostream& operator<<(std::wostream& os, const CException& exc);

namespace Detail {
template <int I>
struct CNilBase {};
template <class B, int I>
using CParent = std::conditional_t<std::is_same_v<B, TemplMeta::CNil>, CNilBase<I>, B>;
} // namespace Detail

// The type of one tag: a virtual child of each of its parents, so a tag
// whose parents share an ancestor holds it once.
template <class Tag, class Base1 = TemplMeta::CNil, class Base2 = TemplMeta::CNil, class Base3 = TemplMeta::CNil,
          class Base4 = TemplMeta::CNil, class Base5 = TemplMeta::CNil>
class TExc : public virtual Detail::CParent<Base1, 1>,
             public virtual Detail::CParent<Base2, 2>,
             public virtual Detail::CParent<Base3, 3>,
             public virtual Detail::CParent<Base4, 4>,
             public virtual Detail::CParent<Base5, 5> {
public:
    const char* getTypeName() const override { return Tag::name(); }
};

class CExcImplementation : public virtual CException {
public:
    explicit CExcImplementation(const CExcData& data) : m_Data(data) {}

    const CExcData& getData() const override { return m_Data; }
    std::vector<CTracePoint>& getTrace() override { return m_Trace; }
    const std::vector<CTracePoint>& getTrace() const override { return m_Trace; }

private:
    CExcData m_Data;
    std::vector<CTracePoint> m_Trace;
};

namespace Detail {

// Joins a tag with the implementation; every object (copies included) is
// entered in the registry while it lives.
template <class T, class Impl = CExcImplementation>
class CExcImplBase : public T, public Impl {
public:
    explicit CExcImplBase(const CExcData& data) : Impl(data) { getExcRegistry().add(implementation(), &data); }
    // Re-tags a caught exception: its description becomes the message, its
    // severity is kept.
    CExcImplBase(const CSourceLocation& location, const CException& caught,
                 const Strings::CParameterList<>& extra)
        : Impl(CExcData{location, Strings::withParameter(makeExceptionMessage(caught), extra),
                        caught.getData().severity}) {
        getExcRegistry().add(implementation(), &caught.getData());
    }
    CExcImplBase(const CExcImplBase& other) : CException(other), T(other), Impl(other) {
        getExcRegistry().add(implementation(), &other.getData());
    }
    CExcImplBase& operator=(const CExcImplBase&) = delete;
    ~CExcImplBase() override { getExcRegistry().remove(implementation()); } // lint-ok: registry call

private:
    CExcImplementation* implementation() { return static_cast<CExcImplementation*>(this); }
};

} // namespace Detail

// The thrown type of a tag; always severity 5 (SevError).
template <class T>
class XExc : public Detail::CExcImplBase<T, CExcImplementation> {
    typedef Detail::CExcImplBase<T, CExcImplementation> base_type;

public:
    // The throw site's parameters are appended to the message.
    XExc(const char* file, int line, const char* function, const char* date, const char* time,
         const CMessage& message, const Strings::CParameterList<>& extra)
        : base_type(CExcData{{file, line, function, date, time}, Strings::withParameter(message, extra),
                             Log::SevError}) {}
    XExc(const char* file, int line, const char* function, const char* date, const char* time, const EMsgID& id,
         const Strings::CParameterList<>& parameters = Strings::CParameterList<>())
        : base_type(CExcData{{file, line, function, date, time}, CMessage(id, parameters), Log::SevError}) {}
    XExc(const CSourceLocation& location, const CMessage& message)
        : base_type(CExcData{location, message, Log::SevError}) {}
    XExc(const char* file, int line, const char* function, const char* date, const char* time,
         const CMessage& message)
        : base_type(CExcData{{file, line, function, date, time}, message, Log::SevError}) {}
    // Re-tags a caught exception (see CExcImplBase).
    XExc(const CSourceLocation& location, const CException& caught,
         const Strings::CParameterList<>& extra = Strings::CParameterList<>())
        : base_type(location, caught, extra) {}
};

namespace Detail {

// The only statement of a guarded operation's catch-all handler: library
// exceptions gain a trace point and go on, standard-library exceptions
// become library ones, anything else passes unchanged. Never returns.
[[noreturn]] void convertCurrentException(const char* file, int firstLine, int lastLine, const char* function,
                                          const char* date, const char* time);

} // namespace Detail
} // namespace Error

// The five location values of a throw site; g++'s __FUNCTION__ is not
// qualified, so the site names its function.
#define QLN_HERE(function) __FILE__, __LINE__, function, __DATE__, __TIME__
#define QLN_LOCATION(function) (::Error::CSourceLocation{__FILE__, __LINE__, function, __DATE__, __TIME__})

#define QLN_EXC_TAG_NAME(Name)                                                                                    \
    template <class T>                                                                                             \
    struct CTag_Name_##Name {                                                                                      \
        static constexpr T text = #Name;                                                                           \
    };

#define QLN_EXC_TAG(Name, ...)                                                                                     \
    QLN_EXC_TAG_NAME(Name)                                                                                         \
    typedef ::Error::TExc<::TemplMeta::CTag<CTag_Name_##Name>, __VA_ARGS__> TExc##Name;                          \
    typedef ::Error::XExc<TExc##Name> XExc##Name;

// A guarded operation:
//     QLN_GUARD_BEGIN
//         ... body ...
//     QLN_GUARD_END("FileSys::createFolder")
#define QLN_GUARD_BEGIN                                                                                            \
    {                                                                                                              \
        const int qlnGuardFirstLine_ = __LINE__;                                                                   \
        try {
#define QLN_GUARD_END(function)                                                                                    \
    }                                                                                                              \
    catch (...) {                                                                                                  \
        ::Error::Detail::convertCurrentException(__FILE__, qlnGuardFirstLine_, __LINE__, function, __DATE__,      \
                                                 __TIME__);                                                        \
    }                                                                                                              \
    }

namespace Error {

QLN_EXC_TAG(ErrorAssert, ::Error::CException)
QLN_EXC_TAG(StdLibException, ::Error::CException)
QLN_EXC_TAG(BadAllocException, TExcStdLibException)

// Explains a failed step: throws X with message 23 ("Could not @(process)
// @(type) @(key): @(reason)") and "process", "type", "key", "reason" (the
// caught message) and "x" (the caught exception).
template <class X, class P, class T, class K>
[[noreturn]] void throwCouldNot(const char* file, int line, const char* function, const char* date,
                                const char* time, const P& process, const T& type, const K& key,
                                const CException& caught) {
    throw X(file, line, function, date, time, msgCouldNot,
            Strings::chain("process", process)("type", type)("key", key)("reason", caught.getData().message)(
                "x", caught));
}

} // namespace Error

// The roots of the tag tree that several components share.
QLN_EXC_TAG(System, ::Error::CException)
QLN_EXC_TAG(Service, ::Error::CException)
QLN_EXC_TAG(Util, ::Error::CException)
QLN_EXC_TAG(PDFEngineErr, ::Error::CException)
