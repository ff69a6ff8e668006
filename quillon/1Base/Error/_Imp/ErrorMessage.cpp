/*
 * Builds message texts from three sources: numeric message ids, exceptions and Windows error
 * codes. A text is a template with '@(name)' placeholders, and the values travel beside it in a
 * parameter list. Ids are resolved by the installed loader if there is one, otherwise by the
 * built-in table. The loader pointer is global and unlocked, so it must not be swapped while
 * another thread is building messages.
 */
#include "Error/ErrorExc.h"
#include "Error/ErrorMessage.h"

#include <windows.h>

#include <map>
#include <typeinfo>

namespace Error {
namespace {

// Not owned: nothing here deletes it, so whoever installs a loader keeps it alive until it is
// replaced. Null selects the built-in table.
CMessage::CLoader* loader = nullptr;

// The map is allocated on first use and never deleted, so destructors of static objects can still
// build messages during program exit.
const std::map<int, std::wstring>& builtInTable() {
    static const std::map<int, std::wstring>* table = new std::map<int, std::wstring>{
        {0, L"Standard library exception of type '@(CStdLibExceptionType)' caught.\nMessage: "
            L"\"@(CStdLibExceptionWhat)\""},
        {1, L"Assertion failed in file @(file), line #@(line): \"@(expr)\""},
        {2, L"\"@(__msg__)\""},
        {3, L"@(__msg__)"},
        {4, L"Logging started at @(time)"},
        {5, L"Logging stopped at @(time)"},
        {6, L"Entering scope \"@(name)\""},
        {7, L"Leaving scope \"@(name)\""},
        {8, L"Entering function '@(name)'"},
        {9, L"Leaving function '@(name)'"},
        {10, L"Exception @@(pExc) added to the exception registry."},
        {11, L"Exception @@(pExc) removed from the exception registry."},
        {12, L"@(param1)@(param2)@(param3)"},
        {13, L"Access conflict"},
        {14, L"Access conflict using @(type) @(key)"},
        {15, L"Argument @(type) @(key) is wrong: @(reason)"},
        {16, L"Argument @(type) is missing"},
        {17, L"Bad stream"},
        {18, L"Bad input stream"},
        {19, L"Bad output stream"},
        {20, L"Could not cast '@(source)' to '@(target)'"},
        {21, L"Concurrent update of @(type) @(key)"},
        {22, L"Concurrent update"},
        {23, L"Could not @(process) @(type) @(key): @(reason)"},
        {24, L"Dependent object(s) exist(s)"},
        {25, L"Dependent object(s) do(es) not exist"},
        {26, L"Object(s) dependent from @(type) @(key) exist(s)"},
        {27, L"Dependent object(s) do(es) not exist for @(type) @(key)"},
        {28, L"Duplicate object exists"},
        {29, L"Duplicate object @(type) @(key) exists"},
        {30, L"End of @(types)"},
        {31, L"Resource @(resource) exhausted. Needed: @(needed) ;available: @(available)!"},
        {33, L"Internal error: @(error)"},
        {34, L"No permission to @(action)"},
        {35, L"No permission to @(action) @(type) @(key)"},
        {36, L"@(type) @(key) was not expected"},
        {37, L"@(type) @(key) was not expected in @(location)"},
        {38, L"@(type) @(key) was not found"},
        {39, L"@(type) @(key) was not found in @(location)"},
        {40, L"@(function) has not been implemented yet"},
        {41, L"@(process) not performed due to above errors"},
        {42, L"@(process) @(type) @(key) not performed due to above errors"},
        {43, L"The system is not ready: @(reason)."},
        {44, L"Not now: @(reason)"},
        {45, L"Error in OS call @(function): @(error)"},
        {46, L"Error in OS call @(function)(@(args)): @(error)"},
        {47, L"@(value) too large for @(type) (max. @(max))"},
        {48, L"@(value) too small for @(type) (min. @(max))"},
        {49, L"@(module) @(error)"},
    };
    return *table;
}

std::wstring osErrorText(uint32_t code) {
    LPWSTR buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address,
    // hence the cast pointer to a pointer. Inserts are ignored because no arguments are passed;
    // sequences such as %1 stay in the text.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, code, 0x400, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    // A code without a system text yields its bare decimal number, without the "Windows error"
    // prefix.
    if (length == 0 || !buffer)
        return std::to_wstring(code);
    std::wstring systemText(buffer, length);
    LocalFree(buffer);
    // System texts usually end in a line break, which would split the quoted text. On an English
    // system code 5 gives: Windows error #5: "Access is denied."
    std::erase_if(systemText, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
    return L"Windows error #" + std::to_wstring(code) + L": \"" + systemText + L"\"";
}

// The description of a caught exception.
class CExcMsg : public CMessage {
public:
    explicit CExcMsg(const CException& exc) : CMessage(msgQuoted, parameters(exc)) {}

private:
    // Static because it runs before the base class is constructed. The exception's own parameters
    // are carried along, so that the names its text refers to are still at hand in the new
    // message.
    static Strings::CParameterList<> parameters(const CException& exc) {
        Strings::CParameterList<> list;
        list.add("__msg__", exc.getData().message.getText(false));
        list.add("__type__", StdUtil::Detail::readableTypeName(typeid(exc)));
        list.append(exc.getData().message.getParameters());
        return list;
    }
};

} // namespace

// The id is resolved once, here; a later change of loader does not alter messages that already
// exist.
CMessage::CMessage(const EMsgID& id, const list_type& parameters)
    : Strings::CMessage<>(getMessageText(id), parameters) {}

CMessage::CLoader* CMessage::setLoader(CLoader* newLoader) {
    CLoader* previous = loader;
    loader = newLoader;
    return previous;
}

CMessage::CLoader* CMessage::getLoader() { return loader; }

std::wstring getMessageText(const EMsgID& id) {
    if (loader) {
        std::wstring text = loader->load(id);
        // An installed loader has the last word: an empty result becomes a visible marker, for
        // example "<#38>?" for id 38, and the built-in table is not consulted.
        if (text.empty())
            text = L"<#" + std::to_wstring(int(id)) + L">?";
        return text;
    }
    return getDefaultMessageText(id);
}

std::wstring getDefaultMessageText(const EMsgID& id) {
    const auto& table = builtInTable();
    // An id without an entry, such as 32, gives the empty text and not a marker.
    auto it = table.find(int(id));
    return it == table.end() ? std::wstring() : it->second;
}

// Returning by value cuts the object down to CMessage; nothing is lost, since CExcMsg adds no
// fields.
CMessage makeExceptionMessage(const CException& exc) { return CExcMsg(exc); }

COSErrMessage::COSErrMessage(uint32_t errorCode) : CMessage(osErrorText(errorCode), list_type(), CFromText()) {}

// The last error belongs to the calling thread and later system calls can overwrite it, so
// construct this directly after the failed call.
COSErrMessage::COSErrMessage() : COSErrMessage(GetLastError()) {}

} // namespace Error
