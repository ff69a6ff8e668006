/*
 * Splits text into tokens, fills lines with them up to a measured width, and cuts the result to a
 * line limit. fitText drives the rest: it wraps the text, joins the lines that may be shown and
 * puts points at the end if something was cut.
 */
#include "Control/ControlClipLines.h"

namespace Control {

const wchar_t* const c_BreakCharacters = L" :\\/.-+\t\n,?!";

namespace {

bool isBreak(wchar_t c) { return std::wstring(c_BreakCharacters).find(c) != std::wstring::npos; }

// Each break character is a token of its own, so a line can end before or after it: "ab cd" gives
// "ab", " ", "cd". A text that starts with a break character gets an empty token first, which adds
// nothing to the line.
std::vector<std::wstring> tokenize(const std::wstring& text) {
    std::vector<std::wstring> tokens;
    if (!text.empty() && isBreak(text[0]))
        tokens.emplace_back();
    std::wstring run;
    for (wchar_t c : text) {
        if (isBreak(c)) {
            if (!run.empty())
                tokens.push_back(run);
            run.clear();
            tokens.emplace_back(1, c);
        } else {
            run += c;
        }
    }
    if (!run.empty())
        tokens.push_back(run);
    return tokens;
}

} // namespace

// By character count, "ab cd" at width 3 gives "ab " and "cd"; "abcdef" at width 4 has no break
// and is split into "abcd" and "ef". An empty text gives one empty line.
std::vector<std::wstring> wrapText(const std::wstring& text, int width, Strings::StringWidthCallBack& measure) {
    if (width <= 0)
        return {text};
    const std::vector<std::wstring> tokens = tokenize(text);
    std::vector<std::wstring> lines;
    std::wstring line;
    size_t next = 0;
    for (;;) {
        // Blanks are dropped at the start of a line only; this includes a blank carried over from
        // the line before.
        const size_t first = line.find_first_not_of(L' ');
        line.erase(0, first == std::wstring::npos ? line.size() : first);
        bool fits = measure.getWidth(line) <= width;
        // Only what this pass appended counts as the line before an overflow.
        std::wstring before;
        while (next < tokens.size() && fits) {
            before = line;
            line += tokens[next++];
            fits = measure.getWidth(line) <= width;
            if (tokens[next - 1].find(L'\n') != std::wstring::npos)
                break;
        }
        if (fits) {
            lines.push_back(line);
            line.clear();
        } else if (!before.empty()) {
            lines.push_back(before);
            // The token that overflowed starts the next line.
            line = tokens[next - 1];
        } else {
            size_t n = 0;
            while (n < line.size() && measure.getWidth(line.substr(0, n + 1)) <= width)
                ++n;
            if (n == line.size()) {
                lines.push_back(line);
                line.clear();
            } else if (n == 0) {
                // Not even one character fits. The wrap ends here, because cutting off zero
                // characters would repeat the same pass forever.
                lines.push_back(line);
                return lines;
            } else {
                lines.push_back(line.substr(0, n));
                line.erase(0, n);
            }
        }
        if (next >= tokens.size() && line.empty())
            return lines;
    }
}

std::wstring normaliseText(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'\r' || c == L'\t' || c == L'\n')
            c = L' ';
        // A run at the very start or end shrinks to one blank and is not removed.
        if (c == L' ' && !out.empty() && out.back() == L' ')
            continue;
        out += c;
    }
    return out;
}

std::wstring ellipsise(const std::wstring& text) {
    std::wstring out = text;
    const size_t lineStart = out.rfind(L'\n') == std::wstring::npos ? 0 : out.rfind(L'\n') + 1;
    const size_t length = out.size() - lineStart;
    // The first character of the line stays: "abc" becomes "a..", and "a" is unchanged.
    for (size_t k = 1; k <= 3; ++k)
        if (k < length)
            out[lineStart + length - k] = L'.';
    return out;
}

CFitResult fitText(const std::wstring& fullText, int width, uint32_t lineLimit, Strings::StringWidthCallBack& measure) {
    // The added blank needs room too: by character count, "abc" at width 3 wraps to "abc" and an
    // empty line, so a limit of 1 shows "a..".
    const std::vector<std::wstring> lines = wrapText(fullText + L" ", width, measure);
    const size_t n = lines.size();
    CFitResult result;
    if (lineLimit < n) {
        for (size_t i = 0; i < n; ++i)
            result.tooltip += (i ? L"\n" : L"") + lines[i];
    }
    // Missing lines are filled with line feeds, so one line under a limit of 3 still ends in two
    // of them.
    for (size_t i = 1; i <= lineLimit; ++i) {
        if (i > 1)
            result.shown += L'\n';
        if (i <= n)
            result.shown += lines[i - 1];
    }
    // The second condition catches a single line that was not cut but is too wide, as with a width
    // of 0.
    if (lineLimit < n || (lineLimit <= 1 && measure.getWidth(result.shown) > width))
        result.shown = ellipsise(result.shown);
    return result;
}

} // namespace Control
