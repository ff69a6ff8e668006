#pragma once
// The insert language of FormatMessage: %1 ... %99 with an optional
// !printf! form, %0, %%, %n, %r, %t, %., %! and "% ", and the line-break
// rule of the maximum width. Internal to the stand-in.
#include <windows.h>

#include <cstdarg>
#include <optional>
#include <string>

namespace winsi::detail {

struct MessageArguments {
    va_list* list = nullptr;            // arguments in order, or
    const DWORD_PTR* array = nullptr;   // FORMAT_MESSAGE_ARGUMENT_ARRAY
    bool narrowCaller = true;           // FormatMessageA: %s is narrow, %S wide; W the other way round
};

// Expands `text`. With `ignoreInserts` every '%' sequence is copied as it
// stands. `maxWidth` is the low byte of the flags: 0 keeps the text's line
// breaks; any other value turns each into a blank and drops a final one
// (no wrapping). Answers nullopt with `error` set (87) for an insert
// without arguments, an unterminated or unsupported printf form.
std::optional<std::wstring> expandMessage(std::wstring_view text, bool ignoreInserts, DWORD maxWidth,
                                          const MessageArguments& args, DWORD& error);

} // namespace winsi::detail
