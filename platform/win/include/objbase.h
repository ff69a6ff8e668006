#pragma once
// The component object model as far as the stand-in serves it: per-thread
// initialisation counts, in-process creation of the stand-in's own classes
// (the shell link), the task allocator and the persist-file interface.
// Objects are C++ classes with virtual methods; there is no registry of
// classes, no marshalling and no out-of-process server.
#include "windef.h"
#include "winerror.h"

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_SHARE_DENY_NONE 0x00000040L
#define STGM_SHARE_DENY_WRITE 0x00000020L
#define STGM_SHARE_EXCLUSIVE 0x00000010L

#ifndef RC_INVOKED

#define CO_E_NOTINITIALIZED _HRESULT_TYPEDEF_(0x800401F0L)
#define REGDB_E_CLASSNOTREG _HRESULT_TYPEDEF_(0x80040154L)
#define CLASS_E_NOAGGREGATION _HRESULT_TYPEDEF_(0x80040110L)
#define RPC_E_CHANGED_MODE _HRESULT_TYPEDEF_(0x80010106L)
#define STG_E_INVALIDNAME _HRESULT_TYPEDEF_(0x800300FCL)

#define STDMETHODCALLTYPE

typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef IID* LPIID;
typedef CLSID* LPCLSID;

// The root interface. Every stand-in object counts its references and
// deletes itself when the last one is released.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

struct IPersist : IUnknown {
    virtual HRESULT GetClassID(CLSID* classId) = 0;

protected:
    ~IPersist() = default;
};

// Load reads the object from a Windows-form path through the stand-in's
// file layer (missing file: HRESULT_FROM_WIN32(2)); Save writes it there
// (NULL: the file it was loaded from or last saved to).
struct IPersistFile : IPersist {
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(LPCOLESTR fileName, DWORD mode) = 0;
    virtual HRESULT Save(LPCOLESTR fileName, BOOL remember) = 0;
    virtual HRESULT SaveCompleted(LPCOLESTR fileName) = 0;
    virtual HRESULT GetCurFile(LPOLESTR* fileName) = 0;

protected:
    ~IPersistFile() = default;
};
typedef IPersistFile* LPPERSISTFILE;

#ifdef __cplusplus
extern "C" {
#endif

extern const IID IID_IUnknown;
extern const IID IID_IPersist;
extern const IID IID_IPersistFile;

// S_OK on a thread's first call, S_FALSE on each further one (each needs
// its CoUninitialize); RPC_E_CHANGED_MODE when CoInitializeEx asks for the
// other threading model than the thread's first call (not counted).
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
void CoUninitialize(void);

// Only CLSID_ShellLink (shobjidl.h) in process: other classes
// REGDB_E_CLASSNOTREG, an outer object CLASS_E_NOAGGREGATION, before
// CoInitialize on this thread CO_E_NOTINITIALIZED.
HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object);

// The task allocator: blocks handed out by COM functions (item-id lists,
// file names) are freed with CoTaskMemFree. Real addresses.
LPVOID CoTaskMemAlloc(SIZE_T size);
LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size);
void CoTaskMemFree(LPVOID block);

#ifdef __cplusplus
}
#endif

#endif // RC_INVOKED
