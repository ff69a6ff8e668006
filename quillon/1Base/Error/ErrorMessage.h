#pragma once
// Numbered messages: the template comes from the built-in table (or from an
// installed loader) by message id.
#include "Strings/StringsMessage.h"

#include <cstdint>
#include <string>

namespace Error {

class CException;

enum EMsgID {
    msgStdLibException = 0,   // standard-library exception turned into a library one
    msgAssertionFailed = 1,
    msgQuoted = 2,            // "\"@(__msg__)\"": the description of a caught exception
    msgPlain = 3,             // "@(__msg__)": the entry message of the logging core
    msgLoggingStarted = 4,
    msgLoggingStopped = 5,
    msgEnteringScope = 6,
    msgLeavingScope = 7,
    msgEnteringFunction = 8,
    msgLeavingFunction = 9,
    msgExcAdded = 10,
    msgExcRemoved = 11,
    msgThreeParams = 12,
    msgAccessConflict = 13,
    msgAccessConflictUsing = 14,
    msgArgumentWrong = 15,
    msgArgumentMissing = 16,
    msgBadStream = 17,
    msgBadInputStream = 18,
    msgBadOutputStream = 19,
    msgCouldNotCast = 20,
    msgConcurrentUpdateOf = 21,
    msgConcurrentUpdate = 22,
    msgCouldNot = 23,          // "Could not @(process) @(type) @(key): @(reason)"
    msgDependentsExist = 24,
    msgDependentsMissing = 25,
    msgDependentsOfExist = 26,
    msgDependentsOfMissing = 27,
    msgDuplicate = 28,
    msgDuplicateOf = 29,
    msgEndOf = 30,
    msgResourceExhausted = 31,
    msgInternalError = 33,
    msgNoPermission = 34,
    msgNoPermissionOn = 35,
    msgNotExpected = 36,
    msgNotExpectedIn = 37,
    msgNotFound = 38,
    msgNotFoundIn = 39,
    msgNotImplemented = 40,
    msgNotPerformed = 41,
    msgNotPerformedOn = 42,
    msgNotReady = 43,
    msgNotNow = 44,
    msgOSCall = 45,            // "Error in OS call @(function): @(error)"
    msgOSFileCall = 46,        // "Error in OS call @(function)(@(args)): @(error)"
    msgTooLarge = 47,
    msgTooSmall = 48,
    msgModuleError = 49,
};

class CMessage : public Strings::CMessage<> {
public:
    // A pluggable source of template texts; none is installed by default.
    class CLoader {
    public:
        virtual ~CLoader() = default;
        // The template of an id, empty when the loader has none.
        virtual std::wstring load(const EMsgID& id) = 0;
    };

    CMessage(const EMsgID& id, const list_type& parameters = list_type());
    CMessage(const CMessage&) = default;
    CMessage& operator=(const CMessage&) = default;
    ~CMessage() override = default;

    // Installs a loader (null removes it) and returns the previous one.
    static CLoader* setLoader(CLoader* loader);
    static CLoader* getLoader();

protected:
    struct CFromText {};
    // For derived messages whose text is not a table row.
    CMessage(const std::wstring& text, const list_type& parameters, CFromText)
        : Strings::CMessage<>(text, parameters) {}
};

// The template of an id: the loader's answer ("<#id>?" when it answers
// empty), or without a loader the built-in row.
std::wstring getMessageText(const EMsgID& id);
// The built-in row, empty for an id without one.
std::wstring getDefaultMessageText(const EMsgID& id);

// Describes a caught exception: message 2 with "__msg__" (the exception's
// current text), "__type__" (its run-time type) and its own parameters.
CMessage makeExceptionMessage(const CException& exc);

// The system's text for a Windows error code.
class COSErrMessage : public CMessage {
public:
    explicit COSErrMessage(uint32_t errorCode);
    COSErrMessage(); // the calling thread's last error
};

} // namespace Error
