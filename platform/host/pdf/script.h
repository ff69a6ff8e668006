#pragma once
// The host's script engine over duktape: one heap for the process, a fresh
// context (a duktape thread with its own globals) for every script run,
// classes and objects with native methods, values living in the arena of
// the running call, and script errors raised by methods.
#include <cstdint>
#include <functional>
#include <cstddef>
#include <string>

namespace hostpdf {

enum ScriptValueType : int32_t {
    kValBoolean = 0,
    kValNumber = 1,
    kValObject = 2,
    kValAsciiString = 3,
    kValNull = 4,
    kValUndefined = 5,
    kValString = 6,
};

// method(context, method name, args, result) -> ok
using ScriptMethod = std::function<bool(uint32_t ctx, const char* name, uint32_t args, uint32_t result)>;
using ContextProc = std::function<bool(uint32_t ctx)>;

uint32_t esRuntime();
uint32_t esContextGetRuntime(uint32_t ctx);
uint32_t esContextGetGlobal(uint32_t ctx);
void esRegisterContextProcs(ContextProc init, ContextProc exit);
// Forgets the context procedures (a host ends).
void resetScriptEngine();  // also puts the limits back

// Bounds of the script engine: the bytes all scripts may allocate together
// (setting "host.script-memory"; past it the script meets an out-of-memory
// error) and the seconds one script may run ("host.script-seconds"; the
// engine cannot stop a running script, so past it the process ends with
// status 3). Command-line scripts are bounded by --timeout as well.
constexpr size_t kDefaultScriptMemory = size_t(256) << 20;
constexpr double kDefaultScriptSeconds = 300;
void setScriptLimits(size_t memoryBytes, double seconds);

uint32_t esClassNew(uint32_t ctx, const std::string& name);
void esClassAddMethod(uint32_t cls, const std::string& name, ScriptMethod method);
void esContextDefineClass(uint32_t ctx, uint32_t cls, const std::string& name);
uint32_t esObjectNewOfClass(uint32_t ctx, uint32_t cls);
// value: a script value or an object.
void esObjectSetProperty(uint32_t obj, uint32_t key, uint32_t value);
// The PDDoc of a host Doc object for kind "PDDoc"; 0 otherwise, and for a
// closed document.
uint32_t esObjectGetHostObject(uint32_t obj, const std::string& kind);

// Values: they die when the call (or init procedure) that made them returns.
uint32_t esValueNew();
uint32_t esValueFromNumber(double n);
uint32_t esValueFromString(const std::string& narrow);  // host code page
uint32_t esArrayNew(const uint32_t* values, int32_t count);
int32_t esValueGetType(uint32_t value);
bool esValueGetBool(uint32_t value);
const char* esValueGetString(uint32_t value);     // host code page, '?' for the rest
const char16_t* esValueGetWideString(uint32_t value);
uint32_t esValueGetObject(uint32_t value);  // 0 when it is no object

int32_t esArgsCount(uint32_t args);
bool esArgsGet(uint32_t args, uint32_t index, uint32_t holder);
void esResultSetString(uint32_t result, const std::string& narrow);
void esResultSetValue(uint32_t result, uint32_t value);
void esResultSetNull(uint32_t result);
// Records a script error for the running method; thrown when it returns.
bool esRaiseError(uint32_t ctx, const char* methodName, int32_t kind, const char* message);

// What the host supplies to its own script globals.
struct ScriptHost {
    std::function<void(const std::string& line)> print;  // default: standard output
    std::function<void()> quit;
    std::string version = "9.0";
    std::string language = "ENU";
};
ScriptHost& scriptHost();

struct ScriptOutcome {
    bool ok = true;
    std::string errorName;
    int32_t kind = 0;
    std::string message;
    std::string resultText;  // the completion value as text
    // "<name> (kind N): <message>"
    std::string errorLine() const;
};
// Runs source in a new context, then ends the context.
ScriptOutcome runScript(const std::string& source, const std::string& fileName = "script");

} // namespace hostpdf
