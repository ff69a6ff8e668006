#pragma once
// The DOS rules of directory-search patterns (not fnmatch, not glob).
#include <string>

namespace winsi::files {

// True when `name` matches the search pattern, ignoring case:
//   "*" any run; "?" one character; a "*" before a "." stops at the name's
//   last dot (so "*.*" matches every name and "*." names without a dot);
//   a "." followed only by wildcards also matches the end of the name
//   ("abc.*" matches "abc"); a run of "?" before a "." or at the end may
//   match fewer characters ("a??.txt" matches "a.txt").
bool matchPattern(const std::wstring& pattern, const std::wstring& name);

// Listing order of a folder search: upper-cased code points, ties by the
// names' own code points.
bool searchOrderLess(const std::wstring& a, const std::wstring& b);

} // namespace winsi::files
