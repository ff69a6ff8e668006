/*
 * Writes exceptions as text, keeps the registry of live ones and converts exceptions that leave
 * guarded operations. The write methods end in templates shared by narrow and wide streams, where
 * the put overloads bridge the difference in character type. Exception objects enter and leave the
 * registry from their constructors and destructors, and it tells its observers. A guard's
 * catch-all handler calls convertCurrentException, which adds a trace point to a library exception
 * or wraps a standard one, so outer guards then find a library exception to extend.
 */
#include "Error/ErrorExc.h"
#include "Error/ErrorRegistry.h"

#include "Encoding/Encoding.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <string>
#include <typeinfo>

namespace Error {
namespace {

// Text forms are written alike to narrow and wide streams; narrow texts
// reach a wide stream through the default code page and back.
void put(std::ostream& os, const char* text) { os << (text ? text : ""); }
void put(std::ostream& os, const std::string& text) { os << text; }
void put(std::ostream& os, const std::wstring& text) { os << Encoding::convert<std::string>(text); }
void put(std::wostream& os, const char* text) {
    os << Encoding::convert<std::wstring>(std::string(text ? text : ""));
}
void put(std::wostream& os, const std::string& text) { os << Encoding::convert<std::wstring>(text); }
void put(std::wostream& os, const std::wstring& text) { os << text; }

// Right-aligned in three places, wider numbers in full.
std::string lineField(int32_t line) {
    std::string digits = std::to_string(line);
    return digits.size() < 3 ? std::string(3 - digits.size(), ' ') + digits : digits;
}

template <class Stream>
void writeCompiled(Stream& os, const char* function, const char* date, const char* time) {
    put(os, ", '");
    put(os, function);
    put(os, "()', (");
    put(os, date);
    put(os, ", ");
    put(os, time);
    put(os, ")");
}

template <class Stream>
void writeLocation(Stream& os, const CSourceLocation& l, bool verbose) {
    put(os, l.file);
    put(os, " #");
    put(os, lineField(l.line));
    if (verbose)
        writeCompiled(os, l.function, l.date, l.time);
}

template <class Stream>
void writeData(Stream& os, const CExcData& d, bool verbose) {
    // This has to come before getText below, whose result depends on how the message was resolved.
    d.message.resolve(verbose);
    writeLocation(os, d.location, verbose);
    put(os, ": [");
    put(os, Log::getSeverityName(Log::ESeverity(d.severity)));
    put(os, "] \"");
    put(os, d.message.getText(false));
    put(os, "\"");
}

template <class Stream>
void writeTracePoint(Stream& os, const CTracePoint& t, bool verbose) {
    put(os, t.file);
    put(os, " [#");
    put(os, std::to_string(t.firstLine));
    put(os, "...#");
    put(os, std::to_string(t.lastLine));
    put(os, "]");
    if (verbose)
        writeCompiled(os, t.function, t.date, t.time);
    put(os, " ");
}

template <class Stream>
void writeException(Stream& os, const CException& e, bool verbose) {
    if (!verbose) {
        writeData(os, e.getData(), false);
        return;
    }
    put(os, "'");
    put(os, e.getTypeName());
    put(os, "': ");
    writeData(os, e.getData(), true);
    put(os, " ");
    for (const CTracePoint& t : e.getTrace())
        writeTracePoint(os, t, true);
}

// Carries a caught standard-library exception.
template <class T>
class XStdLib : public virtual XExc<T> {
public:
    // The handler's line becomes the location of the new exception, since the original throw site
    // is unknown. typeid on the reference gives the run-time type, such as std::out_of_range
    // rather than std::exception.
    XStdLib(const std::exception& caught, const char* file, int /*firstLine*/, int lastLine, const char* function,
            const char* date, const char* time)
        : XExc<T>(file, lastLine, function, date, time, msgStdLibException,
                  Strings::chain("CStdLibExceptionWhat", caught.what())(
                      "CStdLibExceptionType", StdUtil::Detail::readableTypeName(typeid(caught)))) {}
};

// ---- registry ------------------------------------------------------------------------

class CExceptionRegistry : public CExcRegistry {
public:
    // The count must be tested because remove leaves old pointers in the freed slots.
    CExcImplementation* getFirst() const override { return m_Count > 0 ? m_Entries[0] : nullptr; }
    CExcImplementation* getAtCount() const override { return nullptr; }

    void addObserver(CExcObserver* observer) override { m_Observers.push_back(observer); }
    void removeObserver(CExcObserver* observer) override {
        auto it = std::find(m_Observers.begin(), m_Observers.end(), observer);
        if (it != m_Observers.end())
            m_Observers.erase(it);
    }

    void add(CExcImplementation* exc, const CExcData* data) override {
        if (m_Count >= maxEntries) {
            // With 127 entries, those in slots 65 to 126 move down by one, overwriting slot 64,
            // and the new one goes to slot 126. Observers get no removed call for the dropped
            // exception, not even at its destruction, as remove no longer finds it.
            std::copy(m_Entries + overflowSlot + 1, m_Entries + m_Count, m_Entries + overflowSlot);
            --m_Count;
        }
        m_Entries[m_Count++] = exc;
        // The data may be a temporary of the throwing constructor, so an observer can use it
        // during this call but must not keep the pointer.
        notify([exc, data](CExcObserver* o) { o->added(exc, data); });
    }

    bool remove(CExcImplementation* exc) override { // lint-ok: the registry's own operation
        CExcImplementation** end = m_Entries + m_Count;
        CExcImplementation** found = std::find(m_Entries, end, exc);
        if (found == end)
            return false;
        // Closing the gap keeps the entries in order of arrival, so slot 0 stays the oldest.
        std::copy(found + 1, end, found);
        --m_Count;
        notify([exc](CExcObserver* o) { o->removed(exc); });
        return true;
    }

    uint32_t getCount() const override { return m_Count; }
    CExcImplementation* getAt(uint32_t slot) const override { return slot < m_Count ? m_Entries[slot] : nullptr; }

private:
    // Nothing may escape from here, since removal runs inside exception destructors. The inner
    // handler lets the remaining observers still be called after one has failed. Callbacks must
    // not add or remove observers, as that could invalidate the running loop.
    template <class Call>
    void notify(const Call& call) noexcept {
        try {
            for (CExcObserver* observer : m_Observers) {
                try {
                    call(observer);
                } catch (...) {
                    reportGuard(__LINE__, "Uncaught exception. Output to observer canceled.\n");
                }
            }
        } catch (...) {
            reportGuard(__LINE__, "Uncaught exception. Output to all remaining observers canceled.\n");
        }
    }

    static void reportGuard(int line, const char* text) noexcept {
        try {
            const std::string position = std::string(__FILE__) + "(" + std::to_string(line) + "): ";
            OutputDebugStringA(position.c_str());
            OutputDebugStringA(text);
        } catch (...) {
            // Nothing is left to report to.
        }
    }

    CExcImplementation* m_Entries[slotCount] = {};
    uint32_t m_Count = 0;
    std::vector<CExcObserver*> m_Observers;
};

} // namespace

void CSourceLocation::write(std::ostream& os, bool verbose) const { writeLocation(os, *this, verbose); }
void CSourceLocation::write(std::wostream& os, bool verbose) const { writeLocation(os, *this, verbose); }
void CExcData::write(std::ostream& os, bool verbose) const { writeData(os, *this, verbose); }
void CExcData::write(std::wostream& os, bool verbose) const { writeData(os, *this, verbose); }
void CTracePoint::write(std::ostream& os, bool verbose) const { writeTracePoint(os, *this, verbose); }
void CTracePoint::write(std::wostream& os, bool verbose) const { writeTracePoint(os, *this, verbose); }
void CException::write(std::ostream& os, bool verbose) const { writeException(os, *this, verbose); }
void CException::write(std::wostream& os, bool verbose) const { writeException(os, *this, verbose); }

std::ostream& operator<<(std::ostream& os, const CException& exc) {
    exc.write(os, false);
    return os;
}

std::wostream& operator<<(std::wostream& os, const CException& exc) {
    exc.write(os, false);
    return os;
}

CExcRegistry& getExcRegistry() {
    // The object is never deleted, so exceptions destroyed late in the shutdown can still take
    // themselves out.
    static CExceptionRegistry* registry = new CExceptionRegistry;
    return *registry;
}

namespace Detail {

void convertCurrentException(const char* file, int firstLine, int lastLine, const char* function, const char* date,
                             const char* time) {
    try {
        // Rethrowing is how the type of the current exception is found out; with no exception
        // being handled this would terminate the process.
        throw;
    } catch (CExcImplementation& e) {
        // The reference is to the thrown object itself, so the added point travels on with the
        // bare rethrow, and the trace lists the innermost guard first.
        e.getTrace().push_back(CTracePoint{file, firstLine, lastLine, function, date, time});
        throw;
    } catch (const std::bad_alloc& e) {
        // std::bad_alloc derives from std::exception, so its handler has to stand before the
        // general one to be reached.
        throw XStdLib<TExcBadAllocException>(e, file, firstLine, lastLine, function, date, time);
    } catch (const std::exception& e) {
        throw XStdLib<TExcStdLibException>(e, file, firstLine, lastLine, function, date, time);
    }
    // Anything else leaves the handler as it came.
}

} // namespace Detail
} // namespace Error
