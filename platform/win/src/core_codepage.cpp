// Code pages: Windows-1252 and ISO 8859-1 by table, UTF-8 by our own codec
// (Vista rules: each maximal ill-formed subsequence becomes one U+FFFD), the
// other pages through iconv where glibc has them. No best-fit mapping.
#include "winsi_internal.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <iconv.h>
#include <locale.h>

namespace winsi::detail {

namespace {

// One wide unit here, but three bytes, EF BF BD, once appendUtf8() has written it.
constexpr wchar_t kReplacement = 0xFFFD;

// 0x80-0x9F of Windows-1252; the five bytes the page leaves undefined map to
// the C1 controls of the same value, as Windows does.
constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Outside 0x80-0x9F a byte is the code point of the same value: 0x80 gives U+20AC through the
// table, 0xE9 stays U+00E9.
wchar_t decode1252(unsigned char b) { return (b >= 0x80 && b < 0xA0) ? wchar_t(k1252High[b - 0x80]) : wchar_t(b); }

// Inverse of decode1252(). A negative result means that the page has no byte for the character.
// U+2122 is entry 25 of the table, so it gives 0x80 + 25 = 0x99.
int encode1252(wchar_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    // A C1 control encodes just where the table holds it: U+0081 gives 0x81, but U+0080 is refused
    // because its byte means U+20AC.
    for (int i = 0; i < 32; ++i)
        if (wchar_t(k1252High[i]) == c)
            return 0x80 + i;
    return -1;
}

// Windows code pages served by iconv, probed once.
struct IconvPage {
    UINT id;
    // Points to a literal, so iconvName() can hand the pointer out without ownership.
    const char* name;
};
// Candidates, not promises: iconvName() drops the entries that iconv_open() refuses on this
// machine.
constexpr IconvPage kIconvPages[] = {
    {1250, "CP1250"},     {1251, "CP1251"},   {1253, "CP1253"},       {1254, "CP1254"},
    {1255, "CP1255"},     {1256, "CP1256"},   {1257, "CP1257"},       {1258, "CP1258"},
    {874, "CP874"},       {932, "CP932"},     {936, "CP936"},         {949, "CP949"},
    {950, "CP950"},       {437, "IBM437"},    {850, "IBM850"},        {862, "IBM862"},
    {864, "IBM864"},      {866, "IBM866"},    {1361, "JOHAB"},        {10000, "MACINTOSH"},
    {10007, "MAC-CYRILLIC"}, {20866, "KOI8-R"}, {21866, "KOI8-U"},    {28592, "ISO-8859-2"},
    {28595, "ISO-8859-5"}, {28605, "ISO-8859-15"},
};

// Null for a page that iconv does not serve. That includes 1252, 28591 and UTF-8, which have their
// own code, so callers must deal with those three first.
const char* iconvName(UINT cp) {
    // The initialiser runs on the first call and just once, even when threads race for it. The
    // list is left allocated so that it stays usable during process exit.
    static const std::vector<std::pair<UINT, const char*>>* installed = [] {
        auto* v = new std::vector<std::pair<UINT, const char*>>;
        for (const auto& p : kIconvPages) {
            // Opening a descriptor is the test for the converter's presence. It is closed at once
            // because each conversion opens its own.
            iconv_t cd = iconv_open("UTF-32LE", p.name);
            if (cd != (iconv_t)-1) {
                iconv_close(cd);
                v->emplace_back(p.id, p.name);
            }
        }
        return v;
    }();
    for (auto& [id, name] : *installed)
        if (id == cp)
            return name;
    return nullptr;
}

// Code pages for which Windows allows only 0 or the strict flag.
bool restrictedFlagsPage(UINT cp) {
    // The effect shows in the two conversion calls: MB_PRECOMPOSED passes for 1252 but gives
    // ERROR_INVALID_FLAGS for UTF-8.
    return cp == CP_UTF8 || cp == CP_UTF7 || cp == CP_SYMBOL || (cp >= 50220 && cp <= 50229) || cp == 52936 ||
           cp == 54936 || (cp >= 57002 && cp <= 57011);
}

// Turns the pseudo page numbers into real ones and must run before installed(), which knows real
// pages alone. An unknown number passes through for installed() to refuse.
UINT resolvePage(UINT cp) {
    if (cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP)
        return acp();
    if (cp == CP_MACCP)
        return 10000;
    return cp;
}

// The pages converted without iconv are listed by hand. Another one added to decodePage() must be
// added here too, or the API calls turn it away.
bool installed(UINT cp) { return cp == 1252 || cp == CP_UTF8 || cp == 28591 || iconvName(cp); }

// ---- UTF-8 -------------------------------------------------------------------------
// Decodes; ill-formed input gives U+FFFD per maximal ill-formed subsequence.
// Answers false when something was ill-formed.
bool decodeUtf8(std::string_view in, std::wstring& out) {
    // Text is appended even when input is ill-formed: a lenient caller keeps it, a strict one
    // throws it away on false.
    bool clean = true;
    size_t i = 0, n = in.size();
    out.reserve(out.size() + n); // never more characters than bytes
    // Plain char may be signed, and a byte such as 0xE2 would then compare as a negative number.
    auto byte = [&](size_t k) { return static_cast<unsigned char>(in[k]); };
    while (i < n) {
        unsigned char b = byte(i);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int len;
        uint32_t cp;
        // The lead byte narrows the second byte alone; later bytes have the full range 0x80-0xBF.
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        // 0xC0 and 0xC1 could start nothing but overlong ASCII, so they fall to the last branch
        // together with stray continuation bytes and 0xF5-0xFF.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0; // no overlong forms
            if (b == 0xED)
                hi = 0x9F; // no encoded surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
            // With a second byte below 0x90 the value would be under 0x10000 and belong in three
            // bytes.
            if (b == 0xF0)
                lo = 0x90;
            if (b == 0xF4)
                hi = 0x8F; // nothing above U+10FFFF
        } else {
            out.push_back(kReplacement);
            clean = false;
            ++i;
            continue;
        }
        // k counts the accepted bytes, lead included. After the loop it tells both whether the
        // sequence is complete and how far to advance.
        size_t k = 1;
        for (; k < size_t(len); ++k) {
            // Input that ends inside a sequence leaves k short of len and so takes the same path
            // as a bad byte.
            if (i + k >= n)
                break;
            unsigned char c = byte(i + k);
            unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
            if (c < l || c > h)
                break;
            // E2 82 AC runs 0x2, then 0x82, then 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        if (k == size_t(len)) {
            out.push_back(static_cast<wchar_t>(cp));
        } else {
            // E2 82 41 gives one U+FFFD and then "A", because the bad byte is not consumed. ED A0
            // 80 gives three, since A0 is refused at once and neither remaining byte can lead.
            out.push_back(kReplacement);
            clean = false;
        }
        // k is at least 1 here, so the outer loop makes progress on whatever input it gets.
        i += k;
    }
    return clean;
}

// Does no checking: the caller must have replaced surrogates and values above U+10FFFF. U+00E9
// becomes 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
void appendUtf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// Encodes; a surrogate pair in two units is joined, a lone surrogate or a
// value above U+10FFFF becomes U+FFFD. Answers false when something was replaced.
bool encodeUtf8(std::wstring_view in, std::string& out) {
    bool clean = true;
    for (size_t i = 0; i < in.size(); ++i) {
        // Unsigned, so that a negative wchar_t becomes a huge value and is caught by the upper
        // limit below.
        uint32_t c = static_cast<uint32_t>(in[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size()) {
            uint32_t d = static_cast<uint32_t>(in[i + 1]);
            if (d >= 0xDC00 && d <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step over
                // the low half keeps it from being reported as a lone surrogate.
                appendUtf8(0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00), out);
                ++i;
                continue;
            }
        }
        // Just this one unit is replaced; the unit after an unpaired high surrogate is examined
        // afresh.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            appendUtf8(kReplacement, out);
            clean = false;
            continue;
        }
        appendUtf8(c, out);
    }
    return clean;
}

// ---- iconv pages ----------------------------------------------------------------------
bool decodeIconv(const char* name, std::string_view in, std::wstring& out) {
    iconv_t cd = iconv_open("UTF-32LE", name);
    // Nothing has been appended at this point, and the caller sees the same false as for
    // ill-formed input.
    if (cd == (iconv_t)-1)
        return false;
    bool clean = true;
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    // The spare elements leave room for the final flush, even when the input is empty.
    std::vector<char32_t> buf(in.size() + 4);
    while (srcLeft > 0) {
        char* dst = reinterpret_cast<char*>(buf.data());
        size_t dstLeft = buf.size() * sizeof(char32_t);
        // iconv advances all four variables itself. After an error src stands at the offending
        // byte and the good characters before it are already in buf, so they are copied out before
        // the result is judged.
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        size_t produced = (buf.size() * sizeof(char32_t) - dstLeft) / sizeof(char32_t);
        for (size_t k = 0; k < produced; ++k)
            out.push_back(static_cast<wchar_t>(buf[k]));
        if (r != size_t(-1))
            break;
        // The buffer has just been emptied into out, so another pass simply continues from src.
        if (errno == E2BIG)
            continue;
        // EILSEQ: an undefined byte; EINVAL: a truncated sequence at the end.
        out.push_back(kReplacement);
        clean = false;
        // One U+FFFD stands for the whole unfinished tail, however many bytes it has.
        if (errno == EINVAL) {
            srcLeft = 0;
        } else {
            // Skipping a single byte lets a valid character that starts at the very next byte
            // still be found.
            ++src;
            --srcLeft;
        }
        // Null arguments put the converter back into its initial state before it goes on after the
        // gap.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Pages with combining sequences (1258) hold the last character back
    // until the end is signalled.
    char* dst = reinterpret_cast<char*>(buf.data());
    size_t dstLeft = buf.size() * sizeof(char32_t);
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    size_t produced = (buf.size() * sizeof(char32_t) - dstLeft) / sizeof(char32_t);
    for (size_t k = 0; k < produced; ++k)
        out.push_back(static_cast<wchar_t>(buf[k]));
    iconv_close(cd);
    return clean;
}

// One character to the page's bytes; empty when the page lacks it.
struct Encoder {
    UINT cp;
    // Stays invalid for the two table pages and for a page iconvName() does not know; encode() and
    // the destructor both test for that.
    iconv_t cd = (iconv_t)-1;
    explicit Encoder(UINT page) : cp(page) {
        if (cp != 1252 && cp != 28591)
            if (const char* name = iconvName(cp))
                cd = iconv_open(name, "UTF-32LE");
    }
    ~Encoder() {
        if (cd != (iconv_t)-1)
            iconv_close(cd);
    }
    // The object owns its descriptor, and a copy would close it a second time.
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Appends on success and leaves out untouched on failure. encodePage() depends on this when it
    // tries a composed letter first and falls back to its parts.
    bool encode(wchar_t c, std::string& out) {
        if (cp == 1252) {
            int b = encode1252(c);
            if (b < 0)
                return false;
            out.push_back(char(b));
            return true;
        }
        if (cp == 28591) {
            // wchar_t can be signed, hence the test below zero.
            if (c < 0 || c > 0xFF)
                return false;
            out.push_back(char(c));
            return true;
        }
        if (cd == (iconv_t)-1)
            return false;
        char32_t u = static_cast<char32_t>(c);
        char* src = reinterpret_cast<char*>(&u);
        size_t srcLeft = sizeof u;
        char bytes[16];
        char* dst = bytes;
        size_t dstLeft = sizeof bytes;
        // Each character starts from the initial state, so one that failed earlier leaves nothing
        // behind.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1))
            return false;
        // Flush any shift state into the bytes of this character.
        iconv(cd, nullptr, nullptr, &dst, &dstLeft);
        out.append(bytes, size_t(dst - bytes));
        return true;
    }
};

// Precomposed Latin letters for WC_COMPOSITECHECK: base, combining mark, result.
struct Composition {
    wchar_t base, mark, composed;
};
// Order does not matter to compose(). Results above 0xFF, such as 0x160, have a byte in 1252 but
// none in 28591, where encodePage() then writes base and mark separately.
constexpr Composition kCompositions[] = {
    {L'A', 0x300, 0xC0}, {L'E', 0x300, 0xC8}, {L'I', 0x300, 0xCC}, {L'O', 0x300, 0xD2}, {L'U', 0x300, 0xD9},
    {L'a', 0x300, 0xE0}, {L'e', 0x300, 0xE8}, {L'i', 0x300, 0xEC}, {L'o', 0x300, 0xF2}, {L'u', 0x300, 0xF9},
    {L'A', 0x301, 0xC1}, {L'E', 0x301, 0xC9}, {L'I', 0x301, 0xCD}, {L'O', 0x301, 0xD3}, {L'U', 0x301, 0xDA},
    {L'Y', 0x301, 0xDD}, {L'a', 0x301, 0xE1}, {L'e', 0x301, 0xE9}, {L'i', 0x301, 0xED}, {L'o', 0x301, 0xF3},
    {L'u', 0x301, 0xFA}, {L'y', 0x301, 0xFD}, {L'A', 0x302, 0xC2}, {L'E', 0x302, 0xCA}, {L'I', 0x302, 0xCE},
    {L'O', 0x302, 0xD4}, {L'U', 0x302, 0xDB}, {L'a', 0x302, 0xE2}, {L'e', 0x302, 0xEA}, {L'i', 0x302, 0xEE},
    {L'o', 0x302, 0xF4}, {L'u', 0x302, 0xFB}, {L'A', 0x303, 0xC3}, {L'N', 0x303, 0xD1}, {L'O', 0x303, 0xD5},
    {L'a', 0x303, 0xE3}, {L'n', 0x303, 0xF1}, {L'o', 0x303, 0xF5}, {L'A', 0x308, 0xC4}, {L'E', 0x308, 0xCB},
    {L'I', 0x308, 0xCF}, {L'O', 0x308, 0xD6}, {L'U', 0x308, 0xDC}, {L'a', 0x308, 0xE4}, {L'e', 0x308, 0xEB},
    {L'i', 0x308, 0xEF}, {L'o', 0x308, 0xF6}, {L'u', 0x308, 0xFC}, {L'y', 0x308, 0xFF}, {L'Y', 0x308, 0x178},
    {L'A', 0x30A, 0xC5}, {L'a', 0x30A, 0xE5}, {L'C', 0x327, 0xC7}, {L'c', 0x327, 0xE7}, {L'S', 0x30C, 0x160},
    {L's', 0x30C, 0x161}, {L'Z', 0x30C, 0x17D}, {L'z', 0x30C, 0x17E},
};

bool isCombiningMark(wchar_t c) {
    return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// Zero means that the pair has no composed form, which works because no entry composes to zero.
wchar_t compose(wchar_t base, wchar_t mark) {
    for (const auto& c : kCompositions)
        if (c.base == base && c.mark == mark)
            return c.composed;
    return 0;
}

// Single-byte and double-byte pages: wide to bytes with the default
// character; answers whether the default character was used.
bool encodePage(UINT cp, DWORD flags, std::wstring_view in, std::string_view defaultChar, std::string& out) {
    Encoder enc(cp);
    bool usedDefault = false;
    bool composite = flags & WC_COMPOSITECHECK;
    auto putDefault = [&] {
        out.append(defaultChar);
        usedDefault = true;
    };
    for (size_t i = 0; i < in.size(); ++i) {
        wchar_t c = in[i];
        // Pairs a character with one following mark. A second mark is not joined to the same base
        // but starts the next round of the loop.
        if (composite && i + 1 < in.size() && isCombiningMark(in[i + 1])) {
            // With 1252, "e" and U+0301 compose to U+00E9 and give the single byte 0xE9. This step
            // plus the loop's own passes over both characters.
            if (wchar_t pre = compose(c, in[i + 1]); pre && enc.encode(pre, out)) {
                ++i;
                continue;
            }
            if (!enc.encode(c, out))
                putDefault();
            // From here i is at the mark. For "x" and U+0301 on 1252 with default "?",
            // WC_DISCARDNS gives "x", and the other two ways give "x?". WC_DISCARDNS is tested
            // first and so wins over WC_DEFAULTCHAR.
            ++i;
            if (flags & WC_DISCARDNS)
                continue;
            if (flags & WC_DEFAULTCHAR) {
                putDefault();
                continue;
            }
            // WC_SEPCHARS: the mark on its own.
            if (!enc.encode(in[i], out))
                putDefault();
            continue;
        }
        if (!enc.encode(c, out))
            putDefault();
    }
    return usedDefault;
}

// The two table pages accept every byte and cannot answer false, so MB_ERR_INVALID_CHARS has no
// effect on them.
bool decodePage(UINT cp, std::string_view in, std::wstring& out) {
    if (cp == 1252) {
        for (unsigned char b : in)
            out.push_back(decode1252(b));
        return true;
    }
    if (cp == 28591) {
        for (unsigned char b : in)
            out.push_back(wchar_t(b));
        return true;
    }
    if (cp == CP_UTF8)
        return decodeUtf8(in, out);
    const char* name = iconvName(cp);
    return name && decodeIconv(name, in, out);
}

// A locale object of its own, so that folding does not change when the program calls setlocale().
// Null if the locale cannot be made; foldCase() then leaves characters beyond ASCII alone.
locale_t foldLocale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
        return l;
    }();
    return loc;
}

} // namespace

UINT acp() {
    // Every narrow call asks; the setting is read again only when the
    // configuration has changed. The page and the generation it was read
    // at travel together in one word.
    static std::atomic<uint64_t> known{0};
    // Taken before the setting is read: if the configuration changes in between, the page is filed
    // under the older generation and the next call reads again.
    const uint64_t generation = configGeneration() & 0xFFFFFFFFu;
    uint64_t k = known.load(std::memory_order_acquire);
    if (k != 0 && (k >> 32) == generation)
        return UINT(k & 0xFFFFFFFFu);
    long cp = configInt("codepage", 1252);
    // Values other than 65001, unreadable ones included, end up as 1252. The page is thus never
    // zero, which lets a zero word mean "not read yet".
    UINT page = cp == CP_UTF8 ? CP_UTF8 : 1252;
    // Generation 3 with page 1252 is stored as 0x00000003000004E4.
    known.store((generation << 32) | page, std::memory_order_release);
    return page;
}

std::wstring acpToWide(std::string_view text) {
    std::wstring out;
    decodePage(acp(), text, out);
    return out;
}

// With UTF-8, usedDefault reports a U+FFFD put in for bad input rather than a "?". No flags are
// passed for 1252, so "e" and U+0301 become "e?".
std::string wideToAcp(std::wstring_view text, bool* usedDefault) {
    std::string out;
    bool replaced;
    if (acp() == CP_UTF8)
        replaced = !encodeUtf8(text, out);
    else
        replaced = encodePage(1252, 0, text, "?", out);
    if (usedDefault)
        *usedDefault = replaced;
    return out;
}

// Joins pairs into single characters but keeps a lone surrogate as it is; it turns into U+FFFD
// when the text is later encoded as UTF-8.
std::wstring utf16ToWide(std::u16string_view s) {
    std::wstring w;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        w += wchar_t(c);
    }
    return w;
}

std::string wideToUtf8(std::wstring_view text) {
    std::string out;
    encodeUtf8(text, out);
    return out;
}

std::wstring utf8ToWide(std::string_view text) {
    std::wstring out;
    decodeUtf8(text, out);
    return out;
}

// Empty text gives an empty string; no value at all means ill-formed input.
std::optional<std::wstring> utf8ToWideStrict(std::string_view text) {
    std::wstring out;
    if (!decodeUtf8(text, out))
        return std::nullopt;
    return out;
}

bool representableInAcp(std::wstring_view text) {
    bool used = false;
    wideToAcp(text, &used);
    return !used;
}

// Folds to upper case, one character to one character, so a text keeps its length. ASCII is
// answered without the locale.
wchar_t foldCase(wchar_t c) {
    if (c < 0x80)
        return (c >= L'a' && c <= L'z') ? wchar_t(c - L'a' + L'A') : c;
    if (locale_t l = foldLocale())
        return static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), l));
    return c;
}

std::wstring foldCase(std::wstring_view text) {
    std::wstring out(text);
    for (auto& c : out)
        c = foldCase(c);
    return out;
}

bool equalNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && foldCase(a[i]) != foldCase(b[i]))
            return false;
    return true;
}

// Remembers the last star and, on a mismatch, lets it swallow one character more. For "*b" on
// "abb" the star takes "a", the first "b" matches too early, and the retry from the second one
// succeeds.
bool wildcardMatch(std::wstring_view p, std::wstring_view t) {
    size_t pi = 0, ti = 0, star = std::wstring_view::npos, mark = 0;
    while (ti < t.size()) {
        // A star in the pattern must not match a literal star in the text here, or it would lose
        // its role as wildcard.
        if (pi < p.size() && (p[pi] == L'?' || (p[pi] != L'*' && foldCase(p[pi]) == foldCase(t[ti])))) {
            ++pi;
            ++ti;
        } else if (pi < p.size() && p[pi] == L'*') {
            star = pi++;
            mark = ti;
        } else if (star != std::wstring_view::npos) {
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up, so what remains of the pattern may be stars and nothing else.
    while (pi < p.size() && p[pi] == L'*')
        ++pi;
    return pi == p.size();
}

// On success answers the length without the terminator, otherwise the size needed with it, leaving
// the buffer untouched. A text of 3 needs size 4 and answers 3; with size 3 it answers 4.
UINT copyOut(std::wstring_view text, LPWSTR buffer, UINT size) {
    if (!buffer || size < text.size() + 1)
        return static_cast<UINT>(text.size() + 1);
    std::wmemcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return static_cast<UINT>(text.size());
}

UINT copyOut(std::string_view text, LPSTR buffer, UINT size) {
    if (!buffer || size < text.size() + 1)
        return static_cast<UINT>(text.size() + 1);
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return static_cast<UINT>(text.size());
}

} // namespace winsi::detail

using namespace winsi::detail;

extern "C" {

UINT GetACP(void) { return acp(); }

UINT GetOEMCP(void) { return acp(); }

// Pseudo pages are not resolved here, so CP_ACP answers FALSE although the conversion calls accept
// it.
BOOL IsValidCodePage(UINT codePage) { return installed(codePage) ? TRUE : FALSE; }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR dst, int dstChars) {
    if (injectedFault("MultiByteToWideChar"))
        return 0;
    UINT cp = resolvePage(codePage);
    if (!installed(cp)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (restrictedFlagsPage(cp) ? (flags & ~DWORD(MB_ERR_INVALID_CHARS)) != 0
                                : (flags & ~DWORD(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) != 0) {
        setLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (!src || srcBytes == 0 || srcBytes < -1 || dstChars < 0 || (dstChars > 0 && !dst)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted and counted as well: "abc" answers 4. With an explicit
    // length the result has a terminator just where the input has one.
    size_t n = srcBytes == -1 ? std::strlen(src) + 1 : size_t(srcBytes);
    std::wstring out;
    bool clean = decodePage(cp, std::string_view(src, n), out);
    if (!clean && (flags & MB_ERR_INVALID_CHARS)) {
        setLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // A size query: dst is not touched, but the flags and the strict check have already been
    // applied.
    if (dstChars == 0)
        return static_cast<int>(out.size());
    if (out.size() > size_t(dstChars)) {
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::wmemcpy(dst, out.data(), out.size());
    return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcChars, LPSTR dst, int dstBytes,
                        LPCSTR defaultChar, LPBOOL usedDefault) {
    if (injectedFault("WideCharToMultiByte"))
        return 0;
    UINT cp = resolvePage(codePage);
    if (!installed(cp)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool utf8 = cp == CP_UTF8;
    if (restrictedFlagsPage(cp)) {
        if (flags & ~DWORD(utf8 ? WC_ERR_INVALID_CHARS : 0)) {
            setLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        // UTF-8 has no default character, so asking for one or for its use is an error, not
        // something to ignore.
        if (defaultChar || usedDefault) {
            setLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    } else if (flags &
               ~DWORD(WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS)) {
        setLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (!src || srcChars == 0 || srcChars < -1 || dstBytes < 0 || (dstBytes > 0 && !dst)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = srcChars == -1 ? std::wcslen(src) + 1 : size_t(srcChars);
    std::wstring_view in(src, n);
    std::string out;
    bool replaced = false;
    if (utf8) {
        replaced = !encodeUtf8(in, out);
        if (replaced && (flags & WC_ERR_INVALID_CHARS)) {
            setLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else {
        // One character: a single byte on single-byte pages, up to a lead
        // and a trail byte on the double-byte ones.
        const bool doubleByte = cp == 932 || cp == 936 || cp == 949 || cp == 950 || cp == 1361;
        // "##" is cut to "#" on 1252, while a double-byte page keeps both bytes. An empty default
        // counts as none and gives "?".
        const size_t given = defaultChar ? std::min<size_t>(std::strlen(defaultChar), doubleByte ? 2 : 1) : 0;
        const std::string def = given ? std::string(defaultChar, given) : std::string(1, '?');
        replaced = encodePage(cp, flags, in, def, out);
        // Set before the size is checked, so the caller also gets the answer from a size query or
        // a call that fails for lack of room.
        if (usedDefault)
            *usedDefault = replaced ? TRUE : FALSE;
    }
    if (dstBytes == 0)
        return static_cast<int>(out.size());
    if (out.size() > size_t(dstBytes)) {
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, out.data(), out.size());
    return static_cast<int>(out.size());
}

} // extern "C"
