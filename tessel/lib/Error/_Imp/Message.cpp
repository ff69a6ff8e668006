/*
 * Builds texts from templates with placeholders such as @(key) and from named values. A CMessage
 * made from an id holds no text until getText() or write() asks for it; resolve() then loads the
 * template, fills it and marks the values it used. CParameterList keeps its entries sorted by name
 * for binary search and shares the values through CSharedParameter, so copies of a list point to
 * the same CParameter objects. The toParameter() overloads turn other types into such values.
 */
#include "Error/Message.h"

#include <algorithm>
#include <sstream>

#include "Error/Exception.h"

namespace Error {

CParameter::~CParameter() = default;

void CParameter::write(std::ostream& os, bool brief) const {
    resolve(brief);
    os << text_;
}

CParameter* CParameter::clone() const {
    return new CParameter(*this);
}

void CParameter::resolve(bool) const {}

std::string CParameter::getText(bool brief) const {
    resolve(brief);
    return text_;
}

std::ostream& operator<<(std::ostream& os, const CParameter& p) {
    p.write(os, true);
    return os;
}

namespace Detail {

CSharedParameter::CSharedParameter(CParameter* p) : p_(p), count_(new unsigned(1)) {}

CSharedParameter::CSharedParameter(const CSharedParameter& o) : p_(o.p_), count_(o.count_) {
    ++*count_;
}

CSharedParameter& CSharedParameter::operator=(const CSharedParameter& o) {
    if (count_ != o.count_) {
        ++*o.count_;
        release();
        p_ = o.p_;
        count_ = o.count_;
    }
    return *this;
}

CSharedParameter::~CSharedParameter() {
    release();
}

void CSharedParameter::release() {
    if (--*count_ == 0) {
        delete p_;
        delete count_;
    }
}

} // namespace Detail

CParameter* toParameter(const std::string& text) {
    return new CParameter(text);
}
CParameter* toParameter(const char* text) {
    return new CParameter(text ? text : "");
}
CParameter* toParameter(const CParameter& p) {
    return p.clone();
}
CParameter* toParameter(const CFlattened& f) {
    return new CParameter(f.message.getText(true));
}
CParameter* toParameter(const CException& e) {
    std::ostringstream os;
    e.print(os, false);
    return new CParameter(os.str());
}

namespace {
bool byName(const CParameterList::Entry& e, const std::string& name) {
    return e.name < name;
}
} // namespace

bool CParameterList::add(const std::string& name, CParameter* p) {
    // Takes ownership of p at once, so when the name exists already and add() returns false, p is
    // deleted on return and the first value stays.
    Detail::CSharedParameter shared(p);
    auto it = std::lower_bound(entries_.begin(), entries_.end(), name, byName);
    if (it != entries_.end() && it->name == name)
        return false;
    entries_.insert(it, Entry{name, shared, false});
    return true;
}

// Own values win over those in o, and false tells that at least one name was skipped. Joined
// entries start as unused because they have not yet gone into this message's text.
bool CParameterList::join(const CParameterList& o) {
    bool all = true;
    for (const Entry& e : o.entries_) {
        auto it = std::lower_bound(entries_.begin(), entries_.end(), e.name, byName);
        if (it != entries_.end() && it->name == e.name) {
            all = false;
            continue;
        }
        entries_.insert(it, Entry{e.name, e.param, false});
    }
    return all;
}

std::vector<CParameterList::Entry>::iterator CParameterList::find(const std::string& name) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), name, byName);
    return it != entries_.end() && it->name == name ? it : entries_.end();
}

std::vector<CParameterList::Entry>::const_iterator CParameterList::find(const std::string& name) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), name, byName);
    return it != entries_.end() && it->name == name ? it : entries_.end();
}

CMessage::CLoader::~CLoader() = default;

std::string CMessage::CLoader::getUnknownText(std::uint32_t msgId) const {
    return "<#" + std::to_string(msgId) + ">?";
}

CMessage::CMessage(std::uint32_t msgId, const CLoader& loader) : loader_(&loader), msgId_(msgId) {}

CMessage::CMessage(std::uint32_t msgId, const CParameterList& params, const CLoader& loader)
    : loader_(&loader), msgId_(msgId), params_(params) {}

CMessage::CMessage(const std::string& literal)
    : CParameter(literal), loader_(&getDefaultLoader()), msgId_(0) {}

CMessage::CMessage(const CMessage& o, const CParameterList& more) : CMessage(o) {
    params_.join(more);
}

CMessage::~CMessage() = default;

// Copying through a CParameter pointer needs this override: the base version would keep only the
// CParameter part and lose the id, the loader and the values.
CParameter* CMessage::clone() const {
    return new CMessage(*this);
}

std::string CMessage::loadText(const CLoader& loader, std::uint32_t msgId) {
    std::string text = loader.doLoad(msgId);
    if (text.empty())
        text = loader.getUnknownText(msgId);
    return text;
}

void CMessage::resolve(bool brief) const {
    // Id 0 means that text_ already holds the text, from a literal or an earlier load. A load
    // brings a fresh template, so all values count as unused again.
    if (msgId_ != 0) {
        text_ = loadText(*loader_, msgId_);
        msgId_ = 0;
        for (auto& e : params_)
            e.used = false;
    }
    // Only what no earlier resolution accounted for takes part, so a brief
    // and then a full resolution neither substitute twice nor drop a value.
    // The working copy shares the parameter objects.
    CParameterList work = params_;
    for (auto it = work.begin(); it != work.end();)
        it = it->used ? work.erase(it) : it + 1;
    if (work.empty())
        return;
    substitute(text_, work);
    // In brief form the leftovers stay in work and so remain unused, which lets a later full call
    // append them.
    if (!brief && !work.empty()) {
        appendUnusedParameters(text_, work);
        work.clear();
    }
    for (auto& e : params_)
        if (work.find(e.name) == work.end())
            e.used = true;
}

// Removes one character of each "@@" it passes, so the text may shrink. In "@@@(pExc)" the first
// pair becomes one "@", the search goes on behind it and returns index 1, where "@(" starts.
std::size_t CMessage::findPlaceholder(std::string& text, std::size_t pos) {
    std::size_t at = text.find('@', pos);
    while (at != std::string::npos) {
        if (at + 1 >= text.size())
            return std::string::npos;
        if (text[at + 1] == '(')
            return at;
        if (text[at + 1] == '@')
            text.erase(at, 1);
        at = text.find('@', at + 1);
    }
    return std::string::npos;
}

// Here open is the index of the opening parenthesis. Inner pairs are counted, so in "@(f(x))" with
// open 1 the result is 6 and the name is "f(x)".
std::size_t CMessage::findClosingParenthesis(const std::string& text, std::size_t open) {
    std::size_t depth = 0;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '(') {
            ++depth;
        } else if (text[i] == ')') {
            if (depth == 0)
                return i;
            --depth;
        }
    }
    return std::string::npos;
}

void CMessage::substitute(std::string& text, CParameterList& work) {
    std::size_t pos = 0;
    while (!work.empty()) {
        std::size_t at = findPlaceholder(text, pos);
        if (at == std::string::npos)
            break;
        std::size_t close = findClosingParenthesis(text, at + 1);
        if (close == std::string::npos) {
            pos = at + 1;
            continue;
        }
        auto it = work.find(text.substr(at + 2, close - at - 2));
        if (it == work.end()) {
            // An unknown name stays in the text; moving on by one character still lets a
            // placeholder nested in its parentheses be found.
            pos = at + 1;
            continue;
        }
        std::string value = it->param->getText(true);
        work.erase(it);
        text.replace(at, close - at + 1, value);
        // The search resumes at the start of the inserted value, so placeholders inside it are
        // filled too. This ends because a value leaves work once used, which also means that a
        // second placeholder of the same name is left standing.
        pos = at;
    }
}

// Lists the values in name order: "Access conflict" with key 7 becomes Access conflict (key: "7").
void CMessage::appendUnusedParameters(std::string& text, CParameterList& work) {
    text += " (";
    bool first = true;
    for (const auto& e : work) {
        if (!first)
            text += ", ";
        first = false;
        text += e.name + ": \"" + e.param->getText(true) + "\"";
    }
    text += ")";
}

} // namespace Error
