// The UI driver: every modal interaction (message boxes, dialogs, choosers,
// the host's own questions) is recorded and answered from the script, else
// by the default answer; in strict mode an unscripted interaction is
// reported as a failure and still answered, so nothing ever blocks.
#include "wm_internal.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <regex>
#include <sstream>

namespace winsi::detail {

namespace {

// One scripted answer. Which fields count depends on the kind: boxes use answer, text and caption,
// dialogs use name and actions, choosers use value. Steps are taken strictly from the front, so
// one that does not match stays there and holds back those behind it.
struct Step {
    std::string kind;
    int answer = 0;
    std::string text;
    std::string caption;
    std::string name;                 // dialogs: template id, "title" or *
    std::vector<std::string> actions; // dialogs
    std::optional<std::string> value; // choosers and text questions; nullopt = cancel
};

// A plain string must occur; "/regex/" must match part of the subject.
bool matches(const std::string& pattern, const std::string& subject) {
    // A step without a text or caption thus accepts whatever the box says.
    if (pattern.empty())
        return true;
    // The length test keeps a lone "/" a plain string, as its one character is both front and
    // back.
    if (pattern.size() >= 2 && pattern.front() == '/' && pattern.back() == '/') {
        try {
            return std::regex_search(subject, std::regex(pattern.substr(1, pattern.size() - 2)));
        } catch (const std::regex_error&) {
            // A malformed expression matches nothing, so its step stays queued and the box is
            // answered as unscripted.
            return false;
        }
    }
    return subject.find(pattern) != std::string::npos;
}

// A dialog the driver is serving.
struct OpenDialog {
    // Kept as a handle and looked up again when needed, since the window may be gone by then.
    uint32_t window = 0;
    // A number from addRecord(), not an index: it stays right while old records are dropped. Read
    // it through recordAt().
    size_t record = 0;
    bool scripted = false;
    bool reported = false; // the strict-mode failure of a used-up script is reported once
    std::deque<std::string> actions;
    int defaultStage = 0; // Enter, then Escape, then the forced end
};

// The newest records, for inspection: a host that runs for days answers
// boxes without end, so the oldest go (the journal file keeps them all).
constexpr size_t kRecordsKept = 10000;

// The driver's whole state in one place, so that resetUiDriver() can clear it by assigning a fresh
// one.
struct UiState {
    std::deque<Step> script;
    std::deque<ui::Record> records;
    size_t firstRecord = 0; // the number of records.front() among all made
    std::vector<OpenDialog> dialogs; // open, in creation order
    std::function<void(const std::string&)> failureHook;
    // Not owned: whoever calls setWaiter() keeps it alive until it is replaced or the driver is
    // reset.
    presenter::Waiter* waiter = nullptr; // a person answers what no step does
    uint64_t answersLoadedFor = 0; // configuration generation of the ui.answers file read
};
UiState& uiState() {
    static auto* s = new UiState;
    return *s;
}

// Answers the record's number among all made.
size_t addRecord(ui::Record r) {
    UiState& s = uiState();
    s.records.push_back(std::move(r));
    // With firstRecord at 5 and 3 records after the push, the new one is number 7. Dropping old
    // records does not change that, as firstRecord rises by one for each record removed.
    const size_t number = s.firstRecord + s.records.size() - 1;
    while (s.records.size() > kRecordsKept) {
        s.records.pop_front();
        ++s.firstRecord;
    }
    return number;
}

// The record of that number, or null once it is gone.
ui::Record* recordAt(size_t number) {
    UiState& s = uiState();
    // The first test keeps the subtraction from wrapping below zero. The pointer stays good while
    // newer records are added, until this record itself is dropped.
    if (number < s.firstRecord || number - s.firstRecord >= s.records.size())
        return nullptr;
    return &s.records[number - s.firstRecord];
}

struct AnswerName {
    const char* name;
    int value;
};
// Names are matched in capitals alone: "OK" and "IDOK" are found, "ok" is not, and as it is no
// number either it is refused.
constexpr AnswerName kAnswers[] = {{"IDOK", IDOK},         {"IDCANCEL", IDCANCEL}, {"IDABORT", IDABORT},
                                   {"IDRETRY", IDRETRY},   {"IDIGNORE", IDIGNORE}, {"IDYES", IDYES},
                                   {"IDNO", IDNO},         {"OK", IDOK},           {"CANCEL", IDCANCEL},
                                   {"ABORT", IDABORT},     {"RETRY", IDRETRY},     {"IGNORE", IDIGNORE},
                                   {"YES", IDYES},         {"NO", IDNO}};

// Takes a name from the table or a decimal number, so both "IDYES" and "6" give 6. On failure *out
// is left as it was.
bool parseAnswer(const std::string& word, int* out) {
    for (const auto& a : kAnswers)
        if (word == a.name) {
            *out = a.value;
            return true;
        }
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(word.c_str(), &end, 10);
    // Rejects an empty word, which strtol would read as 0, trailing characters as in "6x", and
    // values outside 32 bits.
    if (word.empty() || *end || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// Buttons of a message box style, in order; empty for an unknown style.
std::vector<int> buttonsOf(UINT type) {
    // The order matters: ask() uses the default-button bits of the style as an index into this
    // list.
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
        // Called through a copy, so the callable stays alive should the hook be replaced while it
        // runs.
        auto hook = s.failureHook;
        hook(what);
    } else {
        std::fprintf(stderr, "winstandin ui: %s\n", what.c_str());
    }
}

// Called at the start of each question and each expect function, so the file's steps are queued
// once per configuration generation. Steps read for a later generation go behind those still
// waiting.
void loadConfiguredAnswers() {
    auto& s = uiState();
    uint64_t gen = configGeneration();
    if (s.answersLoadedFor == gen)
        return;
    // Marked before the file is read, so an unreadable file is reported once and not again at the
    // next question.
    s.answersLoadedFor = gen;
    std::string file = configString("ui.answers");
    if (file.empty())
        return;
    std::string error;
    if (!ui::loadScript(file, &error))
        reportFailure("cannot read the answers file " + file + ": " + error);
}

// Zero gives an empty string, so a record without an owner shows none.
std::string handleText(uint32_t h) {
    if (!h)
        return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", h);
    return buf;
}

// Splits at blanks; a word in double quotes keeps its blanks (no escapes).
// False for an unterminated quote.
bool words(const std::string& text, std::vector<std::string>& out, std::vector<bool>* quoted = nullptr) {
    // Unlike out, quoted is appended to and not cleared, so callers should pass an empty vector to
    // keep the two in step.
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        // A quote opens a quoted word at the start of a word alone: a"b c" splits into a"b and c".
        // A pair of quotes with nothing inside gives an empty word, which is how an empty text is
        // written.
        if (text[i] == '"') {
            size_t end = text.find('"', i + 1);
            if (end == std::string::npos)
                return false;
            out.push_back(text.substr(i + 1, end - i - 1));
            if (quoted)
                quoted->push_back(true);
            i = end + 1;
            continue;
        }
        size_t end = text.find_first_of(" \t", i);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(i, end - i));
        if (quoted)
            quoted->push_back(false);
        i = end;
    }
    return true;
}

// Splits a list of actions at ';' outside quotes.
bool splitActions(const std::string& text, std::vector<std::string>& out) {
    out.clear();
    std::string cur;
    bool inQuote = false;
    for (char c : text) {
        // The quotes stay in the text because words() needs them later. For example, set 5 "a;b";
        // click 1 splits into two actions, the first with its semicolon intact.
        if (c == '"')
            inQuote = !inQuote;
        if (c == ';' && !inQuote) {
            out.push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (inQuote)
        return false;
    out.push_back(cur);
    // Trims blanks and drops empty parts, so a trailing semicolon does no harm and an empty text
    // succeeds with no actions.
    std::vector<std::string> kept;
    for (auto& a : out) {
        size_t b = a.find_first_not_of(" \t"), e = a.find_last_not_of(" \t");
        if (b != std::string::npos)
            kept.push_back(a.substr(b, e - b + 1));
    }
    out = kept;
    return true;
}

// Kinds whose line in an answers file holds a text or cancel, not a button. A new kind served by
// askText() has to be added here, or loadScript() will expect a button answer on its line.
bool isTextKind(const std::string& kind) {
    return kind == "folder" || kind == "openfile" || kind == "host.file-open" || kind == "host.file-save" ||
           kind == "host.password";
}

std::string lower(std::string s) {
    // The cast matters: std::tolower is undefined for a negative char, as bytes beyond ASCII can
    // be.
    for (auto& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// ---- dialogs ------------------------------------------------------------------

using winsi::wm::WindowPtr;

// The pointer goes into a vector, so it is good only until a dialog opens or closes. Null means
// the driver does not track that window.
OpenDialog* openDialog(uint32_t h) {
    for (auto& d : uiState().dialogs)
        if (d.window == h)
            return &d;
    return nullptr;
}

ui::ItemState itemStateOf(const WindowPtr& w) {
    ui::ItemState st;
    st.id = int(w->id);
    st.cls = wideToUtf8(w->cls->name);
    st.enabled = wm::isEnabled(*w);
    st.visible = (w->style & WS_VISIBLE) != 0;
    wm::Builtin b = w->cls->builtin;
    // A password is reported by its length alone, so snapshots kept in records do not hold it.
    if (b == wm::Builtin::Edit && (w->style & ES_PASSWORD))
        st.text = "(password, " + std::to_string(w->text.size()) + " characters)";
    else
        st.text = wideToUtf8(w->text);
    if (b == wm::Builtin::Button)
        st.check = w->ctl->check;
    if (b == wm::Builtin::ListBox || b == wm::Builtin::ComboBox) {
        for (auto& l : w->ctl->lines)
            st.lines.push_back(wideToUtf8(l));
        // A list box with multiple selection keeps a flag for each line; other lists have one
        // current line, where a negative value means none and leaves the selection empty.
        bool multi = b == wm::Builtin::ListBox && (w->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL));
        if (multi) {
            for (size_t i = 0; i < w->ctl->selected.size(); ++i)
                if (w->ctl->selected[i])
                    st.selection.push_back(int(i));
        } else if (w->ctl->current >= 0) {
            st.selection.push_back(w->ctl->current);
        }
    }
    return st;
}

std::vector<ui::ItemState> itemsOf(const WindowPtr& dlg) {
    std::vector<ui::ItemState> out;
    for (auto& item : wm::dialogItems(dlg))
        out.push_back(itemStateOf(item));
    return out;
}

// What a person reads in a dialog, as a message box's text: its visible
// static texts and edit fields in item order, one a line (a password edit
// is left out). Buttons, lists and pictures are items, not its text.
std::string dialogText(const WindowPtr& dlg) {
    std::string out;
    for (auto& item : wm::dialogItems(dlg)) {
        if (!(item->style & WS_VISIBLE) || item->text.empty())
            continue;
        const wm::Builtin b = item->cls->builtin;
        // The low style bits tell text from pictures and frames. The comparison with SS_RIGHT
        // below takes in left, centred and right-aligned text, whose values are 0, 1 and 2.
        const DWORD staticKind = item->style & SS_TYPEMASK;
        const bool readable =
            (b == wm::Builtin::Static &&
             (staticKind <= SS_RIGHT || staticKind == SS_SIMPLE || staticKind == SS_LEFTNOWORDWRAP)) ||
            (b == wm::Builtin::Edit && !(item->style & ES_PASSWORD));
        if (!readable)
            continue;
        if (!out.empty())
            out += "\r\n";
        out += wideToUtf8(item->text);
    }
    return out;
}

// Quotes decide what is compared: "12" in quotes is a window title, 12 without them a template id.
// Both must match in full, letter case included.
bool nameMatches(const std::string& want, const WindowPtr& dlg) {
    if (want.empty() || want == "*")
        return true;
    if (want.size() >= 2 && want.front() == '"' && want.back() == '"')
        return want.substr(1, want.size() - 2) == wideToUtf8(dlg->text);
    return want == dlg->dlg->name;
}

// The first item with the id wins. The error is written just when nothing is found, and error must
// not be null.
WindowPtr itemOf(const WindowPtr& dlg, int id, std::string* error) {
    for (auto& item : wm::dialogItems(dlg))
        if (int(item->id) == id)
            return item;
    *error = "no item " + std::to_string(id);
    return nullptr;
}

// Decimal only, with the whole string used up; *out is left alone on failure.
bool parseInt(const std::string& s, int* out) {
    if (s.empty())
        return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = int(v);
    return true;
}

// "0,2" gives 0 and 2. An empty part as in "0,,2" fails, and so does an empty list. Blanks after a
// comma are skipped by strtol, but then the list must be quoted in the script to stay one word.
bool parseLines(const std::string& s, std::vector<int>& out) {
    out.clear();
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, ',')) {
        int v;
        if (!parseInt(part, &v))
            return false;
        out.push_back(v);
    }
    return !out.empty();
}

struct KeySpec {
    UINT vk = 0;
    bool alt = false, ctrl = false, shift = false;
};

// Modifiers may come in either letter case and in a free order, so "Ctrl+Shift+Tab" and
// "shift+ctrl+tab" are the same. Flags in out are set but not cleared, so pass a fresh KeySpec.
bool parseKey(const std::string& spec, KeySpec& out) {
    std::string s = lower(spec);
    for (;;) {
        if (s.rfind("alt+", 0) == 0) {
            out.alt = true;
            s = s.substr(4);
        } else if (s.rfind("ctrl+", 0) == 0) {
            out.ctrl = true;
            s = s.substr(5);
        } else if (s.rfind("shift+", 0) == 0) {
            out.shift = true;
            s = s.substr(6);
        } else {
            break;
        }
    }
    static const std::pair<const char*, UINT> names[] = {
        {"enter", VK_RETURN}, {"return", VK_RETURN}, {"escape", VK_ESCAPE}, {"esc", VK_ESCAPE},
        {"tab", VK_TAB},      {"space", VK_SPACE},   {"up", VK_UP},         {"down", VK_DOWN},
        {"left", VK_LEFT},    {"right", VK_RIGHT},   {"pageup", VK_PRIOR},  {"pagedown", VK_NEXT},
        {"delete", VK_DELETE}, {"insert", VK_INSERT}, {"home", VK_HOME},    {"end", VK_END},
        {"backspace", VK_BACK}, {"f4", VK_F4}};
    for (auto& [n, vk] : names)
        if (s == n) {
            out.vk = vk;
            return true;
        }
    // The virtual-key code of a letter or digit is its uppercase ASCII value, so "a" gives 0x41.
    if (s.size() == 1 && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= '0' && s[0] <= '9'))) {
        out.vk = UINT(std::toupper(static_cast<unsigned char>(s[0])));
        return true;
    }
    return false;
}

// The deepest visible, enabled child under a point; static text without
// SS_NOTIFY and group boxes let the click through to their parent.
WindowPtr hitTest(const WindowPtr& parent, POINT screen) {
    for (auto& child : wm::dialogItems(parent)) {
        // A skipped child is not searched for children of its own, and the point may still fall on
        // a later sibling. PtInRect leaves out the right and bottom edges.
        if (!(child->style & WS_VISIBLE) || !wm::isEnabled(*child) || !PtInRect(&child->rect, screen))
            continue;
        wm::Builtin b = child->cls->builtin;
        if (b == wm::Builtin::Static && !(child->style & SS_NOTIFY))
            continue;
        if (b == wm::Builtin::Button && wm::buttonKind(*child) == BS_GROUPBOX)
            continue;
        // Goes down first, so a control inside another wins over the one around it.
        if (auto deeper = hitTest(child, screen))
            return deeper;
        return child;
    }
    return nullptr;
}

// The coordinates are relative to the dialog's client area. With its origin at (100,50), the point
// (20,30) is (120,80) on screen; a control whose client area starts at (110,70) is then told
// (10,10). When no child takes the click, the dialog itself does.
void clickAt(const WindowPtr& dlg, int x, int y, bool dbl) {
    RECT c = wm::clientRectScreen(*dlg);
    POINT screen{c.left + x, c.top + y};
    auto target = hitTest(dlg, screen);
    if (!target)
        target = dlg;
    RECT tc = wm::clientRectScreen(*target);
    LPARAM at = MAKELPARAM(WORD(int16_t(screen.x - tc.left)), WORD(int16_t(screen.y - tc.top)));
    wm::Builtin b = target->cls->builtin;
    if (b == wm::Builtin::ListBox && !target->ctl->lines.empty()) {
        int cellH = dlg->dlg ? dlg->dlg->cellH : 13;
        int line = target->ctl->top + (screen.y - tc.top) / std::max(cellH, 1);
        if (line >= 0 && line < int(target->ctl->lines.size()))
            wm::userSelectLines(target, {line}, false, dbl);
        return;
    }
    wm::send(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
    // The handler may have destroyed the window, so it is looked up again before each further
    // message. A double click is sent as Windows does it: down, up, double-click, up.
    if (!wm::windowOf(target->self))
        return;
    wm::send(target, WM_LBUTTONUP, 0, at);
    if (dbl && wm::windowOf(target->self)) {
        wm::send(target, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        if (wm::windowOf(target->self))
            wm::send(target, WM_LBUTTONUP, 0, at);
    }
}

// One dialog action, read from the script's form or given by a person
// (winsi::presenter): both run through execute(), so they cannot differ.
struct Action {
    std::string verb; // as in the script: set, type, click, check, uncheck, select, dropdown, dblclick, scroll,
                      // expect, key, close, wmclose, clickat, dblclickat
    int item = 0;
    std::wstring text;      // set, type, expect
    std::vector<int> lines; // select, dropdown, dblclick
    int code = 0;           // scroll
    KeySpec key;
    std::string keyName; // as written, for errors
    int x = 0, y = 0;    // clickat, dblclickat
};

// Reads an action of the script's form; answers an error text, empty when
// it could be read.
std::string parseAction(const std::string& action, Action& a) {
    std::vector<std::string> w;
    if (!words(action, w) || w.empty())
        return "unreadable action";
    a.verb = lower(w[0]);
    const std::string& verb = a.verb;
    // The count includes the item number: needItem(2) wants the verb, an item and one more word.
    // Branches that read w[2] unchecked must call it first.
    auto needItem = [&](size_t args) -> std::string {
        if (w.size() != args + 1 || !parseInt(w[1], &a.item))
            return "expected \"" + verb + "\" with " + std::to_string(args) + " argument(s)";
        return {};
    };
    if (verb == "set" || verb == "type" || verb == "expect") {
        // The text may be missing here, so its presence is tested; a wrong word count is then
        // reported by needItem().
        a.text = w.size() == 3 ? utf8ToWide(w[2]) : std::wstring();
        return needItem(2);
    }
    if (verb == "click" || verb == "check" || verb == "uncheck")
        return needItem(1);
    if (verb == "select" || verb == "dropdown" || verb == "dblclick") {
        if (auto e = needItem(2); !e.empty())
            return e;
        if (!parseLines(w[2], a.lines))
            return "bad line list " + w[2];
        return {};
    }
    if (verb == "scroll") {
        if (auto e = needItem(2); !e.empty())
            return e;
        static const std::pair<const char*, int> codes[] = {
            {"lineup", SB_LINEUP}, {"linedown", SB_LINEDOWN}, {"pageup", SB_PAGEUP}, {"pagedown", SB_PAGEDOWN}};
        for (auto& [n, c] : codes)
            if (lower(w[2]) == n) {
                a.code = c;
                return {};
            }
        // A plain number is accepted too, which is the form DialogScript::scroll() writes.
        if (!parseInt(w[2], &a.code))
            return "bad scroll code " + w[2];
        return {};
    }
    if (verb == "key" || verb == "enter" || verb == "escape" || verb == "tab" || verb == "alt+f4" ||
        verb == "shift+tab") {
        // Short forms such as "enter" become the key verb, so execute() has one branch for keys.
        // As verb refers to a.verb, the name must be taken before the next line overwrites it.
        a.keyName = verb == "key" ? (w.size() == 2 ? w[1] : std::string()) : verb;
        a.verb = "key";
        if (!parseKey(a.keyName, a.key))
            return "unknown key \"" + a.keyName + "\"";
        return {};
    }
    if (verb == "close" || verb == "wmclose")
        return {};
    if (verb == "clickat" || verb == "dblclickat") {
        if (w.size() != 3 || !parseInt(w[1], &a.x) || !parseInt(w[2], &a.y))
            return "expected \"" + verb + " <x> <y>\"";
        return {};
    }
    return "unknown action \"" + w[0] + "\"";
}

// Runs one action on a top-level window; answers an error text, empty when
// it ran.
std::string execute(const WindowPtr& dlg, const Action& a) {
    // Failures are refusals found before anything is sent, such as a missing or disabled item.
    // Once the input has gone out the action counts as run, whatever the window made of it.
    const std::string& verb = a.verb;
    const std::string idText = std::to_string(a.item);
    std::string error;
    if (verb == "set" || verb == "type") {
        auto item = itemOf(dlg, a.item, &error);
        if (!item)
            return error;
        wm::Builtin b = item->cls->builtin;
        // The low two style bits are the combo box type; a drop-down list has no edit field to
        // type into.
        bool editable = b == wm::Builtin::Edit || (b == wm::Builtin::ComboBox && (item->style & 3) != CBS_DROPDOWNLIST);
        if (!editable)
            return "item " + idText + " takes no typing";
        if (!wm::isEnabled(*item))
            return "item " + idText + " is disabled";
        wm::setFocus(item);
        // The one difference between the verbs: set empties the field first, type adds to what it
        // holds.
        if (verb == "set")
            wm::userClearText(item);
        // Sent character by character, so the control handles it as keyboard input. A handler may
        // close the window midway, and the rest of the text is then dropped.
        for (wchar_t c : a.text) {
            if (!wm::windowOf(item->self))
                break;
            wm::send(item, WM_CHAR, WPARAM(c), 1);
        }
        return {};
    }
    if (verb == "click" || verb == "check" || verb == "uncheck") {
        auto item = itemOf(dlg, a.item, &error);
        if (!item)
            return error;
        // Clicks only if the state differs from the one wanted. A box in the third, greyed state
        // counts as not checked: uncheck leaves it alone, check clicks it once.
        if (verb != "click") {
            bool checked = item->ctl && item->ctl->check == BST_CHECKED;
            if (checked == (verb == "check"))
                return {};
        }
        wm::userClick(item);
        return {};
    }
    if (verb == "select" || verb == "dropdown" || verb == "dblclick") {
        auto item = itemOf(dlg, a.item, &error);
        if (!item)
            return error;
        if (!item->ctl || item->ctl->lines.empty())
            return "item " + idText + " has no lines";
        // The whole list is checked before the first line is chosen, so a bad number leaves the
        // selection unchanged.
        for (int l : a.lines)
            if (l < 0 || l >= int(item->ctl->lines.size()))
                return "item " + idText + " has no line " + std::to_string(l);
        wm::userSelectLines(item, a.lines, verb == "dropdown", verb == "dblclick");
        return {};
    }
    if (verb == "scroll") {
        auto item = itemOf(dlg, a.item, &error);
        if (!item)
            return error;
        wm::userScroll(item, a.code);
        return {};
    }
    if (verb == "expect") {
        auto item = itemOf(dlg, a.item, &error);
        if (!item)
            return error;
        if (item->text == a.text)
            return {};
        // The message for a password leaves out both texts, because failures go to the journal.
        if (item->cls->builtin == wm::Builtin::Edit && (item->style & ES_PASSWORD))
            return "item " + idText + " does not hold the expected password";
        return "item " + idText + " reads \"" + wideToUtf8(item->text) + "\", not \"" + wideToUtf8(a.text) + "\"";
    }
    if (verb == "key") {
        wm::pressKey(dlg, a.key.vk, a.key.alt, a.key.ctrl, a.key.shift);
        return {};
    }
    if (verb == "close") {
        // Takes the way of the close button in the title bar, through WM_SYSCOMMAND, whereas
        // wmclose sends WM_CLOSE directly.
        wm::send(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
        return {};
    }
    if (verb == "wmclose") {
        wm::send(dlg, WM_CLOSE, 0, 0);
        return {};
    }
    if (verb == "clickat" || verb == "dblclickat") {
        clickAt(dlg, a.x, a.y, verb == "dblclickat");
        return {};
    }
    return "unknown action \"" + verb + "\"";
}

// Runs one action of the script's form; answers an error text, empty when it
// ran.
std::string perform(const WindowPtr& dlg, const std::string& action) {
    // The action is parsed in full before the window is touched, so one that cannot be read has no
    // effect.
    Action a;
    if (std::string error = parseAction(action, a); !error.empty())
        return error;
    return execute(dlg, a);
}

// The action as recorded: what is typed into or expected of a password edit
// is masked, also when the rest of the action cannot be read (an unquoted
// text with blanks, an unterminated quote).
std::string recordedAction(const WindowPtr& dlg, const std::string& action) {
    // Finds verb and item by hand, since words() gives up on an unterminated quote and the text
    // must be masked even then. For a password edit 5, set 5 "abc" is recorded as set 5 (password,
    // 3 characters), and set 5 my word as set 5 (password).
    size_t vb = action.find_first_not_of(" \t");
    if (vb == std::string::npos)
        return action;
    size_t ve = action.find_first_of(" \t", vb);
    size_t ib = ve == std::string::npos ? ve : action.find_first_not_of(" \t", ve);
    if (ib == std::string::npos)
        return action;
    size_t ie = action.find_first_of(" \t", ib);
    if (ie == std::string::npos)
        return action;
    std::string verb = lower(action.substr(vb, ve - vb));
    std::string idText = action.substr(ib, ie - ib);
    int id;
    if ((verb != "set" && verb != "type" && verb != "expect") || !parseInt(idText, &id))
        return action;
    std::string error;
    auto item = itemOf(dlg, id, &error);
    if (!item || item->cls->builtin != wm::Builtin::Edit || !(item->style & ES_PASSWORD))
        return action;
    std::vector<std::string> w;
    if (!words(action, w) || w.size() != 3)
        return verb + " " + idText + " (password)";
    return verb + " " + idText + " (password, " + std::to_string(utf8ToWide(w[2]).size()) + " characters)";
}

void runAction(OpenDialog& od, const WindowPtr& dlg, const std::string& action) {
    // Built before the action runs: masking has to look at the item, and the action may destroy
    // it.
    std::string shown = recordedAction(dlg, action);
    if (ui::Record* r = recordAt(od.record))
        r->actions.push_back(shown);
    journalAppend("ui", "dialog " + dlg->dlg->name + ": " + shown);
    // The action may open or close dialogs, which changes the vector od lives in, so od must not
    // be used from here on. An error is reported but does not stop the actions that follow.
    std::string error = perform(dlg, action);
    if (!error.empty())
        reportFailure("dialog " + dlg->dlg->name + ", action \"" + shown + "\": " + error);
}

// An empty string becomes a pair of quotes, so it can be told from a missing value in the journal.
std::string quoteIfBlank(const std::string& s) {
    return s.find_first_of(" \t;") == std::string::npos && !s.empty() ? s : "\"" + s + "\"";
}

} // namespace

void resetUiDriver() {
    std::lock_guard lock(tableMutex());
    // Saved across the reset. The rest goes, the waiter included, and answersLoadedFor returns to
    // 0.
    auto hook = std::move(uiState().failureHook);
    uiState() = UiState{};
    uiState().failureHook = std::move(hook); // installed once by the test main
    wm::resetWindowManager();
}

} // namespace winsi::detail

namespace winsi::wm {
using namespace winsi::detail;

// Registers the dialog and settles who will answer it: a matching step, a person, or the default
// keys. Nothing is pressed yet; driverNextAction() does that. A modeless dialog without a step
// just stays open, so strict mode does not complain about it.
void driverDialogOpened(const WindowPtr& dlg) {
    auto& s = uiState();
    loadConfiguredAnswers();
    bool modal = dlg->dlg->modal;
    ui::Record r;
    r.kind = modal ? "dialog" : "modeless";
    r.owner = handleText(dlg->owner ? dlg->owner : dlg->parent);
    r.caption = wideToUtf8(dlg->text);
    r.name = dlg->dlg->name;
    // A snapshot from before the first action, to be compared with the one taken at closing.
    r.opened = itemsOf(dlg);
    r.text = dialogText(dlg);
    OpenDialog od;
    od.window = dlg->self;
    auto& script = s.script;
    if (!script.empty() && script.front().kind == r.kind && nameMatches(script.front().name, dlg)) {
        od.scripted = true;
        // Copied before pop_front() destroys the step that owns them.
        od.actions.assign(script.front().actions.begin(), script.front().actions.end());
        script.pop_front();
        r.how = "script";
    } else if (modal && s.waiter) {
        r.how = "person";
    } else if (modal && configBool("ui.strict")) {
        r.how = "strict";
        reportFailure("unscripted dialog " + r.name + " \"" + r.caption + "\"" +
                      (script.empty() ? std::string() : " (next step expects a " + script.front().kind + ")"));
    } else {
        r.how = "default";
    }
    journalAppend("ui", r.kind + " " + r.name + " [" + r.caption + "] opened (" + r.how + ")");
    // Moved from here on, so the uses of r have to stay above.
    od.record = addRecord(std::move(r));
    s.dialogs.push_back(std::move(od));
}

void driverDialogClosed(const WindowPtr& dlg) {
    auto& s = uiState();
    OpenDialog* od = openDialog(dlg->self);
    if (!od)
        return;
    // The record may have been dropped as too old; the writes below then land in this local one
    // and are lost.
    ui::Record gone;
    ui::Record& r = recordAt(od->record) ? *recordAt(od->record) : gone;
    // If the window no longer exists, the text taken at opening stays and the closing snapshot is
    // left empty.
    if (windowOf(dlg->self)) {
        r.closed = itemsOf(dlg);
        r.text = dialogText(dlg);
    }
    r.answer = int(dlg->dlg->result);
    journalAppend("ui", r.kind + " " + r.name + " [" + r.caption + "] " +
                            (r.text.empty() ? "" : ui::oneLine(r.text) + " ") + "-> " +
                            std::to_string(r.answer) + " (" + r.how + ")");
    // The index is worked out from the pointer, so dialogs must not change between the lookup
    // above and this line.
    s.dialogs.erase(s.dialogs.begin() + (od - s.dialogs.data()));
}

// Takes one step per call: the next scripted action, else the person's turn, else the default
// keys. A single step is enough because an action may close the dialog.
void driverNextAction(const WindowPtr& dlg) {
    OpenDialog* od = openDialog(dlg->self);
    if (!od) {
        endDialog(dlg, IDCANCEL); // not ours to serve: end it rather than wait
        return;
    }
    if (!od->actions.empty()) {
        // Taken out before it runs, so an action that opens another dialog and comes back here is
        // not run twice.
        std::string action = od->actions.front();
        od->actions.pop_front();
        runAction(*od, dlg, action);
        return;
    }
    if (uiState().waiter) {
        // The script's actions are used up (or there were none): the person's turn.
        uiState().waiter->wait(hwndOf(*dlg));
        return;
    }
    // The script left the dialog open. In strict mode that is reported, and the default keys then
    // end it as they would an unscripted one.
    if (od->scripted && !od->reported && configBool("ui.strict")) {
        od->reported = true;
        reportFailure("dialog " + dlg->dlg->name + " still runs after its scripted actions");
    }
    ui::Record gone;
    ui::Record& r = recordAt(od->record) ? *recordAt(od->record) : gone;
    // The first call presses Enter, the second Escape, and from the third on the dialog is ended
    // outright, so one that ignores both keys still closes. The stage is advanced before the key
    // press, which may remove od.
    int stage = od->defaultStage++;
    if (stage == 0) {
        r.actions.push_back("enter (default)");
        pressKey(dlg, VK_RETURN, false, false, false);
    } else if (stage == 1) {
        r.actions.push_back("escape (default)");
        pressKey(dlg, VK_ESCAPE, false, false, false);
    } else {
        r.actions.push_back("forced IDCANCEL");
        r.how = "forced";
        journalAppend("ui", "dialog " + dlg->dlg->name + " forced to end with IDCANCEL");
        endDialog(dlg, IDCANCEL);
    }
}

} // namespace winsi::wm

namespace winsi::ui {
using namespace winsi::detail;

// The builder methods write the same text form that an answers file holds, so both go through
// parseAction(). There is no escape for quotes, so text must not contain a double quote.
DialogScript& DialogScript::set(int item, const std::string& text) {
    steps.push_back("set " + std::to_string(item) + " \"" + text + "\"");
    return *this;
}
DialogScript& DialogScript::type(int item, const std::string& text) {
    steps.push_back("type " + std::to_string(item) + " \"" + text + "\"");
    return *this;
}
DialogScript& DialogScript::click(int item) {
    steps.push_back("click " + std::to_string(item));
    return *this;
}
DialogScript& DialogScript::check(int item) {
    steps.push_back("check " + std::to_string(item));
    return *this;
}
DialogScript& DialogScript::uncheck(int item) {
    steps.push_back("uncheck " + std::to_string(item));
    return *this;
}
DialogScript& DialogScript::select(int item, int line) { return select(item, std::vector<int>{line}); }
// The numbers are joined by commas without blanks, as in 0,2,5, because a blank would end the
// word.
DialogScript& DialogScript::select(int item, const std::vector<int>& lines) {
    std::string list;
    for (int l : lines)
        list += (list.empty() ? "" : ",") + std::to_string(l);
    steps.push_back("select " + std::to_string(item) + " " + list);
    return *this;
}
DialogScript& DialogScript::dropdown(int item, int line) {
    steps.push_back("dropdown " + std::to_string(item) + " " + std::to_string(line));
    return *this;
}
DialogScript& DialogScript::dblclick(int item, int line) {
    steps.push_back("dblclick " + std::to_string(item) + " " + std::to_string(line));
    return *this;
}
DialogScript& DialogScript::scroll(int item, int code) {
    steps.push_back("scroll " + std::to_string(item) + " " + std::to_string(code));
    return *this;
}
// The key name is not checked here; a wrong one shows up as an error when the action runs.
DialogScript& DialogScript::key(const std::string& key) {
    steps.push_back("key " + key);
    return *this;
}
DialogScript& DialogScript::closeBox() {
    steps.push_back("close");
    return *this;
}
DialogScript& DialogScript::wmClose() {
    steps.push_back("wmclose");
    return *this;
}
DialogScript& DialogScript::clickAt(int x, int y, bool doubleClick) {
    steps.push_back(std::string(doubleClick ? "dblclickat " : "clickat ") + std::to_string(x) + " " +
                    std::to_string(y));
    return *this;
}
DialogScript& DialogScript::expectText(int item, const std::string& text) {
    steps.push_back("expect " + std::to_string(item) + " \"" + text + "\"");
    return *this;
}

// Joined in the form parse() reads back.
std::string DialogScript::text() const {
    std::string out;
    for (auto& s : steps)
        out += (out.empty() ? "" : "; ") + s;
    return out;
}

bool DialogScript::parse(const std::string& text, DialogScript& out, std::string* error) {
    std::vector<std::string> actions;
    if (!splitActions(text, actions)) {
        if (error)
            *error = "unterminated quote";
        return false;
    }
    // Stored before the check below, so out holds the new steps even when false is returned.
    out.steps = actions;
    // Checks just that each action splits into words and starts with a known verb. Item numbers
    // and other arguments are checked by parseAction() when the action runs.
    for (auto& a : actions) {
        std::vector<std::string> w;
        if (!words(a, w) || w.empty()) {
            if (error)
                *error = "unreadable action \"" + a + "\"";
            return false;
        }
        // Has to be kept in step with parseAction(): a verb missing here is refused in answers
        // files and wherever else parse() is used.
        static const char* verbs[] = {"set",   "type",     "click",   "check",  "uncheck",    "select",
                                      "dropdown", "dblclick", "scroll", "expect", "key",      "enter",
                                      "escape", "tab",      "shift+tab", "alt+f4", "close",  "wmclose",
                                      "clickat", "dblclickat"};
        std::string v = lower(w[0]);
        if (std::find_if(std::begin(verbs), std::end(verbs), [&](const char* x) { return v == x; }) ==
            std::end(verbs)) {
            if (error)
                *error = "unknown action \"" + w[0] + "\"";
            return false;
        }
    }
    return true;
}

void expect(const std::string& kind, int answer, const std::string& text, const std::string& caption) {
    std::lock_guard lock(tableMutex());
    // Loaded before the new step is added, so the steps from the file come first in the queue.
    loadConfiguredAnswers();
    Step s;
    s.kind = kind;
    s.answer = answer;
    s.text = text;
    s.caption = caption;
    uiState().script.push_back(std::move(s));
}

void expectMessageBox(int answer, const std::string& text, const std::string& caption) {
    expect("messagebox", answer, text, caption);
}

namespace {
void expectDialogKind(const std::string& kind, const std::string& name, const DialogScript& script) {
    std::lock_guard lock(tableMutex());
    loadConfiguredAnswers();
    Step s;
    s.kind = kind;
    s.name = name;
    s.actions = script.steps;
    uiState().script.push_back(std::move(s));
}

void expectValue(const std::string& kind, const std::string& value) {
    std::lock_guard lock(tableMutex());
    loadConfiguredAnswers();
    Step s;
    s.kind = kind;
    // Here the word cancel leaves the value empty, which askText() returns as a cancelled
    // question. An answers file can still give the word itself as text by quoting it.
    if (value != "cancel")
        s.value = value;
    uiState().script.push_back(std::move(s));
}
} // namespace

void expectDialog(const std::string& name, const DialogScript& script) { expectDialogKind("dialog", name, script); }
void expectModeless(const std::string& name, const DialogScript& script) {
    expectDialogKind("modeless", name, script);
}
void expectFolder(const std::string& pathOrCancel) { expectValue("folder", pathOrCancel); }
void expectOpenFile(const std::string& pathOrCancel) { expectValue("openfile", pathOrCancel); }
void expectText(const std::string& kind, const std::string& answerOrCancel) { expectValue(kind, answerOrCancel); }

namespace {
const char* const kCommandDialog = "host.command-dialog";

// "set <name> <value>" and "click IDOK|IDCANCEL"; false for anything else.
bool commandAction(const std::string& action, std::string* why) {
    std::vector<std::string> w;
    int answer = 0;
    if (!words(action, w) || w.empty())
        return *why = "bad action \"" + action + "\"", false;
    // Verbs are compared as written, in lower case, unlike those of ordinary dialogs.
    if (w[0] == "set" && w.size() == 3)
        return true;
    if (w[0] == "click" && w.size() == 2 && parseAnswer(w[1], &answer) && (answer == IDOK || answer == IDCANCEL))
        return true;
    return *why = "expected \"set <name> <value>\" or \"click IDOK|IDCANCEL\", not \"" + action + "\"", false;
}
} // namespace

void expectCommandDialog(const std::string& handler, const CommandAssignments& assignments, int answer) {
    std::lock_guard lock(tableMutex());
    loadConfiguredAnswers();
    Step s;
    s.kind = kCommandDialog;
    s.name = handler;
    // Written as script text, the same form as a line of the answers file, so askCommandDialog()
    // reads both alike. Values must not contain a double quote.
    for (const auto& [name, value] : assignments)
        s.actions.push_back("set " + name + " \"" + value + "\"");
    // Anything other than IDCANCEL counts as OK.
    s.actions.push_back(answer == IDCANCEL ? "click IDCANCEL" : "click IDOK");
    uiState().script.push_back(std::move(s));
}

CommandDialogAnswer askCommandDialog(const std::string& handler, HWND owner, const std::wstring& title,
                                     const std::wstring& text, const std::vector<CommandParameter>& parameters) {
    std::lock_guard lock(tableMutex());
    loadConfiguredAnswers();
    Record r;
    r.kind = kCommandDialog;
    r.owner = handleText(raw(owner));
    r.caption = wideToUtf8(title);
    r.text = wideToUtf8(text);
    r.type = MB_OKCANCEL;
    CommandDialogAnswer out;
    auto& script = uiState().script;
    // An empty name comes from the plain form that gives just an answer, and fits whatever handler
    // asks, as * does.
    const bool scripted = !script.empty() && script.front().kind == kCommandDialog &&
                          (script.front().name.empty() || script.front().name == "*" || script.front().name == handler);
    if (scripted) {
        Step step = script.front();
        script.pop_front();
        // A step with a name starts from OK and its click actions may change that, the last one
        // winning. A step without a name carries its answer directly.
        out.answer = step.name.empty() ? step.answer : IDOK;
        for (const std::string& a : step.actions) {
            std::vector<std::string> w;
            words(a, w);
            if (w.size() == 3 && w[0] == "set")
                out.assignments.emplace_back(w[1], w[2]);
            else if (w.size() == 2 && w[0] == "click")
                parseAnswer(w[1], &out.answer);
        }
        r.how = "script";
    } else if (auto* waiter = uiState().waiter) {
        out = waiter->answerCommand(handler, owner, title, parameters);
        // Anything but OK becomes a plain cancel, so values filled in before cancelling do not
        // reach the caller.
        if (out.answer != IDOK)
            out = CommandDialogAnswer{IDCANCEL, {}};
        r.how = "person";
    } else if (configBool("ui.strict")) {
        out.answer = IDCANCEL;
        r.how = "strict";
        reportFailure("unscripted " + std::string(kCommandDialog) + " \"" + r.caption + "\": \"" + r.text + "\"" +
                      (script.empty() ? std::string() : " (next step expects a " + script.front().kind + ")"));
    } else {
        r.how = "default";
    }
    r.answer = out.answer;
    std::string shown;
    for (const auto& [name, value] : out.assignments)
        shown += " " + name + "=" + value;
    journalAppend("ui", std::string(kCommandDialog) + " [" + r.caption + "] " + oneLine(r.text) + " -> " +
                            std::to_string(r.answer) + shown + " (" + r.how + ")");
    addRecord(r);
    return out;
}

std::string oneLine(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A line break of either kind, or both characters together, becomes one visible \n.
        // "a\r\nb" and "a\nb" thus give the same text.
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\\n";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

bool loadScript(const std::string& linuxPath, std::string* error) {
    std::ifstream in(linuxPath);
    if (!in) {
        if (error)
            *error = "cannot open";
        return false;
    }
    // Steps are gathered here and queued once the whole file has been read without error, so a bad
    // line leaves the script as it was.
    std::vector<Step> steps;
    std::string line;
    int number = 0;
    auto bad = [&](const std::string& what) {
        if (error)
            *error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        // Files with Windows line ends leave a carriage return behind, which would otherwise
        // become part of the last word.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::string body = line.substr(first);
        size_t kindEnd = body.find_first_of(" \t");
        std::string kind = body.substr(0, kindEnd);
        std::string rest = kindEnd == std::string::npos ? std::string() : body.substr(kindEnd);
        size_t rb = rest.find_first_not_of(" \t");
        rest = rb == std::string::npos ? std::string() : rest.substr(rb);
        Step step;
        step.kind = kind;
        if (kind == "dialog" || kind == "modeless") {
            // The name: a number, *, or a title in double quotes.
            std::string name;
            if (!rest.empty() && rest[0] == '"') {
                size_t end = rest.find('"', 1);
                if (end == std::string::npos)
                    return bad("unterminated dialog title");
                // The quotes stay in the name, as nameMatches() needs them to tell a title from a
                // template id.
                name = rest.substr(0, end + 1);
                rest = rest.substr(end + 1);
            } else {
                size_t end = rest.find_first_of(" \t");
                name = rest.substr(0, end);
                rest = end == std::string::npos ? std::string() : rest.substr(end);
            }
            if (name.empty())
                return bad("expected \"" + kind + " <template id|\"title\"|*> <actions>\"");
            DialogScript script;
            std::string why;
            if (!DialogScript::parse(rest, script, &why))
                return bad(why);
            step.name = name;
            step.actions = script.steps;
        } else if (int ignored = 0;
                   kind == kCommandDialog && !rest.empty() && !parseAnswer(rest.substr(0, rest.find_first_of(" \t")), &ignored)) {
            // "<handler|*> <actions>"; the answer form below serves "<kind> IDOK".
            const size_t end = rest.find_first_of(" \t");
            // If the first word was an answer such as IDOK, the condition above failed and the
            // line is read by the last branch, as a step without a name.
            step.name = rest.substr(0, end);
            std::vector<std::string> actions;
            if (end == std::string::npos || !splitActions(rest.substr(end), actions) || actions.empty())
                return bad("expected \"host.command-dialog <handler|*> <actions>\"");
            std::string why;
            // Checked now because askCommandDialog() passes over actions it does not know.
            for (const std::string& a : actions)
                if (!commandAction(a, &why))
                    return bad(why);
            step.actions = actions;
        } else if (isTextKind(kind)) {
            std::vector<std::string> w;
            // Needed to tell the word cancel, which cancels, from "cancel" in quotes, which is
            // given as text.
            std::vector<bool> quoted;
            if (!words(rest, w, &quoted) || w.size() != 1)
                return bad("expected \"" + kind + " <path or text, quoted when it holds blanks | cancel>\"");
            if (!(w[0] == "cancel" && !quoted[0]))
                step.value = w[0];
        } else {
            // The rest of the line after the answer is the text to match, blanks and quotes
            // included. "messagebox IDYES Save changes?" answers 6 to a box containing "Save
            // changes?". The caption cannot be given here, so it stays empty and fits whatever the
            // box shows.
            std::istringstream ws(rest);
            std::string answer;
            ws >> answer;
            int value = 0;
            if (kind.empty() || !parseAnswer(answer, &value))
                return bad("expected \"<kind> <answer> [text]\"");
            std::string text;
            std::getline(ws, text);
            size_t b = text.find_first_not_of(" \t");
            step.answer = value;
            step.text = b == std::string::npos ? std::string() : text.substr(b);
        }
        steps.push_back(std::move(step));
    }
    // The lock is taken once the reading is done, to add the steps in one go behind those already
    // queued.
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
    // A copy, so the caller can go through it while new records arrive.
    return {uiState().records.begin(), uiState().records.end()};
}

void clear() {
    std::lock_guard lock(tableMutex());
    uiState().records.clear();
    uiState().firstRecord = 0;
    uiState().script.clear();
    // Record numbers start again at 0, so an open dialog keeping its old number could write into
    // someone else's record. The dialogs are therefore marked and forgotten. One still running is
    // ended with IDCANCEL at its next driverNextAction().
    for (auto& d : uiState().dialogs)
        d.record = SIZE_MAX;
    uiState().dialogs.erase(std::remove_if(uiState().dialogs.begin(), uiState().dialogs.end(),
                                           [](const OpenDialog& d) { return d.record == SIZE_MAX; }),
                            uiState().dialogs.end());
}

void setFailureHook(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(tableMutex());
    uiState().failureHook = std::move(hook);
}

std::vector<int> boxButtons(unsigned type) { return buttonsOf(type); }

// Picks the answer in a fixed order: a matching step, a person, strict mode, the default button.
// The result is one of the box's buttons whichever way it comes.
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
    // The bits give the button's position. MB_YESNO with MB_DEFBUTTON2 gives index 1, so IDNO. A
    // position past the last button falls back to the first.
    unsigned defIndex = (type & MB_DEFMASK) >> 8;
    int defaultAnswer = defIndex < buttons.size() ? buttons[defIndex] : buttons.front();
    auto& script = uiState().script;
    // Kind, text and caption must all fit. Otherwise the step stays at the front and the box is
    // answered as unscripted.
    bool scripted = !script.empty() && script.front().kind == kind && matches(script.front().text, r.text) &&
                    matches(script.front().caption, r.caption);
    if (scripted) {
        Step step = script.front();
        script.pop_front();
        // A step naming a button the box lacks is used up all the same; the default answers and
        // the mismatch is reported, in strict mode or not.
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
    } else if (auto* waiter = uiState().waiter) {
        r.answer = waiter->answer(kind, owner, caption, text, type);
        r.how = "person";
        if (std::find(buttons.begin(), buttons.end(), r.answer) == buttons.end()) {
            reportFailure("the presenter answers " + std::to_string(r.answer) + " to a " + kind +
                          " that has no such button: \"" + r.text + "\"");
            r.answer = defaultAnswer;
        }
    } else if (configBool("ui.strict")) {
        // Strict mode cancels where it can, which may differ from the default button. A box
        // without Cancel gets its default.
        bool hasCancel = std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end();
        r.answer = hasCancel ? IDCANCEL : defaultAnswer;
        r.how = "strict";
        reportFailure("unscripted " + kind + " \"" + r.caption + "\": \"" + r.text + "\"" +
                      (script.empty() ? std::string() : " (next step expects a " + script.front().kind + ")"));
    } else {
        r.answer = defaultAnswer;
        r.how = "default";
    }
    journalAppend("ui", kind + " [" + r.caption + "] " + ui::oneLine(r.text) + " -> " +
                            std::to_string(r.answer) + " (" + r.how + ")");
    addRecord(r);
    return r.answer;
}

// No value means cancelled, and that is also the outcome in strict mode and when nobody answers.
std::optional<std::string> askText(const std::string& kind, HWND owner, const std::wstring& title, bool password) {
    std::lock_guard lock(tableMutex());
    loadConfiguredAnswers();
    Record r;
    r.kind = kind;
    r.owner = handleText(raw(owner));
    r.caption = wideToUtf8(title);
    auto& script = uiState().script;
    std::optional<std::string> answer;
    if (!script.empty() && script.front().kind == kind) {
        answer = script.front().value;
        script.pop_front();
        r.how = "script";
    } else if (auto* waiter = uiState().waiter) {
        answer = waiter->answerText(kind, owner, title, password);
        r.how = "person";
    } else if (configBool("ui.strict")) {
        r.how = "strict";
        reportFailure("unscripted " + kind + " \"" + r.caption + "\"" +
                      (script.empty() ? std::string() : " (next step expects a " + script.front().kind + ")"));
    } else {
        r.how = "default";
    }
    // A Linux path is turned into its Windows form, or stays as given if it has none. Passwords
    // are left out, as one may start with a slash without being a path.
    if (answer && !password && !answer->empty() && answer->front() == '/') {
        if (auto windowsForm = toWindowsPath(*answer))
            answer = wideToUtf8(*windowsForm);
    }
    r.answer = answer ? IDOK : IDCANCEL;
    // The record and the journal get a mask for a password, while the caller still receives the
    // real text.
    r.path = answer ? (password ? std::string("(password given)") : *answer) : std::string();
    journalAppend("ui", kind + " [" + r.caption + "] -> " + (answer ? quoteIfBlank(r.path) : std::string("cancel")) +
                            " (" + r.how + ")");
    addRecord(r);
    return answer;
}

// Replaces the last record's answer when a chooser refuses the scripted path.
void refuseLastAnswer(const std::string& why) {
    std::lock_guard lock(tableMutex());
    auto& recs = uiState().records;
    if (!recs.empty()) {
        // Overwrites the newest record, so this has to be called before another question is asked.
        recs.back().answer = IDCANCEL;
        recs.back().text = why;
    }
    journalAppend("ui", "refused: " + why);
    if (configBool("ui.strict"))
        reportFailure(why);
}

HWND findDialog(unsigned templateId) {
    std::lock_guard lock(tableMutex());
    auto& ds = uiState().dialogs;
    // Searched from the newest back, so of several open dialogs with the same template the one
    // opened last is found. Windows that no longer exist are passed over.
    for (auto it = ds.rbegin(); it != ds.rend(); ++it)
        if (auto w = wm::windowOf(it->window); w && w->dlg && w->dlg->templateId == templateId)
            return wm::hwndOf(*w);
    return nullptr;
}

HWND findDialog(const std::string& title) {
    std::lock_guard lock(tableMutex());
    auto& ds = uiState().dialogs;
    // Compares the title as it is now, not as it was at opening, and in full.
    for (auto it = ds.rbegin(); it != ds.rend(); ++it)
        if (auto w = wm::windowOf(it->window); w && w->dlg && wideToUtf8(w->text) == title)
            return wm::hwndOf(*w);
    return nullptr;
}

std::vector<ItemState> dialogState(HWND dialog) {
    auto w = wm::windowOf(dialog);
    return w ? itemsOf(w) : std::vector<ItemState>{};
}

// An unknown window or item gives an ItemState with its initial values, not an error.
ItemState itemState(HWND dialog, int item) {
    auto w = wm::windowOf(dialog);
    std::string error;
    if (!w)
        return {};
    auto i = itemOf(w, item, &error);
    return i ? itemStateOf(i) : ItemState{};
}

// Runs the script at once, outside the queue. Unlike a queued script it stops at the first error,
// and its actions go to the journal but not to the dialog's record.
bool act(HWND dialog, const DialogScript& script, std::string* error) {
    auto w = wm::windowOf(dialog);
    if (!w || !w->dlg) {
        if (error)
            *error = "no such dialog";
        return false;
    }
    for (auto& a : script.steps) {
        journalAppend("ui", "dialog " + w->dlg->name + ": " + recordedAction(w, a) + " (direct)");
        std::string why = perform(w, a);
        if (!why.empty()) {
            if (error)
                *error = why;
            return false;
        }
        // Posted messages are served after each action, so the next one meets the window in its
        // settled state.
        wm::drainQueue();
        // The action closed the dialog; the remaining ones are dropped and the call still counts
        // as a success.
        if (!wm::windowOf(w->self))
            break;
    }
    return true;
}

bool serveModeless() {
    for (auto& d : uiState().dialogs) {
        auto w = wm::windowOf(d.window);
        // Modal dialogs are served by driverNextAction() and are passed over here.
        if (!w || !w->dlg || w->dlg->modal || d.actions.empty())
            continue;
        std::string action = d.actions.front();
        d.actions.pop_front();
        runAction(d, w, action);
        // Returns right after one action, since it may have changed the vector this loop walks.
        // True tells the caller that something was done.
        return true;
    }
    return false;
}

} // namespace winsi::ui

using namespace winsi::detail;

extern "C" {

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    // Off the UI thread the box fails with 0, which is no button's value.
    if (!winsi::wm::onUiThread())
        return 0;
    // Refused here, although ask() would treat such a style as a plain OK box for its other
    // callers.
    if (buttonsOf(type).empty()) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The box is modal: its owner (for a task-modal box without one, every
    // top-level window) is disabled while it is up; queued messages are served.
    std::vector<winsi::wm::WindowPtr> disabled;
    // Windows already disabled are left off the list, so they stay disabled after the box. With
    // nested boxes the inner one does not re-enable what the outer one holds.
    if (auto w = winsi::wm::windowOf(owner)) {
        if (auto top = winsi::wm::topLevelOf(w); top && winsi::wm::isEnabled(*top))
            disabled.push_back(top);
    } else if (!owner && (type & MB_TASKMODAL)) {
        for (auto& top : winsi::wm::topLevelWindows())
            if (winsi::wm::isEnabled(*top))
                disabled.push_back(top);
    }
    for (auto& w : disabled)
        winsi::wm::enable(w, false);
    // Served after the owner is disabled, so messages still waiting are handled with the box
    // already counted as up.
    winsi::wm::drainQueue();
    int answer = winsi::ui::ask("messagebox", owner, caption ? caption : L"Error", text ? text : L"", type);
    // Handlers may have destroyed a window in the meantime; the list keeps the object alive, but
    // it is enabled only if its handle still resolves.
    for (auto& w : disabled)
        if (winsi::wm::windowOf(w->self))
            winsi::wm::enable(w, true);
    return answer;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    std::wstring wtext = text ? acpToWide(text) : std::wstring();
    // A null caption gets the same default title as in MessageBoxW(), which is passed a real
    // string and so cannot apply its own.
    std::wstring wcaption = caption ? acpToWide(caption) : std::wstring(L"Error");
    return MessageBoxW(owner, wtext.c_str(), wcaption.c_str(), type);
}

} // extern "C"

namespace winsi::presenter {
using namespace winsi::detail;

void setWaiter(Waiter* waiter) {
    // Null takes the person away again, and questions fall back to strict mode or the defaults.
    std::lock_guard lock(tableMutex());
    uiState().waiter = waiter;
}

namespace {

// Runs a person's action as its scripted twin runs (execute()), recorded in
// the script's form with " (person)" so that a record tells who acted.
bool personActs(HWND window, const Action& a, const std::string& form, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!wm::onUiThread())
        return fail("not on the UI thread");
    // Observers are being told of a change at this moment, and input now would alter the windows
    // underneath them.
    if (wm::telling())
        return fail("input while an observer is told of a change");
    auto w = wm::windowOf(window);
    if (!w || !wm::isTopLevel(*w) || w->destroying)
        return fail("no such window");
    // A person cannot reach a window that a modal loop has disabled.
    if (!wm::isEnabled(*w))
        return fail("the window is disabled");
    // Both texts are taken before the action runs, because it may destroy the window or the item.
    // The action is recorded first, so a failed attempt leaves a trace too.
    const std::string shown = recordedAction(w, form) + " (person)";
    // Top-level windows that are not dialogs are allowed as well; they have no template name and
    // are shown by handle.
    const std::string name = w->dlg ? w->dlg->name : handleText(w->self);
    if (OpenDialog* od = openDialog(w->self))
        if (ui::Record* r = recordAt(od->record))
            r->actions.push_back(shown);
    journalAppend("ui", "dialog " + name + ": " + shown);
    if (std::string why = execute(w, a); !why.empty())
        return fail(why);
    wm::drainQueue();
    return true;
}

Action itemAction(const char* verb, int item) {
    Action a;
    a.verb = verb;
    a.item = item;
    return a;
}

std::string linesText(const std::vector<int>& lines) {
    std::string out;
    for (int l : lines)
        out += (out.empty() ? "" : ",") + std::to_string(l);
    return out;
}

} // namespace

bool click(HWND window, int item, std::string* error) {
    return personActs(window, itemAction("click", item), "click " + std::to_string(item), error);
}

// The text typed comes from the action itself, and the script form is there for the record alone.
// A double quote in the text is therefore typed as it is, unlike in a script.
bool setText(HWND window, int item, const std::wstring& text, std::string* error) {
    Action a = itemAction("set", item);
    a.text = text;
    return personActs(window, a, "set " + std::to_string(item) + " \"" + wideToUtf8(text) + "\"", error);
}

bool type(HWND window, int item, const std::wstring& text, std::string* error) {
    Action a = itemAction("type", item);
    a.text = text;
    return personActs(window, a, "type " + std::to_string(item) + " \"" + wideToUtf8(text) + "\"", error);
}

bool chooseLines(HWND window, int item, const std::vector<int>& lines, Choose how, std::string* error) {
    const char* verb = how == Choose::DropDown ? "dropdown" : how == Choose::DoubleClick ? "dblclick" : "select";
    Action a = itemAction(verb, item);
    a.lines = lines;
    // Refused here because execute() would take an empty list as nothing to check, and a script
    // cannot express one either.
    if (lines.empty()) {
        if (error)
            *error = "no line chosen";
        return false;
    }
    return personActs(window, a, std::string(verb) + " " + std::to_string(item) + " " + linesText(lines), error);
}

bool scroll(HWND window, int item, int code, std::string* error) {
    Action a = itemAction("scroll", item);
    a.code = code;
    return personActs(window, a, "scroll " + std::to_string(item) + " " + std::to_string(code), error);
}

bool key(HWND window, const std::string& key, std::string* error) {
    Action a;
    a.verb = "key";
    a.keyName = key;
    // Parsed before anything else: execute() uses the key code and the modifiers, not the name.
    if (!parseKey(key, a.key)) {
        if (error)
            *error = "unknown key \"" + key + "\"";
        return false;
    }
    return personActs(window, a, "key " + key, error);
}

// As in a script, x and y count from the top left of the window's client area.
bool clickAt(HWND window, int x, int y, bool doubleClick, std::string* error) {
    Action a;
    a.verb = doubleClick ? "dblclickat" : "clickat";
    a.x = x;
    a.y = y;
    return personActs(window, a, a.verb + " " + std::to_string(x) + " " + std::to_string(y), error);
}

bool close(HWND window, std::string* error) {
    Action a;
    // The same as pressing the close button in the title bar, so the window may still decline to
    // close; success means that the request was sent.
    a.verb = "close";
    return personActs(window, a, "close", error);
}

} // namespace winsi::presenter
