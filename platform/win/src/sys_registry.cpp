// The registry: two file-backed hives (HKLM, and HKCU of the stand-in's
// user) in the stand-in's own text format, one "[key path]" line per key and
// one "name"=type:hex line per value, so a failing test can read them.
#include <windows.h>

#include <winreg.h>

#include <cstring>
#include <algorithm>
#include <map>
#include <optional>
#include <memory>

#include "files_core.h"
#include "sys_store.h"
#include "winsi_internal.h"

namespace winsi::detail {

namespace {

// Serves the Reg* calls from in-memory trees of keys and values, which hiveFor loads from a store
// file on first use and persist writes back whole. The A and W entry points turn names into wide
// text and meet in shared functions such as openKey and setValue. These take tableMutex, resolve
// the HKEY through targetOf and check the rights; a change is then made in the tree, persisted
// unless volatile, undone if that fails, and journalled last. Handles share ownership of their
// key, so a deleted key lives on until they close.
bool isStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// The type decides through isStringType which of text and bytes holds the data; the other stays
// empty. REG_SZ and REG_EXPAND_SZ text is kept without its terminator, which dataOut adds again.
struct RegValue {
    std::wstring name;
    DWORD type = REG_NONE;
    std::wstring text; // string types (REG_MULTI_SZ with its NULs)
    std::string bytes; // every other type
};

// Ownership runs downwards through subkeys, and parent is a plain back pointer. The order of
// values and subkeys is the order of enumeration, which is why undoing a deletion puts the entry
// back at its old index.
struct RegKey {
    std::wstring name;
    bool isVolatile = false;
    bool deleted = false;
    RegKey* parent = nullptr;   // null once deleted (the parent may go later)
    std::string deletedPath;    // the path it had, for the leak report
    std::vector<RegValue> values;
    std::vector<std::shared_ptr<RegKey>> subkeys;

    // Names match without regard to case. The pointer goes stale as soon as values grows or
    // shrinks.
    RegValue* value(std::wstring_view n) {
        for (auto& v : values)
            if (equalNoCase(v.name, n))
                return &v;
        return nullptr;
    }
    std::shared_ptr<RegKey> subkey(std::wstring_view n) const {
        for (auto& k : subkeys)
            if (equalNoCase(k->name, n))
                return k;
        return nullptr;
    }
};

// The root has no name and no parent, which is how path and depth walks know where to stop.
struct Hive {
    std::string label;     // "HKLM" or "HKCU"
    std::string file;      // Linux path of the hive file
    // Makes mayWrite ask for the admin setting.
    bool machine = false;
    std::shared_ptr<RegKey> root = std::make_shared<RegKey>();
};

// Keyed by hive file path. The map is allocated once and never destroyed, so calls made during
// process exit still find it.
std::map<std::string, std::shared_ptr<Hive>>& hives() {
    static auto* h = new std::map<std::string, std::shared_ptr<Hive>>;
    return *h;
}

// The bool exists only so that its initialiser registers the hook at load. A reset drops the
// loaded hives: stored keys are read again from the file on next use, while volatile ones are
// gone.
const bool kResetHook = [] {
    registerResetHook("registry", [] { hives().clear(); });
    return true;
}();

// ---- the text format ----

std::string escapeName(const std::wstring& name) {
    // Works on UTF-8 bytes, unsigned so that those from 0x80 up don't compare as below 0x20. The
    // percent sign is escaped as well, which makes the result reversible: a"b becomes a%22b. A
    // backslash is left alone, since key names cannot hold one and value names aren't split.
    std::string out;
    for (unsigned char c : wideToUtf8(name)) {
        if (c < 0x20 || c == '%' || c == '"' || c == '[' || c == ']') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::wstring unescapeName(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign without two hex digits after it stays as it is. In "a%22", i is 1 and 3 <
        // 4 lets the last two characters through.
        if (text[i] == '%' && i + 2 < text.size()) {
            if (auto b = fromHex(text.substr(i + 1, 2))) {
                out += *b;
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return utf8ToWide(out);
}

// The file form: strings as UTF-8, everything else as raw bytes. parseHive does the reverse.
std::string valueBytes(const RegValue& v) { return isStringType(v.type) ? wideToUtf8(v.text) : v.bytes; }

// Returning on a volatile key leaves out everything below it too; openKey allows only volatile
// keys there, so nothing lasting is lost. The root is written as "[]", and a REG_DWORD of 1 named
// n as "n"=4:01000000.
void writeKey(const RegKey& k, const std::string& path, std::string& out) {
    if (k.isVolatile)
        return;
    out += "[" + path + "]\n";
    for (const auto& v : k.values)
        out += "\"" + escapeName(v.name) + "\"=" + std::to_string(v.type) + ":" + toHex(valueBytes(v)) + "\n";
    for (const auto& s : k.subkeys)
        writeKey(*s, path.empty() ? escapeName(s->name) : path + "\\" + escapeName(s->name), out);
}

std::string serialise(const Hive& h) {
    // The leading semicolon makes parseHive skip this line.
    std::string out = "; registry hive " + h.label + " of the Windows stand-in\n";
    writeKey(*h.root, "", out);
    return out;
}

// Creates whatever levels are missing, as non-volatile keys. An empty path gives null rather than
// the root, a case parseHive handles itself.
std::shared_ptr<RegKey> makePath(RegKey& root, const std::vector<std::wstring>& parts) {
    RegKey* k = &root;
    std::shared_ptr<RegKey> last;
    for (const auto& p : parts) {
        auto s = k->subkey(p);
        if (!s) {
            s = std::make_shared<RegKey>();
            s->name = p;
            s->parent = k;
            k->subkeys.push_back(s);
        }
        last = s;
        k = s.get();
    }
    return last;
}

std::vector<std::wstring> splitPath(std::wstring_view path) {
    std::vector<std::wstring> parts;
    std::wstring cur;
    for (wchar_t c : path) {
        if (c == L'\\') {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

// Keys nest at most this deep below a root, as in the registry itself; the
// hive's writer recurses once a level.
constexpr size_t kMaxKeyDepth = 512;

// The root has depth 0 and its direct subkeys depth 1.
size_t depthOf(const RegKey* k) {
    size_t depth = 0;
    for (; k && k->parent; k = k->parent)
        ++depth;
    return depth;
}

// Names the registry calls can take (a key's: 1 to 255 characters, no NUL
// and no backslash; a value's: no NUL). A hive line naming another, or a
// key deeper than kMaxKeyDepth, is damaged and skipped, a key's with the
// values below it, so that every key and value listed can also be opened
// and read by its name.
bool isKeyName(const std::wstring& n) {
    // The explicit length of 2 keeps the NUL in the search set; taken as a plain C string, the
    // literal would end at once and match nothing.
    return !n.empty() && n.size() <= 255 && n.find_first_of(std::wstring_view(L"\0\\", 2)) == std::wstring::npos;
}
// The empty name passes, as it stands for a key's default value.
bool isValueName(const std::wstring& n) { return n.find(L'\0') == std::wstring::npos; }

// Adds to h's tree line by line; a damaged line is skipped and the rest still loads. current is
// the key that value lines go to, and null while they belong to a rejected key.
void parseHive(const std::string& text, Hive& h) {
    RegKey* current = h.root.get();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (line.empty() || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            std::vector<std::wstring> parts;
            // Split first and unescape afterwards, so an escaped backslash lands inside a name and
            // is rejected by isKeyName instead of adding a level.
            for (auto& p : splitPath(utf8ToWide(line.substr(1, line.size() - 2))))
                parts.push_back(unescapeName(wideToUtf8(p)));
            if (parts.size() > kMaxKeyDepth || !std::all_of(parts.begin(), parts.end(), isKeyName))
                current = nullptr;
            else
                current = parts.empty() ? h.root.get() : makePath(*h.root, parts).get();
            continue;
        }
        // "name"=type:hex
        size_t close = line.find("\"=", 1);
        // The search for the closing quote starts at 1 to pass the opening one, which also lets an
        // empty name through. In "n"=4:01000000, close is 2 and colon 5, so the type is the one
        // character at 4 and the hex starts at 6.
        size_t colon = close == std::string::npos ? close : line.find(':', close + 2);
        if (!current || line[0] != '"' || colon == std::string::npos)
            continue;
        RegValue v;
        v.name = unescapeName(line.substr(1, close - 1));
        if (!isValueName(v.name))
            continue;
        v.type = DWORD(std::strtoul(line.substr(close + 2, colon - close - 2).c_str(), nullptr, 10));
        auto bytes = fromHex(line.substr(colon + 1));
        if (!bytes)
            continue;
        if (isStringType(v.type))
            v.text = utf8ToWide(*bytes);
        else
            v.bytes = *bytes;
        // Of two lines with the same name, the later wins and keeps the place of the first.
        if (RegValue* old = current->value(v.name))
            *old = v;
        else
            current->values.push_back(v);
    }
}

// The hive of a root, read on first use for the current system drive and user.
std::shared_ptr<Hive> hiveFor(bool machine) {
    // Called with tableMutex held, as the map has no lock of its own.
    std::string folder = ensureSystemDrive() + "/StandIn/Registry/";
    std::string user = configString("user", "user");
    for (char& c : user)
        if (c == '/')
            c = '_';
    std::string file = folder + (machine ? "HKLM.reg" : "HKCU-" + user + ".reg");
    auto& all = hives();
    // The path includes drive and user, so a change of either setting selects another hive while
    // handles keep the one they were opened on.
    if (auto it = all.find(file); it != all.end())
        return it->second;
    auto h = std::make_shared<Hive>();
    h->label = machine ? "HKLM" : "HKCU";
    h->file = file;
    h->machine = machine;
    // Without a readable file the hive starts out empty; the file is first written by persist.
    if (auto text = readStoreFile(file))
        parseHive(*text, *h);
    all[file] = h;
    return h;
}

// ---- key handles ----

struct KeyObj : HandleObject {
    // Keeps the whole tree alive, so the key's parent pointers stay valid even after a reset has
    // cleared hives().
    std::shared_ptr<Hive> hive;
    std::shared_ptr<RegKey> key;
    REGSAM access = 0;
    std::string describe() const override { return hive->label + "\\" + pathOf(*key); }
    static std::string pathOf(const RegKey& k) {
        // A deleted key has lost its parent link, so the walk below could not rebuild its path.
        if (k.deleted)
            return k.deletedPath;
        std::string p;
        // Climbs from the key and puts each name in front. The root adds nothing, so its own path
        // is empty.
        for (const RegKey* x = &k; x && x->parent; x = x->parent)
            p = wideToUtf8(x->name) + (p.empty() ? "" : "\\" + p);
        return p;
    }
};

// What targetOf finds for an HKEY. The shared pointers keep hive and key alive for the length of
// the call.
struct Target {
    std::shared_ptr<Hive> hive;
    std::shared_ptr<RegKey> key;
    REGSAM access = 0;
};

// Asking for any one of these in openKey needs mayWrite, so opening a HKLM key with KEY_ALL_ACCESS
// fails without the admin setting.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x10000 /* DELETE */ |
                                0x40000 /* WRITE_DAC */ | 0x80000 /* WRITE_OWNER */;

// The key a handle or predefined root stands for; 0 or the error.
LONG targetOf(HKEY h, Target& out) {
    // Only the low 32 bits are compared, so a predefined root matches even when its value was
    // sign-extended to 64 bits.
    uint32_t v = HandleToUlong(h);
    if (v == 0x80000000u || v == 0x80000003u)
        return ERROR_FILE_NOT_FOUND; // HKEY_CLASSES_ROOT and HKEY_USERS hold nothing here
    if (v == 0x80000001u || v == 0x80000002u) {
        out.hive = hiveFor(v == 0x80000002u);
        out.key = out.hive->root;
        // A predefined root passes each rights check; whether its hive may be changed is left to
        // mayWrite.
        out.access = KEY_ALL_ACCESS;
        return 0;
    }
    auto k = handleGetAs<KeyObj>(v, Kind::Key);
    if (!k)
        return ERROR_INVALID_HANDLE;
    // Handles to a deleted key stay open, but every use other than closing them ends here.
    if (k->key->deleted)
        return ERROR_KEY_DELETED;
    out.hive = k->hive;
    out.key = k->key;
    out.access = k->access;
    return 0;
}

bool mayWrite(const Hive& h) { return !h.machine || configBool("admin"); }

// targetOf for a call that needs the rights `need`: ERROR_ACCESS_DENIED when
// the handle was opened without them.
LONG targetWith(HKEY h, REGSAM need, Target& out) {
    if (LONG e = targetOf(h, out))
        return e;
    // One shared bit is enough, so this fits the callers' single rights; a combined mask would
    // pass with only part of it granted.
    return (out.access & need) ? 0 : ERROR_ACCESS_DENIED;
}

// targetWith for a change of values, which the hive must also allow.
LONG writableTarget(HKEY h, Target& out) {
    if (LONG e = targetWith(h, KEY_SET_VALUE, out))
        return e;
    return mayWrite(*out.hive) ? 0 : ERROR_ACCESS_DENIED;
}

// Writes the hive; on failure the file stays as it was and the caller
// undoes its change, so memory and file agree (open handles keep their keys).
LONG persist(Hive& h) {
    if (int e = writeStoreFile(h.file, serialise(h), 0600))
        return LONG(errnoToError(e, ErrnoOp::Write));
    return 0;
}

std::string describeData(const RegValue& v) {
    static const char* names[] = {"REG_NONE", "REG_SZ", "REG_EXPAND_SZ", "REG_BINARY", "REG_DWORD",
                                  "?", "?", "REG_MULTI_SZ"};
    std::string type = v.type < 8 ? names[v.type] : "type " + std::to_string(v.type);
    if (v.type == REG_SZ || v.type == REG_EXPAND_SZ)
        return type + " \"" + wideToUtf8(v.text) + "\"";
    // Only a REG_DWORD of exactly four bytes is shown as a number. setValue doesn't check sizes,
    // so others fall through to hex.
    if (v.type == REG_DWORD && v.bytes.size() == 4) {
        uint32_t d;
        std::memcpy(&d, v.bytes.data(), 4);
        return type + " " + std::to_string(d);
    }
    return type + " " + toHex(valueBytes(v));
}

void journalWrite(const Target& t, const std::string& what) {
    std::string path = KeyObj::pathOf(*t.key);
    journalAppend("registry", t.hive->label + (path.empty() ? "" : "\\" + path) + ": " + what);
}

// Opens a path, or with create also makes its missing tail. The existing part is walked first, so
// all refusals come before the tree is touched. result is null on each failure after the first
// check.
LONG openKey(HKEY root, const std::wstring* subKey, REGSAM access, PHKEY result, bool create, DWORD options,
             LPDWORD disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard lock(tableMutex());
    Target t;
    if (LONG e = targetOf(root, t))
        return e;
    auto parts = subKey ? splitPath(*subKey) : std::vector<std::wstring>{};
    for (const auto& p : parts)
        if (p.size() > 255)
            return ERROR_INVALID_PARAMETER;
    std::shared_ptr<RegKey> key = t.key;
    bool created = false;
    std::shared_ptr<RegKey> firstMissingParent;
    size_t i = 0;
    // Stops at the first part that doesn't exist: i then counts the parts found, and key is the
    // deepest of them.
    for (; i < parts.size(); ++i) {
        auto next = key->subkey(parts[i]);
        if (!next)
            break;
        key = next;
    }
    if (i < parts.size()) {
        if (!create)
            return ERROR_FILE_NOT_FOUND;
        if (!mayWrite(*t.hive))
            return ERROR_ACCESS_DENIED;
        // Existing depth plus the levels still to be made: below a key at depth 510, three more
        // would give 513 and are refused.
        if (depthOf(key.get()) + (parts.size() - i) > kMaxKeyDepth)
            return ERROR_INVALID_PARAMETER;
        bool isVolatile = options & REG_OPTION_VOLATILE;
        if (!isVolatile && key->isVolatile)
            return 1021; // ERROR_CHILD_MUST_BE_VOLATILE
        // The new chain hangs from this key as its last subkey, so a single pop_back undoes all
        // levels at once.
        RegKey* anchor = key.get();
        for (; i < parts.size(); ++i) {
            auto s = std::make_shared<RegKey>();
            s->name = parts[i];
            s->parent = key.get();
            s->isVolatile = isVolatile;
            key->subkeys.push_back(s);
            key = s;
        }
        created = true;
        // Volatile keys aren't in the file, so there is nothing to write.
        if (!isVolatile)
            if (LONG e = persist(*t.hive)) {
                anchor->subkeys.pop_back(); // the first key made, with those below it
                return e;
            }
        journalWrite(Target{t.hive, key, 0}, "created");
    }
    // This matters for keys that already existed, since creating one has passed mayWrite above.
    if ((access & kWriteRights) && !mayWrite(*t.hive))
        return ERROR_ACCESS_DENIED;
    auto obj = std::make_shared<KeyObj>();
    obj->hive = t.hive;
    obj->key = key;
    obj->access = access;
    uint32_t h = handleAdd(Kind::Key, obj);
    if (!h)
        return ERROR_NOT_ENOUGH_MEMORY;
    *result = HKEY(h);
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return 0;
}

// Narrow string data of the A forms to the stored wide text.
std::wstring textFromNarrow(DWORD type, const BYTE* data, DWORD size) {
    std::string_view raw(reinterpret_cast<const char*>(data), size);
    // Cuts at the first NUL, so data is stored alike whether or not the caller counted the
    // terminator: "ab" with size 2 or 3 gives ab. REG_MULTI_SZ needs its inner NULs and is kept
    // whole.
    if (type != REG_MULTI_SZ)
        raw = raw.substr(0, raw.find('\0'));
    return acpToWide(raw);
}

std::wstring textFromWide(DWORD type, const BYTE* data, DWORD size) {
    // The division drops an incomplete last character. The bytes are copied because data need not
    // be aligned for wchar_t.
    std::wstring w(size / sizeof(wchar_t), L'\0');
    std::memcpy(w.data(), data, w.size() * sizeof(wchar_t));
    if (type != REG_MULTI_SZ)
        w = w.substr(0, w.find(L'\0'));
    return w;
}

LONG setValue(HKEY h, const std::wstring& name, DWORD type, const BYTE* data, DWORD size, bool wide) {
    // Null data is accepted with size 0 and stores an empty value.
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(tableMutex());
    Target t;
    if (LONG e = writableTarget(h, t))
        return e;
    RegValue v;
    v.name = name;
    v.type = type;
    if (isStringType(type))
        v.text = data ? (wide ? textFromWide(type, data, size) : textFromNarrow(type, data, size)) : L"";
    else if (data)
        v.bytes.assign(reinterpret_cast<const char*>(data), size);
    // Holds the overwritten value for the undo. When it is empty the value was new and sits last,
    // so pop_back removes it.
    std::optional<RegValue> previous;
    if (RegValue* old = t.key->value(name)) {
        previous = *old;
        v.name = old->name; // the first spelling stays
        *old = v;
    } else {
        t.key->values.push_back(v);
    }
    if (!t.key->isVolatile)
        if (LONG e = persist(*t.hive)) {
            if (previous)
                *t.key->value(name) = *previous;
            else
                t.key->values.pop_back();
            return e;
        }
    journalWrite(t, "set \"" + wideToUtf8(name) + "\" " + describeData(v));
    return 0;
}

// The stored data in the caller's form.
std::string dataOut(const RegValue& v, bool wide) {
    if (!isStringType(v.type))
        return v.bytes;
    // The terminator is added before conversion and thus counts in the size the caller sees: ab
    // gives three characters. REG_MULTI_SZ goes back with just the NULs it was stored with.
    std::wstring text = v.text;
    if (v.type != REG_MULTI_SZ)
        text += L'\0';
    if (!wide)
        return wideToAcp(text);
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// A null data pointer asks for the size. A buffer that is too small is left untouched, and the
// size needed is reported: with 4 given and 6 needed, *size becomes 6 and the result is
// ERROR_MORE_DATA. The type is set in all these cases.
LONG deliverData(const RegValue& v, bool wide, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    std::string out = dataOut(v, wide);
    if (type)
        *type = v.type;
    if (!size)
        return 0;
    DWORD need = DWORD(out.size());
    if (!data) {
        *size = need;
        return 0;
    }
    if (*size < need) {
        *size = need;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, out.data(), out.size());
    *size = need;
    return 0;
}

LONG queryValue(HKEY h, const std::wstring& name, LPDWORD type, LPBYTE data, LPDWORD size, bool wide) {
    std::lock_guard lock(tableMutex());
    Target t;
    if (LONG e = targetWith(h, KEY_QUERY_VALUE, t))
        return e;
    const RegValue* v = t.key->value(name);
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    return deliverData(*v, wide, type, data, size);
}

LONG deleteValue(HKEY h, const std::wstring& name) {
    std::lock_guard lock(tableMutex());
    Target t;
    if (LONG e = writableTarget(h, t))
        return e;
    auto& vals = t.key->values;
    for (auto it = vals.begin(); it != vals.end(); ++it) {
        if (!equalNoCase(it->name, name))
            continue;
        std::string gone = wideToUtf8(it->name);
        // The index is noted because erase invalidates the iterator, and the undo needs the old
        // position.
        size_t index = size_t(it - vals.begin());
        RegValue removed = *it;
        vals.erase(it);
        if (!t.key->isVolatile)
            if (LONG e = persist(*t.hive)) {
                vals.insert(vals.begin() + ptrdiff_t(index), removed);
                return e;
            }
        journalWrite(t, "deleted value \"" + gone + "\"");
        return 0;
    }
    return ERROR_FILE_NOT_FOUND;
}

// The rights of the handle aren't checked, only the hive's. Subkeys must be deleted first, so no
// child is left with a parent outside the tree.
LONG deleteKey(HKEY h, const std::wstring& subKey) {
    std::lock_guard lock(tableMutex());
    Target t;
    if (LONG e = targetOf(h, t))
        return e;
    auto parts = splitPath(subKey);
    if (parts.empty())
        return ERROR_ACCESS_DENIED; // a key cannot delete itself through its own handle
    std::shared_ptr<RegKey> key = t.key;
    for (const auto& p : parts) {
        key = key->subkey(p);
        if (!key)
            return ERROR_FILE_NOT_FOUND;
    }
    if (!mayWrite(*t.hive) || !key->subkeys.empty())
        return ERROR_ACCESS_DENIED;
    // Not null, because at least one path part was walked down from t.key.
    RegKey* parent = key->parent;
    // Has to be taken while the parent link still exists.
    std::string path = KeyObj::pathOf(*key);
    auto at = std::find(parent->subkeys.begin(), parent->subkeys.end(), key);
    size_t index = size_t(at - parent->subkeys.begin());
    parent->subkeys.erase(at);
    if (!key->isVolatile)
        if (LONG e = persist(*t.hive)) {
            parent->subkeys.insert(parent->subkeys.begin() + ptrdiff_t(index), key);
            return e;
        }
    // Marked only after the file is written, so the undo above need only put the key back. Open
    // handles now get ERROR_KEY_DELETED.
    key->deletedPath = path;
    key->deleted = true;
    key->parent = nullptr;
    journalAppend("registry", t.hive->label + "\\" + path + ": deleted");
    return 0;
}

template <class Char>
LONG copyName(const std::wstring& name, Char* buffer, LPDWORD chars) {
    if (!buffer || !chars)
        return ERROR_INVALID_PARAMETER;
    std::basic_string<Char> n;
    if constexpr (sizeof(Char) == 1)
        n = wideToAcp(name);
    else
        n = name;
    // On entry *chars includes room for the terminator, on return it doesn't: a name of 5
    // characters needs at least 6 and reports 5. If it doesn't fit, buffer and count stay
    // unchanged. The length is taken after conversion, in units of Char.
    if (n.size() >= *chars)
        return ERROR_MORE_DATA;
    std::copy(n.begin(), n.end(), buffer);
    buffer[n.size()] = 0;
    *chars = DWORD(n.size());
    return 0;
}

template <class Char>
LONG enumValue(HKEY h, DWORD index, Char* name, LPDWORD nameChars, LPDWORD type, LPBYTE data, LPDWORD size) {
    std::lock_guard lock(tableMutex());
    Target t;
    if (LONG e = targetWith(h, KEY_QUERY_VALUE, t))
        return e;
    // Indexes follow the stored order, so deleting a value moves the later ones down by one.
    if (index >= t.key->values.size())
        return ERROR_NO_MORE_ITEMS;
    const RegValue& v = t.key->values[index];
    if (LONG e = copyName(v.name, name, nameChars))
        return e;
    // The name has already been written by now, even if the data turns out not to fit.
    return deliverData(v, sizeof(Char) > 1, type, data, size);
}

template <class Char>
LONG enumKey(HKEY h, DWORD index, Char* name, LPDWORD nameChars, Char* keyClass, LPDWORD classChars,
             PFILETIME lastWrite) {
    std::lock_guard lock(tableMutex());
    Target t;
    if (LONG e = targetWith(h, KEY_ENUMERATE_SUB_KEYS, t))
        return e;
    if (index >= t.key->subkeys.size())
        return ERROR_NO_MORE_ITEMS;
    if (LONG e = copyName(t.key->subkeys[index]->name, name, nameChars))
        return e;
    // Keys have no class here, so an empty one is reported.
    if (keyClass && classChars && *classChars)
        keyClass[0] = 0;
    if (classChars)
        *classChars = 0;
    // No write time is kept; the caller gets the current time.
    if (lastWrite)
        *lastWrite = toFileTime(nowFileTime());
    return 0;
}

// Null becomes the empty string, which names the default value, or the key itself where a path is
// expected.
std::wstring wideArg(LPCWSTR s) { return s ? std::wstring(s) : std::wstring(); }
std::wstring narrowArg(LPCSTR s) { return s ? acpToWide(s) : std::wstring(); }

// Keeps an allocation failure from leaving the C interface as an exception. Locks taken inside f
// are released on the way.
template <class F>
LONG guarded(F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace
} // namespace winsi::detail

using namespace winsi::detail;

extern "C" {

// A null or empty path opens another handle to the same key.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
    return guarded([&] {
        std::wstring s = wideArg(subKey);
        return openKey(key, &s, access, result, false, 0, nullptr);
    });
}
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
    return guarded([&] {
        std::wstring s = narrowArg(subKey);
        return openKey(key, &s, access, result, false, 0, nullptr);
    });
}
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD options, REGSAM access, LPSECURITY_ATTRIBUTES,
                     PHKEY result, LPDWORD disposition) {
    // Unlike the open calls, creating needs a path pointer, though an empty string is accepted.
    // The class and the security attributes are ignored.
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    return guarded([&] {
        std::wstring s = subKey;
        return openKey(key, &s, access, result, true, options, disposition);
    });
}
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD options, REGSAM access, LPSECURITY_ATTRIBUTES,
                     PHKEY result, LPDWORD disposition) {
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    return guarded([&] {
        std::wstring s = acpToWide(subKey);
        return openKey(key, &s, access, result, true, options, disposition);
    });
}
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    return guarded([&] { return setValue(key, wideArg(name), type, data, size, true); });
}
// The last argument makes string data go through the ANSI code page as well; other types are
// stored byte for byte.
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    return guarded([&] { return setValue(key, narrowArg(name), type, data, size, false); });
}
LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    return guarded([&] { return queryValue(key, wideArg(name), type, data, size, true); });
}
LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    return guarded([&] { return queryValue(key, narrowArg(name), type, data, size, false); });
}
LONG RegDeleteValueW(HKEY key, LPCWSTR name) {
    return guarded([&] { return deleteValue(key, wideArg(name)); });
}
LONG RegDeleteValueA(HKEY key, LPCSTR name) {
    return guarded([&] { return deleteValue(key, narrowArg(name)); });
}
// A null path becomes empty, which deleteKey refuses with ERROR_ACCESS_DENIED.
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    return guarded([&] { return deleteKey(key, wideArg(subKey)); });
}
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    return guarded([&] { return deleteKey(key, narrowArg(subKey)); });
}
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD size) {
    return guarded([&] { return enumValue(key, index, name, nameChars, type, data, size); });
}
// The Char type deduced from name also selects narrow data in deliverData.
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameChars, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD size) {
    return guarded([&] { return enumValue(key, index, name, nameChars, type, data, size); });
}
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD, LPWSTR keyClass,
                   LPDWORD classChars, PFILETIME lastWrite) {
    return guarded([&] { return enumKey(key, index, name, nameChars, keyClass, classChars, lastWrite); });
}
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameChars, LPDWORD, LPSTR keyClass, LPDWORD classChars,
                   PFILETIME lastWrite) {
    return guarded([&] { return enumKey(key, index, name, nameChars, keyClass, classChars, lastWrite); });
}
LONG RegCloseKey(HKEY key) {
    uint32_t v = HandleToUlong(key);
    if (v >= 0x80000000u && v <= 0x80000003u)
        return 0; // the predefined roots stay open
    // Only the handle goes away; the key stays in its hive unless it was deleted.
    return handleRemove(v, Kind::Key) ? 0 : ERROR_INVALID_HANDLE;
}

} // extern "C"
