#pragma once
// The one host failure type. Thrown by host entries and by ASRaise, caught by
// DURING / HANDLER / END_HANDLER (PIExcept.h) in plug-ins.
//
// Its key function lives in the shared library "hostabi", which the host and
// every plug-in link: plug-ins are loaded RTLD_LOCAL, and a throw in the host
// must meet a catch in a plug-in with one and the same type_info.
#include "HostTypes.h"

#include <string>

class __attribute__((visibility("default"))) HostError {
public:
    // Also records the code as this thread's last raised one (Core 4).
    explicit HostError(ASErrorCode c);
    // With what the host said about it: for the log, the journal and tests.
    // Plug-ins see the code (ERRORCODE), as the host's contract says.
    HostError(ASErrorCode c, std::string detail);
    HostError(const HostError&) = default;
    HostError& operator=(const HostError&) = default;
    virtual ~HostError();

    ASErrorCode code;
    std::string detail;
};

// The last code raised on this thread (0 before the first raise).
extern "C" __attribute__((visibility("default"))) ASErrorCode HostErrorLastRaised(void);

// Host error codes (severity 0, system 0).
enum : ASErrorCode {
    hostErrNoMemory = 1,
    hostErrBadParm = 2,
    hostErrBadHandle = 3,
    hostErrNotAvailable = 4,
    hostErrInternal = 5,
    hostErrCancelled = 6,
    hostErrNoActiveDoc = 7,
    hostErrEmptyEntry = 8,
    hostErrNotReplaceable = 9,
    hostErrFileNotFound = 20,
    hostErrFolderNotFound = 21,
    hostErrAccessDenied = 22,
    hostErrInUse = 23,
    hostErrReadError = 24,
    hostErrWriteError = 25,
    hostErrDiskFull = 26,
    hostErrBadPath = 27,
    hostErrUnknownPathForm = 28,
    hostErrFileNotOpen = 29,
    hostErrExists = 31,
    hostErrIO = 32,
    hostErrTooLarge = 33, // a file larger than the host opens (its text names the limit)
    hostErrPasswordNeeded = 39,
    hostErrNotPDF = 40,
    hostErrDamaged = 41,
    hostErrCannotConvert = 42,
    hostErrBadPage = 43,
    hostErrSaveFailed = 44,
    hostErrDocInUse = 45,
    hostErrNoFile = 46,
    hostErrSecurity = 47,
    hostErrPrintFailed = 48,
    hostErrThumbsFailed = 49,
    hostErrExportFailed = 50,
    hostErrExpectedNumber = 60,
    hostErrExpectedName = 61,
    hostErrExpectedString = 62,
    hostErrExpectedArray = 63,
    hostErrExpectedDict = 64,
    hostErrExpectedStream = 65,
    hostErrExpectedBoolean = 66,
    hostErrOtherDocument = 67,
    hostErrBadIndex = 68,
    hostErrCannotDecode = 69,
    hostErrDirectStream = 70,
    hostErrIntegerRange = 71,
    hostErrCabinetType = 80,
    hostErrTextEncoding = 82,
    hostErrNoView = 100,
    hostErrMenu = 101,
    hostErrNoPreset = 103,
    hostErrOptimizerRecord = 104,
    hostErrOptimizerFailed = 105,
    hostErrSpecialFolder = 106,
};
