#pragma once
// Word wrap, line clipping and the ellipsis of labels, independent of the
// toolkit: the width of a text comes from a callback.
#include <cstdint>
#include <string>
#include <vector>

namespace Strings {

class StringWidthCallBack {
public:
    virtual ~StringWidthCallBack() = default;
    virtual int getWidth(const std::wstring& text) = 0;
};

// Width in characters.
class CharacterCountWidth : public StringWidthCallBack {
public:
    int getWidth(const std::wstring& text) override { return static_cast<int>(text.size()); }
};

} // namespace Strings

namespace Control {

// The break characters of the wrap.
extern const wchar_t* const c_BreakCharacters;

// Lines of at most `width`; a width of 0 or less keeps the text as one line.
// Lines keep their trailing blanks, and a line ended by a line feed keeps it.
std::vector<std::wstring> wrapText(const std::wstring& text, int width, Strings::StringWidthCallBack& measure);

// Carriage returns, tabs and line feeds become blanks; runs of blanks one.
std::wstring normaliseText(const std::wstring& text);

// The last three characters of the last line become points (fewer on a line
// of three characters or less); line feeds are never replaced.
std::wstring ellipsise(const std::wstring& text);

struct CFitResult {
    std::wstring shown;
    std::wstring tooltip; // empty unless lines were cut
};

// What a label with a line limit shows at `width`.
CFitResult fitText(const std::wstring& fullText, int width, uint32_t lineLimit, Strings::StringWidthCallBack& measure);

} // namespace Control
