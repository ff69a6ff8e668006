/*
 * Checks locale items and the date and time texts built from them, for the built-in English,
 * German, French and Spanish profiles. The small helpers turn each call into a string, with a
 * failure showing up as a marker text, so that most cases are one-line comparisons. A locale id of
 * 0 follows the configured locale, while an explicit id picks its profile directly. Tests that
 * depend on the user's locale therefore configure it before they call.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <winsi/standin.h>

#include <string>

namespace {

// The returned count includes the NUL, so one is taken off; 0 means failure. The marker keeps a
// failed call apart from an item whose text is empty, such as the German AM sign.
std::wstring info(LCID lcid, LCTYPE type) {
    WCHAR buf[256];
    int n = GetLocaleInfoW(lcid, type, buf, 256);
    return n ? std::wstring(buf, size_t(n - 1)) : L"<fail>";
}

// A failure puts the last error into the result, so "<fail 87>" checks the refusal and its reason
// in one comparison.
std::wstring date(LCID lcid, DWORD flags, SYSTEMTIME st, const wchar_t* picture) {
    WCHAR buf[256];
    int n = GetDateFormatW(lcid, flags, &st, picture, buf, 256);
    return n ? std::wstring(buf, size_t(n - 1)) : L"<fail " + std::to_wstring(GetLastError()) + L">";
}

std::wstring time(LCID lcid, DWORD flags, SYSTEMTIME st, const wchar_t* picture) {
    WCHAR buf[256];
    int n = GetTimeFormatW(lcid, flags, &st, picture, buf, 256);
    return n ? std::wstring(buf, size_t(n - 1)) : L"<fail " + std::to_wstring(GetLastError()) + L">";
}

// The weekday field is left at 0, which would mean Sunday. Formatting must work the weekday out
// from the date and not trust this field.
SYSTEMTIME at(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0) { return {y, mo, 0, d, h, mi, s, 0}; }

} // namespace

TEST(CoreLocale, ProfilesAnswerTheItemsThatDatePicturesAreBuiltFrom) {
    struct Case {
        const char* locale;
        LCID lcid;
        const wchar_t* language;
        const wchar_t* sdate;
        const wchar_t* idate;
        const wchar_t* itime;
        const wchar_t* am;
    } cases[] = {
        {"en-US", 0x0409, L"English", L"/", L"0", L"0", L"AM"},
        {"de-DE", 0x0407, L"German", L".", L"1", L"1", L""},
        {"fr-FR", 0x040C, L"French", L"/", L"1", L"1", L""},
        {"es-ES", 0x0C0A, L"Spanish", L"/", L"1", L"1", L""},
    };
    for (const auto& c : cases) {
        winsi::configure(winsi::Config().set("locale", c.locale));
        EXPECT_EQ(GetUserDefaultLCID(), c.lcid) << c.locale;
        // The language id is the low 16 bits of the locale id, which the cast extracts.
        EXPECT_EQ(GetUserDefaultLangID(), LANGID(c.lcid)) << c.locale;
        EXPECT_EQ(info(LOCALE_USER_DEFAULT, LOCALE_SENGLANGUAGE), c.language);
        // This and the next lines reach the same profile in different ways: 0, the system default
        // and the explicit id must agree with the user default.
        EXPECT_EQ(info(0, LOCALE_SDATE), c.sdate);
        EXPECT_EQ(info(LOCALE_SYSTEM_DEFAULT, LOCALE_IDATE), c.idate);
        EXPECT_EQ(info(c.lcid, LOCALE_ITIME), c.itime);
        EXPECT_EQ(info(0, LOCALE_S1159), c.am);
        EXPECT_EQ(info(0, LOCALE_ICENTURY), L"1");
        // The override bit is combined with the item number and must be stripped before the item
        // is looked up.
        EXPECT_EQ(info(0, LOCALE_STIME | LOCALE_NOUSEROVERRIDE), L":");
    }
    // Another built-in profile by its id, whatever the user's one is.
    EXPECT_EQ(info(0x0407, LOCALE_SMONTHNAME1 + 2), L"M\u00E4rz");
    // Day names are numbered from Monday, unlike the weekday of SYSTEMTIME, where 0 is Sunday.
    EXPECT_EQ(info(0x0409, LOCALE_SDAYNAME1), L"Monday");
    EXPECT_EQ(info(0x0409, LOCALE_SDAYNAME7), L"Sunday");
}

TEST(CoreLocale, SizesAndFailures) {
    EXPECT_EQ(GetLocaleInfoW(0, LOCALE_SENGLANGUAGE, nullptr, 0), 8) << "English and its NUL";
    char small[3];
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoA(0, LOCALE_SENGLANGUAGE, small, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    char buf[19];
    EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_SENGLANGUAGE, buf, 19), 7);
    EXPECT_STREQ(buf, "German");
    SetLastError(0);
    // An unknown locale gives 87 and an unknown item gives 1004, so callers can tell the two
    // apart.
    EXPECT_EQ(GetLocaleInfoA(0x0411, LOCALE_SENGLANGUAGE, buf, 19), 0) << "no Japanese profile";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoA(0, 0x7777, buf, 19), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
}

TEST(CoreLocale, NumericItemsAsNumbers) {
    struct Case {
        LCID lcid;
        LCTYPE type;
        DWORD value;
    } cases[] = {
        {0x0409, LOCALE_IDATE, 0}, {0x0407, LOCALE_IDATE, 1}, {0x0409, LOCALE_ITIME, 0},
        {0x0407, LOCALE_ITIME, 1}, {0x0409, LOCALE_ICENTURY, 1}, {0x0407, LOCALE_IDAYLZERO, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.lcid << " " << c.type);
        // A filled start value shows that the whole DWORD is overwritten; a single stored byte
        // would leave the rest visible.
        DWORD a = 0xDEADBEEF;
        // The narrow form measures the buffer in bytes, hence 4. The wide form below counts
        // WCHARs, which are four bytes each here, so the same DWORD fills just one.
        EXPECT_EQ(GetLocaleInfoA(c.lcid, c.type | LOCALE_RETURN_NUMBER, reinterpret_cast<LPSTR>(&a), 4), 4);
        EXPECT_EQ(a, c.value);
        DWORD w = 0xDEADBEEF;
        EXPECT_EQ(GetLocaleInfoW(c.lcid, c.type | LOCALE_RETURN_NUMBER | LOCALE_NOUSEROVERRIDE,
                                 reinterpret_cast<LPWSTR>(&w), 1),
                  1);
        EXPECT_EQ(w, c.value);
        // The number agrees with the item's text.
        wchar_t text[8];
        ASSERT_GT(GetLocaleInfoW(c.lcid, c.type, text, 8), 0);
        EXPECT_EQ(std::to_wstring(c.value), text);
    }
    char buf[8];
    EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_RETURN_NUMBER | LOCALE_IDATE, nullptr, 0), 4) << "size query";
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_RETURN_NUMBER | LOCALE_IDATE, buf, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    SetLastError(0);
    // A language name has no numeric value, so asking for one is a wrong parameter even though the
    // item exists and the buffer is large enough.
    EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_RETURN_NUMBER | LOCALE_SENGLANGUAGE, buf, 8), 0) << "a text item";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoA(0x0411, LOCALE_RETURN_NUMBER | LOCALE_IDATE, buf, 8), 0) << "no such profile";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(CoreLocale, DatePictures) {
    SYSTEMTIME d = at(2009, 3, 5);
    EXPECT_EQ(date(0x0409, 0, d, L"yyyy-MM-dd"), L"2009-03-05");
    EXPECT_EQ(date(0x0409, DATE_SHORTDATE, d, nullptr), L"3/5/2009");
    EXPECT_EQ(date(0x0407, DATE_SHORTDATE, d, nullptr), L"05.03.2009");
    // Thursday is derived from the date itself, since at() supplied no weekday.
    EXPECT_EQ(date(0x0409, DATE_LONGDATE, d, nullptr), L"Thursday, March 5, 2009");
    EXPECT_EQ(date(0x0C0A, DATE_LONGDATE, d, nullptr), L"jueves, 5 de marzo de 2009");
    EXPECT_EQ(date(0x040C, 0, d, L"ddd d MMM yy"), L"jeu. 5 mars 09");
    // Quoted parts are copied as they are, and a doubled quote inside one gives a single quote. A
    // lone y drops the leading zero, so 2009 becomes 9.
    EXPECT_EQ(date(0x0409, 0, d, L"'Date: 'y/M/d 'o''clock'"), L"Date: 9/3/5 o'clock");
    // The era is empty, which leaves the blank after it, and five y letters give the full year
    // just as four do.
    EXPECT_EQ(date(0x0409, 0, d, L"gg yyyyy hh"), L" 2009 hh") << "time letters are text in a date picture";
}

TEST(CoreLocale, InvalidDatesAreRefused) {
    // In order: no leap year, month 0, month 13, a 31st of April, day 0, and a year before 1601,
    // where Windows dates begin.
    SYSTEMTIME bad[] = {at(2023, 2, 29), at(2024, 0, 1), at(2024, 13, 1), at(2024, 4, 31), at(2024, 1, 0),
                        at(1600, 1, 1)};
    for (const auto& b : bad)
        EXPECT_EQ(date(0, 0, b, L"yyyy"), L"<fail 87>") << b.wYear << "-" << b.wMonth << "-" << b.wDay;
    EXPECT_EQ(date(0, 0, at(2024, 2, 29), L"yyyy"), L"2024");
    EXPECT_EQ(date(0, 0, at(2000, 2, 29), L"d"), L"29");
    // Centuries are leap years only when divisible by 400, so 2000 has a 29 February and 1900 does
    // not.
    EXPECT_EQ(date(0, 0, at(1900, 2, 29), L"d"), L"<fail 87>");
    EXPECT_EQ(date(0, DATE_LONGDATE, at(2024, 1, 1), L"yyyy"), L"<fail 1004>") << "a picture takes no flags";
}

TEST(CoreLocale, TimePicturesAndFlags) {
    SYSTEMTIME t = at(2024, 1, 1, 15, 7, 9);
    EXPECT_EQ(time(0x0409, 0, t, nullptr), L"3:07:09 PM");
    EXPECT_EQ(time(0x0407, 0, t, nullptr), L"15:07:09");
    EXPECT_EQ(time(0x0409, 0, t, L"hh:mm:ss tt"), L"03:07:09 PM");
    // Hour 0 is shown as 12 on the twelve-hour clock, and a single t keeps just the first letter
    // of the marker.
    EXPECT_EQ(time(0x0409, 0, at(2024, 1, 1, 0, 5, 0), L"h:mm t"), L"12:05 A");
    EXPECT_EQ(time(0x0409, TIME_NOSECONDS, t, nullptr), L"3:07 PM");
    EXPECT_EQ(time(0x0409, TIME_NOMINUTESORSECONDS, t, nullptr), L"3 PM");
    EXPECT_EQ(time(0x0409, TIME_NOTIMEMARKER, t, nullptr), L"3:07:09");
    // Forcing 24 hours changes the hour but keeps the PM; dropping the marker takes the second
    // flag as well.
    EXPECT_EQ(time(0x0409, TIME_FORCE24HOURFORMAT, t, nullptr), L"15:07:09 PM");
    EXPECT_EQ(time(0x0409, TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER, t, nullptr), L"15:07:09");
    // The blank next to the removed marker goes too, so the text does not start with a space.
    EXPECT_EQ(time(0x0409, TIME_NOTIMEMARKER, t, L"tt h:mm"), L"3:07");
    EXPECT_EQ(time(0x0409, 0, at(2024, 1, 1, 24, 0, 0), nullptr), L"<fail 87>");
    EXPECT_EQ(time(0x0409, 0, at(2024, 1, 1, 1, 60, 0), nullptr), L"<fail 87>");
}

TEST(CoreLocale, NullDateAndTimeMeanNowOnTheStandInClock) {
    winsi::ZoneRule utc;
    winsi::setZoneRule(utc);
    // Zone and clock are both fixed before the null calls, so the expected texts do not depend on
    // the machine's own time.
    winsi::setNow(2019, 12, 31, 23, 59, 30);
    WCHAR buf[64];
    ASSERT_GT(GetDateFormatW(0, 0, nullptr, L"yyyy-MM-dd", buf, 64), 0);
    EXPECT_EQ(std::wstring(buf), L"2019-12-31");
    ASSERT_GT(GetTimeFormatW(0x0407, 0, nullptr, nullptr, buf, 64), 0);
    EXPECT_EQ(std::wstring(buf), L"23:59:30");
    char narrow[64];
    winsi::configure(winsi::Config().set("locale", "fr-FR"));
    ASSERT_GT(GetDateFormatA(0, 0, nullptr, "d MMMM", narrow, 64), 0);
    // Changing the locale has left the clock alone. The literal is split because the c after \xE9
    // would be read as a hex digit.
    EXPECT_EQ(std::string(narrow), "31 d\xE9" "cembre");
    // A size of 0 asks for the length even when a buffer is given: 11 characters and the NUL make
    // 12.
    EXPECT_EQ(GetDateFormatA(0, 0, nullptr, "d MMMM", narrow, 0), 12);
    EXPECT_EQ(GetDateFormatA(0, 0, nullptr, "d MMMM", narrow, 5), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}
