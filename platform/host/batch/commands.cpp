/*
 * Implements the host's batch commands: a table of handlers that work on the active PDF, and the
 * AVCommand entries that create, configure and run them. makeHandlers gives a handler its
 * parameter schema, and a new command starts from the schema's fallbacks. Later values, from a
 * cabinet or from the dialog, get in only through checked, so the run functions can read their
 * parameters without testing for a missing key or a wrong type. commandExecute shows the dialog if
 * configured, finds the active document, runs the handler and stores the status in the command.
 * Live commands sit in one shared CommandState, so installCommandEntries must run before the other
 * entries are used.
 */
#include "commands.h"

#include "host.h"

#include "pdf/documents.h"
#include "pdf/cos.h"
#include "pdf/optimizer.h"
#include "pdf/paths.h"
#include "pdf/printing.h"
#include "pdf/thumbnails.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QUtil.hh>

#include <windows.h>
#include <winsi/standin.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace host {
void hostFree(void* p);
}

namespace host::batch {
namespace {

// Statuses kept in a command and returned by execute. The setters and the dialog also return 0,
// the same number as kReady, to say that the values were accepted.
constexpr ASInt32 kReady = 0, kDone = 2, kCancelled = 3, kError = 4;

// Widens byte by byte, so the input counts as Latin-1: the byte 0xE9 becomes the unit U+00E9. The
// cast through unsigned char keeps bytes above 0x7F from turning into 0xFFxx units.
CabValue textValue(const std::string& s) {
    CabValue v;
    v.type = cabText;
    for (unsigned char c : s)
        v.units += char16_t(c);
    return v;
}
CabValue boolValue(bool b) {
    CabValue v;
    v.type = cabBool;
    v.b = b;
    return v;
}
CabValue intValue(int32_t i) {
    CabValue v;
    v.type = cabInt;
    v.i = i;
    return v;
}
// Also builds atoms when given cabAtom, since atom names and strings share the bytes field.
CabValue stringValue(const std::string& s, CabType t = cabString) {
    CabValue v;
    v.type = t;
    v.bytes = s;
    return v;
}

// "all", "even", "odd" or "1-3,5"; pages are 1-based. An empty set for a bad text.
bool parseRange(const std::string& text, int32_t pageCount, std::set<int32_t>& out) {
    // With 5 pages "1-3,5" gives {1, 2, 3, 5}; with 4 pages it fails because 5 is past the end. On
    // false, out may still hold pages from the parts before the bad one, so callers must test the
    // result before they use the set.
    out.clear();
    if (text == "all" || text == "even" || text == "odd") {
        // One test serves both halves: for "odd" and page 3 both sides are false and therefore
        // equal, so the page goes in. A document of one page gives true with an empty set for
        // "even".
        for (int32_t p = 1; p <= pageCount; ++p)
            if (text == "all" || (text == "even") == (p % 2 == 0))
                out.insert(p);
        return true;
    }
    if (text.empty())
        return false;
    size_t pos = 0;
    // The bound is inclusive so that a trailing comma is seen: "1," leaves pos at 2, the text's
    // size, and the empty last part is then rejected.
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string part = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        size_t dash = part.find('-');
        auto number = [](const std::string& s, int32_t& v) {
            // Six digits at most keep the value at 999999 or below, so std::stoi cannot overflow.
            // An empty string is refused here too, which is how "3-" and "-3" fail.
            if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos)
                return false;
            v = std::stoi(s);
            return v >= 1;
        };
        int32_t a = 0, b = 0;
        if (dash == std::string::npos) {
            if (!number(part, a))
                return false;
            b = a;
        } else if (!number(part.substr(0, dash), a) || !number(part.substr(dash + 1), b) || b < a) {
            return false;
        }
        // A negative pageCount means that the document is not known yet and switches off the upper
        // limit.
        if (pageCount >= 0 && b > pageCount)
            return false;
        // The size cap bounds memory and time when no page count limits the range: "1-999999"
        // stops adding at 100000 pages.
        for (int32_t p = a; p <= b && out.size() < 100000; ++p)
            out.insert(p);
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return true;
}

// Checks the syntax only, with -1 as the page count, because parameters are set before a document
// is chosen. The run functions parse the text again against the real count. "all" passes here
// although its set is empty.
bool validRangeText(const CabValue& v) {
    std::set<int32_t> pages;
    return parseRange(v.bytes, -1, pages);
}

// A value as a script's "set <name> <value>" writes it.
std::string narrowOf(const CabValue& v) {
    // Units from 0x100 up have no single byte here and come out as '?'. Types without a branch of
    // their own fall through to bytes, which suits strings and atoms.
    if (v.type == cabBool)
        return v.b ? "true" : "false";
    if (v.type == cabInt)
        return std::to_string(v.i);
    if (v.type == cabText) {
        std::string s;
        for (char16_t u : v.units)
            s += u < 0x100 ? char(u) : '?';
        return s;
    }
    return v.bytes;
}

// The reference belongs to the open document, so the run functions edit it in place and do not
// save it.
QPDF& qpdfOf(uint32_t pddoc) { return hostpdf::cosDocQpdf(hostpdf::pdDocGetCosDoc(pddoc)); }

QPDFObjectHandle pdfText(const std::u16string& units) {
    std::string utf8;
    for (char16_t u : units)
        utf8 += QUtil::toUTF8(u);
    return QPDFObjectHandle::newUnicodeString(utf8);
}

// Writes the non-empty values, and the empty ones too when KeepEmpty is set. With the default
// parameters nothing is written and changed stays false. p.at cannot throw for schema keys,
// because defaults filled in all of them when the command was made.
ASInt32 runSetDocumentInfo(uint32_t pddoc, const CabData& p, bool& changed) {
    QPDF& q = qpdfOf(pddoc);
    QPDFObjectHandle trailer = q.getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    const bool keepEmpty = p.at("KeepEmpty").b;
    for (const char* key : {"Title", "Author", "Subject", "Keywords"}) {
        const std::u16string& units = p.at(key).units;
        if (units.empty() && !keepEmpty)
            continue;
        // The dictionary is created at the first value to be written, so a run that writes nothing
        // adds no empty /Info. It is made indirect because the PDF format wants the trailer's
        // /Info to be an indirect reference. Later passes of the loop find it and reuse it.
        if (!info.isDictionary()) {
            info = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        info.replaceKey(std::string("/") + key, pdfText(units));
        changed = true;
    }
    return kDone;
}

// The range is parsed in full before the first page is touched, so a bad range leaves the document
// as it was.
ASInt32 runRotatePages(uint32_t pddoc, const CabData& p, bool& changed) {
    QPDF& q = qpdfOf(pddoc);
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(q).getAllPages();
    std::set<int32_t> which;
    if (!parseRange(p.at("Pages").bytes, int32_t(pages.size()), which))
        return kError;
    for (int32_t n : which) {
        // Page numbers start at 1 and the vector at 0. The true makes the angle relative: a page
        // already at 90 with Angle 180 ends at 270.
        pages[size_t(n - 1)].rotatePage(p.at("Angle").i, true);
        changed = true;
    }
    return kDone;
}

// Refuses an empty selection and one that covers the whole document, since a PDF needs at least
// one page. With 3 pages "1-2" works, while "1-3" and "all" give kError. The default Pages text is
// empty, so the command fails until a range is set.
ASInt32 runDeletePages(uint32_t pddoc, const CabData& p, bool& changed) {
    QPDF& q = qpdfOf(pddoc);
    QPDFPageDocumentHelper pdh(q);
    std::vector<QPDFPageObjectHelper> pages = pdh.getAllPages();
    std::set<int32_t> which;
    if (!parseRange(p.at("Pages").bytes, int32_t(pages.size()), which) || which.empty() ||
        which.size() >= pages.size())
        return kError;
    // The page helpers were collected before the first removal and refer to the page objects, so
    // taking out one page does not shift which page another entry stands for.
    for (auto it = which.rbegin(); it != which.rend(); ++it)
        pdh.removePage(pages[size_t(*it - 1)]);
    changed = true;
    return kDone;
}

ASInt32 runSetInitialView(uint32_t pddoc, const CabData& p, bool& changed) {
    QPDF& q = qpdfOf(pddoc);
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(q).getAllPages();
    const int32_t open = p.at("OpenPage").i;
    // Tested before the first replaceKey, so an OpenPage past the end changes nothing. The lower
    // bound comes from the schema, which demands at least 1 and so keeps open - 1 from going
    // negative.
    if (open > int32_t(pages.size()))
        return kError;
    QPDFObjectHandle root = q.getRoot();
    root.replaceKey("/PageLayout", QPDFObjectHandle::newName("/" + p.at("PageLayout").bytes));
    root.replaceKey("/PageMode", QPDFObjectHandle::newName("/" + p.at("PageMode").bytes));
    // The open action is an explicit destination, the page object followed by /Fit, so it refers
    // to the page itself and not to its number.
    QPDFObjectHandle action = QPDFObjectHandle::newArray();
    action.appendItem(pages[size_t(open - 1)].getObjectHandle());
    action.appendItem(QPDFObjectHandle::newName("/Fit"));
    root.replaceKey("/OpenAction", action);
    changed = true;
    return kDone;
}

// Works by exclusion: a subtype outside this list counts as a comment, custom ones included. An
// annotation with no /Subtype name yields "" and is kept. Links and form fields (/Widget) must
// stay in the list, or removing comments would take them out as well.
bool isMarkup(QPDFObjectHandle a) {
    if (!a.isDictionary())
        return false;
    const std::string sub = a.getKey("/Subtype").isName() ? a.getKey("/Subtype").getName() : "";
    return sub != "/Link" && sub != "/Widget" && sub != "/Popup" && sub != "/Screen" && sub != "/Movie" &&
           sub != "/PrinterMark" && sub != "/TrapNet" && sub != "/Watermark" && sub != "/3D" && !sub.empty();
}

// Six of the seven switches map to optimizer option bits and run in one call. Comments has no bit
// in this table and is handled by the loop over the pages below.
ASInt32 runRemoveHidden(uint32_t pddoc, const CabData& p, bool& changed) {
    QPDF& q = qpdfOf(pddoc);
    hostpdf::OptimizerRecord rec{};
    rec.options = 0;
    struct Flag {
        const char* key;
        uint32_t bit;
    };
    for (Flag f : {Flag{"Metadata", hostpdf::kOptRemoveMetadata}, Flag{"JavaScript", hostpdf::kOptRemoveJavaScript},
                   Flag{"EmbeddedFiles", hostpdf::kOptRemoveEmbeddedFiles},
                   Flag{"Bookmarks", hostpdf::kOptRemoveBookmarks}, Flag{"PageLabels", hostpdf::kOptRemovePageLabels},
                   Flag{"PieceInfo", hostpdf::kOptRemovePieceInfo}})
        if (p.at(f.key).b)
            rec.options |= f.bit;
    // With no bit set the optimizer is not called, so a command with all its switches off leaves
    // the document unmarked.
    if (rec.options) {
        hostpdf::runObjectSteps(q, rec);
        changed = true;
    }
    if (p.at("Comments").b) {
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
            QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
            if (!annots.isArray())
                continue;
            // Goes from the last item to the first because eraseItem moves the later items down;
            // going upwards would skip the neighbour of each erased one.
            for (int i = annots.getArrayNItems() - 1; i >= 0; --i)
                if (isMarkup(annots.getArrayItem(i)))
                    annots.eraseItem(i);
        }
        changed = true;
    }
    return kDone;
}

ASInt32 runFlatten(uint32_t pddoc, const CabData& p, bool& changed) {
    hostpdf::OptimizerRecord rec{};
    rec.options = p.at("GenerateAppearances").b ? uint32_t(hostpdf::kOptGenerateAppearances) : 0u;
    // The record's numbers start one higher than the parameter: Which 0 gives 1, Which 2 gives 3.
    // The schema limits Which to 0 to 2.
    rec.flatten = 1 + p.at("Which").i; // 1 all, 2 print, 3 screen
    hostpdf::runObjectSteps(qpdfOf(pddoc), rec);
    changed = true;
    return kDone;
}

ASInt32 runCleanUp(uint32_t pddoc, const CabData&, bool& changed) {
    hostpdf::OptimizerRecord rec{};
    rec.options = hostpdf::kOptRemoveUnreferencedResources | hostpdf::kOptRemovePieceInfo |
                  hostpdf::kOptCoalesceContents;
    hostpdf::runObjectSteps(qpdfOf(pddoc), rec);
    changed = true;
    return kDone;
}

// An entry holds the name, the title, the parameters, the test-only mark and the run function. A
// parameter holds its name, type, fallback and an optional check; nullptr means that the type
// alone decides. A new parameter read with p.at must be listed here, or the run function throws.
std::vector<Handler> makeHandlers() {
    auto oneOf = [](std::initializer_list<const char*> names) {
        // The names are copied into strings that the returned lambda owns. The initializer_list's
        // array is gone by the time the check is called, so capturing the list itself would
        // dangle.
        std::vector<std::string> keep(names.begin(), names.end());
        return [keep](const CabValue& v) {
            for (const auto& n : keep)
                if (v.bytes == n)
                    return true;
            return false;
        };
    };
    std::vector<Handler> t;
    t.push_back({"SetDocumentInfo", "Set Document Information",
                 {{"Title", cabText, textValue(""), nullptr},
                  {"Author", cabText, textValue(""), nullptr},
                  {"Subject", cabText, textValue(""), nullptr},
                  {"Keywords", cabText, textValue(""), nullptr},
                  {"KeepEmpty", cabBool, boolValue(false), nullptr}},
                 false, runSetDocumentInfo});
    t.push_back({"RotatePages", "Rotate Pages",
                 {{"Angle", cabInt, intValue(90),
                   [](const CabValue& v) { return v.i == 90 || v.i == 180 || v.i == 270; }},
                  {"Pages", cabString, stringValue("all"), validRangeText}},
                 false, runRotatePages});
    // An empty Pages text passes as a parameter, which lets the fallback be set back unchanged;
    // runDeletePages then refuses it.
    t.push_back({"DeletePages", "Delete Pages",
                 {{"Pages", cabString, stringValue(""), [](const CabValue& v) {
                       return v.bytes.empty() || validRangeText(v);
                   }}},
                 false, runDeletePages});
    t.push_back({"SetInitialView", "Set Initial View",
                 {{"PageLayout", cabAtom, stringValue("SinglePage", cabAtom),
                   oneOf({"SinglePage", "OneColumn", "TwoColumnLeft", "TwoColumnRight"})},
                  {"PageMode", cabAtom, stringValue("UseNone", cabAtom),
                   oneOf({"UseNone", "UseOutlines", "UseThumbs", "FullScreen"})},
                  {"OpenPage", cabInt, intValue(1), [](const CabValue& v) { return v.i >= 1; }}},
                 false, runSetInitialView});
    std::vector<ParamSpec> hidden;
    // These names must match the keys that runRemoveHidden reads, since it looks them up with
    // p.at.
    for (const char* k : {"Metadata", "JavaScript", "EmbeddedFiles", "Bookmarks", "Comments", "PageLabels", "PieceInfo"})
        hidden.push_back({k, cabBool, boolValue(false), nullptr});
    t.push_back({"RemoveHiddenInformation", "Remove Hidden Information", hidden, false, runRemoveHidden});
    t.push_back({"FlattenComments", "Flatten Comments",
                 {{"Which", cabInt, intValue(0), [](const CabValue& v) { return v.i >= 0 && v.i <= 2; }},
                  {"GenerateAppearances", cabBool, boolValue(true), nullptr}},
                 false, runFlatten});
    t.push_back({"CleanUpDocument", "Clean Up Document", {}, false, runCleanUp});
    t.push_back({"VirusCheck", "Check for Viruses", {}, false,
                 [](uint32_t, const CabData&, bool&) { return kDone; }});
    t.push_back({"CreateAllThumbs", "Create Thumbnails", {}, false, [](uint32_t pddoc, const CabData&, bool& changed) {
                     const int32_t pages = hostpdf::pdDocNumPages(pddoc);
                     // The page indexes start at 0 here, so 12 pages mean 0 to 11. A count of zero
                     // or less skips the call and leaves the document unmarked.
                     if (pages > 0)
                         hostpdf::pdDocCreateThumbs(pddoc, 0, pages - 1);
                     changed = pages > 0;
                     return kDone;
                 }});
    t.push_back({"Print", "Print",
                 {{"Copies", cabInt, intValue(1), [](const CabValue& v) { return v.i >= 1 && v.i <= 999; }}}, false,
                 [](uint32_t, const CabData& p, bool&) {
                     // Pellkit's default print record, with the copies asked for.
                     AVDocPrintParamsRec rec{};
                     rec.size = sizeof rec;
                     rec.lastPage = -1;
                     rec.copies = p.at("Copies").i;
                     rec.field20 = 1;
                     rec.field56 = 1;
                     rec.field64 = 2;
                     rec.field88 = -3;
                     // Prints the active document's view and not the pddoc argument;
                     // commandExecute takes both from the same active document.
                     hostpdf::printView(hostpdf::avAppGetActiveDoc(), rec, nullptr);
                     return kDone;
                 }});
    // No password ever goes into a cabinet: the command only drops the
    // encryption of a document that is open already.
    t.push_back({"DocSecurity", "Remove Security", {}, false, [](uint32_t pddoc, const CabData&, bool& changed) {
                     // Only asks for the change at the next save, so changed is set to have the
                     // document flagged although its content is untouched.
                     hostpdf::pdDocRemoveSecurityAtNextSave(pddoc);
                     changed = true;
                     return kDone;
                 }});
    t.push_back({"TestFail", "Test: Fail", {}, true, [](uint32_t, const CabData&, bool&) { return kError; }});
    t.push_back({"TestCancel", "Test: Cancel", {}, true,
                 [](uint32_t, const CabData&, bool&) { return kCancelled; }});
    return t;
}

// A live command. handler points into the static table and is not owned. policy runs from 0 to 3:
// at 0 execute may open the dialog, at 3 neither dialogs nor alerts appear. status holds the
// outcome of the last execute that returned normally.
struct CommandRec {
    const Handler* handler = nullptr;
    CabData params;
    ASInt32 policy = 0;
    bool showDialog = false;
    ASInt32 status = kReady;
};

// Everything one installation of the service shares: the live commands, whether test handlers can
// be found, and the file system entry, which may be null.
struct CommandState {
    HandleTable<CommandRec> commands{kTagCommands};
    bool testCommands = false;
    ASFileSys (*defaultFs)() = nullptr;
};

// Returns a reference to the pointer so that installCommandEntries can replace it. It is null
// until the first installation.
CommandState*& statePtr() {
    static CommandState* s = nullptr;
    return s;
}
// Raises when the service is not installed. Code that must also work without it, such as
// liveCommands, tests statePtr instead.
CommandState& state() {
    if (!statePtr())
        raise(hostErrInternal, "no batch command service in this host");
    return *statePtr();
}
CommandRec& command(AVCommand cmd) { return state().commands.at(cmd); }

// Fills in every key of the schema. The run functions rely on this, and checked keeps it true by
// adding or replacing keys but not removing them.
CabData defaults(const Handler& h) {
    CabData d;
    for (const ParamSpec& p : h.params)
        d[p.name] = p.fallback;
    return d;
}

// Checks the keys of the schema that are present; false leaves out unchanged.
bool checked(const Handler& h, const CabData& given, CabData& out) {
    // Works on a copy that is moved into out at the end, so one bad value among several good ones
    // changes nothing. Keys absent from given keep their current value, and keys outside the
    // schema are ignored.
    CabData next = out;
    for (const ParamSpec& p : h.params) {
        auto it = given.find(p.name);
        if (it == given.end())
            continue;
        CabValue v = it->second;
        // Plain strings are accepted for text and atom parameters and converted before the type
        // test. The order matters: the type test would otherwise reject them, and the check should
        // see the converted value.
        if (p.type == cabText && v.type == cabString)
            v = textValue(v.bytes);
        if (p.type == cabAtom && v.type == cabString)
            v.type = cabAtom;
        if (v.type != p.type)
            return false;
        if (p.valid && !p.valid(v))
            return false;
        next[p.name] = v;
    }
    out = std::move(next);
    return true;
}

void alertUnlessSilent(const CommandRec& c, const std::string& text) {
    if (c.policy != 3)
        alert(ALERT_ERROR, text, "OK");
}

AVCommand commandNew(ASAtom handlerName) {
    // Test handlers are found only if the setting allows them; otherwise their names count as
    // unknown. An unknown name gives the null command 0 rather than an error.
    const Handler* h = findHandler(atomText(handlerName), state().testCommands);
    if (!h)
        return 0;
    CommandRec c;
    c.handler = h;
    c.params = defaults(*h);
    return state().commands.add(std::move(c));
}

// A command that is already gone is logged and otherwise ignored, so destroying twice does not
// raise.
void commandDestroy(AVCommand cmd) {
    if (!state().commands.remove(cmd))
        log("AVCommandDestroy of a command that is not live");
}

// All or nothing: on kError the command keeps its earlier parameters.
ASInt32 commandSetParams(AVCommand cmd, ASCab params) {
    CommandRec& c = command(cmd);
    const CabData given = cabData(params);
    return checked(*c.handler, given, c.params) ? 0 : kError;
}

void commandGetParams(AVCommand cmd, ASCab params) {
    CommandRec& c = command(cmd);
    // Starts from what the caller's cabinet already holds, so its unrelated keys survive and keys
    // of the same name are overwritten.
    CabData out = cabData(params);
    for (const auto& [k, v] : c.params)
        out[k] = v;
    cabAssign(params, out);
}

ASInt32 commandSetConfig(AVCommand cmd, ASCab config) {
    CommandRec& c = command(cmd);
    const CabData d = cabData(config);
    // Both settings go into locals first and are stored together at the end. A valid UIPolicy next
    // to a ShowDialog of the wrong type therefore changes neither. A missing key keeps the current
    // setting.
    ASInt32 policy = c.policy;
    bool show = c.showDialog;
    if (auto it = d.find("UIPolicy"); it != d.end()) {
        if (it->second.type != cabInt || it->second.i < 0 || it->second.i > 3)
            return kError;
        policy = it->second.i;
    }
    if (auto it = d.find("ShowDialog"); it != d.end()) {
        if (it->second.type != cabBool)
            return kError;
        show = it->second.b;
    }
    c.policy = policy;
    c.showDialog = show;
    return 0;
}

void commandGetProps(AVCommand cmd, ASCab props) {
    CommandRec& c = command(cmd);
    CabData all;
    all["GenericTitle"] = textValue(c.handler->title);
    all["HandlerName"] = stringValue(c.handler->name, cabAtom);
    all["CanShowDialog"] = boolValue(!c.handler->params.empty());
    all["HasParams"] = boolValue(!c.handler->params.empty());
    // The cabinet's keys act as the request: an empty one gets all the properties, otherwise the
    // keys it names are filled in. A key that is not a property keeps the value it came with.
    CabData asked = cabData(props);
    if (asked.empty()) {
        cabAssign(props, all);
        return;
    }
    for (auto& [k, v] : asked)
        if (auto it = all.find(k); it != all.end())
            v = it->second;
    cabAssign(props, asked);
}

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A scripted value as the parameter's type; false for one that does not fit.
bool valueFor(const ParamSpec& p, const std::string& text, CabValue& out) {
    out = CabValue{};
    out.type = p.type;
    switch (p.type) {
    case cabText:
        out = textValue(text);
        return true;
    case cabString:
    case cabAtom:
        out.bytes = text;
        return true;
    case cabBool:
        // Case matters: "True" or "yes" is refused.
        if (text != "true" && text != "false" && text != "1" && text != "0")
            return false;
        out.b = text == "true" || text == "1";
        return true;
    case cabInt: {
        if (text.empty() || text.size() > 10 || text.find_first_not_of("-0123456789") != std::string::npos)
            return false;
        const long long v = std::stoll(text);
        if (v < INT32_MIN || v > INT32_MAX)
            return false;
        out.i = int32_t(v);
        return true;
    }
    // Null, double, binary and nested cabinets have no form here as typed text.
    default:
        return false;
    }
}

// Returns 0 when the answers were accepted, kCancelled when the dialog was left without OK, and
// kError for a value that does not fit. It does not look at the showDialog setting, so a direct
// commandShowDialog also works under policies 1 and 2.
ASInt32 showDialog(CommandRec& c) {
    if (c.policy == 3)
        return kCancelled; // a silent command shows nothing
    std::string text = c.handler->name;
    for (const auto& [k, v] : c.params)
        text += " " + k + "=" + narrowOf(v);
    // The form a person fills in: the handler's parameters in its order, each with its current value.
    std::vector<winsi::ui::CommandParameter> form;
    for (const ParamSpec& p : c.handler->params) {
        const auto now = c.params.find(p.name);
        const char* kind = p.type == cabBool ? "bool" : p.type == cabInt ? "int" : p.type == cabAtom ? "atom"
                                                      : p.type == cabString ? "string" : "text";
        form.push_back({p.name, kind, narrowOf(now != c.params.end() ? now->second : p.fallback)});
    }
    const winsi::ui::CommandDialogAnswer answer =
        winsi::ui::askCommandDialog(c.handler->name, HWND{}, wide(c.handler->title), wide(text), form);
    if (answer.answer != IDOK)
        return kCancelled;
    // The assignments are checked as a parameter cabinet would be.
    CabData set;
    // Assignments for names outside the schema are dropped. For a known name set[name] creates the
    // entry that valueFor fills, and checked then applies the range checks and stores all the
    // values or none.
    for (const auto& [name, value] : answer.assignments) {
        for (const ParamSpec& p : c.handler->params) {
            if (p.name != name)
                continue;
            if (!valueFor(p, value, set[name]))
                return kError;
        }
    }
    return checked(*c.handler, set, c.params) ? 0 : kError;
}

ASInt32 commandShowDialog(AVCommand cmd) { return showDialog(command(cmd)); }

ASInt32 commandExecute(AVCommand cmd) {
    CommandRec& c = command(cmd);
    // The dialog needs all three: policy 0, ShowDialog set and at least one parameter to edit.
    // Accepted values stay in the command, so a later run starts from them.
    if (c.policy == 0 && c.showDialog && !c.handler->params.empty()) {
        const ASInt32 answer = showDialog(c);
        if (answer != 0)
            return c.status = answer;
    }
    const uint32_t avdoc = hostpdf::avAppGetActiveDoc();
    const uint32_t pddoc = avdoc ? hostpdf::avDocGetPDDoc(avdoc) : 0;
    // Tested after the dialog, so without an active document the user may still be asked for
    // parameters before this alert.
    if (!pddoc) {
        alertUnlessSilent(c, "There is no active document.");
        return c.status = kError;
    }
    bool changed = false;
    ASInt32 status = kError;
    try {
        status = c.handler->run(pddoc, c.params, changed);
    } catch (const HostError&) {
        // Host errors go on to the caller. Neither the alert nor the status update below happens
        // then, and the command keeps its previous status.
        throw;
    } catch (const std::exception& e) {
        log(std::string("batch command ") + c.handler->name + ": " + e.what());
        status = kError;
    }
    // The document is flagged only after a finished run that reported a change; a failed or
    // cancelled handler does not reach this, whatever it set changed to.
    if (changed && status == kDone)
        hostpdf::pdDocSetFlags(pddoc, 0x01);
    if (status == kError)
        alertUnlessSilent(c, "The command \"" + c.handler->title + "\" failed.");
    return c.status = status;
}

ASErrorCode acquireSpecialFolder(ASInt32 category, ASInt32 folder, ASBool create, ASFileSys* outFs,
                                 ASPathName* outPath) {
    // Cleared first so that the caller sees 0 on each error return below. outFs is not written on
    // those returns. Either pointer may be null.
    if (outPath)
        *outPath = 0;
    // Folder 3 is the only one served, for category 0 (user) and 1 (application); sequencesFolder
    // tells the two apart.
    if ((category != 0 && category != 1) || folder != 3)
        return hostErrSpecialFolder;
    const std::string windows = sequencesFolder(Host::current().settings(), category);
    // The directory is tested and created through its Linux path, while the path object for the
    // caller is made from the Windows form.
    const std::string linux = hostpdf::toLinuxPath(windows);
    std::error_code ec;
    if (!std::filesystem::is_directory(linux, ec)) {
        // Without create a missing folder is an error. With it, missing parent folders are made
        // too.
        if (!create || !std::filesystem::create_directories(linux, ec) || ec)
            return hostErrSpecialFolder;
    }
    if (outFs)
        *outFs = state().defaultFs ? state().defaultFs() : 0;
    if (outPath)
        *outPath = makePath(windows);
    return 0;
}

} // namespace

// Built at the first call and then constant for the rest of the process. Commands keep pointers
// into this table, so it must not grow or be rebuilt.
const std::vector<Handler>& handlers() {
    static const std::vector<Handler> table = makeHandlers();
    return table;
}

const Handler* findHandler(const std::string& name, bool withTestCommands) {
    for (const Handler& h : handlers())
        if (h.name == name && (withTestCommands || !h.testOnly))
            return &h;
    return nullptr;
}

std::string sequencesFolder(const Settings& s, ASInt32 category) {
    return category == 1 ? s.value("host.sequences.app", "C:\\Host\\App\\Sequences")
                         : s.value("host.sequences.user", "C:\\Host\\User\\Sequences");
}

// Builds plain data without making live commands, so it needs no installed service. The result has
// the shape Commands / "0" / HandlerName and Params.
CabData sequenceOf(const std::vector<std::string>& handlerNames) {
    auto commands = std::make_shared<CabData>();
    int n = 0;
    for (const std::string& name : handlerNames) {
        CabValue entry;
        entry.type = cabCab;
        entry.cab = std::make_shared<CabData>();
        (*entry.cab)["HandlerName"] = stringValue(name, cabAtom);
        CabValue params;
        params.type = cabCab;
        params.cab = std::make_shared<CabData>();
        // Test handlers are found here whatever the setting says. An unknown name still gets its
        // entry, with empty Params.
        if (const Handler* h = findHandler(name, true))
            *params.cab = defaults(*h);
        (*entry.cab)["Params"] = params;
        (*commands)[std::to_string(n++)] = entry;
    }
    CabData file;
    CabValue c;
    c.type = cabCab;
    c.cab = commands;
    // The number in a key gives the position, not the order of the map: keys sort as bytes, so
    // "10" comes before "2" once there are more than ten commands.
    file["Commands"] = c;
    return file;
}

// Gives 0 when the service was not installed, so the shut-down log can call it in any host.
size_t liveCommands() { return statePtr() ? state().commands.size() : 0; }

void logLeftoverCommands() {
    if (const size_t n = liveCommands())
        log(std::to_string(n) + " batch command(s) still alive at shut-down");
}

void installCommandEntries(Host& h) {
    // A new installation discards the old state together with its live commands; handles from
    // before it are no longer in the table. On the first call the pointer is null, and deleting
    // that does nothing.
    delete statePtr();
    statePtr() = new CommandState();
    // Read once here, so a later change to the setting has no effect until the next installation.
    state().testCommands = h.settings().value("host.test-commands") == "1";
    // Taken from the AcroSupport table at this moment, so an entry put there afterwards is not
    // picked up. acquireSpecialFolder reports file system 0 if it was null.
    state().defaultFs = reinterpret_cast<ASGetDefaultFileSysSELPROTO>(h.table(Table::AcroSupport)[ASGetDefaultFileSysSEL]);
    HOST_INSTALL(AcroView, AVCommandSetParams, commandSetParams);
    HOST_INSTALL(AcroView, AVCommandGetParams, commandGetParams);
    HOST_INSTALL(AcroView, AVCommandSetConfig, commandSetConfig);
    HOST_INSTALL(AcroView, AVCommandGetProps, commandGetProps);
    HOST_INSTALL(AcroView, AVCommandShowDialog, commandShowDialog);
    HOST_INSTALL(AcroView, AVCommandNew, commandNew);
    HOST_INSTALL(AcroView, AVCommandDestroy, commandDestroy);
    HOST_INSTALL(AcroView, AVCommandExecute, commandExecute);
    HOST_INSTALL(AcroView, AVAcquireSpecialFolderPathName, acquireSpecialFolder);
}

} // namespace host::batch
