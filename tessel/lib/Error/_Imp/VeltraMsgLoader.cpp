/*
 * Holds the English message templates and serves them as the default loader of CMessage. A message
 * asks doLoad() for the text of its id, and CMessage then fills the @(name) parts from its
 * parameter list. The names in a template must therefore match those passed by the code that uses
 * the id, and a change to one needs a change to the other.
 */
#include <map>

#include "Error/Logging.h"
#include "Error/Message.h"

namespace Error {

namespace Detail {

// The built-in English catalogue.
class VeltraMessageLoader : public CMessage::CLoader {
public:
    std::string doLoad(std::uint32_t msgId) const override;
};

namespace {
const std::map<std::uint32_t, const char*>& catalogue() {
    // Built once, on the first call, and then shared. The map points to string literals, which
    // live as long as the program. An id listed twice would keep only one of its texts, without
    // any warning. Message 1024 with type "folder" and key "C:\a" gives: folder "C:\a" was not
    // found. In 109 and 110 the leading "@@" becomes a single "@", so pExc 7 gives "Exception @7".
    // In 1034 the "()" behind the function name is plain text and stays.
    static const std::map<std::uint32_t, const char*> table = {
        {1, "OK!"},
        {100, "Standard library exception of type '@(CStdLibExceptionType)' caught.\nMessage: "
              "\"@(CStdLibExceptionWhat)\""},
        {101, "Assertion failed in file @(file), line #@(line): \"@(expr)\""},
        {102, "@(msg)"},
        {103, "\n\n=============================================================================\nLogging "
              "started on @(time)"},
        {104, "Logging stopped on "
              "@(time)\n============================================================================="},
        {105, "Entering scope \"@(name)\""},
        {106, "Leaving  scope \"@(name)\""},
        {107, "Entering function '@(name)'"},
        {108, "Leaving  function '@(name)'"},
        {109, "Exception @@@(pExc) added to the exception registry. (Info: @(*pInfo))"},
        {110, "Exception @@@(pExc) removed from the exception registry."},
        {1000, "@(param1)@(param2)@(param3)"},
        {1001, "Access conflict"},
        {1002, "Access conflict using @(type) \"@(key)\""},
        {1003, "Argument @(type) \"@(key)\" is wrong: @(reason)"},
        {1004, "Argument @(type) is missing"},
        {1005, "Bad input stream"},
        {1006, "Bad output stream"},
        {1007, "Concurrent update of @(type) \"@(key)\""},
        {1008, "Concurrent update"},
        {1009, "Could not @(process) @(type) \"@(key)\": @(reason)"},
        {1010, "Dependent object(s) exist(s)"},
        {1011, "Dependent object(s) do(es) not exist"},
        {1012, "Object(s) dependent from @(type) \"@(key)\" exist(s)"},
        {1013, "Dependent object(s) do(es) not exist for @(type) \"@(key)\""},
        {1014, "Duplicate object exists"},
        {1015, "Duplicate object @(type) \"@(key)\" exists"},
        {1016, "End of @(types)"},
        {1017, "Resource @(resource) exhausted. Needed: @(needed), available: @(available)!"},
        {1019, "Internal error: @(error)"},
        {1020, "No permission to @(action)"},
        {1021, "No permission to @(action) @(type) \"@(key)\""},
        {1022, "@(type) \"@(key)\" was not expected"},
        {1023, "@(type) \"@(key)\" was not expected in @(location)"},
        {1024, "@(type) \"@(key)\" was not found"},
        {1025, "@(type) \"@(key)\" was not found in @(location)"},
        {1026, "'@(function)()' has not been implemented yet"},
        {1027, "@(process) not performed due to above errors"},
        {1028, "@(process) @(type) \"@(key)\" not performed due to above errors"},
        {1029, "The system is not ready: @(reason)."},
        {1030, "Not now: @(reason)"},
        {1031, "ODBC @(sqlcode): @(diag) [native: @(native)]"},
        {1032, "Error in ODBC call '@(function)()': @(error)"},
        {1033, "Error in ODBC call '@(function)(@(args))': @(error)"},
        {1034, "Error in OS call '@(function)()': @(error)"},
        {1035, "Error in OS call '@(function)(@(args))': @(error)"},
        {1036, "Time out in OS call '@(function)()'"},
        {1037, "@(value) too large for @(type) (max. @(max))"},
        {1038, "@(value) too small for @(type) (min. @(max))"},
        {1039, "Performed @(process) @(type) \"@(key)\""},
        {1040, "TRACE: @(trace)"},
        {1041, "SQL: @(result) (@(sql))"},
        {1042, "Argument of OS call is wrong"},
        {1043, "Concurrent access prohibits OS call"},
        {1044, "OS call interrupted"},
        {1045, "I/O error during OS call"},
        {1046, "No permission for OS call"},
        {1047, "Unexpected OS call"},
        {1048, "Ressource not found during OS call"},
        {1049, "OS call not implemented"},
        {1050, "OS not ready to be called"},
        {1051, "Not enough ressources for OS call"},
    };
    return table;
}
} // namespace

std::string VeltraMessageLoader::doLoad(std::uint32_t msgId) const {
    const auto& table = catalogue();
    auto it = table.find(msgId);
    if (it != table.end())
        return it->second;
    // An unknown id is logged as fatal, yet the caller still gets a readable text, for instance
    // "<1018>?" for 1018, which has no entry. As this text is not empty, CMessage::loadText() does
    // not go on to getUnknownText().
    CLogging::log(__FILE__, __LINE__, "Error::Detail::VeltraMessageLoader::doLoad", __DATE__, __TIME__,
                  "Unknown message id @(msgID)!", "msgID", msgId, SevFatal);
    return "<" + std::to_string(msgId) + ">?";
}

} // namespace Detail

const CMessage::CLoader& CMessage::getDefaultLoader() {
    // A CMessage keeps the address of its loader, so the loader must outlive the messages that use
    // it. A static object inside the function lasts until the program ends and is built on first
    // use, even when that happens during start-up.
    static const Detail::VeltraMessageLoader loader;
    return loader;
}

} // namespace Error
