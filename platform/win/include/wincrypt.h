#pragma once
// Data protection: CryptProtectData/CryptUnprotectData with a 256-bit key of
// the stand-in's user (C:\StandIn\Secrets\dpapi-<user>.key, mode 0600, made
// from the system's random source on first use) and AES-256-GCM; the
// optional entropy and the description are bound in. A blob of another
// user, with other entropy or with any byte changed fails with 13.
// CRYPTPROTECT_LOCAL_MACHINE uses a key of the machine instead.
#include "windef.h"

#define CRYPTPROTECT_UI_FORBIDDEN 0x1
#define CRYPTPROTECT_LOCAL_MACHINE 0x4

#ifndef RC_INVOKED

typedef struct _CRYPTOAPI_BLOB {
    DWORD cbData;
    BYTE* pbData;
} DATA_BLOB, *PDATA_BLOB, CRYPT_INTEGER_BLOB, *PCRYPT_INTEGER_BLOB;

// Never shown: the stand-in has no user interface for this.
typedef struct _CRYPTPROTECT_PROMPTSTRUCT {
    DWORD cbSize;
    DWORD dwPromptFlags;
    HWND hwndApp;
    LPCWSTR szPrompt;
} CRYPTPROTECT_PROMPTSTRUCT, *PCRYPTPROTECT_PROMPTSTRUCT;

#ifdef __cplusplus
extern "C" {
#endif

// out->pbData is a LocalAlloc block: free it with LocalFree.
BOOL CryptProtectData(DATA_BLOB* dataIn, LPCWSTR description, DATA_BLOB* entropy, PVOID reserved,
                      CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* dataOut);
// *description (when asked for) is a LocalAlloc block too.
BOOL CryptUnprotectData(DATA_BLOB* dataIn, LPWSTR* description, DATA_BLOB* entropy, PVOID reserved,
                        CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* dataOut);

#ifdef __cplusplus
}
#endif

#endif // RC_INVOKED
