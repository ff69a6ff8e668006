/*
 * Gives callers outside qpdf plain number pairs for PDF objects: a document handle and an object
 * number within it. Each document record keeps a growing list of qpdf handles; add puts a handle
 * in the list and answers its pair, and resolve turns a pair back into the handle or raises when
 * it is stale. The getters, setters and constructors pass through these two, and the methods that
 * change a container call written, which tells the bound owner. Numbers are not given back one by
 * one: they stay valid until the document is removed from the shared table.
 */
#include "cos.h"

#include <charconv>
#include <cmath>
#include <map>
#include <unordered_map>
#include <vector>

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFExc.hh>

#include "handles.h"

namespace hostpdf {
namespace {

// One open document with the objects handed out from it. The maps and the list die with the
// record, so pairs and string references from it end there as well.
struct CosDocRec {
    // Declared first so that it outlives the QPDF that reads from it.
    std::shared_ptr<const std::string> source;
    std::shared_ptr<QPDF> qpdf;
    std::vector<QPDFObjectHandle> objects;  // object number - 1
    // Finds the number already given to an indirect object, so that it keeps one number however
    // often it is read.
    std::map<QPDFObjGen, uint32_t> indirect;
    // Holds the text that cosStringValue returns by reference, by object number.
    std::unordered_map<uint32_t, std::string> strings;
    // Zero means that no PDF document owns this one.
    uint32_t pddoc = 0;
    std::function<void()> onWrite;

    ~CosDocRec() {
        // Handles first, then the QPDF they point into.
        strings.clear();
        indirect.clear();
        objects.clear();
        qpdf.reset();
    }
};

HandleTable<CosDocRec>& docs() {
    static HandleTable<CosDocRec> table(host::kTagCosDocs);
    return table;
}

CosDocRec& docRec(uint32_t doc) { return docs().get(doc); }

struct Resolved {
    CosDocRec* rec;
    QPDFObjectHandle h;
};

Resolved resolve(CosPair obj) {
    // The null pair resolves to a null object with no record. Callers that use rec must check the
    // object's type first, as dictOf and arrayOf do, since a null fails that check.
    if (obj.isNull()) return {nullptr, QPDFObjectHandle::newNull()};
    CosDocRec* rec = docs().find(obj.doc);
    // Object numbers start at 1, so number 3 is objects[2] and 0 is refused.
    if (!rec || obj.id == 0 || obj.id > rec->objects.size())
        raise(hostErrBadHandle, "stale or unknown Cos object");
    return {rec, rec->objects[obj.id - 1]};
}

void written(CosDocRec* rec) {
    if (rec && rec->onWrite) rec->onWrite();
}

// Gives a handle its pair. A null gets the null pair and takes no number. An indirect object
// reuses its earlier number, but a direct one has no identity to look up and gets a new number at
// each call, so reading the same direct array item twice yields two different pairs.
CosPair add(uint32_t doc, CosDocRec& rec, QPDFObjectHandle h) {
    if (h.isNull()) return {};
    if (h.isIndirect()) {
        auto it = rec.indirect.find(h.getObjGen());
        if (it != rec.indirect.end()) return {doc, it->second};
    }
    rec.objects.push_back(h);
    auto id = static_cast<uint32_t>(rec.objects.size());
    if (h.isIndirect()) rec.indirect[h.getObjGen()] = id;
    return {doc, id};
}

CosPair make(uint32_t doc, bool indirect, QPDFObjectHandle h) {
    CosDocRec& rec = docRec(doc);
    if (indirect) h = rec.qpdf->makeIndirectObject(h);
    return add(doc, rec, h);
}

// The dictionary of a dictionary or of a stream.
Resolved dictOf(CosPair obj) {
    Resolved r = resolve(obj);
    if (r.h.isStream()) return {r.rec, r.h.getDict()};
    if (!r.h.isDictionary()) raise(hostErrExpectedDict);
    return r;
}

Resolved arrayOf(CosPair obj) {
    Resolved r = resolve(obj);
    if (!r.h.isArray()) raise(hostErrExpectedArray);
    return r;
}

// A value to be stored in a container of the document doc.
QPDFObjectHandle valueFor(uint32_t doc, CosPair value) {
    // The null pair has no document and fits anywhere. The document is compared before the object
    // is looked up, so a foreign value raises hostErrOtherDocument even when it is stale.
    if (!value.isNull() && value.doc != doc) raise(hostErrOtherDocument);
    return resolve(value).h;
}

// A direct container may not come to hold itself: qpdf's writer follows a
// cycle of direct objects until the stack runs out. Only direct objects can
// close one; a reference to an indirect object ends the walk.
void refuseDirectCycle(const QPDFObjectHandle& container, const QPDFObjectHandle& value) {
    if (container.isIndirect()) return;
    // An explicit stack keeps deep nesting off the call stack. Example: direct array A holds
    // direct dictionary D; putting A into D walks from A, meets D and raises.
    std::vector<QPDFObjectHandle> todo{value};
    while (!todo.empty()) {
        QPDFObjectHandle h = todo.back();
        todo.pop_back();
        if (h.isIndirect()) continue;
        if (h.isSameObjectAs(container)) raise(hostErrBadParm, "a direct object cannot hold itself");
        if (h.isArray())
            for (QPDFObjectHandle item : h.aitems()) todo.push_back(item);
        else if (h.isDictionary())
            for (const auto& [k, v] : h.ditems()) todo.push_back(v);
    }
}

// Callers use names without the slash, while qpdf wants it; cosNameValue and cosDictEnum take it
// off again.
std::string key(const std::string& name) { return "/" + name; }

} // namespace

// The source is the memory that the QPDF was parsed from; it is kept here because qpdf reads
// objects from it later. It may be null for a document that has no such buffer.
uint32_t cosDocAdopt(std::shared_ptr<QPDF> qpdf, std::shared_ptr<const std::string> source) {
    auto rec = std::make_unique<CosDocRec>();
    rec->source = std::move(source);
    rec->qpdf = std::move(qpdf);
    return docs().add(std::move(rec));
}

uint32_t cosDocCreate() {
    auto q = std::make_shared<QPDF>();
    q->emptyPDF();
    return cosDocAdopt(std::move(q));
}

void cosDocClose(uint32_t doc) {
    CosDocRec& rec = docRec(doc);
    // Closing under a PDF document would leave its handle dangling, so the owner has to let go
    // first or use cosDocRelease, which skips this check.
    if (rec.pddoc != 0) raise(hostErrBadParm, "the Cos document belongs to an open PDF document");
    docs().remove(doc);
}

void cosDocRelease(uint32_t doc) { docs().remove(doc); }

void cosDocReleaseAll() {
    for (uint32_t doc : docs().ids()) docs().remove(doc);
}

bool cosDocValid(uint32_t doc) { return docs().find(doc) != nullptr; }

QPDF& cosDocQpdf(uint32_t doc) { return *docRec(doc).qpdf; }

std::shared_ptr<QPDF> cosDocQpdfShared(uint32_t doc) { return docRec(doc).qpdf; }

std::shared_ptr<const std::string> cosDocSource(uint32_t doc) { return docRec(doc).source; }

// Sets the owner and the function called after each write. A pddoc of 0 with an empty function
// undoes the binding.
void cosDocBind(uint32_t doc, uint32_t pddoc, std::function<void()> onWrite) {
    CosDocRec& rec = docRec(doc);
    rec.pddoc = pddoc;
    rec.onWrite = std::move(onWrite);
}

uint32_t cosDocOwner(uint32_t doc) { return docRec(doc).pddoc; }

CosPair cosDocGetRoot(uint32_t doc) {
    CosDocRec& rec = docRec(doc);
    return add(doc, rec, rec.qpdf->getRoot());
}

CosPair cosWrap(uint32_t doc, QPDFObjectHandle h) { return add(doc, docRec(doc), h); }

QPDFObjectHandle cosUnwrap(CosPair obj) { return resolve(obj).h; }

// Answers null for a stale or unknown pair where resolve would raise, so it can be used to test a
// pair first.
int32_t cosType(CosPair obj) {
    if (obj.isNull()) return kCosNull;
    CosDocRec* rec = docs().find(obj.doc);
    if (!rec || obj.id == 0 || obj.id > rec->objects.size()) return kCosNull;
    QPDFObjectHandle h = rec->objects[obj.id - 1];
    // Asking for the type can make qpdf read the object from the file, which may throw on damaged
    // data.
    try {
        if (h.isInteger()) return kCosInteger;
        if (h.isReal()) return kCosReal;
        if (h.isBool()) return kCosBoolean;
        if (h.isName()) return kCosName;
        if (h.isString()) return kCosString;
        if (h.isDictionary()) return kCosDict;
        if (h.isArray()) return kCosArray;
        if (h.isStream()) return kCosStream;
    } catch (const std::exception&) {
        // an object that cannot be read is no object
    }
    return kCosNull;
}

bool cosIsIndirect(CosPair obj) { return resolve(obj).h.isIndirect(); }

// Never raises: a layer that wrote an object into a document that has since
// closed learns from the answer that the object belongs elsewhere.
uint32_t cosGetDoc(CosPair obj) { return obj.doc; }

// Two numbers can stand for one direct object, so differing pairs are compared by qpdf's identity,
// not by content. Stale pairs with different numbers answer false through cosType and do not
// raise.
bool cosEqual(CosPair a, CosPair b) {
    if (a.doc == b.doc && a.id == b.id) return true;
    if (a.isNull() || b.isNull() || a.doc != b.doc || cosType(a) == kCosNull || cosType(b) == kCosNull) return false;
    return resolve(a).h.isSameObjectAs(resolve(b).h);
}

uint32_t cosHash(CosPair obj) {
    QPDFObjectHandle h = resolve(obj).h;
    if (h.isIndirect()) {
        QPDFObjGen og = h.getObjGen();
        // Object 10, generation 0, in document 2 gives 62 + 1310 + 0 = 1372; larger sums wrap,
        // which unsigned arithmetic allows.
        return obj.doc * 31u + static_cast<uint32_t>(og.getObj()) * 131u + static_cast<uint32_t>(og.getGen());
    }
    return obj.doc * 31u + obj.id;
}

CosPair cosNewInteger(uint32_t doc, bool indirect, int32_t value) {
    return make(doc, indirect, QPDFObjectHandle::newInteger(value));
}

CosPair cosNewReal(uint32_t doc, bool indirect, double value) {
    // PDF has no notation for infinity or NaN, and cosRealText would quietly write them as 0.
    if (!std::isfinite(value)) raise(hostErrBadParm, "a real number must be finite");
    return make(doc, indirect, QPDFObjectHandle::newReal(cosRealText(value)));
}

CosPair cosNewBoolean(uint32_t doc, bool indirect, bool value) {
    return make(doc, indirect, QPDFObjectHandle::newBool(value));
}

CosPair cosNewName(uint32_t doc, bool indirect, const std::string& name) {
    return make(doc, indirect, QPDFObjectHandle::newName(key(name)));
}

CosPair cosNewString(uint32_t doc, bool indirect, const std::string& bytes) {
    return make(doc, indirect, QPDFObjectHandle::newString(bytes));
}

CosPair cosNewArray(uint32_t doc, bool indirect) { return make(doc, indirect, QPDFObjectHandle::newArray()); }

CosPair cosNewDict(uint32_t doc, bool indirect) {
    return make(doc, indirect, QPDFObjectHandle::newDictionary());
}

CosPair cosNewStream(uint32_t doc, bool indirect, const std::string& data, bool encode, CosPair attrs,
                     CosPair encodeParams) {
    // PDF requires streams to be indirect objects.
    if (!indirect) raise(hostErrDirectStream);
    CosDocRec& rec = docRec(doc);
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    if (!attrs.isNull()) {
        dict = valueFor(doc, attrs);
        if (!dict.isDictionary()) raise(hostErrExpectedDict);
        // A stream's dictionary must be direct, and the copy keeps later changes to the stream out
        // of the original. A direct attrs dictionary is not copied.
        if (dict.isIndirect()) dict = dict.shallowCopy();
    }
    QPDFObjectHandle parms = encodeParams.isNull() ? QPDFObjectHandle::newNull() : valueFor(doc, encodeParams);
    // Made only after both arguments have passed their checks, so a refused call leaves no empty
    // stream in the document.
    QPDFObjectHandle stream = rec.qpdf->newStream();
    stream.replaceDict(dict);
    QPDFObjectHandle filter = dict.getKey("/Filter");
    // Flate counts when it is the sole filter, written as a name or as an array of one. A chain of
    // two filters does not match.
    bool flate = filter.isNameAndEquals("/FlateDecode") ||
                 (filter.isArray() && filter.getArrayNItems() == 1 &&
                  filter.getArrayItem(0).isNameAndEquals("/FlateDecode"));
    if (encode && flate) {
        std::string packed;
        Pl_String sink("cos stream", nullptr, packed);
        Pl_Flate deflate("cos stream", &sink, Pl_Flate::a_deflate);
        deflate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        // finish flushes the last compressed bytes into packed; reading packed before it would cut
        // the data short.
        deflate.finish();
        stream.replaceStreamData(packed, filter, parms.isNull() ? dict.getKey("/DecodeParms") : parms);
    } else if (encode) {
        // No filter we can apply: the data is stored as it is.
        stream.replaceStreamData(data, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    } else {
        // Without encode the caller's data is already in the form that /Filter names, so the
        // filter and its parameters stay as given.
        stream.replaceStreamData(data, filter, dict.getKey("/DecodeParms"));
    }
    written(&rec);
    return add(doc, rec, stream);
}

int32_t cosIntegerValue(CosPair obj) {
    QPDFObjectHandle h = resolve(obj).h;
    double v;
    if (h.isInteger()) {
        long long i = h.getIntValue();
        if (i < INT32_MIN || i > INT32_MAX) raise(hostErrIntegerRange);
        return static_cast<int32_t>(i);
    }
    if (!h.isReal()) raise(hostErrExpectedNumber);
    // Reals are cut towards zero: 2.9 gives 2 and -2.9 gives -2.
    v = std::trunc(h.getNumericValue());
    // The range is tested before the cast, since converting a double that does not fit is
    // undefined; the negated form also refuses NaN.
    if (!(v >= INT32_MIN && v <= INT32_MAX)) raise(hostErrIntegerRange);
    return static_cast<int32_t>(v);
}

double cosFloatValue(CosPair obj) {
    QPDFObjectHandle h = resolve(obj).h;
    if (!h.isNumber()) raise(hostErrExpectedNumber);
    return h.getNumericValue();
}

bool cosBooleanValue(CosPair obj) {
    QPDFObjectHandle h = resolve(obj).h;
    if (!h.isBool()) raise(hostErrExpectedBoolean);
    return h.getBoolValue();
}

std::string cosNameValue(CosPair obj) {
    QPDFObjectHandle h = resolve(obj).h;
    if (!h.isName()) raise(hostErrExpectedName);
    return h.getName().substr(1);
}

// The reference points into the record and lasts until the document goes, even when other strings
// are added. Another call with the same pair overwrites the text in place.
const std::string& cosStringValue(CosPair obj) {
    Resolved r = resolve(obj);
    if (!r.h.isString()) raise(hostErrExpectedString);
    return r.rec->strings[obj.id] = r.h.getStringValue();
}

int32_t cosArrayLength(CosPair arr) { return arrayOf(arr).h.getArrayNItems(); }

CosPair cosArrayGet(CosPair arr, int32_t index) {
    Resolved r = arrayOf(arr);
    // Reading outside the array answers the null pair, while insert and remove raise for a bad
    // index.
    if (index < 0 || index >= r.h.getArrayNItems()) return {};
    return add(arr.doc, *r.rec, r.h.getArrayItem(index));
}

// Writing past the end fills the gap with nulls: with length 2 and index 5, four nulls are
// appended and the last is replaced by the value. The checks come before the first change, so a
// refused put leaves the array as it was.
void cosArrayPut(CosPair arr, int32_t index, CosPair value) {
    Resolved r = arrayOf(arr);
    QPDFObjectHandle v = valueFor(arr.doc, value);
    if (index < 0) raise(hostErrBadIndex);
    refuseDirectCycle(r.h, v);
    while (r.h.getArrayNItems() <= index) r.h.appendItem(QPDFObjectHandle::newNull());
    r.h.setArrayItem(index, v);
    written(r.rec);
}

void cosArrayInsert(CosPair arr, int32_t index, CosPair value) {
    Resolved r = arrayOf(arr);
    QPDFObjectHandle v = valueFor(arr.doc, value);
    // The length itself is a valid index and means append: an array of 3 accepts 0 to 3.
    if (index < 0 || index > r.h.getArrayNItems()) raise(hostErrBadIndex);
    refuseDirectCycle(r.h, v);
    if (index == r.h.getArrayNItems())
        r.h.appendItem(v);
    else
        r.h.insertItem(index, v);
    written(r.rec);
}

void cosArrayRemoveNth(CosPair arr, int32_t index) {
    Resolved r = arrayOf(arr);
    if (index < 0 || index >= r.h.getArrayNItems()) raise(hostErrBadIndex);
    r.h.eraseItem(index);
    written(r.rec);
}

CosPair cosDictGet(CosPair dict, const std::string& k) {
    Resolved r = dictOf(dict);
    return add(dict.doc, *r.rec, r.h.getKey(key(k)));
}

void cosDictPut(CosPair dict, const std::string& k, CosPair value) {
    Resolved r = dictOf(dict);
    QPDFObjectHandle v = valueFor(dict.doc, value);
    refuseDirectCycle(r.h, v);
    if (v.isNull()) {
        // A dictionary cannot hold a direct null; PDF reads a null value as
        // an absent key, so the put leaves no older value behind.
        r.h.removeKey(key(k));
    } else {
        r.h.replaceKey(key(k), v);
    }
    written(r.rec);
}

// A key whose value reads as null, such as a reference to a missing object, counts as absent.
bool cosDictKnown(CosPair dict, const std::string& k) {
    Resolved r = dictOf(dict);
    return r.h.hasKey(key(k)) && !r.h.getKey(key(k)).isNull();
}

void cosDictRemove(CosPair dict, const std::string& k) {
    Resolved r = dictOf(dict);
    r.h.removeKey(key(k));
    written(r.rec);
}

bool cosDictEnum(CosPair dict, const std::function<bool(const std::string&, CosPair)>& proc) {
    Resolved r = dictOf(dict);
    // getKeys answers a set of its own, so proc may change the dictionary; a key it removed then
    // comes up with the null pair. The document must stay open throughout, because the record is
    // used at each step.
    for (const std::string& k : r.h.getKeys()) {
        CosPair value = add(dict.doc, *r.rec, r.h.getKey(k));
        if (!proc(k.substr(1), value)) return false;
    }
    return true;
}

// The pair shares the stream's dictionary, so a put through it changes the stream.
CosPair cosStreamDict(CosPair stream) {
    Resolved r = resolve(stream);
    if (!r.h.isStream()) raise(hostErrExpectedStream);
    return add(stream.doc, *r.rec, r.h.getDict());
}

std::optional<std::string> cosStreamData(CosPair stream, bool decoded) {
    Resolved r = resolve(stream);
    if (!r.h.isStream()) raise(hostErrExpectedStream);
    try {
        // The generalized level undoes general filters such as Flate and LZW; data behind an image
        // filter such as DCT cannot be decoded this way and ends in the catch.
        std::shared_ptr<Buffer> b = decoded ? r.h.getStreamData(qpdf_dl_generalized) : r.h.getRawStreamData();
        return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
    } catch (const std::exception& e) {
        logLine(std::string("stream data cannot be decoded: ") + e.what());
        return std::nullopt;
    }
}

// Counts the stored, still encoded bytes by reading them, not by trusting /Length; unreadable data
// gives 0.
int32_t cosStreamLength(CosPair stream) {
    std::optional<std::string> raw = cosStreamData(stream, false);
    return raw ? static_cast<int32_t>(raw->size()) : 0;
}

std::string cosRealText(double value) {
    if (value == 0 || !std::isfinite(value)) return "0";
    int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    // Aims at six significant digits: 12.3456789 has magnitude 1, so 4 places and "12.3457". From
    // a million up the whole part is kept in full, and 12 places is the limit for tiny values.
    int places = 5 - magnitude;
    if (places < 0) places = 0;
    if (places > 12) places = 12;
    char buf[64];
    // PDF numbers have no exponent form, so the fixed format is needed; to_chars also ignores the
    // locale.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, places);
    std::string text(buf, res.ptr);
    // Zeros go only after a decimal point, or "100" would shrink to "1". 2.5 is first "2.50000"
    // and ends as "2.5".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    // A tiny negative value such as -1e-13 rounds to "-0.000000000000" and is stripped to "-0".
    if (text == "-0" || text.empty()) text = "0";
    return text;
}

} // namespace hostpdf
