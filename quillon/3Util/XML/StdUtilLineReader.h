#pragma once
// The line reader shared by the ini reader and the XML event parser.
// A line ends at the first character of `ends`; one following end
// character of another kind belongs to the same line end, so with
// "\r\n" each of CR, LF, CR LF and LF CR ends one line while CR CR and
// LF LF end two. A last line without a line end counts as read: the
// stream is then left at end-of-file only.
#include <ios>
#include <istream>
#include <string>

namespace StdUtil {

template <class CharT, class Traits, class Alloc>
std::basic_istream<CharT, Traits>& getLine(std::basic_istream<CharT, Traits>& is,
                                           std::basic_string<CharT, Traits, Alloc>& line,
                                           const std::basic_string<CharT, Traits, Alloc>& ends) {
    line.clear();
    if (!is.good()) {
        is.setstate(std::ios_base::failbit);
        return is;
    }
    std::basic_streambuf<CharT, Traits>* sb = is.rdbuf();
    if (sb == nullptr) {
        is.setstate(std::ios_base::badbit);
        return is;
    }
    std::basic_string<CharT, Traits, Alloc> ending;
    std::ios_base::iostate state = std::ios_base::goodbit;
    try {
        while (ending.empty()) {
            const typename Traits::int_type c = sb->sbumpc();
            if (Traits::eq_int_type(c, Traits::eof())) {
                state |= std::ios_base::eofbit | std::ios_base::failbit;
                break;
            }
            const CharT ch = Traits::to_char_type(c);
            if (ends.find(ch) == ends.npos)
                line.push_back(ch);
            else
                ending.push_back(ch);
        }
        if (state == std::ios_base::goodbit) {
            for (;;) {
                const typename Traits::int_type c = sb->sgetc();
                if (Traits::eq_int_type(c, Traits::eof())) {
                    state |= std::ios_base::eofbit;
                    break;
                }
                const CharT ch = Traits::to_char_type(c);
                if (ending.find(ch) != ending.npos || ends.find(ch) == ends.npos)
                    break;
                ending.push_back(ch);
                sb->sbumpc();
            }
        }
    } catch (...) {
        // A failing stream buffer makes the stream bad, as the standard
        // extractors do; the caller reports the state.
        state |= std::ios_base::badbit;
    }
    if ((state & (std::ios_base::failbit | std::ios_base::eofbit)) ==
            (std::ios_base::failbit | std::ios_base::eofbit) &&
        !(state & std::ios_base::badbit))
        state = std::ios_base::eofbit;
    if (state != std::ios_base::goodbit)
        is.setstate(state);
    return is;
}

} // namespace StdUtil
