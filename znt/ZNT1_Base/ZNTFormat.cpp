/*
 * Formats text within a fixed length, either straight from printf arguments or after checking a
 * data text against typed arguments. In the checked path formatChecked has parse split the text
 * into conversions, compares their number and kinds with the arguments, and then joins literal
 * stretches and the output of piece. No argument is formatted until the whole text has matched.
 * The cutting helpers work on bytes and look at character borders only when the system code page
 * is UTF-8.
 */
#include "ZNTFormat.h"

#include <cstdio>
#include <cstring>

#include "ZNTErrors.h"

void ZNTCutText(std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes)
        return;
    // Since the text is longer than maxBytes, text[cut] exists: it is the first byte to go. If it
    // is a continuation byte, the character began earlier. With the bytes 61 C3 A9 and a limit of
    // 2, text[2] is A9, the search stops at C3, and only "a" remains.
    size_t cut = maxBytes;
    if (GetACP() == CP_UTF8) {
        // Back to the lead byte of the character that the cut would split.
        size_t lead = cut;
        while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
            --lead;
        cut = lead;
    }
    text.resize(cut);
}

// Unlike ZNTCutText, this sees only what is left after a cut, so it works out from the last lead
// byte how long the character should be. The bytes 61 E2 82 end in a lead byte that needs three
// bytes but has two, so the text shrinks to "a".
void ZNTDropSplitCharacter(std::string& text) {
    if (text.empty() || GetACP() != CP_UTF8)
        return;
    // `lead` ends one past the last byte that is not a continuation byte; 0 means there is none,
    // and the text is left alone.
    size_t lead = text.size();
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return;
    unsigned char c = static_cast<unsigned char>(text[lead - 1]);
    size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (text.size() - (lead - 1) < need)
        text.resize(lead - 1);
}

std::string ZNTFormatV(const char* format, va_list args) {
    char buffer[ZNTMaxFormatted + 1];
    std::memset(buffer, 0, sizeof buffer);
    if (!format)
        return {};
    // vsnprintf returns the length the full text would have had, not the length written. A result
    // above ZNTMaxFormatted therefore means the text was cut, and only then can its last character
    // be incomplete. A negative result is an error and gives an empty text.
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0)
        return {};
    std::string text(buffer);
    if (size_t(n) > ZNTMaxFormatted)
        ZNTDropSplitCharacter(text);
    return text;
}

std::string ZNTFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = ZNTFormatV(format, args);
    va_end(args);
    return text;
}

namespace znt_detail {
namespace {

// One conversion found by parse. The spec is rebuilt rather than copied, so its length modifier
// agrees with the type that piece passes: "%-8I64u" becomes "%-8llu" with kind LongLong and
// isUnsigned set.
struct Conversion {
    size_t begin = 0, end = 0; // the conversion's bytes in the text
    std::string spec;          // as handed to snprintf (length rewritten)
    ZNTArgKind kind = ZNTArgKind::Int;
    char length = 0;           // 0, 'h' (also hh), 'l', 'L' (64-bit)
    bool isUnsigned = false;
};

// Splits the text into conversions; false for one this formatter refuses.
bool parse(const std::string& text, std::vector<Conversion>& out) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        Conversion c;
        c.begin = i;
        size_t j = i + 1;
        // "%%" takes no argument, so it is stepped over here and left to appendLiteral.
        if (j < text.size() && text[j] == '%') {
            i = j;
            continue;
        }
        std::string spec = "%";
        while (j < text.size() && std::strchr("-+ #0", text[j]))
            spec += text[j++];
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            spec += text[j++];
        if (j < text.size() && text[j] == '.') {
            spec += text[j++];
            while (j < text.size() && text[j] >= '0' && text[j] <= '9')
                spec += text[j++];
        }
        // A '*' would take its width or precision from an extra argument, which the one-to-one
        // match of conversions and arguments has no place for. The test catches it in both
        // positions, as in "%*d" and "%.*d".
        if (j < text.size() && text[j] == '*')
            return false;
        // Longer modifiers are tested first. If 'l' came before "ll", "%lld" would leave an 'l'
        // where the conversion letter is expected and be refused.
        if (text.compare(j, 3, "I64") == 0) {
            c.length = 'L';
            j += 3;
        } else if (text.compare(j, 3, "I32") == 0) {
            j += 3;
        } else if (text.compare(j, 2, "ll") == 0) {
            c.length = 'L';
            j += 2;
        } else if (j < text.size() && (text[j] == 'j' || text[j] == 'q' || text[j] == 'z' || text[j] == 't')) {
            c.length = 'L';
            ++j;
        } else if (j < text.size() && text[j] == 'l') {
            c.length = 'l';
            ++j;
        } else if (j < text.size() && text[j] == 'h') {
            c.length = 'h';
            ++j;
            if (j < text.size() && text[j] == 'h')
                ++j;
        }
        // The text ends inside a conversion, as in "50%".
        if (j >= text.size())
            return false;
        char conv = text[j];
        switch (conv) {
        case 'd': case 'i': case 'c':
            c.kind = c.length == 'L' ? ZNTArgKind::LongLong : ZNTArgKind::Int;
            break;
        case 'u': case 'x': case 'X': case 'o':
            c.kind = c.length == 'L' ? ZNTArgKind::LongLong : ZNTArgKind::Int;
            c.isUnsigned = true;
            break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            if (c.length)
                return false;
            c.kind = ZNTArgKind::Double;
            break;
        case 's':
            if (c.length)
                return false;
            c.kind = ZNTArgKind::Text;
            break;
        case 'p':
            if (c.length)
                return false;
            c.kind = ZNTArgKind::Pointer;
            break;
        default: // %n and anything unknown
            return false;
        }
        if (conv == 'c' && c.length)
            return false;
        // The 32-bit forms are printed from an int, the 64-bit ones from a long long.
        if (c.length == 'L')
            spec += "ll";
        spec += conv;
        c.spec = spec;
        c.end = j + 1;
        out.push_back(c);
        // The loop's own increment then moves past the conversion letter.
        i = j;
    }
    return true;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The format is not a literal, so the compiler cannot check it; parse chose the spec and
// formatChecked compared the kinds beforehand. The argument passed must keep the exact type the
// spec names. Output beyond the buffer is cut, so a width such as "%2000d" yields 1023 characters.
std::string piece(const Conversion& c, const CheckedArg& a) {
    char buffer[ZNTMaxFormatted + 1] = {};
    const char* f = c.spec.c_str();
    switch (c.kind) {
    case ZNTArgKind::Int:
        // The stored value is a long long and must be narrowed to what the spec reads. An int of
        // -1 printed with %u gives 4294967295, and with %x gives ffffffff.
        if (c.isUnsigned)
            std::snprintf(buffer, sizeof buffer, f, static_cast<unsigned>(static_cast<uint32_t>(a.i)));
        else
            std::snprintf(buffer, sizeof buffer, f, static_cast<int>(static_cast<int32_t>(a.i)));
        break;
    case ZNTArgKind::LongLong:
        if (c.isUnsigned)
            std::snprintf(buffer, sizeof buffer, f, static_cast<unsigned long long>(a.i));
        else
            std::snprintf(buffer, sizeof buffer, f, a.i);
        break;
    case ZNTArgKind::Double:
        std::snprintf(buffer, sizeof buffer, f, a.d);
        break;
    case ZNTArgKind::Text:
        std::snprintf(buffer, sizeof buffer, f, a.s ? a.s : "");
        break;
    case ZNTArgKind::Pointer:
        std::snprintf(buffer, sizeof buffer, f, a.p);
        break;
    }
    return buffer;
}
#pragma GCC diagnostic pop

// Literal text between conversions, with "%%" written as one percent sign.
void appendLiteral(std::string& out, const std::string& text, size_t from, size_t to) {
    // Conversions lie outside the range, so a percent sign met here belongs to a "%%" pair: the
    // first is written and the second skipped, turning "100%%" into "100%".
    for (size_t i = from; i < to; ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < to && text[i + 1] == '%')
            ++i;
    }
}

} // namespace

std::string formatChecked(const std::string& text, const std::vector<CheckedArg>& args, bool* ok) {
    std::vector<Conversion> conversions;
    bool matched = parse(text, conversions) && conversions.size() == args.size();
    // The reverse is refused: a 64-bit argument does not match %d, because narrowing could change
    // its value. A double does not match an integer conversion either.
    for (size_t i = 0; matched && i < conversions.size(); ++i) {
        ZNTArgKind want = conversions[i].kind;
        ZNTArgKind have = args[i].kind;
        // A 32-bit value may fill a 64-bit conversion (it widens exactly).
        matched = want == have || (want == ZNTArgKind::LongLong && have == ZNTArgKind::Int);
    }
    if (ok)
        *ok = matched;
    if (!matched) {
        // The report quotes at most 200 bytes of the text, while the caller gets up to
        // ZNTMaxFormatted bytes of it, with any "%%" still doubled.
        std::string shown = text;
        ZNTCutText(shown, 200);
        ZNTReportInternalError("conversions match the arguments", ZNTErr(ERROR_INVALID_PARAMETER),
                               ("ZNTFormatChecked: " + shown).c_str(), __FILE__, __LINE__);
        std::string unfilled = text;
        ZNTCutText(unfilled, ZNTMaxFormatted);
        return unfilled;
    }
    std::string out;
    size_t at = 0;
    for (size_t i = 0; i < conversions.size(); ++i) {
        appendLiteral(out, text, at, conversions[i].begin);
        out += piece(conversions[i], args[i]);
        at = conversions[i].end;
        // Anything added after this point would be cut off below, so the remaining arguments need
        // no formatting.
        if (out.size() > ZNTMaxFormatted)
            break;
    }
    if (at < text.size() && out.size() <= ZNTMaxFormatted)
        appendLiteral(out, text, at, text.size());
    ZNTCutText(out, ZNTMaxFormatted);
    return out;
}

} // namespace znt_detail
