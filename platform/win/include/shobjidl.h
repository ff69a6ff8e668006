#pragma once
// The shell link object (CLSID_ShellLink) and its narrow interface. A link
// is a ".lnk" file in the binary shell-link format; its target is a
// Windows-form path (a local path, or a network share with a suffix).
#include "objbase.h"
#include "fileapi.h"

#define SLGP_SHORTPATH 0x1
#define SLGP_UNCPRIORITY 0x2
#define SLGP_RAWPATH 0x4

#ifndef RC_INVOKED

// GetPath: the stored target, not checked for existence. SLGP_UNCPRIORITY
// prefers the network form when the link has one, otherwise the local form
// comes first. A link without a file path (an item-id list only) answers
// S_FALSE with an empty buffer; a target that does not fit the buffer with
// its NUL answers HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) with an
// empty buffer instead of a cut path. `data`, when given, gets the target's
// attributes, times and size as stored in the link.
// SetPath: the target, made absolute as GetFullPathName does.
// The text fields are stored as UTF-16 strings in the link; the A methods
// convert with CP_ACP and cut to the buffer, as Windows does.
struct IShellLinkA : IUnknown {
    virtual HRESULT GetPath(LPSTR file, int size, WIN32_FIND_DATAA* data, DWORD flags) = 0;
    virtual HRESULT SetPath(LPCSTR file) = 0;
    virtual HRESULT GetDescription(LPSTR name, int size) = 0;
    virtual HRESULT SetDescription(LPCSTR name) = 0;
    virtual HRESULT GetWorkingDirectory(LPSTR dir, int size) = 0;
    virtual HRESULT SetWorkingDirectory(LPCSTR dir) = 0;
    virtual HRESULT GetArguments(LPSTR args, int size) = 0;
    virtual HRESULT SetArguments(LPCSTR args) = 0;

protected:
    ~IShellLinkA() = default;
};
typedef IShellLinkA* LPSHELLLINKA;
typedef IShellLinkA IShellLink;

#ifdef __cplusplus
extern "C" {
#endif

extern const CLSID CLSID_ShellLink;
extern const IID IID_IShellLinkA;

#ifdef __cplusplus
}
#endif

#define IID_IShellLink IID_IShellLinkA

#endif // RC_INVOKED
