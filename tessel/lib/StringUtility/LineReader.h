#pragma once
// Line-oriented reading of narrow streams, and splitting at separators.
#include <istream>
#include <string>

namespace StringUtility {

// Reads one line ended by any character of lineEnds; a run of distinct
// line-end characters ends one line ("\r\n" and "\n\r" are one end, "\n\n"
// two). A last line without an end is delivered with only the end-of-file
// bit set; a call at the end marks the stream failed.
void readLine(std::istream& is, std::string& text, const std::string& lineEnds);

// Splits a text at any of a set of separators; runs of separators and
// leading or trailing ones give no empty tokens. Tokens are not trimmed.
class StringTokenizer {
public:
    StringTokenizer(const std::string& text, const std::string& separators);
    bool atEnd() const { return atEnd_; }
    const std::string& token() const { return token_; }
    void next();

private:
    std::string text_;
    std::string separators_;
    std::size_t pos_ = 0;
    std::string token_;
    bool atEnd_ = false;
};

} // namespace StringUtility
