#pragma once
// The registry: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, kept by the
// stand-in in hive files under C:\StandIn\Registry (one per root, mode 0600,
// replaced atomically after every change; every change is journaled).
// Writing below HKEY_LOCAL_MACHINE needs the `admin` setting (else 5);
// reading is always allowed. HKEY_CLASSES_ROOT and HKEY_USERS answer 2.
// The functions answer their error code and leave the last error alone.
#include "windef.h"
#include "fileapi.h"

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE 0x20019
#define KEY_ALL_ACCESS 0xF003F

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define REG_OPTION_NON_VOLATILE 0x0
#define REG_OPTION_VOLATILE 0x1

#define REG_CREATED_NEW_KEY 0x1
#define REG_OPENED_EXISTING_KEY 0x2

#ifndef RC_INVOKED

#define HKEY_CLASSES_ROOT (HKEY(0x80000000u))
#define HKEY_CURRENT_USER (HKEY(0x80000001u))
#define HKEY_LOCAL_MACHINE (HKEY(0x80000002u))
#define HKEY_USERS (HKEY(0x80000003u))

#ifdef __cplusplus
extern "C" {
#endif

// 0, 2 (missing), 5 (rights), 6 (bad handle); an empty or NULL subkey opens
// the key itself again.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Creates the missing keys of the path; REG_OPTION_VOLATILE keys live in
// memory only. `security` is ignored.
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                     LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                     LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
// String data of the A forms is CP_ACP text, `size` in bytes with the NUL;
// of the W forms wchar_t text (4 bytes a character here).
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// 0; 2 (missing); 234 with the needed size when the buffer is short; data
// NULL asks for the size.
LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegDeleteValueA(HKEY key, LPCSTR name);
LONG RegDeleteValueW(HKEY key, LPCWSTR name);
// A key that still has subkeys cannot be deleted (5).
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// In the order of creation; 259 past the end, 234 when the name does not fit.
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameChars, LPDWORD reserved, LPDWORD type, LPBYTE data,
                   LPDWORD size);
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved, LPDWORD type,
                   LPBYTE data, LPDWORD size);
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameChars, LPDWORD reserved, LPSTR keyClass,
                   LPDWORD classChars, PFILETIME lastWrite);
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved, LPWSTR keyClass,
                   LPDWORD classChars, PFILETIME lastWrite);
LONG RegCloseKey(HKEY key);

// Recorded only, never carried out: the shutdown privilege must be enabled
// in the process's token (else 1314); a second request while one is pending
// fails with 1115. With the `restart.command` setting, that program is
// started (without a shell) once the time-out has passed on the stand-in's
// clock. The setting `shutdown.refuse` (an error number) makes the call
// fail with that error, as a refusing Windows would.
BOOL InitiateSystemShutdownA(LPSTR machine, LPSTR message, DWORD timeout, BOOL forceAppsClosed, BOOL reboot);
BOOL InitiateSystemShutdownW(LPWSTR machine, LPWSTR message, DWORD timeout, BOOL forceAppsClosed, BOOL reboot);
// Withdraws a pending request (1116 when there is none).
BOOL AbortSystemShutdownA(LPSTR machine);
BOOL AbortSystemShutdownW(LPWSTR machine);

#ifdef __cplusplus
}
#endif

#define RegOpenKeyEx RegOpenKeyExA
#define RegCreateKeyEx RegCreateKeyExA
#define RegSetValueEx RegSetValueExA
#define RegQueryValueEx RegQueryValueExA
#define RegDeleteValue RegDeleteValueA
#define RegDeleteKey RegDeleteKeyA
#define RegEnumValue RegEnumValueA
#define RegEnumKeyEx RegEnumKeyExA
#define InitiateSystemShutdown InitiateSystemShutdownA
#define AbortSystemShutdown AbortSystemShutdownA

#endif // RC_INVOKED
