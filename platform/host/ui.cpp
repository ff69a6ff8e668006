// The host's modal interactions: recorded, answered from rules or by default.
#include "ui.h"

#include <fstream>
#include <sstream>

namespace host {

bool globMatch(const std::string& p, const std::string& t) {
    // star is the place of the last * met in the pattern, and mark is where in the text the part
    // after it was last tried.
    size_t pi = 0, ti = 0, star = std::string::npos, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
            ++pi;
            ++ti;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ti;
        } else if (star != std::string::npos) {
            // On a mismatch the last star takes one more character and the rest is tried again.
            // For "*ab" on "aab", b fails against the second a, so the retry starts there and
            // matches. Only the last star is retried.
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    // Stars left at the end match nothing, so "abc*" accepts "abc".
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

namespace {
// Splits a rule line into words; "..." keeps blanks, \" and \\ escape.
bool words(const std::string& line, std::vector<std::string>& out) {
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        // A # starts a comment only where a word could begin; in a#b it is an ordinary character.
        if (i >= line.size() || line[i] == '#')
            break;
        std::string w;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // Any other backslash is kept as it is, so a quoted C:\dir needs no doubling.
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    w += line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    w += line[i++];
                }
            }
            if (!closed)
                return false;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                w += line[i++];
        }
        // A quoted empty word is added too, which lets a rule have an empty answer.
        out.push_back(w);
    }
    return true;
}
} // namespace

bool UiDriver::addRules(const std::string& text, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count as well, so the number in an error matches the text. Rules
        // from lines before a faulty one stay added.
        ++n;
        std::vector<std::string> w;
        if (!words(line, w)) {
            error = "line " + std::to_string(n) + ": unclosed quote";
            return false;
        }
        if (w.empty())
            continue;
        bool repeat = false;
        // A final * marks a repeating rule only if three words remain without it. In a rule of
        // exactly three words it is the answer itself.
        if (w.size() > 3 && w.back() == "*") {
            repeat = true;
            w.pop_back();
        }
        if (w.size() < 3) {
            error = "line " + std::to_string(n) + ": a rule needs a kind, a match and an answer";
            return false;
        }
        std::string answer = w[2];
        // Unquoted answer words are joined by single spaces; longer runs of blanks survive only
        // inside quotes.
        for (size_t k = 3; k < w.size(); ++k)
            answer += " " + w[k];
        addRule(w[0], w[1], answer, repeat);
    }
    return true;
}

bool UiDriver::loadAnswers(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    if (!addRules(ss.str(), error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

void UiDriver::addRule(const std::string& kind, const std::string& match, const std::string& answer, bool repeat) {
    rules_.push_back({kind, match, answer, repeat, false});
}

// The first unspent rule whose kind is equal and whose pattern fits the text gives the answer, so
// order matters: a broad rule hides narrower ones after it. If none fits, the default answer
// stands.
std::string UiDriver::ask(const std::string& kind, unsigned owner, const std::string& text,
                          const std::vector<std::string>& buttons, const std::string& defaultAnswer) {
    UiInteraction i{kind, owner, text, buttons, defaultAnswer, {}};
    for (auto& r : rules_) {
        if (r.used || r.kind != kind || !globMatch(r.match, text))
            continue;
        // A rule without repeat is spent by one match. Two equal rules thus answer the first and
        // the second question in turn.
        if (!r.repeat)
            r.used = true;
        i.answer = r.answer;
        i.rule = r.kind + " " + r.match;
        break;
    }
    // Questions answered by default are recorded too; their empty rule is what logLines shows as
    // "(default)".
    record_.push_back(i);
    return i.answer;
}

std::vector<std::string> UiDriver::logLines() const {
    std::vector<std::string> v;
    for (auto& i : record_) {
        std::string l = i.kind + " owner=" + std::to_string(i.owner) + " \"" + i.text + "\"";
        for (auto& b : i.buttons)
            l += " [" + b + "]";
        l += " -> " + i.answer + (i.rule.empty() ? " (default)" : " (rule: " + i.rule + ")");
        v.push_back(l);
    }
    return v;
}

bool UiDriver::writeLog(const std::string& path) const {
    std::ofstream out(path);
    for (auto& l : logLines())
        out << l << "\n";
    // False if the file could not be opened or the stream has reported an error by this point.
    return bool(out);
}

} // namespace host
