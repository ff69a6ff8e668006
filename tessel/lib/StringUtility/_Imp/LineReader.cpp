/*
 * Reads lines with selectable end characters and splits text into tokens. The two parts share no
 * state: readLine keeps its position in the stream, the tokenizer in pos_.
 */
#include "StringUtility/LineReader.h"

namespace StringUtility {

void readLine(std::istream& is, std::string& text, const std::string& lineEnds) {
    using traits = std::istream::traits_type;
    text.clear();
    if (is.peek() == traits::eof()) {
        is.setstate(std::ios::failbit);
        return;
    }
    traits::int_type c;
    while ((c = is.get()) != traits::eof()) {
        char ch = traits::to_char_type(c);
        if (lineEnds.find(ch) != std::string::npos)
            break;
        text += ch;
    }
    if (c == traits::eof()) {
        // The last line has no end: hand it over, the next call reports the end.
        is.clear(is.rdstate() & ~std::ios::failbit);
        return;
    }
    // Remembering the end characters already taken separates one line end from two. In "\r\n\r\n"
    // the first call takes "\r\n" and stops at the second "\r", leaving an empty line for the next
    // call.
    std::string seen(1, traits::to_char_type(c));
    while ((c = is.peek()) != traits::eof()) {
        char ch = traits::to_char_type(c);
        if (lineEnds.find(ch) == std::string::npos || seen.find(ch) != std::string::npos)
            break;
        seen += ch;
        is.get();
    }
}

StringTokenizer::StringTokenizer(const std::string& text, const std::string& separators)
    : text_(text), separators_(separators) {
    next();
}

// The constructor calls this once, so the first token is ready at once. With separator ",", the
// text ",a,,b" gives "a", then "b", then atEnd.
void StringTokenizer::next() {
    std::size_t start = text_.find_first_not_of(separators_, pos_);
    if (start == std::string::npos) {
        token_.clear();
        atEnd_ = true;
        pos_ = text_.size();
        return;
    }
    std::size_t stop = text_.find_first_of(separators_, start);
    if (stop == std::string::npos)
        stop = text_.size();
    token_ = text_.substr(start, stop - start);
    pos_ = stop;
}

} // namespace StringUtility
