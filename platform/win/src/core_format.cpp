/*
 * Expands a message text with numbered inserts such as %1 or %2!5d!, percent escapes and line
 * breaks into a wide string. expandMessage goes over the text twice: the first pass parses the
 * inserts and settles how each argument is read, then ArgumentSlots takes the values from the
 * va_list or the array, and the second pass writes the output through formatOne. It takes the
 * inserts in the order they were stored, so both passes must step over escapes and digits in the
 * same way. A malformed form or missing arguments end in nullopt with a code in `error`.
 */
#include "core_format.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "winsi_internal.h"

namespace winsi::detail {

namespace {

// How an argument slot is read from a va_list (every integer and pointer
// argument takes one slot; floating point is not part of the language).
enum class Slot : uint8_t { Unknown, Int32, Int64, Pointer };

// The defaults amount to !s!, so a bare %1 is a string. A width or precision of -1 means not
// given, which differs from a precision of 0: that one cuts a string to nothing.
struct Spec {
    std::string flags;     // of "-+ #0"
    bool widthArg = false; // '*'
    int width = -1;
    bool precisionArg = false;
    int precision = -1;
    enum Size { Default, Short, Long32, Long64, PointerSize } size = Default;
    bool wideOverride = false;   // l, w: wide; h: narrow (for c and s)
    bool narrowOverride = false;
    char conversion = 's';       // d i u x X o c C s S p
};

// Parses the text between the two '!' of an insert. False when it is not
// a form FormatMessage supports.
bool parseSpec(std::wstring_view f, Spec& s) {
    // The parts come in printf's order and nothing may be left over: "-10.3ls" gives the flag '-',
    // width 10, precision 3, wide text and 's'. An empty form fails for want of a conversion.
    size_t i = 0;
    while (i < f.size() && std::wcschr(L"-+ #0", f[i]) && f[i]) {
        s.flags += char(f[i]);
        ++i;
    }
    if (i < f.size() && f[i] == L'*') {
        s.widthArg = true;
        ++i;
    } else if (i < f.size() && f[i] >= L'0' && f[i] <= L'9') {
        // Starts from 0 because -1 would spoil the sum. Stopping at 10000 keeps the int from
        // overflowing, and the check below then rejects the form.
        s.width = 0;
        while (i < f.size() && f[i] >= L'0' && f[i] <= L'9' && s.width < 10000)
            s.width = s.width * 10 + (f[i++] - L'0');
    }
    if (i < f.size() && f[i] == L'.') {
        ++i;
        if (i < f.size() && f[i] == L'*') {
            s.precisionArg = true;
            ++i;
        } else {
            s.precision = 0;
            while (i < f.size() && f[i] >= L'0' && f[i] <= L'9' && s.precision < 10000)
                s.precision = s.precision * 10 + (f[i++] - L'0');
        }
    }
    if (s.width >= 10000 || s.precision >= 10000)
        return false;
    auto rest = f.substr(i);
    auto take = [&](std::wstring_view p) {
        if (rest.substr(0, p.size()) != p)
            return false;
        rest.remove_prefix(p.size());
        return true;
    };
    if (take(L"I64") || take(L"ll"))
        s.size = Spec::Long64;
    else if (take(L"I32"))
        s.size = Spec::Long32;
    else if (take(L"I"))
        s.size = Spec::PointerSize;
    else if (take(L"hh") || take(L"h")) {
        s.size = Spec::Short;
        s.narrowOverride = true;
    } else if (take(L"l") || take(L"w")) {
        s.size = Spec::Long32; // long is 32-bit on Windows
        s.wideOverride = true;
    }
    if (rest.size() != 1 || !std::wcschr(L"diuxXocCsSp", rest[0]) || !rest[0])
        return false;
    s.conversion = char(rest[0]);
    return true;
}

// Small types are promoted to int when passed through `...`, so characters and shorts take an
// Int32 slot too.
Slot slotOf(const Spec& s) {
    switch (s.conversion) {
    case 's': case 'S': case 'p': return Slot::Pointer;
    case 'c': case 'C': return Slot::Int32;
    default: break;
    }
    switch (s.size) {
    case Spec::Long64: case Spec::PointerSize: return Slot::Int64;
    default: return Slot::Int32;
    }
}

struct Insert {
    size_t begin, end; // of the whole "%n!...!" in the text
    int number;
    Spec spec;
};

// The arguments by number, read once from the caller's list.
class ArgumentSlots {
public:
    // Reads from a copy, so the caller's va_list doesn't move. A number the text skips must still
    // be read to reach the next one: with only %1 and %3, argument 2 is taken as a pointer and not
    // used. `args` is kept by reference and must outlive this object.
    ArgumentSlots(const MessageArguments& args, const std::vector<Slot>& kinds) : args_(args) {
        if (args.list) {
            va_list copy;
            va_copy(copy, *args.list);
            for (size_t i = 1; i < kinds.size(); ++i) {
                switch (kinds[i]) {
                case Slot::Int32: values_.push_back(uint32_t(va_arg(copy, int))); break;
                case Slot::Int64: values_.push_back(uint64_t(va_arg(copy, long long))); break;
                default: values_.push_back(uint64_t(uintptr_t(va_arg(copy, void*)))); break;
                }
            }
            va_end(copy);
        }
    }
    // Numbers start at 1. The array is indexed directly and carries no length, so the caller must
    // supply an entry for each number the text uses.
    uint64_t operator[](int n) const {
        if (args_.array)
            return args_.array[n - 1];
        return size_t(n - 1) < values_.size() ? values_[size_t(n - 1)] : 0;
    }

private:
    const MessageArguments& args_;
    std::vector<uint64_t> values_;
};

// Precision cuts before width fills: "abcdef" with width 5 and precision 3 becomes two blanks and
// "abc".
std::wstring pad(std::wstring text, const Spec& s, int width, int precision) {
    if (precision >= 0 && size_t(precision) < text.size())
        text.resize(size_t(precision));
    if (width > 0 && size_t(width) > text.size()) {
        std::wstring fill(size_t(width) - text.size(), L' ');
        text = s.flags.find('-') != std::string::npos ? text + fill : fill + text;
    }
    return text;
}

std::wstring formatOne(const Spec& s, uint64_t value, int width, int precision, bool narrowCaller) {
    // Without a size letter, 's' follows the caller (wchar_t text for FormatMessageW, char for
    // FormatMessageA) and 'S' is the opposite.
    const bool wideText = s.wideOverride || (!s.narrowOverride && !narrowCaller);
    switch (s.conversion) {
    case 's':
    case 'S': {
        bool wide = s.conversion == 's' ? wideText : !wideText;
        if (s.wideOverride || s.narrowOverride)
            wide = s.wideOverride; // an explicit size wins over the letter's case
        // The string must end in a null even when a precision is given, since it is converted
        // whole before pad cuts it.
        const void* p = reinterpret_cast<const void*>(uintptr_t(value));
        std::wstring text = !p ? std::wstring(L"(null)")
                          : wide ? std::wstring(static_cast<const wchar_t*>(p))
                                 : acpToWide(static_cast<const char*>(p));
        return pad(std::move(text), s, width, precision);
    }
    case 'c':
    case 'C': {
        bool wide = s.conversion == 'c' ? wideText : !wideText;
        if (s.wideOverride || s.narrowOverride)
            wide = s.wideOverride;
        std::wstring text = wide ? std::wstring(1, wchar_t(uint32_t(value)))
                                 : acpToWide(std::string(1, char(uint8_t(value))));
        return pad(std::move(text), s, width, -1);
    }
    default:
        break;
    }
    // Integers: a format built only from the parsed pieces.
    std::string fmt = "%" + s.flags;
    if (width >= 0)
        fmt += std::to_string(width);
    if (precision >= 0)
        fmt += "." + std::to_string(precision);
    char buf[64];
    if (s.conversion == 'p') {
        std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(value));
        return pad(utf8ToWide(buf), s, width, -1);
    }
    const bool isSigned = s.conversion == 'd' || s.conversion == 'i';
    long long sv = 0;
    unsigned long long uv = 0;
    // Narrowing drops what lies above the argument's size and restores the sign: 0xFFFFFFFF prints
    // as -1 with 'd' and as 4294967295 with 'u'.
    switch (s.size) {
    case Spec::Short: sv = int16_t(value); uv = uint16_t(value); break;
    case Spec::Long64:
    case Spec::PointerSize: sv = int64_t(value); uv = value; break;
    default: sv = int32_t(value); uv = uint32_t(value); break;
    }
    fmt += std::string("ll") + s.conversion;
    if (isSigned)
        std::snprintf(buf, sizeof buf, fmt.c_str(), sv);
    else
        std::snprintf(buf, sizeof buf, fmt.c_str(), uv);
    return utf8ToWide(buf);
}

// Line breaks of the text under a maximum width: each becomes a blank, a
// final one goes.
std::wstring applyWidth(std::wstring_view text, DWORD maxWidth) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (maxWidth && (c == L'\r' || c == L'\n')) {
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
            if (i + 1 < text.size())
                out += L' ';
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

std::optional<std::wstring> expandMessage(std::wstring_view text, bool ignoreInserts, DWORD maxWidth,
                                          const MessageArguments& args, DWORD& error) {
    // Escapes such as %n and %0 stay as written here; only line breaks are treated.
    if (ignoreInserts)
        return applyWidth(text, maxWidth);
    // Set in advance for the early returns below; the two successful exits put it back to 0.
    error = ERROR_INVALID_PARAMETER;
    // First pass: the inserts, so that a va_list is read once, in order,
    // each slot with the type its form names.
    std::vector<Insert> inserts;
    std::vector<Slot> kinds(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%' || i + 1 >= text.size())
            continue;
        wchar_t c = text[i + 1];
        if (c < L'1' || c > L'9') {
            ++i; // an escape: its second character is no insert
            continue;
        }
        Insert ins{i, i + 2, c - L'0', {}};
        // At most two digits are taken: %123 is insert 12 followed by a literal 3.
        if (ins.end < text.size() && text[ins.end] >= L'0' && text[ins.end] <= L'9')
            ins.number = ins.number * 10 + (text[ins.end++] - L'0');
        if (ins.end < text.size() && text[ins.end] == L'!') {
            // A '!' after the number opens a form and must be closed; a literal one is written
            // %1%!.
            size_t close = text.find(L'!', ins.end + 1);
            if (close == std::wstring_view::npos || !parseSpec(text.substr(ins.end + 1, close - ins.end - 1), ins.spec))
                return std::nullopt;
            ins.end = close + 1;
        }
        // '*' takes the width, then the precision, from the following numbers.
        int n = ins.number;
        auto need = [&](int k, Slot s) {
            if (k > 99)
                return false;
            if (kinds.size() <= size_t(k))
                kinds.resize(size_t(k) + 1, Slot::Unknown);
            // A later Int32 doesn't replace a wider kind, so %1!d! and %1!I64d! in either order
            // make argument 1 an Int64.
            if (kinds[size_t(k)] == Slot::Unknown || s == Slot::Int64 || s == Slot::Pointer)
                kinds[size_t(k)] = s;
            return true;
        };
        // In %1!*.*d! argument 1 is the width, 2 the precision and 3 the value.
        if (ins.spec.widthArg && !need(n++, Slot::Int32))
            return std::nullopt;
        if (ins.spec.precisionArg && !need(n++, Slot::Int32))
            return std::nullopt;
        if (!need(n, slotOf(ins.spec)))
            return std::nullopt;
        inserts.push_back(ins);
        i = ins.end - 1;
    }
    if (!inserts.empty() && !args.list && !args.array)
        return std::nullopt;
    // Built only after the whole scan, because a slot's kind can still change up to the last
    // insert.
    ArgumentSlots values(args, kinds);

    std::wstring out;
    size_t next = 0;
    for (size_t i = 0; i < text.size();) {
        wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            size_t len = (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ? 2 : 1;
            if (!maxWidth)
                out.append(text.substr(i, len));
            else if (i + len < text.size())
                out += L' ';
            i += len;
            continue;
        }
        if (c != L'%' || i + 1 >= text.size()) {
            out += c;
            ++i;
            continue;
        }
        wchar_t e = text[i + 1];
        if (e >= L'1' && e <= L'9') {
            const Insert& ins = inserts[next++];
            int n = ins.number;
            Spec spec = ins.spec;
            int width = spec.width, precision = spec.precision;
            if (spec.widthArg) {
                width = int(int32_t(values[n++]));
                if (width < 0) { // as printf: a negative width justifies left
                    spec.flags += '-';
                    // INT32_MIN has no positive counterpart in an int, so it is set past the limit
                    // tested below. An argument of -6 gives width 6, justified left.
                    width = width == INT32_MIN ? 10001 : -width;
                }
            }
            if (spec.precisionArg) {
                precision = int(int32_t(values[n++]));
                if (precision < 0)
                    precision = -1;
            }
            // Numbers from arguments didn't pass through parseSpec, so they need a limit of their
            // own; otherwise one could demand a huge run of padding.
            if (width > 10000 || precision > 10000)
                return std::nullopt;
            out += formatOne(spec, values[n], width, precision, args.narrowCaller);
            i = ins.end;
            continue;
        }
        i += 2;
        switch (e) {
        case L'0': error = 0; return out;  // ends the message, without a final line break
        case L'n': out += L"\r\n"; break;  // a hard line break, kept under any width
        case L'r': out += L'\r'; break;
        case L't': out += L'\t'; break;
        default: out += e; break;          // %% %. %! "% " and any other character stand for themselves
        }
    }
    error = 0;
    return out;
}

} // namespace winsi::detail
