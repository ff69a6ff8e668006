// Locale information and date/time pictures from four built-in profiles
// (en-US, de-DE, fr-FR, es-ES); the `locale` key picks the user's one.
#include "winsi_internal.h"

#include <cstring>
#include <cwchar>

namespace winsi::detail {

namespace {

// One locale as plain static text. The numeric items (idate to imonlzero) are digit strings too,
// because the locale functions answer text by default; numberInfo parses them when a number is
// asked for.
struct Profile {
    const char* name;
    LCID lcid;
    const wchar_t* language;        // LOCALE_SLANGUAGE
    const wchar_t* englishLanguage; // LOCALE_SENGLANGUAGE
    const wchar_t* englishCountry;  // LOCALE_SENGCOUNTRY
    const wchar_t* iso639;
    const wchar_t* iso3166;
    const wchar_t* dateSeparator;
    const wchar_t* timeSeparator;
    const wchar_t* shortDate;
    const wchar_t* longDate;
    const wchar_t* timeFormat;
    const wchar_t* idate;
    const wchar_t* itime;
    const wchar_t* itlzero;
    const wchar_t* idaylzero;
    const wchar_t* imonlzero;
    const wchar_t* am;
    const wchar_t* pm;
    const wchar_t* days[7]; // Sunday first
    const wchar_t* abbrevDays[7];
    const wchar_t* months[12];
    const wchar_t* abbrevMonths[12];
};

// Initialized by position, so each row has to follow the field order of Profile exactly. The first
// row is also the fallback of userProfile.
const Profile kProfiles[] = {
    {"en-US", 0x0409, L"English (United States)", L"English", L"United States", L"en", L"US", L"/", L":",
     L"M/d/yyyy", L"dddd, MMMM d, yyyy", L"h:mm:ss tt", L"0", L"0", L"0", L"0", L"0", L"AM", L"PM",
     {L"Sunday", L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday", L"Saturday"},
     {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"},
     {L"January", L"February", L"March", L"April", L"May", L"June", L"July", L"August", L"September", L"October",
      L"November", L"December"},
     {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun", L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"}},
    {"de-DE", 0x0407, L"German (Germany)", L"German", L"Germany", L"de", L"DE", L".", L":", L"dd.MM.yyyy",
     L"dddd, d. MMMM yyyy", L"HH:mm:ss", L"1", L"1", L"1", L"1", L"1", L"", L"",
     {L"Sonntag", L"Montag", L"Dienstag", L"Mittwoch", L"Donnerstag", L"Freitag", L"Samstag"},
     {L"So", L"Mo", L"Di", L"Mi", L"Do", L"Fr", L"Sa"},
     {L"Januar", L"Februar", L"M\u00E4rz", L"April", L"Mai", L"Juni", L"Juli", L"August", L"September", L"Oktober",
      L"November", L"Dezember"},
     {L"Jan", L"Feb", L"M\u00E4r", L"Apr", L"Mai", L"Jun", L"Jul", L"Aug", L"Sep", L"Okt", L"Nov", L"Dez"}},
    {"fr-FR", 0x040C, L"French (France)", L"French", L"France", L"fr", L"FR", L"/", L":", L"dd/MM/yyyy",
     L"dddd d MMMM yyyy", L"HH:mm:ss", L"1", L"1", L"1", L"1", L"1", L"", L"",
     {L"dimanche", L"lundi", L"mardi", L"mercredi", L"jeudi", L"vendredi", L"samedi"},
     {L"dim.", L"lun.", L"mar.", L"mer.", L"jeu.", L"ven.", L"sam."},
     {L"janvier", L"f\u00E9vrier", L"mars", L"avril", L"mai", L"juin", L"juillet", L"ao\u00FBt", L"septembre",
      L"octobre", L"novembre", L"d\u00E9cembre"},
     {L"janv.", L"f\u00E9vr.", L"mars", L"avr.", L"mai", L"juin", L"juil.", L"ao\u00FBt", L"sept.", L"oct.", L"nov.",
      L"d\u00E9c."}},
    {"es-ES", 0x0C0A, L"Spanish (Spain)", L"Spanish", L"Spain", L"es", L"ES", L"/", L":", L"dd/MM/yyyy",
     L"dddd, d' de 'MMMM' de 'yyyy", L"H:mm:ss", L"1", L"1", L"0", L"1", L"1", L"", L"",
     {L"domingo", L"lunes", L"martes", L"mi\u00E9rcoles", L"jueves", L"viernes", L"s\u00E1bado"},
     {L"dom.", L"lun.", L"mar.", L"mi\u00E9.", L"jue.", L"vie.", L"s\u00E1b."},
     {L"enero", L"febrero", L"marzo", L"abril", L"mayo", L"junio", L"julio", L"agosto", L"septiembre", L"octubre",
      L"noviembre", L"diciembre"},
     {L"ene.", L"feb.", L"mar.", L"abr.", L"may.", L"jun.", L"jul.", L"ago.", L"sept.", L"oct.", L"nov.",
      L"dic."}},
};

// Asks for the key on each call instead of keeping a choice. The comparison is exact, case
// included: "de-de" matches no row and yields en-US.
const Profile& userProfile() {
    std::string name = configString("locale", "en-US");
    for (const auto& p : kProfiles)
        if (name == p.name)
            return p;
    return kProfiles[0];
}

// The profile an LCID names, or null (unknown locale).
const Profile* profileFor(LCID lcid) {
    // Keeps the language id in the low 16 bits, so 0x10407 is treated as 0x0407.
    lcid &= 0xFFFF; // sort ids are not modelled
    // Zero and the two default ids are no rows of the table; they stand for the configured profile
    // and therefore always resolve.
    if (lcid == 0 || lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT)
        return &userProfile();
    for (const auto& p : kProfiles)
        if (p.lcid == lcid)
            return &p;
    return nullptr;
}

// The text of one item, or null for an item we do not know.
const wchar_t* item(const Profile& p, LCTYPE type) {
    // Compares the bare item number, so callers strip the flag bits first. An empty text such as
    // the German AM marker is still a known item; only a null pointer means unknown.
    switch (type) {
    case LOCALE_SLANGUAGE: return p.language;
    case LOCALE_SENGLANGUAGE: return p.englishLanguage;
    case LOCALE_SENGCOUNTRY: return p.englishCountry;
    case LOCALE_SISO639LANGNAME: return p.iso639;
    case LOCALE_SISO3166CTRYNAME: return p.iso3166;
    case LOCALE_SDATE: return p.dateSeparator;
    case LOCALE_STIME: return p.timeSeparator;
    case LOCALE_SSHORTDATE: return p.shortDate;
    case LOCALE_SLONGDATE: return p.longDate;
    case LOCALE_STIMEFORMAT: return p.timeFormat;
    case LOCALE_IDATE: return p.idate;
    case LOCALE_ITIME: return p.itime;
    // The same for all profiles: each short date above writes the year with four digits.
    case LOCALE_ICENTURY: return L"1";
    case LOCALE_ITLZERO: return p.itlzero;
    case LOCALE_IDAYLZERO: return p.idaylzero;
    case LOCALE_IMONLZERO: return p.imonlzero;
    case LOCALE_S1159: return p.am;
    case LOCALE_S2359: return p.pm;
    case LOCALE_ITIMEMARKPOSN: return L"0";
    default: break;
    }
    // Windows numbers the day names from Monday.
    if (type >= LOCALE_SDAYNAME1 && type <= LOCALE_SDAYNAME7)
        return p.days[(type - LOCALE_SDAYNAME1 + 1) % 7];
    if (type >= LOCALE_SABBREVDAYNAME1 && type <= LOCALE_SABBREVDAYNAME7)
        return p.abbrevDays[(type - LOCALE_SABBREVDAYNAME1 + 1) % 7];
    // Months need no shift, January being first on both sides. A thirteenth month name is not
    // covered and ends at the null below.
    if (type >= LOCALE_SMONTHNAME1 && type <= LOCALE_SMONTHNAME12)
        return p.months[type - LOCALE_SMONTHNAME1];
    if (type >= LOCALE_SABBREVMONTHNAME1 && type <= LOCALE_SABBREVMONTHNAME12)
        return p.abbrevMonths[type - LOCALE_SABBREVMONTHNAME1];
    return nullptr;
}

// The "characters with the NUL, size query with 0, 122 when short" rule of
// the locale functions, for both character types.
template <class Char>
int deliver(const std::basic_string<Char>& text, Char* buffer, int size) {
    // Counted in units of Char with the terminator: "Januar" needs 7.
    int need = static_cast<int>(text.size() + 1);
    // A null buffer is accepted only together with size 0, which is the size query answered next.
    if (size < 0 || (size > 0 && !buffer)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (size == 0)
        return need;
    // Checked before the copy, so a short buffer is left untouched rather than filled in part.
    if (size < need) {
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return need;
}

// Common source of the A and W functions. The two failures differ in their last error: an unknown
// locale gives 87, an unknown item 1004. The locale is tested first.
std::optional<std::wstring> localeInfo(LCID lcid, LCTYPE type) {
    const Profile* p = profileFor(lcid);
    if (!p) {
        setLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    // The flag has no effect on the built-in texts, but left in place it would keep the number
    // from matching any case in item().
    const wchar_t* text = item(*p, type & ~LCTYPE(LOCALE_NOUSEROVERRIDE));
    if (!text) {
        setLastError(ERROR_INVALID_FLAGS);
        return std::nullopt;
    }
    return std::wstring(text);
}

// ---- pictures -------------------------------------------------------------------

struct Token {
    wchar_t letter = 0; // 0: literal text
    // Length of the run of `letter`, which selects the form: "d" is 1, "dddd" is 4. Stays 0 for
    // literal text.
    int count = 0;
    std::wstring text;
};

// Splits a picture into runs of the given letters and literal text. With the date letters, "dddd,
// d' de 'MMMM" becomes d x 4, ", ", d x 1, " de ", M x 4. Neighbouring literal characters, quoted
// or not, join into one token, so a separator is a single token; dropTokens relies on that.
std::vector<Token> tokenize(std::wstring_view picture, std::wstring_view letters) {
    std::vector<Token> out;
    auto literal = [&](wchar_t c) {
        // Starts a new literal token only after a letter token or at the beginning; otherwise the
        // character extends the last one.
        if (out.empty() || out.back().letter != 0)
            out.push_back(Token{});
        out.back().text.push_back(c);
    };
    for (size_t i = 0; i < picture.size();) {
        wchar_t c = picture[i];
        if (c == L'\'') {
            // Inside quotes picture letters are plain text and a doubled quote stands for one
            // quote character: the picture '''' gives a single '. A missing closing quote is no
            // error; the rest of the picture is then literal.
            ++i;
            while (i < picture.size()) {
                if (picture[i] == L'\'') {
                    if (i + 1 < picture.size() && picture[i + 1] == L'\'') {
                        literal(L'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal(picture[i++]);
            }
            continue;
        }
        // Case matters, since M and m or H and h are different elements. A letter outside the set
        // falls through to literal text.
        if (letters.find(c) != std::wstring_view::npos) {
            size_t j = i;
            while (j < picture.size() && picture[j] == c)
                ++j;
            out.push_back(Token{c, int(j - i), {}});
            i = j;
            continue;
        }
        literal(c);
        ++i;
    }
    return out;
}

// Drops every token with one of `letters` together with its separator: the
// one before it, or the one after it when nothing is shown before it.
void dropTokens(std::vector<Token>& tokens, std::wstring_view letters) {
    for (size_t i = 0; i < tokens.size();) {
        if (tokens[i].letter == 0 || letters.find(tokens[i].letter) == std::wstring_view::npos) {
            ++i;
            continue;
        }
        // Literal text in front does not count as something shown; only another element does. This
        // decides which neighbouring separator goes along.
        bool elementBefore = false;
        for (size_t k = 0; k < i; ++k)
            elementBefore = elementBefore || tokens[k].letter != 0;
        size_t from = i, to = i + 1;
        // Dropping "s" from "h:mm:ss tt" also removes the colon before it and leaves "h:mm tt".
        // Dropping "t" from "tt h:mm" has no element before it, so the blank after it goes and
        // "h:mm" remains. The index i - 1 is valid because an element before implies i > 0.
        if (elementBefore && tokens[i - 1].letter == 0)
            from = i - 1;
        else if (!elementBefore && to < tokens.size() && tokens[to].letter == 0)
            ++to;
        tokens.erase(tokens.begin() + long(from), tokens.begin() + long(to));
        // The erase moved later tokens down to `from`, so the scan resumes there; going on from
        // the old i could skip one.
        i = from;
    }
}

// Pads with zeros up to `width` and never cuts: 5 at width 2 gives "05", 2024 at width 1 stays
// "2024".
std::wstring number(unsigned v, int width) {
    std::wstring s = std::to_wstring(v);
    while (int(s.size()) < width)
        s.insert(s.begin(), L'0');
    return s;
}

// Day of the week of a valid Gregorian date, 0 = Sunday (Sakamoto's method).
unsigned weekdayOf(const SYSTEMTIME& st) {
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the previous year, which puts the leap day at the end of the
    // counted year. For 29 February 2024, y is 2023 and the sum 2023 + 505 - 20 + 5 + 3 + 29 =
    // 2545, and 2545 % 7 = 4, Thursday. The month has to be 1 to 12, as it indexes the offsets.
    int y = st.wYear - (st.wMonth < 3);
    return unsigned((y + y / 4 - y / 100 + y / 400 + offsets[st.wMonth - 1] + st.wDay) % 7);
}

// Guards the table lookups by month here, in weekdayOf and in formatDate. wDayOfWeek is not
// examined, because the weekday is computed from the date.
bool validDate(const SYSTEMTIME& st) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1)
        return false;
    // Gregorian rule: 2000 and 2024 are leap years, 1900 is not.
    bool leap = (st.wYear % 4 == 0 && st.wYear % 100 != 0) || st.wYear % 400 == 0;
    unsigned last = st.wMonth == 2 && leap ? 29 : days[st.wMonth - 1];
    return st.wDay <= last;
}

std::wstring formatDate(const Profile& p, const SYSTEMTIME& st, std::wstring_view picture) {
    std::wstring out;
    for (const Token& t : tokenize(picture, L"dMyg")) {
        switch (t.letter) {
        case 0: out += t.text; break;
        case L'd':
            // One or two letters print the number, with two padding it; three take the abbreviated
            // name, four or more the full one. The month case below works the same way.
            if (t.count <= 2)
                out += number(st.wDay, t.count);
            else
                out += (t.count == 3 ? p.abbrevDays : p.days)[weekdayOf(st)];
            break;
        case L'M':
            if (t.count <= 2)
                out += number(st.wMonth, t.count);
            else
                out += (t.count == 3 ? p.abbrevMonths : p.months)[st.wMonth - 1];
            break;
        case L'y':
            // For 2005, "y" gives "5", "yy" gives "05", and three or more letters give "2005".
            if (t.count == 1)
                out += number(st.wYear % 100, 1);
            else if (t.count == 2)
                out += number(st.wYear % 100, 2);
            else
                out += number(st.wYear, 1);
            break;
        default: break; // 'g': the era, empty for the Gregorian calendar
        }
    }
    return out;
}

// The flags edit the token list before anything is printed, so separators vanish with their
// elements and a caller's picture is treated like the profile's own.
std::wstring formatTime(const Profile& p, const SYSTEMTIME& st, std::wstring_view picture, DWORD flags) {
    std::vector<Token> tokens = tokenize(picture, L"hHmst");
    // Takes precedence over TIME_NOSECONDS, whose effect it includes. "h:mm:ss tt" loses both
    // elements with their colons and becomes "h tt".
    if (flags & TIME_NOMINUTESORSECONDS)
        dropTokens(tokens, L"ms");
    else if (flags & TIME_NOSECONDS)
        dropTokens(tokens, L"s");
    if (flags & TIME_NOTIMEMARKER)
        dropTokens(tokens, L"t");
    std::wstring out;
    for (const Token& t : tokens) {
        wchar_t letter = t.letter;
        // Changes the hour alone and keeps the letter count: with "h:mm:ss tt", 15:04:05 prints as
        // "15:04:05 PM" in en-US.
        if (letter == L'h' && (flags & TIME_FORCE24HOURFORMAT))
            letter = L'H';
        // Longer runs print like two letters, so "HHH" is the same as "HH".
        int width = std::min(t.count, 2);
        switch (letter) {
        case 0: out += t.text; break;
        // The 12-hour clock has no zero: hours 0 and 12 both print 12, and 13 prints 1.
        case L'h': out += number(st.wHour % 12 == 0 ? 12 : st.wHour % 12, width); break;
        case L'H': out += number(st.wHour, width); break;
        case L'm': out += number(st.wMinute, width); break;
        case L's': out += number(st.wSecond, width); break;
        case L't': { // stays with the 24-hour format, as on Windows; TIME_NOTIMEMARKER drops it
            std::wstring marker = st.wHour < 12 ? p.am : p.pm;
            // "t" gives the first character, "tt" or more the whole marker. Profiles with empty
            // markers print nothing here; substr(0, 1) is valid on an empty string.
            out += t.count == 1 ? marker.substr(0, 1) : marker;
            break;
        }
        default: break;
        }
    }
    return out;
}

std::optional<std::wstring> dateText(LCID lcid, DWORD flags, const SYSTEMTIME* date, const wchar_t* picture) {
    const Profile* p = profileFor(lcid);
    if (!p) {
        setLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    // A picture and a format flag exclude each other, as each selects the layout. The two format
    // flags cannot be combined either.
    if ((picture && flags) || (flags & ~DWORD(DATE_SHORTDATE | DATE_LONGDATE)) ||
        (flags & (DATE_SHORTDATE | DATE_LONGDATE)) == (DATE_SHORTDATE | DATE_LONGDATE)) {
        setLastError(ERROR_INVALID_FLAGS);
        return std::nullopt;
    }
    SYSTEMTIME st{};
    // A null date means the current local time. It goes through the same check as a date from the
    // caller.
    if (date)
        st = *date;
    else
        GetLocalTime(&st);
    if (!validDate(st)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    // Without a picture or a flag the short date is used.
    std::wstring pic = picture ? std::wstring(picture) : std::wstring((flags & DATE_LONGDATE) ? p->longDate : p->shortDate);
    return formatDate(*p, st, pic);
}

// Same steps as dateText, but flags may accompany a picture here, since formatTime applies them to
// its tokens.
std::optional<std::wstring> timeText(LCID lcid, DWORD flags, const SYSTEMTIME* time, const wchar_t* picture) {
    const Profile* p = profileFor(lcid);
    if (!p) {
        setLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    if (flags & ~DWORD(TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT |
                       LOCALE_NOUSEROVERRIDE)) {
        setLastError(ERROR_INVALID_FLAGS);
        return std::nullopt;
    }
    SYSTEMTIME st{};
    if (time)
        st = *time;
    else
        GetLocalTime(&st);
    // Only the time fields are checked, so the date part of the structure may hold anything.
    // Milliseconds must be in range although no picture letter prints them.
    if (st.wHour >= 24 || st.wMinute >= 60 || st.wSecond >= 60 || st.wMilliseconds >= 1000) {
        setLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    // The view needs no copy: it refers to the caller's string or to static profile text, and both
    // outlive the call.
    return formatTime(*p, st, picture ? std::wstring_view(picture) : std::wstring_view(p->timeFormat), flags);
}

// Keeps a null picture apart from an empty one: null selects the profile's format, while an empty
// picture formats to an empty text.
std::optional<std::wstring> widePicture(LPCSTR picture) {
    if (!picture)
        return std::nullopt;
    return acpToWide(picture);
}

// Converts before measuring, so size and result count characters of the ANSI code page text, which
// can differ from the wide length. With no text it answers 0 and keeps the last error set by the
// function that failed.
template <class Char>
int deliverNarrow(const std::optional<std::wstring>& text, Char* buffer, int size) {
    if (!text)
        return 0;
    return deliver(wideToAcp(*text), buffer, size);
}

LCID userLcid() { return userProfile().lcid; }

// Has to agree with the items that item() answers with digits. A new numeric item needs an entry
// in both places, or LOCALE_RETURN_NUMBER refuses it.
bool isNumericItem(LCTYPE type) {
    switch (type) {
    case LOCALE_ICENTURY: case LOCALE_IDATE: case LOCALE_ITIME: case LOCALE_ITLZERO:
    case LOCALE_IDAYLZERO: case LOCALE_IMONLZERO: case LOCALE_ITIMEMARKPOSN:
        return true;
    default:
        return false;
    }
}

// LOCALE_RETURN_NUMBER: the item's value as a DWORD in the buffer, counted in
// characters of the caller's type (4 for A; 1 for W, whose wchar_t holds 4
// bytes here where Windows answers 2).
template <class Char>
int numberInfo(LCID lcid, LCTYPE type, Char* buffer, int size) {
    // Both flags go before the comparison in isNumericItem, which knows only bare item numbers.
    // The local name hides the function item() in this body.
    LCTYPE item = type & ~LCTYPE(LOCALE_RETURN_NUMBER | LOCALE_NOUSEROVERRIDE);
    // Refuses texts such as day names, which wcstoul would silently turn into 0.
    if (!isNumericItem(item)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto text = localeInfo(lcid, item);
    if (!text)
        return 0;
    constexpr int need = int(sizeof(DWORD) / sizeof(Char));
    if (size < 0 || (size > 0 && !buffer)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Comes after the item and locale checks, so a size query for an unknown locale fails too.
    if (size == 0)
        return need;
    if (size < need) {
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    DWORD value = DWORD(std::wcstoul(text->c_str(), nullptr, 10));
    // Copied bytewise because a character buffer need not be aligned for a DWORD. No terminator
    // follows: the result is a binary value, not a string.
    std::memcpy(buffer, &value, sizeof value);
    return need;
}

} // namespace
} // namespace winsi::detail

using namespace winsi::detail;

extern "C" {

// The user, system, thread and interface language queries all report the one configured profile,
// 0x0407 for de-DE. There is no separate thread or system setting.
LCID GetUserDefaultLCID(void) { return userLcid(); }
LCID GetSystemDefaultLCID(void) { return userLcid(); }
LCID GetThreadLocale(void) { return userLcid(); }
LANGID GetUserDefaultLangID(void) { return LANGID(userLcid() & 0xFFFF); }
LANGID GetSystemDefaultLangID(void) { return LANGID(userLcid() & 0xFFFF); }
LANGID GetUserDefaultUILanguage(void) { return LANGID(userLcid() & 0xFFFF); }
LANGID GetSystemDefaultUILanguage(void) { return LANGID(userLcid() & 0xFFFF); }

// The flags argument is ignored. A locale is valid when profileFor resolves it, so 0 and the
// default ids are valid, while 0x0809 is not.
BOOL IsValidLocale(LCID lcid, DWORD) { return profileFor(lcid) ? TRUE : FALSE; }

int GetLocaleInfoW(LCID lcid, LCTYPE type, LPWSTR buffer, int size) {
    // The number form has its own size rule and writes no text, so it branches off before
    // localeInfo, which does not strip this flag.
    if (type & LOCALE_RETURN_NUMBER)
        return numberInfo(lcid, type, buffer, size);
    auto text = localeInfo(lcid, type);
    return text ? deliver(*text, buffer, size) : 0;
}

int GetLocaleInfoA(LCID lcid, LCTYPE type, LPSTR buffer, int size) {
    if (type & LOCALE_RETURN_NUMBER)
        return numberInfo(lcid, type, buffer, size);
    return deliverNarrow(localeInfo(lcid, type), buffer, size);
}

int GetDateFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* date, LPCWSTR picture, LPWSTR buffer, int size) {
    // The W functions pass the picture on as it is; 0 means failure, as even an empty text counts
    // 1 for its terminator.
    auto text = dateText(lcid, flags, date, picture);
    return text ? deliver(*text, buffer, size) : 0;
}

int GetDateFormatA(LCID lcid, DWORD flags, const SYSTEMTIME* date, LPCSTR picture, LPSTR buffer, int size) {
    // The converted picture lives in a named local because dateText receives only a pointer into
    // it, which must stay valid for the whole call.
    auto pic = widePicture(picture);
    return deliverNarrow(dateText(lcid, flags, date, pic ? pic->c_str() : nullptr), buffer, size);
}

int GetTimeFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR buffer, int size) {
    auto text = timeText(lcid, flags, time, picture);
    return text ? deliver(*text, buffer, size) : 0;
}

int GetTimeFormatA(LCID lcid, DWORD flags, const SYSTEMTIME* time, LPCSTR picture, LPSTR buffer, int size) {
    // As in GetDateFormatA, `pic` owns the text that timeText reads through the pointer, and a
    // null picture is passed on as null.
    auto pic = widePicture(picture);
    return deliverNarrow(timeText(lcid, flags, time, pic ? pic->c_str() : nullptr), buffer, size);
}

} // extern "C"
