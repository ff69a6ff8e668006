#pragma once
// Special folders of the shell. They lie on the stand-in's system drive:
// the user's folders under C:\Users\<user>, the common ones under
// C:\ProgramData. Also pulls in the shell's link object and file
// information (shobjidl.h, shellapi.h).
#include "windows.h"
#include "shellapi.h"
#include "shobjidl.h"

#define CSIDL_PERSONAL 0x0005
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_FLAG_CREATE 0x8000

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

#ifndef RC_INVOKED

#ifdef __cplusplus
extern "C" {
#endif

// S_OK and the folder (no trailing backslash) in `path` (MAX_PATH
// characters); E_FAIL when the folder does not exist and CSIDL_FLAG_CREATE
// is not given; E_INVALIDARG for other folders.
HRESULT SHGetFolderPathA(HWND owner, int csidl, HANDLE token, DWORD flags, LPSTR path);
HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);

#ifdef __cplusplus
}
#endif

#define SHGetFolderPath SHGetFolderPathA

#endif // RC_INVOKED
