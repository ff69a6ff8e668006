#pragma once
// Internal: the command-line splitting of the Windows C runtime.
#include <string>
#include <string_view>
#include <vector>

namespace winsi::detail {

// argv[0] is read up to the closing quote or the first blank; the others
// by the runtime's rules (blanks separate, quotes group, 2n backslashes
// before a quote give n and the quote groups, 2n + 1 give n and a literal
// quote, "" inside quotes is a literal quote).
std::vector<std::wstring> splitCommandLine(std::wstring_view line);

} // namespace winsi::detail
