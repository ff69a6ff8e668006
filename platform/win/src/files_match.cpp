#include "files_match.h"

#include "files_paths.h"

namespace winsi::files {

namespace {
struct Matcher {
    const std::wstring& p;
    const std::wstring& n;
    size_t lastDot; // position of the name's last dot, or its length

    // The "?" at i belongs to a run that ends at a "." or at the end.
    size_t dosRunEnd(size_t i) const {
        size_t k = i;
        while (k < p.size() && p[k] == L'?')
            ++k;
        return (k == p.size() || p[k] == L'.') ? k : std::wstring::npos;
    }

    bool match(size_t i, size_t j) const {
        while (i < p.size()) {
            wchar_t c = p[i];
            if (c == L'*') {
                size_t limit = n.size();
                if (i + 1 < p.size() && p[i + 1] == L'.')
                    limit = lastDot;
                for (size_t k = j; k <= limit; ++k)
                    if (match(i + 1, k))
                        return true;
                return false;
            }
            if (c == L'?') {
                size_t runEnd = dosRunEnd(i);
                if (runEnd != std::wstring::npos && (j == n.size() || n[j] == L'.'))
                    return match(runEnd, j);
                if (j == n.size())
                    return false;
                ++i;
                ++j;
                continue;
            }
            if (c == L'.' && j == n.size()) {
                // Matches the end when only wildcards follow.
                for (size_t k = i + 1; k < p.size(); ++k)
                    if (p[k] != L'*' && p[k] != L'?')
                        return false;
                return true;
            }
            if (j == n.size() || (c != n[j] && detail::foldCase(c) != detail::foldCase(n[j])))
                return false;
            ++i;
            ++j;
        }
        return j == n.size();
    }
};
} // namespace

bool matchPattern(const std::wstring& pattern, const std::wstring& name) {
    size_t dot = name.rfind(L'.');
    Matcher m{pattern, name, dot == std::wstring::npos ? name.size() : dot};
    return m.match(0, 0);
}

bool searchOrderLess(const std::wstring& a, const std::wstring& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        wchar_t x = detail::foldCase(a[i]), y = detail::foldCase(b[i]);
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

} // namespace winsi::files
