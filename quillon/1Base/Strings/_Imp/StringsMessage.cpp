#include "Strings/StringsMessage.h"

#include <algorithm>

namespace Strings {
namespace {

// The stretch of text that an expansion of a name occupies. Inside an
// expansion that holds the name's first value (the value every further
// placeholder of the name falls back to) or its fallback value, the name does
// not fall back again: that would insert the same text inside itself without
// end. Unused parameters of the name are still taken there.
struct CExpansion {
    std::string name;
    std::size_t end;
    bool repeatable;
};

// The first entry of a name (equal names keep their order of adding).
template <class Map>
typename Map::const_iterator firstOf(const Map& map, const std::string& name) {
    auto it = map.lower_bound(name);
    return (it != map.end() && it->first == name) ? it : map.end();
}

} // namespace

template <class Ch, class PL>
void CMessage<Ch, PL>::resolve(bool appendLeftovers) const {
    map_type all;
    for (const CParameter& p : m_Parameters)
        all.insert(typename map_type::value_type(p.name, p.value)); // goes after equal names
    map_type leftovers(all);

    substitute(m_Text, L'@', L'(', L')', all, leftovers);

    if (appendLeftovers && !leftovers.empty()) {
        std::wstring suffix = L" (";
        bool first = true;
        for (const auto& [name, value] : leftovers) {
            if (!first)
                suffix += L", ";
            first = false;
            suffix += Encoding::convert<std::wstring>(name);
            suffix += L": \"";
            suffix += value;
            suffix += L'"';
        }
        suffix += L')';
        m_Text += suffix;
    }
}

template <class Ch, class PL>
std::wstring CMessage<Ch, PL>::getText(bool resolveFirst) const {
    if (resolveFirst)
        resolve(false);
    return m_Text;
}

template <class Ch, class PL>
std::string CMessage<Ch, PL>::getNarrowText(bool resolveFirst) const {
    return Encoding::convert<std::string>(getText(resolveFirst));
}

template <class Ch, class PL>
std::wstring CMessage<Ch, PL>::getFallbackValue(const std::string&) const {
    return std::wstring();
}

template <class Ch, class PL>
void CMessage<Ch, PL>::substitute(std::wstring& text, wchar_t introducer, wchar_t open, wchar_t close,
                                  const map_type& all, map_type& leftovers) const {
    std::vector<CExpansion> expansions;
    std::size_t replacements = 0;
    // Characters looked at or moved so far, and open expansions walked.
    std::size_t work = 0;
    std::size_t p = 0;
    for (;;) {
        const std::size_t at = text.find(introducer, p);
        if (at == std::wstring::npos || at + 1 >= text.size())
            return;
        work += at - p + expansions.size();
        if (work > maxResolveWork)
            return;
        std::erase_if(expansions, [at](const CExpansion& e) { return e.end <= at; });

        if (text[at + 1] == introducer) {
            work += text.size() - at;
            text.erase(at + 1, 1);
            for (CExpansion& e : expansions)
                if (e.end > at + 1)
                    --e.end;
            p = at + 1;
            continue;
        }
        if (text[at + 1] != open) {
            p = at + 1;
            continue;
        }

        // The bracket that closes this one, nested pairs matched on the way.
        std::size_t closing = std::wstring::npos;
        std::size_t depth = 0;
        for (std::size_t i = at + 1; i < text.size(); ++i) {
            if (text[i] == open) {
                ++depth;
            } else if (text[i] == close && --depth == 0) {
                closing = i;
                break;
            }
        }
        work += (closing == std::wstring::npos ? text.size() : closing) - at;
        if (closing == std::wstring::npos) {
            p = at + 1;
            continue;
        }

        const std::string name = Encoding::convert<std::string>(text.substr(at + 2, closing - at - 2));
        const auto firstValue = firstOf(all, name);
        const bool mayRepeat = std::none_of(expansions.begin(), expansions.end(), [&name](const CExpansion& e) {
            return e.repeatable && e.name == name;
        });

        std::wstring value;
        bool found = false;
        bool repeatable = true;
        auto unused = firstOf(leftovers, name);
        if (unused != leftovers.end()) {
            value = unused->second;
            leftovers.erase(unused);
            found = true;
            repeatable = firstValue != all.end() && value == firstValue->second;
        } else if (mayRepeat) {
            if (firstValue != all.end()) {
                value = firstValue->second;
                found = true;
            } else {
                value = getFallbackValue(name);
                found = !value.empty();
            }
        }

        const std::size_t length = closing - at + 1;
        if (!found || text.size() - length + value.size() > maxResolvedLength || replacements >= maxReplacements) {
            p = at + 1;
            continue;
        }
        ++replacements;
        work += text.size() - at + value.size();
        text.replace(at, length, value);
        for (CExpansion& e : expansions)
            e.end = (e.end >= at + length) ? e.end - length + value.size() : at + value.size();
        expansions.push_back({name, at + value.size(), repeatable});
        p = at; // the inserted value is scanned in turn
    }
}

template class CMessage<wchar_t, CParameterList<wchar_t>>;

std::wostream& operator<<(std::wostream& os, const CMessage<>& message) {
    return os << message.getText(true);
}

} // namespace Strings
