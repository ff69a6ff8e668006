#pragma once
// Quillon's script object: a global "Quillon" in every script context of the
// host, whose methods run the optimizer with a preset or set the blending
// colour space on a document given by the script and save it in place, list
// the presets and colour spaces, and give the text of the last failure.
#include "PIHeaders.h"

#include <cstdint>
#include <string>

namespace QlnJavaScript {

// The script engine's error kinds raised by the methods.
enum EErrorKind : ASInt32 {
    errWrongArgumentType = 1,
    errMissingArgument = 5,
    errInvalidDocument = 13,
    errInvalidName = 14,
};

// The engine's value types read by the argument accessor.
enum EValueType : ASInt32 {
    valBoolean = 0,
    valObject = 2,
    valNarrowString = 3,
    valWideString = 6,
};

// Registers the context procedures with the script engine (whose table is
// gESHFT); every context started afterwards gets the object.
void registerJavaScriptObjects();
ASBool jsContextInitProc(ESContext context, void* clientData);
void createQlnJSObject(ESContext context);

// The arguments of one method call; positions count from 1. A false answer
// means a script error has been raised and the method ends.
class CJSArgs {
public:
    CJSArgs(ESContext context, const char* methodName, ESArgs args);

    bool getBool(int32_t position, bool optional, bool& out) const;
    bool getObject(int32_t position, bool optional, ESObject& out) const;
    bool getString(int32_t position, bool optional, std::string& out) const;

private:
    // The argument's value, or none (optional and absent: present false).
    bool fetch(int32_t position, bool optional, ESValue& value, bool& present) const;
    // fetch, then `readValue` on a value that is there; true for an optional
    // argument left out.
    template <class Read>
    bool read(int32_t position, bool optional, Read&& readValue) const;
    bool raise(ASInt32 kind) const;

    ESContext m_Context;
    std::string m_MethodName;
    ESArgs m_Args;
};

ASBool jsOptimize(ESContext context, const char* methodName, ESArgs args, ESResult result);
ASBool jsSetBlendColorSpace(ESContext context, const char* methodName, ESArgs args, ESResult result);
ASBool jsGetOptimizerSettingList(ESContext context, const char* methodName, ESArgs args, ESResult result);
ASBool jsGetColorSpaceList(ESContext context, const char* methodName, ESArgs args, ESResult result);
ASBool jsGetLastErrorMessage(ESContext context, const char* methodName, ESArgs args, ESResult result);

// The script form: the result replaces the document's own file. A document
// without a file, or whose path the host does not give, has no names (false).
struct CScriptFileNames {
    std::wstring source;
    std::wstring result;
    bool encrypted = false;
};
bool getOrigAndSaveAsFileName(AVDoc avdoc, CScriptFileNames& names);

// The text getLastErrorMessage answers; shared by both operations.
std::string getLastError();

namespace Detail {
// A new load: the callbacks of an earlier host session are gone.
void resetScriptState();
} // namespace Detail

} // namespace QlnJavaScript
