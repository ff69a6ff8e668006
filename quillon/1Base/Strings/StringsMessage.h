#pragma once
// Messages with named parameters: a wide template with placeholders written
// "@(name)" and an ordered list of parameters whose values are already wide
// text. Placeholders are replaced only when the text is needed, so a message
// can gather parameters on its way and be rendered once at the end.
#include "Encoding/Encoding.h"
#include "StdUtil/StdUtilStreamCast.h"

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// A parameter named after the expression that yields its value:
// Strings::chain(QLN_P(path_)) adds "path_" with the value of path_.
#define QLN_P(expr) #expr, (expr)

namespace Strings {

struct CParameter {
    std::string name;
    std::wstring value;
};

template <class Ch = wchar_t>
class CParameterList;

namespace Detail {
struct CChainStart {
    template <class L>
    void addTo(L&) const {}
};
inline constexpr CChainStart chainStart{};
} // namespace Detail

// A parameter chain: (name, value) pairs built in one expression at a call
// site, Strings::chain("type", L"folder")("key", path). It holds references
// only; the values are converted when a parameter list is made from it, so
// a chain must be used in the expression that builds it.
template <class Prev, class V>
class CParamChain {
public:
    CParamChain(const Prev& prev, std::string_view name, const V& value)
        : m_Prev(prev), m_Name(name), m_Value(value) {}

    template <class W>
    CParamChain<CParamChain, W> operator()(std::string_view name, const W& value) const {
        return CParamChain<CParamChain, W>(*this, name, value);
    }

    template <class L>
    void addTo(L& list) const {
        m_Prev.addTo(list);
        list.add(std::string(m_Name), m_Value);
    }

private:
    const Prev& m_Prev;
    std::string_view m_Name;
    const V& m_Value;
};

template <class V>
CParamChain<Detail::CChainStart, V> chain(std::string_view name, const V& value) {
    return CParamChain<Detail::CChainStart, V>(Detail::chainStart, name, value);
}

template <class T>
struct CIsParamChain : std::false_type {};
template <class P, class V>
struct CIsParamChain<CParamChain<P, V>> : std::true_type {};

// The ordered parameters of a message; a name may occur more than once.
template <>
class CParameterList<wchar_t> {
public:
    typedef std::vector<CParameter> container_type;
    typedef container_type::const_iterator const_iterator;

    CParameterList() = default;
    template <class V>
    CParameterList(std::string_view name, const V& value) {
        add(std::string(name), value);
    }
    template <class P, class V>
    CParameterList(const CParamChain<P, V>& chain) { // NOLINT: a chain is a list in the making
        chain.addTo(*this);
    }

    void add(const std::string& name, const std::wstring& value) { m_Parameters.push_back({name, value}); }
    void add(const std::string& name, const wchar_t* value) {
        m_Parameters.push_back({name, value ? std::wstring(value) : std::wstring()});
    }
    void add(const std::string& name, const std::string& value) {
        m_Parameters.push_back({name, Encoding::convert<std::wstring>(value)});
    }
    void add(const std::string& name, const char* value) {
        add(name, value ? std::string(value) : std::string());
    }
    template <class T>
    void add(const std::string& name, const T& value) {
        m_Parameters.push_back({name, StdUtil::streamCast<std::wstring>(value)});
    }

    // Appends all parameters of another list, keeping their order.
    void append(const CParameterList& other) {
        m_Parameters.insert(m_Parameters.end(), other.m_Parameters.begin(), other.m_Parameters.end());
    }

    const container_type& getParameters() const { return m_Parameters; }
    const_iterator begin() const { return m_Parameters.begin(); }
    const_iterator end() const { return m_Parameters.end(); }
    std::size_t size() const { return m_Parameters.size(); }
    bool empty() const { return m_Parameters.empty(); }

private:
    container_type m_Parameters;
};

// A template text with its parameters. Resolution works in place: the text
// turns from template into resolved text, also on a message reached through
// a constant reference (a message used as a parameter value or printed is
// resolved where it lives).
template <class Ch = wchar_t, class PL = CParameterList<Ch>>
class CMessage {
    static_assert(std::is_same_v<Ch, wchar_t>, "messages are wide");

public:
    typedef std::wstring string_type;
    typedef PL list_type;
    // Narrow name to wide value; names compare as unsigned bytes, and equal
    // names keep the order in which they were added.
    typedef std::multimap<std::string, std::wstring> map_type;

    CMessage(const std::wstring& text, const list_type& parameters) : m_Text(text), m_Parameters(parameters) {}
    explicit CMessage(const std::wstring& text) : m_Text(text) {}
    CMessage(const CMessage&) = default;
    CMessage& operator=(const CMessage&) = default;
    virtual ~CMessage() = default;

    // Replaces the placeholders; with appendLeftovers, parameters that no
    // placeholder used are listed after the text.
    void resolve(bool appendLeftovers) const;
    std::wstring getText(bool resolveFirst) const;
    std::string getNarrowText(bool resolveFirst) const;

    void setParameters(const list_type& parameters) { m_Parameters.append(parameters); }
    const list_type& getParameters() const { return m_Parameters; }

    // Bounds of one resolution: no expansion may grow the text beyond
    // maxResolvedLength characters, at most maxReplacements placeholders are
    // replaced, and the resolution ends once it has looked at or moved
    // maxResolveWork characters (each replacement moves the text behind it,
    // each opening bracket is matched against the text that follows); what
    // lies beyond stays as it is.
    static constexpr std::size_t maxResolvedLength = std::size_t(1) << 20;
    static constexpr std::size_t maxReplacements = std::size_t(1) << 15;
    static constexpr std::size_t maxResolveWork = std::size_t(1) << 20;

protected:
    // The text for a placeholder without a parameter; empty leaves it as is.
    virtual std::wstring getFallbackValue(const std::string& name) const;
    virtual void substitute(std::wstring& text, wchar_t introducer, wchar_t open, wchar_t close,
                            const map_type& all, map_type& leftovers) const;

private:
    mutable std::wstring m_Text;
    list_type m_Parameters;
};

// A copy of the message with the parameters appended.
template <class M>
M withParameter(const M& message, const CParameterList<wchar_t>& parameters) {
    M copy(message);
    copy.setParameters(parameters);
    return copy;
}

// Writes the resolved text (without the leftover list).
std::wostream& operator<<(std::wostream& os, const CMessage<>& message);

extern template class CMessage<wchar_t, CParameterList<wchar_t>>;

} // namespace Strings
