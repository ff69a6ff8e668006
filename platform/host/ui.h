#pragma once
// Every modal interaction of the host goes through here: it is recorded and
// answered from the answers rules, or with its default answer.
//
// Answers file: one rule a line, "kind match answer", '#' comments; match is a
// glob on the main text (quotes allowed); a rule is used once unless its line
// ends with '*'.
#include <string>
#include <vector>

namespace host {

struct UiInteraction {
    std::string kind;
    unsigned owner = 0;
    std::string text;
    std::vector<std::string> buttons;
    std::string answer;
    std::string rule; // the rule that matched, empty for the default
};

class UiDriver {
public:
    // False with a message for a line that does not parse.
    bool loadAnswers(const std::string& linuxPath, std::string& error);
    bool addRules(const std::string& text, std::string& error);
    void addRule(const std::string& kind, const std::string& match, const std::string& answer, bool repeat);
    // Records the interaction and answers it.
    std::string ask(const std::string& kind, unsigned owner, const std::string& text,
                    const std::vector<std::string>& buttons, const std::string& defaultAnswer);
    const std::vector<UiInteraction>& record() const { return record_; }
    // One line per interaction.
    std::vector<std::string> logLines() const;
    bool writeLog(const std::string& linuxPath) const;

private:
    struct Rule {
        std::string kind, match, answer;
        bool repeat = false;
        bool used = false;
    };
    std::vector<Rule> rules_;
    std::vector<UiInteraction> record_;
};

bool globMatch(const std::string& pattern, const std::string& text);

} // namespace host
