#pragma once
// Closing kernel-object handles (owned by the files area of the stand-in).
#include "windef.h"

#ifndef RC_INVOKED

#ifdef __cplusplus
extern "C" {
#endif

// Closes a file, process, thread, token or event handle: the object lets go
// of what it holds (a file its lock, and is deleted when opened with
// FILE_FLAG_DELETE_ON_CLOSE). FALSE with 6 for anything else.
BOOL CloseHandle(HANDLE object);

#ifdef __cplusplus
}
#endif

#endif // RC_INVOKED
