/*
 * Serves the host's cabinets: keyed, nestable stores of typed values that callers reach by handle.
 * Each live entry owns its string, text or child cabinet, and the put functions pass through put,
 * which frees what it replaces. CabData is the plain form of the same tree; valueOf and entryOf
 * convert between the two, and copying, streaming and dumping work on the plain form.
 * installCabinetEntries must run first, because it builds the shared state and hooks text
 * destruction; until then state() raises.
 */
#include "cabinets.h"

#include "host.h"

#include <cstring>
#include <set>
#include <sstream>

namespace host {
void hostFree(void* p);
}

namespace host::batch {
namespace {

// The type decides which field counts. There is no destructor, so whoever drops an entry must call
// freeEntry, and a moved-from entry must not be freed as well.
struct Entry {
    CabType type = cabNull;
    bool b = false;
    int32_t i = 0;
    double d = 0;
    ASAtom atom = 0;
    std::string bytes; // string, binary
    // When set, this is the string's value and bytes is unused; strings built from plain data use
    // bytes instead.
    char* hostString = nullptr; // a string as ASCabPutString took it over (ASfree memory)
    ASText text = 0;            // owned by the cabinet
    ASCab child = 0;            // owned by the cabinet
};

struct CabRec {
    std::map<std::string, Entry> entries;
    // 0 marks a root, which its creator must destroy; any other cabinet dies with its parent.
    ASCab parent = 0;
    // A count and not a flag, because a callback may walk the same cabinet again.
    int walking = 0;
    bool changedInWalk = false;
};

struct CabState {
    HandleTable<CabRec> cabs{kTagCabinets};
    // Texts that must not be destroyed or stored a second time from outside, since their entry
    // will free them.
    std::set<ASText> ownedTexts;
    void* originalTextDestroy = nullptr;
};

// Stays null until installation. Code that must not raise without a cabinet service tests this
// pointer instead of calling state().
CabState*& statePtr() {
    static CabState* s = nullptr;
    return s;
}

CabState& state() {
    CabState* s = statePtr();
    if (!s)
        raise(hostErrInternal, "no cabinet service in this host");
    return *s;
}

CabRec& rec(ASCab cab) { return state().cabs.at(cab); }

void destroyTextNow(ASText t) {
    if (!t)
        return;
    CabState& s = state();
    // Taken off the owned list, then destroyed through the saved original function; the hooked one
    // refuses texts still on the list.
    s.ownedTexts.erase(t);
    auto fn = reinterpret_cast<ASTextDestroySELPROTO>(s.originalTextDestroy);
    if (fn)
        fn(t);
}

void destroyTree(ASCab cab);

// Each handle is cleared once freed, so a second call finds nothing to do.
void freeEntry(Entry& e) {
    if (e.hostString) {
        hostFree(e.hostString);
        e.hostString = nullptr;
    }
    if (e.text) {
        destroyTextNow(e.text);
        e.text = 0;
    }
    if (e.child) {
        destroyTree(e.child);
        e.child = 0;
    }
}

void destroyTree(ASCab cab) {
    CabRec* r = state().cabs.get(cab);
    if (!r)
        return;
    // The entries are moved out and the record removed before anything is freed, because freeing a
    // child comes back into this function and changes the same table. After the removal r must not
    // be used.
    std::map<std::string, Entry> entries = std::move(r->entries);
    state().cabs.remove(cab);
    for (auto& [k, e] : entries)
        freeEntry(e);
}

const char* checkedKey(const char* key) {
    if (!key)
        raise(hostErrBadParm, "cabinet key is NULL");
    // 1024 bytes are accepted, 1025 are refused; the NUL isn't counted.
    if (std::strlen(key) > kMaxKeyBytes)
        raise(hostErrBadParm, "cabinet key longer than 1024 bytes");
    return key;
}

// Changing a cabinet while it is walked is refused after the walk.
void put(ASCab cab, const char* key, Entry value) {
    // Takes over the value, whether it is stored or refused because of a walk.
    CabRec& r = rec(cab);
    checkedKey(key);
    if (r.walking) {
        // The caller has already given the value up, so it is freed here; the flag makes cabEnum
        // raise once the walk ends.
        r.changedInWalk = true;
        freeEntry(value);
        return;
    }
    auto it = r.entries.find(key);
    if (it != r.entries.end()) {
        // Moving copies the raw handles, so the slot is overwritten before the old value is freed.
        // That way the map never holds a handle that has been destroyed.
        Entry old = std::move(it->second);
        it->second = std::move(value);
        freeEntry(old);
    } else {
        r.entries.emplace(key, std::move(value));
    }
}

const Entry* find(ASCab cab, const char* key) {
    CabRec& r = rec(cab);
    auto it = r.entries.find(checkedKey(key));
    return it == r.entries.end() ? nullptr : &it->second;
}

Entry* findMutable(ASCab cab, const char* key) { return const_cast<Entry*>(find(cab, key)); }

// ---- conversion between live cabinets and plain data

CabValue valueOf(const Entry& e) {
    CabValue v;
    v.type = e.type;
    switch (e.type) {
    case cabBool: v.b = e.b; break;
    case cabInt: v.i = e.i; break;
    case cabDouble: v.d = e.d; break;
    // An atom travels as its text and is looked up again by entryOf, so plain data doesn't depend
    // on atom numbers.
    case cabAtom: v.bytes = atomText(e.atom); break;
    case cabString: v.bytes = e.hostString ? std::string(e.hostString) : e.bytes; break;
    case cabBinary: v.bytes = e.bytes; break;
    case cabText: v.units = textUnits(e.text); break;
    // Children are copied in full, so the plain form shares nothing with the live cabinet.
    case cabCab: v.cab = std::make_shared<CabData>(cabData(e.child)); break;
    case cabNull: break;
    }
    return v;
}

ASCab buildTree(const CabData& data, ASCab parent, int depth);

// The parent is the cabinet that will hold the entry; a child built here already points to it, so
// the result must be stored there or freed.
Entry entryOf(const CabValue& v, ASCab parent, int depth) {
    Entry e;
    e.type = v.type;
    switch (v.type) {
    case cabBool: e.b = v.b; break;
    case cabInt: e.i = v.i; break;
    case cabDouble: e.d = v.d; break;
    case cabAtom: e.atom = atom(v.bytes); break;
    case cabString: e.bytes = v.bytes; break;
    case cabBinary: e.bytes = v.bytes; break;
    case cabText:
        e.text = makeText(v.units);
        // Listed as owned from the moment it exists, as cabPutText does for a text handed in.
        state().ownedTexts.insert(e.text);
        break;
    // A null pointer in the plain data stands for an empty cabinet.
    case cabCab: e.child = buildTree(v.cab ? *v.cab : CabData{}, parent, depth + 1); break;
    case cabNull: break;
    }
    return e;
}

ASCab buildTree(const CabData& data, ASCab parent, int depth) {
    // The root is at depth 0, so a child at depth 64 is still built and one at 65 raises.
    if (depth > kMaxDepth)
        raise(hostErrBadParm, "cabinet nested deeper than 64");
    ASCab cab = state().cabs.add(CabRec{});
    rec(cab).parent = parent;
    for (const auto& [k, v] : data) {
        Entry e = entryOf(v, cab, depth);
        // The record is looked up again after entryOf, which may itself have added cabinets to the
        // table.
        rec(cab).entries.emplace(k, std::move(e));
    }
    return cab;
}

// ---- serialisation

void putU16(std::string& out, uint32_t v) {
    // Low byte first: 0x1234 is written as 34 12.
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void putU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

// Writes the entry count, then for each entry the key length, key, type byte and value. A cabinet
// holding only "a" = true takes 4 + 2 + 1 + 1 + 1 = 9 bytes. Any change here needs the same change
// in readCab.
void writeCab(std::string& out, const CabData& cab) {
    putU32(out, uint32_t(cab.size()));
    for (const auto& [key, v] : cab) {
        putU16(out, uint32_t(key.size()));
        out += key;
        out += char(v.type);
        switch (v.type) {
        case cabNull: break;
        case cabBool: out += char(v.b ? 1 : 0); break;
        case cabInt: putU32(out, uint32_t(v.i)); break;
        case cabAtom:
            putU16(out, uint32_t(v.bytes.size()));
            out += v.bytes;
            break;
        case cabDouble: {
            uint64_t bits;
            // The double's bit pattern is stored, low half first, so the value returns exactly,
            // without rounding through text.
            std::memcpy(&bits, &v.d, 8);
            putU32(out, uint32_t(bits));
            putU32(out, uint32_t(bits >> 32));
            break;
        }
        case cabString:
        case cabBinary:
            putU32(out, uint32_t(v.bytes.size()));
            out += v.bytes;
            break;
        case cabText:
            // The length counts 16-bit units, not bytes; the reader doubles it.
            putU32(out, uint32_t(v.units.size()));
            for (char16_t u : v.units)
                putU16(out, uint32_t(u));
            break;
        // A nested cabinet has no byte length; its own entry count tells the reader where it ends.
        case cabCab: writeCab(out, v.cab ? *v.cab : CabData{}); break;
        }
    }
}

// Reads little-endian values from a buffer. A read that would run past the end answers false and
// leaves the position where it was.
class Reader {
public:
    explicit Reader(const std::string& b) : b_(b) {}
    bool u8(uint32_t& v) {
        if (left() < 1)
            return false;
        // The cast to an unsigned byte matters where char is signed: 0xF0 would otherwise widen to
        // a huge number.
        v = uint8_t(b_[pos_++]);
        return true;
    }
    bool u16(uint32_t& v) {
        if (left() < 2)
            return false;
        v = uint32_t(uint8_t(b_[pos_])) | (uint32_t(uint8_t(b_[pos_ + 1])) << 8);
        pos_ += 2;
        return true;
    }
    bool u32(uint32_t& v) {
        if (left() < 4)
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(uint8_t(b_[pos_ + size_t(i)])) << (8 * i);
        pos_ += 4;
        return true;
    }
    bool bytes(size_t n, std::string& out) {
        if (left() < n)
            return false;
        out.assign(b_, pos_, n);
        pos_ += n;
        return true;
    }
    // The position never passes the end, so this subtraction can't wrap.
    size_t left() const { return b_.size() - pos_; }

private:
    // Only a reference: the buffer must outlive the reader.
    const std::string& b_;
    size_t pos_ = 0;
};

// The smallest entry: key length, an empty key and a type byte.
constexpr size_t kMinEntryBytes = 3;

bool readCab(Reader& r, CabData& out, int depth) {
    if (depth > kMaxDepth)
        return false;
    uint32_t count = 0;
    // Refuses a count the remaining bytes can't hold: 1000 entries need at least 3000 bytes, so
    // 2999 fail at once. The product is taken in 64 bits, because a large count would wrap in 32.
    if (!r.u32(count) || uint64_t(count) * kMinEntryBytes > r.left())
        return false;
    for (uint32_t n = 0; n < count; ++n) {
        uint32_t keyLen = 0, type = 0;
        std::string key;
        if (!r.u16(keyLen) || keyLen > kMaxKeyBytes || !r.bytes(keyLen, key) || !r.u8(type))
            return false;
        // A repeated key makes the whole input invalid; neither value is preferred.
        if (out.count(key))
            return false;
        CabValue v;
        // The cast comes before the check, but an unknown type ends in the default case and is
        // never stored.
        v.type = CabType(type);
        uint32_t len = 0;
        switch (type) {
        case cabNull: break;
        case cabBool:
            // Only 0 and 1 are accepted, so each boolean has a single written form.
            if (!r.u8(len) || len > 1)
                return false;
            v.b = len != 0;
            break;
        case cabInt:
            if (!r.u32(len))
                return false;
            v.i = int32_t(len);
            break;
        case cabAtom:
            // Atoms and strings are also handled as NUL-terminated text, where an inner NUL would
            // cut them short. Binary values may hold one.
            if (!r.u16(len) || !r.bytes(len, v.bytes) || v.bytes.find('\0') != std::string::npos)
                return false;
            break;
        case cabDouble: {
            uint32_t lo = 0, hi = 0;
            if (!r.u32(lo) || !r.u32(hi))
                return false;
            const uint64_t bits = uint64_t(lo) | (uint64_t(hi) << 32);
            std::memcpy(&v.d, &bits, 8);
            break;
        }
        case cabString:
        case cabBinary:
            if (!r.u32(len) || !r.bytes(len, v.bytes))
                return false;
            if (type == cabString && v.bytes.find('\0') != std::string::npos)
                return false;
            break;
        case cabText: {
            // Tested before the resize, so a false length can't cause a large allocation. In 32
            // bits, 0x80000001 doubled would wrap to 2 and pass.
            if (!r.u32(len) || uint64_t(len) * 2 > r.left())
                return false;
            v.units.resize(len);
            for (uint32_t u = 0; u < len; ++u) {
                uint32_t unit = 0;
                // The result needs no test, because the length check above covered all units.
                r.u16(unit);
                v.units[u] = char16_t(unit);
            }
            break;
        }
        case cabCab:
            v.cab = std::make_shared<CabData>();
            // Depth is checked on entry, which bounds the recursion for deeply nested input.
            if (!readCab(r, *v.cab, depth + 1))
                return false;
            break;
        default:
            return false;
        }
        out.emplace(std::move(key), std::move(v));
    }
    return true;
}

void dumpCab(std::ostringstream& os, const CabData& cab, int depth) {
    // Indents two spaces per level; a nested cabinet's line gives its entry count, and its entries
    // follow one level deeper.
    for (const auto& [key, v] : cab) {
        os << std::string(size_t(depth) * 2, ' ') << key << " " << typeName(v.type);
        switch (v.type) {
        case cabNull: break;
        case cabBool: os << " " << (v.b ? "true" : "false"); break;
        case cabInt: os << " " << v.i; break;
        case cabDouble: os << " " << v.d; break;
        case cabAtom:
        case cabString: os << " \"" << v.bytes << "\""; break;
        case cabBinary: os << " " << v.bytes.size() << " bytes"; break;
        case cabText: {
            std::string s;
            // Units outside ASCII are shown as '?', so the dump can't be read back.
            for (char16_t u : v.units)
                s += u < 0x80 ? char(u) : '?';
            os << " \"" << s << "\"";
            break;
        }
        case cabCab: os << " " << (v.cab ? v.cab->size() : 0) << " entries"; break;
        }
        os << "\n";
        if (v.type == cabCab && v.cab)
            dumpCab(os, *v.cab, depth + 1);
    }
}

// ---- the served entries

ASInt32 cabNumEntries(ASCab cab) { return ASInt32(rec(cab).entries.size()); }
ASCab cabNewEntry() { return state().cabs.add(CabRec{}); }
ASBool cabKnown(ASCab cab, const char* key) { return find(cab, key) != nullptr; }

void cabDestroy(ASCab cab) {
    // Only a root can be destroyed directly; the parent's entry would otherwise keep a dead
    // handle. A child has to be detached first.
    CabRec& r = rec(cab);
    if (r.parent)
        raise(hostErrBadHandle, "ASCabDestroy of a cabinet that belongs to a parent");
    if (r.walking)
        raise(hostErrBadParm, "ASCabDestroy of a cabinet while it is walked");
    destroyTree(cab);
}

void cabMakeEmpty(ASCab cab) {
    CabRec& r = rec(cab);
    if (r.walking) {
        r.changedInWalk = true;
        return;
    }
    // The cabinet is already empty when the old values are freed.
    std::map<std::string, Entry> entries = std::move(r.entries);
    r.entries.clear();
    for (auto& [k, e] : entries)
        freeEntry(e);
}

void cabCopy(ASCab src, ASCab dst) {
    // The source is copied in full before the first write, so replacing a value in the target
    // can't disturb the loop even when the two are related.
    const CabData data = cabData(src);
    CabRec& d = rec(dst);
    if (d.walking) {
        d.changedInWalk = true;
        return;
    }
    // This merges: keys found only in the target stay, and equal keys are replaced. cabAssign
    // empties the target first.
    for (const auto& [k, v] : data)
        put(dst, k.c_str(), entryOf(v, dst, 1));
}

// The duplicate is a root of its own, even when the source has a parent.
ASCab cabDup(ASCab cab) { return cabNew(cabData(cab)); }

void cabEnum(ASCab cab, ASCallback proc, void* clientData) {
    // Keys and types are noted before the first callback, so the loop and the key pointer passed
    // out don't depend on the live map.
    std::vector<std::pair<std::string, ASInt32>> keys;
    for (const auto& [k, e] : rec(cab).entries)
        keys.emplace_back(k, e.type);
    rec(cab).walking++;
    for (const auto& [k, type] : keys) {
        const bool more = callBack<ASBool>(proc, "ASCabEnum", ASBool(false), cab, k.c_str(), type, clientData);
        // The walked cabinet can't be destroyed directly, but destroying its parent takes it
        // along, so the handle is looked up again after each callback.
        if (!state().cabs.get(cab) || !more)
            break;
    }
    CabRec* r = state().cabs.get(cab);
    if (!r)
        return;
    r->walking--;
    // Only the outermost walk reports the change: an inner one lowers the count from 2 to 1 and
    // stays silent. The flag is cleared before raising, so that the next walk starts without it.
    if (!r->walking && r->changedInWalk) {
        r->changedInWalk = false;
        raise(hostErrBadParm, "a cabinet was changed while it was walked");
    }
}

ASInt32 cabGetType(ASCab cab, const char* key) {
    const Entry* e = find(cab, key);
    // -1 means no such key; a key holding a null value answers cabNull.
    return e ? e->type : -1;
}

void cabRemove(ASCab cab, const char* key) {
    CabRec& r = rec(cab);
    auto it = r.entries.find(checkedKey(key));
    // Removing an unknown key does nothing and isn't counted as a change, even during a walk.
    if (it == r.entries.end())
        return;
    if (r.walking) {
        r.changedInWalk = true;
        return;
    }
    // Taken out of the map before it is freed, for the same reason as in put.
    Entry e = std::move(it->second);
    r.entries.erase(it);
    freeEntry(e);
}

// An absent key and a value of another type both give the default, without an error.
template <class T>
T typed(ASCab cab, const char* key, CabType type, T def, T Entry::*field) {
    const Entry* e = find(cab, key);
    return (e && e->type == type) ? e->*field : def;
}

ASBool cabGetBool(ASCab cab, const char* key, ASBool def) {
    // Written out because the stored bool and the host's ASBool are different types, while typed()
    // needs one type for both.
    const Entry* e = find(cab, key);
    return (e && e->type == cabBool) ? ASBool(e->b) : def;
}
void cabPutBool(ASCab cab, const char* key, ASBool value) {
    Entry e;
    e.type = cabBool;
    e.b = value != 0;
    put(cab, key, std::move(e));
}
void cabPutInt(ASCab cab, const char* key, ASInt32 value) {
    Entry e;
    e.type = cabInt;
    e.i = value;
    put(cab, key, std::move(e));
}
ASAtom cabGetAtom(ASCab cab, const char* key, ASAtom def) {
    const Entry* e = find(cab, key);
    if (e && e->type == cabAtom)
        return e->atom;
    // A string is accepted as well and turned into an atom; any other type gives the default.
    if (e && e->type == cabString)
        return atom(e->hostString ? std::string(e->hostString) : e->bytes);
    return def;
}
void cabPutAtom(ASCab cab, const char* key, ASAtom value) {
    atomText(value); // raises 2 for an atom that does not exist
    Entry e;
    e.type = cabAtom;
    e.atom = value;
    put(cab, key, std::move(e));
}
ASInt32 cabGetInt(ASCab cab, const char* key, ASInt32 def) { return typed(cab, key, cabInt, def, &Entry::i); }
double cabGetDouble(ASCab cab, const char* key, double def) {
    const Entry* e = find(cab, key);
    if (e && e->type == cabDouble)
        return e->d;
    // Integers widen to double, so a stored 3 reads as 3.0. The reverse doesn't hold: cabGetInt
    // gives the default for a double.
    if (e && e->type == cabInt)
        return double(e->i);
    return def;
}
void cabPutDouble(ASCab cab, const char* key, double value) {
    Entry e;
    e.type = cabDouble;
    e.d = value;
    put(cab, key, std::move(e));
}
const char* cabGetString(ASCab cab, const char* key) {
    Entry* e = findMutable(cab, key);
    if (!e)
        return nullptr;
    // Unlike the number getters, a wrong type raises here; only an absent key gives null.
    if (e->type != cabString)
        raise(hostErrCabinetType, std::string("cabinet key ") + key + " is no string");
    // The pointer belongs to the entry and is valid only until that entry is replaced, removed or
    // destroyed with its cabinet.
    return e->hostString ? e->hostString : e->bytes.c_str();
}
const void* cabGetBinary(ASCab cab, const char* key, ASInt32* outSize) {
    const Entry* e = find(cab, key);
    if (!e) {
        if (outSize)
            *outSize = 0;
        return nullptr;
    }
    if (e->type != cabBinary)
        raise(hostErrCabinetType, std::string("cabinet key ") + key + " is no binary");
    if (outSize)
        *outSize = ASInt32(e->bytes.size());
    return e->bytes.data();
}
void cabPutBinary(ASCab cab, const char* key, void* data, ASInt32 size) {
    // Checked before anything is taken over, so after this error the buffer is still the caller's.
    if (size < 0 || (size > 0 && !data))
        raise(hostErrBadParm, "ASCabPutBinary with a bad size");
    Entry e;
    e.type = cabBinary;
    // The bytes are copied first, then the caller's buffer is freed; the caller must not touch it
    // afterwards.
    e.bytes.assign(static_cast<const char*>(data), size_t(size));
    if (data)
        hostFree(data); // taken over
    put(cab, key, std::move(e));
}
void cabPutCab(ASCab cab, const char* key, ASCab child) {
    CabRec& c = rec(child);
    // A cabinet has at most one parent; with two, it would be destroyed twice.
    if (c.parent)
        raise(hostErrBadParm, "ASCabPutCab of a cabinet that has a parent");
    if (child == cab)
        raise(hostErrBadParm, "ASCabPutCab of a cabinet into itself");
    // Climbs from the target to its root. If A holds B, putting A into B finds A on the way up and
    // raises; such a loop would make copying and destroying recurse without end.
    for (ASCab up = rec(cab).parent; up; up = rec(up).parent)
        if (up == child)
            raise(hostErrBadParm, "ASCabPutCab of a cabinet into its own child");
    rec(cab); // validated before ownership moves
    checkedKey(key);
    // Refused before the parent is set, so the child remains a root that the caller still owns;
    // put would have destroyed it.
    if (rec(cab).walking) {
        rec(cab).changedInWalk = true;
        return;
    }
    c.parent = cab;
    Entry e;
    e.type = cabCab;
    e.child = child;
    put(cab, key, std::move(e));
}
ASCab cabGetCab(ASCab cab, const char* key) {
    const Entry* e = find(cab, key);
    // The child still belongs to this cabinet, so the caller must not destroy it.
    return (e && e->type == cabCab) ? e->child : 0;
}
ASCab cabDetachCab(ASCab cab, const char* key) {
    CabRec& r = rec(cab);
    auto it = r.entries.find(checkedKey(key));
    if (it == r.entries.end() || it->second.type != cabCab)
        return 0;
    if (r.walking) {
        r.changedInWalk = true;
        return 0;
    }
    // The entry is erased without freeEntry, which would destroy the child. With its parent
    // cleared the child is a root again, and the caller has to destroy it.
    ASCab child = it->second.child;
    r.entries.erase(it);
    rec(child).parent = 0;
    return child;
}
void cabPutText(ASCab cab, const char* key, ASText text) {
    textUnits(text); // raises 3 for a text that is not live
    // Two entries holding the same text would free it twice.
    if (state().ownedTexts.count(text))
        raise(hostErrBadParm, "ASCabPutText of a text that a cabinet owns");
    Entry e;
    e.type = cabText;
    e.text = text;
    // Listed before put, which may free the text at once during a walk and then takes it off the
    // list again.
    state().ownedTexts.insert(text);
    put(cab, key, std::move(e));
}
void cabPutString(ASCab cab, const char* key, char* text) {
    if (!text)
        raise(hostErrBadParm, "ASCabPutString with NULL");
    Entry e;
    e.type = cabString;
    e.hostString = text; // taken over; freed with the entry
    put(cab, key, std::move(e));
}
ASText cabGetText(ASCab cab, const char* key) {
    Entry* e = findMutable(cab, key);
    if (!e)
        return 0;
    if (e->type == cabText)
        return e->text;
    if (e->type == cabString) {
        // Answered as a text the cabinet keeps beside the string.
        if (!e->text) {
            const std::string s = e->hostString ? e->hostString : e->bytes;
            std::u16string units;
            // Each byte becomes the unit of the same number, so 0xE9 gives U+00E9. The unsigned
            // type keeps bytes above 0x7F from turning negative.
            for (unsigned char c : s)
                units += char16_t(c);
            // Kept in the entry, so later calls return the same text and freeEntry destroys it.
            // The entry remains a string, and valueOf goes on reading the string.
            e->text = makeText(units);
            state().ownedTexts.insert(e->text);
        }
        return e->text;
    }
    raise(hostErrCabinetType, std::string("cabinet key ") + key + " is no text");
}
void cabPutNull(ASCab cab, const char* key, ASInt32) {
    Entry e;
    e.type = cabNull;
    put(cab, key, std::move(e));
}
void cabWriteToStream(ASCab cab, ASStm stm) {
    const std::string bytes = serialize(cabData(cab));
    auto write = reinterpret_cast<ASStmWriteSELPROTO>(Host::current().table(Table::AcroSupport)[ASStmWriteSEL]);
    // With an item size of 1 the stream answers in bytes, so anything but the full length is a
    // short write.
    if (write(bytes.data(), 1, ASUns32(bytes.size()), stm) != bytes.size())
        raise(hostErrWriteError, "cabinet stream short write");
}
ASCab cabReadFromStream(ASStm stm) {
    const std::string bytes = readStream(stm);
    std::optional<CabData> data = deserialize(bytes);
    // Bad input is logged and answered with 0, not raised.
    if (!data) {
        log("ASCabReadFromStream: not a cabinet (" + std::to_string(bytes.size()) + " bytes)");
        return 0;
    }
    return cabNew(*data);
}

// Texts that a cabinet owns die with their entry, never through ASTextDestroy.
void guardedTextDestroy(ASText t) {
    CabState* s = statePtr();
    if (s && s->ownedTexts.count(t))
        raise(hostErrBadHandle, "ASTextDestroy of a text that a cabinet owns");
    if (s && s->originalTextDestroy)
        reinterpret_cast<ASTextDestroySELPROTO>(s->originalTextDestroy)(t);
}

} // namespace

const char* typeName(CabType t) {
    switch (t) {
    case cabNull: return "null";
    case cabBool: return "bool";
    case cabInt: return "int";
    case cabAtom: return "atom";
    case cabDouble: return "double";
    case cabString: return "string";
    case cabText: return "text";
    case cabBinary: return "binary";
    case cabCab: return "cab";
    }
    return "?";
}

std::string serialize(const CabData& cab) {
    // The header takes 8 bytes: four of magic, version 1 and a reserved zero. deserialize refuses
    // any other values.
    std::string out = "HCAB";
    putU16(out, 1);
    putU16(out, 0);
    writeCab(out, cab);
    return out;
}

std::optional<CabData> deserialize(const std::string& bytes) {
    Reader r(bytes);
    std::string magic;
    uint32_t version = 0, reserved = 0;
    if (!r.bytes(4, magic) || magic != "HCAB" || !r.u16(version) || version != 1 || !r.u16(reserved) ||
        reserved != 0)
        return std::nullopt;
    CabData cab;
    // Bytes left over after the root make the input invalid, so only a complete match is accepted.
    if (!readCab(r, cab, 0) || r.left() != 0)
        return std::nullopt;
    return cab;
}

std::string dumpText(const CabData& cab) {
    std::ostringstream os;
    dumpCab(os, cab, 0);
    return os.str();
}

ASCab cabNew(CabData data) { return buildTree(data, 0, 0); }

CabData cabData(ASCab cab) {
    CabData out;
    for (const auto& [k, e] : rec(cab).entries)
        out.emplace(k, valueOf(e));
    return out;
}

void cabAssign(ASCab cab, const CabData& data) {
    // Emptied first, so nothing of the earlier contents survives, unlike cabCopy.
    cabMakeEmpty(cab);
    for (const auto& [k, v] : data)
        put(cab, k.c_str(), entryOf(v, cab, 1));
}

size_t liveCabinets() {
    size_t n = 0;
    state().cabs.forEach([&](ASUns32, CabRec& r) {
        // Only roots count; children go with their parents.
        if (!r.parent)
            ++n;
    });
    return n;
}

void logLeftoverCabinets() {
    if (!statePtr())
        return;
    const size_t n = liveCabinets();
    if (n)
        log(std::to_string(n) + " cabinet(s) still alive at shut-down");
}

void installCabinetEntries() {
    // A second installation starts with an empty table; handles from the earlier one no longer
    // count.
    delete statePtr();
    statePtr() = new CabState();
    // Has to be read before the next step replaces this entry, or destroying a text would call the
    // guard itself again.
    state().originalTextDestroy = reinterpret_cast<void*>(Host::current().table(Table::ASExtra)[ASTextDestroySEL]);
    // Unwrapped, so that the journal shows the text's own entry once.
    installEntry(Table::ASExtra, ASTextDestroySEL, "ASTextDestroy", reinterpret_cast<void*>(&guardedTextDestroy));
    HOST_INSTALL(ASExtra, ASCabNumEntries, cabNumEntries);
    HOST_INSTALL(ASExtra, ASCabNew, cabNewEntry);
    HOST_INSTALL(ASExtra, ASCabKnown, cabKnown);
    HOST_INSTALL(ASExtra, ASCabDestroy, cabDestroy);
    HOST_INSTALL(ASExtra, ASCabMakeEmpty, cabMakeEmpty);
    HOST_INSTALL(ASExtra, ASCabCopy, cabCopy);
    HOST_INSTALL(ASExtra, ASCabDup, cabDup);
    HOST_INSTALL(ASExtra, ASCabEnum, cabEnum);
    HOST_INSTALL(ASExtra, ASCabGetType, cabGetType);
    HOST_INSTALL(ASExtra, ASCabRemove, cabRemove);
    HOST_INSTALL(ASExtra, ASCabGetBool, cabGetBool);
    HOST_INSTALL(ASExtra, ASCabPutBool, cabPutBool);
    HOST_INSTALL(ASExtra, ASCabPutInt, cabPutInt);
    HOST_INSTALL(ASExtra, ASCabGetAtom, cabGetAtom);
    HOST_INSTALL(ASExtra, ASCabPutAtom, cabPutAtom);
    HOST_INSTALL(ASExtra, ASCabGetInt, cabGetInt);
    HOST_INSTALL(ASExtra, ASCabGetDouble, cabGetDouble);
    HOST_INSTALL(ASExtra, ASCabPutDouble, cabPutDouble);
    HOST_INSTALL(ASExtra, ASCabGetString, cabGetString);
    HOST_INSTALL(ASExtra, ASCabGetBinary, cabGetBinary);
    HOST_INSTALL(ASExtra, ASCabPutBinary, cabPutBinary);
    HOST_INSTALL(ASExtra, ASCabPutCab, cabPutCab);
    HOST_INSTALL(ASExtra, ASCabGetCab, cabGetCab);
    HOST_INSTALL(ASExtra, ASCabDetachCab, cabDetachCab);
    HOST_INSTALL(ASExtra, ASCabPutText, cabPutText);
    HOST_INSTALL(ASExtra, ASCabPutString, cabPutString);
    HOST_INSTALL(ASExtra, ASCabGetText, cabGetText);
    HOST_INSTALL(ASExtra, ASCabPutNull, cabPutNull);
    HOST_INSTALL(ASExtra, ASCabWriteToStream, cabWriteToStream);
    HOST_INSTALL(ASExtra, ASCabReadFromStream, cabReadFromStream);
}

} // namespace host::batch
