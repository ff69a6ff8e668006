#pragma once
// What the shell tells about a file: SHGetFileInfoA with SHGFI_ATTRIBUTES.
#include "windef.h"

#define SHGFI_ATTRIBUTES 0x000000800

#define SFGAO_LINK 0x00010000L
#define SFGAO_FOLDER 0x20000000L
#define SFGAO_FILESYSTEM 0x40000000L

#ifndef RC_INVOKED

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _SHFILEINFOA {
    HICON hIcon;
    int iIcon;
    DWORD dwAttributes;
    CHAR szDisplayName[MAX_PATH];
    CHAR szTypeName[80];
} SHFILEINFOA;

// Only SHGFI_ATTRIBUTES (other flags: 0, last error 87). Nonzero when the
// path exists, with dwAttributes holding SFGAO_FILESYSTEM, SFGAO_FOLDER for
// folders and SFGAO_LINK for files named "*.lnk" (the shell marks links by
// their type; a Linux symbolic link is followed, never a link); 0 when the
// path does not exist or `info`/`size` are wrong.
DWORD_PTR SHGetFileInfoA(LPCSTR path, DWORD fileAttributes, SHFILEINFOA* info, UINT size, UINT flags);

#ifdef __cplusplus
}
#endif

typedef SHFILEINFOA SHFILEINFO;
#define SHGetFileInfo SHGetFileInfoA

#endif // RC_INVOKED
