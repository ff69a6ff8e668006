// The script engine over duktape, in this order:
// - the native wrapper: duktape unwinds its errors with longjmp, so each
//   native function is a body and a wrapper that raises after it returned;
// - the records behind the handles (values, contexts, classes, objects, a
//   call's arguments and result) and the frame of a running call, whose
//   values die with it;
// - the one heap, its allocations counted against host.script-memory;
// - values between the engine's stack and the handle table (objects stay
//   reachable through the heap stash while a handle names them);
// - error values and the call of a class's native method: a frame, the
//   method, then its result or its pending error on the stack;
// - the host globals: `host` and the Doc object of a view;
// - a context's life: its init and exit procedures, its end (what it made
//   goes with it), and what a thrown value tells;
// - the entries the script table serves (es...), then the engine's limits and
//   runScript, one script in a fresh context under host.script-seconds.
#include "script.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <duktape.h>

#include "documents.h"
#include "errors.h"
#include "handles.h"
#include "text.h"
#include "watchdog.h"

namespace hostpdf {
namespace {

// duktape unwinds its errors with longjmp: every native function is split
// into a body that owns the C++ objects and a thin wrapper that throws
// only after the body has returned (body answer < 0: error on the stack).
void pushError(duk_context* t, int32_t kind, const std::string& message);

// A C++ exception must not cross duktape's frames: it becomes a script
// error, pushed once the handler has been left.
template <int (*Body)(duk_context*)>
duk_ret_t native(duk_context* t) {
    // Duktape reads the answer as a count of results: 0 gives the script undefined, 1 hands it the
    // value on top of the stack. A negative answer is this file's own signal that an error object
    // is on top.
    int r = 0;
    std::string failure;
    try {
        r = Body(t);
    } catch (const HostError& e) {
        failure = "host error " + std::to_string(e.code);
    } catch (const std::exception& e) {
        failure = std::string("internal error: ") + e.what();
    } catch (...) {
        failure = "internal error";
    }
    // An empty text means that the body came back by itself, with its result or its own error
    // already pushed. Otherwise the text becomes an OperationError (kind 14) and the wrapper
    // throws that instead.
    if (!failure.empty()) {
        pushError(t, 14, failure);
        r = -1;
    }
    if (r < 0) return duk_throw(t);
    return r;
}

// ---- records and frames

struct ValueRec {
    // The type decides which of the other members count: b for booleans, n for numbers, utf8 for
    // both string types, object or items for objects.
    int32_t type = kValUndefined;
    bool b = false;
    double n = 0;
    std::string utf8;
    // Handle of an engine object. Zero together with kValObject marks an array made by the host,
    // whose elements are in items.
    uint32_t object = 0;
    std::vector<uint32_t> items;  // arrays made by the host
    // These two keep the converted text alive for the pointers that the string getters return.
    // Such a pointer holds until the same value is converted again or its record is removed.
    std::string narrow;
    std::u16string wide;
};

// The stash entry under stashKey is what keeps the thread from being garbage collected, since
// runScript pops it from the main stack at once.
struct ContextRec {
    duk_context* thread = nullptr;
    std::string stashKey;
    std::map<std::string, uint32_t> classes;
};

// A method's position in the vector is stored in the script functions made for it, so entries may
// be appended but must not be reordered or removed while such functions exist.
struct ClassRec {
    uint32_t ctx;
    std::string name;
    std::vector<std::pair<std::string, ScriptMethod>> methods;
};

// The record and its heap stash entry belong together: removing one without the other leaves
// either an object that is never collected or a key that yields undefined.
struct ObjectRec {
    uint32_t ctx;
    std::string stashKey;
};

// The arguments stay on the engine's stack at indexes 0 to count - 1, so the record is useful only
// while the call runs.
struct ArgsRec {
    duk_context* t;
    duk_idx_t count;
};

// The kind says which member is meant. None, the state when a method sets nothing, gives the
// script undefined.
struct ResultRec {
    enum { None, String, Value, Null } kind = None;
    std::string utf8;
    uint32_t value = 0;
};

// One per running method call or init procedure: its values die with it.
struct Frame {
    uint32_t ctx = 0;
    std::vector<uint32_t> values;
    bool errorPending = false;
    int32_t kind = 0;
    std::string method;
    std::string message;
};

duk_context* g_heap = nullptr;
std::vector<Frame> g_frames;
std::vector<std::pair<ContextProc, ContextProc>> g_contextProcs;
// Leads from an engine thread back to its context handle. Only the main thread of a context is
// entered here, not coroutines that a script starts.
std::map<duk_context*, uint32_t> g_threads;
uint32_t g_stashCounter = 0;
// Values made outside any call die with the next context that ends.
std::vector<uint32_t> g_looseValues;

HandleTable<ValueRec>& values() {
    static HandleTable<ValueRec> t(host::kTagScriptValues);
    return t;
}
HandleTable<ContextRec>& contexts() {
    static HandleTable<ContextRec> t(host::kTagScriptContexts);
    return t;
}
HandleTable<ObjectRec>& objects() {
    static HandleTable<ObjectRec> t(host::kTagScriptObjects);
    return t;
}
HandleTable<ClassRec>& classes() {
    static HandleTable<ClassRec> t(host::kTagScriptClasses);
    return t;
}
HandleTable<ArgsRec>& argsTable() {
    static HandleTable<ArgsRec> t(host::kTagScriptArgs);
    return t;
}
HandleTable<ResultRec>& results() {
    static HandleTable<ResultRec> t(host::kTagScriptResults);
    return t;
}

// ---- the heap

void fatal(void*, const char* msg) {
    std::fprintf(stderr, "script engine: fatal error: %s\n", msg ? msg : "?");
    std::abort();
}

// The engine allocates through these, so that scripts together stay under
// the memory limit: past it an allocation fails and the engine raises its
// out-of-memory error in the script.
size_t g_memoryLimit = kDefaultScriptMemory;
// Counts the sizes the engine asked for, without the headers in front of the blocks.
size_t g_memoryUsed = 0;
// The size is kept in front of the block, and a header as large as the strictest alignment leaves
// the pointer given to the engine as well aligned as malloc's own.
constexpr size_t kAllocHeader = alignof(std::max_align_t);
void* scriptAlloc(void*, duk_size_t size) {
    // With a limit of 1000 and 900 in use, 100 bytes are left and a request for 101 fails. The min
    // matters when the limit was lowered below the use: the rest is then 0 instead of wrapping
    // round to a huge unsigned number.
    if (size > g_memoryLimit - std::min(g_memoryLimit, g_memoryUsed)) return nullptr;
    auto* p = static_cast<unsigned char*>(std::malloc(size + kAllocHeader));
    if (!p) return nullptr;
    std::memcpy(p, &size, sizeof size);
    g_memoryUsed += size;
    return p + kAllocHeader;
}
size_t allocSize(void* ptr) {
    size_t size = 0;
    std::memcpy(&size, static_cast<unsigned char*>(ptr) - kAllocHeader, sizeof size);
    return size;
}
void scriptFree(void*, void* ptr) {
    if (!ptr) return;
    g_memoryUsed -= allocSize(ptr);
    std::free(static_cast<unsigned char*>(ptr) - kAllocHeader);
}
void* scriptRealloc(void* udata, void* ptr, duk_size_t size) {
    if (!ptr) return scriptAlloc(udata, size);
    // Size zero means free here, as the engine expects of a realloc function; null is then no
    // failure.
    if (size == 0) {
        scriptFree(udata, ptr);
        return nullptr;
    }
    const size_t old = allocSize(ptr);
    // Only the growth is held against the limit: going from 64 to 100 bytes needs 36 free, and
    // shrinking passes even when the limit is exceeded. On a null answer the old block, its header
    // and the count stay as they were.
    if (size > old && size - old > g_memoryLimit - std::min(g_memoryLimit, g_memoryUsed)) return nullptr;
    auto* p = static_cast<unsigned char*>(std::realloc(static_cast<unsigned char*>(ptr) - kAllocHeader, size + kAllocHeader));
    if (!p) return nullptr;
    std::memcpy(p, &size, sizeof size);
    g_memoryUsed = g_memoryUsed - old + size;
    return p + kAllocHeader;
}

double g_timeLimit = kDefaultScriptSeconds;

// One heap, made at first use, serves all contexts. That is why the memory count spans scripts and
// why a stash entry can be read from any thread.
duk_context* heap() {
    if (!g_heap) g_heap = duk_create_heap(scriptAlloc, scriptRealloc, scriptFree, nullptr, fatal);
    return g_heap;
}

duk_context* threadOf(uint32_t ctx) { return contexts().get(ctx).thread; }

// ---- values

uint32_t newValue(ValueRec rec) {
    // The innermost running frame becomes the owner, so a handle made in a nested call is gone
    // when that nested call ends, not when the outer one does.
    uint32_t id = values().add(std::make_unique<ValueRec>(std::move(rec)));
    if (!g_frames.empty())
        g_frames.back().values.push_back(id);
    else
        g_looseValues.push_back(id);
    return id;
}

std::string stashPut(duk_context* t, duk_idx_t idx) {
    // A relative index would shift with the next push: -1 would then name the stash itself instead
    // of the value to be kept.
    idx = duk_normalize_index(t, idx);
    std::string key = "h" + std::to_string(++g_stashCounter);
    duk_push_heap_stash(t);
    duk_dup(t, idx);
    duk_put_prop_lstring(t, -2, key.data(), key.size());
    duk_pop(t);
    return key;
}

void stashGet(duk_context* t, const std::string& key) {
    duk_push_heap_stash(t);
    duk_get_prop_lstring(t, -1, key.data(), key.size());
    // Takes the stash out from under the value, so that exactly one new item is left on the stack.
    // An unknown key leaves undefined.
    duk_remove(t, -2);
}

void stashDrop(duk_context* t, const std::string& key) {
    duk_push_heap_stash(t);
    duk_del_prop_lstring(t, -1, key.data(), key.size());
    duk_pop(t);
}

// Each call makes a new handle with its own stash entry, even for an object that already has one,
// so two handles may name the same object and cannot be compared to tell.
uint32_t newObjectRef(uint32_t ctx, duk_context* t, duk_idx_t idx) {
    return objects().add(std::make_unique<ObjectRec>(ObjectRec{ctx, stashPut(t, idx)}));
}

std::string stringAt(duk_context* t, duk_idx_t idx) {
    duk_size_t len = 0;
    // The length is passed along, so zero bytes inside a string survive. Anything that is not a
    // string gives null here and an empty answer.
    const char* s = duk_get_lstring(t, idx, &len);
    return s ? std::string(s, len) : std::string();
}

bool ascii(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Copies primitive values out of the engine; for objects it takes a stash reference, which lasts
// until the context ends, longer than the value record that carries it.
ValueRec readValue(uint32_t ctx, duk_context* t, duk_idx_t idx) {
    ValueRec v;
    switch (duk_get_type(t, idx)) {
    case DUK_TYPE_BOOLEAN:
        v.type = kValBoolean;
        v.b = duk_get_boolean(t, idx) != 0;
        break;
    case DUK_TYPE_NUMBER:
        v.type = kValNumber;
        v.n = duk_get_number(t, idx);
        break;
    case DUK_TYPE_STRING:
        v.utf8 = stringAt(t, idx);
        v.type = ascii(v.utf8) ? kValAsciiString : kValString;
        break;
    case DUK_TYPE_NULL:
        v.type = kValNull;
        break;
    case DUK_TYPE_OBJECT:
    case DUK_TYPE_BUFFER:
    case DUK_TYPE_POINTER:
    case DUK_TYPE_LIGHTFUNC:
        v.type = kValObject;
        v.object = newObjectRef(ctx, t, idx);
        break;
    // Covers undefined and also an index beyond the top of the stack.
    default:
        v.type = kValUndefined;
    }
    return v;
}

// Pushes exactly one item whatever happens, which the callers' stack arithmetic relies on. A
// handle whose value has died becomes undefined.
void pushValue(duk_context* t, uint32_t id) {
    ValueRec* v = values().find(id);
    if (!v) {
        duk_push_undefined(t);
        return;
    }
    switch (v->type) {
    case kValBoolean:
        duk_push_boolean(t, v->b);
        break;
    case kValNumber:
        duk_push_number(t, v->n);
        break;
    case kValAsciiString:
    case kValString:
        duk_push_lstring(t, v->utf8.data(), v->utf8.size());
        break;
    case kValNull:
        duk_push_null(t);
        break;
    case kValObject:
        if (v->object) {
            stashGet(t, objects().get(v->object).stashKey);
        } else {
            // A host array has no engine object behind it: a new script array is built at each
            // push, so pushing the same value twice gives the script two distinct arrays.
            duk_idx_t arr = duk_push_array(t);
            for (size_t i = 0; i < v->items.size(); ++i) {
                // The recursion handles arrays inside arrays. An element whose value has been
                // removed meanwhile turns up as undefined, and the positions of the others do not
                // move.
                pushValue(t, v->items[i]);
                duk_put_prop_index(t, arr, static_cast<duk_uarridx_t>(i));
            }
        }
        break;
    default:
        duk_push_undefined(t);
    }
}

// ---- errors and method calls

const char* errorName(int32_t kind) {
    switch (kind) {
    case 1: return "ArgumentTypeError";
    case 5: return "MissingArgumentError";
    case 13: return "InvalidDocumentError";
    case 14: return "OperationError";
    default: return "HostScriptError";
    }
}

// Used by esRaiseError when the method gives no text or an empty one: kind 5 from a method "find"
// reads "find: a required argument is missing".
std::string defaultMessage(int32_t kind, const std::string& method) {
    switch (kind) {
    case 1: return method + ": an argument has the wrong type";
    case 5: return method + ": a required argument is missing";
    case 13: return method + ": the document object is not valid";
    case 14: return method + ": the operation failed";
    default: return method + ": the host reported an error";
    }
}

// Leaves an Error with name, message and kind on the stack.
void pushError(duk_context* t, int32_t kind, const std::string& message) {
    // "%s": the message is text, never a format.
    duk_push_error_object(t, DUK_ERR_ERROR, "%s", message.c_str());
    // An own name property hides the plain "Error" inherited from the prototype. Together with
    // message and kind it is what describeError reads back if the script does not catch the error.
    duk_push_string(t, errorName(kind));
    duk_put_prop_string(t, -2, "name");
    duk_push_int(t, kind);
    duk_put_prop_string(t, -2, "kind");
}

// Needs a frame to be there. Handles made during the call stop resolving now, so a native method
// must not keep them for a later call.
void endFrame() {
    for (uint32_t id : g_frames.back().values) values().remove(id);
    g_frames.pop_back();
}

uint32_t contextOfThread(duk_context* t) {
    auto it = g_threads.find(t);
    return it == g_threads.end() ? 0 : it->second;
}

// The one native function behind all class methods: which class and method is meant comes from two
// properties stored on the function object by esObjectNewOfClass.
int methodBody(duk_context* t) {
    duk_push_current_function(t);
    // A key starting with the byte FF is hidden from ordinary script code in duktape. The literal
    // is split because the hex escape would otherwise swallow the following c as another digit.
    duk_get_prop_string(t, -1, "\xFF" "cls");
    auto clsId = static_cast<uint32_t>(duk_get_uint(t, -1));
    duk_get_prop_string(t, -2, "\xFF" "idx");
    auto index = static_cast<size_t>(duk_get_uint(t, -1));
    // The stack must be back to the bare arguments here, because its height is taken below as the
    // argument count.
    duk_pop_3(t);
    ClassRec* cls = classes().find(clsId);
    if (!cls || index >= cls->methods.size()) {
        pushError(t, 14, "the method's class no longer exists");
        return -1;
    }
    // Name and procedure are copied, since the method may itself add methods to a class, which can
    // move the vector's elements.
    std::string name = cls->methods[index].first;
    ScriptMethod method = cls->methods[index].second;
    // A method called from a coroutine finds no entry for its thread and falls back on the context
    // in which the class was made.
    uint32_t ctx = contextOfThread(t);
    if (!ctx) ctx = cls->ctx;

    // The frame must exist before the method runs: new values are charged to it and esRaiseError
    // writes into it.
    g_frames.push_back(Frame{ctx, {}, false, 0, name, {}});
    uint32_t args = argsTable().add(std::make_unique<ArgsRec>(ArgsRec{t, duk_get_top(t)}));
    uint32_t result = results().add(std::make_unique<ResultRec>());
    bool ok = false;
    try {
        ok = method(ctx, name.c_str(), args, result);
    } catch (const std::exception& e) {
        logLine("script method " + name + " let an exception escape: " + e.what());
        g_frames.back().errorPending = true;
        g_frames.back().kind = 14;
        g_frames.back().message = "internal error in " + name;
    } catch (...) {
        logLine("script method " + name + " let an exception escape");
        g_frames.back().errorPending = true;
        g_frames.back().kind = 14;
        g_frames.back().message = "internal error in " + name;
    }
    // Taken only now, because nested calls push frames during the method and may move the vector's
    // storage, which would leave an earlier reference dangling.
    Frame& f = g_frames.back();
    int answer = 1;
    // A pending error wins over any result the method has set and over its answer of true.
    if (f.errorPending) {
        pushError(t, f.kind, f.message);
        answer = -1;
    } else {
        ResultRec& r = results().get(result);
        if (!ok) logLine("script method " + name + " answered false without an error");
        // When the method answers false without an error, a result it may have set is ignored and
        // the script gets undefined.
        if (!ok || r.kind == ResultRec::None)
            duk_push_undefined(t);
        else if (r.kind == ResultRec::String)
            duk_push_lstring(t, r.utf8.data(), r.utf8.size());
        else if (r.kind == ResultRec::Null)
            duk_push_null(t);
        else
            pushValue(t, r.value);
    }
    // The result has to be on the engine's stack by now, because a value set with esResultSetValue
    // normally belongs to this frame and is removed by endFrame.
    argsTable().remove(args);
    results().remove(result);
    endFrame();
    return answer;
}

// ---- host globals

void pushDoc(duk_context* t, uint32_t avdoc);

// Gives the view behind the script's `this`, or 0. The stack is left as it was found on each path.
uint32_t thisView(duk_context* t, uint32_t* pddoc = nullptr) {
    duk_push_this(t);
    // A property read on undefined would throw past the caller's C++ frames.
    if (!duk_is_object(t, -1)) {
        duk_pop(t);
        if (pddoc) *pddoc = 0;
        return 0;
    }
    // On an object that is no Doc the property is missing, duk_get_uint reads 0 from the undefined
    // and the check below decides. This happens when a script calls a Doc method on some other
    // object.
    duk_get_prop_string(t, -1, "\xFF" "av");
    auto av = static_cast<uint32_t>(duk_get_uint(t, -1));
    duk_get_prop_string(t, -2, "\xFF" "pd");
    if (pddoc) *pddoc = static_cast<uint32_t>(duk_get_uint(t, -1));
    duk_pop_3(t);
    // Checked at each use, because a script can hold on to a Doc object after its view was closed.
    return avDocValid(av) ? av : 0;
}

// The answer of -1 is meant to be returned straight on by the body, so that the wrapper throws the
// error pushed here.
int invalidDoc(duk_context* t, const char* method) {
    pushError(t, 13, std::string(method) + ": the document object is not valid");
    return -1;
}

int hostFailure(duk_context* t, const char* method, const HostError& f) {
    pushError(t, 14, std::string(method) + ": host error " + std::to_string(f.code) + ": " + host::errorText(f.code));
    return -1;
}

// There is no conversion to text: a number or undefined gives an empty path, which the callers
// report as a wrong argument type, just like an empty string.
std::string pathArgument(duk_context* t, duk_idx_t idx) {
    return duk_is_string(t, idx) ? stringAt(t, idx) : std::string();
}

int docPath(duk_context* t) {
    uint32_t av = thisView(t);
    if (!av) return invalidDoc(t, "path");
    const std::string& p = pdDocPath(avDocGetPDDoc(av));
    duk_push_lstring(t, p.data(), p.size());
    return 1;
}

int docTitle(duk_context* t) {
    uint32_t av = thisView(t);
    if (!av) return invalidDoc(t, "title");
    duk_push_string(t, avDocTitle(av).c_str());
    return 1;
}

int docPageCount(duk_context* t) {
    uint32_t av = thisView(t);
    if (!av) return invalidDoc(t, "pageCount");
    duk_push_int(t, pdDocNumPages(avDocGetPDDoc(av)));
    return 1;
}

int docModified(duk_context* t) {
    uint32_t av = thisView(t);
    if (!av) return invalidDoc(t, "modified");
    duk_push_boolean(t, (pdDocGetFlags(avDocGetPDDoc(av)) & kDocModified) != 0);
    return 1;
}

int docSave(duk_context* t) {
    uint32_t av = thisView(t);
    if (!av) return invalidDoc(t, "save");
    try {
        SaveRequest r;
        r.flags = kSaveFull;
        pdDocSave(avDocGetPDDoc(av), r);
    } catch (const HostError& f) {
        return hostFailure(t, "save", f);
    }
    return 0;
}

int docSaveAs(duk_context* t) {
    std::string path = pathArgument(t, 0);
    uint32_t av = thisView(t);
    if (!av) return invalidDoc(t, "saveAs");
    if (path.empty()) {
        pushError(t, 1, "saveAs: an argument has the wrong type");
        return -1;
    }
    try {
        SaveRequest r;
        r.flags = kSaveFull;
        r.path = HostPath::fromUser(path);
        pdDocSave(avDocGetPDDoc(av), r);
    } catch (const HostError& f) {
        return hostFailure(t, "saveAs", f);
    }
    return 0;
}

int docClose(duk_context* t) {
    // A call without an argument counts as false, since duktape fills the one declared parameter
    // with undefined: `close()` closes without saving.
    bool save = duk_to_boolean(t, 0) != 0;
    uint32_t av = thisView(t);
    if (!av) return invalidDoc(t, "close");
    try {
        // Saving comes first, so when it raises a host error the close is skipped and the script
        // gets the error with the view still open.
        if (save) {
            SaveRequest r;
            r.flags = kSaveFull;
            pdDocSave(avDocGetPDDoc(av), r);
        }
        avDocClose(av, true);
    } catch (const HostError& f) {
        return hostFailure(t, "close", f);
    }
    return 0;
}

int docBringToFront(duk_context* t) {
    uint32_t av = thisView(t);
    if (!av) return invalidDoc(t, "bringToFront");
    avDocBringToFront(av);
    return 0;
}

// The index must be absolute, as two items are pushed before it is used; duk_def_prop takes both
// off again. No setter is defined, so a script's assignment does not change the property.
void defineGetter(duk_context* t, duk_idx_t obj, const char* name, duk_c_function getter) {
    duk_push_string(t, name);
    duk_push_c_function(t, getter, 0);
    duk_def_prop(t, obj, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_ENUMERABLE);
}

// With a fixed nargs duktape pads missing arguments with undefined and drops extra ones, so a body
// declared with 1 can read index 0 without checking the count.
void defineMethod(duk_context* t, duk_idx_t obj, const char* name, duk_c_function f, duk_idx_t nargs) {
    duk_push_c_function(t, f, nargs);
    duk_put_prop_string(t, obj, name);
}

// Builds a new object at each call, so two reads of `host.activeDocument` are not equal under
// `===` even for the same view.
void pushDoc(duk_context* t, uint32_t avdoc) {
    duk_idx_t obj = duk_push_object(t);
    duk_push_uint(t, avdoc);
    duk_put_prop_string(t, obj, "\xFF" "av");
    duk_push_uint(t, avDocGetPDDoc(avdoc));
    // The document handle as it was when the object was made, read by esObjectGetHostObject. The
    // Doc's own methods ask the view for its document again instead.
    duk_put_prop_string(t, obj, "\xFF" "pd");
    defineGetter(t, obj, "path", native<docPath>);
    defineGetter(t, obj, "title", native<docTitle>);
    defineGetter(t, obj, "pageCount", native<docPageCount>);
    defineGetter(t, obj, "modified", native<docModified>);
    defineMethod(t, obj, "save", native<docSave>, 0);
    defineMethod(t, obj, "saveAs", native<docSaveAs>, 1);
    defineMethod(t, obj, "close", native<docClose>, 1);
    defineMethod(t, obj, "bringToFront", native<docBringToFront>, 0);
}

int hostOpenDocument(duk_context* t) {
    std::string path = pathArgument(t, 0);
    if (path.empty()) {
        pushError(t, 1, "openDocument: an argument has the wrong type");
        return -1;
    }
    uint32_t av;
    try {
        av = avDocOpenFromFile(path);
    } catch (const HostError& f) {
        return hostFailure(t, "openDocument", f);
    }
    pushDoc(t, av);
    return 1;
}

int hostActiveDocument(duk_context* t) {
    uint32_t av = avAppGetActiveDoc();
    if (av)
        pushDoc(t, av);
    else
        duk_push_null(t);
    return 1;
}

int hostDocuments(duk_context* t) {
    duk_idx_t arr = duk_push_array(t);
    duk_uarridx_t i = 0;
    for (uint32_t av : avAppDocs()) {
        pushDoc(t, av);
        duk_put_prop_index(t, arr, i++);
    }
    return 1;
}

int hostPrint(duk_context* t) {
    // The safe conversion also copes with objects whose toString throws: the script then prints
    // the error's text and no error leaves this function.
    std::string text = duk_safe_to_string(t, 0);
    if (scriptHost().print)
        scriptHost().print(text);
    else
        std::printf("%s\n", text.c_str());
    return 0;
}

int hostQuit(duk_context*) {
    if (scriptHost().quit) scriptHost().quit();
    return 0;
}

int hostVersion(duk_context* t) {
    duk_push_string(t, scriptHost().version.c_str());
    return 1;
}

int hostLanguage(duk_context* t) {
    duk_push_string(t, scriptHost().language.c_str());
    return 1;
}

void defineHostGlobals(duk_context* t) {
    duk_push_global_object(t);
    duk_idx_t host = duk_push_object(t);
    defineMethod(t, host, "openDocument", native<hostOpenDocument>, 1);
    defineMethod(t, host, "print", native<hostPrint>, 1);
    defineMethod(t, host, "quit", native<hostQuit>, 0);
    defineGetter(t, host, "activeDocument", native<hostActiveDocument>);
    defineGetter(t, host, "documents", native<hostDocuments>);
    defineGetter(t, host, "version", native<hostVersion>);
    defineGetter(t, host, "language", native<hostLanguage>);
    // The global object lies just below `host`; the put consumes `host`, and the pop after it
    // restores the stack.
    duk_put_prop_string(t, -2, "host");
    duk_pop(t);
}

// ---- contexts

void runContextProcs(uint32_t ctx, bool init) {
    // Runs over a copy, so a procedure may register further ones without upsetting the loop; those
    // take part from the next pass on.
    for (const auto& procs : std::vector(g_contextProcs)) {
        const ContextProc& p = init ? procs.first : procs.second;
        if (!p) continue;
        // The frame gives the procedure an owner for its values and lets esRaiseError accept this
        // context; endFrame then clears both away.
        g_frames.push_back(Frame{ctx, {}, false, 0, init ? "context init" : "context exit", {}});
        bool ok = false;
        try {
            ok = p(ctx);
        } catch (const std::exception& e) {
            logLine(std::string("script context procedure let an exception escape: ") + e.what());
        } catch (...) {
            logLine("script context procedure let an exception escape");
        }
        // A failed init procedure is logged and nothing more: the remaining procedures and the
        // script still run.
        if (!ok && init) logLine("a script context init procedure answered false");
        endFrame();
    }
}

void endContext(uint32_t ctx) {
    ContextRec& c = contexts().get(ctx);
    duk_context* t = c.thread;
    // Objects are found by their context, because script methods may have made any number of
    // references in the course of the run.
    for (uint32_t id : objects().ids()) {
        ObjectRec* o = objects().find(id);
        if (o->ctx == ctx) {
            stashDrop(t, o->stashKey);
            objects().remove(id);
        }
    }
    for (uint32_t id : classes().ids())
        if (classes().find(id)->ctx == ctx) classes().remove(id);
    // Loose values carry no context, so those made between two runs also go here, whichever
    // context ends first.
    for (uint32_t id : g_looseValues) values().remove(id);
    g_looseValues.clear();
    // Without this, a later thread placed at the same address could be taken for one of the ended
    // context.
    g_threads.erase(t);
    // Copied first, as removing the record destroys the string that c refers to.
    std::string key = c.stashKey;
    contexts().remove(ctx);
    // Goes through the main thread: once this entry is gone nothing here keeps the context's own
    // thread alive, so it must not be the one doing the deletion.
    stashDrop(heap(), key);
}

// The thrown value's name, message and kind, read under protection: they
// may be getters that throw.
duk_ret_t errorParts(duk_context* t, void*) {
    // The indexes step down because each read pushes one more item above the error: it lies at -1,
    // then -2, then -3.
    duk_get_prop_string(t, -1, "name");
    duk_get_prop_string(t, -2, "message");
    duk_get_prop_string(t, -3, "kind");
    return 3;
}

// [object key value]: the put, under protection.
// (duk_safe_call keeps the caller's frame: indexes from the top.)
duk_ret_t putProperty(duk_context* t, void*) {
    // Of the three items the object is at -3, the key at -2 and the value at -1; the put consumes
    // the upper two.
    duk_put_prop(t, -3);
    return 0;
}

// Name, message and kind of a thrown value at the top of the stack.
void describeError(duk_context* t, ScriptOutcome& out) {
    out.ok = false;
    out.errorName = "Error";
    if (duk_is_object(t, -1)) {
        // The protected call consumes its argument, so it works on a copy and the original stays
        // for the fallback at the end.
        duk_dup(t, -1);
        // Three slots are left on success and on failure alike, hence the same pop on both ways.
        // In the order pushed they are name at -3, message at -2 and kind at -1.
        if (duk_safe_call(t, errorParts, nullptr, 1, 3) == DUK_EXEC_SUCCESS) {
            if (duk_is_string(t, -3)) out.errorName = stringAt(t, -3);
            out.message = duk_is_string(t, -2) ? stringAt(t, -2) : "";
            out.kind = duk_is_number(t, -1) ? duk_get_int(t, -1) : 0;
            duk_pop_3(t);
            return;
        }
        duk_pop_3(t);
    }
    // Reached for thrown values that are no objects and for objects whose properties cannot be
    // read: `throw "x"` gives the name "Error" and the message "x".
    out.message = duk_safe_to_string(t, -1);
}

ValueRec* value(uint32_t id) { return &values().get(id); }

} // namespace

// ---- the entries

uint32_t esRuntime() { return 1; }
uint32_t esContextGetRuntime(uint32_t ctx) {
    contexts().get(ctx);
    return esRuntime();
}

uint32_t esContextGetGlobal(uint32_t ctx) {
    duk_context* t = threadOf(ctx);
    duk_push_global_object(t);
    uint32_t id = newObjectRef(ctx, t, -1);
    duk_pop(t);
    return id;
}

void esRegisterContextProcs(ContextProc init, ContextProc exit) {
    // Kept in order of registration, and that order serves for exit as well as for init. The
    // procedures apply to contexts started later; either one may be empty and is then skipped.
    g_contextProcs.emplace_back(std::move(init), std::move(exit));
}

uint32_t esClassNew(uint32_t ctx, const std::string& name) {
    contexts().get(ctx);
    return classes().add(std::make_unique<ClassRec>(ClassRec{ctx, name, {}}));
}

void esClassAddMethod(uint32_t cls, const std::string& name, ScriptMethod method) {
    if (!method) raise(hostErrBadParm, "script method without a procedure");
    // Objects made before this call do not gain the method, since esObjectNewOfClass builds the
    // functions from the list as it stands at that moment.
    classes().get(cls).methods.emplace_back(name, std::move(method));
}

void esContextDefineClass(uint32_t ctx, uint32_t cls, const std::string& name) {
    classes().get(cls);
    contexts().get(ctx).classes[name] = cls;
}

uint32_t esObjectNewOfClass(uint32_t ctx, uint32_t cls) {
    ClassRec& c = classes().get(cls);
    duk_context* t = threadOf(ctx);
    duk_idx_t obj = duk_push_object(t);
    duk_idx_t proto = duk_push_object(t);
    for (size_t i = 0; i < c.methods.size(); ++i) {
        // DUK_VARARGS leaves the stack as high as the number of arguments really passed, which
        // methodBody reports as the count.
        duk_push_c_function(t, native<methodBody>, DUK_VARARGS);
        duk_push_uint(t, cls);
        duk_put_prop_string(t, -2, "\xFF" "cls");
        duk_push_uint(t, static_cast<duk_uint_t>(i));
        duk_put_prop_string(t, -2, "\xFF" "idx");
        duk_put_prop_lstring(t, proto, c.methods[i].first.data(), c.methods[i].first.size());
    }
    // Takes the prototype off the stack, so one pop of the object below is enough to balance it.
    // The prototype is not shared: each object gets its own.
    duk_set_prototype(t, obj);
    uint32_t id = newObjectRef(ctx, t, obj);
    duk_pop(t);
    return id;
}

void esObjectSetProperty(uint32_t obj, uint32_t key, uint32_t val) {
    ObjectRec& o = objects().get(obj);
    ValueRec* k = value(key);
    // The value may also be an object itself (a new object of a class).
    ObjectRec* asObject = objects().find(val);
    if (!asObject) value(val);
    duk_context* t = threadOf(o.ctx);
    stashGet(t, o.stashKey);
    // A numeric key loses its fraction: 2.0 and 2.9 both become "2". For the other types the
    // value's text is the key.
    std::string name = k->type == kValNumber ? std::to_string(static_cast<long long>(k->n)) : k->utf8;
    duk_push_lstring(t, name.data(), name.size());
    if (asObject)
        stashGet(t, asObject->stashKey);
    else
        pushValue(t, val);
    // A read-only property or a throwing setter must not unwind past us.
    if (duk_safe_call(t, putProperty, nullptr, 3, 1) != DUK_EXEC_SUCCESS) {
        // The failed call left the error in place of the three items. Its text is copied and the
        // slot popped before raising, so the thread's stack stays level for whoever catches this.
        std::string why = duk_safe_to_string(t, -1);
        duk_pop(t);
        raise(hostErrBadParm, "cannot set the property " + name + ": " + why);
    }
    // One result slot was asked for, so an undefined is there even though putProperty returns
    // nothing.
    duk_pop(t);
}

// Answers 0 for an unknown object, for a kind other than "PDDoc", for an object without the hidden
// handle and for a document that is no longer valid.
uint32_t esObjectGetHostObject(uint32_t obj, const std::string& kind) {
    ObjectRec* o = objects().find(obj);
    if (!o || kind != "PDDoc") return 0;
    duk_context* t = threadOf(o->ctx);
    stashGet(t, o->stashKey);
    uint32_t pd = 0;
    if (duk_is_object(t, -1)) {
        duk_get_prop_string(t, -1, "\xFF" "pd");
        pd = static_cast<uint32_t>(duk_get_uint(t, -1));
        duk_pop(t);
    }
    duk_pop(t);
    return pdDocValid(pd) ? pd : 0;
}

uint32_t esValueNew() { return newValue({}); }

uint32_t esValueFromNumber(double n) {
    ValueRec v;
    v.type = kValNumber;
    v.n = n;
    return newValue(std::move(v));
}

uint32_t esValueFromString(const std::string& narrow) {
    ValueRec v;
    v.utf8 = utf16ToUtf8(fromHostCodePage(narrow), true);
    // Judged on the converted text, so the type matches what readValue would give for the same
    // string coming from a script.
    v.type = ascii(v.utf8) ? kValAsciiString : kValString;
    return newValue(std::move(v));
}

// The array stores handles, not copies, so the items must live until it is pushed. A count of zero
// or less makes an empty array.
uint32_t esArrayNew(const uint32_t* items, int32_t count) {
    ValueRec v;
    v.type = kValObject;
    for (int32_t i = 0; i < count; ++i) {
        value(items[i]);
        v.items.push_back(items[i]);
    }
    return newValue(std::move(v));
}

int32_t esValueGetType(uint32_t v) { return value(v)->type; }

bool esValueGetBool(uint32_t v) {
    ValueRec* r = value(v);
    switch (r->type) {
    case kValBoolean: return r->b;
    // The comparison with itself is false just for NaN, which counts as false as it does in a
    // script. By the same rules the string "0" is true and an empty one false.
    case kValNumber: return r->n != 0 && r->n == r->n;
    case kValAsciiString:
    case kValString: return !r->utf8.empty();
    case kValObject: return true;
    default: return false;
    }
}

// Reads the stored text and converts nothing else: for a number or a boolean the answer is an
// empty string.
const char* esValueGetString(uint32_t v) {
    ValueRec* r = value(v);
    r->narrow = toHostCodePage(utf8ToUtf16(r->utf8));
    return r->narrow.c_str();
}

const char16_t* esValueGetWideString(uint32_t v) {
    ValueRec* r = value(v);
    r->wide = utf8ToUtf16(r->utf8);
    return r->wide.c_str();
}

uint32_t esValueGetObject(uint32_t v) {
    ValueRec* r = value(v);
    // Also 0 for an array made by esArrayNew, which has no engine object of its own.
    return r->type == kValObject ? r->object : 0;
}

int32_t esArgsCount(uint32_t args) { return argsTable().get(args).count; }

// Both index and holder are value handles: the number is read from the first, and the second's
// whole record is overwritten. With two arguments, index 1 is served and index 2 answers false,
// leaving the holder as it was.
bool esArgsGet(uint32_t args, uint32_t index, uint32_t holder) {
    ArgsRec& a = argsTable().get(args);
    ValueRec* i = value(index);
    ValueRec* h = value(holder);
    if (i->type != kValNumber || i->n < 0 || i->n >= a.count) return false;
    *h = readValue(contextOfThread(a.t), a.t, static_cast<duk_idx_t>(i->n));
    return true;
}

void esResultSetString(uint32_t result, const std::string& narrow) {
    ResultRec& r = results().get(result);
    r.kind = ResultRec::String;
    r.utf8 = utf16ToUtf8(fromHostCodePage(narrow), true);
}

void esResultSetValue(uint32_t result, uint32_t v) {
    value(v);
    ResultRec& r = results().get(result);
    r.kind = ResultRec::Value;
    // Just the handle is noted; the value is read after the method has returned, so changes made
    // to it until then still reach the script.
    r.value = v;
}

void esResultSetNull(uint32_t result) { results().get(result).kind = ResultRec::Null; }

// Throws nothing itself: it marks the frame, and methodBody raises the error once the method has
// returned. The answer is false in all cases, so a method can end with `return esRaiseError(...)`.
bool esRaiseError(uint32_t ctx, const char* methodName, int32_t kind, const char* message) {
    std::string method = methodName ? methodName : "";
    // Only the innermost frame may be marked, and only by its own context; otherwise the error
    // would surface in a call it does not belong to.
    if (g_frames.empty() || g_frames.back().ctx != ctx) {
        logLine("script error raised outside a method call: " + method);
        return false;
    }
    Frame& f = g_frames.back();
    f.errorPending = true;
    f.kind = kind;
    f.message = message && *message ? message : defaultMessage(kind, method);
    return false;
}

// ---- limits and runs

void resetScriptEngine() {
    g_contextProcs.clear();
    setScriptLimits(kDefaultScriptMemory, kDefaultScriptSeconds);
}

void setScriptLimits(size_t memoryBytes, double seconds) {
    // Takes effect with the next allocation, even in a heap that already uses more: blocks in use
    // stay, and growth fails until enough is freed. The time limit is read when a run starts its
    // watchdog.
    g_memoryLimit = memoryBytes;
    g_timeLimit = seconds;
}

ScriptHost& scriptHost() {
    static ScriptHost host;
    return host;
}

std::string ScriptOutcome::errorLine() const {
    // For example "OperationError (kind 14): save: the operation failed".
    return errorName + " (kind " + std::to_string(kind) + "): " + message;
}

ScriptOutcome runScript(const std::string& source, const std::string& fileName) {
    duk_context* main = heap();
    // A new global environment for each run keeps one script's variables and changed built-ins
    // away from the next.
    duk_push_thread_new_globalenv(main);
    duk_context* t = duk_get_context(main, -1);
    auto rec = std::make_unique<ContextRec>();
    rec->thread = t;
    // Must come before the pop: without the stash entry the thread would be unreachable and could
    // be collected while t is still in use.
    rec->stashKey = stashPut(main, -1);
    duk_pop(main);
    uint32_t ctx = contexts().add(std::move(rec));
    g_threads[t] = ctx;

    // The globals come before the init procedures, so these find `host` already in place.
    defineHostGlobals(t);
    runContextProcs(ctx, true);

    ScriptOutcome out;
    // The compile call takes the file name from the top of the stack and leaves the function
    // there, which the call then replaces by its result. On failure of either, the error is on top
    // instead.
    duk_push_string(t, fileName.c_str());
    // This engine has no hook to stop a running script: past the time limit
    // the process ends (status 3).
    host::Watchdog bound(g_timeLimit, "the script " + fileName);
    if (duk_pcompile_lstring_filename(t, 0, source.data(), source.size()) != 0 || duk_pcall(t, 0) != DUK_EXEC_SUCCESS) {
        describeError(t, out);
        if (out.message.find("alloc failed") != std::string::npos && g_memoryUsed + (1 << 20) > g_memoryLimit)
            out.message += " (the scripts' memory limit host.script-memory of " + std::to_string(g_memoryLimit) +
                           " bytes is reached)";
    } else {
        out.resultText = duk_safe_to_string(t, -1);
    }
    // Drops the result or error, already copied into out, so that it does not stay reachable while
    // the exit procedures run.
    duk_set_top(t, 0);

    // Exit procedures need the context's handles and thread, so they run before endContext removes
    // them. The watchdog is still in scope here, so their time counts too, unlike that of the init
    // procedures.
    runContextProcs(ctx, false);
    endContext(ctx);
    return out;
}

} // namespace hostpdf
