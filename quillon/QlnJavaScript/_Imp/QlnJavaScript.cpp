/*
 * Lets scripts drive the optimizer through host callbacks made once per load and shared by the
 * contexts. registerJavaScriptObjects creates the callbacks and hands the engine a start
 * procedure, from which createQlnJSObject builds a class and its global instance. Each method runs
 * its body inside guarded, which turns exceptions into script errors. The two document operations
 * share runOperation: it reads the arguments through CJSArgs, resolves the name, finds the view
 * and file, and executes. One static error text serves all contexts; a successful operation clears
 * it, while the list methods change it only when they throw.
 */
#include "QlnJavaScript/QlnJavaScript.h"

#include "PDFEngine/PDFEngineHostAccess.h"
#include "Qln/QlnOptimizer.h"

#include "Encoding/Encoding.h"
#include "Error/ErrorExc.h"
#include "FileSys/FileSysFileSpec.h"

#include <cstring>
#include <exception>
#include <vector>

namespace QlnJavaScript {
namespace {

const char* const c_ClassName = "Quillon";
const char* const c_InvalidDocument = "Doc object is invalid";
const char* const c_UnknownException = "Unknown exception caught !";

// The host callbacks of the methods, made once per load and shared by every
// context's class.
struct CScriptState {
    // Also marks that registration has been done; see registerJavaScriptObjects.
    ASCallback initProc = 0;
    ASCallback exitProc = 0;
    ASCallback optimize = 0;
    ASCallback getOptimizerSettingList = 0;
    ASCallback setBlendColorSpace = 0;
    ASCallback getColorSpaceList = 0;
    ASCallback getLastErrorMessage = 0;
};

CScriptState& state() {
    static CScriptState s;
    return s;
}

// Empty means there is no failure to report, which getLastErrorMessage answers as null.
std::string& lastError() {
    static std::string text;
    return text;
}

// Nothing to do at a context's end: the callbacks belong to the load, not to the context.
void jsContextExitProc(ESContext, void*) {}

ASBool raiseError(ESContext context, const char* methodName, ESArgs args, ASInt32 kind, const char* message) {
    return ESRaiseError(context, methodName, args, kind, message);
}

// The buffer is zeroed and the length bounded, so a text that fills all 500 bytes without a
// terminator is still read within it. If the host writes nothing, the answer is empty and guarded
// puts its own text in.
std::string hostErrorText(ASErrorCode code) {
    char buffer[500] = {};
    ASGetErrorString(code, buffer, sizeof buffer);
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

// Nothing may unwind through the script engine: whatever a method throws
// becomes the last error and an operation error carrying its text.
template <class Body>
ASBool guarded(ESContext context, const char* methodName, ESArgs args, Body body) {
    // Declared outside both kinds of handler, because the error is raised only after all of them
    // have been left.
    std::string failure;
    try {
        // Two error systems meet here. The inner try takes C++ exceptions before they leave the
        // host's DURING block, HANDLER takes errors raised by host calls, and the outer catch
        // takes thrown values of other types.
        DURING
            try {
                return body();
            } catch (const Error::CException& exc) {
                failure = exc.getData().message.getNarrowText(true);
            } catch (const std::exception& exc) {
                failure = exc.what();
            }
        HANDLER
            failure = hostErrorText(ERRORCODE);
        END_HANDLER
    } catch (...) {
        failure = c_UnknownException;
    }
    // An exception with an empty message would otherwise leave the last error empty, and
    // getLastErrorMessage would answer null after a failed call.
    if (failure.empty())
        failure = c_UnknownException;
    // Storing the text or raising the error can throw too, for example when memory is short; a
    // plain false is then the only report.
    try {
        lastError() = failure;
        // Kind 14 serves for all failures that arrive as exceptions; only the message tells them
        // apart.
        return raiseError(context, methodName, args, errInvalidName, failure.c_str());
    } catch (...) {
        return false;
    }
}

// The view of a script's Doc object, or none.
AVDoc viewOfDocObject(ESObject doc) {
    // A null object, an object with no PDDoc behind it and a document without a view all end as 0,
    // which runOperation reports as an invalid document.
    const PDDoc pddoc = doc ? PDDoc(ESObjectGetHostObject(doc, "PDDoc")) : PDDoc(0);
    return pddoc ? AVDocFromPDDoc(pddoc) : AVDoc(0);
}

// optimize (command 0) and setBlendColorSpace (command 1): the document is
// changed and saved under its own path.
ASBool runOperation(int32_t command, const char* invalidName, ESContext context, const char* methodName,
                    ESArgs args) {
    const CJSArgs arguments(context, methodName, args);
    ESObject doc = 0;
    std::string name;
    // The || stops at the first argument that fails, so a call raises one error only, and it has
    // been raised by the time false comes back here.
    if (!arguments.getObject(1, false, doc) || !arguments.getString(2, false, name))
        return false;
    bool flag = false;
    // Only optimize reads a third argument; left out, flag stays false. A third argument to
    // setBlendColorSpace is not looked at.
    if (command == Qln::cmdOptimize && !arguments.getBool(3, true, flag))
        return false;

    Qln::COptimizer optimizer(command);
    // The name is resolved before the document is examined, so a call with both a wrong name and
    // an invalid Doc reports the name.
    const int32_t index = optimizer.findParam(name);
    if (index < 0) {
        // The raise below passes no text, so this wording reaches the script only through
        // getLastErrorMessage.
        lastError() = invalidName;
        return raiseError(context, methodName, args, errInvalidName, nullptr);
    }
    const AVDoc avdoc = viewOfDocObject(doc);
    CScriptFileNames names;
    // The view is tested first, so that getOrigAndSaveAsFileName is not called without one.
    if (!avdoc || !getOrigAndSaveAsFileName(avdoc, names)) {
        lastError() = c_InvalidDocument;
        return raiseError(context, methodName, args, errInvalidDocument, c_InvalidDocument);
    }
    if (optimizer.execute(command, avdoc, names.result, index, flag)) {
        // Clears what an earlier call left, so that an old failure is not read as belonging to
        // this one.
        lastError().clear();
        return true;
    }
    // Stored first and raised from the stored copy, so the script error and getLastErrorMessage
    // give the same text.
    lastError() = optimizer.getLastError();
    return raiseError(context, methodName, args, errInvalidName, lastError().c_str());
}

// The names as a script array set as the method's result.
ASBool setListResult(ESContext context, ESResult result, const std::vector<std::string>& names) {
    const ESRuntime runtime = ESContextGetRuntime(context);
    std::vector<ESValue> values;
    values.reserve(names.size());
    for (const std::string& n : names)
        values.push_back(ESValueFromString(runtime, 1, n.c_str()));
    // The array keeps the order of the names: the first name is its first element.
    ESResultSetValue(result, ESArrayNew(runtime, values.data(), ASInt32(values.size()), 1));
    return true;
}

} // namespace

// A null method name becomes an empty text, since a std::string can't be built from a null
// pointer. The argument handle is only kept, so the object must not outlive the method call.
CJSArgs::CJSArgs(ESContext context, const char* methodName, ESArgs args)
    : m_Context(context), m_MethodName(methodName ? methodName : ""), m_Args(args) {}

// The answer is false in each case, so a reader can raise and leave in one statement. The last
// error text is not changed by argument errors.
bool CJSArgs::raise(ASInt32 kind) const {
    raiseError(m_Context, m_MethodName.c_str(), m_Args, kind, nullptr);
    return false;
}

bool CJSArgs::fetch(int32_t position, bool optional, ESValue& value, bool& present) const {
    present = false;
    // With two arguments given, position 3 is absent: an optional one answers true with present
    // false, a required one raises kind 5.
    if (ESArgsCount(m_Args) < position) {
        if (optional)
            return true;
        return raise(errMissingArgument);
    }
    const ESRuntime runtime = ESContextGetRuntime(m_Context);
    const ESValue holder = ESValueNew(runtime, 1, m_Context);
    // Positions count from 1 but the engine's arguments from 0, so position 3 reads index 2.
    const ESValue index = ESValueFromNumber(runtime, 1, double(position - 1));
    // The count said the argument is there, so a failed read raises even when the argument is
    // optional.
    if (!ESArgsGet(m_Args, index, holder))
        return raise(errMissingArgument);
    value = holder;
    present = true;
    return true;
}

template <class Read>
bool CJSArgs::read(int32_t position, bool optional, Read&& readValue) const {
    ESValue value = 0;
    bool present = false;
    if (!fetch(position, optional, value, present))
        return false;
    // readValue runs only on a value that is there. For an optional argument left out, the
    // caller's variable keeps what it held, so callers must set the default first, as runOperation
    // does with flag.
    return !present || readValue(value);
}

bool CJSArgs::getBool(int32_t position, bool optional, bool& out) const {
    return read(position, optional, [&](ESValue value) {
        // Nothing is converted: a number 1 or the text "true" raises a wrong-type error.
        if (ESValueGetType(value) != valBoolean)
            return raise(errWrongArgumentType);
        out = ESValueGetBool(value) != 0;
        return true;
    });
}

bool CJSArgs::getObject(int32_t position, bool optional, ESObject& out) const {
    return read(position, optional, [&](ESValue value) {
        if (ESValueGetType(value) != valObject)
            return raise(errWrongArgumentType);
        out = ESValueGetObject(value, 1);
        return true;
    });
}

bool CJSArgs::getString(int32_t position, bool optional, std::string& out) const {
    return read(position, optional, [&](ESValue value) {
        // The engine's texts die with the call: copied at once.
        switch (ESValueGetType(value)) {
        case valNarrowString: {
            const char* text = ESValueGetString(value, 1);
            // A null text counts as an empty one in both string cases, as neither string class may
            // be built from a null pointer.
            out = text ? std::string(text) : std::string();
            return true;
        }
        case valWideString: {
            const ASUTF16Val* units = ESValueGetWideString(value, 1);
            // Wide text is brought to the same narrow form as the other case, because findParam is
            // given a std::string.
            out = Encoding::convert<std::string>(
                PDFEngine::fromUTF16(units ? std::u16string(units) : std::u16string()));
            return true;
        }
        default:
            return raise(errWrongArgumentType);
        }
    });
}

bool getOrigAndSaveAsFileName(AVDoc avdoc, CScriptFileNames& names) {
    static const char* const function = "QlnJavaScript::getOrigAndSaveAsFileName";
    const PDDoc pdDoc = PDF_ASSERT_NOT_NULL(AVDocGetPDDoc(avdoc), "pdDoc", function);
    // The full path asserts on a document without a file: a new, unsaved
    // document is no document to save in place.
    if (!PDDocGetFile(pdDoc))
        return false;
    names.source = PDFEngine::getDocumentFullPath(pdDoc);
    if (names.source.empty())
        return false;
    // The folder and the file part again: the result replaces the source.
    const FileSys::CFileSpec source(names.source);
    names.result = (source.getFolder() + source.getFile()).getFullPath();
    // A security handler name other than 0 marks the document as encrypted.
    names.encrypted = PDDocGetSecurityHandlerName(pdDoc) != 0;
    return true;
}

// No result value is set; a script learns of a failure from the raised error.
ASBool jsOptimize(ESContext context, const char* methodName, ESArgs args, ESResult) {
    return guarded(context, methodName, args, [&] {
        return runOperation(Qln::cmdOptimize, "Setting name is invalid", context, methodName, args);
    });
}

ASBool jsSetBlendColorSpace(ESContext context, const char* methodName, ESArgs args, ESResult) {
    return guarded(context, methodName, args, [&] {
        return runOperation(Qln::cmdBlendColorSpace, "ColorSpace name is invalid", context, methodName, args);
    });
}

ASBool jsGetOptimizerSettingList(ESContext context, const char* methodName, ESArgs args, ESResult result) {
    return guarded(context, methodName, args,
                   [&] { return setListResult(context, result, Qln::getOptimizerSettingList()); });
}

ASBool jsGetColorSpaceList(ESContext context, const char* methodName, ESArgs args, ESResult result) {
    return guarded(context, methodName, args,
                   [&] { return setListResult(context, result, Qln::getColorSpaceList()); });
}

ASBool jsGetLastErrorMessage(ESContext context, const char* methodName, ESArgs args, ESResult result) {
    return guarded(context, methodName, args, [&]() -> ASBool {
        // Reading does not clear the text, so a second call gives the same answer.
        if (lastError().empty())
            ESResultSetNull(result);
        else
            ESResultSetString(result, lastError().c_str());
        return true;
    });
}

void createQlnJSObject(ESContext context) {
    // The callbacks must exist by now: registerJavaScriptObjects makes them before it registers
    // the procedure that leads here.
    const CScriptState& s = state();
    const ESClass cls = ESClassNew(context, 0, c_ClassName, 0);
    // These are the names scripts write, so renaming one breaks existing scripts.
    ESClassAddMethod(cls, "optimize", s.optimize);
    ESClassAddMethod(cls, "getOptimizerSettingList", s.getOptimizerSettingList);
    ESClassAddMethod(cls, "setBlendColorSpace", s.setBlendColorSpace);
    ESClassAddMethod(cls, "getColorSpaceList", s.getColorSpaceList);
    ESClassAddMethod(cls, "getLastErrorMessage", s.getLastErrorMessage);
    const ESObject object = ESObjectNewOfClass(context, 1, cls);
    const ESValue key = ESValueFromString(ESContextGetRuntime(context), 1, c_ClassName);
    // The instance becomes a property of the global object, so a script calls
    // Quillon.optimize(...) without creating anything.
    ESObjectSetProperty(ESContextGetGlobal(context), key, ESValue(object));
    ESContextDefineClass(context, cls, c_ClassName);
}

ASBool jsContextInitProc(ESContext context, void*) {
    // A context without the object is still a working context.
    try {
        // Host errors end in the empty HANDLER and C++ exceptions in the empty catch; both lead to
        // the true below.
        DURING
            createQlnJSObject(context);
        HANDLER
        END_HANDLER
    } catch (...) {
    }
    return true;
}

void registerJavaScriptObjects() {
    CScriptState& s = state();
    // A second call in the same load changes nothing, so the context procedures are not registered
    // twice.
    if (s.initProc)
        return;
    // The method callbacks come before the registration, since a context started after it reads
    // them from the state.
    s.optimize = ASCallbackCreateProto(&jsOptimize);
    s.getOptimizerSettingList = ASCallbackCreateProto(&jsGetOptimizerSettingList);
    s.setBlendColorSpace = ASCallbackCreateProto(&jsSetBlendColorSpace);
    s.getColorSpaceList = ASCallbackCreateProto(&jsGetColorSpaceList);
    s.getLastErrorMessage = ASCallbackCreateProto(&jsGetLastErrorMessage);
    s.initProc = ASCallbackCreateProto(&jsContextInitProc);
    s.exitProc = ASCallbackCreateProto(&jsContextExitProc);
    ESRegisterContextProcs(s.initProc, s.exitProc, nullptr);
}

std::string getLastError() { return lastError(); }

namespace Detail {
void resetScriptState() {
    // With initProc back at 0, the next registerJavaScriptObjects makes new callbacks and
    // registers again.
    state() = CScriptState{};
    lastError().clear();
}
} // namespace Detail

} // namespace QlnJavaScript
