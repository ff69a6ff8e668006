#pragma once
// Narrow-text utilities of the ZNT library, and the fetch of numbered texts
// from the language resource library. Texts are in the system code page.
#include <cstdint>
#include <string>

class ZNTString {
public:
    // Text number index + base (index alone when base is -1), from the
    // language library, else from the plug-in module; a text found in
    // neither is empty and, when `report` is set, raises one report.
    static void LoadResString(int32_t index, std::string& out, int32_t base, bool report = true);
    static std::string FromResource(int32_t index, int32_t base, bool report = true);

    static std::string FromLong(int32_t number);
    // The leading decimal number (blanks skipped, optional sign), clamped to
    // the 32-bit range; 0 when there is none.
    static int32_t ToLong(const std::string& text);
    static std::string FromChar(char c);

    static std::string Concat(const std::string& a, const std::string& b);
    static std::string Concat(const std::string& a, const char* b);
    static std::string Concat(const char* a, const std::string& b);
    static std::string Concat(const std::string& a, int32_t number);
    static std::string& Append(std::string& text, char c);

    static bool IsEqualNoCase(const std::string& a, const std::string& b);

    // Escapes a text in place for an HTML page.
    static void ToHTML(std::string& text);
    static std::string ZeroPrefix(const std::string& text);
    static void ReplaceFirst(std::string& target, const std::string& search, const std::string& replacement);
    // Takes `prefix` off the start of `text`; false, and `text` as it was,
    // when the text does not start with it.
    static bool ConsumePrefix(std::string& text, const char* prefix);
};
