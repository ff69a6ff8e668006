#include "files_match.h"

#include "files_paths.h"

#include <vector>

namespace winsi::files {

// One row per pattern position, filled from the end of the pattern: row i,
// column j tells whether pattern[i..] matches name[j..]. Time is the product
// of the two lengths, whatever the pattern (no backtracking).
bool matchPattern(const std::wstring& pattern, const std::wstring& name) {
    // What a listing of everything asks, once per entry: both match any name.
    if (pattern == L"*" || pattern == L"*.*")
        return true;
    const std::wstring& p = pattern;
    const std::wstring& n = name;
    const size_t pn = p.size(), nn = n.size();
    size_t dot = n.rfind(L'.');
    const size_t lastDot = dot == std::wstring::npos ? nn : dot;
    // onlyWildcardsAfter[i]: nothing but '*' and '?' follows position i.
    std::vector<bool> onlyWildcardsAfter(pn + 1, true);
    for (size_t i = pn; i-- > 0;)
        onlyWildcardsAfter[i] = (i + 1 >= pn) ? true : (onlyWildcardsAfter[i + 1] && (p[i + 1] == L'*' || p[i + 1] == L'?'));
    std::vector<char> next(nn + 1, 0), cur(nn + 1, 0);
    next[nn] = 1; // the empty pattern matches only the end of the name
    for (size_t i = pn; i-- > 0;) {
        const wchar_t c = p[i];
        if (c == L'*') {
            // Any run up to the limit: the name's end, or its last dot when a
            // "." follows the star.
            size_t limit = (i + 1 < pn && p[i + 1] == L'.') ? lastDot : nn;
            bool any = false;
            for (size_t j = nn + 1; j-- > 0;) {
                if (j > limit) {
                    cur[j] = 0;
                    continue;
                }
                any = any || next[j];
                cur[j] = any;
            }
        } else if (c == L'?') {
            // A run of '?' that ends at a '.' or at the pattern's end may match
            // nothing at the name's dot or end; every '?' of the run then
            // reads like the one after it.
            size_t k = i;
            while (k < pn && p[k] == L'?')
                ++k;
            bool dosRun = k == pn || p[k] == L'.';
            for (size_t j = 0; j <= nn; ++j) {
                if (dosRun && (j == nn || n[j] == L'.'))
                    cur[j] = next[j];
                else
                    cur[j] = j < nn ? next[j + 1] : 0;
            }
        } else {
            for (size_t j = 0; j <= nn; ++j) {
                if (j == nn)
                    cur[j] = c == L'.' && onlyWildcardsAfter[i]; // "abc.*" matches "abc"
                else
                    cur[j] = (c == n[j] || detail::foldCase(c) == detail::foldCase(n[j])) && next[j + 1];
            }
        }
        std::swap(cur, next);
    }
    return next[0];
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
