// The UI driver's core and message boxes: every modal interaction is
// recorded and answered from the script, else by its default button; in
// strict mode an unscripted interaction is reported as a failure and still
// answered, so nothing ever blocks.
#include "winsi_internal.h"

#include <cstdio>
#include <deque>
#include <fstream>
#include <regex>
#include <sstream>

namespace winsi::detail {

namespace {

struct Step {
    std::string kind;
    int answer;
    std::string text;
    std::string caption;
};

// A plain string must occur; "/regex/" must match part of the subject.
bool matches(const std::string& pattern, const std::string& subject) {
    if (pattern.empty())
        return true;
    if (pattern.size() >= 2 && pattern.front() == '/' && pattern.back() == '/') {
        try {
            return std::regex_search(subject, std::regex(pattern.substr(1, pattern.size() - 2)));
        } catch (const std::regex_error&) {
            return false;
        }
    }
    return subject.find(pattern) != std::string::npos;
}

struct UiState {
    std::deque<Step> script;
    std::vector<ui::Record> records;
    std::function<void(const std::string&)> failureHook;
    uint64_t answersLoadedFor = 0; // configuration generation of the ui.answers file read
};
UiState& uiState() {
    static auto* s = new UiState;
    return *s;
}

struct AnswerName {
    const char* name;
    int value;
};
constexpr AnswerName kAnswers[] = {{"IDOK", IDOK},         {"IDCANCEL", IDCANCEL}, {"IDABORT", IDABORT},
                                   {"IDRETRY", IDRETRY},   {"IDIGNORE", IDIGNORE}, {"IDYES", IDYES},
                                   {"IDNO", IDNO},         {"OK", IDOK},           {"CANCEL", IDCANCEL},
                                   {"ABORT", IDABORT},     {"RETRY", IDRETRY},     {"IGNORE", IDIGNORE},
                                   {"YES", IDYES},         {"NO", IDNO}};

bool parseAnswer(const std::string& word, int* out) {
    for (const auto& a : kAnswers)
        if (word == a.name) {
            *out = a.value;
            return true;
        }
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// Buttons of a message box style, in order; empty for an unknown style.
std::vector<int> buttonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OK: return {IDOK};
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {};
    }
}

void reportFailure(const std::string& what) {
    auto& s = uiState();
    journalAppend("ui-failure", what);
    if (s.failureHook) {
        auto hook = s.failureHook;
        hook(what);
    } else {
        std::fprintf(stderr, "winstandin ui: %s\n", what.c_str());
    }
}

void loadConfiguredAnswers() {
    auto& s = uiState();
    uint64_t gen = configGeneration();
    if (s.answersLoadedFor == gen)
        return;
    s.answersLoadedFor = gen;
    std::string file = configString("ui.answers");
    if (file.empty())
        return;
    std::string error;
    if (!ui::loadScript(file, &error))
        reportFailure("cannot read the answers file " + file + ": " + error);
}

std::string handleText(uint32_t h) {
    if (!h)
        return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", h);
    return buf;
}

} // namespace

void resetUiDriver() {
    std::lock_guard lock(tableMutex());
    auto hook = std::move(uiState().failureHook);
    uiState() = UiState{};
    uiState().failureHook = std::move(hook); // installed once by the test main
}

} // namespace winsi::detail

namespace winsi::ui {
using namespace winsi::detail;

void expect(const std::string& kind, int answer, const std::string& text, const std::string& caption) {
    std::lock_guard lock(tableMutex());
    loadConfiguredAnswers();
    uiState().script.push_back({kind, answer, text, caption});
}

void expectMessageBox(int answer, const std::string& text, const std::string& caption) {
    expect("messagebox", answer, text, caption);
}

bool loadScript(const std::string& linuxPath, std::string* error) {
    std::ifstream in(linuxPath);
    if (!in) {
        if (error)
            *error = "cannot open";
        return false;
    }
    std::vector<Step> steps;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::istringstream words(line.substr(first));
        std::string kind, answer;
        words >> kind >> answer;
        int value = 0;
        if (kind.empty() || !parseAnswer(answer, &value)) {
            if (error)
                *error = "line " + std::to_string(number) + ": expected \"<kind> <answer> [text]\"";
            return false;
        }
        std::string rest;
        std::getline(words, rest);
        size_t b = rest.find_first_not_of(" \t");
        steps.push_back({kind, value, b == std::string::npos ? std::string() : rest.substr(b), {}});
    }
    std::lock_guard lock(tableMutex());
    for (auto& s : steps)
        uiState().script.push_back(std::move(s));
    return true;
}

size_t pendingSteps() {
    std::lock_guard lock(tableMutex());
    return uiState().script.size();
}

std::vector<Record> records() {
    std::lock_guard lock(tableMutex());
    return uiState().records;
}

void clear() {
    std::lock_guard lock(tableMutex());
    uiState().records.clear();
    uiState().script.clear();
}

void setFailureHook(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(tableMutex());
    uiState().failureHook = std::move(hook);
}

int ask(const std::string& kind, HWND owner, const std::wstring& caption, const std::wstring& text, unsigned type) {
    std::lock_guard lock(tableMutex());
    loadConfiguredAnswers();
    std::vector<int> buttons = buttonsOf(type);
    if (buttons.empty()) // a style without a known button set is asked as a plain OK box
        buttons = buttonsOf(MB_OK);
    Record r;
    r.kind = kind;
    r.owner = handleText(raw(owner));
    r.caption = wideToUtf8(caption);
    r.text = wideToUtf8(text);
    r.type = type;
    unsigned defIndex = (type & MB_DEFMASK) >> 8;
    int defaultAnswer = defIndex < buttons.size() ? buttons[defIndex] : buttons.front();
    auto& script = uiState().script;
    bool scripted = !script.empty() && script.front().kind == kind && matches(script.front().text, r.text) &&
                    matches(script.front().caption, r.caption);
    if (scripted) {
        Step step = script.front();
        script.pop_front();
        bool valid = std::find(buttons.begin(), buttons.end(), step.answer) != buttons.end();
        if (valid) {
            r.answer = step.answer;
            r.how = "script";
        } else {
            r.answer = defaultAnswer;
            r.how = "default";
            reportFailure("script answers " + std::to_string(step.answer) + " to a " + kind +
                          " that has no such button: \"" + r.text + "\"");
        }
    } else if (configBool("ui.strict")) {
        bool hasCancel = std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end();
        r.answer = hasCancel ? IDCANCEL : defaultAnswer;
        r.how = "strict";
        reportFailure("unscripted " + kind + " \"" + r.caption + "\": \"" + r.text + "\"" +
                      (script.empty() ? std::string() : " (next step expects a " + script.front().kind + ")"));
    } else {
        r.answer = defaultAnswer;
        r.how = "default";
    }
    journalAppend("ui", kind + " [" + r.caption + "] " + r.text + " -> " + std::to_string(r.answer) + " (" + r.how +
                            ")");
    uiState().records.push_back(r);
    return r.answer;
}

} // namespace winsi::ui

using namespace winsi::detail;

extern "C" {

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    if (buttonsOf(type).empty()) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return winsi::ui::ask("messagebox", owner, caption ? caption : L"Error", text ? text : L"", type);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    std::wstring wtext = text ? acpToWide(text) : std::wstring();
    std::wstring wcaption = caption ? acpToWide(caption) : std::wstring(L"Error");
    return MessageBoxW(owner, wtext.c_str(), wcaption.c_str(), type);
}

} // extern "C"
